// Rules of bank 707.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(707)
} // namespace billing
