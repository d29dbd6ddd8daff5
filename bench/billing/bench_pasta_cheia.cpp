// A remittance and a slip PDF written into a folder of 100,000 files, against the same into an empty folder (one
// run; compare "cheia" with "vazia" of the same benchmark). "LerPasta100k" is what reading that folder once costs:
// what every write paid when each one looked for stale temporaries.

#include "billing/BillingInit.h"
#include "billing/BoletoSaida.h"
#include "billing/CobrancaRemessa.h"
#include "platform/report/PageModel.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace billing;
namespace fs = std::filesystem;

namespace {

constexpr int kArquivos = 100000;

void Titulo(TTitulo& t, int i) {
    auto& c = t.Cedente.ContaBancaria;
    c.Banco.SetCodigo("341");
    c.CodigoAgencia = "0057";
    c.NumeroConta = "12345";
    c.DigitoConta = "7";
    t.Cedente.CodigoCedente = "12345";
    t.Cedente.DigitoCodigoCedente = "7";
    t.Cedente.Nome = "Frigorífico Vale Verde Ltda";
    t.Cedente.TipoInscricao = tiPessoaJuridica;
    t.Cedente.NumeroCPFCGC = "12345678000195";
    t.Sacado.Nome = "Açougue São João Ltda";
    t.Sacado.TipoInscricao = tiPessoaJuridica;
    t.Sacado.NumeroCPFCGC = "98765432000110";
    t.Sacado.Endereco.Rua = "Rua das Flores";
    t.Sacado.Endereco.Numero = "120";
    t.Sacado.Endereco.Bairro = "Centro";
    t.Sacado.Endereco.Cidade = "Anápolis";
    t.Sacado.Endereco.SetEstado("GO");
    t.Sacado.Endereco.SetCEP("75000123");
    t.Carteira = "110";
    t.NossoNumero = std::to_string(10000000 + i);
    t.NumeroDocumento = std::to_string(4500 + i);
    t.SeuNumero = t.NumeroDocumento;
    t.DataDocumento = rtl::EncodeDate(2026, 12, 1);
    t.DataVencimento = rtl::EncodeDate(2026, 12, 31);
    t.ValorDocumento = Currency(1234.56 + i);
}

// The two folders, made once: an empty one and one of 100,000 files (kept between runs).
std::string Pasta(bool cheia) {
    static const bool pronto = [] {
        Initialize();
        report::EnsureGuiApplication();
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

void BM_Remessa(benchmark::State& state) {
    const std::string pasta = Pasta(state.range(0) != 0);
    TCobranca cob;
    cob.NomeArquivo = pasta + "/remessa341.rem";
    cob.DataArquivo = rtl::EncodeDate(2026, 12, 1);
    for (int i = 0; i < 50; ++i) {
        TTitulo t;
        Titulo(t, i);
        cob.Titulos().Add(t);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(cob.GerarRemessa());
}

void BM_BoletoPdf(benchmark::State& state) {
    const std::string pasta = Pasta(state.range(0) != 0);
    setenv("TMPDIR", pasta.c_str(), 1);
    TTitulo t;
    Titulo(t, 1);
    rtl::TStringList instrucoes;
    for (auto _ : state) {
        const std::string caminho = GerarPDF(t, "", "A", instrucoes);
        ::unlink(caminho.c_str()); // the folder keeps its size
    }
    unsetenv("TMPDIR");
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

BENCHMARK(BM_Remessa)->ArgName("cheia")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoletoPdf)->ArgName("cheia")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LerPasta100k)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
