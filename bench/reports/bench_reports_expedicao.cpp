// The shipping report end to end on the demo plant: assembly, both statements, layout and PDF of the analytic and
// the synthetic report, each phase timed. Baseline in the same run: the analytic statement written by hand for
// SQLite and stepped through the sqlite3 API on the same database.
//
//   bench_reports_expedicao [boxes...]      default 10000 100000; the demo database is made once per size
//   BENCH_REPORTS_PDF=0                      skips the PDF phases
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/AnaliticoSqlite.h"
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLayout.h"

using namespace expedicao;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a) {
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

long PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// The whole shipping period of the demo data, invoiced.
constexpr const char* kInicio = "2026-06-01 00:00:00";
constexpr const char* kFim = "2026-12-31 00:00:00";

void Aplica(db::TQuery& q, const Comando& c) {
    q.Close();
    q.SetSQLText(c.Texto());
    for (const auto& p : c.parametros) {
        db::TParam& par = q.ParamByName(p.nome);
        switch (p.tipo) {
        case TipoParametro::Float:
            par.SetAsFloat(p.valor.AsFloat());
            break;
        case TipoParametro::String:
            par.SetAsString(p.valor.AsString());
            break;
        default:
            par.SetAsDateTime(p.valor.AsDateTime());
            break;
        }
    }
}

EstadoRelatorio Estado(int tipo) {
    EstadoRelatorio e;
    e.tipo = tipo;
    e.empresa = hostdb::kEmpresaRegiao;
    e.filtroDigitacaoPedido = "R";
    rtl::TryIsoToDateTime(kInicio, e[Filtro::Faturamento].inicio);
    rtl::TryIsoToDateTime(kFim, e[Filtro::Faturamento].fim);
    e[Filtro::Faturamento].marcado = true;
    return e;
}

long Baseline(sqlite3* raw, double& ms) {
    auto t = Clock::now();
    sqlite3_stmt* st = nullptr;
    try {
        st = bench_common::PreparaAnaliticoSqlite(raw, kInicio, kFim);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "baseline: %s\n", e.what());
        std::exit(1);
    }
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sqlite3_column_text(st, i); // read every value
        ++n;
    }
    sqlite3_finalize(st);
    ms = Ms(t);
    return n;
}

void Executa(long boxes, bool pdf) {
    const std::string path = "bench_reports_" + std::to_string(boxes) + ".db";
    if (!std::filesystem::exists(path)) {
        auto t = Clock::now();
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        hostdb::CreateDemoDatabase(path, opt);
        std::printf("# demo database %s made in %.0f ms\n", path.c_str(), Ms(t));
    }
    db::SetConnectionInitializer(
        [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
    db::TDatabase database;
    database.SetDatabaseName("Data_Base");
    database.SetParam("SERVER NAME", path);
    database.SetParam("USER NAME", hostdb::kUserErp);
    database.Open();

    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);
    double base1 = 0, base2 = 0;
    Baseline(raw, base1); // warms the page cache
    long baseRows = Baseline(raw, base2);
    const double base = std::min(base1, base2);
    sqlite3_close(raw);

    std::printf("\n== %ld boxes ==\n", boxes);
    std::printf("%-34s %10.1f ms  (%ld rows)\n", "baseline: hand-written SQLite", base, baseRows);
    for (int tipo : {0, 1}) {
        const char* nome = tipo == 0 ? "analytic" : "synthetic";
        auto t = Clock::now();
        Montagem m = MontaExpedicao(Estado(tipo));
        const double tMonta = Ms(t);

        db::TQuery q, qr;
        q.SetDatabaseName("Data_Base");
        qr.SetDatabaseName("Data_Base");
        // first reading: every row, as a plain fetch
        t = Clock::now();
        Aplica(q, m.expedicao);
        q.SetUniDirectional(true);
        q.Open();
        long rows = 0;
        for (; !q.Eof(); q.Next())
            ++rows;
        const double tAbre = Ms(t);
        q.Close();
        q.Open(); // the layout reads it again, forward only, as the form does
        t = Clock::now();
        Aplica(qr, m.resumo);
        qr.Open();
        for (qr.First(); !qr.Eof(); qr.Next()) {
        }
        const double tResumo = Ms(t);

        TExpedicaoLayouts l;
        l.ppBDEPipeline1.SetDataSet(&q);
        l.ppBDEPipeline2.SetDataSet(&qr);
        l.Cabecalho = [tipo] {
            DadosCabecalho d;
            d.estado = Estado(tipo);
            d.empresa = "( 01) Frigorífico Vale do Taquari Ltda";
            d.usuario = hostdb::kUserErp;
            d.titulo = tipo ? kTituloSintetico : kTituloAnalitico;
            return d;
        };
        l.Aplica(m.layout, "");
        report::TReport& r = tipo ? l.ppSintetico : l.ppAnalitico;
        t = Clock::now();
        const report::TPageModel& pages = r.Generate();
        const double tLayout = Ms(t); // includes reading the rows again
        double tPdf = 0;
        if (pdf) {
            t = Clock::now();
            report::RenderToPdf(pages, std::string("bench_reports_") + nome + "_" + std::to_string(boxes) + ".pdf");
            tPdf = Ms(t);
        }
        // the run opens once and lays out while reading
        const double total = tMonta + tResumo + tLayout + tPdf;
        std::printf("%-34s %10.3f ms\n", (std::string(nome) + ": assembly").c_str(), tMonta);
        std::printf("%-34s %10.1f ms  (%ld rows, %.2f x baseline)\n", (std::string(nome) + ": open + fetch").c_str(),
                    tAbre, rows, tAbre / base);
        std::printf("%-34s %10.1f ms\n", (std::string(nome) + ": slaughter-lot summary").c_str(), tResumo);
        std::printf("%-34s %10.1f ms  (%d pages)\n", (std::string(nome) + ": fetch + layout").c_str(), tLayout,
                    pages.PageCount());
        if (pdf) std::printf("%-34s %10.1f ms\n", (std::string(nome) + ": PDF").c_str(), tPdf);
        std::printf("%-34s %10.1f ms  (%.2f x baseline)\n", (std::string(nome) + ": whole run").c_str(), total,
                    total / base);
    }
    std::printf("%-34s %10ld MB\n", "peak resident size so far", PeakRssMb());
    db::SetConnectionInitializer({});
}

} // namespace

int main(int argc, char** argv) {
    report::EnsureGuiApplication();
    const char* pdfEnv = std::getenv("BENCH_REPORTS_PDF");
    const bool pdf = !(pdfEnv && std::string(pdfEnv) == "0");
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};
    for (long s : sizes)
        Executa(s, pdf);
    return 0;
}
