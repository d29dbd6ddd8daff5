// torva-demo-db: creates the ERP's demo database at a path and prints what it holds.
#include "hostdb/HostDb.h"
#include "platform/db/engine/Backend.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Usage(FILE* out) {
    std::fprintf(out, "usage: torva-demo-db [--db] PATH|SERVER [--boxes N] [--seed S] [--last-day YYYY-MM-DD] [--no-logo]\n"
                      "Creates a new SQLite database at PATH with the ERP schema and the data of a meat plant\n"
                      "(N shipped boxes, default 200; the same seed gives the same data), then prints companies,\n"
                      "orders and boxes. An existing database is never overwritten: its summary is printed.\n"
                      "SERVER is a PostgreSQL database, as a URI (postgresql://host/plant) or a connection string\n"
                      "(\"host=... dbname=...\"), reached as a user that may create roles and schemas: the ERP's\n"
                      "roles, schemas and routines are created there and the plant is loaded with COPY.\n"
                      "A password is best given through PGPASSWORD or ~/.pgpass rather than on the command line.\n");
}

// Accepts the text only if all of it is one number: "200" passes, while "", "12x" and a value too
// large for long long fail. out is written even on failure, so callers must test the result before
// using it.
bool ParseInt(const char* s, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    out = std::strtoll(s, &end, 10);
    return errno == 0 && end != s && *end == '\0';
}

// Returns -1 when the query cannot be prepared or run, for instance because the table does not
// exist, which keeps that case apart from an empty table's 0. The table name is joined into the
// SQL because SQLite cannot bind identifiers, so pass only fixed names.
int Count(sqlite3* db, const char* table) {
    std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    // Runs on the failure path too; finalizing a null statement does nothing.
    sqlite3_finalize(st);
    return n;
}

int PrintExisting(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-only mode neither creates nor changes the file. SQLite reads the content lazily, so a
    // file that is not a database can open here and fail only in Count.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "torva-demo-db: %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "cannot open");
        // A failed open can still hand back a handle, which has to be closed, and only after
        // sqlite3_errmsg has read its message from it.
        sqlite3_close(db);
        return 1;
    }
    int companies = Count(db, "torva_fis__empresa"), orders = Count(db, "torva_ven__pedido"),
        boxes = Count(db, "torva_ven__item_pedido_lote");
    sqlite3_close(db);
    // One failed count is enough to reject the file; zeros are accepted, so an ERP database
    // without orders still gets a summary.
    if (companies < 0 || orders < 0 || boxes < 0) {
        std::fprintf(stderr, "torva-demo-db: %s exists and is not an ERP database; left as it is\n", path.c_str());
        return 1;
    }
    std::printf("%s (existing, left as it is): companies %d, orders %d, boxes %d\n", path.c_str(), companies, orders,
                boxes);
    return 0;
}

// Seconds to a tenth, with '.' whatever the process's locale.
std::string Seconds(double s) {
    char buf[32];
    // to_chars writes no terminator, so the string is built from the buffer's start to the
    // returned end pointer; 12.34 gives "12.3".
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 1).ptr);
}

// how follows the last count directly, so a non-empty text must bring its own leading space.
void PrintSummary(const std::string& where, const hostdb::DemoSummary& sum, const char* how) {
    std::printf("%s: companies %lld, customers %lld, manifests %lld, orders %lld, boxes %lld, slaughter lots %lld%s\n",
                where.c_str(), static_cast<long long>(sum.companies), static_cast<long long>(sum.customers),
                static_cast<long long>(sum.manifests), static_cast<long long>(sum.orders),
                static_cast<long long>(sum.boxes), static_cast<long long>(sum.slaughterLots), how);
}

// The plant on a server: created when the database holds no ERP schema, summarised otherwise.
int Server(const std::string& conninfo, const hostdb::DemoOptions& opt) {
    // Used in the summaries in place of conninfo, which may hold a password.
    const std::string name = hostdb::ServerName(conninfo);
    try {
        auto existing = hostdb::SummarizeServer(conninfo);
        // A negative company count means that no ERP schema was found; 0 still counts as an
        // existing plant and prevents creation.
        if (existing.companies >= 0) {
            PrintSummary(name, existing, " (existing, left as it is)");
            return 0;
        }
        // Started after the lookup, so the printed time covers creation only; a steady clock is
        // unaffected by changes to the system time.
        auto t0 = std::chrono::steady_clock::now();
        auto sum = hostdb::CreateDemoOnServer(conninfo, opt);
        const std::string took =
            " (" + Seconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()) + " s)";
        PrintSummary(name, sum, took.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torva-demo-db: %s\n", e.what());
        return 1;
    }
}

} // namespace

// Exits with 0 on success or help, 1 when the database work fails and 2 for bad arguments.
int main(int argc, char** argv) {
    // the arguments are read from a copy: a password in them leaves the process's arguments (ps, /proc) at once
    std::vector<std::string> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        const std::string masked = db::backend::MaskPasswords(argv[i]);
        // Overwrites the argument in place without adding a terminator, so this relies on the
        // masked text being exactly as long as the original.
        std::memcpy(argv[i], masked.data(), masked.size());
    }
    hostdb::DemoOptions opt;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        // Must read args, since argv holds the masked text by now and a password taken from it
        // would be lost.
        std::string a = args[i];
        long long v = 0;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if ((a == "--boxes" || a == "--seed") && i + 1 < argc) {
            // ++i consumes the value, so the loop does not see it as an argument of its own.
            // Negatives are refused before the seed is cast to unsigned.
            if (!ParseInt(args[++i].c_str(), v) || v < 0) {
                std::fprintf(stderr, "torva-demo-db: %s needs a non-negative whole number\n", a.c_str());
                return 2;
            }
            if (a == "--boxes")
                opt.boxes = v;
            else
                opt.seed = static_cast<std::uint64_t>(v);
        } else if (a == "--db" && i + 1 < argc && path.empty()) {
            // The path can be set once, by --db or as a bare argument; a second one ends in the
            // usage error.
            path = args[++i];
        } else if (a == "--last-day" && i + 1 < argc) {
            opt.lastDay = args[++i];
        } else if (a == "--no-logo") {
            opt.withLogo = false;
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            // Also reached when an option that needs a value comes last, as in "--boxes" with
            // nothing after it.
            Usage(stderr);
            return 2;
        }
    }
    if (path.empty()) {
        Usage(stderr);
        return 2;
    }
    // Tested before the file system, because a connection string would otherwise be treated as a
    // file name.
    if (hostdb::IsServerAddress(path)) return Server(path, opt);
    std::error_code ec;
    // With an error_code, exists returns false instead of throwing when the check fails, and
    // control goes on to creation.
    if (std::filesystem::exists(path, ec)) return PrintExisting(path);
    try {
        auto t0 = std::chrono::steady_clock::now();
        auto sum = hostdb::CreateDemoDatabase(path, opt);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: companies %lld, customers %lld, manifests %lld, orders %lld, boxes %lld, slaughter lots %lld "
                    "(%s s)\n",
                    path.c_str(), static_cast<long long>(sum.companies), static_cast<long long>(sum.customers),
                    static_cast<long long>(sum.manifests), static_cast<long long>(sum.orders),
                    static_cast<long long>(sum.boxes), static_cast<long long>(sum.slaughterLots), Seconds(secs).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torva-demo-db: %s\n", e.what());
        return 1;
    }
}
