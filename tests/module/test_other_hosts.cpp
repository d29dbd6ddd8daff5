// The plug-in in hosts that are not torva-host, each a process of its own: every order in which a host may end,
// and several sessions on one database at once.
#include "hostdb/HostDb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "tests/common/PastaDoTeste.h"

namespace {

// files of the runs, relative names included, go to a folder of the program's own
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);

// A program started with a pipe on its standard input and one for both outputs.
class Processo {
public:
    explicit Processo(std::vector<std::string> args) {
        int entrada[2], saida[2];
        // close-on-exec: a program started later must not hold this one's input open
        if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(saida, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(entrada[0], STDIN_FILENO);
            dup2(saida[1], STDOUT_FILENO);
            dup2(saida[1], STDERR_FILENO);
            // A host that never unloads keeps the plug-in's objects to the end by design: no leak report for it.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(entrada[0]);
        close(saida[1]);
        entrada_ = entrada[1];
        saida_ = saida[0];
    }
    ~Processo() { Status(); }

    // Reads the outputs until `texto` appears or they end.
    bool Espera(const std::string& texto) {
        std::array<char, 4096> buf{};
        while (texto_.find(texto) == std::string::npos) {
            const ssize_t n = read(saida_, buf.data(), buf.size());
            if (n <= 0) return false;
            texto_.append(buf.data(), static_cast<size_t>(n));
        }
        return true;
    }
    // Ends standard input, reads the rest and waits: the exit status, or 128 + the signal that ended it.
    int Status() {
        if (pid_ <= 0) return -1;
        close(entrada_);
        Espera(std::string(1, '\0')); // to the end: no program here writes a NUL
        close(saida_);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    bool Vivo() const {
        siginfo_t info{};
        return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    const std::string& Texto() const { return texto_; }

private:
    pid_t pid_ = -1;
    int entrada_ = -1, saida_ = -1, status_ = -1;
    std::string texto_;
};

// Each order must end with the host's status (7), saying "Need call dxFinalize before free library!" exactly when
// LibExit was not called.
TEST(OutrosHosts, TodaOrdemDeSaidaTerminaComOStatusDoHost) {
    struct Ordem {
        const char* programa;
        const char* passos;
    };
    const Ordem ordens[] = {
        // plain C, the plug-in's Qt application is its own: x LibExit, u dlclose
        {HOST_C, ""}, {HOST_C, "x"}, {HOST_C, "u"}, {HOST_C, "xu"},
        // the host's QApplication: s DBSync, f form, c closed, x LibExit, u dlclose, a QApplication destroyed
        {HOST_QT, "sf"}, {HOST_QT, "sfx"}, {HOST_QT, "sfu"}, {HOST_QT, "sfxu"}, {HOST_QT, "sfcxu"},
        {HOST_QT, "sfa"}, {HOST_QT, "sfxa"}, {HOST_QT, "sfau"}, {HOST_QT, "sfxau"}, {HOST_QT, "sfua"},
        {HOST_QT, "sfax"}, {HOST_QT, "sfaxu"},
        // a database object of the host's own closed by its static destructor, after (g) or before (G) the
        // engine's objects go
        {HOST_QT, "gsfxu"}, {HOST_QT, "Gsfxu"}, {HOST_QT, "sfgxuG"},
    };
    for (const Ordem& o : ordens) {
        const std::string passos = o.passos;
        SCOPED_TRACE(std::string(o.programa) + " '" + passos + "'");
        Processo p({o.programa, EXPEDICAO_LIB, passos});
        EXPECT_EQ(p.Status(), 7) << p.Texto();
        EXPECT_NE(p.Texto().find("host done"), std::string::npos) << p.Texto();
        const bool semLibExit = passos.find('x') == std::string::npos;
        EXPECT_EQ(p.Texto().find("Need call dxFinalize before free library!") != std::string::npos, semLibExit)
            << p.Texto();
    }
}

// After a report (a PDF run, a preview closed at once or once complete, a form left open) LibExit and dlclose take
// the plug-in out of the process, and it loads again and writes a second report; twenty such rounds leave the
// process with no more threads, open files or memory than after the fifth.
TEST(OutrosHosts, RecarregaDepoisDeUmRelatorio) {
    const std::filesystem::path pasta = std::filesystem::absolute("recarga");
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string banco = (pasta / "torva.db").string();
    hostdb::CreateDemoDatabase(banco, hostdb::DemoOptions{});
    for (const char* passos : {"spxunlspxun", "sfvcxunlsfVxunlspxun", "sfxunr"}) {
        SCOPED_TRACE(passos);
        Processo p({HOST_QT, EXPEDICAO_LIB, passos, banco});
        EXPECT_EQ(p.Status(), 7) << p.Texto();
        EXPECT_EQ(p.Texto().find("shown"), std::string::npos) << p.Texto();
        EXPECT_EQ(p.Texto().find("Need call dxFinalize"), std::string::npos) << p.Texto();
    }

    // No display (none named, or one that does not answer) and no Qt application of the host's own: the plug-in
    // makes one offscreen, writes the PDF and leaves the environment as it was.
    for (const char* tela : {"-u", "DISPLAY=:64999"}) {
        std::vector<std::string> args{"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", tela};
        if (args.back() == "-u") args.push_back("DISPLAY");
        args.insert(args.end(), {HOST_QT, EXPEDICAO_LIB, "0espxunelspxune", banco});
        Processo semTela(args);
        EXPECT_EQ(semTela.Status(), 7) << semTela.Texto();
        EXPECT_EQ(semTela.Texto().find("display"), std::string::npos) << semTela.Texto();
    }
    std::filesystem::remove_all(pasta);
}

// LibExit from a host's timer while the library's own work runs below it (an ERP's logout timer): at twenty
// moments of a preview's life (reading the statement, laying out pages, every page made), and with the order
// lookup, the line picker or a modal report form open. LibExit closes the window, which stops the work and ends its
// loop; the host goes on, the library unloads, loads again and writes a PDF, and no thread is left.
TEST(OutrosHosts, LibExitComOTrabalhoDaBibliotecaEmCurso) {
    const std::filesystem::path pasta = std::filesystem::absolute("libexit");
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string banco = (pasta / "torva.db").string();
    hostdb::CreateDemoDatabase(banco, hostdb::DemoOptions{});
    for (const char* passos : {"E", "sfmT200Kunlspxunk", "sfmT200Junlspxunk", "smT200Funlspxunk"}) {
        SCOPED_TRACE(passos);
        Processo p({HOST_QT, EXPEDICAO_LIB, passos, banco});
        EXPECT_EQ(p.Status(), 7) << p.Texto();
        EXPECT_EQ(p.Texto().find("Need call dxFinalize"), std::string::npos) << p.Texto();
    }
    std::filesystem::remove_all(pasta);
}

// exit() from another thread of the host while the plug-in runs DBSync and writes a PDF on the main thread: the
// process ends with the status the host gave, wherever the run is, fifty times over the run's length, during the
// first report after the load (the run makes Qt's and the run-time's static objects as it goes) and during a later
// one; no file is left beside the PDF.
TEST(OutrosHosts, ExitDeOutraThreadDuranteUmPdf) {
    const std::filesystem::path pasta = std::filesystem::absolute("exit-pdf");
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string banco = (pasta / "torva.db").string();
    hostdb::CreateDemoDatabase(banco, hostdb::DemoOptions{});
    long primeiro = 0, segundo = 0; // us of the first and of the second run of a load
    // Neither run registers an exit handler of a static object (h; 12 otherwise): the exit would run it before the
    // library's handler, under the run. The same with the plug-in's own Qt application (0).
    {
        Processo propria({HOST_QT, EXPEDICAO_LIB, "0hpp", banco});
        EXPECT_EQ(propria.Status(), 7) << propria.Texto();
        Processo p({HOST_QT, EXPEDICAO_LIB, "hpp", banco});
        ASSERT_EQ(p.Status(), 7) << p.Texto();
        const auto at1 = p.Texto().find("pdf "), at2 = p.Texto().rfind("pdf ");
        ASSERT_NE(at1, at2) << p.Texto();
        primeiro = std::stol(p.Texto().substr(at1 + 4));
        segundo = std::stol(p.Texto().substr(at2 + 4));
    }
    struct Caso {
        const char* antes; // the steps before the run that exit() interrupts
        long duracao;
    };
    for (const Caso& c : {Caso{"", primeiro}, Caso{"sp", segundo}}) {
        SCOPED_TRACE(std::string("after '") + c.antes + "'");
        constexpr int kRodadas = 50, kJuntas = 5;
        // from the start of DBSync to a little past the run's end
        auto momento = [&](int i) { return c.duracao * 11 / 10 * i / (kRodadas - 1); };
        for (int i = 0; i < kRodadas; i += kJuntas) {
            std::vector<std::unique_ptr<Processo>> juntas;
            for (int j = i; j < i + kJuntas; ++j)
                juntas.push_back(std::make_unique<Processo>(std::vector<std::string>{
                    HOST_QT, EXPEDICAO_LIB, c.antes + ("Y" + std::to_string(momento(j))) + "pZ", banco}));
            for (int j = 0; j < kJuntas; ++j) {
                SCOPED_TRACE("exit at " + std::to_string(momento(i + j)) + " us of " + std::to_string(c.duracao));
                EXPECT_EQ(juntas[static_cast<size_t>(j)]->Status(), 7) << juntas[static_cast<size_t>(j)]->Texto();
            }
        }
    }
    for (const auto& e : std::filesystem::directory_iterator(pasta)) {
        const std::string nome = e.path().filename().string();
        EXPECT_TRUE(nome.rfind("torva.db", 0) == 0 || (nome.rfind("relatorio-", 0) == 0 && nome.ends_with(".pdf")))
            << nome;
    }
    std::filesystem::remove_all(pasta);
}

// Two hosts with the report form open, a third writing the PDF and a plain connection writing a row, at once.
TEST(OutrosHosts, VariasSessoesNoMesmoBanco) {
    const std::filesystem::path pasta = std::filesystem::absolute("sessoes");
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string banco = (pasta / "torva.db").string();
    hostdb::CreateDemoDatabase(banco, hostdb::DemoOptions{});

    Processo a({HOST_QT, EXPEDICAO_LIB, "sfwxu", banco}), b({HOST_QT, EXPEDICAO_LIB, "sfwxu", banco});
    ASSERT_TRUE(a.Espera("waiting")) << a.Texto();
    ASSERT_TRUE(b.Espera("waiting")) << b.Texto();

    const std::string pdf = (pasta / "relatorio.pdf").string();
    Processo c({TORVA_HOST, "--db", banco, "--pdf", pdf, "--report", "producao=01/01/2000-31/12/2030"});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(banco.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO torva_fin__regiao_venda VALUES (9, 'Nova')", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    EXPECT_EQ(c.Status(), 0) << c.Texto();
    EXPECT_NE(c.Texto().find("relatório gravado em"), std::string::npos) << c.Texto();
    EXPECT_TRUE(a.Vivo() && b.Vivo()) << "the forms stayed open meanwhile";

    EXPECT_EQ(a.Status(), 7) << a.Texto();
    EXPECT_EQ(b.Status(), 7) << b.Texto();
    std::filesystem::remove_all(pasta);
}

} // namespace
