// Rules of bank 422.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(422)
} // namespace billing
