// What the partner units leave in the registries at load: totals per unit, their place in the load sequence, the
// interfaces with their namespaces, encodings, styles and SOAPActions, the operation registrations, type look-ups.
#include <gtest/gtest.h>

#include <map>

#include "PartnerFixture.h"
#include "services/Namespaces.h"
#include "services/transport/ApisulLog.h"
#include "services/transport/U_AverbacaoSeguroATM.h"
#include "services/transport/U_RoterizacaoVisilogWS.h"
#include "services/transport/WSIntegracaoRavex.h"
#include "services/transport/WSIntegracaoSafeTrace.h"
#include "services/transport/WS_CEP.h"
#include "services/transport/WS_PamCard.h"

using namespace soap;
using partners::CallsOf;
using partners::EntriesOf;

namespace {

// Has no trailing slash, so the expected Ravex SOAPAction adds one: this value plus "/GravarLog".
const std::string kRavexNs = "http://monitoramento.parceiro.local/sivirafull/Service.asmx";
const std::string kPamCardNs = "http://cartaofrete.parceiro.local";

// Expected contract namespaces are built by the same helper from a short path, so the tables below
// hold just the part that differs between types.
std::string DC(const char* path) {
    return services::DataContractNamespace(path);
}

// Finds interface information by name, so that test tables can refer to an interface with a plain
// string. A name missing from the map makes at() throw, which fails the test instead of yielding a
// null pointer.
const TInterfaceInfo& Intf(const std::string& name) {
    // Built on the first call and kept for the whole run. It stores addresses, so it depends on
    // InterfaceInfo() returning a reference to an object that outlives the call.
    static const std::map<std::string, const TInterfaceInfo*> all = {
        {"ISMP", &ApisulLog::ISMP::InterfaceInfo()},
        {"WSTransacional", &WS_PamCard::WSTransacional::InterfaceInfo()},
        {"SiviraFullWebServiceSoap", &WSIntegracaoRavex::SiviraFullWebServiceSoap::InterfaceInfo()},
        {"SiviraFullWebServiceHttpGet", &WSIntegracaoRavex::SiviraFullWebServiceHttpGet::InterfaceInfo()},
        {"SiviraFullWebServiceHttpPost", &WSIntegracaoRavex::SiviraFullWebServiceHttpPost::InterfaceInfo()},
        {"LeitorCarnesWS", &WSIntegracaoSafeTrace::LeitorCarnesWS::InterfaceInfo()},
        {"ISDMCep", &WS_CEP::ISDMCep::InterfaceInfo()},
        {"VisiLog_Rotas_PRO_WSSoap", &U_RoterizacaoVisilogWS::VisiLog_Rotas_PRO_WSSoap::InterfaceInfo()},
        {"ATMWebSvrPortType", &U_AverbacaoSeguroATM::ATMWebSvrPortType::InterfaceInfo()},
    };
    return *all.at(name);
}

} // namespace

// Calls per unit: interfaces, SOAPAction templates, invoke options, methods, parameters, classes, enumerations and
// arrays, item names.
TEST(PartnerRegistration, CallTotalsPerUnit) {
    // One unit's expected number of calls per registration operation. A changed unit needs its row
    // adjusted: a new type with an element class adds 2 to classes, a new array adds 1 to infos.
    struct Row {
        const char* unit;
        size_t intf, action, options, methods, params, classes, infos, items;
    };
    const Row rows[] = {
        // 44 types with their element classes, 19 arrays, 29 array members; 11 contract parameters and 12 results.
        {"ApisulLog", 1, 1, 1, 12, 23, 88, 19, 29},
        {"WS_PamCard", 1, 1, 1, 1, 2, 2, 1, 1},
        // 31 types, 4 of them with an element class; 16 arrays, 6 members with a registered item name.
        {"WSIntegracaoRavex", 3, 3, 1, 0, 0, 35, 16, 6},
        {"WSIntegracaoSafeTrace", 1, 1, 1, 0, 0, 0, 0, 0},
        {"WS_CEP", 1, 1, 0, 0, 0, 1, 1, 0},
        {"U_RoterizacaoVisilogWS", 1, 1, 1, 0, 0, 0, 0, 0},
        {"U_AverbacaoSeguroATM", 1, 1, 0, 0, 0, 0, 0, 0},
    };
    // Counts the recorded calls of one unit by operation name, then compares each counter with its
    // column.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.unit);
        // Indexing a missing key creates a zero, so a unit that never issued an operation compares
        // equal to a 0 in its row without special handling.
        std::map<std::string, size_t> n;
        for (const auto& c : CallsOf(r.unit)) {
            ++n[c.operation];
            // A recorded call must also have taken effect. The message names the operation and its
            // second argument to identify the failing call.
            EXPECT_TRUE(c.applied) << c.operation << " " << c.args.at(1);
        }
        EXPECT_EQ(n["RegisterInterface"], r.intf);
        EXPECT_EQ(n["RegisterDefaultSOAPAction"], r.action);
        EXPECT_EQ(n["RegisterInvokeOptions"], r.options);
        EXPECT_EQ(n["RegisterMethodInfo"], r.methods);
        EXPECT_EQ(n["RegisterParamInfo"], r.params);
        EXPECT_EQ(n["RegisterXSClass"], r.classes);
        EXPECT_EQ(n["RegisterXSInfo"], r.infos);
        EXPECT_EQ(n["RegisterExternalPropName"], r.items);
        // Checks the type registry itself against the call counts: classes and arrays each leave
        // one entry, item names none. For ApisulLog that is 88 + 19 = 107 entries.
        EXPECT_EQ(EntriesOf(r.unit).size(), r.classes + r.infos);
    }
}

