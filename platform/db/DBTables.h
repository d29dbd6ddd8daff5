// The database engine: sessions, databases, queries, parameters and data sources.
//
// One engine per process (this library is shared by the host and the plug-in), so the session "Default"
// and the connection handles are the same objects on both sides. A handle is opaque; a TDatabase adopts a
// handle of its own session only.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

using hDBIDb = void*;

class TDatabase;
class TDataSource;
class TSession;

using TDatabaseNotify = std::function<void(rtl::TObject* sender)>;
using TDataSetNotify = std::function<void(class TDataSet* dataSet)>;

// ---------------------------------------------------------------------------------------------------------
class TSession : public rtl::TObject {
public:
    explicit TSession(std::string name);
    ~TSession() override;
    std::string ClassName() const override { return "TSession"; }

    const std::string& SessionName() const { return FName; }
    // Databases registered under their DatabaseName (case-insensitive); nullptr when unknown.
    TDatabase* FindDatabase(const std::string& name) const;
    // FindDatabase that raises "Unknown database: <name>" and connects the database when needed.
    TDatabase* OpenDatabase(const std::string& name);
    std::vector<TDatabase*> Databases() const { return FDatabases; }

    // engine use
    void RegisterDatabase(TDatabase* db);
    void UnregisterDatabase(TDatabase* db);

private:
    std::string FName;
    std::vector<TDatabase*> FDatabases;
};

class TSessionList {
public:
    // The session of that name, created on first use; "" is the default session.
    TSession* FindSession(const std::string& name);
    TSession* Default();
};

TSessionList& Sessions();
TSession* Session(); // the session "Default"

// ---------------------------------------------------------------------------------------------------------
class TDatabase : public rtl::TObject {
public:
    TDatabase();
    ~TDatabase() override;
    std::string ClassName() const override { return "TDatabase"; }

    std::string Name; // component name

    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& name);
    const std::string& DriverName() const { return FDriverName; }
    void SetDriverName(const std::string& name);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& name);
    TSession* Session() const;
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool v) { FLoginPrompt = v; }

    // Parameters, one "NAME=value" line each; Values() lookups are case-insensitive.
    const rtl::TStringList& Params() const { return FParams; }
    // Changing the parameters while a handle is held raises "Cannot perform this operation on an open database".
    void SetParams(const rtl::TStringList& params);
    void SetParamsText(const std::string& text);
    void SetParam(const std::string& name, const std::string& value);
    void ClearParams();

    // Connects with the parameters (ORACLE driver: SERVER NAME is the database file, USER NAME the user),
    // then runs AfterConnect. With a handle already held, does nothing.
    void Open();
    void Close(); // closes the datasets; an adopted handle is released without closing the host's connection
    bool Connected() const { return FHandle != nullptr; }
    void SetConnected(bool v);

    hDBIDb Handle() const { return FHandle; }
    // Adopts a handle (nullptr detaches). Raises "Database handle owned by a different session".
    void SetHandle(hDBIDb handle);

    void CloseDataSets();
    std::vector<class TDataSet*> DataSets() const { return FDataSets; }
    // Asks the database to stop the statement running on this connection (one that has not given its first row
    // yet, or a command); safe from any thread. The statement fails with the database's message.
    void CancelStatement();
    // While a statement of this connection waits for the database (before its first row, a command, another
    // session's lock), `wait` runs every few tens of milliseconds on the statement's thread, so that a window keeps
    // painting and takes the key that stops the statement (CancelStatement). A statement started or read from
    // inside it on the same connection is refused. Empty: none. The handler belongs to the connection, also when it
    // is adopted: whoever sets one clears it.
    void SetOnWait(std::function<void()> wait);

    TDatabaseNotify AfterConnect;
    TDatabaseNotify BeforeConnect;

    // engine use
    void AttachDataSet(class TDataSet* ds);
    void DetachDataSet(class TDataSet* ds);

private:
    void CheckInactive();
    std::string FDatabaseName;
    std::string FDriverName = "ORACLE";
    std::string FSessionName = "Default";
    bool FLoginPrompt = false;
    bool FOwnsHandle = false;
    bool FRegistered = false;
    rtl::TStringList FParams;
    hDBIDb FHandle = nullptr;
    std::vector<class TDataSet*> FDataSets;
};

// ---------------------------------------------------------------------------------------------------------
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TDataEvent { ActiveChanged, RecordChanged, DataSetScrolled, DataSetChanged, StateChanged };

// Anything that listens to a dataset (data sources, grids).
class TDataLink {
public:
    virtual ~TDataLink() = default;
    virtual void DataEvent(TDataEvent event) = 0;
};

struct TLocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

