// The engine on each of its back ends: the same Oracle statements over the same small plant give the same rows,
// names, types and failures on the embedded file and on the server (the suite is instantiated once per back end;
// the server's instance skips when no test server is given).
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/rtl/CNumbers.h"
#include "tests/platform/db/FieldText.h"
#include "tests/platform/db/PgTestServer.h"
#include "tests/platform/db/SqliteExec.h"
#include "tests/common/UserLocale.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using dbtest::Show;
using dbtest::ShowRow;

// The plant both back ends hold: orders with a customer, a note, an issue date and a name; customers.
const char* const kRows = R"(
    INSERT INTO %PEDIDO% VALUES
        (1, 10, '  primeira', '2024-03-05 10:00:00', 'b'),
        (2, 20, NULL, '2024-03-06 00:00:00', 'B'),
        (3, 10, 'terceira', '2024-03-07 23:59:59', NULL),
        (4, 30, 'quarta', NULL, 'a');
    INSERT INTO %CLIENTE% VALUES (10, 'Zeta'), (20, 'alfa'), (30, 'Ômega');
)";

// Works on its own copy of the text and puts the real table names in place of the placeholders, so
// one set of INSERTs fills both stores. For the embedded file "INSERT INTO %PEDIDO%" becomes
// "INSERT INTO torva_ven__pedido", for the server "INSERT INTO torva_ven.pedido".
std::string Names(std::string sql, const std::string& pedido, const std::string& cliente) {
    for (auto [key, name] : {std::pair<std::string, std::string>{"%PEDIDO%", pedido}, {"%CLIENTE%", cliente}})
        for (auto p = sql.find(key); p != std::string::npos; p = sql.find(key))
            sql.replace(p, key.size(), name);
    return sql;
}

// One back end the suite runs on. The name is more than a label: it becomes part of the test's
// name, and tests with server-only expectations compare it with "Server".
struct Backend {
    const char* name;
    // Connects the database to a new store holding the plant; false when the back end is not at hand.
    std::function<bool(db::TDatabase&)> open;
};

// GoogleTest prints a test's parameter through this operator; without it a failure would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Backend& b) {
    return os << b.name;
}

// An in-memory SQLite database lives and dies with its connection. The database therefore has to
// be open before the tables are created, and they must be created through that same connection.
// Each test gets an empty store this way, with nothing to clean up.
bool OpenEmbedded(db::TDatabase& d) {
    d.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
    d.Open();
    // The statements under test say torva_ven.pedido, while the embedded store holds that table as
    // torva_ven__pedido. A new table needs both spellings to be reachable from the tests on both
    // back ends.
    std::string ddl = R"(
        CREATE TABLE torva_ven__pedido (sequencial_pedido NUMBER, codigo_cliente NUMBER, observacao VARCHAR2(100),
            data_emissao DATE, nome VARCHAR2(40));
        CREATE TABLE torva_fin__cliente (codigo_cliente NUMBER, razao_social VARCHAR2(60));
    )" + Names(kRows, "torva_ven__pedido", "torva_fin__cliente");
    // The DDL and rows go straight to SQLite rather than through a TQuery, so the plant does not
    // depend on the statement handling being tested.
    dbtest::SqliteExec(db::SqliteConnection(d.Handle()), ddl);
    return true;
}

// Builds the plant over a connection of its own, before the database under test opens. The server
// outlives the tests, so both schemas are dropped with all they contain and made again, and
// changes or extra tables left by an earlier test do not reach the next one.
bool OpenServer(db::TDatabase& d) {
    const std::string& server = dbtest::PgDatabase::ConnInfo();
    // No test server is configured. This returns before any statement is sent, and SetUp turns the
    // false into a skip.
    if (server.empty()) return false;
    dbtest::PgExec(server, R"(
        DROP SCHEMA IF EXISTS torva_ven CASCADE;
        DROP SCHEMA IF EXISTS torva_fin CASCADE;
        CREATE SCHEMA torva_ven;
        CREATE SCHEMA torva_fin;
        CREATE TABLE torva_ven.pedido (sequencial_pedido numeric, codigo_cliente numeric, observacao text,
            data_emissao timestamp(0), nome text);
        CREATE TABLE torva_fin.cliente (codigo_cliente numeric, razao_social text);
    )" + Names(kRows, "torva_ven.pedido", "torva_fin.cliente"));
    d.SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
    d.Open();
    return true;
}

