// Bank 653.
#include "billing/Cob653.h"

namespace billing {

using namespace regras;

std::string TBanco653::GetNomeBanco() {
    return "Banco Indusval S. A. - Voiter";
}

std::string TBanco653::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod10(NN(ATitulo, 8));
}

std::string TBanco653::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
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

void RegistrarCob653() {
    RegistrarBanco<TBanco653>();
}

} // namespace billing
