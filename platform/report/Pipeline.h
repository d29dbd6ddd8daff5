#pragma once
// Data pipelines: what the bands of a report read their rows from. A pipeline walks a row source; while a band
// prints, the pipeline's current record is a snapshot of one row, so a group footer still sees the last row of
// its group after the source has moved on.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

namespace db {
class TDataSet;
class TDataSource;
} // namespace db

namespace report {

// Rows as the pipeline sees them.
class IRowSource {
public:
    virtual ~IRowSource() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;
    virtual rtl::Variant FieldValue(int index) const = 0;
    virtual std::string FieldText(int index) const = 0; // the field's default text
    // FieldText into `into`, whose storage a source may reuse.
    virtual void ReadText(int index, std::string& into) const { into = FieldText(index); }
    // FieldValue into `into`, whose storage a source may reuse (a record read again on every row).
    virtual void ReadValue(int index, rtl::Variant& into) const { into = FieldValue(index); }
    // ReadValue of each of `indexes` within `into`, marked in `have`; a source may find its row once for them all.
    virtual void ReadValues(const std::vector<int>& indexes, std::vector<rtl::Variant>& into,
                            std::vector<char>& have) const {
        for (int i : indexes) {
            if (i < 0 || static_cast<size_t>(i) >= into.size()) continue;
            ReadValue(i, into[i]);
            have[i] = 1;
        }
    }
};

// Rows held in memory (tests, benchmarks, small lists).
class TMemoryRowSource : public IRowSource {
public:
    explicit TMemoryRowSource(std::vector<std::string> fieldNames);
    void AddRow(std::vector<rtl::Variant> values);
    void Clear() {
        rows_.clear();
        pos_ = 0;
    }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    void First() override { pos_ = 0; }
    void Next() override {
        if (pos_ < rows_.size()) ++pos_;
    }
    bool Eof() const override { return pos_ >= rows_.size(); }
    int FieldCount() const override { return static_cast<int>(names_.size()); }
    std::string FieldName(int index) const override { return names_.at(index); }
    rtl::Variant FieldValue(int index) const override;
    std::string FieldText(int index) const override;

private:
    std::vector<std::string> names_;
    std::vector<std::vector<rtl::Variant>> rows_;
    size_t pos_ = 0;
};

// The default text of a value: numbers as the platform's float text, dates "dd/mm/yyyy" (with the time when it has
// one), null as empty.
std::string DefaultText(const rtl::Variant& value);
// A value through a display format: numbers with FormatFloat, dates with FormatDateTime; empty format or text
// values give the default text.
std::string FormatValue(const rtl::Variant& value, const std::string& displayFormat);

// One row as the bands print it: the captured fields with their values (Have) and, for the fields printed as
// text, their default texts (HaveText).
struct TRecord {
    std::vector<rtl::Variant> Values;
    std::vector<std::string> Texts;
    std::vector<char> Have;
    std::vector<char> HaveText;
};

class TDBPipeline : public rtl::TObject {
public:
    explicit TDBPipeline(std::string name = {}) : Name(std::move(name)) {}
    ~TDBPipeline() override;
    std::string ClassName() const override { return "TppDBPipeline"; }

    std::string Name;

    void SetRowSource(IRowSource* source);                 // not owned
    void SetRowSource(std::unique_ptr<IRowSource> source); // owned
    // A dataset or data source of the database layer (the dataset is read as it stands when the report prints).
    void SetDataSet(db::TDataSet* dataSet);
    void SetDataSource(db::TDataSource* dataSource);
    IRowSource* RowSource() const;

    int FieldIndex(const std::string& fieldName) const; // case-insensitive; -1 when missing
    void InvalidateFields(); // the source's fields changed (the report calls it before each generation)

    // Current record while the report prints.
    const TRecord* Current() const { return current_; }
    // `live`: the source still stands on that row, so fields not captured are read from it.
    void SetCurrent(const TRecord* record, bool live = false) {
        current_ = record;
        live_ = live;
    }
    // Fields a snapshot keeps (the report's own fields and group breaks), and of those the ones printed as text
    // (a number printed through a display format needs no text of its own).
    void SetCapture(std::vector<int> fieldIndexes, std::vector<int> textIndexes) {
        capture_ = std::move(fieldIndexes);
        captureText_ = std::move(textIndexes);
        captureAll_ = false;
    }
    void CaptureAll() {
        capture_.clear();
        captureText_.clear();
        captureAll_ = true;
    }
    void Snapshot(TRecord& into) const; // the source's current row
    TRecord Snapshot() const {
        TRecord r;
        Snapshot(r);
        return r;
    }
    rtl::Variant Value(const std::string& fieldName) const { return ValueAt(FieldIndex(fieldName)); }
    std::string Text(const std::string& fieldName) const { return TextAt(FieldIndex(fieldName)); }
    // By field index (FieldIndex), for readers that look a field up once.
    rtl::Variant ValueAt(int index) const;
    std::string TextAt(int index) const;

private:
    IRowSource* source_ = nullptr;
    std::unique_ptr<IRowSource> owned_;
    db::TDataSource* dataSource_ = nullptr;
    const TRecord* current_ = nullptr;
    bool live_ = false;
    std::vector<int> capture_, captureText_;
    bool captureAll_ = true;
    mutable std::vector<std::string> nameCache_;
    mutable std::unordered_map<std::string, int> lookups_;
    void refreshDataSource();
};

using TppDBPipeline = TDBPipeline;
using TppBDEPipeline = TDBPipeline;

} // namespace report