// Gives each test a newly opened database over a freshly filled plant, so tests may update and
// delete freely. Queries find the database by the name "Plant", not by a pointer, so the name set
// here and the one in Query must stay equal.
class Backends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Plant");
        // A skip in SetUp keeps the test's body from running, so the tests can count on an open
        // database. TearDown still runs and must cope with a database that was not opened.
        if (!GetParam().open(*database)) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    }
    // The queries are locals of the test's body and are gone by now, so the database is destroyed
    // after those that refer to it.
    void TearDown() override { database.reset(); }

    // Returns the query unopened, so that the caller can still bind parameters or set
    // SetUniDirectional and FastStart before it runs.
    std::unique_ptr<db::TQuery> Query(const std::string& sql) {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName("Plant");
        q->SetSQLText(sql);
        return q;
    }

    // Every row as "a|b|c", or the message the statement fails with.
    std::vector<std::string> Rows(db::TQuery& q) {
        // A failure is added after the rows already read, not put in their place: a statement
        // failing on its third row gives two rows and then the error. Callers that look at element
        // 0 for the error thus also check that no row came before it.
        std::vector<std::string> out;
        try {
            q.Open();
            for (; !q.Eof(); q.Next()) {
                out.push_back(ShowRow(q));
            }
            q.Close();
        } catch (const db::EDatabaseError& e) {
            out.push_back(std::string("error: ") + e.what());
        }
        return out;
    }
    // For statements without binds. The query object lives until its rows have been copied into
    // the result.
    std::vector<std::string> Rows(const std::string& sql) {
        auto q = Query(sql);
        return Rows(*q);
    }

    std::unique_ptr<db::TDatabase> database;
};

using Lines = std::vector<std::string>;

