// Rules of bank 604.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(604)
} // namespace billing
