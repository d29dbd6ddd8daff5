// The dialect's functions on the server: Oracle's semantics written in SQL and PL/pgSQL in the schema torva_ora,
// under the names the translator gives them (the same names as on SQLite), and the session settings the
// printer's text relies on. Installed by the first connection that finds them missing or older and may create
// them (the host database's set-up, or a test's administrator); every other session only uses them.
#include "platform/db/pg/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace db::pg {

namespace {

// Raised each time the functions below change: an older set on the server is replaced.
constexpr int kDialectVersion = 1;

// Sent whole as one string inside PrepareSession's transaction. SQL-language bodies are checked
// when created, so a function must follow those it calls, as ora_to_number follows ora_num. Their
// unqualified calls are looked up on the caller's search path at run time, so torva_ora must be on
// it. Worked values: ora_text(0.50) trims to 0.5, drops the zero and gives ,5; ora_substr('ABCDE',
// -2) starts at 5 - 2 + 1 = 4 and gives DE; ora_date_add with 0.5 adds 43200 seconds;
// ora_add_months by 1 keeps month ends, 31 January 2024 becoming 29 February and 30 April becoming
// 31 May.
const char* const kFunctions = R"SQL(
CREATE SCHEMA IF NOT EXISTS torva_ora;
GRANT USAGE ON SCHEMA torva_ora TO PUBLIC;
SET LOCAL search_path = torva_ora, pg_catalog;

-- text of a value as Oracle converts it in the ERP's session: numbers without trailing zeros, a decimal comma
-- and no zero before it (,5), dates in the session format
CREATE OR REPLACE FUNCTION ora_text(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(v, '') $$;
CREATE OR REPLACE FUNCTION ora_text(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT replace(regexp_replace(trim_scale(v)::text, '^(-?)0\.', '\1.'), '.', ',') $$;
CREATE OR REPLACE FUNCTION ora_text(v double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_text(v::numeric) $$;
CREATE OR REPLACE FUNCTION ora_text(v timestamp) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT to_char(v, 'DD/MM/YYYY') $$;

CREATE OR REPLACE FUNCTION ora_concat(VARIADIC parts text[]) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(array_to_string(parts, ''), '') $$;

-- a text used as a number
CREATE OR REPLACE FUNCTION ora_num(v text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NULL OR v = '' THEN RETURN NULL; END IF;
    RETURN replace(btrim(v), ',', '.')::numeric;
EXCEPTION WHEN others THEN
    RAISE EXCEPTION 'ORA-01722: invalid number';
END $$;
CREATE OR REPLACE FUNCTION ora_num(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION ora_to_number(v text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT ora_num(v) $$;
CREATE OR REPLACE FUNCTION ora_to_number(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION ora_to_number(v text, mask text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(v) $$;

-- SUBSTR: a start of 0 acts as 1, a negative start counts from the end, '' is NULL
CREATE OR REPLACE FUNCTION ora_substr(s text, start numeric, len numeric DEFAULT NULL) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
SELECT CASE
    WHEN s IS NULL OR start IS NULL THEN NULL
    WHEN len IS NOT NULL AND trunc(len) < 1 THEN NULL
    ELSE nullif(
        CASE WHEN trunc(start) < 0 THEN
                 CASE WHEN -trunc(start) > length(s) THEN ''
                      ELSE substr(s, (length(s) + trunc(start) + 1)::int, coalesce(trunc(len), length(s))::int) END
             ELSE substr(s, greatest(trunc(start), 1)::int, coalesce(trunc(len), length(s))::int) END, '')
END $$;

CREATE OR REPLACE FUNCTION ora_length(s text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(length(s), 0) $$;
CREATE OR REPLACE FUNCTION ora_length(s numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT length(ora_text(s)) $$;
CREATE OR REPLACE FUNCTION ora_upper(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(upper(s), '') $$;
CREATE OR REPLACE FUNCTION ora_lower(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(lower(s), '') $$;
CREATE OR REPLACE FUNCTION ora_initcap(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(initcap(s), '') $$;
CREATE OR REPLACE FUNCTION ora_ltrim(s text, set text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(ltrim(s, set), '') $$;
CREATE OR REPLACE FUNCTION ora_rtrim(s text, set text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(rtrim(s, set), '') $$;
CREATE OR REPLACE FUNCTION ora_trim(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(btrim(s, ' '), '') $$;
CREATE OR REPLACE FUNCTION ora_replace(s text, f text, r text DEFAULT NULL) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN f IS NULL OR f = '' THEN nullif(s, '') ELSE nullif(replace(s, f, coalesce(r, '')), '') END $$;
CREATE OR REPLACE FUNCTION ora_instr(s text, f text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN s IS NULL OR f IS NULL OR f = '' THEN NULL ELSE strpos(s, f) END $$;
CREATE OR REPLACE FUNCTION ora_lpad(s text, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(lpad(s, trunc(n)::int, p), '') $$;
CREATE OR REPLACE FUNCTION ora_rpad(s text, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(rpad(s, trunc(n)::int, p), '') $$;
CREATE OR REPLACE FUNCTION ora_lpad(s numeric, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_lpad(ora_text(s), n, p) $$;

-- numbers
CREATE OR REPLACE FUNCTION ora_round(v numeric, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT round(v, trunc(d)::int) $$;
CREATE OR REPLACE FUNCTION ora_round(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('day', v + interval '12 hours') $$;
CREATE OR REPLACE FUNCTION ora_trunc(v numeric, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT trunc(v, trunc(d)::int) $$;
CREATE OR REPLACE FUNCTION ora_trunc(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('day', v) $$;
CREATE OR REPLACE FUNCTION ora_trunc(v timestamp, f text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
SELECT CASE upper(f) WHEN 'MM' THEN date_trunc('month', v) WHEN 'MONTH' THEN date_trunc('month', v)
                     WHEN 'YYYY' THEN date_trunc('year', v) WHEN 'YEAR' THEN date_trunc('year', v)
                     ELSE date_trunc('day', v) END $$;
CREATE OR REPLACE FUNCTION ora_mod(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;
CREATE OR REPLACE FUNCTION ora_div(a numeric, b numeric) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF b = 0 THEN RAISE EXCEPTION 'ORA-01476: divisor is equal to zero'; END IF;
    RETURN a / b;
END $$;
CREATE OR REPLACE FUNCTION ora_div(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_div(ora_num(a), b) $$;
CREATE OR REPLACE FUNCTION ora_mul(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a * b $$;
CREATE OR REPLACE FUNCTION ora_mul(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) * b $$;
CREATE OR REPLACE FUNCTION ora_ceil(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT ceil(v) $$;
CREATE OR REPLACE FUNCTION ora_floor(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT floor(v) $$;
-- GREATEST and LEAST: NULL when any argument is
CREATE OR REPLACE FUNCTION ora_greatest(VARIADIC v numeric[]) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x) FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_least(VARIADIC v numeric[]) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x) FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_greatest(VARIADIC v text[]) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x COLLATE "C") FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_least(VARIADIC v text[]) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x COLLATE "C") FROM unnest(v) x) END $$;

-- dates, to the second
CREATE OR REPLACE FUNCTION ora_sysdate() RETURNS timestamp LANGUAGE sql STABLE AS $$ SELECT localtimestamp(0) $$;
CREATE OR REPLACE FUNCTION ora_user() RETURNS text LANGUAGE sql STABLE AS
$$ SELECT nullif(current_setting('torva.user', true), '') $$;
CREATE OR REPLACE FUNCTION ora_to_date(s text, mask text DEFAULT 'DD/MM/YYYY') RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR s = '' THEN RETURN NULL; END IF;
    RETURN to_timestamp(s, replace(mask, 'HH24', 'HH24'))::timestamp(0);
EXCEPTION WHEN others THEN
    RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
END $$;
CREATE OR REPLACE FUNCTION ora_to_date(s timestamp, mask text DEFAULT NULL) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT s $$;
CREATE OR REPLACE FUNCTION ora_as_date(s text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN s IS NULL OR s = '' THEN NULL
            WHEN s ~ '^\d{4}-\d{2}-\d{2}' THEN s::timestamp(0)
            ELSE ora_to_date(s, CASE WHEN length(s) > 10 THEN 'DD/MM/YYYY HH24:MI:SS' ELSE 'DD/MM/YYYY' END) END $$;
CREATE OR REPLACE FUNCTION ora_as_date(s timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT s $$;
CREATE OR REPLACE FUNCTION ora_to_char(v timestamp, mask text DEFAULT 'DD/MM/YYYY') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(to_char(v, mask), '') $$;
CREATE OR REPLACE FUNCTION ora_to_char(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT ora_text(v) $$;
CREATE OR REPLACE FUNCTION ora_to_char(v numeric, mask text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(to_char(v, mask), '') $$;
CREATE OR REPLACE FUNCTION ora_to_char(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(v, '') $$;
CREATE OR REPLACE FUNCTION ora_date_add(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('second', d + round(n * 86400) * interval '1 second') $$;
CREATE OR REPLACE FUNCTION ora_date_diff(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT extract(epoch FROM (a - b)) / 86400 $$;
CREATE OR REPLACE FUNCTION ora_add(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION ora_add(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(a, b) $$;
CREATE OR REPLACE FUNCTION ora_add(a numeric, b timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(b, a) $$;
CREATE OR REPLACE FUNCTION ora_add(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) + b $$;
CREATE OR REPLACE FUNCTION ora_sub(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION ora_sub(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(a, -b) $$;
CREATE OR REPLACE FUNCTION ora_sub(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_diff(a, b) $$;
CREATE OR REPLACE FUNCTION ora_sub(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) - b $$;
CREATE OR REPLACE FUNCTION ora_add_months(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN d = date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d))
            THEN date_trunc('month', d + trunc(n)::int * interval '1 month') + interval '1 month' - interval '1 day'
                 + (d - date_trunc('day', d))
            ELSE d + trunc(n)::int * interval '1 month' END $$;
CREATE OR REPLACE FUNCTION ora_last_day(d timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d)) $$;
)SQL";

// Gives the text as a complete SQL literal with its quotes, so the caller adds none: O'Neil comes
// back as 'O''Neil'. It needs a live connection, because libpq checks and escapes by that
// connection's encoding.
std::string Escape(PGconn* c, const std::string& s) {
    char* e = PQescapeLiteral(c, s.data(), s.size());
    // libpq returns null when the text is not valid in the connection's encoding, or when memory
    // runs out.
    if (!e) throw EDatabaseError("Invalid text for the database server");
    std::string r = e;
    // The literal belongs to libpq, so it is copied first and then freed with libpq's own
    // function; on Windows the plain free may belong to a different heap.
    PQfreemem(e);
    return r;
}

// The version is kept as the schema's comment, in the form "dialect 1". A missing schema makes
// to_regnamespace NULL, and so the description too, which reads as 0, older than any real version.
// A failed query or a schema without a comment also gives 0, so the caller goes on to install.
int InstalledVersion(Connection& c) {
    PGresult* r = PQexec(c.conn_, "SELECT obj_description(to_regnamespace('torva_ora'), 'pg_namespace')");
    int v = 0;
    // The prefix "dialect " is 8 characters long, so "dialect 1" is read from its ninth character
    // and gives 1. Without the prefix the text is read from its start, and atoi gives 0 for words.
    // The prefix must stay the same as the one PrepareSession writes.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
        v = std::atoi(PQgetvalue(r, 0, 0) + (std::strncmp(PQgetvalue(r, 0, 0), "dialect ", 8) == 0 ? 8 : 0));
    PQclear(r);
    return v;
}

} // namespace

// Run it once on a new session, before any translated statement. The settings come first, then the
// functions if they are needed, then the search path. When it throws at the install step, the
// session has neither torva_ora on its path nor the lock timeout, so it is not ready for use.
void PrepareSession(Connection& c) {
    // Dates then come back year first whatever the server's default, for example 2024-03-05
    // 14:30:00, and an ambiguous date in text is read in the same order.
    c.Exec("SET DateStyle = 'ISO, YMD'");
    // This stands before the first Escape, which checks its text against the client encoding; a
    // user name with accents could otherwise be refused or misread.
    c.Exec("SET client_encoding = 'UTF8'");
    // The false makes the setting last for the session and not just for this transaction. ora_user
    // reads it back by the same name, torva.user, and turns an empty value into NULL.
    c.Exec("SELECT set_config('torva.user', " + Escape(c.conn_, c.user) + ", false)");
    // The usual session finds the current version here and pays for one query, with no transaction
    // or lock. A newer set is left alone: with version 2 on the server and 1 in this program, 2 <
    // 1 is false, so an older program does not put its own functions back.
    if (InstalledVersion(c) < kDialectVersion) {
        // one session installs at a time; the others wait and find them there
        try {
            // Everything up to COMMIT stands or falls together, so other sessions never see half a
            // set of functions. The SET LOCAL in the script and the lock below also need the
            // transaction, since both end with it.
            c.Exec("BEGIN");
            // The number only names the lock, so each program that installs into the same database
            // must use the same one. There is no unlock call: commit or rollback releases it. The
            // lock timeout is set further down, so it does not yet limit this wait.
            c.Exec("SELECT pg_advisory_xact_lock(7461726)");
            // Asked again under the lock, because another session may have finished installing
            // while this one waited. Without this second look, each waiting session would replace
            // the whole set in turn.
            if (InstalledVersion(c) < kDialectVersion) {
                // PQexec accepts many statements in one string, which the calls that take
                // parameters do not. It stops at the first error and returns that error's result,
                // otherwise the result of the last statement, so one status check covers the
                // script.
                PGresult* r = PQexec(c.conn_, kFunctions);
                bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                // The message lives inside the result, so it is copied before PQclear frees it.
                std::string msg = ok ? "" : PQresultErrorMessage(r);
                PQclear(r);
                // Caught just below, where the transaction is rolled back and the message is
                // completed.
                if (!ok) throw EDatabaseError(msg);
                // Written last and in the same transaction, so the version mark is seen only
                // together with the functions it stands for. InstalledVersion reads this text
                // back.
                c.Exec("COMMENT ON SCHEMA torva_ora IS 'dialect " + std::to_string(kDialectVersion) + "'");
            }
            // Also reached when another session did the work; the transaction then changed nothing
            // and just gives up the lock. The script's own search path ends here, so the session's
            // path is back before it is extended below.
            c.Exec("COMMIT");
        } catch (const EDatabaseError& e) {
            // Called directly and its outcome dropped, so that a failing rollback cannot replace
            // the error being reported. It also releases the lock and takes the session out of the
            // failed transaction. PQclear accepts a null result.
            PQclear(PQexec(c.conn_, "ROLLBACK"));
            std::string m = e.what();
            // libpq ends its messages with a line break, which would otherwise trail the text
            // shown to the user.
            while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
                m.pop_back();
            // Any database error in the steps above arrives here, so the server's own words are
            // kept at the end to tell the actual cause.
            throw EDatabaseError("The database server " + c.server_ +
                                 " lacks the SQL dialect's functions (schema torva_ora) and this login may not "
                                 "create them: " +
                                 m);
        }
    }
    // Added at the end, so names in the schemas already on the path are found first: "$user",
    // public becomes "$user", public, torva_ora. It must come after the commit, while the path is
    // the session's own, and false keeps it for the whole session.
    c.Exec("SELECT set_config('search_path', current_setting('search_path') || ', torva_ora', false)");
    // a statement waits for another session's lock as long as on the file, then fails instead of hanging
    c.Exec("SET lock_timeout = " + std::to_string(backend::kLockWaitMs));
}

} // namespace db::pg
