// torva-host: plays the ERP. Opens the ERP database (creating it with demo data on first use), opens a
// connection in the default session as an ERP user, writes the session-parameter rows, loads the plug-in,
// hands the connection over, opens the shipping report and releases the plug-in again.
#include "host/HostOptions.h"
#include "billing/BoletoCli.h"

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/PendingFiles.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>
#include <string>

namespace {

using DBSyncFn = void (*)(std::int32_t, void*, std::int32_t);
using ExFormFn = void (*)(std::int32_t, unsigned char);
using LibExitFn = void (*)();

int g_idioma = 1; // the language of --language: the program's own texts follow it

std::string Diz(const char* pt, const char* es, const char* en) {
    return host::Say(g_idioma, pt, es, en);
}

bool QuietPlatform() {
    const QString p = QGuiApplication::platformName();
    return p == "offscreen" || p == "minimal";
}

// Shows an error to the user (a box when there is a screen) and on standard error.
void Erro(std::string text) {
    if (text.find("database is locked") != std::string::npos || text.find("due to lock timeout") != std::string::npos)
        text += Diz(" (outra sessão o manteve ocupado por mais de 5 segundos; tente de novo quando ela terminar)",
                    " (otra sesión lo mantuvo ocupado más de 5 segundos; inténtelo de nuevo cuando termine)",
                    " (another session kept it busy for more than 5 seconds; try again once it has finished)");
    std::cerr << "torva-host: " << text << "\n";
    if (QApplication::instance() && !QuietPlatform())
        QMessageBox::critical(nullptr, "torva-host", QString::fromStdString(text));
}

bool HasDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

// Qt's messages reach standard error as usual, except its notice that XDG_RUNTIME_DIR is not set: Qt then uses
// a folder of its own, and there is nothing for the user to do about it.
QtMessageHandler g_mensagensDoQt = nullptr; // the handler there was before
void MensagemDoQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (texto.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
    if (g_mensagensDoQt)
        g_mensagensDoQt(tipo, contexto, texto);
    else
        std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
}

// Qt ends the process when no display can be reached (DISPLAY names no running server, say). While the
// application object is built, that fatal end becomes a plain message and exit status 1.
void SemTelaAcessivel(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (tipo != QtFatalMsg) {
        MensagemDoQt(tipo, contexto, texto);
        return;
    }
    std::string tela;
    for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* s = std::getenv(v); s && *s) tela += std::string(tela.empty() ? "" : ", ") + v + "=" + s;
    const std::string aviso =
        Diz("torva-host: não é possível abrir uma janela: nenhuma tela pôde ser alcançada (%s).\n"
            "Inicie o servidor gráfico, ou retire DISPLAY para gravar o relatório em um arquivo PDF.\n",
            "torva-host: no se puede abrir una ventana: no se pudo alcanzar ninguna pantalla (%s).\n"
            "Inicie el servidor gráfico, o quite DISPLAY para grabar el informe en un archivo PDF.\n",
            "torva-host: cannot open a window: no display could be reached (%s).\n"
            "Start the display server, or unset DISPLAY to write the report to a PDF file.\n");
    std::fprintf(stderr, aviso.c_str(), tela.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

std::string ExeFolder() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

// Where the program, the plug-in it loads and the database are, for the help text.
std::string OndeEsta(const host::Options& o) {
    std::error_code ec;
    const std::string biblioteca = o.library.empty() ? ExeFolder() + "/libexpedicao.so" : o.library;
    std::string texto =
        Diz("Este programa:     ", "Este programa:     ", "This program:  ") + ExeFolder() + "/torva-host\n";
    texto += Diz("O plug-in:         ", "El plug-in:        ", "The plug-in:   ") + biblioteca +
             (std::filesystem::exists(biblioteca, ec)
                  ? "\n"
                  : Diz(" (ausente: compile o alvo expedicao)\n", " (falta: compile el objetivo expedicao)\n",
                        " (missing: build the target expedicao)\n"));
    texto += Diz("O banco de dados:  ", "La base de datos:  ", "The database:  ") + host::DatabaseName(o) +
             (o.server || std::filesystem::exists(o.database, ec) ? "\n"
                                                      : Diz(" (ainda não existe: criado na primeira execução)\n",
                                                            " (todavía no existe: se crea en la primera ejecución)\n",
                                                            " (not there yet: created at the first run)\n"));
    return texto;
}

// The ERP's session context on a connection: on the server the ERP's role, then the NLS settings and the current
// company. Run when the connection opens, and again on a connection opened anew after the server was lost.
void PreparaSessao(const host::Options& o) {
    db::TQuery q;
    q.SetDatabaseName("ERP_Host");
    if (o.server) {
        // on the server the login reaches the ERP's tables through the ERP's role only
        q.SQL().Add(std::string("SET ROLE ") + hostdb::kRoleName + " IDENTIFIED BY " + hostdb::kRoleSecret);
        q.ExecSQL();
        q.SQL().Clear();
    }
    q.SQL().Add("BEGIN TORVA.SET_NLS_PARAMETERS; END;");
    q.ExecSQL();
    q.SQL().Clear();
    q.SQL().Add("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(o.company);
    q.ExecSQL();
}

// Opens the ERP database as the host does: its own connection in the default session, with the ERP's
// session context set up, and the session-parameter rows written.
void AbreBanco(db::TDatabase& banco, const host::Options& o) {
    banco.SetDatabaseName("ERP_Host");
    banco.SetDriverName("ORACLE");
    banco.SetSessionName("Default");
    rtl::TStringList params;
    // on a server the session logs in as the ERP user
    params.Add("SERVER NAME=" + (o.server ? hostdb::ConninfoAs(o.database, o.user) : o.database));
    params.Add("USER NAME=" + o.user);
    params.Add("LANGUAGE=" + o.language);
    banco.SetParams(params);
    banco.AfterConnect = [&o](rtl::TObject*) { PreparaSessao(o); };
    banco.Open();

    db::TQuery q;
    q.SetDatabaseName("ERP_Host");
    q.SQL().Clear();
    q.SQL().Add("insert into torva.torva_session (name, c_value, n_value) values (:nome, :valor, :ordem)");
    int ordem = 0;
    for (const auto& [nome, valor] : host::SessionRows(o)) {
        q.ParamByName("nome").SetAsString("*BDE*" + nome);
        q.ParamByName("valor").SetAsString(valor);
        q.ParamByName("ordem").SetAsInteger(++ordem);
        q.ExecSQL();
    }
}

// Why the session may not work with the chosen company (it does not exist, or the user may not see it); empty
// when it may.
std::string RecusaEmpresa(const host::Options& o) {
    const std::string empresa = std::to_string(static_cast<long long>(o.company));
    db::TQuery q;
    q.SetDatabaseName("ERP_Host");
    q.SetSQLText("select count(*) from torva_fis.empresa where codigo_empresa = :empresa");
    q.ParamByName("empresa").SetAsFloat(o.company);
    q.Open();
    if (q.Fields(0)->AsInteger() == 0)
        return Diz("a empresa ", "la empresa ", "company ") + empresa +
               Diz(" não existe em ", " no existe en ", " does not exist in ") + host::DatabaseName(o) + " (" +
               Diz("usuário ", "usuario ", "user ") + o.user + ")";
    q.Close();
    q.SetSQLText("select torva.permissao_empresa(:empresa) from dual");
    q.ParamByName("empresa").SetAsFloat(o.company);
    q.Open();
    if (q.Fields(0)->AsInteger() == 0)
        return Diz("o usuário ", "el usuario ", "user ") + o.user +
               Diz(" não pode trabalhar com a empresa ", " no puede trabajar con la empresa ",
                   " may not work with company ") +
               empresa;
    return {};
}

// What tells one file from another at the same path: a file written anew (renamed over the old one) is a new inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;
    bool regular = false;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && size == o.size;
    }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_mtim, st.st_size, S_ISREG(st.st_mode)};
}

