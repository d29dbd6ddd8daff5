// The shipping report end to end on the demo plant, at several sizes: assembly, opening the report's statement,
// layout and PDF of the analytic and the synthetic report, and the preview, each phase timed; and the wait from the
// click on "Visualiza" of the report form to page 1 of the preview. Baseline in the same rounds: the analytic
// statement written by hand for SQLite and stepped through the sqlite3 API on the same database.
//
//   bench_reports_expedicao [--benchmark_* flags]
//   BENCH_REPORTS_BOXES=10000,100000   sizes (shipped boxes); the demo database of a size is made once, beside
//                                      the program's working folder, and kept for later runs
//   BENCH_REPORTS_PDF=0                leaves the PDF out of the run
//   BENCH_ROUNDS=n                     rounds per benchmark (default 5; the click's pairs at least 5)
//   BENCH_PG (or TORVA_TEST_PG)=conninfo  a PostgreSQL server's administrator connection string: the click to
//                                      page 1 on a plant there too ("click_to_page1_server"), made once per size
//                                      in a database of its own and kept
//   PDF files go to a temporary folder, removed at the end.
//
// Every figure is the median of the rounds, and a ratio is taken between medians of the same rounds (the baseline
// and what is measured alternate, so load on the machine slows both alike). Each step is timed on the wall and in
// CPU (this process's, every thread, user and system: what a busy machine inflates little), the CPU figures named
// as the wall's with "cpu_" before them, and each CPU ratio also as the median of the rounds' own ratios (the same name
// with "_paired" after it). The load average is printed and kept ("load1") at the end of each benchmark.
// analytic / synthetic: the baseline ("baseline_ms"), the statement alone through the driver ("statement_ms",
// "x_statement"), the run to the PDF file ("run_ms", "x_baseline"; its phases as means: "assembly_ms", "open_ms",
// "layout_and_output_ms"), the same run to the screen viewer ("preview_ms", over the PDF run "x_pdf_run"; until
// page 1 shows "first_page_ms", and counted from the statement's first row "first_page_of_layout_ms"), rows, pages
// and the process's peak resident size so far. The floor of a round ("floor_ms", over the baseline
// "floor_x_baseline"; the run over it in CPU "cpu_x_floor") is the baseline plus the run's own streams of that
// round, inflated from its PDF, deflated again with libdeflate at level 1, written and synced on one thread.
// click_to_page1: the report statement's first row by hand ("first_row_ms") and through the driver
// ("first_row_driver_ms"), from the click to page 1 on screen ("page1_ms") and its ratios to both; the click and
// the first row by hand run in pairs, which goes first swapping from pair to pair. On the server the first row by
// hand is the statement as the driver translates it, run through libpq in the ERP user's session (single-row
// mode).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/common/AnaliticoServidor.h"
#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/Cpu.h"
#include "bench/common/DemoSizes.h"
#include "bench/common/Intercalado.h"
#include "bench/common/PastaTemporaria.h"
#include "bench/common/PisoPdf.h"
#include "bench/common/Ratio.h"
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Services.h"
#include "reports/ExpedicaoConsulta.h"
#include "reports/ExpedicaoLayout.h"
#include "reports/U_RExpedicaoV2.h"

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

std::string gPgAdmin; // the server's administrator, or "" when no server is named

// The demo plant of one size, on the file or on the server, opened as the host's "Data_Base"; one at a time.
struct Planta {
    long boxes = 0;
    bool servidor = false;
    std::string path;     // the file
    std::string conninfo; // the plant's database on the server, as its administrator
    db::TDatabase database;

