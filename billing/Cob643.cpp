// Bank 643: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob643.h"

namespace billing {

using namespace regras;

// Shares digit and free field with banks 604 and 707 through the group functions of CobBanco and
// keeps its own slip layout.
std::string TBanco643::GetNomeBanco() {
    return "Banco Pine S/A";
}

std::string TBanco643::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco643::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco643::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    [[maybe_unused]] const auto& c = ContaDe(t);
    const std::string dv = t.CalcularDigitoNossoNumero();
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 7);
    // The digit follows the ten-place number without a dash: number "12345" with digit "6" prints
    // "00000123456" after agency and carteira. AUsoBanco is not written, so the caller's text
    // stays.
    ANossoNumero = Ag(t, 4) + "/" + Cart(t, 3) + "/" + NN(t, 10) + dv;
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    (void)AUsoBanco;
}

void RegistrarCob643() {
    RegistrarBanco<TBanco643>();
}

} // namespace billing