// Compares the interfaces in the order of their registration calls with the order given by
// partners::Units(), so moving a unit in the load sequence shows up here.
TEST(PartnerRegistration, UnitsRegisterAfterTheLoadServiceInLayoutOrder) {
    std::vector<std::string> intfs;
    for (const auto& c : AllLoadCalls())
        if (c.operation == "RegisterInterface") intfs.push_back(c.args.at(0));
    // ICargas comes from the load service and must precede the first partner interface. The rest
    // is appended unit by unit, keeping the order of interfaces inside each unit.
    std::vector<std::string> expected = {"ICargas"};
    for (const auto& u : partners::Units())
        expected.insert(expected.end(), u.interfaces.begin(), u.interfaces.end());
    // Stops the test when too few interfaces were recorded, because the range taken next would
    // otherwise run past the end of intfs.
    ASSERT_GE(intfs.size(), expected.size());
    // Compares just the leading part, so interfaces registered after the partner units do not
    // disturb the result.
    EXPECT_EQ(std::vector<std::string>(intfs.begin(), intfs.begin() + static_cast<long>(expected.size())), expected);
}

// Each unit's calls keep the order interfaces, then types; each interface registers its SOAPAction template right
// after itself, then its invoke option, then its operations; a type class comes before its element class, the item
// names of a class's arrays follow its own registration, every class is registered non-scalar with the default
// multi-reference option.
TEST(PartnerRegistration, SequenceRules) {
    for (const auto& u : partners::Units()) {
        SCOPED_TRACE(u.name);
        auto calls = CallsOf(u.name);
        auto entries = EntriesOf(u.name);
        // Position of each class registration within the unit's calls, filled during the loop and
        // read afterwards to compare parents with their descendants.
        std::map<std::string, size_t> classAt;
        // Becomes true at the first type registration and stays true. From then on an interface,
        // SOAPAction, option, method or parameter call breaks the order.
        bool types = false;
        for (size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            // rfind with position 0 is a starts-with test. The prefix "RegisterX" covers
            // RegisterXSClass and RegisterXSInfo, while item names have another prefix and are
            // matched by their full name.
            bool typeCall = c.operation.rfind("RegisterX", 0) == 0 || c.operation == "RegisterExternalPropName";
            if (types) {
                EXPECT_TRUE(typeCall) << i << " " << c.operation;
            }
            // Updated after the check above, so the first type call switches the state without
            // being tested against it.
            types = types || typeCall;
            if (c.operation == "RegisterInterface") {
                // Ensures a next call exists before it is read; an interface at the very end of
                // the unit would have no SOAPAction template.
                ASSERT_LT(i + 1, calls.size());
                EXPECT_EQ(calls[i + 1].operation, "RegisterDefaultSOAPAction") << c.args[0];
            }
            if (c.operation == "RegisterInvokeOptions") {
                EXPECT_EQ(calls[i - 1].operation, "RegisterDefaultSOAPAction") << c.args[0];
            }
            if (c.operation == "RegisterMethodInfo") {
                // The first method follows the invoke option, a later one follows the last
                // parameter of the method before it. This works because every method here
                // registers at least one parameter, namely its result.
                EXPECT_TRUE(calls[i - 1].operation == "RegisterInvokeOptions" ||
                            calls[i - 1].operation == "RegisterParamInfo")
                    << c.args[1];
            }
            if (c.operation == "RegisterXSClass") {
                // A class registered twice would overwrite its earlier position.
                classAt[c.args[0]] = i;
                // Recorded arguments are text, so the scalar flag is compared with "false" and the
                // option with the decimal form of ocDefault.
                EXPECT_EQ(c.args[4], "false");
                EXPECT_EQ(c.args[5], std::to_string(ocDefault));
            }
            if (c.operation == "RegisterExternalPropName") {
                // Walks back over the run of item-name calls to the call just before it. With a
                // class at 10 and item names at 11, 12 and 13, i = 13 gives j = 11, and calls[10]
                // must be that class.
                size_t j = i;
                while (j > 0 && calls[j - 1].operation == "RegisterExternalPropName")
                    --j;
                // A run starting at position 0 has no class before it, and j - 1 would wrap
                // around.
                ASSERT_GT(j, 0u);
                EXPECT_EQ(calls[j - 1].operation, "RegisterXSClass");
                // The first argument names the owning class in both kinds of call, so every item
                // name in the run must belong to the class that opened it.
                EXPECT_EQ(calls[j - 1].args[0], c.args[0]);
                // The third argument is an attribute string; it must carry a non-empty
                // ArrayItemName, whatever its other attributes.
                EXPECT_FALSE(AttributeValue(c.args[2], "ArrayItemName").empty()) << c.args[2];
            }
        }
        // Runs after the loop because classAt has to be complete. Array entries have no class and
        // are skipped, as are type classes, which leaves the element classes.
        for (const auto& e : entries)
            if (e.cls && !partners::IsTypeClass(e, entries)) {
                // The parent of an element class is its type class. If the parent was not
                // registered by the same unit, at() throws and the test fails.
                EXPECT_LT(classAt.at(e.cls->parent().name), classAt.at(e.cls->name)) << e.cls->name;
            }
    }
}

