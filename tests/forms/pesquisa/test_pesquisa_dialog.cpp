// The lookup dialog with real key and mouse events over a small table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <sqlite3.h>

#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobal5Model.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "tests/platform/ui/UiTestUtil.h"

namespace {

// The raw SQLite handle and the TDatabase must name the same file, because the first creates the
// table that the second reads. The path is relative, so the file lands in the working directory.
const char* kDb = "pesquisa_dialog.db";
// Column numbers given to Open count from 1 and include ROWID: 2 is Código, 3 is Nome. The fixture
// creates the table as torva_ven__pessoa, the name under which the database layer finds
// TORVA_VEN.PESSOA.
const std::string kSql = "SELECT ROWID, CODIGO \"Código\", NOME \"Nome\" FROM TORVA_VEN.PESSOA";

// One database and one dialog serve the whole suite, so what a test leaves in the controls is
// still there in the next. Tests that switch the case mode therefore end by checking
// RadioMaiuscula again.
class Dialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::EnsureQApplication();
        std::filesystem::remove(kDb);
        sqlite3* c = nullptr;
        sqlite3_open(kDb, &c);
        // Row 5 has no name, and LIKE does not match NULL, so even an empty search leaves it out.
        // "Mercado" stands in two names, which gives the tests a search with more than one hit.
        sqlite3_exec(c,
                     "CREATE TABLE torva_ven__pessoa (codigo NUMBER, nome VARCHAR2(40));"
                     "INSERT INTO torva_ven__pessoa VALUES (1, 'Açougue Conceição'), (2, 'Mercado d''Ávila'),"
                     "(3, 'Mercado Central'), (4, 'Padaria Sol'), (5, NULL);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(c);
        database = new db::TDatabase;
        database->SetDatabaseName("Data_Base");
        database->SetParam("SERVER NAME", kDb);
        database->SetParam("USER NAME", "TORVA");
        database->Open();
        dlg = new TF_PesquisaGlobal5(nullptr);
    }
    static void TearDownTestSuite() {
        // The dialog goes first because its query works on the database deleted after it.
        delete dlg;
        delete database;
    }
    void SetUp() override { msgs = std::make_unique<ui::ScriptedMessageService>(); }
    void TearDown() override {
        // The hook can hold references to locals of the test that just ended, so it is cleared
        // before anything else runs.
        ui::SetModalHook({});
        // A message box fails the test even when its own expectations hold. The list is read here,
        // before the service is destroyed.
        for (const auto& m : msgs->Shown)
            ADD_FAILURE() << "message box: " << m.Text;
        msgs.reset();
    }
    std::unique_ptr<ui::ScriptedMessageService> msgs;

    // Runs Open; `acao` plays the user inside the modal loop and must end it (unless the dialog ends itself).
    rtl::Variant Abre(std::function<void(TF_PesquisaGlobal5&)> acao, int result = 2, int field = 3, int op = 3,
                      pgStyle style = pgWordSearch, const std::string& order = "") {
        // The cast holds because dlg is the form these tests show. By default the result is column
        // 2 (Código), the search field column 3 (Nome) and the operator number 3, "Contendo".
        ui::SetModalHook([acao](ui::TForm& f) { acao(static_cast<TF_PesquisaGlobal5&>(f)); });
        return dlg->Open(kSql, result, field, op, style, order);
    }

    // Types ASCII text key by key; other text (accents: the test library types ASCII only) is pasted.
    static void Digita(TF_PesquisaGlobal5& d, const std::string& texto) {
        // Key clicks insert at the cursor, so without this the new text would join the previous
        // search.
        d.Word_Search->SetText("");
        bool ascii = true;
        // The unsigned type matters: where char is signed, the first byte of "á", 0xC3, would be
        // -61 and pass as ASCII.
        for (unsigned char c : texto)
            ascii = ascii && c < 0x80;
        if (ascii)
            QTest::keyClicks(d.Word_Search->Widget(), QString::fromStdString(texto));
        else
            d.Word_Search->SetText(texto);
    }
    static void Enter(TF_PesquisaGlobal5& d) { QTest::keyClick(d.Word_Search->Widget(), Qt::Key_Return); }
    static void Fecha(TF_PesquisaGlobal5& d) {
        // A search with one hit has already set its result. Overwriting it with mrCancel would
        // lose the row's value, so cancel is only the way out when nothing else ended the loop.
        if (d.ModalResult() == ui::mrNone) d.SetModalResult(ui::mrCancel);
    }

