// Bank 748.
#include "billing/Cob748.h"

namespace billing {

using namespace regras;

namespace {

// Beneficiary code, or the account number when the code is zeros.
std::string CodigoOuConta(const TTitulo& t) {
    std::string x = Ced(t, 5);
    // The comparison works on the padded code, so a stored "0" also falls back to the account.
    return x == "00000" ? Conta(t, 5) : x;
}

std::string Posto(const TTitulo& t) {
    return AjustarNumero(ContaDe(t).PostoAgencia, 2, "posto da agência");
}

} // namespace

std::string TBanco748::GetNomeBanco() {
    return "SICREDI";
}

std::string TBanco748::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The same agency, posto and code-or-account texts go into the free field, so digit and
    // barcode rest on equal values.
    return DigitoMod11(Ag(t, 4) + Posto(t) + CodigoOuConta(t) + NN(t, 8), 9);
}

std::string TBanco748::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const std::string tipo = t.CobrancaRegistrada == 1 ? "1" : "3";
    // Number and digit are joined before padding, so zeros go in front: "345" with digit "6" gives
    // "000003456".
    const std::string campo = tipo + Cart(t, 1) +
                              AjustarNumero(t.NossoNumero + t.CalcularDigitoNossoNumero(), 9, "nosso número") +
                              Ag(t, 4) + Posto(t) + CodigoOuConta(t) + "10";
    // The last digit covers the 24 positions before it and must be computed after they are
    // complete.
    return campo + DigitoMod11(campo, 9);
}

void TBanco748::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "." + ContaDe(t).PostoAgencia + "." + Ced(t, 5);
    // Cuts the stored text by position: "12345678" prints as "12/345678" before the digit.
    ANossoNumero = AjustarCampo(rtl::Copy(t.NossoNumero, 1, 2), 2) + "/" +
                   AjustarCampo(rtl::Copy(t.NossoNumero, 3, 6), 6) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    // A blank bank-use field keeps the caller's text.
    UsoLargura(t, 7, AUsoBanco);
}

void RegistrarCob748() {
    RegistrarBanco<TBanco748>();
}

} // namespace billing
