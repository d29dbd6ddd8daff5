// Oracle's documented results, one row per behaviour: each expression runs through the query component on every
// back end the driver has (the suite is instantiated once per back end) and must give Oracle's value in the
// session the ERP sets (',' decimal, '.' group, DD/MM/YYYY), or fail with Oracle's error code.
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "tests/platform/db/FieldText.h"
#include "tests/platform/db/PgTestServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using dbtest::Show;

// How a test reaches one back end: a database of the engine opened on a new, empty store; false when the back end
// is not at hand.
struct Backend {
    // Doubles as the suffix of the generated test names and as the key TableColumnsAgainstTexts
    // compares with "Embedded" to pick its table script, so renaming a back end means changing
    // that comparison too.
    const char* name;
    // Sets only the connection parameters and leaves opening to SetUp; returning false makes SetUp
    // skip the test instead of failing it.
    std::function<bool(db::TDatabase&)> configure;
    // Read by DecimalArithmetic alone, to choose between two sets of expected texts; the other
    // tests expect the same value from both back ends.
    bool exactDecimals; // NUMBER is an exact decimal in arithmetic (else a binary double)
};

// GoogleTest finds this operator by argument-dependent lookup, so it stays in the namespace of
// Backend; without it a failing test would describe its parameter as raw bytes.
std::ostream& operator<<(std::ostream& os, const Backend& b) {
    return os << b.name;
}

// Holds plain pointers and owns nothing: a row built from a std::string is valid only while that
// string lives, which is why the tests that compose expressions keep them in named variables.
struct Row {
    const char* expr;      // an expression; a condition when `expected` is "true" or "false"
    // Three forms with three comparisons in Check: "true" or "false" wraps the expression in a
    // CASE, a text starting with "ORA-" is compared as a prefix of the message, and anything else
    // must match in full, "<null>" standing for NULL.
    const char* expected;  // the value as the host shows it, or the start of Oracle's error message
    const char* behaviour; // what of Oracle's documented behaviour the row pins
};

// Each test gets its own database object, registered under the name "Results". Queries reach it by
// that name and not through a pointer, so every query a test builds has to set the same name
// before it opens.
class OracleResults : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Results");
        // GTEST_SKIP returns from SetUp, so Open is not reached and the test body does not run.
        // TearDown still runs, and copes with a database that was never opened.
        if (!GetParam().configure(*database)) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
        database->Open();
    }
    void TearDown() override {
        database.reset();
        // The clock is set through a free function and does not belong to the database object, so
        // what the Dates test installs would outlast it; clearing it here keeps the fixed time out
        // of the tests that follow.
        db::SetServerClock(nullptr);
    }

    // Returns an opened query that the caller owns. Errors of the statement leave as exceptions,
    // so tests that expect an error go through FirstValue or catch it themselves. The tests hold
    // the result in a local variable, which is destroyed before TearDown releases the database.
    std::unique_ptr<db::TQuery> Open(const std::string& sql) {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName("Results");
        q->SetSQLText(sql);
        q->Open();
        return q;
    }

    // The first column of the first row, or the message the statement fails with.
    std::string FirstValue(const std::string& sql) {
        // Opening and reading are both inside the try, so an error raised at either point becomes
        // the result. Only EDatabaseError is turned into text; another exception type leaves the
        // function and GoogleTest reports it as a failure.
        try {
            auto q = Open(sql);
            // A statement without rows gives "<no row>", which stays distinct from the "<null>" of
            // a row whose first column is NULL.
            return q->Eof() ? "<no row>" : Show(*q->Fields(0));
        } catch (const db::EDatabaseError& e) {
            return e.what();
        }
    }

    // Runs one row through FirstValue and compares without stopping the test: EXPECT_EQ records a
    // mismatch and returns, so the loops over the tables go on and one run lists every row that
    // differs.
    void Check(const Row& r) {
        std::string expected = r.expected;
        bool condition = expected == "true" || expected == "false";
        // A condition cannot be selected as a value, so it is turned into a text by CASE. A
        // condition that comes out NULL also takes the ELSE branch and shows as 'false'. The two
        // words are thereby reserved: a row expecting the text 'true' from an ordinary expression
        // would be wrapped as a condition.
        std::string sql = condition ? "SELECT CASE WHEN " + std::string(r.expr) + " THEN 'true' ELSE 'false' END FROM DUAL"
                                    : "SELECT " + std::string(r.expr) + " FROM DUAL";
        std::string got = FirstValue(sql);
        // Only the code at the start of the message is compared, as the rest of the wording may
        // differ between back ends. A result shorter than the code is no problem, because substr
        // from position 0 accepts any length.
        if (expected.rfind("ORA-", 0) == 0)
            EXPECT_EQ(got.substr(0, expected.size()), expected) << r.expr << " -- " << r.behaviour;
        else
            EXPECT_EQ(got, expected) << r.expr << " -- " << r.behaviour;
    }

    std::unique_ptr<db::TDatabase> database;
};

