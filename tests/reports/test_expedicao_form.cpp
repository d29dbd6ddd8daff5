// The shipping report form on the demo database, with real events: modes, filters, lookups, the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cctype>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

#include "forms/C_PesquisaGlobal5.h"
#include "forms/U_Preview.h"
#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/report/Render.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "reports/U_RExpedicaoLinhas.h"
#include "reports/U_RExpedicaoV2.h"
#include "tests/common/ServidorCups.h"
#include "tests/platform/ui/KeyScript.h"

using namespace expedicao;

namespace {

// Drives the shipping report form with real mouse and key events on a demo database and checks
// what it shows, which statements it sends and what it prints. The suite shares one database file
// and one session, while each test gets a new form. Modal windows do not wait for a person: a hook
// passes them to Dialogo, which notes what they hold, runs the action a test has set and closes
// them, and message boxes go to a scripted service read through Mensagens. Tests that change the
// shared database, the host's routines or the language undo it themselves.
const char* kDb = "expedicao_form.db";

// Runs on a plain connection of its own, which has none of the host's routines that the session
// gets when it opens. A failure is reported together with the statement, and the test goes on.
void Exec(const std::string& sql) {
    sqlite3* c = nullptr;
    sqlite3_open(kDb, &c);
    char* err = nullptr;
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
    sqlite3_free(err);
    sqlite3_close(c);
}

// Connections of this process open on the test's database: each holds the write-ahead log open.
long ConexoesNoArquivo() {
    long n = 0;
    // Each entry of this Linux directory is a link to an open file, so the links are followed and
    // those ending in the database's "-wal" name are counted. A descriptor can close during the
    // walk; the error_code form then gives an error to skip instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code erro;
        if (std::filesystem::read_symlink(e.path(), erro).filename() == std::string(kDb) + "-wal" && !erro) ++n;
    }
    return n;
}

// The split between static and per-test members matters: rows changed in the database stay for the
// next test, while the form, the scripted messages and the recorded lookups start afresh.
class Form : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::EnsureQApplication();
        // The demo data goes into a new file, so rows added or changed by an earlier run cannot
        // take part.
        std::filesystem::remove(kDb);
        hostdb::DemoOptions opt;
        opt.boxes = 400;
        hostdb::CreateDemoDatabase(kDb, opt);
        // company 3 without a sales parameter row, 4 with a null one, 5 that TORVA may not see
        Exec("INSERT INTO torva_fis__empresa (codigo_empresa, razao_social, sif) VALUES (3,'Charqueada Três',3),"
             "(4,'Entreposto Quatro',4),(5,'Filial Cinco',5);"
             "INSERT INTO torva_ven__parametros VALUES (4,NULL,0),(5,'E',0);"
             "INSERT INTO torva__usuario_empresa VALUES ('TORVA',3),('TORVA',4);");
        // Set before the session opens, because the routines are installed while a connection is
        // being opened and depend on the user named in its parameters.
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database = new db::TDatabase;
        database->SetDatabaseName("Data_Base");
        database->SetParam("SERVER NAME", kDb);
        database->SetParam("USER NAME", "TORVA");
        database->Open();
        // The form takes its default dates from this clock, so the tests can expect 11/12/2026 on
        // whatever day they run.
        ui::SetLocalClock([] { return rtl::EncodeDateTime(2026, 12, 11, 15, 30, 0, 0); });
    }
    static void TearDownTestSuite() {
        delete database;
        db::SetConnectionInitializer({});
        ui::SetLocalClock({});
    }
    // The company is set in the session before the form is created, since the form picks its
    // company when it is made. Doing it for each test also undoes the company 5 that one test
    // leaves in the session.
    void SetUp() override {
        msgs = std::make_unique<ui::ScriptedMessageService>();
        Empresa(1);
        ui::SetModalHook([this](ui::TForm& f) { Dialogo(f); });
        form = CriaRExpedicaoV2();
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The hook holds a pointer to this test object and has to go before the object does. The
        // printer back end is put back as well, because one test replaces it.
        ui::SetModalHook({});
        delete form;
        msgs.reset();
        report::SetPrinterBackend({});
    }

    static void Empresa(int n) {
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        // The session's company lives in a database package and not in a table, so it is set by a
        // call on the session's own connection.
        q.SetSQLText("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:e); END;");
        q.ParamByName("e").SetAsFloat(n);
        q.ExecSQL();
    }

    // What a modal dialog does in a test: the lookup records its statement and answers, the preview closes.
    void Dialogo(ui::TForm& f) {
        if (auto* p = dynamic_cast<TF_PesquisaGlobal5*>(&f)) {
            pesquisas.push_back(p->Query->SQL()[1]);
            colunas.push_back(p->ComboBox1->Text() + " / " + p->ComboBox2->Text());
            // Answering OK without moving the cursor takes the row the dialog stands on; the
            // caller then fills its field from it.
            if (escolha)
                p->SetModalResult(ui::mrOk);
            else
                p->SetModalResult(ui::mrCancel);
            return;
        }
        if (auto* v = dynamic_cast<TF_Preview*>(&f)) {
            previews++;
            paginas = v->Executed();
            // The action runs while the preview is still up, so a test can press the preview's own
            // buttons before it is closed below.
            if (acaoPreview) acaoPreview(*v);
        }
        if (auto* l = dynamic_cast<TF_RExpedicaoLinhas*>(&f)) {
            if (acaoLinhas) acaoLinhas(*l);
            // An action that presses a button of the picker has set a result already. Only a
            // picker that is still open without one is cancelled, so the test cannot hang in it.
            if (f.ModalResult() == ui::mrNone && f.Showing()) f.SetModalResult(ui::mrCancel);
            return;
        }
        f.SetModalResult(ui::mrCancel);
    }

    // Clicks near the left edge, at half the height, where the tick box is drawn; the form reacts
    // as it does to a person, including its click handler.
    void Clica(ui::TCheckBox* cb) { QTest::mouseClick(cb->Widget(), Qt::LeftButton, {}, QPoint(6, cb->Height() / 2)); }
    void Tipo(int i) {
        QTest::mouseClick(form->rgTipoImpressaoNovo->ButtonWidget(i), Qt::LeftButton, {}, QPoint(6, 6));
    }
    // Hands over the texts and empties the list, so each call gives only what was shown since the
    // last one. Tests also call it just to drop messages they do not care about.
    std::vector<std::string> Mensagens() {
        std::vector<std::string> m;
        for (auto& r : msgs->Shown)
            m.push_back(r.Text);
        msgs->Shown.clear();
        return m;
    }

    static db::TDatabase* database;
    std::unique_ptr<ui::ScriptedMessageService> msgs;
    TF_RExpedicaoV2* form = nullptr;
    std::vector<std::string> pesquisas;
    std::vector<std::string> colunas; // the lookup's preselected column and operator
    // False makes a lookup end with Cancel, which must leave the form's fields as they were.
    bool escolha = false;
    int previews = 0;
    bool paginas = false;
    std::function<void(TF_RExpedicaoLinhas&)> acaoLinhas;
    std::function<void(TF_Preview&)> acaoPreview;
};
db::TDatabase* Form::database = nullptr;

std::string Le(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Text without blanks and line breaks: the PDF's text layer breaks lines where it likes.
std::string Compacta(const std::string& s) {
    std::string r;
    // The cast is needed for accented letters: their UTF-8 bytes can be negative as plain char,
    // and isspace is undefined for such values.
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) r += c;
    return r;
}

} // namespace

TEST_F(Form, OpensWithItsDefaultsAndTheCompanysMode) {
    EXPECT_TRUE(form->cbRomaneio->Checked());
    for (auto* cb : {form->cbRegiao, form->cbPedido, form->cbAgente, form->cbCliente, form->cbProduto, form->cbLinhas,
                     form->cbCaixa, form->cbProducao, form->CbEtiqueta, form->cbMovimento, form->cbFaturamento,
                     form->cbUnidadeFabril, form->cbOp})
        EXPECT_FALSE(cb->Checked()) << cb->Name();
    for (auto* d : {form->AdrockDateTimeEdit1, form->AdrockDateTimeEdit4, form->cxDateEtiquetaFinal})
        EXPECT_EQ(d->Date(), rtl::EncodeDate(2026, 12, 11));
    EXPECT_EQ(form->rgTipoImpressaoNovo->ItemIndex(), 0);
    EXPECT_EQ(form->rdgQuebra->ItemIndex(), 0);
    EXPECT_FALSE(form->rdgQuebra->Visible());
    EXPECT_EQ(form->EdtNomeRelatorio->Text(), "Conferência de Expedição - Analítico");
    EXPECT_EQ(form->DBLookupComboBox1->Caption(), "( 01) Frigorífico Vale do Taquari Ltda"); // TO_CHAR(1,'09')
    EXPECT_EQ(form->cbRegiao->Caption(), "Região");
    // The manifest row is the one ticked at the start, so its field is open and white, while the
    // order row's field is closed and has the menu colour.
    EXPECT_TRUE(form->nEdit1->Enabled());
    EXPECT_FALSE(form->nEdit2->Enabled());
    EXPECT_EQ(form->nEdit2->Color(), ui::clMenu);
    EXPECT_EQ(form->nEdit1->Color(), ui::clWindow);

    // the mode per sales-parameter row: "E", none, null
    struct Caso {
        int empresa;
        const char* caption;
    } casos[] = {{2, "Equipe"}, {3, "Região"}, {4, "Equipe"}, {1, "Região"}};
    // A company without a parameter row counts as region mode, but one whose row holds null counts
    // as team mode. Company 1 stands last, which leaves the form in the mode of the company it
    // shows.
    for (auto c : casos) {
        form->CarregaFiltroDigitacaoPedido(c.empresa);
        EXPECT_EQ(form->cbRegiao->Caption(), c.caption) << c.empresa;
    }
}