// All the cases read without changing anything, so they share one plant and their order does not
// matter. The checks are EXPECTs, so one differing case does not hide the others.
TEST_P(Backends, OracleSemanticsGiveTheSameRows) {
    struct Case {
        const char* sql;
        Lines rows;
        const char* behaviour;
    };
    // Some rows follow from small details of the plant. '  primeira' sorts first by its leading
    // spaces. Binary order puts 'Z' before 'a', and both before the multi-byte 'Ô'. In the outer
    // join, order 2's customer is 'alfa', which the (+) condition excludes, so the order stays
    // with a null name. With data_emissao + 1, order 2 reaches exactly 7 March 00:00 and counts,
    // order 1 stops at 6 March 10:00, and order 4 has no date.
    const Case cases[] = {
        {"SELECT '' FROM DUAL", {"<null>"}, "'' is NULL"},
        {"SELECT NVL('', 'v'), NVL(observacao, '-') FROM torva_ven.pedido WHERE sequencial_pedido = 2", {"v|-"}, "NVL"},
        {"SELECT 'a' || NULL || 'b' || '' FROM DUAL", {"ab"}, "|| ignores NULL"},
        {"SELECT 'n' || sequencial_pedido || '/' || 2.50 FROM torva_ven.pedido WHERE sequencial_pedido = 1",
         {"n1/2,5"},
         "numbers as Oracle writes them, with the session's decimal comma"},
        {"SELECT sequencial_pedido, DECODE(observacao, NULL, 'none', 'quarta', 'q', 'other') "
         "FROM torva_ven.pedido ORDER BY 1",
         {"1|other", "2|none", "3|other", "4|q"},
         "DECODE matches NULL with NULL"},
        {"SELECT SUBSTR('abcdef', 0, 2), SUBSTR('abcdef', -3), SUBSTR('abc', 5) FROM DUAL",
         {"ab|def|<null>"},
         "Oracle SUBSTR"},
        {"SELECT COUNT(*) FROM torva_ven.pedido WHERE nome LIKE 'b%'", {"1"}, "LIKE is case-sensitive"},
        {"SELECT UPPER('ção'), LOWER('ÔMEGA') FROM DUAL", {"ÇÃO|ômega"}, "Unicode UPPER and LOWER"},
        {"SELECT sequencial_pedido FROM torva_ven.pedido ORDER BY observacao",
         {"1", "4", "3", "2"},
         "NULLs last ascending"},
        {"SELECT sequencial_pedido FROM torva_ven.pedido ORDER BY observacao DESC",
         {"2", "3", "4", "1"},
         "NULLs first descending"},
        {"SELECT codigo_cliente, DECODE(sequencial_pedido, 1, 'z', 'a') FROM torva_ven.pedido "
         "GROUP BY codigo_cliente, DECODE(sequencial_pedido, 1, 'z', 'a') ORDER BY codigo_cliente",
         {"10|a", "10|z", "20|a", "30|a"},
         "rows the ORDER BY leaves tied come in the order of their groups, the same on every back end"},
        {"SELECT razao_social FROM torva_fin.cliente ORDER BY razao_social",
         {"Zeta", "alfa", "Ômega"},
         "text in binary order"},
        {"SELECT USER FROM DUAL", {"TESTER"}, "USER"},
        {"SELECT p.sequencial_pedido, c.razao_social FROM torva_ven.pedido p, torva_fin.cliente c "
         "WHERE p.codigo_cliente = c.codigo_cliente(+) AND c.razao_social(+) <> 'alfa' ORDER BY 1",
         {"1|Zeta", "2|<null>", "3|Zeta", "4|Ômega"},
         "(+) outer join"},
        {"SELECT data_emissao, TRUNC(data_emissao) FROM torva_ven.pedido WHERE sequencial_pedido = 3",
         {"2024-03-07 23:59:59|2024-03-07 00:00:00"},
         "dates to the second, TRUNC"},
        {"SELECT TO_CHAR(data_emissao, 'DD/MM/YYYY HH24:MI'), TO_DATE('05/03/2024', 'DD/MM/YYYY') "
         "FROM torva_ven.pedido WHERE sequencial_pedido = 1",
         {"05/03/2024 10:00|2024-03-05 00:00:00"},
         "TO_CHAR and TO_DATE with the system's masks"},
        {"SELECT sequencial_pedido FROM torva_ven.pedido WHERE data_emissao + 1 >= TO_DATE('07/03/2024','DD/MM/YYYY') "
         "ORDER BY 1",
         {"2", "3"},
         "date plus days"},
        {"SELECT TO_NUMBER('12,5') * 2, MOD(7, 3), ROUND(2.567, 2) FROM DUAL", {"25|1|2,57"}, "numbers"},
        {"SELECT NOSUCH(1) FROM DUAL",
         {"error: ORA-00904: \"NOSUCH\": invalid identifier at line 1, column 8"},
         "a name outside the dialect"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rows(c.sql), c.rows) << c.sql << " -- " << c.behaviour;
}

TEST_P(Backends, NamesAndTypesOfTheColumns) {
    // Mixes a plain column, aliases without quotes and one in quotes: unquoted names come back in
    // capitals, while "Last" keeps its letters.
    auto q = Query("SELECT sequencial_pedido, COUNT(*) total, MAX(data_emissao) \"Last\", MIN(nome) first_name "
                   "FROM torva_ven.pedido GROUP BY sequencial_pedido ORDER BY 1");
    q->Open();
    // Asserted, not just expected, because the lines below read fields up to index 3.
    ASSERT_EQ(q->FieldCount(), 4);
    EXPECT_EQ(q->Fields(0)->FieldName(), "SEQUENCIAL_PEDIDO");
    EXPECT_EQ(q->Fields(1)->FieldName(), "TOTAL");
    EXPECT_EQ(q->Fields(2)->FieldName(), "Last");
    EXPECT_EQ(q->Fields(3)->FieldName(), "FIRST_NAME");
    EXPECT_EQ(q->Fields(0)->DataType(), db::ftFloat);
    EXPECT_EQ(q->Fields(2)->DataType(), db::ftDateTime);
    EXPECT_EQ(q->Fields(3)->DataType(), db::ftString);
    // sequencial_pedido differs in each row, so each group holds one order and the MAX in the
    // first row is order 1's own date.
    EXPECT_EQ(q->Fields(2)->AsDateTime(), rtl::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
}

// Oracle reads an unquoted name as the same name quoted in capitals, whichever block defines or uses it.
TEST_P(Backends, InlineViewColumnsByUnquotedAndQuotedNames) {
    // The filter T.cod must find the column defined as "COD", and leaves customers 20 and 30. The
    // fourth column has no alias, so its name is the text of its expression in capitals, and the
    // outer block reaches it by quoting that text.
    auto q = Query("SELECT T.razao, T.\"COD\", T.\"Mixed\", T.\"NVL(RAZAO_SOCIAL,'-')\" FROM (SELECT razao_social "
                   "AS razao, codigo_cliente \"COD\", 'm' \"Mixed\", NVL(razao_social,'-') FROM torva_fin.cliente) T "
                   "WHERE T.cod >= 20 ORDER BY razao");
    EXPECT_EQ(Rows(*q), (Lines{"alfa|20|m|alfa", "Ômega|30|m|Ômega"}));
    // Rows closed the query, so it is opened again to look at its columns.
    q->Open();
    ASSERT_EQ(q->FieldCount(), 4);
    EXPECT_EQ(q->Fields(0)->FieldName(), "RAZAO");
    EXPECT_EQ(q->Fields(1)->FieldName(), "COD");
    EXPECT_EQ(q->Fields(2)->FieldName(), "Mixed");
    EXPECT_EQ(q->Fields(3)->FieldName(), "NVL(RAZAO_SOCIAL,'-')");
    EXPECT_EQ(q->Fields(1)->DataType(), db::ftFloat);
    q->Close();
    // The alias Next, written without quotes, must answer both to "NEXT" and to next. Customer 10
    // alone gives 10 + 1 = 11.
    EXPECT_EQ(Rows("SELECT * FROM (SELECT codigo_cliente + 1 AS Next FROM torva_fin.cliente) "
                   "WHERE \"NEXT\" = 11 AND next = 11"),
              (Lines{"11"}));
}

// (+) conditions naming a table listed before others, a table joined through another outer-joined one, and one
// outer-joined table whose conditions name two of the list.
TEST_P(Backends, OuterJoinsOnAnyTableOfTheList) {
    // Order 1 has customer 10, so x is customer 20 ('alfa'), and y, found through x's name, is 20
    // again. Order 4 has customer 30 and there is no customer 40: x is null, and y, which hangs on
    // x, must be null too without losing the order.
    EXPECT_EQ(Rows("SELECT p.sequencial_pedido, c.razao_social, x.razao_social, y.codigo_cliente "
                   "FROM torva_ven.pedido p, torva_fin.cliente c, torva_fin.cliente x, torva_fin.cliente y "
                   "WHERE p.codigo_cliente = c.codigo_cliente AND x.codigo_cliente(+) = p.codigo_cliente + 10 "
                   "AND y.razao_social(+) = x.razao_social ORDER BY 1"),
              (Lines{"1|Zeta|alfa|20", "2|alfa|Ômega|30", "3|Zeta|alfa|20", "4|Ômega|<null>|<null>"}));
    // Here x depends on both p and c. Order 2 matches 'alfa' on both, but the last (+) condition
    // rejects it, so the row stays with a null instead of disappearing.
    EXPECT_EQ(Rows("SELECT p.sequencial_pedido, x.razao_social "
                   "FROM torva_ven.pedido p, torva_fin.cliente c, torva_fin.cliente x "
                   "WHERE p.codigo_cliente = c.codigo_cliente AND x.codigo_cliente(+) = p.codigo_cliente "
                   "AND x.razao_social(+) = c.razao_social AND x.razao_social(+) <> 'alfa' ORDER BY 1"),
              (Lines{"1|Zeta", "2|<null>", "3|Zeta", "4|Ômega"}));
}

TEST_P(Backends, BindsOfEveryType) {
    // Each bind picks a different order: the number picks 2, the text 4 and the date 3, while
    // order 1 meets none of them. The empty string must arrive as NULL, or NVL would not give 'x'
    // and no row would come back.
    auto q = Query("SELECT sequencial_pedido FROM torva_ven.pedido WHERE (codigo_cliente = :cli OR observacao = :obs "
                   "OR data_emissao >= :since) AND NVL(:empty, 'x') = 'x' ORDER BY 1");
    q->Params().ParamByName("cli").SetAsFloat(20);
    q->Params().ParamByName("obs").SetAsString("quarta");
    q->Params().ParamByName("since").SetAsDateTime(rtl::EncodeDateTime(2024, 3, 7, 0, 0, 0, 0));
    q->Params().ParamByName("empty").SetAsString("");
    EXPECT_EQ(Rows(*q), (Lines{"2", "3", "4"}));

    db::StatementLog log;
    log.start();
    auto upd = Query("UPDATE torva_ven.pedido SET observacao = :obs WHERE sequencial_pedido = :seq");
    upd->Params().ParamByName("obs").SetAsString("");
    upd->Params().ParamByName("seq").SetAsInteger(1);
    upd->ExecSQL();
    // The log is stopped before the next statement, so that it holds the UPDATE alone. The empty
    // string must still count as one of its two parameters.
    log.stop();
    EXPECT_EQ(upd->RowsAffected(), 1);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].params.size(), 2u);
    // Order 2 had no note from the start, and order 1 lost its note by being set to the empty
    // string, which makes two.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM torva_ven.pedido WHERE observacao IS NULL"), (Lines{"2"}));
}

