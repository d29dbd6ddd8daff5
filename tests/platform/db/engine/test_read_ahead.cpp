// A query read ahead of its opening, on a thread and a connection of its own, over a database file.
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "tests/platform/db/FieldText.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using dbtest::Show;
using dbtest::ShowRow;
using dbtest::Message;

std::thread::id gTestThread;

// Connections of this process open on the test's database file: each holds the write-ahead log open (the file
// itself SQLite may keep open after a close, for another connection's locks).
long OpenOnTheFile() {
    long n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code erro;
        if (std::filesystem::read_symlink(e.path(), erro).filename() == "leitura.db-wal" && !erro) ++n;
    }
    return n;
}

long Threads() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        gTestThread = std::this_thread::get_id();
        db::SetConnectionInitializer([](sqlite3* c, const rtl::TStringList&) {
            // TORVA.PKG_TESTE.ONDE: the thread a statement runs on, and whether it takes the host's signals
            sqlite3_create_function_v2(
                c, "torva__pkg_teste__onde", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value**) {
                    sigset_t mask;
                    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                    std::string r = std::this_thread::get_id() == gTestThread ? "test" : "other";
                    if (sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM)) r += "+blocked";
                    sqlite3_result_text(ctx, r.c_str(), -1, SQLITE_TRANSIENT);
                },
                nullptr, nullptr, nullptr);
            sqlite3_create_function_v2(
                c, "torva__pkg_fail__boom", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_error(ctx, "ORA-20001: boom", -1); },
                nullptr, nullptr, nullptr);
        });
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("leitura.db", &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, R"(
            CREATE TABLE torva_pcp__caixa (n NUMBER, peso NUMBER, etiqueta VARCHAR2(40), d DATE);
            INSERT INTO torva_pcp__caixa VALUES
                (1, 12.5, 'A-1', '2024-03-05 10:00:00'), (2, NULL, '', '2024-03-06 00:00:00'),
                (3, 7, 'Ômega', NULL), (4, 0.125, NULL, '2024-12-31 23:59:59');
            WITH RECURSIVE s(n) AS (SELECT 5 UNION ALL SELECT n + 1 FROM s WHERE n < 700)
            INSERT INTO torva_pcp__caixa SELECT n, n / 4.0, 'C' || n, '2025-01-01 00:00:00' FROM s;
        )",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=leitura.db\r\nUSER NAME=tester\r\n");
        database->Open();
    }

    void TearDown() override {
        database.reset();
        db::SetConnectionInitializer(nullptr);
        std::filesystem::remove("leitura.db");
        std::filesystem::remove("leitura.db-wal");
        std::filesystem::remove("leitura.db-shm");
    }

    std::unique_ptr<db::TQuery> Query(const std::string& sql, const std::string& databaseName = "Data_Base") {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName(databaseName);
        q->SetSQLText(sql);
        return q;
    }

    // Field names and types, then every row as "a|b|c".
    static std::vector<std::string> Read(db::TQuery& q) {
        q.Open();
        std::string fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields += q.Fields(i)->FieldName() + ":" + db::FieldTypeName(q.Fields(i)->DataType()) + " ";
        std::vector<std::string> out{fields};
        for (q.First(); !q.Eof(); q.Next()) {
            out.push_back(ShowRow(q));
        }
        q.Close();
        return out;
    }

    sqlite3* Raw() const { return db::SqliteConnection(database->Handle()); }

    std::unique_ptr<db::TDatabase> database;
};

