// The error dialog: user text from the database, the clipboard text, the online-accounting flow and the
// ways each of them can fail.
#include "forms/U_Erro.h"
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "tests/data/ErpFixture.h"

#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/UI.h"
#include "tests/platform/ui/UiTestUtil.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using erptest::ErpDatabase;

namespace {

const std::string kCabecalhoExibida = "****** Mensagem Exibida ******";
const std::string kCabecalhoTecnica = "****** Mensagem Técnica ******";
// The doubled blanks belong to the statement. The tests compare the whole text apart from trailing
// white space, so they must stay as they are.
const std::string kGrava = "BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;";
const std::string kZera = "BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                          "TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;";

// Raises an exception inside a form event, as a click handler would.
template <class E> void Falha(const E& e) {
    // Dispatch catches what the event throws and passes it to the application's OnException, which
    // the fixture connects to Translate. "throw e" copies the static type E, so an EDatabaseError
    // or EConnectionLost arrives as such; an argument typed as a base class would lose its kind.
    ui::Dispatch(nullptr, [&] { throw e; });
}

// One modal run as the hook saw it. A value of -1 in linhas means that the form was not the
// inconsistency list, which keeps it apart from a list with 0 rows.
struct Exibicao {
    std::string form;    // class of the form that ran modally
    std::string memo;    // the dialog's user text
    std::string tecnica; // the dialog's technical text
    int linhas = -1;     // rows of the inconsistency grid
    std::string empresa, periodo, rodape;
};

// A test raises an error with Falha, Translate decides what to show, and the modal hook records it
// in exibidos and closes it. The tests then compare that record with the statements in the log.
// Some tests install a hook of their own, and then exibidos holds just what that hook adds.
class ErroTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::EnsureQApplication();
        // The exception handler below uses this global at the moment of an error, so the dialog
        // must exist before the first Falha.
        F_Erro = ui::Create<TF_Erro>(ui::Application.get());
        ui::Application->OnException = [](ui::TObject* s, const std::exception& e) { F_Erro->Translate(s, e); };
        // Each pattern is matched against the whole message, with % for any text. The first user
        // text holds a bare line feed, so the tests can see it arrive as CR LF in the memo.
        erp.Exec("INSERT INTO torva__erro_mensagem (sequencia, padrao, mensagem) VALUES"
                 " (1, '%ORA-00001%', 'Registro já existe.' || char(10) || 'Verifique o código.'),"
                 " (2, '%ORA-01400%', 'Campo obrigatório.')");
        erp.Exec("INSERT INTO torva_fis__empresa (codigo_empresa, razao_social) VALUES (1, 'Frigorífico Água Limpa')");
        erp.Exec("SELECT torva__pkg_torva__set_empresa(1)");
        // The fixed date makes the period of the list predictable: "10/12/2026 a 10/12/2026".
        db::SetServerClock([] { return rtl::EncodeDateTime(2026, 12, 10, 9, 15, 0, 0); });
        // Each modal run: note what is on screen, then close the form as the user would.
        ui::SetModalHook([this](ui::TForm& f) {
            Exibicao e;
            e.form = f.ClassName();
            if (auto* erro = dynamic_cast<TF_Erro*>(&f)) {
                e.memo = erro->Memo1->Caption();
                e.tecnica = erro->MensagemTecnica();
                // Runs after the texts were noted, so whatever it changes in the dialog does not
                // appear in this record.
                if (aoExibir) aoExibir(*erro);
            }
            if (auto* inc = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia*>(&f)) {
                e.linhas = inc->cxGrid1->RowCount();
                e.empresa = inc->sEmpresaContabil;
                e.periodo = inc->sPeriodoContabil;
                e.rodape = inc->cxGrid1->FooterText();
                // Thrown before the push_back below, so a list that fails this way leaves no
                // record in exibidos.
                if (falharAoExibirLista) throw rtl::Exception("falha ao exibir");
            }
            exibidos.push_back(e);
            // Only a form without a result is closed here; a result already set by something the
            // test clicked is kept.
            if (f.ModalResult() == ui::mrNone) f.SetModalResult(ui::mrOk);
        });
    }
    void TearDown() override {
        // The hook captures the fixture and the exception handler uses F_Erro, so both are
        // disconnected before F_Erro is freed.
        ui::SetModalHook(nullptr);
        ui::Application->OnException = nullptr;
        // A list form that was released after its modal run is destroyed only here, unless the
        // test has already done so.
        ui::Application->FreeReleased();
        ui::FreeAndNil(F_Erro);
        db::SetServerClock({});
    }
    // Adds an accounting error for company 1, the current one. The id also serves as key and
    // document number, so id 1 gives "DOC1", and the pendente column is left to its default.
    void Pendente(int id, const std::string& data, const std::string& especie) {
        erp.Exec("INSERT INTO torva_fis__contabilizacao_erro (id_erro, codigo_empresa, data, chave, especie, documento,"
                 " descricao_erro) VALUES (" +
                 std::to_string(id) + ", 1, '" + data + "', " + std::to_string(id) + ", '" + especie + "', 'DOC" +
                 std::to_string(id) + "', 'conta sem contrapartida')");
    }

    ErpDatabase erp;
    db::StatementLog log;
    std::vector<Exibicao> exibidos;
    std::function<void(TF_Erro&)> aoExibir;
    bool falharAoExibirLista = false;
};

