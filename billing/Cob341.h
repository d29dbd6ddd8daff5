// Rules of bank 341.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(341)
} // namespace billing
