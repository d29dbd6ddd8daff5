// Data-aware controls: the grid over a dataset (columns, title click, multi-select, footer count) and the
// lookup combo box.
#pragma once

#include "platform/db/DBTables.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TDBGrid;

class TColumn {
public:
    TColumn(TDBGrid* grid, int index) : FGrid(grid), FIndex(index) {}
    std::string FieldName;
    std::string TitleCaption; // empty: the field's display name
    int Width = 64;
    TAlignment Alignment = taLeftJustify;
    TAlignment TitleAlignment = taLeftJustify;
    bool Visible = true;
    int Index() const { return FIndex; }
    TDBGrid* Grid() const { return FGrid; }
    // The field of the grid's dataset with this column's name; nullptr when the dataset is closed or lacks it.
    db::TField* Field() const;
    std::string Caption() const;

private:
    friend class TDBGrid;
    TDBGrid* FGrid;
    int FIndex;
};

using TDBGridClickEvent = std::function<void(TColumn* Column)>;

using TDBGridOptions = unsigned;
enum : TDBGridOptions {
    dgEditing = 1 << 0,
    dgAlwaysShowEditor = 1 << 1,
    dgTitles = 1 << 2,
    dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4,
    dgColLines = 1 << 5,
    dgRowLines = 1 << 6,
    dgTabs = 1 << 7,
    dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9,
    dgConfirmDelete = 1 << 10,
    dgCancelOnExit = 1 << 11,
    dgMultiSelect = 1 << 12,
    dgTitleClick = 1 << 13,
    dgTitleHotTrack = 1 << 14,
};

// Grid over a data source. Without persistent columns it shows one column per field of the open dataset
// (titled with the field's display name, hidden when the field is not visible, numbers right-aligned). The grid's current row is
// the dataset's current record. Read only: the grid never writes to the dataset.
class TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;
    std::string ClassName() const override { return "TDBGrid"; }

    db::TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(db::TDataSource* ds);
    db::TDataSet* DataSet() const;

    // Persistent columns (added by the form) or the default columns of the open dataset.
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TColumn* Columns(int index) const { return FColumns.at(static_cast<size_t>(index)).get(); }
    TColumn* AddColumn(const std::string& fieldName, const std::string& title = "", int width = 64,
                       TAlignment alignment = taLeftJustify);
    void ClearColumns();
    bool DefaultColumns() const { return FDefaultColumns; }
    TColumn* ColumnByField(const std::string& fieldName) const;

    // The selected column (index into the columns); -1 when there are none.
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int index);

    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions o);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    const TFont& TitleFont() const { return FTitleFont; }
    void SetTitleFont(const TFont& f);

    // Multi-select: record numbers (RecNo) of the selected rows, in the order they were selected.
    const std::vector<int>& SelectedRows() const { return FSelectedRows; }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool v);
    void ClearSelectedRows();

    // A footer under one column showing the row count with a display format ("Total:,0").
    void SetFooterSummary(const std::string& fieldName, const std::string& displayFormat);
    std::string FooterText() const;

    // What the grid shows: rows, and the text of a cell (row 0-based, column index into the columns).
    int RowCount() const;
    std::string CellText(int row, int column) const;
    // Reloads the rows from the dataset (done on every open, close and change of the data source).
    void Refresh();
    // Sizes the visible columns to their heading and to the texts of the rows shown (the rows that fit the
    // grid from its top row), up to kMaxColumnWidth; a persistent column never gets narrower than its
    // Width. Wider than the grid, the grid scrolls sideways. Done by Refresh.
    void FitColumns();
    static constexpr int kMaxColumnWidth = 300;
    // Clicks a column title as the user would (runs OnTitleClick when title clicks are on).
    void TitleClick(int column);

    TDBGridClickEvent OnTitleClick;
    TDBGridClickEvent OnCellClick;

    bool WidgetEvent(QEvent* e) override;
    QWidget* View() const;

    // engine use
    struct Impl;
    void DataChanged(db::TDataEvent event);

private:
    void MoveCurrent(int row, int column);
    void RebuildColumns();
    std::unique_ptr<Impl> FImpl;
    db::TDataSource* FDataSource = nullptr;
    std::vector<std::unique_ptr<TColumn>> FColumns;
    bool FDefaultColumns = true;
    int FSelectedIndex = -1;
    TDBGridOptions FOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                              dgConfirmDelete | dgCancelOnExit | dgTitleClick | dgTitleHotTrack;
    bool FReadOnly = false;
    TFont FTitleFont;
    std::vector<int> FSelectedRows;
    std::string FFooterField;
    std::string FFooterFormat;
};

// The grid of the component library behaves the same for the forms that use it.
using TcxGrid = TDBGrid;

// Combo box over a list dataset: shows ListField, keeps KeyField; the list dataset is positioned on the
// chosen row.
class TDBLookupComboBox : public TWinControl {
public:
    explicit TDBLookupComboBox(TComponent* AOwner);
    ~TDBLookupComboBox() override;
    std::string ClassName() const override { return "TDBLookupComboBox"; }

    db::TDataSource* ListSource() const { return FListSource; }
    void SetListSource(db::TDataSource* ds);
    std::string KeyField;
    std::string ListField;

    rtl::Variant KeyValue() const { return FKeyValue; }
    // Positions the list dataset on the row with that key (when there is one) and shows its list text.
    void SetKeyValue(const rtl::Variant& v);
    std::string Caption() const override; // the list text shown
    // Reloads the items from the list dataset.
    void Refresh();
    int ItemCount() const;
    // Chooses an item as the user would (positions the dataset, then OnClick and OnCloseUp).
    void SelectItem(int index);

    TNotifyEvent OnCloseUp;

    struct Impl;
    void DataChanged(db::TDataEvent event);

private:
    std::unique_ptr<Impl> FImpl;
    db::TDataSource* FListSource = nullptr;
    rtl::Variant FKeyValue;
    std::vector<rtl::Variant> FKeys;
    bool FUpdating = false;
};

} // namespace ui
