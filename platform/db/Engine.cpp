// Sessions, databases, connections, datasets and queries of the engine.
#include "platform/db/DBTables.h"
#include "platform/db/OracleInternal.h"
#include "platform/db/StatementLog.h"
#include "platform/db/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace db {

using sqlite::Bind;
using sqlite::Connection;
using sqlite::TypeFromDecl;

// ---------------------------------------------------------------------------------------------------------
// Process-wide state

namespace {

// How long a statement waits for another session's write to end before it fails with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

// Being a function-local static, the clock is built on first call, so code running during static
// initialization can already set or read it. The two accessors below work the same way.
std::function<double()>& ClockFn() {
    static std::function<double()> f;
    return f;
}
std::function<void(sqlite3*, const rtl::TStringList&)>& InitFn() {
    static std::function<void(sqlite3*, const rtl::TStringList&)> f;
    return f;
}
std::function<void(const LoggedStatement&)>& HookFn() {
    static std::function<void(const LoggedStatement&)> f;
    return f;
}

std::string UpperAscii(std::string s) {
    return rtl::UpperCase(s);
}

// Connections opened by a TDatabase, keyed by their own address, which doubles as the opaque
// handle. The entry goes when the owning database closes; an adopter's reference in Held() then
// keeps the connection alive.
std::map<void*, std::shared_ptr<Connection>>& Handles() {
    static std::map<void*, std::shared_ptr<Connection>> m;
    return m;
}

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}

// Returns the shared translation of a statement, made once per SQL text and set of typed
// parameters. The result is const and reference counted, so an open query can keep using it after
// the cache has dropped it.
std::shared_ptr<const Translation> Translate(const std::string& sql,
                                             const std::vector<std::pair<std::string, TFieldType>>& types) {
    static std::unordered_map<std::string, std::shared_ptr<const Translation>> cache;
    std::string key;
    // With one parameter DT and the text "select 1" the key is DT, \x01, \x02, select 1. Names go
    // in without their types: PrepareRun lists only date parameters, so a name's presence already
    // means a date.
    for (auto& [n, t] : types)
        key += n + "\x01";
    key += "\x02" + sql;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    // Translation runs outside the lock, so a long one does not hold up other threads. Two threads
    // may translate the same text at once; emplace keeps the first entry, and each returns its own
    // equivalent result. If TranslateOracle raises, nothing is cached.
    auto tr = std::make_shared<const Translation>(TranslateOracle(sql, types));
    std::lock_guard<std::mutex> lock(CacheMutex());
    // Statements with literals built into their text would otherwise grow the cache without end.
    // The whole map is dropped once it holds 2001 entries; translations still in use survive
    // through their shared pointers.
    if (cache.size() > 2000) cache.clear();
    cache.emplace(key, tr);
    return tr;
}

// Replaces each occurrence of the secret with eight asterisks, whatever its length, so the mask
// does not show how long it was.
std::string Mask(const std::string& text, const std::string& secret) {
    if (secret.empty()) return text;
    std::string r = text;
    // The search resumes 8 characters on, just past the mask it wrote. Resuming at p could match
    // the mask itself and loop forever if the secret were made of asterisks.
    for (std::size_t p = r.find(secret); p != std::string::npos; p = r.find(secret, p + 8))
        r.replace(p, secret.size(), "********");
    return r;
}

} // namespace

std::shared_ptr<const Translation>
CachedTranslation(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes) {
    return Translate(sql, paramTypes);
}

void SetServerClock(std::function<double()> clock) {
    ClockFn() = std::move(clock);
}
// Time as the engine sees it: the installed clock when there is one, else the local time. Setting
// an empty function brings the local time back.
double ServerNow() {
    return ClockFn() ? ClockFn()() : rtl::Now();
}
void SetConnectionInitializer(std::function<void(sqlite3*, const rtl::TStringList&)> init) {
    InitFn() = std::move(init);
}
void SetStatementHook(std::function<void(const LoggedStatement&)> hook) {
    HookFn() = std::move(hook);
}

