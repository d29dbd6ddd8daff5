// The plug-in as a person uses it: loaded with dlopen and driven through its exports as the host does, then
// only through its windows, with mouse clicks and key presses on the real widgets. Nothing of the plug-in's
// code is linked in: widgets are found by their component names.
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "tests/platform/ui/KeyScript.h"
#include "tests/platform/ui/MenuScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using DBSyncFn = void (*)(std::int32_t, void*, std::int32_t);
using ExFormFn = void (*)(std::int32_t, unsigned char);
using LibExitFn = void (*)();

// One database per run: several runs of this program may share the folder at once.
const std::string kDb = "acceptance_" + std::to_string(getpid()) + ".db";

// ---- finding and driving widgets ----

template <class W = QWidget> W* Controle(QWidget* janela, const char* nome) {
    W* w = janela ? janela->findChild<W*>(nome) : nullptr;
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

// The visible top-level window whose component name is `nome` (the newest when several are).
QWidget* Janela(const char* nome) {
    QWidget* achada = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == nome) achada = w;
    return achada;
}

// The widget a control takes the keyboard and the mouse with (a grid's table, an edit's line).
QWidget* Alvo(QWidget* w) {
    if (auto* t = w->findChild<QTableView*>()) return t->viewport();
    if (w->focusProxy()) return w->focusProxy();
    return w;
}

// The window system activates a window that is clicked.
void Clica(QWidget* w, QPoint p = QPoint()) {
    if (QApplication::activeWindow() != w->window()) QApplication::setActiveWindow(w->window());
    if (p.isNull()) p = QPoint(std::min(6, w->width() / 2), w->height() / 2);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
}

using uitest::MenuTexts;
using uitest::OnNextMenu;
using uitest::PlayKeys;

QString Texto(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* e = w->findChild<QLineEdit*>()) return e->text();
    return {};
}

// Runs `acao` once a modal window other than `dono` is up (a modal window runs its own loop, so this is set up
// before the click or key that opens it). `feito` tells whether it ran.
QObject* g_donoTimers = nullptr; // the running test's pending waits, dropped when it ends

// `pronto` tells when the window is ready for the user (a preview still building its pages is not).
void QuandoModal(QWidget* dono, std::function<void(QWidget*)> acao, bool* feito = nullptr,
                 std::function<bool(QWidget*)> pronto = {}) {
    auto* t = new QTimer(g_donoTimers);
    t->setInterval(10);
    int voltas = 0;
    QObject::connect(t, &QTimer::timeout, [t, dono, acao, feito, pronto, voltas]() mutable {
        QWidget* m = QApplication::activeModalWidget();
        if ((!m || m == dono || (pronto && !pronto(m))) && ++voltas < 3000) return;
        t->stop();
        t->deleteLater();
        if (!m || m == dono) return;
        if (feito) *feito = true;
        // the window manager gives a new modal window the keyboard
        if (QApplication::activeWindow() != m) QApplication::setActiveWindow(m);
        acao(m);
    });
    t->start();
}

// A right click as the window system delivers it: the press, the context-menu request, the release.
void CliqueDireito(QWidget* w) {
    const QPoint p = w->rect().center();
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, p);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
    QApplication::sendEvent(w, &menu);
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, p);
}

// ---- the host ----

class Aceitacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "torva-host";
        static char* argv[] = {arg0, nullptr};
        app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        std::filesystem::remove(kDb);
        hostdb::CreateDemoDatabase(kDb, hostdb::DemoOptions{});
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList&) { hostdb::InstallRoutines(c, "TORVA"); });
        banco = new db::TDatabase;
        banco->SetDatabaseName("ERP_Host");
        banco->SetSessionName("Default");
        banco->SetParam("SERVER NAME", kDb);
        banco->SetParam("USER NAME", "TORVA");
        banco->Open();
        Exec("BEGIN TORVA.SET_NLS_PARAMETERS; END;");
        Exec("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(1); END;");

        lib = dlopen(EXPEDICAO_LIB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        exForm = reinterpret_cast<ExFormFn>(dlsym(lib, "Ex_F_RExpedicaoV2"));
        libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
        ASSERT_TRUE(dbSync && exForm && libExit);
        Idioma(1);
    }
    static void TearDownTestSuite() {
        if (libExit) libExit();
        if (lib) dlclose(lib);
        delete banco;
        db::SetConnectionInitializer({});
        delete app;
        std::filesystem::remove(kDb);
    }

    // Every test starts on a report form of its own, shown non-modally as the ERP's menu shows it.
    void SetUp() override {
        g_donoTimers = new QObject;
        exForm(0, 0);
        form = Janela("F_RExpedicaoV2");
        ASSERT_NE(form, nullptr);
        QApplication::setActiveWindow(form);
        QApplication::processEvents();
    }
    void TearDown() override {
        delete g_donoTimers;
        g_donoTimers = nullptr;
        db::SetStatementHook({});
        if (form && form->isVisible()) {
            Clica(Controle(form, "B_Sair"));
            EXPECT_FALSE(form->isVisible()) << "Sair closes the form";
        }
    }

    static void Exec(const std::string& sql) {
        db::TQuery q;
        q.SetDatabaseName("ERP_Host");
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    static std::string Sql(const std::string& sql) {
        char* erro = nullptr;
        sqlite3_exec(db::SqliteConnection(banco->Handle()), sql.c_str(), nullptr, nullptr, &erro);
        std::string r = erro ? erro : "";
        sqlite3_free(erro);
        return r;
    }
    // The host writes the language row and hands the connection over again.
    static void Idioma(int idioma) {
        Exec("insert into torva.torva_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '" +
             std::to_string(idioma) + "', 1)");
        dbSync(0, banco->Handle(), 0);
    }

    // Ticks a filter row with the mouse (when it is not ticked yet).
    void Marca(const char* caixa) {
        auto* cb = Controle<QAbstractButton>(form, caixa);
        if (!cb->isChecked()) Clica(cb);
        ASSERT_TRUE(cb->isChecked()) << caixa;
    }
    // Clicks into a field and types.
    void Digita(const char* campo, const std::string& teclas) {
        QWidget* w = Controle(form, campo);
        Clica(Alvo(w), QPoint(4, w->height() / 2));
        ASSERT_TRUE(Alvo(w)->hasFocus()) << campo;
        PlayKeys(teclas);
    }

    static QApplication* app;
    static db::TDatabase* banco;
    static void* lib;
    static DBSyncFn dbSync;
    static ExFormFn exForm;
    static LibExitFn libExit;
    QWidget* form = nullptr;
};
QApplication* Aceitacao::app = nullptr;
db::TDatabase* Aceitacao::banco = nullptr;
void* Aceitacao::lib = nullptr;
DBSyncFn Aceitacao::dbSync = nullptr;
ExFormFn Aceitacao::exForm = nullptr;
LibExitFn Aceitacao::libExit = nullptr;

TEST_F(Aceitacao, FormOpensWithItsFiltersInOrder) {
    EXPECT_EQ(form->windowTitle(), "Relatório de Expedição");
    EXPECT_TRUE(Controle<QAbstractButton>(form, "cbRomaneio")->isChecked());
    EXPECT_FALSE(Controle(form, "nEdit2")->isEnabled()) << "an unticked row is disabled";
    // the rows stand top to bottom as the tab order visits them
    const char* ordem[] = {"cbRegiao", "cbRomaneio", "cbPedido",  "cbAgente",      "cbCliente",
                           "cbProduto", "cbLinhas",  "cbCaixa",   "cbOp",          "cbProducao",
                           "CbEtiqueta", "cbMovimento", "cbFaturamento", "cbUnidadeFabril"};
    int y = -1;
    for (const char* nome : ordem) {
        QWidget* cb = Controle(form, nome);
        EXPECT_GT(cb->y(), y) << nome;
        y = cb->y();
    }
}

TEST_F(Aceitacao, TypingIntoEveryKindOfField) {
    struct Caso {
        const char* caixa;
        const char* campo;
        const char* teclas;
        const char* texto;
    } casos[] = {
        {"cbPedido", "nEdit2", "{Ctrl+A}4711", "4711"},
        {"cbCliente", "nEdit4", "{Ctrl+A}1012", "1012"},
        {"cbCaixa", "sEdit4", "0126100800", "0126100800"},
        {"cbUnidadeFabril", "sEdit2", "12", "12"},
        {"cbLinhas", "sEdit1", "10,20", "10,20"},
        {"cbProducao", "AdrockDateTimeEdit1", "01012000", "01/01/2000"}, // clicked into, then typed
        {"cbProducao", "AdrockDateTimeEdit2", "{Ctrl+A}31/12/2026", "31/12/2026"},
        {"CbEtiqueta", "cxDateEtiquetaInicial", "{Ctrl+A}1/2/2026", "01/02/2026"},
        {"cbFaturamento", "AdrockDateTimeEdit6", "{Home}28022026", "28/02/2026"},
        {"cbMovimento", "AdrockDateTimeEdit3", "{Ctrl+A}01/01/2000 23:59:58", "01/01/2000 23:59:58"},
        {"cbMovimento", "AdrockDateTimeEdit4", "{Ctrl+A}02/01/2000 07:05:09", "02/01/2000 07:05:09"},
    };
    for (const Caso& c : casos) {
        Marca(c.caixa);
        Digita(c.campo, c.teclas);
        PlayKeys("{Tab}");
        EXPECT_EQ(Texto(Controle(form, c.campo)).toStdString(), c.texto) << c.campo;
    }
}

