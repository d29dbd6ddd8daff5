// Installs the dialect's functions on the server and sets up each session for the printer's text. The functions
// are PgDialect.sql and PgDialectDates.sql (Oracle's semantics written in SQL and PL/pgSQL in the schema torva_ora,
// under the names the translator gives them, the same names as on SQLite), installed by the first connection that
// finds them missing or older and may create them (the host database's set-up, or a test's administrator); every
// other session only uses them.
#include "platform/db/engine/pg/PgConnection.h"

#include "platform/rtl/SysUtils.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace db::pg {

// The text of PgDialect.sql and PgDialectDates.sql, built into the library (PgDialectSql.cpp.in). %UCOLL% in it stands for a collation
// whose UPPER and LOWER know every letter (a column or a database in binary order knows only ASCII ones).
extern const char* const kFunctions;

namespace {

// Raised each time the functions of the two change: an older set on the server is replaced.
constexpr int kDialectVersion = 8;

std::string QuoteIdentifier(PGconn* c, const std::string& s) {
    char* e = PQescapeIdentifier(c, s.data(), s.size());
    if (!e) throw EDatabaseError("Invalid name for the database server");
    std::string r = e;
    PQfreemem(e);
    return r;
}

// A collation whose UPPER and LOWER map every letter the way the C library does: the C library's UTF-8 one where
// the server has it, else ICU's root, else the database's own.
std::string CaseCollation(Connection& c) {
    PGresult* r = PQexec(c.conn_, "SELECT collname FROM pg_collation WHERE collname IN ('C.utf8', 'C.UTF-8', "
                                  "'und-x-icu') AND collencoding IN (-1, pg_char_to_encoding('UTF8')) "
                                  "ORDER BY collname = 'und-x-icu', collname LIMIT 1");
    std::string name = "default";
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) name = PQgetvalue(r, 0, 0);
    PQclear(r);
    return name;
}

// The database's collation when it does not order text by its bytes, else "".
std::string DatabaseOrder(Connection& c) {
    PGresult* r = PQexec(c.conn_, "SELECT CASE WHEN datlocprovider = 'c' AND datcollate IN ('C', 'POSIX', 'C.UTF-8', "
                                  "'C.utf8') THEN '' WHEN datlocprovider = 'i' THEN 'ICU ' || daticulocale "
                                  "ELSE datcollate END FROM pg_database WHERE datname = current_database()");
    std::string order;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) order = PQgetvalue(r, 0, 0);
    PQclear(r);
    return order;
}

int InstalledVersion(Connection& c) {
    PGresult* r = PQexec(c.conn_, "SELECT obj_description(to_regnamespace('torva_ora'), 'pg_namespace')");
    int v = 0;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
        v = std::atoi(PQgetvalue(r, 0, 0) + (std::strncmp(PQgetvalue(r, 0, 0), "dialect ", 8) == 0 ? 8 : 0));
    PQclear(r);
    return v;
}

} // namespace

