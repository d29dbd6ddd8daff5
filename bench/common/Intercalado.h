#pragma once
// Runs that read the same on a busy machine: the baseline and what is measured against it run in turn, round after
// round, and a ratio is taken between their medians. A burst of load then slows both sides of a round alike, and one
// fast or slow run moves no figure.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench_common {

// Rounds of an interleaved measurement: BENCH_ROUNDS when set (at least 1), else `padrao` (at least 5 is what a
// figure is reported with).
inline int Rodadas(int padrao = 5) {
    const char* v = std::getenv("BENCH_ROUNDS");
    const int n = v ? std::atoi(v) : padrao;
    return n > 0 ? n : padrao;
}

inline double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Each step runs once a round, in the order given, for `rodadas` rounds; a step gives the time it measured, in
// milliseconds (its own preparation left out). Returns the times of each step, one per round.
inline std::vector<std::vector<double>> Intercala(int rodadas, const std::vector<std::function<double()>>& passos) {
    std::vector<std::vector<double>> ms(passos.size());
    for (int r = 0; r < rodadas; ++r)
        for (size_t i = 0; i < passos.size(); ++i)
            ms[i].push_back(passos[i]());
    return ms;
}

// The median of `medido` over the median of `base`; 0 when either is empty or the base is 0.
inline double RazaoDasMedianas(const std::vector<double>& medido, const std::vector<double>& base) {
    const double b = Mediana(base);
    return b > 0 && !medido.empty() ? Mediana(medido) / b : 0;
}

// The median of each round's own ratio. Where the machine's speed drifts over minutes (here the server's CPU time
// for one statement moves by a third from one minute to the next), the two steps of a round share their minute's
// speed, while the ratio of the medians may divide a slow round's run by a fast round's baseline.
inline double MedianaDasRazoes(const std::vector<double>& medido, const std::vector<double>& base) {
    std::vector<double> r;
    for (size_t i = 0; i < std::min(medido.size(), base.size()); ++i)
        if (base[i] > 0) r.push_back(medido[i] / base[i]);
    return Mediana(r);
}

} // namespace bench_common
