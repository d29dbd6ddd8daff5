// Runs the load sequence once per test program and keeps the registration calls it made.
#pragma once

#include <vector>

#include "platform/soap/Registry.h"
#include "services/ServicesInit.h"

inline const std::vector<soap::TRegistrationCall>& LoadCalls() {
    static const std::vector<soap::TRegistrationCall> calls = [] {
        size_t mark = soap::RegistrationCallCount();
        services::Initialize();
        auto log = soap::RegistrationLog();
        return std::vector<soap::TRegistrationCall>(log.begin() + static_cast<long>(mark), log.end());
    }();
    return calls;
}
