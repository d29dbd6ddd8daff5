// Return files of banks 341, 653 and 104 (CNAB400, and CNAB240 of 104): through TCobranca::LerRetorno on a real
// file, and the banks' readers directly on the lines. Input: the first byte picks the road (low two bits:
// 0 the file, 1 bank 341, 2 bank 653, 3 bank 104), the rest is the file.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "billing/BillingInit.h"
#include "billing/CobrancaRemessa.h"

using namespace billing;

namespace {

std::string& ArquivoTemporario() {
    static std::string nome = "/tmp/fuzz_retorno_" + std::to_string(getpid()) + ".ret";
    return nome;
}

// A title that is not in any file: after a failed read it is either still the only title, or gone with the rest.
void PorSentinela(TCobranca& cob) {
    TTitulo t;
    t.NossoNumero = "SENTINELA";
    t.SeuNumero = "antes da leitura";
    cob.Titulos().Clear();
    cob.Titulos().Add(t);
}

bool SoASentinela(const TCobranca& cob) {
    return cob.Titulos().Count() == 1 && cob.Titulos()[0].NossoNumero == "SENTINELA";
}

// Detail records of a file as the readers count them.
int Detalhes(const rtl::TStringList& linhas) {
    int n = 0;
    if (linhas.Count() == 0) return 0;
    if (cnab::TamanhoLinha(linhas[0]) == 240) {
        for (int i = 2; i < linhas.Count() - 2; ++i)
            if (cnab::TLinhaRetorno(linhas[i], i + 1).Caractere(14) == 'T') ++n;
    } else {
        for (int i = 1; i < linhas.Count() - 1; ++i)
            if (cnab::TLinhaRetorno(linhas[i], i + 1).Caractere(1) == '1') ++n;
    }
    return n;
}

bool DataValida(TDateTime d) { return d == 0 || (std::isfinite(d) && d >= -693593.0 && d < 2958466.0); }

void ConferirLidos(const TCobranca& cob, const rtl::TStringList& linhas, const char* banco, const std::string& texto) {
    for (int i = 0; i < cob.Titulos().Count(); ++i) {
        const TTitulo& t = cob.Titulos()[i];
        FUZZ_CHECK(t.NossoNumero != "SENTINELA", "a title of the former batch is mixed with the file's");
        if (banco) FUZZ_CHECK(t.Cedente.ContaBancaria.Banco.Codigo() == banco, "a title of another bank");
        FUZZ_CHECK(DataValida(t.DataCredito) && DataValida(t.DataVencimento), "a date out of range");
        FUZZ_CHECK(t.ValorDocumento.Cents() >= 0, "a negative amount");
    }
    FUZZ_CHECK(DataValida(cob.DataArquivo), "the file's date is out of range");
    if (banco) {
        const int n = Detalhes(linhas);
        FUZZ_CHECK(cob.Titulos().Count() == n, "read " + std::to_string(cob.Titulos().Count()) + " titles of " +
                                                   std::to_string(n) + " records: " + texto.substr(0, 80));
    }
    // the report of what was read is plain text built from those values
    fuzz::OnlyLibraryErrors("GerarRelatorio", [&] { cob.GerarRelatorio(); });
}

void PeloArquivo(const std::string& texto) {
    {
        std::ofstream out(ArquivoTemporario(), std::ios::binary | std::ios::trunc);
        out.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    }
    TCobranca cob;
    cob.NomeArquivo = ArquivoTemporario();
    PorSentinela(cob);
    bool lido = false;
    if (!fuzz::OnlyLibraryErrors("TCobranca::LerRetorno", [&] { lido = cob.LerRetorno(); })) {
        FUZZ_CHECK(cob.Titulos().Count() == 0 || SoASentinela(cob), "a failed read left a half batch behind");
        return;
    }
    if (!lido) {
        FUZZ_CHECK(cob.Titulos().Count() == 0 || SoASentinela(cob), "a refused file left titles behind");
        return;
    }
    rtl::TStringList linhas;
    cnab::CarregarLinhas(ArquivoTemporario(), linhas);
    ConferirLidos(cob, linhas, nullptr, texto);
}

void PeloBanco(const char* banco, const std::string& texto) {
    rtl::TStringList linhas;
    linhas.SetText(texto);
    auto* cls = rtl::GetClass(std::string("TBanco") + banco);
    FUZZ_CHECK(cls != nullptr, std::string("no class for bank ") + banco);
    const TLerRetorno* ler = cls->Method<TLerRetorno>(ops::LerRetorno);
    FUZZ_CHECK(ler && *ler, std::string("no reader for bank ") + banco);
    TCobranca cob;
    cob.NomeArquivo = "retorno.ret";
    PorSentinela(cob);
    rtl::TStringList copia;
    copia.SetText(texto);
    bool lido = false;
    if (!fuzz::OnlyLibraryErrors("LerRetorno", [&] { lido = (*ler)(cob, copia); })) {
        FUZZ_CHECK(cob.Titulos().Count() == 0 || SoASentinela(cob), "a failed read left a half batch behind");
        return;
    }
    if (!lido) return;
    ConferirLidos(cob, linhas, banco, texto);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Initialize();
    ArquivoTemporario(); // before the handler below, so the name is still there when it runs
    std::atexit([] { std::remove(ArquivoTemporario().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const std::string texto(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 3) {
    case 0:
        PeloArquivo(texto);
        break;
    case 1:
        PeloBanco("341", texto);
        break;
    case 2:
        PeloBanco("653", texto);
        break;
    default:
        PeloBanco("104", texto);
        break;
    }
    return 0;
}
