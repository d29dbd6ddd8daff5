// Remittance of 100,000 titles (bank 341 CNAB400, bank 104 CNAB240 and CNAB400) and the reading of a return of
// 10,000 details. Each remittance has two baselines in the same run: the very same lines appended whole to a list
// (one copy per line), and built from field-sized pieces of their bytes. The ratio to the field appends, counter
// "x_campos" of "BM_RemessaSobreCampos", is the price of the field formatting and checking. Last, 1,000 remittances
// written to the disk, against the same without the syncs ("x_sync").
#include "billing/BillingInit.h"
#include "billing/CobrancaRemessa.h"
#include "bench/common/Ratio.h"
#include "tests/common/SyncProbe.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace billing;

namespace {

constexpr int kTitulos = 100000;
// A CNAB240 batch numbers its records with five digits: one file holds at most 49,999 titles (P and Q each), so the
// 100,000 titles go out as two files.
constexpr int kTitulos240 = 50000;
constexpr int kRetorno = 10000;

void Preencher(TTitulo& t, const char* banco, int i) {
    auto& ced = t.Cedente;
    ced.TipoInscricao = tiPessoaJuridica;
    ced.NumeroCPFCGC = "12.345.678/0001-95";
    ced.Nome = "Frigorífico Boa Carne S/A";
    ced.CodigoCedente = "123456";
    auto& c = ced.ContaBancaria;
    c.Banco.SetCodigo(banco);
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.NumeroConta = "45678";
    c.DigitoConta = "9";
    auto& s = t.Sacado;
    s.NumeroCPFCGC = "123.456.789-09";
    s.Nome = "José da Silva Açougue " + std::to_string(i);
    s.Endereco.Rua = "Rua das Flores";
    s.Endereco.Numero = std::to_string(i % 900 + 1);
    s.Endereco.Bairro = "Centro";
    s.Endereco.SetCEP("01310-100");
    s.Endereco.Cidade = "São Paulo";
    s.Endereco.SetEstado("SP");
    t.SeuNumero = std::to_string(100000 + i);
    t.NossoNumero = std::to_string(1000000 + i);
    t.Carteira = banco == std::string("341") ? "109" : "14";
    t.NumeroDocumento = std::to_string(100000 + i);
    t.DataVencimento = rtl::EncodeDate(2026, 3, 10) + i % 60;
    t.DataDocumento = rtl::EncodeDate(2026, 2, 10);
    t.ValorDocumento = Currency(100 + i * 0.37);
    if (banco != std::string("104")) t.ValorMoraJuros = Currency(0.05);
    t.EspecieDocumento = edDuplicataMercantil;
}

// One batch per layout, built once for the whole run.
TCobranca& Lote(const char* banco, TLayoutArquivo layout) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<TCobranca>> lotes;
    auto& cob = lotes[{banco, layout}];
    if (!cob) {
        Initialize();
        cob = std::make_unique<TCobranca>();
        cob->DataArquivo = rtl::EncodeDate(2026, 3, 1);
        cob->NumeroArquivo = 7;
        cob->LayoutArquivo = layout;
        const int n = layout == laCNAB240 ? kTitulos240 - 1 : kTitulos;
        for (int i = 0; i < n; ++i) {
            TTitulo t;
            Preencher(t, banco, i);
            cob->Titulos().Add(t);
        }
    }
    return *cob;
}

bool Gerar(TCobranca& cob, rtl::TStringList& linhas) {
    const std::string codigo = cnab::CodigoBancoTitulo(cob.Titulos()[0]);
    return (*rtl::GetClass(NomeClasseBanco(codigo))->Method<TGerarRemessa>(ops::GerarRemessa))(cob, linhas);
}

// Files per iteration: together they carry (about) 100,000 titles.
int Arquivos(TLayoutArquivo layout) {
    return layout == laCNAB240 ? kTitulos / kTitulos240 : 1;
}

// One run over the batch: `arquivo` (which fills a fresh list of lines) once per file of the layout.
template <class Fn> auto PorArquivo(TLayoutArquivo layout, Fn arquivo) {
    return [layout, arquivo] {
        for (int a = 0; a < Arquivos(layout); ++a) {
            rtl::TStringList linhas;
            arquivo(linhas);
            benchmark::DoNotOptimize(linhas);
        }
    };
}

auto Remessa(const char* banco, TLayoutArquivo layout) {
    TCobranca& cob = Lote(banco, layout);
    return PorArquivo(layout, [&cob](rtl::TStringList& linhas) { Gerar(cob, linhas); });
}

// The same lines, each appended whole (a copy) to a fresh list.
auto Base(const char* banco, TLayoutArquivo layout) {
    auto pronto = std::make_shared<rtl::TStringList>();
    Gerar(Lote(banco, layout), *pronto);
    return PorArquivo(layout, [pronto](rtl::TStringList& linhas) {
        linhas.Items().reserve(static_cast<size_t>(pronto->Count()));
        for (const std::string& linha : *pronto)
            linhas.Items().emplace_back(linha);
    });
}

