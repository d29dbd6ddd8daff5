// The partner units as the load sequence registers them: each unit's calls and registry entries.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/soap/Registry.h"
#include "tests/services/LoadFixture.h"

namespace partners {

struct Unit {
    const char* name;
    std::vector<std::string> interfaces; // in registration order
};

// The partner units in load order, with the interfaces each registers.
inline const std::vector<Unit>& Units() {
    static const std::vector<Unit> units = {
        {"ApisulLog", {"ISMP"}},
        {"WS_PamCard", {"WSTransacional"}},
        {"WSIntegracaoRavex",
         {"SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet", "SiviraFullWebServiceHttpPost"}},
        {"WSIntegracaoSafeTrace", {"LeitorCarnesWS"}},
        {"WS_CEP", {"ISDMCep"}},
        {"U_RoterizacaoVisilogWS", {"VisiLog_Rotas_PRO_WSSoap"}},
        {"U_AverbacaoSeguroATM", {"ATMWebSvrPortType"}},
    };
    return units;
}

inline const Unit& UnitNamed(const std::string& name) {
    for (const auto& u : Units())
        if (name == u.name) return u;
    throw std::runtime_error("no unit " + name);
}

// A unit's calls during the load: from the registration of its first interface up to the next interface that is
// not its own (each unit registers its interfaces before its types).
inline std::vector<soap::TRegistrationCall> CallsOf(const std::string& unit) {
    const auto& intfs = UnitNamed(unit).interfaces;
    std::vector<soap::TRegistrationCall> out;
    bool in = false;
    for (const auto& c : AllLoadCalls()) {
        if (c.operation == "RegisterInterface") in = std::find(intfs.begin(), intfs.end(), c.args.at(0)) != intfs.end();
        if (in) out.push_back(c);
    }
    return out;
}

// The registry entries a unit made (its applied class and type registrations).
inline std::vector<soap::TTypeEntry> EntriesOf(const std::string& unit) {
    std::set<std::string> mine;
    for (const auto& c : CallsOf(unit))
        if (c.applied && (c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo"))
            mine.insert(c.args.at(0) + "\x1f" + c.args.at(1));
    std::vector<soap::TTypeEntry> out;
    for (const auto& e : soap::RemClassRegistry().Entries()) {
        std::string name = e.cls ? e.cls->name : e.info->name;
        if (mine.count(name + "\x1f" + e.ns)) out.push_back(e);
    }
    return out;
}

inline bool IsTypeClass(const soap::TTypeEntry& e, const std::vector<soap::TTypeEntry>& unitEntries) {
    // An element class derives from a type class registered under the same namespace and XML name.
    for (const auto& o : unitEntries)
        if (o.cls && e.cls && &e.cls->parent() == o.cls && o.ns == e.ns && o.XmlName() == e.XmlName()) return false;
    return e.cls != nullptr;
}

} // namespace partners