// Cursor over rows. Rows are fetched lazily; rows already read stay buffered so that the cursor can go
// back (grids, reports), unless the dataset is unidirectional.
class TDataSet : public rtl::TObject {
public:
    TDataSet();
    ~TDataSet() override;
    std::string ClassName() const override { return "TDataSet"; }

    std::string Name; // component name, used in messages

    void Open();
    void Close();
    bool Active() const {
        Touch();
        return FState != dsInactive;
    }
    void SetActive(bool v) { v ? Open() : Close(); }
    TDataSetState State() const { return FState; }

    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecNo() const; // 1-based, 0 when empty
    void SetRecNo(int recNo);
    int RecordCount(); // fetches every row
    bool Locate(const std::string& fieldName, const rtl::Variant& value, TLocateOptions options = {});

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int index) const { // read for every value of every row: the common path inline
        if (index >= 0 && index < FieldCount()) [[likely]]
            return FFields[static_cast<std::size_t>(index)].get();
        FieldOutOfBounds(index);
    }
    TField* FindField(const std::string& name) const;   // case-insensitive, nullptr when absent
    TField* FieldByName(const std::string& name) const; // raises "<Name>: Field '<name>' not found"
    void GetFieldNames(rtl::TStringList& list) const;

    // Cached editing: the change stays in the dataset's buffer.
    void Edit();
    void Post();
    void Cancel();

    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool v) { FUniDirectional = v; }
    bool CachedUpdates = false;

    TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose, AfterScroll;

    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

    // engine use
    const rtl::Variant& CurrentValue(int index) const;
    // The current row's values, by field index, for a reader of many values of one row: nullptr when there is no
    // row; valid until the data set moves. Raises as CurrentValue does on a closed data set.
    const std::vector<rtl::Variant>* CurrentRow() const;
    void SetCurrentValue(int index, const rtl::Variant& v);

protected:
    // A concrete dataset whose definition changed since it was opened closes itself here.
    virtual void CheckDefinition() {}
    void Touch() const { const_cast<TDataSet*>(this)->CheckDefinition(); }
    [[noreturn]] void FieldOutOfBounds(int index) const;

    // The driver side of a concrete dataset.
    virtual void InternalOpen() = 0;                           // prepares and executes, creates the fields
    virtual bool FetchRow(std::vector<rtl::Variant>& row) = 0; // false at end
    virtual void InternalClose() = 0;
    // What a dataset holds while it is closed (rows being read ahead of its opening) is let go: Close() calls it
    // open or not.
    virtual void InternalDiscard() {}
    void CheckActive() const;
    void Notify(TDataEvent event);
    void AddField(const std::string& name, TFieldType type);

    std::vector<std::unique_ptr<TField>> FFields;

private:
    bool FetchUpTo(std::size_t count);
    void FetchAll();
    void Scrolled();

    TDataSetState FState = dsInactive;
    bool FUniDirectional = false;
    bool FEndReached = false;
    bool FEof = true;
    bool FBof = true;
    std::vector<std::vector<rtl::Variant>> FRows;
    std::vector<rtl::Variant> FSpareRow; // a forward-only dataset's row left behind: its storage holds the next
    std::size_t FCur = 0;  // index into FRows
    std::size_t FBase = 0; // rows dropped in unidirectional mode
    std::vector<rtl::Variant> FEditBackup;
    std::vector<TDataLink*> FLinks;
};

// ---------------------------------------------------------------------------------------------------------
enum class TParamType { ptUnknown, ptInput };

class TParam {
public:
    explicit TParam(std::string name) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType t) { FDataType = t; }
    bool IsNull() const { return FValue.IsNull(); }
    const rtl::Variant& Value() const { return FValue; }

    void SetAsString(const std::string& v);
    void SetAsFloat(double v);
    void SetAsInteger(std::int64_t v);
    void SetAsDateTime(rtl::TDateTime v);
    void SetAsDate(rtl::TDateTime v) { SetAsDateTime(v); }
    void SetAsBoolean(bool v) { SetAsInteger(v ? 1 : 0); }
    void SetValue(const rtl::Variant& v); // type from the variant
    void Clear();

    std::string AsString() const { return FValue.AsString(); }
    double AsFloat() const { return FValue.AsFloat(); }
    std::int64_t AsInteger() const { return FValue.AsInt64(); }
    rtl::TDateTime AsDateTime() const { return FValue.AsDateTime(); }

private:
    std::string FName;
    TFieldType FDataType = ftUnknown;
    rtl::Variant FValue;
};

