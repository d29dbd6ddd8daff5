// Rules of bank 356.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(356)
} // namespace billing