TEST_F(Aceitacao, LeavingACodeFieldShowsItsDescription) {
    struct Caso {
        const char* caixa;
        const char* campo;
        const char* label;
        const char* codigo;
        bool achado;
    } casos[] = {
        {"cbRomaneio", "nEdit1", "Label1", "1", true},     {"cbRomaneio", "nEdit1", "Label1", "999999", false},
        {"cbCliente", "nEdit4", "Label6", "1012", true},   {"cbAgente", "nEdit5", "Label8", "101", true},
        {"cbRegiao", "nEdit6", "Label10", "1", true},      {"cbRegiao", "nEdit6", "Label10", "0", true},
        {"cbOp", "nEdit7", "Label12", "0", false},
    };
    for (const Caso& c : casos) {
        Marca(c.caixa);
        Digita(c.campo, std::string("{Ctrl+A}") + c.codigo);
        PlayKeys("{Tab}");
        const QString descricao = Texto(Controle(form, c.label)).trimmed();
        EXPECT_EQ(!descricao.isEmpty(), c.achado) << c.campo << " " << c.codigo << ": " << descricao.toStdString();
    }
    EXPECT_EQ(Texto(Controle(form, "Label10")), "<Todas>");
}

TEST_F(Aceitacao, F3SearchesAndChoosesWithTheHourglassDuringTheQuery) {
    // the lookup's statements, with the cursor the user sees while each runs
    std::vector<std::pair<std::string, bool>> consultas;
    db::SetStatementHook([&](const db::LoggedStatement& s) {
        const QCursor* c = QGuiApplication::overrideCursor();
        consultas.emplace_back(s.sql, c && c->shape() == Qt::WaitCursor);
    });
    QString escolhido;
    bool aberto = false;
    QuandoModal(
        form,
        [&](QWidget* pesquisa) {
            EXPECT_EQ(pesquisa->objectName(), "F_PesquisaGlobal5");
            EXPECT_TRUE(Controle(pesquisa, "Word_Search")->hasFocus());
            // the list opens with every manifest; search by the start of the first one's region
            auto* grade = Controle(pesquisa, "DBGrid1")->findChild<QTableView*>();
            ASSERT_GT(grade->model()->rowCount(), 0);
            const QString regiao = grade->model()->index(0, 2).data().toString();
            ASSERT_GE(regiao.size(), 3);
            PlayKeys(regiao.left(3).toLower().toStdString());
            escolhido = grade->model()->index(0, 0).data().toString();
            PlayKeys("{Enter}");
            // one manifest left closes the dialog with it; with several the first one is chosen with the mouse
            if (grade->model()->rowCount() > 1)
                QTest::mouseDClick(grade->viewport(), Qt::LeftButton, Qt::NoModifier,
                                   grade->visualRect(grade->model()->index(0, 0)).center());
        },
        &aberto);
    Digita("nEdit1", "{F3}");
    EXPECT_TRUE(aberto) << "F3 opened no lookup";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back to normal";
    db::SetStatementHook({});
    int busca = 0;
    for (const auto& [sql, ampulheta] : consultas)
        if (sql.find("WHERE Upper(") != std::string::npos) {
            ++busca;
            EXPECT_TRUE(ampulheta) << "no hourglass while the search ran:\n" << sql;
        }
    EXPECT_EQ(busca, 1) << "the Enter in the search box searched once";
    ASSERT_FALSE(escolhido.isEmpty());
    EXPECT_EQ(Texto(Controle(form, "nEdit1")).trimmed(), escolhido.trimmed());
    EXPECT_FALSE(Texto(Controle(form, "Label1")).trimmed().isEmpty()) << "the chosen manifest's description";
}

