// Sessions that share one database, on each back end: a write that waits for another session's lock longer than
// the wait limit ends with the database's message instead of hanging, and (on the server) a session whose server
// goes away, or stops answering, is told so in its language, naming the server and never the password, with
// nothing on standard error, and its next statement opens the session again and sets it up as the first time. What
// names a server, and how a connection string shows in messages. The server's instances skip without a test server
// (TORVA_TEST_PG).
#include "platform/db/engine/Backend.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/db/PgTestServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

const char* const kTable = "CREATE TABLE %s (codigo NUMBER, nome VARCHAR2(20)); "
                           "INSERT INTO %s VALUES (1, 'um'); INSERT INTO %s VALUES (2, 'dois');";

std::string Ddl(const std::string& table, bool server) {
    std::string ddl = kTable;
    if (server) {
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

class FileSession : public OtherSession {
public:
    explicit FileSession(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~FileSession() override { sqlite3_close(db_); }
    void Exec(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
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
    ~ServerSession() override { PQfinish(c_); }
    void Exec(const std::string& sql) override {
        PGresult* r = PQexec(c_, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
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
            dbtest::PgExec(server, "DROP TABLE IF EXISTS cliente; " + Ddl("cliente", true));
            database->SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
            other = std::make_unique<ServerSession>(server);
        } else {
            file = (std::filesystem::temp_directory_path() / ("sessions_" + std::to_string(getpid()) + ".db")).string();
            std::filesystem::remove(file);
            FileSession(file).Exec("PRAGMA journal_mode = WAL; " + Ddl("cliente", false));
            database->SetParamsText("SERVER NAME=" + file + "\r\nUSER NAME=tester\r\n");
            other = std::make_unique<FileSession>(file);
        }
        database->Open();
    }
    void TearDown() override {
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
    std::string server, file;
};

TEST_P(Sessions, AWriteWaitingLongerThanTheLimitForAnotherSessionsLockEndsWithAMessage) {
    // the other desktop changes a row and keeps its transaction open
    other->Exec(GetParam().server ? "BEGIN; UPDATE cliente SET nome = 'outro' WHERE codigo = 1"
                                  : "BEGIN IMMEDIATE; UPDATE cliente SET nome = 'outro' WHERE codigo = 1");
    const std::string message = Run("UPDATE CLIENTE SET NOME = 'meu' WHERE CODIGO = 1");
    EXPECT_NE(message.find(GetParam().server ? "lock timeout" : "database is locked"), std::string::npos) << message;
    // reading goes on meanwhile, and once the other session ends the write goes through
    EXPECT_EQ(Run("SELECT NOME FROM CLIENTE"), "");
    other->Exec("COMMIT");
    EXPECT_EQ(Run("UPDATE CLIENTE SET NOME = 'meu' WHERE CODIGO = 1"), "");
}

// What the process writes on its standard error meanwhile.
class StandardError {
public:
    StandardError() {
        std::fflush(stderr);
        saved_ = dup(2);
        path_ = (std::filesystem::temp_directory_path() / ("sessions_stderr_" + std::to_string(getpid()))).string();
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StandardError() { Text(); }
    std::string Text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        std::filesystem::remove(path_);
        return text_ += ss.str();
    }

private:
    int saved_ = -1;
    std::string path_, text_;
};

// The server's process of the sessions whose application_name is name.
std::string BackendOf(const std::string& server, const std::string& name) {
    PGconn* c = PQconnectdb(server.c_str());
    PGresult* r = PQexec(c, ("SELECT pid FROM pg_stat_activity WHERE application_name = '" + name + "'").c_str());
    std::string pid = PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    return pid;
}

TEST_P(Sessions, AServerThatGoesAwayMidQueryIsNamedAndTheNextStatementOpensTheSessionAgain) {
    if (!GetParam().server) GTEST_SKIP() << "a file does not go away";
    dbtest::PgExec(server, "INSERT INTO cliente SELECT g, 'n' || g FROM generate_series(3, 200000) g");
    db::TQuery q;
    q.SetDatabaseName("Plant");
    q.SetUniDirectional(true);
    q.SetSQLText("SELECT CODIGO, NOME FROM CLIENTE ORDER BY CODIGO");
    q.Open();
    ASSERT_FALSE(q.Eof());
    StandardError stderrText;
    // an administrator ends the session (as a server that stops would)
    other->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    std::string message;
    try {
        for (int i = 0; i < 300000 && !q.Eof(); ++i)
            q.Next();
    } catch (const db::EConnectionLost& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "every row read after the server went away";
    const std::string host =
        server.substr(server.find("host=") + 5, server.find(' ', server.find("host=")) - server.find("host=") - 5);
    EXPECT_NE(message.find("Conexão perdida com o servidor de banco de dados"), std::string::npos) << message;
    EXPECT_NE(message.find(host), std::string::npos) << message;
    EXPECT_EQ(message.find("terminat"), std::string::npos) << "libpq's or the server's own text: " << message;
    q.Close();
    // the next statement opens the session again
    EXPECT_EQ(Run("SELECT COUNT(*) FROM CLIENTE"), "");
    EXPECT_EQ(stderrText.Text(), "");
}

// The first statement after the server ended the session says so in the session's language; the next one opens the
// session again and runs the database's set-up (AfterConnect) again before it runs, with nothing on standard error.
// A database that adopted the connection of one since closed cannot set the session up again: it asks for the
// program to be started again; so it does while the server refuses the connection, until it takes it again.
TEST_P(Sessions, ALostServerIsToldInTheSessionsLanguageAndTheSessionIsSetUpAgain) {
    if (!GetParam().server) GTEST_SKIP() << "a file does not go away";
    struct Case {
        const char* language;
        const char* lost;
        const char* again;
        const char* restart;
        const char* refused;
    } cases[] = {
        {"1", "Conexão perdida com o servidor de banco de dados", "A próxima ação conecta de novo",
         "Inicie o programa de novo", "Não foi possível conectar de novo"},
        {"2", "Se perdió la conexión con el servidor de base de datos", "La próxima acción se conecta de nuevo",
         "Inicie el programa de nuevo", "No se pudo conectar de nuevo"},
        {"3", "Lost connection to the database server", "The next action connects again", "Start the program again",
         "Could not connect again"},
    };
    const std::string database = server.substr(server.rfind("dbname=") + 7);
    auto terminate = [&] {
        other->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'lost_" +
                    database + "'");
    };
    auto run = [](const std::string& name, const std::string& sql) {
        db::TQuery q;
        q.SetDatabaseName(name);
        q.SetSQLText(sql);
        try {
            q.Open();
        } catch (const db::EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        StandardError stderrText;
        db::TDatabase d;
        d.SetDatabaseName("Lost");
        d.SetParamsText("SERVER NAME=" + server + " application_name=lost_" + database + " password=S3gredo\r\n" +
                        "USER NAME=tester\r\nLANGUAGE=" + c.language + "\r\n");
        int setUps = 0;
        d.AfterConnect = [&](rtl::TObject*) {
            ++setUps;
            db::TQuery q;
            q.SetDatabaseName("Lost");
            q.SetSQLText("UPDATE CLIENTE SET NOME = 'posto' WHERE CODIGO = 2");
            q.ExecSQL();
        };
        d.Open();
        ASSERT_EQ(setUps, 1);
        terminate();
        std::string lost = run("Lost", "SELECT COUNT(*) FROM CLIENTE");
        EXPECT_NE(lost.find(c.lost), std::string::npos) << lost;
        EXPECT_NE(lost.find(c.again), std::string::npos) << lost;
        EXPECT_NE(lost.find("'" + database + "'"), std::string::npos) << lost;
        EXPECT_EQ(lost.find("S3gredo"), std::string::npos) << lost;
        // the server refuses the connection for a while
        dbtest::PgExec(dbtest::PgAdmin(), "ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
        const std::string refused = run("Lost", "SELECT COUNT(*) FROM CLIENTE");
        dbtest::PgExec(dbtest::PgAdmin(), "ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
        EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
        EXPECT_EQ(setUps, 1);
        EXPECT_EQ(run("Lost", "SELECT COUNT(*) FROM CLIENTE"), "");
        EXPECT_EQ(setUps, 2);

        // another database adopts the connection, and the one that opened it closes
        db::TDatabase adopter;
        adopter.SetDatabaseName("Adopter");
        adopter.SetParamsText("LANGUAGE=" + std::string(c.language) + "\r\n");
        adopter.SetHandle(d.Handle());
        d.Close();
        terminate();
        for (int i = 0; i < 2; ++i) {
            lost = run("Adopter", "SELECT COUNT(*) FROM CLIENTE");
            EXPECT_NE(lost.find(c.lost), std::string::npos) << lost;
            EXPECT_NE(lost.find(c.restart), std::string::npos) << lost;
        }
        adopter.SetHandle(nullptr);
        EXPECT_EQ(stderrText.Text(), "");
    }
}

// A server process that stops answering (stopped with SIGSTOP) ends the statement's wait at the silence limit with
// the system's message; once it answers again, the next statement opens the session again.
TEST_P(Sessions, AServerThatStopsAnsweringEndsTheWaitAtTheLimit) {
    if (!GetParam().server) GTEST_SKIP() << "a file does not stop answering";
    const std::string database = server.substr(server.rfind("dbname=") + 7);
    db::TDatabase d;
    d.SetDatabaseName("Frozen");
    d.SetParamsText("SERVER NAME=" + server + " application_name=frozen_" + database + "\r\nUSER NAME=tester\r\n" +
                    "LANGUAGE=3\r\n");
    d.Open();
    const std::string pid = BackendOf(server, "frozen_" + database);
    ASSERT_FALSE(pid.empty());
    if (kill(std::stoi(pid), SIGSTOP) != 0) GTEST_SKIP() << "the server's processes may not be stopped from here";
    db::backend::SetServerSilenceLimit(2000);
    db::TQuery q;
    q.SetDatabaseName("Frozen");
    q.SetSQLText("SELECT COUNT(*) FROM CLIENTE");
    std::string message;
    try {
        q.Open();
    } catch (const db::EConnectionLost& e) {
        message = e.what();
    }
    kill(std::stoi(pid), SIGCONT);
    db::backend::SetServerSilenceLimit(0);
    EXPECT_NE(message.find("Lost connection to the database server '" + database + "'"), std::string::npos)
        << message;
    EXPECT_NE(message.find("the server did not answer for 2 seconds"), std::string::npos) << message;
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
}

// A statement that keeps the server busy, sending nothing, for longer than the silence limit is waited for: only a
// server process found stopped is taken as gone.
TEST_P(Sessions, ABusyServerSilentPastTheLimitIsWaitedFor) {
    if (!GetParam().server) GTEST_SKIP() << "the file's statements run in the process";
    dbtest::PgExec(server, "INSERT INTO cliente SELECT g, 'n' || g FROM generate_series(3, 400) g");
    db::backend::SetServerSilenceLimit(200);
    db::TQuery q;
    q.SetDatabaseName("Plant");
    q.SetSQLText("SELECT COUNT(*) FROM CLIENTE A, CLIENTE B, CLIENTE C");
    std::string message;
    try {
        q.Open();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    db::backend::SetServerSilenceLimit(0);
    ASSERT_EQ(message, "");
    EXPECT_EQ(q.Fields(0)->AsFloat(), 400.0 * 400.0 * 400.0);
    // the key that stops a statement stops it on the server
    q.Close();
    int waits = 0;
    database->SetOnWait([&] {
        if (++waits == 5) database->CancelStatement();
    });
    try {
        q.Open();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    database->SetOnWait({});
    EXPECT_NE(message.find("canceling statement due to user request"), std::string::npos) << message;
}

// The server's parent process (the postmaster) of the session's process `pid`.
int ParentOf(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0) return std::stoi(line.substr(5));
    return 0;
}

// A query given up while its server's postmaster is stopped (which takes no cancel request) closes all the same:
// the cancel waits a bounded time, and the rows still coming are read to their end. The request given up on still
// reaches the session's process once the postmaster runs again, while the next statement runs: that statement runs
// again instead of failing as cancelled, unless it was cancelled itself.
TEST_P(Sessions, AQueryClosesWhileThePostmasterIsStopped) {
    if (!GetParam().server) GTEST_SKIP() << "a file has no postmaster";
    dbtest::PgExec(server, "INSERT INTO cliente SELECT g, 'n' || g FROM generate_series(3, 20000) g; "
                           "CREATE OR REPLACE VIEW lento AS SELECT 1 AS n FROM pg_sleep(1)");
    const std::string database = server.substr(server.rfind("dbname=") + 7);
    db::TDatabase d;
    d.SetDatabaseName("Cancel");
    d.SetParamsText("SERVER NAME=" + server + " application_name=cancel_" + database + "\r\nUSER NAME=tester\r\n");
    d.Open();
    const int postmaster = ParentOf(BackendOf(server, "cancel_" + database));
    ASSERT_GT(postmaster, 1);
    // what the session's process does, seen from a session opened while the postmaster takes connections
    PGconn* monitor = PQconnectdb(server.c_str());
    const std::string asleep =
        "SELECT 1 FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND application_name = 'cancel_" + database + "'";
    auto sleeping = [&] {
        PGresult* r = PQexec(monitor, asleep.c_str());
        const bool yes = PQntuples(r) == 1;
        PQclear(r);
        return yes;
    };
    db::backend::SetServerSilenceLimit(1000); // the cancel's wait too
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        auto q = std::make_unique<db::TQuery>();
        q->SetDatabaseName("Cancel");
        q->SetUniDirectional(true);
        q->SetSQLText("SELECT CODIGO, NOME FROM CLIENTE ORDER BY CODIGO");
        q->Open();
        ASSERT_FALSE(q->Eof());
        if (kill(postmaster, SIGSTOP) != 0) {
            db::backend::SetServerSilenceLimit(0);
            PQfinish(monitor);
            GTEST_SKIP() << "the server's processes may not be stopped from here";
        }
        // The postmaster goes on once the next statement is asleep on the server (the user's key pressed then, in
        // the second round). Should the close hang, it goes on after a while and the test fails instead of hanging.
        std::atomic<bool> closed{false}, released{false};
        std::mutex m;
        std::condition_variable cv;
        std::jthread watchdog([&] { // joined even when a step below throws
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_until(lock, limit, [&] { return closed.load(); })) released = true;
            }
            while (!released && !sleeping() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(postmaster, SIGCONT);
            if (cancelled) d.CancelStatement();
        });
        q->Close();
        {
            std::lock_guard<std::mutex> lock(m);
            closed = true;
        }
        cv.notify_one();
        EXPECT_FALSE(released) << "the close waited for the postmaster";
        q->SetSQLText("SELECT N FROM LENTO");
        std::string message;
        try {
            q->Open();
        } catch (const db::EDatabaseError& e) {
            message = e.what();
        }
        watchdog.join();
        if (cancelled) {
            EXPECT_NE(message.find("canceling statement due to user request"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
            if (message.empty()) {
                EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
            }
        }
    }
    db::backend::SetServerSilenceLimit(0);
    PQfinish(monitor);
}

// A self-join of N copies of CLIENTE, every copy joined to every other through one column: the costliest joins
// for the server's planner to order.
std::string SelfJoin(int n) {
    std::string sql = "SELECT COUNT(*) FROM CLIENTE C1";
    for (int i = 2; i <= n; ++i)
        sql += ", CLIENTE C" + std::to_string(i);
    sql += " WHERE 1 = 1";
    for (int i = 2; i <= n; ++i)
        sql += " AND C" + std::to_string(i - 1) + ".CODIGO = C" + std::to_string(i) + ".CODIGO";
    return sql;
}

// Joins of many tables give the file's rows on the server up to its bound (the copies ordered by the genetic
// planner from 8 on); past it the server refuses the statement, before sending it, in the session's language.
TEST_P(Sessions, AJoinOfManyTablesRunsUpToTheServersBoundAndIsRefusedPastIt) {
    for (int n : {7, 8, 11, 30}) {
        db::TQuery q;
        q.SetDatabaseName("Plant");
        q.SetSQLText(SelfJoin(n));
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsInteger(), 2) << n;
    }
    if (!GetParam().server) {
        EXPECT_EQ(Run(SelfJoin(31)), "");
        return;
    }
    const std::string database = server.substr(server.rfind("dbname=") + 7);
    struct Case {
        const char* language;
        const char* message;
    } cases[] = {
        {"1", "O comando nomeia 31 tabelas; o servidor de banco de dados '%s' em '%s' aceita no máximo 30 por comando"},
        {"2", "La sentencia nombra 31 tablas; el servidor de base de datos '%s' en '%s' acepta como máximo 30 por "
              "sentencia"},
        {"3", "The statement names 31 tables; the database server '%s' on '%s' takes at most 30 in one statement"},
    };
    const std::string host =
        server.substr(server.find("host=") + 5, server.find(' ', server.find("host=")) - server.find("host=") - 5);
    for (const auto& c : cases) {
        db::TDatabase d;
        d.SetDatabaseName("Tables");
        d.SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\nLANGUAGE=" + c.language + "\r\n");
        d.Open();
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, database);
        expected.replace(expected.find("%s"), 2, host);
        db::TQuery q;
        q.SetDatabaseName("Tables");
        // a subquery's tables count with the statement's
        q.SetSQLText(SelfJoin(30) + " AND EXISTS (SELECT 1 FROM CLIENTE X WHERE X.CODIGO = C1.CODIGO)");
        try {
            q.Open();
            ADD_FAILURE() << c.language << ": ran";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        // the session goes on
        q.SetSQLText(SelfJoin(11));
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
    }
}

// A password in the connection string never reaches a message.
TEST_P(Sessions, APasswordNeverReachesTheMessageOfALostServer) {
    if (!GetParam().server) GTEST_SKIP() << "a file has no password";
    dbtest::PgExec(server, "DROP ROLE IF EXISTS sessions_pw; CREATE ROLE sessions_pw LOGIN PASSWORD 'S3gredo!x'; "
                           "GRANT ALL ON cliente TO sessions_pw");
    std::string conninfo = server;
    const auto user = conninfo.find("user=");
    conninfo.replace(user, conninfo.find(' ', user) - user, "user=sessions_pw password=S3gredo!x");
    db::TDatabase d;
    d.SetDatabaseName("Senha");
    d.SetParamsText("SERVER NAME=" + conninfo + "\r\nUSER NAME=sessions_pw\r\n");
    d.Open();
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
    EXPECT_NE(message.find("Conexão perdida"), std::string::npos) << message;
    EXPECT_EQ(message.find("S3gredo"), std::string::npos) << message;
    d.Close();
    dbtest::PgExec(server, "DROP OWNED BY sessions_pw; DROP ROLE sessions_pw");
}

// A SERVER NAME is a server exactly when libpq reads it as a connection string or URI; anything else is a file, and a
// file's message shows no password.
TEST(ServerNames, OneRuleByLibpqsOwnReading) {
    struct Case {
        const char* name;
        bool server;
    } cases[] = {
        {"host=/tmp dbname=plant", true},
        {"connect_timeout=5 host=/tmp dbname=plant", true},
        {"passfile=/home/x/.pgpass host=db", true},
        {"target_session_attrs=any host=db", true},
        {"  host = /tmp  dbname=plant ", true},
        {"sslmode=disable", true},
        {"dbname=", true},
        {"postgresql://", true},
        {"postgres://db.local:5432/plant?connect_timeout=5", true},
        {"plant.db", false},
        {"/data/a=b.db", false},
        {"host=/tmp hots=db", false},
        {"host='/tmp", false},
        {"", false},
        {"   ", false},
        {"Postgresql://db", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::backend::NamesServer(c.name), c.server) << "'" << c.name << "'";

    struct Masked {
        const char* text;
        const char* shown;
    } masks[] = {
        {"host=/tmp password=Segredo-9431 dbname=p", "host=/tmp password=************ dbname=p"},
        {"connect_timeout=10 host=db password = 'Seg redo\\'x' sslpassword=k", "connect_timeout=10 host=db password = '***********' sslpassword=*"},
        {"postgresql://TORVA:Segredo@db:5432/plant?sslpassword=k&password=Segredo&sslmode=off",
         "postgresql://TORVA:*******@db:5432/plant?sslpassword=*&password=*******&sslmode=off"},
        {"/dados/password=x.db", "/dados/password=x.db"},
        {"passfile=/x/.pgpass", "passfile=/x/.pgpass"},
    };
    for (const auto& m : masks)
        EXPECT_EQ(db::backend::MaskPasswords(m.text), m.shown);

    // a text libpq refuses opens as a file: its message names it without the password
    db::TDatabase d;
    d.SetDatabaseName("NotAServer");
    d.SetParamsText("SERVER NAME=/nonexistent/folder hots=db password=Segredo-9431\r\n");
    std::string message;
    try {
        d.Open();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("Unable to open database"), std::string::npos) << message;
    EXPECT_EQ(message.find("Segredo"), std::string::npos) << message;

    const std::string server = dbtest::PgDatabase::ConnInfo();
    if (server.empty()) return;
    // keywords libpq takes, in any order, before the host
    d.SetParamsText("SERVER NAME= connect_timeout=5 target_session_attrs=any " + server + "\r\n");
    d.Open();
    d.Close();

    // a password file that libpq refuses for its permissions (and warns about on standard error) is left unread
    dbtest::PgExec(server, "DROP ROLE IF EXISTS sessions_pf; CREATE ROLE sessions_pf LOGIN PASSWORD 'S3gredo'");
    const std::string passfile =
        (std::filesystem::temp_directory_path() / ("sessions_pgpass_" + std::to_string(getpid()))).string();
    std::ofstream(passfile) << "*:*:*:sessions_pf:S3gredo\n";
    std::string login = server;
    login.replace(login.find("user="), login.find(' ', login.find("user=")) - login.find("user="), "user=sessions_pf");
    d.SetParamsText("SERVER NAME=" + login + " passfile=" + passfile + "\r\n");
    namespace fs = std::filesystem;
    fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    StandardError stderrText;
    EXPECT_THROW(d.Open(), db::EDatabaseError);
    EXPECT_EQ(stderrText.Text(), "");
    fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write);
    d.Open();
    d.Close();
    fs::remove(passfile);
    dbtest::PgExec(server, "DROP ROLE sessions_pf");
}

const Backend kBackends[] = {{"Embedded", false}, {"Server", true}};

INSTANTIATE_TEST_SUITE_P(Engine, Sessions, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
