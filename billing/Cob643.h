// Rules of bank 643.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(643)
} // namespace billing
