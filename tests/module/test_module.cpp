// The library's life inside one process: start-up, DBSync, the clock check of MostraForm, LibExit.
#include "module/U_Expedicao.h"
#include "tests/data/ErpFixture.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_TORVA.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/U_Erro.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/UI.h"

#include <QApplication>

#include <filesystem>
#include <fstream>

using erptest::ErpDatabase;

namespace {

class Biblioteca : public ::testing::Test {
protected:
    // The log brackets nothing but the library's start, which lets a test body assert that
    // start-up sent no statements. The modal hook notes the form's class and answers mrOk at once;
    // without it a modal form would wait for a user.
    void SetUp() override {
        ui::EnsureQApplication();
        log.start();
        expedicao::IniciaBiblioteca();
        log.stop();
        ui::SetModalHook([this](ui::TForm& f) {
            modais.push_back(f.ClassName());
            f.SetModalResult(ui::mrOk);
        });
    }
    // Hooks and clocks go first: the hook captures this fixture, and the clocks set by tests can
    // refer to locals of a body that has already ended. Finalizing again is fine for tests that
    // did it themselves, because a second call finds nothing to free.
    void TearDown() override {
        ui::SetModalHook(nullptr);
        ui::SetLocalClock({});
        db::SetServerClock({});
        expedicao::SetReportFormFactory({});
        expedicao::FinalizaBiblioteca();
        ui::Application->OnException = nullptr;
        ui::Application->FreeReleased();
    }
    // The values are pasted into the SQL text, so they must not contain a single quote. The order
    // number goes into n_value.
    void Linha(const std::string& nome, const std::string& valor, int ordem) {
        host.Exec("INSERT INTO torva__torva_session (name, c_value, n_value) VALUES ('" + nome + "', '" + valor +
                  "', " + std::to_string(ordem) + ")");
    }
    // A plain form standing for the report form; notes when it is freed.
    ui::TForm* NovoForm(bool* liberado) {
        ui::TForm* f = nullptr;
        ui::Application->CreateForm(f);
        // The flag lives outside the form, so a test can still read it once MostraForm or the
        // shutdown has freed the form.
        f->OnDestroy = [liberado](ui::TObject*) { *liberado = true; };
        return f;
    }

    ErpDatabase host{"ERP_Host"};
    db::StatementLog log;
    std::vector<std::string> modais;
};

TEST_F(Biblioteca, InicioNaoTocaNoBanco) {
    // These entries were recorded in SetUp, around the library's start.
    EXPECT_TRUE(log.entries().empty());
    ASSERT_NE(DataModule_Library, nullptr);
    ASSERT_NE(F_Erro, nullptr);
    for (ui::TForm* f : std::initializer_list<ui::TForm*>{F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                                           F_PesquisaGlobal5Report, F_Erro}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Owner(), ui::Application.get());
        EXPECT_FALSE(f->Showing());
    }
    EXPECT_EQ(ui::Application->MainForm(), nullptr); // dialogs never become the main form
    db::TDatabase* d = DataModule_Library->Database1;
    EXPECT_FALSE(d->Connected());
    EXPECT_EQ(d->DatabaseName(), "Data_Base");
    // These are the values in force before a hand-over; Sincroniza later replaces the parameter
    // list with the rows it finds.
    EXPECT_EQ(d->Params().Values("DEFAULT COMPANY"), "1");
    EXPECT_EQ(d->Params().Values("SQLPASSTHRU MODE"), "SHARED AUTOCOMMIT");
    EXPECT_EQ(rtl::FormatSettings().ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), 1);
    EXPECT_EQ(ui::TsiLangDispatcher::Find("DataModule_Library.siLangDispatcher_Main"),
              DataModule_Library->siLangDispatcher_Main);
}

