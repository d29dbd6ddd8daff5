// torva-boleto: the boleto command on its own (torva-host boleto runs it too).
#include "billing/BoletoCli.h"
#ifdef BOLETO_COM_SLIP
#include "billing/BoletoSaida.h"
#endif
#include "platform/rtl/PendingFiles.h"

#include <iostream>

int main(int argc, char** argv) {
    // Ctrl+C while the slip's PDF is written leaves no temporary file beside it
    rtl::RemovePendingFilesOnSignals(nullptr);
#ifdef BOLETO_COM_SLIP
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr, billing::SaidaDoComando);
#else
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr);
#endif
}
