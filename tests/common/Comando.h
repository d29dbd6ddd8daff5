// What a shell command prints on its standard output ("" when it cannot run).
#pragma once

#include <cstdio>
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

} // namespace testes
