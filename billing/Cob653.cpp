// Bank 653.
#include "billing/Cob653.h"

#include "billing/CobrancaRemessa.h"

namespace billing {

using namespace regras;

// Identifies the beneficiary in the free field by the company code held at the bank, while the
// slip prints agency and beneficiary code. Remittance and return files go through the same cnab400
// routines as bank 341, told apart by bank code and name.
std::string TBanco653::GetNomeBanco() {
    return "Banco Indusval S. A. - Voiter";
}

std::string TBanco653::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(NN(ATitulo, 8));
}

std::string TBanco653::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The nosso número digit appears neither here nor on the slip. The constants complete the
    // width: 5+8+8+4 = 25.
    return "30000" + NN(t, 8) + AjustarNumero(t.Cedente.CodigoEmpresaBanco, 8, "código da empresa no banco") + "0000";
}

void TBanco653::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 9) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 8);
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    AUsoBanco = UsoTrim(t);
}

namespace {

// CNAB400 files, one format for banks 341 and 653.
bool GerarRemessa653(TCobranca& ACobranca, rtl::TStringList& Remessa) {
    return cnab400::GerarRemessa(ACobranca, Remessa, "653", "Banco Indusval S. A. - Voiter");
}

bool LerRetorno653(TCobranca& ACobranca, rtl::TStringList& Retorno) {
    return cnab400::LerRetorno(ACobranca, Retorno, "653", "Banco Indusval S. A. - Voiter");
}

} // namespace

void RegistrarCob653() {
    // RegistrarBanco returns the class entry, which lets the two file operations join the four
    // common ones.
    auto& info = RegistrarBanco<TBanco653>();
    info.RegisterMethod(ops::GerarRemessa, TGerarRemessa(&GerarRemessa653));
    info.RegisterMethod(ops::LerRetorno, TLerRetorno(&LerRetorno653));
}

} // namespace billing
