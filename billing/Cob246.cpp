// Bank 246: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob246.h"

namespace billing {

using namespace regras;

// Nothing is calculated in this class: it gives the name and forwards the digit, the free field
// and the printed fields to the shared group A and five-position agency helpers, as bank 212 does.
// A rule for this bank alone needs its own body here.
std::string TBanco246::GetNomeBanco() {
    return "ABC do Brasil";
}

std::string TBanco246::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco246::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco246::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    FormatarBoletoAgencia5(ATitulo, AAgenciaCodigoCedente, ANossoNumero, ACarteira, AEspecieDocumento, AUsoBanco);
}

void RegistrarCob246() {
    RegistrarBanco<TBanco246>();
}

} // namespace billing
