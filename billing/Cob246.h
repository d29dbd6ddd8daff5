// Rules of bank 246.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(246)
} // namespace billing