TEST_F(Aceitacao, LookupButtonOpensTheListAndEscCancels) {
    struct Caso {
        const char* caixa;
        const char* botao;
        const char* campo;
        const char* coluna; // the column searched first
    } casos[] = {
        {"cbCliente", "B_Cliente", "nEdit4", "Cliente"},       {"cbAgente", "B_Agente", "nEdit5", "Descrição"},
        {"cbProduto", "B_Produto", "nEdit3", "Descrição"},     {"cbPedido", "B_Pedido", "nEdit2", "Região Venda"},
        {"cbRegiao", "B_Regiao", "nEdit6", "Nome"},       {"cbOp", "b_Op", "nEdit7", "Descrição"},
    };
    for (const Caso& c : casos) {
        Marca(c.caixa);
        const QString antes = Texto(Controle(form, c.campo));
        bool aberto = false;
        QWidget* dialogo = nullptr;
        QuandoModal(
            form,
            [&](QWidget* pesquisa) {
                dialogo = pesquisa;
                EXPECT_EQ(Controle<QComboBox>(pesquisa, "ComboBox1")->currentText().toStdString(), c.coluna);
                PlayKeys("{Esc}");
            },
            &aberto);
        Clica(Controle(form, c.botao));
        ASSERT_TRUE(aberto) << c.botao;
        EXPECT_FALSE(dialogo->isVisible()) << "Esc cancels";
        EXPECT_EQ(Texto(Controle(form, c.campo)), antes) << c.botao;
    }
}

TEST_F(Aceitacao, LinePickerWritesTheTickedLines) {
    Marca("cbLinhas");
    // one line chosen with the mouse, then every line
    std::vector<QString> primeira;
    for (int rodada = 0; rodada < 2; ++rodada) {
        bool aberto = false;
        QuandoModal(
            form,
            [&](QWidget* seletor) {
                EXPECT_EQ(seletor->windowTitle(), "Linhas de Produtos");
                auto* grade = Controle(seletor, "DBGrid1")->findChild<QTableView*>();
                ASSERT_GT(grade->model()->rowCount(), 1);
                primeira.push_back(grade->model()->index(0, 0).data().toString().trimmed());
                if (rodada == 0)
                    Clica(grade->viewport(), grade->visualRect(grade->model()->index(0, 1)).center());
                else
                    Clica(Controle(seletor, "SpeedButton1"));
                Clica(Controle(seletor, "SpeedButton2"));
            },
            &aberto);
        Digita("sEdit1", "{F3}");
        ASSERT_TRUE(aberto);
        const QString linhas = Texto(Controle(form, "sEdit1"));
        if (rodada == 0)
            EXPECT_EQ(linhas, primeira[0]);
        else
            EXPECT_EQ(linhas.split(',').size(), 8) << linhas.toStdString();
    }
}

TEST_F(Aceitacao, PreviewAndPagingThrough) {
    Clica(Controle(form, "cbRomaneio")); // every manifest
    Marca("cbProducao");
    Digita("AdrockDateTimeEdit1", "{Home}01012000");
    std::vector<QString> paginas;
    bool aberto = false;
    QuandoModal(
        form,
        [&](QWidget* previa) {
            EXPECT_EQ(previa->objectName(), "F_Preview");
            QWidget* pagina = Controle(previa, "NumEdit1");
            paginas.push_back(Texto(pagina));
            for (const char* botao : {"SpeedButton5", "SpeedButton6", "SpeedButton4", "SpeedButton3"}) {
                Clica(Controle(previa, botao));
                paginas.push_back(Texto(pagina));
            }
            paginas.push_back(Texto(Controle(previa, "L_Status")));
            Clica(Controle(previa, "B_Sair"));
        },
        &aberto,
        // page 1 shows while the rest is built ("... gerando a página N"); the user acts once all are there
        [](QWidget* previa) {
            auto* status = previa->findChild<QLabel*>("L_Status");
            return status && status->text().startsWith("Página") && !status->text().contains("gerando");
        });
    Clica(Controle(form, "B_Visualiza"));
    ASSERT_TRUE(aberto);
    ASSERT_EQ(paginas.size(), 6u);
    const int ultima = paginas[2].toInt();
    EXPECT_GT(ultima, 2);
    EXPECT_EQ(paginas[0], "1");
    EXPECT_EQ(paginas[1], "2");
    EXPECT_EQ(paginas[3].toInt(), ultima - 1);
    EXPECT_EQ(paginas[4], "1");
    EXPECT_FALSE(paginas[5].isEmpty());
}

