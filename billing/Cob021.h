// Rules of bank 021.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(021)
} // namespace billing
