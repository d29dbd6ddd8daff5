// What every bank rule class shares: its shape, its registration by name and the small helpers of the rules.
#pragma once

#include "billing/Cobranca.h"

namespace billing {

// A bank rule class keeps no state: its operations are static and published by name.
#define BILLING_DECLARAR_BANCO(cod)                                                                                    \
    class TBanco##cod : public rtl::TObject {                                                                          \
    public:                                                                                                            \
        static constexpr const char* NomeClasse = "TBanco" #cod;                                                       \
        std::string ClassName() const override { return NomeClasse; }                                                  \
        static std::string GetNomeBanco();                                                                             \
        static std::string CalcularDigitoNossoNumero(const TTitulo& ATitulo);                                          \
        static std::string GetCampoLivreCodigoBarra(const TTitulo& ATitulo);                                           \
        static void FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente,                         \
                                   std::string& ANossoNumero, std::string& ACarteira, std::string& AEspecieDocumento,  \
                                   std::string& AUsoBanco);                                                            \
    };                                                                                                                 \
    void RegistrarCob##cod();

template <class T> rtl::TClassInfo& RegistrarBanco() {
    auto& info = rtl::RegisterClass(T::NomeClasse, [] { return std::unique_ptr<rtl::TObject>(new T); });
    info.RegisterMethod(ops::GetNomeBanco, TGetNomeBanco(&T::GetNomeBanco));
    info.RegisterMethod(ops::CalcularDigitoNossoNumero, TCalcularDigitoNossoNumero(&T::CalcularDigitoNossoNumero));
    info.RegisterMethod(ops::GetCampoLivreCodigoBarra, TGetCampoLivreCodigoBarra(&T::GetCampoLivreCodigoBarra));
    info.RegisterMethod(ops::FormatarBoleto, TFormatarBoleto(&T::FormatarBoleto));
    return info;
}

namespace regras {

// Shorthands of the rules: the title's account and beneficiary.
inline const TContaBancaria& ContaDe(const TTitulo& t) {
    return t.Cedente.ContaBancaria;
}

// A number field n wide (right-aligned, zero-filled; refuses to drop significant digits).
inline std::string NN(const TTitulo& t, int n) {
    return AjustarNumero(t.NossoNumero, n, "nosso número");
}
inline std::string Cart(const TTitulo& t, int n) {
    return AjustarNumero(t.Carteira, n, "carteira");
}
inline std::string Ag(const TTitulo& t, int n) {
    return AjustarNumero(ContaDe(t).CodigoAgencia, n, "código da agência");
}
inline std::string DigAg(const TTitulo& t, int n) {
    return AjustarNumero(ContaDe(t).DigitoAgencia, n, "dígito da agência");
}
inline std::string Conta(const TTitulo& t, int n) {
    return AjustarNumero(ContaDe(t).NumeroConta, n, "número da conta");
}
inline std::string DigConta(const TTitulo& t, int n) {
    return AjustarNumero(ContaDe(t).DigitoConta, n, "dígito da conta");
}
inline std::string Ced(const TTitulo& t, int n) {
    return AjustarNumero(t.Cedente.CodigoCedente, n, "código do cedente");
}
inline std::string DigCed(const TTitulo& t, int n) {
    return AjustarNumero(t.Cedente.DigitoCodigoCedente, n, "dígito do código do cedente");
}
inline std::string Conv(const TTitulo& t, int n) {
    return AjustarNumero(t.Cedente.CodigoConvenio, n, "convênio");
}

// A text made n wide on the left, filled with blanks on the right.
inline std::string EsquerdaBrancos(std::string_view s, int n) {
    return AjustarCampo(s, n, true, ' ');
}
// The first n characters.
inline std::string Primeiros(std::string_view s, int n) {
    return rtl::Copy(s, 1, n);
}

inline std::string UsoTrim(const TTitulo& t) {
    return rtl::Trim(ContaDe(t).UsoBanco);
}
// Bank-use field n wide when given, else the caller's text stays.
inline void UsoLargura(const TTitulo& t, int n, std::string& AUsoBanco) {
    if (!rtl::Trim(ContaDe(t).UsoBanco).empty()) AUsoBanco = AjustarCampo(ContaDe(t).UsoBanco, n, false, '0');
}

// Width of the printed beneficiary code: its length, at least 7.
inline int LarguraCedente(const TTitulo& t) {
    int w = static_cast<int>(rtl::Utf8Length(t.Cedente.CodigoCedente));
    return w < 7 ? 7 : w;
}

// Digit of the banks that answer "P" for remainder 1 (weights 2 to 7).
inline std::string DigitoRestoP(std::string_view base) {
    int r = rtl::StrToInt(DigitoMod11(base, 7, true));
    if (r == 1) return "P";
    if (r == 0) return "0";
    return rtl::IntToStr(11 - r);
}

} // namespace regras

} // namespace billing

namespace billing::regras {

// Group of banks 707, 246, 212, 643, 604 and 224.
std::string DigitoGrupoA(const TTitulo& t);
std::string CampoLivreGrupoA(const TTitulo& t);
// Printed fields of banks 212 and 246: agency five wide, beneficiary code eight wide and its digit.
void FormatarBoletoAgencia5(const TTitulo& t, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                            std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco);
// Free field of banks 237, 329 and 457: Ag(4) + Cart(2) + NN(11) + Conta(7) + "0".
std::string CampoLivreAgCartNNConta(const TTitulo& t);

} // namespace billing::regras
