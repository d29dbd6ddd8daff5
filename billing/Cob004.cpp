// Bank 004.
#include "billing/Cob004.h"

namespace billing {

using namespace regras;

std::string TBanco004::GetNomeBanco() {
    return "BANCO DO NORDESTE";
}

// Taken over seven positions, the width used both in the free field and on the slip.
std::string TBanco004::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NN(ATitulo, 7), 9);
}

std::string TBanco004::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The widths add up to 25: 4 + 7 + 1 + 7 + 1 + 2 + 3. The check digit passes through
    // AjustarNumero to hold one position, so that the portfolio and the closing zeros keep their
    // places.
    return Ag(t, 4) + Conta(t, 7) + DigConta(t, 1) + NN(t, 7) +
           AjustarNumero(t.CalcularDigitoNossoNumero(), 1, "dígito do nosso número") + Cart(t, 2) + "000";
}

void TBanco004::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // The slip shows the beneficiary code here, while the free field carries the account number.
    AAgenciaCodigoCedente =
        Ag(t, 4) + "-" + ContaDe(t).DigitoAgencia + "/" + Ced(t, 7) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 7) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob004() {
    RegistrarBanco<TBanco004>();
}

} // namespace billing
