// Rules of bank 004.
#pragma once

#include "billing/CobBanco.h"

namespace billing {
BILLING_DECLARAR_BANCO(004)
} // namespace billing
