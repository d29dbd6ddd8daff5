// Sessions, databases and connections of the engine (its queries: Query.cpp).
#include "platform/db/DBTables.h"
#include "platform/rtl/Unload.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/db/engine/EngineState.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/db/engine/sqlite/SqliteConnection.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

namespace db {

using backend::Connection;
using namespace detail;

// ---------------------------------------------------------------------------------------------------------
// Process-wide state

namespace {

// Built at its first call, so a caller that runs during static initialization still finds it
// ready. An empty function means no clock has been set.
std::function<double()>& ClockFn() {
    static std::function<double()> f;
    return f;
}

// The registries below are never destroyed: a host's own database objects may be closed by its static destructors,
// before or after this library's would run. The library stays loaded as long as its host (it cannot be unloaded),
// and what is still open at exit goes with the process.
std::map<void*, std::shared_ptr<Connection>>& Handles() {
    // The key is the connection's own address, the same value callers hold as a handle. A handle
    // is thus checked by looking it up, without dereferencing it.
    static auto* m = new std::map<void*, std::shared_ptr<Connection>>;
    return *m;
}

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}

// The language of the parameter LANGUAGE (1 Portuguese, 2 Spanish, 3 English), or otherwise when it names none.
int SessionLanguage(const rtl::TStringList& params, int otherwise) {
    const std::string l = rtl::Trim(params.Values("LANGUAGE"));
    // Only these exact one-character values count once blanks are trimmed: " 2 " gives 2, while
    // "", "4" and "12" give otherwise.
    return l == "1" || l == "2" || l == "3" ? l[0] - '0' : otherwise;
}

} // namespace

// Shared with the queries (Query.cpp).
namespace detail {

std::function<void(const LoggedStatement&)>& HookFn() {
    static std::function<void(const LoggedStatement&)> f;
    return f;
}

std::string UpperAscii(std::string s) {
    return rtl::UpperCase(s);
}

std::shared_ptr<const Translation> Translate(const std::string& sql,
                                             const std::vector<std::pair<std::string, TFieldType>>& types,
                                             SqlTarget target) {
    // never destroyed with the static objects: a statement may be opened on another thread during an exit
    static auto& cache = rtl::KeptToUnload<std::unordered_map<std::string, std::shared_ptr<const Translation>>>();
    // The parameter types belong to the key because the translation depends on them, and the
    // target because each has its own SQL. Without parameters, a statement for Sqlite is kept
    // under "\x02" followed by its text.
    std::string key;
    for (auto& [n, t] : types)
        key += n + "\x01" + std::to_string(static_cast<int>(t)) + "\x01";
    key += target == SqlTarget::Sqlite ? "\x02" : "\x03";
    key += sql;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    // Translated without the lock, so a long translation holds up no other thread. Two threads may
    // translate the same text at once; emplace then keeps the first entry and the second thread
    // returns its own result. If the translation throws, nothing is kept.
    auto tr = std::make_shared<const Translation>(TranslateOracle(sql, types, target));
    std::lock_guard<std::mutex> lock(CacheMutex());
    // The whole cache is dropped once it holds 2001 entries, and the new one starts it again.
    // Statements still using a dropped translation keep it alive through their shared pointer.
    if (cache.size() > 2000) cache.clear();
    cache.emplace(key, tr);
    return tr;
}

std::string Mask(const std::string& text, const std::string& secret) {
    // An empty secret would be found at every position, and the loop below would never end.
    if (secret.empty()) return text;
    std::string r = text;
    // The search resumes behind the eight asterisks just written, so a secret made of asterisks is
    // not found again in its own mask. With secret "pw", "a pw b pw" is masked at 2, searched on
    // from 10 and masked again at 13. The mask's fixed length does not tell the secret's.
    for (std::size_t p = r.find(secret); p != std::string::npos; p = r.find(secret, p + 8))
        r.replace(p, secret.size(), "********");
    return r;
}

} // namespace detail

std::shared_ptr<const Translation>
CachedTranslation(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes,
                  SqlTarget target) {
    return Translate(sql, paramTypes, target);
}

void SetServerClock(std::function<double()> clock) {
    ClockFn() = std::move(clock);
}
double ServerNow() {
    return ClockFn() ? ClockFn()() : rtl::Now();
}
bool ServerClockSet() {
    return static_cast<bool>(ClockFn());
}
void SetStatementHook(std::function<void(const LoggedStatement&)> hook) {
    HookFn() = std::move(hook);
}

