// Bank 457.
#include "billing/Cob457.h"

namespace billing {

using namespace regras;

// Takes the digit from carteira and nosso número with a rule that can answer "P", and leaves the
// free field to the layout shared in CobBanco.
std::string TBanco457::GetNomeBanco() {
    return "UY3";
}

std::string TBanco457::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    // Remainder 1 gives "P", 0 gives "0" and 4 gives "7". The letter reaches the slip but not the
    // free field, which carries no such digit.
    return DigitoRestoP(Cart(ATitulo, 2) + NN(ATitulo, 11));
}

std::string TBanco457::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreAgCartNNConta(ATitulo);
}

void TBanco457::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // A code "12345" prints as "0012345"; a longer one keeps its length.
    AAgenciaCodigoCedente = Ag(t, 4) + "-" + ContaDe(t).DigitoAgencia + "/" + Ced(t, LarguraCedente(t)) + "-" +
                            t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Cart(t, 2) + "/" + NN(t, 11) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    (void)AUsoBanco;
}

void RegistrarCob457() {
    RegistrarBanco<TBanco457>();
}

} // namespace billing
