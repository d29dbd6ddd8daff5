// torva-boleto: the boleto command on its own.
#include "billing/BoletoCli.h"

#include <iostream>

int main(int argc, char** argv) {
    return billing::RunBoletoCommand(argc, argv, std::cout, std::cerr);
}
