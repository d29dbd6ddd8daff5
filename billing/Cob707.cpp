// Bank 707: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob707.h"

namespace billing {

using namespace regras;

// Uses the group digit and free field of CobBanco, as banks 604 and 643 do, and formats its own
// slip.
std::string TBanco707::GetNomeBanco() {
    return "DAYCOVAL";
}

std::string TBanco707::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco707::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco707::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    const auto& c = ContaDe(t);
    const std::string dv = t.CalcularDigitoNossoNumero();
    // The agency digit is printed as stored, without the one-place check that DigAg would make. An
    // empty one leaves the dash in place here and adds nothing to the nosso número below.
    AAgenciaCodigoCedente = Ag(t, 4) + "-" + c.DigitoAgencia + "/" + Ced(t, 7) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Ag(t, 4) + c.DigitoAgencia + "/" + Cart(t, 3) + "/" + NN(t, 10) + "-" + dv;
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    (void)AUsoBanco;
}

void RegistrarCob707() {
    RegistrarBanco<TBanco707>();
}

} // namespace billing