// A bind compares as Oracle converts it: a number against a text converts the text, a text against a number
// converts the text bound.
TEST_P(Backends, BindsComparedWithTheOtherType) {
    struct Case {
        std::string sql;
        rtl::Variant value;
        Lines rows;
    };
    // The inner block turns the customer's code into text, so these cases compare a numeric bind
    // with a text column. The value 10.0 has to match the text '10'.
    const std::string digits = "SELECT sequencial_pedido FROM (SELECT sequencial_pedido, TO_CHAR(codigo_cliente) cli "
                         "FROM torva_ven.pedido) ";
    const Case cases[] = {
        {"SELECT sequencial_pedido FROM torva_ven.pedido WHERE codigo_cliente = :v ORDER BY 1",
         rtl::Variant(std::string("10")),
         {"1", "3"}},
        {"SELECT sequencial_pedido FROM torva_ven.pedido WHERE codigo_cliente > :v ORDER BY 1",
         rtl::Variant(std::string(" 20 ")),
         {"4"}},
        {"SELECT sequencial_pedido FROM torva_ven.pedido WHERE :v = sequencial_pedido",
         rtl::Variant(std::string("2")),
         {"2"}},
        {digits + "WHERE cli = :v ORDER BY 1", rtl::Variant(10.0), {"1", "3"}},
        {digits + "WHERE :v < cli ORDER BY 1", rtl::Variant(std::int64_t(20)), {"4"}},
        {digits + "WHERE cli IN (:v, 30) ORDER BY 1", rtl::Variant(20.0), {"2", "4"}},
        {"SELECT sequencial_pedido FROM torva_ven.pedido WHERE codigo_cliente BETWEEN :v AND 20 ORDER BY 1",
         rtl::Variant(std::string("15")),
         {"2"}},
    };
    for (const auto& c : cases) {
        auto q = Query(c.sql);
        // SetValue takes the variant with its own type (text, double or 64-bit integer), and that
        // type is what each case is about.
        q->Params().ParamByName("v").SetValue(c.value);
        EXPECT_EQ(Rows(*q), c.rows) << c.sql << " with " << c.value.AsString();
    }
}

