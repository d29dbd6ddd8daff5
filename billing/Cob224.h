// Rules of bank 224.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(224)
} // namespace billing
