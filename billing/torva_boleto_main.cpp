// torva-boleto: the boleto command on its own (torva-host boleto runs it too).
#include "billing/BoletoCli.h"
#ifdef BOLETO_COM_SLIP
#include "billing/BoletoSaida.h"

#include <QString>
#include <QtGlobal>
#endif
#include "platform/rtl/PendingFiles.h"

#include <iostream>

#ifdef BOLETO_COM_SLIP
namespace {

QtMessageHandler g_mensagensDoQt = nullptr;

// A session with no runtime folder (root's, a service's) hears of it from Qt at every start, and the command uses
// none: that notice is not one of the command's.
void MensagemDoQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (texto.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
    if (g_mensagensDoQt) g_mensagensDoQt(tipo, contexto, texto);
}

} // namespace
#endif

int main(int argc, char** argv) {
    // Ctrl+C while the slip's PDF is written leaves no temporary file beside it
    rtl::RemovePendingFilesOnSignals(nullptr);
#ifdef BOLETO_COM_SLIP
    g_mensagensDoQt = qInstallMessageHandler(MensagemDoQt);
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr, billing::SaidaDoComando);
#else
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr);
#endif
}