    static db::TDatabase* database;
    static TF_PesquisaGlobal5* dlg;
};
db::TDatabase* Dialog::database = nullptr;
TF_PesquisaGlobal5* Dialog::dlg = nullptr;

} // namespace

TEST_F(Dialog, SingleHitClosesWithTheRowsValue) {
    db::StatementLog log;
    // Logging starts before Open so that the search made inside the modal loop is recorded.
    log.start();
    rtl::Variant v = Abre([](TF_PesquisaGlobal5& d) {
        EXPECT_EQ(d.ComboBox1->Items(), (std::vector<std::string>{"Código", "Nome"})); // ROWID hidden
        EXPECT_EQ(d.ComboBox1->Text(), "Nome");                                        // field 3 counts ROWID
        EXPECT_EQ(d.ComboBox2->Text(), "Contendo");
        EXPECT_TRUE(d.Panel1->Visible());
        Digita(d, "padaria");
        EXPECT_TRUE(d.B_Localiza->Enabled());
        Enter(d);
        // Does nothing when the single hit closed the dialog. Otherwise it ends the loop, and the
        // test fails on the value instead of hanging.
        Fecha(d);
    });
    EXPECT_EQ(v.AsInteger(), 4); // ResultField 2 is the first visible column
    int buscas = 0;
    for (const auto& e : log.entries())
        if (e.sql.find("WHERE Upper(\"Nome\") LIKE '%PADARIA%' ") != std::string::npos) ++buscas;
    EXPECT_EQ(buscas, 1); // Enter searched once
}

TEST_F(Dialog, TheRightButtonOpensTheDialogsOwnMenus) {
    // grid and strip: the dialog's menu; the search box: its own one-item menu; never the toolkit's
    struct Caso {
        const char* onde;
        std::function<QWidget*(TF_PesquisaGlobal5&)> widget;
        QStringList itens;
    };
    const QStringList doDialogo{"&Localizar", "OK", "Cancela"};
    const Caso casos[] = {
        {"grid", [](TF_PesquisaGlobal5& d) { return d.DBGrid1->View(); }, doDialogo},
        {"search box", [](TF_PesquisaGlobal5& d) { return d.Word_Search->Widget(); }, QStringList{"Localizar"}},
        {"search strip", [](TF_PesquisaGlobal5& d) { return d.Panel1->Widget(); }, doDialogo},
    };
    for (const Caso& c : casos) {
        // Stays empty if no menu opens, which then fails the comparison below.
        QStringList visto;
        rtl::Variant v = Abre([&](TF_PesquisaGlobal5& d) {
            // The handler is set before the click because the menu is read and answered while it
            // is open.
            uitest::OnNextMenu([&](QMenu* m) {
                visto = uitest::MenuTexts(m);
                // Only the dialog's menu has "Cancela", and choosing it ends the dialog. After the
                // search box's menu, Fecha does that.
                if (c.itens.contains("Cancela")) uitest::ChooseInMenu(m, "Cancela");
            });
            uitest::RightClick(c.widget(d));
            Fecha(d);
        });
        EXPECT_EQ(visto, c.itens) << c.onde;
        EXPECT_TRUE(v.IsNull()) << c.onde;
    }
}

