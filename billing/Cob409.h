// Rules of bank 409.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(409)
} // namespace billing