// The risk-management unit registers its interface with its operations, then all its array types, then every type
// class and element class with the item names of their array members.
TEST(PartnerRegistration, RiskManagementArraysBeforeClasses) {
    // Reduces the call sequence to its phases by recording a kind only when it changes. An array
    // registered after the first class would add a fourth element, "arrays", and break the
    // comparison.
    std::vector<std::string> kinds;
    for (const auto& c : CallsOf("ApisulLog")) {
        // Whatever is not a type, array or item-name call counts as "interface", which includes
        // SOAPAction, options, methods and parameters.
        std::string k = c.operation == "RegisterXSInfo"                                                 ? "arrays"
                        : c.operation == "RegisterXSClass" || c.operation == "RegisterExternalPropName" ? "classes"
                                                                                                        : "interface";
        if (kinds.empty() || kinds.back() != k) kinds.push_back(k);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"interface", "arrays", "classes"}));
}

TEST(PartnerRegistration, Interfaces) {
    // Expected registry content per interface, with one sample operation to check the SOAPAction.
    // An empty action means that the look-up must yield an empty string.
    struct Row {
        const char* intf;
        const char* guid;
        std::string ns, encoding;
        // True expects the option list to be exactly ioDocument, false expects it to be empty.
        bool document;
        const char* op;
        std::string action; // SOAPAction of op
        size_t operations;
    };
    // Rows append operation paths to this value directly, without adding a slash.
    const std::string service(services::ServiceNamespace());
    const Row rows[] = {
        {"ISMP", "{5B2B023F-CFF0-626F-907F-6461A5C8AB92}", service, "utf-8", true, "InsereSMP",
         service + "ISMP/InsereSMP", 12},
        {"WSTransacional", "{A6A849BF-5D18-B19D-674A-39B261FB9539}", kPamCardNs, "", true, "execute", "", 1},
        {"SiviraFullWebServiceSoap", "{E24CA0A5-92F0-51BF-1AA6-0E95E3A55D99}", kRavexNs, "utf-8", true, "GravarLog",
         kRavexNs + "/GravarLog", 27},
        {"SiviraFullWebServiceHttpGet", "{B967EE7D-5068-8102-A688-E873E4CF59D9}", kRavexNs, "utf-8", false, "GravarLog",
         "", 11},
        {"SiviraFullWebServiceHttpPost", "{6C49A10C-1583-6431-6EDC-3E776CC236E0}", kRavexNs, "utf-8", false,
         "Autenticar", "", 11},
        {"LeitorCarnesWS", "{A48CE8A4-A109-2C0F-7C19-6F8A7CD753CD}", "http://rastreabilidade.parceiro.local/", "UTF-8",
         true, "xml", "", 1},
        {"ISDMCep", "{FBC15975-7967-BAC4-3087-4AD43087F34B}", "urn:U_SDM-ISDMCep", "utf-8", false, "ConsultaCep",
         "urn:U_SDM-ISDMCep#ConsultaCep", 9},
        {"VisiLog_Rotas_PRO_WSSoap", "{9077118E-58D1-808B-0617-66BCB229FBDB}", service, "utf-8", true, "getRotasPer",
         service + "getRotasPer", 3},
        {"ATMWebSvrPortType", "{7B838219-78E4-EEC2-9CDB-E58C0CBE8435}", "urn:ATMWebSvr", "ISO-8859-1", false,
         "averbaATM", "urn:ATMWebSvr#averbaATM", 7},
    };
    // The result is dropped: the call stands before the registry look-ups, as in the other tests
    // that read the registries.
    AllLoadCalls();
    auto& inv = InvRegistry();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.intf);
        const auto& info = Intf(r.intf);
        EXPECT_EQ(info.guid, r.guid);
        auto e = inv.Find(info);
        // The entry is dereferenced on the next lines, so a missing interface has to end the test
        // here.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ns, r.ns);
        EXPECT_EQ(e->encoding, r.encoding);
        EXPECT_EQ(e->documentation, "");
        EXPECT_EQ(e->externalName, "");
        EXPECT_EQ(e->options,
                  r.document ? std::vector<TIntfInvokeOption>{ioDocument} : std::vector<TIntfInvokeOption>{});
        // The action is asked for per operation although the unit registers one template per
        // interface. For ISDMCep, "ConsultaCep" must come out as "urn:U_SDM-ISDMCep#ConsultaCep".
        EXPECT_EQ(inv.SOAPAction(info, r.op), r.action);
        // Operations are counted in the interface information, which lists them whether or not
        // method details were registered. SiviraFullWebServiceSoap has 27 operations but 0
        // registered methods.
        EXPECT_EQ(info.operations.size(), r.operations);
        EXPECT_NE(std::find(info.operations.begin(), info.operations.end(), r.op), info.operations.end());
        // Only the risk-management and freight-payment interfaces carry method information.
        bool methods = std::string(r.intf) == "ISMP" || std::string(r.intf) == "WSTransacional";
        // Where method information exists it must cover every operation: 12 for ISMP and 1 for
        // WSTransacional.
        EXPECT_EQ(e->methods.size(), methods ? r.operations : 0u);
    }
    // The HTTP bindings offer the same 11 operations, in the same order.
    EXPECT_EQ(Intf("SiviraFullWebServiceHttpGet").operations, Intf("SiviraFullWebServiceHttpPost").operations);
}

