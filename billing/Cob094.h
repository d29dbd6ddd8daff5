// Rules of bank 094.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(094)
} // namespace billing
