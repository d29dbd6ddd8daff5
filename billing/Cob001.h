// Rules of bank 001.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(001)
} // namespace billing
