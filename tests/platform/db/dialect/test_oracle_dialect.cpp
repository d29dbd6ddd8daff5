// The Oracle dialect on SQLite: each construct run on a small fixture, checked against Oracle's result.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/engine/StatementLog.h"

#include <functional>

using dbtest::DbFixture;

namespace {

struct ScalarCase {
    const char* expr;
    const char* expected;
};

// s n times over
std::string Repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

class OracleDialect : public DbFixture {
protected:
    // The first row of a query, or the message it fails with.
    std::string FirstRowOrMessage(const std::string& sql) {
        try {
            auto rows = Rows(sql);
            return rows.empty() ? "<no row>" : rows[0];
        } catch (const db::EDatabaseError& e) {
            return e.what();
        }
    }
};

TEST_F(OracleDialect, ScalarExpressions) {
    db::SetServerClock([] { return rtl::EncodeDateTime(2024, 3, 5, 14, 30, 0, 0); });
    const ScalarCase cases[] = {
        // NULL handling
        {"DECODE(NULL, NULL, 'n', 'x')", "n"},
        {"DECODE(2, 1, 'a', 2, 'b', 'z')", "b"},
        {"DECODE(3, 1, 'a')", "<null>"},
        {"decode('', '', '-', 'x')", "-"},
        {"NVL(NULL, 'x')", "x"},
        {"NVL('', 'x')", "x"},
        {"'a' || NULL || 'b'", "ab"},
        {"NULL || ''", "<null>"},
        {"'a' || ''", "a"},
        {"NVL('', NULL)", "<null>"},
        {"DECODE(NULL, 1, 'a', 'z')", "z"},
        {"DECODE('', NULL, 'n', 'x')", "n"},
        {"'n' || 5 || 2.5", "n52,5"},
        {"CASE WHEN '' IS NULL THEN 'null' ELSE 'text' END", "null"},
        // number masks: the sign takes a blank
        {"TO_CHAR(1,'09')", " 01"},
        {"TO_CHAR(12,'09')", " 12"},
        {"TO_CHAR(-3,'09')", "-03"},
        {"TO_CHAR(5,'0000')", " 0005"},
        {"trim(to_char(NVL(NULL, 42),'0000'))", "0042"},
        {"TO_CHAR(123,'999999')", "    123"},
        {"TO_CHAR(1234567,'999999')", "#######"},
        {"TO_CHAR(0,'999')", "   0"},
        {"TO_CHAR(0,'909')", "  00"},
        {"TO_CHAR(0,'FM9999')", "0"},
        {"TO_CHAR('123','999999')", "    123"},
        {"TO_CHAR(NULL,'09')", "<null>"},
        // dates
        {"TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY'),'DDMMYY')", "050324"},
        {"TO_CHAR(TO_DATE('2024-03-05 07:08:09','YYYY-MM-DD HH24:MI:SS'),'DD/MM/YYYY HH24:MI:SS')",
         "05/03/2024 07:08:09"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') + 0.99999", "2024-03-05 23:59:59"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') - 1", "2024-03-04 00:00:00"},
        {"TO_DATE('05/03/2024','DD/MM/YYYY') - TO_DATE('01/03/2024','DD/MM/YYYY')", "4"},
        {"TRUNC(TO_DATE('05/03/2024 13:45','DD/MM/YYYY HH24:MI'))", "2024-03-05 00:00:00"},
        {"TO_DATE('29/02/2024')", "2024-02-29 00:00:00"},
        {"SYSDATE", "2024-03-05 14:30:00"},
        {"TRUNC(SYSDATE) + 1", "2024-03-06 00:00:00"},
        {"TO_CHAR(SYSDATE, 'HH24:MI')", "14:30"},
        {"'dia ' || TO_DATE('05/03/2024','DD/MM/YYYY')", "dia 05/03/2024"},
        {"to_char(to_date('05/03/2024', 'dd/mm/yyyy'),'dd/mm/yyyy')", "05/03/2024"},
        {"TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY') + 1, 'DDMMYY')", "060324"},
        // text functions
        {"SUBSTR('abcdef', 0, 2)", "ab"},
        {"SUBSTR('abcdef', -3)", "def"},
        {"SUBSTR('abc', 5)", "<null>"},
        {"SUBSTR('abc', 2, 0)", "<null>"},
        {"SUBSTR('ação', 2, 2)", "çã"},
        {"LTRIM('  x ')", "x "},
        {"TRIM('   ')", "<null>"},
        {"LENGTH('ação')", "4"},
        {"LENGTH('')", "<null>"},
        {"UPPER('ação ñ')", "AÇÃO Ñ"},
        {"LOWER('ÇÃO')", "ção"},
        {"ROUND(2.5)", "3"},
        {"ROUND(-2.5)", "-3"},
        {"ROUND(1.2345, 2)", "1,23"},
        {"ROUND(2.675, 2)", "2,68"},
        {"TO_NUMBER('12,5') * 2", "25"},
        {"7 / 2", "3,5"},
        {"USER", "TESTER"},
        {"TORVA.PKG_TORVA.GET_EMPRESA", "7"},
        {"TORVA.PKG_TORVA.Get_Empresa()", "7"},
        {"(SELECT COUNT(*) FROM TORVA_VEN.PEDIDO)", "4"},
        // case-sensitive LIKE
        {"CASE WHEN '*bde*X' LIKE '*BDE*%' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN '*BDE*X' LIKE '*BDE*%' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'ção' LIKE 'ÇÃO' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'X*BDE*' LIKE '*BDE*%' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'a_c' LIKE 'a_c' AND 'abc' LIKE 'a_c' THEN 1 ELSE 0 END", "1"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Scalar(c.expr), c.expected) << c.expr;
        } catch (const db::EDatabaseError& e) {
            ADD_FAILURE() << c.expr << ": " << e.what();
        }
    }
}