TEST_F(Form, RowsStandAndTabInTheOrderOfTheFilters) {
    // every row ticked, so that each value control takes the focus; the production order locks the type group
    for (const char* cb : {"cbRegiao", "cbPedido", "cbAgente", "cbCliente", "cbProduto", "cbLinhas", "cbCaixa", "cbOp",
                           "cbProducao", "CbEtiqueta", "cbMovimento", "cbFaturamento", "cbUnidadeFabril"})
        Clica(form->Find<ui::TCheckBox>(cb));
    // Starts at the company picker and pairs each tick box with its value fields. The manifest row
    // is left out of the clicks above because it starts ticked and a click would close its field.
    const std::vector<std::string> esperado = {
        "DBLookupComboBox1",   "cbRegiao",      "nEdit6",
        "cbRomaneio",          "nEdit1",        "cbPedido",
        "nEdit2",              "cbAgente",      "nEdit5",
        "cbCliente",           "nEdit4",        "cbProduto",
        "nEdit3",              "cbLinhas",      "sEdit1",
        "cbCaixa",             "sEdit4",        "cbOp",
        "nEdit7",              "cbProducao",    "AdrockDateTimeEdit1",
        "AdrockDateTimeEdit2", "CbEtiqueta",    "cxDateEtiquetaInicial",
        "cxDateEtiquetaFinal", "cbMovimento",   "AdrockDateTimeEdit3",
        "AdrockDateTimeEdit4", "cbFaturamento", "AdrockDateTimeEdit5",
        "AdrockDateTimeEdit6", "cbUnidadeFabril", "sEdit2",
        "CheckBox1",           "cbCodRastreabilidade"};
    form->DBLookupComboBox1->SetFocus();
    std::vector<std::string> visitados;
    for (size_t i = 0; i < esperado.size(); ++i) {
        // The name is noted before Tab is sent, so the list begins with the control that was
        // focused by hand; a lost focus shows up as "(nenhum)" instead of crashing the test.
        visitados.push_back(form->ActiveControl() ? form->ActiveControl()->Name() : "(nenhum)");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visitados, esperado);
    // on screen the rows stand top to bottom in the same order, "Ordem de Produção" right under "No. Caixa"
    int topo = -1;
    for (const char* cb : {"cbRegiao", "cbRomaneio", "cbPedido", "cbAgente", "cbCliente", "cbProduto", "cbLinhas",
                           "cbCaixa", "cbOp", "cbProducao", "CbEtiqueta", "cbMovimento", "cbFaturamento",
                           "cbUnidadeFabril"}) {
        auto* c = form->Find<ui::TCheckBox>(cb);
        // Each box has to stand lower than the one before it, which checks the order without
        // fixing pixel positions; -1 lets the first one pass.
        EXPECT_GT(c->Top(), topo) << cb;
        EXPECT_EQ(form->Find<ui::TWinControl>(cb == std::string("cbOp") ? "nEdit7" : cb)->Top() / 24,
                  c->Top() / 24)
            << cb;
        topo = c->Top();
    }
}

TEST_F(Form, TheWindowKeepsItsOwnCaptionInEveryLanguage) {
    auto* dm = new ui::TDataModule(nullptr);
    dm->SetName("DataModule_Library");
    auto* dispatcher = new ui::TsiLangDispatcher(dm);
    dispatcher->SetName("siLangDispatcher_Main");
    // a form created while the host's language is English, then switched back and forth
    dispatcher->SetActiveLanguage(3);
    // The form from SetUp goes first; the new one takes its place in the member and is the one
    // TearDown deletes.
    delete form;
    form = CriaRExpedicaoV2();
    form->Show();
    QApplication::processEvents();
    // Starts with the language already active and comes back to it later, so both setting it again
    // and returning to it are covered.
    for (int idioma : {3, 1, 2, 3, 1}) {
        dispatcher->SetActiveLanguage(idioma);
        EXPECT_EQ(form->Widget()->windowTitle(), QString("Relatório de Expedição")) << idioma;
    }
    dispatcher->SetActiveLanguage(3);
    EXPECT_EQ(form->B_Sair->Caption(), "E&xit") << "the base form's own texts still follow the language";
    // The dispatcher belongs to the data module and goes with it, which ends the language change
    // before the next test.
    ui::Free(dm);
}

TEST_F(Form, ACompanyTheUserMayNotSeeFallsBackToTheFirstPermittedOne) {
    // The company is chosen while the form is created, so the form from SetUp has to make way for
    // one created under company 5.
    delete form;
    Empresa(5);
    form = CriaRExpedicaoV2();
    form->Show();
    // the first company of the list, and its mode (company 5 itself would be team mode)
    EXPECT_EQ(form->DBLookupComboBox1->Caption(), "( 01) Frigorífico Vale do Taquari Ltda");
    EXPECT_EQ(form->CodigoEmpresa(), 1);
    // Company 5 has 'E' in its parameter row, so an "R" here proves that the mode was loaded for
    // the company chosen in its place. Both the report's state and the lookup's state must name
    // that company too.
    EXPECT_EQ(form->Filtro_Digitacao_Pedido, "R");
    EXPECT_EQ(form->LeEstado().empresa, 1);
    EXPECT_EQ(form->LeLookup().empresa, 1);
}

TEST_F(Form, ChoosingACompanyInThePickerLoadsItsMode) {
    // the list is ordered by the composed name: ( 01), ( 02), ( 03) without a parameter row, ( 04) with a null one
    struct Passo {
        double empresa;
        const char* caption;
    } passos[] = {{2, "Equipe"}, {3, "Região"}, {4, "Equipe"}};
    // The picker starts on company 1, so each Down moves one company further in the list, and Home
    // comes back to the first.
    form->DBLookupComboBox1->SetFocus();
    for (auto p : passos) {
        QTest::keyClick(form->DBLookupComboBox1->Widget(), Qt::Key_Down);
        EXPECT_EQ(form->CodigoEmpresa(), p.empresa);
        // Caption, report company and lookup company are checked after the key alone: moving
        // through the list loads the mode without a separate confirmation.
        EXPECT_EQ(form->cbRegiao->Caption(), p.caption) << p.empresa;
        EXPECT_EQ(form->LeLookup().empresa, p.empresa);
    }
    QTest::keyClick(form->DBLookupComboBox1->Widget(), Qt::Key_Home);
    EXPECT_EQ(form->CodigoEmpresa(), 1);
    EXPECT_EQ(form->Filtro_Digitacao_Pedido, "R");
}

TEST_F(Form, UntickingClearsTheRowAndTheTypeRules) {
    // Three kinds of row are filled, a number with its label, a text and a date, because unticking
    // treats them differently: number, label and text are cleared, while the date is only locked.
    Clica(form->cbPedido);
    ASSERT_TRUE(form->nEdit2->Enabled());
    form->nEdit2->SetValue(5);
    form->Label2->SetCaption("Sul");
    Clica(form->cbLinhas);
    form->sEdit1->SetText("1,2");
    Clica(form->cbProducao);
    form->AdrockDateTimeEdit1->SetDate(rtl::EncodeDate(2026, 1, 2));
    for (auto* cb : {form->cbPedido, form->cbLinhas, form->cbProducao})
        Clica(cb);
    EXPECT_EQ(form->nEdit2->Value(), 0);
    EXPECT_EQ(form->Label2->Caption(), "");
    EXPECT_EQ(form->sEdit1->Text(), "");
    EXPECT_FALSE(form->AdrockDateTimeEdit1->Enabled());
    // Ticking the rows again shows that the number was really cleared and not just hidden, and
    // that the date typed before is still there.
    for (auto* cb : {form->cbPedido, form->cbLinhas, form->cbProducao})
        Clica(cb);
    EXPECT_EQ(form->nEdit2->Value(), 0);
    EXPECT_EQ(form->AdrockDateTimeEdit1->Date(), rtl::EncodeDate(2026, 1, 2)); // dates are kept

    // synthetic: the box filter goes, the break group shows, the name follows; back restores the panel
    const int altura = form->pnlBottom->Height();
    Clica(form->cbCaixa);
    form->sEdit4->SetText("ABC");
    // A title typed by hand does not survive a change of type: it is replaced by the default name
    // of the type chosen.
    form->EdtNomeRelatorio->SetText("Meu título");
    Tipo(1);
    EXPECT_FALSE(form->cbCaixa->Checked());
    EXPECT_EQ(form->sEdit4->Text(), "");
    EXPECT_TRUE(form->rdgQuebra->Visible());
    EXPECT_EQ(form->EdtNomeRelatorio->Text(), "Conferência de Expedição - Sintético");
    EXPECT_EQ(form->pnlBottom->Height(), altura - form->rdgQuebra->Height());
    Tipo(0);
    EXPECT_EQ(form->pnlBottom->Height(), altura);
    EXPECT_EQ(form->EdtNomeRelatorio->Text(), "Conferência de Expedição - Analítico");

    // production order: analytic, locked; unticked: unlocked, still analytic
    Tipo(1);
    Clica(form->cbOp);
    EXPECT_EQ(form->rgTipoImpressaoNovo->ItemIndex(), 0);
    EXPECT_FALSE(form->rgTipoImpressaoNovo->Enabled());
    EXPECT_FALSE(form->rdgQuebra->Visible());
    Clica(form->cbOp);
    EXPECT_TRUE(form->rgTipoImpressaoNovo->Enabled());
    EXPECT_EQ(form->rgTipoImpressaoNovo->ItemIndex(), 0);
}

TEST_F(Form, TemplateAndLayoutPerTypeModeAndTraceability) {
    // The template depends on type, mode and traceability together. The analytic type has one
    // template per mode, and the first case ticks traceability to show that this does not change
    // it; the synthetic type has a second template for each mode.
    struct Caso {
        int tipo;
        const char* modo;
        bool rast;
        Template t;
        bool sintetico;
    } casos[] = {{0, "R", true, Template::Analitico, false},       {0, "E", false, Template::AnaliticoEquipe, false},
                 {1, "R", false, Template::Sintetico, true},       {1, "R", true, Template::SinteticoRast, true},
                 {1, "E", false, Template::SinteticoEquipe, true}, {1, "E", true, Template::SinteticoEquipeRast, true}};
    for (auto c : casos) {
        // The mode is set directly, as no control offers it by itself, and the type's click
        // handler is then called by hand, since it is what picks the template text and the report.
        form->Filtro_Digitacao_Pedido = c.modo;
        form->cbCodRastreabilidade->SetChecked(c.rast);
        form->rgTipoImpressaoNovo->SetItemIndex(c.tipo);
        form->rgTipoImpressaoNovoClick(form->rgTipoImpressaoNovo);
        EXPECT_EQ(form->TextoSQL, TemplateText(c.t)) << TemplateName(c.t);
        EXPECT_EQ(form->Report, c.sintetico ? form->ppSintetico() : form->ppAnalitico());
    }
}

TEST_F(Form, LookupButtonsSendTheListOfTheModeAndFillTheField) {
    // region mode, company 1: the manifest list
    QTest::mouseClick(form->B_Romaneio->Widget(), Qt::LeftButton);
    ASSERT_EQ(pesquisas.size(), 1u);
    // The expected text is built from the form's own lookup state, so this checks that the button
    // passes that state on; the exact wording of the lists has its own test.
    EXPECT_EQ(pesquisas[0], ListaLookup(Lookup::Romaneio, form->LeLookup()).sql);
    EXPECT_NE(pesquisas[0].find("AND ROM.CODIGO_EMPRESA = 1 AND (((FU.VISUALIZAR_REGIOES = 0)"), std::string::npos);
    EXPECT_EQ(form->nEdit1->Value(), 0); // cancelled: nothing changes

    // F3 in the order field, with Ctrl held, opens the order list; a chosen row fills the field and its label
    Clica(form->cbPedido);
    escolha = true;
    form->nEdit2->SetFocus();
    QTest::keyClick(form->nEdit2->Widget(), Qt::Key_F3, Qt::ControlModifier);
    ASSERT_EQ(pesquisas.size(), 2u);
    EXPECT_NE(pesquisas[1].find("PED.SEQUENCIAL_PEDIDO \"Pedido\""), std::string::npos);
    // The chosen row is whatever the demo data puts first, so only a code above zero and a label
    // that is no longer empty can be expected.
    EXPECT_GT(form->nEdit2->Value(), 0);
    EXPECT_FALSE(form->Label2->Caption().empty()); // the order's region name

    // team mode (company 2): team rights, no employee-row block
    form->DBLookupComboBox1->SetKeyValue(2.0);
    form->DBLookupComboBox1CloseUp(form->DBLookupComboBox1);
    EXPECT_EQ(form->cbRegiao->Caption(), "Equipe");
    escolha = false;
    for (auto* b : {form->B_Romaneio, form->B_Pedido, form->B_Produto, form->B_Cliente, form->B_Agente})
        b->Click(); // buttons of unticked rows still answer a click from code
    // The two lookups above plus the five buttons of the loop make seven; entries 2 to 6 are the
    // ones of team mode.
    ASSERT_EQ(pesquisas.size(), 7u);
    for (std::size_t i = 2; i < 7; ++i) {
        EXPECT_NE(pesquisas[i].find("CODIGO_EMPRESA = 2 AND EXISTS"), std::string::npos) << pesquisas[i];
        EXPECT_EQ(pesquisas[i].find("FU.VISUALIZAR_REGIOES"), std::string::npos);
        EXPECT_NE(pesquisas[i].find("EQUIPE_VENDA_USUARIO EU"), std::string::npos);
    }
    form->B_Regiao->Click();
    EXPECT_EQ(pesquisas.back(), "select /*PRG #6134*/ e.id_equipe_venda \"Código\", e.Descricao \"Descricao\" from "
                                "torva_ven.equipe_venda e, torva_ven.equipe_venda_usuario eu where e.id_equipe_venda "
                                "= eu.id_equipe_venda and eu.username = user");
    form->b_Op->Click();
    EXPECT_EQ(pesquisas.back(), "SELECT /*PRG #7852*/ T.ID_TABELA_PCP \"Número\", T.DESCRICAO \"Descrição\" FROM "
                                "TORVA_PCP.TABELA_PCP T where T.codigo_empresa = 2");
}

