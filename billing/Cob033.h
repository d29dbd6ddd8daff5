// Rules of bank 033.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(033)
} // namespace billing