// The cases share one library instance on purpose: each hand-over must replace what the previous
// one left, not add to it.
TEST_F(Biblioteca, DBSyncAdotaOHandleELeOsParametros) {
    struct Caso {
        std::vector<std::pair<std::string, std::string>> linhas;
        int idioma;
        int parametros;
    };
    // The first case selects language 3 from two rows. The second has no rows, so the language
    // drops from 3 back to 1 and the parameter count from 2 to 0. A value that is not a number
    // also gives language 1, yet its row still counts as a parameter.
    for (const Caso& c : std::vector<Caso>{
             {{{"*BDE*LANGUAGE", "3"}, {"*BDE*SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"}}, 3, 2},
             {{}, 1, 0}, // nothing written: the first call consumed the rows
             {{{"*BDE*LANGUAGE", "abc"}}, 1, 1},
             {{{"*BDE*language", "2"}}, 2, 1}, // the parameter's name is compared without case
         }) {
        int ordem = 0;
        for (const auto& [nome, valor] : c.linhas)
            Linha(nome, valor, ++ordem);
        // Clearing after the inserts keeps the fixture's own SQL out of the count of two below.
        log.clear();
        log.start();
        expedicao::Sincroniza(host.Handle());
        log.stop();
        db::TDatabase* d = DataModule_Library->Database1;
        EXPECT_EQ(d->Handle(), host.Handle());
        EXPECT_EQ(d->Params().Count(), c.parametros);
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), c.idioma);
        EXPECT_EQ(host.Scalar("SELECT count(*) FROM torva__torva_session"), "0");
        // Only the hand-over's own statements: the role, NLS and company are the host's business.
        ASSERT_EQ(log.entries().size(), 2u);
        // The order matters: the rows have to be read before the delete consumes them.
        EXPECT_TRUE(rtl::StartsText("select * from torva.torva_session", log.entries()[0].sql));
        EXPECT_TRUE(rtl::StartsText("delete torva.torva_session", log.entries()[1].sql));
    }
    EXPECT_TRUE(ui::Application->HandleAllocated());
}

// The refusal must come before the select and delete, so the row written for the right session is
// still there for a later, valid hand-over.
TEST_F(Biblioteca, DBSyncComHandleDeOutraSessao) {
    Linha("*BDE*LANGUAGE", "3", 1);
    ErpDatabase outra{"ERP_Outra", "TORVA", "Outra"};
    log.start();
    try {
        expedicao::Sincroniza(outra.Handle());
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Database handle owned by a different session"), std::string::npos)
            << e.what();
    }
    log.stop();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(host.Scalar("SELECT count(*) FROM torva__torva_session"), "1");
    EXPECT_FALSE(DataModule_Library->Database1->Connected());
    // The handler is in place already: that step comes first.
    EXPECT_TRUE(static_cast<bool>(ui::Application->OnException));
}

TEST_F(Biblioteca, ExcecaoDeEventoVaiParaODialogoDeErro) {
    // The hand-over installs the OnException handler that the dispatch below relies on.
    expedicao::Sincroniza(host.Handle());
    // The exception must not leave Dispatch. It goes to the handler, which fills F_Erro and shows
    // it modally, where the hook records it.
    ui::Dispatch(nullptr, [] { throw rtl::Exception("ORA-00942: table or view does not exist"); });
    EXPECT_EQ(modais, std::vector<std::string>{"TF_Erro"});
    EXPECT_EQ(F_Erro->MensagemTecnica(), "ORA-00942: table or view does not exist");
}

