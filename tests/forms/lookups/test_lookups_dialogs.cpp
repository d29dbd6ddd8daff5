// The lookup dialogs on the demo database, driven with real key and mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5Report.h"
#include "hostdb/HostDb.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "tests/data/ErpFormsFixture.h"

namespace {

// Regions of the demo data: 1 Sul, 2 Sudeste, 3 Centro-Oeste, 4 Nordeste, 5 Norte (Norte inactive here).
const std::string kRegioes = "SELECT SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Região\" FROM TORVA_FIN.REGIAO_VENDA";
// The literal 0 starts each row unticked, and DECODE turns key 5 into ATIVO 0 and the other keys
// into 1. ResultField and DefaultField skip SEL: 1 is Código and 2 is Região, the same as with
// kRegioes.
const std::string kRegioesSel = "SELECT 0 SEL, SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Região\", "
                                "DECODE(SEQUENCIAL_REGIAO_VENDA, 5, 0, 1) ATIVO FROM TORVA_FIN.REGIAO_VENDA";

// Each test follows one pattern: set up the form, plant a script with NoModal, call Open, then
// check what Open returned. The script runs while the form is modal, so expectations on the
// visible state go there and expectations on the result go after Open.
class Lookups : public erptest::DemoFormsTest {
protected:
    // Plants acao as the modal hook, so it has to be called before the Open it serves. F must be
    // the class of the form that gets shown, because the cast is not checked. Scripts mostly
    // capture test locals by reference, so those locals must still be alive when Open runs.
    template <class F> void NoModal(std::function<void(F&)> acao) {
        // acao is captured by value because the parameter is gone by the time the hook runs.
        ui::SetModalHook([acao](ui::TForm& f) {
            acao(static_cast<F&>(f));
            // A script that neither accepts nor closes ends as a cancel, which is why several
            // tests below expect an empty result without pressing Escape.
            if (f.ModalResult() == ui::mrNone) f.SetModalResult(ui::mrCancel);
        });
    }
    // The cast is unchecked and relies on the grid's View being a QTableView.
    static QTableView* Tabela(ui::TDBGrid* g) { return static_cast<QTableView*>(g->View()); }
    // row and col are zero-based model indexes and count hidden columns. visualRect answers in
    // viewport coordinates, so the event goes to the viewport and not to the view itself. The cell
    // has to be on screen for its centre to be a usable point.
    static void ClicaCelula(ui::TDBGrid* g, int row, int col) {
        QTableView* v = Tabela(g);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, col)).center());
    }
    // Sends a plain click and then the double-click, so whatever a single click does to that cell
    // happens first. On a tick column that would include the toggle, so callers aim at a text
    // column.
    static void DuploClique(ui::TDBGrid* g, int row, int col) {
        QTableView* v = Tabela(g);
        const QPoint p = v->visualRect(v->model()->index(row, col)).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p);
        // The rectangle is asked for again because the first click may have scrolled or redrawn
        // the grid.
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, col)).center());
    }
    // Empties the edit first, since key events would otherwise add to the text already there. The
    // characters arrive as key events, unlike a direct SetText.
    static void Digita(ui::TEdit* e, const std::string& texto) {
        e->SetText("");
        QTest::keyClicks(e->Widget(), QString::fromStdString(texto));
    }
    // Writes a picture under a relative name, so it lands in the working directory. The outcome of
    // the save is not looked at and no expectation depends on it.
    static void Salva(ui::TForm& f, const char* arquivo) { f.Widget()->grab().toImage().save(arquivo); }
};

// Texts of one grid column, top to bottom.
std::vector<std::string> Coluna(ui::TDBGrid* g, int col) {
    std::vector<std::string> out;
    // CellText gives text, so ticks come back as "0" and "1". In the report form column 0 is the
    // tick column, even for a statement without SEL.
    for (int r = 0; r < g->RowCount(); ++r)
        out.push_back(g->CellText(r, col));
    return out;
}

// Copies the list into a vector so one EXPECT_EQ compares both content and order, and a failure
// prints both sides.
std::vector<std::string> Itens(const rtl::TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i)
        out.push_back(l[i]);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The tool strips: buttons left to right in their order, the divider or gap after Cancela, Tabela hidden

