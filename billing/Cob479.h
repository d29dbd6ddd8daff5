// Rules of bank 479.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(479)
} // namespace billing
