// Load plus start-up of the plug-in (dlopen runs every unit initialization and the start-up: dialogs, data
// module), alone and with LibExit and the unload, against loading an empty library linked to the same Qt.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Baseline: loading the empty library (its unload is not timed).
void CargaVazia(benchmark::State& state) {
    for (auto _ : state) {
        void* lib = dlopen(EMPTY_QT_LIB, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            state.SkipWithError(dlerror());
            break;
        }
        benchmark::DoNotOptimize(dlsym(lib, "EmptyQtProbe"));
        state.PauseTiming();
        dlclose(lib);
        state.ResumeTiming();
    }
}

// Loads the plug-in (unit initializations and start-up); LibExit and the unload run untimed unless the
// whole cycle is asked for.
void CargaPlugIn(benchmark::State& state, bool cicloTodo) {
    for (auto _ : state) {
        void* lib = dlopen(EXPEDICAO_LIB, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            state.SkipWithError(dlerror());
            break;
        }
        if (!cicloTodo) state.PauseTiming();
        reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"))();
        dlclose(lib);
        if (!cicloTodo) state.ResumeTiming();
        // Make sure every round really loads the library again.
        if (void* still = dlopen(EXPEDICAO_LIB, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            state.SkipWithError("the plug-in stayed loaded after dlclose");
            break;
        }
    }
}

BENCHMARK(CargaVazia)->Name("load/empty_qt_library (baseline)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CargaPlugIn, startup, false)->Name("load/libexpedicao_load_startup")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CargaPlugIn, cycle, true)
    ->Name("load/libexpedicao_load_startup_libexit_unload")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The host's Qt application, created once, as the ERP has it before it loads the plug-in.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qargc = 1;
    char arg0[] = "bench_module_load";
    char* qargv[] = {arg0, nullptr};
    QApplication app(qargc, qargv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
