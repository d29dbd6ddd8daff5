// The plug-in loaded with dlopen exactly as the host loads it, driven only through its three exports.
#include "tests/data/ErpFixture.h"
#include "tests/common/Comando.h"

#include "platform/rtl/SysUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

#include <dlfcn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

using erptest::ErpDatabase;

namespace {

using testes::Roda;

using DBSyncFn = void (*)(std::int32_t, void*, std::int32_t);
using ExFormFn = void (*)(std::int32_t, unsigned char);
using LibExitFn = void (*)();

// The plug-in's visible windows and the texts of their buttons.
std::vector<QWidget*> JanelasVisiveis() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.push_back(w);
    return out;
}
bool TemBotao(QWidget* janela, const QString& texto) {
    for (auto* b : janela->findChildren<QAbstractButton*>())
        if (b->text() == texto) return true;
    return false;
}

// Whether a library is mapped in the process.
bool Mapeada(const char* soname) {
    void* h = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Qt's own text of a standard button, in the language Qt speaks now.
QString TextoCancelar() {
    QDialogButtonBox caixa(QDialogButtonBox::Cancel);
    return caixa.button(QDialogButtonBox::Cancel)->text();
}

TEST(PlugIn, CicloCompletoComoOHost) {
    int argc = 1;
    char arg0[] = "host";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    ErpDatabase host{"ERP_Host"};
    host.Exec("INSERT INTO torva__torva_session (name, c_value, n_value) VALUES"
              " ('*BDE*LANGUAGE', '3', 1), ('*BDE*DEFAULT COMPANY', '1', 2)");
    db::StatementLog log;

    log.start();
    void* lib = dlopen(EXPEDICAO_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    log.stop();
    EXPECT_TRUE(log.entries().empty()) << "no database work at load";
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto exForm = reinterpret_cast<ExFormFn>(dlsym(lib, "Ex_F_RExpedicaoV2"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    ASSERT_TRUE(dbSync && exForm && libExit);
    EXPECT_EQ(dlsym(lib, "_ZN9expedicao16IniciaBibliotecaEv"), nullptr) << "only the three exports are visible";
    // the spreadsheet library (and the cryptography under it) and the server's client come with their first use
    for (const char* soname : {"libxlsxwriter.so.4", "libcrypto.so.3", "libpq.so.5"})
        EXPECT_FALSE(Mapeada(soname)) << soname << " mapped by the plug-in's load";

    // A handle of another session: refused before any statement.
    {
        ErpDatabase outra{"ERP_Outra", "TORVA", "Outra"};
        log.start();
        try {
            dbSync(0, outra.Handle(), 0);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("Database handle owned by a different session"), std::string::npos)
                << e.what();
        }
        log.stop();
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(host.Scalar("SELECT count(*) FROM torva__torva_session"), "2");
    }

    // The hand-over consumes the rows and selects English.
    log.clear();
    log.start();
    dbSync(0x1234, host.Handle(), 0x5678);
    log.stop();
    EXPECT_EQ(host.Scalar("SELECT count(*) FROM torva__torva_session"), "0");
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(TextoCancelar(), "Cancel");

    exForm(0, 0); // non-modal: shown, returns at once
    auto janelas = JanelasVisiveis();
    ASSERT_EQ(janelas.size(), 1u);
    EXPECT_TRUE(TemBotao(janelas[0], "&View"));
    EXPECT_TRUE(TemBotao(janelas[0], "&Print"));
    EXPECT_TRUE(TemBotao(janelas[0], "E&xit"));

    // A second hand-over finds no rows: back to language 1, and the open form follows the dispatcher.
    dbSync(0, host.Handle(), 0);
    EXPECT_TRUE(TemBotao(janelas[0], "&Visualiza"));
    EXPECT_EQ(TextoCancelar(), "Cancelar") << "Qt's own texts follow the plug-in's language";

    // An exception inside the plug-in reaches the host as an exception with its message.
    host.Exec("DROP VIEW torva__torva_session");
    try {
        dbSync(0, host.Handle(), 0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("torva_session"), std::string::npos) << e.what();
    }

    libExit();
    EXPECT_TRUE(JanelasVisiveis().empty()) << "LibExit closes the report forms still open";
    libExit(); // a second call does nothing
    // A host that calls on after LibExit gets an error, not a crash.
    for (auto chamada :
         std::initializer_list<std::function<void()>>{[&] { dbSync(0, host.Handle(), 0); }, [&] { exForm(0, 1); }}) {
        try {
            chamada();
            ADD_FAILURE() << "no error after LibExit";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("LibExit"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(dlclose(lib), 0);
    EXPECT_EQ(dlopen(EXPEDICAO_LIB, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the plug-in stayed mapped";
    EXPECT_TRUE(QApplication::topLevelWidgets().empty());
    EXPECT_EQ(TextoCancelar(), "Cancel") << "the plug-in's translator left the host with it";
}

TEST(PlugIn, DescargaSemLibExitAvisaECriaAplicacaoQt) {
    // The probe has no Qt application of its own: the plug-in makes one at load.
    std::string saida;
    EXPECT_EQ(Roda(std::string(EXPEDICAO_PROBE) + " " + EXPEDICAO_LIB + " libexit", saida), 0) << saida;
    EXPECT_NE(saida.find("qt-application=1"), std::string::npos) << saida;
    EXPECT_NE(saida.find("unloaded"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("Need call dxFinalize before free library!"), std::string::npos) << saida;

    saida.clear();
    EXPECT_EQ(Roda(std::string(EXPEDICAO_PROBE) + " " + EXPEDICAO_LIB + " no-libexit", saida), 0) << saida;
    EXPECT_NE(saida.find("Need call dxFinalize before free library!"), std::string::npos) << saida;
    EXPECT_NE(saida.find("unloaded"), std::string::npos) << saida;

    // A host that ends without LibExit or unload: the diagnostic, and a normal exit.
    saida.clear();
    EXPECT_EQ(Roda(std::string(EXPEDICAO_PROBE) + " " + EXPEDICAO_LIB + " exit-loaded", saida), 0) << saida;
    EXPECT_NE(saida.find("Need call dxFinalize before free library!"), std::string::npos) << saida;
}

} // namespace
