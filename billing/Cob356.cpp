// Bank 356.
#include "billing/Cob356.h"

namespace billing {

using namespace regras;

// Derives the digit, the free field and the slip from nosso número, agency and account; the
// beneficiary code takes no part.
std::string TBanco356::GetNomeBanco() {
    return "Banco Real ABN AMRO";
}

std::string TBanco356::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(NN(ATitulo, 15) + Ag(ATitulo, 4) + Conta(ATitulo, 7));
}

std::string TBanco356::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The inner digit covers the same three values, with the number first, and the widths give
    // 4+7+1+13 = 25.
    return Ag(t, 4) + Conta(t, 7) + DigitoMod10(NN(t, 13) + Ag(t, 4) + Conta(t, 7)) + NN(t, 13);
}

void TBanco356::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // The number is seven wide here, so one with eight significant digits fits the free field but
    // is refused on the slip.
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Conta(t, 7) + "-" + DigitoMod10(NN(t, 7) + Ag(t, 4) + Conta(t, 7));
    ANossoNumero = NN(t, 7);
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob356() {
    RegistrarBanco<TBanco356>();
}

} // namespace billing
