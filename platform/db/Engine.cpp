// Sessions, databases, connections, datasets and queries of the engine.
#include "platform/db/DBTables.h"
#include "platform/db/OracleInternal.h"
#include "platform/db/StatementLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace db {

// ---------------------------------------------------------------------------------------------------------
// Process-wide state

namespace {

// How long a statement waits for another session's write to end before it fails with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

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

struct Connection {
    sqlite3* db = nullptr;
    TSession* session = nullptr;
    std::string user;
    rtl::TStringList params;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    static constexpr std::size_t kMaxIdleTexts = 256;

    ~Connection() {
        for (auto& [k, v] : idle)
            for (auto* s : v)
                sqlite3_finalize(s);
        if (db) sqlite3_close_v2(db);
    }

    sqlite3_stmt* Acquire(const std::string& sql) {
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

    void Release(const std::string& sql, sqlite3_stmt* s) {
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
};

std::map<void*, std::shared_ptr<Connection>>& Handles() {
    static std::map<void*, std::shared_ptr<Connection>> m;
    return m;
}

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Translation> Translate(const std::string& sql,
                                             const std::vector<std::pair<std::string, TFieldType>>& types) {
    static std::unordered_map<std::string, std::shared_ptr<const Translation>> cache;
    std::string key;
    for (auto& [n, t] : types)
        key += n + "\x01";
    key += "\x02" + sql;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    auto tr = std::make_shared<const Translation>(TranslateOracle(sql, types));
    std::lock_guard<std::mutex> lock(CacheMutex());
    if (cache.size() > 2000) cache.clear();
    cache.emplace(key, tr);
    return tr;
}

std::string Mask(const std::string& text, const std::string& secret) {
    if (secret.empty()) return text;
    std::string r = text;
    for (std::size_t p = r.find(secret); p != std::string::npos; p = r.find(secret, p + 8))
        r.replace(p, secret.size(), "********");
    return r;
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
    std::string d = UpperAscii(decl);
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

} // namespace

std::shared_ptr<const Translation>
CachedTranslation(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes) {
    return Translate(sql, paramTypes);
}

void SetServerClock(std::function<double()> clock) {
    ClockFn() = std::move(clock);
}
double ServerNow() {
    return ClockFn() ? ClockFn()() : rtl::Now();
}
void SetConnectionInitializer(std::function<void(sqlite3*, const rtl::TStringList&)> init) {
    InitFn() = std::move(init);
}
void SetStatementHook(std::function<void(const LoggedStatement&)> hook) {
    HookFn() = std::move(hook);
}

sqlite3* SqliteConnection(hDBIDb handle) {
    if (!handle) return nullptr;
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second->db;
}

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
    stop();
}
void StatementLog::start() {
    active_ = true;
    SetStatementHook([this](const LoggedStatement& s) { entries_.push_back(s); });
}
void StatementLog::stop() {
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
    if (TDatabase* other = FindDatabase(db->DatabaseName()); other && other != db)
        throw EDatabaseError("Duplicate database name '" + db->DatabaseName() + "'");
    if (std::find(FDatabases.begin(), FDatabases.end(), db) == FDatabases.end()) FDatabases.push_back(db);
}

void TSession::UnregisterDatabase(TDatabase* db) {
    FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), db), FDatabases.end());
}

