// Rules of bank 453.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(453)
} // namespace billing