TEST_P(OracleResults, TextAndNumberConversions) {
    // The concatenation rows can be checked by hand: SUBSTR gives bcd, then 5, nothing for the
    // NULL, 050324 for the date and ,5 for 0.5, so bcd5050324,5. For the limit,
    // TO_CHAR(1,'FM0000') is 4 bytes, so padding of 3996 reaches exactly 4000 and 3997 goes one
    // past it.
    const Row rows[] = {
        {"'8' > 9", "false", "a text compared with a number is converted to a number"},
        {"'8' = 8", "true", "a text equal to a number once converted"},
        {"10 > '9'", "true", "the number on the left converts the text on the right"},
        {"5 IN ('5','6')", "true", "IN converts the texts of the list to the number's type"},
        {"SUBSTR('123',1,2) = 12", "true", "a text function's result converts like a literal"},
        {"2 BETWEEN '1' AND '3'", "true", "BETWEEN converts its text bounds"},
        {"'10' > '9'", "false", "two texts compare as texts"},
        {"'8,5' > 8", "true", "the text is read with the session's decimal character"},
        {"' 7 ' = 7", "true", "blanks around a number's text are allowed"},
        {"'abc' > 1", "ORA-01722", "a text that is no number cannot be compared with a number"},
        {"'8.5' = 8.5", "ORA-01722", "'.' is no decimal character in the session"},
        {"LEAST(20,'3')", "3", "LEAST compares as numbers when its first argument is a number"},
        {"GREATEST('10',9)", "9", "GREATEST compares as texts when its first argument is a text"},
        {"GREATEST(1,'x')", "ORA-01722", "GREATEST converts the others to its first argument's number"},
        {"GREATEST(2,NULL,3)", "<null>", "GREATEST of a NULL is NULL"},
        {"LEAST('b','a','c')", "a", "LEAST of texts"},
        {"DECODE('1',1,'a','b')", "a", "DECODE compares as the type of its first search value (number)"},
        {"DECODE('01',1,'a','b')", "a", "the expression is converted to a number, not compared as text"},
        {"DECODE(1,'1','a','b')", "a", "DECODE compares as the type of its first search value (text)"},
        {"DECODE('x',1,'a','b')", "ORA-01722", "DECODE's text expression must convert to the search number"},
        {"'abc' * 2", "ORA-01722", "arithmetic on a text that is no number"},
        {"'12abc' * 1", "ORA-01722", "a text with a number in front is no number"},
        {"'abc' + 1", "ORA-01722", "addition converts its text operand"},
        {"'3' * 2", "6", "arithmetic on a text that is a number"},
        {"'1,5' + 1", "2,5", "the text's decimal character is the session's"},
        {"- '2'", "-2", "the sign converts its text operand"},
        {"TO_NUMBER('0x10')", "ORA-01722", "no hexadecimal numbers"},
        {"TO_NUMBER('1e3')", "1000", "an exponent is part of a number's text"},
        {"TO_NUMBER('12.5')", "ORA-01722", "TO_NUMBER reads the session's decimal character only"},
        {"TO_NUMBER(' -12,5 ')", "-12,5", "TO_NUMBER with blanks, a sign and the session's decimal"},
        {"TO_NUMBER('1.234,56','9G999D99')", "1234,56", "TO_NUMBER with a mask of the session's characters"},
        {"TO_NUMBER('1,234.56','9,999.99')", "1234,56", "TO_NUMBER with a mask of written characters"},
        {"TO_NUMBER('12345','999')", "ORA-01722", "TO_NUMBER refuses more digits than its mask has"},
        {"TO_NUMBER('12a','999')", "ORA-01722", "TO_NUMBER with a mask refuses other characters"},
        {"'B' < 'a'", "true", "texts compare in binary order, not by the letter"},
        {"'Z' < 'É'", "true", "a letter with an accent comes after every unaccented one"},
        {"UPPER('ação ñ') || LOWER('ÇÃO')", "AÇÃO Ñção", "UPPER and LOWER know every letter"},
        // parts whose length the statement bounds, and parts it does not
        {"SUBSTR('abcdef',2,3) || 5 || NULL || TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY'),'DDMMYY') || 0.5",
         "bcd5050324,5", "|| skips NULL parts and writes numbers as TO_CHAR does"},
        {"TO_CHAR(NULL,'0000') || NULL || ''", "<null>", "|| of parts that are all NULL or empty is NULL"},
        {"LENGTH(TO_CHAR(1,'FM0000') || RPAD('x',3996,'x'))", "4000", "|| up to 4,000 bytes"},
        {"LENGTH(TO_CHAR(1,'FM0000') || RPAD('x',3997,'x'))", "ORA-01489", "|| past 4,000 bytes"},
    };
    for (const Row& r : rows)
        Check(r);
}

// Oracle converts a text compared with a date by the session's date format, and a date matched by LIKE to its
// text in that format; a column of an inline view has a type only the database knows.
TEST_P(OracleResults, DatesAgainstTexts) {
    // The text opens a parenthesis that each row closes after its own condition, making a scalar
    // subquery. The view has a single row, 5 March 2024 10:30, so the count is 1 when the
    // condition holds and 0 when it does not.
    const std::string view = "(SELECT COUNT(*) FROM (SELECT TO_DATE('05/03/2024 10:30','DD/MM/YYYY HH24:MI') AS d "
                             "FROM DUAL) x WHERE ";
    // The first view row tells the two kinds of comparison apart: as texts '05/03/2024' sorts
    // after '01/10/2024' and the count would be 1, while as dates 5 March comes before 1 October
    // and it is 0. The array holds std::string because the expressions are put together at run
    // time.
    const std::string rows[][3] = {
        {"TO_DATE('05/03/2024','DD/MM/YYYY') LIKE '05/03%'", "true", "LIKE on a date matches its session text"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') > '01/10/2023'", "true", "a date against a text in the session format"},
        {view + "x.d > '01/10/2024')", "0", "a date column against a text: compared as dates, not as texts"},
        {view + "x.d >= '05/03/2024')", "1", ">= converts the text to a date (00:00)"},
        {view + "x.d = '05/03/2024 10:30')", "1", "= converts the text to a date"},
        {view + "x.d BETWEEN '01/03/2024' AND '31/03/2024')", "1", "BETWEEN converts both texts"},
        {view + "x.d IN ('01/01/2024', '05/03/2024 10:30'))", "1", "IN converts every text of the list"},
        {view + "x.d LIKE '05/03%')", "1", "LIKE on a date column matches the date's session text"},
        {view + "x.d > '31/02/2024')", "ORA-01839", "a text in the session format of a day the month does not have"},
        {view + "x.d > '2024-03-01')", "ORA-01861", "an ISO text is no date in the session format"},
        {view + "x.d >= '5-3-2024')", "1", "the session format read with other punctuation, no leading zeros"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') > '2024-03-01'", "ORA-01861", "a date against an ISO text"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') = '5.3.2024'", "true", "a date against a text with other punctuation"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') < '05/13/2024'", "ORA-01843", "a text of a month that is none"},
        {"TO_DATE('31/02/2024')", "ORA-01839", "TO_DATE without a mask reads the session format"},
        {"TO_DATE('2024-03-05')", "ORA-01861", "TO_DATE without a mask: an ISO text is not the session format"},
        {"TO_DATE('5-3-2024 9:05')", "2024-03-05 09:05:00", "TO_DATE without a mask: punctuation and digits as Oracle"},
        {"TO_DATE('5-3-2024','DD/MM/YYYY')", "2024-03-05 00:00:00", "TO_DATE with the mask reads the same way"},
        {view + "x.d > 'abc')", "ORA-01858", "a text that is no date: the session format meets a letter"},
    };
    // The Row borrows the characters of the three strings; the array outlives the call, so the
    // pointers stay valid while Check uses them.
    for (const auto& r : rows)
        Check({r[0].c_str(), r[1].c_str(), r[2].c_str()});
}