TSession* TSessionList::FindSession(const std::string& name) {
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

void TDatabase::SetDatabaseName(const std::string& name) {
    if (name == FDatabaseName) return;
    CheckInactive();
    if (FRegistered) Session()->UnregisterDatabase(this);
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
    if (BeforeConnect) BeforeConnect(this);
    std::string file = FParams.Values("SERVER NAME");
    if (file.empty()) throw EDatabaseError("Database " + FDatabaseName + ": SERVER NAME is missing");
    auto conn = std::make_shared<Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
    if (file == ":memory:" || rtl::StartsText("file:", file)) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &conn->db, flags, nullptr) != SQLITE_OK) {
        std::string msg = conn->db ? sqlite3_errmsg(conn->db) : "out of memory";
        throw EDatabaseError("Unable to open database '" + file + "': " + msg);
    }
    sqlite3_extended_result_codes(conn->db, 0);
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Every session of the plant shares the file: readers never wait for a writer, and a writer waits a while
    // for another before giving up. Write-ahead logging stays set in the file once chosen.
    sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
    if (sqlite3_db_readonly(conn->db, "main") == 0)
        sqlite3_exec(conn->db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(conn->db, "PRAGMA case_sensitive_like = 1", nullptr, nullptr, nullptr);
    conn->session = Session();
    conn->user = UpperAscii(FParams.Values("USER NAME"));
    conn->params = FParams;
    InstallOracleFunctions(conn->db, conn->user);
    LimitConnection(conn->db);
    if (InitFn()) InitFn()(conn->db, FParams);
    Handles()[conn.get()] = conn;
    FHandle = conn.get();
    FOwnsHandle = true;
    Held()[this] = conn;
    if (AfterConnect) {
        try {
            AfterConnect(this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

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

void TDatabase::SetHandle(hDBIDb handle) {
    if (handle == FHandle) return;
    if (handle) {
        auto it = Handles().find(handle);
        if (it == Handles().end()) throw EDatabaseError("Invalid database handle");
        if (it->second->session != Session()) throw EDatabaseError("Database handle owned by a different session");
        if (FHandle) Close();
        FHandle = handle;
        FOwnsHandle = false;
        Held()[this] = it->second;
    } else {
        Close();
    }
}

void TDatabase::CloseDataSets() {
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
// TField

TField::TField(TDataSet* dataSet, int index, std::string name, TFieldType type)
    : FDataSet(dataSet), FIndex(index), FFieldName(std::move(name)), FDataType(type) {}

const rtl::Variant& TField::Current() const {
    return FDataSet->CurrentValue(FIndex);
}
bool TField::IsNull() const {
    return Current().IsNull();
}
std::string TField::AsString() const {
    return Current().AsString();
}
double TField::AsFloat() const {
    try {
        return Current().AsFloat();
    } catch (const rtl::EConvertError&) {
        throw rtl::EConvertError("'" + Current().AsString() + "' is not a valid floating point value");
    }
}
int TField::AsInteger() const {
    return static_cast<int>(AsLargeInt());
}
std::int64_t TField::AsLargeInt() const {
    const auto& v = Current();
    if (v.type() == rtl::Variant::Type::Float) return static_cast<std::int64_t>(std::llround(v.AsFloat()));
    return v.AsInt64();
}
rtl::TDateTime TField::AsDateTime() const {
    const auto& v = Current();
    if (v.type() == rtl::Variant::Type::String) {
        rtl::TDateTime dt;
        if (rtl::TryIsoToDateTime(v.AsString(), dt)) return dt;
        if (rtl::TryStrToDateTime(v.AsString(), dt)) return dt;
        throw rtl::EConvertError("'" + v.AsString() + "' is not a valid date and time");
    }
    return v.AsDateTime();
}
bool TField::AsBoolean() const {
    return Current().AsBoolean();
}
rtl::Variant TField::AsVariant() const {
    return Current();
}
std::vector<unsigned char> TField::AsBytes() const {
    const auto& v = Current();
    if (v.IsNull()) return {};
    std::string s = v.AsString();
    return std::vector<unsigned char>(s.begin(), s.end());
}
void TField::SetAsString(const std::string& v) {
    FDataSet->SetCurrentValue(FIndex, v.empty() ? rtl::Variant() : rtl::Variant(v));
}
void TField::SetAsFloat(double v) {
    FDataSet->SetCurrentValue(FIndex, rtl::Variant(v));
}
void TField::SetAsInteger(std::int64_t v) {
    FDataSet->SetCurrentValue(FIndex, rtl::Variant(static_cast<long long>(v)));
}
void TField::SetAsDateTime(rtl::TDateTime v) {
    FDataSet->SetCurrentValue(FIndex, rtl::Variant::FromDateTime(v));
}
void TField::SetAsVariant(const rtl::Variant& v) {
    FDataSet->SetCurrentValue(FIndex, v);
}
void TField::Clear() {
    FDataSet->SetCurrentValue(FIndex, rtl::Variant());
}

const char* FieldTypeName(TFieldType t) {
    switch (t) {
    case ftString:
        return "String";
    case ftInteger:
        return "Integer";
    case ftFloat:
        return "Float";
    case ftDateTime:
        return "DateTime";
    case ftBlob:
        return "Blob";
    default:
        return "Unknown";
    }
}

// ---------------------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() {
    for (auto* l : FLinks)
        if (auto* ds = dynamic_cast<TDataSource*>(l)) ds->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
    if (FState == dsInactive) throw EDatabaseError(Name + ": Cannot perform this operation on a closed dataset");
}

void TDataSet::Notify(TDataEvent event) {
    auto links = FLinks;
    for (auto* l : links)
        l->DataEvent(event);
}

void TDataSet::AddField(const std::string& name, TFieldType type) {
    FFields.push_back(std::make_unique<TField>(this, static_cast<int>(FFields.size()), name, type));
}

void TDataSet::Open() {
    Touch();
    if (FState != dsInactive) return;
    if (BeforeOpen) BeforeOpen(this);
    FRows.clear();
    FFields.clear();
    FCur = FBase = 0;
    FEndReached = false;
    InternalOpen();
    FState = dsBrowse;
    try {
        // A buffered dataset reads its rows at once and lets go of the statement: a statement left stepping
        // keeps the connection's read snapshot, so the session would miss what others write meanwhile and
        // could not write itself. A forward-only dataset is read through by whoever opened it.
        if (FUniDirectional)
            FetchUpTo(1);
        else
            FetchAll();
    } catch (...) {
        FState = dsInactive;
        FRows.clear();
        InternalClose();
        throw;
    }
    FBof = true;
    FEof = FRows.empty();
    Notify(TDataEvent::ActiveChanged);
    if (AfterOpen) AfterOpen(this);
}

void TDataSet::Close() {
    if (FState == dsInactive) return;
    if (BeforeClose) BeforeClose(this);
    InternalClose();
    FState = dsInactive;
    FRows.clear();
    FRows.shrink_to_fit();
    FSpareRow = {};
    FCur = FBase = 0;
    FEof = FBof = true;
    Notify(TDataEvent::ActiveChanged);
    if (AfterClose) AfterClose(this);
}

bool TDataSet::FetchUpTo(std::size_t count) {
    while (FRows.size() < count && !FEndReached) {
        std::vector<rtl::Variant> row = std::move(FSpareRow);
        row.clear();
        if (!FetchRow(row)) {
            FEndReached = true;
            break;
        }
        FRows.push_back(std::move(row));
    }
    return FRows.size() >= count;
}

void TDataSet::FetchAll() {
    if (FUniDirectional && !FEndReached)
        throw EDatabaseError(Name + ": Operation not allowed on a unidirectional dataset");
    FetchUpTo(static_cast<std::size_t>(-1));
}

void TDataSet::Scrolled() {
    Notify(TDataEvent::DataSetScrolled);
    if (AfterScroll) AfterScroll(this);
}

void TDataSet::First() {
    Touch();
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FBase > 0) throw EDatabaseError(Name + ": Operation not allowed on a unidirectional dataset");
    FCur = 0;
    FBof = true;
    FEof = FRows.empty();
    Scrolled();
}

void TDataSet::Next() {
    Touch();
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FEof) return;
    if (FCur + 1 < FRows.size()) {
        ++FCur;
    } else if (FetchUpTo(FRows.size() + 1)) {
        ++FCur;
        if (FUniDirectional) {
            FSpareRow = std::move(FRows.front());
            FRows.erase(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(FCur));
            FBase += FCur;
            FCur = 0;
        }
    } else {
        FEof = true;
        return;
    }
    FBof = false;
    Scrolled();
}

void TDataSet::Prior() {
    Touch();
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FUniDirectional) throw EDatabaseError(Name + ": Operation not allowed on a unidirectional dataset");
    if (FCur == 0) {
        FBof = true;
        return;
    }
    --FCur;
    FEof = false;
    FBof = false;
    Scrolled();
}

void TDataSet::Last() {
    Touch();
    CheckActive();
    if (FState != dsBrowse) Post();
    FetchAll();
    FCur = FRows.empty() ? 0 : FRows.size() - 1;
    FEof = true;
    FBof = FRows.size() <= 1;
    Scrolled();
}

int TDataSet::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !Eof()) {
        Next();
        if (!Eof()) {
            ++moved;
        }
        --distance;
    }
    while (distance < 0 && !Bof()) {
        std::size_t before = FCur;
        Prior();
        if (FCur != before) --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::Eof() const {
    Touch();
    return FState == dsInactive || FEof;
}
bool TDataSet::Bof() const {
    Touch();
    return FState == dsInactive || FBof;
}
bool TDataSet::IsEmpty() const {
    Touch();
    return FState == dsInactive || (FRows.empty() && FBase == 0);
}
int TDataSet::RecNo() const {
    return IsEmpty() ? 0 : static_cast<int>(FBase + FCur + 1);
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    if (recNo < 1) recNo = 1;
    std::size_t want = static_cast<std::size_t>(recNo);
    if (want <= FBase) throw EDatabaseError(Name + ": Operation not allowed on a unidirectional dataset");
    FetchUpTo(want - FBase);
    if (FRows.empty()) return;
    FCur = std::min(want - FBase, FRows.size()) - 1;
    FEof = false;
    FBof = FCur == 0 && FBase == 0;
    Scrolled();
}

int TDataSet::RecordCount() {
    CheckActive();
    FetchAll();
    return static_cast<int>(FBase + FRows.size());
}

bool TDataSet::Locate(const std::string& fieldName, const rtl::Variant& value, TLocateOptions options) {
    CheckActive();
    TField* f = FieldByName(fieldName);
    FetchAll();
    std::string want = value.AsString();
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const rtl::Variant& v = FRows[i][static_cast<std::size_t>(f->Index())];
        bool match;
        if (value.IsNull() || v.IsNull()) {
            match = value.IsNull() && v.IsNull();
        } else if ((v.type() == rtl::Variant::Type::Float || v.type() == rtl::Variant::Type::Integer) &&
                   (value.type() == rtl::Variant::Type::Float || value.type() == rtl::Variant::Type::Integer)) {
            match = v.AsFloat() == value.AsFloat();
        } else {
            std::string have = v.AsString();
            if (options.PartialKey) have = have.substr(0, want.size());
            match = options.CaseInsensitive ? rtl::AnsiUpperCase(have) == rtl::AnsiUpperCase(want) : have == want;
        }
        if (match) {
            FCur = i;
            FEof = false;
            FBof = i == 0;
            Scrolled();
            return true;
        }
    }
    return false;
}

