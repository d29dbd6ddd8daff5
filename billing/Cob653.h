// Rules of bank 653.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(653)
} // namespace billing
