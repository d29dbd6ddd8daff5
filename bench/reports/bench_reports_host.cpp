// The window-less run as a user starts it, whole: torva-host writing the shipping report of every box of the demo
// plant to a PDF file (analytic and synthetic), timed from outside and with its peak memory read by
// /usr/bin/time -v. Baselines in the same rounds: the analytic statement written by hand in SQLite's dialect, run
// by the sqlite3 command-line program over the same file (its values written into the text, the plant's routine
// spelled in plain SQL, every row printed to /dev/null), and the same statement stepped through the sqlite3
// library in this process with the routine installed, every value read.
//
// Each size and report runs BENCH_ROUNDS rounds (default 5) of: the shell, the statement in process, the run, and
// the floor. The figures are the medians of the rounds and the ratios of those medians, so a burst of load on the
// machine moves the run and its baselines alike. Each is taken in wall time and in CPU time (every thread, user and
// system: getrusage of the children for the shell and the run, of this process for the statement in process). The
// CPU ratio is the run's work against the statement's, whatever the number of free cores; the wall ratio is what a
// user waits, and depends on them. The floor of a round is the bare statement (the shell) plus the run's own streams
// of that round, inflated from its PDF, deflated again with libdeflate at level 1, written and synced on one thread
// (bench/common/PisoPdf.h). The load average is printed and kept ("load1") at the end of each benchmark. Beside
// each CPU ratio of medians, the median of the rounds' own ratios ("cpu_x_shell_paired" and so on): the machine's
// speed drifts over minutes, and a round's run and baseline share theirs.
//
//   bench_reports_host [--benchmark_* flags]
//   BENCH_REPORTS_BOXES=10000,100000,1000000   sizes (shipped boxes); the demo database of a size is made once,
//                                              beside the program's working folder, and kept for later runs
//   BENCH_REPORTS_HOST=path                    torva-host to run (default: beside this program)
//   BENCH_SQLITE3=path                         the sqlite3 program (default: sqlite3 on the PATH)
//   BENCH_ROUNDS=n                             rounds per size and report
//   BENCH_PG (or TORVA_TEST_PG)=conninfo       a PostgreSQL server's administrator connection string: the same runs
//                                              on a plant there too ("*_server"), made once per size in a database
//                                              of its own and kept
//
// On the server the baseline is the report's statement as the driver translates it for the server, run through
// libpq in this process as the ERP user (single-row mode, every value read); the run is torva-host on the same
// plant. Counters: "run_ms", "stmt_ms", "x_stmt", peak memory and pages as on the file; in CPU, "cpu_run_ms" and
// "cpu_stmt_ms" count the client's and, when the server runs on this machine, the server's processes (their share
// "cpu_*_server_ms", the client's "cpu_*_client_ms"), "cpu_x_stmt" their ratio; the floor is the libpq read plus
// the run's streams deflated, written and synced ("floor_ms", "cpu_floor_ms", "cpu_floor_x_stmt", "cpu_x_floor").
// The same read on the plan the preview asks for (hash and merge joins off) runs in each round too
// ("stmt_fast_start_ms", over the default plan's "x_fast_start" and "cpu_x_fast_start").
//
// With a server named, "eight_runs_server" starts eight runs of the analytic report at once on one plant there, each
// torva-host a process of its own, while a writer of session rows inserts and deletes one every 10 ms, against one
// run alone: pairs of the two, which goes first swapping from pair to pair (at least five pairs). Counters: the
// medians of the run alone ("x_one_run_base_ms") and of the eight until the last ends ("x_one_run_ms"), their
// ratio ("x_one_run"), the writer's rows per pair and its slowest insert and delete ("slowest_write_ms"). Each of
// the eight must end well and write as many pages as the run alone.
//
// PDF files and the sqlite3 program's script go to a temporary folder, removed at the end.
//
// Counters: the run's median ("run_ms"), peak resident memory ("peak_rss_MB", the largest of the rounds), pages,
// the baselines' medians ("shell_ms", "stmt_ms") and the run's ratio to each ("x_shell", "x_stmt"), the floor
// ("floor_ms", over the shell "floor_x_shell"); the same in CPU time ("cpu_run_ms", "cpu_shell_ms", "cpu_stmt_ms",
// "cpu_x_shell", "cpu_x_stmt", "cpu_floor_ms", "cpu_floor_x_shell") and the run over its floor ("cpu_x_floor"; over
// the floor made with the statement in process instead of the shell, "cpu_x_floor_stmt");
// "peak_vs_first" is a run's peak memory over that of the smallest size's run.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/AnaliticoServidor.h"
#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/Cpu.h"
#include "bench/common/DemoSizes.h"
#include "bench/common/ExpedicaoTraduzida.h"
#include "bench/common/Intercalado.h"
#include "bench/common/PastaTemporaria.h"
#include "bench/common/PisoPdf.h"
#include "bench/common/Ratio.h"
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/CNumbers.h"
#include "reports/ExpedicaoSQL.h"
#include "tests/common/Comando.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kInicio = "2000-01-01 00:00:00";
constexpr const char* kFim = "2099-12-31 00:00:00";

