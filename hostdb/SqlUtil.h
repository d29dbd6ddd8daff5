// Small RAII helpers over the sqlite3 C API, used inside hostdb only.
#pragma once

#include "hostdb/HostDb.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hostdb::detail {

// Wraps prepared SQLite statements so that failed prepares and steps surface as HostDbError
// carrying the connection's message. A Stmt is prepared on construction, takes its parameters
// through chained Bind calls, then is driven by Step for rows or Run for repeated writes. The
// connection is borrowed and must outlive the Stmt, which finalizes its statement on destruction.
[[noreturn]] inline void Fail(sqlite3* db, const std::string& what) {
    throw HostDbError(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

inline void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer that err points to.
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw HostDbError(msg);
    }
}

class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
            Fail(db, "prepare");
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameter indexes start at 1, while the column indexes of the readers below start at 0.
    Stmt& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // Without this overload an int argument would be ambiguous between int64 and double.
    Stmt& Bind(int i, int v) { return Bind(i, static_cast<std::int64_t>(v)); }
    Stmt& Bind(int i, double v) {
        sqlite3_bind_double(st_, i, v);
        return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be a temporary that dies
        // before Step.
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, const char* v) { return v ? Bind(i, std::string_view(v)) : BindNull(i); }
    Stmt& Bind(int i, const std::string& v) { return Bind(i, std::string_view(v)); }
    Stmt& BindBlob(int i, const void* p, int n) {
        sqlite3_bind_blob(st_, i, p, n, SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& BindNull(int i) {
        sqlite3_bind_null(st_, i);
        return *this;
    }

    // true while a row is available
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, "step");
    }
    // runs a statement without result rows and makes it ready again
    void Run() {
        Step();
        sqlite3_reset(st_);
        // A reset keeps the bound values; clearing them makes a parameter left unbound next time
        // NULL instead of stale.
        sqlite3_clear_bindings(st_);
    }
    void Reset() { sqlite3_reset(st_); }

    std::int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
    double Dbl(int col) const { return sqlite3_column_double(st_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        auto p = sqlite3_column_text(st_, col);
        // The length is read after the text conversion, so it counts UTF-8 bytes and keeps
        // embedded zeros. NULL becomes an empty string; IsNull tells them apart.
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : std::string();
    }
    sqlite3_stmt* get() const { return st_; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

} // namespace hostdb::detail