// The limit is three hours in either direction and is itself allowed. With the local clock at
// 10:17:33, a server at 13:17:33 still shows the form, while 13:17:34 gives the warning instead.
TEST_F(Biblioteca, RelogioModalNoLimiteDeTresHoras) {
    expedicao::Sincroniza(host.Handle());
    const rtl::TDateTime local = rtl::EncodeDateTime(2026, 12, 10, 10, 17, 33, 0);
    ui::SetLocalClock([local] { return local; });
    // Date-times count in days, so one second is 1/86400 and three hours are 3/24 = 0.125.
    const double segundo = 1.0 / 86400;
    struct Caso {
        double diferenca;
        bool mostra;
    };
    for (const Caso& c : {Caso{3.0 / 24, true}, Caso{3.0 / 24 + segundo, false}, Caso{-3.0 / 24, true},
                          Caso{-3.0 / 24 - segundo, false}, Caso{0, true}}) {
        db::SetServerClock([&] { return local + c.diferenca; });
        // Created anew in each round, so Shown holds just this round's message boxes.
        ui::ScriptedMessageService caixas;
        modais.clear();
        bool liberado = false;
        expedicao::MostraForm(NovoForm(&liberado), true);
        EXPECT_TRUE(liberado) << c.diferenca; // freed in both outcomes
        EXPECT_EQ(modais.size(), c.mostra ? 1u : 0u) << c.diferenca * 24;
        // A fatal assertion, because Shown[0] is read next and must exist.
        ASSERT_EQ(caixas.Shown.size(), c.mostra ? 0u : 1u) << c.diferenca * 24;
        if (!c.mostra) {
            EXPECT_EQ(caixas.Shown[0].Kind, ui::mtWarning);
            EXPECT_EQ(caixas.Shown[0].Text, "Data/hora do servidor é muito diferente do computador local.");
            EXPECT_EQ(caixas.Shown[0].Buttons, ui::TMsgDlgButtons{ui::mbOK});
        }
    }
}

TEST_F(Biblioteca, NaoModalMostraSempreELibExitFechaAntes) {
    expedicao::Sincroniza(host.Handle());
    const rtl::TDateTime local = rtl::EncodeDateTime(2026, 12, 10, 10, 0, 0, 0);
    ui::SetLocalClock([local] { return local; });
    // Half a day is twelve hours, far past the limit that would stop a modal form.
    db::SetServerClock([local] { return local + 0.5; });
    bool liberado = false;
    ui::TForm* f = NovoForm(&liberado);
    log.start();
    expedicao::MostraForm(f, false);
    log.stop();
    EXPECT_TRUE(f->Showing());
    EXPECT_FALSE(liberado);
    ASSERT_EQ(log.entries().size(), 1u); // the server clock is read all the same
    EXPECT_EQ(rtl::TrimRight(log.entries()[0].sql), "SELECT SYSDATE \"Data\" FROM DUAL");
    EXPECT_EQ(expedicao::FormsRelatorioAbertos(), std::vector<ui::TForm*>{f});

    // LibExit frees a report form still open before the data module it uses.
    std::vector<std::string> ordem;
    // This replaces the handler set by NovoForm, so it has to set the flag as well as note the
    // order.
    f->OnDestroy = [&](ui::TObject*) {
        ordem.push_back("relatorio");
        liberado = true;
    };
    DataModule_Library->OnDestroy = [&](ui::TObject*) { ordem.push_back("DataModule_Library"); };
    expedicao::FinalizaBiblioteca();
    EXPECT_TRUE(liberado);
    EXPECT_EQ(ordem, (std::vector<std::string>{"relatorio", "DataModule_Library"}));
}

// MostraForm reads the server clock before it shows anything, so a failed query leaves as an
// exception with the form neither shown nor freed, unlike the two normal outcomes of a modal call,
// which both free it.
TEST_F(Biblioteca, FalhaDoRelogioDoServidorPropaga) {
    // No handle lent and a connection of its own that cannot open: the clock query fails.
    DataModule_Library->Database1->SetParamsText("SERVER NAME=/proc/nao/existe.db\r\n");
    bool liberado = false;
    ui::TForm* f = NovoForm(&liberado);
    EXPECT_THROW(expedicao::MostraForm(f, true), std::exception);
    EXPECT_FALSE(liberado);
    EXPECT_FALSE(f->Showing());
    EXPECT_TRUE(modais.empty());
}