// Every operation of ISMP: result element "<Op>Result" flagged optional + nillable, the contract parameter and the
// result registered nillable in their type's namespace; token and idSMP travel without a registration.
TEST(PartnerRegistration, RiskManagementOperations) {
    // Rows are matched to the registered methods by index, so their order is part of the
    // expectation and a new operation belongs at its registered position.
    struct Row {
        const char* op;
        const char* param; // "" when only the token is taken
        const char* paramNs;
        const char* resultNs;
    };
    const char* modelo = "/2004/07/ApisulLog.Integracao.Modelo";
    const char* chamada = "/2004/07/ApisulLog.Integracao.Modelo.Chamada";
    const char* retorno = "/2004/07/ApisulLog.Integracao.Modelo.Retorno";
    const Row rows[] = {
        {"InsereSMP", "smp", modelo, retorno},
        {"BuscaSMP", "buscaSMPModeloIntegracao", chamada, retorno},
        {"BuscaListaSMP", "", "", retorno},
        {"CancelaSMP", "cancelaSMPModeloIntegracao", chamada, retorno},
        {"InserePontoSMP", "listPontoSMP", modelo, retorno},
        {"FinalizaSMP", "finalizaSMPModeloIntegracao", chamada, retorno},
        {"BuscaTiposCarga", "buscaTiposCargaModeloIntegracao", chamada, retorno},
        {"BuscaTipoCarga", "buscaTipoCargaModeloIntegracao", chamada, retorno},
        {"BuscaSMPPlanoViagem", "buscaSMPPlanoViagem", chamada, retorno},
        {"AtualizaPreSMPCarregamento", "preSMPModeloIntegracao", modelo, retorno},
        {"ReprogramaSMP", "reprogramacaoModeloIntegracao", modelo, retorno},
        {"InserePreSMP", "preSMP", "/2004/07/ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP",
         "/2004/07/ApisulLog.Negocio.Integracao.Modelo.Retorno"},
    };
    AllLoadCalls();
    const auto& info = ApisulLog::ISMP::InterfaceInfo();
    auto e = InvRegistry().Find(info);
    ASSERT_TRUE(e);
    // Equal sizes make indexing e->methods with the row number valid. The 12 rows also explain the
    // 23 parameters of the totals test: 12 results plus 11 contract parameters, as BuscaListaSMP
    // has none.
    ASSERT_EQ(e->methods.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.op);
        const auto& m = e->methods[i];
        EXPECT_EQ(m.name, r.op);
        EXPECT_EQ(m.externalName, "");
        std::string ret = std::string(r.op) + "Result";
        EXPECT_EQ(m.attributes, "[ReturnName=\"" + ret + "\"]");
        EXPECT_EQ(m.resultFlags, xsOptional | xsNillable);
        // Registered names in order, contract parameter first and result last. CancelaSMP gives
        // "cancelaSMPModeloIntegracao", "CancelaSMPResult"; BuscaListaSMP gives
        // "BuscaListaSMPResult" alone.
        std::vector<std::string> names;
        for (const auto& p : m.params)
            names.push_back(p.name);
        std::vector<std::string> expected;
        // Testing the first character is enough to recognise the empty string that marks a missing
        // parameter.
        if (*r.param) expected.push_back(r.param);
        expected.push_back(ret);
        EXPECT_EQ(names, expected);
        if (*r.param) {
            const auto* p = m.FindParam(r.param);
            // The attribute text is left open here and closed in the comparison, so that the array
            // parameter can add its item name before the bracket.
            std::string attrs = "[Namespace=\"" + DC(r.paramNs) + "\"";
            if (std::string(r.param) == "listPontoSMP") attrs += ", ArrayItemName=\"SMPPontoModeloIntegracao\"";
            EXPECT_EQ(p->attributes, attrs + "]");
            // Nillable alone: the optional flag appears in the method's result flags, not on the
            // registered parameters.
            EXPECT_EQ(p->flags, xsNillable);
        }
        const auto* res = m.FindParam(ret);
        EXPECT_EQ(res->attributes, "[Namespace=\"" + DC(r.resultNs) + "\"]");
        EXPECT_EQ(res->flags, xsNillable);
        EXPECT_FALSE(m.FindParam("token"));
        EXPECT_FALSE(m.FindParam("idSMP"));
    }
}

