// Raw sqlite3 helpers for the hostdb tests.
#pragma once

#include "hostdb/HostDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace hostdb::test {

// Owns the handle it opens, so copying is deleted: two owners would close it twice. With the
// default path each object gets a private, empty database.
struct Conn {
    sqlite3* db = nullptr;
    explicit Conn(const std::string& path = ":memory:") {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open " + path);
    }
    ~Conn() { sqlite3_close(db); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    operator sqlite3*() const { return db; }
};

// Result of a one-value query: the value as text (nullopt for NULL), or the error text.
struct Cell {
    bool ok = true;
    std::optional<std::string> value;
    std::string error;
};

inline Cell Query1(sqlite3* db, const std::string& sql) {
    Cell c;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        c.ok = false;
        c.error = sqlite3_errmsg(db);
        return c;
    }
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        // sqlite3_column_text yields a null pointer for SQL NULL, and std::string must not be
        // built from one, so the type is asked first.
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            c.value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    } else if (rc != SQLITE_DONE) {
        c.ok = false;
        c.error = sqlite3_errmsg(db);
    }
    // Value and error text are copied by now; finalizing ends the life of the column's pointer.
    sqlite3_finalize(st);
    return c;
}

// NULL, a result without rows and a failed query all come back as "<null>"; only the failure also
// marks the running test as failed.
inline std::string Value(sqlite3* db, const std::string& sql) {
    Cell c = Query1(db, sql);
    EXPECT_TRUE(c.ok) << sql << ": " << c.error;
    return c.value.value_or("<null>");
}

inline void ExecOk(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
}

} // namespace hostdb::test