// Gives nullptr for a null handle and for one whose owning database has closed, because Close()
// removes the entry from Handles().
sqlite3* SqliteConnection(hDBIDb handle) {
    if (!handle) return nullptr;
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second->db;
}

// Searches by connection, as callers have the sqlite3 pointer rather than the handle. The result
// is empty until Open() has registered the connection.
std::string ConnectionUser(sqlite3* db) {
    for (auto& [h, c] : Handles())
        if (c->db == db) return c->user;
    return "";
}

void InstallOracleFunctions(sqlite3* db, const std::string& user) {
    ora::InstallFunctions(db, UpperAscii(user));
}

// ---------------------------------------------------------------------------------------------------------
// StatementLog

StatementLog::~StatementLog() {
    // The hook installed by start() captures this object, so it has to be removed before the
    // object goes.
    stop();
}
void StatementLog::start() {
    active_ = true;
    // There is one hook for the whole process: starting a log replaces whatever hook was set
    // before.
    SetStatementHook([this](const LoggedStatement& s) { entries_.push_back(s); });
}
void StatementLog::stop() {
    // The test on active_ lets a log that was not started be stopped or destroyed without removing
    // a hook set by someone else.
    if (active_) SetStatementHook(nullptr);
    active_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Sessions

TSession::TSession(std::string name) : FName(std::move(name)) {}
TSession::~TSession() = default;

TDatabase* TSession::FindDatabase(const std::string& name) const {
    for (auto* d : FDatabases)
        if (rtl::SameText(d->DatabaseName(), name)) return d;
    return nullptr;
}

TDatabase* TSession::OpenDatabase(const std::string& name) {
    TDatabase* d = FindDatabase(name);
    if (!d) throw EDatabaseError("Unknown database: " + name);
    if (!d->Connected()) d->Open();
    return d;
}

// Registering the same database again changes nothing; another one under the same name raises.
// Names compare without case, so "Plant" and "PLANT" collide.
void TSession::RegisterDatabase(TDatabase* db) {
    if (TDatabase* other = FindDatabase(db->DatabaseName()); other && other != db)
        throw EDatabaseError("Duplicate database name '" + db->DatabaseName() + "'");
    if (std::find(FDatabases.begin(), FDatabases.end(), db) == FDatabases.end()) FDatabases.push_back(db);
}

void TSession::UnregisterDatabase(TDatabase* db) {
    FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), db), FDatabases.end());
}

TSession* TSessionList::FindSession(const std::string& name) {
    // Sessions are held by pointer, so the TSession* given to callers stays valid when the vector
    // grows. They last until the process ends.
    static std::vector<std::unique_ptr<TSession>> sessions;
    std::string n = name.empty() ? "Default" : name;
    for (auto& s : sessions)
        if (rtl::SameText(s->SessionName(), n)) return s.get();
    sessions.push_back(std::make_unique<TSession>(n));
    return sessions.back().get();
}
TSession* TSessionList::Default() {
    return FindSession("Default");
}
TSessionList& Sessions() {
    static TSessionList list;
    return list;
}
TSession* Session() {
    return Sessions().Default();
}

// ---------------------------------------------------------------------------------------------------------
// TDatabase

namespace {
// The connection each TDatabase is using, whether opened or adopted. Queries find theirs here
// through PrepareRun, so an entry must exist exactly while FHandle is set.
std::map<const TDatabase*, std::shared_ptr<Connection>>& Held() {
    static std::map<const TDatabase*, std::shared_ptr<Connection>> m;
    return m;
}
} // namespace

TDatabase::TDatabase() = default;

TDatabase::~TDatabase() {
    try {
        Close();
    } catch (...) {
    }
    for (auto* ds : FDataSets)
        ds->Close();
    if (FRegistered) Session()->UnregisterDatabase(this);
}

TSession* TDatabase::Session() const {
    return Sessions().FindSession(FSessionName);
}

void TDatabase::CheckInactive() {
    if (FHandle) throw EDatabaseError("Cannot perform this operation on an open database");
}