TEST_F(OracleDialect, BadValuesFailWithOracleMessages) {
    const ScalarCase cases[] = {
        {"TO_NUMBER('x1')", "ORA-01722"},
        {"TO_DATE('31/02/2024','DD/MM/YYYY')", "ORA-01839"},
        {"TO_DATE('05/13/2024','DD/MM/YYYY')", "ORA-01843"},
        {"1 / 0", "ORA-01476"},
    };
    for (const auto& c : cases) {
        try {
            Scalar(c.expr);
            ADD_FAILURE() << c.expr << " did not fail";
        } catch (const db::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.expr << ": " << e.what();
        }
    }
}

// Arguments far out of range: Oracle's result where it has one (texts cut to its longest text), else its error.
TEST_F(OracleDialect, FunctionArgumentsOutOfRange) {
    db::SetServerClock([] { return rtl::EncodeDateTime(2024, 3, 5, 14, 30, 0, 0); });
    struct Case {
        std::string expr, expected; // the result, or the start of the message
    };
    const Case cases[] = {
        // padding stops at 4000 bytes, keeping the first ones; never half a character
        {"LENGTH(LPAD('x', 100000000))", "4000"},
        {"LENGTH(TRIM(LPAD('x', 5000)))", "<null>"},
        {"SUBSTR(RPAD('x', 1e125, 'ab'), 1, 5)", "xabab"},
        {"LENGTH(RPAD('x', 1e125, 'ab'))", "4000"},
        {"LENGTH(LPAD('ç', 5000, 'ç'))", "2000"},
        {"LPAD('x', -1e125)", "<null>"},
        {"LPAD('abc', 2.9)", "ab"},
        {"RPAD('a', 3, 'xy')", "axy"},
        {"REPLACE(RPAD('a', 4000, 'a'), 'a', 'bb')", "ORA-01489"},
        {"LENGTH(REPLACE(RPAD('a', 2000, 'a'), 'a', 'bb'))", "4000"},
        // no other text grows past them either
        {"RPAD('x', 4000, 'x') || RPAD('x', 4000, 'x')", "ORA-01489"},
        {"LENGTH(RPAD('x', 3999, 'x') || 'y' || NULL)", "4000"},
        {"TO_CHAR(SYSDATE, RPAD('MONTH', 4000, 'MONTH'))", "ORA-01489"},
        {"LENGTH(TO_CHAR(SYSDATE, RPAD('YYYY', 4000, 'YYYY')))", "4000"},
        // text positions beyond the text
        {"SUBSTR('abc', 1e19, -1e19)", "<null>"},
        {"SUBSTR('abc', -1e19)", "<null>"},
        {"SUBSTR('abc', 2, 1e19)", "bc"},
        {"SUBSTR('abc', -2, 1e125)", "bc"},
        {"INSTR('abcb', 'b', 1e19)", "0"},
        {"INSTR('abcb', 'b', -1e19)", "0"},
        {"INSTR('abcb', 'b', 1, 1e19)", "0"},
        {"INSTR('abcb', 'b', -1, 2)", "2"},
        {"INSTR('abcb', 'b', 1, 0)", "ORA-01428: argument '0' is out of range"},
        // dates stay within the years 1 to 9999
        {"SYSDATE + 1e125", "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"SYSDATE - 1e18", "ORA-01841"},
        {"TO_DATE('31/12/9999','DD/MM/YYYY') + 0.5", "9999-12-31 12:00:00"},
        {"TO_DATE('31/12/9999','DD/MM/YYYY') + 1", "ORA-01841"},
        {"TO_DATE('01/01/0001','DD/MM/YYYY') - 1", "ORA-01841"},
        {"TO_DATE('01/01/0000','DD/MM/YYYY')", "ORA-01841"},
        {"ROUND(TO_DATE('31/12/9999 23:00','DD/MM/YYYY HH24:MI'))", "ORA-01841"},
        {"ADD_MONTHS(SYSDATE, 1e12)", "ORA-01841"},
        {"ADD_MONTHS(SYSDATE, -1e12)", "ORA-01841"},
        {"ADD_MONTHS(TO_DATE('31/01/2024','DD/MM/YYYY'), -24289)", "ORA-01841"},
        {"ADD_MONTHS(TO_DATE('31/01/2024','DD/MM/YYYY'), -3.7)", "2023-10-31 00:00:00"},
        {"ADD_MONTHS(TO_DATE('15/12/9999','DD/MM/YYYY'), -119987)", "0001-01-15 00:00:00"},
        // digits beyond a number's
        {"TRUNC(1.5, -1e10)", "0"},
        {"ROUND(1.5, 1e10)", "1,5"},
        {"TRUNC(1.5, 400)", "1,5"},
        {"ROUND(1e125, -400)", "0"},
        {"ROUND(1e125, -124)", "1E125"},
        {"ROUND(1e300, -300)", "ORA-01426: numeric overflow"}, // past NUMBER's range already as a literal
        {"ROUND(-123.456, -1)", "-120"},
        {"MOD(1e125, 7) >= 0", "1"},
        {"MOD(-7, 3)", "-1"},
        {"1e308 / 1e-308", "ORA-01426: numeric overflow"},
        // number masks of any width
        {"TO_CHAR(1e125, '999')", "####"},
        {"TO_CHAR(1e125, 'FM' || RPAD('9', 400, '9'))", "1" + std::string(125, '0')},
        {"TO_CHAR(0.1, '0.' || RPAD('0', 30, '0'))", " 0.1" + std::string(29, '0')},
        {"TO_CHAR(-2.5, '0D' || RPAD('0', 30, '0'))", "-2,5" + std::string(29, '0')},
        {"LENGTH(TO_CHAR(5, RPAD('0', 3000, '0')))", "3001"},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = Scalar(c.expr);
        } catch (const db::EDatabaseError& e) {
            got = e.what();
        }
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.expr << ": " << got.substr(0, 200);
    }
}

