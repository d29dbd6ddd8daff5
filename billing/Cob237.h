// Rules of bank 237.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(237)
} // namespace billing
