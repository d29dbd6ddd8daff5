// Slip layout of unregistered billing of bank 399: older captions, a parcel box, the beneficiary's address lines.
#pragma once

#include "billing/Boleto5.h"

namespace billing {

class TBoletoSemRegistro : public TSlipReport {
public:
    TBoletoSemRegistro();
    std::string ClassName() const override { return "TBoletoSemRegistro"; }
};

} // namespace billing
