// Remittances and slip PDFs written into a folder of 100,000 files, against the same into an empty folder, in
// alternating pairs: counter "x_cheia", the ratio of the medians. "LerPasta100k" is what reading that folder once
// costs: what every write paid when each one looked for stale temporaries.

#include "bench/billing/BoletoBench.h"
#include "bench/common/Ratio.h"
#include "billing/BoletoSaida.h"
#include "billing/CobrancaRemessa.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace billing;
namespace fs = std::filesystem;

namespace {

constexpr int kArquivos = 100000;

// The two folders, made once: an empty one and one of 100,000 files (kept between runs).
std::string Pasta(bool cheia) {
    static const bool pronto = [] {
        bench_boleto::Preparar();
        fs::create_directories("bench_pasta_vazia");
        fs::create_directories("bench_pasta_cheia");
        for (int i = 0; i < kArquivos; ++i) {
            const std::string nome = "bench_pasta_cheia/Tit" + std::to_string(i) + ".pdf";
            if (i == kArquivos - 1 && fs::exists(nome)) break;
            const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        return true;
    }();
    (void)pronto;
    return fs::absolute(cheia ? "bench_pasta_cheia" : "bench_pasta_vazia").string();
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_common::RegistraRazao("BM_RemessaPastaCheia", "x_cheia", 9, [](benchmark::State&) {
        return std::pair{Remessas(false), Remessas(true)};
    });
    bench_common::RegistraRazao("BM_BoletoPdfPastaCheia", "x_cheia", 9, [](benchmark::State&) {
        return std::pair{Boletos(false), Boletos(true)};
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