TEST_F(Aceitacao, ErrorDialogMenuCopiesTheTechnicalMessage) {
    // the production-order table goes missing: leaving its code field fails in the database
    ASSERT_EQ(Sql("ALTER TABLE torva_pcp__tabela_pcp RENAME TO tabela_pcp_fora"), "");
    Marca("cbOp");
    QStringList menu;
    bool aberto = false;
    QGuiApplication::clipboard()->clear();
    QuandoModal(
        form,
        [&](QWidget* erro) {
            EXPECT_EQ(erro->objectName(), "F_Erro");
            OnNextMenu([&](QMenu* m) {
                menu = MenuTexts(m);
                for (QAction* a : m ? m->actions() : QList<QAction*>{})
                    if (a->text() == "Copiar informações técnicas")
                        QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, m->actionGeometry(a).center());
            });
            auto* memo = Controle<QPlainTextEdit>(erro, "Memo1");
            CliqueDireito(memo->viewport());
            EXPECT_TRUE(erro->isVisible()) << "copying leaves the dialog open";
            Clica(Controle(erro, "SpeedButton1"));
        },
        &aberto);
    Digita("nEdit7", "{Ctrl+A}5{Tab}");
    EXPECT_EQ(Sql("ALTER TABLE tabela_pcp_fora RENAME TO torva_pcp__tabela_pcp"), "");
    ASSERT_TRUE(aberto) << "no error dialog";
    EXPECT_EQ(menu, (QStringList{"Copiar informações técnicas", "Fechar"}));
    const std::string copiado = QGuiApplication::clipboard()->text().toLower().toStdString();
    EXPECT_NE(copiado.find("****** mensagem exibida ******"), std::string::npos) << copiado;
    EXPECT_NE(copiado.find("****** mensagem técnica ******"), std::string::npos) << copiado;
    EXPECT_NE(copiado.find("tabela_pcp"), std::string::npos) << copiado;
}

TEST_F(Aceitacao, RightButtonOpensTheMenusTheFormsBind) {
    // where a form binds a menu to a control (or to itself), the right button opens that menu and never the
    // toolkit's own
    struct Caso {
        const char* botao;   // opens the dialog
        const char* janela;  // the dialog's component name
        const char* controle;
        QStringList itens;
    } casos[] = {
        {"B_Cliente", "F_PesquisaGlobal5", "Word_Search", {"Localizar"}},
        {"B_Cliente", "F_PesquisaGlobal5", "DBGrid1", {"&Localizar", "OK", "Cancela"}},
        {"B_Linhas", "F_RExpedicaoLinhas", "DBGrid1", {"&Sair"}},
    };
    Marca("cbCliente");
    Marca("cbLinhas");
    for (const Caso& c : casos) {
        QStringList itens;
        bool aberto = false;
        QuandoModal(
            form,
            [&](QWidget* dialogo) {
                EXPECT_EQ(dialogo->objectName().toStdString(), c.janela);
                OnNextMenu([&](QMenu* m) { itens = MenuTexts(m); });
                CliqueDireito(Alvo(Controle(dialogo, c.controle)));
                QTest::keyClick(dialogo, Qt::Key_Escape);
            },
            &aberto);
        Clica(Controle(form, c.botao));
        ASSERT_TRUE(aberto) << c.botao;
        EXPECT_EQ(itens, c.itens) << c.janela << "/" << c.controle;
    }
}

TEST_F(Aceitacao, SwitchingLanguageKeepsTheCaption) {
    struct Caso {
        int idioma;
        const char* visualiza;
        const char* sair;
    } casos[] = {{3, "&View", "E&xit"}, {2, "&Ver", "&Salir"}, {1, "&Visualiza", "&Sair"}};
    for (const Caso& c : casos) {
        Idioma(c.idioma);
        EXPECT_EQ(Texto(Controle(form, "B_Visualiza")).toStdString(), c.visualiza);
        EXPECT_EQ(Texto(Controle(form, "B_Sair")).toStdString(), c.sair);
        EXPECT_EQ(form->windowTitle(), "Relatório de Expedição") << "language " << c.idioma;
        // Qt's own texts follow: the edit menu's "Copy"
        const QString copiar = QCoreApplication::translate("QLineEdit", "&Copy");
        EXPECT_EQ(copiar == "&Copy", c.idioma == 3) << copiar.toStdString();
    }
}

} // namespace
