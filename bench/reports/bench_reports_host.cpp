// The window-less run as a user starts it, whole: torva-host writing the shipping report of every box of the demo
// plant to a PDF file (analytic and synthetic), timed from outside and with its peak memory read by
// /usr/bin/time -v. Baseline in the same run: the analytic statement written by hand in SQLite's dialect, stepped
// through the sqlite3 library in this process over the same file, every value read (the sqlite3 command-line
// program cannot run it: the statement calls routines of the plant's database that only a connection of this
// system installs).
//
//   bench_reports_host [--benchmark_* flags]
//   BENCH_REPORTS_BOXES=10000,100000,1000000   sizes (shipped boxes); the demo database of a size is made once,
//                                              beside the program's working folder, and kept for later runs
//   BENCH_REPORTS_HOST=path                    torva-host to run (default: beside this program)
//
// Counters: wall time of the run, peak resident memory ("peak_rss_MB"), pages, the baseline's time and the ratio
// of the run to it ("x_baseline"); "peak_vs_first" is a run's peak memory over that of the smallest size's run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/common/AnaliticoSqlite.h"
#include "bench/common/DemoSizes.h"
#include "hostdb/HostDb.h"

using Clock = std::chrono::steady_clock;

namespace {

std::string gHost;
std::map<long, double> gBaseMs;
std::map<int, double> gFirstPeak; // per report kind: peak of the smallest size

std::string Banco(long boxes) {
    const std::string path = "bench_reports_host_" + std::to_string(boxes) + ".db";
    if (!std::filesystem::exists(path)) {
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        hostdb::CreateDemoDatabase(path, opt);
    }
    return path;
}

std::string Executa(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

double Numero(const std::string& text, const std::string& after) {
    const size_t at = text.find(after);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + after.size());
}

void BM_Baseline(benchmark::State& state) {
    const std::string path = Banco(state.range(0));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);
    double melhor = 0;
    long rows = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        rows = bench_common::LeAnaliticoSqlite(raw, "2000-01-01 00:00:00", "2099-12-31 00:00:00");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        state.SetIterationTime(ms / 1000);
        if (melhor == 0 || ms < melhor) melhor = ms;
    }
    sqlite3_close(raw);
    gBaseMs[state.range(0)] = melhor;
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Host(benchmark::State& state) {
    const long boxes = state.range(0);
    const int tipo = static_cast<int>(state.range(1));
    const std::string path = Banco(boxes);
    const std::string pdf = std::string("bench_reports_host_") + (tipo ? "sintetico_" : "analitico_") +
                            std::to_string(boxes) + ".pdf";
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen /usr/bin/time -v " + gHost +
                            " --db " + path + " --pdf " + pdf + " --report tipo=" +
                            (tipo ? "sintetico" : "analitico") +
                            " --report faturamento=01/01/2000-31/12/2099 2>&1 >/dev/null";
    double peak = 0, total = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        const std::string out = Executa(cmd);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        state.SetIterationTime(ms / 1000);
        total += ms;
        const double kb = Numero(out, "Maximum resident set size (kbytes): ");
        if (kb < 0 || out.find("Exit status: 0") == std::string::npos) {
            state.SkipWithError(("the run failed: " + out.substr(0, 2000)).c_str());
            return;
        }
        peak = std::max(peak, kb / 1024.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = peak;
    if (!gFirstPeak.count(tipo)) gFirstPeak[tipo] = peak;
    state.counters["peak_vs_first"] = peak / gFirstPeak[tipo];
    const double pages = Numero(Executa("pdfinfo " + pdf + " 2>/dev/null"), "Pages:");
    if (pages >= 0) state.counters["pages"] = pages;
    if (gBaseMs.count(boxes)) {
        state.counters["baseline_ms"] = gBaseMs[boxes];
        state.counters["x_baseline"] = total / n / gBaseMs[boxes];
    }
    std::filesystem::remove(pdf);
}

} // namespace

int main(int argc, char** argv) {
    const char* host = std::getenv("BENCH_REPORTS_HOST");
    gHost = host ? host : (std::filesystem::canonical("/proc/self/exe").parent_path() / "torva-host").string();
    benchmark::Initialize(&argc, argv);
    for (long n : bench_common::Tamanhos()) {
        const int it = n >= 1000000 ? 1 : n >= 100000 ? 2 : 3;
        const std::string s = std::to_string(n);
        bench_common::RegistraRodadas("baseline_sqlite/boxes:" + s, BM_Baseline, {n}, it + 1);
        for (int tipo : {0, 1})
            bench_common::RegistraRodadas((tipo ? "synthetic" : "analytic") + std::string("_host/boxes:") + s, BM_Host,
                                          {n, tipo}, it);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