TEST_F(ReadAhead, GivesTheRowsAndFieldsOfAPlainOpenFromAThreadThatTakesNoSignal) {
    const std::string sql = "SELECT C.N, C.PESO * 2 DOBRO, C.ETIQUETA, C.D, C.D + 1 AMANHA, "
                            "TO_CHAR(C.D, 'DD/MM/YYYY') DIA, NVL(C.ETIQUETA, USER) QUEM, NULL NADA "
                            "FROM TORVA_PCP.CAIXA C WHERE C.N <= :ATE ORDER BY C.N";
    auto q = Query(sql);
    q->ParamByName("ATE").SetAsFloat(300);
    const auto plain = Read(*q);
    ASSERT_EQ(plain.size(), 301u);

    db::StatementLog log;
    log.start();
    const long abertos = OpenOnTheFile();
    q->ReadAhead();
    EXPECT_EQ(log.entries().size(), 0u); // the statement shows when it opens
    // the read closes its connection when it ends, before anything takes its rows
    for (int i = 0; i < 500 && OpenOnTheFile() != abertos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OpenOnTheFile(), abertos);
    EXPECT_EQ(Read(*q), plain);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].params[0].value.AsFloat(), 300);

    auto onde = Query("SELECT TORVA.PKG_TESTE.ONDE() ONDE FROM DUAL");
    onde->ReadAhead();
    EXPECT_EQ(Read(*onde)[1], "other+blocked");
    EXPECT_EQ(Read(*onde)[1], "test");
}

// Where another connection would not see what this one sees, or the statement has changed since, the rows are
// read at the opening as always; a statement that fails there fails at the opening with the database's message.
TEST_F(ReadAhead, FallsBackToAPlainOpenAndFailsWhereAPlainOpenFails) {
    db::TDatabase memory;
    memory.SetDatabaseName("Memoria");
    memory.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
    memory.Open();
    auto inMemory = Query("SELECT TORVA.PKG_TESTE.ONDE() ONDE FROM DUAL", "Memoria");
    inMemory->ReadAhead();
    EXPECT_EQ(Read(*inMemory)[1], "test");

    // a transaction of the session's own: its uncommitted row is read
    ASSERT_EQ(sqlite3_exec(Raw(), "BEGIN; INSERT INTO torva_pcp__caixa VALUES (9999, 1, 'nova', NULL)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto novas = Query("SELECT C.ETIQUETA, TORVA.PKG_TESTE.ONDE() ONDE FROM TORVA_PCP.CAIXA C WHERE C.N = 9999");
    novas->ReadAhead();
    EXPECT_EQ(Read(*novas), (std::vector<std::string>{"ETIQUETA:String ONDE:String ", "nova|test"}));
    sqlite3_exec(Raw(), "ROLLBACK", nullptr, nullptr, nullptr);

    // values changed after the start
    auto q = Query("SELECT C.N FROM TORVA_PCP.CAIXA C WHERE C.N = :N");
    q->ParamByName("N").SetAsFloat(1);
    q->ReadAhead();
    q->ParamByName("N").SetAsFloat(3);
    EXPECT_EQ(Read(*q), (std::vector<std::string>{"N:Float ", "3"}));

    auto falha = Query("SELECT TORVA.PKG_FAIL.BOOM() X FROM DUAL");
    const std::string plain = Message([&] { falha->Open(); });
    EXPECT_NE(plain, "<no error>");
    falha->ReadAhead();
    EXPECT_EQ(Message([&] { falha->Open(); }), plain);
    EXPECT_FALSE(falha->Active());
}

// A statement still working when its query closes, goes or is cancelled is stopped, and its thread ends then.
TEST_F(ReadAhead, StopsWithItsQueryOrTheDatabasesCancel) {
    const std::string longa = "SELECT COUNT(*) N FROM TORVA_PCP.CAIXA A, TORVA_PCP.CAIXA B, TORVA_PCP.CAIXA C "
                              "WHERE A.ETIQUETA || B.ETIQUETA <> C.ETIQUETA";
    const long before = Threads();
    for (const char* how : {"close", "destroy", "new start", "cancel"}) {
        SCOPED_TRACE(how);
        auto q = Query(longa);
        q->ReadAhead();
        EXPECT_EQ(Threads(), before + 1);
        if (std::string(how) == "close") {
            q->Close();
        } else if (std::string(how) == "destroy") {
            q.reset();
        } else if (std::string(how) == "new start") {
            q->SetSQLText("SELECT C.N FROM TORVA_PCP.CAIXA C WHERE C.N = 2");
            q->ReadAhead();
            EXPECT_EQ(Read(*q), (std::vector<std::string>{"N:Float ", "2"}));
        } else {
            database->CancelStatement();
            EXPECT_EQ(Message([&] { q->Open(); }), "interrupted");
        }
        EXPECT_EQ(Threads(), before);
    }
}

} // namespace
