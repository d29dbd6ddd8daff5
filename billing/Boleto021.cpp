/*
 * Builds the B021 slip with MontarBoleto, then hooks its bandDetalhe, which must exist first.
 */
#include "billing/Boleto021.h"

namespace billing {

TBoleto021::TBoleto021() {
    MontarBoleto(*this, TModeloBoleto::B021);
    Band("bandDetalhe").BeforePrint = [this](TSlipBand& b, bool& p) { bandDetalheBeforePrint(b, p); };
}

void TBoleto021::bandDetalheBeforePrint(TSlipBand&, bool&) {}

} // namespace billing
