// A host with a QApplication of its own: hands the plug-in a connection (to the database file given as third
// argument, else to an empty database in memory) and drives it in the order given by its second argument, one
// letter a step:
//   s DBSync   f a non-modal report form   c the windows closed   x LibExit   u dlclose   a the QApplication destroyed
//   w "waiting" on standard output, then wait until standard input ends (the events are processed meanwhile)
// Ends with status 7, its own.
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string arquivo = argc == 4 ? argv[3] : "";
    auto app = std::make_unique<QApplication>(argc, argv);
    db::SetConnectionInitializer(
        [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
    db::TDatabase banco;
    banco.SetDatabaseName("ERP_Host");
    banco.SetParamsText("SERVER NAME=" + (arquivo.empty() ? ":memory:" : arquivo) + "\r\nUSER NAME=TORVA\r\n");
    banco.Open();
    if (arquivo.empty()) hostdb::CreateSchema(db::SqliteConnection(banco.Handle()));

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<void (*)(std::int32_t, void*, std::int32_t)>(dlsym(lib, "DBSync"));
    auto exForm = reinterpret_cast<void (*)(std::int32_t, unsigned char)>(dlsym(lib, "Ex_F_RExpedicaoV2"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
    try {
        for (const char* s = argv[2]; *s; ++s) {
            switch (*s) {
            case 's': dbSync(0, banco.Handle(), 0); break;
            case 'f': exForm(0, 0); break;
            case 'c':
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->close();
                QApplication::processEvents();
                break;
            case 'x': libExit(); break;
            case 'u':
                if (dlclose(lib) != 0) return 1;
                break;
            case 'a': app.reset(); break;
            case 'w': {
                std::printf("waiting\n");
                std::fflush(stdout);
                QSocketNotifier fim(STDIN_FILENO, QSocketNotifier::Read);
                QObject::connect(&fim, &QSocketNotifier::activated, [&fim] {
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
