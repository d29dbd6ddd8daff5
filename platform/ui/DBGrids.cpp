/*
 * Shows the records of a dataset in a Qt table and in a lookup combo box, and keeps widget and
 * dataset on the same record. Each control registers a Link with its data source; the events
 * arrive in DataChanged, which reloads the copied rows or, in the grid, just moves the current
 * row. User moves travel the other way, from Qt signals to SetRecNo. Because one direction sets
 * off the other, Syncing in the grid and FUpdating in the combo mark the controls' own changes,
 * and handlers return early while they are set. Qt rows count from 0 and records from 1, so row 4
 * is RecNo 5.
 */
#include "platform/ui/DBGrids.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WidgetBridge.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {
// Keeps a data-aware control informed of its data source's events.
class Link : public db::TDataLink {
public:
    explicit Link(std::function<void(db::TDataEvent)> f) : FHandler(std::move(f)) {}
    void DataEvent(db::TDataEvent event) override { FHandler(event); }

private:
    std::function<void(db::TDataEvent)> FHandler;
};

Qt::Alignment ToQAlign(TAlignment a) {
    Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

// Serves a copy of the cell texts, while headings, alignment and the column count are asked from
// the grid at each call. Each entry of Rows must therefore hold one text per grid column: data()
// checks the column against the grid's count, not against the length of the row.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(TDBGrid* g) : FGrid(g) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(Rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return FGrid->ColumnCount(); }
    QVariant data(const QModelIndex& idx, int role) const override {
        if (!idx.isValid() || idx.row() >= rowCount() || idx.column() >= columnCount()) return {};
        if (role == Qt::DisplayRole) return Rows[static_cast<size_t>(idx.row())][static_cast<size_t>(idx.column())];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(ToQAlign(FGrid->Columns(idx.column())->Alignment));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && section < columnCount()) {
            if (role == Qt::DisplayRole) return ToQString(FGrid->Columns(section)->Caption());
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(ToQAlign(FGrid->Columns(section)->TitleAlignment));
        }
        // QAbstractItemModel would number the rows by default; an empty text keeps the indicator
        // strip blank.
        if (o == Qt::Vertical && role == Qt::DisplayRole) return QString();
        return {};
    }
    // Without ItemIsEditable no cell opens an editor, whatever the grid's options say.
    Qt::ItemFlags flags(const QModelIndex& idx) const override {
        return idx.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // A reset makes the view forget its current cell, so Refresh has to set it again afterwards.
    void Reset(std::vector<std::vector<QString>> rows) {
        beginResetModel();
        Rows = std::move(rows);
        endResetModel();
    }
    std::vector<std::vector<QString>> Rows;

private:
    TDBGrid* FGrid;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------
db::TField* TColumn::Field() const {
    // Looked up by name on each call instead of being kept, so a column holds no field pointer
    // that could outlast the dataset's fields.
    db::TDataSet* ds = FGrid ? FGrid->DataSet() : nullptr;
    if (!ds || !ds->Active()) return nullptr;
    return ds->FindField(FieldName);
}

// Without a title of its own the heading depends on the dataset: the display name while it is open
// and has the field, the bare FieldName otherwise.
std::string TColumn::Caption() const {
    if (!TitleCaption.empty()) return TitleCaption;
    if (db::TField* f = Field()) return f->DisplayName();
    return FieldName;
}

struct TDBGrid::Impl {
    // View, Footer and Model belong to their Qt parents; only the link is owned here.
    QTableView* View = nullptr;
    QLabel* Footer = nullptr;
    GridModel* Model = nullptr;
    std::unique_ptr<Link> DataLink;
    // A plain flag, not a counter: the end of an inner guarded section would also end the outer
    // one, so guarded sections must not be nested.
    bool Syncing = false;
};

TDBGrid::TDBGrid(TComponent* AOwner) : TWinControl(AOwner), FImpl(std::make_unique<Impl>()) {
    auto* w = new Bridge<QWidget>(this);
    SetWidget(w);
    w->resize(320, 120);
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FImpl->View = new QTableView(w);
    FImpl->Model = new GridModel(this);
    // setModel does not take ownership, so the view is made the model's parent to delete it.
    FImpl->Model->setParent(FImpl->View);
    FImpl->View->setModel(FImpl->Model);
    // Tab leaves the table for the next control instead of walking through the cells.
    FImpl->View->setTabKeyNavigation(false);
    FImpl->View->setSelectionBehavior(QAbstractItemView::SelectItems);
    FImpl->View->setSelectionMode(QAbstractItemView::SingleSelection);
    FImpl->View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FImpl->View->verticalHeader()->setDefaultSectionSize(18);
    FImpl->View->horizontalHeader()->setHighlightSections(false); // titles keep their font whatever is selected
    FImpl->View->verticalHeader()->setFixedWidth(12);
    lay->addWidget(FImpl->View);
    FImpl->Footer = new QLabel(w);
    FImpl->Footer->setVisible(false);
    lay->addWidget(FImpl->Footer);
    // Focus given to the outer widget goes to the table, which handles the keys.
    w->setFocusProxy(FImpl->View);
    RouteEventsFrom(FImpl->View);
    FImpl->DataLink = std::make_unique<Link>([this](db::TDataEvent e) { DataChanged(e); });

    QObject::connect(FImpl->View->horizontalHeader(), &QHeaderView::sectionClicked,
                     [this](int col) { TitleClick(col); });
    QObject::connect(FImpl->View, &QTableView::doubleClicked, [this](const QModelIndex&) { DoDblClick(); });
    QObject::connect(FImpl->View, &QTableView::clicked, [this](const QModelIndex& idx) {
        // The view changes its current cell on the press and emits clicked on the release, so the
        // dataset is normally on the clicked record by the time OnCellClick runs, followed by the
        // general Click.
        if (idx.isValid() && idx.column() < ColumnCount()) Fire(this, OnCellClick, Columns(idx.column()));
        Click();
    });
    // The selection model exists only once setModel has run, and a later setModel would replace it
    // and lose these connections.
    QObject::connect(FImpl->View->selectionModel(), &QItemSelectionModel::currentChanged,
                     [this](const QModelIndex& cur, const QModelIndex&) {
                         if (FImpl->Syncing || !cur.isValid()) return;
                         FSelectedIndex = cur.column();
                         db::TDataSet* ds = DataSet();
                         // A move within the same row changes the column alone and leaves the
                         // dataset untouched.
                         if (ds && ds->Active() && ds->RecNo() != cur.row() + 1) {
                             // Keeps the scroll event raised by SetRecNo from moving the view a
                             // second time.
                             FImpl->Syncing = true;
                             Dispatch(this, [&] { ds->SetRecNo(cur.row() + 1); });
                             FImpl->Syncing = false;
                         }
                     });
    QObject::connect(FImpl->View->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [this](const QItemSelection&, const QItemSelection&) {
                         if (FImpl->Syncing || !(FOptions & dgMultiSelect)) return;
                         std::vector<int> now;
                         for (const QModelIndex& i : FImpl->View->selectionModel()->selectedRows())
                             now.push_back(i.row() + 1);
                         // Rows still selected keep their old order and new ones follow in
                         // ascending order. With 7, 2 marked before and 2, 3, 5, 7 selected now,
                         // the result is 7, 2, 3, 5.
                         std::vector<int> kept;
                         for (int r : FSelectedRows)
                             if (std::find(now.begin(), now.end(), r) != now.end()) kept.push_back(r);
                         std::sort(now.begin(), now.end());
                         for (int r : now)
                             if (std::find(kept.begin(), kept.end(), r) == kept.end()) kept.push_back(r);
                         FSelectedRows = kept;
                     });
    // Applies the default options to the view, replacing the selection settings made above where
    // they differ.
    SetOptions(FOptions);
}

TDBGrid::~TDBGrid() {
    // The data source holds a bare pointer to the link, which dies with FImpl, so it must be taken
    // out first. The data source has to be alive here, or detached earlier with
    // SetDataSource(nullptr).
    if (FDataSource) FDataSource->RemoveDataLink(FImpl->DataLink.get());
}

QWidget* TDBGrid::View() const {
    return FImpl->View;
}

db::TDataSet* TDBGrid::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

// Passing nullptr detaches the grid and the Refresh then empties it; passing the current source
// again does nothing, not even a reload.
void TDBGrid::SetDataSource(db::TDataSource* ds) {
    if (ds == FDataSource) return;
    if (FDataSource) FDataSource->RemoveDataLink(FImpl->DataLink.get());
    FDataSource = ds;
    if (ds) ds->AddDataLink(FImpl->DataLink.get());
    Refresh();
}

TColumn* TDBGrid::AddColumn(const std::string& fieldName, const std::string& title, int width, TAlignment a) {
    // The first column added by hand discards the default ones; from then on RebuildColumns leaves
    // the columns alone.
    if (FDefaultColumns) {
        FColumns.clear();
        FDefaultColumns = false;
    }
    auto c = std::make_unique<TColumn>(this, ColumnCount());
    c->FieldName = fieldName;
    c->TitleCaption = title;
    c->Width = width;
    c->Alignment = a;
    FColumns.push_back(std::move(c));
    Refresh();
    // Columns are held by pointer, so the one returned stays valid while others are added, until
    // ClearColumns.
    return FColumns.back().get();
}

// Goes back to default columns, which Refresh builds at once if the dataset is open; otherwise the
// grid has none.
void TDBGrid::ClearColumns() {
    FColumns.clear();
    FDefaultColumns = true;
    Refresh();
}

TColumn* TDBGrid::ColumnByField(const std::string& fieldName) const {
    for (const auto& c : FColumns)
        if (rtl::SameText(c->FieldName, fieldName)) return c.get();
    return nullptr;
}

// The grid follows the data set's current row. With several rows selectable, moving is not selecting: the
// rows the user marked stay marked, and only they are.
void TDBGrid::MoveCurrent(int row, int column) {
    // Callers set Syncing first, or currentChanged would send this move back to the dataset.
    const QModelIndex idx = FImpl->Model->index(row, column);
    if (FOptions & dgMultiSelect)
        FImpl->View->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    else
        FImpl->View->setCurrentIndex(idx);
}

void TDBGrid::SetSelectedIndex(int index) {
    if (index < 0 || index >= ColumnCount()) return;
    // Kept even when the grid has no rows, so that the next Refresh can place the current cell in
    // this column.
    FSelectedIndex = index;
    QModelIndex cur = FImpl->View->currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    if (row < FImpl->Model->rowCount()) {
        FImpl->Syncing = true;
        MoveCurrent(row, index);
        FImpl->Syncing = false;
    }
}

void TDBGrid::SetOptions(TDBGridOptions o) {
    FOptions = o;
    QTableView* v = FImpl->View;
    v->horizontalHeader()->setVisible(o & dgTitles);
    v->verticalHeader()->setVisible(o & dgIndicator);
    // Qt has one switch for both kinds of line, so either option draws both.
    v->setShowGrid((o & dgColLines) || (o & dgRowLines));
    // Titles stay clickable in Qt; whether a click counts is decided in TitleClick by
    // dgTitleClick.
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->setSectionResizeMode((o & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // Multi-select needs whole rows because selectedRows() reports only rows selected in all their
    // columns.
    v->setSelectionBehavior((o & dgRowSelect) || (o & dgMultiSelect) ? QAbstractItemView::SelectRows
                                                                     : QAbstractItemView::SelectItems);
    v->setSelectionMode((o & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
}

void TDBGrid::SetTitleFont(const TFont& f) {
    FTitleFont = f;
    FImpl->View->horizontalHeader()->setFont(ToQFont(f));
}

bool TDBGrid::CurrentRowSelected() const {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    return std::find(FSelectedRows.begin(), FSelectedRows.end(), ds->RecNo()) != FSelectedRows.end();
}

void TDBGrid::SetCurrentRowSelected(bool v) {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    int rec = ds->RecNo();
    auto it = std::find(FSelectedRows.begin(), FSelectedRows.end(), rec);
    // Appended only when absent, so a record appears once and keeps its place in the selection
    // order.
    if (v && it == FSelectedRows.end()) FSelectedRows.push_back(rec);
    if (!v && it != FSelectedRows.end()) FSelectedRows.erase(it);
    // The list is already up to date; without the guard selectionChanged would work it out again
    // from the view.
    FImpl->Syncing = true;
    // Column 0 is enough, since the Rows flag extends the selection to the full row. RecNo 3 is
    // row 2.
    QModelIndex idx = FImpl->Model->index(rec - 1, 0);
    FImpl->View->selectionModel()->select(idx, (v ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                   QItemSelectionModel::Rows);
    FImpl->Syncing = false;
}

void TDBGrid::ClearSelectedRows() {
    FSelectedRows.clear();
    FImpl->Syncing = true;
    FImpl->View->selectionModel()->clearSelection();
    FImpl->Syncing = false;
}

void TDBGrid::SetFooterSummary(const std::string& fieldName, const std::string& displayFormat) {
    FFooterField = fieldName;
    FFooterFormat = displayFormat;
    FImpl->Footer->setVisible(!displayFormat.empty());
    Refresh();
}

std::string TDBGrid::FooterText() const {
    if (FFooterFormat.empty()) return "";
    return rtl::FormatFloat(FFooterFormat, static_cast<double>(RowCount()));
}

// Counts the rows copied by the last Refresh, not the dataset's records at this moment; the footer
// shows the same number.
int TDBGrid::RowCount() const {
    return FImpl->Model->rowCount();
}

std::string TDBGrid::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return "";
    return FromQString(FImpl->Model->Rows[static_cast<size_t>(row)][static_cast<size_t>(column)]);
}

void TDBGrid::TitleClick(int column) {
    if (column < 0 || column >= ColumnCount() || !(FOptions & dgTitleClick)) return;
    TColumn* c = Columns(column);
    Fire(this, OnTitleClick, c);
}

// Replaces the default columns, so TColumn pointers taken earlier become invalid. With no open
// dataset the grid is left without columns.
void TDBGrid::RebuildColumns() {
    if (!FDefaultColumns) return;
    FColumns.clear();
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        db::TField* f = ds->Fields(i);
        // Invisible fields get a column too, keeping column and field indexes equal; Refresh hides
        // them in the view.
        auto c = std::make_unique<TColumn>(this, i);
        c->FieldName = f->FieldName();
        c->Visible = f->Visible();
        c->Alignment =
            (f->DataType() == db::ftFloat || f->DataType() == db::ftInteger) ? taRightJustify : taLeftJustify;
        FColumns.push_back(std::move(c));
    }
}

void TDBGrid::Refresh() {
    if (FImpl->Syncing) return;
    // The walk below moves the dataset through its records, and those events must not come back as
    // moves or reloads.
    FImpl->Syncing = true;
    // Must come before the rows are read: the fields, and so the length of each row, follow from
    // FColumns.
    RebuildColumns();
    std::vector<std::vector<QString>> rows;
    db::TDataSet* ds = DataSet();
    int cur = 0;
    if (ds && ds->Active()) {
        // Remembered before First() moves away, to return to the same record at the end; 0 means
        // there is none to return to.
        cur = ds->RecNo();
        std::vector<db::TField*> fields;
        for (const auto& c : FColumns)
            fields.push_back(ds->FindField(c->FieldName));
        Dispatch(this, [&] {
            ds->First();
            while (!ds->Eof()) {
                std::vector<QString> row;
                // A column whose field is missing still gets an empty text, so the texts after it
                // stay under their own headings.
                for (db::TField* f : fields)
                    row.push_back(f ? ToQString(f->AsString()) : QString());
                rows.push_back(std::move(row));
                ds->Next();
            }
            if (cur > 0) ds->SetRecNo(cur);
        });
    }
    FImpl->Model->Reset(std::move(rows));
    QTableView* v = FImpl->View;
    for (int i = 0; i < ColumnCount(); ++i)
        v->setColumnHidden(i, !Columns(i)->Visible);
    FitColumns();
    // With column 4 selected and three columns left, the last one, 2, is taken; with none left it
    // becomes -1, and the next line returns it to 0 once columns exist again.
    if (FSelectedIndex >= ColumnCount()) FSelectedIndex = ColumnCount() - 1;
    if (FSelectedIndex < 0 && ColumnCount() > 0) FSelectedIndex = 0;
    if (cur > 0 && FSelectedIndex >= 0) MoveCurrent(cur - 1, FSelectedIndex);
    // Drops record numbers past the end: with three rows left, marks 2 and 5 become just 2.
    FSelectedRows.erase(
        std::remove_if(FSelectedRows.begin(), FSelectedRows.end(), [&](int r) { return r > RowCount(); }),
        FSelectedRows.end());
    // Comes after the model reset because the text uses its row count.
    if (!FFooterFormat.empty()) FImpl->Footer->setText(ToQString(FooterText()));
    FImpl->Syncing = false;
}

void TDBGrid::FitColumns() {
    QTableView* v = FImpl->View;
    QHeaderView* h = v->horizontalHeader();
    const QFontMetrics fm(v->font());
    // Room beside the text: the style's focus margin plus one pixel on both sides, and 10 more. A
    // style margin of 2 gives 2 * 3 + 10 = 16.
    const int margem = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 10;
    // At least 1, as it is a divisor below.
    const int altura = std::max(1, v->verticalHeader()->defaultSectionSize());
    const int titulo = h->isVisibleTo(v) ? h->sizeHint().height() : 0;
    // rowAt gives -1 when no row lies at the top, as in an empty grid.
    const int primeira = std::max(0, v->rowAt(0));
    // One past the last row measured, with one extra for a row cut off at the bottom. Height 120,
    // heading 20 and rows of 18 give 100 / 18 + 1 = 6 rows. A grid lower than its heading still
    // measures one row, if there is one.
    const int ultima = std::min(RowCount(), primeira + std::max(1, (Height() - titulo) / altura + 1));
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!Columns(i)->Visible) continue;
        // isVisibleTo also answers correctly before the form is shown, when isVisible would still
        // be false.
        int w = h->isVisibleTo(v) ? h->sectionSizeHint(i) + 6 : 0; // a little air around the heading
        for (int r = primeira; r < ultima; ++r)
            w = std::max(w, fm.horizontalAdvance(FImpl->Model->Rows[static_cast<size_t>(r)][static_cast<size_t>(i)]) +
                                margem);
        w = std::min(w, kMaxColumnWidth);
        // Applied after the cap, so a persistent Width may exceed it: a text needing 350 is cut to
        // 300, but a Width of 400 gives 400.
        if (!FDefaultColumns) w = std::max(w, Columns(i)->Width);
        v->setColumnWidth(i, w);
    }
}

void TDBGrid::DataChanged(db::TDataEvent event) {
    if (FImpl->Syncing) return;
    switch (event) {
    case db::TDataEvent::ActiveChanged:
    case db::TDataEvent::DataSetChanged:
        // Record numbers mean nothing across a close and open, so the marks go; a mere change of
        // data keeps those still within the rows.
        if (event == db::TDataEvent::ActiveChanged) FSelectedRows.clear();
        Refresh();
        break;
    case db::TDataEvent::DataSetScrolled:
    case db::TDataEvent::RecordChanged: {
        db::TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) break;
        int rec = ds->RecNo();
        // The record is not among the copied rows, for instance record 51 with 50 rows loaded, so
        // moving is not enough.
        if (rec > FImpl->Model->rowCount()) {
            // rows fetched since the last refresh
            Refresh();
            break;
        }
        if (rec > 0) {
            FImpl->Syncing = true;
            // FSelectedIndex may be -1, which is no valid column for the model.
            MoveCurrent(rec - 1, std::max(0, FSelectedIndex));
            FImpl->Syncing = false;
        }
        break;
    }
    default:
        break;
    }
}

bool TDBGrid::WidgetEvent(QEvent* e) {
    return TWinControl::WidgetEvent(e);
}

// ---------------------------------------------------------------------------------------------------------
struct TDBLookupComboBox::Impl {
    std::unique_ptr<Link> DataLink;
};

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner) : TWinControl(AOwner), FImpl(std::make_unique<Impl>()) {
    auto* w = new Bridge<QComboBox>(this);
    SetWidget(w);
    w->resize(145, 21);
    w->setEditable(false);
    FImpl->DataLink = std::make_unique<Link>([this](db::TDataEvent e) { DataChanged(e); });
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so code that sets the
    // item does not run the click events.
    QObject::connect(w, &QComboBox::activated, [this](int index) {
        if (FUpdating) return;
        SelectItem(index);
    });
}

