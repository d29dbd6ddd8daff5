/*
 * Gives report bands their field values and texts, from a snapshot of one row or straight from the
 * row source. The source is borrowed, owned, or built around the dataset a data source points at,
 * which RowSource, FieldIndex and Snapshot look up again on each call. FieldIndex turns a name
 * into a position, Snapshot copies the captured positions into a record, and ValueAt and TextAt
 * read from that record first. Those two don't look at the data source again, so one of the other
 * three must run after it is attached or moved to another dataset.
 */
#include "platform/report/Pipeline.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#ifdef REPORT_WITH_DB
#include "platform/db/DB.h"
#include "platform/db/DBTables.h"
#endif

#include <cmath>

namespace report {

TMemoryRowSource::TMemoryRowSource(std::vector<std::string> fieldNames) : names_(std::move(fieldNames)) {}

void TMemoryRowSource::AddRow(std::vector<rtl::Variant> values) {
    // A short row is padded with default values and a long one cut, so an index valid for the
    // names is valid in every row.
    values.resize(names_.size());
    rows_.push_back(std::move(values));
}

rtl::Variant TMemoryRowSource::FieldValue(int index) const {
    if (pos_ >= rows_.size()) return {};
    return rows_[pos_].at(index);
}

std::string TMemoryRowSource::FieldText(int index) const {
    return DefaultText(FieldValue(index));
}

std::string DefaultText(const rtl::Variant& value) {
    switch (value.type()) {
    case rtl::Variant::Type::Null:
        return {};
    case rtl::Variant::Type::DateTime: {
        rtl::TDateTime dt = value.AsDateTime();
        // Only a time of exactly zero is dropped: a moment recorded at midnight prints as a bare
        // date.
        return rtl::TimeOf(dt) == 0 ? rtl::DateToStr(dt) : rtl::DateTimeToStr(dt);
    }
    default:
        return value.AsString();
    }
}

std::string FormatValue(const rtl::Variant& value, const std::string& displayFormat) {
    // Tested before the format, so a null prints as nothing rather than as a formatted zero.
    if (value.IsNull()) return {};
    if (displayFormat.empty()) return DefaultText(value);
    switch (value.type()) {
    case rtl::Variant::Type::Integer:
    case rtl::Variant::Type::Float:
        return rtl::FormatFloat(displayFormat, value.AsFloat());
    case rtl::Variant::Type::DateTime:
        return rtl::FormatDateTime(displayFormat, value.AsDateTime());
    case rtl::Variant::Type::String: {
        // Numbers that travel as text (the database's NUMBER columns of expressions) still take the format.
        double d;
        if (rtl::TryStrToFloat(value.AsString(), d)) return rtl::FormatFloat(displayFormat, d);
        return value.AsString();
    }
    default:
        return DefaultText(value);
    }
}

// ---------------------------------------------------------------------------------------------------------------

#ifdef REPORT_WITH_DB
namespace {
// Adapts a dataset it doesn't own. An index here is a position in the dataset's field list; values
// are fetched by that field's own Index(), its place in the row.
class TDataSetRowSource : public IRowSource {
public:
    explicit TDataSetRowSource(db::TDataSet* ds) : ds_(ds) {}
    void First() override {
        if (ds_->Active()) ds_->First();
    }
    void Next() override { ds_->Next(); }
    bool Eof() const override { return ds_->Eof(); } // a closed dataset is at its end
    int FieldCount() const override { return ds_->Active() ? ds_->FieldCount() : 0; }
    std::string FieldName(int index) const override { return ds_->Fields(index)->FieldName(); }
    rtl::Variant FieldValue(int index) const override { return ds_->CurrentValue(ds_->Fields(index)->Index()); }
    void ReadValue(int index, rtl::Variant& into) const override {
        into = ds_->CurrentValue(ds_->Fields(index)->Index());
    }
    void ReadValues(const std::vector<int>& indexes, std::vector<rtl::Variant>& into,
                    std::vector<char>& have) const override {
        const std::vector<rtl::Variant>* row = ds_->CurrentRow();
        for (int i : indexes) {
            if (i < 0 || static_cast<size_t>(i) >= into.size()) continue;
            const size_t at = static_cast<size_t>(ds_->Fields(i)->Index());
            // With no current row, or a row too short for the field, the value is null but still
            // marked as read, so ValueAt answers null without going back to the source.
            if (row && at < row->size())
                into[i] = (*row)[at];
            else
                into[i].SetNull();
            have[i] = 1;
        }
    }
    // the field's AsString, read straight from the current row
    std::string FieldText(int index) const override {
        return ds_->CurrentValue(ds_->Fields(index)->Index()).AsString();
    }
    void ReadText(int index, std::string& into) const override {
        ds_->CurrentValue(ds_->Fields(index)->Index()).AsStringTo(into);
    }
    db::TDataSet* ds_;
};
} // namespace
#endif

TDBPipeline::~TDBPipeline() = default;

void TDBPipeline::SetRowSource(IRowSource* source) {
    // The old owned source is destroyed first, so the pointer passed in must not be the one this
    // pipeline owns.
    owned_.reset();
    dataSource_ = nullptr;
    source_ = source;
    InvalidateFields();
}

void TDBPipeline::SetRowSource(std::unique_ptr<IRowSource> source) {
    dataSource_ = nullptr;
    owned_ = std::move(source);
    source_ = owned_.get();
    InvalidateFields();
}

void TDBPipeline::SetDataSet(db::TDataSet* dataSet) {
#ifdef REPORT_WITH_DB
    if (!dataSet) {
        // nullptr converts directly to the raw pointer overload, which leaves the pipeline without
        // a source.
        SetRowSource(nullptr);
        return;
    }
    SetRowSource(std::make_unique<TDataSetRowSource>(dataSet));
#else
    (void)dataSet;
    throw rtl::Exception("Pipeline " + Name + ": database layer not available");
#endif
}

void TDBPipeline::SetDataSource(db::TDataSource* dataSource) {
    SetRowSource(nullptr);
    // Assigned last because SetRowSource clears it. The row source itself is built at the next
    // refresh.
    dataSource_ = dataSource;
}

IRowSource* TDBPipeline::RowSource() const {
    const_cast<TDBPipeline*>(this)->refreshDataSource();
    return source_;
}

void TDBPipeline::refreshDataSource() {
#ifdef REPORT_WITH_DB
    // The data source may be pointed at another dataset after it was attached: follow it.
    if (!dataSource_) return;
    db::TDataSet* ds = dataSource_->DataSet();
    auto* cur = dynamic_cast<TDataSetRowSource*>(owned_.get());
    if (!ds) {
        owned_.reset();
        source_ = nullptr;
        InvalidateFields();
    } else if (!cur || cur->ds_ != ds) {
        // Replaced only when the dataset differs, so pointers from RowSource() and the name caches
        // survive refreshes on the same one.
        owned_ = std::make_unique<TDataSetRowSource>(ds);
        source_ = owned_.get();
        InvalidateFields();
    }
#endif
}

int TDBPipeline::FieldIndex(const std::string& fieldName) const {
    const_cast<TDBPipeline*>(this)->refreshDataSource();
    if (!source_ || fieldName.empty()) return -1;
    int n = source_->FieldCount();
    // Only a changed field count is noticed here; renamed or reordered fields need
    // InvalidateFields. A name sought while the dataset is closed is remembered as -1, but opening
    // it with 5 fields (0 against 5) drops that answer.
    if (static_cast<int>(nameCache_.size()) != n) {
        nameCache_.clear();
        lookups_.clear();
        for (int i = 0; i < n; ++i)
            nameCache_.push_back(source_->FieldName(i));
    }
    auto hit = lookups_.find(fieldName);
    if (hit != lookups_.end()) return hit->second;
    int found = -1;
    // The first of several fields with the same name wins.
    for (int i = 0; i < n && found < 0; ++i)
        if (rtl::AnsiSameText(nameCache_[i], fieldName)) found = i;
    // Keyed by the exact spelling asked for, and misses are kept too, so repeated lookups skip the
    // scan.
    lookups_.emplace(fieldName, found);
    return found;
}

void TDBPipeline::InvalidateFields() {
    nameCache_.clear();
    lookups_.clear();
}

void TDBPipeline::Snapshot(TRecord& r) const {
    const_cast<TDBPipeline*>(this)->refreshDataSource();
    if (!source_ || source_->Eof()) {
        r.Values.clear();
        r.Texts.clear();
        r.Have.clear();
        r.HaveText.clear();
        return;
    }
    const size_t n = static_cast<size_t>(source_->FieldCount());
    // Resizing keeps the storage of a record reused from row to row. Values left from an earlier
    // row may remain in it, so the Have flags decide what counts.
    r.Values.resize(n);
    r.Texts.resize(n);
    if (captureAll_) {
        r.Have.assign(n, 1);
        r.HaveText.assign(n, 1);
        for (size_t i = 0; i < n; ++i) {
            source_->ReadValue(static_cast<int>(i), r.Values[i]);
            source_->ReadText(static_cast<int>(i), r.Texts[i]);
        }
        return;
    }
    r.Have.assign(n, 0);
    r.HaveText.assign(n, 0);
    source_->ReadValues(capture_, r.Values, r.Have);
    for (int i : captureText_) {
        if (i < 0 || static_cast<size_t>(i) >= n) continue;
        source_->ReadText(i, r.Texts[i]);
        r.HaveText[i] = 1;
    }
}

rtl::Variant TDBPipeline::ValueAt(int i) const {
    if (i < 0) return {};
    if (current_ && i < static_cast<int>(current_->Have.size()) && current_->Have[i]) return current_->Values[i];
    // The source may already be on the next row. With Have {1, 0} and a record that isn't live,
    // field 1 gives an empty value instead of one from the next group.
    if (current_ && !live_) return {};
    return source_ && !source_->Eof() ? source_->FieldValue(i) : rtl::Variant();
}

std::string TDBPipeline::TextAt(int i) const {
    if (i < 0) return {};
    if (current_ && i < static_cast<int>(current_->HaveText.size()) && current_->HaveText[i])
        return current_->Texts[i];
    if (current_ && !live_) {
        // kept as a value only
        if (i < static_cast<int>(current_->Have.size()) && current_->Have[i]) return DefaultText(current_->Values[i]);
        return {};
    }
    return source_ && !source_->Eof() ? source_->FieldText(i) : std::string();
}

} // namespace report
