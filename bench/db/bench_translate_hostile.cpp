// Hostile statements through the translator and a connection of the host schema: each must end with a message
// (or its short result) at once, whatever the text asks for. Each statement runs in a child process of its own,
// so that its peak memory is measured alone: the counter peak_MB is the child's peak resident size, and the first
// row (a trivial statement) is the baseline every row starts from. Time is the child's whole run, building the
// text included; the label is the statement's message or result.
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Repeat(const std::string& head, const std::string& part, int n, const std::string& tail) {
    std::string s = head;
    s.reserve(head.size() + part.size() * static_cast<std::size_t>(n) + tail.size());
    for (int i = 0; i < n; ++i)
        s += part;
    return s + tail;
}

struct Case {
    const char* name;
    std::string (*sql)();
};

const Case kCases[] = {
    {"baseline: SELECT 1", [] { return std::string("SELECT 1 FROM DUAL"); }},
    {"zeroblob(1e9)", [] { return std::string("SELECT LENGTH(zeroblob(1e9)) FROM DUAL"); }},
    {"randomblob(1e9)", [] { return std::string("SELECT LENGTH(randomblob(1e9)) FROM DUAL"); }},
    {"printf 1e9", [] { return std::string("SELECT LENGTH(printf('%.*c', 999999999, 'x')) FROM DUAL"); }},
    {"(1=1 OR 1=2) AND x 1,000,000",
     [] { return Repeat("SELECT 1 FROM DUAL WHERE (1=1 OR 1=2)", " AND (1=1 OR 1=2)", 999999, ""); }},
    {"(1=1 OR 1=2) AND x 100,000",
     [] { return Repeat("SELECT 1 FROM DUAL WHERE (1=1 OR 1=2)", " AND (1=1 OR 1=2)", 99999, ""); }},
    {"UNION ALL x 1,000,000", [] { return Repeat("SELECT 1 FROM DUAL", " UNION ALL SELECT 1 FROM DUAL", 999999, ""); }},
    {"UNION ALL x 100,000", [] { return Repeat("SELECT 1 FROM DUAL", " UNION ALL SELECT 1 FROM DUAL", 99999, ""); }},
    {"RPAD || RPAD", [] { return std::string("SELECT RPAD('x',4000,'x') || RPAD('x',4000,'x') FROM DUAL"); }},
    {"IN list of 200,000", [] {
         std::string s = "SELECT COUNT(*) FROM DUAL WHERE 7 IN (0";
         for (int i = 1; i < 200000; ++i)
             s += ", " + std::to_string(i);
         return s + ")";
     }},
};

// Translates and runs one statement; the message or the first column of the first row.
std::string Run(const std::string& sql) {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    hostdb::CreateSchema(d);
    hostdb::InstallRoutines(d, "TORVA");
    db::InstallOracleFunctions(d, "TORVA");
    db::LimitConnection(d);
    std::string out;
    try {
        db::Translation tr = db::TranslateOracle(sql);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(d, tr.sql.c_str(), static_cast<int>(tr.sql.size()), &st, nullptr) != SQLITE_OK) {
            out = sqlite3_errmsg(d);
        } else {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                auto* t = sqlite3_column_text(st, 0);
                out = "result " + std::string(t ? reinterpret_cast<const char*>(t) : "<null>");
            } else {
                out = rc == SQLITE_DONE ? "no row" : sqlite3_errmsg(d);
            }
        }
        sqlite3_finalize(st);
    } catch (const std::exception& e) {
        out = e.what();
    }
    sqlite3_close(d);
    return out.substr(0, 100);
}

void BM_Hostile(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string m = Run(c.sql());
            (void)!write(fds[1], m.data(), m.size());
            _exit(0);
        }
        close(fds[1]);
        std::string message;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            message.append(buf, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.SetLabel(std::string(c.name) + ": " + message);
    }
}

} // namespace

BENCHMARK(BM_Hostile)
    ->DenseRange(0, static_cast<int>(sizeof(kCases) / sizeof(kCases[0])) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
