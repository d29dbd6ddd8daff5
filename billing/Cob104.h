// Rules of bank 104.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(104)
} // namespace billing
