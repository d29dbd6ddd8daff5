// Bank 422.
#include "billing/Cob422.h"

namespace billing {

using namespace regras;

// Lays out the free field and the slip with a five-place agency and an eight-place nosso número
// that carries its own digit.
std::string TBanco422::GetNomeBanco() {
    return "Banco Safra";
}

std::string TBanco422::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11ZeroUm(NN(ATitulo, 8), 9);
}

std::string TBanco422::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The account number is followed by the digit of the beneficiary code, not by the account's.
    // Fixing the nosso número digit at one place keeps the sum 1+5+8+1+8+1+1 = 25.
    return "7" + Ag(t, 5) + Conta(t, 8) + DigCed(t, 1) + NN(t, 8) +
           AjustarNumero(t.CalcularDigitoNossoNumero(), 1, "dígito do nosso número") + "2";
}

void TBanco422::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 5) + "/" + Ced(t, 8) + "-" + DigCed(t, 1);
    ANossoNumero = NN(t, 8) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob422() {
    RegistrarBanco<TBanco422>();
}

} // namespace billing
