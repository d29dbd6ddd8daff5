// Data-aware controls over a real query: the grid (columns, current row, multi-select, footer count) and the
// lookup combo box.
#include "UiTestUtil.h"

#include "platform/db/Oracle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QHeaderView>
#include <QTableView>

#include <memory>

using namespace ui;

namespace {

class DataControls : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database->Open();
        char* err = nullptr;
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
        DestroyApplication();
        source.reset();
        query.reset();
        database.reset();
    }
    QTableView* View(TDBGrid* g) { return static_cast<QTableView*>(g->View()); }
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
    EXPECT_EQ(grid->Columns(1)->Caption(), "DESCRICAO");
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->CellText(0, 1), "Bovinos");
    EXPECT_EQ(grid->CellText(2, 0), "2");

    query->Next();
    EXPECT_EQ(View(grid)->currentIndex().row(), 1) << "the grid's row is the dataset's record";
    form->Show();
    QApplication::processEvents();
    ClickRow(grid, 2);
    EXPECT_EQ(query->RecNo(), 3) << "and the other way round";
    EXPECT_EQ(query->FieldByName("SIGLA")->AsString(), "SUI");

    // hidden fields are hidden columns; a reopen reloads the rows
    query->Close();
    query->SQL().Clear();
    query->SQL().Add("select rowid, descricao from linha where codigo_linha > 1 order by descricao");
    query->Open();
    query->FieldByName("ROWID")->SetVisible(false);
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
    grid->SetOptions(grid->Options() | dgMultiSelect);
    grid->AddColumn("CODIGO_LINHA", "Código", 40, taRightJustify);
    grid->AddColumn("DESCRICAO", "Descrição", 200);
    grid->SetFooterSummary("CODIGO_LINHA", "Total:,0");
    grid->SetDataSource(source.get());
    query->Open();
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(View(grid)->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Código");
    EXPECT_EQ(grid->FooterText(), "Total:3");

    form->Show();
    QApplication::processEvents();
    ClickRow(grid, 2);
    ClickRow(grid, 0, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{3, 1})) << "in the order they were picked";
    ClickRow(grid, 2, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{1}));

    // selecting every row from code keeps each once
    query->First();
    while (!query->Eof()) {
        grid->SetCurrentRowSelected(true);
        query->Next();
    }
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{1, 2, 3}));
    grid->ClearSelectedRows();
    EXPECT_TRUE(grid->SelectedRows().empty());
}

TEST_F(DataControls, LookupComboPositionsTheListOnItsKey) {
    auto* combo = new TDBLookupComboBox(form);
    combo->SetParent(form);
    combo->KeyField = "CODIGO_LINHA";
    combo->ListField = "DESCRICAO";
    combo->SetListSource(source.get());
    query->Open();
    EXPECT_EQ(combo->ItemCount(), 3);
    combo->SetKeyValue(rtl::Variant(2));
    EXPECT_EQ(combo->Text(), "Suinos");
    EXPECT_EQ(query->FieldByName("DESCRICAO")->AsString(), "Suinos");

    std::vector<std::string> log;
    combo->OnCloseUp = [&](TObject*) { log.push_back("closeup " + query->FieldByName("SIGLA")->AsString()); };
    combo->SelectItem(1);
    EXPECT_EQ(log, std::vector<std::string>{"closeup MIU"});
    EXPECT_EQ(combo->KeyValue().AsInteger(), 1);

    query->First();
    combo->SetKeyValue(rtl::Variant(99)); // a company the user may not see
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(query->RecNo(), 1) << "the list stays where it was";
}
