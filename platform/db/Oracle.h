// The ORACLE driver: Oracle-dialect SQL translated once for the back end of its connection (the embedded SQLite
// file or a PostgreSQL server) and run there; the server clock behind SYSDATE, and the embedded file's hooks for
// the host database's own set-up.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace db {

using hDBIDb = void*;

// The server clock behind SYSDATE, in days since 1899-12-30 (default: the system clock, local time).
void SetServerClock(std::function<double()> clock);
double ServerNow();
bool ServerClockSet(); // a clock other than the system's is set (a database server then takes SYSDATE from it)

// Called for every SQLite connection the driver opens, after the driver's own functions are installed.
void SetConnectionInitializer(std::function<void(sqlite3*, const rtl::TStringList& params)> init);

// The SQLite connection behind a handle (nullptr for nullptr); for the host database's own set-up code.
sqlite3* SqliteConnection(hDBIDb handle);

// The user the driver reports as USER for a connection (upper-cased USER NAME of its parameters).
std::string ConnectionUser(sqlite3* db);

// The database a translation is printed for.
enum class SqlTarget { Sqlite, Postgres };

// Result of translating one statement.
struct Translation {
    enum Kind { Query, Command, Block, SetRole };
    Kind kind = Query;
    std::string sql;                        // the back end's text; for a block, the statements joined with "; "
    std::vector<std::string> statements;    // a block's statements, in order
    std::vector<std::string> paramNames;    // distinct bind names (upper-cased), in order of first use; ?N is N-1
    std::vector<std::string> quotedAliases; // result names that keep their case
    // The query's expression columns by result name: 'D' where the statement makes it a date, 'V' where it is
    // known to be no date (a text or a number), '?' where its type follows a column's (an aggregate, NVL, CASE),
    // with that column's table and name where the query names one.
    struct ExpressionType {
        std::string name;
        char type = '?';
        std::string table, column;
    };
    std::vector<ExpressionType> expressionTypes;
    // The routines of the ERP (schema-qualified names) the statement calls: each as the back end names it, and the
    // statement's ORA-00904 for it, raised before the statement runs on a connection whose database has no such
    // routine.
    struct Routine {
        std::string name;
        std::string unknown;
    };
    std::vector<Routine> routines;
    // The tables and views the statement names in its FROM clauses, its subqueries' included (DUAL not counted):
    // what the server's planner orders.
    int tables = 0;
    std::string role;                       // SET ROLE: the role, as the statement names it
    std::string secret;                     // SET ROLE: the role's secret, masked in the statement log
};

// Bind names of a statement (upper-cased, distinct, in order of first use); comments and strings skipped.
std::vector<std::string> ScanParamNames(const std::string& sql);

// Translates Oracle SQL for a back end (SQLite unless told). paramTypes gives the type of each bind name (upper-cased) where known;
// date parameters change date arithmetic. Raises EDatabaseError naming the construct and its position.
Translation TranslateOracle(const std::string& sql,
                            const std::vector<std::pair<std::string, TFieldType>>& paramTypes = {},
                            SqlTarget target = SqlTarget::Sqlite);

// The translation the driver runs: translated once per text and date parameters, then taken from its cache.
std::shared_ptr<const Translation>
CachedTranslation(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes = {},
                  SqlTarget target = SqlTarget::Sqlite);

// Installs the driver's Oracle functions on a connection (done for every connection the driver opens).
void InstallOracleFunctions(sqlite3* db, const std::string& user);

// Caps SQLite's limits on a connection (value length, statement length, expression depth, compound terms, bind
// variables) at the values the translator holds statements to (done for every connection the driver opens).
void LimitConnection(sqlite3* db);

} // namespace db