// The freight-payment contract is unqualified throughout: its result element is "return".
TEST(PartnerRegistration, FreightPaymentOperation) {
    AllLoadCalls();
    const auto& info = WS_PamCard::WSTransacional::InterfaceInfo();
    auto m = InvRegistry().FindMethod(info, "execute");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->attributes, "[ReturnName=\"return\"]");
    // Unlike the ISMP results, this one is optional and unqualified but not nillable.
    EXPECT_EQ(m->resultFlags, xsOptional | xsUnqualified);
    ASSERT_EQ(m->params.size(), 2u);
    EXPECT_EQ(m->params[0].name, "arg0");
    EXPECT_EQ(m->params[0].attributes, "");
    EXPECT_EQ(m->params[0].flags, xsUnqualified);
    EXPECT_EQ(m->params[1].name, "return");
    // The result is an array type, so its parameter entry carries the item name of its elements,
    // while arg0 has no attributes.
    EXPECT_EQ(m->params[1].attributes, "[ArrayItemName=\"fields\"]");
    EXPECT_EQ(m->params[1].flags, xsUnqualified);
}

// Looks up every partner entry by its own namespace and XML name. Since several entries can share
// that pair, the answer may be a different entry, which must then be the type class it descends
// from.
TEST(PartnerLookups, NamespaceAndXmlNameYieldTheFirstRegisteredType) {
    AllLoadCalls();
    auto& rem = RemClassRegistry();
    for (const auto& u : partners::Units()) {
        auto entries = EntriesOf(u.name);
        for (const auto& e : entries) {
            auto first = rem.FindByURI(e.ns, e.XmlName());
            ASSERT_TRUE(first);
            // An element class answers with its type class; ReturnDataset2 is the one class of its own under a
            // name taken first.
            if (e.cls && first->cls && e.cls != &WSIntegracaoRavex::ReturnDataset2::StaticClass()) {
                // Also holds when the look-up returns the entry's own class, so type classes and
                // element classes need no separate treatment.
                EXPECT_TRUE(e.cls->InheritsFrom(*first->cls)) << e.cls->name;
            }
        }
    }
    struct Row {
        std::string ns, xml;
        // An untyped address lets one column hold either a class or an array's type information;
        // identity is what gets compared.
        const void* type; // the class or type information the look-up yields
    };
    const Row rows[] = {
        {DC("/2004/07/ApisulLog.Integracao.Modelo"), "SMPModeloIntegracao",
         &ApisulLog::SMPModeloIntegracao2::StaticClass()},
        // The loading update of a pre-trip lives with the trip types, the pre-trip itself elsewhere.
        {DC("/2004/07/ApisulLog.Integracao.Modelo"), "PreSMPCarregamentoModeloIntegracao",
         &ApisulLog::PreSMPCarregamentoModeloIntegracao2::StaticClass()},
        {DC("/2004/07/ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"), "PreSMPModeloIntegracao",
         &ApisulLog::PreSMPModeloIntegracao2::StaticClass()},
        {DC("/2004/07/ApisulLog.Modelo.Retorno"), "RetornoModelo", &ApisulLog::RetornoModelo2::StaticClass()},
        {DC("/2004/07/ApisulLog.Negocio.Integracao.Modelo.Retorno"), "RetornoInserePreSMP",
         &ApisulLog::RetornoInserePreSMP2::StaticClass()},
        {DC("/2004/07/ApisulLog.Integracao.Modelo"), "ArrayOfCoordenada", &ApisulLog::TypeInfo_ArrayOfCoordenada()},
        // Two classes and two array types share an XML name: the first registered answers.
        {kRavexNs, "ReturnDataset", &WSIntegracaoRavex::ReturnDataset::StaticClass()},
        {kRavexNs, "ArrayOfAnomalia", &WSIntegracaoRavex::TypeInfo_ArrayOfAnomalia2()},
        {kRavexNs, "Retorno", &WSIntegracaoRavex::Retorno2::StaticClass()},
        {kRavexNs, "Viagem", &WSIntegracaoRavex::Viagem::StaticClass()},
        {kPamCardNs, "responseTO", &WS_PamCard::TypeInfo_responseTO()},
        {"urn:ActionWebService", "CepStruct", &WS_CEP::CepStruct::StaticClass()},
        {"urn:ActionWebService", "CepStructArray", &WS_CEP::TypeInfo_CepStructArray()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.xml);
        auto e = rem.FindByURI(r.ns, r.xml);
        ASSERT_TRUE(e);
        // An entry with a class is identified by it, otherwise by its type information. Both
        // branches are cast to the same pointer type because the conditional needs a common one.
        EXPECT_EQ(e->cls ? static_cast<const void*>(e->cls) : static_cast<const void*>(e->info), r.type);
    }
    // The second class of the same XML name keeps an entry of its own.
    auto second = rem.Find(WSIntegracaoRavex::ReturnDataset2::StaticClass());
    ASSERT_TRUE(second);
    // The XML name is shared with the first class while the registered name stays distinct, so a
    // look-up by class still tells the two apart.
    EXPECT_EQ(second->XmlName(), "ReturnDataset");
    EXPECT_EQ(second->name, "ReturnDataset2");
    // Element classes answer with their type's namespace and XML name.
    std::string ns, xml;
    // The reverse direction: ns and xml are filled from the class.
    ASSERT_TRUE(rem.ClassToURI(WSIntegracaoRavex::StatusVeiculo::StaticClass(), ns, xml));
    EXPECT_EQ(ns, kRavexNs);
    EXPECT_EQ(xml, "StatusVeiculo");
    // The class name differs from the XML name, so the entry has to hold an external name for
    // XmlName() to return "ReturnDataset".
    EXPECT_FALSE(rem.Find(WSIntegracaoRavex::ReturnDataset2::StaticClass())->externalName.empty());
}