TEST_P(Lookups, ToolStripsKeepTheirButtonOrder) {
    auto emOrdem = [](std::initializer_list<ui::TControl*> controles) {
        // Starting at -1 lets the first control sit at Left 0. The comparison is strict, so two
        // controls at the same position fail as well.
        int x = -1;
        for (ui::TControl* c : controles) {
            EXPECT_GT(c->Left(), x) << c->Name();
            x = c->Left();
        }
    };
    // Created without an owner, so the unique_ptr is what destroys the form.
    std::unique_ptr<TF_PesquisaGlobal5Report> r(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    emOrdem({r->B_OK, r->B_Cancela, r->ToolButton2, r->B_Localiza});
    EXPECT_FALSE(r->B_Tabela->Visible());
    std::unique_ptr<TF_PesquisaGlobal2> g2(ui::Create<TF_PesquisaGlobal2>(nullptr));
    emOrdem({g2->B_OK, g2->B_Cancela, g2->ToolButton1});
    EXPECT_FALSE(g2->B_Tabela->Visible());
    std::unique_ptr<TF_PesquisaGlobal> g(ui::Create<TF_PesquisaGlobal>(nullptr));
    emOrdem({g->B_OK, g->B_Cancela, g->ToolButton1});
    EXPECT_FALSE(g->B_Tabela->Visible());
}

// ---------------------------------------------------------------------------------------------------------
// TF_PesquisaGlobal5Report

TEST_P(Lookups, ReportFirstSearchOnShowNeverClosesLaterSingleHitDoes) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    d->Word_Search->SetText("nordeste"); // text left from an earlier call
    d->parametrosPesquisa.Sql = kRegioes;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_EQ(f.ComboBox1->Items(), (std::vector<std::string>{"Código", "Região"}));
        // No DefaultField or DefaultOperator was given, so these are the defaults: the second
        // column, and the operator whose number the cancel test reads back as 3.
        EXPECT_EQ(f.ComboBox1->Text(), "Região");
        EXPECT_EQ(f.ComboBox2->Text(), "Contendo");
        // The statement has no ATIVO column and multiple selection was not asked for, so neither
        // panel has a purpose in this call.
        EXPECT_FALSE(f.pnlAtivo->Visible());
        EXPECT_FALSE(f.pnlMultiplasSelecao->Visible());
        EXPECT_EQ(f.ModalResult(), ui::mrNone) << "the first search found one row and still waits";
        EXPECT_EQ(f.cxGrid1->RowCount(), 1);
        Digita(f.Word_Search, "su");
        QTest::keyClick(f.Word_Search->Widget(), Qt::Key_Return); // Sul, Sudeste: stays open
        EXPECT_EQ(f.ModalResult(), ui::mrNone);
        EXPECT_EQ(f.cxGrid1->RowCount(), 2);
        // "sul" no longer matches Sudeste, so one row is left and the search itself sets mrOk.
        // B_OK is not clicked, and NoModal's fallback to cancel does not apply because the result
        // is already set.
        Digita(f.Word_Search, "sul");
        QTest::keyClick(f.Word_Search->Widget(), Qt::Key_Return); // a later single hit closes with it
        EXPECT_EQ(f.ModalResult(), ui::mrOk);
    });
    auto r = d->Open();
    ASSERT_TRUE(r);
    // Even without multiple selection the result is a list, here with the key of Sul as its single
    // item.
    EXPECT_EQ(Itens(*r), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(d->parametrosPesquisa.Sql.empty()) << "parameters reset after the call";
}

TEST_P(Lookups, ReportCancelGivesNoListAndResetsTheParameters) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    d->Word_Search->SetText("");
    d->parametrosPesquisa.Sql = kRegioes;
    // Both this flag and the operator are moved away from their defaults, otherwise the checks
    // after Open could not tell a reset from values that were never touched.
    d->parametrosPesquisa.utilizaMultiplasSelecao = true;
    d->parametrosPesquisa.DefaultOperator = 1;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_EQ(f.cxGrid1->RowCount(), 5);
        QTest::keyClick(f.cxGrid1->View(), Qt::Key_Escape);
    });
    // A cancel gives no list at all, which callers can tell from the empty list that OK returns
    // when nothing is ticked.
    EXPECT_FALSE(d->Open());
    EXPECT_TRUE(d->parametrosPesquisa.Sql.empty());
    EXPECT_FALSE(d->parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_EQ(d->parametrosPesquisa.DefaultOperator.AsInteger(), 3);
}