TEST_F(OracleDialect, UntranslatableStatementsNameConstructAndPosition) {
    const ScalarCase cases[] = {
        {"SELECT 1 FROM DUAL\nCONNECT BY LEVEL < 3", "'CONNECT BY' at line 2, column 1"},
        {"SELECT ROWNUM FROM DUAL", "'ROWNUM' at line 1, column 8"},
        {"SELECT 1 FROM DUAL FOR UPDATE", "'FOR UPDATE'"},
        {"SELECT 'x FROM DUAL", "Unterminated string literal at line 1, column 8"},
        {"SELECT A.X FROM TORVA_VEN.PEDIDO A, TORVA_FIN.CLIENTE B WHERE A.X(+) = B.Y(+)", "ORA-01468"},
        {"MERGE INTO X USING Y", "'MERGE'"},
    };
    for (const auto& c : cases) {
        try {
            db::TranslateOracle(c.expr);
            ADD_FAILURE() << c.expr << " translated";
        } catch (const db::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.expr << ": " << e.what();
        }
    }
    // malformed texts fail with a message, never anything worse
    const std::string malformed[] = {"SELECT",
                                     "SELECT FROM DUAL",
                                     "SELECT 1 FROM",
                                     "SELECT 1 FROM DUAL WHERE",
                                     "SELECT 1 FROM DUAL; DELETE TORVA_VEN.PEDIDO",
                                     "BEGIN",
                                     "BEGIN TORVA.X",
                                     "SET ROLE",
                                     "\"\"",
                                     "SELECT A(+) FROM DUAL",
                                     "SELECT DECODE(1) FROM DUAL",
                                     "SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')') + " FROM DUAL",
                                     [] {
                                         std::string s = "SELECT 1 FROM DUAL WHERE ";
                                         for (int i = 0; i < 3000; ++i)
                                             s += "- ";
                                         return s + "1 = 1";
                                     }()};
    for (const auto& m : malformed)
        EXPECT_THROW(db::TranslateOracle(m), db::EDatabaseError) << m.substr(0, 60);

    // SQLite's fallback that reads an unknown "identifier" as a string is off
    EXPECT_THROW(Rows("SELECT \"abc\" FROM DUAL"), db::EDatabaseError);
}

// Very long chains and deep nesting: each statement runs, or fails with a message; never exhausts the stack.
TEST_F(OracleDialect, LongChainsAndDeepNestingRunOrFailWithAMessage) {
    const int many = 100000, some = 20000;
    struct Case {
        std::string sql;
        std::string expected; // the result, or a part of the message
    };
    const Case cases[] = {
        // AND, OR and || chains are flat: as long as SQLite takes them
        {"SELECT 1 FROM DUAL WHERE 1=1" + Repeat(" AND 1=1", 400), "1"},
        {"SELECT 1 FROM DUAL WHERE 1=0" + Repeat(" OR 1=0", 400) + " OR 1=1", "1"},
        {"SELECT 'a'" + Repeat(" || 'a'", 99) + " FROM DUAL", std::string(100, 'a')},
        {"SELECT 1 FROM DUAL WHERE 1=1" + Repeat(" AND 1=1", many), "Expression tree is too large"},
        {"SELECT 1 FROM DUAL WHERE 1=0" + Repeat(" OR 1=0", some), "Expression tree is too large"},
        {"SELECT 'a'" + Repeat(" || 'a'", 299) + " FROM DUAL", std::string(300, 'a')},
        {"SELECT 'a'" + Repeat(" || 'a'", some) + " FROM DUAL", "ORA-01489"},
        // the rest nests
        {"SELECT 1" + Repeat(" + 1", 450) + " FROM DUAL", "451"},
        {"SELECT 1" + Repeat(" + 1", many) + " FROM DUAL", "SQL statement nested too deeply"},
        {"SELECT SYSDATE" + Repeat(" - 1", some) + " FROM DUAL", "SQL statement nested too deeply"},
        {"SELECT 1" + Repeat(" * 1", some) + " FROM DUAL", "SQL statement nested too deeply"},
        {"SELECT 1 FROM DUAL WHERE 1" + Repeat(" = 1", some), "SQL statement nested too deeply"},
        {"SELECT 1 FROM DUAL WHERE " + Repeat("NOT ", many) + "1=1", "SQL statement nested too deeply"},
        {"SELECT " + Repeat("- ", some) + "1 FROM DUAL", "SQL statement nested too deeply"},
        {"SELECT " + Repeat("(", many) + "1" + Repeat(")", many) + " FROM DUAL", "SQL statement nested too deeply"},
        {"SELECT " + Repeat("(SELECT ", many) + "1" + Repeat(" FROM DUAL)", many) + " FROM DUAL",
         "SQL statement nested too deeply"},
        {"SELECT 1 FROM " + Repeat("(SELECT * FROM ", some) + "DUAL" + Repeat(")", some),
         "SQL statement nested too deeply"},
        {"SELECT " + Repeat("NVL(", some) + "1" + Repeat(", 2)", some) + " FROM DUAL",
         "SQL statement nested too deeply"},
        {"SELECT " + Repeat("CASE WHEN 1=1 THEN ", some) + "1" + Repeat(" END", some) + " FROM DUAL",
         "SQL statement nested too deeply"},
        {"SELECT 1 FROM DUAL WHERE " + Repeat("EXISTS (SELECT 1 FROM DUAL WHERE ", some) + "1=1" + Repeat(")", some),
         "SQL statement nested too deeply"},
        // deep but within bounds: left chains inside nested calls inside a subquery
        {"SELECT (SELECT " + Repeat("NVL(", 20) + "1" + Repeat(" + 1", 400) + Repeat(", 0)", 20) + " FROM DUAL) FROM DUAL",
         "401"},
    };
    for (const auto& c : cases) {
        std::string got = FirstRowOrMessage(c.sql);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.sql.substr(0, 60) << ": " << got.substr(0, 200);
    }
}

