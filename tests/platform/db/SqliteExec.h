// Runs SQL on a test's SQLite connection, raising the database's message when it fails.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace dbtest {

inline void SqliteExec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

} // namespace dbtest
