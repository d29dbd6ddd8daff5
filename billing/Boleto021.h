// Slip layout of bank 021: the general grid with the bank's own logo and the ASBACE key in three parts.
#pragma once

#include "billing/Boleto5.h"

namespace billing {

class TBoleto021 : public TSlipReport {
public:
    TBoleto021();
    std::string ClassName() const override { return "TBoleto021"; }
    void bandDetalheBeforePrint(TSlipBand& Sender, bool& PrintBand);
};

} // namespace billing