// Numbers mean the same in the plants' locale, whose decimal point is a comma, as in C: the server's numbers read
// whole, numbers bound go as the server reads them, and the dialect's own conversions read the session's comma.
TEST_P(Backends, NumbersInThePlantsLocale) {
    // SetUp has already opened the connection, so the change of locale meets a session that is in
    // use.
    testes::ProcessLocale plants(testes::kLocaleDasPlantas);
    SKIP_WITHOUT_LOCALE(plants);
    EXPECT_EQ(Rows("SELECT 24.185, -0.5, 1250.75 FROM DUAL"), (Lines{"24,185|-0,5|1250,75"}));
    // In '1.234,56' the mask's G stands for the session's group separator, the point, and D for
    // its decimal comma. '8,5' + 1 has no explicit conversion, yet must read the comma too and
    // give 9,5.
    EXPECT_EQ(Rows("SELECT TO_NUMBER('1,5'), '8,5' + 1, TO_NUMBER('1.234,56', '9G999D99'), TO_CHAR(2.5) FROM DUAL"),
              (Lines{"1,5|9,5|1234,56|2,5"}));
    struct Case {
        const char* sql;
        double value;
        Lines rows;
    };
    const Case cases[] = {
        {"SELECT :v + 1 FROM DUAL", 8.5, {"9,5"}},
        // the shortest text of the double, not its 17 digits (17.902999999999999), is what equals the number
        {"SELECT 1 FROM DUAL WHERE 17.903 = :v", 17.903, {"1"}},
        {"SELECT :v FROM DUAL", 0.1, {"0,1"}},
    };
    for (const auto& c : cases) {
        auto q = Query(c.sql);
        q->Params().ParamByName("v").SetAsFloat(c.value);
        EXPECT_EQ(Rows(*q), c.rows) << c.sql << " with " << c.value;
    }
}

