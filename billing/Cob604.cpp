// Bank 604: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob604.h"

namespace billing {

using namespace regras;

// Delegates the digit and the free field to the group functions of CobBanco, so a change there
// also moves banks 643 and 707; just the slip layout is its own.
std::string TBanco604::GetNomeBanco() {
    return "BANCO INDUSTRIAL DO BRASIL";
}

std::string TBanco604::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco604::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco604::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    const std::string dv = t.CalcularDigitoNossoNumero();
    // The slip identifies the beneficiary by code and digit, while the free field uses the
    // convênio. Agency digit and code digit follow their numbers without a separator.
    AAgenciaCodigoCedente = Ag(t, 4) + DigAg(t, 1) + "/" + Ced(t, 8) + DigCed(t, 1);
    ANossoNumero = Ag(t, 4) + DigAg(t, 1) + "/" + Cart(t, 3) + "/" + NN(t, 10) + "-" + dv;
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob604() {
    RegistrarBanco<TBanco604>();
}

} // namespace billing
