// Bank 212: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob212.h"

namespace billing {

using namespace regras;

// Supplies a bank name and leaves the rest to shared rules. The digit and the barcode free field
// come from the group A functions, and the printed fields from FormatarBoletoAgencia5, so a change
// in those helpers also reaches bank 246.
std::string TBanco212::GetNomeBanco() {
    return " Banco Original S/A";
}

std::string TBanco212::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco212::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco212::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    FormatarBoletoAgencia5(ATitulo, AAgenciaCodigoCedente, ANossoNumero, ACarteira, AEspecieDocumento, AUsoBanco);
}

void RegistrarCob212() {
    RegistrarBanco<TBanco212>();
}

} // namespace billing