// The server writes every number as text: each is read as the C library reads that text, to the same double (its
// last bit, its sign), whatever its digits, exponent or type; past NUMBER's magnitudes, or not a number, it fails.
TEST_P(Backends, ServerNumberTextsReadToTheirNearestDouble) {
    // The name is a char pointer, so it is made a string first to compare its characters and not
    // its address.
    if (std::string(GetParam().name) != "Server") GTEST_SKIP() << "the server's texts of numbers";
    // each text is the server's own output of its value, in the type that writes it so
    const std::pair<const char*, const char*> texts[] = {
        {"numeric", "0.1"},
        {"numeric", "24.185"},
        {"numeric", "-1250.75"},
        {"numeric", "9.99999999999999"},
        {"numeric", "-123456789.012345"},
        {"numeric", "999999999999999"},
        {"numeric", "0.00"},
        {"numeric", "9007199254740993"},
        {"numeric", "123456789012345678901234567890.123456789"},
        {"numeric", "0.000000000000000000000000000123456789012345678901234567"},
        {"numeric", "99999999999999999999999999999999999999999999999999999999999999999999999999999999"},
        {"bigint", "-9223372036854775808"},
        {"integer", "2147483647"},
        {"double precision", "1e+100"},
        {"double precision", "1.5e-07"},
        {"double precision", "-0"},
        {"double precision", "2.2250738585072014e-308"},
        {"double precision", "5e-324"},
        {"double precision", "0.30000000000000004"},
        {"real", "3.4028235e+38"},
    };
    const std::string server = dbtest::PgDatabase::ConnInfo();
    for (const auto& [type, text] : texts) {
        // The column's type changes from case to case, so the table is made anew each time. It
        // sits in torva_ven, which the next test's set-up drops.
        dbtest::PgExec(server, std::string("DROP TABLE IF EXISTS torva_ven.numero; CREATE TABLE torva_ven.numero "
                                           "(n ") + type + "); INSERT INTO torva_ven.numero VALUES ('" + text + "')");
        auto q = Query("SELECT n FROM torva_ven.numero");
        q->Open();
        const double want = rtl::CStrToFloat(text);
        // The bits are compared because == takes -0 and 0 as equal. 9007199254740993 is 2^53 + 1,
        // which no double holds: both readings must round it to the same neighbour,
        // 9007199254740992.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(q->Fields(0)->AsFloat()), std::bit_cast<std::uint64_t>(want))
            << type << " " << text << " read as " << q->Fields(0)->AsFloat();
        // A read still open may keep its lock on the table, and the DROP of the next round, coming
        // from another connection, would wait for it.
        q->Close();
    }
    // 1e+308 fits in a double and still has to fail, since the limit is NUMBER's and not the
    // double's. NaN and the infinities give the same message as numbers that are too large.
    for (const auto& [type, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"numeric", "1e126"}, {"numeric", "-1e400"}, {"numeric", "NaN"}, {"double precision", "Infinity"},
             {"double precision", "-Infinity"}, {"double precision", "NaN"}, {"double precision", "1e+308"}}) {
        dbtest::PgExec(server, std::string("DROP TABLE IF EXISTS torva_ven.numero; CREATE TABLE torva_ven.numero "
                                           "(n ") + type + "); INSERT INTO torva_ven.numero VALUES ('" + text + "')");
        EXPECT_EQ(Rows("SELECT n FROM torva_ven.numero"), (Lines{"error: ORA-01426: numeric overflow"}))
            << type << " " << text;
    }
}

TEST_P(Backends, CommandsAndBlocks) {
    // Oracle allows DELETE without FROM, so this form has to be accepted on both back ends.
    auto del = Query("DELETE torva_ven.pedido WHERE sequencial_pedido = 4");
    del->ExecSQL();
    EXPECT_EQ(del->RowsAffected(), 1);
    auto ins = Query("INSERT INTO torva_fin.cliente (codigo_cliente, razao_social) VALUES (:c, :r)");
    ins->Params().ParamByName("c").SetAsInteger(40);
    ins->Params().ParamByName("r").SetAsString("Novo");
    ins->ExecSQL();
    EXPECT_EQ(ins->RowsAffected(), 1);

    // a block that fails half-way leaves nothing of its first statement
    auto block = Query("BEGIN UPDATE torva_fin.cliente SET razao_social = 'X'; "
                       "UPDATE torva_fin.cliente SET razao_social = TO_NUMBER('x'); END;");
    // The first UPDATE sets all names to 'X' and the second fails on TO_NUMBER('x'). The count of
    // 0 below shows that the first was undone with it.
    EXPECT_THROW(block->ExecSQL(), db::EDatabaseError);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM torva_fin.cliente WHERE razao_social = 'X'"), (Lines{"0"}));
    auto good = Query("BEGIN UPDATE torva_fin.cliente SET razao_social = 'Y' WHERE codigo_cliente = 40; END;");
    good->ExecSQL();
    EXPECT_EQ(Rows("SELECT razao_social FROM torva_fin.cliente WHERE codigo_cliente = 40"), (Lines{"Y"}));
}

