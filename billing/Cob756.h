// Rules of bank 756.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(756)
} // namespace billing