// Setting the name it already has is accepted even while connected; a real change needs a closed
// database. An empty name leaves the database unregistered, so queries cannot find it by name.
void TDatabase::SetDatabaseName(const std::string& name) {
    if (name == FDatabaseName) return;
    CheckInactive();
    if (FRegistered) Session()->UnregisterDatabase(this);
    FRegistered = false;
    FDatabaseName = name;
    if (!name.empty()) {
        Session()->RegisterDatabase(this);
        // Set only after RegisterDatabase returns: a duplicate name raises there, and the
        // destructor must not take the database for a registered one.
        FRegistered = true;
    }
}

void TDatabase::SetDriverName(const std::string& name) {
    CheckInactive();
    FDriverName = name;
}

void TDatabase::SetSessionName(const std::string& name) {
    CheckInactive();
    std::string n = name.empty() ? "Default" : name;
    if (FRegistered) {
        // Session() looks the session up by FSessionName, so the database must leave the old
        // session before the name changes and join the new one after.
        Session()->UnregisterDatabase(this);
        FSessionName = n;
        Session()->RegisterDatabase(this);
    } else {
        FSessionName = n;
    }
}

void TDatabase::SetParams(const rtl::TStringList& params) {
    CheckInactive();
    FParams = params;
}
void TDatabase::SetParamsText(const std::string& text) {
    CheckInactive();
    FParams.SetText(text);
}
// An existing entry is replaced in place, so the order of the lines is kept; a new name goes to
// the end.
void TDatabase::SetParam(const std::string& name, const std::string& value) {
    CheckInactive();
    int i = FParams.IndexOfName(name);
    if (i >= 0)
        FParams.SetStrings(i, name + "=" + value);
    else
        FParams.Add(name + "=" + value);
}
void TDatabase::ClearParams() {
    CheckInactive();
    FParams.Clear();
}

// Builds and configures the connection in a local pointer and publishes it in Handles(), FHandle
// and Held() only once all of that has worked. A failure before that point leaves the database
// closed.
void TDatabase::Open() {
    if (FHandle) return;
    if (!rtl::SameText(FDriverName, "ORACLE")) throw EDatabaseError("Unknown driver: " + FDriverName);
    // Runs before the parameters are read and while no handle is held, so the handler can still
    // set SERVER NAME or USER NAME.
    if (BeforeConnect) BeforeConnect(this);
    std::string file = FParams.Values("SERVER NAME");
    if (file.empty()) throw EDatabaseError("Database " + FDatabaseName + ": SERVER NAME is missing");
    auto conn = std::make_shared<Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
    // A plain path must name an existing file: a mistyped one fails instead of creating an empty
    // database. In-memory databases and file: URIs may be created.
    if (file == ":memory:" || rtl::StartsText("file:", file)) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &conn->db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually returns a connection object even when opening fails, and the message is
        // read from it. A null one means that it could not be allocated.
        std::string msg = conn->db ? sqlite3_errmsg(conn->db) : "out of memory";
        throw EDatabaseError("Unable to open database '" + file + "': " + msg);
    }
    sqlite3_extended_result_codes(conn->db, 0);
    // With double-quoted strings off, a quoted name matching no column is an error. SQLite would
    // otherwise take it as a text literal and hide the misspelling.
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Every session of the plant shares the file: readers never wait for a writer, and a writer waits a while
    // for another before giving up. Write-ahead logging stays set in the file once chosen.
    sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
    // Changing the journal mode writes to the file, so it is tried only when the main database is
    // writable.
    if (sqlite3_db_readonly(conn->db, "main") == 0)
        sqlite3_exec(conn->db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // SQLite's LIKE ignores the case of ASCII letters by default; Oracle's does not.
    sqlite3_exec(conn->db, "PRAGMA case_sensitive_like = 1", nullptr, nullptr, nullptr);
    conn->session = Session();
    conn->user = UpperAscii(FParams.Values("USER NAME"));
    conn->params = FParams;
    InstallOracleFunctions(conn->db, conn->user);
    LimitConnection(conn->db);
    // The initializer runs before the handle is registered, so SqliteConnection and ConnectionUser
    // do not know this connection yet. It gets the sqlite3 pointer and the parameters directly.
    if (InitFn()) InitFn()(conn->db, FParams);
    Handles()[conn.get()] = conn;
    FHandle = conn.get();
    FOwnsHandle = true;
    Held()[this] = conn;
    if (AfterConnect) {
        try {
            AfterConnect(this);
        } catch (...) {
            // A handler that raises undoes the connection, so a failed Open() does not leave the
            // database connected.
            Close();
            throw;
        }
    }
}

