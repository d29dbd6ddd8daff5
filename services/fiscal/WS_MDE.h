// Received invoices: the SOAP data module of the application server (interface ISDM, RPC style with SOAP
// encoding), with its generic data-provider operations and the query of invoices addressed to a company.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/soap/Invokable.h"
#include "platform/soap/Remotable.h"

namespace WS_MDE {

inline constexpr const char* kInterfaceNamespace = "urn:U_SDM-ISDM";
inline constexpr const char* kTypesNamespace = "urn:U_SDM";

// One received invoice. Plain members: every one is written, empty or zero as it may be, in this order.
class NFeStruct : public ::soap::TRemotable {
public:
    static const ::soap::TRemotableClass& StaticClass();
    const ::soap::TRemotableClass& ClassType() const override { return StaticClass(); }

    const std::string& chave() const { return Fchave; }
    void Setchave(std::string value) { Fchave = std::move(value); }
    const std::string& situacao() const { return Fsituacao; }
    void Setsituacao(std::string value) { Fsituacao = std::move(value); }
    const std::string& serie() const { return Fserie; }
    void Setserie(std::string value) { Fserie = std::move(value); }
    const std::string& dtautorizacao() const { return Fdtautorizacao; }
    void Setdtautorizacao(std::string value) { Fdtautorizacao = std::move(value); }
    const std::string& dtemissao() const { return Fdtemissao; }
    void Setdtemissao(std::string value) { Fdtemissao = std::move(value); }
    const std::string& dtcancelamento() const { return Fdtcancelamento; }
    void Setdtcancelamento(std::string value) { Fdtcancelamento = std::move(value); }
    const std::string& docdestinatario() const { return Fdocdestinatario; }
    void Setdocdestinatario(std::string value) { Fdocdestinatario = std::move(value); }
    const std::string& nomedestinatario() const { return Fnomedestinatario; }
    void Setnomedestinatario(std::string value) { Fnomedestinatario = std::move(value); }
    const std::string& cnpj() const { return Fcnpj; }
    void Setcnpj(std::string value) { Fcnpj = std::move(value); }
    int32_t nnf() const { return Fnnf; }
    void Setnnf(int32_t value) { Fnnf = value; }
    int32_t codnf() const { return Fcodnf; }
    void Setcodnf(int32_t value) { Fcodnf = value; }
    const std::string& xmldestinatario() const { return Fxmldestinatario; }
    void Setxmldestinatario(std::string value) { Fxmldestinatario = std::move(value); }
    int32_t eventos() const { return Feventos; }
    void Seteventos(int32_t value) { Feventos = value; }
    const std::string& email() const { return Femail; }
    void Setemail(std::string value) { Femail = std::move(value); }

private:
    template <auto Field>
    static ::soap::TMemberInfo Member(const char* name, ::soap::TMemberKind kind, const char* type);

    std::string Fchave;
    std::string Fsituacao;
    std::string Fserie;
    std::string Fdtautorizacao;
    std::string Fdtemissao;
    std::string Fdtcancelamento;
    std::string Fdocdestinatario;
    std::string Fnomedestinatario;
    std::string Fcnpj;
    int32_t Fnnf = 0;
    int32_t Fcodnf = 0;
    std::string Fxmldestinatario;
    int32_t Feventos = 0;
    std::string Femail;
};

// The invoices of one answer; the caller owns them.
using NFeStructArray = std::vector<std::unique_ptr<NFeStruct>>;
const ::soap::TTypeInfo& TypeInfo_NFeStructArray();

// Parameters passed by reference are in-out, or out where the operation only returns them (ErrorCount, RecsOut).
class ISDM : public ::soap::IInvokable {
public:
    static const ::soap::TInterfaceInfo& InterfaceInfo();
    virtual ::rtl::Variant AS_ApplyUpdates(const std::string& ProviderName, const ::rtl::Variant& Delta,
                                           int32_t MaxErrors, ::rtl::Variant& OwnerData, int32_t& ErrorCount) = 0;
    virtual ::rtl::Variant AS_GetRecords(const std::string& ProviderName, int32_t Count, int32_t Options,
                                         const std::string& CommandText, ::rtl::Variant& Params,
                                         ::rtl::Variant& OwnerData, int32_t& RecsOut) = 0;
    virtual ::rtl::Variant AS_DataRequest(const std::string& ProviderName, const ::rtl::Variant& Data) = 0;
    virtual ::rtl::Variant AS_GetProviderNames() = 0;
    virtual ::rtl::Variant AS_GetParams(const std::string& ProviderName, ::rtl::Variant& OwnerData) = 0;
    virtual ::rtl::Variant AS_RowRequest(const std::string& ProviderName, const ::rtl::Variant& Row,
                                         int32_t RequestType, ::rtl::Variant& OwnerData) = 0;
    virtual void AS_Execute(const std::string& ProviderName, const std::string& CommandText, ::rtl::Variant& Params,
                            ::rtl::Variant& OwnerData) = 0;
    // The server answers with a single byte here.
    virtual uint8_t XmlArmazenado(const std::string& grupo, const std::string& chave) = 0;
    virtual NFeStructArray ConsultaNotasDestinadas(const std::string& grupo, const std::string& cnpj,
                                                   const std::string& datainicial, const std::string& datafinal,
                                                   int32_t limit, const std::string& customwhere) = 0;
};

// The unit's initialization: registers the interface and the two types once per load; Finalize counts it back.
void Initialize();
void Finalize();
int InitializationCount();

} // namespace WS_MDE
