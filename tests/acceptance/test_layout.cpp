// Every form and dialog of the library, shown in each language as the user meets it, walked for texts that do
// not fit and controls on top of each other. Set LAYOUT_SHOTS to a folder to get a picture of each window.
#include "tests/acceptance/LayoutCheck.h"

#include "data/U_Datamodule_Library.h"
#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobal5Report.h"
#include "forms/U_Erro.h"
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "forms/U_RelatorioExportar.h"
#include "hostdb/HostDb.h"
#include "module/U_Expedicao.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "reports/U_RExpedicaoV2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// Drives the library inside a small host program of its own: a demo database, a host connection,
// and the library started on that connection once for the suite. For each language the test opens
// windows one after another and hands them to Confere, which reports layout faults as non-fatal
// failures and notes the window's name. Modal dialogs block their caller, so Modal inspects them
// from a hook that runs while they are open and then cancels them. The language goes through the
// fixture's idioma, which Confere reads for its messages and picture names. The names collected in
// vistas are counted at the end, so a skipped window fails the test.
const char* kDb = "layout.db";

// A bevel drawn as one line occupies only that line; a picture that fills its parent is the background the
// others stand on.
QRect AreaDesenhada(const QWidget* w) {
    // Passed to ConfereLayout to give the area a widget counts for. The Widget() == w tests below
    // keep the special cases to the control's own widget; any other widget that leads to the same
    // control keeps its full geometry.
    QRect r = w->geometry();
    if (auto* i = dynamic_cast<ui::TImage*>(ui::TControl::FromWidget(const_cast<QWidget*>(w)));
        i && i->Widget() == w && i->Align() == ui::alClient)
        return QRect();
    if (auto* b = dynamic_cast<ui::TBevel*>(ui::TControl::FromWidget(const_cast<QWidget*>(w)));
        b && b->Widget() == w) {
        switch (b->Shape()) {
        // QRect::bottom() is top + height - 1, so a bevel at top 10 with height 20 has bottom 29,
        // and the strip starts at 28 and covers rows 28 and 29. The right-hand line is worked out
        // the same way from right().
        case ui::bsBottomLine: return QRect(r.left(), r.bottom() - 1, r.width(), 2);
        case ui::bsTopLine: return QRect(r.left(), r.top(), r.width(), 2);
        case ui::bsLeftLine: return QRect(r.left(), r.top(), 2, r.height());
        case ui::bsRightLine: return QRect(r.right() - 1, r.top(), 2, r.height());
        // The other shapes keep the whole rectangle, so a control that overlaps them is still
        // seen.
        default: break;
        }
    }
    return r;
}

class Layout : public ::testing::Test {
protected:
    // The order matters: the old file goes before the demo database is built, the initializer is
    // in place before Open so that the host connection gets the routines for its user, and company
    // 1 is chosen before the library receives the connection's handle. The order query in the test
    // filters on the same company.
    static void SetUpTestSuite() {
        ui::EnsureQApplication();
        std::filesystem::remove(kDb);
        hostdb::CreateDemoDatabase(kDb, hostdb::DemoOptions{});
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        host = new db::TDatabase;
        host->SetDatabaseName("ERP_Host");
        host->SetParam("SERVER NAME", kDb);
        host->SetParam("USER NAME", "TORVA");
        host->Open();
        db::TQuery q;
        q.SetDatabaseName("ERP_Host");
        q.SetSQLText("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(1); END;");
        q.ExecSQL();
        expedicao::IniciaBiblioteca();
        expedicao::Sincroniza(host->Handle());
    }
    // Takes things down in reverse: the library was given the host's handle, so it is finished
    // before the host is deleted.
    static void TearDownTestSuite() {
        expedicao::FinalizaBiblioteca();
        delete host;
        db::SetConnectionInitializer({});
    }
    void SetUp() override { msgs = std::make_unique<ui::ScriptedMessageService>(); }
    // Modal clears its own hook, but an exception thrown out of the dialog would skip that and
    // leave a hook referring to locals that are gone. Clearing it here covers that case.
    void TearDown() override {
        ui::SetModalHook({});
        msgs.reset();
    }

