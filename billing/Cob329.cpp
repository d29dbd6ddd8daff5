// Bank 329.
#include "billing/Cob329.h"

namespace billing {

using namespace regras;

// Uses the digit and free field that bank 237 applies without a correspondent, so the shared
// helpers serve both. Only the printed fields are put together here, and they show the digit from
// the title.
std::string TBanco329::GetNomeBanco() {
    return "QI SCD";
}

std::string TBanco329::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoRestoP(Cart(ATitulo, 2) + NN(ATitulo, 11));
}

std::string TBanco329::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreAgCartNNConta(ATitulo);
}

void TBanco329::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // The cedente code has no fixed width: LarguraCedente decides it for each title.
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, LarguraCedente(t)) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero =
        AjustarNumero(Primeiros(t.NossoNumero, 11), 11, "nosso número") + "-" + t.CalcularDigitoNossoNumero();
    // Three wide in print, two wide in the digit.
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    UsoLargura(t, 7, AUsoBanco);
}

void RegistrarCob329() {
    RegistrarBanco<TBanco329>();
}

} // namespace billing
