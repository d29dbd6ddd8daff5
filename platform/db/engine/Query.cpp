// Queries of the engine: opening, reading ahead, reading in slices, running commands.
#include "platform/db/DBTables.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/db/engine/EngineState.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/rtl/GuestThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace db {

using backend::Connection;
using namespace detail;

// ---------------------------------------------------------------------------------------------------------
// TQuery

struct TQueryState {
    std::shared_ptr<Connection> conn;
    std::shared_ptr<const Translation> tr;
    // read in slices: the connection aside that holds their read transaction (before the cursor, which goes first)
    std::shared_ptr<Connection> sliceConn;
    std::unique_ptr<backend::Cursor> cursor; // reset once the rows are all read
    TDatabase* database = nullptr;
    // Read in slices: the statement of one range, its values (the range's two set for each slice), the ranges
    // still to read, and what the first slice's cursor was told of its columns.
    std::shared_ptr<const Translation> sliceTr;
    std::vector<rtl::Variant> sliceValues;
    std::vector<std::size_t> fromAt, toAt;
    std::vector<std::pair<rtl::Variant, rtl::Variant>> ranges;
    std::size_t nextRange = 0;
    std::vector<bool> neverDate;
};

namespace {

struct ColumnInfo {
    std::string name; // as the dataset's field is named
    TFieldType type;
    bool neverDate;
};

// An expression column's type: the statement's, or that of the table column it follows ('?' when neither tells).
char ColumnTypeOf(backend::Connection& c, const Translation::ExpressionType& e) {
    if (e.type != '?' || e.table.empty()) return e.type;
    TFieldType t = c.TableColumnType(e.table, e.column);
    return t == ftUnknown ? '?' : t == ftDateTime ? 'D' : 'V';
}

// The fields of a query's result: a declared column's type; else the type the statement gives the expression.
std::vector<ColumnInfo> Describe(backend::Cursor& cursor, const Translation& tr, Connection& conn) {
    std::vector<ColumnInfo> cols;
    const int n = cursor.ColumnCount();
    for (int i = 0; i < n; ++i) {
        std::string name = cursor.ColumnName(i);
        bool keep = std::find(tr.quotedAliases.begin(), tr.quotedAliases.end(), name) != tr.quotedAliases.end();
        TFieldType type = cursor.ColumnType(i);
        char known = '?';
        if (!cursor.Declared(i))
            for (auto& e : tr.expressionTypes)
                if (e.name == name) known = ColumnTypeOf(conn, e);
        if (known == 'D') type = ftDateTime;
        cols.push_back({keep ? name : rtl::AnsiUpperCase(name), type, known == 'V'});
    }
    return cols;
}

// Rows already read, handed out as a cursor does.
class ReadRows final : public backend::Cursor {
public:
    ReadRows(std::vector<ColumnInfo> cols, std::vector<std::vector<rtl::Variant>> rows)
        : cols_(std::move(cols)), rows_(std::move(rows)) {}
    int ColumnCount() const override { return static_cast<int>(cols_.size()); }
    std::string ColumnName(int i) const override { return cols_[static_cast<std::size_t>(i)].name; }
    TFieldType ColumnType(int i) const override { return cols_[static_cast<std::size_t>(i)].type; }
    bool Declared(int) const override { return true; }
    bool Fetch(std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>&) override {
        if (next_ >= rows_.size()) {
            rows_ = {};
            return false;
        }
        row = std::move(rows_[next_++]);
        return true;
    }

private:
    std::vector<ColumnInfo> cols_;
    std::vector<std::vector<rtl::Variant>> rows_;
    std::size_t next_ = 0;
};

} // namespace

// The thread reads the statement to its end on the connection aside, then waits to be joined. Nothing of it is
// shared with the query's thread while it runs but the stop flag; what it read is taken once it has said it ended.
struct TReadAhead {
    std::string text; // the query's text and values it reads with
    std::vector<rtl::Variant> values;
    std::shared_ptr<Connection> conn; // the query's own connection
    std::shared_ptr<Connection> aside;
    std::shared_ptr<const Translation> tr;

    std::vector<ColumnInfo> cols;
    std::vector<std::vector<rtl::Variant>> rows;
    std::exception_ptr error;

    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;

    ~TReadAhead() { Stop(); }

    void Start() {
        // the thread takes no asynchronous signal: the host's handlers run on the host's threads
        thread = rtl::StartGuestThread([this] { Run(); });
    }