TEST_P(Lookups, ReportMultiSelectTicksSituationAndRowOrder) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    d->Word_Search->SetText("");
    d->chkInativos->SetChecked(true); // FormShow puts the boxes back to "Ativos" only
    d->parametrosPesquisa.Sql = kRegioesSel;
    d->parametrosPesquisa.utilizaMultiplasSelecao = true;
    d->parametrosPesquisa.DefaultField = 2;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_TRUE(f.pnlAtivo->Visible());
        EXPECT_TRUE(f.pnlMultiplasSelecao->Visible());
        EXPECT_TRUE(f.chkAtivos->Checked());
        EXPECT_FALSE(f.chkInativos->Checked());
        EXPECT_EQ(f.ComboBox1->Items(), (std::vector<std::string>{"Código", "Região"})) << "no SEL, no ATIVO";
        EXPECT_TRUE(f.grdColunSelecionado->Visible);
        EXPECT_FALSE(f.grdAtivo->Visible);
        // VistaColuna counts from 1 and leaves out the tick column: 1 is Código, 2 is Região and 3
        // is ATIVO.
        EXPECT_FALSE(f.VistaColuna(3)->Visible) << "the view column fed by ATIVO is hidden";
        // Norte is missing because only "Ativos" is checked and its ATIVO is 0.
        EXPECT_EQ(Coluna(f.cxGrid1, 2), (std::vector<std::string>{"Sul", "Sudeste", "Centro-Oeste", "Nordeste"}));

        // both situations: the inactive row comes back, drawn in red
        QTest::mouseClick(f.chkInativos->Widget(), Qt::LeftButton);
        // An ASSERT in here only leaves the script. The hook then cancels the form and the test
        // body goes on after Open.
        ASSERT_EQ(f.cxGrid1->RowCount(), 5);
        ui::TColor fonte = 0, fundo = 0;
        // The drawing handler is called directly with a row, a selected flag and two colours to
        // fill. Row 4 is Norte, the inactive one. Row 0 is Sul, black when not selected and white
        // when selected.
        f.cxGrid1DBTableView1CustomDrawCell(4, false, fonte, fundo);
        EXPECT_EQ(fonte, ui::clRed);
        f.cxGrid1DBTableView1CustomDrawCell(0, false, fonte, fundo);
        EXPECT_EQ(fonte, ui::clBlack);
        f.cxGrid1DBTableView1CustomDrawCell(0, true, fonte, fundo);
        EXPECT_EQ(fonte, ui::clWhite);

        // inactive only, then neither: the message, and the rows stay as they were
        QTest::mouseClick(f.chkAtivos->Widget(), Qt::LeftButton);
        EXPECT_EQ(Coluna(f.cxGrid1, 2), (std::vector<std::string>{"Norte"}));
        QTest::mouseClick(f.chkInativos->Widget(), Qt::LeftButton);
        // The size is asserted before Shown[0] is read, and exactly one also proves that the
        // earlier clicks raised no message.
        ASSERT_EQ(msgs->Shown.size(), 1u);
        EXPECT_EQ(msgs->Shown[0].Text, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        EXPECT_EQ(f.cxGrid1->RowCount(), 1);
        // Four rows and not five: "Inativos" stayed off after the message, so only the active
        // regions return.
        QTest::mouseClick(f.chkAtivos->Widget(), Qt::LeftButton);
        EXPECT_EQ(f.cxGrid1->RowCount(), 4);

        // tick the fourth row, then the second, with the mouse on the selection column
        ClicaCelula(f.cxGrid1, 3, 0);
        ClicaCelula(f.cxGrid1, 1, 0);
        EXPECT_EQ(Coluna(f.cxGrid1, 0), (std::vector<std::string>{"0", "1", "0", "1"}));
        // Nordeste in row 3 keeps its tick, Sudeste in row 1 loses it and Sul in row 0 gains one.
        // The ticked keys are now 4 and 1.
        ClicaCelula(f.cxGrid1, 1, 0); // untick
        ClicaCelula(f.cxGrid1, 0, 0);
        f.cxGrid1->SetFocus();
        // a title click sorts by that column, the ticks go with their rows; again reverses
        QHeaderView* h = Tabela(f.cxGrid1)->horizontalHeader();
        // Hits the header of column 2 five pixels inside its left edge. sectionViewportPosition
        // already takes horizontal scrolling into account.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
        EXPECT_EQ(Coluna(f.cxGrid1, 2), (std::vector<std::string>{"Centro-Oeste", "Nordeste", "Sudeste", "Sul"}));
        // The pattern equals the earlier one by coincidence, but the rows differ: the ticks now
        // stand on Nordeste and Sul, where they were put before the sort.
        EXPECT_EQ(Coluna(f.cxGrid1, 0), (std::vector<std::string>{"0", "1", "0", "1"}));
        Salva(f, "lookup_report_multi.png");
        f.cxGrid1->TitleClick(2);
        EXPECT_EQ(Coluna(f.cxGrid1, 2), (std::vector<std::string>{"Sul", "Sudeste", "Nordeste", "Centro-Oeste"}));
        // The third click brings back ascending order, with ticks 0, 1, 0, 1. Descending order
        // would show 1, 0, 1, 0, so the check below also notices if the click on column 0 sorted
        // anything.
        f.cxGrid1->TitleClick(2);
        f.cxGrid1->TitleClick(0); // the selection column does not sort
        EXPECT_EQ(Coluna(f.cxGrid1, 0), (std::vector<std::string>{"0", "1", "0", "1"}));
        f.B_OK->Click();
    });
    auto r = d->Open();
    ASSERT_TRUE(r);
    // The order follows the sorted grid, Nordeste before Sul, and not the keys, which would give 1
    // and then 4.
    EXPECT_EQ(Itens(*r), (std::vector<std::string>{"4", "1"})) << "ticked rows in row order, ResultField 1";
}

