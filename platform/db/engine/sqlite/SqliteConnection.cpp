#include "platform/db/engine/sqlite/SqliteConnection.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/rtl/CNumbers.h"
#include "platform/rtl/GuestThread.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

namespace db {

namespace {

// How long a statement waits for another session's write to end before it fails with "database is locked".
constexpr int kBusyTimeoutMs = backend::kLockWaitMs;

// SQLite's sorter starts its worker threads inside a step, on the thread that steps, and a new thread takes the
// signal mask of the thread that starts it. So that the host's handlers never run on them, as on every other thread
// of the library, SQLite's hook before each thread it starts (its fault-simulation callback, asked with 200) blocks
// the asynchronous signals on the stepping thread for the rest of the step, and the step's end gives the caller its
// own mask back. A step that starts no thread costs nothing more.
struct StepMask {
    bool inStep;
    bool blocked;
    sigset_t caller;
};
thread_local StepMask t_stepMask{}; // plain values: nothing for the thread's end to destroy

int BeforeSqliteThread(int test) {
    if (test == 200 && t_stepMask.inStep && !t_stepMask.blocked) {
        rtl::BlockAsyncSignals(t_stepMask.caller);
        t_stepMask.blocked = true;
    }
    return 0; // no fault: the thread starts
}

// The caller's mask back, where a thread started in this step blocked it.
void CallersMaskBack() {
    if (!t_stepMask.blocked) return;
    t_stepMask.blocked = false;
    pthread_sigmask(SIG_SETMASK, &t_stepMask.caller, nullptr);
}

// Around every step of the library's statements (one nested in a routine's statement counts with the outer one).
class Stepping {
public:
    Stepping() : outer_(!t_stepMask.inStep) {
        static const bool hooked = sqlite3_test_control(SQLITE_TESTCTRL_FAULT_INSTALL, &BeforeSqliteThread) >= 0;
        (void)hooked;
        t_stepMask.inStep = true;
    }
    ~Stepping() {
        if (!outer_) return;
        t_stepMask.inStep = false;
        CallersMaskBack();
    }
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;

private:
    bool outer_;
};

std::function<void(sqlite3*, const rtl::TStringList&)>& InitFn() {
    static std::function<void(sqlite3*, const rtl::TStringList&)> f;
    return f;
}

} // namespace

void SetConnectionInitializer(std::function<void(sqlite3*, const rtl::TStringList&)> init) {
    InitFn() = std::move(init);
}

void InstallOracleFunctions(sqlite3* db, const std::string& user) {
    ora::InstallFunctions(db, rtl::UpperCase(user));
}

namespace sqlite {

Connection::~Connection() {
    for (auto& [k, v] : idle)
        for (auto* s : v)
            sqlite3_finalize(s);
    if (db) sqlite3_close_v2(db);
}

sqlite3_stmt* Connection::Acquire(const std::string& sql) {
    auto it = idle.find(sql);
    if (it != idle.end() && !it->second.empty()) {
        auto* s = it->second.back();
        it->second.pop_back();
        return s;
    }
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail) !=
        SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        throw EDatabaseError(msg);
    }
    if (!s) throw EDatabaseError("Empty SQL statement");
    return s;
}

void Connection::Release(const std::string& sql, sqlite3_stmt* s) {
    if (!s) return;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // Texts built with values in them (lookups, descriptions) would otherwise pile up for the whole session.
    if (idle.size() >= kMaxIdleTexts && idle.find(sql) == idle.end()) {
        for (auto& [k, v] : idle)
            for (auto* old : v)
                sqlite3_finalize(old);
        idle.clear();
    }
    auto& v = idle[sql];
    if (v.size() < 4)
        v.push_back(s);
    else
        sqlite3_finalize(s);
}