TEST_F(Biblioteca, LibExitNaOrdemEDuasVezes) {
    std::vector<std::string> ordem;
    // The name is captured by value because the parameter is gone once nota returns; the list is
    // captured by reference so that all six handlers append to the same one.
    auto nota = [&ordem](const std::string& nome) { return [&ordem, nome](ui::TObject*) { ordem.push_back(nome); }; };
    F_PesquisaGlobal->OnDestroy = nota("F_PesquisaGlobal");
    F_PesquisaGlobal2->OnDestroy = nota("F_PesquisaGlobal2");
    F_PesquisaGlobal5->OnDestroy = nota("F_PesquisaGlobal5");
    F_PesquisaGlobal5Report->OnDestroy = nota("F_PesquisaGlobal5Report");
    F_Erro->OnDestroy = nota("F_Erro");
    DataModule_Library->OnDestroy = nota("DataModule_Library");
    // Starting the library in SetUp must also reset this state, since earlier tests in the same
    // process have already finalized it.
    EXPECT_FALSE(expedicao::Finalizada());
    expedicao::FinalizaBiblioteca();
    EXPECT_EQ(ordem, (std::vector<std::string>{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                               "F_PesquisaGlobal5Report", "F_Erro", "DataModule_Library"}));
    EXPECT_TRUE(expedicao::Finalizada());
    // The globals are set to null as well as freed, which is how later code can tell that the
    // objects are gone.
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    expedicao::FinalizaBiblioteca(); // nothing left to free
    // No handler ran twice. TearDown finalizes once more after this list is destroyed, which works
    // because no object is left to call a handler.
    EXPECT_EQ(ordem.size(), 6u);
}

TEST_F(Biblioteca, ArquivoDeTraducaoDoGrid) {
    // The file sits beside the host's executable; each case rebuilds the data module around it.
    const std::string arquivo = TDataModule_Library::TranslationFileName();
    struct Caso {
        const char* conteudo; // nullptr: no file
        bool ativo;
        int indice;
        const char* texto;
        bool erro;
    };
    // With three languages in the file, index 1 (Spanish) is chosen; with Portuguese alone, index
    // 0. A missing file and a malformed one both leave the localizer inactive and the default text
    // in use, but the malformed one also produces a message.
    for (const Caso& c :
         {Caso{nullptr, false, 0, "Grid", false},
          Caso{"[Portuguese]\nk=Grade\n[Spanish]\nk=Rejilla\n[English]\nk=Grid EN\n", true, 1, "Rejilla", false},
          Caso{"[Portuguese]\nk=Grade\n", true, 0, "Grade", false},
          Caso{"isto nao e um INI\n", false, 0, "Grid", true}}) {
        // The old module must go first: the translation file is read while a data module is being
        // created, so the file has to be in place before Create below.
        ui::FreeAndNil(DataModule_Library);
        if (c.conteudo) std::ofstream(arquivo) << c.conteudo;
        ui::ScriptedMessageService caixas;
        DataModule_Library = ui::Create<TDataModule_Library>(ui::Application.get());
        // Removed before the checks, so a failed one leaves no file behind for other tests.
        // Removing a file that does not exist, as in the first case, is not an error.
        std::filesystem::remove(arquivo);
        EXPECT_EQ(DataModule_Library->cxLocalizer->Active(), c.ativo);
        EXPECT_EQ(DataModule_Library->cxLocalizer->LanguageIndex(), c.indice);
        EXPECT_EQ(ui::LocalizedText("k", "Grid"), c.texto);
        // A broken file is reported (no error dialog yet at start-up) and start-up goes on.
        EXPECT_EQ(caixas.Shown.size(), c.erro ? 1u : 0u);
        EXPECT_EQ(DataModule_Library->Database1->DatabaseName(), "Data_Base");
        // LocalizedText is a free function with no localizer argument, so an active translation
        // would otherwise carry over into the next case.
        DataModule_Library->cxLocalizer->SetActive(false);
    }
}

