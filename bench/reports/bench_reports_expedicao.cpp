// The shipping report end to end on the demo plant, at several sizes: assembly, opening the report's statement and
// the slaughter-lot summary, layout and PDF of the analytic and the synthetic report, each phase timed. Baseline in
// the same run: the analytic statement written by hand for SQLite and stepped through the sqlite3 API on the same
// database.
//
//   bench_reports_expedicao [--benchmark_* flags]
//   BENCH_REPORTS_BOXES=10000,100000   sizes (shipped boxes); the demo database of a size is made once, beside
//                                      the program's working folder, and kept for later runs
//   BENCH_REPORTS_PDF=0                leaves the PDF out of the run
//
// Counters: each phase in milliseconds per run (layout and PDF together: the pages stream from one to the other),
// the run's ratio to the baseline ("x_baseline"), rows, pages and the process's peak resident size so far.
// The preview runs ("*_preview") send the same report to the screen viewer: the time until page 1 shows
// ("first_page_ms"; "first_page_of_layout_ms" counts from the statement's first row) and until the last page is
// there, and that time over the PDF run of the same size ("x_pdf_run").
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/DemoSizes.h"
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLayout.h"

using namespace expedicao;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a) {
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The whole shipping period of the demo data, invoiced.
constexpr const char* kInicio = "2026-06-01 00:00:00";
constexpr const char* kFim = "2026-12-31 00:00:00";

bool ComPdf() {
    const char* v = std::getenv("BENCH_REPORTS_PDF");
    return !(v && std::string(v) == "0");
}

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

// The demo plant of one size, opened as the host's "Data_Base"; one size at a time.
struct Planta {
    long boxes = 0;
    std::string path;
    db::TDatabase database;
    double baseMs = 0; // best baseline run
    long baseRows = 0;

    explicit Planta(long n) : boxes(n), path("bench_reports_" + std::to_string(n) + ".db") {
        if (!std::filesystem::exists(path)) {
            auto t = Clock::now();
            hostdb::DemoOptions opt;
            opt.boxes = n;
            hostdb::CreateDemoDatabase(path, opt);
            std::fprintf(stderr, "# demo database %s made in %.0f ms\n", path.c_str(), Ms(t));
        }
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database.SetDatabaseName("Data_Base");
        database.SetParam("SERVER NAME", path);
        database.SetParam("USER NAME", hostdb::kUserErp);
        database.Open();
    }
    ~Planta() {
        database.Close();
        db::SetConnectionInitializer({});
    }
};

std::unique_ptr<Planta> gPlanta;

Planta& Abre(long boxes) {
    if (!gPlanta || gPlanta->boxes != boxes) {
        gPlanta.reset();
        gPlanta = std::make_unique<Planta>(boxes);
    }
    return *gPlanta;
}

// The hand-written statement through the sqlite3 API, every value read.
void BM_Baseline(benchmark::State& state) {
    Planta& p = Abre(state.range(0));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(p.path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);
    double melhor = 0;
    long rows = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        rows = bench_common::LeAnaliticoSqlite(raw, kInicio, kFim);
        const double ms = Ms(t);
        state.SetIterationTime(ms / 1000);
        if (melhor == 0 || ms < melhor) melhor = ms;
    }
    sqlite3_close(raw);
    p.baseMs = melhor;
    p.baseRows = rows;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// The report's statement alone through the driver: open and read every value of every row.
void BM_Statement(benchmark::State& state) {
    Planta& p = Abre(state.range(0));
    const int tipo = static_cast<int>(state.range(1));
    const Montagem m = MontaExpedicao(Estado(tipo));
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetUniDirectional(true);
    long rows = 0;
    double total = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        Aplica(q, m.expedicao);
        q.Open();
        rows = 0;
        for (; !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < q.FieldCount(); ++i)
                benchmark::DoNotOptimize(q.Fields(i)->AsVariant());
        q.Close();
        const double ms = Ms(t);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rows"] = static_cast<double>(rows);
    if (p.baseMs > 0) state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / p.baseMs;
}

// One run as the form makes it: assembly, the statement opened forward only, the summary, the layout reading the
// rows and handing each page to `device` (it returns the page count). Phases add up in the counters.
struct Fases {
    double monta = 0, abre = 0, resumo = 0, gera = 0;
    int pages = 0;
};

template <class Device> double UmaRodada(int tipo, Fases& f, Device device) {
    auto inicio = Clock::now();
    auto t = inicio;
    Montagem m = MontaExpedicao(Estado(tipo));
    f.monta += Ms(t);

    db::TQuery q, qr;
    q.SetDatabaseName("Data_Base");
    qr.SetDatabaseName("Data_Base");
    t = Clock::now();
    Aplica(q, m.expedicao);
    q.SetUniDirectional(true);
    q.Open();
    f.abre += Ms(t);
    t = Clock::now();
    Aplica(qr, m.resumo);
    qr.Open();
    f.resumo += Ms(t);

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
    f.pages = device(r, inicio);
    f.gera += Ms(t);
    return Ms(inicio);
}

std::map<std::pair<long, int>, double> gPdfMs; // PDF run of a size and kind, per run

void BM_Run(benchmark::State& state) {
    Planta& p = Abre(state.range(0));
    const int tipo = static_cast<int>(state.range(1));
    const bool pdf = ComPdf();
    const std::string arquivo =
        std::string("bench_reports_") + (tipo ? "sintetico_" : "analitico_") + std::to_string(p.boxes) + ".pdf";
    double total = 0;
    Fases f;
    for (auto _ : state) {
        // the pages stream from the layout to the PDF file, as the form prints them; without the PDF they go to
        // a sink that only counts them
        const double ms = UmaRodada(tipo, f, [&](report::TReport& r, Clock::time_point) {
            if (!pdf) {
                report::TNullSink contador;
                return r.Generate(contador);
            }
            std::unique_ptr<report::IPageSink> sink = report::OpenPdfFile(arquivo);
            return r.Generate(*sink);
        });
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["assembly_ms"] = f.monta / n;
    state.counters["open_ms"] = f.abre / n;
    state.counters["summary_ms"] = f.resumo / n;
    state.counters[pdf ? "layout_and_pdf_ms" : "layout_ms"] = f.gera / n;
    state.counters["pages"] = f.pages;
    state.counters["baseline_ms"] = p.baseMs;
    if (p.baseMs > 0) state.counters["x_baseline"] = total / n / p.baseMs;
    state.counters["peak_rss_MB"] = PeakRssMb();
    if (pdf) gPdfMs[{p.boxes, tipo}] = total / n;
}

// The same run to the screen viewer, as the preview shows it.
void BM_Preview(benchmark::State& state) {
    Planta& p = Abre(state.range(0));
    const int tipo = static_cast<int>(state.range(1));
    double total = 0, first = 0, firstLayout = 0;
    Fases f;
    for (auto _ : state) {
        const double ms = UmaRodada(tipo, f, [&](report::TReport& r, Clock::time_point inicio) {
            const auto layout = Clock::now();
            report::TViewer viewer;
            viewer.resize(1000, 700);
            viewer.SetReport(&r);
            bool shown = false;
            viewer.OnPageChange = [&](rtl::TObject*) {
                if (shown) return;
                shown = true;
                first += Ms(inicio);
                firstLayout += Ms(layout);
            };
            r.DeviceType = "Screen";
            r.Print();
            return viewer.PageCount();
        });
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_page_ms"] = first / n;
    state.counters["first_page_of_layout_ms"] = firstLayout / n; // once the statement gave its first row
    state.counters["pages"] = f.pages;
    state.counters["peak_rss_MB"] = PeakRssMb();
    if (gPdfMs.count({p.boxes, tipo})) state.counters["x_pdf_run"] = total / n / gPdfMs[{p.boxes, tipo}];
}

} // namespace

int main(int argc, char** argv) {
    report::EnsureGuiApplication();
    benchmark::Initialize(&argc, argv);
    // benchmarks run in the order they are registered: one size after the other, its baseline first
    for (long n : bench_common::Tamanhos()) {
        const int it = n >= 1000000 ? 1 : n >= 100000 ? 2 : 5;
        const std::string s = std::to_string(n);
        bench_common::RegistraRodadas("baseline_sqlite/boxes:" + s, BM_Baseline, {n}, it + 1);
        for (int tipo : {0, 1}) {
            const std::string nome = tipo ? "synthetic" : "analytic";
            bench_common::RegistraRodadas(nome + "_statement/boxes:" + s, BM_Statement, {n, tipo}, it);
            bench_common::RegistraRodadas(nome + "_run/boxes:" + s, BM_Run, {n, tipo}, it);
            bench_common::RegistraRodadas(nome + "_preview/boxes:" + s, BM_Preview, {n, tipo}, it);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPlanta.reset();
    return 0;
}