// Hostile text: a name SQLite would run, or a statement past SQLite's limits, fails at the place it stands,
// before the rest of the text is read. Statements within the limits and long flat lists still run.
TEST_F(OracleDialect, HostileTextFailsAtOnceNamingTheLimitAndThePlace) {
    // a subquery's expressions count on top of the expression that holds it
    auto nested = [&](int n) { return "SELECT (SELECT 1 FROM DUAL WHERE 1=1" + Repeat(" OR 1=1", n) + ") FROM DUAL"; };
    // DECODE writes its first argument once per case: nested, a short text would print to hundreds of megabytes
    std::string decode = "1";
    for (int i = 0; i < 14; ++i)
        decode = "DECODE(" + decode + ", 1, 1, 2, 2, 3, 3, 4)";
    std::string in = "SELECT COUNT(*) FROM DUAL WHERE 999 IN (0";
    for (int i = 1; i < 1000; ++i)
        in += ", " + std::to_string(i);
    in += ")";
    struct Case {
        std::string sql;
        std::string expected; // the result, or the message
    };
    const Case cases[] = {
        {"SELECT LENGTH(zeroblob(1e9)) FROM DUAL", "ORA-00904: \"ZEROBLOB\": invalid identifier at line 1, column 15"},
        {"SELECT\n \"printf\"('%.*c', 9, 'x') FROM DUAL", "ORA-00904: \"printf\": invalid identifier at line 2, column 2"},
        {"SELECT NVL(1, RandomBlob(9)) FROM DUAL", "ORA-00904: \"RANDOMBLOB\": invalid identifier at line 1, column 15"},
        {"BEGIN random; END;", "ORA-00904: \"RANDOM\": invalid identifier at line 1, column 7"},
        {"BEGIN UPPER('x'); END;", "ORA-00904: \"UPPER\": invalid identifier at line 1, column 7"},
        {"SELECT 1 FROM DUAL WHERE (1=1 OR 1=2)" + Repeat(" AND (1=1 OR 1=2)", 240000),
         "SQL statement too long (maximum 4000000 bytes) at line 1, column 4000001"},
        {"SELECT 1 FROM DUAL WHERE (1=1 OR 1=2)" + Repeat(" AND (1=1 OR 1=2)", 99999),
         "Expression tree is too large (maximum depth 1000) at line 1, column 16992"},
        {"SELECT 1 FROM DUAL" + Repeat("\nUNION ALL SELECT 1 FROM DUAL", 600),
         "Too many terms in compound SELECT (maximum 500) at line 501, column 11"},
        {"SELECT 1 FROM DUAL" + Repeat(" UNION ALL SELECT 1 FROM DUAL", 499), "1"},
        {"SELECT " + decode + " FROM DUAL", "SQL statement too long (maximum 4000000 bytes) at line 1, column 335"},
        {nested(497), "1"},
        {nested(498), "Expression tree is too large (maximum depth 1000) at line 1, column 8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstRowOrMessage(c.sql), c.expected) << c.sql.substr(0, 60);
    // a long flat list is no deeper than its longest item
    std::string list = db::TranslateOracle(in).sql;
    EXPECT_EQ(list.substr(list.size() - 20), in.substr(in.size() - 20));
    // the connection holds SQLite to the same limits
    EXPECT_EQ(sqlite3_limit(Raw(), SQLITE_LIMIT_EXPR_DEPTH, -1), 1000);
    EXPECT_EQ(sqlite3_limit(Raw(), SQLITE_LIMIT_COMPOUND_SELECT, -1), 500);
    EXPECT_EQ(sqlite3_limit(Raw(), SQLITE_LIMIT_SQL_LENGTH, -1), 4000000);
    EXPECT_EQ(sqlite3_limit(Raw(), SQLITE_LIMIT_LENGTH, -1), 32 << 20);
    EXPECT_EQ(sqlite3_limit(Raw(), SQLITE_LIMIT_VARIABLE_NUMBER, -1), 32766);
}

// SQLite's parser holds a statement's unread symbols on a stack of 100: the deepest nesting of each kind it takes
// runs, one level more is refused by the translator, saying what the embedded database takes, instead of the
// parser's own "parser stack overflow". (The figures are the README's.)
TEST_F(OracleDialect, NestingPastTheEmbeddedParserIsRefusedNamingItsLimits) {
    struct Shape {
        const char* name;
        std::function<std::string(int)> make;
        int deepest;
    };
    const Shape shapes[] = {
        {"parentheses", [](int n) { return "SELECT " + Repeat("(", n) + "1" + Repeat(")", n) + " FROM DUAL"; }, 93},
        {"calls", [](int n) { return "SELECT " + Repeat("ABS(", n) + "1" + Repeat(")", n) + " FROM DUAL"; }, 31},
        {"CASE", [](int n) { return "SELECT " + Repeat("CASE WHEN 1 = 1 THEN ", n) + "1" + Repeat(" END", n) + " FROM DUAL"; },
         18},
        {"DECODE", [](int n) { return "SELECT " + Repeat("DECODE(1, 1, ", n) + "1" + Repeat(", 0)", n) + " FROM DUAL"; },
         18},
        {"subqueries", [](int n) { return "SELECT " + Repeat("(SELECT ", n) + "1" + Repeat(" FROM DUAL)", n) + " FROM DUAL"; },
         16},
    };
    for (const auto& s : shapes) {
        EXPECT_EQ(FirstRowOrMessage(s.make(s.deepest)), "1") << s.name;
        std::string refused = FirstRowOrMessage(s.make(s.deepest + 1));
        EXPECT_EQ(refused.rfind("SQL statement nested too deeply for the embedded database (its parser takes about 93 "
                                "nested parentheses, 31 nested function calls",
                                0),
                  0u)
            << s.name << ": " << refused;
    }
}

// A long statement whose translation passes the length limit is refused before it is parsed when its words show
// it (here 3.5 MB of SYSDATE columns, each printed as the function's call), naming the limit.
TEST(OracleTranslator, TooLongOnceTranslatedIsRefusedFromItsWords) {
    std::string block = "SELECT SYSDATE" + Repeat(", SYSDATE", 899) + " FROM DUAL";
    std::string sql = block;
    while (sql.size() < 3'500'000)
        sql += " UNION ALL " + block;
    for (auto target : {db::SqlTarget::Sqlite, db::SqlTarget::Postgres}) {
        try {
            db::TranslateOracle(sql, {}, target);
            ADD_FAILURE() << "translated";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("SQL statement too long (maximum 4000000 bytes once translated; this "
                                                  "one takes at least ",
                                                  0),
                      0u)
                << e.what();
        }
    }
    // one that stays within it still translates
    std::string shorter = block;
    while (shorter.size() < 1'000'000)
        shorter += " UNION ALL " + block;
    EXPECT_GT(db::TranslateOracle(shorter).sql.size(), shorter.size());
}

// A text compared with a table's column converts by the column's declared type on the file. A block's statements
// are printed one after another: each finds the tables of its own, never those of a statement before it (TT.S in
// the last is no column of a table in scope, so a routine S of a schema TT, as Oracle reads it).
TEST(OracleTranslator, TextAgainstAColumnFindsItsTableInItsOwnStatement) {
    const std::string block = "BEGIN DELETE FROM TT WHERE S = 'a'; UPDATE UU SET N = 1 WHERE S = :t; "
                              "INSERT INTO TT SELECT X.D, X.N, X.S FROM VV X WHERE X.S = 'b' AND TT.S = 'c'; END;";
    const std::string sql = db::TranslateOracle(block, {{"T", db::ftString}}).sql;
    EXPECT_EQ(sql, "DELETE FROM TT WHERE S = ora_text_for('tt', 's', 'a'); "
                   "UPDATE UU SET N = 1 WHERE S = ora_text_for('uu', 's', ?1); "
                   "INSERT INTO TT SELECT X.D, X.N, X.S FROM VV X WHERE X.S = ora_text_for('vv', 's', 'b') AND "
                   "tt__s() = ora_text_as(tt__s(), 'c')");
}

TEST(OracleTranslator, RandomTokenSoupNeverCrashes) {
    // statements made of the dialect's own pieces in random order: each translates or fails with a message
    const char* words[] = {
        "SELECT", "FROM",       "WHERE",    "AND",  "OR",     "NOT",    "(",           ")",      ",",       "(+)",
        "=",      "||",         "+",        "-",    "*",      "/",      "DECODE",      "NVL",    "TO_CHAR", "CASE",
        "WHEN",   "THEN",       "ELSE",     "END",  "EXISTS", "IN",     "BETWEEN",     "IS",     "NULL",    "LIKE",
        "ORDER",  "BY",         "GROUP",    "DESC", "A",      "B.C",    "TORVA.PKG.F", "DUAL",   "T",       "X",
        ":P",     "'s'",        "''",       "1",    "2.5",    "\"Q\"",  "SYSDATE",     "USER",   "OVER",    "UNION",
        "MINUS",  "BEGIN",      "END;",     ";",    "DELETE", "UPDATE", "SET",         "INSERT", "INTO",    "VALUES",
        "ROLE",   "IDENTIFIED", "DISTINCT", "LEFT", "JOIN",   "ON"};
    const std::size_t n = sizeof(words) / sizeof(words[0]);
    unsigned seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
        std::string sql = i % 3 == 0 ? "SELECT " : "";
        int len = 1 + static_cast<int>(next() % 24);
        for (int k = 0; k < len; ++k)
            sql += std::string(words[next() % n]) + " ";
        try {
            db::TranslateOracle(sql);
        } catch (const db::EDatabaseError&) {
        }
    }
}

