// Bank 399: registered collection, and the unregistered one with its Julian date.
#include "billing/Cob399.h"

namespace billing {

using namespace regras;

namespace {

// Account and its digit: six digits and one for the correspondent 637 with a one-character digit, else 5 + 2.
bool ContaSeisDigitos(const TTitulo& t) {
    const auto& c = ContaDe(t);
    return c.BancoCorrespondente == "637" && rtl::Utf8Length(c.DigitoConta) == 1;
}

} // namespace

std::string TBanco399::GetNomeBanco() {
    return "HSBC";
}

std::string TBanco399::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    if (ATitulo.CobrancaRegistrada != 0) return DigitoMod11(NN(ATitulo, 10), 7);
    // The unregistered digit runs over the stored text without padding, including the three last
    // characters that the free field drops.
    return DigitoMod11(ATitulo.NossoNumero, 9);
}

std::string TBanco399::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    if (t.CobrancaRegistrada != 0) {
        // Both forms fill seven positions. Account "12345" with digit "6" gives "0123456" in the
        // six-digit form and "1234506" in the other.
        const std::string conta =
            ContaSeisDigitos(t) ? Conta(t, 6) + ContaDe(t).DigitoConta : Conta(t, 5) + DigConta(t, 2);
        // The digit repeats the registered formula of CalcularDigitoNossoNumero, so the two must
        // change together.
        return NN(t, 10) + DigitoMod11(NN(t, 10), 7) + Ag(t, 4) + conta + "001";
    }
    // Cuts the last three characters: "12345678901" becomes "12345678", then is zero-filled to
    // thirteen.
    const std::string nn = rtl::Copy(t.NossoNumero, 1, static_cast<int64_t>(t.NossoNumero.size()) - 3);
    return Ced(t, 7) + AjustarNumero(nn, 13, "nosso número") + AjustarNumero(t.DataJuliana, 4, "data juliana") + "2";
}

void TBanco399::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    (void)ACarteira;
    AEspecieDocumento.clear();
    // Unless the flag is exactly 1, the other output fields keep the caller's text; ACarteira is
    // left alone in both cases.
    if (t.CobrancaRegistrada != 1) return;
    const auto& c = ContaDe(t);
    AAgenciaCodigoCedente =
        Ag(t, 4) + "/" + (ContaSeisDigitos(t) ? Conta(t, 6) + "-" + c.DigitoConta : Conta(t, 5) + "-" + DigConta(t, 2));
    ANossoNumero = NN(t, 10) + "-" + t.CalcularDigitoNossoNumero();
    AUsoBanco = UsoTrim(t);
}

int TBanco399::DataJuliano(TDateTime DT) {
    int ano, mes, dia;
    rtl::DecodeDate(DT, ano, mes, dia);
    // The added 1 makes 1 January day 1. For 5 January 2021 the result is 5 * 10 + 1 = 51, which
    // the free field widens to "0051".
    const int diaDoAno = static_cast<int>(rtl::DateOf(DT) - rtl::EncodeDate(ano, 1, 1)) + 1;
    return diaDoAno * 10 + ano % 10;
}

void RegistrarCob399() {
    auto& info = RegistrarBanco<TBanco399>();
    // RegistrarBanco publishes just the four common operations, so this one is added here.
    info.RegisterMethod(ops::DataJuliano, TDataJuliano(&TBanco399::DataJuliano));
}

} // namespace billing