TEST_P(Lookups, ReportSelectionButtonsDoubleClickAndEmptySelection) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    // Needed before each Open on this form, because Open resets the parameters when it ends.
    // ResultField 2 makes the results region names instead of keys.
    auto configura = [&] {
        d->Word_Search->SetText("");
        d->parametrosPesquisa.Sql = kRegioesSel;
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        d->parametrosPesquisa.ResultField = 2;
    };
    configura();
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        f.cxGrid1->SetFocus();
        // RecNo counts from 1, so this is Centro-Oeste. Ticking every row has to walk the data and
        // then come back here.
        f.Query->SetRecNo(3);
        QTest::mouseClick(f.b_SelecionarTodos->Widget(), Qt::LeftButton);
        EXPECT_EQ(Coluna(f.cxGrid1, 0), (std::vector<std::string>{"1", "1", "1", "1"}));
        EXPECT_EQ(f.Query->RecNo(), 3) << "the current row is kept";
        // Unticks Centro-Oeste, giving 1, 1, 0, 1, which the inversion turns into 0, 0, 1, 0. The
        // double-click on Sul then makes it 1, 0, 1, 0 and accepts without B_OK.
        ClicaCelula(f.cxGrid1, 2, 0);
        QTest::mouseClick(f.b_InverterSelecao->Widget(), Qt::LeftButton);
        EXPECT_EQ(Coluna(f.cxGrid1, 0), (std::vector<std::string>{"0", "0", "1", "0"}));
        // a double-click ticks its row too and accepts
        DuploClique(f.cxGrid1, 0, 2);
    });
    auto r = d->Open();
    ASSERT_TRUE(r);
    EXPECT_EQ(Itens(*r), (std::vector<std::string>{"Sul", "Centro-Oeste"}));

    // none ticked among several rows: an empty list, not none
    configura();
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        QTest::mouseClick(f.b_DesmarcarTodos->Widget(), Qt::LeftButton);
        f.B_OK->Click();
    });
    r = d->Open();
    // Asserts that a list exists before its count is read; this is what separates OK with no ticks
    // from a cancel.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Count(), 0);

    // exactly one row: returned even unticked
    configura();
    // Has to come after configura, which empties the search text. "centro" matches one region
    // only, and as this is the first search of the call the form stays open until B_OK.
    d->Word_Search->SetText("centro");
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_EQ(f.cxGrid1->CellText(0, 0), "0");
        f.B_OK->Click();
    });
    r = d->Open();
    ASSERT_TRUE(r);
    EXPECT_EQ(Itens(*r), (std::vector<std::string>{"Centro-Oeste"}));
}

