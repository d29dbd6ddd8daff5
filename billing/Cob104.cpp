// Bank 104: beneficiary code of six positions and its digit, or of seven.
#include "billing/Cob104.h"

namespace billing {

using namespace regras;

std::string TBanco104::GetNomeBanco() {
    return "Caixa Econ. Federal";
}

std::string TBanco104::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NN(ATitulo, 17), 9);
}

std::string TBanco104::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    const std::string n = NN(t, 17);
    const std::string b = t.Cedente.Cedente7posicoes ? Ced(t, 7) : Ced(t, 6) + DigCed(t, 1);
    // positions of N counted from 1: 3-5, 1, 6-8, 2, 9-17
    const std::string campo = b + n.substr(2, 3) + n.substr(0, 1) + n.substr(5, 3) + n.substr(1, 1) + n.substr(8, 9);
    return campo + DigitoMod11(campo, 9);
}

void TBanco104::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    AAgenciaCodigoCedente =
        Ag(t, 4) + "/" + (t.Cedente.Cedente7posicoes ? Ced(t, 7) : Ced(t, 6)) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 17) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = EsquerdaBrancos(t.Carteira, 2);
    AUsoBanco = UsoTrim(t);
    switch (t.EspecieDocumento) {
    case edApoliceSeguro:
        AEspecieDocumento = "AP";
        break;
    case edCheque:
        AEspecieDocumento = "CH";
        break;
    case edDuplicataMercantil:
        AEspecieDocumento = "DM";
        break;
    case edDuplicataMercantialIndicacao:
        AEspecieDocumento = "DMI";
        break;
    case edDuplicataRural:
        AEspecieDocumento = "DR";
        break;
    case edDuplicataServico:
        AEspecieDocumento = "DS";
        break;
    case edDuplicataServicoIndicacao:
        AEspecieDocumento = "DSI";
        break;
    case edFatura:
        AEspecieDocumento = "FAT";
        break;
    case edLetraCambio:
        AEspecieDocumento = "LC";
        break;
    case edMensalidadeEscolar:
        AEspecieDocumento = "ME";
        break;
    case edNotaCreditoComercial:
        AEspecieDocumento = "NCC";
        break;
    case edNotaCreditoExportacao:
        AEspecieDocumento = "NCE";
        break;
    case edNotaCreditoIndustrial:
        AEspecieDocumento = "NCI";
        break;
    case edNotaCreditoRural:
        AEspecieDocumento = "NCR";
        break;
    case edNotaDebito:
        AEspecieDocumento = "ND";
        break;
    case edNotaPromissoria:
        AEspecieDocumento = "NP";
        break;
    case edNotaPromissoriaRural:
        AEspecieDocumento = "NPR";
        break;
    case edNotaSeguro:
        AEspecieDocumento = "NS";
        break;
    case edParcelaConsorcio:
        AEspecieDocumento = "PC";
        break;
    case edRecibo:
        AEspecieDocumento = "RC";
        break;
    case edTriplicataMercantil:
        AEspecieDocumento = "TM";
        break;
    case edTriplicataServico:
        AEspecieDocumento = "TS";
        break;
    default:
        AEspecieDocumento.clear();
        break;
    }
}

void RegistrarCob104() {
    RegistrarBanco<TBanco104>();
}

} // namespace billing
