// The analytic shipping report over the demo plant at 100,000 boxes: the Oracle-dialect statement as the report
// assembles it, run through TQuery and the ORACLE driver, against the same query written by hand in SQLite's
// dialect and run through the sqlite3 API on the same database in the same process (the baseline).
// "DriverOverHand" and "TranslatedOverHand" run the baseline and their side in alternating pairs: counter "x_hand",
// the ratio of the medians.
#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/Ratio.h"
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "reports/ExpedicaoConsulta.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using expedicao::Filtro;
using expedicao::TipoParametro;

// The box count is part of the name, so each size keeps a file of its own: unset gives
// bench_hostdb_100000.db, and 5000 gives bench_hostdb_5000.db. Fixture reads the same variable
// with the same default, and the two must agree or the name would misstate the contents.
std::string DbPath() {
    const char* boxes = std::getenv("HOSTDB_BENCH_BOXES");
    return std::string("bench_hostdb_") + (boxes ? boxes : "100000") + ".db";
}

// The report's typical run: company 1 (sales regions), invoicing over one month, seen by the ERP user.
constexpr const char* kInicio = "2026-10-01";
// RunHand, RunTranslated and CheckSameRows spell out this day and the one above again, with
// midnight added, so moving the period means changing all of them together.
constexpr const char* kFim = "2026-10-31";

// Takes a bare ISO date and appends midnight itself: "2026-10-01" is parsed as "2026-10-01
// 00:00:00".
rtl::TDateTime Day(const char* iso) {
    rtl::TDateTime d = 0;
    rtl::TryIsoToDateTime(std::string(iso) + " 00:00:00", d);
    return d;
}

// Invoicing is the one filter marked here. RunTranslated recognises the binds of this statement by
// name, so another choice of filters has to be matched there and in the hand-written statement.
expedicao::Comando Analitico() {
    expedicao::EstadoRelatorio e;
    e.tipo = 0;
    e.filtroDigitacaoPedido = "R";
    e.empresa = hostdb::kEmpresaRegiao;
    e[Filtro::Faturamento].marcado = true;
    e[Filtro::Faturamento].inicio = Day(kInicio);
    e[Filtro::Faturamento].fim = Day(kFim);
    return expedicao::MontaExpedicao(e).expedicao;
}

// Holds two connections to one file: `database` goes through the driver, `raw` straight through
// the sqlite3 API for the baseline. The command is assembled once and shared by the benchmarks.
struct Fixture {
    std::string path = DbPath();
    db::TDatabase database;
    sqlite3* raw = nullptr;
    expedicao::Comando analitico = Analitico();

    Fixture() {
        // Existence is the only test made, so a file from an earlier run is reused as it is.
        // Delete it after changing the schema or the demo data, or the old contents will be
        // measured.
        if (!std::filesystem::exists(path)) {
            hostdb::DemoOptions opt;
            const char* boxes = std::getenv("HOSTDB_BENCH_BOXES");
            opt.boxes = boxes ? std::atoll(boxes) : 100000;
            hostdb::CreateDemoDatabase(path, opt);
        }
        // Set before Open() so that it is in place when the driver connects. It takes the user
        // from the connection's own USER NAME parameter.
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database.SetDatabaseName("Data_Base");
        database.SetParam("SERVER NAME", path);
        database.SetParam("USER NAME", hostdb::kUserErp);
        database.Open();
        // Read-only and without the create flag, so the file must already exist by now. This
        // connection does not go through the driver, hence the routines are installed on it by
        // hand.
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        hostdb::InstallRoutines(raw, hostdb::kUserErp);
    }
    ~Fixture() { sqlite3_close(raw); }
};

// Built at the first call, which CheckSameRows makes before the benchmarks start, so creating the
// demo file and connecting stay out of the timings.
Fixture& F() {
    static Fixture f;
    return f;
}

// Runs the report's statement through TQuery; reads every field of every row as the report engine would.
std::int64_t RunDriver(db::TQuery& q) {
    q.Open();
    std::int64_t rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows)
        for (int i = 0; i < q.FieldCount(); ++i)
            benchmark::DoNotOptimize(q.Fields(i)->AsVariant());
    // Closed within the run, so that the next one opens the query again instead of finding it
    // open.
    q.Close();
    return rows;
}