    void Run() {
        try {
            aside->Plan(*tr);
            auto cursor = aside->Query(tr->sql, values);
            cols = Describe(*cursor, *tr, *aside);
            std::vector<std::unique_ptr<TField>> fields;
            for (std::size_t i = 0; i < cols.size(); ++i)
                fields.push_back(std::make_unique<TField>(nullptr, static_cast<int>(i), cols[i].name, cols[i].type));
            cursor->neverDate.clear();
            for (auto& c : cols)
                cursor->neverDate.push_back(c.neverDate);
            std::vector<rtl::Variant> row;
            while (!stop && cursor->Fetch(row, fields)) {
                rows.push_back(std::move(row));
                row = {};
            }
            // an expression column takes the type of its first value
            for (std::size_t i = 0; i < cols.size(); ++i)
                cols[i].type = fields[i]->DataType();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(lock);
        done = true;
        // the connection aside goes with the read, not with the rows it leaves for the opening (Stop() cancels it
        // only while the read runs, under the same lock)
        aside.reset();
        ended.notify_all();
    }

    // Waits for the thread's end, running the connection's wait handler meanwhile as a statement's wait does.
    void Wait() {
        std::unique_lock<std::mutex> g(lock);
        while (!ended.wait_for(g, std::chrono::milliseconds(40), [this] { return done; })) {
            g.unlock();
            conn->Waiting();
            g.lock();
        }
        g.unlock();
        if (thread.joinable()) thread.join();
    }

    // Stops the statement where it is (the database's cancel, asked again until the thread hears it) and ends
    // the thread.
    void Stop() {
        if (!thread.joinable()) return;
        stop = true;
        std::unique_lock<std::mutex> g(lock);
        while (!ended.wait_for(g, std::chrono::milliseconds(5), [this] { return done; }))
            aside->Cancel();
        g.unlock();
        thread.join();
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

// The types the translation takes from the parameters: those of dates, numbers and texts.
std::vector<std::pair<std::string, TFieldType>> ParamTypes(TParams& params) {
    std::vector<std::pair<std::string, TFieldType>> types;
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].DataType() == ftDateTime || params[i].DataType() == ftFloat || params[i].DataType() == ftInteger ||
            params[i].DataType() == ftString)
            types.emplace_back(UpperAscii(params[i].Name()), params[i].DataType());
    return types;
}

// The translation of `text` for `c`: a name outside the dialect and the database's own routines reaches nothing.
std::shared_ptr<const Translation> Checked(Connection& c, const std::string& text,
                                           const std::vector<std::pair<std::string, TFieldType>>& types) {
    auto tr = Translate(text, types, c.Target());
    for (const auto& r : tr->routines)
        if (!c.HasRoutine(r.name)) throw EDatabaseError(r.unknown);
    c.Plan(*tr);
    return tr;
}

Prepared PrepareRun(TDatabase* d, const std::string& text, TParams& params) {
    auto it = Held().find(d);
    if (it == Held().end()) throw EDatabaseError("Database " + d->DatabaseName() + " is not connected");
    if (it->second->InWaitHandler())
        throw EDatabaseError("Database " + d->DatabaseName() + ": another statement is still running");
    return {it->second, Checked(*it->second, text, ParamTypes(params)), d};
}

// The value of the bind variable `name`.
const rtl::Variant& Value(TParams& params, const std::string& name) {
    TParam* p = params.FindParam(name);
    if (!p || (p->DataType() == ftUnknown && p->IsNull()))
        throw EDatabaseError("No value for parameter '" + (p ? p->Name() : name) + "'");
    // the server would keep the text up to it, and a text holding one is no text to Oracle's clients
    if (p->Value().type() == rtl::Variant::Type::String) {
        std::string t = p->Value().AsString();
        if (auto nul = t.find('\0'); nul != std::string::npos)
            throw EDatabaseError("Parameter '" + p->Name() + "' holds a NUL character (byte " +
                                 std::to_string(nul + 1) + " of " + std::to_string(t.size()) +
                                 "), which a text in the database cannot hold");
    }
    return p->Value();
}

// The values of the translation's bind variables, in the order it numbers them.
std::vector<rtl::Variant> Values(const Translation& tr, TParams& params) {
    std::vector<rtl::Variant> values;
    values.reserve(tr.paramNames.size());
    for (auto& name : tr.paramNames)
        values.push_back(Value(params, name));
    return values;
}

// `value(name)` gives a bind variable's name as the caller wrote it and its value.
template <class ValueOf>
void EmitWith(const std::string& text, const Translation& tr, const std::string& dbName, ValueOf value) {
    if (!HookFn()) return;
    LoggedStatement ls;
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    ls.sql = Mask(t, tr.secret);
    ls.translated = Mask(tr.sql, tr.secret);
    ls.databaseName = dbName;
    for (std::size_t i = 0; i < tr.paramNames.size(); ++i)
        ls.params.push_back(value(i));
    HookFn()(ls);
}

void Emit(const std::string& text, const Translation& tr, TParams& params, const std::string& dbName) {
    EmitWith(text, tr, dbName, [&](std::size_t i) {
        const std::string& n = tr.paramNames[i];
        TParam* p = params.FindParam(n);
        return LoggedValue{p ? p->Name() : n, p ? p->Value() : rtl::Variant()};
    });
}

// The ranges of the leading key that the slices read, the keys in ascending order: a thousandth of the keys first,
// so that the first rows come at once, then sixteen times as many each time. Each slice's statement costs what the
// statement does before its rows (subqueries made into tables, automatic indexes) once more (at 100,000 boxes
// nearly a percent of the run's work each), so a long run is four statements; the last one sorts about three
// quarters of the rows (the slices before it take 273 times the first's keys).
std::vector<std::pair<rtl::Variant, rtl::Variant>> SliceRanges(const std::vector<rtl::Variant>& keys) {
    std::vector<std::pair<rtl::Variant, rtl::Variant>> ranges;
    const std::size_t n = keys.size();
    std::size_t size = std::max<std::size_t>(1, n / 1024);
    for (std::size_t i = 0; i < n;) {
        const std::size_t j = n - i <= size ? n : i + size;
        ranges.emplace_back(keys[i], keys[j - 1]);
        i = j;
        size *= 16;
    }
    return ranges;
}

// The next range's cursor, the statement log told of it; false once every range is read, when the connection
// aside goes with its read transaction.
bool OpenNextSlice(TQueryState& st, const std::string& text, int sortThreads) {
    if (st.nextRange >= st.ranges.size()) {
        st.sliceConn.reset();
        return false;
    }
    const auto& [from, to] = st.ranges[st.nextRange++];
    for (auto i : st.fromAt)
        st.sliceValues[i] = from;
    for (auto i : st.toAt)
        st.sliceValues[i] = to;
    EmitWith(text, *st.sliceTr, st.database->DatabaseName(), [&](std::size_t i) {
        return LoggedValue{st.sliceTr->paramNames[i], st.sliceValues[i]};
    });
    st.cursor = st.sliceConn->Query(st.sliceTr->sql, st.sliceValues);
    st.cursor->sortThreads = sortThreads;
    st.cursor->neverDate = st.neverDate;
    return true;
}

} // namespace