void PrepareSession(Connection& c) {
    // Every setting the printer's text and the dialect's functions rely on, whatever the server, the database, the
    // role or the connection string (options=-c ...) made it: a quote is the only escape in a literal, dates come
    // as ISO text, names are found in the server's catalog, then public, then the dialect's schema (never in a
    // schema named after the login), row security stands. The dialect has no statement that changes a setting,
    // so they hold for the whole session; so do the session's user, company and clock, which start here.
    c.Execute("SELECT set_config('standard_conforming_strings', 'on', false), "
              "set_config('backslash_quote', 'safe_encoding', false), "
              "set_config('escape_string_warning', 'off', false), set_config('DateStyle', 'ISO, YMD', false), "
              "set_config('IntervalStyle', 'postgres', false), set_config('client_encoding', 'UTF8', false), "
              "set_config('extra_float_digits', '1', false), set_config('bytea_output', 'hex', false), "
              "set_config('transform_null_equals', 'off', false), set_config('row_security', 'on', false), "
              "set_config('default_transaction_read_only', 'off', false), "
              "set_config('search_path', 'public, torva_ora', false), set_config('torva.user', coalesce($1::text, ''), false), "
              "set_config('torva.empresa', '', false), set_config('torva.nls', '', false), "
              "set_config('torva.sysdate', '', false)",
              {rtl::Variant(c.user)});
    if (InstalledVersion(c) < kDialectVersion) {
        // Oracle compares and sorts text by its bytes: the database must do the same (checked once, with the
        // functions; a column or an expression of another collation is the database's choice)
        std::string order = DatabaseOrder(c);
        if (!order.empty())
            throw EDatabaseError("The database server " + c.server_ + " sorts text by the collation '" + order +
                                 "'; the ERP's database needs binary order: create it with LC_COLLATE 'C' or "
                                 "'C.UTF-8'");
        // one session installs at a time; the others wait and find them there
        try {
            c.Exec("BEGIN");
            c.Exec("SELECT pg_advisory_xact_lock(7461726)");
            if (InstalledVersion(c) < kDialectVersion) {
                std::string sql = kFunctions;
                std::string coll = QuoteIdentifier(c.conn_, CaseCollation(c));
                for (auto p = sql.find("%UCOLL%"); p != std::string::npos; p = sql.find("%UCOLL%", p))
                    sql.replace(p, 7, coll);
                PGresult* r = PQexec(c.conn_, sql.c_str());
                bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                std::string msg = ok ? "" : PQresultErrorMessage(r);
                PQclear(r);
                if (!ok) throw EDatabaseError(msg);
                c.Exec("COMMENT ON SCHEMA torva_ora IS 'dialect " + std::to_string(kDialectVersion) + "'");
            }
            c.Exec("COMMIT");
        } catch (const EDatabaseError& e) {
            PQclear(PQexec(c.conn_, "ROLLBACK"));
            std::string m = e.what();
            while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
                m.pop_back();
            throw EDatabaseError("The database server " + c.server_ +
                                 " lacks the SQL dialect's functions (schema torva_ora) and this login may not "
                                 "create them: " +
                                 m);
        }
    }
    c.LoadRoutines();
    // a statement waits for another session's lock as long as on the file, then fails instead of hanging
    c.Exec("SET lock_timeout = " + std::to_string(backend::kLockWaitMs));
    // The system's statements join twenty tables and more, in a mix of explicit LEFT JOINs and comma lists: the
    // planner orders all of them at once (past the default limits of 8 it keeps the written groups and joins a
    // million boxes before the one manifest that filters them). Its join methods stay its own: a query whose first
    // rows are wanted at once asks for them itself (TQuery::FastStart). Whatever a role or the connection string
    // says, the genetic planner takes over from 12 tables (a statement naming many tables lowers it for itself).
    c.Exec("SELECT set_config('join_collapse_limit', '30', false), set_config('from_collapse_limit', '30', false), "
           "set_config('geqo', 'on', false), set_config('geqo_threshold', '" +
           std::to_string(kSessionGeqoThreshold) + "', false)");
    c.geqoSet_ = kSessionGeqoThreshold; // a statement naming many tables lowers it for itself (Connection::Plan)
    // Compiling a report's statement to machine code holds its first row back by more than a second and gains
    // less over the whole run.
    c.Exec("SET jit = off");
}

namespace {

// A type of the server as Oracle names its kind in ORA-00932.
std::string OracleKind(std::string type) {
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (type == "numeric" || type == "integer" || type == "bigint" || type == "smallint" || type == "double precision" ||
        type == "real")
        return "NUMBER";
    if (type.rfind("timestamp", 0) == 0 || type == "date") return "DATE";
    if (type == "text" || type == "unknown" || type.rfind("character", 0) == 0) return "CHAR";
    return rtl::UpperCase(type);
}

// The server's refusal of values of two types in one COALESCE, NULLIF, CASE or comparison ("COALESCE types numeric
// and text cannot be matched", "operator does not exist: numeric = text") is Oracle's ORA-00932, in the words the
// file gives it; "" for any other error.
} // namespace

std::string InconsistentTypes(const PGresult* r, const std::string& message) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (!state) return "";
    std::string a, b;
    if (std::strcmp(state, "42804") == 0) {
        const auto types = message.find(" types "), andAt = message.find(" and "), end = message.rfind(" cannot be matched");
        if (types == std::string::npos || andAt == std::string::npos || end == std::string::npos || andAt < types ||
            end < andAt)
            return "";
        a = message.substr(types + 7, andAt - types - 7);
        b = message.substr(andAt + 5, end - andAt - 5);
    } else if (std::strcmp(state, "42883") == 0 && message.rfind("operator does not exist: ", 0) == 0) {
        const std::string rest = message.substr(25);
        std::size_t op = std::string::npos, width = 0;
        for (const char* o : {" <> ", " <= ", " >= ", " = ", " < ", " > "})
            if (auto at = rest.find(o); at != std::string::npos) {
                op = at;
                width = std::strlen(o);
                break;
            }
        if (op == std::string::npos) return "";
        a = rest.substr(0, op);
        b = rest.substr(op + width);
    } else {
        return "";
    }
    return "ORA-00932: inconsistent datatypes: expected " + OracleKind(a) + " got " + OracleKind(b);
}

} // namespace db::pg