// A table's columns against texts of any shape, literals and binds: the text converted to the column's type as
// Oracle converts it, a date in the session's date format, a number in its decimal character.
TEST_P(OracleResults, TableColumnsAgainstTexts) {
    // The table is created with each engine's own SQL, past the query component, so that only the
    // SELECT statements under test go through the dialect. Both scripts store the same single row.
    if (std::string(GetParam().name) == "Embedded") {
        // An in-memory SQLite database is visible only to the connection that made it, so the
        // table has to be created on the connection the test's queries use. The date goes in as an
        // ISO text, and the declared column type DATE is what marks it as a date.
        sqlite3_exec(db::SqliteConnection(database->Handle()),
                     "CREATE TABLE tt (d DATE, n NUMBER, s VARCHAR2(20)); "
                     "INSERT INTO tt VALUES ('2024-03-05 10:30:00', 12.5, 'abc')",
                     nullptr, nullptr, nullptr);
    } else {
        // The table is made over a separate connection, so it must be granted to PUBLIC for the
        // role of the test's session to read it. Dropping it first lets the script run again on a
        // database that already has it.
        dbtest::PgExec(dbtest::PgDatabase::ConnInfo(),
                       "DROP TABLE IF EXISTS tt; CREATE TABLE tt (d timestamp(0), n numeric, s varchar(20)); "
                       "INSERT INTO tt VALUES ('2024-03-05 10:30:00', 12.5, 'abc'); GRANT SELECT ON tt TO PUBLIC");
    }
    // With one row in the table each count is 0 or 1. The stored number 12.5 is written '12,5' in
    // the texts compared with it, and the same form comes back where COALESCE returns the column.
    // The COALESCE and NULLIF rows use columns because their types come from the table and not
    // from a literal.
    const Row rows[] = {
        {"(SELECT COUNT(*) FROM TT WHERE D > '01/10/2024')", "0", "a date column against a text in the session format"},
        {"(SELECT COUNT(*) FROM TT WHERE D > 'abc')", "ORA-01858", "a date column against a text that is no date"},
        {"(SELECT COUNT(*) FROM TT WHERE D > '2024-03-01')", "ORA-01861", "a date column against an ISO text"},
        {"(SELECT COUNT(*) FROM TT WHERE D >= '5-3-2024')", "1", "a date column against a text with other punctuation"},
        {"(SELECT COUNT(*) FROM TT WHERE D < '31/04/2024')", "ORA-01839", "a date column against a day April has not"},
        {"(SELECT COUNT(*) FROM TT T WHERE T.D BETWEEN 'x' AND '31/12/2024')", "ORA-01858",
         "BETWEEN converts each text bound for a date column"},
        {"(SELECT COUNT(*) FROM TT WHERE N = '12,5')", "1", "a number column against a text in the session's decimal"},
        {"(SELECT COUNT(*) FROM TT WHERE N IN ('1', '12,5'))", "1", "IN converts each text for a number column"},
        {"(SELECT COUNT(*) FROM TT WHERE N = 'abc')", "ORA-01722", "a number column against a text that is no number"},
        {"(SELECT COUNT(*) FROM TT WHERE S = 'abc')", "1", "a text column against a text compares texts"},
        {"(SELECT COALESCE(N,'a') FROM TT)", "ORA-00932", "COALESCE of a number column and a text"},
        {"(SELECT COALESCE('5',N) FROM TT)", "ORA-00932", "COALESCE of a text and a number column"},
        {"(SELECT COALESCE(D,'05/03/2024') FROM TT)", "ORA-00932", "COALESCE of a date column and a text"},
        {"(SELECT COALESCE(N,D) FROM TT)", "ORA-00932", "COALESCE of a number column and a date column"},
        {"(SELECT NULLIF(N,'12,5') FROM TT)", "ORA-00932", "NULLIF of a number column and a text"},
        {"(SELECT COALESCE(S,'x') FROM TT)", "abc", "COALESCE of a text column and a text"},
        {"(SELECT COALESCE(N,1) FROM TT)", "12,5", "COALESCE of a number column and a number"},
        {"(SELECT COALESCE(S,N) FROM TT)", "ORA-00932", "COALESCE of a text column and a number column"},
        {"(SELECT NULLIF(S,'abc') FROM TT)", "<null>", "NULLIF of a text column and an equal text"},
        {"(SELECT COALESCE(D,SYSDATE) FROM TT)", "2024-03-05 10:30:00", "COALESCE of a date column and a date"},
    };
    for (const Row& r : rows)
        Check(r);
    // Row has no place for a bind value, and FirstValue takes only a statement, so these cases
    // have their own struct and their own loop.
    struct Bound {
        const char *condition, *value, *expected, *behaviour;
    };
    const Bound binds[] = {
        {"D = :t", "05/03/2024 10:30", "1", "a text bind against a date column is read in the session format"},
        {"D >= :t", "05/03/2024", "1", "a text bind of the day alone reads as its midnight"},
        {"D IN (:t)", "05/03/2024 10:30", "1", "IN converts a text bind for a date column"},
        {"D = :t", "abc", "ORA-01858", "a text bind that is no date against a date column"},
        {"D >= :t", "5.3.2024", "1", "a text bind read with other punctuation, no leading zeros"},
        {"D >= :t", "2024-03-05", "ORA-01861", "a text bind of an ISO text against a date column"},
        {"D < :t", "30/02/2024", "ORA-01839", "a text bind of a day the month does not have"},
        {"N = :t", "12,5", "1", "a text bind against a number column reads the session's decimal"},
        {"S = :t", "abc", "1", "a text bind against a text column compares texts"},
    };
    for (const Bound& b : binds) {
        // A new query for each case, so no parameter value or error state passes from one to the
        // next.
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        q->SetDatabaseName("Results");
        q->SetSQLText(std::string("SELECT COUNT(*) FROM TT WHERE ") + b.condition);
        // The parameter exists only once SetSQLText has read the statement, so the order of these
        // two calls matters. The value is set as a text even against date and number columns,
        // since its conversion is what is being tested.
        q->ParamByName("t").SetAsString(b.value);
        std::string got;
        try {
            q->Open();
            got = Show(*q->Fields(0));
        } catch (const db::EDatabaseError& e) {
            got = e.what();
        }
        // One prefix comparison serves both kinds of case: an error is matched by its code, and a
        // count over a one-row table can only be 0 or 1, so the prefix "1" is as strict as
        // equality.
        EXPECT_EQ(got.substr(0, std::strlen(b.expected)), b.expected) << b.condition << " " << b.value << " -- "
                                                                       << b.behaviour;
    }
}

