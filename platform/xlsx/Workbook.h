#pragma once
// Spreadsheet workbook kept in memory and written as an xlsx file on save. Cells are typed (number, integer,
// date-time shown "dd/mm/yyyy", string); columns and rows are 0-based.

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace xlsx {

class EXlsxError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

struct TDateCell {
    rtl::TDateTime Value;
};
// Empty (std::monostate) cells are written blank.
using TCellValue = std::variant<std::monostate, double, std::int64_t, TDateCell, std::string>;

class TWorksheet {
public:
    explicit TWorksheet(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    void AsFloat(int col, int row, double v) { set(col, row, v); }
    void AsInteger(int col, int row, std::int64_t v) { set(col, row, v); }
    void AsDateTime(int col, int row, rtl::TDateTime v) { set(col, row, TDateCell{v}); }
    void AsString(int col, int row, const std::string& v) { set(col, row, v); }
    void AsBlank(int col, int row) { set(col, row, std::monostate{}); }

    const TCellValue* Cell(int col, int row) const;
    int RowCount() const;    // last used row + 1
    int ColumnCount() const; // last used column + 1

    // Widths in characters of the default font; columns without one keep the default width.
    void SetColumnWidth(int col, double width) { widths_[col] = width; }
    double ColumnWidth(int col) const; // the default width (8.43) when not set
    const std::map<int, double>& ColumnWidths() const { return widths_; }

    void Clear() {
        cells_.clear();
        widths_.clear();
    }
    const std::map<std::pair<int, int>, TCellValue>& Cells() const { return cells_; } // keyed (row, col)

private:
    void set(int col, int row, TCellValue v);
    std::string name_;
    std::map<std::pair<int, int>, TCellValue> cells_;
    std::map<int, double> widths_;
};

class TWorkbook {
public:
    TWorkbook(); // one empty sheet named "Sheet1"

    std::string FileName;

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    TWorksheet& Sheet(int index); // raises EXlsxError for an index out of range
    TWorksheet& operator[](int index) { return Sheet(index); }
    TWorksheet& Add(); // appended with the next default name ("Sheet2", ...)
    void Clear();      // back to one empty sheet

    // Writes the workbook; raises EXlsxError naming the file and the reason when it cannot (folder missing, file
    // locked, invalid or repeated sheet names, text longer than a cell holds, ...).
    void SaveToFile(const std::string& fileName);
    void Write() { SaveToFile(FileName); }

private:
    std::vector<std::unique_ptr<TWorksheet>> sheets_;
};

} // namespace xlsx
