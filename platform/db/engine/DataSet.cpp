// Fields, datasets, parameters and data sources: the engine's rows as the forms and reports read them.
#include "platform/db/DBTables.h"
#include "platform/rtl/Unload.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace db {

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
    // the links of the moment are told, whichever joins or leaves meanwhile; a data set has a few at most, kept
    // aside without a copy on the heap (it is told of every row)
    TDataLink* few[4];
    if (FLinks.size() <= std::size(few)) {
        const std::size_t n = FLinks.size();
        std::copy(FLinks.begin(), FLinks.end(), few);
        for (std::size_t i = 0; i < n; ++i)
            few[i]->DataEvent(event);
        return;
    }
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
    InternalDiscard();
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
        std::vector<rtl::Variant> row = std::move(FSpareRow); // its values' storage is reused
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

void TDataSet::FieldOutOfBounds(int index) const {
    throw EDatabaseError(Name + ": List index out of bounds (" + std::to_string(index) + ")");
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
    Touch();
    if (FState == dsInactive) CheckActive();
    if (!FRows.empty()) {
        const auto& row = FRows[FCur];
        if (index >= 0 && static_cast<std::size_t>(index) < row.size()) return row[static_cast<std::size_t>(index)];
    }
    static const rtl::Variant& null = rtl::KeptToUnload<rtl::Variant>();
    return null;
}

const std::vector<rtl::Variant>* TDataSet::CurrentRow() const {
    Touch();
    if (FState == dsInactive) CheckActive();
    return FRows.empty() ? nullptr : &FRows[FCur];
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
