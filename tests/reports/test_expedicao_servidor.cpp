// The shipping report on a plant on the test server when the server goes away in the middle of the report (an
// administrator ends the session once page 1 is made): a PDF run ends with a message naming the server and leaves
// no file, a preview keeps its pages, tells the failure and closes with Esc, and the form stays usable. Skips
// without a test server (TORVA_TEST_PG).
#include "hostdb/HostDb.h"
#include "forms/U_Preview.h"
#include "platform/db/DBTables.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "reports/U_RExpedicaoV2.h"
#include "tests/hostdb/PgFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

using namespace expedicao;

namespace {

class Servidor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!hostdb::test::TestServer()) return;
        ui::EnsureQApplication();
        servidor = new hostdb::test::PgDatabase;
        hostdb::DemoOptions o;
        o.boxes = 4000; // more rows after page 1 than the connection holds in its buffers
        o.withLogo = false;
        hostdb::CreateDemoOnServer(servidor->Admin(), o);
    }
    static void TearDownTestSuite() {
        delete servidor;
        servidor = nullptr;
    }
    void SetUp() override {
        if (!hostdb::test::TestServer()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
        msgs = std::make_unique<ui::ScriptedMessageService>();
        ui::Application->OnException = [this](ui::TObject*, const std::exception& e) { erros.push_back(e.what()); };
        ui::SetModalHook([this](ui::TForm& f) {
            if (auto* p = dynamic_cast<TF_Preview*>(&f)) {
                previa = p;
                // the preview is up after the failure: its pages stay and Esc closes it
                paginasNaPrevia = p->ppViewer1->Viewer().PageCount();
                geraAinda = p->ppViewer1->Viewer().Generating();
                QTimer::singleShot(0, p->Widget(), [p] { QTest::keyClick(p->Widget(), Qt::Key_Escape); });
                return;
            }
            f.SetModalResult(ui::mrCancel);
        });
        Conecta();
        form = CriaRExpedicaoV2();
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete form;
        ui::SetModalHook({});
        ui::Application->OnException = nullptr;
        database.reset();
        msgs.reset();
    }

    void Conecta() {
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Data_Base");
        database->SetParamsText(
            "SERVER NAME=" + servidor->As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp)) +
            "\r\nUSER NAME=" + hostdb::kUserErp + "\r\n");
        // the session's set-up, run again on a session opened anew after a lost server
        database->AfterConnect = [](rtl::TObject*) {
            db::TQuery q;
            q.SetDatabaseName("Data_Base");
            q.SetSQLText(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + hostdb::kRoleSecret);
            q.ExecSQL();
        };
        database->Open();
    }
    // Ends the form's session on the server once the report has made page 1.
    void DerrubaNaPagina1() {
        form->ppAnalitico()->OnProgress = [this](const report::TProgress& p) {
            if (p.Pages != 1 || derrubado) return;
            derrubado = true;
            auto admin = servidor->Connect(servidor->Admin());
            hostdb::test::PgValue(admin.get(), "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                               "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        };
    }
    void Filtros() {
        if (form->cbRomaneio->Checked()) form->cbRomaneio->SetChecked(false);
        form->cbFaturamento->SetChecked(true);
        form->AdrockDateTimeEdit5->SetDate(rtl::EncodeDate(2000, 1, 1));
    }
    std::string Socket() const {
        const std::string s = hostdb::test::TestServer();
        const auto p = s.find("host=") + 5;
        return s.substr(p, s.find(' ', p) - p);
    }

    inline static hostdb::test::PgDatabase* servidor = nullptr;
    std::unique_ptr<db::TDatabase> database;
    std::unique_ptr<ui::ScriptedMessageService> msgs;
    TF_RExpedicaoV2* form = nullptr;
    std::vector<std::string> erros;
    bool derrubado = false;
    TF_Preview* previa = nullptr;
    int paginasNaPrevia = -1;
    bool geraAinda = true;
};

TEST_F(Servidor, APdfRunWhoseServerGoesAwayEndsWithItsNameAndNoFileAndTheNextRunWorks) {
    Filtros();
    char modelo[] = "/tmp/servidor_pdf.XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    const std::filesystem::path pasta = modelo;
    form->ArquivoPdf = (pasta / "expedicao.pdf").string();
    DerrubaNaPagina1();
    std::string erro;
    try {
        form->B_ImprimeClick(form->B_Imprime);
    } catch (const db::EConnectionLost& e) {
        erro = e.what();
    }
    EXPECT_TRUE(derrubado);
    EXPECT_NE(erro.find("Conexão perdida com o servidor de banco de dados"), std::string::npos) << erro;
    EXPECT_NE(erro.find(Socket()), std::string::npos) << erro;
    EXPECT_TRUE(std::filesystem::is_empty(pasta)) << "no file, whole or partial, and no temporary one";
    // the form goes on: the next run opens the session again, with its role, and writes the file
    form->ppAnalitico()->OnProgress = nullptr;
    form->B_ImprimeClick(form->B_Imprime);
    EXPECT_TRUE(std::filesystem::exists(pasta / "expedicao.pdf"));
    std::filesystem::remove_all(pasta);
}

// Page 1 comes while the server still sends the report's rows: nothing the run reads on the way (its header, the
// company's logo) takes the connection from the statement, which would read every row into memory first.
TEST_F(Servidor, PageOneComesWhileTheServerStillSendsTheRows) {
    Filtros();
    ui::SetModalHook([](ui::TForm& f) { f.SetModalResult(ui::mrCancel); });
    std::string sessoes;
    form->ppAnalitico()->OnProgress = [&sessoes](const report::TProgress& p) {
        if (p.Pages != 1 || !sessoes.empty()) return;
        auto admin = servidor->Connect(servidor->Admin());
        sessoes = hostdb::test::PgValue(admin.get(), "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                     "current_database() AND pid <> pg_backend_pid() AND state = "
                                                     "'active' AND query ILIKE '%numero_pedido%'");
        throw report::EGenerationCancelled();
    };
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    form->ppAnalitico()->OnProgress = nullptr;
    EXPECT_EQ(sessoes, "1") << "the report's statement still running on the server at page 1";
    EXPECT_TRUE(erros.empty()) << erros.front();
}

TEST_F(Servidor, APreviewWhoseServerGoesAwayKeepsItsPagesAndClosesWithEsc) {
    Filtros();
    DerrubaNaPagina1();
    QTest::mouseClick(form->B_Visualiza->Widget(), Qt::LeftButton);
    form->ppAnalitico()->OnProgress = nullptr;
    EXPECT_TRUE(derrubado);
    ASSERT_NE(previa, nullptr);
    EXPECT_GE(paginasNaPrevia, 1);
    EXPECT_FALSE(geraAinda) << "the generation ended with the failure";
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_NE(erros[0].find("Conexão perdida com o servidor de banco de dados"), std::string::npos) << erros[0];
    EXPECT_NE(erros[0].find(Socket()), std::string::npos) << erros[0];
    EXPECT_TRUE(form->Showing());
    EXPECT_TRUE(form->B_Visualiza->Enabled());
}

} // namespace
