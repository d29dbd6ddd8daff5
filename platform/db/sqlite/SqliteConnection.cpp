/*
 * Keeps prepared SQLite statements for reuse and maps engine values and declared column types
 * between the two sides. Acquire lends a statement out of the idle map and Release puts it back
 * reset and unbound, so a lent statement is not in the map. The SQL text is the key, so it must be
 * the same in both calls. Bind fills the parameters in between.
 */
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/OracleInternal.h"

namespace db::sqlite {

Connection::~Connection() {
    for (auto& [k, v] : idle)
        for (auto* s : v)
            sqlite3_finalize(s);
    // Idle statements are finalized first. If one is still lent out, close_v2 puts off the real
    // close until that one is finalized.
    if (db) sqlite3_close_v2(db);
}

sqlite3_stmt* Connection::Acquire(const std::string& sql) {
    auto it = idle.find(sql);
    if (it != idle.end() && !it->second.empty()) {
        auto* s = it->second.back();
        it->second.pop_back();
        return s;
    }
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail) !=
        SQLITE_OK) {
        // Copied at once, because later SQLite calls may overwrite the connection's message.
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        throw EDatabaseError(msg);
    }
    if (!s) throw EDatabaseError("Empty SQL statement");
    return s;
}

void Connection::Release(const std::string& sql, sqlite3_stmt* s) {
    if (!s) return;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // Texts built with values in them (lookups, descriptions) would otherwise pile up for the whole session.
    if (idle.size() >= kMaxIdleTexts && idle.find(sql) == idle.end()) {
        // With 256 texts held, a new one empties the whole map; a known text does not. The
        // statement being released is not in the map, so it survives.
        for (auto& [k, v] : idle)
            for (auto* old : v)
                sqlite3_finalize(old);
        idle.clear();
    }
    auto& v = idle[sql];
    if (v.size() < 4)
        v.push_back(s);
    else
        sqlite3_finalize(s);
}

void Bind(sqlite3_stmt* s, int idx, const rtl::Variant& v) {
    switch (v.type()) {
    case rtl::Variant::Type::Null:
        sqlite3_bind_null(s, idx);
        break;
    case rtl::Variant::Type::Boolean:
    case rtl::Variant::Type::Integer:
        sqlite3_bind_int64(s, idx, v.AsInt64());
        break;
    case rtl::Variant::Type::Float:
        sqlite3_bind_double(s, idx, v.AsFloat());
        break;
    case rtl::Variant::Type::DateTime: {
        std::string iso = ora::FormatIso(ora::FromDays(v.AsDateTime()));
        sqlite3_bind_text(s, idx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        break;
    }
    case rtl::Variant::Type::String: {
        std::string t = v.AsString();
        if (t.empty())
            sqlite3_bind_null(s, idx); // '' is NULL
        else
            sqlite3_bind_text(s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The first match wins, so order matters: TIMESTAMP is a date and INTEGER a float. SQLite gives no
// declared type for an expression, hence the null check.
TFieldType TypeFromDecl(const char* decl) {
    if (!decl) return ftUnknown;
    std::string d = rtl::UpperCase(decl);
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return ftDateTime;
    if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
        d.find("CLOB") != std::string::npos)
        return ftString;
    if (d.find("BLOB") != std::string::npos || d.find("RAW") != std::string::npos) return ftBlob;
    if (d.find("NUM") != std::string::npos || d.find("INT") != std::string::npos ||
        d.find("FLOAT") != std::string::npos || d.find("REAL") != std::string::npos ||
        d.find("DOUB") != std::string::npos || d.find("DEC") != std::string::npos)
        return ftFloat;
    return ftUnknown;
}

} // namespace db::sqlite