// The exact list each button sends in each mode, as the statement log sees it run, with the dialog's
// preselected column and operator. Codes are pasted as whole numbers.
TEST_F(Form, EachButtonSendsTheListOfItsModeExactly) {
    // The expected statements are put together from the pieces the lists share, in the order in
    // which they are pasted, so a changed blank or a swapped condition fails the test.
    const std::string fu = "(SELECT VISUALIZAR_REGIOES FROM TORVA_RH.FUNCIONARIO WHERE USERNAME = USER) FU";
    // The right to see regions for one table alias: a user whose flag is 0 needs a row for the
    // region in the user's region table, and a user whose flag is 1 passes without one.
    auto regioes = [](const std::string& x) {
        return " AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1 FROM TORVA_FIN.REGIAO_USUARIO RU WHERE "
               "RU.SEQUENCIAL_REGIAO_VENDA = " +
               x + ".SEQUENCIAL_REGIAO_VENDA AND RU.USUARIO = USER)) OR (FU.VISUALIZAR_REGIOES = 1))";
    };
    const std::string equipes = " AND EXISTS (SELECT 1 FROM TORVA_VEN.EQUIPE_VENDA_USUARIO EU WHERE "
                                "EU.ID_EQUIPE_VENDA = PED.ID_EQUIPE_VENDA AND EU.USERNAME = USER)";
    // A code of 0 means no filter. With 12 the condition reads column = 12; with 0 DECODE gives
    // the column back and the condition compares it with itself, which holds for rows that have a
    // value and drops those where the column is null.
    auto decode = [](const std::string& col, const char* n) {
        return " AND " + col + " = DECODE(" + n + ",0," + col + "," + n + ")";
    };
    const std::string romaneio = decode("PED.SEQUENCIAL_ROMANEIO", "12");
    const std::string pedido = decode("PED.SEQUENCIAL_PEDIDO", "7");
    const std::string agente = decode("PED.CODIGO_REPRESENTANTE", "4");
    const std::string produto = "SELECT /*PRG# 344*/ DISTINCT PRD.CODIGO_PRODUTO \"Produto\", PRD.DESCRICAO "
                                "\"Descrição\", PED.SEQUENCIAL_PEDIDO \"Pedido\" FROM TORVA_VEN.PEDIDO PED, "
                                "TORVA_VEN.ITEM_PEDIDO IPE, TORVA_VEN.ITEM_PEDIDO_LOTE IPL, TORVA_VEN.PRODUTO PRD";
    const std::string produtoWhere = " WHERE PED.SEQUENCIAL_PEDIDO = IPE.SEQUENCIAL_PEDIDO AND "
                                     "IPE.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO AND "
                                     "IPL.SEQUENCIAL_PRODUTO = PRD.SEQUENCIAL_PRODUTO" +
                                     romaneio + pedido;
    const std::string cliente = "SELECT /*PRG# 344*/ DISTINCT CLI.CODIGO_CLIENTE \"Código\", CLI.RAZAO_SOCIAL "
                                "\"Cliente\", PED.SEQUENCIAL_ROMANEIO \"Romaneio\", PED.SEQUENCIAL_PEDIDO \"Pedido\", "
                                "ped.codigo_representante \"Agente\" FROM TORVA_VEN.PEDIDO PED, TORVA_FIN.CLIENTE CLI, "
                                "torva_fin.representante rep";
    const std::string clienteWhere = " WHERE PED.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE AND ped.codigo_representante = "
                                     "rep.codigo_representante";
    const std::string agenteSel = "SELECT /*PRG# 344*/ DISTINCT PED.CODIGO_REPRESENTANTE \"Agente\", REP.razao_social "
                                  "\"Descrição\", PED.SEQUENCIAL_ROMANEIO \"Romaneio\", PED.SEQUENCIAL_PEDIDO "
                                  "\"Pedido\" FROM TORVA_VEN.PEDIDO PED, TORVA_FIN.REPRESENTANTE REP";
    const std::string agenteWhere = " WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE";

    // One button, the list it must send and the column and operator the dialog must open with,
    // joined by " / " as Dialogo records them.
    struct Caso {
        ui::TSpeedButton* botao;
        std::string sql;
        const char* colunas; // preselected column / operator
    };
    const std::string regiao = decode("PED.SEQUENCIAL_REGIAO_VENDA", "2");
    // Each list takes only some of the codes typed: the manifest list takes the region, the order
    // list manifest and region, the product list manifest and order, and the client list all four.
    // A code that leaked into another list would change its text.
    const std::vector<Caso> modoRegiao{
        {form->B_Romaneio,
         "SELECT /*PRG# 344*/ ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", TRUNC(ROM.DATA) \"Data\", REG.NOME \"Região "
         "Venda\" "
         "FROM TORVA_VEN.ROMANEIO ROM, TORVA_FIN.REGIAO_VENDA REG, " +
             fu + " WHERE ROM.SEQUENCIAL_REGIAO_VENDA = REG.SEQUENCIAL_REGIAO_VENDA" +
             decode("ROM.SEQUENCIAL_REGIAO_VENDA", "2") +
             " AND ROM.PLACA_VEICULO IS NOT NULL AND ROM.NUMERO_LACRE IS NOT NULL AND ROM.CODIGO_EMPRESA = 1" +
             regioes("ROM") + " ORDER BY ROM.SEQUENCIAL_ROMANEIO DESC",
         "Região Venda / Iniciado"},
        {form->B_Pedido,
         "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO \"Pedido\", ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", REG.NOME "
         "\"Região Venda\" FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_FIN.REGIAO_VENDA REG, " +
             fu +
             " WHERE ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO AND PED.SEQUENCIAL_REGIAO_VENDA = "
             "REG.SEQUENCIAL_REGIAO_VENDA" +
             romaneio + regiao + " AND PED.CODIGO_EMPRESA = 1" + regioes("PED") +
             " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Região Venda / Iniciado"},
        {form->B_Produto,
         produto + ", " + fu + produtoWhere + " AND PED.CODIGO_EMPRESA = 1" + regioes("PED") +
             " ORDER BY PED.SEQUENCIAL_PEDIDO, PRD.CODIGO_PRODUTO",
         "Descrição / Iniciado"},
        {form->B_Cliente,
         cliente + ", " + fu + clienteWhere + regiao + romaneio + pedido + agente + " AND PED.CODIGO_EMPRESA = 1" +
             regioes("PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Cliente / Contendo"},
        {form->B_Agente,
         agenteSel + ", " + fu + agenteWhere + regiao + romaneio + pedido + " AND PED.CODIGO_EMPRESA = 1" +
             regioes("PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Descrição / Contendo"},
        {form->B_Regiao, // TORVA sees every region
         "SELECT /*PRG #6134*/ SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Nome\" FROM TORVA_FIN.REGIAO_VENDA",
         "Nome / Finalizado"},
        {form->b_Op,
         "SELECT /*PRG #7852*/ T.ID_TABELA_PCP \"Número\", T.DESCRICAO \"Descrição\" FROM TORVA_PCP.TABELA_PCP T "
         "where T.codigo_empresa = 1",
         "Descrição / Contendo"},
    };
    const std::string equipe = decode("PED.ID_EQUIPE_VENDA", "2");
    // In team mode the team code stands where the region code stood, the employee block is gone,
    // and the right is an EXISTS on the order's team. The manifest list therefore has to join the
    // orders, and DISTINCT keeps a manifest with several orders to one row.
    const std::vector<Caso> modoEquipe{
        {form->B_Romaneio,
         "SELECT /*PRG# 344*/ DISTINCT ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", TRUNC(ROM.DATA) \"Data\", E.DESCRICAO "
         "\"Equipe Venda\" FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_VEN.EQUIPE_VENDA E WHERE "
         "ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO AND PED.ID_EQUIPE_VENDA = E.ID_EQUIPE_VENDA" +
             equipe + " AND ROM.PLACA_VEICULO IS NOT NULL AND ROM.NUMERO_LACRE IS NOT NULL AND ROM.CODIGO_EMPRESA = 2" +
             equipes + " ORDER BY ROM.SEQUENCIAL_ROMANEIO DESC",
         "Equipe Venda / Iniciado"},
        {form->B_Pedido,
         "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO \"Pedido\", ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", E.DESCRICAO "
         "\"Equipe Venda\" FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_VEN.EQUIPE_VENDA E WHERE "
         "ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO AND PED.ID_EQUIPE_VENDA = E.ID_EQUIPE_VENDA" +
             romaneio + equipe + " AND PED.CODIGO_EMPRESA = 2" + equipes + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Equipe Venda / Iniciado"},
        {form->B_Produto,
         produto + produtoWhere + " AND PED.CODIGO_EMPRESA = 2" + equipes +
             " ORDER BY PED.SEQUENCIAL_PEDIDO, PRD.CODIGO_PRODUTO",
         "Descrição / Iniciado"},
        {form->B_Cliente,
         cliente + clienteWhere + equipe + romaneio + pedido + agente + " AND PED.CODIGO_EMPRESA = 2" + equipes +
             " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Cliente / Contendo"},
        {form->B_Agente,
         agenteSel + agenteWhere + equipe + romaneio + pedido + " AND PED.CODIGO_EMPRESA = 2" + equipes +
             " ORDER BY PED.SEQUENCIAL_PEDIDO DESC",
         "Descrição / Contendo"},
        {form->B_Regiao,
         "select /*PRG #6134*/ e.id_equipe_venda \"Código\", e.Descricao \"Descricao\" from torva_ven.equipe_venda e, "
         "torva_ven.equipe_venda_usuario eu where e.id_equipe_venda = eu.id_equipe_venda and eu.username = user",
         "Descricao / Finalizado"},
        {form->b_Op,
         "SELECT /*PRG #7852*/ T.ID_TABELA_PCP \"Número\", T.DESCRICAO \"Descrição\" FROM TORVA_PCP.TABELA_PCP T "
         "where T.codigo_empresa = 2",
         "Descrição / Contendo"},
    };

    // codes typed by the user into the ticked rows
    for (auto* cb : {form->cbRegiao, form->cbPedido, form->cbAgente, form->cbCliente, form->cbProduto, form->cbOp})
        Clica(cb);
    // Selecting the old content first makes the keys replace it; the block below runs once per
    // mode and would otherwise add digits to the codes already there.
    auto digita = [](controls::TNumEdit* e, const char* texto) {
        e->SetFocus();
        e->SelectAll();
        QTest::keyClicks(e->Widget(), texto);
    };
    auto roda = [&](const std::vector<Caso>& casos, const char* modo) {
        digita(form->nEdit6, "2");
        digita(form->nEdit1, "12");
        digita(form->nEdit2, "7");
        digita(form->nEdit5, "4");
        for (const auto& c : casos) {
            // A new log for each button, started just before the click, so a statement from the
            // button before cannot be counted again.
            db::StatementLog log;
            log.start();
            colunas.clear();
            QTest::mouseClick(c.botao->Widget(), Qt::LeftButton);
            log.stop();
            // What reaches the database is the list inside the dialog's frame, whose two closing
            // comments stand where the dialog's own conditions and sort order would go.
            const std::string esperado =
                "SELECT * FROM (\n" + c.sql + "\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */";
            int vezes = 0;
            for (const auto& e : log.entries())
                vezes += rtl::StringReplace(rtl::TrimRight(e.sql), "\r\n", "\n", true) == esperado;
            EXPECT_EQ(vezes, 1) << modo << " " << c.botao->Name() << "\n"
                                << (log.entries().empty() ? std::string("(nothing ran)") : log.entries().back().sql);
            ASSERT_EQ(colunas.size(), 1u) << c.botao->Name();
            EXPECT_EQ(colunas[0], c.colunas) << modo << " " << c.botao->Name();
        }
    };
    roda(modoRegiao, "region");

    // a user who sees only his own regions gets the regions listed for him
    auto visualiza = [](int v) {
        db::TQuery u;
        u.SetDatabaseName("Data_Base");
        u.SetSQLText("UPDATE TORVA_RH.FUNCIONARIO SET VISUALIZAR_REGIOES = " + std::to_string(v) +
                     " WHERE USERNAME = 'TORVA'");
        u.ExecSQL();
    };
    visualiza(0);
    // The form keeps the rights it has read, so the query has to be closed and opened to see the
    // flag at 0.
    form->Q_Permissao->Close();
    form->Q_Permissao->Open();
    colunas.clear();
    form->B_Regiao->Click();
    // The flag goes back before the checks. The form still holds the 0 it has read, which does not
    // matter for the rest of the test, as the lists of team mode do not use it.
    visualiza(1);
    EXPECT_EQ(pesquisas.back(), "select /*PRG #6134*/ rv.sequencial_regiao_venda \"Código\", rv.nome \"Descricao\" "
                                "from torva_fin.regiao_venda rv, torva_fin.regiao_usuario ru where "
                                "rv.sequencial_regiao_venda = ru.sequencial_regiao_venda and ru.usuario = user");
    EXPECT_EQ(colunas, std::vector<std::string>{"Descricao / Finalizado"});

    form->DBLookupComboBox1->SetKeyValue(2.0);
    form->DBLookupComboBox1CloseUp(form->DBLookupComboBox1);
    // The same codes are typed again for company 2, and the same buttons must now send the other
    // set of lists.
    roda(modoEquipe, "team");
}

TEST_F(Form, F3InEachCodeFieldOpensItsList) {
    for (auto* cb : {form->cbRegiao, form->cbPedido, form->cbAgente, form->cbCliente, form->cbProduto, form->cbOp})
        Clica(cb);
    // The keys held with F3 vary from row to row, because the lookup has to open whichever of
    // Shift, Ctrl or Alt is down.
    struct Caso {
        ui::TWinControl* campo;
        Qt::KeyboardModifiers shift;
        const char* inicio; // start of the list the key opens
    } casos[] = {
        {form->nEdit6, Qt::NoModifier, "SELECT /*PRG #6134*/ SEQUENCIAL_REGIAO_VENDA"},
        {form->nEdit1, Qt::ShiftModifier, "SELECT /*PRG# 344*/ ROM.SEQUENCIAL_ROMANEIO"},
        {form->nEdit2, Qt::ControlModifier, "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO"},
        {form->nEdit5, Qt::AltModifier, "SELECT /*PRG# 344*/ DISTINCT PED.CODIGO_REPRESENTANTE"},
        {form->nEdit4, Qt::NoModifier, "SELECT /*PRG# 344*/ DISTINCT CLI.CODIGO_CLIENTE"},
        {form->nEdit3, Qt::NoModifier, "SELECT /*PRG# 344*/ DISTINCT PRD.CODIGO_PRODUTO"},
        {form->nEdit7, Qt::ShiftModifier | Qt::ControlModifier, "SELECT /*PRG #7852*/ T.ID_TABELA_PCP"},
    };
    for (const auto& c : casos) {
        c.campo->SetFocus();
        pesquisas.clear();
        QTest::keyClick(c.campo->Widget(), Qt::Key_F3, c.shift);
        ASSERT_EQ(pesquisas.size(), 1u) << c.campo->Name();
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the list begins with the given text.
        EXPECT_EQ(pesquisas[0].rfind(c.inicio, 0), 0u) << pesquisas[0];
        // Another function key in the same field must not open a list, so the count stays at one.
        QTest::keyClick(c.campo->Widget(), Qt::Key_F2);
        EXPECT_EQ(pesquisas.size(), 1u);
    }
}

TEST_F(Form, DescriptionLabels) {
    // The exit handlers are called directly and with no sender, so the labels are checked without
    // moving the focus. An empty region gives "<Todas>", while an empty production order gives a
    // single blank.
    form->nEdit6Exit(nullptr);
    EXPECT_EQ(form->Label10->Caption(), "<Todas>");
    form->nEdit7Exit(nullptr);
    EXPECT_EQ(form->Label12->Caption(), " ");
    form->nEdit6->SetValue(1);
    form->nEdit6Exit(nullptr);
    EXPECT_EQ(form->Label10->Caption(), "Sul");
    Clica(form->cbRomaneio);
    // A code that matches no manifest empties the label instead of leaving the text of an earlier
    // one.
    form->nEdit1->SetValue(999999);
    form->nEdit1Exit(nullptr);
    EXPECT_EQ(form->Label1->Caption(), "");

    // a manifest shows its plate and date, written out as DD/MM/YYYY
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("SELECT SEQUENCIAL_ROMANEIO, PLACA_VEICULO, TO_CHAR(DATA,'DD/MM/YYYY'), SEQUENCIAL_REGIAO_VENDA FROM "
                 "TORVA_VEN.ROMANEIO WHERE CODIGO_EMPRESA = 1 AND PLACA_VEICULO IS NOT NULL ORDER BY 1");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    // The region is filled with the manifest's own before the manifest is described, because the
    // description is looked up within the region entered.
    form->nEdit6->SetValue(q.Fields(3)->AsFloat());
    form->nEdit1->SetValue(q.Fields(0)->AsFloat());
    form->nEdit1Exit(nullptr);
    EXPECT_EQ(form->Label1->Caption(), q.Fields(1)->AsString() + " - " + q.Fields(2)->AsString());
    // with another region filled the manifest is not described
    form->nEdit6->SetValue(q.Fields(3)->AsFloat() == 5 ? 4 : 5);
    form->nEdit1Exit(nullptr);
    EXPECT_EQ(form->Label1->Caption(), "");
}

TEST_F(Form, RunChecksMessagesAndFocus) {
    // The manifest row is ticked when the form opens, so one click leaves no filter at all.
    Clica(form->cbRomaneio); // nothing ticked
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgSemOpcao});
    EXPECT_TRUE(form->cbRomaneio->Focused());

    Clica(form->cbLinhas);
    // The line field takes a comma-separated list of codes. Other text is refused with a message
    // and the focus returns to the field, before the preview opens.
    form->sEdit1->SetText("1) OR (1=1");
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgLinhas});
    EXPECT_TRUE(form->sEdit1->Focused());

    // This list is well formed but matches no line, so the run goes as far as the database and
    // only then reports that there is nothing to print. The count of one below also shows that the
    // two refused clicks opened no preview.
    form->sEdit1->SetText("9999");
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgNadaImprimir});
    // the preview opened at the click to read the statement, and closed again with nothing to show
    EXPECT_EQ(previews, 1);
    previews = 0;

    Clica(form->cbLinhas);
    // The production order is ticked but its number is still 0, which the form refuses before it
    // prints.
    Clica(form->cbOp);
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgOrdemProducao});
    EXPECT_TRUE(form->cbOp->Focused());

    Clica(form->cbOp);
    Clica(form->CbEtiqueta);
    // The end of the range is still the default 11/12/2026, so a start of 12/12 is one day too
    // late and the range is refused.
    form->cxDateEtiquetaInicial->SetDate(rtl::EncodeDate(2026, 12, 12));
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgDataProducao});
    EXPECT_TRUE(form->cxDateEtiquetaInicial->Focused());

    // A date refused as the button is clicked stops the run: the field keeps the focus and the text typed, selected,
    // and the value it held; corrected, the next click runs.
    form->cxDateEtiquetaInicial->SetDate(rtl::EncodeDate(2026, 1, 1));
    for (ui::TSpeedButton* botao : {form->B_Visualiza, form->B_Imprime})
        for (const char* digitado : {"31022026", "01060626"}) {
            auto* line = static_cast<QLineEdit*>(form->cxDateEtiquetaInicial->Widget());
            // On the second and later rounds the field still holds refused text and complains
            // again as it is left, so the messages are dropped before the click that counts.
            form->DBLookupComboBox1->SetFocus(); // the text refused before is refused again as the field is left
            Mensagens();
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(10, line->height() / 2));
            uitest::PlayKeys(digitado);
            const std::string texto = form->cxDateEtiquetaInicial->Text();
            QTest::mouseClick(botao->Widget(), Qt::LeftButton);
            const auto m = Mensagens();
            // One message and no more: the button must not add one of its own after the field has
            // refused its text.
            ASSERT_EQ(m.size(), 1u) << digitado;
            EXPECT_NE(m[0].find("O valor anterior (01/01/2026) foi mantido."), std::string::npos) << m[0];
            EXPECT_EQ(previews, 0);
            EXPECT_TRUE(form->cxDateEtiquetaInicial->Focused()) << digitado;
            EXPECT_EQ(line->selectedText().toStdString(), texto) << digitado;
            EXPECT_EQ(form->cxDateEtiquetaInicial->Date(), rtl::EncodeDate(2026, 1, 1));
        }
    // The refused text is still selected, so these keys replace it without anything having to be
    // cleared first.
    uitest::PlayKeys("01122026");
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgNadaImprimir}); // the run went on
    EXPECT_EQ(form->cxDateEtiquetaInicial->Date(), rtl::EncodeDate(2026, 12, 1));
}

