// Sessions that share one database, on each back end: a write that waits for another session's lock longer than
// the wait limit ends with the database's message instead of hanging, and (on the server) a session whose server
// goes away in the middle of a query is told so, naming the server and never the password, and fails again
// cleanly on its next statement. The server's instance skips without a test server (TORVA_TEST_PG).
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/db/PgTestServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Checks how the driver behaves when a second session locks a row or ends its connection. Each
// test has two sessions on one table: the driver's TDatabase, whose messages are examined, and a
// rival that talks to SQLite or libpq directly, so that it shares none of the driver's handling.
// SetUp builds the table before either session of the test opens. Everything runs on one thread,
// so the rival acts only between the driver's calls and a lock it holds is not released while the
// driver waits.
const char* const kTable = "CREATE TABLE %s (codigo NUMBER, nome VARCHAR2(20)); "
                           "INSERT INTO %s VALUES (1, 'um'); INSERT INTO %s VALUES (2, 'dois');";

// Fills the template by text replacement, not by printf. For the server, NUMBER becomes numeric
// and VARCHAR2(20) becomes text, so Ddl("cliente", true) begins "CREATE TABLE cliente (codigo
// numeric, nome text)".
std::string Ddl(const std::string& table, bool server) {
    std::string ddl = kTable;
    if (server) {
        // Each search starts again from the beginning, so the loop ends only because the
        // replacement does not contain the searched word; "numeric" differs from "NUMBER" in case.
        for (auto p = ddl.find("NUMBER"); p != std::string::npos; p = ddl.find("NUMBER"))
            ddl.replace(p, 6, "numeric");
        for (auto p = ddl.find("VARCHAR2(20)"); p != std::string::npos; p = ddl.find("VARCHAR2(20)"))
            ddl.replace(p, 12, "text");
    }
    for (auto p = ddl.find("%s"); p != std::string::npos; p = ddl.find("%s"))
        ddl.replace(p, 2, table);
    return ddl;
}

// Another session of the same database, as another desktop would hold it.
class OtherSession {
public:
    virtual ~OtherSession() = default;
    virtual void Exec(const std::string& sql) = 0;
};

// Holds a SQLite connection of its own, so its locks count against the driver's connection as
// another process's would.
class FileSession : public OtherSession {
public:
    explicit FileSession(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~FileSession() override { sqlite3_close(db_); }
    void Exec(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before sqlite3_free releases the buffer.
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }

private:
    sqlite3* db_ = nullptr;
};

class ServerSession : public OtherSession {
public:
    explicit ServerSession(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {}
    // Closing the connection also ends a transaction left open, which frees its locks when a test
    // stops early.
    ~ServerSession() override { PQfinish(c_); }
    void Exec(const std::string& sql) override {
        PGresult* r = PQexec(c_, sql.c_str());
        // A SELECT answers TUPLES_OK and other commands COMMAND_OK. For several statements in one
        // string PQexec returns the last result, and a null result counts as a fatal error.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        // The text belongs to the result, so it is copied before PQclear.
        std::string m = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error(m);
    }

private:
    PGconn* c_;
};

struct Backend {
    const char* name;
    bool server;
};

// GoogleTest prints the parameter with this operator in its reports; without it they would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Backend& b) {
    return os << b.name;
}

class Sessions : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Plant");
        if (GetParam().server) {
            server = dbtest::PgDatabase::ConnInfo();
            if (server.empty()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
            // TearDown leaves the table on the server, so each test first drops the one before it.
            dbtest::PgExec(server, "DROP TABLE IF EXISTS cliente; " + Ddl("cliente", true));
            // The connection string has equals signs of its own, so only the first one on the line
            // separates name from value.
            database->SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
            other = std::make_unique<ServerSession>(server);
        } else {
            // The process id keeps test programs that run at the same time off each other's file.
            file = (std::filesystem::temp_directory_path() / ("sessions_" + std::to_string(getpid()) + ".db")).string();
            std::filesystem::remove(file);
            // The temporary session closes at the end of this line. WAL mode is stored in the
            // file, so later connections get it too; it lets the lock test read while the rival
            // holds the write lock.
            FileSession(file).Exec("PRAGMA journal_mode = WAL; " + Ddl("cliente", false));
            database->SetParamsText("SERVER NAME=" + file + "\r\nUSER NAME=tester\r\n");
            other = std::make_unique<FileSession>(file);
        }
        database->Open();
    }
    void TearDown() override {
        // The rival goes first, so a transaction it still holds ends before the driver closes. The
        // file is removed only once both have let go of it.
        other.reset();
        database.reset();
        if (!file.empty()) {
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(file + suffix);
        }
    }

    // The message a statement fails with, "" when it succeeds.
    std::string Run(const std::string& sql) {
        db::TQuery q;
        q.SetDatabaseName("Plant");
        q.SetSQLText(sql);
        try {
            // Only a text that begins with SELECT is opened; a query that begins otherwise, WITH
            // for example, would go to ExecSQL.
            if (rtl::StartsText("SELECT", sql)) {
                q.Open();
                q.Close();
            } else {
                q.ExecSQL();
            }
        } catch (const db::EDatabaseError& e) {
            return e.what();
        }
        return {};
    }

    std::unique_ptr<db::TDatabase> database;
    std::unique_ptr<OtherSession> other;
    // Only one of the two is filled, according to the back end; a non-empty file tells TearDown
    // that there are files to remove.
    std::string server, file;
};

