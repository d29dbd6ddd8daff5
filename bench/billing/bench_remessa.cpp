// Remittance of 10,000 titles and reading a return of 10,000 details, against the bare cost of building the same
// number of fixed-width lines with plain string appends, measured in the same run.
#include "billing/BillingInit.h"
#include "billing/CobrancaRemessa.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace billing;

namespace {

constexpr int kTitulos = 10000;

void Preencher(TTitulo& t, const char* banco, int i) {
    auto& ced = t.Cedente;
    ced.TipoInscricao = tiPessoaJuridica;
    ced.NumeroCPFCGC = "12345678000195";
    ced.Nome = "Frigorífico Boa Carne S/A";
    ced.CodigoCedente = "123456";
    auto& c = ced.ContaBancaria;
    c.Banco.SetCodigo(banco);
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.NumeroConta = "45678";
    c.DigitoConta = "9";
    auto& s = t.Sacado;
    s.NumeroCPFCGC = "12345678909";
    s.Nome = "José da Silva Açougue " + std::to_string(i);
    s.Endereco.Rua = "Rua das Flores";
    s.Endereco.Numero = std::to_string(i % 900 + 1);
    s.Endereco.Bairro = "Centro";
    s.Endereco.SetCEP("01310100");
    s.Endereco.Cidade = "São Paulo";
    s.Endereco.SetEstado("SP");
    t.SeuNumero = "NF-" + std::to_string(100000 + i);
    t.NossoNumero = std::to_string(1000000 + i);
    t.Carteira = "109";
    t.NumeroDocumento = std::to_string(100000 + i);
    t.DataVencimento = rtl::EncodeDate(2026, 3, 10) + i % 60;
    t.DataDocumento = rtl::EncodeDate(2026, 2, 10);
    t.ValorDocumento = Currency(100 + i * 0.37);
    t.ValorMoraJuros = Currency(0.05);
    t.EspecieDocumento = edDuplicataMercantil;
}

void Lote(TCobranca& cob, const char* banco) {
    Initialize();
    cob.DataArquivo = rtl::EncodeDate(2026, 3, 1);
    cob.NumeroArquivo = 7;
    for (int i = 0; i < kTitulos; ++i) {
        TTitulo t;
        Preencher(t, banco, i);
        cob.Titulos().Add(t);
    }
}

// Plain appends: the same number of 400-character lines, each made of fields copied into place.
void BM_LinhasFixasBase(benchmark::State& state) {
    const std::string campos[] = {
        "1", "02", "12345678000195", "0123", "00", "45678", "9", std::string(8, ' '), "NF-1001" + std::string(18, ' ')};
    for (auto _ : state) {
        rtl::TStringList linhas;
        for (int i = 0; i < kTitulos + 2; ++i) {
            std::string l;
            l.reserve(400);
            while (l.size() + 62 <= 400)
                for (const auto& c : campos)
                    l += c;
            l.append(400 - l.size(), ' ');
            linhas.Add(std::move(l));
        }
        benchmark::DoNotOptimize(linhas);
    }
    state.SetItemsProcessed(state.iterations() * kTitulos);
}

void BM_Remessa341(benchmark::State& state) {
    TCobranca cob;
    Lote(cob, "341");
    for (auto _ : state) {
        rtl::TStringList linhas;
        cnab400::GerarRemessa(cob, linhas, "341", "Banco Itaú S.A.");
        benchmark::DoNotOptimize(linhas);
    }
    state.SetItemsProcessed(state.iterations() * kTitulos);
}

void BM_Remessa104Cnab240(benchmark::State& state) {
    TCobranca cob;
    Lote(cob, "104");
    cob.LayoutArquivo = laCNAB240;
    auto* gerar = rtl::GetClass("TBanco104")->Method<TGerarRemessa>(ops::GerarRemessa);
    for (auto _ : state) {
        rtl::TStringList linhas;
        (*gerar)(cob, linhas);
        benchmark::DoNotOptimize(linhas);
    }
    state.SetItemsProcessed(state.iterations() * kTitulos);
}

// A return of bank 341 with one detail per title of the batch.
rtl::TStringList Retorno341() {
    rtl::TStringList r;
    std::string h(400, ' ');
    h.replace(0, 19, "02RETORNO01COBRANCA");
    h.replace(46, 14, "INDUSTRIA LTDA");
    h.replace(76, 3, "341");
    h.replace(94, 6, "150326");
    h.replace(108, 5, "00042");
    r.Add(h);
    const std::string z13(13, '0');
    for (int i = 0; i < kTitulos; ++i) {
        std::string d(400, ' ');
        auto em = [&d](int pos, const std::string& v) { d.replace(static_cast<size_t>(pos - 1), v.size(), v); };
        em(1, "102123456780001950123");
        em(24, "456789");
        em(38, "NF-" + std::to_string(100000 + i));
        em(63, std::to_string(10000000 + i));
        em(83, "109");
        em(109, i % 2 ? "06" : "02");
        em(153, "0000000123450");
        em(174, "01");
        for (int p : {176, 215, 228, 241, 267, 280})
            em(p, z13);
        em(296, i % 2 ? "160326" : "000000");
        em(325, "JOSE DA SILVA");
        r.Add(d);
    }
    r.Add("9" + std::string(399, ' '));
    return r;
}

void BM_Retorno341(benchmark::State& state) {
    Initialize();
    rtl::TStringList retorno = Retorno341();
    TCobranca cob;
    for (auto _ : state) {
        cnab400::LerRetorno(cob, retorno, "341", "Banco Itaú S.A.");
        benchmark::DoNotOptimize(cob.Titulos().Count());
    }
    state.SetItemsProcessed(state.iterations() * kTitulos);
}

// Through the component and the disk: the remittance written to a file, and a return file read back.
void BM_ComponenteArquivos341(benchmark::State& state) {
    TCobranca cob;
    Lote(cob, "341");
    cob.NomeArquivo = "bench_remessa341.txt";
    TCobranca leitor;
    leitor.NomeArquivo = "bench_retorno341.txt";
    cnab::GravarLinhas(Retorno341(), leitor.NomeArquivo);
    for (auto _ : state) {
        cob.GerarRemessa();
        leitor.LerRetorno();
        benchmark::DoNotOptimize(leitor.Titulos().Count());
    }
    state.SetItemsProcessed(state.iterations() * kTitulos);
}

} // namespace

BENCHMARK(BM_LinhasFixasBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remessa341)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remessa104Cnab240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Retorno341)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponenteArquivos341)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
