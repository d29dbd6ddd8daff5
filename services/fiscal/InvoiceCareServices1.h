// The invoice-lookup service: the data of one NF-e by its access key and a listing of NF-e by type and month,
// each call carrying the caller's credentials (document/literal).
#pragma once

#include <cstdint>
#include <string>

#include "platform/soap/Invokable.h"
#include "platform/soap/Remotable.h"

namespace InvoiceCareServices1 {

// The two answers are texts, each registered as an XML type of its own.
using ObterDadosNFeResult = std::string;
using ObterListagemNFeResult = std::string;
const ::soap::TTypeInfo& TypeInfo_ObterDadosNFeResult();
const ::soap::TTypeInfo& TypeInfo_ObterListagemNFeResult();

class InvoiceCareServicesSoap : public ::soap::IInvokable {
public:
    static const ::soap::TInterfaceInfo& InterfaceInfo();
    virtual ObterDadosNFeResult ObterDadosNFe(const std::string& userName, const std::string& Password,
                                              const std::string& chaveNFe) = 0;
    virtual ObterListagemNFeResult ObterListagemNFe(const std::string& userName, const std::string& Password,
                                                    int32_t tipoNfe, const std::string& PeriodoMesAno) = 0;
};

// The unit's initialization: registers the interface and the two text types once per load; Finalize counts it back.
void Initialize();
void Finalize();
int InitializationCount();

} // namespace InvoiceCareServices1