void TQuery::ReadAhead() {
    FAhead.reset();
    if (Active()) return;
    try {
        SyncSQL();
        TDatabase* d = ResolveDatabase();
        Prepared pr = PrepareRun(d, FSQLSeen, FParams);
        if (pr.tr->kind != Translation::Query) return;
        auto ahead = std::make_unique<TReadAhead>();
        ahead->values = Values(*pr.tr, FParams);
        ahead->aside = pr.conn->OpenAside();
        if (!ahead->aside) return;
        ahead->text = FSQLSeen;
        ahead->conn = pr.conn;
        ahead->tr = pr.tr;
        ahead->Start();
        FAhead = std::move(ahead);
    } catch (const std::exception&) {
        // what keeps it from starting (no database, a value missing, a text the dialect refuses) Open() meets and
        // tells itself
    }
}

void TQuery::InternalDiscard() {
    FAhead.reset();
}

void TQuery::InternalOpen() {
    SyncSQL();
    TDatabase* d = ResolveDatabase();
    Prepared pr = PrepareRun(d, FSQLSeen, FParams);
    if (pr.tr->kind != Translation::Query) throw EDatabaseError(Name + ": Error creating cursor handle");
    auto st = std::make_unique<TQueryState>();
    st->conn = pr.conn;
    st->tr = pr.tr;
    st->database = d;
    auto values = Values(*pr.tr, FParams);
    std::unique_ptr<TReadAhead> ahead = std::move(FAhead);
    if (ahead && (ahead->text != FSQLSeen || ahead->values != values || ahead->conn != pr.conn)) ahead.reset();
    std::vector<ColumnInfo> cols;
    const bool sliced = !ahead && !FSlices.keys.empty() && pr.conn->SortsBeforeFirstRow() && OpenSlices(d, *st);
    if (!sliced) Emit(FSQLSeen, *pr.tr, FParams, d->DatabaseName());
    if (sliced) {
        cols = Describe(*st->cursor, *st->sliceTr, *pr.conn);
        for (auto& c : cols)
            st->neverDate.push_back(c.neverDate);
        st->cursor->neverDate = st->neverDate;
    } else if (ahead) {
        ahead->Wait();
        if (ahead->error) std::rethrow_exception(ahead->error);
        cols = ahead->cols;
        st->cursor = std::make_unique<ReadRows>(std::move(ahead->cols), std::move(ahead->rows));
    } else {
        st->cursor = FastStart ? pr.conn->QueryFastStart(pr.tr->sql, values) : pr.conn->Query(pr.tr->sql, values);
        st->cursor->sortThreads = SortThreads;
        cols = Describe(*st->cursor, *pr.tr, *pr.conn);
        for (auto& c : cols)
            st->cursor->neverDate.push_back(c.neverDate);
    }
    for (auto& c : cols)
        AddField(c.name, c.type);
    d->AttachDataSet(this);
    FState = std::move(st);
}

