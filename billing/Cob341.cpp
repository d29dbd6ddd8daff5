// Bank 341.
#include "billing/Cob341.h"

namespace billing {

using namespace regras;

std::string TBanco341::GetNomeBanco() {
    return "Banco Itaú S.A.";
}

std::string TBanco341::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(Ag(ATitulo, 4) + Conta(ATitulo, 5) + Cart(ATitulo, 3) + NN(ATitulo, 8));
}

std::string TBanco341::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    return Cart(t, 3) + NN(t, 8) + t.CalcularDigitoNossoNumero() + Ag(t, 4) + Conta(t, 5) +
           DigitoMod10(Ag(t, 4) + Conta(t, 5)) + "000";
}

void TBanco341::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 5) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Cart(t, 3) + "/" + NN(t, 8) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob341() {
    RegistrarBanco<TBanco341>();
}

} // namespace billing
