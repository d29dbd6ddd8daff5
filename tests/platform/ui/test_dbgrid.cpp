// Data-aware controls over a real query: the grid (columns, current row, multi-select, footer count) and the
// lookup combo box.
#include "UiTestUtil.h"

#include "platform/db/Oracle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <memory>

using namespace ui;

namespace {

// Gives a test three fixed rows behind a query that is still closed, plus an empty form, so the
// test can wire its control first and then watch it fill on Open. Sorted by descricao the rows are
// Bovinos (3), Miudos (1) and Suinos (2), so no record number equals its key and a mix-up of the
// two shows.
class DataControls : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database->Open();
        char* err = nullptr;
        // The table goes in through the open database's own connection, because a :memory:
        // database exists only for the connection that made it. A failed ASSERT here keeps the
        // test body from running.
        ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database->Handle()),
                               "CREATE TABLE linha (codigo_linha NUMBER, descricao VARCHAR2(40), sigla VARCHAR2(5));"
                               "INSERT INTO linha VALUES (3, 'Bovinos', 'BOV'), (1, 'Miudos', 'MIU'),"
                               " (2, 'Suinos', 'SUI');",
                               nullptr, nullptr, &err),
                  SQLITE_OK)
            << (err ? err : "");
        query = std::make_unique<db::TQuery>();
        query->SetDatabaseName("Data_Base");
        query->SQL().Add("select codigo_linha, descricao, sigla from linha order by descricao");
        source = std::make_unique<db::TDataSource>();
        source->SetDataSet(query.get());
        form = new TForm(Application);
        form->SetClientSize(400, 300);
    }
    void TearDown() override {
        // The order matters: the form and its controls go first, while the source and query they
        // point to still exist, then the source before its query, and the query before its
        // database.
        DestroyApplication();
        source.reset();
        query.reset();
        database.reset();
    }
    QTableView* View(TDBGrid* g) { return static_cast<QTableView*>(g->View()); }
    // Clicks the middle of the row's cell in column 1, so the grid needs at least two columns.
    // Rows count from 0. The click goes to the viewport because visualRect gives viewport
    // coordinates, and the form must be shown first so that they match the real layout.
    void ClickRow(TDBGrid* g, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTableView* v = View(g);
        QRect r = v->visualRect(v->model()->index(row, 1));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, r.center());
    }
    std::unique_ptr<db::TDatabase> database;
    std::unique_ptr<db::TQuery> query;
    std::unique_ptr<db::TDataSource> source;
    TForm* form = nullptr;
};

} // namespace

TEST_F(DataControls, GridShowsTheDatasetAndFollowsItsCursor) {
    auto* grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(source.get());
    query->Open();
    ASSERT_EQ(grid->ColumnCount(), 3) << "default columns, one per field";
    // The caption is the field name in upper case, though the query writes it in lower case.
    EXPECT_EQ(grid->Columns(1)->Caption(), "DESCRICAO");
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->CellText(0, 1), "Bovinos");
    // Row 2 is Suinos by the sort on descricao, and its code happens to be 2 as well.
    EXPECT_EQ(grid->CellText(2, 0), "2");

    query->Next();
    // Open stands on the first record and Next moves to the second, which is view row 1 because
    // the view counts from 0.
    EXPECT_EQ(View(grid)->currentIndex().row(), 1) << "the grid's row is the dataset's record";
    form->Show();
    QApplication::processEvents();
    ClickRow(grid, 2);
    // RecNo counts from 1, so the click on view row 2 lands on record 3.
    EXPECT_EQ(query->RecNo(), 3) << "and the other way round";
    EXPECT_EQ(query->FieldByName("SIGLA")->AsString(), "SUI");

    // hidden fields are hidden columns; a reopen reloads the rows
    query->Close();
    query->SQL().Clear();
    // The condition drops Miudos (1) and leaves codes 3 and 2, hence the two rows expected below.
    query->SQL().Add("select rowid, descricao from linha where codigo_linha > 1 order by descricao");
    query->Open();
    query->FieldByName("ROWID")->SetVisible(false);
    // The field was hidden after Open had already filled the grid, so the grid is refreshed before
    // its column is checked.
    grid->Refresh();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_TRUE(View(grid)->isColumnHidden(0));

    query->Close();
    EXPECT_EQ(grid->RowCount(), 0);
}

