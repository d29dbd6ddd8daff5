// Bank 409: the nosso número carries a super digit.
#include "billing/Cob409.h"

namespace billing {

using namespace regras;

namespace {

// Chains two digits: the second is taken over "1", the ten-place number and the first digit, so
// the first must be known before it. The free field and the slip both end in this pair.
std::string SuperDigito(const TTitulo& t) {
    return DigitoMod11("1" + NN(t, 10) + t.CalcularDigitoNossoNumero(), 9);
}

} // namespace

std::string TBanco409::GetNomeBanco() {
    return "UNIBANCO";
}

std::string TBanco409::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NN(ATitulo, 10), 9);
}

std::string TBanco409::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The due date is part of the field, so moving it changes the barcode: 5 March 2024 gives
    // "240305". The widths are 2+6+4+1+10+1+1 = 25.
    return "04" + rtl::FormatDateTime("yymmdd", t.DataVencimento) + Ag(t, 4) + DigAg(t, 1) + NN(t, 10) +
           t.CalcularDigitoNossoNumero() + SuperDigito(t);
}

void TBanco409::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // The agency is filled with blanks on the slip, whereas the free field fills it with zeros.
    AAgenciaCodigoCedente = AjustarCampo(ContaDe(t).CodigoAgencia, 4, false, ' ') + "-" + DigAg(t, 1) + "/" +
                            Ced(t, 6) + "-" + DigCed(t, 1);
    ANossoNumero = "1/" + NN(t, 10) + t.CalcularDigitoNossoNumero() + "/" + SuperDigito(t);
    ACarteira = AjustarCampo(t.Carteira, 3, true, ' ');
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob409() {
    RegistrarBanco<TBanco409>();
}

} // namespace billing
