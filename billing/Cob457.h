// Rules of bank 457.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(457)
} // namespace billing
