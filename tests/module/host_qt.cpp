// A host with a QApplication of its own: hands the plug-in a connection (to the database file given as third
// argument, else to an empty database in memory) and drives it in the order given by its second argument, one
// letter a step:
//   s DBSync   f a non-modal report form   c the windows closed   x LibExit   u dlclose   a the QApplication destroyed
//   w "waiting" on standard output, then wait until standard input ends (the events are processed meanwhile)
//   p the report written to a PDF file beside the database (DBSync with the session rows that ask for it)
//   v on the open report form, the preview of the lines filter, closed at once; V the same, closed once complete
//     (its time, from the click to the last page, is kept for T%)
//   TN a timer that calls LibExit N ms later (T%N: N nineteenths of the last complete preview's time), then one of
//     L the preview of V, K the order lookup, J the line picker, F a modal report form (Ex_F_RExpedicaoV2 modal),
//     each left open: LibExit must close it, and once the host's loop ran the library must refuse DBSync
//   E the preview's life: "sfVm", then twenty rounds of LibExit at T%0 .. T%19 into L, each unloaded and loaded
//     again, and last "spxunk"
//   m the process's threads counted; k no more threads than then
//   XN a thread of the host's that calls exit(7) N microseconds later; Z wait for it (the main thread sleeps)
//   YN the same thread, started by the next p once its session rows are written (the host's own statements), so
//     that N counts from the start of the library's DBSync
//   e QT_QPA_PLATFORM must be unset (the plug-in gave back the environment it found)
//   n the plug-in must be gone from the process (dlopen with RTLD_NOLOAD finds nothing)   l dlopen again
//   r twenty rounds of "l s p f V c x u n" after the steps so far, then the process's threads, open files and
//     resident memory compared with those after the fifth round
//   g a database object of the host's in a static made before main, G one made at this step: either is opened
//     on the host's file with a query of its own and left for the static destructors, which close it and its
//     session after (g) or before (G) the engine's own objects go
//   h from here on, a p fails (status 12) when the library's DBSync or report registers an exit handler other than
//     its own (a static object's destructor): the exit would run it before the library's handler stops the run
//     (not in the sanitizers' builds, whose run-times take the registration's name themselves)
// A leading 0: no QApplication of the host's own (and no display: the plug-in makes its own application).
// Ends with status 7, its own.
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "tests/common/Sanitizers.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QThreadPool>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

// Exit handlers registered while the library's code ran, when the host watches them (h).
bool g_vigiaRegistros = false;
std::atomic<bool> g_naBiblioteca{false};
std::atomic<int> g_registrosAlheios{0};

} // namespace

#if !TESTES_ASAN && !TESTES_TSAN
// Every exit handler of the process is registered here first (the program's own definition comes before the C
// library's). The library's own handler is told by its argument, which is its handle too.
extern "C" int __cxa_atexit(void (*f)(void*), void* arg, void* dso) {
    using Real = int (*)(void (*)(void*), void*, void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    if (g_vigiaRegistros && g_naBiblioteca && arg != dso) {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(f), &info);
        std::fprintf(stderr, "exit handler registered during the library's call: %s in %s\n",
                     info.dli_sname ? info.dli_sname : "?", info.dli_fname ? info.dli_fname : "?");
        ++g_registrosAlheios;
    }
    return real(f, arg, dso);
}
#endif