sqlite3* SqliteConnection(hDBIDb handle) {
    if (!handle) return nullptr;
    auto it = Handles().find(handle);
    if (it == Handles().end()) return nullptr;
    // The cast gives null for a connection of another backend, so the caller gets null for it just
    // as for an unknown handle.
    auto* s = dynamic_cast<sqlite::Connection*>(it->second.get());
    return s ? s->db : nullptr;
}

std::string ConnectionUser(sqlite3* db) {
    for (auto& [h, c] : Handles())
        if (auto* s = dynamic_cast<sqlite::Connection*>(c.get()); s && s->db == db) return c->user;
    return "";
}

// ---------------------------------------------------------------------------------------------------------
// StatementLog

StatementLog::~StatementLog() {
    // The hook holds a pointer to this log, so it must be gone before the log is.
    stop();
}
void StatementLog::start() {
    active_ = true;
    // There is one hook for the process: starting a log replaces whatever hook was set before.
    SetStatementHook([this](const LoggedStatement& s) { entries_.push_back(s); });
}
void StatementLog::stop() {
    // A log that was not started leaves the hook alone, since it may belong to someone else.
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

void TSession::RegisterDatabase(TDatabase* db) {
    // Names are unique within a session regardless of case, as FindDatabase compares them.
    // Registering the same database twice is allowed and adds nothing.
    if (TDatabase* other = FindDatabase(db->DatabaseName()); other && other != db)
        throw EDatabaseError("Duplicate database name '" + db->DatabaseName() + "'");
    if (std::find(FDatabases.begin(), FDatabases.end(), db) == FDatabases.end()) FDatabases.push_back(db);
}

void TSession::UnregisterDatabase(TDatabase* db) {
    FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), db), FDatabases.end());
}

TSession* TSessionList::FindSession(const std::string& name) {
    static auto& sessions = *new std::vector<std::unique_ptr<TSession>>; // never destroyed, as Handles()
    std::string n = name.empty() ? "Default" : name;
    for (auto& s : sessions)
        if (rtl::SameText(s->SessionName(), n)) return s.get();
    // A session is created the first time its name is asked for, so the result is never null. Each
    // is held by its own pointer, so addresses given out stay valid when the vector grows.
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

// The connection each database uses. Changed on the thread that runs the statements only, under HeldMutex, so that
// CancelStatement may look its connection up from any thread.
// Never destroyed, as Handles().
std::map<const TDatabase*, std::shared_ptr<Connection>>& detail::Held() {
    static auto* m = new std::map<const TDatabase*, std::shared_ptr<Connection>>;
    return *m;
}

namespace {
std::mutex& HeldMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Sets the connection of a database, or removes its entry when given null, so Held() contains no
// null connection.
void Hold(const TDatabase* d, std::shared_ptr<Connection> c) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    if (c)
        Held()[d] = std::move(c);
    else
        Held().erase(d);
}
} // namespace

void backend::Connection::Waiting() {
    // A handler that itself comes to wait must not be entered again; inWait also lets the queries
    // refuse statements run from inside it.
    if (!onWait || inWait) return;
    inWait = true;
    try {
        onWait();
    } catch (...) {
        // the handler's failure is not the statement's; it must not cross the database's own code either
    }
    inWait = false;
}

TDatabase::TDatabase() = default;

TDatabase::~TDatabase() {
    try {
        Close();
    } catch (...) {
    }
    for (auto* ds : FDataSets)
        ds->Close();
    // The session keeps plain pointers, so the database has to leave its list before it is gone.
    if (FRegistered) Session()->UnregisterDatabase(this);
}

TSession* TDatabase::Session() const {
    return Sessions().FindSession(FSessionName);
}

void TDatabase::CheckInactive() {
    if (FHandle) throw EDatabaseError("Cannot perform this operation on an open database");
}

