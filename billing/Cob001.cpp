// Bank 001: a convênio of seven characters switches to the long nosso número.
#include "billing/Cob001.h"

namespace billing {

using namespace regras;

namespace {

// Counts characters, not bytes. Only a length of exactly 7 selects the long form; an empty
// convênio takes the 11-position one.
bool ConvenioLongo(const TTitulo& t) {
    return rtl::Utf8Length(t.Cedente.CodigoConvenio) == 7;
}

std::string NossoNumero001(const TTitulo& t) {
    return ConvenioLongo(t) ? NN(t, 17) : NN(t, 11);
}

} // namespace

std::string TBanco001::GetNomeBanco() {
    return "Banco do Brasil SA";
}

// Works on the same 11 or 17 positions that FormatarBoleto prints, because both take them from
// NossoNumero001.
std::string TBanco001::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NossoNumero001(ATitulo), 9);
}

std::string TBanco001::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // Both branches must fill the same 25 positions: 6 + 17 + 2 here, 11 + 4 + 8 + 2 below. The
    // long form leaves out agency and beneficiary code.
    if (ConvenioLongo(t)) return "000000" + NN(t, 17) + Cart(t, 2);
    return NN(t, 11) + Ag(t, 4) + Ced(t, 8) + Cart(t, 2);
}

void TBanco001::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente =
        Ag(t, 4) + "-" + ContaDe(t).DigitoAgencia + "/" + Ced(t, 8) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NossoNumero001(t);
    // The digit is printed only when the account's flag is exactly 1.
    if (ContaDe(t).ImprimirDigitoBoleto == 1) ANossoNumero += "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 2);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob001() {
    RegistrarBanco<TBanco001>();
}

} // namespace billing