// Datasets are closed first, while FHandle and the Held() entry still stand. For an adopted handle
// only this object's reference is dropped; the entry in Handles() belongs to the database that
// opened it.
void TDatabase::Close() {
    if (!FHandle) return;
    CloseDataSets();
    if (FOwnsHandle) Handles().erase(FHandle);
    Held().erase(this);
    FHandle = nullptr;
    FOwnsHandle = false;
}

void TDatabase::SetConnected(bool v) {
    v ? Open() : Close();
}

// Every check comes before Close(), so a refused handle leaves the present connection and its
// datasets as they were. Setting the handle already held does nothing.
void TDatabase::SetHandle(hDBIDb handle) {
    if (handle == FHandle) return;
    if (handle) {
        auto it = Handles().find(handle);
        if (it == Handles().end()) throw EDatabaseError("Invalid database handle");
        if (it->second->session != Session()) throw EDatabaseError("Database handle owned by a different session");
        if (FHandle) Close();
        FHandle = handle;
        FOwnsHandle = false;
        // The shared reference keeps the adopted connection alive even if its owner closes first.
        Held()[this] = it->second;
    } else {
        Close();
    }
}

void TDatabase::CloseDataSets() {
    // Closing a query detaches it from FDataSets, which would upset a loop running over the list
    // itself; hence the copy.
    auto copy = FDataSets;
    for (auto* ds : copy)
        ds->Close();
}

void TDatabase::AttachDataSet(TDataSet* ds) {
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) FDataSets.push_back(ds);
}
void TDatabase::DetachDataSet(TDataSet* ds) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), ds), FDataSets.end());
}

// ---------------------------------------------------------------------------------------------------------
// TQuery

struct TQueryState {
    // Keeps the connection alive for as long as the statement exists, even if the database has let
    // go of it.
    std::shared_ptr<Connection> conn;
    std::shared_ptr<const Translation> tr;
    // Null once the rows have ended or failed. FetchRow gives the statement back at that point,
    // and the null keeps the destructor from releasing it a second time.
    sqlite3_stmt* stmt = nullptr;
    TDatabase* database = nullptr;
    std::vector<bool> keepName;
    std::vector<bool> neverDate; // per field: an expression the statement makes a text or a number
    bool done = false;

    ~TQueryState() {
        if (stmt && conn) conn->Release(tr->sql, stmt);
    }
};

TQuery::TQuery() = default;
// Close() has to be called here: by the time the base destructor runs, the overrides of
// InternalClose and InternalDiscard can no longer be reached.
TQuery::~TQuery() {
    try {
        Close();
    } catch (...) {
    }
    // Reached with a state only when Close() raised before InternalClose() had run. The database
    // must not keep a pointer to a destroyed query.
    if (FState && FState->database) FState->database->DetachDataSet(this);
}

void TQuery::SetDatabaseName(const std::string& name) {
    // Active() first applies a pending change of the SQL text, which closes the query. After such
    // a change the name can therefore be set without an explicit Close().
    if (Active()) throw EDatabaseError(Name + ": Cannot perform this operation on an open dataset");
    FDatabaseName = name;
}

TDatabase* TQuery::Database() const {
    return Sessions().FindSession(FSessionName)->FindDatabase(FDatabaseName);
}

rtl::TStringList& TQuery::SQL() {
    // The caller edits the list after this returns, so the change cannot be seen yet. The flag
    // makes the next call that synchronizes compare the text.
    FSQLTouched = true;
    return FSQL;
}

void TQuery::SetSQLText(const std::string& text) {
    FSQL.SetText(text);
    FSQLTouched = true;
    SyncSQL();
}

