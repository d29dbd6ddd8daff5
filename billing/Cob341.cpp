// Bank 341.
#include "billing/Cob341.h"

#include "billing/CobrancaRemessa.h"

namespace billing {

using namespace regras;

// Computes the nosso número digit, the 25-position barcode free field and the printed slip fields
// of one title, and passes remittance and return files to the shared cnab400 routines. The free
// field and the slip ask the title for the digit instead of calling the static method here.
std::string TBanco341::GetNomeBanco() {
    return "Banco Itaú S.A.";
}

std::string TBanco341::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(Ag(ATitulo, 4) + Conta(ATitulo, 5) + Cart(ATitulo, 3) + NN(ATitulo, 8));
}

// Two digits cover different data: the first comes from the title, the second covers agency and
// account alone. The widths must keep adding up to 3+8+1+4+5+1+3 = 25.
std::string TBanco341::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    return Cart(t, 3) + NN(t, 8) + t.CalcularDigitoNossoNumero() + Ag(t, 4) + Conta(t, 5) +
           DigitoMod10(Ag(t, 4) + Conta(t, 5)) + "000";
}

void TBanco341::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 5) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Cart(t, 3) + "/" + NN(t, 8) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

namespace {

// CNAB400 files, one format for banks 341 and 653.
bool GerarRemessa341(TCobranca& ACobranca, rtl::TStringList& Remessa) {
    // The bank name is a literal, so a change in GetNomeBanco does not reach the files.
    return cnab400::GerarRemessa(ACobranca, Remessa, "341", "Banco Itaú S.A.");
}

bool LerRetorno341(TCobranca& ACobranca, rtl::TStringList& Retorno) {
    return cnab400::LerRetorno(ACobranca, Retorno, "341", "Banco Itaú S.A.");
}

} // namespace

void RegistrarCob341() {
    auto& info = RegistrarBanco<TBanco341>();
    info.RegisterMethod(ops::GerarRemessa, TGerarRemessa(&GerarRemessa341));
    info.RegisterMethod(ops::LerRetorno, TLerRetorno(&LerRetorno341));
}

} // namespace billing