TEST_P(Backends, ForwardOnlyCursorStreamsWhileOtherStatementsRun) {
    // 256 rows, read while other statements run on the same connection
    auto big = Query("SELECT a.sequencial_pedido, b.sequencial_pedido, c.sequencial_pedido, d.sequencial_pedido "
                     "FROM torva_ven.pedido a, torva_ven.pedido b, torva_ven.pedido c, torva_ven.pedido d "
                     "ORDER BY 1, 2, 3, 4");
    big->SetUniDirectional(true);
    big->Open();
    EXPECT_EQ(big->Fields(0)->AsInteger(), 1);
    // Open already stands on the first row, so this moves to the second, which is why the count
    // below starts at 2.
    big->Next();
    // a lookup on the same connection while the first query is still being read, and one that fails
    EXPECT_EQ(Rows("SELECT razao_social FROM torva_fin.cliente WHERE codigo_cliente = 20"), (Lines{"alfa"}));
    // 16 characters are "error: " (7) and "ORA-01722" (9); the rest of the message is left out of
    // the comparison. The failure must not disturb the cursor still being read.
    EXPECT_EQ(Rows("SELECT TO_NUMBER(razao_social) FROM torva_fin.cliente").at(0).substr(0, 16),
              "error: ORA-01722");
    int rows = 2;
    for (; rows < 150; ++rows)
        big->Next();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM torva_fin.cliente"), (Lines{"3"}));
    std::string last;
    // The cursor stands on row 150. The Next in the loop's start moves to 151 before anything is
    // counted, so the 106 rows left bring the count to 256, the last being 4, 4, 4, 4.
    for (big->Next(); !big->Eof(); big->Next()) {
        ++rows;
        last = big->Fields(0)->AsString() + big->Fields(1)->AsString() + big->Fields(2)->AsString() +
               big->Fields(3)->AsString();
    }
    EXPECT_EQ(rows, 256);
    EXPECT_EQ(last, "4444");
    big->Close();
    // a cursor closed half-way leaves the connection usable
    big->Open();
    // Closed on its first row, with 255 still unread.
    big->Close();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM torva_fin.cliente"), (Lines{"3"}));
}

TEST_P(Backends, ForwardOnlyRowsKeepNothingOfTheRowBefore) {
    // each row is read into the storage of the one before: a long text, a date or a number followed by a null, a
    // short text or another type must read as itself
    const std::string sql = "SELECT sequencial_pedido, "
                            "DECODE(sequencial_pedido, 1, 'um texto bem mais longo que a reserva curta', 2, NULL, "
                            "3, 'x', 4, NULL), observacao, data_emissao, nome "
                            "FROM torva_ven.pedido ORDER BY sequencial_pedido";
    const Lines expected{"1|um texto bem mais longo que a reserva curta|  primeira|2024-03-05 10:00:00|b",
                         "2|<null>|<null>|2024-03-06 00:00:00|B", "3|x|terceira|2024-03-07 23:59:59|<null>",
                         "4|<null>|quarta|<null>|a"};
    // Read in the ordinary way first: if this passes and the forward-only read below differs, the
    // fault lies in how that read reuses its storage.
    EXPECT_EQ(Rows(sql), expected);
    auto q = Query(sql);
    q->SetUniDirectional(true);
    EXPECT_EQ(Rows(*q), expected);
}