    // Walks a shown window; with LAYOUT_SHOTS set, keeps its picture too.
    void Confere(QWidget* janela, const std::string& nome) {
        // Pending events are handled first, so that geometry still waiting in the queue is applied
        // before anything is measured.
        QApplication::processEvents();
        for (const std::string& f : acceptance::ConfereLayout(janela, AreaDesenhada))
            ADD_FAILURE() << "language " << idioma << ", " << nome << ": " << f;
        // An unset or empty variable keeps no pictures. The language number is part of the name,
        // as in preview_2.png, so the three passes do not overwrite each other.
        if (const char* pasta = std::getenv("LAYOUT_SHOTS"); pasta && *pasta)
            janela->grab().save(QString::fromStdString(std::string(pasta) + "/" + nome + "_" +
                                                       std::to_string(idioma) + ".png"));
        vistas.push_back(nome);
    }
    // Runs `abre`, which shows a dialog modally; the dialog is walked and cancelled.
    void Modal(const std::string& nome, const std::function<void()>& abre) {
        // Only the first form to reach the hook is walked; one opened later during the same call
        // is just cancelled. The hook holds references to visto and nome, so it must be removed
        // before this method returns.
        bool visto = false;
        ui::SetModalHook([&](ui::TForm& f) {
            if (!visto) Confere(f.Widget(), nome);
            visto = true;
            f.SetModalResult(ui::mrCancel);
        });
        abre();
        ui::SetModalHook({});
        EXPECT_TRUE(visto) << nome << " was not shown";
    }

    static db::TDatabase* host;
    std::unique_ptr<ui::ScriptedMessageService> msgs;
    int idioma = 1;
    std::vector<std::string> vistas;
};
db::TDatabase* Layout::host = nullptr;