TEST_P(Lookups, ReportColumnsFollowEachCallAndUnsafeTextStaysALiteral) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    d->parametrosPesquisa.Sql = "SELECT NOME \"Região\" FROM TORVA_FIN.REGIAO_VENDA";
    // Points the search at the only column this statement has.
    d->parametrosPesquisa.DefaultField = 1;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_TRUE(f.VistaColuna(1)->Visible);
        EXPECT_FALSE(f.VistaColuna(2)->Visible);
        // d and f are the same form, so this clears the text for the next Open on it.
        d->Word_Search->SetText("");
    });
    EXPECT_FALSE(d->Open());

    d->parametrosPesquisa.Sql =
        "SELECT ID_EQUIPE_VENDA \"Código\", DESCRICAO \"Equipe\", ID_EQUIPE_VENDA * 10 "
        "\"Dez\", ID_EQUIPE_VENDA * 100 \"Cem\", DESCRICAO \"Outra\" FROM TORVA_VEN.EQUIPE_VENDA";
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        // The form is reused, so columns hidden for the one-column statement must show again. Five
        // are fed this time and the sixth stays hidden.
        for (int v = 1; v <= 5; ++v)
            EXPECT_TRUE(f.VistaColuna(v)->Visible) << v;
        EXPECT_FALSE(f.VistaColuna(6)->Visible);
        // Grid column 0 is the tick column, so column 3 is "Dez". The third row has key 3, and 3 *
        // 10 gives 30.
        EXPECT_EQ(f.cxGrid1->CellText(2, 3), "30");
        Salva(f, "lookup_report_wide.png");
        f.ComboBox1->SetItemIndex(1);
        f.RadioIdentico->SetChecked(true);
        // Pasted between quotes in the statement, this text would make the condition true for
        // every team. No rows and no error mean it was compared as one plain value.
        Digita(f.Word_Search, "x' OR '1'='1");
        QTest::keyClick(f.Word_Search->Widget(), Qt::Key_Return);
        EXPECT_EQ(f.cxGrid1->RowCount(), 0);
        EXPECT_TRUE(erros.empty());
        f.RadioMaiuscula->SetChecked(true);
    });
    EXPECT_FALSE(d->Open());
}

TEST_P(Lookups, ReportFailuresResetAndReachTheRightPlace) {
    std::unique_ptr<TF_PesquisaGlobal5Report> d(ui::Create<TF_PesquisaGlobal5Report>(nullptr));
    // OK on an empty result without multi-select: the value cannot become text
    d->Word_Search->SetText("zzz");
    d->parametrosPesquisa.Sql = kRegioes;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_EQ(f.cxGrid1->RowCount(), 0);
        f.B_OK->Click();
    });
    // With multiple selection an empty choice gives an empty list; without it, OK must read a
    // value from the current row, and there is none, so Open raises.
    EXPECT_THROW(d->Open(), rtl::Exception);
    // The parameters are reset on the way out of an exception too, so a failed call does not leak
    // its statement into the next one.
    EXPECT_TRUE(d->parametrosPesquisa.Sql.empty());

    // a statement that mentions INATIVO but has no ATIVO column gets no situation filter: the search works
    d->Word_Search->SetText("");
    // The word stands only in a literal, so this shows the situation filter depends on a real
    // column and not on finding the text in the statement.
    d->parametrosPesquisa.Sql = "SELECT NOME \"Região\", 'INATIVO' \"Obs\" FROM TORVA_FIN.REGIAO_VENDA";
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        EXPECT_FALSE(f.pnlAtivo->Visible());
        EXPECT_EQ(f.cxGrid1->RowCount(), 5);
        EXPECT_TRUE(erros.empty());
    });
    EXPECT_FALSE(d->Open());

    // a situation column named by the caller that the statement lacks: the first search fails and goes to the
    // error handler, the dialog stays open
    d->parametrosPesquisa.Sql = kRegioes;
    // Naming the column is enough to show the situation panel, although kRegioes does not return
    // such a column.
    d->parametrosPesquisa.nomeCampoAtivo = "SITUACAO";
    // Expectations inside a script that never runs would pass silently, so this flag records
    // whether the form was shown.
    bool aberto = false;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& f) {
        aberto = true;
        EXPECT_TRUE(f.pnlAtivo->Visible());
        EXPECT_EQ(f.cxGrid1->RowCount(), 0);
    });
    EXPECT_FALSE(d->Open());
    EXPECT_TRUE(aberto);
    EXPECT_EQ(erros.size(), 1u);

    // a bad statement raises out of Open before showing, parameters reset
    d->parametrosPesquisa.Sql = "SELECT * FROM NAO_EXISTE";
    aberto = false;
    NoModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report&) { aberto = true; });
    // Any std::exception is accepted here, while the empty-result case above asks for
    // rtl::Exception.
    EXPECT_THROW(d->Open(), std::exception);
    EXPECT_FALSE(aberto);
    EXPECT_TRUE(d->parametrosPesquisa.Sql.empty());
}

