// A printing system of the test's own: a CUPS scheduler whose configuration, spool, logs and socket lie in a
// temporary folder, reached through CUPS_SERVER (no port, nothing of the machine's own CUPS). Its queues print into
// /dev/null. Tests skip when no scheduler can be started (scripts/setup installs it).
#pragma once

#include "tests/common/Comando.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace testes {

class ServidorCups {
public:
    ServidorCups() {
        const std::string cupsd = SaidaDe("PATH=\"$PATH:/usr/sbin:/sbin\" command -v cupsd");
        if (cupsd.empty()) {
            erro_ = "cupsd is not installed (scripts/setup installs cups-daemon)";
            return;
        }
        const std::string programa = cupsd.substr(0, cupsd.find('\n'));
        char modelo[] = "/tmp/torva-cups.XXXXXX";
        if (!::mkdtemp(modelo)) {
            erro_ = "no temporary folder";
            return;
        }
        pasta_ = modelo;
        ::chmod(pasta_.c_str(), 0755); // the scheduler's user reads the spool below it
        for (const char* d : {"spool", "tmp", "cache", "state", "log"})
            std::filesystem::create_directories(pasta_ + "/" + d);
        socket_ = pasta_ + "/cups.sock";
        std::ofstream(pasta_ + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                             << "LogLevel warn\nBrowsing No\nWebInterface No\n"
                                                "DefaultAuthType None\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                "  </Limit>\n</Policy>\n";
        std::ofstream(pasta_ + "/cups-files.conf")
            << "ServerRoot " << pasta_ << "\nRequestRoot " << pasta_ << "/spool\nTempDir " << pasta_
            << "/tmp\nCacheDir " << pasta_ << "/cache\nStateDir " << pasta_ << "/state\nServerBin /usr/lib/cups\n"
            << "DataDir /usr/share/cups\nErrorLog " << pasta_ << "/log/error_log\nAccessLog " << pasta_
            << "/log/access_log\nPageLog " << pasta_ << "/log/page_log\nFileDevice Yes\n";
        const std::string conf = pasta_ + "/cupsd.conf", files = pasta_ + "/cups-files.conf";
        const char* argv[] = {programa.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        if (::posix_spawn(&pid_, programa.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
            erro_ = "cupsd could not be run";
            return;
        }
        for (int i = 0; i < 200 && !Responde(); ++i) {
            int st;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                erro_ = "cupsd ended at once: " + Log();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!Responde()) erro_ = "cupsd does not answer on " + socket_ + ": " + Log();
    }
    ~ServidorCups() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st;
            ::waitpid(pid_, &st, 0);
        }
        if (!pasta_.empty()) {
            std::error_code e;
            std::filesystem::remove_all(pasta_, e);
        }
    }
    ServidorCups(const ServidorCups&) = delete;
    ServidorCups& operator=(const ServidorCups&) = delete;

    bool Ativo() const { return erro_.empty(); }
    const std::string& Erro() const { return erro_; }
    const std::string& Socket() const { return socket_; }
    // The environment of a command that prints here ("CUPS_SERVER=... "), without a printer chosen by the caller's.
    std::string Ambiente() const { return "env -u LPDEST -u PRINTER CUPS_SERVER='" + socket_ + "' "; }
    // Runs one of CUPS's administration commands (lpadmin, cupsreject, lpstat ...) against this scheduler.
    int Administra(const std::string& comando, std::string* saida = nullptr) const {
        std::string s;
        const int st = Roda(Ambiente() + "PATH=\"$PATH:/usr/sbin:/sbin\" " + comando, s);
        if (saida) *saida = s;
        return st;
    }
    // A queue that prints into /dev/null; `aceita` false: one that refuses every job.
    bool Fila(const std::string& nome, bool aceita) const {
        return Administra("lpadmin -p " + nome + " -E -v file:/dev/null") == 0 &&
               (aceita || Administra("cupsreject " + nome) == 0);
    }
    bool Padrao(const std::string& nome) const { return Administra("lpadmin -d " + nome) == 0; }
    // Jobs of a queue, finished or not, as lpstat lists them (one line each).
    std::string Trabalhos(const std::string& fila) const {
        std::string s;
        Administra("lpstat -W all -o " + fila, &s);
        return s;
    }
    std::string Log() const {
        std::ifstream in(pasta_ + "/log/error_log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // This process prints here from now on: CUPS_SERVER, and the server the printing library had read before
    // forgotten.
    void UsarNesteProcesso() const {
        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        EsquecerServidor();
    }
    static void EsquecerServidor() {
        if (void* lib = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD)) {
            if (auto f = reinterpret_cast<void (*)(const char*)>(::dlsym(lib, "cupsSetServer"))) f(nullptr);
            ::dlclose(lib);
        }
    }

private:
    bool Responde() const {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0) return false;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        socket_.copy(a.sun_path, sizeof a.sun_path - 1);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    std::string pasta_, socket_, erro_;
    pid_t pid_ = -1;
};

} // namespace testes