// The date filters take exactly the date typed, whatever the click hit: every character cell, the empty part right
// of the text, the calendar button (closed again with Esc); the click entering the field, a second click into it,
// or a click into a field entered already by Tab. The value is taken when the field is left, with one OnChange; a
// text that is no date, or a year more than 100 years off, is refused with a message naming the value the field
// held on entry, and that value stays. Every date field of the form, both ends of each range.
TEST_F(Form, DateFiltersTakeTheDateTypedFromAnyClick) {
    Clica(form->cbProducao);
    Clica(form->CbEtiqueta);
    Clica(form->cbMovimento);
    Clica(form->cbFaturamento);
    // Gives the paste case below a known text; the clipboard belongs to the whole desktop session
    // and not to this form.
    QGuiApplication::clipboard()->setText("25/12/2025");
    int ano, mes, dia;
    // A day and month typed without a year take the current one, which is read from the same fixed
    // clock as the form's.
    rtl::DecodeDate(ui::LocalNow(), ano, mes, dia);
    // The value -1 only marks a refusal in the tables below, where no case expects it as a date;
    // such a field must still hold its entry value.
    const rtl::TDateTime d2000 = rtl::EncodeDate(2000, 1, 1), refused = -1, junho = rtl::EncodeDate(2026, 6, 1);
    // One text to type, with the result for a date field and for a date-time field. In inYear, 0
    // means that the caret's place makes no difference; any other value replaces the expected
    // result when the click left the caret in the year.
    struct Typed {
        const char* keys;
        rtl::TDateTime date, dateTime; // what a date field and a date-time field hold afterwards (refused: the entry)
        bool anyCaret;                 // the same wherever the caret stands (not only after the entering click)
        rtl::TDateTime inYear = 0;     // where a click left the caret in the year: what the field holds then
    };
    const Typed typed[] = {
        {"01012000", d2000, d2000, true},
        {"01/01/2000", d2000, d2000, true},
        {"010120000830", d2000, rtl::EncodeDateTime(2000, 1, 1, 8, 30, 0), true},
        {"01012000083015", d2000, rtl::EncodeDateTime(2000, 1, 1, 8, 30, 15), true},
        {"{Ctrl+A}01012000", d2000, d2000, true},
        {"{Ctrl+V}", rtl::EncodeDate(2025, 12, 25), rtl::EncodeDate(2025, 12, 25), true},
        {"{Back}01012000", d2000, d2000, true},
        {"010100", d2000, d2000, true},
        {"010626", junho, junho, true},
        {"01/06/26", junho, junho, true},
        {"{Kp:010626}", junho, junho, true},
        {"{Kp:01062026}", junho, junho, true},
        {"0106", rtl::EncodeDate(ano, 6, 1), rtl::EncodeDate(ano, 6, 1), true, refused}, // in the year: the year 0106
        {"01060626", refused, refused, true},                                            // the year 626
        {"3102", refused, refused, false},                                               // 31/02 is no date
        {"05", refused, refused, false}, // a day alone is no date either
    };
    // The control before the field is needed to enter it by Tab, and the entry value is what a
    // refused text must leave in place.
    struct Field {
        ui::TDateEdit* edit;
        ui::TWinControl* before; // the control Tab comes from
        rtl::TDateTime entry;
    };
    // The entry dates lie around the clock's 11/12/2026 and the two date-time fields get a time of
    // their own, so a field that loses its time or falls back to today is noticed.
    const rtl::TDateTime dia12 = rtl::EncodeDate(2026, 12, 12), dia10 = rtl::EncodeDate(2026, 12, 10);
    const Field fields[] = {
        {form->AdrockDateTimeEdit1, form->cbProducao, dia10},
        {form->AdrockDateTimeEdit2, form->AdrockDateTimeEdit1, dia12},
        {form->cxDateEtiquetaInicial, form->CbEtiqueta, dia10},
        {form->cxDateEtiquetaFinal, form->cxDateEtiquetaInicial, dia12},
        {form->AdrockDateTimeEdit3, form->cbMovimento, rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15)},
        {form->AdrockDateTimeEdit4, form->AdrockDateTimeEdit3, rtl::EncodeDateTime(2026, 12, 12, 23, 59, 59)},
        {form->AdrockDateTimeEdit5, form->cbFaturamento, dia10},
        {form->AdrockDateTimeEdit6, form->AdrockDateTimeEdit5, dia12}};
    enum Mode { Entering, SecondClick, TabThenClick };
    int caretsInYear = 0; // runs begun with the caret in the year (the only place where four digits are a part)
    const char* modeNames[] = {"", " (second click)", " (entered by Tab)"};
    for (const Field& f : fields) {
        f.edit->SetDate(f.entry);
        const std::string entryText = f.edit->Text();
        auto* line = static_cast<QLineEdit*>(f.edit->Widget());
        auto* button = line->findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        // where a person clicks: the middle of each character cell, the empty part, the button
        std::vector<int> caretX;
        // The caret is put before each character, and once after the last, to read its position on
        // screen. The middle between two neighbouring positions is then the centre of one
        // character cell, whatever the font.
        for (int i = 0; i <= static_cast<int>(entryText.size()); ++i) {
            line->setCursorPosition(i);
            caretX.push_back(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x());
        }
        std::vector<std::pair<std::string, int>> clicks;
        for (size_t i = 0; i < entryText.size(); ++i)
            clicks.emplace_back("cell " + std::to_string(i), (caretX[i] + caretX[i + 1]) / 2);
        // The empty part can only be clicked if there is room between the end of the text and the
        // button.
        ASSERT_LT(caretX.back() + 4, button->x()) << "the field has an empty part";
        clicks.emplace_back("empty part", (caretX.back() + button->x()) / 2);
        // The button has no place in the text, so -1 stands for it and the loop clicks the button
        // itself.
        clicks.emplace_back("button", -1);
        for (Mode mode : {Entering, SecondClick, TabThenClick})
            for (const auto& [where, x] : clicks)
                for (const Typed& t : typed) {
                    // These texts give the same result only after the click that enters the field,
                    // so they are left out where the caret can stand elsewhere.
                    if (mode != Entering && !t.anyCaret) continue;
                    const std::string what = f.edit->Name() + ", " + where + modeNames[mode] + ", " + t.keys;
                    // Value first, then the focus elsewhere: the click under test is then really
                    // the one that enters the field, and the field starts from a known date.
                    f.edit->SetDate(f.entry);
                    form->DBLookupComboBox1->SetFocus();
                    if (mode == TabThenClick) {
                        f.before->SetFocus();
                        uitest::PlayKeys("{Tab}");
                        ASSERT_TRUE(f.edit->Focused()) << what;
                    }
                    msgs->Shown.clear();
                    std::vector<rtl::TDateTime> changes;
                    // Set after the field got its entry value, so only changes caused by typing
                    // are counted. The handler refers to a local list and is therefore taken off
                    // again at the end of the round.
                    f.edit->OnChange = [&](ui::TObject*) { changes.push_back(f.edit->Date()); };
                    for (int vez = 0; vez < (mode == SecondClick ? 2 : 1); ++vez)
                        if (x < 0) {
                            QTest::mouseClick(button, Qt::LeftButton);
                            // The calendar has to open, and Esc has to close it without touching
                            // the date; typing then goes on in the field.
                            ASSERT_NE(QApplication::activePopupWidget(), nullptr) << what;
                            uitest::PlayKeys("{Esc}");
                        } else {
                            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
                        }
                    ASSERT_TRUE(f.edit->Focused()) << what;
                    const int caret = line->cursorPosition();
                    // In "10/12/2026" the year follows the second slash, so a bare caret at 5 to 9
                    // counts as standing in it and one at 10, behind the last digit, does not.
                    // With a selection the keys replace the text and the place does not matter.
                    const bool inYear = !line->hasSelectedText() && caret >= 5 && caret <= 9;
                    caretsInYear += inYear;
                    uitest::PlayKeys(std::string(t.keys));
                    EXPECT_TRUE(changes.empty()) << what << ": nothing is taken while typing";
                    uitest::PlayKeys("{Tab}");
                    // For "0106" the result is 1 June of the current year, but with the caret in
                    // the year the four digits are the year 0106 and the text is refused.
                    // Otherwise the kind of field decides: "010120000830" gives 01/01/2000 in a
                    // date field and adds 08:30 in a date-time field.
                    const rtl::TDateTime expected = inYear && t.inYear             ? t.inYear
                                                    : f.edit->Kind() == ui::dkDate ? t.date
                                                                                   : t.dateTime;
                    // A refusal leaves value and text as they were on entry, raises no change
                    // event and shows one message that names the value kept.
                    if (expected == refused) {
                        EXPECT_EQ(f.edit->Date(), f.entry) << what;
                        EXPECT_EQ(f.edit->Text(), entryText) << what;
                        EXPECT_TRUE(changes.empty()) << what;
                        ASSERT_EQ(msgs->Shown.size(), 1u) << what;
                        const std::string& m = msgs->Shown[0].Text;
                        EXPECT_NE(m.find("O valor anterior (" + entryText + ") foi mantido."), std::string::npos) << m;
                    } else {
                        EXPECT_EQ(f.edit->Date(), expected) << what;
                        EXPECT_EQ(changes, std::vector<rtl::TDateTime>{expected}) << what;
                        EXPECT_TRUE(msgs->Shown.empty()) << what;
                    }
                    f.edit->OnChange = nullptr;
                }
    }
    // The rule for a caret in the year is applied only if some click led there, so this guards
    // against the test passing without having tried it.
    EXPECT_GT(caretsInYear, 0);
}

