// Bank 756.
#include "billing/Cob756.h"

namespace billing {

using namespace regras;

namespace {

// Combines agency, beneficiary code and nosso número into a weighted digit, then places that digit
// in the free field and, on request, on the slip. The code is six wide in those outputs but nine
// wide plus its digit in the calculation.
std::string CedenteSemZeros(const TTitulo& t) {
    return AjustarNumero(SemZerosEsquerda(t.Cedente.CodigoCedente), 6, "código do cedente");
}

// Weights 3, 1, 9, 7 repeated from the first digit of agency, beneficiary code with digit and nosso número.
std::string CalcularDigitoSicoob(const TTitulo& t) {
    // The weights count from the left, so the widths 4+10+7 decide which weight a digit meets.
    // Agency "1", code "12" with digit "3" and number "5" give 7+7+6+3+15 = 38.
    const std::string q = Ag(t, 4) + AjustarNumero(Ced(t, 9) + DigCed(t, 1), 10, "código do cedente") + NN(t, 7);
    static constexpr int pesos[] = {3, 1, 9, 7};
    int soma = 0;
    for (size_t i = 0; i < q.size(); ++i)
        soma += ValorDigito(q[i]) * pesos[i % 4];
    const int r = soma % 11;
    // 38 leaves 5, so the digit is "6". Remainders 0 and 1 would give 11 and 10, hence "0".
    return rtl::IntToStr(r <= 1 ? 0 : 11 - r);
}

} // namespace

std::string TBanco756::GetNomeBanco() {
    return "SICOOB";
}

std::string TBanco756::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return CalcularDigitoSicoob(ATitulo);
}

std::string TBanco756::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The instalment is a number: "1" is "001".
    return Cart(t, 1) + Ag(t, 4) + Cart(t, 2) + CedenteSemZeros(t) + DigCed(t, 1) + NN(t, 7) +
           AjustarNumero(t.CalcularDigitoNossoNumero(), 1, "dígito do nosso número") +
           AjustarNumero(t.Parcela, 3, "parcela");
}

void TBanco756::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + CedenteSemZeros(t) + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 7);
    // The flag affects just the slip; the free field carries the digit regardless.
    if (ContaDe(t).ImprimirDigitoBoleto == 1) ANossoNumero += "-" + t.CalcularDigitoNossoNumero();
    ACarteira = Cart(t, 1);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

void RegistrarCob756() {
    RegistrarBanco<TBanco756>();
}

} // namespace billing
