// Bar code plus digitable line per second over a mix of all 28 banks, against the bare assembly of the code
// (factor, amount, general digit) on a fixed free field, measured in the same run; "CodigosSobreMontagem" gives
// the ratio of the two ("x_montagem", medians of alternating pairs).
#include "bench/common/Ratio.h"
#include "billing/BillingInit.h"
#include "billing/Cobranca.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace billing;

namespace {

const char* const kBancos[] = {"707", "237", "001", "004", "275", "356", "033", "341", "453", "422",
                               "399", "479", "409", "347", "653", "745", "748", "756", "104", "246",
                               "212", "643", "224", "021", "604", "329", "457", "094"};

std::vector<std::unique_ptr<TTitulo>> Titulos() {
    Initialize();
    std::vector<std::unique_ptr<TTitulo>> titulos;
    int n = 0;
    for (const char* banco : kBancos) {
        auto t = std::make_unique<TTitulo>();
        auto& c = t->Cedente.ContaBancaria;
        c.Banco.SetCodigo(banco);
        c.CodigoAgencia = "123";
        c.DigitoAgencia = "4";
        c.NumeroConta = "5678";
        c.DigitoConta = "9";
        c.PostoAgencia = "02";
        t->Cedente.CodigoCedente = "2468";
        t->Cedente.DigitoCodigoCedente = "1";
        t->Cedente.CodigoConvenio = "135792";
        t->NossoNumero = std::to_string(10000 + 37 * n++);
        t->Carteira = "1";
        t->Parcela = "1";
        t->DataJuliana = "0695";
        t->DataDocumento = rtl::EncodeDate(2026, 3, 1);
        t->DataVencimento = rtl::EncodeDate(2026, 3, 10);
        t->ValorDocumento = Currency(250.75 + n);
        titulos.push_back(std::move(t));
    }
    return titulos;
}

// The bare assembly: factor, amount, general digit around a fixed free field.
std::string Montar() {
    static const std::string campoLivre = "0500940144816060680935031";
    static const TDateTime vencimento = rtl::EncodeDate(2026, 3, 10);
    static const Currency valor(250.75);
    std::string fator = AjustarCampo(FatorVencimentoBoleto(vencimento), 4);
    std::string centavos = rtl::IntToStr(valor.Cents());
    std::string codigo = "0019" + fator + std::string(10 - centavos.size(), '0') + centavos + campoLivre;
    std::string dv = DigitoMod11(codigo, 9);
    codigo.insert(4, dv == "0" ? "1" : dv);
    return codigo;
}

std::string CodigoELinha(TTitulo& t) {
    auto cb = t.CodigoBarra();
    return cb->LinhaDigitavel();
}

void BM_MontagemFebrabanBase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Montar());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MontagemFebrabanBase);

void BM_CodigoBarraELinhaVinteEOitoBancos(benchmark::State& state) {
    auto titulos = Titulos();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CodigoELinha(*titulos[i++ % titulos.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CodigoBarraELinhaVinteEOitoBancos);

// 100,000 of each, in alternating pairs: "x_montagem", the codes and lines over the bare assemblies.
void BM_CodigosSobreMontagem(benchmark::State& state) {
    auto titulos = Titulos();
    bench_common::MedeRazao(
        state, "x_montagem",
        [] {
            for (int i = 0; i < 100000; ++i)
                benchmark::DoNotOptimize(Montar());
        },
        [&titulos] {
            for (size_t i = 0; i < 100000; ++i)
                benchmark::DoNotOptimize(CodigoELinha(*titulos[i % titulos.size()]));
        });
}
BENCHMARK(BM_CodigosSobreMontagem)->Iterations(bench_common::Pares(9))->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
