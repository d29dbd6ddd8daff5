// Rules of bank 212.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(212)
} // namespace billing