TEST(PartnerLookups, ItemNamesOfArrayMembers) {
    AllLoadCalls();
    auto& rem = RemClassRegistry();
    // The three message lists of a result share one array type and one item name.
    for (const char* m : {"MensagensAviso", "MensagensSucesso", "MensagensErro"})
        EXPECT_EQ(rem.ItemName(ApisulLog::RetornoInsereSMP2::StaticClass(), m), "RetornoMensagem") << m;
    // Trip and pre-trip points are separate classes, so each needs its own registration for the
    // member of the same name.
    EXPECT_EQ(rem.ItemName(ApisulLog::SMPPontoModeloIntegracao2::StaticClass(), "Coordenadas"), "Coordenada");
    EXPECT_EQ(rem.ItemName(ApisulLog::PreSMPPontoModeloIntegracao2::StaticClass(), "Coordenadas"), "Coordenada");
    EXPECT_EQ(rem.ItemName(WSIntegracaoRavex::programacao::StaticClass(), "destinatarios"), "DestinatarioProgramacao");
    // Member and item name are the same word here, yet the item name is still registered
    // explicitly.
    EXPECT_EQ(rem.ItemName(WS_PamCard::requestTO::StaticClass(), "fields"), "fields");
    // Arrays registered without an item name for their members.
    EXPECT_EQ(rem.ItemName(WSIntegracaoRavex::Viagem::StaticClass(), "Entregas"), "");
    EXPECT_EQ(rem.ItemName(WSIntegracaoRavex::Entrega::StaticClass(), "NotasFiscais"), "");
    EXPECT_EQ(rem.ItemName(WSIntegracaoRavex::NotaFiscal::StaticClass(), "Itens"), "");
}

