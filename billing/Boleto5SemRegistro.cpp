/*
 * Starts as an empty report and takes its controls from MontarBoleto.
 */
#include "billing/Boleto5SemRegistro.h"

namespace billing {

TBoletoSemRegistro::TBoletoSemRegistro() {
    MontarBoleto(*this, TModeloBoleto::SemRegistro);
}

} // namespace billing