// Runs the event loop until no window of the plug-in is visible any more.
void EsperaJanelas(QApplication& app) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&app] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) return;
        app.quit();
    });
    timer.start(200);
    app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // The ERP keeps no count of SQLite's memory: without it no allocation of the database takes SQLite's global
    // lock. It is set before SQLite starts, so before any connection opens.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // A password given with --db leaves the process's arguments before anything else runs; the options are read
    // from a copy.
    std::vector<std::string> argumentos(argv, argv + argc);
    host::HidePasswords(argc, argv);
    std::vector<char*> copia;
    for (auto& a : argumentos)
        copia.push_back(a.data());
    copia.push_back(nullptr);
    // "torva-host boleto ...": the boleto command, run by torva-boleto beside this program in its place, so that
    // the slip's report engine and its pending files belong to one program. Without it the slip's fields are shown
    // and the slip options refused.
    if (argc > 1 && std::string(argv[1]) == "boleto") {
        std::string boleto = ExeFolder() + "/torva-boleto";
        std::vector<char*> args{boleto.data()};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        ::execv(boleto.c_str(), args.data()); // returns only when it cannot run
        return billing::RunBoletoCommand(argc - 1, argv + 1, std::cout, std::cerr);
    }
    host::Options o;
    std::string erro;
    g_idioma = host::LanguageOf(argc, copia.data());
    if (!host::ParseOptions(argc, copia.data(), o, erro)) {
        std::cerr << "torva-host: " << erro << "\n"
                  << Diz("Veja '", "Vea '", "Try '") << ExeFolder() << "/torva-host --help'.\n";
        return 2;
    }
    if (o.help) {
        std::cout << host::HelpText(g_idioma) << "\n" << OndeEsta(o);
        return 0;
    }
    if (!HasDisplay()) {
        // No screen: the report goes to a PDF file.
        // (with --pdf that is what was asked for: nothing to say)
        if (o.pdf.empty())
            std::cerr << Diz("torva-host: sem tela (DISPLAY não está definida); o relatório é gravado em um arquivo "
                             "PDF.\n",
                             "torva-host: sin pantalla (DISPLAY no está definida); el informe se graba en un archivo "
                             "PDF.\n",
                             "torva-host: no display (DISPLAY is not set); the report is written to a PDF file "
                             "instead.\n");
        if (o.pdf.empty()) o.pdf = "expedicao.pdf";
        if (o.report.empty()) {
            // Something to show: every box produced up to today.
            std::time_t agora = std::time(nullptr);
            char hoje[16];
            std::strftime(hoje, sizeof hoje, "%d/%m/%Y", std::localtime(&agora));
            o.report.push_back(std::string("producao=01/01/2000-") + hoje);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (!o.pdf.empty()) {
        std::error_code ec;
        auto absoluto = std::filesystem::absolute(o.pdf, ec);
        if (!ec) o.pdf = absoluto.string();
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // no window: whatever display there is stays unused
    }
    if (o.library.empty()) o.library = ExeFolder() + "/libexpedicao.so";
    static const std::string interrompido = Diz("Relatório interrompido: nenhum arquivo PDF foi gravado.\n",
                                                "Informe interrumpido: no se grabó ningún archivo PDF.\n",
                                                "Report interrupted: no PDF file was written.\n");
    // said only when the signal comes before the new file is in place
    if (o.pdf.empty())
        rtl::RemovePendingFilesOnSignals(nullptr);
    else
        rtl::RemovePendingFilesOnSignals(interrompido.c_str(), o.pdf.c_str());

    g_mensagensDoQt = qInstallMessageHandler(SemTelaAcessivel);
    QApplication app(argc, argv);
    qInstallMessageHandler(MensagemDoQt);
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        std::error_code ec;
        if (o.server) {
            if (o.createDemo && hostdb::SummarizeServer(o.database).companies < 0) {
                std::cerr << "torva-host: "
                          << Diz("criando a planta de demonstração em ", "creando la planta de demostración en ",
                                 "creating the demo plant on ")
                          << host::DatabaseName(o) << "\n";
                hostdb::CreateDemoOnServer(o.database, hostdb::DemoOptions{});
            }
        } else if (!std::filesystem::exists(o.database, ec)) {
            // A demo plant only where asked for: a mistyped --db must not yield a report of invented data.
            if (o.databaseGiven && !o.createDemo) {
                Erro(Diz("o banco de dados ", "la base de datos ", "the database ") + o.database +
                     Diz(" não existe (--create-demo cria ali uma planta de demonstração)",
                         " no existe (--create-demo crea allí una planta de demostración)",
                         " does not exist (--create-demo creates a demo plant there)"));
                return 1;
            }
            if (!o.databaseGiven)
                std::filesystem::create_directories(std::filesystem::path(o.database).parent_path(), ec);
            std::cerr << "torva-host: "
                      << Diz("criando o banco de dados de demonstração em ",
                             "creando la base de datos de demostración en ", "creating the demo database at ")
                      << o.database << "\n";
            hostdb::CreateDemoDatabase(o.database, hostdb::DemoOptions{});
        }
    } catch (const std::exception& e) {
        Erro(Diz("não é possível criar o banco de dados ", "no se puede crear la base de datos ",
                 "cannot create the database ") +
             host::DatabaseName(o) + ": " + e.what());
        return 1;
    }

    const std::string usuario = o.user;
    db::SetConnectionInitializer(
        [usuario](sqlite3* c, const rtl::TStringList&) { hostdb::InstallRoutines(c, usuario); });

    db::TDatabase banco;
    std::string recusa;
    try {
        AbreBanco(banco, o);
        recusa = RecusaEmpresa(o);
    } catch (const std::exception& e) {
        Erro(Diz("não é possível abrir o banco de dados ", "no se puede abrir la base de datos ",
                 "cannot open the database ") +
             host::DatabaseName(o) + ": " + e.what());
        return 1;
    }
    if (!recusa.empty()) {
        Erro(recusa);
        return 1;
    }

    void* lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        Erro(
            Diz("não é possível carregar o plug-in: ", "no se puede cargar el plug-in: ", "cannot load the plug-in: ") +
            dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto exForm = reinterpret_cast<ExFormFn>(dlsym(lib, "Ex_F_RExpedicaoV2"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    if (!dbSync || !exForm || !libExit) {
        Erro(Diz("falta ao plug-in ", "al plug-in ", "the plug-in ") + o.library +
             Diz(" DBSync, Ex_F_RExpedicaoV2 ou LibExit", " le falta DBSync, Ex_F_RExpedicaoV2 o LibExit",
                 " lacks DBSync, Ex_F_RExpedicaoV2 or LibExit"));
        dlclose(lib);
        return 1;
    }

    // Demos and smoke tests: once the time is up, keep closing whatever window the plug-in shows.
    QTimer fecha;
    if (o.closeAfterMs > 0) {
        QObject::connect(&fecha, &QTimer::timeout, [&fecha] {
            fecha.setInterval(100);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->close();
        });
        fecha.start(o.closeAfterMs);
    }

    int status = 0;
    // The report replaces the file only once it is complete: until then (and after a failure) the previous file
    // stays. A file left from an earlier run must not pass for this one: the run has to put a new file there.
    const std::optional<FileIdentity> antes = o.pdf.empty() ? std::nullopt : IdentityOf(o.pdf);
    try {
        dbSync(0, banco.Handle(), 0);
        exForm(0, o.modal ? 1 : 0);
        if (!o.pdf.empty()) {
            const std::optional<FileIdentity> depois = IdentityOf(o.pdf);
            if (!depois || (antes && *antes == *depois && depois->regular))
                throw std::runtime_error(Diz("nenhum arquivo PDF foi gravado em ", "no se grabó ningún archivo PDF en ",
                                             "no PDF file was written to ") +
                                         o.pdf);
            std::cout << "torva-host: " << Diz("relatório gravado em ", "informe grabado en ", "report written to ")
                      << o.pdf << "\n";
        } else if (!o.modal) {
            EsperaJanelas(app);
        }
    } catch (const std::exception& e) {
        Erro(e.what());
        status = 1;
    }
    try {
        libExit();
    } catch (const std::exception& e) {
        Erro(e.what());
        status = 1;
    }
    dlclose(lib);
    banco.Close();
    return status;
}