TEST_F(Dialog, SeveralHitsKeepTheDialogOpenNoHitGivesAnEmptyGrid) {
    rtl::Variant v = Abre([](TF_PesquisaGlobal5& d) {
        Digita(d, "mercado");
        Enter(d);
        // Rows 2 and 3 match, and only a single hit closes the dialog by itself.
        EXPECT_EQ(d.ModalResult(), ui::mrNone);
        EXPECT_EQ(d.DBGrid1->RowCount(), 2);
        EXPECT_EQ(d.Query->RecNo(), 1);
        Digita(d, "xyz");
        Enter(d);
        EXPECT_EQ(d.ModalResult(), ui::mrNone);
        EXPECT_EQ(d.DBGrid1->RowCount(), 0);
        // No Fecha is needed: OK ends the loop even without a row, and Open then returns null.
        d.B_OK->Click(); // OK on an empty grid
    });
    EXPECT_TRUE(v.IsNull());

    v = Abre([](TF_PesquisaGlobal5& d) {
        d.Word_Search->SetText(""); // empty search with "Contendo": every row with a name
        Enter(d);
        // The pattern is '%%', which matches each name that is not NULL: 4 of the 5 rows.
        EXPECT_EQ(d.DBGrid1->RowCount(), 4);
        QTest::keyClick(d.DBGrid1->View(), Qt::Key_Escape);
        Fecha(d);
    });
    EXPECT_TRUE(v.IsNull());
}

TEST_F(Dialog, QuotesAndAccentsInTheSearchText) {
    rtl::Variant v = Abre([](TF_PesquisaGlobal5& d) {
        // The quote is doubled inside the literal, giving '%D''ÁVILA%', which matches row 2 alone.
        Digita(d, "d'ávila");
        Enter(d);
        Fecha(d);
    });
    EXPECT_EQ(v.AsInteger(), 2);
    v = Abre([](TF_PesquisaGlobal5& d) {
        Digita(d, "conceição"); // the database upper-cases Ç and Ã as the dialog does
        Enter(d);
        Fecha(d);
    });
    EXPECT_EQ(v.AsInteger(), 1);
    v = Abre([](TF_PesquisaGlobal5& d) {
        d.RadioIdentico->SetChecked(true);
        // With its quotes doubled the whole text is one literal that no name contains. If a quote
        // ended the literal, the OR would become part of the condition.
        Digita(d, "' OR '1'='1");
        Enter(d);
        EXPECT_EQ(d.DBGrid1->RowCount(), 0);
        // The dialog is shared, so the case mode is put back for the tests that follow.
        d.RadioMaiuscula->SetChecked(true);
        Fecha(d);
    });
    EXPECT_TRUE(v.IsNull());
}

TEST_F(Dialog, TitleClickSortsAndSearchKeepsTheSort) {
    rtl::Variant v = Abre([](TF_PesquisaGlobal5& d) {
        d.DBGrid1->TitleClick(d.DBGrid1->ColumnByField("Nome")->Index());
        // The row without a name does not come first: nulls sort last here, as in Oracle.
        EXPECT_EQ(d.DBGrid1->CellText(0, d.DBGrid1->ColumnByField("Nome")->Index()), "Açougue Conceição");
        Digita(d, "mercado");
        Enter(d);
        auto sql = d.Query->SQLText();
        EXPECT_NE(sql.find("ORDER BY \"Nome\""), std::string::npos);
        // In table order "Mercado d'Ávila" (2) precedes "Mercado Central" (3). Seeing 3 first, and
        // getting it from OK, shows that the search kept the sort.
        EXPECT_EQ(d.DBGrid1->CellText(0, d.DBGrid1->ColumnByField("Nome")->Index()), "Mercado Central");
        d.B_OK->Click();
    });
    EXPECT_EQ(v.AsInteger(), 3); // first row of the sorted result
}