// ---------------------------------------------------------------------------------------------------------
// TF_PesquisaGlobal2

TEST_P(Lookups, Global2SearchesWithoutSingleHitAndKeepsItsState) {
    std::unique_ptr<TF_PesquisaGlobal2> d(ui::Create<TF_PesquisaGlobal2>(nullptr));
    // ROWID comes first, so grid column 2 is Região, while the second argument of Open counts from
    // 1 with ROWID included: 2 returns Código and 3 returns Região.
    const std::string sql = "SELECT ROWID, SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Região\" FROM "
                            "TORVA_FIN.REGIAO_VENDA";
    NoModal<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2& f) {
        EXPECT_EQ(f.ComboBox2->Text(), "Contendo");
        EXPECT_EQ(f.ComboBox1->Items().size(), 3u) << "ROWID is offered";
        EXPECT_EQ(f.ComboBox1->Text(), "Região");
        EXPECT_EQ(f.DBGrid1->ColumnCount(), 3);
        EXPECT_TRUE(f.DBGrid1->Columns(0)->Visible);
        f.RadioMinuscula->SetChecked(true);
        // Upper-case typing still finds Nordeste with the lower-case mode chosen, so case does not
        // decide the match.
        Digita(f.Word_Search, "NORD");
        QTest::keyClick(f.Word_Search->Widget(), Qt::Key_Return);
        EXPECT_EQ(f.ModalResult(), ui::mrNone) << "one row leaves the dialog open";
        EXPECT_EQ(f.DBGrid1->RowCount(), 1);
        Salva(f, "lookup_global2.png");
        f.DBGrid1->SetFocus();
        // Return in the grid accepts the current row, so Open gives 4, the key of Nordeste.
        QTest::keyClick(f.DBGrid1->View(), Qt::Key_Return);
    });
    EXPECT_EQ(d->Open(sql, 2, 3, 1, C_PesquisaGlobal2::pgWordSearch).AsInteger(), 4);

    // the next call keeps text, operator and case mode; a title click sorts, a double-click accepts
    NoModal<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2& f) {
        EXPECT_EQ(f.Word_Search->Text(), "NORD");
        EXPECT_TRUE(f.RadioMinuscula->Checked());
        // "NORD" is still in the edit but is not applied until a search is started.
        EXPECT_EQ(f.DBGrid1->RowCount(), 5) << "a new call starts unfiltered";
        f.ComboBox2->SetItemIndex(1); // Iniciado
        // "Starts with n" leaves Nordeste and Norte. The previous operator, "Contendo", would also
        // have found Centro-Oeste and given three rows.
        Digita(f.Word_Search, "n");
        QTest::mouseClick(f.B_Pesquisa->Widget(), Qt::LeftButton);
        EXPECT_EQ(f.DBGrid1->RowCount(), 2);
        QTableView* v = Tabela(f.DBGrid1);
        QTest::mouseClick(v->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(v->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
        EXPECT_EQ(Coluna(f.DBGrid1, 2), (std::vector<std::string>{"Nordeste", "Norte"}));
        // Row 1 is Norte only because of the sort just made, and column 2 is its name.
        DuploClique(f.DBGrid1, 1, 2);
    });
    EXPECT_EQ(d->Open(sql, 3, 3, 1, C_PesquisaGlobal2::pgWordSearch).AsString(), "Norte");
}