void Bind(sqlite3_stmt* s, int idx, const rtl::Variant& v) {
    switch (v.type()) {
    case rtl::Variant::Type::Null:
        sqlite3_bind_null(s, idx);
        break;
    case rtl::Variant::Type::Boolean:
    case rtl::Variant::Type::Integer:
        sqlite3_bind_int64(s, idx, v.AsInt64());
        break;
    case rtl::Variant::Type::Float:
        sqlite3_bind_double(s, idx, v.AsFloat());
        break;
    case rtl::Variant::Type::DateTime: {
        std::string iso = ora::FormatIso(ora::FromDays(v.AsDateTime()));
        sqlite3_bind_text(s, idx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        break;
    }
    case rtl::Variant::Type::String: {
        std::string t = v.AsString();
        if (t.empty())
            sqlite3_bind_null(s, idx); // '' is NULL
        else
            sqlite3_bind_text(s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

TFieldType TypeFromDecl(const char* decl) {
    if (!decl) return ftUnknown;
    std::string d = rtl::UpperCase(decl);
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return ftDateTime;
    if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
        d.find("CLOB") != std::string::npos)
        return ftString;
    if (d.find("BLOB") != std::string::npos || d.find("RAW") != std::string::npos) return ftBlob;
    if (d.find("NUM") != std::string::npos || d.find("INT") != std::string::npos ||
        d.find("FLOAT") != std::string::npos || d.find("REAL") != std::string::npos ||
        d.find("DOUB") != std::string::npos || d.find("DEC") != std::string::npos)
        return ftFloat;
    return ftUnknown;
}

void Setup(Connection& c, const rtl::TStringList& params) {
    sqlite3_extended_result_codes(c.db, 0);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Every session of the plant shares the file: readers never wait for a writer, and a writer waits a while
    // for another before giving up. Write-ahead logging stays set in the file once chosen.
    sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
    if (sqlite3_db_readonly(c.db, "main") == 0)
        sqlite3_exec(c.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(c.db, "PRAGMA case_sensitive_like = 1", nullptr, nullptr, nullptr);
    c.user = rtl::UpperCase(params.Values("USER NAME"));
    c.params = params;
    InstallOracleFunctions(c.db, c.user);
    LimitConnection(c.db);
    if (InitFn()) InitFn()(c.db, params);
}

namespace {

// A query's prepared statement, stepped as rows are read and handed back to the connection's idle ones at the
// end.
class Cursor final : public backend::Cursor {
public:
    Cursor(Connection& c, std::string sql, sqlite3_stmt* s) : conn_(c), sql_(std::move(sql)), stmt_(s) {}
    ~Cursor() override { Done(); }

    int ColumnCount() const override { return sqlite3_column_count(stmt_); }
    std::string ColumnName(int i) const override { return sqlite3_column_name(stmt_, i); }
    TFieldType ColumnType(int i) const override { return TypeFromDecl(sqlite3_column_decltype(stmt_, i)); }
    bool Declared(int i) const override { return sqlite3_column_decltype(stmt_, i) != nullptr; }

    bool Fetch(std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>& fields) override {
        if (!stmt_) return false;
        sqlite3_stmt* s = stmt_;
        int rc;
        {
            Stepping stepping;
            rc = started_ ? sqlite3_step(s) : FirstStep();
        }
        if (rc == SQLITE_DONE) {
            Done();
            return false;
        }
        if (rc != SQLITE_ROW) {
            std::string msg = sqlite3_errmsg(conn_.db);
            Done();
            throw EDatabaseError(msg);
        }
        // the row's values read under one hold of the connection's mutex, not one lock per value (it is recursive:
        // each sqlite3_column_value below then only finds it held, and the value itself is read without a lock)
        struct Held {
            sqlite3_mutex* m;
            explicit Held(sqlite3_mutex* mutex) : m(mutex) { sqlite3_mutex_enter(m); }
            ~Held() { sqlite3_mutex_leave(m); }
        } held(sqlite3_db_mutex(conn_.db));
        // `row` holds the row before: every value is set again, into the storage of the one before
        int n = static_cast<int>(fields.size());
        row.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            TField* f = fields[static_cast<std::size_t>(i)].get();
            rtl::Variant& v = row[static_cast<std::size_t>(i)];
            sqlite3_value* cv = sqlite3_column_value(s, i);
            switch (sqlite3_value_type(cv)) {
            case SQLITE_INTEGER:
                if (f->DataType() == ftUnknown) f->RefineType(ftFloat);
                if (f->DataType() == ftString)
                    v.SetString(std::to_string(sqlite3_value_int64(cv)));
                else
                    v.SetFloat(static_cast<double>(sqlite3_value_int64(cv)));
                break;
            case SQLITE_FLOAT:
                ora::CheckNumberRange(sqlite3_value_double(cv));
                if (f->DataType() == ftUnknown) f->RefineType(ftFloat);
                if (f->DataType() == ftString)
                    v.SetString(ora::NumberText(sqlite3_value_double(cv)));
                else
                    v.SetFloat(sqlite3_value_double(cv));
                break;
            case SQLITE_TEXT: {
                const char* t = reinterpret_cast<const char*>(sqlite3_value_text(cv));
                std::size_t len = static_cast<std::size_t>(sqlite3_value_bytes(cv));
                if (len == 0) { // '' is NULL
                    v.SetNull();
                    break;
                }
                ora::DateParts p;
                bool iso =
                    (len == 19 || len == 10) && !neverDate[static_cast<std::size_t>(i)] && ora::ParseIso(t, len, p);
                if (f->DataType() == ftUnknown) f->RefineType(iso ? ftDateTime : ftString);
                if (f->DataType() == ftDateTime && iso) {
                    v.SetDateTime(ora::ToDays(p));
                } else if (f->DataType() == ftFloat) {
                    double d;
                    char* end = nullptr;
                    std::string str(t, len);
                    d = rtl::CStrToFloat(str.c_str(), &end);
                    if (end && *end == 0)
                        v.SetFloat(d);
                    else
                        v.SetString(str);
                } else {
                    v.SetString(std::string_view(t, len));
                }
                break;
            }
            case SQLITE_BLOB: {
                if (f->DataType() == ftUnknown) f->RefineType(ftBlob);
                const char* b = static_cast<const char*>(sqlite3_value_blob(cv));
                int len = sqlite3_value_bytes(cv);
                if (len > 0)
                    v.SetString(std::string_view(b, static_cast<std::size_t>(len)));
                else
                    v.SetNull();
                break;
            }
            default:
                v.SetNull();
                break;
            }
        }
        return true;
    }

private:
    // The statement's sorters take their number of worker threads from the connection as they open, in the first
    // step; the connection's limit is the host's and goes back at once. SQLite joins a sorter's threads when the
    // sorter closes, at the statement's end or reset at the latest.
    int FirstStep() {
        started_ = true;
        if (conn_.CancelledAside()) {
            Done();
            throw EDatabaseError("interrupted");
        }
        if (sortThreads <= 0) return sqlite3_step(stmt_);
        sqlite3* db = conn_.db;
        const int before = sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, sortThreads);
        const int rc = sqlite3_step(stmt_);
        sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, before);
        return rc;
    }
    void Done() {
        if (stmt_) conn_.Release(sql_, stmt_);
        stmt_ = nullptr;
    }
    Connection& conn_;
    std::string sql_;
    sqlite3_stmt* stmt_;
    bool started_ = false;
};

void BindValues(sqlite3_stmt* s, const std::vector<rtl::Variant>& values) {
    int count = sqlite3_bind_parameter_count(s);
    for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < count; ++i)
        Bind(s, static_cast<int>(i) + 1, values[i]);
}

} // namespace

std::unique_ptr<backend::Cursor> Connection::Query(const std::string& sql, const std::vector<rtl::Variant>& values) {
    sqlite3_stmt* s = Acquire(sql);
    BindValues(s, values);
    return std::make_unique<Cursor>(*this, sql, s);
}

long long Connection::Execute(const std::string& sql, const std::vector<rtl::Variant>& values) {
    sqlite3_stmt* s = Acquire(sql);
    int rc;
    try {
        BindValues(s, values);
        Stepping stepping;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(db));
    } catch (...) {
        Release(sql, s);
        throw;
    }
    long long changes = sqlite3_changes(db);
    Release(sql, s);
    return changes;
}