void TDatabase::SetDatabaseName(const std::string& name) {
    // Setting the same name again is accepted even while the database is open.
    if (name == FDatabaseName) return;
    CheckInactive();
    if (FRegistered) Session()->UnregisterDatabase(this);
    // Cleared before registering, which throws on a duplicate name: the flag then still agrees
    // with the session's list, and the destructor has nothing to unregister.
    FRegistered = false;
    FDatabaseName = name;
    if (!name.empty()) {
        Session()->RegisterDatabase(this);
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
        // Session() looks the session up by FSessionName, so the old one must be left before the
        // name changes and the new one joined after.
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
void TDatabase::SetParam(const std::string& name, const std::string& value) {
    CheckInactive();
    // An existing entry is replaced in place, so setting a parameter twice does not add a second
    // line that Values might not see.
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

void TDatabase::Open() {
    if (FHandle) return;
    if (!rtl::SameText(FDriverName, "ORACLE")) throw EDatabaseError("Unknown driver: " + FDriverName);
    // Runs before the parameters are read and while FHandle is still null, so the handler may
    // still change them.
    if (BeforeConnect) BeforeConnect(this);
    std::string file = FParams.Values("SERVER NAME");
    if (file.empty()) throw EDatabaseError("Database " + FDatabaseName + ": SERVER NAME is missing");
    std::shared_ptr<Connection> conn =
        backend::NamesServer(file) ? backend::OpenPostgres(file, FParams) : backend::OpenSqlite(file, FParams);
    conn->session = Session();
    conn->language = SessionLanguage(FParams, 1);
    // a session opened anew after its server was lost is set up as this one is now
    conn->onReopen = [this] {
        if (AfterConnect) AfterConnect(this);
    };
    // Handle and connection are in place before AfterConnect runs, so its handler can already
    // execute statements on this database, and a nested Open returns at once.
    Handles()[conn.get()] = conn;
    FHandle = conn.get();
    FOwnsHandle = true;
    Hold(this, conn);
    if (AfterConnect) {
        try {
            AfterConnect(this);
        } catch (...) {
            // A failing handler leaves the database closed, not half set up, and the caller gets
            // the handler's own exception.
            Close();
            throw;
        }
    }
}

void TDatabase::Close() {
    if (!FHandle) return;
    // The datasets go first, while their connection is still held. Next the entry CancelStatement
    // looks up is removed, and last the handle itself.
    CloseDataSets();
    Hold(this, nullptr);
    if (FOwnsHandle) {
        // a database that adopted the connection goes on with it, but no longer with this one's set-up
        if (auto it = Handles().find(FHandle); it != Handles().end()) it->second->onReopen = nullptr;
        // This ends only the registry's share. A database that adopted the connection keeps it
        // alive through its entry in Held(), but the handle can no longer be adopted.
        Handles().erase(FHandle);
    }
    FHandle = nullptr;
    FOwnsHandle = false;
}

void TDatabase::SetConnected(bool v) {
    v ? Open() : Close();
}

void TDatabase::SetHandle(hDBIDb handle) {
    if (handle == FHandle) return;
    if (handle) {
        auto it = Handles().find(handle);
        // Both checks come before Close, so a refused handle leaves the present connection as it
        // was.
        if (it == Handles().end()) throw EDatabaseError("Invalid database handle");
        if (it->second->session != Session()) throw EDatabaseError("Database handle owned by a different session");
        if (FHandle) Close();
        FHandle = handle;
        // The connection is borrowed: Close on this side leaves it in the registry for its owner.
        FOwnsHandle = false;
        Hold(this, it->second);
        // the adopting side's LANGUAGE, when it has one, is the session's from now on
        it->second->language = SessionLanguage(FParams, it->second->language);
    } else {
        Close();
    }
}

void TDatabase::CancelStatement() {
    // Held during Cancel as well, so a Close on the statements' thread waits in Hold and the
    // connection cannot be let go in the middle of the call.
    std::lock_guard<std::mutex> lock(HeldMutex());
    auto it = Held().find(this);
    if (it != Held().end()) it->second->Cancel();
}

void TDatabase::SetOnWait(std::function<void()> wait) {
    auto it = Held().find(this);
    if (it == Held().end()) {
        // Clearing the handler of a closed database is harmless and passes silently; only setting
        // one needs a connection.
        if (wait) throw EDatabaseError("Database " + FDatabaseName + " is not connected");
        return;
    }
    // The handler goes to the connection and is not kept here, so it has to be set again after a
    // Close and Open.
    it->second->SetWaitHandler(std::move(wait));
}

void TDatabase::CloseDataSets() {
    // A query takes itself off FDataSets as it closes, which would upset a loop over the list
    // itself.
    auto copy = FDataSets;
    for (auto* ds : copy)
        ds->Close();
}

void TDatabase::AttachDataSet(TDataSet* ds) {
    // A dataset is listed once however often it is attached, and detaching one that is not listed
    // does nothing.
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) FDataSets.push_back(ds);
}
void TDatabase::DetachDataSet(TDataSet* ds) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), ds), FDataSets.end());
}

} // namespace db