TEST_P(Lookups, Global2SingleStyleShowsTheGridAlone) {
    std::unique_ptr<TF_PesquisaGlobal2> d(ui::Create<TF_PesquisaGlobal2>(nullptr));
    NoModal<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2& f) {
        EXPECT_FALSE(f.Panel1->Visible());
        EXPECT_FALSE(f.Pesquisar1->Enabled());
        QTest::keyClick(f.DBGrid1->View(), Qt::Key_F3);
        EXPECT_EQ(f.ModalResult(), ui::mrNone);
        QTest::keyClick(f.DBGrid1->View(), Qt::Key_Escape);
    });
    // Cancel gives a Null value in this form, where the report form gives no list.
    EXPECT_TRUE(d->Open(kRegioes, 1, 1, 1, C_PesquisaGlobal2::pgSingle).IsNull());
}

// ---------------------------------------------------------------------------------------------------------
// TF_PesquisaGlobal

TEST_P(Lookups, GlobalMatchModesTitleSortAndResults) {
    std::unique_ptr<TF_PesquisaGlobal> d(ui::Create<TF_PesquisaGlobal>(nullptr));
    // This form takes its statement straight from Query. The old lines are cleared first because
    // Add would append to them, and title clicks in the previous call have also rewritten the
    // text.
    auto prepara = [&] {
        d->Query->SQL().Clear();
        d->Query->SQL().Add("SELECT SEQUENCIAL_REGIAO_VENDA CODIGO, NOME FROM TORVA_FIN.REGIAO_VENDA");
        d->Query->SQL().Add("WHERE UPPER(NOME) LIKE :WordSearch");
        d->ResultField = 1;
        d->WordSearch = true;
    };
    prepara();
    NoModal<TF_PesquisaGlobal>([&](TF_PesquisaGlobal& f) {
        EXPECT_TRUE(f.Panel1->Visible());
        EXPECT_EQ(f.DBGrid1->RowCount(), 5) << "the empty search lists every row";
        QTest::mouseClick(f.RadioButton2->Widget(), Qt::LeftButton); // Iniciado por
        Digita(f.Word_Search, " no ");
        QTest::mouseClick(f.B_Pesquisa->Widget(), Qt::LeftButton);
        // The typed " no " is trimmed, put in upper case to meet UPPER(NOME), and given its % at
        // the end for "starts with".
        EXPECT_EQ(f.Query->ParamByName("WordSearch").AsString(), "NO%");
        EXPECT_EQ(f.DBGrid1->RowCount(), 2);
        f.DBGrid1->TitleClick(1);
        EXPECT_EQ(Coluna(f.DBGrid1, 1), (std::vector<std::string>{"Nordeste", "Norte"}));
        f.DBGrid1->TitleClick(1);
        EXPECT_EQ(Coluna(f.DBGrid1, 1), (std::vector<std::string>{"Norte", "Nordeste"})) << "second click: DESC";
        // Sorting rewrites the statement, and the condition has to survive that, or later searches
        // would have no parameter to set.
        EXPECT_NE(f.Query->SQLText().find("UPPER(NOME) LIKE :WordSearch"), std::string::npos);
        QTest::mouseClick(f.RadioButton3->Widget(), Qt::LeftButton); // Finalizado por
        Digita(f.Word_Search, "ste");
        QTest::keyClick(f.Word_Search->Widget(), Qt::Key_Return); // the strip's menu: search, then the grid
        EXPECT_EQ(f.Query->ParamByName("WordSearch").AsString(), "%STE");
        // Three names end in "ste", and the descending order from the second title click still
        // holds. That puts Sudeste first, so Return in the grid accepts key 2.
        EXPECT_EQ(Coluna(f.DBGrid1, 1), (std::vector<std::string>{"Sudeste", "Nordeste", "Centro-Oeste"}))
            << "sort kept";
        Salva(f, "lookup_global.png");
        QTest::keyClick(f.DBGrid1->View(), Qt::Key_Return);
    });
    EXPECT_EQ(d->Open().AsInteger(), 2);
    // Open closes the query, yet GetResults still answers, so the accepted row's values are kept
    // apart from the query.
    EXPECT_FALSE(d->Query->Active());
    EXPECT_EQ(d->GetResults(2).AsString(), "Sudeste");

    // cancelled: Null, and the results of the earlier row stay
    prepara();
    NoModal<TF_PesquisaGlobal>([&](TF_PesquisaGlobal& f) {
        EXPECT_TRUE(f.Word_Search->Text().empty()) << "emptied at every show";
        // The match mode survives between calls although the text does not.
        EXPECT_TRUE(f.RadioButton3->Checked());
    });
    EXPECT_TRUE(d->Open().IsNull());
    EXPECT_EQ(d->GetResults(1).AsInteger(), 2);
    // Result numbers run from 1 to the number of columns, two here, so 0 and 3 both raise.
    EXPECT_THROW(d->GetResults(0), rtl::Exception);
    EXPECT_THROW(d->GetResults(3), rtl::Exception);
}

