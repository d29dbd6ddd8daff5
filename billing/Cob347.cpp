// Bank 347.
#include "billing/Cob347.h"

namespace billing {

using namespace regras;

namespace {

// Builds the free field and the slip around one digit over nosso número, agency and beneficiary
// code, so that digit depends on the title and not just on the beneficiary. Both outputs call the
// same helper, which keeps barcode and slip in agreement.
std::string DigitoCedente347(const TTitulo& t) {
    return DigitoMod10(NN(t, 13) + Ag(t, 4) + Ced(t, 7));
}

} // namespace

std::string TBanco347::GetNomeBanco() {
    return "SUDAMERIS";
}

std::string TBanco347::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    // NN refuses to drop significant digits, so a nosso número of more than six is refused here
    // although the free field takes thirteen.
    return DigitoMod11(Cart(ATitulo, 2) + NN(ATitulo, 6), 9);
}

std::string TBanco347::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    return Ag(t, 4) + Ced(t, 7) + DigitoCedente347(t) + NN(t, 13);
}

void TBanco347::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    ANossoNumero = NN(t, 13);
    AAgenciaCodigoCedente = Ag(t, 4) + "." + Ced(t, 7) + "." + DigitoCedente347(t);
    // Blanks go on the right: "5" becomes "5 ".
    ACarteira = EsquerdaBrancos(t.Carteira, 2);
    AUsoBanco = UsoTrim(t);
    switch (t.EspecieDocumento) {
    case edDuplicataMercantil:
    case edDuplicataMercantialIndicacao:
        AEspecieDocumento = "01";
        break;
    case edDuplicataServico:
    case edDuplicataServicoIndicacao:
        AEspecieDocumento = "08";
        break;
    case edNotaSeguro:
        AEspecieDocumento = "03";
        break;
    case edRecibo:
        AEspecieDocumento = "05";
        break;
    default:
        // Clearing keeps the caller's earlier text from standing for a kind without a code.
        AEspecieDocumento.clear();
        break;
    }
}

void RegistrarCob347() {
    RegistrarBanco<TBanco347>();
}

} // namespace billing