std::string gHost;
std::string gSqlite3;
std::map<int, double> gFirstPeak; // per report kind: peak of the smallest size

double Ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double Numero(const std::string& text, const std::string& after) {
    const size_t at = text.find(after);
    return at == std::string::npos ? -1 : rtl::CStrToFloat(text.c_str() + at + after.size());
}

// A command's output with its exit status on the last line ("status=N").
std::string ComStatus(const std::string& cmd) {
    return testes::SaidaDe("{ " + cmd + "; } 2>&1; echo status=$?");
}
bool Saiu0(const std::string& out) {
    return out.size() >= 9 && out.compare(out.size() - 9, 9, "status=0\n") == 0;
}

// One run of the host under /usr/bin/time -v: its time in ms; its peak memory raises `peak` (MB), and a failed run
// says so in `falha`.
double RodaOHost(const std::string& run, std::string& falha, double& peak) {
    const auto t = Clock::now();
    const std::string out = ComStatus(run);
    const double ms = Ms(t);
    const double kb = Numero(out, "Maximum resident set size (kbytes): ");
    if (kb < 0 || !Saiu0(out)) falha = "the run failed: " + out.substr(0, 2000);
    peak = std::max(peak, kb / 1024.0);
    return ms;
}

void BM_Host(benchmark::State& state) {
    const long boxes = state.range(0);
    const int tipo = static_cast<int>(state.range(1));
    const std::string path = bench_common::PlantaDemo(boxes);
    const std::string pdf = bench_common::NaPastaTemporaria(std::string("bench_reports_host_") +
                                                            (tipo ? "sintetico_" : "analitico_") +
                                                            std::to_string(boxes) + ".pdf");
    const std::string script = bench_common::NaPastaTemporaria("bench_reports_host_analitico.sql");
    std::ofstream(script) << bench_common::AnaliticoParaShell(kInicio, kFim);
    const std::string shell = gSqlite3 + " -bail -readonly " + path + " < " + script + " > /dev/null";
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen /usr/bin/time -v " + gHost +
                            " --db " + path + " --pdf " + pdf + " --report tipo=" +
                            (tipo ? "sintetico" : "analitico") + " --report faturamento=01/01/2000-31/12/2099 >/dev/null";
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);

    std::string falha;
    double peak = 0;
    long rows = 0;
    auto pelaShell = [&] {
        const std::string out = ComStatus(shell);
        if (!Saiu0(out)) falha = "the sqlite3 program failed: " + out.substr(0, 2000);
    };
    auto noProcesso = [&] { rows = bench_common::LeAnaliticoSqlite(raw, kInicio, kFim); };
    auto doHost = [&] { RodaOHost(run, falha, peak); };
    const std::string piso = bench_common::NaPastaTemporaria("bench_reports_host_piso");
    using bench_common::Quem;
    for (auto _ : state) {
        bench_common::Medidas sh, st, host, escrita, chao, chaoNoProcesso;
        for (int r = 0; r < bench_common::Rodadas() && falha.empty(); ++r) {
            sh.Anota(bench_common::Mede(Quem::Filhos, pelaShell));
            st.Anota(bench_common::Mede(Quem::Processo, noProcesso));
            host.Anota(bench_common::Mede(Quem::Filhos, doHost));
            if (!falha.empty()) break;
            // the floor of this round: the bare statement, and the run's own streams deflated, written and synced
            const bench_common::PisoPdf streams(pdf);
            escrita.Anota(bench_common::Mede(Quem::Processo, [&] { streams.Escreve(piso); }));
            chao.Anota({sh.ms.back() + escrita.ms.back(), sh.cpuMs.back() + escrita.cpuMs.back()});
            chaoNoProcesso.Anota({st.ms.back() + escrita.ms.back(), st.cpuMs.back() + escrita.cpuMs.back()});
        }
        if (!falha.empty()) {
            state.SkipWithError(falha.c_str());
            break;
        }
        state.SetIterationTime(host.MedianaMs() / 1000);
        bench_common::RelataTempos(state, "run", host);
        bench_common::RelataTempos(state, "shell", sh);
        bench_common::RelataTempos(state, "stmt", st);
        bench_common::RelataTempos(state, "floor", chao);
        bench_common::RelataRazao(state, "x_shell", host, sh);
        bench_common::RelataRazao(state, "x_stmt", host, st);
        bench_common::RelataRazao(state, "floor_x_shell", chao, sh);
        state.counters["cpu_x_floor"] = bench_common::RazaoDasMedianas(host.cpuMs, chao.cpuMs);
        state.counters["cpu_x_floor_stmt"] = bench_common::RazaoDasMedianas(host.cpuMs, chaoNoProcesso.cpuMs);
        bench_common::RelataCarga(state);
    }
    sqlite3_close(raw);
    std::filesystem::remove(script);
    if (!falha.empty()) return;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MB"] = peak;
    if (!gFirstPeak.count(tipo)) gFirstPeak[tipo] = peak;
    state.counters["peak_vs_first"] = peak / gFirstPeak[tipo];
    const double pages = Numero(testes::SaidaDe("pdfinfo " + pdf + " 2>/dev/null"), "Pages:");
    if (pages >= 0) state.counters["pages"] = pages;
    std::filesystem::remove(pdf);
}

