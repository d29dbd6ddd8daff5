// torva-boleto: the boleto command on its own.
#include "billing/BoletoCli.h"
#ifdef BOLETO_COM_SLIP
#include "billing/BoletoSaida.h"
#endif

#include <iostream>

int main(int argc, char** argv) {
#ifdef BOLETO_COM_SLIP
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr, billing::SaidaDoComando);
#else
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr);
#endif
}