TEST_F(ErroTest, MostraOTextoDoUsuarioEGuardaOTecnico) {
    log.start();
    Falha(db::EDatabaseError("ORA-00001: unique constraint (TORVA_VEN.PK_PEDIDO) violated"));
    log.stop();
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].form, "TF_Erro");
    EXPECT_EQ(exibidos[0].memo, "Registro já existe.\r\nVerifique o código.");
    EXPECT_EQ(exibidos[0].tecnica, "ORA-00001: unique constraint (TORVA_VEN.PK_PEDIDO) violated");
    ASSERT_EQ(log.entries().size(), 1u);
    // The message is bound as a parameter and not written into the statement, so quotes in an
    // error text cannot disturb the SQL.
    EXPECT_EQ(rtl::TrimRight(log.entries()[0].sql), "select torva.pkg_erro.mensagem_erro(:1) mensagem from dual");
    EXPECT_EQ(log.entries()[0].params[0].value.AsString(),
              "ORA-00001: unique constraint (TORVA_VEN.PK_PEDIDO) violated");

    // No user text for this one: the memo is empty.
    Falha(rtl::Exception("ORA-99999: algo"));
    ASSERT_EQ(exibidos.size(), 2u);
    // A query that finds no user text leaves the memo empty. The technical text takes its place
    // only when the query fails or is not sent.
    EXPECT_EQ(exibidos[1].memo, "");
    EXPECT_EQ(exibidos[1].tecnica, "ORA-99999: algo");
}

TEST_F(ErroTest, CopiaAsDuasMensagens) {
    ui::MemoryClipboard clipboard;
    // This pattern has no wildcard, so it matches the bare message "ORA-00001" alone. Rule 1
    // matches that message too, but the lower sequencia 0 wins and gives "Erro". "x ORA-00001:
    // chave" misses this rule and gets the two-line text of rule 1.
    erp.Exec("INSERT INTO torva__erro_mensagem (sequencia, padrao, mensagem) VALUES (0, 'ORA-00001', 'Erro')");
    aoExibir = [](TF_Erro& f) { f.Copiarinformaestcnicas1->Click(); };
    Falha(rtl::Exception("ORA-00001"));
    // The layout is heading, user text, an empty line, heading and technical text, each line ended
    // by CR LF.
    EXPECT_EQ(clipboard.Text, kCabecalhoExibida + "\r\nErro\r\n\r\n" + kCabecalhoTecnica + "\r\nORA-00001\r\n");

    // A second error replaces both texts; a user text of two lines keeps its CR LF.
    Falha(rtl::Exception("x ORA-00001: chave"));
    EXPECT_EQ(clipboard.Text, kCabecalhoExibida + "\r\nRegistro já existe.\r\nVerifique o código.\r\n\r\n" +
                                  kCabecalhoTecnica + "\r\nx ORA-00001: chave\r\n");
}

