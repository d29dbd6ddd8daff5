// Bank 479.
#include "billing/Cob479.h"

namespace billing {

using namespace regras;

// Places beneficiary code, nosso número and digit in the free field, and prints agency and
// beneficiary code exactly as stored.
std::string TBanco479::GetNomeBanco() {
    return "Bank Boston";
}

std::string TBanco479::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    // NN refuses more than eight significant digits here, so a number that gets a digit starts
    // with six zeros in the fourteen places of the free field.
    return DigitoMod11(NN(ATitulo, 8), 9);
}

std::string TBanco479::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    return Ced(t, 9) + NN(t, 14) + t.CalcularDigitoNossoNumero() + "8";
}

void TBanco479::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = ContaDe(t).CodigoAgencia + "/" + t.Cedente.CodigoCedente;
    // The slip fills with blanks, not zeros.
    ANossoNumero = AjustarCampo(t.NossoNumero, 14, false, ' ') + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = AjustarCampo(t.Carteira, 3, true, ' ');
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob479() {
    RegistrarBanco<TBanco479>();
}

} // namespace billing