// Where Oracle's answer is NULL, an error, or a value of the other type, and the back ends once gave something
// else.
TEST_P(OracleResults, NullsRangesAndResultTypes) {
    // This message has no ORA code, so Check compares it in full: both back ends have to produce
    // exactly this wording.
    const char* const kNul = "CHR(0) is a NUL character, which a text in the database cannot hold";
    // 4000 digits is the longest text literal accepted (Limits shows 4001 failing with ORA-01704),
    // so the error comes from the size of the number and not from the length of the literal.
    const std::string manyDigits(4000, '9');
    // Kept in a named string because the table below stores its c_str(); a temporary would be gone
    // before the loop reads it.
    const std::string toNumber = "TO_NUMBER('" + manyDigits + "')";
    // Several rows pick values whose answer depends on the type. NVL('10',0) < '9' is true as
    // texts, because '1' sorts before '9', and would be false as numbers. In
    // INSTR('abcabcabc','bc',-1,2) the matches start at 2, 5 and 8; counted from the end the
    // second one is 5.
    const Row rows[] = {
        {"ROUND(2.5,NULL)", "<null>", "ROUND with NULL places is NULL"},
        {"TRUNC(2.567,NULL)", "<null>", "TRUNC with NULL places is NULL"},
        {"SUBSTR('abc',1,NULL)", "<null>", "SUBSTR with a NULL length is NULL"},
        {"CHR(NULL)", "<null>", "CHR of NULL is NULL"},
        {"NVL(LENGTH(CHR(NULL)),0)", "0", "CHR of NULL has no length"},
        {"CHR(65.9)", "A", "CHR drops the fraction"},
        {"NVL('10',0) < '9'", "true", "NVL's result is of its first argument's type (a text)"},
        {"NVL('3,50',0)", "3,50", "NVL of a text stays that text"},
        {"DECODE(2,1,'a',10) < '9'", "true", "DECODE's result is of its first result's type (a text)"},
        {"DECODE('2,5',2.5,'y','n')", "y", "DECODE converts the expression to its first search's number"},
        {"POWER(10,400)", "ORA-01426", "NUMBER holds no 1E400"},
        {"1e125*100", "ORA-01426", "NUMBER holds no 1E127"},
        {toNumber.c_str(), "ORA-01426", "TO_NUMBER of a number past NUMBER's range"},
        {"TO_CHAR(POWER(10,400))", "ORA-01426", "the text of a number past NUMBER's range"},
        {"SQRT(-1)", "ORA-01428", "no square root of a negative number"},
        {"POWER(-8,0.5)", "ORA-01428", "no fractional power of a negative number"},
        {"TO_CHAR(POWER(2,3))", "8", "a function of POWER's result"},
        {"TO_CHAR(SQRT(6.25),'FM0D00')", "2,50", "a function of SQRT's result"},
        {"LPAD(SIGN(-3),4,'*')", "**-1", "a function of SIGN's result"},
        {"CHR(60+5)", "A", "CHR of arithmetic"},
        {"INSTR('abcabcabc','bc',-1,2)", "5", "INSTR from the end, second occurrence"},
        {"INSTR('abcabc','c',4)", "6", "INSTR from a start"},
        {"INSTR('abcabc','c',1,3)", "0", "INSTR of an occurrence that is not there"},
        {"SUBSTR(12345,2,3)", "234", "SUBSTR of a number takes its text"},
        {"INITCAP(2.5)", "2,5", "INITCAP of a number takes its text"},
        {"LENGTH(TO_DATE('05/03/2024','DD/MM/YYYY'))", "10", "LENGTH of a date counts its session text"},
        {"SUBSTR(TO_DATE('05/03/2024','DD/MM/YYYY'),4,2)", "03", "SUBSTR of a date takes its session text"},
        {"TO_CHAR(NULL)", "<null>", "TO_CHAR of NULL"},
        {"ROUND('2,5')", "3", "ROUND of a text reads its number"},
        {"TRUNC('2,5')", "2", "TRUNC of a text reads its number"},
        {"SUM('2,5')", "2,5", "SUM of a text reads its number"},
        {"ABS('-2,5')", "2,5", "ABS of a text reads its number"},
        {"TO_DATE(TO_DATE('05/03/2024 10:30','DD/MM/YYYY HH24:MI'),'DD/MM/YYYY')", "2024-03-05 00:00:00",
         "TO_DATE of a date reads its session text"},
        {"COALESCE(1,'a')", "ORA-00932", "COALESCE takes one type: a number then a text"},
        {"COALESCE('1',1)", "ORA-00932", "COALESCE takes one type: a text then a number"},
        {"COALESCE(SYSDATE,1)", "ORA-00932", "COALESCE takes one type: a date then a number"},
        {"COALESCE(NULL,2,'a')", "ORA-00932", "COALESCE: NULL passes, the others must agree"},
        {"COALESCE(NULL,'a')", "a", "COALESCE: NULL takes any type"},
        {"NULLIF(1,'1')", "ORA-00932", "NULLIF of a number and a text"},
        {"NULLIF(SYSDATE,'05/03/2024')", "ORA-00932", "NULLIF of a date and a text"},
        {"NULLIF(1,2.5)", "1", "NULLIF of two numbers"},
        {"NVL(1,'2')", "1", "NVL converts where COALESCE refuses"},
        {"CHR(0)", kNul, "CHR(0): no text of the server holds a NUL; refused on both back ends alike"},
        {"LENGTH('a' || CHR(0.5))", kNul, "CHR of a fraction of 1 is CHR(0)"},
    };
    for (const Row& r : rows)
        Check(r);
}

