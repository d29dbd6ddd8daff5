// Slip layout of bank 104: taller payer's part with the customer-service lines, no CIP box, the bank's captions.
#pragma once

#include "billing/Boleto5.h"

namespace billing {

class TBoleto104 : public TSlipReport {
public:
    TBoleto104();
    std::string ClassName() const override { return "TBoleto104"; }
    void bandDetalheBeforePrint(TSlipBand& Sender, bool& PrintBand);
};

} // namespace billing