namespace {

// A host's database object that lives to the static destructors: made before main, before anything of the engine.
struct BancoEstatico {
    db::TDatabase banco;
    db::TQuery consulta;
    ~BancoEstatico() {
        consulta.Close();
        banco.Close();
    }
    void Abre(const std::string& nome, const std::string& arquivo) {
        banco.SetSessionName(nome); // a session of its own, as an ERP's background work may keep
        banco.SetDatabaseName(nome);
        banco.SetParamsText("SERVER NAME=" + (arquivo.empty() ? ":memory:" : arquivo) + "\r\nUSER NAME=TORVA\r\n");
        banco.Open();
        consulta.SetSessionName(nome);
        consulta.SetDatabaseName(nome);
        consulta.SetSQLText("SELECT 1 FROM DUAL");
        consulta.Open();
    }
} g_bancoAntes;

using DBSyncFn = void (*)(std::int32_t, void*, std::int32_t);
using ExFormFn = void (*)(std::int32_t, unsigned char);
using LibExitFn = void (*)();

int Contagem(const char* pasta) {
    int n = 0;
    if (DIR* d = opendir(pasta)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
    return 0;
}

template <class T> T* Achado(const char* nome) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (T* c = w->isVisible() ? w->findChild<T*>(nome) : nullptr) return c;
    return nullptr;
}

long g_duracaoPreview = 0; // ms of the last complete preview

// A thread of the host's that calls exit(7) `us` microseconds from now, whatever the main thread does then.
void SaiDepois(long us) {
    std::thread([us] {
        usleep(static_cast<useconds_t>(us));
        std::exit(7);
    }).detach();
}

// The preview of every line of the demo plant from the open report form; closed as soon as it shows, or once its pages are made.
bool Preview(bool completo) {
    auto* romaneio = Achado<QCheckBox>("cbRomaneio");
    auto* linhas = Achado<QCheckBox>("cbLinhas");
    auto* texto = Achado<QLineEdit>("sEdit1");
    auto* visualiza = Achado<QAbstractButton>("B_Visualiza");
    if (!romaneio || !linhas || !texto || !visualiza) return false;
    romaneio->setChecked(false);
    linhas->setChecked(true);
    texto->setText("10,20,30,40,50,60,70,80");
    bool visto = false;
    QTimer fecha;
    QObject::connect(&fecha, &QTimer::timeout, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        if (!preview) return;
        if (preview->objectName() != "F_Preview") { // a message instead of the report
            QString texto;
            for (auto* l : preview->findChildren<QLabel*>())
                texto += l->text() + " ";
            std::fprintf(stderr, "message shown: %s\n", qPrintable(texto));
            preview->close();
            return;
        }
        auto* cancelar = preview->findChild<QAbstractButton*>("B_Cancelar");
        if (completo && cancelar && cancelar->isEnabled()) return;
        visto = true;
        preview->close();
    });
    fecha.start(20);
    QElapsedTimer tempo;
    tempo.start();
    visualiza->click();
    if (completo) g_duracaoPreview = tempo.elapsed();
    return visto;
}