// Brings the query in line with its SQL lines. Text equal to FSQLSeen leaves an open query and its
// parameters alone, so merely reading through the non-const SQL() costs a comparison and nothing
// more.
void TQuery::SyncSQL() {
    if (!FSQLTouched) return;
    // Cleared before Close(), so that a nested call through CheckDefinition() returns at once
    // instead of recursing.
    FSQLTouched = false;
    std::string text = FSQL.Text();
    if (text == FSQLSeen) return;
    Close();
    FSQLSeen = text;
    FParams.Rebuild(ScanParamNames(text));
}

TParams& TQuery::Params() {
    SyncSQL();
    return FParams;
}

// Unlike Database(), this raises when the name is missing or unknown, with the query's name in
// front of the message, and connects the database when needed.
TDatabase* TQuery::ResolveDatabase() {
    if (FDatabaseName.empty()) throw EDatabaseError(Name + ": Database name is missing");
    TSession* s = Sessions().FindSession(FSessionName);
    TDatabase* d = s->FindDatabase(FDatabaseName);
    if (!d) throw EDatabaseError(Name + ": Unknown database: " + FDatabaseName);
    if (!d->Connected()) d->Open();
    return d;
}

namespace {

struct Prepared {
    std::shared_ptr<Connection> conn;
    std::shared_ptr<const Translation> tr;
    TDatabase* database;
};

// Pairs the database's connection with the translation of the text. Parameters typed as dates take
// part in the translation, so the same SQL may translate differently after a parameter changes
// type.
Prepared PrepareRun(TDatabase* d, const std::string& text, TParams& params) {
    auto it = Held().find(d);
    if (it == Held().end()) throw EDatabaseError("Database " + d->DatabaseName() + " is not connected");
    std::vector<std::pair<std::string, TFieldType>> types;
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].DataType() == ftDateTime) types.emplace_back(UpperAscii(params[i].Name()), ftDateTime);
    return {it->second, Translate(text, types), d};
}

void BindAll(sqlite3_stmt* s, const Translation& tr, TParams& params, LoggedStatement* log) {
    int count = sqlite3_bind_parameter_count(s);
    for (std::size_t i = 0; i < tr.paramNames.size(); ++i) {
        TParam* p = params.FindParam(tr.paramNames[i]);
        // A parameter that was never given a type or a value raises, rather than being run as
        // NULL. To pass NULL on purpose the parameter needs a data type.
        if (!p || (p->DataType() == ftUnknown && p->IsNull()))
            throw EDatabaseError("No value for parameter '" + (p ? p->Name() : tr.paramNames[i]) + "'");
        // SQLite numbers parameters from 1. A statement of a block may have fewer than the whole
        // translation: with three names and a count of 2, positions 1 and 2 are bound and the
        // third is only checked.
        if (static_cast<int>(i) < count) Bind(s, static_cast<int>(i) + 1, p->Value());
        if (log && log->params.size() < tr.paramNames.size()) log->params.push_back({p->Name(), p->Value()});
    }
}

// Tells the hook about a statement, with the secret masked in both the original and the translated
// text. A parameter that cannot be found is listed as Null instead of raising, since reporting
// must not stop a statement.
void Emit(const std::string& text, const Translation& tr, TParams& params, const std::string& dbName) {
    if (!HookFn()) return;
    LoggedStatement ls;
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    ls.sql = Mask(t, tr.secret);
    ls.translated = Mask(tr.sql, tr.secret);
    ls.databaseName = dbName;
    for (auto& n : tr.paramNames) {
        TParam* p = params.FindParam(n);
        ls.params.push_back({p ? p->Name() : n, p ? p->Value() : rtl::Variant()});
    }
    HookFn()(ls);
}

// Runs a statement to its end and discards any rows: SQLite completes a statement only when
// stepping reaches SQLITE_DONE.
void StepAll(Connection& c, sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(c.db));
}