TEST_F(ErroTest, FechaPeloBotaoEPeloEnterNoMemo) {
    // Real input inside the modal loop: Enter on the memo runs Fechar1, a click on OK runs SpeedButton1.
    for (bool porEnter : {true, false}) {
        // This hook replaces the one of the fixture and returns without setting a result, so the
        // dialog enters its real modal loop. The timer with 0 ms fires once that loop runs and
        // sends the input from inside it.
        ui::SetModalHook([porEnter](ui::TForm& f) {
            auto& erro = dynamic_cast<TF_Erro&>(f);
            QTimer::singleShot(0, [&erro, porEnter] {
                if (porEnter) {
                    erro.Memo1->SetFocus();
                    QTest::keyClick(erro.Memo1->Widget(), Qt::Key_Return);
                } else {
                    QTest::mouseClick(erro.SpeedButton1->Widget(), Qt::LeftButton);
                }
            });
        });
        Falha(rtl::Exception("ORA-01400: cannot insert NULL"));
        EXPECT_EQ(F_Erro->ModalResult(), ui::mrOk) << (porEnter ? "Enter" : "OK");
        EXPECT_EQ(F_Erro->Memo1->Caption(), "Campo obrigatório.");
        // The dialog is hidden, not freed, which is why its result and memo can still be read here
        // and the second pass can use it again.
        EXPECT_FALSE(F_Erro->Showing());
    }
}

TEST_F(ErroTest, MenuDoMemoPeloBotaoDireitoEPelaTeclaDeMenu) {
    // The memo's own menu, never the edit menu of the toolkit: the right button copies, the menu key closes.
    ui::MemoryClipboard clipboard;
    erp.Exec("INSERT INTO torva__erro_mensagem (sequencia, padrao, mensagem) VALUES (0, 'ORA-00001', 'Erro')");
    std::vector<QStringList> menus;
    bool aberto = false;
    ui::SetModalHook([&](ui::TForm& f) {
        auto& erro = dynamic_cast<TF_Erro&>(f);
        QTimer::singleShot(0, [&] {
            // The callback is registered before the click that opens the menu, since the choice
            // has to be made while the menu is up.
            uitest::OnNextMenu([&](QMenu* m) {
                menus.push_back(uitest::MenuTexts(m));
                EXPECT_TRUE(uitest::ChooseInMenu(m, "Copiar informações técnicas"));
            });
            uitest::RightClick(erro.Memo1->Widget());
            // Read between the two menus: the copy has been chosen and the closing entry has not,
            // so this tells whether copying alone closes the dialog.
            aberto = erro.Showing();
            erro.Memo1->SetFocus();
            uitest::OnNextMenu([&](QMenu* m) {
                menus.push_back(uitest::MenuTexts(m));
                EXPECT_TRUE(uitest::ChooseInMenu(m, "Fechar"));
            });
            QTest::keyClick(erro.Memo1->Widget(), Qt::Key_Menu);
        });
    });
    Falha(rtl::Exception("ORA-00001"));
    const QStringList esperado{"Copiar informações técnicas", "Fechar"};
    EXPECT_EQ(menus, (std::vector<QStringList>{esperado, esperado}));
    EXPECT_TRUE(aberto) << "copying leaves the dialog open";
    EXPECT_EQ(clipboard.Text, kCabecalhoExibida + "\r\nErro\r\n\r\n" + kCabecalhoTecnica + "\r\nORA-00001\r\n");
    EXPECT_EQ(F_Erro->ModalResult(), ui::mrOk);
    EXPECT_FALSE(F_Erro->Showing());
}

TEST_F(ErroTest, ErroComODialogoAbertoNaoAbreOutro) {
    ui::MemoryClipboard clipboard;
    int vezes = 0;
    aoExibir = [&vezes](TF_Erro& f) {
        // The second error is raised while the dialog for the first is on screen. The counter
        // limits this to the first run; if a nested dialog did open, it would not raise errors
        // without end.
        if (vezes++ == 0) Falha(rtl::Exception("ORA-01400: segundo"));
        // The open dialog has already taken over the text of the second error, ORA-01400, by the
        // time the inner Falha returns.
        EXPECT_EQ(f.Memo1->Caption(), "Campo obrigatório.");
        f.Copiarinformaestcnicas1->Click();
    };
    Falha(rtl::Exception("ORA-00001: primeiro"));
    EXPECT_EQ(vezes, 1); // one dialog, showing the newest error
    EXPECT_NE(clipboard.Text.find("ORA-01400: segundo"), std::string::npos);
}

TEST_F(ErroTest, SemBancoMostraAMensagemTecnica) {
    erp.Exec("DROP TABLE torva__erro_mensagem"); // the user-text function now fails
    Falha(rtl::Exception("ORA-03113: end-of-file on communication channel"));
    ASSERT_EQ(exibidos.size(), 1u);
    // Unlike an unmatched message, which leaves the memo empty, a failing lookup puts the
    // technical message there so that the user still sees a text.
    EXPECT_EQ(exibidos[0].memo, "ORA-03113: end-of-file on communication channel");
    EXPECT_EQ(exibidos[0].tecnica, "ORA-03113: end-of-file on communication channel");
}