TEST_P(Lookups, GlobalWithoutSearchAndFailures) {
    std::unique_ptr<TF_PesquisaGlobal> d(ui::Create<TF_PesquisaGlobal>(nullptr));
    EXPECT_THROW(d->GetResults(1), rtl::Exception) << "no row accepted yet";

    // grid only, a statement without the parameter
    d->Query->SetSQLText("SELECT NOME, 'anywhere' LUGAR FROM TORVA_FIN.REGIAO_VENDA");
    d->WordSearch = false;
    NoModal<TF_PesquisaGlobal>([&](TF_PesquisaGlobal& f) {
        EXPECT_FALSE(f.Panel1->Visible());
        EXPECT_FALSE(f.Pesquisar1->Enabled());
        EXPECT_EQ(f.DBGrid1->RowCount(), 5);
        // the rewrite cuts at the "where" inside the literal: the message, the old statement back, rows kept
        f.DBGrid1->TitleClick(0);
        ASSERT_EQ(msgs->Shown.size(), 1u);
        EXPECT_EQ(msgs->Shown[0].Text, "Erro no filtro!");
        EXPECT_EQ(f.DBGrid1->RowCount(), 5);
        // The trailing line break comes from reading a string list as text, which ends each line
        // with one.
        EXPECT_EQ(f.Query->SQLText(), "SELECT NOME, 'anywhere' LUGAR FROM TORVA_FIN.REGIAO_VENDA\r\n");
        // The failed sort is reported by the message alone and does not reach the error handler as
        // well.
        EXPECT_TRUE(erros.empty());
    });
    EXPECT_TRUE(d->Open().IsNull());

    // word search over a statement without "WordSearch": the database layer's error, dialog still shown
    d->WordSearch = true;
    NoModal<TF_PesquisaGlobal>([&](TF_PesquisaGlobal&) {});
    EXPECT_TRUE(d->Open().IsNull());
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_NE(erros[0].find("WordSearch"), std::string::npos);
}

TEST_P(Lookups, GlobalSearchTextIsBoundAndMatchesAccentedNames) {
    std::unique_ptr<TF_PesquisaGlobal> d(ui::Create<TF_PesquisaGlobal>(nullptr));
    d->Query->SetSQLText("SELECT ID_EQUIPE_VENDA, DESCRICAO FROM TORVA_VEN.EQUIPE_VENDA WHERE UPPER(DESCRICAO) LIKE "
                         ":WordSearch");
    d->WordSearch = true;
    d->ResultField = 2;
    NoModal<TF_PesquisaGlobal>([&](TF_PesquisaGlobal& f) {
        f.RadioButton1->SetChecked(true);
        // This text is not at the start of "Equipe Exportação", so the match has to look inside
        // the name. The upper-casing of the typed text and the database's UPPER must also agree on
        // ç and ã.
        f.Word_Search->SetText("exportação");
        f.B_Pesquisa->Click();
        EXPECT_EQ(Coluna(f.DBGrid1, 1), (std::vector<std::string>{"Equipe Exportação"}));
        f.Word_Search->SetText("' OR '1'='1");
        f.B_Pesquisa->Click();
        EXPECT_EQ(f.DBGrid1->RowCount(), 0);
        EXPECT_TRUE(erros.empty());
        f.B_OK->Click(); // OK on an empty grid: Null, and empty results
    });
    EXPECT_TRUE(d->Open().IsNull());
    // After OK on an empty grid this gives Null instead of raising, unlike a form where nothing
    // has been accepted yet.
    EXPECT_TRUE(d->GetResults(1).IsNull());
}

// TEST_P bodies run only once their suite is given parameters, which happens here for all the
// tests above. A new TEST_P on Lookups needs no entry of its own.
ERP_PLANT_BACKENDS(Lookups);