// The text passed here is also what Release is given, so it must be the one used for Acquire. In a
// block that is the single statement's text, not tr.sql.
void RunOne(Connection& c, const std::string& sql, const Translation& tr, TParams& params, int* changes) {
    sqlite3_stmt* s = c.Acquire(sql);
    try {
        BindAll(s, tr, params, nullptr);
        StepAll(c, s);
        // Adds to the total instead of replacing it: a block with two updates that change 3 and 2
        // rows reports 5.
        if (changes) *changes += sqlite3_changes(c.db);
    } catch (...) {
        c.Release(sql, s);
        throw;
    }
    c.Release(sql, s);
}

} // namespace

// Prepares and binds the statement and creates the fields, but steps no row. An error raised while
// the statement runs therefore appears at the first FetchRow.
void TQuery::InternalOpen() {
    SyncSQL();
    TDatabase* d = ResolveDatabase();
    Prepared pr = PrepareRun(d, FSQLSeen, FParams);
    // Only a statement that returns rows can be opened; commands and blocks go through ExecSQL.
    if (pr.tr->kind != Translation::Query) throw EDatabaseError(Name + ": Error creating cursor handle");
    auto st = std::make_unique<TQueryState>();
    st->conn = pr.conn;
    st->tr = pr.tr;
    st->database = d;
    // From here st owns the statement. If binding raises, destroying st hands it back to the
    // connection.
    st->stmt = pr.conn->Acquire(pr.tr->sql);
    try {
        BindAll(st->stmt, *pr.tr, FParams, nullptr);
    } catch (...) {
        throw;
    }
    Emit(FSQLSeen, *pr.tr, FParams, d->DatabaseName());
    int n = sqlite3_column_count(st->stmt);
    for (int i = 0; i < n; ++i) {
        std::string name = sqlite3_column_name(st->stmt, i);
        // An alias quoted in the SQL keeps its case; other names become upper case, as in Oracle.
        // So "Total" in quotes stays Total, while cod becomes COD.
        bool keep =
            std::find(pr.tr->quotedAliases.begin(), pr.tr->quotedAliases.end(), name) != pr.tr->quotedAliases.end();
        // a declared column's type; else the type the statement gives the expression
        const char* decl = sqlite3_column_decltype(st->stmt, i);
        TFieldType type = TypeFromDecl(decl);
        char known = '?';
        if (!decl)
            for (auto& [n, t] : pr.tr->expressionTypes)
                if (n == name) known = t;
        if (known == 'D') type = ftDateTime;
        // One entry per column, in the order of the fields, since FetchRow reads it by field
        // index. It stops a text expression from turning into a date because its characters happen
        // to look like one.
        st->neverDate.push_back(known == 'V');
        AddField(keep ? name : rtl::AnsiUpperCase(name), type);
    }
    d->AttachDataSet(this);
    FState = std::move(st);
}

