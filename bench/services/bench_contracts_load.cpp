// Library load with the contracts: the whole registration sequence (loading the probe library that registers at
// load) against loading the same library with registration switched off, the load service's registration on its
// own, and the memory the registries add. "RegistrationOverWithout" loads both in alternating pairs: counter
// "x_without", the ratio of the medians.
#include "bench/common/Ratio.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

void LoadUnload(benchmark::State& state, const char* path) {
    for (auto _ : state) {
        void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            state.SkipWithError(dlerror());
            return;
        }
        benchmark::DoNotOptimize(h);
        dlclose(h);
    }
}

// Loads and unloads a library, timed; false when it does not load.
bool CargaEDescarga(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    benchmark::DoNotOptimize(h);
    dlclose(h);
    return true;
}

// With the registration against without it, in alternating pairs of 20 loads each: "x_without".
void BM_RegistrationOverWithout(benchmark::State& state) {
    bool carregou = true;
    auto vinte = [&carregou](const char* path) {
        return [&carregou, path] {
            for (int i = 0; i < 20; ++i)
                carregou = carregou && CargaEDescarga(path);
        };
    };
    bench_common::MedeRazao(state, "x_without", vinte(PROBE_LIBRARY_OFF), vinte(PROBE_LIBRARY));
    if (!carregou) state.SkipWithError(dlerror());
}

void BM_LoadWithoutRegistration(benchmark::State& state) {
    LoadUnload(state, PROBE_LIBRARY_OFF);
}
void BM_LoadWithRegistration(benchmark::State& state) {
    LoadUnload(state, PROBE_LIBRARY);
}

// An initialization alone, as timed inside the library while it loads.
void TimedInside(benchmark::State& state, const char* probe) {
    for (auto _ : state) {
        void* h = dlopen(PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            state.SkipWithError(dlerror());
            return;
        }
        auto ns = reinterpret_cast<long long (*)()>(dlsym(h, probe))();
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
        dlclose(h);
    }
}
// The load service's registration sequence: interface, 101 operations, 765 type registrations.
void BM_LoadServiceRegistration(benchmark::State& state) {
    TimedInside(state, "probe_load_service_ns");
}
// Every contract unit of the library, the load service first.
void BM_RegistrationSequence(benchmark::State& state) {
    TimedInside(state, "probe_registration_ns");
}

// Heap and resident memory held while the library is loaded, with and without the registrations.
void BM_RegistryMemory(benchmark::State& state) {
    double heapOff = 0, heapOn = 0, rssOff = 0, rssOn = 0;
    for (auto _ : state) {
        for (int on = 0; on < 2; ++on) {
            malloc_trim(0);
            size_t heap0 = mallinfo2().uordblks;
            long rss0 = ResidentKiB();
            void* h = dlopen(on ? PROBE_LIBRARY : PROBE_LIBRARY_OFF, RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                state.SkipWithError(dlerror());
                return;
            }
            double heap = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heap0);
            double rss = static_cast<double>(ResidentKiB() - rss0);
            (on ? heapOn : heapOff) = heap;
            (on ? rssOn : rssOff) = rss;
            dlclose(h);
        }
    }
    state.counters["heap_KiB_registries"] = (heapOn - heapOff) / 1024.0;
    if (void* h = dlopen(PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        auto heap = reinterpret_cast<long long (*)()>(dlsym(h, "probe_load_service_heap"))();
        state.counters["heap_KiB_load_service"] = static_cast<double>(heap) / 1024.0;
        dlclose(h);
    }
    state.counters["rss_KiB_with"] = rssOn;
    state.counters["rss_KiB_without"] = rssOff;
}

} // namespace

BENCHMARK(BM_LoadWithoutRegistration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithRegistration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistrationOverWithout)
    ->Iterations(bench_common::Pares(9))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadServiceRegistration)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistrationSequence)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
