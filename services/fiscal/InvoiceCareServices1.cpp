/*
 * Describes the invoice-lookup interface and its two text results to the SOAP registries.
 * Initialize leads to Register on the first call, which pulls the descriptors from the accessor
 * functions; those build them once and hand out the same object afterwards. Initialize and
 * Finalize share one counter.
 */
#include "services/fiscal/InvoiceCareServices1.h"

#include "platform/soap/Registry.h"
#include "services/Namespaces.h"

namespace InvoiceCareServices1 {

const ::soap::TTypeInfo& TypeInfo_ObterDadosNFeResult() {
    static const ::soap::TTypeInfo info{
        ::soap::TTypeInfo::Kind::Text, "ObterDadosNFeResult", "ObterDadosNFeResult", {}};
    return info;
}

const ::soap::TTypeInfo& TypeInfo_ObterListagemNFeResult() {
    static const ::soap::TTypeInfo info{
        ::soap::TTypeInfo::Kind::Text, "ObterListagemNFeResult", "ObterListagemNFeResult", {}};
    return info;
}

const ::soap::TInterfaceInfo& InvoiceCareServicesSoap::InterfaceInfo() {
    static const ::soap::TInterfaceInfo info{
        "InvoiceCareServicesSoap", "{FD8528D2-28B5-6B58-DB7B-2B480F856475}", {"ObterDadosNFe", "ObterListagemNFe"}};
    return info;
}

namespace {
int g_initCount = 0;

// The SOAP action is the namespace followed directly by the operation's name; no operation is registered
// individually.
void Register() {
    auto& inv = ::soap::InvRegistry();
    auto& rem = ::soap::RemClassRegistry();
    const auto& intf = InvoiceCareServicesSoap::InterfaceInfo();
    const std::string ns(::services::ServiceNamespace());
    inv.RegisterInterface(intf, ns, "utf-8", "", "");
    // The namespace constant already ends in a slash, so no separator is added before the
    // operation's name.
    inv.RegisterDefaultSOAPAction(intf, ns + "%operationName%");
    inv.RegisterInvokeOptions(intf, ::soap::ioDocument);
    rem.RegisterXSInfo(TypeInfo_ObterDadosNFeResult(), ns, "ObterDadosNFeResult", "");
    rem.RegisterXSInfo(TypeInfo_ObterListagemNFeResult(), ns, "ObterListagemNFeResult", "");
}
} // namespace

void Initialize() {
    if (g_initCount++ == 0) Register();
}

void Finalize() {
    // The guard stops an unmatched call from taking the count to -1, from where the next
    // Initialize would not see 0 and would skip Register.
    if (g_initCount > 0) --g_initCount;
}

int InitializationCount() {
    return g_initCount;
}

} // namespace InvoiceCareServices1
