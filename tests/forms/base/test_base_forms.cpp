// The form base classes with real key and mouse events: Enter as Tab (edit, grid, memo), Esc through the
// menu to B_Sair, B_Localiza completing a pending edit, and the re-sort by a title click on a real query.
#include "forms/C_Consult_Form5.h"
#include "platform/db/Oracle.h"
#include "platform/ui/UI.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace ui;

namespace {

// The key goes to the widget that has the focus, as it would from a keyboard, so a test must call
// SetFocus on a control first.
void Press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
}

// A consult form with the controls the tests need: two edits, a memo and a grid. Each is created
// with the form as owner and as parent, so the raw pointers below own nothing.
class EntryForm : public TF_Consult_Form5 {
public:
    explicit EntryForm(TComponent* owner) : TF_Consult_Form5(owner) {
        SetClientSize(500, 360);
        Edit1 = NewEdit("Edit1", 50);
        Edit2 = NewEdit("Edit2", 80);
        Memo1 = new TMemo(this);
        Memo1->SetName("Memo1");
        Memo1->SetParent(this);
        Memo1->SetBounds(8, 110, 200, 60);
        Grid = new TDBGrid(this);
        Grid->SetName("DBGrid1");
        Grid->SetParent(this);
        Grid->SetBounds(8, 180, 480, 170);
        // Title clicks reach the re-sort through this handler alone; without it the clicks in the
        // sorting tests would leave the query as it was.
        Grid->OnTitleClick = [this](TColumn* c) { CliqueTitulo(c); };
    }
    TEdit* NewEdit(const char* name, int top) {
        auto* e = new TEdit(this);
        e->SetName(name);
        e->SetParent(this);
        e->SetBounds(8, top, 120, 21);
        return e;
    }
    // Counts the call and then runs the base handler, so the form still closes as it does in the
    // application.
    void B_SairClick(TObject* s) override {
        ++sairClicks;
        TF_Consult_Form5::B_SairClick(s);
    }
    TEdit* Edit1;
    TEdit* Edit2;
    TMemo* Memo1;
    TDBGrid* Grid;
    int sairClicks = 0;
};

// The chain runs from the grid through the data source to the query, which finds its database by
// the name Data_Base. The tests act on the grid or the form and then read the result from the
// screen or the query text.
class BaseForms : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database->Open();
        // The rows are in neither name order nor city order, so a sort by either column visibly
        // changes the grid.
        Exec("CREATE TABLE pessoa (codigo NUMBER, nome VARCHAR2(40), cidade VARCHAR2(40));"
             "INSERT INTO pessoa VALUES (1, 'Carla', 'Rio'), (2, 'Ana', 'Lages'), (3, 'Bruno', 'Bage');");
        query = std::make_unique<db::TQuery>();
        query->SetDatabaseName("Data_Base");
        query->SQL().Add("select codigo, nome, cidade from pessoa");
        source = std::make_unique<db::TDataSource>();
        source->SetDataSet(query.get());
        // Assigned before the form is created, so that an exception during creation would be
        // collected as well.
        Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
        Application->CreateForm(form);
        form->Grid->SetDataSource(source.get());
        query->Open();
        form->Show();
        // Lets the pending show and layout events run, so that focus and header positions are real
        // before a test sends keys or clicks.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The form's grid still points to the data source, so the application and its form go
        // first. The source, the query and the database follow, each before the object it depends
        // on.
        DestroyApplication();
        source.reset();
        query.reset();
        database.reset();
    }
    void Exec(const char* sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database->Handle()), sql, nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
    }
    // Reads the cells as the grid displays them, top to bottom, so the tests compare what the user
    // sees and not the dataset.
    std::vector<std::string> Column(int c) {
        std::vector<std::string> out;
        for (int r = 0; r < form->Grid->RowCount(); ++r)
            out.push_back(form->Grid->CellText(r, c));
        return out;
    }
    void ClickTitle(int column) {
        auto* view = static_cast<QTableView*>(form->Grid->View());
        QHeaderView* h = view->horizontalHeader();
        // The header is a scroll area whose viewport receives the mouse, so the click goes there.
        // The point lies 5 pixels inside the left edge of the section, halfway down the header.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    std::unique_ptr<db::TDatabase> database;
    std::unique_ptr<db::TQuery> query;
    std::unique_ptr<db::TDataSource> source;
    // Set by CreateForm and freed by DestroyApplication; the fixture must not delete it.
    EntryForm* form = nullptr;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(BaseForms, EnterMovesOnInEditsColumnsInGridsLineBreakInMemos) {
    int edit1Keys = 0;
    form->Edit1->OnKeyPress = [&](TObject*, Char&) { ++edit1Keys; };
    int beeps = 0;
    // An Enter that got through to a one-line edit could sound the system beep; counting beeps
    // shows that the key was consumed earlier.
    SetBeepHandler([&](unsigned) { ++beeps; });
    form->Edit1->SetFocus();
    Press(Qt::Key_Return);
    EXPECT_EQ(form->ActiveControl(), form->Edit2);
    EXPECT_EQ(edit1Keys, 0) << "the Enter never reaches the edit";
    EXPECT_EQ(form->Edit1->Text(), "");
    EXPECT_EQ(beeps, 0);
    // The handler captures a local counter, so it is removed before the test goes on.
    SetBeepHandler(nullptr);

    form->Memo1->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    Press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "c");
    EXPECT_EQ(form->Memo1->Text(), "ab\r\nc");
    EXPECT_EQ(form->ActiveControl(), form->Memo1);

    form->Grid->SetFocus();
    ASSERT_EQ(form->Grid->ColumnCount(), 3);
    // Starting at index 1 of three columns, the first Enter goes to 2, the last one, and the
    // second wraps to 0. The grid keeps the focus throughout, unlike an edit.
    form->Grid->SetSelectedIndex(1);
    Press(Qt::Key_Return);
    EXPECT_EQ(form->Grid->SelectedIndex(), 2);
    Press(Qt::Key_Return);
    EXPECT_EQ(form->Grid->SelectedIndex(), 0) << "from the last column back to the first";
    EXPECT_EQ(form->ActiveControl(), form->Grid);
}

