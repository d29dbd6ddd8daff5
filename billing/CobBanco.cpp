// Rules shared by several banks.
#include "billing/CobBanco.h"

namespace billing::regras {

// Holds the digit, free-field and slip layouts that several banks call, so a change in a width
// here reaches all their callers. The group digit leaves out the convênio, although the free field
// carries it.
std::string DigitoGrupoA(const TTitulo& t) {
    return DigitoMod10(Ag(t, 4) + Cart(t, 3) + NN(t, 10));
}

std::string CampoLivreGrupoA(const TTitulo& t) {
    return Ag(t, 4) + Cart(t, 3) + Conv(t, 7) + NN(t, 10) + t.CalcularDigitoNossoNumero();
}

void FormatarBoletoAgencia5(const TTitulo& t, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                            std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const std::string dv = t.CalcularDigitoNossoNumero();
    AAgenciaCodigoCedente = Ag(t, 5) + "/" + Ced(t, 8) + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Ag(t, 4) + DigAg(t, 1) + "/" + Cart(t, 3) + "/" + NN(t, 10) + "-" + dv;
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

// The closing "0" completes 4+2+11+7+1 = 25; no nosso número digit is included.
std::string CampoLivreAgCartNNConta(const TTitulo& t) {
    return Ag(t, 4) + Cart(t, 2) + NN(t, 11) + Conta(t, 7) + "0";
}

} // namespace billing::regras
