// Rules of bank 329.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(329)
} // namespace billing
