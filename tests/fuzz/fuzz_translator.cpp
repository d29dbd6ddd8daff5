// The Oracle-dialect translator against SQLite. Input: an Oracle statement; bind names that start with D or hold
// DATA are date parameters. The statement translates or fails with the driver's message; a translation is one
// statement (a block: one per step) that SQLite prepares on the ERP's schema, or refuses for a reason of the
// schema (unknown table, column or routine) or of its own limits, never for its syntax; a query that only reads
// then runs over the empty tables, so the Oracle functions see the statement's literal arguments.
#include <cstring>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"

#include <sqlite3.h>

namespace {

int& Budget() {
    static int n = 0;
    return n;
}

sqlite3* Db() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK) fuzz::Fail(__FILE__, __LINE__, "cannot open SQLite");
        hostdb::CreateSchema(d);
        hostdb::InstallRoutines(d, "TORVA");
        db::InstallOracleFunctions(d, "TORVA");
        db::LimitConnection(d);
        // a run of the fuzzer may not hang on one statement: long runs stop after a few million steps
        sqlite3_progress_handler(d, 100000, [](void* n) { return ++*static_cast<int*>(n) > 50 ? 1 : 0; }, &Budget());
        return d;
    }();
    return db;
}

// SQLite refusing the text itself: the translator wrote something that is not SQL. (Judged by the message's
// shape: a name in a message of the schema may hold any word.)
bool SyntaxError(const std::string& m) {
    auto starts = [&](const char* p) { return m.rfind(p, 0) == 0; };
    auto ends = [&](const char* p) {
        std::size_t n = std::strlen(p);
        return m.size() >= n && m.compare(m.size() - n, n, p) == 0;
    };
    return (starts("near \"") && ends("\": syntax error")) || starts("unrecognized token: ") ||
           m == "incomplete input";
}

// A comment in the translation would hide what follows it from SQLite (up to a line break, which a literal may hold).
bool CommentOutsideLiterals(const std::string& t) {
    char quote = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (quote) {
            if (c == quote) quote = 0; // a doubled quote reopens at once
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == '-' && i + 1 < t.size() && t[i + 1] == '-') || (c == '/' && i + 1 < t.size() && t[i + 1] == '*')) {
            return true;
        }
    }
    return false;
}

void Check(const std::string& sql, const db::Translation& tr) {
    FUZZ_CHECK(!tr.statements.empty() || tr.kind == db::Translation::Block, "no statement for: " + sql);
    if (tr.kind != db::Translation::Block) FUZZ_CHECK(tr.statements.size() == 1 && tr.statements[0] == tr.sql, tr.sql);
    std::set<std::string> names(tr.paramNames.begin(), tr.paramNames.end());
    FUZZ_CHECK(names.size() == tr.paramNames.size(), "a bind name twice in " + tr.sql);
    sqlite3* db = Db();
    for (const auto& st : tr.statements) {
        FUZZ_CHECK(!CommentOutsideLiterals(st), "a comment in: " + st + "\n  Oracle: " + sql);
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, st.c_str(), static_cast<int>(st.size()), &s, &tail);
        if (rc != SQLITE_OK) {
            std::string m = sqlite3_errmsg(db);
            sqlite3_finalize(s);
            FUZZ_CHECK(!SyntaxError(m), m + "\n  Oracle: " + sql + "\n  SQLite: " + st);
            continue;
        }
        FUZZ_CHECK(s != nullptr, "an empty statement from: " + sql);
        // one statement in, one out: nothing may follow it (a second statement would run unseen)
        std::string rest = tail ? std::string(tail) : std::string();
        FUZZ_CHECK(rest.find_first_not_of(" \t\r\n;") == std::string::npos,
                   "a second statement '" + rest + "' in: " + st);
        // SET ROLE binds its role and secret besides
        const std::size_t bound = tr.paramNames.size() + (tr.kind == db::Translation::SetRole ? 2 : 0);
        FUZZ_CHECK(sqlite3_bind_parameter_count(s) <= static_cast<int>(bound),
                   "more parameters than bind names in: " + st);
        if (tr.kind == db::Translation::Query && sqlite3_stmt_readonly(s)) {
            Budget() = 0;
            for (int rows = 0; rows < 100 && sqlite3_step(s) == SQLITE_ROW; ++rows)
                for (int i = 0; i < sqlite3_column_count(s); ++i)
                    sqlite3_column_text(s, i);
        }
        sqlite3_finalize(s);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    db::SetServerClock([] { return 46366.5; }); // 2026-12-10 12:00, the same in every run
    Db();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string sql(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> binds;
    fuzz::NoThrow("ScanParamNames", [&] { binds = db::ScanParamNames(sql); });
    std::vector<std::pair<std::string, db::TFieldType>> types;
    for (auto& b : binds) {
        std::string u = rtl::UpperCase(b);
        if (!u.empty() && (u[0] == 'D' || u.find("DATA") != std::string::npos)) types.emplace_back(u, db::ftDateTime);
    }
    db::Translation tr;
    std::string message;
    if (!fuzz::OnlyLibraryErrors("TranslateOracle", [&] { tr = db::TranslateOracle(sql, types); }, &message)) {
        FUZZ_CHECK(!message.empty(), "an empty message for: " + sql);
        return 0;
    }
    Check(sql, tr);
    return 0;
}