TEST_F(Dialog, SingleStyleShowsTheGridAloneAndF3DoesNothing) {
    rtl::Variant v = Abre(
        [](TF_PesquisaGlobal5& d) {
            EXPECT_FALSE(d.Panel1->Visible());
            EXPECT_FALSE(d.Pesquisar1->Enabled());
            QTest::keyClick(d.DBGrid1->View(), Qt::Key_F3);
            EXPECT_EQ(d.ModalResult(), ui::mrNone);
            QTest::keyClick(d.DBGrid1->View(), Qt::Key_Return); // OK1's shortcut
            Fecha(d);
        },
        3, 1, 1, pgSingle, "Nome");
    // Result column 3 is the name, so the value is text, and the order by Nome puts this row
    // first.
    EXPECT_EQ(v.AsString(), "Açougue Conceição");
}

TEST_F(Dialog, BadStatementRaisesBeforeShowing) {
    bool mostrado = false;
    // Sets the hook directly to record whether the form was shown at all. It still closes the
    // form, so a failure cannot leave the modal loop running.
    ui::SetModalHook([&](ui::TForm& f) {
        mostrado = true;
        f.SetModalResult(ui::mrCancel);
    });
    // The exception must reach the caller of Open; a message box in its place would be reported by
    // TearDown.
    EXPECT_THROW(dlg->Open("SELECT * FROM NAO_EXISTE", 1, 1, 1, pgWordSearch, ""), std::exception);
    EXPECT_FALSE(mostrado);
}

TEST_F(Dialog, ControlsKeepTheirStateBetweenCallsButNotTheSearch) {
    Abre([](TF_PesquisaGlobal5& d) {
        // Leaves three things for the next calls to find: the exact-case mode, the text "Mercado"
        // and a search condition in the query.
        d.RadioIdentico->SetChecked(true);
        Digita(d, "Mercado");
        Enter(d); // two rows: the dialog stays open
        Fecha(d);
    });
    Abre(
        [](TF_PesquisaGlobal5& d) {
            EXPECT_EQ(d.ComboBox2->Text(), "Contendo"); // a grid-only call leaves the operator
            EXPECT_TRUE(d.RadioIdentico->Checked());
            Fecha(d);
        },
        2, 3, 3, pgSingle);
    rtl::Variant v = Abre(
        [](TF_PesquisaGlobal5& d) {
            EXPECT_EQ(d.Word_Search->Text(), "Mercado");
            EXPECT_EQ(d.Word_Search->SelText(), "Mercado"); // typing replaces it
            EXPECT_TRUE(d.Word_Search->Focused());
            EXPECT_TRUE(d.RadioIdentico->Checked());
            EXPECT_TRUE(d.B_Localiza->Enabled());
            EXPECT_EQ(d.ComboBox2->Text(), "Contendo"); // a word-search call sets its operator
            EXPECT_EQ(d.DBGrid1->RowCount(), 5);        // the earlier search is gone
            // The five lines are the opening SELECT, the statement, the closing parenthesis and
            // the two markers. A leftover WHERE would make six.
            EXPECT_EQ(d.Query->SQL().Count(), 5);
            // Typed without Digita, which would empty the box first. Were the old text not
            // selected, the box would hold both words and no row would match. The capital P is
            // needed because the mode is still exact case.
            QTest::keyClicks(d.Word_Search->Widget(), "Padaria");
            Enter(d);
            Fecha(d);
        },
        2, 3, 3, pgWordSearch);
    EXPECT_EQ(v.AsInteger(), 4);
    Abre(
        [](TF_PesquisaGlobal5& d) {
            EXPECT_EQ(d.ComboBox2->Text(), ""); // DefaultOperator 0 is outside the list
            d.RadioMaiuscula->SetChecked(true);
            Fecha(d);
        },
        2, 3, 0);
}

TEST_F(Dialog, Screenshot) {
    Abre([](TF_PesquisaGlobal5& d) {
        Digita(d, "mercado");
        Enter(d);
        // Lets pending layout and paint events run before the window is captured.
        QApplication::processEvents();
        // Checks only that the image could be written to the working directory; its content is not
        // compared.
        EXPECT_TRUE(d.Widget()->grab().save("pesquisa_dialog.png"));
        Fecha(d);
    });
}