TEST_P(Backends, CommandDuringAReadStandsWhenTheReadFails) {
    // the last of 256 rows fails, long after the first
    auto failing = Query("SELECT a.sequencial_pedido, TO_NUMBER(DECODE(a.sequencial_pedido * 1000 + "
                         "b.sequencial_pedido * 100 + c.sequencial_pedido * 10 + d.sequencial_pedido, 4444, 'x', '1')) "
                         "FROM torva_ven.pedido a, torva_ven.pedido b, torva_ven.pedido c, torva_ven.pedido d");
    failing->SetUniDirectional(true);
    failing->Open();
    // A value from the first row shows that the read had begun before the failing row was reached.
    // Its four numbers give 1111, so DECODE yields '1', and only 4444 yields 'x'.
    EXPECT_EQ(failing->Fields(1)->AsInteger(), 1);
    auto update = Query("UPDATE torva_fin.cliente SET razao_social = 'beta' WHERE codigo_cliente = 20");
    // Runs on the same connection while the read is open. If it shared the read's fate, the
    // failure below would undo it, and the last check would find 'alfa' instead of 'beta'.
    update->ExecSQL();
    // the read ends with the failure, never as if all its rows had come
    std::string message;
    try {
        // Without an exception the loop would end at Eof with the message empty, and the check
        // after it would fail.
        for (failing->Next(); !failing->Eof(); failing->Next()) {
        }
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    EXPECT_EQ(message.substr(0, 9), "ORA-01722") << message;
    EXPECT_EQ(Rows("SELECT razao_social FROM torva_fin.cliente WHERE codigo_cliente = 20"), (Lines{"beta"}));
}

TEST_P(Backends, StatementCancelledBeforeItsFirstRow) {
    // a statement that works for a long time before its one row
    for (int i = 0; i < 5; ++i) {
        auto ins =
            Query("INSERT INTO torva_fin.cliente SELECT codigo_cliente + :n, razao_social FROM torva_fin.cliente");
        // Each round doubles the customers, from 3 to 96 after five. The added amounts 100, 200,
        // 400, 800 and 1600 are each larger than the highest code so far, so the codes stay
        // distinct.
        ins->Params().ParamByName("n").SetAsInteger(100 << i);
        ins->ExecSQL();
    }
    // Four copies of 96 rows make about 85 million combinations, and a <> between joined texts
    // gives the database no equality to join by, so it has to go through them.
    auto slow = Query("SELECT COUNT(*) FROM torva_fin.cliente a, torva_fin.cliente b, torva_fin.cliente c, "
                      "torva_fin.cliente d WHERE a.razao_social || b.razao_social <> c.razao_social || d.razao_social");
    // asked again until the statement stops: a request that comes before the statement reaches the database
    // finds nothing to stop
    std::atomic<bool> stopped{false};
    std::thread canceller([&] {
        while (!stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The flag is read again after the sleep, because the statement may have ended
            // meanwhile and no request is wanted then.
            if (!stopped) database->CancelStatement();
        }
    });
    auto started = std::chrono::steady_clock::now();
    std::string message;
    try {
        slow->Open();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    // Has to come before the join: the thread leaves its loop on this flag alone, and the join
    // would otherwise never return.
    stopped = true;
    canceller.join();
    EXPECT_FALSE(message.empty()) << "the statement ran to its end";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The connection must still work after the cancel, and the 96 customers inserted earlier must
    // still be there.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM torva_fin.cliente"), (Lines{"96"}));
}

TEST_P(Backends, FastStartPlansOnlyItsOwnStatement) {
    // on the server the planner's join methods, as a statement sees them; the file has one plan
    const bool server = std::string(GetParam().name) == "Server";
    const std::string planner = "SELECT setting FROM pg_settings WHERE name IN ('enable_hashjoin', 'enable_mergejoin') "
                                "ORDER BY name";
    // pg_settings shows the values in force for the very statement that reads it, so running this
    // query with FastStart shows what such a statement is planned with. On the embedded file
    // nothing is run and the empty list matches the expectation.
    auto settings = [&](bool fastStart) {
        if (!server) return Lines{};
        auto q = Query(planner);
        q->FastStart = fastStart;
        return Rows(*q);
    };
    EXPECT_EQ(settings(false), server ? (Lines{"on", "on"}) : Lines{}) << "the session's own planner";
    EXPECT_EQ(settings(true), server ? (Lines{"off", "off"}) : Lines{}) << "nested loops for a fast start";
    EXPECT_EQ(settings(false), server ? (Lines{"on", "on"}) : Lines{}) << "after a fast start read to its end";

    const std::string big = "SELECT a.sequencial_pedido, b.sequencial_pedido, c.sequencial_pedido "
                            "FROM torva_ven.pedido a, torva_ven.pedido b, torva_ven.pedido c ORDER BY 1, 2, 3";
    auto plain = Query(big);
    auto fast = Query(big);
    fast->FastStart = true;
    // A different plan may change the speed but not the rows. The ORDER BY names all three
    // columns, so the 64 rows have one possible order.
    EXPECT_EQ(Rows(*fast), Rows(*plain));
    // left after its first row, with another statement on the connection meanwhile, failing: the session's
    // planner comes back each time
    fast->SetUniDirectional(true);
    fast->Open();
    // The fast cursor is still open here, so its planner settings must not reach another statement
    // on the same session.
    EXPECT_EQ(settings(false), server ? (Lines{"on", "on"}) : Lines{}) << "a statement while one streams";
    fast->Close();
    fast->Open();
    fast->Close();
    EXPECT_EQ(settings(false), server ? (Lines{"on", "on"}) : Lines{}) << "after a fast start closed early";
    auto failing = Query("SELECT TO_NUMBER(razao_social) FROM torva_fin.cliente");
    failing->FastStart = true;
    // A failure is another way out of a fast start, and the settings must be put back on that path
    // as well.
    EXPECT_EQ(Rows(*failing).at(0).substr(0, 16), "error: ORA-01722");
    EXPECT_EQ(settings(false), server ? (Lines{"on", "on"}) : Lines{}) << "after a fast start failed";
}

const Backend kBackends[] = {{"Embedded", OpenEmbedded}, {"Server", OpenServer}};

// The back end's name ends each test's name, as in Engine/Backends.CommandsAndBlocks/Server, so
// that one back end can be picked with a filter. GoogleTest takes letters, digits and underscores
// here, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Engine, Backends, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
