/*
 * Builds the B104 slip with MontarBoleto, then hooks its bandDetalhe, which must exist first.
 */
#include "billing/Boleto104.h"

namespace billing {

TBoleto104::TBoleto104() {
    MontarBoleto(*this, TModeloBoleto::B104);
    Band("bandDetalhe").BeforePrint = [this](TSlipBand& b, bool& p) { bandDetalheBeforePrint(b, p); };
}

void TBoleto104::bandDetalheBeforePrint(TSlipBand&, bool&) {}

} // namespace billing
