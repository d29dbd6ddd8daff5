// Invokable interfaces: the base of every service interface and the identity the interface registry keys on.
#pragma once

#include <string_view>
#include <vector>

namespace soap {

struct TInterfaceInfo {
    std::string_view name;
    std::string_view guid;
    std::vector<std::string_view> operations; // in interface order
};

class IInvokable {
public:
    virtual ~IInvokable() = default;
};

} // namespace soap
