// The seam between the engine core and the databases it runs on.
//
// The core (sessions, databases, handles, datasets, fields, parameters, the statement hook) translates each
// statement once for the back end of its connection and hands it over with the values of its bind variables,
// in the order the translation numbers them. A back end takes that text and those values and gives rows as the
// engine's values (numbers as floating point, dates as TDateTime, '' as Null), column names and types, the
// number of rows a command changed, and failures as EDatabaseError carrying the database's own message.
// Two implementations: SQLite (sqlite/, the embedded file) and PostgreSQL through libpq (pg/, the server).
#pragma once

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace db::backend {

// How long a statement waits for another session's lock before it fails with the database's message for it (the
// file: "database is locked"; the server: "canceling statement due to lock timeout").
constexpr int kLockWaitMs = 5000;

// One running query: rows are read one at a time, as the database gives them.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int i) const = 0;
    // The column's type where the database declares one, else ftUnknown (decided by the first value seen).
    virtual TFieldType ColumnType(int i) const = 0;
    virtual bool Declared(int i) const = 0; // a table's column, not an expression
    // Per column, set by the core: an expression the statement makes a text or a number, never read as a date.
    std::vector<bool> neverDate;
    // Set by the core before the first Fetch: threads the database may sort this query's rows with beside the
    // statement's own (0: as its connection is set). The connection's setting stays as it was.
    int sortThreads = 0;
    // The next row, one value per field (a field of unknown type takes the type of its first value); false at
    // the end, after which the cursor holds nothing of the database's. `row` may hold an earlier row: each of its
    // values is set again.
    virtual bool Fetch(std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>& fields) = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    virtual SqlTarget Target() const = 0;
    // A query's cursor, its values bound; the statement's failure raises EDatabaseError.
    virtual std::unique_ptr<Cursor> Query(const std::string& sql, const std::vector<rtl::Variant>& values) = 0;
    // The same, the first rows wanted as soon as they can come rather than the whole read ending soonest
    // (TQuery::FastStart); where the database has one plan, as Query.
    virtual std::unique_ptr<Cursor> QueryFastStart(const std::string& sql, const std::vector<rtl::Variant>& values) {
        return Query(sql, values);
    }
    // Runs a command to its end; gives the number of rows it changed.
    virtual long long Execute(const std::string& sql, const std::vector<rtl::Variant>& values) = 0;
    // Savepoints around a PL/SQL block: a failure inside leaves nothing half-done.
    virtual void Savepoint(const std::string& name) = 0;
    virtual void RollbackTo(const std::string& name) = 0; // rolls back and releases
    virtual void Release(const std::string& name) = 0;
    // Asks the database to stop the statement running on this connection, and on the connections opened aside
    // from it; safe from any thread. The statement fails with the database's message for a cancelled statement.
    virtual void Cancel() = 0;
    // Whether a query's first row waits for every row to be sorted (a statement with ORDER BY or GROUP BY over
    // rows that no index gives in order): the embedded file sorts before it steps; a server streams its plan.
    virtual bool SortsBeforeFirstRow() const { return false; }
    // A connection of its own to the same database, for a query read on another thread while this one goes on
    // (TQuery::ReadAhead): the same user and routines, nothing written through it, a read snapshot of its own.
    // nullptr where the back end cannot give one that sees what this connection sees: a database in memory, a
    // transaction of this connection's open, readers that would hold writers back, a library not made for threads.
    virtual std::shared_ptr<Connection> OpenAside() { return nullptr; }
    // While a statement waits for the database (its first row, a command's end, another session's lock), the back
    // end calls Waiting() every few tens of milliseconds, which runs this handler on the statement's thread
    // (empty: none, and the back end waits as it likes).
    virtual void SetWaitHandler(std::function<void()> handler) { onWait = std::move(handler); }
    void Waiting();
    bool InWaitHandler() const { return inWait; }
    // The declared type of a table's column (the table as the translation names it), ftUnknown where the database
    // does not tell.
    virtual TFieldType TableColumnType(const std::string& table, const std::string& column) {
        (void)table;
        (void)column;
        return ftUnknown;
    }

    // Told of each translation before any of its statements runs on this connection, on the thread that runs them:
    // the back end may refuse it (with the session's message) or ready the session's planner for it.
    virtual void Plan(const Translation& tr) { (void)tr; }

    // Whether the database has this routine of the ERP (a name Translation::routines gives); a statement calling
    // one it has not is refused before anything is sent.
    virtual bool HasRoutine(const std::string& name) {
        (void)name;
        return true;
    }

    TSession* session = nullptr;
    std::string user; // USER: the upper-cased USER NAME of the parameters
    rtl::TStringList params;
    int language = 1; // of the session's messages about the connection: 1 Portuguese, 2 Spanish, 3 English
    // Set by the database that opened the connection: sets the session up again (its role, user and settings) on a
    // connection opened anew after the server was lost. Empty: a lost connection is not opened again.
    std::function<void()> onReopen;

protected:
    std::function<void()> onWait;

private:
    bool inWait = false;
};

// The back end a SERVER NAME names: a server when libpq reads it as a connection string or URI, anything else a
// database file (the exact rule stands with its code in pg/PgConnection.cpp).
bool NamesServer(const std::string& serverName);

// A connection to the server a connection string names, with the system's defaults for what the string leaves out
// (a time limit on connecting, TCP keepalives) and a notice receiver that keeps the server's notices off the
// process's standard error. Never nullptr; the caller checks PQstatus and frees it with PQfinish.
::pg_conn* ConnectServer(const std::string& conninfo);

// How long a statement waits for a server on a local socket whose process is stopped and sends nothing before its
// connection is taken as lost (a server that is only busy is waited for; one across a network that is gone is
// noticed by TCP keepalives); a cancel request waits at most this long too, or 5 seconds.
constexpr int kServerSilenceMs = 30000;
// For tests: another limit (0: kServerSilenceMs again).
void SetServerSilenceLimit(int ms);

// The text a connection string shows in messages: every password (keyword/value `password=…`, a URI's
// `user:password@` and `password=` query item) replaced by asterisks, the rest as written.
std::string MaskPasswords(const std::string& text);

std::shared_ptr<Connection> OpenSqlite(const std::string& file, const rtl::TStringList& params);
std::shared_ptr<Connection> OpenPostgres(const std::string& conninfo, const rtl::TStringList& params);

} // namespace db::backend
