// The dialect's SQL functions on the embedded file, against SQLite's built-ins doing the same work.
// "report_statement/boxes:N": the analytic shipping statement as the driver translates it for SQLite (the dialect's
// functions called for every joined row while SQLite sorts), stepped through the sqlite3 API on the demo plant,
// against the same statement written by hand with SQLite's built-ins (bench/common/AnaliticoSqlite.h), in
// interleaved pairs. Counter "x_builtin": the ratio of the medians.
//
// Environment: BENCH_REPORTS_BOXES (sizes, default 10000,100000; the file bench_reports_host_N.db in the working
// folder is made once or reused), BENCH_ROUNDS (pairs, at least 5), BENCH_SHOW_SQL=1 prints the translation.
#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/DemoSizes.h"
#include "bench/common/ExpedicaoTraduzida.h"
#include "bench/common/Ratio.h"
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "reports/ExpedicaoSQL.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kInicio = "2000-01-01 00:00:00";
constexpr const char* kFim = "2099-12-31 00:00:00";

// The analytic statement as the driver runs it on the file: its SQLite text, and its values bound as the
// driver binds them (dates as ISO text, numbers as doubles, '' as NULL).
struct Traduzido {
    std::string sql;
    std::vector<expedicao::Parametro> valores; // in the order of the translation's binds
};

Traduzido TraduzParaSqlite() {
    const bench_common::ExpedicaoTraduzida e = bench_common::TraduzExpedicao(0, kInicio, kFim, db::SqlTarget::Sqlite);
    const expedicao::Comando& c = e.comando;
    const db::Translation& t = e.traducao;
    Traduzido out{t.sql, {}};
    for (const std::string& nome : t.paramNames) {
        const expedicao::Parametro* p = c.Busca(nome);
        if (!p) throw std::runtime_error("no value for :" + nome);
        out.valores.push_back(*p);
    }
    return out;
}

long LeTraduzido(sqlite3* raw, const Traduzido& t) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw std::runtime_error(sqlite3_errmsg(raw));
    }
    for (size_t i = 0; i < t.valores.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const expedicao::Parametro& p = t.valores[i];
        if (p.tipo == expedicao::TipoParametro::Float) {
            sqlite3_bind_double(st, at, p.valor.AsFloat());
        } else if (p.tipo == expedicao::TipoParametro::String) {
            const std::string v = p.valor.AsString();
            if (v.empty())
                sqlite3_bind_null(st, at);
            else
                sqlite3_bind_text(st, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else {
            const std::string iso = db::ora::FormatIso(db::ora::FromDays(p.valor.AsDateTime()));
            sqlite3_bind_text(st, at, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        }
    }
    long rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        ++rows;
    }
    const std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(raw);
    sqlite3_finalize(st);
    if (!erro.empty()) throw std::runtime_error(erro);
    return rows;
}

void BM_Statement(benchmark::State& state) {
    const std::string path = bench_common::PlantaDemo(state.range(0));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);
    db::InstallOracleFunctions(raw, hostdb::kUserErp);
    long base = 0, medido = 0;
    try {
        const Traduzido t = TraduzParaSqlite();
        if (std::getenv("BENCH_SHOW_SQL")) std::fprintf(stderr, "%s\n", t.sql.c_str());
        bench_common::MedeRazao(
            state, "x_builtin", [&] { base = bench_common::LeAnaliticoSqlite(raw, kInicio, kFim); },
            [&] { medido = LeTraduzido(raw, t); });
        state.counters["rows"] = static_cast<double>(medido);
        if (base != medido) state.SkipWithError("the two statements read another number of rows");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    sqlite3_close(raw);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (long n : bench_common::Tamanhos())
        bench_common::RegistraRodadas("report_statement/boxes:" + std::to_string(n), BM_Statement, {n},
                                      bench_common::Pares(5));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