TField* TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(Name + ": List index out of bounds (" + std::to_string(index) + ")");
    return FFields[static_cast<std::size_t>(index)].get();
}

TField* TDataSet::FindField(const std::string& name) const {
    for (auto& f : FFields)
        if (f->FieldName() == name) return f.get();
    for (auto& f : FFields)
        if (rtl::AnsiUpperCase(f->FieldName()) == rtl::AnsiUpperCase(name)) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) throw EDatabaseError(Name + ": Field '" + name + "' not found");
    return f;
}

void TDataSet::GetFieldNames(rtl::TStringList& list) const {
    list.Clear();
    for (auto& f : FFields)
        list.Add(f->FieldName());
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit) return;
    if (IsEmpty()) throw EDatabaseError(Name + ": Cannot modify an empty dataset");
    FEditBackup = FRows[FCur];
    FState = dsEdit;
    Notify(TDataEvent::StateChanged);
}

void TDataSet::Post() {
    if (FState != dsEdit) return;
    FState = dsBrowse;
    FEditBackup.clear();
    Notify(TDataEvent::StateChanged);
    Notify(TDataEvent::RecordChanged);
}

void TDataSet::Cancel() {
    if (FState != dsEdit) return;
    FRows[FCur] = FEditBackup;
    FState = dsBrowse;
    Notify(TDataEvent::StateChanged);
    Notify(TDataEvent::RecordChanged);
}