// Binds: a number arrives as the decimal it shows; a NUL inside a text is refused, never cut; a text bind is
// converted as a text literal is.
TEST_P(OracleResults, Binds) {
    auto q = std::make_unique<db::TQuery>();
    q->Name = "Q";
    q->SetDatabaseName("Results");
    // The one parameter stands in two places, once compared and once returned, so a single row
    // shows both that the value equals the literal and how it is displayed.
    q->SetSQLText("SELECT CASE WHEN :p = 17.903 THEN 'y' ELSE 'n' END, :p FROM DUAL");
    // 17.903 has no exact binary form. On a back end with exact decimals the comparison with the
    // literal holds only if the bind arrives as the decimal 17.903 and not as the expansion of the
    // double.
    q->ParamByName("p").SetAsFloat(17.903);
    q->Open();
    EXPECT_EQ(dbtest::ShowRow(*q), "y|17,903");
    q->Close();
    // With the text '1,5' the four columns are: COUNT of a value that is not NULL, 1; NVL2 of the
    // same, a; 1,5 + 1 = 2,5; and n, because 2.5 is not 1,5.
    q->SetSQLText("SELECT COUNT(:t), NVL2(:t,'a','b'), :t + 1, DECODE(2.5,:t,'y','n') FROM DUAL");
    q->ParamByName("t").SetAsString("1,5");
    q->Open();
    EXPECT_EQ(dbtest::ShowRow(*q), "1|a|2,5|n");
    q->Close();
    // against a date, read in the session's date format
    q->SetSQLText("SELECT CASE WHEN TO_DATE('05/03/2024','DD/MM/YYYY') = :t THEN 'y' ELSE 'n' END FROM DUAL");
    q->ParamByName("t").SetAsString("05/03/2024");
    q->Open();
    EXPECT_EQ(dbtest::ShowRow(*q), "y");
    q->Close();
    // The statement is opened again with only the value changed, so the conversion has to be made
    // for each opening and not remembered from the first. This text stops before the year and does
    // not fit the session format.
    q->ParamByName("t").SetAsString("05-03");
    EXPECT_EQ(dbtest::Message([&] { q->Open(); }).substr(0, 9), "ORA-01861");
    q->SetSQLText("SELECT :t FROM DUAL");
    // The length is given explicitly because a std::string built from the bare literal would end
    // at the NUL and hold only "ab". The NUL is the third of the five bytes, which is the position
    // the message must name, counting from 1.
    q->ParamByName("t").SetAsString(std::string("ab\0cd", 5));
    std::string m = dbtest::Message([&] { q->Open(); });
    EXPECT_NE(m.find("Parameter 't' holds a NUL character (byte 3 of 5)"), std::string::npos) << m;
}

TEST_P(OracleResults, NumbersAsText) {
    // The half-way rows use numbers whose nearest double lies just below the half: 1.005 is stored
    // as 1.00499..., so rounding the double gives 1,00 where the decimal gives 1,01. The leading
    // blank in most results is the place of the sign, which FM removes; '999.99' of 1.5 is that
    // blank, two more for unused digits, then 1.50.
    const Row rows[] = {
        {"TO_CHAR(0.5)", ",5", "a number's text has the session's decimal and no zero before it"},
        {"TO_CHAR(-0.5)", "-,5", "the same for a negative number"},
        {"'n' || 2.5", "n2,5", "concatenation converts a number as TO_CHAR does"},
        {"TO_CHAR(1e20)", "100000000000000000000", "a large whole number is written out whole"},
        {"TO_CHAR(1.5e-7)", ",00000015", "a small number is written out whole"},
        {"TO_CHAR(1.5,'FM999.99')", "1.5", "FM drops the fraction's trailing zeros of 9 places"},
        {"TO_CHAR(1,'FM999.99')", "1.", "FM keeps the decimal point when the fraction is all zeros"},
        {"TO_CHAR(1.5,'FM990.00')", "1.50", "FM keeps the zeros of 0 places"},
        {"TO_CHAR(1.5,'999.99')", "   1.50", "without FM the fraction is padded with zeros"},
        {"TO_CHAR(1500,'00000')", " 01500", "a whole number keeps its zeros under a mask of zeros"},
        {"TO_CHAR(-120,'FM9999')", "-120", "a negative whole number with FM"},
        {"TO_CHAR(100000000000000,'FM999999999999999')", "100000000000000", "a whole number of 15 digits"},
        {"TO_CHAR(1.005,'0D00')", " 1,01", "half-way values round on the decimal, away from zero"},
        {"TO_CHAR(0.285,'0D00')", " 0,29", "half-way values round on the decimal (0.285)"},
        {"TO_CHAR(-2.675,'0D00')", "-2,68", "half-way negative values round away from zero"},
        {"TO_CHAR(9.995,'00D00')", " 10,00", "rounding carries into the integer part"},
        {"TO_CHAR(1234.5,'9G999D99')", " 1.234,50", "G and D are the session's group and decimal characters"},
        {"TO_CHAR(1234.5,'9,999.99')", " 1,234.50", "',' and '.' are written as they are"},
        {"TO_CHAR(1234.5,'9.999,99')", "ORA-01481", "a group separator right of the decimal is refused"},
        {"TO_CHAR(1234.5,'9G999.99')", "ORA-01481", "the session's characters mixed with written ones"},
        {"TO_CHAR(1,'99D99D9')", "ORA-01481", "two decimal characters are refused"},
        {"TO_CHAR(1,',999')", "ORA-01481", "a mask cannot begin with a group separator"},
        {"ROUND(1.005, 2)", "1,01", "ROUND of a number rounds the decimal value"},
    };
    for (const Row& r : rows)
        Check(r);
}