// A lost connection: the database that would give the user's text is gone, or would be opened again only to know
// nothing of the message; the system's message, already in the session's language, is the text.
TEST_F(ErroTest, ConexaoPerdidaMostraAMensagemDoSistemaSemPerguntarAoBanco) {
    const std::string perdida = "Conexão perdida com o servidor de banco de dados 'plant' em '/tmp/pg'. A próxima "
                                "ação conecta de novo.";
    log.start();
    Falha(db::EConnectionLost(perdida));
    log.stop();
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].memo, perdida);
    EXPECT_EQ(exibidos[0].tecnica, perdida);
    // The type EConnectionLost is enough to skip the lookup; an empty log shows that no statement
    // was even tried.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(ErroTest, AbortoSilenciosoNaoAbreODialogo) {
    log.start();
    // Abort raises an exception as well, but it stops before the dialog and before the user-text
    // query.
    ui::Dispatch(nullptr, [] { rtl::Abort(); });
    log.stop();
    EXPECT_TRUE(exibidos.empty());
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(ErroTest, CtbOnlineListaAsInconsistenciasEDepoisLimpa) {
    Pendente(1, "2026-12-09 00:00:00", "NFE");
    Pendente(2, "2026-12-08 00:00:00", "CTE");
    log.start();
    Falha(db::EDatabaseError("ORA-20010: erro na CTB_ONLINE do documento 55"));
    log.stop();

    // The text CTB_ONLINE in the message selects another path: record the inconsistencies, show
    // them, then clear them. The error dialog stays out of it as long as these steps succeed.
    ASSERT_EQ(exibidos.size(), 1u); // only the list, no error dialog
    EXPECT_EQ(exibidos[0].form, "TF_ProcessarContabilizacaoInconsistencia");
    // Both entries are dated before the period shown, 10 December, and both are still listed.
    EXPECT_EQ(exibidos[0].linhas, 2);
    EXPECT_EQ(exibidos[0].rodape, "Total:2"); // "Total:,0": the comma only groups thousands
    EXPECT_EQ(exibidos[0].empresa, "FRIGORÍFICO ÁGUA LIMPA");
    EXPECT_EQ(exibidos[0].periodo, "10/12/2026 a 10/12/2026");

    auto sqls = erptest::Texts(log);
    // At least three statements are expected: the recording block first, the clearing block last
    // and the reading of the list in between.
    ASSERT_GE(sqls.size(), 3u);
    EXPECT_EQ(rtl::TrimRight(sqls.front()), kGrava);
    EXPECT_EQ(rtl::TrimRight(sqls.back()), kZera);
    EXPECT_EQ(erp.Scalar("SELECT count(*) FROM torva_fis__inconsistencia_contabilizacao"), "0");
    EXPECT_EQ(erp.Scalar("SELECT count(*) FROM torva_fis__contabilizacao_erro WHERE pendente = 1"), "0");
    // The list form was only marked for release after its modal run. Destroying it here also sets
    // the global pointer back to null.
    ui::Application->FreeReleased();
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

TEST_F(ErroTest, CtbOnlineSemInconsistenciasNaoMostraNada) {
    log.start();
    Falha(rtl::Exception("CTB_ONLINE"));
    log.stop();
    EXPECT_TRUE(exibidos.empty());
    auto sqls = erptest::Texts(log);
    // With no pending entries the list is not shown, yet both blocks still run, so the clearing
    // does not depend on having had something to show.
    ASSERT_GE(sqls.size(), 2u);
    EXPECT_EQ(rtl::TrimRight(sqls.front()), kGrava);
    EXPECT_EQ(rtl::TrimRight(sqls.back()), kZera);
}

TEST_F(ErroTest, CtbOnlineEmMinusculasEhUmErroComum) {
    // The marker is compared with its case, so in small letters the message takes the normal path
    // through the error dialog.
    Falha(rtl::Exception("erro ctb_online"));
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].form, "TF_Erro");
}