// Steps the statement once and converts the row by each field's type. A field still ftUnknown
// takes its type from its first non-null value, and later rows are converted to that type.
bool TQuery::FetchRow(std::vector<rtl::Variant>& row) {
    if (!FState || FState->done) return false;
    sqlite3_stmt* s = FState->stmt;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        FState->done = true;
        // The statement goes back as soon as the rows end, without waiting for Close(), so a
        // finished query does not keep a read open on the database.
        FState->conn->Release(FState->tr->sql, s);
        FState->stmt = nullptr;
        return false;
    }
    if (rc != SQLITE_ROW) {
        // Copied before Release, because later SQLite calls on the connection can replace the
        // message.
        std::string msg = sqlite3_errmsg(FState->conn->db);
        FState->done = true;
        FState->conn->Release(FState->tr->sql, s);
        FState->stmt = nullptr;
        throw EDatabaseError(msg);
    }
    int n = static_cast<int>(FFields.size());
    row.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TField* f = FFields[static_cast<std::size_t>(i)].get();
        rtl::Variant& v = row[static_cast<std::size_t>(i)];
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            if (f->DataType() == ftUnknown) f->RefineType(ftFloat);
            // A text column gives 7 as "7"; otherwise whole numbers become doubles, exact up to
            // 2^53.
            if (f->DataType() == ftString)
                v = rtl::Variant(std::to_string(sqlite3_column_int64(s, i)));
            else
                v = rtl::Variant(static_cast<double>(sqlite3_column_int64(s, i)));
            break;
        case SQLITE_FLOAT:
            if (f->DataType() == ftUnknown) f->RefineType(ftFloat);
            if (f->DataType() == ftString)
                v = rtl::Variant(ora::NumberText(sqlite3_column_double(s, i)));
            else
                v = rtl::Variant(sqlite3_column_double(s, i));
            break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            // The byte count is asked for after sqlite3_column_text, which may convert the value:
            // this order makes the length that of the UTF-8 text.
            std::size_t len = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
            if (len == 0) break; // '' is NULL
            ora::DateParts p;
            // Only the lengths of a full ISO date and time (19) or of a date alone (10) are
            // parsed, which spares other texts the attempt.
            bool iso = (len == 19 || len == 10) && !FState->neverDate[static_cast<std::size_t>(i)] &&
                       ora::ParseIso(t, len, p);
            if (f->DataType() == ftUnknown) f->RefineType(iso ? ftDateTime : ftString);
            // Text in a date column that does not parse as a date falls through to the last branch
            // and is kept as a string.
            if (f->DataType() == ftDateTime && iso) {
                v = rtl::Variant::FromDateTime(ora::ToDays(p));
            } else if (f->DataType() == ftFloat) {
                double d;
                char* end = nullptr;
                std::string str(t, len);
                d = std::strtod(str.c_str(), &end);
                // Text in a number column counts as a number only if strtod consumes all of it:
                // "12.5" gives 12.5, while "12a" stays a string.
                v = (end && *end == 0) ? rtl::Variant(d) : rtl::Variant(str);
            } else {
                v = rtl::Variant(std::string(t, len));
            }
            break;
        }
        case SQLITE_BLOB: {
            if (f->DataType() == ftUnknown) f->RefineType(ftBlob);
            const char* b = static_cast<const char*>(sqlite3_column_blob(s, i));
            int len = sqlite3_column_bytes(s, i);
            // SQLite gives a null pointer for an empty blob, so the string is built only when
            // there are bytes.
            if (len > 0) v = rtl::Variant(std::string(b, static_cast<std::size_t>(len)));
            break;
        }
        }
    }
    return true;
}

void TQuery::InternalClose() {
    // Detaching needs the database pointer held in the state, so it comes before the reset, which
    // releases a statement not read to its end.
    if (FState && FState->database) FState->database->DetachDataSet(this);
    FState.reset();
}

// Closes any open cursor of this query, then runs its text as a block or as one statement. Rows
// the statement returns are discarded.
void TQuery::ExecSQL() {
    SyncSQL();
    Close();
    TDatabase* d = ResolveDatabase();
    Prepared pr = PrepareRun(d, FSQLSeen, FParams);
    Connection& c = *pr.conn;
    const Translation& tr = *pr.tr;
    Emit(FSQLSeen, tr, FParams, d->DatabaseName());
    FRowsAffected = 0;
    if (tr.kind == Translation::Block) {
        // The savepoint makes a block all or nothing. It nests inside a transaction already open;
        // with none open it starts one, which RELEASE then commits.
        if (sqlite3_exec(c.db, "SAVEPOINT ora_block", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDatabaseError(sqlite3_errmsg(c.db));
        try {
            for (auto& st : tr.statements)
                RunOne(c, st, tr, FParams, &FRowsAffected);
        } catch (...) {
            sqlite3_exec(c.db, "ROLLBACK TO ora_block", nullptr, nullptr, nullptr);
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must still be
            // released.
            sqlite3_exec(c.db, "RELEASE ora_block", nullptr, nullptr, nullptr);
            throw;
        }
        sqlite3_exec(c.db, "RELEASE ora_block", nullptr, nullptr, nullptr);
        return;
    }
    // Rows are counted only for a command; for any other kind RowsAffected stays 0. SQLite's
    // change count keeps the figure of the last insert, update or delete, which would mislead
    // after other statements.
    RunOne(c, tr.sql, tr, FParams, tr.kind == Translation::Command ? &FRowsAffected : nullptr);
}

} // namespace db
