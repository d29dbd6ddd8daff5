// Bank 275.
#include "billing/Cob275.h"

namespace billing {

using namespace regras;

// Works out its own modulo 10 digit and free field from the number, agency and account, with no
// carteira in either. The number is 15 wide for the digit and in print but 13 wide in the free
// field, so the widths must not be unified.
std::string TBanco275::GetNomeBanco() {
    return "Banco Real S.A.";
}

std::string TBanco275::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(NN(ATitulo, 15) + Ag(ATitulo, 4) + Conta(ATitulo, 7));
}

std::string TBanco275::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    // 4 + 7 + 1 + 13 fills the 25 positions.
    return Ag(ATitulo, 4) + Conta(ATitulo, 7) + DigConta(ATitulo, 1) + NN(ATitulo, 13);
}

void TBanco275::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Conta(t, 7) + "-" + ContaDe(t).DigitoConta;
    ANossoNumero = NN(t, 15) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 1);
    AEspecieDocumento.clear();
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob275() {
    RegistrarBanco<TBanco275>();
}

} // namespace billing
