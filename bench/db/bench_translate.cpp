// Translation cost of the shipping report's six statements as the report assembles them: translated from
// scratch (cold) and taken from the driver's cache, against sqlite3_prepare of the translated statement on a
// database that has the tables (the baseline every statement pays anyway). "ColdOverPrepare" runs the two in
// alternating pairs: counter "x_prepare", the ratio of the medians.
#include "bench/common/Ratio.h"
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"
#include "reports/ExpedicaoSQL.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace {

using namespace expedicao;

struct Case {
    int tipo;
    const char* modo;
    bool rast;
};
constexpr Case kCases[] = {{0, "R", false}, {0, "E", false}, {1, "R", false},
                           {1, "E", false}, {1, "R", true},  {1, "E", true}};

struct Statement {
    std::string text;
    std::vector<std::pair<std::string, db::TFieldType>> types;
};

Statement Assemble(const Case& c) {
    EstadoRelatorio e;
    e.tipo = c.tipo;
    e.filtroDigitacaoPedido = c.modo;
    e.rastreabilidade = c.rast;
    e.empresa = 1;
    for (auto& f : e.filtros)
        f.inicio = f.fim = rtl::EncodeDate(2026, 10, 1);
    // a typical run: manifest, label dates, invoicing dates, production dates
    e[Filtro::Romaneio].marcado = true;
    e[Filtro::Romaneio].numero = 10;
    e[Filtro::Etiqueta].marcado = true;
    e[Filtro::Faturamento].marcado = true;
    e[Filtro::Producao].marcado = true;
    Montagem m = MontaExpedicao(e);
    Statement s;
    for (auto& l : m.expedicao.linhas)
        s.text += l + "\r\n";
    for (auto& p : m.expedicao.parametros)
        if (p.tipo == TipoParametro::Date || p.tipo == TipoParametro::DateTime)
            s.types.emplace_back(p.nome, db::ftDateTime);
    return s;
}

sqlite3* SchemaDb() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        hostdb::CreateSchema(d);
        hostdb::InstallRoutines(d, "TORVA");
        db::InstallOracleFunctions(d, "TORVA");
        return d;
    }();
    return db;
}

void BM_TranslateCold(benchmark::State& state) {
    Statement s = Assemble(kCases[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::TranslateOracle(s.text, s.types));
    state.SetLabel(std::to_string(s.text.size()) + " bytes");
}

void BM_TranslateCached(benchmark::State& state) {
    Statement s = Assemble(kCases[state.range(0)]);
    db::CachedTranslation(s.text, s.types);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::CachedTranslation(s.text, s.types));
}

// Baseline: what SQLite itself spends to compile the statement.
void BM_Sqlite3Prepare(benchmark::State& state) {
    Statement s = Assemble(kCases[state.range(0)]);
    std::string sql = db::TranslateOracle(s.text, s.types).sql;
    sqlite3* d = SchemaDb();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(d));
            break;
        }
        sqlite3_finalize(st);
    }
}

// 200 cold translations against 200 prepares of the translated statement, in alternating pairs: "x_prepare".
void BM_ColdOverPrepare(benchmark::State& state) {
    Statement s = Assemble(kCases[state.range(0)]);
    const std::string sql = db::TranslateOracle(s.text, s.types).sql;
    sqlite3* d = SchemaDb();
    bool compilou = true;
    bench_common::MedeRazao(
        state, "x_prepare",
        [&] {
            for (int i = 0; i < 200; ++i) {
                sqlite3_stmt* st = nullptr;
                compilou = compilou && sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
                sqlite3_finalize(st);
            }
        },
        [&] {
            for (int i = 0; i < 200; ++i)
                benchmark::DoNotOptimize(db::TranslateOracle(s.text, s.types));
        });
    if (!compilou) state.SkipWithError(sqlite3_errmsg(d));
}

} // namespace

BENCHMARK(BM_ColdOverPrepare)
    ->DenseRange(0, 5)
    ->Iterations(bench_common::Pares(9))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Prepare)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateCold)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateCached)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
