// A query read in slices of its leading sort key over a database file: the rows of the whole statement, in its
// order, from one read snapshot; the whole statement where slices cannot be read as one.
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "tests/platform/db/FieldText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using dbtest::ShowRow;

// Boxes of orders 1 to 100 (order 37 has none), several products each; the statement groups by order and product
// and sorts by order, then by weight downwards: the order of the rows within an order is the statement's own.
const char* const kStatement = "SELECT C.PEDIDO, C.PRODUTO, SUM(C.PESO) PESO, COUNT(*) CAIXAS FROM TORVA_VEN.CAIXA C "
                               "WHERE C.EMPRESA = :EMPRESA\n"
                               "GROUP BY C.PEDIDO, C.PRODUTO ORDER BY C.PEDIDO, 3 DESC, C.PRODUTO";
const char* const kSliced = "SELECT C.PEDIDO, C.PRODUTO, SUM(C.PESO) PESO, COUNT(*) CAIXAS FROM TORVA_VEN.CAIXA C "
                            "WHERE C.EMPRESA = :EMPRESA\n"
                            "AND C.PEDIDO BETWEEN :DE AND :ATE\n"
                            "GROUP BY C.PEDIDO, C.PRODUTO ORDER BY C.PEDIDO, 3 DESC, C.PRODUTO";
const char* const kKeys = "SELECT P.NUMERO FROM TORVA_VEN.PEDIDO P WHERE P.EMPRESA = :EMPRESA ORDER BY P.NUMERO";

class Slices : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove("fatias.db");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("fatias.db", &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, R"(
            PRAGMA journal_mode = WAL;
            CREATE TABLE torva_ven__pedido (numero NUMBER PRIMARY KEY, empresa NUMBER);
            CREATE TABLE torva_ven__caixa (pedido NUMBER, produto NUMBER, peso NUMBER, empresa NUMBER);
            WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 100)
            INSERT INTO torva_ven__pedido SELECT n, 1 FROM s;
            INSERT INTO torva_ven__pedido VALUES (500, 2);
            WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000)
            INSERT INTO torva_ven__caixa SELECT 1 + n % 100, n % 7, (n * 37) % 101 / 4.0, 1 FROM s WHERE n % 100 <> 36;
            INSERT INTO torva_ven__caixa VALUES (500, 1, 9, 2);
        )",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=fatias.db\r\nUSER NAME=tester\r\n");
        database->Open();
    }
    void TearDown() override {
        database.reset();
        for (const char* f : {"fatias.db", "fatias.db-wal", "fatias.db-shm"})
            std::filesystem::remove(f);
    }

    std::unique_ptr<db::TQuery> Query(bool sliced) {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName("Data_Base");
        q->SetSQLText(kStatement);
        q->ParamByName("EMPRESA").SetAsFloat(1);
        if (sliced) q->SetSlices({kKeys, kSliced, "DE", "ATE"});
        return q;
    }

    // A logged statement's text, its lines ended as the constants above end them.
    static std::string Sql(const db::LoggedStatement& s) {
        std::string t = s.sql;
        std::erase(t, '\r');
        return t;
    }

    static std::vector<std::string> Read(db::TQuery& q, const std::function<void()>& afterFirstRow = {}) {
        std::vector<std::string> rows;
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            rows.push_back(ShowRow(q));
            if (rows.size() == 1 && afterFirstRow) afterFirstRow();
        }
        q.Close();
        return rows;
    }

    std::unique_ptr<db::TDatabase> database;
};

TEST_F(Slices, GiveTheWholeStatementsRowsInItsOrderFromTheFirstKeysFirst) {
    auto whole = Query(false);
    const auto expected = Read(*whole);
    ASSERT_EQ(expected.size(), 99u * 7);

    db::StatementLog log;
    log.start();
    auto q = Query(true);
    EXPECT_EQ(Read(*q), expected);
    // the keys, then ranges of 1 key and sixteen times as many each time: 1, 2-17, 18-100
    const auto& e = log.entries();
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(Sql(e[0]), kKeys);
    std::vector<std::pair<double, double>> ranges;
    for (std::size_t i = 1; i < e.size(); ++i) {
        EXPECT_EQ(Sql(e[i]), kSliced);
        double from = 0, to = 0;
        for (auto& p : e[i].params) {
            if (p.name == "DE") from = p.value.AsFloat();
            if (p.name == "ATE") to = p.value.AsFloat();
        }
        ranges.emplace_back(from, to);
    }
    EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>{{1, 1}, {2, 17}, {18, 100}}));
}

// The keys and every slice read the database as it was at the first: a box moved from the last order to the first
// and an order added while the rows are read change nothing of the run; the next run sees them.
TEST_F(Slices, ReadOneSnapshotOfTheDatabase) {
    auto whole = Query(false);
    const auto before = Read(*whole);
    auto q = Query(true);
    const auto read = Read(*q, [&] {
        db::TQuery w;
        w.SetDatabaseName("Data_Base");
        w.SetSQLText("UPDATE TORVA_VEN.CAIXA SET PEDIDO = 1 WHERE PEDIDO = 100");
        w.ExecSQL();
        w.SetSQLText("INSERT INTO TORVA_VEN.PEDIDO (NUMERO, EMPRESA) VALUES (101, 1)");
        w.ExecSQL();
        w.SetSQLText("INSERT INTO TORVA_VEN.CAIXA (PEDIDO, PRODUTO, PESO, EMPRESA) VALUES (101, 1, 5, 1)");
        w.ExecSQL();
    });
    EXPECT_EQ(read, before);
    auto after = Read(*Query(true));
    EXPECT_EQ(after, Read(*Query(false)));
    EXPECT_NE(after, before);
}

// Where the session has a transaction open (its own rows are seen by it alone), on a database in memory, or with
// fewer than two keys, the whole statement runs, as the statement log shows.
TEST_F(Slices, TheWholeStatementRunsWhereSlicesCannotBeReadAsOne) {
    const auto expected = Read(*Query(false));
    db::StatementLog log;
    log.start();
    sqlite3* session = db::SqliteConnection(database->Handle());
    ASSERT_EQ(sqlite3_exec(session, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Read(*Query(true)), expected);
    sqlite3_exec(session, "ROLLBACK", nullptr, nullptr, nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(Sql(log.entries()[0]), kStatement);

    log.clear();
    auto q = Query(true);
    q->ParamByName("EMPRESA").SetAsFloat(2);
    EXPECT_EQ(Read(*q), std::vector<std::string>{"500|1|9|1"});
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(Sql(log.entries()[0]), kKeys);
    EXPECT_EQ(Sql(log.entries()[1]), kStatement);
}

// A cancel stops the slice that runs and the read; the database goes on.
TEST_F(Slices, StopWithTheDatabasesCancel) {
    auto q = Query(true);
    q->SetUniDirectional(true);
    q->Open();
    database->CancelStatement();
    EXPECT_EQ(dbtest::Message([&] {
                  while (!q->Eof())
                      q->Next();
              }),
              "interrupted");
    q->Close();
    EXPECT_EQ(Read(*Query(true)).size(), 99u * 7);
}

} // namespace