    Planta(long n, bool noServidor) : boxes(n), servidor(noServidor), path("bench_reports_" + std::to_string(n) + ".db") {
        if (servidor) {
            auto t = Clock::now();
            conninfo = bench_common::BancoNoServidor(gPgAdmin, n);
            std::fprintf(stderr, "# demo plant of %ld boxes on the server ready in %lld ms\n", n, std::llround(Ms(t)));
            // the ERP user's login, with the ERP's role set, as the data module leaves it
            database.SetDatabaseName("Data_Base");
            database.SetParam("SERVER NAME", hostdb::ConninfoAs(conninfo, hostdb::kUserErp) +
                                                 " password=" + hostdb::DemoPassword(hostdb::kUserErp));
            database.SetParam("USER NAME", hostdb::kUserErp);
            database.Open();
            db::TQuery role;
            role.SetDatabaseName("Data_Base");
            role.SetSQLText(std::string("SET ROLE ") + hostdb::kRoleName + " IDENTIFIED BY " + hostdb::kRoleSecret);
            role.ExecSQL();
            return;
        }
        if (!std::filesystem::exists(path)) {
            auto t = Clock::now();
            hostdb::DemoOptions opt;
            opt.boxes = n;
            hostdb::CreateDemoDatabase(path, opt);
            std::fprintf(stderr, "# demo database %s made in %lld ms\n", path.c_str(), std::llround(Ms(t)));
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

Planta& Abre(long boxes, bool servidor = false) {
    if (!gPlanta || gPlanta->boxes != boxes || gPlanta->servidor != servidor) {
        gPlanta.reset();
        gPlanta = std::make_unique<Planta>(boxes, servidor);
    }
    return *gPlanta;
}

// The hand-written statement through the sqlite3 API, every value read.
struct Baseline {
    sqlite3* raw = nullptr;
    long rows = 0;
    explicit Baseline(const Planta& p) {
        sqlite3_open_v2(p.path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        hostdb::InstallRoutines(raw, hostdb::kUserErp);
    }
    ~Baseline() { sqlite3_close(raw); }
    double Todas() {
        auto t = Clock::now();
        rows = bench_common::LeAnaliticoSqlite(raw, kInicio, kFim);
        return Ms(t);
    }
    // Until the first row's values are read.
    double Primeira() {
        auto t = Clock::now();
        sqlite3_stmt* st = bench_common::PreparaAnaliticoSqlite(raw, kInicio, kFim);
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        const double ms = Ms(t);
        sqlite3_finalize(st);
        return ms;
    }
};

// The report's statement alone through the driver: open and read every value of every row.
double Comando(int tipo, long& rows) {
    const Montagem m = MontaExpedicao(Estado(tipo));
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetUniDirectional(true);
    auto t = Clock::now();
    Aplica(q, m.expedicao);
    q.Open();
    rows = 0;
    for (; !q.Eof(); q.Next(), ++rows)
        for (int i = 0; i < q.FieldCount(); ++i)
            benchmark::DoNotOptimize(q.Fields(i)->AsVariant());
    q.Close();
    return Ms(t);
}

// One run as the form makes it: assembly, the statement opened forward only, the layout reading the rows and
// handing each page to `device` (it returns the page count); the summary's statement opens when its band is
// reached. Phases add up in the counters.
struct Fases {
    double monta = 0, abre = 0, gera = 0;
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
    Aplica(qr, m.resumo);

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

// Each size and report: rounds of the baseline, the statement through the driver, the run to a PDF file (or to a
// sink that only counts the pages) and the same run to the screen viewer, as the preview shows it.
void BM_Report(benchmark::State& state) {
    Planta& p = Abre(state.range(0));
    const int tipo = static_cast<int>(state.range(1));
    const bool pdf = ComPdf();
    const std::string arquivo = bench_common::NaPastaTemporaria(
        std::string("bench_reports_") + (tipo ? "sintetico_" : "analitico_") + std::to_string(p.boxes) + ".pdf");
    Baseline base(p);
    long rows = 0;
    Fases f;
    std::vector<double> primeira, primeiraDoLayout;
    auto comando = [&] { return Comando(tipo, rows); };
    auto execucao = [&] {
        return UmaRodada(tipo, f, [&](report::TReport& r, Clock::time_point) {
            if (!pdf) {
                report::TNullSink contador;
                return r.Generate(contador);
            }
            std::unique_ptr<report::IPageSink> sink = report::OpenPdfFile(arquivo);
            return r.Generate(*sink);
        });
    };
    auto previa = [&] {
        return UmaRodada(tipo, f, [&](report::TReport& r, Clock::time_point inicio) {
            const auto layout = Clock::now();
            report::TViewer viewer;
            viewer.resize(1000, 700);
            viewer.SetReport(&r);
            bool shown = false;
            viewer.OnPageChange = [&](rtl::TObject*) {
                if (shown) return;
                shown = true;
                primeira.push_back(Ms(inicio));
                primeiraDoLayout.push_back(Ms(layout));
            };
            r.DeviceType = "Screen";
            r.Print();
            return viewer.PageCount();
        });
    };
    const int rodadas = bench_common::Rodadas();
    const std::string piso = bench_common::NaPastaTemporaria("bench_reports_piso");
    using bench_common::Quem;
    auto mede = [](auto&& fn) {
        double ms = 0;
        bench_common::Medida m = bench_common::Mede(Quem::Processo, [&] { ms = fn(); });
        m.ms = ms; // what the step timed itself, its preparation left out
        return m;
    };
    for (auto _ : state) {
        bench_common::Medidas b, c, run, prev, escrita, chao;
        for (int r = 0; r < rodadas; ++r) {
            b.Anota(mede([&] { return base.Todas(); }));
            c.Anota(mede(comando));
            run.Anota(mede(execucao));
            prev.Anota(mede(previa));
            if (pdf) { // the floor of this round: the baseline, and the run's own streams deflated, written and synced
                const bench_common::PisoPdf streams(arquivo);
                escrita.Anota(bench_common::Mede(Quem::Processo, [&] { streams.Escreve(piso); }));
                chao.Anota({b.ms.back() + escrita.ms.back(), b.cpuMs.back() + escrita.cpuMs.back()});
            }
        }
        state.SetIterationTime(run.MedianaMs() / 1000);
        bench_common::RelataTempos(state, "baseline", b);
        bench_common::RelataTempos(state, "statement", c);
        bench_common::RelataTempos(state, "run", run);
        bench_common::RelataTempos(state, "preview", prev);
        bench_common::RelataRazao(state, "x_statement", c, b);
        bench_common::RelataRazao(state, "x_baseline", run, b);
        bench_common::RelataRazao(state, "x_pdf_run", prev, run);
        if (pdf) {
            bench_common::RelataTempos(state, "floor", chao);
            bench_common::RelataRazao(state, "floor_x_baseline", chao, b);
            state.counters["cpu_x_floor"] = bench_common::RazaoDasMedianas(run.cpuMs, chao.cpuMs);
        }
        bench_common::RelataCarga(state);
    }
    const double n = 2.0 * rodadas; // the run and the preview add their phases
    state.counters["assembly_ms"] = f.monta / n;
    state.counters["open_ms"] = f.abre / n;
    state.counters[pdf ? "layout_and_output_ms" : "layout_ms"] = f.gera / n;
    state.counters["first_page_ms"] = bench_common::Mediana(primeira);
    state.counters["first_page_of_layout_ms"] = bench_common::Mediana(primeiraDoLayout);
    state.counters["rows"] = static_cast<double>(base.rows);
    state.counters["statement_rows"] = static_cast<double>(rows);
    state.counters["pages"] = f.pages;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// What a user waits for before page 1 of the preview: from the click on "Visualiza" of the report form (the
// analytic report of every invoiced box) until page 1 is on screen, against the report statement's first row
// stepped by hand (through the sqlite3 API on the file, through libpq on the server) in pairs with the click, and
// opened through the driver once a pair. The preview is closed once page 1 shows.
void BM_ClickToPage1(benchmark::State& state) {
    const bool servidor = state.range(1) != 0;
    std::unique_ptr<Baseline> base;
    std::unique_ptr<bench_common::PgConn> erp;
    bench_common::ComandoNoServidor noServidor;
    Planta* planta = nullptr;
    try {
        planta = &Abre(state.range(0), servidor);
        if (servidor) {
            noServidor = bench_common::Traduz(0, kInicio, kFim);
            erp = std::make_unique<bench_common::PgConn>(hostdb::ConninfoAs(planta->conninfo, hostdb::kUserErp) +
                                                         " password=" + hostdb::DemoPassword(hostdb::kUserErp));
            bench_common::SessaoDoErp(*erp);
        } else {
            base = std::make_unique<Baseline>(*planta);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto primeiraAMao = [&] {
        return servidor ? bench_common::PrimeiraNoServidor(*erp, noServidor) * 1000 : base->Primeira();
    };
    ui::ScriptedMessageService mensagens;
    ui::SetModalHook([](ui::TForm& f) { f.SetModalResult(ui::mrCancel); });
    TF_RExpedicaoV2* form = CriaRExpedicaoV2();
    form->Show();
    QApplication::processEvents();
    form->cbRomaneio->SetChecked(false);
    form->cbFaturamento->SetChecked(true);
    EstadoRelatorio e = Estado(0);
    form->AdrockDateTimeEdit5->SetDate(e[Filtro::Faturamento].inicio);
    form->AdrockDateTimeEdit6->SetDate(e[Filtro::Faturamento].fim);
    form->rgTipoImpressaoNovo->SetItemIndex(0);

    Clock::time_point clique;
    double pagina1 = 0;
    form->ppAnalitico()->OnProgress = [&](const report::TProgress& pr) {
        if (pr.Pages < 1) return;
        pagina1 = Ms(clique);
        throw report::EGenerationCancelled();
    };
    auto doClique = [&] {
        pagina1 = 0;
        clique = Clock::now();
        QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
        return pagina1;
    };
    auto primeiraDoComando = [&] {
        const Montagem m = MontaExpedicao(e);
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        q.SetUniDirectional(true);
        q.FastStart = true; // as the preview opens it
        const auto t = Clock::now();
        Aplica(q, m.expedicao);
        q.Open();
        const double ms = Ms(t);
        q.Close();
        return ms;
    };
    bench_common::Razao pares;
    std::vector<double> doDriver;
    std::string falha;
    for (auto _ : state) {
        double mao = 0, pagina = 0;
        try {
            if (pares.BasePrimeiro()) {
                mao = primeiraAMao();
                pagina = doClique();
            } else {
                pagina = doClique();
                mao = primeiraAMao();
            }
            doDriver.push_back(primeiraDoComando());
        } catch (const std::exception& ex) {
            falha = ex.what();
        }
        if (falha.empty() && pagina == 0)
            falha = "page 1 never showed: " + (mensagens.Shown.empty() ? std::string() : mensagens.Shown.back().Text);
        if (!falha.empty()) break;
        pares.Anotar(mao / 1000, pagina / 1000);
        state.SetIterationTime(pagina / 1000);
    }
    form->ppAnalitico()->OnProgress = nullptr;
    delete form;
    ui::SetModalHook({});
    if (!falha.empty()) {
        state.SkipWithError(falha.c_str());
        return;
    }
    state.counters["first_row_ms"] = pares.MedianaBase() * 1e3;
    state.counters["page1_ms"] = pares.MedianaMedido() * 1e3;
    state.counters["x_first_row"] = pares.Valor();
    state.counters["first_row_driver_ms"] = bench_common::Mediana(doDriver);
    state.counters["x_first_row_driver"] =
        bench_common::Mediana(doDriver) > 0 ? pares.MedianaMedido() * 1e3 / bench_common::Mediana(doDriver) : 0;
    state.counters["pairs"] = pares.Pares();
    bench_common::RelataCarga(state);
}

} // namespace

int main(int argc, char** argv) {
    // SQLite configured as torva-host configures it, for the run and its baseline alike
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const char* pg = std::getenv("BENCH_PG");
    if (!pg) pg = std::getenv("TORVA_TEST_PG");
    gPgAdmin = pg ? pg : "";
    ui::EnsureQApplication();
    report::EnsureGuiApplication();
    benchmark::Initialize(&argc, argv);
    // benchmarks run in the order they are registered: one size after the other
    for (long n : bench_common::Tamanhos()) {
        const std::string s = std::to_string(n);
        for (int tipo : {0, 1})
            bench_common::RegistraRodadas((tipo ? "synthetic" : "analytic") + std::string("/boxes:") + s, BM_Report,
                                          {n, tipo}, 1);
        for (int servidor : {0, 1})
            if (!servidor || !gPgAdmin.empty())
                benchmark::RegisterBenchmark(
                    ((servidor ? "click_to_page1_server/boxes:" : "click_to_page1/boxes:") + s).c_str(), BM_ClickToPage1)
                    ->Args({n, servidor})
                    ->Iterations(bench_common::Pares(5))
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPlanta.reset();
    bench_common::RemovePastaTemporaria();
    return 0;
}