// ---------------------------------------------------------------------------------------------------------------
// On a server

std::string gPgAdmin;

void BM_Servidor(benchmark::State& state) {
    const long boxes = state.range(0);
    const int tipo = static_cast<int>(state.range(1));
    std::string falha;
    double peak = 0;
    long rows = 0;
    try {
        const std::string conninfo = bench_common::BancoNoServidor(gPgAdmin, boxes);
        const bench_common::ComandoNoServidor cmd = bench_common::Traduz(tipo, kInicio, kFim);
        bench_common::PgConn erp(hostdb::ConninfoAs(conninfo, hostdb::kUserErp) + " password=" +
                   hostdb::DemoPassword(hostdb::kUserErp));
        bench_common::SessaoDoErp(erp);
        const std::string pdf = bench_common::NaPastaTemporaria(std::string("bench_reports_host_servidor_") +
                                                                (tipo ? "sintetico_" : "analitico_") +
                                                                std::to_string(boxes) + ".pdf");
        const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen PGPASSWORD=" +
                                hostdb::DemoPassword(hostdb::kUserErp) + " /usr/bin/time -v " + gHost + " --db '" +
                                conninfo + "' --pdf " + pdf + " --report tipo=" + (tipo ? "sintetico" : "analitico") +
                                " --report faturamento=01/01/2000-31/12/2099 >/dev/null";
        // the server's work counts on both sides: the statement runs there
        PGresult* pid = PQexec(erp.c, "SELECT pg_backend_pid()");
        const bench_common::CpuDoServidor servidor(PQntuples(pid) == 1 ? std::atol(PQgetvalue(pid, 0, 0)) : 0);
        PQclear(pid);
        using bench_common::Quem;
        auto comando = [&] {
            const double antes = servidor.Ms();
            bench_common::Medida m =
                bench_common::Mede(Quem::Processo, [&] { rows = bench_common::LeNoServidor(erp, cmd); });
            const double noServidor = servidor.Ms() - antes;
            return std::pair(m, noServidor);
        };
        auto doHost = [&] {
            const std::set<long> sessoes = servidor.Filhos();
            const double antes = servidor.Ms();
            bench_common::Medida m = bench_common::Mede(Quem::Filhos, [&] { RodaOHost(run, falha, peak); });
            const double noServidor = servidor.Ms(&sessoes) - antes;
            return std::pair(m, noServidor);
        };
        const std::string piso = bench_common::NaPastaTemporaria("bench_reports_host_piso");
        for (auto _ : state) {
            bench_common::Medidas st, host, stCliente, hostCliente, escrita, chao, rapido;
            for (int r = 0; r < bench_common::Rodadas() && falha.empty(); ++r) {
                auto [mst, sst] = comando();
                stCliente.Anota(mst);
                st.Anota({mst.ms, mst.cpuMs + sst});
                // the same read on the plan the preview asks for
                bench_common::PlanoRapido(erp, true);
                auto [mr, sr] = comando();
                bench_common::PlanoRapido(erp, false);
                rapido.Anota({mr.ms, mr.cpuMs + sr});
                auto [mh, sh] = doHost();
                if (!falha.empty()) break;
                hostCliente.Anota(mh);
                host.Anota({mh.ms, mh.cpuMs + sh});
                const bench_common::PisoPdf streams(pdf);
                escrita.Anota(bench_common::Mede(Quem::Processo, [&] { streams.Escreve(piso); }));
                chao.Anota({st.ms.back() + escrita.ms.back(), st.cpuMs.back() + escrita.cpuMs.back()});
            }
            if (!falha.empty()) break;
            state.SetIterationTime(host.MedianaMs() / 1000);
            bench_common::RelataTempos(state, "run", host);
            bench_common::RelataTempos(state, "stmt", st);
            bench_common::RelataTempos(state, "floor", chao);
            state.counters["stmt_fast_start_ms"] = rapido.MedianaMs();
            bench_common::RelataRazao(state, "x_stmt", host, st);
            bench_common::RelataRazao(state, "x_fast_start", rapido, st);
            bench_common::RelataRazao(state, "floor_x_stmt", chao, st);
            state.counters["cpu_run_client_ms"] = hostCliente.MedianaCpu();
            state.counters["cpu_stmt_client_ms"] = stCliente.MedianaCpu();
            if (servidor.Local()) { // else the figures below are the client's alone
                state.counters["cpu_run_server_ms"] = host.MedianaCpu() - hostCliente.MedianaCpu();
                state.counters["cpu_stmt_server_ms"] = st.MedianaCpu() - stCliente.MedianaCpu();
            }
            state.counters["cpu_x_floor"] = bench_common::RazaoDasMedianas(host.cpuMs, chao.cpuMs);
            bench_common::RelataCarga(state);
        }
        const double pages = Numero(testes::SaidaDe("pdfinfo " + pdf + " 2>/dev/null"), "Pages:");
        if (pages >= 0) state.counters["pages"] = pages;
        std::filesystem::remove(pdf);
    } catch (const std::exception& e) {
        falha = e.what();
    }
    if (!falha.empty()) {
        state.SkipWithError(falha.c_str());
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MB"] = peak;
}

// Eight PDF runs of the analytic report at once on one server, each torva-host a process of its own, and a writer
// of session rows (another desktop's, inserted and deleted every 10 ms) all the while, against one run alone on
// the same plant: pairs of the two, which goes first swapping from pair to pair.
constexpr int kRunsAtOnce = 8;

void BM_Concorrentes(benchmark::State& state) {
    const long boxes = state.range(0);
    std::string falha;
    bench_common::Razao pares;
    long escritas = 0;
    double piorEscrita = 0;
    try {
        const std::string conninfo = bench_common::BancoNoServidor(gPgAdmin, boxes);
        const std::string senha = hostdb::DemoPassword(hostdb::kUserErp);
        auto run = [&](int i) {
            return "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen PGPASSWORD=" + senha + " " + gHost +
                   " --db '" + conninfo + "' --pdf " +
                   bench_common::NaPastaTemporaria("concorrente_" + std::to_string(i) + ".pdf") +
                   " --report tipo=analitico --report faturamento=01/01/2000-31/12/2099 >/dev/null";
        };
        bench_common::PgConn escritor(hostdb::ConninfoAs(conninfo, hostdb::kUserErp) + " password=" + senha);
        escritor.Exec(std::string("SELECT public.set_role('torva_user', '") + hostdb::kRoleSecret + "')");
        auto sozinho = [&] {
            const std::string out = ComStatus(run(0));
            if (!Saiu0(out)) falha = "the run alone failed: " + out.substr(0, 2000);
        };
        auto juntos = [&] {
            std::vector<std::string> saidas(kRunsAtOnce);
            std::atomic<int> terminados{0};
            std::vector<std::thread> rodando;
            for (int i = 0; i < kRunsAtOnce; ++i)
                rodando.emplace_back([&, i] {
                    saidas[i] = ComStatus(run(i + 1));
                    ++terminados;
                });
            for (long n = 0; terminados < kRunsAtOnce && falha.empty(); ++n) {
                const auto t = Clock::now();
                const std::string nome = "'*BDE*BENCH" + std::to_string(n) + "'";
                try {
                    escritor.Exec("INSERT INTO torva.torva_session (name, c_value, n_value) VALUES (" + nome +
                                  ", 'x', " + std::to_string(n) + ")");
                    escritor.Exec("DELETE FROM torva.torva_session WHERE name = " + nome);
                } catch (const std::exception& e) {
                    falha = std::string("the writer failed: ") + e.what();
                }
                piorEscrita = std::max(piorEscrita, Ms(t));
                ++escritas;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (auto& t : rodando)
                t.join();
            for (const auto& out : saidas)
                if (!Saiu0(out) && falha.empty()) falha = "a run among the eight failed: " + out.substr(0, 2000);
        };
        for (auto _ : state) {
            state.SetIterationTime(pares.Par(sozinho, juntos));
            if (!falha.empty()) break;
        }
        // each of the eight wrote the report the run alone wrote
        const std::string paginas = "Pages:";
        const double sozinhoPaginas =
            Numero(testes::SaidaDe("pdfinfo " + bench_common::NaPastaTemporaria("concorrente_0.pdf")), paginas);
        for (int i = 1; i <= kRunsAtOnce && falha.empty(); ++i)
            if (Numero(testes::SaidaDe("pdfinfo " + bench_common::NaPastaTemporaria(
                                                        "concorrente_" + std::to_string(i) + ".pdf")),
                       paginas) != sozinhoPaginas)
                falha = "run " + std::to_string(i) + " of the eight wrote another number of pages";
        state.counters["pages"] = sozinhoPaginas;
    } catch (const std::exception& e) {
        falha = e.what();
    }
    if (!falha.empty()) {
        state.SkipWithError(falha.c_str());
        return;
    }
    pares.Relatar(state, "x_one_run");
    bench_common::RelataCarga(state);
    state.counters["writes_per_pair"] = static_cast<double>(escritas) / pares.Pares();
    state.counters["slowest_write_ms"] = piorEscrita;
}

} // namespace

int main(int argc, char** argv) {
    // the statement in process runs on SQLite configured as torva-host configures it
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const char* host = std::getenv("BENCH_REPORTS_HOST");
    gHost = host ? host : (std::filesystem::canonical("/proc/self/exe").parent_path() / "torva-host").string();
    const char* sqlite3 = std::getenv("BENCH_SQLITE3");
    gSqlite3 = sqlite3 ? sqlite3 : "sqlite3";
    const char* pg = std::getenv("BENCH_PG");
    if (!pg) pg = std::getenv("TORVA_TEST_PG");
    gPgAdmin = pg ? pg : "";
    benchmark::Initialize(&argc, argv);
    for (long n : bench_common::Tamanhos())
        for (int tipo : {0, 1}) {
            const std::string nome = tipo ? "synthetic" : "analytic";
            bench_common::RegistraRodadas(nome + "_host/boxes:" + std::to_string(n), BM_Host, {n, tipo}, 1);
            if (!gPgAdmin.empty())
                bench_common::RegistraRodadas(nome + "_server/boxes:" + std::to_string(n), BM_Servidor, {n, tipo},
                                              1);
        }
    if (!gPgAdmin.empty())
        for (long n : bench_common::Tamanhos())
            bench_common::RegistraRodadas("eight_runs_server/boxes:" + std::to_string(n), BM_Concorrentes, {n},
                                          bench_common::Pares(5));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_common::RemovePastaTemporaria();
    return 0;
}