TEST_P(OracleResults, Dates) {
    // A fixed time, 16 March 2024 14:30, makes the rows that depend on the current date
    // repeatable. It has to be set before the first row runs, and TearDown takes it away again.
    db::SetServerClock([] { return rtl::EncodeDateTime(2024, 3, 16, 14, 30, 0, 0); });
    // What the fixed clock decides: ROUND(SYSDATE,'DD') goes up to the 17th because 14:30 is past
    // noon; a mask without a month gives 1 March, so '2020' reads as 2020-03-01; and a mask of the
    // time only also takes the year, giving 2024-03-01 10:30. With RR in 2024, 99 falls in the
    // previous century and 24 in the current one.
    const Row rows[] = {
        {"ROUND(TO_DATE('16/03/2024','DD/MM/YYYY'),'MM')", "2024-04-01 00:00:00", "ROUND to the month goes up on the 16th"},
        {"ROUND(TO_DATE('15/03/2024 23:59','DD/MM/YYYY HH24:MI'),'MON')", "2024-03-01 00:00:00",
         "ROUND to the month stays before the 16th"},
        {"ROUND(TO_DATE('16/12/2024','DD/MM/YYYY'),'MONTH')", "2025-01-01 00:00:00", "ROUND to the month into the next year"},
        {"ROUND(TO_DATE('01/07/2024','DD/MM/YYYY'),'YYYY')", "2025-01-01 00:00:00", "ROUND to the year goes up in July"},
        {"ROUND(TO_DATE('30/06/2024','DD/MM/YYYY'),'YEAR')", "2024-01-01 00:00:00", "ROUND to the year stays before July"},
        {"ROUND(TO_DATE('05/03/2024 12:00','DD/MM/YYYY HH24:MI'))", "2024-03-06 00:00:00", "ROUND to the day goes up at noon"},
        {"ROUND(SYSDATE,'DD')", "2024-03-17 00:00:00", "ROUND of SYSDATE with a format"},
        {"TRUNC(TO_DATE('16/03/2024 10:00','DD/MM/YYYY HH24:MI'),'MM')", "2024-03-01 00:00:00", "TRUNC to the month"},
        {"TRUNC(TO_DATE('16/03/2024','DD/MM/YYYY'),'Y')", "2024-01-01 00:00:00", "TRUNC to the year"},
        {"TRUNC(TO_DATE('16/03/2024','DD/MM/YYYY'),'XX')", "ORA-01899", "a format the dialect does not have"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY HH24:MI')", "2024-03-05 00:00:00", "text shorter than its mask: 00:00"},
        {"TO_DATE('31/02/2024','DD/MM/YYYY')", "ORA-01839", "a day the month does not have"},
        {"TO_DATE('32/01/2024','DD/MM/YYYY')", "ORA-01847", "a day past any month's last"},
        {"GREATEST(TO_DATE('05/03/2024','DD/MM/YYYY'), TO_DATE('04/03/2024','DD/MM/YYYY'))", "2024-03-05 00:00:00",
         "GREATEST of dates"},
        {"LEAST(SYSDATE, NULL)", "<null>", "LEAST of a date and NULL is NULL"},
        {"SYSDATE", "2024-03-16 14:30:00", "SYSDATE is the database's clock"},
        {"TO_CHAR(SYSDATE, 'HH:MI AM')", "02:30 PM", "12-hour clock"},
        {"TO_CHAR(TO_DATE('05/02/2024','DD/MM/YYYY'),'DD-MON-YY')", "05-FEV-24", "month abbreviations of the session"},
        {"TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY'),'FMDay, DD \"de\" Month')", "Terça-feira, 5 de Março",
         "names of days and months of the session, capitalised as the mask"},
        {"TO_DATE('05-FEV-2024','DD-MON-YYYY')", "2024-02-05 00:00:00", "TO_DATE reads the session's month names"},
        {"TO_CHAR(SYSDATE, 'DD/MM/YYYY XX')", "ORA-01821", "a date mask with an element Oracle does not know"},
        {"TO_DATE('05/03/99','DD/MM/YY')", "2099-03-05 00:00:00", "YY reads two digits in the current century"},
        {"TO_DATE('05/03/99','DD/MM/RR')", "1999-03-05 00:00:00", "RR reads two digits in the nearest century"},
        {"TO_DATE('05/03/24','DD/MM/RR')", "2024-03-05 00:00:00", "RR: a year near the current one stays in its century"},
        {"TO_DATE('2020','YYYY')", "2020-03-01 00:00:00", "a mask without the month: day 1 of the current month"},
        {"TO_DATE('10:30','HH24:MI')", "2024-03-01 10:30:00", "a mask of the time only: day 1 of the current month"},
        {"TO_DATE('05/05/2024','DD/DD/YYYY')", "ORA-01810", "a format code given twice"},
        {"TO_DATE('05/03/2024 10','DD/MM/YYYY HH24 HH')", "ORA-01810", "the hour given twice, in two forms"},
    };
    for (const Row& r : rows)
        Check(r);
}

// NUMBER in arithmetic: an exact decimal where the back end stores one, a binary double on the embedded file.
// A statement reads a constant mask once for all its rows: each row still gets its own mask where the mask is a
// column (one that changes, repeats or is NULL), and a constant mask's call over many rows gives every row's value.
TEST_P(OracleResults, MasksThatChangeFromRowToRow) {
    struct MaskRow {
        // The first six members build the row's SELECT; the next four are what the query's columns
        // must show, in column order.
        const char *date, *dateMask, *number, *numberMask, *text, *textMask;
        const char *dateText, *numberText, *read, *sameDateMask;
    };
    // The order of the rows matters. The masks change from the first row to the second, are NULL
    // in the third, change again in the fourth, and in the fifth return to those of the first. A
    // mask carried over from an earlier row, or a NULL one treated as unchanged, would show up as
    // a wrong text.
    const MaskRow rows[] = {
        {"05/03/2024 06:07:08", "DD/MM/YYYY", "7", "0000", "05/03/2024", "DD/MM/YYYY", //
         "05/03/2024", " 0007", "2024-03-05 00:00:00", "05/03/2024"},
        {"31/12/1999 23:59:00", "YYYY-MM-DD HH24:MI", "-12", "999999", "12/31/1999", "MM/DD/YYYY", //
         "1999-12-31 23:59", "    -12", "1999-12-31 00:00:00", "31/12/1999"},
        {"01/01/2000 00:00:00", "", "1234,5", "", "01/02/2000", "", //
         "<null>", "<null>", "<null>", "01/01/2000"},
        {"05/03/2024 00:00:00", "FMDD \"de\" Month", "1234,5", "FM9G999D00", "5/3/24", "DD/MM/YY", //
         "5 de Março", "1.234,50", "2024-03-05 00:00:00", "05/03/2024"},
        {"29/02/2024 13:05:09", "DD/MM/YYYY", "7", "0000", "29/02/2024", "DD/MM/YYYY", //
         "29/02/2024", " 0007", "2024-02-29 00:00:00", "29/02/2024"},
    };
    // An empty entry becomes the keyword NULL without quotes, so the mask column is NULL in that
    // row; the three conversions by that row's masks are then expected to be NULL as well.
    auto text = [](const char* s) { return *s ? "'" + std::string(s) + "'" : std::string("NULL"); };
    std::string from;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const MaskRow& r = rows[i];
        // Each table row becomes one SELECT, with k holding its position. The number is written as
        // a text with the session's decimal comma and converted by TO_NUMBER, so the column n is a
        // number and not a text.
        from += (i ? " UNION ALL " : "") + std::string("SELECT ") + std::to_string(i) + " k, TO_DATE('" + r.date +
                "','DD/MM/YYYY HH24:MI:SS') d, " + text(r.dateMask) + " dm, TO_NUMBER('" + r.number + "') n, " +
                text(r.numberMask) + " nm, '" + r.text + "' t, " + text(r.textMask) + " tm FROM DUAL";
    }
    // The first three calls take their mask from a column and the fourth has a constant one, so
    // both kinds work side by side on the same rows. UNION ALL promises no order, so ORDER BY k is
    // what lets the loop below pair result rows with table rows.
    auto q = Open("SELECT TO_CHAR(d, dm), TO_CHAR(n, nm), TO_DATE(t, tm), TO_CHAR(d, 'DD/MM/YYYY') FROM (" + from +
                  ") x ORDER BY k");
    for (const MaskRow& r : rows) {
        // ASSERT and not EXPECT: with a row missing there are no fields to compare, so the test
        // stops here.
        ASSERT_FALSE(q->Eof()) << "rows missing from " << r.date;
        EXPECT_EQ(Show(*q->Fields(0)), r.dateText) << r.dateMask;
        EXPECT_EQ(Show(*q->Fields(1)), r.numberText) << r.numberMask;
        EXPECT_EQ(Show(*q->Fields(2)), r.read) << r.text << " " << r.textMask;
        EXPECT_EQ(Show(*q->Fields(3)), r.sameDateMask) << r.date;
        q->Next();
    }
    // Rows beyond those expected would go unnoticed by the loop, which counts table rows and not
    // result rows.
    EXPECT_TRUE(q->Eof());
}

