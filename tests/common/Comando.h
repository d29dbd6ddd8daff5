// What a shell command prints on its standard output ("" when it cannot run).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace testes {

inline std::string SaidaDe(const std::string& comando) {
    std::string out;
    if (FILE* f = popen(comando.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

// Runs a program and returns its exit status with what it wrote on both outputs.
inline int Roda(const std::string& comando, std::string& saida) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((comando + " 2>&1").c_str(), "r"), pclose);
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p.get()))
        saida += buf.data();
    const int status = pclose(p.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); // a crash is no success
}

} // namespace testes
