#include <gtest/gtest.h>

#include "platform/rtl/PendingFiles.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A removal (what a program's signal handler does) takes the files away but not the slots: a file registered
// afterwards is still removed the next time, even once the first owner is gone, and a file that reappears at a
// removed path is left alone.
TEST(PendingFiles, RemovedFilesKeepTheirSlotsUntilTheirOwnersGo) {
    char tmpl[] = "/tmp/pending.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    auto put = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const fs::path a = dir / "a.tmp", b = dir / "b.tmp";

    std::optional<rtl::TPendingFile> first(std::in_place, a.string());
    put(a);
    rtl::RemovePendingFiles();
    EXPECT_FALSE(fs::exists(a));

    put(a); // someone else's file now
    rtl::TPendingFile second(b.string());
    put(b);
    first.reset();
    rtl::RemovePendingFiles();
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(a));
    fs::remove_all(dir);
}

// A program's signal handler says that nothing was written only when no new file is at the run's path: a signal
// that comes once the file is renamed into place (also before its writer has let go of the temporary name) leaves
// the file and says nothing; earlier, the temporary file goes, the old file stays and the notice is printed.
TEST(PendingFiles, TheInterruptionNoticeOnlyWhenNoFileWasWritten) {
    char tmpl[] = "/tmp/pending.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path alvo = dir / "relatorio.pdf", temp = dir / ".relatorio.pdf.tmp", log = dir / "stderr.txt";
    auto put = [](const fs::path& p, const char* text) { std::ofstream(p) << text; };
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    constexpr const char* kAviso = "nenhum arquivo foi gravado\n";

    enum Momento { AntesDeEscrever, Escrevendo, RenomeadoAindaPendente, Gravado };
    struct Caso {
        const char* nome;
        bool havia; // a file from an earlier run
        Momento momento;
        bool avisa;
        const char* fica; // what is at the path afterwards (null: nothing)
    };
    const Caso casos[] = {
        {"before writing", true, AntesDeEscrever, true, "anterior"},
        {"while writing", true, Escrevendo, true, "anterior"},
        {"while writing, no earlier file", false, Escrevendo, true, nullptr},
        {"renamed, temporary still registered", true, RenomeadoAindaPendente, false, "novo"},
        {"written", true, Gravado, false, "novo"},
        {"written, no earlier file", false, Gravado, false, "novo"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove(alvo);
        if (c.havia) put(alvo, "anterior");
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            if (!freopen(log.c_str(), "w", stderr)) std::_Exit(100);
            rtl::RemovePendingFilesOnSignals(kAviso, alvo.c_str());
            std::optional<rtl::TPendingFile> pendente;
            if (c.momento != AntesDeEscrever) {
                pendente.emplace(temp.string());
                std::ofstream(temp) << "novo";
            }
            if (c.momento == RenomeadoAindaPendente || c.momento == Gravado) fs::rename(temp, alvo);
            if (c.momento == Gravado) pendente.reset();
            std::raise(SIGTERM);
            std::_Exit(101);
        }
        int status = 0;
        ASSERT_EQ(waitpid(filho, &status, 0), filho);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(read(log), c.avisa ? kAviso : "");
        EXPECT_FALSE(fs::exists(temp));
        if (c.fica)
            EXPECT_EQ(read(alvo), c.fica);
        else
            EXPECT_FALSE(fs::exists(alvo));
    }
    fs::remove_all(dir);
}