// Initialization is counted: repeated calls raise a unit's counter but must leave the registries
// and the call record as they were.
TEST(PartnerRegistration, SecondInitializationRegistersNothing) {
    AllLoadCalls();
    // Taken after loading, so these values are the baseline for everything the repeated
    // initialization might add.
    size_t calls = RegistrationCallCount(), types = RemClassRegistry().Count(), intfs = InvRegistry().InterfaceCount();
    services::Initialize();
    ApisulLog::Initialize();
    WS_PamCard::Initialize();
    WSIntegracaoRavex::Initialize();
    WSIntegracaoSafeTrace::Initialize();
    WS_CEP::Initialize();
    U_RoterizacaoVisilogWS::Initialize();
    U_AverbacaoSeguroATM::Initialize();
    EXPECT_EQ(RegistrationCallCount(), calls);
    EXPECT_EQ(RemClassRegistry().Count(), types);
    EXPECT_EQ(InvRegistry().InterfaceCount(), intfs);
    // One from loading, one through services::Initialize() and one from the direct call make 3.
    EXPECT_EQ(WSIntegracaoRavex::InitializationCount(), 3);
    EXPECT_EQ(U_AverbacaoSeguroATM::InitializationCount(), 3);
    // Balances every Initialize() above, with the services last. Without this the raised counters
    // would carry over into tests run later in the same process.
    ApisulLog::Finalize();
    WS_PamCard::Finalize();
    WSIntegracaoRavex::Finalize();
    WSIntegracaoSafeTrace::Finalize();
    WS_CEP::Finalize();
    U_RoterizacaoVisilogWS::Finalize();
    U_AverbacaoSeguroATM::Finalize();
    services::Finalize();
    // Back to the single initialization made at load, so the units remain initialized when the
    // test ends.
    EXPECT_EQ(WSIntegracaoRavex::InitializationCount(), 1);
    EXPECT_EQ(WS_CEP::InitializationCount(), 1);
    // Finalization unregisters nothing.
    EXPECT_EQ(RemClassRegistry().Count(), types);
    // The interface is still found although its unit was finalized twice here, directly and
    // through the services.
    EXPECT_TRUE(InvRegistry().Find(WS_CEP::ISDMCep::InterfaceInfo()));
}
