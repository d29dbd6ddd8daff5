// Shell commands run by the tests: how they end and what they print.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testes {

struct Execucao {
    int status = -1;   // exit status; 128 + the signal's number when a signal ended it; -1 when it could not run
    std::string saida; // standard output (a command that wants its errors here says 2>&1)
};

inline Execucao Executa(const std::string& comando) {
    Execucao r;
    FILE* f = popen(comando.c_str(), "r");
    if (!f) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        r.saida.append(buf, n);
    const int st = pclose(f);
    if (st != -1) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return r;
}

// What a command prints on its standard output ("" when it cannot run).
inline std::string SaidaDe(const std::string& comando) {
    return Executa(comando).saida;
}

// Runs a program and returns its exit status (a crash is no success) with what it wrote on both outputs.
inline int Roda(const std::string& comando, std::string& saida) {
    Execucao r = Executa(comando + " 2>&1");
    saida += r.saida;
    return r.status;
}

} // namespace testes
