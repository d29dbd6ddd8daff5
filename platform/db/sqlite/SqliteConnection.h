// The SQLite back end's connection: one SQLite connection with its idle prepared statements, and the
// conversions between the engine's values and SQLite's (binding a value, a field type from a declared type).
#pragma once

#include "platform/db/DBTables.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace db::sqlite {

struct Connection {
    sqlite3* db = nullptr;
    TSession* session = nullptr;
    std::string user;
    rtl::TStringList params;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    static constexpr std::size_t kMaxIdleTexts = 256;

    ~Connection();
    sqlite3_stmt* Acquire(const std::string& sql);
    void Release(const std::string& sql, sqlite3_stmt* s);
};

void Bind(sqlite3_stmt* s, int idx, const rtl::Variant& v);
TFieldType TypeFromDecl(const char* decl);

} // namespace db::sqlite