TEST_F(DataControls, PersistentColumnsMultiSelectAndFooter) {
    auto* grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    // Or-ing the flag in keeps the options the grid already has.
    grid->SetOptions(grid->Options() | dgMultiSelect);
    // Columns added by hand replace the default ones: the query has three fields, yet the count
    // stays at 2 after Open and SIGLA gets no column.
    grid->AddColumn("CODIGO_LINHA", "Código", 40, taRightJustify);
    grid->AddColumn("DESCRICAO", "Descrição", 200);
    grid->SetFooterSummary("CODIGO_LINHA", "Total:,0");
    grid->SetDataSource(source.get());
    query->Open();
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(View(grid)->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Código");
    // The codes add up to 6, so a 3 here means the footer counts rows and does not sum them.
    EXPECT_EQ(grid->FooterText(), "Total:3");

    form->Show();
    QApplication::processEvents();
    ClickRow(grid, 2);
    ClickRow(grid, 0, Qt::ControlModifier);
    // The list holds record numbers from 1, not view rows: rows 2 and 0 come out as 3 and 1.
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{3, 1})) << "in the order they were picked";
    ClickRow(grid, 2, Qt::ControlModifier);
    // A Ctrl click on a row already picked takes it out again.
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{1}));

    // selecting every row from code keeps each once
    query->First();
    // The clicks above left record 1 selected, so the first pass selects it a second time and must
    // not add it twice.
    while (!query->Eof()) {
        grid->SetCurrentRowSelected(true);
        query->Next();
    }
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{1, 2, 3}));
    grid->ClearSelectedRows();
    EXPECT_TRUE(grid->SelectedRows().empty());
}

TEST_F(DataControls, ColumnsFitTheirHeadingAndTheRowsShownAndTheGridScrollsSideways) {
    const std::string comprido = "Supermercado Bom Preço do Vale do Taquari Ltda";
    const std::string abaixo(150, 'W'); // far below the rows shown: not measured
    std::string sql = "CREATE TABLE cliente (codigo NUMBER, razao VARCHAR2(200), obs VARCHAR2(400));"
                      "INSERT INTO cliente VALUES (1, '" + comprido + "', '" + std::string(120, 'o') + "');";
    // Rows 2 to 59 are short filler that pushes row 60, with its very wide name, well below a
    // window 300 pixels high.
    for (int i = 2; i < 60; ++i)
        sql += "INSERT INTO cliente VALUES (" + std::to_string(i) + ", 'Mercado " + std::to_string(i) + "', 'x');";
    sql += "INSERT INTO cliente VALUES (60, '" + abaixo + "', 'x');";
    ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database->Handle()), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    query->SQL().Clear();
    query->SQL().Add("select codigo \"Código do Cliente\", razao \"Cliente\", obs \"Observação\" from cliente order by codigo");
    auto* grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetReadOnly(true);
    grid->SetDataSource(source.get());
    // The form is shown before the query opens, so the view has its real height when the rows
    // arrive and it is settled which ones are in sight.
    uitest::ShowActive(form);
    query->Open();
    QTableView* v = View(grid);
    const QFontMetrics fm(v->font());
    EXPECT_GE(v->columnWidth(0), v->horizontalHeader()->sectionSizeHint(0)) << "the heading fits";
    EXPECT_GE(v->columnWidth(1), fm.horizontalAdvance(QString::fromStdString(comprido))) << "the longest name shown fits";
    EXPECT_LT(v->columnWidth(1), TDBGrid::kMaxColumnWidth) << "a row not shown does not widen it";
    EXPECT_EQ(v->columnWidth(2), TDBGrid::kMaxColumnWidth) << "capped";
    // The model returns horizontal and vertical flags in one value; the mask keeps only the
    // horizontal part for the comparison.
    const auto alinhamento = [&](int col) {
        return Qt::Alignment(v->model()->index(0, col).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alinhamento(0), Qt::AlignRight) << "numbers right-aligned";
    EXPECT_EQ(alinhamento(1), Qt::AlignLeft);
    // wider than the window: the grid scrolls sideways as the keyboard walks to the last column
    ASSERT_GT(v->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(v->horizontalScrollBar()->value(), 0);
    // ClickRow hits column 1, so a single Right key reaches column 2, the last one.
    ClickRow(grid, 0);
    QTest::keyClick(v, Qt::Key_Right);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_GT(v->horizontalScrollBar()->value(), 0);
}

TEST_F(DataControls, LookupComboPositionsTheListOnItsKey) {
    auto* combo = new TDBLookupComboBox(form);
    combo->SetParent(form);
    combo->KeyField = "CODIGO_LINHA";
    combo->ListField = "DESCRICAO";
    combo->SetListSource(source.get());
    query->Open();
    EXPECT_EQ(combo->ItemCount(), 3);
    // The value is a key, not a position: key 2 is the third record, and the query's own cursor
    // moves there too.
    combo->SetKeyValue(rtl::Variant(2));
    EXPECT_EQ(combo->Text(), "Suinos");
    EXPECT_EQ(query->FieldByName("DESCRICAO")->AsString(), "Suinos");

    std::vector<std::string> log;
    // The handler reads the query, which proves that the cursor is already on the chosen record
    // when the event runs.
    combo->OnCloseUp = [&](TObject*) { log.push_back("closeup " + query->FieldByName("SIGLA")->AsString()); };
    // Items count from 0 in list order, so item 1 is Miudos, whose key is 1 and sigla MIU.
    combo->SelectItem(1);
    EXPECT_EQ(log, std::vector<std::string>{"closeup MIU"});
    EXPECT_EQ(combo->KeyValue().AsInteger(), 1);

    // The selection above left the query on record 2; going back to record 1 gives the failed
    // search a known place to stay on.
    query->First();
    combo->SetKeyValue(rtl::Variant(99)); // a company the user may not see
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(query->RecNo(), 1) << "the list stays where it was";
}