// Message boxes speak the session's language: the date refusal of the platform and the form's own notices, each
// with the icon of its kind.
TEST_F(Form, MessageBoxesFollowTheLanguage) {
    auto* dm = new ui::TDataModule(nullptr);
    dm->SetName("DataModule_Library");
    auto* dispatcher = new ui::TsiLangDispatcher(dm);
    dispatcher->SetName("siLangDispatcher_Main");
    // The form is made again so that it is created with the dispatcher already in place, as it is
    // in the host program.
    delete form;
    form = CriaRExpedicaoV2();
    form->Show();
    QApplication::processEvents();
    Clica(form->cbProducao);
    struct Language {
        int id;
        const char* error;
        const char* information;
    } languages[] = {{1, "Erro", "Informação"}, {2, "Error", "Información"}, {3, "Error", "Information"}};
    for (const Language& l : languages) {
        dispatcher->SetActiveLanguage(l.id);
        msgs->Shown.clear();
        form->AdrockDateTimeEdit1->SetFocus();
        // The text is 31 February, so leaving the field with Tab brings up the platform's own
        // refusal, which has the error caption.
        uitest::PlayKeys("3102{Tab}");
        ASSERT_EQ(msgs->Shown.size(), 1u) << l.id;
        EXPECT_EQ(msgs->Shown[0].Kind, ui::mtError);
        EXPECT_EQ(msgs->Shown[0].Caption, l.error) << l.id;
        msgs->Shown.clear();
        // The manifest row is unticked and a line code without any boxes is entered. Both rows are
        // clicked again at the end of the round, so each language starts from the same state.
        Clica(form->cbRomaneio); // nothing to print: the run stops with a notice
        Clica(form->cbLinhas);
        form->sEdit1->SetText("9999");
        QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
        ASSERT_EQ(msgs->Shown.size(), 1u) << l.id;
        // Only the caption follows the language here; the text of this notice stays the same in
        // all three.
        EXPECT_EQ(msgs->Shown[0].Text, kMsgNadaImprimir);
        EXPECT_EQ(msgs->Shown[0].Kind, ui::mtInformation);
        EXPECT_EQ(msgs->Shown[0].Caption, l.information) << l.id;
        Clica(form->cbRomaneio);
        Clica(form->cbLinhas);
    }
    ui::Free(dm);
    EXPECT_EQ(ui::MsgDlgTexts(), ui::TMsgDlgTexts{}) << "the platform's texts come back with the last dispatcher";
}

