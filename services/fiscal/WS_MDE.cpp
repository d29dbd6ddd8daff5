/*
 * Builds the run-time description of the received-invoice record, its array type and the ISDM
 * interface, and enters them in the SOAP registries. The member table ties each XML element name
 * to a private field of NFeStruct through small accessors, so generic SOAP code can read, clear or
 * fill a record without knowing its class. Register collects these descriptors when Initialize is
 * first called.
 */
#include "services/fiscal/WS_MDE.h"

#include <type_traits>

#include "platform/soap/Registry.h"

namespace WS_MDE {

// Makes one table row for the field given as template argument. Since the field is fixed at
// compile time, the lambdas need no capture. They cast without a run-time check, so the object
// passed in must really be an NFeStruct. Clearing assigns an empty value: a text becomes "", an
// int32_t becomes 0.
template <auto Field>
::soap::TMemberInfo NFeStruct::Member(const char* name, ::soap::TMemberKind kind, const char* type) {
    return {name,
            kind,
            type,
            0,
            nullptr,
            nullptr,
            nullptr,
            [](const ::soap::TRemotable& o, const ::soap::TMemberInfo& m, std::string_view item) {
                return ::soap::ElementOf(m, static_cast<const NFeStruct&>(o).*Field, item);
            },
            [](::soap::TRemotable& o) { static_cast<NFeStruct&>(o).*Field = {}; },
            [](::soap::TRemotable& o, const ::soap::TMemberInfo& m, int depth) {
                // A reference, so the assignment below changes the record itself; the reference is
                // then stripped from its type, and Sample is asked for std::string or int32_t.
                auto& field = static_cast<NFeStruct&>(o).*Field;
                field = ::soap::Sample<std::remove_reference_t<decltype(field)>>(m, depth);
            }};
}

const ::soap::TRemotableClass& NFeStruct::StaticClass() {
    using K = ::soap::TMemberKind;
    // Row order is the order in which the elements are written, so moving a row changes the XML.
    // The kind and type name must agree with the field: Fnnf, an int32_t, goes with Integer and
    // "int".
    static const ::soap::TMemberInfo members[] = {
        Member<&NFeStruct::Fchave>("chave", K::String, "string"),
        Member<&NFeStruct::Fsituacao>("situacao", K::String, "string"),
        Member<&NFeStruct::Fserie>("serie", K::String, "string"),
        Member<&NFeStruct::Fdtautorizacao>("dtautorizacao", K::String, "string"),
        Member<&NFeStruct::Fdtemissao>("dtemissao", K::String, "string"),
        Member<&NFeStruct::Fdtcancelamento>("dtcancelamento", K::String, "string"),
        Member<&NFeStruct::Fdocdestinatario>("docdestinatario", K::String, "string"),
        Member<&NFeStruct::Fnomedestinatario>("nomedestinatario", K::String, "string"),
        Member<&NFeStruct::Fcnpj>("cnpj", K::String, "string"),
        Member<&NFeStruct::Fnnf>("nnf", K::Integer, "int"),
        Member<&NFeStruct::Fcodnf>("codnf", K::Integer, "int"),
        Member<&NFeStruct::Fxmldestinatario>("xmldestinatario", K::String, "string"),
        Member<&NFeStruct::Feventos>("eventos", K::Integer, "int"),
        Member<&NFeStruct::Femail>("email", K::String, "string"),
    };
    // The parent is given as the address of its StaticClass function, not as a finished
    // descriptor. The lambda is the factory that creates an empty record for code that knows only
    // TRemotable.
    static const ::soap::TRemotableClass cls{"NFeStruct", &::soap::TRemotable::StaticClass,
                                             [] { return std::unique_ptr<::soap::TRemotable>(new NFeStruct); }, members,
                                             false};
    return cls;
}

const ::soap::TTypeInfo& TypeInfo_NFeStructArray() {
    // Items are objects, described by the address of NFeStruct::StaticClass, so building this
    // descriptor does not itself build the member table.
    static const ::soap::TTypeInfo info{
        ::soap::TTypeInfo::Kind::Array, "NFeStructArray",        "NFeStructArray", {},
        ::soap::TMemberKind::Object,    &NFeStruct::StaticClass, nullptr,          "NFeStruct"};
    return info;
}

const ::soap::TInterfaceInfo& ISDM::InterfaceInfo() {
    static const ::soap::TInterfaceInfo info{"ISDM",
                                             "{6607CE3B-B9F4-6F4A-23F9-A2B5F01AC181}",
                                             {"AS_ApplyUpdates", "AS_GetRecords", "AS_DataRequest",
                                              "AS_GetProviderNames", "AS_GetParams", "AS_RowRequest", "AS_Execute",
                                              "XmlArmazenado", "ConsultaNotasDestinadas"}};
    return info;
}

namespace {
int g_initCount = 0;

// RPC style with SOAP encoding: no invoke option is registered, and no operation individually.
void Register() {
    auto& inv = ::soap::InvRegistry();
    auto& rem = ::soap::RemClassRegistry();
    const auto& intf = ISDM::InterfaceInfo();
    inv.RegisterInterface(intf, kInterfaceNamespace, "utf-8", "", "");
    // This namespace has no trailing separator, so "#" is added: the action for AS_Execute ends in
    // "#AS_Execute".
    inv.RegisterDefaultSOAPAction(intf, std::string(kInterfaceNamespace) + "#%operationName%");
    rem.RegisterXSClass(NFeStruct::StaticClass(), kTypesNamespace, "NFeStruct", "", false, ::soap::ocDefault);
    rem.RegisterXSInfo(TypeInfo_NFeStructArray(), kTypesNamespace, "NFeStructArray", "");
}
} // namespace

void Initialize() {
    // The old value is tested: the first call sees 0 and registers, a second sees 1 and only
    // raises the count.
    if (g_initCount++ == 0) Register();
}

void Finalize() {
    if (g_initCount > 0) --g_initCount;
}

int InitializationCount() {
    return g_initCount;
}

} // namespace WS_MDE