void TDataSet::AddDataLink(TDataLink* link) {
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
}
void TDataSet::RemoveDataLink(TDataLink* link) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}

const rtl::Variant& TDataSet::CurrentValue(int index) const {
    static const rtl::Variant null;
    Touch();
    CheckActive();
    if (FRows.empty()) return null;
    const auto& row = FRows[FCur];
    if (index < 0 || static_cast<std::size_t>(index) >= row.size()) return null;
    return row[static_cast<std::size_t>(index)];
}

void TDataSet::SetCurrentValue(int index, const rtl::Variant& v) {
    CheckActive();
    if (FState != dsEdit) throw EDatabaseError(Name + ": Dataset not in edit or insert mode");
    FRows[FCur].at(static_cast<std::size_t>(index)) = v;
    Notify(TDataEvent::RecordChanged);
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

void TParam::SetAsString(const std::string& v) {
    FDataType = ftString;
    FValue = v.empty() ? rtl::Variant() : rtl::Variant(v);
}
void TParam::SetAsFloat(double v) {
    FDataType = ftFloat;
    FValue = rtl::Variant(v);
}
void TParam::SetAsInteger(std::int64_t v) {
    FDataType = ftInteger;
    FValue = rtl::Variant(static_cast<long long>(v));
}
void TParam::SetAsDateTime(rtl::TDateTime v) {
    FDataType = ftDateTime;
    FValue = rtl::Variant::FromDateTime(v);
}
void TParam::SetValue(const rtl::Variant& v) {
    switch (v.type()) {
    case rtl::Variant::Type::Null:
        break;
    case rtl::Variant::Type::Boolean:
    case rtl::Variant::Type::Integer:
        FDataType = ftInteger;
        break;
    case rtl::Variant::Type::Float:
        FDataType = ftFloat;
        break;
    case rtl::Variant::Type::String:
        FDataType = ftString;
        break;
    case rtl::Variant::Type::DateTime:
        FDataType = ftDateTime;
        break;
    }
    FValue = (v.type() == rtl::Variant::Type::String && v.AsString().empty()) ? rtl::Variant() : v;
}
void TParam::Clear() {
    FValue = rtl::Variant();
}

TParam& TParams::Items(int index) {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<std::size_t>(index)];
}