// Steps through a statement reading each column in its own type.
std::int64_t ReadAll(sqlite3_stmt* st) {
    std::int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // Asking for the stored type first spares the baseline conversions to text that the
            // query does not need; a NULL has nothing to fetch.
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(st, i));
                break;
            case SQLITE_NULL:
                break;
            default:
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            }
        }
    }
    return rows;
}

// Prepares and finalizes on each call, so the time includes compiling the statement, as
// RunTranslated's does.
std::int64_t RunHand(sqlite3* raw) {
    sqlite3_stmt* st = bench_common::PreparaAnaliticoSqlite(raw, "2026-10-01 00:00:00", "2026-10-31 00:00:00");
    std::int64_t rows = ReadAll(st);
    sqlite3_finalize(st);
    return rows;
}

void BM_Analitico_HandWrittenSqlite(benchmark::State& state) {
    auto& f = F();
    std::int64_t rows = 0;
    for (auto _ : state)
        rows = RunHand(f.raw);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Analitico_TQueryOracleDriver(benchmark::State& state) {
    auto& f = F();
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    // Text and parameters are set once, outside the loop; an iteration covers opening, reading and
    // closing.
    expedicao::Aplica(q, f.analitico);
    std::int64_t rows = 0;
    try {
        for (auto _ : state)
            rows = RunDriver(q);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Breakdown: the driver's own translation of the statement, run through the sqlite3 API without TQuery, shows
// how much of the difference is the translated SQL (Oracle functions) and how much the dataset layer.
db::Translation Traduz() {
    auto& f = F();
    std::vector<std::pair<std::string, db::TFieldType>> types;
    // Whatever is neither Float nor String is declared as a date and time.
    for (const auto& p : f.analitico.parametros)
        types.emplace_back(rtl::UpperCase(p.nome), p.tipo == TipoParametro::Float    ? db::ftFloat
                                                   : p.tipo == TipoParametro::String ? db::ftString
                                                                                     : db::ftDateTime);
    return db::TranslateOracle(f.analitico.Texto(), types);
}

std::int64_t RunTranslated(const db::Translation& t) {
    // Uses the driver's own connection, so the SQL runs in the same connection as TQuery's and
    // what differs is the dataset layer.
    sqlite3* conn = db::SqliteConnection(F().database.Handle());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(conn));
    // SQLite numbers binds from 1, so paramNames[0] goes to position 1. A name other than EMPRESA
    // and DT_FATURA_INI receives the end of the period. SQLITE_STATIC suits the dates because
    // string literals outlive the statement.
    for (size_t i = 0; i < t.paramNames.size(); ++i) {
        const auto& n = t.paramNames[i];
        if (n == "EMPRESA")
            sqlite3_bind_double(st, static_cast<int>(i + 1), hostdb::kEmpresaRegiao);
        else
            sqlite3_bind_text(st, static_cast<int>(i + 1),
                              n == "DT_FATURA_INI" ? "2026-10-01 00:00:00" : "2026-10-31 00:00:00", -1, SQLITE_STATIC);
    }
    const std::int64_t rows = ReadAll(st);
    sqlite3_finalize(st);
    return rows;
}

void BM_Analitico_TranslatedSqlite(benchmark::State& state) {
    std::int64_t rows = 0;
    try {
        // Translated once before the loop: the figure holds prepare, binding and reading, but not
        // the translation.
        const db::Translation t = Traduz();
        for (auto _ : state)
            rows = RunTranslated(t);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The driver, and the translated SQL without TQuery, against the hand-written statement, each in alternating
// pairs: "x_hand" is the ratio of the medians.
void BM_DriverOverHand(benchmark::State& state) {
    auto& f = F();
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    expedicao::Aplica(q, f.analitico);
    try {
        // The first callable is the baseline, the second the measured side: medians of 200 ms by
        // hand and 300 ms through the driver give x_hand = 1.5.
        bench_common::MedeRazao(
            state, "x_hand", [&f] { RunHand(f.raw); }, [&q] { RunDriver(q); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_TranslatedOverHand(benchmark::State& state) {
    auto& f = F();
    try {
        const db::Translation t = Traduz();
        bench_common::MedeRazao(
            state, "x_hand", [&f] { RunHand(f.raw); }, [&t] { RunTranslated(t); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Both ways must give the same report: compares the rows, in order, on the columns the layout prints.
void CheckSameRows() {
    auto& f = F();
    const char* cols[] = {"NUMERO_PEDIDO", "CAIXA", "COD_PRODUTO", "PRODUCAO_ORIGEM", "RASTREABILIDADE",
                          "PRATELEIRA",    "PESO",  "PESO_BRUTO",  "NOTA_SAIDA",      "VALIDADE"};
    std::vector<std::string> hand, drv;
    // Three fixed decimals on both sides, so 12.5 becomes "12.500" and differences too small to
    // show there do not count.
    auto fmt = [](double v) {
        char b[40];
        return std::string(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3).ptr);
    };
    sqlite3_stmt* st = nullptr;
    try {
        st = bench_common::PreparaAnaliticoSqlite(f.raw, "2026-10-01 00:00:00", "2026-10-31 00:00:00");
    } catch (const std::exception& e) {
        std::printf("hand-written run failed: %s\n", e.what());
        return;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        // Walking `cols` on the outside gives both sides the same column order, whatever order the
        // select list has. NULL becomes an empty text, as on the driver's side, and each value
        // ends in "|" so that neighbours cannot run together.
        for (const char* c : cols)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                if (rtl::SameText(sqlite3_column_name(st, i), c))
                    row += (sqlite3_column_type(st, i) == SQLITE_TEXT || sqlite3_column_type(st, i) == SQLITE_NULL
                                ? std::string(sqlite3_column_type(st, i) == SQLITE_NULL
                                                  ? ""
                                                  : reinterpret_cast<const char*>(sqlite3_column_text(st, i)))
                                : fmt(sqlite3_column_double(st, i))) +
                           "|";
        hand.push_back(row);
    }
    sqlite3_finalize(st);
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    expedicao::Aplica(q, f.analitico);
    try {
        q.Open();
    } catch (const std::exception& e) {
        std::printf("driver run failed: %s\n", e.what());
        return;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        for (const char* c : cols) {
            auto* fld = q.FieldByName(c);
            auto v = fld->AsVariant();
            row += (v.IsNull() ? "" : fld->DataType() == db::ftFloat ? fmt(fld->AsFloat()) : fld->AsString()) + "|";
        }
        drv.push_back(row);
    }
    // diff++ is reached only for rows that differ, so it counts them all while printing the first
    // three. The loop stops at the shorter list; the sizes are therefore compared separately
    // below.
    size_t diff = 0;
    for (size_t i = 0; i < std::min(hand.size(), drv.size()); ++i)
        if (hand[i] != drv[i] && diff++ < 3)
            std::printf("row %zu differs:\n  hand   %s\n  driver %s\n", i, hand[i].c_str(), drv[i].c_str());
    std::printf("same report both ways: %s (%zu rows by hand, %zu through the driver, %zu rows differ)\n",
                diff == 0 && hand.size() == drv.size() ? "yes" : "NO", hand.size(), drv.size(), diff);
}

BENCHMARK(BM_Analitico_HandWrittenSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analitico_TQueryOracleDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analitico_TranslatedSqlite)->Unit(benchmark::kMillisecond);
// Eleven pairs unless BENCH_ROUNDS says otherwise, with five as the floor: a setting of 3 still
// runs 5. Manual time is needed because MedeRazao reports each iteration's time itself.
BENCHMARK(BM_DriverOverHand)->Iterations(bench_common::Pares(11))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslatedOverHand)->Iterations(bench_common::Pares(11))->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Its verdict is only printed: the benchmarks run, and the exit code stays 0, even when the
    // reports differ.
    CheckSameRows();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
