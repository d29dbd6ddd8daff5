// Bank 453: the digit weighs agency, contract and nosso número with 1-9-7-3.
#include "billing/Cob453.h"

namespace billing {

using namespace regras;

namespace {

// Identifies a title by its contract: type, number and digit, padded by the three helpers, enter
// both the nosso número digit and the free field. The slip shows the account instead.
std::string TipoContrato(const TTitulo& t) {
    return AjustarNumero(ContaDe(t).TipoContrato, 2, "tipo do contrato");
}
std::string NumeroContrato(const TTitulo& t) {
    return AjustarNumero(ContaDe(t).NumeroContrato, 7, "número do contrato");
}
std::string DigitoContrato(const TTitulo& t) {
    return AjustarNumero(ContaDe(t).DigitoContrato, 1, "dígito do contrato");
}

} // namespace

std::string TBanco453::GetNomeBanco() {
    return "BANCO RURAL";
}

std::string TBanco453::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const int s =
        rtl::StrToInt(DigitoPesos1973(Ag(t, 4) + TipoContrato(t) + NumeroContrato(t) + DigitoContrato(t) + NN(t, 7)));
    // Turns the weighted result into its complement to ten: 7 gives "3". Zero is kept as "0",
    // because 10 would take two characters.
    return rtl::IntToStr(s == 0 ? 0 : 10 - s);
}

std::string TBanco453::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The leading "0" and the three-place agency fill the four places that the digit uses, so an
    // agency with four significant digits is refused here.
    return "0" + Ag(t, 3) + TipoContrato(t) + NumeroContrato(t) + DigitoContrato(t) + NN(t, 7) +
           AjustarNumero(t.CalcularDigitoNossoNumero(), 1, "dígito do nosso número") + "000";
}

void TBanco453::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    const auto& c = ContaDe(t);
    AAgenciaCodigoCedente =
        Ag(t, 4) + " " + AjustarNumero(c.TipoConta, 2, "tipo da conta") + "." + Conta(t, 7) + "-" + c.DigitoConta;
    ANossoNumero = NN(t, 7) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = "CV";
    AEspecieDocumento = "DM";
    // Zeros fill the bank-use text to ten places, without the trimming of UsoTrim.
    AUsoBanco = AjustarCampo(c.UsoBanco, 10, false, '0');
}

void RegistrarCob453() {
    RegistrarBanco<TBanco453>();
}

} // namespace billing
