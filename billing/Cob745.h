// Rules of bank 745.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(745)
} // namespace billing
