// Remittances and slip PDFs written into a folder of 100,000 files, against the same into an empty folder, in
// alternating pairs: counter "x_cheia", the ratio of the medians. Within one process ("RemessaPastaCheia",
// "BoletoPdfPastaCheia") and by a process of its own that writes one file and ends ("RemessaDeUmProcesso",
// "BoletoDeUmProcesso": this program started again for each file). "LerPasta100k" is what reading that folder once
// costs: what a process pays on its first write into a folder where files are written through named temporaries
// (a file system without unnamed files), to look for those that killed processes left.

#include "bench/billing/BoletoBench.h"
#include "bench/common/Ratio.h"
#include "billing/BoletoSaida.h"
#include "billing/CobrancaRemessa.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace billing;
namespace fs = std::filesystem;

namespace {

constexpr int kArquivos = 100000;

// The two folders, made once: an empty one and one of 100,000 finished slips (kept between runs).
std::string Pasta(bool cheia) {
    static const bool pronto = [] {
        bench_boleto::Preparar();
        fs::create_directories("bench_pasta_vazia");
        fs::create_directories("bench_pasta_cheia");
        for (int i = 0; i < kArquivos; ++i) {
            const std::string nome = "bench_pasta_cheia/Tit" + std::to_string(i) + ".pdf";
            struct stat st;
            if (::stat(nome.c_str(), &st) == 0 && st.st_size > 0) continue;
            const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (::write(fd, "%", 1) != 1) std::abort();
                ::close(fd);
            }
        }
        return true;
    }();
    (void)pronto;
    return fs::absolute(cheia ? "bench_pasta_cheia" : "bench_pasta_vazia").string();
}

// Files in a folder, to show that the full one stayed full.
int Arquivos(const std::string& pasta) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(pasta))
        ++n;
    return n;
}

// 20 remittances of 50 titles written into the folder.
auto Remessas(bool cheia) {
    auto cob = std::make_shared<TCobranca>();
    cob->NomeArquivo = Pasta(cheia) + "/remessa341.rem";
    cob->DataArquivo = rtl::EncodeDate(2026, 12, 1);
    for (int i = 0; i < 50; ++i) {
        TTitulo t;
        bench_boleto::Titulo(t, i);
        cob->Titulos().Add(t);
    }
    return [cob] {
        for (int i = 0; i < 20; ++i)
            benchmark::DoNotOptimize(cob->GerarRemessa());
    };
}

// 5 slip PDFs written with the folder as the temporary folder.
auto Boletos(bool cheia) {
    return [pasta = Pasta(cheia)] {
        setenv("TMPDIR", pasta.c_str(), 1);
        TTitulo t;
        bench_boleto::Titulo(t, 1);
        rtl::TStringList instrucoes;
        for (int i = 0; i < 5; ++i) {
            const std::string caminho = GerarPDF(t, "", "A", instrucoes);
            ::unlink(caminho.c_str()); // the folder keeps its size
        }
        unsetenv("TMPDIR");
    };
}

// This program started again to write one file into the folder ("--uma-remessa PASTA" or "--um-boleto PASTA").
auto UmProcesso(const char* opcao, bool cheia) {
    return [opcao, pasta = Pasta(cheia)] {
        const pid_t filho = fork();
        if (filho == 0) {
            execl("/proc/self/exe", "bench_billing_pasta", opcao, pasta.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (filho < 0 || waitpid(filho, &status, 0) != filho || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
    };
}

// What the started program does: one remittance into the folder, or one slip with the folder as the temporary
// folder (removed again, so the folder keeps its size).
int UmArquivo(const std::string& opcao, const std::string& pasta) {
    if (opcao == "--uma-remessa") {
        billing::Initialize(); // a remittance needs no Qt
        auto cob = std::make_shared<TCobranca>();
        cob->NomeArquivo = pasta + "/remessa341.rem";
        cob->DataArquivo = rtl::EncodeDate(2026, 12, 1);
        for (int i = 0; i < 50; ++i) {
            TTitulo t;
            bench_boleto::Titulo(t, i);
            cob->Titulos().Add(t);
        }
        return cob->GerarRemessa() ? 0 : 1;
    }
    bench_boleto::Preparar();
    setenv("TMPDIR", pasta.c_str(), 1);
    TTitulo t;
    bench_boleto::Titulo(t, 1);
    rtl::TStringList instrucoes;
    return ::unlink(GerarPDF(t, "", "A", instrucoes).c_str());
}

void BM_LerPasta100k(benchmark::State& state) {
    const std::string pasta = Pasta(true);
    for (auto _ : state) {
        DIR* d = opendir(pasta.c_str());
        int n = 0;
        while (readdir(d))
            ++n;
        closedir(d);
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_LerPasta100k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "--uma-remessa" || std::string(argv[1]) == "--um-boleto"))
        return UmArquivo(argv[1], argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_common::RegistraRazao("BM_RemessaPastaCheia", "x_cheia", 9, [](benchmark::State&) {
        return std::pair{Remessas(false), Remessas(true)};
    });
    // counter "arquivos": what the full folder still holds once the pairs are done
    benchmark::RegisterBenchmark("BM_BoletoPdfPastaCheia",
                                 [](benchmark::State& state) {
                                     bench_common::MedeRazao(state, "x_cheia", Boletos(false), Boletos(true));
                                     state.counters["arquivos"] = Arquivos(Pasta(true));
                                 })
        ->Iterations(bench_common::Pares(9))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const char* opcao : {"--uma-remessa", "--um-boleto"})
        bench_common::RegistraRazao(std::string(opcao) == "--uma-remessa" ? "BM_RemessaDeUmProcesso"
                                                                          : "BM_BoletoDeUmProcesso",
                                    "x_cheia", 9, [opcao](benchmark::State&) {
                                        return std::pair{UmProcesso(opcao, false), UmProcesso(opcao, true)};
                                    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