// A preview stopped after its first page leaves the rest of the statement unread: the idle form then holds no
// read snapshot on the session's connection, and printing from a new run reads the statement again.
TEST_F(Form, StoppedPreviewLetsGoOfTheStatement) {
    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2000, 1, 1));
    // The exception is how a generation is told to stop; thrown at the first progress call, it
    // leaves rows of the statement unread. The hook is removed after the click, since the later
    // generation has to run to its end.
    form->ppAnalitico()->OnProgress = [](const report::TProgress&) { throw report::EGenerationCancelled(); };
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    form->ppAnalitico()->OnProgress = nullptr;
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(Mensagens().empty());
    // A statement that was read halfway and left open would keep a read transaction on the
    // session, and SQLite could then not reuse its write-ahead log past that point.
    EXPECT_EQ(sqlite3_txn_state(db::SqliteConnection(database->Handle()), nullptr), SQLITE_TXN_NONE);
    EXPECT_GT(form->ppAnalitico()->Generate().PageCount(), 1) << "a later generation reads the statement again";
}

// The report's statement made to work an hour before its first row (the boxes behind a view that counts to 2*10^10
// first): the preview opens at the click saying it reads, Esc stops the statement and closes it, and the form goes
// on; a PDF run whose statement is stopped from another thread leaves no file.
TEST_F(Form, TheStatementStopsWhileTheDatabaseWorks) {
    // Slows the report for as long as the object lives. The condition counts to twenty billion and
    // then only asks whether the count is above zero, so it takes time but lets the same rows
    // through. The destructor brings the real table back even if the block is left early.
    struct Lenta {
        Lenta() {
            // (the schema's triggers name the host's routines, which this plain connection lacks: not checked here)
            Exec("PRAGMA legacy_alter_table = ON; ALTER TABLE torva_ven__item_pedido_lote RENAME TO ipl_real;"
                 "CREATE VIEW torva_ven__item_pedido_lote AS SELECT * FROM ipl_real WHERE (WITH RECURSIVE c(n) AS "
                 "(SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 20000000000) SELECT COUNT(*) FROM c) > 0;");
        }
        ~Lenta() {
            Exec("PRAGMA legacy_alter_table = ON; DROP VIEW torva_ven__item_pedido_lote;"
                 "ALTER TABLE ipl_real RENAME TO torva_ven__item_pedido_lote;");
        }
    };
    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2000, 1, 1));
    {
        Lenta lenta;
        std::string status;
        QTimer olha;
        olha.setInterval(10);
        // The click on the button does not return while the preview is open, so the key has to
        // come from a timer that fires in the meantime. It waits for the caption that starts with
        // "Lendo" and stops itself first, so Esc is sent once.
        QObject::connect(&olha, &QTimer::timeout, [&] {
            if (!F_Preview || F_Preview->L_Status->Caption().rfind("Lendo", 0) != 0) return;
            olha.stop();
            status = F_Preview->Showing() ? F_Preview->L_Status->Caption() : "(janela fechada)";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        olha.start();
        // Counted before the runs as the level to come back to; a connection left behind by a
        // stopped run would raise it.
        const long abertas = ConexoesNoArquivo();
        QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
        EXPECT_EQ(status, "Lendo os dados do relatório (Esc interrompe)");
        EXPECT_TRUE(Mensagens().empty());
        EXPECT_FALSE(form->Q_Expedicao->Active());

        // With a file name set here, the print button writes a PDF and asks for no printer. The
        // old file is removed so that its absence afterwards means something.
        form->ArquivoPdf = "interrompido.pdf";
        std::filesystem::remove(form->ArquivoPdf);
        std::atomic<bool> fim{false};
        std::thread interrompe([&] {
            // The thread cannot know when the statement begins, so it asks for the stop every 50
            // milliseconds until the run has come back.
            while (!fim) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                database->CancelStatement();
            }
        });
        std::string erro;
        try {
            // The handler is called directly and not through a mouse event, so the database error
            // reaches the catch below.
            form->B_ImprimeClick(form->B_Imprime);
        } catch (const db::EDatabaseError& e) {
            erro = e.what();
        }
        // The flag has to be set before the join, as the thread's loop ends only when it sees it.
        fim = true;
        interrompe.join();
        form->ArquivoPdf.clear();
        EXPECT_FALSE(erro.empty()) << "the statement ran to its end";
        EXPECT_FALSE(std::filesystem::exists("interrompido.pdf"));
        EXPECT_EQ(ConexoesNoArquivo(), abertas) << "the summary's read aside stops with the statement";
    }
    // the form goes on: the same run previews its pages
    previews = 0;
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(paginas);
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_TRUE(form->cbRomaneio->Enabled());
}

// A run to a file reads the summary's rows on a connection aside while the database works out the report's first
// row: the boxes sit behind a view that first counts to what TORVA.PKG_TESTE.PASSO() gives. On the run's own thread
// (the report, whichever connection reads it) its first call waits for a call from another thread (the summary,
// read aside) and notes whether one came; there it may also make the summary's read last an hour. A run with
// nothing to print stops that read.
TEST_F(Form, TheSummaryIsReadWhileTheReportsStatementWorks) {
    // SQLite takes a plain function pointer, so the lambda below may capture nothing and its state
    // has to be static. Static values outlast the test, which is why they are set again at the
    // start.
    static std::mutex trava;
    static std::condition_variable chamado;
    static bool resumoComecou, resumoLento;
    static std::optional<bool> resumoAntesDoRelatorio;
    static std::thread::id daExecucao;
    resumoComecou = resumoLento = false;
    resumoAntesDoRelatorio.reset();
    daExecucao = std::this_thread::get_id();
    // Tells its callers apart by thread. A call from another thread is the summary being read
    // aside: it reports itself and returns how far the view has to count. A call on the test's
    // thread returns 1, so the report's own count is over at once.
    auto passo = [](sqlite3_context* ctx, int, sqlite3_value**) {
        std::unique_lock<std::mutex> g(trava);
        if (std::this_thread::get_id() != daExecucao) {
            resumoComecou = true;
            chamado.notify_all();
            sqlite3_result_int64(ctx, resumoLento ? 20000000000LL : 1);
            return;
        }
        if (!resumoAntesDoRelatorio)
            resumoAntesDoRelatorio = chamado.wait_for(g, std::chrono::seconds(20), [] { return resumoComecou; });
        sqlite3_result_int64(ctx, 1);
    };
    // Connections opened from now on get the routine through the initializer, which covers the one
    // that reads the summary.
    db::SetConnectionInitializer([passo](sqlite3* c, const rtl::TStringList& p) {
        hostdb::InstallRoutines(c, p.Values("USER NAME"));
        sqlite3_create_function_v2(c, "torva__pkg_teste__passo", 0, SQLITE_UTF8, nullptr, passo, nullptr, nullptr,
                                   nullptr);
    });
    sqlite3* sessao = db::SqliteConnection(database->Handle());
    // The session was opened long before, so the initializer does not reach it and it needs the
    // routine registered by hand.
    sqlite3_create_function_v2(sessao, "torva__pkg_teste__passo", 0, SQLITE_UTF8, nullptr, passo, nullptr, nullptr,
                               nullptr);
    Exec("PRAGMA legacy_alter_table = ON; ALTER TABLE torva_ven__item_pedido_lote RENAME TO ipl_real;"
         "CREATE VIEW torva_ven__item_pedido_lote AS SELECT * FROM ipl_real WHERE (WITH RECURSIVE c(n) AS "
         "(SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < torva__pkg_teste__passo()) SELECT COUNT(*) FROM c) > 0;");
    // Undoes everything also when an ASSERT leaves the test early. The view goes first because it
    // calls the routine; registering the same name with null functions is SQLite's way of removing
    // it.
    struct Desfaz {
        sqlite3* sessao;
        ~Desfaz() {
            Exec("PRAGMA legacy_alter_table = ON; DROP VIEW torva_ven__item_pedido_lote;"
                 "ALTER TABLE ipl_real RENAME TO torva_ven__item_pedido_lote;");
            sqlite3_create_function_v2(sessao, "torva__pkg_teste__passo", 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
            db::SetConnectionInitializer(
                [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        }
    } desfaz{sessao};

    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2000, 1, 1));
    form->ArquivoPdf = "resumo_antes.pdf";
    std::filesystem::remove(form->ArquivoPdf);
    form->B_Imprime->Click();
    // An empty value would mean that the report never called the routine, and false that it waited
    // 20 seconds in vain; only true shows that the summary had begun first.
    EXPECT_EQ(resumoAntesDoRelatorio, std::optional<bool>(true));
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_TRUE(std::filesystem::exists("resumo_antes.pdf"));
    ASSERT_TRUE(form->Q_ResumoAbate->Active());
    EXPECT_FALSE(form->Q_ResumoAbate->IsEmpty());

    // nothing to print: the summary's read, an hour long here, stops and its connection goes
    resumoLento = true;
    const long abertas = ConexoesNoArquivo();
    // The manifest row was unticked above, so this click ticks it again, and the code is one that
    // no manifest has.
    Clica(form->cbRomaneio);
    form->nEdit1->SetValue(999999);
    form->B_Imprime->Click();
    form->ArquivoPdf.clear();
    EXPECT_EQ(Mensagens(), std::vector<std::string>{kMsgNadaImprimir});
    EXPECT_EQ(ConexoesNoArquivo(), abertas);
}

TEST_F(Form, PreviewPrintAndPdf) {
    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2026, 6, 1));
    form->ppAnalitico()->PrintDateTime = rtl::EncodeDateTime(2026, 12, 11, 15, 30, 0, 0);
    db::StatementLog log;
    // The summary is recognised in the log by the name of the view it reads, so this can be asked
    // at any moment of the run.
    auto resumoExecutado = [&log] {
        for (auto& e : log.entries())
            if (e.sql.find("v_lote_abate_romaneio") != std::string::npos) return true;
        return false;
    };
    // the summary prints last: its statement runs when its band is reached, not before the first page
    std::optional<bool> resumoNaPagina1;
    form->ppAnalitico()->OnProgress = [&](const report::TProgress& p) {
        // Only the first report of a finished page is noted; later ones would find the summary's
        // statement in the log and hide whether it came too early.
        if (p.Pages >= 1 && !resumoNaPagina1) resumoNaPagina1 = resumoExecutado();
    };
    log.start();
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    log.stop();
    form->ppAnalitico()->OnProgress = nullptr;
    EXPECT_EQ(resumoNaPagina1, std::optional<bool>(false));
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(paginas);
    ASSERT_TRUE(form->Q_Expedicao->Active());
    EXPECT_FALSE(form->Q_Expedicao->IsEmpty());
    for (auto& e : log.entries()) {
        if (e.sql.find("v_lote_abate_romaneio") != std::string::npos) {
            // The summary has to take its company as a bound value, so that lots of other
            // companies stay out.
            EXPECT_NE(e.sql.find("V.CODIGO_EMPRESA = :EMPRESA"), std::string::npos);
        }
    }
    EXPECT_TRUE(resumoExecutado());
    // the statement is read forward only; a second generation of the same run (printing from the preview)
    // executes it again and gives the same pages
    const std::string paginasPrevia = report::DumpPages(form->ppAnalitico()->Generate());
    EXPECT_EQ(report::DumpPages(form->ppAnalitico()->Generate()), paginasPrevia);

    int impressos = 0;
    // Stands in for a printer and answers that the job was taken. Only jobs that have pages are
    // counted, and the real back end returns in TearDown.
    report::SetPrinterBackend([&](const report::TPageModel& m, const report::TPrintJob&) {
        impressos += m.PageCount() > 0;
        return true;
    });
    Tipo(1);
    // the hourglass shows from the click while the pages are made, and goes with them
    std::vector<Qt::CursorShape> cursores;
    // The cursor is noted at each progress call. No override is written down as an arrow, so a
    // moment without the hourglass makes the check below fail.
    form->ppSintetico()->OnProgress = [&](const report::TProgress&) {
        const QCursor* c = QGuiApplication::overrideCursor();
        cursores.push_back(c ? c->shape() : Qt::ArrowCursor);
    };
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    form->ppSintetico()->OnProgress = nullptr;
    ASSERT_FALSE(cursores.empty());
    EXPECT_TRUE(std::all_of(cursores.begin(), cursores.end(), [](Qt::CursorShape c) { return c == Qt::WaitCursor; }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(impressos, 1);
    // The count is still that of the first click, so printing opened no preview.
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(form->Report, form->ppSintetico());

    form->ArquivoPdf = "expedicao_form.pdf";
    std::filesystem::remove(form->ArquivoPdf);
    form->B_Imprime->Click();
    ASSERT_TRUE(std::filesystem::exists("expedicao_form.pdf"));
    ASSERT_EQ(std::system("pdftotext -raw expedicao_form.pdf expedicao_form.txt"), 0);
    std::string texto = Compacta(Le("expedicao_form.txt"));
    for (auto* s :
         {"Conferência de Expedição - Sintético", "VEN087", "Usuário: TORVA", "Frigorífico Vale do Taquari", "TOTAL"})
        EXPECT_NE(texto.find(Compacta(s)), std::string::npos) << s;
}

// On the embedded file the analytic statement is read in slices of its orders: page 1 shows once the first orders'
// rows are read, before the statement's last slice runs, and the pages are those of the whole statement.
TEST_F(Form, PreviewShowsPage1BeforeTheStatementsLastRowIsRead) {
    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2000, 1, 1));
    form->ppAnalitico()->PrintDateTime = rtl::EncodeDateTime(2026, 12, 11, 15, 30, 0, 0);
    db::StatementLog log;
    // A slice is recognised by the parameter that gives its lower bound; the statement read as a
    // whole does not have it.
    auto fatias = [&log] {
        return std::count_if(log.entries().begin(), log.entries().end(),
                             [](const db::LoggedStatement& e) { return e.sql.find(":FATIA_INI") != std::string::npos; });
    };
    std::optional<long> fatiasNaPagina1;
    bool previaAberta = false;
    form->ppAnalitico()->OnProgress = [&](const report::TProgress& p) {
        // Takes the count when the first page is done and leaves it alone afterwards, to be
        // compared with the count at the end of the run.
        if (p.Pages < 1 || fatiasNaPagina1) return;
        fatiasNaPagina1 = fatias();
        previaAberta = F_Preview && F_Preview->Showing();
    };
    log.start();
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    log.stop();
    form->ppAnalitico()->OnProgress = nullptr;
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(fatiasNaPagina1);
    EXPECT_TRUE(previaAberta);
    EXPECT_GE(*fatiasNaPagina1, 1);
    // At least one slice must have run by page 1 and at least one more must come later; were they
    // equal, the page would have waited for all the rows.
    EXPECT_LT(*fatiasNaPagina1, fatias()) << "page 1 waited for the last slice of the statement";

    // the same pages as the whole statement gives
    const std::string fatiado = report::DumpPages(form->ppAnalitico()->Generate());
    std::string inteiro;
    {
        // An open transaction on the session makes the form read the statement in one piece, which
        // gives the pages to compare with. It is rolled back, as it was only needed for that.
        ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database->Handle()), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        // The slices of the run before are still in the log and would spoil the count of zero
        // expected below.
        log.clear();
        log.start();
        inteiro = report::DumpPages(form->ppAnalitico()->Generate());
        log.stop();
        sqlite3_exec(db::SqliteConnection(database->Handle()), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(fatias(), 0) << "a transaction of the session's own reads the whole statement";
    EXPECT_EQ(fatiado, inteiro);
}

