// Bank 033: a nosso número of more than seven characters takes the long form.
#include "billing/Cob033.h"

namespace billing {

using namespace regras;

namespace {

// Seven characters still count as short and eight as long. The digit, the free field and the
// printed number all ask this function, so they agree on the form.
bool NossoNumeroLongo(const TTitulo& t) {
    return rtl::Utf8Length(t.NossoNumero) > 7;
}

} // namespace

std::string TBanco033::GetNomeBanco() {
    return "Santander";
}

std::string TBanco033::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NossoNumeroLongo(ATitulo) ? NN(ATitulo, 12) : NN(ATitulo, 7), 9);
}

std::string TBanco033::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The short form gets five zeros in front, 5 + 7 = 12, so both forms take the same room and
    // the total stays 1 + 7 + 12 + 1 + 1 + 3 = 25.
    return "9" + Ced(t, 7) + (NossoNumeroLongo(t) ? NN(t, 12) : "00000" + NN(t, 7)) + t.CalcularDigitoNossoNumero() +
           "0" + Cart(t, 3);
}

void TBanco033::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + (rtl::Utf8Length(t.Cedente.CodigoCedente) > 7 ? Ced(t, 9) : Ced(t, 7));
    // On paper the short form keeps its seven positions, without the five zeros of the bar code.
    ANossoNumero = (NossoNumeroLongo(t) ? NN(t, 12) : NN(t, 7)) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob033() {
    RegistrarBanco<TBanco033>();
}

} // namespace billing
