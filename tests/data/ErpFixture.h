// An in-memory ERP database (schema and server routines of the host) opened through the engine, for the
// boundary's tests. Rows are added with plain SQLite statements.
#pragma once

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace erptest {

class ErpDatabase {
public:
    explicit ErpDatabase(const std::string& name = "Data_Base", const std::string& user = "TORVA",
                         const std::string& session = "Default") {
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database_ = std::make_unique<db::TDatabase>();
        database_->SetSessionName(session);
        database_->SetDatabaseName(name);
        database_->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=" + user + "\r\n");
        database_->Open();
        hostdb::CreateSchema(Sqlite());
    }
    ~ErpDatabase() {
        database_.reset();
        db::SetConnectionInitializer({});
    }

    db::TDatabase& Database() { return *database_; }
    db::hDBIDb Handle() { return database_->Handle(); }
    sqlite3* Sqlite() { return db::SqliteConnection(database_->Handle()); }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(Sqlite(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            ADD_FAILURE() << msg << "\n" << sql;
        }
    }
    // One value of a plain SQLite query ("" for NULL or no row).
    std::string Scalar(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(Sqlite(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    void SetBlob(const std::string& sql, const std::vector<unsigned char>& bytes) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(Sqlite(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

private:
    std::unique_ptr<db::TDatabase> database_;
};

// The statements the engine ran while it was recording, as the caller wrote them.
inline std::vector<std::string> Texts(const db::StatementLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
        out.push_back(e.sql);
    return out;
}

} // namespace erptest