TEST_P(Sessions, AWriteWaitingLongerThanTheLimitForAnotherSessionsLockEndsWithAMessage) {
    // the other desktop changes a row and keeps its transaction open
    other->Exec(GetParam().server ? "BEGIN; UPDATE cliente SET nome = 'outro' WHERE codigo = 1"
                                  : "BEGIN IMMEDIATE; UPDATE cliente SET nome = 'outro' WHERE codigo = 1");
    // Aims at the row the rival changed: the server locks that row, while BEGIN IMMEDIATE locks
    // the whole file for writing. Without a wait limit in the driver this call would never return.
    const std::string message = Run("UPDATE CLIENTE SET NOME = 'meu' WHERE CODIGO = 1");
    // The expected words are the back end's own, so the server has to report in English.
    EXPECT_NE(message.find(GetParam().server ? "lock timeout" : "database is locked"), std::string::npos) << message;
    // reading goes on meanwhile, and once the other session ends the write goes through
    EXPECT_EQ(Run("SELECT NOME FROM CLIENTE"), "");
    other->Exec("COMMIT");
    // The same statement again, which also shows that the timeout left the driver's session
    // usable.
    EXPECT_EQ(Run("UPDATE CLIENTE SET NOME = 'meu' WHERE CODIGO = 1"), "");
}

TEST_P(Sessions, AServerThatGoesAwayMidQueryIsNamedAndTheSessionFailsCleanlyAfterwards) {
    if (!GetParam().server) GTEST_SKIP() << "a file does not go away";
    // Adds 199,998 rows to the first two, so that the read is still under way when its session is
    // ended.
    dbtest::PgExec(server, "INSERT INTO cliente SELECT g, 'n' || g FROM generate_series(3, 200000) g");
    db::TQuery q;
    q.SetDatabaseName("Plant");
    q.SetUniDirectional(true);
    q.SetSQLText("SELECT CODIGO, NOME FROM CLIENTE ORDER BY CODIGO");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // an administrator ends the session (as a server that stops would)
    other->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    std::string message;
    try {
        // Rows already received may still come before the error. The limit lies above the 200,000
        // rows, so the loop ends even if the end is never reported.
        for (int i = 0; i < 300000 && !q.Eof(); ++i)
            q.Next();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "every row read after the server went away";
    // Takes what stands between "host=" and the next space: "host=db1 port=5432" gives "db1". When
    // the host comes last, the length is huge and substr stops at the end of the string.
    const std::string host =
        server.substr(server.find("host=") + 5, server.find(' ', server.find("host=")) - server.find("host=") - 5);
    EXPECT_NE(message.find("Lost connection to the database server"), std::string::npos) << message;
    EXPECT_NE(message.find(host), std::string::npos) << message;
    // the next statement is told the same, at once
    const std::string next = Run("SELECT COUNT(*) FROM CLIENTE");
    EXPECT_NE(next.find("Lost connection to the database server"), std::string::npos) << next;
    // Closing a query whose connection is gone must not throw, or the test fails here.
    q.Close();
}

// A password in the connection string never reaches a message.
TEST_P(Sessions, APasswordNeverReachesTheMessageOfALostServer) {
    if (!GetParam().server) GTEST_SKIP() << "a file has no password";
    // SetUp has just created the table anew, so a role left by an earlier run holds no grant on it
    // that would block the drop.
    dbtest::PgExec(server, "DROP ROLE IF EXISTS sessions_pw; CREATE ROLE sessions_pw LOGIN PASSWORD 'S3gredo!x'; "
                           "GRANT ALL ON cliente TO sessions_pw");
    std::string conninfo = server;
    const auto user = conninfo.find("user=");
    // Replaces the user up to the next space and adds the password, so the driver really receives
    // one that it could leak.
    conninfo.replace(user, conninfo.find(' ', user) - user, "user=sessions_pw password=S3gredo!x");
    db::TDatabase d;
    d.SetDatabaseName("Senha");
    d.SetParamsText("SERVER NAME=" + conninfo + "\r\nUSER NAME=sessions_pw\r\n");
    d.Open();
    // Selects by role, so the fixture's own two sessions stay alive; the loss shows at the next
    // statement, when q opens.
    other->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'sessions_pw'");
    db::TQuery q;
    q.SetDatabaseName("Senha");
    q.SetSQLText("SELECT COUNT(*) FROM CLIENTE");
    std::string message;
    try {
        q.Open();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    // Also fails when Open succeeds and the message is empty, so the check below cannot pass for
    // want of a message.
    EXPECT_NE(message.find("Lost connection"), std::string::npos) << message;
    // Looks for the first part of the password only, so a cut or partly escaped copy would be
    // found too.
    EXPECT_EQ(message.find("S3gredo"), std::string::npos) << message;
    d.Close();
    // The grant on the table has to go first: PostgreSQL refuses to drop a role that still holds
    // privileges.
    dbtest::PgExec(server, "DROP OWNED BY sessions_pw; DROP ROLE sessions_pw");
}

// The names become the endings of the test names, where GoogleTest accepts only letters, digits
// and underscores.
const Backend kBackends[] = {{"Embedded", false}, {"Server", true}};

INSTANTIATE_TEST_SUITE_P(Engine, Sessions, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
