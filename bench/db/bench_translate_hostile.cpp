// Hostile statements through the translator and a connection of the host schema: each must end with a message
// (or its short result) at once, whatever the text asks for. Each statement runs in a child process of its own,
// so that its peak memory is measured alone: peak_MB is the child's peak resident size (the statement's text,
// text_bytes, included), and the first row (a trivial statement) is the baseline every row starts from. The time is
// the translation (translate_ms) and SQLite's prepare and first step (run_ms); the label is the message or result.
// Rows marked "query:" go through the query component instead (its SQL text set, its parameters read, opened):
// their whole time is in translate_ms.
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

std::string Repeat(const std::string& head, const std::string& part, int n, const std::string& tail) {
    std::string s = head;
    s.reserve(head.size() + part.size() * static_cast<std::size_t>(n) + tail.size());
    for (int i = 0; i < n; ++i)
        s += part;
    s += tail;
    return s;
}

// n items "<prefix>i" joined by ", "
std::string List(const std::string& head, const std::string& prefix, int n, const std::string& tail) {
    std::string s = head;
    s.reserve(head.size() + (prefix.size() + 9) * static_cast<std::size_t>(n) + tail.size());
    for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += prefix;
        s += std::to_string(i);
    }
    return s + tail;
}

// n times the same item, joined by ","
std::string Items(const std::string& head, const std::string& item, int n, const std::string& tail) {
    return Repeat(head + item, "," + item, n - 1, tail);
}

// n distinct bind names of five characters joined by "||", one query of about 7 bytes each
std::string Binds(int n) {
    std::string s = "SELECT 1";
    s.reserve(8 + 8 * static_cast<std::size_t>(n) + 10);
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < n; ++i) {
        s += "||:b";
        for (int k = i, d = 0; d < 4; ++d, k /= 36)
            s += digits[k % 36];
    }
    return s + " FROM DUAL";
}

struct Case {
    const char* name;
    std::string (*sql)();
    bool throughQuery = false;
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
    {"IN list of 1,000,000", [] { return Items("SELECT COUNT(*) FROM DUAL WHERE 7 IN (", "1", 1000000, ")"); }},
    {"query: IN list of 1,000,000",
     [] { return Items("SELECT COUNT(*) FROM DUAL WHERE 7 IN (", "1", 1000000, ")"); }, true},
    {"select list of 1,000,000", [] { return Items("SELECT ", "1", 1000000, " FROM DUAL"); }},
    {"query: select list of 1,000,000", [] { return Items("SELECT ", "1", 1000000, " FROM DUAL"); }, true},
    {"bind :p x 1,000,000", [] { return Items("SELECT COUNT(*) FROM DUAL WHERE 7 IN (", ":p", 1000000, ")"); }},
    {"query: bind :p x 1,000,000",
     [] { return Items("SELECT COUNT(*) FROM DUAL WHERE 7 IN (", ":p", 1000000, ")"); }, true},
    {"450,000 binds by ||", [] { return Binds(450000); }},
    {"query: 450,000 binds by ||", [] { return Binds(450000); }, true},
    {"query: 5 MB text of binds",
     [] { return List("SELECT COUNT(*) FROM DUAL WHERE 7 IN (", ":p", 600000, ")"); }, true},
    {"literal of 5,000 bytes", [] { return "SELECT '" + std::string(5000, 'x') + "' FROM DUAL"; }},
    {"GREATEST of 200", [] { return List("SELECT GREATEST(", "", 200, ") FROM DUAL"); }},
};

struct Outcome {
    double translateMs = 0, runMs = 0;
    char message[200] = {};
};

// Translates and runs one statement on a new connection of the host schema.
Outcome Run(const std::string& sql) {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    hostdb::CreateSchema(d);
    hostdb::InstallRoutines(d, "TORVA");
    db::InstallOracleFunctions(d, "TORVA");
    db::LimitConnection(d);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration t) { return std::chrono::duration<double, std::milli>(t).count(); };
    Outcome o;
    std::string out;
    auto start = Clock::now();
    try {
        db::Translation tr = db::TranslateOracle(sql);
        auto translated = Clock::now();
        o.translateMs = ms(translated - start);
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
        o.runMs = ms(Clock::now() - translated);
    } catch (const std::exception& e) {
        o.translateMs = ms(Clock::now() - start);
        out = e.what();
    }
    sqlite3_close(d);
    out.copy(o.message, sizeof o.message - 1);
    return o;
}

// The same through the query component on a database of the engine.
Outcome RunQuery(const std::string& sql) {
    using Clock = std::chrono::steady_clock;
    Outcome o;
    std::string out;
    db::TDatabase database;
    database.SetDatabaseName("Hostile");
    database.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=torva\r\n");
    database.Open();
    auto start = Clock::now();
    try {
        db::TQuery q;
        q.Name = "Q";
        q.SetDatabaseName("Hostile");
        q.SetSQLText(sql);
        for (int i = 0; i < q.Params().Count(); ++i)
            q.Params()[i].SetValue(rtl::Variant(1.0));
        q.Open();
        out = "result " + q.Fields(0)->AsString();
    } catch (const std::exception& e) {
        out = e.what();
    }
    o.translateMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    out.copy(o.message, sizeof o.message - 1);
    return o;
}

void BM_Hostile(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string sql = c.sql();
            Outcome o = c.throughQuery ? RunQuery(sql) : Run(sql);
            double textBytes = static_cast<double>(sql.size());
            (void)!write(fds[1], &textBytes, sizeof textBytes);
            (void)!write(fds[1], &o, sizeof o);
            _exit(0);
        }
        close(fds[1]);
        Outcome o;
        double textBytes = 0;
        bool got = read(fds[0], &textBytes, sizeof textBytes) == sizeof textBytes &&
                   read(fds[0], &o, sizeof o) == sizeof o;
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!got) {
            state.SkipWithError("the child ended without a result");
            return;
        }
        state.SetIterationTime((o.translateMs + o.runMs) / 1000.0);
        state.counters["translate_ms"] = o.translateMs;
        state.counters["run_ms"] = o.runMs;
        state.counters["text_bytes"] =
            benchmark::Counter(textBytes, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.SetLabel(std::string(c.name) + ": " + o.message);
    }
}

} // namespace

BENCHMARK(BM_Hostile)
    ->DenseRange(0, static_cast<int>(sizeof(kCases) / sizeof(kCases[0])) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