class TParams {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TParam& Items(int index);
    TParam& operator[](int index) { return Items(index); }
    TParam* FindParam(const std::string& name);   // case-insensitive
    TParam& ParamByName(const std::string& name); // raises "Parameter '<name>' not found"
    void Clear() { FItems.clear(); }
    // engine use: rebuilds the list from the names found in the SQL text, keeping values of kept names
    void Rebuild(const std::vector<std::string>& names);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// ---------------------------------------------------------------------------------------------------------
struct TQueryState; // driver data of an open query
struct TReadAhead;  // a query's rows being read before it opens

class TQuery : public TDataSet {
public:
    TQuery();
    ~TQuery() override;
    std::string ClassName() const override { return "TQuery"; }

    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& name) { FSessionName = name; }
    TDatabase* Database() const; // the database the name resolves to, or nullptr

    // The SQL text as lines. A change made through SQL() closes the query (seen by the next call on the
    // query) and rebuilds the parameter list; call SQL() for each change rather than keeping the reference.
    rtl::TStringList& SQL();
    const rtl::TStringList& SQL() const { return FSQL; }
    std::string SQLText() const { return FSQL.Text(); }
    void SetSQLText(const std::string& text);

    TParams& Params();
    TParam& ParamByName(const std::string& name) { return Params().ParamByName(name); }
    int ParamCount() { return Params().Count(); }

    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    // Threads the database may sort the rows with beside the statement's own, where it can (0: as its connection
    // is set): on the embedded file SQLite's sorter threads, ended by the statement itself; the connection's own
    // setting is left as it was.
    int SortThreads = 0;
    // The first rows wanted as soon as they can come, ahead of the whole read ending soonest (a preview shows
    // page 1 while the rest is read): on the server the planner takes, for this statement alone, a plan that gives
    // its first rows at once (joins by index lookups in nested loops) over one that ends sooner; the session's
    // planner is as it was once the rows end. The file has one plan.
    bool FastStart = false;
    // Starts reading the rows now, every one into memory (for a query whose rows are few beside the time they
    // take), on a thread and a connection of the database's own, so that the next Open()
    // with the same text and values takes them without waiting for the database (it waits for the rest, and a
    // failure of the statement raises there). Only where the back end can open such a connection (the embedded
    // file in write-ahead mode, no transaction of this session's open); elsewhere it does nothing and Open() reads
    // as always. The statement must read nothing of the session's own state but its user. Close() or a new
    // ReadAhead() stops the reading; the statement log shows the statement when it opens.
    void ReadAhead();
    // Reading in slices of the leading sort key. Where the database sorts every row of a statement before it
    // gives the first (the embedded file), a statement ordered first by a key that also leads its grouping gives
    // its first rows at once when it runs for one range of that key at a time, each range sorting only its own
    // rows; the rows come in the same order as from the whole statement. `keys` lists the key's values in
    // ascending order (it may name the query's parameters); `sliced` is the query's statement restricted to the
    // rows whose key lies from the parameter named `from` to the one named `to`. Where the database gives sorted
    // rows as it reads them (a server), and for rows read ahead, the query's own statement runs. Empty `keys`:
    // the whole statement, as always. Kept until set again.
    struct TSlices {
        std::string keys, sliced, from, to;
    };
    void SetSlices(TSlices s) { FSlices = std::move(s); }
    void Prepare() {}
    void UnPrepare() {}

protected:
    void CheckDefinition() override {
        if (FSQLTouched) SyncSQL();
    }
    void InternalOpen() override;
    bool FetchRow(std::vector<rtl::Variant>& row) override;
    void InternalClose() override;
    void InternalDiscard() override;

private:
    void SyncSQL();
    TDatabase* ResolveDatabase();
    std::string FDatabaseName;
    std::string FSessionName = "Default";
    rtl::TStringList FSQL;
    std::string FSQLSeen; // the text the parameter list and the open statement were built from
    bool FSQLTouched = false;
    TParams FParams;
    int FRowsAffected = 0;
    std::unique_ptr<TQueryState> FState;
    std::unique_ptr<TReadAhead> FAhead;
    TSlices FSlices;
    bool OpenSlices(TDatabase* d, TQueryState& st);
    bool NextSlice();
};

// ---------------------------------------------------------------------------------------------------------
class TDataSource : public rtl::TObject, public TDataLink {
public:
    TDataSource() = default;
    ~TDataSource() override;
    std::string ClassName() const override { return "TDataSource"; }
    std::string Name;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* ds);
    bool Enabled = true;
    TDataSetState State() const { return FDataSet ? FDataSet->State() : dsInactive; }

    // Listeners: the data-aware controls bound to this source.
    std::function<void(TDataEvent)> OnDataEvent;
    std::function<void(TDataSource*, TField*)> OnDataChange;
    std::function<void(TDataSource*)> OnStateChange;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

    void DataEvent(TDataEvent event) override;

private:
    TDataSet* FDataSet = nullptr;
    std::vector<TDataLink*> FLinks;
};

} // namespace db
