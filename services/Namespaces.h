// XML namespaces of the service contracts. The data-contract types live under the data-contract base followed by
// "/2004/07/" and the service's own namespace; arrays of built-in items under the serializer base; the interfaces
// (and their SOAPAction values) under the service namespace, which the load, NF-e, CT-e and MDF-e services and the
// invoice lookup share. Every contract unit takes them from here.
#pragma once

#include <string>
#include <string_view>

namespace services {

inline constexpr std::string_view kDataContractBase = "http://contracts.expedicao.local";
inline constexpr std::string_view kSerializerArraysBase = "http://serialization.expedicao.local";
inline constexpr std::string_view kServiceNamespace = "http://transporte.expedicao.local/";

inline std::string DataContractNamespace(std::string_view path) {
    return std::string(kDataContractBase) + std::string(path);
}
inline std::string SerializerArraysNamespace(std::string_view path) {
    return std::string(kSerializerArraysBase) + std::string(path);
}
inline std::string_view ServiceNamespace() {
    return kServiceNamespace;
}

} // namespace services