// A constant mask's call over many rows that come back to the same dates, more of them than it keeps the texts of,
// each date in any order: every row gets its own date's text, from each of the statement's masks.
TEST_P(OracleResults, ConstantMasksOverDatesThatRepeat) {
    struct Date {
        int y, mo, d, h, mi;
    };
    std::vector<Date> dates;
    for (int i = 0; i < 150; ++i) {
        // 37 and 97 share no factor, so the first 97 values of i visit each k once in scattered
        // order, and the remaining 53 repeat the earliest ones exactly 97 rows later.
        const int k = i * 37 % 97; // 97 dates, most of them twice, far apart
        // Days stay within 1 to 28, so every month accepts them. For i = 1, k is 37 and the date
        // is 10/02/2000 23:22. Values of k that lie 84 apart share day and hour and differ only in
        // the minute: k = 0 gives 01/01/1999 00:00 and k = 84 gives 01/01/1999 00:44, so a text
        // remembered by day alone would be wrong.
        dates.push_back({1999 + k % 3, 1 + k % 12, 1 + k % 28, k % 2 ? 23 : 0, k % 5 * 11});
    }
    // Two digits with a leading zero, for values from 0 to 99 only; the year is written with
    // to_string instead.
    auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
    std::string from;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const Date& t = dates[i];
        from += (i ? " UNION ALL " : "") + std::string("SELECT ") + std::to_string(i) + " k, TO_DATE('" + two(t.d) +
                "/" + two(t.mo) + "/" + std::to_string(t.y) + " " + two(t.h) + ":" + two(t.mi) +
                "','DD/MM/YYYY HH24:MI') d FROM DUAL";
    }
    // Three constant masks read the same column, so for each date the statement has three
    // different texts to keep apart.
    auto q = Open("SELECT TO_CHAR(d, 'DD/MM/YYYY'), TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS'), TO_CHAR(d, 'HH24.MI') FROM (" +
                  from + ") x ORDER BY k");
    for (const Date& t : dates) {
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->Fields(0)->AsString(), two(t.d) + "/" + two(t.mo) + "/" + std::to_string(t.y));
        // The expected texts are put together from the numbers in C++ and not by another query, so
        // they do not depend on the code under test. The seconds are always 00 because the source
        // mask stops at the minutes.
        EXPECT_EQ(q->Fields(1)->AsString(), std::to_string(t.y) + "-" + two(t.mo) + "-" + two(t.d) + " " + two(t.h) +
                                                ":" + two(t.mi) + ":00");
        EXPECT_EQ(q->Fields(2)->AsString(), two(t.h) + "." + two(t.mi));
        q->Next();
    }
    EXPECT_TRUE(q->Eof());
}

TEST_P(OracleResults, DecimalArithmetic) {
    bool exact = GetParam().exactDecimals;
    // As doubles, 0.1 + 0.2 is 0.30000000000000004, which is also why the comparison with 0.3
    // below fails there. Both texts lack the zero before the decimal comma, as TO_CHAR writes them
    // on either back end.
    EXPECT_EQ(FirstValue("SELECT TO_CHAR(0.1 + 0.2) FROM DUAL"), exact ? ",3" : ",30000000000000004");
    EXPECT_EQ(FirstValue("SELECT CASE WHEN 0.1 + 0.2 = 0.3 THEN 'equal' ELSE 'not equal' END FROM DUAL"),
              exact ? "equal" : "not equal");
    // a division to NUMBER's 40 significant digits
    EXPECT_EQ(FirstValue("SELECT TO_CHAR(1/3) FROM DUAL"), exact ? "," + std::string(40, '3') : ",3333333333333333");
}

// Field types come from the statement: a text that looks like a date stays a text, a date stays a date even when
// every row is NULL.
TEST_P(OracleResults, FieldTypesFromTheStatement) {
    // The literal has 20 characters and SUBSTR keeps 19, leaving a text shaped exactly like a
    // stored date and time. A type guessed from the value would take this column, the TO_CHAR
    // result and the literal for dates.
    auto q = Open("SELECT SUBSTR('2024-03-05 10:00:00x',1,19), TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY'),"
                  "'YYYY-MM-DD'), '2024-03-05' AS lit, TO_DATE(NULL) AS nothing, "
                  "TO_DATE('05/03/2024','DD/MM/YYYY') AS d FROM DUAL");
    EXPECT_EQ(q->Fields(0)->DataType(), db::ftString);
    EXPECT_EQ(q->Fields(0)->AsString(), "2024-03-05 10:00:00");
    EXPECT_EQ(q->Fields(1)->DataType(), db::ftString);
    EXPECT_EQ(q->Fields(1)->AsString(), "2024-03-05");
    EXPECT_EQ(q->Fields(2)->DataType(), db::ftString);
    // The only row is NULL here, so no value could tell the type; it has to come from TO_DATE in
    // the statement.
    EXPECT_EQ(q->Fields(3)->DataType(), db::ftDateTime);
    EXPECT_EQ(q->Fields(4)->DataType(), db::ftDateTime);
}