// Names that SQLite reserves but Oracle does not, numbers as SQLite reads them, and characters no statement holds.
TEST_F(OracleDialect, NamesNumbersAndCharactersReachSqliteAsWritten) {
    EXPECT_EQ(Rows("SELECT X.TO, X.key, X.If FROM (SELECT 1 TO, 2 KEY, 3 IF FROM DUAL) X"),
              std::vector<std::string>{"1|2|3"});
    EXPECT_EQ(Rows("SELECT 1.5e+1, .5E1, 2.E0 FROM DUAL"), std::vector<std::string>{"15|5|2"});
    // a sign before a negative number is no comment: what follows, and the literal's lines, stay where they were
    EXPECT_EQ(Rows("SELECT - -1, 2 FROM DUAL"), std::vector<std::string>{"1|2"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TORVA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = - -1 + LENGTH('\n1 OR 1=1 --')"),
              std::vector<std::string>{"0"});
    const std::string bad[] = {"SELECT 1e+ FROM DUAL", "SELECT 1.2.3 FROM DUAL",
                               std::string("SELECT 'a\0b' FROM DUAL", 23), std::string("SELECT \"a\0\" FROM DUAL", 22),
                               "SELECT \x01 FROM DUAL", "SELECT * X FROM DUAL", "SELECT D.* AS X FROM DUAL D",
                               "SELECT D.* / 2 FROM DUAL D", "SELECT 1 FROM DUAL D WHERE D.* IS NULL",
                               "SELECT COUNT(DISTINCT *) FROM DUAL", "SELECT NVL(*, 1) FROM DUAL",
                               "SELECT NVL(1, 2) OVER (ORDER BY 1) FROM DUAL"};
    for (const auto& sql : bad) {
        try {
            db::TranslateOracle(sql);
            ADD_FAILURE() << sql << " translated";
        } catch (const db::EDatabaseError& e) {
            EXPECT_TRUE(std::string(e.what()).find("at line 1") != std::string::npos) << e.what();
        }
    }
}

TEST_F(OracleDialect, OuterJoinsKeepUnmatchedRowsInAnyOrderOfSources) {
    const char* chained[] = {
        "SELECT P.SEQUENCIAL_PEDIDO, FUN.NOME FROM TORVA_VEN.PEDIDO P, TORVA_VEN.ROMANEIO ROM, "
        "TORVA_RH.FUNCIONARIO FUN WHERE P.SEQUENCIAL_ROMANEIO = ROM.SEQUENCIAL_ROMANEIO(+) "
        "AND ROM.CODIGO_MOTORISTA = FUN.CODIGO_FUNCIONARIO (+) ORDER BY 1",
        // sources listed before the table they depend on
        "SELECT P.SEQUENCIAL_PEDIDO, FUN.NOME FROM TORVA_RH.FUNCIONARIO FUN, TORVA_VEN.ROMANEIO ROM, "
        "TORVA_VEN.PEDIDO P WHERE ROM.CODIGO_MOTORISTA = FUN.CODIGO_FUNCIONARIO(+) "
        "AND P.SEQUENCIAL_ROMANEIO = ROM.SEQUENCIAL_ROMANEIO(+) ORDER BY P.SEQUENCIAL_PEDIDO",
    };
    for (auto* sql : chained)
        EXPECT_EQ(Rows(sql), (std::vector<std::string>{"1|Ana", "2|<null>", "3|<null>", "4|Ana"})) << sql;

    // onto an inline view, with a constant on the optional side
    EXPECT_EQ(Rows("SELECT P.SEQUENCIAL_PEDIDO, C.RAZAO_SOCIAL FROM TORVA_VEN.PEDIDO P, "
                   "(SELECT CODIGO_CLIENTE, RAZAO_SOCIAL FROM TORVA_FIN.CLIENTE) C "
                   "WHERE P.CODIGO_CLIENTE = C.CODIGO_CLIENTE(+) AND C.RAZAO_SOCIAL(+) <> 'Zeta' ORDER BY 1"),
              (std::vector<std::string>{"1|<null>", "2|alfa", "3|<null>", "4|Ômega"}));
    // an inner condition on the optional table still filters, as in Oracle
    EXPECT_EQ(Rows("SELECT P.SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO P, TORVA_VEN.ROMANEIO R "
                   "WHERE P.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO(+) AND R.CODIGO_MOTORISTA IS NULL "
                   "ORDER BY 1"),
              (std::vector<std::string>{"2", "3"}));
}

TEST_F(OracleDialect, SortOrderSubqueriesAndAnalytics) {
    // NULLs last ascending, first descending; text in binary order
    EXPECT_EQ(Rows("SELECT NOME FROM TORVA_VEN.PEDIDO ORDER BY NOME"),
              (std::vector<std::string>{"B", "a", "b", "<null>"}));
    EXPECT_EQ(Rows("SELECT NOME FROM TORVA_VEN.PEDIDO ORDER BY NOME DESC"),
              (std::vector<std::string>{"<null>", "b", "a", "B"}));
    // the same on dates and numbers, by position and by alias, with keys of both directions
    EXPECT_EQ(Rows("SELECT SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO ORDER BY DATA_EMISSAO DESC, 1"),
              (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_EQ(Rows("SELECT SEQUENCIAL_ROMANEIO R, SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO ORDER BY R, 2 DESC"),
              (std::vector<std::string>{"100|4", "100|1", "101|3", "<null>|2"}));
    // correlated EXISTS and a scalar subquery
    EXPECT_EQ(Rows("SELECT C.RAZAO_SOCIAL, (SELECT COUNT(*) FROM TORVA_VEN.PEDIDO X WHERE X.CODIGO_CLIENTE = "
                   "C.CODIGO_CLIENTE) N FROM TORVA_FIN.CLIENTE C WHERE EXISTS (SELECT 1 FROM TORVA_VEN.PEDIDO P "
                   "WHERE P.CODIGO_CLIENTE = C.CODIGO_CLIENTE AND P.SEQUENCIAL_ROMANEIO = 100) ORDER BY 1"),
              (std::vector<std::string>{"Zeta|2", "Ômega|1"}));
    // analytic MIN/MAX over the whole grouped result
    EXPECT_EQ(Rows("SELECT p.codigo_cliente, MIN(p.data_emissao) OVER() menor, MAX(p.data_emissao) OVER() maior "
                   "FROM torva_ven.pedido p WHERE 1 = 1 GROUP BY p.codigo_cliente, p.data_emissao "
                   "ORDER BY p.codigo_cliente, 2"),
              (std::vector<std::string>{
                  "10|2024-03-05 10:00:00|2024-03-07 23:59:59", "10|2024-03-05 10:00:00|2024-03-07 23:59:59",
                  "20|2024-03-05 10:00:00|2024-03-07 23:59:59", "30|2024-03-05 10:00:00|2024-03-07 23:59:59"}));
    // a bare table name used as a qualifier; DISTINCT; IN lists
    EXPECT_EQ(Rows("select distinct cliente.razao_social from torva_fin.cliente where cliente.codigo_cliente in "
                   "(10, 30) order by 1"),
              (std::vector<std::string>{"Zeta", "Ômega"}));
    // IN over a subquery of several rows matches every row, not the first only
    EXPECT_EQ(Rows("select c.razao_social from torva_fin.cliente c where c.codigo_cliente in "
                   "(select p.codigo_cliente from torva_ven.pedido p) order by 1"),
              (std::vector<std::string>{"Zeta", "alfa", "Ômega"}));
    EXPECT_EQ(Rows("select c.razao_social from torva_fin.cliente c where c.codigo_cliente not in "
                   "(select p.codigo_cliente from torva_ven.pedido p) order by 1"),
              (std::vector<std::string>{}));
}

// An expression column is a date where the statement makes it one, or where it takes the type of a table column
// declared as a date (an aggregate, NVL, CASE or DECODE over it, date arithmetic on it); a text shaped like a date
// in any other column stays a text.
TEST_F(OracleDialect, ExpressionColumnsTypedByTheStatementAndTheirColumns) {
    Exec("UPDATE torva_ven__pedido SET observacao = '2024-03-05 10:00:00' WHERE sequencial_pedido = 1");
    auto q = Query("SELECT MIN(p.observacao), MAX(p.data_emissao), MAX(TO_CHAR(p.data_emissao, 'YYYY-MM-DD')), "
                   "MAX(CASE WHEN 1=0 THEN p.data_emissao END) FROM TORVA_VEN.PEDIDO p");
    q->Open();
    EXPECT_EQ(q->Fields(0)->DataType(), db::ftString);
    EXPECT_EQ(q->Fields(0)->AsString(), "2024-03-05 10:00:00");
    EXPECT_EQ(q->Fields(1)->DataType(), db::ftDateTime);
    EXPECT_EQ(q->Fields(2)->DataType(), db::ftString);
    EXPECT_EQ(q->Fields(3)->DataType(), db::ftDateTime); // NULL: the column's declared type tells
    q->Close();
    q = Query("SELECT NVL(p.observacao, 'x') obs, CASE WHEN 1=1 THEN NULL ELSE p.data_emissao END d, "
              "p.data_emissao + 1 amanha, DECODE(p.sequencial_pedido, 1, observacao) dec, NVL(NULL, data_emissao) e "
              "FROM TORVA_VEN.PEDIDO p WHERE p.sequencial_pedido = 1");
    q->Open();
    EXPECT_EQ(q->FieldByName("OBS")->DataType(), db::ftString);
    EXPECT_EQ(q->FieldByName("D")->DataType(), db::ftDateTime);
    EXPECT_EQ(q->FieldByName("AMANHA")->DataType(), db::ftDateTime);
    EXPECT_EQ(q->FieldByName("DEC")->DataType(), db::ftString);
    EXPECT_EQ(q->FieldByName("E")->DataType(), db::ftDateTime);
}

TEST_F(OracleDialect, ResultNamesFollowOracle) {
    auto q = Query("SELECT p.sequencial_pedido, p.nome apelido, 1 \"Descrição_Agente\", TO_CHAR(1,'09'), "
                   "2 descrição FROM torva_ven.pedido p WHERE p.sequencial_pedido = 1");
    q->Open();
    ASSERT_EQ(q->FieldCount(), 5);
    EXPECT_EQ(q->Fields(4)->FieldName(), "DESCRIÇÃO");
    EXPECT_EQ(q->Fields(0)->FieldName(), "SEQUENCIAL_PEDIDO");
    EXPECT_EQ(q->Fields(1)->FieldName(), "APELIDO");
    EXPECT_EQ(q->Fields(2)->FieldName(), "Descrição_Agente");
    EXPECT_EQ(q->Fields(3)->FieldName(), "TO_CHAR(1,'09')");
    EXPECT_EQ(q->FieldByName("descrição_agente")->AsInteger(), 1);
}

TEST_F(OracleDialect, DateParametersCompareAsDates) {
    auto q = Query("SELECT P.SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO P "
                   "WHERE P.DATA_EMISSAO between :INI and :FIM + 0.99999 ORDER BY 1");
    q->ParamByName("INI").SetAsDateTime(rtl::EncodeDate(2024, 3, 6));
    q->ParamByName("fim").SetAsDateTime(rtl::EncodeDate(2024, 3, 7));
    EXPECT_EQ(Rows(*q), (std::vector<std::string>{"2", "3"}));

    // a DD/MM/YYYY text of an inline view against date parameters compares as a date, not as text
    auto t = Query("SELECT T.N FROM (SELECT P.SEQUENCIAL_PEDIDO N, TO_CHAR(P.DATA_EMISSAO,'DD/MM/YYYY') D "
                   "FROM TORVA_VEN.PEDIDO P) T WHERE T.\"D\" between :A and :B ORDER BY to_date(T.\"D\")");
    t->ParamByName("A").SetAsDateTime(rtl::EncodeDate(2024, 3, 6));
    t->ParamByName("B").SetAsDateTime(rtl::EncodeDate(2024, 4, 1));
    EXPECT_EQ(Rows(*t), (std::vector<std::string>{"2", "3"}));
}

TEST_F(OracleDialect, SameTextWithOtherParameterTypesIsTranslatedAgain) {
    auto q = Query("SELECT :D + 1 FROM DUAL");
    q->ParamByName("D").SetAsDateTime(rtl::EncodeDate(2024, 2, 28));
    EXPECT_EQ(Rows(*q), std::vector<std::string>{"2024-02-29 00:00:00"});
    q->ParamByName("D").SetAsFloat(41);
    EXPECT_EQ(Rows(*q), std::vector<std::string>{"42"});
}

TEST_F(OracleDialect, DeleteWithoutFromAndSessionRows) {
    auto sel = Query("select * from torva.torva_session where name like '*BDE*%' order by n_value");
    EXPECT_EQ(Rows(*sel), (std::vector<std::string>{"*BDE*LANGUAGE|2|1"}));
    auto del = Query("delete torva.torva_session where name like '*BDE*%'");
    del->ExecSQL();
    EXPECT_EQ(del->RowsAffected(), 1);
    EXPECT_EQ(Count("SELECT group_concat(name, ',') FROM torva__torva_session"), "*bde*X,X*BDE*");
}

TEST_F(OracleDialect, BlockRunsCallsAndDmlInOneSavepoint) {
    db::StatementLog log;
    log.start();
    auto ok = Query("BEGIN  TORVA.PKG_TORVA.GET_EMPRESA;  DELETE TORVA_FIN.CLIENTE WHERE CODIGO_CLIENTE = :C;END;");
    ok->ParamByName("C").SetAsFloat(30);
    ok->ExecSQL();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM torva_fin__cliente"), "2");

    // a block failing halfway leaves nothing of its first statement
    auto bad = Query("BEGIN DELETE TORVA_FIN.CLIENTE; TORVA.PKG_FAIL.BOOM; END;");
    try {
        bad->ExecSQL();
        ADD_FAILURE() << "block did not fail";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "ORA-20001: boom");
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM torva_fin__cliente"), "2");

    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].translated,
              "SELECT torva__pkg_torva__get_empresa(); DELETE FROM torva_fin__cliente AS CLIENTE WHERE "
              "CODIGO_CLIENTE = ?1");
    ASSERT_EQ(log.entries()[0].params.size(), 1u);
    EXPECT_EQ(log.entries()[0].params[0].name, "C");
    EXPECT_EQ(log.entries()[0].params[0].value.AsFloat(), 30);
}

TEST_F(OracleDialect, SetRoleRunsTheRoutineAndMasksTheSecret) {
    db::StatementLog log;
    log.start();
    Query("SET ROLE TORVA_USER IDENTIFIED BY S3CRET")->ExecSQL();
    try {
        Query("SET ROLE TORVA_USER IDENTIFIED BY WRONG")->ExecSQL();
        ADD_FAILURE() << "wrong secret accepted";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "ORA-01979: missing or invalid password for role 'TORVA_USER'");
    }
    ASSERT_EQ(log.entries().size(), 2u);
    for (auto& e : log.entries()) {
        EXPECT_EQ(e.sql, "SET ROLE TORVA_USER IDENTIFIED BY ********");
        EXPECT_EQ(e.translated.find("S3CRET"), std::string::npos);
        EXPECT_EQ(e.translated.find("WRONG"), std::string::npos);
    }
}

TEST_F(OracleDialect, EmptyStringsAreNullWhenBoundAndFetched) {
    auto q = Query("SELECT NVL(:V, 'vazio') A, '' B FROM DUAL");
    q->ParamByName("V").SetAsString("");
    q->Open();
    EXPECT_EQ(q->Fields(0)->AsString(), "vazio");
    EXPECT_TRUE(q->Fields(1)->IsNull());
    q->Close();
    Exec("INSERT INTO torva_fin__cliente VALUES (40, '')");
    auto f = Query("SELECT RAZAO_SOCIAL FROM TORVA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 40");
    f->Open();
    EXPECT_TRUE(f->Fields(0)->IsNull());
}

} // namespace