TEST_F(Form, LinePickerWritesTheChosenCodes) {
    Clica(form->cbLinhas);
    form->sEdit1->SetText("77");
    // Esc leaves the picker without a choice, so the text typed by hand has to stay.
    acaoLinhas = [](TF_RExpedicaoLinhas& l) { QTest::keyClick(l.DBGrid1->View(), Qt::Key_Escape); };
    QTest::keyClick(form->sEdit1->Widget(), Qt::Key_F3);
    EXPECT_EQ(form->sEdit1->Text(), "77");

    std::string esperado;
    {
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        q.SetSQLText("SELECT CODIGO_LINHA FROM TORVA_VEN.LINHA ORDER BY DESCRICAO");
        // The codes are joined with commas in the order of their descriptions, which is the order
        // the picker has to write them in.
        for (q.Open(); !q.Eof(); q.Next())
            esperado += (esperado.empty() ? "" : ",") + q.Fields(0)->AsString();
    }
    acaoLinhas = [](TF_RExpedicaoLinhas& l) {
        l.Q_Linhas->First();
        // One row is selected before the first button is pressed, and afterwards the selection
        // must be as large as the list: the button adds the rest and does not select the first row
        // twice or drop it.
        l.DBGrid1->SetCurrentRowSelected(true);
        l.SpeedButton1->Click();
        EXPECT_EQ(l.DBGrid1->SelectedRows().size(), static_cast<std::size_t>(l.Q_Linhas->RecordCount()));
        l.SpeedButton2->Click();
    };
    form->B_Linhas->Click();
    EXPECT_EQ(form->sEdit1->Text(), esperado);
    EXPECT_EQ(F_RExpedicaoLinhas, nullptr);

    acaoLinhas = [](TF_RExpedicaoLinhas& l) {
        EXPECT_TRUE(l.DBGrid1->SelectedRows().empty()); // a new picker starts without a selection
        // Accepting with nothing selected is a choice too: it empties the field, where Esc would
        // have kept the text.
        l.SpeedButton2->Click();
    };
    form->B_Linhas->Click();
    EXPECT_EQ(form->sEdit1->Text(), "");
}

TEST_F(Form, ScreenshotsOfBothModes) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText(
        "SELECT PED.SEQUENCIAL_ROMANEIO, PED.SEQUENCIAL_PEDIDO, PED.CODIGO_CLIENTE, PED.SEQUENCIAL_REGIAO_VENDA"
        " FROM TORVA_VEN.PEDIDO PED, TORVA_VEN.ROMANEIO ROM WHERE PED.CODIGO_EMPRESA = :E"
        " AND ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO AND ROM.PLACA_VEICULO IS NOT NULL"
        " ORDER BY 1");
    // Fills the rows from one real order with a manifest of the given company. An ASSERT in here
    // leaves only this lambda and not the test around it.
    auto preenche = [&](int empresa) {
        q.Close();
        q.ParamByName("E").SetAsFloat(empresa);
        q.Open();
        ASSERT_FALSE(q.IsEmpty());
        // Only rows not yet ticked are clicked, because the second call finds some of them ticked
        // already and a click would switch them off.
        for (auto* cb : {form->cbRegiao, form->cbPedido, form->cbCliente, form->cbOp, form->cbLinhas})
            if (!cb->Checked()) Clica(cb);
        struct Campo {
            controls::TNumEdit* edit;
            double valor;
        } campos[] = {{form->nEdit6, empresa == 1 ? q.Fields(3)->AsFloat() : 0},
                      {form->nEdit1, q.Fields(0)->AsFloat()},
                      {form->nEdit2, q.Fields(1)->AsFloat()},
                      {form->nEdit4, q.Fields(2)->AsFloat()},
                      {form->nEdit7, 0}};
        for (auto& c : campos) {
            c.edit->SetValue(c.valor);
            // A value set from code does not move the focus, so the exit handler is called to fill
            // the description beside the field.
            c.edit->OnExit(c.edit);
        }
        form->sEdit1->SetText("1,2,3");
        QApplication::processEvents();
    };

    // region mode, analytic: "Região", the region's name, the manifest's plate and date, the order's region
    preenche(1);
    EXPECT_EQ(form->cbRegiao->Caption(), "Região");
    for (auto* l : {form->Label10, form->Label1, form->Label2, form->Label6})
        EXPECT_FALSE(rtl::Trim(l->Caption()).empty()) << l->Name();
    EXPECT_TRUE(form->Widget()->grab().save("expedicao_form_regiao_analitico.png"));

    // team mode, synthetic with its break group: "Equipe" and "<Todas>"
    form->DBLookupComboBox1->SetKeyValue(2.0);
    form->DBLookupComboBox1CloseUp(form->DBLookupComboBox1);
    preenche(2);
    // The production order keeps the form on the analytic type, so it has to be unticked before
    // the synthetic type can be chosen.
    Clica(form->cbOp);
    Tipo(1);
    QApplication::processEvents();
    EXPECT_EQ(form->cbRegiao->Caption(), "Equipe");
    EXPECT_EQ(form->Label10->Caption(), "<Todas>");
    EXPECT_TRUE(form->rdgQuebra->Visible());
    EXPECT_TRUE(form->Widget()->grab().save("expedicao_form_equipe_sintetico.png"));
}

