// Translation time of long chains of operators: the time per operator stays flat from 100 to 900 operators (AND
// and OR runs, which SQLite takes as chains up to its depth limit), from 1,000 to 10,000 (|| runs, one call) and
// from 40 to 400 (date arithmetic, which nests and is bounded in depth) when each node is visited a fixed number
// of times. Compare items_per_second across the sizes of one kind: the smaller size is the baseline; a quadratic
// walk would show a drop as large as the ratio of the sizes.
#include "platform/db/Oracle.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

enum Kind { And, Or, Concat, DatePlus };

std::string Chain(Kind kind, int n) {
    std::string s;
    switch (kind) {
    case And:
        s = "SELECT 1 FROM DUAL WHERE :D + 1 > SYSDATE";
        for (int i = 0; i < n; ++i)
            s += " AND A.X" + std::to_string(i) + " = :P";
        break;
    case Or:
        s = "SELECT 1 FROM DUAL A WHERE A.X = 0";
        for (int i = 0; i < n; ++i)
            s += " OR A.X = " + std::to_string(i);
        break;
    case Concat:
        s = "SELECT 'a'";
        for (int i = 0; i < n; ++i)
            s += " || :D || A.X";
        s += " FROM DUAL A";
        break;
    case DatePlus:
        s = "SELECT :D";
        for (int i = 0; i < n; ++i)
            s += i % 2 ? " - A.X" : " + 1";
        s += " FROM DUAL A";
        break;
    }
    return s;
}

void BM_TranslateChain(benchmark::State& state) {
    auto kind = static_cast<Kind>(state.range(0));
    int n = static_cast<int>(state.range(1));
    std::string sql = Chain(kind, n);
    const std::vector<std::pair<std::string, db::TFieldType>> types = {{"D", db::ftDateTime}};
    for (auto _ : state)
        benchmark::DoNotOptimize(db::TranslateOracle(sql, types));
    state.SetItemsProcessed(state.iterations() * n);
    static const char* names[] = {"AND", "OR", "||", "date +/-"};
    state.SetLabel(names[kind]);
}

} // namespace

BENCHMARK(BM_TranslateChain)
    ->Args({And, 100})
    ->Args({And, 900})
    ->Args({Or, 100})
    ->Args({Or, 900})
    ->Args({Concat, 1000})
    ->Args({Concat, 10000})
    ->Args({DatePlus, 40})
    ->Args({DatePlus, 400})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
