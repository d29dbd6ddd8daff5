#pragma once
// Interleaved runs (Intercalado.h) inside a Google Benchmark: the code and its baseline run in pairs, which of the
// two goes first swapping from pair to pair, at least five pairs, and the ratio is that of their medians.
#include "bench/common/Intercalado.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace bench_common {

constexpr int kParesMinimos = 5;

// Pairs of a comparison: BENCH_ROUNDS when set, else `padrao`; never fewer than five.
inline int Pares(int padrao) {
    return std::max(Rodadas(padrao), kParesMinimos);
}

// The times, in seconds, of the pairs of one comparison.
class Razao {
public:
    // Runs the baseline and the measured code once each, timed, alternating which one runs first; returns the
    // measured run's seconds.
    template <class Base, class Medido> double Par(Base&& base, Medido&& medido) {
        double b, m;
        if (BasePrimeiro()) {
            b = Tempo(base);
            m = Tempo(medido);
        } else {
            m = Tempo(medido);
            b = Tempo(base);
        }
        Anotar(b, m);
        return m;
    }
    // A pair timed by the caller, who runs first what BasePrimeiro() says.
    void Anotar(double baseSegundos, double medidoSegundos) {
        FBase.push_back(baseSegundos);
        FMedido.push_back(medidoSegundos);
    }
    bool BasePrimeiro() const { return FBase.size() % 2 == 0; }
    int Pares() const { return static_cast<int>(FBase.size()); }
    double MedianaBase() const { return Mediana(FBase); }
    double MedianaMedido() const { return Mediana(FMedido); }
    double Valor() const { return RazaoDasMedianas(FMedido, FBase); }

    // Counters: `nome` the ratio of the medians, `nome`_base_ms and `nome`_ms the medians, and the pairs.
    void Relatar(benchmark::State& state, const std::string& nome) const {
        state.counters[nome] = Valor();
        state.counters[nome + "_base_ms"] = MedianaBase() * 1e3;
        state.counters[nome + "_ms"] = MedianaMedido() * 1e3;
        state.counters["pairs"] = Pares();
    }

private:
    template <class Fn> static double Tempo(Fn& fn) {
        const auto t = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    std::vector<double> FBase, FMedido;
};

// One pair an iteration of the benchmark's loop, the iteration timed as the measured run; the ratio reported
// under `nome`. Register it with UseManualTime and Pares() iterations (RegistraRazao does).
template <class Base, class Medido>
void MedeRazao(benchmark::State& state, const std::string& nome, Base&& base, Medido&& medido) {
    Razao r;
    for (auto _ : state)
        state.SetIterationTime(r.Par(base, medido));
    r.Relatar(state, nome);
}

// A benchmark that compares `medido` with `base` in Pares(`pares`) pairs; `preparo`, run once before the pairs,
// returns the two runs as a pair of callables.
template <class Preparo>
benchmark::internal::Benchmark* RegistraRazao(const std::string& benchmark, const std::string& nome, int pares,
                                              Preparo preparo) {
    return benchmark::RegisterBenchmark(benchmark.c_str(),
                                        [nome, preparo](benchmark::State& state) {
                                            auto [base, medido] = preparo(state);
                                            MedeRazao(state, nome, base, medido);
                                        })
        ->Iterations(Pares(pares))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace bench_common
