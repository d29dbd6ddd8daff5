// Load plus start-up of the plug-in (dlopen runs every unit initialization and the start-up: dialogs, data
// module), alone and with LibExit and the unload, against loading an empty library linked to the same Qt;
// "libexpedicao_over_empty" loads both in alternating pairs: counter "x_empty", the ratio of the medians.
#include "bench/common/Ratio.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <dlfcn.h>

#include <chrono>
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

// The plug-in's load and start-up against the empty library's load, in alternating pairs (the unloads untimed):
// "x_empty", the ratio of the medians.
void CargaSobreVazia(benchmark::State& state) {
    // seconds of one load, its unload untimed; a negative time when it does not load
    auto carga = [](const char* path, bool libExit) {
        const auto t = std::chrono::steady_clock::now();
        void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return -1.0;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        if (libExit) reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"))();
        dlclose(lib);
        return s;
    };
    bench_common::Razao r;
    for (auto _ : state) {
        double base, medido;
        if (r.BasePrimeiro()) {
            base = carga(EMPTY_QT_LIB, false);
            medido = carga(EXPEDICAO_LIB, true);
        } else {
            medido = carga(EXPEDICAO_LIB, true);
            base = carga(EMPTY_QT_LIB, false);
        }
        if (base < 0 || medido < 0) {
            state.SkipWithError(dlerror());
            return;
        }
        r.Anotar(base, medido);
        state.SetIterationTime(medido);
    }
    r.Relatar(state, "x_empty");
}

BENCHMARK(CargaVazia)->Name("load/empty_qt_library (baseline)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CargaPlugIn, startup, false)->Name("load/libexpedicao_load_startup")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CargaPlugIn, cycle, true)
    ->Name("load/libexpedicao_load_startup_libexit_unload")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CargaSobreVazia)
    ->Name("load/libexpedicao_over_empty")
    ->Iterations(bench_common::Pares(9))
    ->UseManualTime()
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
