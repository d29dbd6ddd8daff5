// Bank 745.
#include "billing/Cob745.h"

namespace billing {

using namespace regras;

namespace {

// Puts the convênio, trimmed and nine wide, in both the free field and the slip, so the two show
// the same code.
std::string Convenio745(const TTitulo& t) {
    return AjustarNumero(rtl::Trim(t.Cedente.CodigoConvenio), 9, "convênio");
}

} // namespace

std::string TBanco745::GetNomeBanco() {
    return "CITIBANK";
}

std::string TBanco745::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11Base9(NN(ATitulo, 11));
}

std::string TBanco745::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    return "3" + Cart(t, 3) + Convenio745(t) + NN(t, 11) + t.CalcularDigitoNossoNumero();
}

void TBanco745::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    (void)ACarteira;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Convenio745(t);
    // The slip gives the number ten places and the free field eleven, so eleven significant digits
    // are refused here.
    ANossoNumero = NN(t, 10) + "-" + t.CalcularDigitoNossoNumero();
    AUsoBanco = UsoTrim(t);
    // Other kinds leave AEspecieDocumento as the caller passed it, unlike bank 347, which clears
    // it.
    if (t.EspecieDocumento == edDuplicataMercantil)
        AEspecieDocumento = "DM";
    else if (t.EspecieDocumento == edDuplicataMercantialIndicacao)
        AEspecieDocumento = "DMI";
}

void RegistrarCob745() {
    RegistrarBanco<TBanco745>();
}

} // namespace billing
