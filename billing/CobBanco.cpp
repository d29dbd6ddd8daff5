// Rules shared by several banks.
#include "billing/CobBanco.h"

namespace billing::regras {

std::string DigitoGrupoA(const TTitulo& t) {
    return DigitoMod10(Ag(t, 4) + Cart(t, 3) + NN(t, 10));
}

std::string CampoLivreGrupoA(const TTitulo& t) {
    return Ag(t, 4) + Cart(t, 3) + Conv(t, 7) + NN(t, 10) + t.CalcularDigitoNossoNumero();
}

std::string CampoLivreAgCartNNConta(const TTitulo& t) {
    return Ag(t, 4) + Cart(t, 2) + NN(t, 11) + Conta(t, 7) + "0";
}

} // namespace billing::regras
