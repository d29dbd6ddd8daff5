// The fiscal units' share of the load sequence: their calls, their own type classes and the namespaces they use.
#pragma once

#include <string>
#include <vector>

#include "platform/soap/Registry.h"
#include "services/Namespaces.h"
#include "tests/services/LoadFixture.h"

namespace fiscal {

inline std::string DC(const std::string& path) {
    return services::DataContractNamespace(path);
}
inline std::string SB(const std::string& path) {
    return services::SerializerArraysNamespace(path);
}

inline std::string XmlNameOf(const soap::TRegistrationCall& c) {
    return c.args[3].empty() ? c.args[2] : c.args[3];
}

// Type classes a unit registered first (not the load service's or another unit's), in registration order.
inline std::vector<const soap::TRemotableClass*> OwnTypeClasses(const std::string& intf) {
    std::vector<const soap::TRemotableClass*> out;
    auto& rem = soap::RemClassRegistry();
    for (const auto& c : UnitLoadCalls(intf)) {
        if (c.operation != "RegisterXSClass" || !c.applied) continue;
        const auto* cls = rem.URIToClass(c.args[1], XmlNameOf(c));
        if (cls && cls->name == c.args[0]) out.push_back(cls);
    }
    return out;
}

} // namespace fiscal