// When the library opens a connection itself, the first query triggers the set-up: role, NLS,
// company, then the query, four statements in that order. With a handle lent by the host these
// set-up steps are left out.
TEST_F(Biblioteca, ConexaoPropriaHabilitaPapelNlsEEmpresa) {
    struct Caso {
        const char* empresa; // DEFAULT COMPANY, nullptr: missing
        int esperada;
    };
    db::TDatabase* d = DataModule_Library->Database1;
    // A missing company and one that is not a number both fall back to 1. The comma is read as a
    // decimal separator, so "3,0" gives 3.
    for (const Caso& c : {Caso{"2", 2}, Caso{nullptr, 1}, Caso{"abc", 1}, Caso{"3,0", 3}}) {
        // Closing first makes the next query open a new connection with the new parameters; on one
        // already open, the set-up statements would not run again.
        d->Close();
        d->SetParamsText(std::string("SERVER NAME=:memory:\r\nUSER NAME=TORVA\r\n") +
                         (c.empresa ? std::string("DEFAULT COMPANY=") + c.empresa + "\r\n" : ""));
        log.clear();
        log.start();
        EXPECT_EQ(EmpresaAtual().AsInteger(), c.esperada) << (c.empresa ? c.empresa : "-");
        log.stop();
        auto sqls = erptest::Texts(log);
        ASSERT_EQ(sqls.size(), 4u);
        EXPECT_TRUE(rtl::StartsText("SET ROLE TORVA_USER IDENTIFIED BY ", sqls[0]));
        EXPECT_EQ(rtl::TrimRight(sqls[1]), "BEGIN TORVA.SET_NLS_PARAMETERS; END;");
        EXPECT_EQ(rtl::TrimRight(sqls[2]), "BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;");
        // The company is bound as a floating-point value, although the cases expect whole numbers.
        EXPECT_EQ(log.entries()[2].params[0].value.type(), rtl::Variant::Type::Float);
        for (const auto& e : log.entries()) {
            EXPECT_EQ(e.sql.find("QWZ304928175K3MRE9057BY836402"), std::string::npos);
            EXPECT_EQ(e.translated.find("QWZ304928175K3MRE9057BY836402"), std::string::npos);
        }
        EXPECT_TRUE(hostdb::RoleEnabled(db::SqliteConnection(d->Handle())));
    }
    // The company can also change on an open connection, without a new log-in.
    DataModule_Library->SetEmpresa(7);
    EXPECT_EQ(EmpresaAtual().AsInteger(), 7);
}

TEST_F(Biblioteca, PapelRecusadoFalhaAConsulta) {
    // A database that refuses the role: the query that connected fails with its message, nothing else runs.
    db::SetConnectionInitializer([](sqlite3* c, const rtl::TStringList& p) {
        hostdb::InstallRoutines(c, p.Values("USER NAME"));
        // SQLite replaces a function registered again with the same name, argument count and
        // encoding, so this must come after InstallRoutines or the refusal would be overwritten.
        sqlite3_create_function_v2(
            c, "set_role", 2, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value**) {
                sqlite3_result_error(ctx, "ORA-01979: missing or invalid password for role 'TORVA_USER'", -1);
            },
            nullptr, nullptr, nullptr);
    });
    db::TDatabase* d = DataModule_Library->Database1;
    d->SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=TORVA\r\n");
    log.start();
    try {
        // This is the first query, so it opens the connection and meets the refused role before
        // its own SQL is sent.
        DataServidor();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
    }
    log.stop();
    for (const auto& sql : erptest::Texts(log)) {
        EXPECT_EQ(sql.find("SET_NLS_PARAMETERS"), std::string::npos);
        EXPECT_EQ(sql.find("SYSDATE"), std::string::npos);
    }
}

// Both directions at exactly three hours are within the limit, and one millisecond more is
// outside. The base of 23:59:59.999 makes the sum cross midnight, to 02:59:59.999 of the next day,
// so the check has to compare whole date-times and not times of day.
TEST_F(Biblioteca, RelogioEmMilissegundos) {
    const rtl::TDateTime base = rtl::EncodeDateTime(2026, 1, 1, 23, 59, 59, 999);
    EXPECT_FALSE(expedicao::RelogioForaDoLimite(base + 0.125, base));
    EXPECT_FALSE(expedicao::RelogioForaDoLimite(base, base + 0.125));
    // One millisecond is 0.001/86400 of a day, about 1.2e-8, still well above the rounding of a
    // double at this date.
    EXPECT_TRUE(expedicao::RelogioForaDoLimite(base + 0.125 + 0.001 / 86400, base));
}

} // namespace
