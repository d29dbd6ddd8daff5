// Rules of bank 347.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(347)
} // namespace billing
