#pragma once
// The sizes of the demo plant a report benchmark runs at, in shipped boxes: BENCH_REPORTS_BOXES as a comma-separated
// list, 10,000 and 100,000 when it is not set; and the registration of a run at one size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench_common {

inline std::vector<long> Tamanhos() {
    std::vector<long> out;
    const char* v = std::getenv("BENCH_REPORTS_BOXES");
    std::stringstream in(v ? v : "10000,100000");
    std::string item;
    while (std::getline(in, item, ','))
        if (long n = std::atol(item.c_str()); n > 0) out.push_back(n);
    return out;
}

// A benchmark of `iterations` runs, each timed by the benchmark itself, reported in milliseconds.
template <class Fn>
benchmark::internal::Benchmark* RegistraRodadas(const std::string& nome, Fn fn, const std::vector<int64_t>& args,
                                                int iterations) {
    return benchmark::RegisterBenchmark(nome.c_str(), fn)
        ->Args(args)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace bench_common