TDBLookupComboBox::~TDBLookupComboBox() {
    if (FListSource) FListSource->RemoveDataLink(FImpl->DataLink.get());
}

void TDBLookupComboBox::SetListSource(db::TDataSource* ds) {
    if (ds == FListSource) return;
    if (FListSource) FListSource->RemoveDataLink(FImpl->DataLink.get());
    FListSource = ds;
    if (ds) ds->AddDataLink(FImpl->DataLink.get());
    Refresh();
}

// FKeys runs parallel to the combo's items and the records read: item 2 has key FKeys[2] and is
// record 3.
int TDBLookupComboBox::ItemCount() const {
    return static_cast<int>(FKeys.size());
}

void TDBLookupComboBox::Refresh() {
    auto* w = static_cast<QComboBox*>(Widget());
    FUpdating = true;
    w->clear();
    FKeys.clear();
    db::TDataSet* ds = FListSource ? FListSource->DataSet() : nullptr;
    if (ds && ds->Active()) {
        Dispatch(this, [&] {
            int cur = ds->RecNo();
            db::TField* key = ds->FindField(KeyField);
            db::TField* text = ds->FindField(ListField);
            ds->First();
            while (!ds->Eof()) {
                // Key and item are added in pairs, even when a field is missing, because the three
                // numberings must not drift apart.
                FKeys.push_back(key ? key->AsVariant() : rtl::Variant());
                w->addItem(text ? ToQString(text->AsString()) : QString());
                ds->Next();
            }
            if (cur > 0) ds->SetRecNo(cur);
        });
    }
    int idx = -1;
    // A null key value chooses nothing, even if the list has a null key. A value not found stays
    // in FKeyValue, so one set before the list opens is matched on a later Refresh.
    for (size_t i = 0; i < FKeys.size(); ++i)
        if (!FKeyValue.IsNull() && FKeys[i] == FKeyValue) idx = static_cast<int>(i);
    // Set explicitly even for -1, since a combo box picks its first item by itself when filled
    // from empty.
    w->setCurrentIndex(idx);
    FUpdating = false;
}