TEST_F(BaseForms, EscAnywhereActsLikeTheCloseButton) {
    form->Edit2->SetFocus();
    Press(Qt::Key_Escape);
    EXPECT_EQ(form->sairClicks, 1);
    EXPECT_FALSE(form->Showing()) << "the base handler closes the form";

    // a handler bound to B_Sair in place of the base one is what Esc runs
    form->Show();
    QApplication::processEvents();
    int replaced = 0;
    // Esc works through the button's OnClick and not by a direct call of B_SairClick. The
    // replacement does not close the form, which is why it is still showing afterwards.
    form->B_Sair->OnClick = [&](TObject*) { ++replaced; };
    form->Grid->SetFocus();
    Press(Qt::Key_Escape);
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(form->Showing());
}

TEST_F(BaseForms, LocalizaCompletesThePendingEditFirst) {
    std::vector<std::string> log;
    form->Edit1->OnExit = [&](TObject*) { log.push_back("exit"); };
    form->B_Localiza->OnClick = [&](TObject* s) {
        // The base handler runs before "search" is logged, so the order "exit", "search" proves
        // that the edit was completed by the time the handler returned.
        form->B_LocalizaClick(s);
        log.push_back("search");
    };
    form->Edit1->SetFocus();
    QTest::mouseClick(form->B_Localiza->Widget(), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "search"}));
    // No control is active afterwards: the focus was taken from Edit1 without being given to
    // another control.
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