TEST_F(ErroTest, CtbOnlineComFalhaMostraAMensagemTecnica) {
    // The recording block fails: nothing is cleared, the dialog shows the original message.
    erp.Exec("DROP TABLE torva_fis__contabilizacao_erro");
    log.start();
    Falha(rtl::Exception("ORA-20010: CTB_ONLINE"));
    log.stop();
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].form, "TF_Erro");
    EXPECT_EQ(exibidos[0].memo, "ORA-20010: CTB_ONLINE");
    // The technical text begins with the original message and goes on after a line break, while
    // the memo shows the original message alone.
    EXPECT_TRUE(rtl::StartsText("ORA-20010: CTB_ONLINE\r\n", exibidos[0].tecnica)) << exibidos[0].tecnica;
    for (const auto& s : erptest::Texts(log))
        EXPECT_EQ(s.find("zera_inconsistencia"), std::string::npos);
}

TEST_F(ErroTest, CtbOnlineFalhaAoExibirAindaLimpa) {
    Pendente(1, "2026-12-09 00:00:00", "NFE");
    falharAoExibirLista = true;
    log.start();
    Falha(rtl::Exception("CTB_ONLINE"));
    log.stop();
    // One record, and it is the error dialog: the list was opened but threw before it could be
    // noted.
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].form, "TF_Erro");
    EXPECT_EQ(exibidos[0].memo, "CTB_ONLINE");
    // The failure came between recording and clearing, and the clearing block is still the last
    // statement sent, so the recorded rows do not stay behind.
    EXPECT_EQ(rtl::TrimRight(erptest::Texts(log).back()), kZera);
    EXPECT_EQ(erp.Scalar("SELECT count(*) FROM torva_fis__inconsistencia_contabilizacao"), "0");
}

TEST_F(ErroTest, CtbOnlineFalhaAoLimparMostraAMensagemTecnica) {
    // The list was shown, then the clearing block fails: the user still learns what went wrong.
    Pendente(1, "2026-12-09 00:00:00", "NFE");
    // The table is dropped while the list is on screen. Recording has succeeded by then, so the
    // clearing block is the step that fails. The list itself is not recorded, which leaves the
    // error dialog as the single entry.
    ui::SetModalHook([this](ui::TForm& f) {
        if (dynamic_cast<TF_ProcessarContabilizacaoInconsistencia*>(&f))
            erp.Exec("DROP TABLE torva_fis__contabilizacao_erro");
        else {
            Exibicao e;
            e.form = f.ClassName();
            e.memo = F_Erro->Memo1->Caption();
            e.tecnica = F_Erro->MensagemTecnica();
            exibidos.push_back(e);
        }
        f.SetModalResult(ui::mrOk);
    });
    Falha(rtl::Exception("ORA-20010: CTB_ONLINE"));
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_EQ(exibidos[0].form, "TF_Erro");
    EXPECT_EQ(exibidos[0].memo, "ORA-20010: CTB_ONLINE");
    // The technical text also carries the second failure, recognised here by the name of the
    // dropped table.
    EXPECT_NE(exibidos[0].tecnica.find("contabilizacao_erro"), std::string::npos) << exibidos[0].tecnica;
}

TEST_F(ErroTest, ListaImprimePeloRelatorio) {
    Pendente(1, "2026-12-09 00:00:00", "NFE");
    std::vector<std::string> impressos;
    // Takes the place of the printer: the finished pages are turned into text for the checks
    // below, and true reports the job as printed.
    report::SetPrinterBackend([&](const report::TPageModel& m, const report::TPrintJob& job) {
        EXPECT_TRUE(job.ShowPrintDialog);
        std::string texto = report::DumpPages(m);
        impressos.push_back(texto);
        return true;
    });
    ui::SetModalHook([](ui::TForm& f) {
        if (auto* inc = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia*>(&f)) {
            EXPECT_EQ(inc->Caption(), "Inconsistências Contábeis");
            EXPECT_EQ(inc->cxGrid1->ColumnCount(), 6);
            EXPECT_EQ(inc->cxGrid1->Columns(5)->Caption(), "Descrição");
            // The click happens while the list is open, because the form is released once its
            // modal run ends.
            inc->B_Imprime->Click();
        }
        f.SetModalResult(ui::mrOk);
    });
    Falha(rtl::Exception("CTB_ONLINE"));
    // The backend captures the local vector, so it is removed before that vector goes out of
    // scope.
    report::SetPrinterBackend({});
    ASSERT_EQ(impressos.size(), 1u);
    // The header carries the company and the period of the form.
    EXPECT_NE(impressos[0].find("FRIGORÍFICO ÁGUA LIMPA"), std::string::npos);
    EXPECT_NE(impressos[0].find("10/12/2026 a 10/12/2026"), std::string::npos);
    EXPECT_NE(impressos[0].find("DOC1"), std::string::npos);
}

} // namespace
