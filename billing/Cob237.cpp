// Bank 237: the correspondent bank decides the variant of the digit, the free field and the printed fields.
#include "billing/Cob237.h"

namespace billing {

using namespace regras;

namespace {

// Two-digit year of the correspondent 422 variant, taken from the title itself so a reprint yields the same code.
std::string AnoDoTitulo(const TTitulo& t) {
    // A date of 0 counts as not filled in; the processing date is used only when the document date
    // is missing.
    TDateTime data = t.DataDocumento != 0 ? t.DataDocumento : t.DataProcessamento;
    // A zero date would still format as some year, so it is refused before it can end up in the
    // number.
    if (data == 0)
        throw rtl::Exception("Informe a data do documento ou a data de processamento do título: o nosso número do "
                             "banco 237 com correspondente 422 leva o ano");
    return rtl::FormatDateTime("yy", data);
}

// Nosso número of the correspondent 422: year, eight digits and their digit.
std::string NossoNumero422(const TTitulo& t) {
    // The inner digit covers the eight digits and not the year. 2 + 8 + 1 gives 11 positions, the
    // same width as the NN(t, 11) this replaces elsewhere.
    const std::string nn8 = NN(t, 8);
    return AnoDoTitulo(t) + nn8 + DigitoMod11ZeroUm(nn8, 9);
}

} // namespace

std::string TBanco237::GetNomeBanco() {
    return "BRADESCO S.A.";
}

std::string TBanco237::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const std::string& corr = ContaDe(t).BancoCorrespondente;
    // The agency takes two of the number's places: 2 + 2 + 9 is 13 digits, as in the other two
    // variants with 2 + 11.
    if (corr == "320")
        return DigitoRestoP(Cart(t, 2) +
                            AjustarNumero(ContaDe(t).CodigoAgenciaCorrespondente, 2, "agência do correspondente") +
                            NN(t, 9));
    if (corr == "422") return DigitoRestoP(Cart(t, 2) + NossoNumero422(t));
    return DigitoRestoP(Cart(t, 2) + NN(t, 11));
}

// Every variant built here is 25 positions long, the size of the barcode's free field: 4 + 2 + 11
// + 7 + 1. Correspondents 229 and 707 put the cedente code where 422 puts the account.
// Correspondent 320 has its own digit rule but takes the common free field.
std::string TBanco237::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const std::string& corr = ContaDe(t).BancoCorrespondente;
    if (corr == "229" || corr == "707") return Ag(t, 4) + Cart(t, 2) + NN(t, 11) + Ced(t, 7) + "0";
    if (corr == "422") return Ag(t, 4) + Cart(t, 2) + NossoNumero422(t) + Conta(t, 7) + "0";
    return CampoLivreAgCartNNConta(t);
}

void TBanco237::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    const auto& c = ContaDe(t);
    AAgenciaCodigoCedente =
        Ag(t, 4) + "-" + c.DigitoAgencia + "/" + Ced(t, LarguraCedente(t)) + "-" + t.Cedente.DigitoCodigoCedente;
    AEspecieDocumento = "DM";
    const std::string dv = t.CalcularDigitoNossoNumero();
    // The carteira prints three wide only in this branch, although the digit is always worked out
    // over two.
    if (c.BancoCorrespondente.empty() && c.NossoNumeroRegraPadrao == 1) {
        ANossoNumero = Cart(t, 3) + "/" + AjustarNumero(Primeiros(t.NossoNumero, 4), 4, "nosso número") + "/" +
                       AjustarCampo(t.NossoNumero, 7) + "-" + dv; // printed split 4 + 7, the cut is the layout
        ACarteira = Cart(t, 3);
        UsoLargura(t, 7, AUsoBanco);
    } else if (c.BancoCorrespondente == "422") {
        // Two digits appear here: the inner one that closes NossoNumero422, and dv after the
        // hyphen, which covers the carteira and all 11 positions. The year must match the one in
        // the free field, so both call the same function.
        ANossoNumero = Cart(t, 2) + "/" + NossoNumero422(t) + "-" + dv;
        ACarteira = Cart(t, 2);
        // CIP130 is only a default; a value on the title wins.
        AUsoBanco = UsoTrim(t).empty() ? std::string("CIP130") : UsoTrim(t);
    } else {
        // Also serves correspondents such as 320, 229 and 707, and leaves AUsoBanco unchanged.
        ANossoNumero = Cart(t, 2) + "/" + NN(t, 11) + "-" + dv;
        ACarteira = Cart(t, 2);
    }
}

void RegistrarCob237() {
    RegistrarBanco<TBanco237>();
}

} // namespace billing