void TDBLookupComboBox::SetKeyValue(const rtl::Variant& v) {
    FKeyValue = v;
    auto* w = static_cast<QComboBox*>(Widget());
    int idx = -1;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        const rtl::Variant& k = FKeys[i];
        bool same = k == v;
        // Keys of different types may differ under == and still be the same number, such as 7 and
        // 7.0; a value that cannot be converted counts as no match.
        if (!same && !k.IsNull() && !v.IsNull()) {
            try {
                same = k.AsFloat() == v.AsFloat();
            } catch (...) {
                same = false;
            }
        }
        if (same) {
            idx = static_cast<int>(i);
            break;
        }
    }
    FUpdating = true;
    w->setCurrentIndex(idx);
    FUpdating = false;
    db::TDataSet* ds = FListSource ? FListSource->DataSet() : nullptr;
    // An unknown key blanks the combo but leaves the list dataset on its record. No click event
    // runs from here.
    if (idx >= 0 && ds && ds->Active()) ds->SetRecNo(idx + 1);
}

std::string TDBLookupComboBox::Caption() const {
    auto* w = static_cast<QComboBox*>(Widget());
    return w->currentIndex() < 0 ? std::string() : FromQString(w->currentText());
}

// Key, shown item and dataset are all changed before Click and OnCloseUp, so handlers see the new
// choice. Choosing the same item again runs them too.
void TDBLookupComboBox::SelectItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    FKeyValue = FKeys[static_cast<size_t>(index)];
    auto* w = static_cast<QComboBox*>(Widget());
    FUpdating = true;
    w->setCurrentIndex(index);
    FUpdating = false;
    db::TDataSet* ds = FListSource ? FListSource->DataSet() : nullptr;
    if (ds && ds->Active()) Dispatch(this, [&] { ds->SetRecNo(index + 1); });
    Click();
    Fire(this, OnCloseUp, this);
}

void TDBLookupComboBox::DataChanged(db::TDataEvent event) {
    if (FUpdating) return;
    // Scrolling is ignored: moving the list dataset elsewhere does not change the chosen item.
    if (event == db::TDataEvent::ActiveChanged || event == db::TDataEvent::DataSetChanged) Refresh();
}

} // namespace ui
