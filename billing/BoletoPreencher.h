// Slip fills: write one title into a freshly created layout. The layout keeps the values; the caller prepares,
// prints, previews or renders it and frees it.
#pragma once

#include "billing/Boleto021.h"
#include "billing/Boleto104.h"
#include "billing/Boleto5.h"
#include "billing/Boleto5SemRegistro.h"

namespace billing {

// General layout, every bank without a layout of its own.
void PreencherBoleto(TTitulo& titulo, TBoleto& boleto);
// Bank 021, with the ASBACE key.
void PreencherBoleto021(TTitulo& titulo, TBoleto021& boleto);
// Bank 104.
void PreencherBoleto104(TTitulo& titulo, TBoleto104& boleto);
// Unregistered billing of bank 399.
void PreencherBoletoSemRegistro(TTitulo& titulo, TBoletoSemRegistro& boleto);

} // namespace billing