TEST_F(Form, RunWithoutAWindowWritesThePdf) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("SELECT MIN(SEQUENCIAL_ROMANEIO) FROM TORVA_VEN.PEDIDO WHERE CODIGO_EMPRESA = 2");
    q.Open();
    const std::string rom = q.Fields(0)->AsString();
    std::filesystem::remove("sem_janela.pdf");
    // The options stand for what a person would fill in on the form, and the messages the form
    // would show come back as a list; an empty list means that the file was written.
    auto m = GeraRelatorioPdf({"empresa=2", "tipo=sintetico", "romaneio=" + rom, "observacao=1"}, "sem_janela.pdf");
    EXPECT_TRUE(m.empty()) << m[0];
    ASSERT_TRUE(std::filesystem::exists("sem_janela.pdf"));
    ASSERT_EQ(std::system("pdftotext -raw sem_janela.pdf sem_janela.txt"), 0);
    std::string texto = Compacta(Le("sem_janela.txt"));
    for (auto* s : {"Equipe:", "Frigorífico Serra Gaúcha", "Observação:", "(Pedido:"})
        EXPECT_NE(texto.find(Compacta(s)), std::string::npos) << s;

    EXPECT_EQ(GeraRelatorioPdf({"romaneio=999999"}, "vazio.pdf"), std::vector<std::string>{kMsgNadaImprimir});
    // A movement range may carry times, with or without seconds. This one is valid but lies before
    // any of the data, so it reaches the query and finds nothing.
    EXPECT_EQ(GeraRelatorioPdf({"movimento=01/01/2000 08:00-01/01/2000 08:30:15"}, "vazio.pdf"),
              std::vector<std::string>{kMsgNadaImprimir});
    EXPECT_EQ(GeraRelatorioPdf({}, "vazio.pdf"), std::vector<std::string>{kMsgSemOpcao});
    // the form's own name of a filter ticks its row as the short name does
    EXPECT_EQ(GeraRelatorioPdf({"embalagem=01/01/2000-01/01/2000"}, "vazio.pdf"),
              std::vector<std::string>{kMsgNadaImprimir});
    EXPECT_EQ(GeraRelatorioPdf({"linhas=1;2"}, "vazio.pdf"), std::vector<std::string>{kMsgLinhas});
    // Two kinds of failure are kept apart: what the form itself would refuse comes back as
    // messages, while an option that is unknown or cannot be read throws.
    EXPECT_THROW(GeraRelatorioPdf({"cor=azul"}, "vazio.pdf"), rtl::Exception);
    EXPECT_THROW(GeraRelatorioPdf({"producao=01/01/2026"}, "vazio.pdf"), rtl::Exception);
    // a bad value gets a message that names the option and the value
    const std::pair<const char*, const char*> ruins[] = {
        {"producao=99999999999/01-01/01/2026", "Data inválida na opção producao: 99999999999/01 (use dd/mm/aaaa)"},
        {"producao=2026-01-01", "Período inválido na opção producao: 2026-01-01 (use dd/mm/aaaa-dd/mm/aaaa)"},
        {"faturamento=01/01/2026 08:00-02/01/2026", "Data inválida na opção faturamento: 01/01/2026 08:00 (use dd/mm/aaaa)"},
        {"movimento=01/01/2026 25:00-02/01/2026",
         "Data inválida na opção movimento: 01/01/2026 25:00 (use dd/mm/aaaa ou dd/mm/aaaa hh:mm[:ss])"},
        {"empresa=abc", "Número inválido: empresa=abc"},
        {"empresa=1e999", "Número inválido: empresa=1e999"},
    };
    for (auto [opcao, mensagem] : ruins) {
        // The starting text tells a call that threw nothing from one that threw an empty message.
        std::string obtida = "(nada levantado)";
        try {
            GeraRelatorioPdf({opcao}, "vazio.pdf");
        } catch (const rtl::Exception& e) {
            obtida = e.Message();
        }
        EXPECT_EQ(obtida, mensagem) << opcao;
    }
    // All the refused or empty runs above were given the same file name, so this one check shows
    // that none of them left a file behind.
    EXPECT_FALSE(std::filesystem::exists("vazio.pdf"));
}

namespace {

// Answers the next print dialog as a person would: Enter (or Esc), once it shows; the dialog's printer goes to
// `impressora`.
void RespondeDialogoDeImpressao(int tecla, std::string& impressora) {
    auto* t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, tecla, &impressora] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) {
                impressora = d->printer()->printerName().toStdString();
                // The timer stops before the key is sent, so the dialog gets one key only, and it
                // is freed later because it is still inside its own signal here.
                t->stop();
                t->deleteLater();
                QTest::keyClick(d, static_cast<Qt::Key>(tecla));
                return;
            }
    });
    t->start();
}

} // namespace

// "Imprime" through the print dialog to a printing system of the test's own: a queue that refuses jobs is told in a
// message box, in the session's language, and gets no job; the queue that takes the report gets one job, and the
// clerk is told its queue and number: in a message on the form, on the status line in the preview.
TEST_F(Form, ImprimeSoQuandoAFilaAceita) {
    testes::ServidorCups cups;
    if (!cups.Ativo()) GTEST_SKIP() << "no CUPS scheduler of the test's own could start: " << cups.Erro();
    // The queue that refuses is made the default first, and the dialog is expected to start on the
    // default queue, so Enter alone sends the report there.
    ASSERT_TRUE(cups.Fila("aceita", true) && cups.Fila("recusa", false) && cups.Padrao("recusa")) << cups.Log();
    cups.UsarNesteProcesso();
    // Takes the process off the test's scheduler however the test ends. It is declared after the
    // scheduler and is therefore undone while that still exists.
    struct Esquece {
        ~Esquece() {
            ::unsetenv("CUPS_SERVER");
            testes::ServidorCups::EsquecerServidor();
        }
    } esquece;
    Clica(form->cbRomaneio);
    Clica(form->cbFaturamento);
    form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2026, 6, 1));
    std::string impressora;
    RespondeDialogoDeImpressao(Qt::Key_Return, impressora);
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(impressora, "recusa");
    EXPECT_EQ(Mensagens(), std::vector<std::string>{"A impressora recusa recusou a impressão: a fila não está "
                                                    "aceitando trabalhos. Nada foi impresso."});
    // A refusal has to come before anything is sent, so the queue's list of jobs must still be
    // empty.
    EXPECT_EQ(cups.Trabalhos("recusa"), "");
    {
        // A dispatcher of its own changes the language for this block; Portuguese is set again
        // before it goes, so the steps that follow start from the form's own language.
        ui::TsiLangDispatcher espanhol(nullptr);
        espanhol.SetActiveLanguage(2);
        ASSERT_EQ(ui::ActiveLanguageNumber(), 2);
        RespondeDialogoDeImpressao(Qt::Key_Return, impressora);
        QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
        EXPECT_EQ(Mensagens(), std::vector<std::string>{"La impresora recusa rechazó la impresión: su cola no acepta "
                                                        "trabajos. No se imprimió nada."});
        espanhol.SetActiveLanguage(1);
    }

    ASSERT_TRUE(cups.Padrao("aceita"));
    // the number of the queue's last job, as the scheduler lists it ("aceita-7 user size date")
    auto ultimoTrabalho = [&] {
        // The last entry is taken, and "aceita-" is seven characters long. In "aceita-7 user" the
        // number thus starts at position 7 and runs to the blank, which gives "7".
        const std::string t = cups.Trabalhos("aceita");
        const auto at = t.rfind("aceita-");
        return at == std::string::npos ? std::string("?") : t.substr(at + 7, t.find(' ', at) - at - 7);
    };
    impressora.clear();
    RespondeDialogoDeImpressao(Qt::Key_Return, impressora);
    QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(impressora, "aceita");
    const std::string trabalhos = cups.Trabalhos("aceita");
    // The scheduler lists one job per line, so the number of line breaks is the number of jobs.
    EXPECT_EQ(std::count(trabalhos.begin(), trabalhos.end(), '\n'), 1) << trabalhos;
    EXPECT_EQ(Mensagens(),
              std::vector<std::string>{"Impressão aceita pela fila aceita: trabalho " + ultimoTrabalho() + "."});
    {
        ui::TsiLangDispatcher espanhol(nullptr);
        espanhol.SetActiveLanguage(2);
        RespondeDialogoDeImpressao(Qt::Key_Return, impressora);
        QTest::mouseClick(form->B_Imprime->Widget(), Qt::LeftButton);
        EXPECT_EQ(Mensagens(),
                  std::vector<std::string>{"Impresión aceptada por la cola aceita: trabajo " + ultimoTrabalho() + "."});
        espanhol.SetActiveLanguage(1);
    }

    // the preview's own "Imprime", once its pages are made, in English
    std::string status;
    acaoPreview = [&](TF_Preview& p) {
        // The preview's print button opens only when its pages are made, so the loop lets the
        // events run for up to five seconds and ends as soon as it does.
        for (int i = 0; i < 500 && !p.B_Imprime->Enabled(); ++i)
            QTest::qWait(10);
        RespondeDialogoDeImpressao(Qt::Key_Return, impressora);
        QTest::mouseClick(p.B_Imprime->Widget(), Qt::LeftButton);
        // Read while the preview is still open, since the result is shown on its status line and
        // no message box appears.
        status = p.L_Status->Caption();
    };
    ui::TsiLangDispatcher ingles(nullptr);
    ingles.SetActiveLanguage(3);
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    ingles.SetActiveLanguage(1);
    EXPECT_EQ(status, "Print accepted by queue aceita: job " + ultimoTrabalho() + ".");
    EXPECT_EQ(Mensagens(), std::vector<std::string>{});
    const std::string todos = cups.Trabalhos("aceita");
    // One job each from the Portuguese, the Spanish and the English run; the refused ones went to
    // the other queue and are not in this list.
    EXPECT_EQ(std::count(todos.begin(), todos.end(), '\n'), 3) << todos;
}

// A date typed into a date field's calendar, or into the field, is taken with Enter, before the field is left.
TEST_F(Form, DataDigitadaTomadaComEnter) {
    for (ui::TCheckBox* filtro : {form->cbProducao, form->CbEtiqueta, form->cbMovimento, form->cbFaturamento})
        Clica(filtro);
    for (ui::TDateEdit* campo : {form->AdrockDateTimeEdit1, form->AdrockDateTimeEdit2, form->cxDateEtiquetaInicial,
                                 form->cxDateEtiquetaFinal, form->AdrockDateTimeEdit3, form->AdrockDateTimeEdit4,
                                 form->AdrockDateTimeEdit5, form->AdrockDateTimeEdit6}) {
        campo->SetDate(rtl::EncodeDate(2026, 12, 10));
        std::vector<rtl::TDateTime> mudancas;
        // Each change is kept in a list, so the test sees both that the value was taken and that
        // it was taken only once.
        campo->OnChange = [&](ui::TObject*) { mudancas.push_back(campo->Date()); };
        auto* linha = static_cast<QLineEdit*>(campo->Widget());
        QTest::mouseClick(linha->findChild<QToolButton*>(), Qt::LeftButton);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << campo->Name();
        // The calendar has the keyboard while it is open, so the digits go to it. Enter must take
        // the date, close the calendar and give the focus back to the field.
        uitest::PlayKeys("01062026{Enter}");
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << campo->Name();
        ASSERT_EQ(mudancas.size(), 1u) << campo->Name();
        // Only the day is compared, because two of these fields also hold a time.
        EXPECT_EQ(rtl::DateOf(mudancas[0]), rtl::EncodeDate(2026, 6, 1)) << campo->Name();
        EXPECT_TRUE(campo->Focused()) << campo->Name();
        // typed into the field itself
        QTest::mouseClick(linha, Qt::LeftButton, {}, QPoint(10, linha->height() / 2));
        uitest::PlayKeys("02062026");
        uitest::PlayKeys("{Enter}");
        // The second change has to be there right after Enter, while the field still has the
        // focus; without Enter the date would be taken only on leaving.
        EXPECT_EQ(mudancas.size(), 2u) << campo->Name();
        EXPECT_EQ(rtl::DateOf(campo->Date()), rtl::EncodeDate(2026, 6, 2)) << campo->Name();
        campo->OnChange = nullptr;
    }
    EXPECT_EQ(Mensagens(), std::vector<std::string>{});
}