// The same lines built by appending their bytes in pieces of the size of a field (10 bytes, about 40 per record):
// what a writer costs whose every field were formatted already.
auto BaseCampos(const char* banco, TLayoutArquivo layout) {
    rtl::TStringList pronto;
    Gerar(Lote(banco, layout), pronto);
    auto pedacos = std::make_shared<std::vector<std::vector<std::string>>>();
    for (const std::string& linha : pronto) {
        pedacos->emplace_back();
        for (size_t i = 0; i < linha.size(); i += 10)
            pedacos->back().push_back(linha.substr(i, 10));
    }
    return PorArquivo(layout, [pedacos](rtl::TStringList& linhas) {
        linhas.Items().reserve(pedacos->size());
        for (const auto& campos : *pedacos) {
            std::string l;
            l.reserve(400);
            for (const auto& c : campos)
                l += c;
            linhas.Items().push_back(std::move(l));
        }
    });
}

// A return of bank 341 with one detail per title.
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
    for (int i = 0; i < kRetorno; ++i) {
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
    state.SetItemsProcessed(state.iterations() * kRetorno);
}

// Through the component and the disk: the remittance written to a file, and a return file read back.
void BM_ComponenteArquivos341(benchmark::State& state) {
    TCobranca& cob = Lote("341", laCNAB400);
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

// 1,000 remittances of 20 titles each written through the component, each file synced to the disk before it
// replaces the previous one, against the very same run with the syncs skipped (the probe of tests/common stands in
// front of them), which is how the files were written before they were synced: counter "x_sync".
void BM_MilRemessasNoDisco(benchmark::State& state) {
    Initialize();
    TCobranca cob;
    cob.DataArquivo = rtl::EncodeDate(2026, 3, 1);
    for (int i = 0; i < 20; ++i) {
        TTitulo t;
        Preencher(t, "341", i);
        cob.Titulos().Add(t);
    }
    const std::string pasta = "bench_mil_remessas";
    std::filesystem::create_directories(pasta);
    auto mil = [&](bool semSync) {
        return [&cob, &pasta, semSync] {
            syncprobe::SkipSync(semSync);
            for (int i = 0; i < 1000; ++i) {
                cob.NomeArquivo = pasta + "/remessa" + std::to_string(i % 50) + ".rem";
                cob.GerarRemessa();
            }
            syncprobe::SkipSync(false);
        };
    };
    bench_common::MedeRazao(state, "x_sync", mil(true), mil(false));
    std::filesystem::remove_all(pasta);
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// Freed memory stays with the process: otherwise every iteration hands the 40 MB of lines back to the system and
// faults them in again, and the page faults (costly in a virtual machine) drown what is measured on both sides.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // each layout: its two baselines, then the remittance, each on its own; then the remittance against the field
    // appends in alternating pairs, whose ratio of medians is the figure to quote
    struct Layout {
        const char* nome;
        const char* banco;
        TLayoutArquivo layout;
    };
    using Rodada = std::function<void()>;
    struct Medida {
        const char* nome;
        Rodada (*rodada)(const char*, TLayoutArquivo);
    };
    const Medida medidas[] = {
        {"Base", [](const char* b, TLayoutArquivo l) -> Rodada { return Base(b, l); }},
        {"BaseCampos", [](const char* b, TLayoutArquivo l) -> Rodada { return BaseCampos(b, l); }},
        {"Remessa", [](const char* b, TLayoutArquivo l) -> Rodada { return Remessa(b, l); }}};
    for (const Layout& l : {Layout{"341Cnab400", "341", laCNAB400}, Layout{"104Cnab240", "104", laCNAB240},
                            Layout{"104Cnab400", "104", laCNAB400}}) {
        for (const Medida& m : medidas)
            benchmark::RegisterBenchmark((std::string("BM_") + m.nome + l.nome).c_str(), [m, l](benchmark::State& s) {
                const Rodada rodada = m.rodada(l.banco, l.layout);
                for (auto _ : s)
                    rodada();
                s.SetItemsProcessed(s.iterations() * Arquivos(l.layout) * Lote(l.banco, l.layout).Titulos().Count());
            })->Unit(benchmark::kMillisecond);
        bench_common::RegistraRazao(std::string("BM_RemessaSobreCampos") + l.nome, "x_campos", 9,
                                    [l](benchmark::State&) {
                                        return std::pair{BaseCampos(l.banco, l.layout), Remessa(l.banco, l.layout)};
                                    });
    }
    benchmark::RegisterBenchmark("BM_Retorno341", BM_Retorno341)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ComponenteArquivos341", BM_ComponenteArquivos341)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MilRemessasNoDisco", BM_MilRemessasNoDisco)
        ->Iterations(bench_common::Pares(bench_common::kParesMinimos))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
