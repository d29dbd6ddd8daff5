// Rules of bank 275.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(275)
} // namespace billing