bool TQuery::FetchRow(std::vector<rtl::Variant>& row) {
    if (!FState || !FState->cursor) return false;
    if (FState->conn->InWaitHandler())
        throw EDatabaseError(Name + ": another statement is still running on its database");
    try {
        while (!FState->cursor->Fetch(row, FFields)) {
            FState->cursor.reset();
            if (!NextSlice()) return false;
        }
    } catch (...) {
        FState->cursor.reset();
        throw;
    }
    return true;
}

// The leading key's values, then the first slice's cursor; false where the slices cannot be read as one (no
// connection aside: a transaction of this session's open, a database not in write-ahead mode) or there is nothing
// to slice (fewer than two keys), and the whole statement runs. The keys and every slice are read on a connection
// aside, in one read transaction, so that the slices see the database as the whole statement would: rows that
// change while they are read neither go missing nor come twice.
bool TQuery::OpenSlices(TDatabase* d, TQueryState& st) {
    auto aside = st.conn->OpenAside();
    if (!aside) return false;
    auto main = st.conn;
    aside->SetWaitHandler([main] { main->Waiting(); });
    aside->Execute("BEGIN", {});

    auto types = ParamTypes(FParams);
    auto keysTr = Checked(*aside, FSlices.keys, types);
    if (keysTr->kind != Translation::Query) throw EDatabaseError(Name + ": Error creating cursor handle");
    auto keyValues = Values(*keysTr, FParams);
    Emit(FSlices.keys, *keysTr, FParams, d->DatabaseName());
    std::vector<rtl::Variant> keys;
    {
        auto cursor = aside->Query(keysTr->sql, keyValues);
        std::vector<std::unique_ptr<TField>> fields;
        fields.push_back(std::make_unique<TField>(nullptr, 0, "KEY", ftUnknown));
        cursor->neverDate.push_back(false);
        std::vector<rtl::Variant> row;
        while (cursor->Fetch(row, fields))
            keys.push_back(row.at(0));
    }
    if (keys.size() < 2) return false;

    const auto kind = keys.front().type();
    const TFieldType keyType = kind == rtl::Variant::Type::Float || kind == rtl::Variant::Type::Integer ? ftFloat
                               : kind == rtl::Variant::Type::DateTime                                    ? ftDateTime
                                                                                                         : ftUnknown;
    if (keyType != ftUnknown) {
        types.emplace_back(UpperAscii(FSlices.from), keyType);
        types.emplace_back(UpperAscii(FSlices.to), keyType);
    }
    st.sliceTr = Checked(*aside, FSlices.sliced, types);
    if (st.sliceTr->kind != Translation::Query) throw EDatabaseError(Name + ": Error creating cursor handle");
    const auto& names = st.sliceTr->paramNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (rtl::SameText(names[i], FSlices.from)) {
            st.fromAt.push_back(i);
            st.sliceValues.emplace_back();
        } else if (rtl::SameText(names[i], FSlices.to)) {
            st.toAt.push_back(i);
            st.sliceValues.emplace_back();
        } else {
            st.sliceValues.push_back(Value(FParams, names[i]));
        }
    }
    st.ranges = SliceRanges(keys);
    st.sliceConn = std::move(aside);
    return OpenNextSlice(st, FSlices.sliced, SortThreads);
}

bool TQuery::NextSlice() {
    return OpenNextSlice(*FState, FSlices.sliced, SortThreads);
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
    // SET ROLE binds its role and secret
    auto values = tr.kind == Translation::SetRole ? std::vector<rtl::Variant>{rtl::Variant(tr.role), rtl::Variant(tr.secret)}
                                                  : Values(tr, FParams);
    FRowsAffected = 0;
    if (tr.kind == Translation::Block) {
        c.Savepoint("ora_block");
        try {
            for (auto& st : tr.statements)
                FRowsAffected += static_cast<int>(c.Execute(st, values));
        } catch (...) {
            c.RollbackTo("ora_block");
            throw;
        }
        c.Release("ora_block");
        return;
    }
    long long changed = c.Execute(tr.sql, values);
    if (tr.kind == Translation::Command) FRowsAffected = static_cast<int>(changed);
}
} // namespace db
