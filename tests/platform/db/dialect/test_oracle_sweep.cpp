// Every function of the dialect with every kind of argument Oracle takes, on the embedded file and on the server:
// an expression must answer on both or fail on both, and where both answer, give the same value (numbers to 15
// significant digits, as the file's binary double holds them), and the server must have the function for the
// arguments' types even where both fail. The differences the dialect keeps are listed below with their reason.
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "tests/platform/db/FieldText.h"
#include "tests/platform/db/PgTestServer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using dbtest::Show;

// What stands for '#' in a call: each kind of argument, of a value most calls can take.
struct Kind {
    const char* name;
    const char* text;
};
const Kind kKinds[] = {
    {"number", "2.5"},
    {"text literal", "'2,5'"},
    {"date's text", "'05/03/2024'"},
    {"NULL", "NULL"},
    {"date", "TO_DATE('05/03/2024 10:30','DD/MM/YYYY HH24:MI')"},
    {"number bind", ":N"},
    {"text bind", ":T"},
    {"date bind", ":D"},
    {"POWER", "POWER(2, 2)"},
    {"SQRT", "SQRT(6.25)"},
    {"SIGN", "SIGN(3)"},
    {"arithmetic", "(1 + 1.5)"},
};

// One call per place an argument can stand, '#' in that place.
const char* const kCalls[] = {
    "SUBSTR(#, 2, 3)", "SUBSTR('abcdef', #)", "SUBSTR('abcdef', 2, #)", "LTRIM(#)", "LTRIM('2,5x', #)", "RTRIM(#)",
    "RTRIM('x2,5', #)", "TRIM(#)", "LENGTH(#)", "UPPER(#)", "LOWER(#)", "INITCAP(#)", "TO_CHAR(#)",
    "TO_CHAR(#, 'FM990D00')", "TO_CHAR(#, 'DD/MM/YYYY')", "TO_DATE(#)", "TO_DATE(#, 'DD/MM/YYYY')",
    "TO_NUMBER(#)", "TO_NUMBER(#, '9D9')", "TRUNC(#)", "TRUNC(7.567, #)", "ROUND(#)", "ROUND(7.567, #)",
    "INSTR(#, '5')", "INSTR('a2,5b', #)", "INSTR('a5b5c5', '5', #)", "INSTR('a5b5c5', '5', 1, #)",
    "REPLACE(#, '5', 'x')", "REPLACE('a2,5', #, 'x')", "REPLACE('a5', '5', #)", "LPAD(#, 6, '*')",
    "LPAD('a', #, '*')", "LPAD('a', 6, #)", "RPAD(#, 6, '*')", "RPAD('a', #, '*')", "RPAD('a', 6, #)", "MOD(#, 2)",
    "MOD(17, #)", "ADD_MONTHS(#, 1)", "ADD_MONTHS(TO_DATE('31/01/2024','DD/MM/YYYY'), #)", "LAST_DAY(#)", "CEIL(#)",
    "FLOOR(#)", "SIGN(#)", "ABS(#)", "GREATEST(#, 3)", "GREATEST(3, #)", "LEAST(#, 3)", "LEAST(3, #)", "CHR(#)",
    "CHR(# + 62)", "COALESCE(#, 1)", "COALESCE(NULL, #)", "NULLIF(#, 3)", "NULLIF(3, #)", "NVL(#, 0)",
    "NVL(NULL, #)", "NVL2(#, 'a', 'b')", "NVL2(1, #, 'b')", "DECODE(#, 2.5, 'y', 'n')", "DECODE(2.5, #, 'y', 'n')",
    "DECODE(1, 1, #, 'n')", "POWER(#, 2)", "POWER(2, #)", "SQRT(#)", "TO_CLOB(#)", "COUNT(#)", "SUM(#)", "MIN(#)",
    "MAX(#)", "AVG(#)", "FIRST_VALUE(#) OVER (ORDER BY 1)", "# + 1", "# - 1", "# * 2", "# / 2", "- #", "# || 'x'",
    // conditions, which convert one side to the other's type
    "CASE WHEN # = 2.5 THEN 'y' ELSE 'n' END", "CASE WHEN # = '2,5' THEN 'y' ELSE 'n' END",
    "CASE WHEN # > '01/03/2024' THEN 'y' ELSE 'n' END", "CASE WHEN # LIKE '2%' THEN 'y' ELSE 'n' END",
    "CASE WHEN # LIKE '05/03%' THEN 'y' ELSE 'n' END", "CASE WHEN # BETWEEN 1 AND 3 THEN 'y' ELSE 'n' END",
    "CASE WHEN # IN (2.5, 3) THEN 'y' ELSE 'n' END", "CASE WHEN # IS NULL THEN 'y' ELSE 'n' END",
};

// Differences kept on purpose: the expression and why.
const std::map<std::string, const char*> kKnownDifferences = {};

struct Outcome {
    bool failed = false;
    std::string text; // the value as the host shows it, or the message
};

// A number as the host shows it ("-2,5"), else false.
bool ReadNumber(const std::string& s, double& v) {
    std::string t = s;
    for (char& c : t)
        if (c == ',') c = '.';
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

bool Same(const Outcome& a, const Outcome& b) {
    if (a.failed || b.failed) return a.failed == b.failed;
    if (a.text == b.text) return true;
    double x, y;
    if (!ReadNumber(a.text, x) || !ReadNumber(b.text, y)) return false;
    return std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y)) * 5;
}

class Sweep : public ::testing::Test {
protected:
    Outcome Run(const std::string& database, const std::string& expr) {
        Outcome o;
        try {
            db::TQuery q;
            q.Name = "Q";
            q.SetDatabaseName(database);
            q.SetSQLText("SELECT " + expr + " FROM DUAL");
            if (auto* p = q.Params().FindParam("N")) p->SetAsFloat(2.5);
            if (auto* p = q.Params().FindParam("T")) p->SetAsString("2,5");
            if (auto* p = q.Params().FindParam("D")) p->SetAsDateTime(rtl::EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
            q.Open();
            o.text = q.Eof() ? "<no row>" : Show(*q.Fields(0));
        } catch (const db::EDatabaseError& e) {
            o.failed = true;
            o.text = e.what();
        }
        return o;
    }
};

TEST_F(Sweep, EveryFunctionWithEveryArgumentKindAnswersAlikeOnBothBackEnds) {
    const std::string& server = dbtest::PgDatabase::ConnInfo();
    if (server.empty()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    db::TDatabase file, pg;
    file.SetDatabaseName("SweepFile");
    file.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
    file.Open();
    pg.SetDatabaseName("SweepServer");
    pg.SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
    pg.Open();

    int expressions = 0, differences = 0;
    std::string report;
    for (const char* call : kCalls)
        for (const Kind& k : kKinds) {
            std::string expr = call;
            expr.replace(expr.find('#'), 1, k.text);
            ++expressions;
            Outcome a = Run("SweepFile", expr), b = Run("SweepServer", expr);
            // a function of the dialect the server does not have for these types is a gap, whatever the file does
            bool gap = b.failed && (b.text.find("does not exist") != std::string::npos ||
                                    b.text.find("is not unique") != std::string::npos ||
                                    b.text.find("could not determine") != std::string::npos);
            if (!gap && (Same(a, b) || kKnownDifferences.count(expr))) continue;
            ++differences;
            report += expr + "  [" + k.name + "]\n    file:   " + (a.failed ? "fails " : "") + a.text +
                      "\n    server: " + (b.failed ? "fails " : "") + b.text + "\n";
        }
    EXPECT_EQ(differences, 0) << differences << " of " << expressions << " expressions differ:\n" << report;
}

} // namespace
