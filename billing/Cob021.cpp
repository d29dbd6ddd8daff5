// Bank 021: two-digit nosso-número check and the ASBACE key in the free field.
#include "billing/Cob021.h"

namespace billing {

using namespace regras;

std::string TBanco021::GetNomeBanco() {
    return "BANESTES";
}

std::string TBanco021::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    const std::string nn8 = NN(ATitulo, 8);
    const std::string d1 = DigitoMod11(nn8, 9);
    // The second digit covers the eight positions plus the first digit, so d1 must be computed
    // first; the two calls also use different limits, 9 and 10.
    return d1 + DigitoMod11(nn8 + d1, 10);
}

std::string TBanco021::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const auto& c = ContaDe(t);
    // Number and digit are joined before the cut to 11 characters, so the digit counts as part of
    // the account.
    const std::string conta = AjustarNumero(Primeiros(c.NumeroConta + c.DigitoConta, 11), 11, "número da conta");
    // The key has 8 + 11 + 1 + 3 = 23 positions; the double digit, computed over all of them,
    // completes the 25 of the free field.
    const std::string chave = NN(t, 8) + conta + "4" + "021";
    return chave + DuploDigitoAsbace(chave);
}

void TBanco021::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 11) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 8) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob021() {
    RegistrarBanco<TBanco021>();
}

} // namespace billing
