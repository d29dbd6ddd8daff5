// The host's call that opens the shipping report: the real form, modal and non-modal, behind the clock check.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "data/U_Datamodule_Library.h"
#include "hostdb/HostDb.h"
#include "module/U_Expedicao.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "reports/U_RExpedicaoV2.h"

namespace {

const char* kDb = "expedicao_abertura.db";
const char* kAviso = "Data/hora do servidor é muito diferente do computador local.";

// The demo database is built once for the suite, while each test opens its own host connection and
// starts and ends the library. Clocks, modal hook and message service are replaced, so a test runs
// without a user and at a fixed time.
class Abertura : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::EnsureQApplication();
        std::filesystem::remove(kDb);
        hostdb::DemoOptions opt;
        opt.boxes = 60;
        hostdb::CreateDemoDatabase(kDb, opt);
    }
    void SetUp() override {
        // Set before Open, so that the host's connection is opened with the initializer that
        // installs the database routines.
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        host = std::make_unique<db::TDatabase>();
        host->SetDatabaseName("ERP_Host");
        host->SetParamsText(std::string("SERVER NAME=") + kDb + "\r\nUSER NAME=TORVA\r\n");
        host->Open();
        expedicao::IniciaBiblioteca();
        expedicao::Sincroniza(host->Handle());
        ui::SetLocalClock([this] { return local; });
        ui::SetModalHook([this](ui::TForm& f) { Modal(f); });
        caixas = std::make_unique<ui::ScriptedMessageService>();
    }
    void TearDown() override {
        // The hooks capture this fixture and are cleared before it goes away. The library is shut
        // down while the host connection, whose handle it was given, still exists.
        caixas.reset();
        ui::SetModalHook({});
        ui::SetLocalClock({});
        db::SetServerClock({});
        expedicao::FinalizaBiblioteca();
        ui::Application->OnException = nullptr;
        ui::Application->FreeReleased();
        host.reset();
        db::SetConnectionInitializer({});
    }

    // The modal report form as the user sees it: shown, filled by its show handler; then closed.
    void Modal(ui::TForm& f) {
        // A failed ASSERT leaves just this function, before the count goes up. The tests therefore
        // check modais too, which also shows whether the hook ran at all.
        auto* r = dynamic_cast<TF_RExpedicaoV2*>(&f);
        ASSERT_NE(r, nullptr) << f.ClassName();
        modais++;
        EXPECT_TRUE(r->Showing());
        EXPECT_EQ(r->Caption(), "Relatório de Expedição");
        EXPECT_EQ(r->DBLookupComboBox1->Caption(), "( 01) Frigorífico Vale do Taquari Ltda");
        EXPECT_EQ(r->cbRegiao->Caption(), "Região");
        r->Close();
    }
    void Servidor(double horas) {
        // Date values count days, so hours are divided by 24: 3 hours are 0.125. A positive number
        // puts the server ahead of the local clock, and the lambda keeps its own copy of the
        // value.
        const rtl::TDateTime s = local + horas / 24;
        db::SetServerClock([s] { return s; });
    }

    std::unique_ptr<db::TDatabase> host;
    std::unique_ptr<ui::ScriptedMessageService> caixas;
    rtl::TDateTime local = rtl::EncodeDateTime(2026, 12, 11, 9, 0, 0, 0);
    int modais = 0;
};

} // namespace

TEST_F(Abertura, ModalShowsTheRealFormAndFreesIt) {
    // A difference of exactly 3 hours, either way, still opens the form. The next test starts at
    // 3.01 hours, 36 seconds more, and gets the warning.
    for (double horas : {0.0, 3.0, -3.0}) {
        Servidor(horas);
        modais = 0;
        expedicao::AbreRelatorioExpedicao(true);
        EXPECT_EQ(modais, 1) << horas;
        EXPECT_EQ(F_RExpedicaoV2Form, nullptr) << "freed after the modal run";
        EXPECT_TRUE(caixas->Shown.empty());
    }
}

TEST_F(Abertura, ModalWithTheServerClockTooFarOffWarnsInstead) {
    for (double horas : {3.01, -5.0}) {
        Servidor(horas);
        // Messages pile up over the passes, so the list is emptied to let the count of one hold
        // for this pass.
        caixas->Shown.clear();
        modais = 0;
        expedicao::AbreRelatorioExpedicao(true);
        EXPECT_EQ(modais, 0) << horas;
        ASSERT_EQ(caixas->Shown.size(), 1u) << horas;
        EXPECT_EQ(caixas->Shown[0].Text, kAviso);
        EXPECT_EQ(caixas->Shown[0].Kind, ui::mtWarning);
        EXPECT_EQ(F_RExpedicaoV2Form, nullptr) << "freed without being shown";
    }
}

TEST_F(Abertura, NonModalShowsTheFormWhateverTheClockAndHidesOnClose) {
    // Six hours would stop the modal call, so an opened form and no message show that the
    // non-modal call does not refuse on the clock.
    Servidor(6);
    expedicao::AbreRelatorioExpedicao(false);
    EXPECT_EQ(modais, 0);
    EXPECT_TRUE(caixas->Shown.empty());
    // The global points to the newest form and moves on with the second call, so the first form is
    // kept here.
    TF_RExpedicaoV2* f = F_RExpedicaoV2Form;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Showing());
    EXPECT_EQ(f->DBLookupComboBox1->Caption(), "( 01) Frigorífico Vale do Taquari Ltda");
    EXPECT_TRUE(f->cbRomaneio->Checked());
    EXPECT_EQ(expedicao::FormsRelatorioAbertos(), std::vector<ui::TForm*>{f});

    // a second call opens a second form
    expedicao::AbreRelatorioExpedicao(false);
    ASSERT_NE(F_RExpedicaoV2Form, f);
    EXPECT_EQ(expedicao::FormsRelatorioAbertos().size(), 2u);

    // closing hides the form; it stays until the library is shut down
    f->Close();
    // Lets events queued by Close run before f is read again, so the checks see the settled state.
    // The hidden form still counts among the two listed.
    QApplication::processEvents();
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(expedicao::FormsRelatorioAbertos().size(), 2u);
}