void Clica(QWidget* w) {
    // Clicks 6 pixels in from the left at mid height, where a check box has its indicator; the
    // centre of a wide one can lie beyond its caption and miss. A click toggles, which is why the
    // test looks at Checked() before ticking the rows.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

TEST_F(Layout, EveryFormAndDialogInEachLanguage) {
    for (idioma = 1; idioma <= 3; ++idioma) {
        // Set before the report form is created, so the form is built with this language already
        // active.
        DataModule_Library->siLangDispatcher_Main->SetActiveLanguage(idioma);
        auto* form = static_cast<TF_RExpedicaoV2*>(expedicao::CriaFormRelatorio());
        form->Show();
        Confere(form->Widget(), "report_region_analytic");

        // the preview of every box produced since 2000
        Clica(form->cbRomaneio->Widget());
        Clica(form->cbProducao->Widget());
        form->AdrockDateTimeEdit1->SetDate(rtl::EncodeDate(2000, 1, 1));
        Modal("preview", [&] { Clica(form->B_Visualiza->Widget()); });
        // The preview has to open without any message box; the text of each one recorded becomes a
        // failure.
        for (const auto& m : msgs->Shown)
            ADD_FAILURE() << m.Text;

        // every row ticked, codes and their descriptions filled
        for (auto* cb : {form->cbRegiao, form->cbRomaneio, form->cbPedido, form->cbAgente, form->cbCliente, form->cbProduto,
                         form->cbLinhas, form->cbCaixa, form->cbProducao, form->CbEtiqueta, form->cbMovimento,
                         form->cbFaturamento, form->cbUnidadeFabril})
            if (!cb->Checked()) Clica(cb->Widget());
        // Only the first row is read, so the region, romaneio, order, customer and agent codes all
        // belong to one existing order.
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        q.SetSQLText("SELECT PED.SEQUENCIAL_ROMANEIO, PED.SEQUENCIAL_PEDIDO, PED.CODIGO_CLIENTE,"
                     " PED.SEQUENCIAL_REGIAO_VENDA, PED.CODIGO_REPRESENTANTE FROM TORVA_VEN.PEDIDO PED"
                     " WHERE PED.CODIGO_EMPRESA = 1 AND PED.SEQUENCIAL_ROMANEIO IS NOT NULL ORDER BY 1");
        q.Open();
        struct {
            controls::TNumEdit* edit;
            double valor;
        } campos[] = {{form->nEdit6, q.Fields(3)->AsFloat()}, {form->nEdit1, q.Fields(0)->AsFloat()},
                      {form->nEdit2, q.Fields(1)->AsFloat()}, {form->nEdit4, q.Fields(2)->AsFloat()},
                      {form->nEdit5, q.Fields(4)->AsFloat()}, {form->nEdit3, 1}};
        // Setting a value from code moves no focus, so the exit handler that fills the description
        // is called by hand, after the value is in place.
        for (auto& c : campos) {
            c.edit->SetValue(c.valor);
            c.edit->OnExit(c.edit);
        }
        Confere(form->Widget(), "report_region_every_filter");

        Modal("lookup_romaneio", [&] { Clica(form->B_Romaneio->Widget()); });
        Modal("lookup_cliente", [&] { Clica(form->B_Cliente->Widget()); });
        Modal("line_picker", [&] { Clica(form->B_Linhas->Widget()); });

        // team mode, synthetic with the break group
        form->DBLookupComboBox1->SetKeyValue(2.0);
        // Choosing the key from code does not open or close the list, so its close-up handler is
        // called directly too.
        form->DBLookupComboBox1CloseUp(form->DBLookupComboBox1);
        QTest::mouseClick(form->rgTipoImpressaoNovo->ButtonWidget(1), Qt::LeftButton, {}, QPoint(6, 6));
        Confere(form->Widget(), "report_team_synthetic");
        // The form is closed and freed in every pass; the next language starts from a new one
        // without the ticks and codes left here.
        form->Close();
        ui::Free(form);

        Modal("error", [&] { F_Erro->Translate(nullptr, rtl::Exception("ORA-00942: table or view does not exist")); });

        // The lookup dialogs are globals that are not created here and outlive the pass, so their
        // query and options are set again before each opening.
        F_PesquisaGlobal->Query->SetSQLText("SELECT CODIGO_CLIENTE, RAZAO_SOCIAL FROM TORVA_FIN.CLIENTE"
                                            " WHERE UPPER(RAZAO_SOCIAL) LIKE :WordSearch");
        F_PesquisaGlobal->WordSearch = true;
        Modal("lookup_global", [&] { F_PesquisaGlobal->Open(); });
        Modal("lookup_global2", [&] {
            F_PesquisaGlobal2->Open("SELECT CODIGO_CLIENTE, RAZAO_SOCIAL FROM TORVA_FIN.CLIENTE",
                                    1, 2, 1, C_PesquisaGlobal2::pgWordSearch);
        });
        // Brings SEL and ATIVO besides the code and name; the query further down has only those
        // two, so the same dialog is walked with both sets of columns.
        F_PesquisaGlobal5Report->parametrosPesquisa.Sql =
            "SELECT 0 SEL, CODIGO_CLIENTE \"Código\", RAZAO_SOCIAL \"Cliente\", 1 ATIVO FROM TORVA_FIN.CLIENTE";
        F_PesquisaGlobal5Report->parametrosPesquisa.utilizaMultiplasSelecao = true;
        Modal("lookup_report", [&] { F_PesquisaGlobal5Report->Open(); });
        F_PesquisaGlobal5Report->parametrosPesquisa.Sql =
            "SELECT CODIGO_CLIENTE \"Código\", RAZAO_SOCIAL \"Cliente\" FROM TORVA_FIN.CLIENTE";
        Modal("lookup_report_single", [&] { F_PesquisaGlobal5Report->Open(); });
        Modal("lookup_grid_only", [&] {
            static_cast<TF_PesquisaGlobal5*>(F_PesquisaGlobal5)
                ->Open("SELECT CODIGO_CLIENTE, RAZAO_SOCIAL FROM TORVA_FIN.CLIENTE", 1, 1, 1, pgSingle, "");
        });

        // These two are shown without a modal loop, so Confere is called directly instead of from
        // the hook. Holding factories rather than forms means each is created only when its turn
        // comes.
        for (auto [nome, criar] : std::initializer_list<std::pair<const char*, std::function<ui::TForm*()>>>{
                 {"export", [] { return ui::Create<TF_RelatorioExportar>(nullptr); }},
                 {"inconsistency", [] { return ui::Create<TF_ProcessarContabilizacaoInconsistencia>(nullptr); }}}) {
            ui::TForm* f = criar();
            f->Show();
            Confere(f->Widget(), nome);
            ui::Free(f);
        }
    }
    DataModule_Library->siLangDispatcher_Main->SetActiveLanguage(1);
    // Fifteen windows in three languages make 45. A new Confere or Modal call inside the loop must
    // raise the 15.
    EXPECT_EQ(vistas.size(), 3u * 15);
}

} // namespace
