// Bank 224: digit and free field of the group of agency, carteira and convênio.
#include "billing/Cob224.h"

namespace billing {

using namespace regras;

// Shares the group A digit and free field with other banks but lays out the printed fields itself.
// A change to the printed slip belongs here, while a change to the digit or free field touches the
// whole group.
std::string TBanco224::GetNomeBanco() {
    return "BANCO FIBRA";
}

std::string TBanco224::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoGrupoA(ATitulo);
}

std::string TBanco224::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    return CampoLivreGrupoA(ATitulo);
}

void TBanco224::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    [[maybe_unused]] const auto& c = ContaDe(t);
    // Agency 1234, carteira 112, number 0000004567 and digit 8 print as 1234/112/0000004567-8.
    // AUsoBanco is left as the caller passed it.
    const std::string dv = t.CalcularDigitoNossoNumero();
    AAgenciaCodigoCedente = Ag(t, 4) + "/" + Ced(t, 9) + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = Ag(t, 4) + "/" + Cart(t, 3) + "/" + NN(t, 10) + "-" + dv;
    ACarteira = Cart(t, 3);
    AEspecieDocumento = "DM";
    (void)AUsoBanco;
}

void RegistrarCob224() {
    RegistrarBanco<TBanco224>();
}

} // namespace billing
