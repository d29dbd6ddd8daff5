// Slip layouts: the general layout TBoleto and what the four layouts share (parts, control names, logo table).
#pragma once

#include "billing/BoletoRelatorio.h"

#include <string>
#include <vector>

namespace billing {

enum class TModeloBoleto { Geral, B021, B104, SemRegistro };

// The four parts of a slip, in printing order.
enum class TParteBoleto { Entrega, Recibo, Registro, Compensacao };

// Name of a part's control: the payer's part has no suffix, the delivery proof ends in "Entrega", the registration
// and compensation forms end in 2 and 3 (with the layouts' own spellings: txtCip2).
std::string NomeControle(const std::string& base, TParteBoleto parte);

// Bank logos of the general layout, one picture per part (empty where the part has none).
struct TLogoBanco {
    const char* Banco;
    const char* Entrega;
    const char* Recibo;
    const char* Registro;
    const char* Compensacao;
    const char* Rotulo; // what the plate shows
    report::TColor Cor;
    const char* Nome(TParteBoleto parte) const;
};
const std::vector<TLogoBanco>& LogosBoleto();
const TLogoBanco* LogoDoBanco(const std::string& banco);

// Builds the bands and controls of one of the four layouts into an empty report.
void MontarBoleto(TSlipReport& r, TModeloBoleto modelo);

// Layout of every bank without a layout of its own.
class TBoleto : public TSlipReport {
public:
    TBoleto();
    std::string ClassName() const override { return "TBoleto"; }
    // The bar code is drawn with the band; nothing to repaint here.
    void bandDetalheBeforePrint(TSlipBand& Sender, bool& PrintBand);
};

} // namespace billing