void Connection::Exec(const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(db));
}
void Connection::Savepoint(const std::string& name) {
    Exec("SAVEPOINT " + name);
}
void Connection::RollbackTo(const std::string& name) {
    sqlite3_exec(db, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
}
void Connection::Release(const std::string& name) {
    sqlite3_exec(db, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
}
TFieldType Connection::TableColumnType(const std::string& table, const std::string& column) {
    const char* declared = nullptr;
    if (sqlite3_table_column_metadata(db, nullptr, table.c_str(), column.c_str(), &declared, nullptr, nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
        return ftUnknown;
    return TypeFromDecl(declared);
}

bool Connection::HasRoutine(const std::string& name) {
    auto known = routines_.find(name);
    if (known != routines_.end()) return known->second;
    sqlite3_stmt* s = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_function_list WHERE name = ?1 COLLATE NOCASE", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        found = sqlite3_step(s) == SQLITE_ROW;
    } else {
        found = true; // a library without the list: SQLite itself refuses a name it does not know
    }
    sqlite3_finalize(s);
    return routines_[name] = found;
}

namespace {
// virtual machine steps between two looks at the clock while a wait handler is set, or at a cancel asked for
// before a statement aside started
constexpr int kProgressSteps = 10000;
constexpr auto kWaitInterval = std::chrono::milliseconds(40);
} // namespace

void Connection::Cancel() {
    cancelled_ = true;
    sqlite3_interrupt(db);
    std::lock_guard<std::mutex> g(asideLock_);
    for (auto& w : aside_)
        if (auto c = w.lock()) c->Cancel();
}

std::shared_ptr<backend::Connection> Connection::OpenAside() {
    // A transaction of this connection's own would show rows no other connection sees yet; a library whose
    // connections are not serialized may not be used from two threads at once.
    if (!sqlite3_db_mutex(db) || !sqlite3_get_autocommit(db)) return nullptr;
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return nullptr; // in memory or temporary: nothing another connection can open
    // A connection aside runs one read on one thread at a time (the statement's thread; another thread only asks it
    // to stop, through sqlite3_interrupt): it goes without SQLite's lock of its own, which every step and every
    // value read would take.
    auto c = std::make_shared<Connection>();
    if (sqlite3_open_v2(file, &c->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    try {
        Setup(*c, params);
    } catch (const std::exception&) {
        return nullptr;
    }
    // without the write-ahead log a reader would keep this session's writes waiting
    bool wal = false;
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(c->db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
        wal = text && rtl::SameText(text, "wal");
    }
    sqlite3_finalize(mode);
    if (!wal) return nullptr;
    sqlite3_progress_handler(c->db, kProgressSteps, &Connection::Cancelled, c.get());
    c->isAside_ = true;
    c->session = session;
    std::lock_guard<std::mutex> g(asideLock_);
    std::erase_if(aside_, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
    aside_.push_back(c);
    return c;
}

void Connection::SetWaitHandler(std::function<void()> handler) {
    const bool on = static_cast<bool>(handler);
    backend::Connection::SetWaitHandler(std::move(handler));
    lastWait_ = std::chrono::steady_clock::now();
    sqlite3_progress_handler(db, on ? kProgressSteps : 0, on ? &Connection::Progress : nullptr, this);
}

int Connection::Cancelled(void* self) {
    return static_cast<Connection*>(self)->cancelled_ ? 1 : 0;
}

int Connection::Progress(void* self) {
    auto* c = static_cast<Connection*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (now - c->lastWait_ >= kWaitInterval) {
        CallersMaskBack(); // the handler runs the caller's own work (a window's events)
        c->Waiting();
        c->lastWait_ = std::chrono::steady_clock::now();
    }
    // a stop is asked for through Cancel (sqlite3_interrupt), which a connection aside also keeps
    return c->CancelledAside() ? 1 : 0;
}

} // namespace sqlite

namespace backend {

std::shared_ptr<Connection> OpenSqlite(const std::string& file, const rtl::TStringList& params) {
    auto conn = std::make_shared<sqlite::Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
    if (file == ":memory:" || rtl::StartsText("file:", file)) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &conn->db, flags, nullptr) != SQLITE_OK) {
        std::string msg = conn->db ? sqlite3_errmsg(conn->db) : "out of memory";
        // a text that only looks like a connection string is a file name here: a password in it is not shown
        throw EDatabaseError("Unable to open database '" + backend::MaskPasswords(file) + "': " + msg);
    }
    sqlite::Setup(*conn, params);
    return conn;
}

} // namespace backend
} // namespace db