// Opens what `passo` names (L the preview, K the order lookup, J the line picker) on the open report form and
// leaves it open; the click returns once something else closed it.
bool AbreEDeixa(char passo) {
    if (passo == 'L' || passo == 'J') {
        auto* romaneio = Achado<QCheckBox>("cbRomaneio");
        auto* linhas = Achado<QCheckBox>("cbLinhas");
        auto* texto = Achado<QLineEdit>("sEdit1");
        if (!romaneio || !linhas || !texto) return false;
        romaneio->setChecked(false);
        linhas->setChecked(true);
        texto->setText("10,20,30,40,50,60,70,80");
    }
    auto* botao = Achado<QAbstractButton>(passo == 'L' ? "B_Visualiza" : passo == 'K' ? "B_Romaneio" : "B_Linhas");
    if (!botao) return false;
    botao->click();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string arquivo = argc == 4 ? argv[3] : "";
    std::string passos = argv[2];
    std::unique_ptr<QApplication> app;
    if (!passos.empty() && passos[0] == '0')
        passos.erase(0, 1);
    else
        app = std::make_unique<QApplication>(argc, argv);
    if (const auto e = passos.find('E'); e != std::string::npos) {
        std::string vida = "sfVm";
        for (int i = 0; i < 20; ++i)
            vida += "T%" + std::to_string(i) + "Lunlsf";
        passos = passos.substr(0, e) + vida + "cxunlspxunk" + passos.substr(e + 1);
    }
    if (const auto r = passos.find('r'); r != std::string::npos) {
        std::string rodadas;
        for (int i = 0; i < 20; ++i)
            rodadas += std::string(i == 5 ? "M" : "") + "lspfVcxun";
        passos = passos.substr(0, r) + rodadas + "C" + passos.substr(r + 1);
    }
    db::SetConnectionInitializer(
        [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
    db::TDatabase banco;
    banco.SetDatabaseName("ERP_Host");
    banco.SetParamsText("SERVER NAME=" + (arquivo.empty() ? ":memory:" : arquivo) + "\r\nUSER NAME=TORVA\r\n");
    banco.Open();
    if (arquivo.empty()) hostdb::CreateSchema(db::SqliteConnection(banco.Handle()));

    void* lib = nullptr;
    DBSyncFn dbSync = nullptr;
    ExFormFn exForm = nullptr;
    LibExitFn libExit = nullptr;
    auto carrega = [&] {
        lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "dlopen: %s\n", dlerror());
            return false;
        }
        dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        exForm = reinterpret_cast<ExFormFn>(dlsym(lib, "Ex_F_RExpedicaoV2"));
        libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
        return true;
    };
    if (!carrega()) return 1;
    int pdfs = 0;
    int tarefas = 0, arquivos = 0, tarefasAntes = 0;
    bool saiu = false; // the timer's LibExit ran
    long exitArmado = -1; // us of Y
    long rss = 0;
    try {
        for (const char* s = passos.c_str(); *s; ++s) {
            switch (*s) {
            case 's': dbSync(0, banco.Handle(), 0); break;
            case 'f': exForm(0, 0); break;
            case 'c':
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->close();
                QApplication::processEvents();
                break;
            case 'x': libExit(); break;
            case 'T': {
                const bool fracao = s[1] == '%';
                if (fracao) ++s;
                char* fim = nullptr;
                const long n = std::strtol(s + 1, &fim, 10);
                s = fim - 1;
                const long ms = fracao ? g_duracaoPreview * n / 19 : n;
                saiu = false;
                QTimer::singleShot(static_cast<int>(ms), [&] {
                    try {
                        libExit();
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "LibExit: %s\n", e.what());
                    }
                    saiu = true;
                });
                break;
            }
            case 'L':
            case 'K':
            case 'J':
            case 'F': {
                if (*s == 'F')
                    exForm(0, 1);
                else if (!AbreEDeixa(*s)) {
                    std::fprintf(stderr, "nothing to open for %c\n", *s);
                    return 5;
                }
                if (!saiu) { // the window closed before LibExit, or never opened
                    std::fprintf(stderr, "%c returned before LibExit\n", *s);
                    return 9;
                }
                QApplication::processEvents(); // the host's loop: the library ends what waited for its code
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) {
                        std::fprintf(stderr, "%s left open by LibExit\n", qPrintable(w->objectName()));
                        return 10;
                    }
                try {
                    dbSync(0, banco.Handle(), 0);
                    std::fprintf(stderr, "DBSync after LibExit\n");
                    return 11;
                } catch (const std::exception&) {
                    // refused: the library is finalized
                }
                break;
            }
            case 'X':
            case 'Y': {
                char* fim = nullptr;
                const long us = std::strtol(s + 1, &fim, 10);
                if (*s == 'X')
                    SaiDepois(us);
                else
                    exitArmado = us;
                s = fim - 1;
                break;
            }
            case 'Z':
                for (;;)
                    pause();
            case 'm':
                QApplication::processEvents(); // a window closed goes with its threads
                QThreadPool::globalInstance()->waitForDone(); // Qt's own pool is the host's
                tarefasAntes = Contagem("/proc/self/task");
                break;
            case 'k': {
                QThreadPool::globalInstance()->waitForDone();
                int t = 0;
                for (int i = 0; i < 100 && (t = Contagem("/proc/self/task")) > tarefasAntes; ++i)
                    usleep(20000);
                if (t > tarefasAntes) {
                    std::fprintf(stderr, "threads %d -> %d\n", tarefasAntes, t);
                    std::system(("cat /proc/" + std::to_string(getpid()) + "/task/*/comm").c_str());
                    return 6;
                }
                break;
            }
            case 'u':
                if (dlclose(lib) != 0) return 1;
                lib = nullptr;
                break;
            case 'l':
                if (!carrega()) return 1;
                break;
            case 'n':
                if (void* ainda = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD)) {
                    dlclose(ainda);
                    std::fprintf(stderr, "the plug-in is still mapped after dlclose\n");
                    return 3;
                }
                break;
            case 'p': {
                const std::string pdf =
                    (arquivo.empty() ? std::string("/tmp") : arquivo.substr(0, arquivo.rfind('/'))) + "/relatorio-" +
                    std::to_string(getpid()) + "-" + std::to_string(++pdfs) + ".pdf";
                db::TQuery q;
                q.SetDatabaseName("ERP_Host");
                q.SetSQLText("insert into torva.torva_session (name, c_value, n_value) values (:nome, :valor, 1)");
                for (const auto& [nome, valor] : {std::pair<std::string, std::string>{"PDF FILE", pdf},
                                                  {"PDF OPTIONS", "producao=01/01/2000-31/12/2030"}}) {
                    q.ParamByName("nome").SetAsString("*BDE*" + nome);
                    q.ParamByName("valor").SetAsString(valor);
                    q.ExecSQL();
                }
                if (exitArmado >= 0) SaiDepois(std::exchange(exitArmado, -1));
                g_naBiblioteca = true;
                dbSync(0, banco.Handle(), 0);
                QElapsedTimer tempo;
                tempo.start();
                exForm(0, 0);
                g_naBiblioteca = false;
                if (g_registrosAlheios > 0) return 12;
                std::printf("pdf %lld us\n", static_cast<long long>(tempo.nsecsElapsed() / 1000));
                std::fflush(stdout);
                std::ifstream lido(pdf, std::ios::binary);
                std::string inicio(5, '\0');
                if (!lido.read(inicio.data(), 5) || inicio != "%PDF-") {
                    std::fprintf(stderr, "no PDF in %s\n", pdf.c_str());
                    return 4;
                }
                lido.close();
                std::remove(pdf.c_str());
                dbSync(0, banco.Handle(), 0); // the rows are consumed: the next form is a window again
                break;
            }
            case 'v':
            case 'V':
                if (!Preview(*s == 'V')) {
                    std::fprintf(stderr, "no preview\n");
                    return 5;
                }
                break;
            case 'e':
                if (getenv("QT_QPA_PLATFORM")) {
                    std::fprintf(stderr, "QT_QPA_PLATFORM left set\n");
                    return 8;
                }
                break;
            case 'M':
                // Qt's own pool and pixmap cache are bounded and the host's: emptied before each count
                QThreadPool::globalInstance()->waitForDone();
                QPixmapCache::clear();
                malloc_trim(0);
                tarefas = Contagem("/proc/self/task");
                arquivos = Contagem("/proc/self/fd") - 1; // less the listing's own
                rss = RssKb();
                break;
            case 'C': {
                QThreadPool::globalInstance()->waitForDone();
                QPixmapCache::clear();
                malloc_trim(0);
#if TESTES_ASAN
                const long folga = 1L << 30; // freed memory waits in the sanitizer's quarantine: its leak check counts
#else
                const long folga = 3 * 1024; // Qt's font and glyph caches settle slowly
#endif
                // a thread just joined may still be listed for a moment while the kernel lets it go
                int t = 0, f = 0;
                for (int i = 0; i < 100; ++i, usleep(20000)) {
                    t = Contagem("/proc/self/task");
                    f = Contagem("/proc/self/fd") - 1;
                    if (t <= tarefas && f <= arquivos) break;
                }
                const long r = RssKb();
                std::printf("threads %d -> %d, files %d -> %d, rss %ld -> %ld kB\n", tarefas, t, arquivos, f, rss, r);
                if (t > tarefas || f > arquivos || r > rss + folga) {
                    std::system(("cat /proc/" + std::to_string(getpid()) + "/task/*/comm; ls -l /proc/" +
                                 std::to_string(getpid()) + "/fd")
                                    .c_str());
                    return 6;
                }
                break;
            }
            case 'h':
                g_vigiaRegistros = true;
                break;
            case 'g': g_bancoAntes.Abre("ERP_Static", arquivo); break;
            case 'G': {
                static BancoEstatico depois; // made now, after the engine's objects
                depois.Abre("ERP_Static_Late", arquivo);
                break;
            }
            case 'a': app.reset(); break;
            case 'w': {
                std::printf("waiting\n");
                std::fflush(stdout);
                QSocketNotifier fim(STDIN_FILENO, QSocketNotifier::Read);
                QObject::connect(&fim, &QSocketNotifier::activated, [] {
                    char c;
                    if (::read(STDIN_FILENO, &c, 1) <= 0) QApplication::quit();
                });
                QApplication::exec();
                break;
            }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plug-in: %s\n", e.what());
        return 1;
    }
    std::printf("host done\n");
    return 7;
}