TParam* TParams::FindParam(const std::string& name) {
    for (auto& p : FItems)
        if (rtl::SameText(p->Name(), name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
    TParam* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter '" + name + "' not found");
    return *p;
}

void TParams::Rebuild(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TParam>> next;
    for (auto& n : names) {
        auto it = std::find_if(FItems.begin(), FItems.end(), [&](auto& p) { return p && rtl::SameText(p->Name(), n); });
        if (it != FItems.end())
            next.push_back(std::move(*it));
        else
            next.push_back(std::make_unique<TParam>(n));
    }
    FItems = std::move(next);
}

// ---------------------------------------------------------------------------------------------------------
// TQuery

struct TQueryState {
    std::shared_ptr<Connection> conn;
    std::shared_ptr<const Translation> tr;
    sqlite3_stmt* stmt = nullptr;
    TDatabase* database = nullptr;
    std::vector<bool> keepName;
    bool done = false;

    ~TQueryState() {
        if (stmt && conn) conn->Release(tr->sql, stmt);
    }
};

TQuery::TQuery() = default;
TQuery::~TQuery() {
    try {
        Close();
    } catch (...) {
    }
    if (FState && FState->database) FState->database->DetachDataSet(this);
}

void TQuery::SetDatabaseName(const std::string& name) {
    if (Active()) throw EDatabaseError(Name + ": Cannot perform this operation on an open dataset");
    FDatabaseName = name;
}

TDatabase* TQuery::Database() const {
    return Sessions().FindSession(FSessionName)->FindDatabase(FDatabaseName);
}

rtl::TStringList& TQuery::SQL() {
    FSQLTouched = true;
    return FSQL;
}

void TQuery::SetSQLText(const std::string& text) {
    FSQL.SetText(text);
    FSQLTouched = true;
    SyncSQL();
}

void TQuery::SyncSQL() {
    if (!FSQLTouched) return;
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
        if (!p || (p->DataType() == ftUnknown && p->IsNull()))
            throw EDatabaseError("No value for parameter '" + (p ? p->Name() : tr.paramNames[i]) + "'");
        if (static_cast<int>(i) < count) Bind(s, static_cast<int>(i) + 1, p->Value());
        if (log && log->params.size() < tr.paramNames.size()) log->params.push_back({p->Name(), p->Value()});
    }
}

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

void StepAll(Connection& c, sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(c.db));
}

