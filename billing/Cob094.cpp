// Bank 094.
#include "billing/Cob094.h"

namespace billing {

using namespace regras;

std::string TBanco094::GetNomeBanco() {
    return "Banco FINAXIS";
}

std::string TBanco094::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    // The portfolio stands in front of the number, 2 + 10 = 12 positions, so the same nosso número
    // can get another digit under another portfolio.
    return DigitoRestoP(Cart(ATitulo, 2) + NN(ATitulo, 10));
}

std::string TBanco094::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    // 12 + 10 + 2 + 1 = 25 positions. The check digit is not among them; it appears only on the
    // slip.
    return Ced(ATitulo, 12) + NN(ATitulo, 10) + Cart(ATitulo, 2) + "3";
}

void TBanco094::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "-" + ContaDe(t).DigitoAgencia + "/" + Ced(t, LarguraCedente(t)) + "-" +
                            t.Cedente.DigitoCodigoCedente;
    ANossoNumero =
        AjustarNumero(Primeiros(t.NossoNumero, 10), 10, "nosso número") + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    // UsoLargura receives the output string itself and fills it, instead of returning a value as
    // UsoTrim does in other banks.
    UsoLargura(t, 7, AUsoBanco);
}

void RegistrarCob094() {
    RegistrarBanco<TBanco094>();
}

} // namespace billing
