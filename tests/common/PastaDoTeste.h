// The folder a test program writes its files into: fresh under the system's temporary folder, removed with
// everything in it when the program ends (kept, and named on standard error, when a test failed). A death test's child, started again as a program of its own, writes
// into its parent's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testes {

inline const std::string& PastaDoTeste() {
    static const std::string pasta = [] {
        if (const char* herdada = std::getenv("TORVA_TESTE_PASTA")) return std::string(herdada);
        std::string modelo = std::filesystem::temp_directory_path().string() + "/torva-teste.XXXXXX";
        if (!mkdtemp(modelo.data())) std::abort();
        setenv("TORVA_TESTE_PASTA", modelo.c_str(), 1);
        static const pid_t dono = getpid();
        std::atexit([] {
            if (getpid() != dono) return;
            if (::testing::UnitTest::GetInstance()->Failed()) {
                std::fprintf(stderr, "the failed run's files are kept in %s\n", std::getenv("TORVA_TESTE_PASTA"));
                return;
            }
            std::error_code erro;
            std::filesystem::remove_all(std::getenv("TORVA_TESTE_PASTA"), erro);
        });
        return modelo;
    }();
    return pasta;
}

// A path in that folder.
inline std::string NaPasta(const std::string& nome) {
    return PastaDoTeste() + "/" + nome;
}

// The test program's folder as the current directory for the whole run: a file a test, or a program it starts,
// writes by a relative name lands there. Register it once per program:
//   const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);
struct TrabalhaNaPastaDoTeste : ::testing::Environment {
    void SetUp() override { std::filesystem::current_path(PastaDoTeste()); }
};

} // namespace testes