void RunOne(Connection& c, const std::string& sql, const Translation& tr, TParams& params, int* changes) {
    sqlite3_stmt* s = c.Acquire(sql);
    try {
        BindAll(s, tr, params, nullptr);
        StepAll(c, s);
        if (changes) *changes += sqlite3_changes(c.db);
    } catch (...) {
        c.Release(sql, s);
        throw;
    }
    c.Release(sql, s);
}

} // namespace

void TQuery::InternalOpen() {
    SyncSQL();
    TDatabase* d = ResolveDatabase();
    Prepared pr = PrepareRun(d, FSQLSeen, FParams);
    if (pr.tr->kind != Translation::Query) throw EDatabaseError(Name + ": Error creating cursor handle");
    auto st = std::make_unique<TQueryState>();
    st->conn = pr.conn;
    st->tr = pr.tr;
    st->database = d;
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
        bool keep =
            std::find(pr.tr->quotedAliases.begin(), pr.tr->quotedAliases.end(), name) != pr.tr->quotedAliases.end();
        AddField(keep ? name : rtl::AnsiUpperCase(name), TypeFromDecl(sqlite3_column_decltype(st->stmt, i)));
    }
    d->AttachDataSet(this);
    FState = std::move(st);
}

bool TQuery::FetchRow(std::vector<rtl::Variant>& row) {
    if (!FState || FState->done) return false;
    sqlite3_stmt* s = FState->stmt;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        FState->done = true;
        FState->conn->Release(FState->tr->sql, s);
        FState->stmt = nullptr;
        return false;
    }
    if (rc != SQLITE_ROW) {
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
            std::size_t len = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
            if (len == 0) break; // '' is NULL
            ora::DateParts p;
            bool iso = (len == 19 || len == 10) && ora::ParseIso(t, len, p);
            if (f->DataType() == ftUnknown) f->RefineType(iso ? ftDateTime : ftString);
            if (f->DataType() == ftDateTime && iso) {
                v = rtl::Variant::FromDateTime(ora::ToDays(p));
            } else if (f->DataType() == ftFloat) {
                double d;
                char* end = nullptr;
                std::string str(t, len);
                d = std::strtod(str.c_str(), &end);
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
            if (len > 0) v = rtl::Variant(std::string(b, static_cast<std::size_t>(len)));
            break;
        }
        }
    }
    return true;
}

void TQuery::InternalClose() {
    if (FState && FState->database) FState->database->DetachDataSet(this);
    FState.reset();
}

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
        if (sqlite3_exec(c.db, "SAVEPOINT ora_block", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDatabaseError(sqlite3_errmsg(c.db));
        try {
            for (auto& st : tr.statements)
                RunOne(c, st, tr, FParams, &FRowsAffected);
        } catch (...) {
            sqlite3_exec(c.db, "ROLLBACK TO ora_block", nullptr, nullptr, nullptr);
            sqlite3_exec(c.db, "RELEASE ora_block", nullptr, nullptr, nullptr);
            throw;
        }
        sqlite3_exec(c.db, "RELEASE ora_block", nullptr, nullptr, nullptr);
        return;
    }
    RunOne(c, tr.sql, tr, FParams, tr.kind == Translation::Command ? &FRowsAffected : nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TDataSource

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == FDataSet) return;
    if (FDataSet) FDataSet->RemoveDataLink(this);
    FDataSet = ds;
    if (FDataSet) FDataSet->AddDataLink(this);
    DataEvent(TDataEvent::ActiveChanged);
}

void TDataSource::AddDataLink(TDataLink* link) {
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
}
void TDataSource::RemoveDataLink(TDataLink* link) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}

void TDataSource::DataEvent(TDataEvent event) {
    if (!Enabled) return;
    auto links = FLinks;
    for (auto* l : links)
        l->DataEvent(event);
    if (OnDataEvent) OnDataEvent(event);
    if ((event == TDataEvent::StateChanged || event == TDataEvent::ActiveChanged) && OnStateChange) OnStateChange(this);
    if (event != TDataEvent::StateChanged && OnDataChange) OnDataChange(this, nullptr);
}

} // namespace db
