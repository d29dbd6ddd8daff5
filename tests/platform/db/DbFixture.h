// A small in-memory database opened through the engine, with helpers to run Oracle SQL.
#pragma once

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "tests/platform/db/FieldText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace dbtest {


// Gives each test a fresh in-memory SQLite database, opened through the engine and filled with a
// few small tables. Two routes lead into it: Query, Rows and Scalar send Oracle SQL through the
// engine's translation, while Exec and Count hand SQLite text straight to the raw connection. A
// test can therefore prepare or check data without relying on the dialect it is testing. SetUp
// installs a process-wide connection hook before opening, and TearDown clears it together with the
// server clock a test may have set.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before Open below, so that the connection has these functions by the time a
        // test's statements call them. A routine SCHEMA.PACKAGE.NAME is registered under its
        // translated name, the parts joined by double underscores.
        db::SetConnectionInitializer([](sqlite3* c, const rtl::TStringList&) {
            // stand-ins for routines of the ERP's packages
            sqlite3_create_function_v2(
                c, "torva__pkg_torva__get_empresa", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 7); }, nullptr, nullptr,
                nullptr);
            // Takes the role and the secret. Any secret but the expected one raises an error whose
            // text the SET ROLE test compares in full.
            sqlite3_create_function_v2(
                c, "set_role", 2, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value** a) {
                    std::string secret = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
                    if (secret != "S3CRET")
                        sqlite3_result_error(ctx, "ORA-01979: missing or invalid password for role 'TORVA_USER'", -1);
                    else
                        sqlite3_result_null(ctx);
                },
                nullptr, nullptr, nullptr);
            // Fails on every call, which lets a test break a block after its first statement and
            // check that the deletion was undone.
            sqlite3_create_function_v2(
                c, "torva__pkg_fail__boom", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_error(ctx, "ORA-20001: boom", -1); },
                nullptr, nullptr, nullptr);
        });
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database->Open();
        // Raw SQLite text, so tables carry their translated names. The rows hold the edge cases:
        // order 2 has no romaneio and order 3's romaneio 101 has no driver, so a chained outer
        // join yields null for both. The times 00:00:00 and 23:59:59 sit at the ends of a day for
        // date ranges.
        Exec(R"(
            CREATE TABLE torva_ven__pedido (sequencial_pedido NUMBER, codigo_cliente NUMBER,
                sequencial_romaneio NUMBER, observacao VARCHAR2(100), data_emissao DATE, nome VARCHAR2(40));
            CREATE TABLE torva_fin__cliente (codigo_cliente NUMBER, razao_social VARCHAR2(60));
            CREATE TABLE torva_ven__romaneio (sequencial_romaneio NUMBER, codigo_motorista NUMBER);
            CREATE TABLE torva_rh__funcionario (codigo_funcionario NUMBER, nome VARCHAR2(40));
            CREATE TABLE torva__torva_session (name VARCHAR2(60), c_value VARCHAR2(60), n_value NUMBER);
            INSERT INTO torva_ven__pedido VALUES
                (1, 10, 100, '  primeira', '2024-03-05 10:00:00', 'b'),
                (2, 20, NULL, NULL, '2024-03-06 00:00:00', 'B'),
                (3, 10, 101, 'terceira', '2024-03-07 23:59:59', NULL),
                (4, 30, 100, 'quarta', NULL, 'a');
            INSERT INTO torva_fin__cliente VALUES (10, 'Zeta'), (20, 'alfa'), (30, 'Ômega');
            INSERT INTO torva_ven__romaneio VALUES (100, 5), (101, NULL);
            INSERT INTO torva_rh__funcionario VALUES (5, 'Ana');
            INSERT INTO torva__torva_session VALUES ('*BDE*LANGUAGE', '2', 1), ('*bde*X', 'y', 2),
                ('X*BDE*', 'z', 3);
        )");
    }

    void TearDown() override {
        // The connection closes before the hooks are cleared; left set, they would carry over into
        // the next test.
        database.reset();
        db::SetConnectionInitializer(nullptr);
        db::SetServerClock(nullptr);
    }

    sqlite3* Raw() const { return db::SqliteConnection(database->Handle()); }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(Raw(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "?";
            sqlite3_free(err);
            // FAIL returns from Exec only, so a test body calling it carries on after the failure
            // is recorded.
            FAIL() << m;
        }
    }

    // Returned unopened, so the caller can bind parameters first. The database name must match the
    // one given in SetUp.
    std::unique_ptr<db::TQuery> Query(const std::string& sql) {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName("Data_Base");
        q->SetSQLText(sql);
        return q;
    }

    // Every row as "a|b|c".
    std::vector<std::string> Rows(db::TQuery& q) {
        std::vector<std::string> out;
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            out.push_back(ShowRow(q));
        }
        // Closing lets the same query run again with other parameters.
        q.Close();
        return out;
    }

    std::vector<std::string> Rows(const std::string& sql) {
        auto q = Query(sql);
        return Rows(*q);
    }

    // For example, "7 / 2" runs as SELECT 7 / 2 FROM DUAL and comes back as "3,5".
    std::string Scalar(const std::string& expr) {
        auto rows = Rows("SELECT " + expr + " FROM DUAL");
        return rows.empty() ? "<no row>" : rows[0];
    }

    // Returns the first column of the first row, whatever the query selects, or "?" when it cannot
    // be prepared or has no row.
    std::string Count(const std::string& sqliteSql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(Raw(), sqliteSql.c_str(), -1, &s, nullptr);
        std::string r = "?";
        if (s && sqlite3_step(s) == SQLITE_ROW) r = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return r;
    }

    std::unique_ptr<db::TDatabase> database;
};

} // namespace dbtest