// An unaliased expression is named after its text, cut at 30 bytes but never inside a character.
TEST_P(OracleResults, ExpressionNameCutOnACharacter) {
    // The quote and 28 letters fill 29 bytes, and in UTF-8 'ç' needs two more. Cutting at exactly
    // 30 would keep half of it.
    std::string text = "'" + std::string(28, 'a') + "ção'"; // 'ç' takes the 30th and 31st bytes
    auto q = Open("SELECT " + text + " FROM DUAL");
    // The name therefore ends at 29 bytes, before the 'ç', and is in upper case like other names
    // without quotes.
    EXPECT_EQ(q->Fields(0)->FieldName(), "'" + std::string(28, 'A'));
}

// Oracle's limits, counted as the statement is read: one past each fails with Oracle's message, the limit itself
// passes.
TEST_P(OracleResults, Limits) {
    // Builds a statement around n numbered items, from prefix + "0" up to prefix + (n - 1),
    // separated by commas. Numbering from 0 means the last of 1000 items is 999.
    auto list = [](const std::string& head, const std::string& prefix, int n, const std::string& tail) {
        std::string s = head;
        for (int i = 0; i < n; ++i)
            s += (i ? ", " : "") + prefix + std::to_string(i);
        return s + tail;
    };
    struct Case {
        std::string sql, expected;
    };
    // The passing cases also show that the whole list was used: 999 is the last of the 1000 items
    // of the IN list, and 126 is the last and greatest of the 127 arguments. In the column limit
    // case the first of the 1000 columns is 0.
    const Case cases[] = {
        {"SELECT LENGTH('" + std::string(4000, 'x') + "') FROM DUAL", "4000"},
        {"SELECT LENGTH('" + std::string(4001, 'x') + "') FROM DUAL", "ORA-01704"},
        {list("SELECT COUNT(*) FROM DUAL WHERE 999 IN (", "", 1000, ")"), "1"},
        {list("SELECT COUNT(*) FROM DUAL WHERE 999 IN (", "", 1001, ")"), "ORA-01795"},
        {list("SELECT ", "", 1000, " FROM DUAL"), "0"},
        {list("SELECT ", "", 1001, " FROM DUAL"), "ORA-01792"},
        {list("SELECT GREATEST(", "", 127, ") FROM DUAL"), "126"},
        {list("SELECT GREATEST(", "", 128, ") FROM DUAL"), "ORA-00939"},
    };
    for (const Case& c : cases) {
        std::string got = FirstValue(c.sql);
        // The statements run to thousands of characters, so a failure prints only the first 60,
        // enough to tell which limit it was.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.sql.substr(0, 60);
    }
    // bind names: the query component stops counting past SQLite's limit, and the statement then fails
    auto q = std::make_unique<db::TQuery>();
    q->Name = "Q";
    q->SetDatabaseName("Results");
    // Builds 40,000 different names, :p0 to :p39999; repeating one name would not do, since it
    // would count as a single parameter.
    std::string binds = "SELECT :p0";
    for (int i = 1; i < 40000; ++i)
        binds += " || :p" + std::to_string(i);
    q->SetSQLText(binds + " FROM DUAL");
    // No parameters at all are listed, not a partial list, and setting the text raises no error;
    // the refusal comes from Open below.
    EXPECT_EQ(q->Params().Count(), 0);
    try {
        q->Open();
        // Without this line the test would pass silently if the statement opened, because the
        // checks sit only in the handler.
        ADD_FAILURE() << "opened";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Too many bind variables"), std::string::npos) << e.what();
    }
}

// Oracle orders text by its bytes: a server database that sorts text by a language's rules is refused when the
// dialect is set up there, saying what it needs.
TEST(ServerDatabase, TextSortedByALanguageIsRefused) {
    // A plain TEST outside the fixture: it concerns the server alone and needs a database of its
    // own, created with the administrator's connection.
    const std::string admin = dbtest::PgAdmin();
    if (admin.empty()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    // The process number keeps test runs going on at the same time from using each other's
    // database.
    const std::string name = "torva_test_icu_" + std::to_string(getpid());
    dbtest::PgExec(admin, "DROP DATABASE IF EXISTS " + name);
    // PostgreSQL accepts a locale different from the template's only when copying template0.
    // Creating and dropping are separate calls because neither statement may run inside a
    // transaction block.
    dbtest::PgExec(admin, "CREATE DATABASE " + name + " LOCALE_PROVIDER icu ICU_LOCALE 'en' TEMPLATE template0");
    {
        // The inner block ends the life of this object before the database is dropped, since
        // PostgreSQL refuses to drop a database that still has sessions.
        db::TDatabase d;
        d.SetDatabaseName("Icu");
        // The server name is itself a connection string, the administrator's with the new
        // database's dbname added, so its value contains further '=' signs; the parameters are
        // separated by line ends.
        d.SetParamsText("SERVER NAME=" + admin + " dbname=" + name + "\r\nUSER NAME=tester\r\n");
        try {
            d.Open();
            ADD_FAILURE() << "opened";
        } catch (const db::EDatabaseError& e) {
            // Two separate searches, one for the collation found and one for what is needed, leave
            // the words between them free to change.
            EXPECT_NE(std::string(e.what()).find("sorts text by the collation 'ICU en'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("needs binary order"), std::string::npos) << e.what();
        }
    }
    // FORCE ends any session still connected to the database, so a connection that lingers after
    // the block does not leave the database behind.
    dbtest::PgExec(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

// The source of the suite's parameters: an entry added here runs every TEST_P above on one more
// back end. A new entry also needs a branch in TableColumnsAgainstTexts if neither of its two
// scripts suits it.
const Backend kBackends[] = {
    {"Embedded",
     [](db::TDatabase& d) {
         // SQLite makes a new, empty database for each connection to :memory:, so no test sees the
         // tables of another and nothing needs cleaning up.
         d.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
         return true;
     },
     false},
    {"Server",
     [](db::TDatabase& d) {
         const std::string& server = dbtest::PgDatabase::ConnInfo();
         // An empty connection string means that there is no test server, and SetUp turns this
         // false into a skipped test.
         if (server.empty()) return false;
         d.SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
         return true;
     },
     true},
};

// The last argument names each instance after its back end, as in
// Backends/OracleResults.Binds/Embedded, where the default would be an index. GoogleTest requires
// these names to be unique and made only of letters, digits and underscores, which limits what
// Backend::name may hold.
INSTANTIATE_TEST_SUITE_P(Backends, OracleResults, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
