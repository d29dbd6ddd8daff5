// Rules of bank 748.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(748)
} // namespace billing