// With a marker below the first line, the text is cut there, and the marker and a new ORDER BY are
// written back. Without one, both marker lines and the ORDER BY are appended, so one line grows to
// four. The field is quoted and a quote inside it is doubled: A"B becomes "A""B".
TEST(ReplaceOrderBy, RewritesFromTheLastMarker) {
    struct Case {
        std::vector<std::string> in;
        std::string field;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {{"select * from t"},
         "NOME",
         {"select * from t", "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}},
        {{"select * from t", "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"NOME\""},
         "CIDADE",
         {"select * from t", "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"CIDADE\""}},
        // everything after the marker goes, a GROUP BY written there included
        {{"select x, count(*) n from t", "/* Clausula ORDER BY */", "GROUP BY x"},
         "X",
         {"select x, count(*) n from t", "/* Clausula ORDER BY */", "ORDER BY \"X\""}},
        // a marker on the first line counts as absent
        {{"/* Clausula ORDER BY */ select 1 a from dual"},
         "A",
         {"/* Clausula ORDER BY */ select 1 a from dual", "/* Clausula WHERE */", "/* Clausula ORDER BY */",
          "ORDER BY \"A\""}},
        {{"select 1 from t"},
         "A\"B",
         {"select 1 from t", "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"A\"\"B\""}},
    };
    for (const Case& c : cases) {
        rtl::TStringList sql;
        for (const auto& l : c.in)
            sql.Add(l);
        ReplaceOrderBy(sql, c.field);
        std::vector<std::string> got;
        for (int i = 0; i < sql.Count(); ++i)
            got.push_back(sql[i]);
        EXPECT_EQ(got, c.out) << c.field;
    }
}

TEST_F(BaseForms, TitleClickResortsTheQuery) {
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Carla", "Ana", "Bruno"}));
    ClickTitle(1);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Ana", "Bruno", "Carla"}));
    // The original line plus the two markers and the ORDER BY make four.
    EXPECT_EQ(query->SQL().Count(), 4);
    EXPECT_EQ(query->SQL()[3], "ORDER BY \"NOME\"");
    ClickTitle(2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Bage", "Lages", "Rio"}));
    EXPECT_EQ(query->SQL().Count(), 4) << "a second click replaces only the last two lines";
    // The re-sort must leave the default cursor behind, here after success and in the next test
    // after a failure.
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(BaseForms, TitleClickFailureReachesTheHandlerAndRestoresTheCursor) {
    // The column's FieldName is what goes into ORDER BY. Changing it to a field that the query
    // lacks makes the database refuse the rewritten statement.
    form->Grid->ColumnByField("NOME")->FieldName = "NAO_EXISTE";
    ClickTitle(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NAO_EXISTE"), std::string::npos) << errors[0];
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(query->SQL()[query->SQL().Count() - 1], "ORDER BY \"NAO_EXISTE\"") << "the SQL keeps the rewrite";
}

TEST(BaseFormsCreation, AFailingCreationHandlerStillGivesTheForm) {
    std::vector<std::string> errors;
    Application->OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    struct Failing : TF_Single_Form5 {
        explicit Failing(TComponent* o) : TF_Single_Form5(o) {}
        void FormCreate(TObject* s) override {
            // The base part runs to its end before the throw, so the caption and key preview
            // checked below belong to a form whose base set-up is done.
            TF_Single_Form5::FormCreate(s);
            throw rtl::Exception("sem conexão");
        }
    };
    Failing* f = nullptr;
    // The exception goes to OnException and does not leave CreateForm, and the pointer is set all
    // the same. Callers can rely on having a form even when its creation handler fails.
    Application->CreateForm(f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"sem conexão"});
    EXPECT_EQ(f->Caption(), "<Inserir um Título>");
    EXPECT_TRUE(f->KeyPreview());
    DestroyApplication();
}

TEST_F(BaseForms, ToolStripLayout) {
    // the strip: white, 37 high, the close button first, the consult buttons after the divider
    EXPECT_EQ(form->Panel_ToolBar->Height(), 37);
    EXPECT_EQ(form->Panel_ToolBar->Width(), form->ClientWidth());
    EXPECT_EQ(form->ToolBar1->Top(), 5);
    EXPECT_EQ(form->B_Sair->Left(), 0);
    EXPECT_EQ(form->B_Sair->Width(), 65);
    EXPECT_EQ(form->B_Sair->Height(), 26);
    EXPECT_LT(form->ToolButton1->Left(), form->B_Localiza->Left());
    EXPECT_LT(form->B_Localiza->Left(), form->b_detalhe->Left());
    EXPECT_LT(form->b_detalhe->Left(), form->b_imprime->Left());
    EXPECT_FALSE(form->b_grafico->Visible());
    QImage img = form->Widget()->grab().toImage();
    img.save("base_consult_form.png");
    // The point lies inside the strip, which is 37 high and as wide as the 500 pixel client area,
    // at a place where no button is drawn. It therefore shows the strip's own colour.
    EXPECT_EQ(img.pixelColor(300, 10), QColor(Qt::white));
}
