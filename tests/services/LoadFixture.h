// Runs the load sequence once per test program and keeps the registration calls it made.
#pragma once

#include <string_view>
#include <vector>

#include "platform/soap/Registry.h"
#include "services/ServicesInit.h"

// Every call of the load sequence.
inline const std::vector<soap::TRegistrationCall>& AllLoadCalls() {
    static const std::vector<soap::TRegistrationCall> calls = [] {
        size_t mark = soap::RegistrationCallCount();
        services::Initialize();
        auto log = soap::RegistrationLog();
        return std::vector<soap::TRegistrationCall>(log.begin() + static_cast<long>(mark), log.end());
    }();
    return calls;
}

// The calls of the unit that registers the interface `intf`: from its RegisterInterface up to the next unit's.
inline std::vector<soap::TRegistrationCall> UnitLoadCalls(std::string_view intf) {
    const auto& all = AllLoadCalls();
    std::vector<soap::TRegistrationCall> out;
    bool in = false;
    for (const auto& c : all) {
        if (c.operation == "RegisterInterface") in = !c.args.empty() && c.args[0] == intf;
        if (in) out.push_back(c);
    }
    return out;
}

// The load service's calls; it registers first.
inline const std::vector<soap::TRegistrationCall>& LoadCalls() {
    static const std::vector<soap::TRegistrationCall> calls = UnitLoadCalls("ICargas");
    return calls;
}

// The registry entries the load service made: the first ones, since it registers first.
inline std::vector<soap::TTypeEntry> LoadEntries() {
    size_t applied = 0;
    for (const auto& c : LoadCalls())
        applied += c.applied && (c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo");
    auto entries = soap::RemClassRegistry().Entries();
    if (entries.size() > applied) entries.resize(applied);
    return entries;
}
