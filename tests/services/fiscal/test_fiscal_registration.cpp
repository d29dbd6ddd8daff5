// What the fiscal units' initializations leave in the registries: totals, sequence, operations and parameters,
// the load service's types shared rather than redefined, and the two small services.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

#include "FiscalFixture.h"
#include "services/ServicesInit.h"
#include "services/fiscal/InvoiceCareServices1.h"
#include "services/fiscal/WSCTe.h"
#include "services/fiscal/WSMDFe.h"
#include "services/fiscal/WSNFe.h"
#include "services/fiscal/WS_MDE.h"
#include "services/transport/WSCargas.h"

using namespace soap;
using fiscal::DC;
using fiscal::SB;

namespace {

// Maps the interface names used in the case tables to their TInterfaceInfo. Only four names are
// compared; whatever else is passed resolves to InvoiceCareServicesSoap, so a newly tested service
// needs its own branch here or its lookups will run against that interface.
const TInterfaceInfo& Intf(const std::string& name) {
    if (name == "INFe") return WSNFe::INFe::InterfaceInfo();
    if (name == "ICTe") return WSCTe::ICTe::InterfaceInfo();
    if (name == "IMDFe") return WSMDFe::IMDFe::InterfaceInfo();
    if (name == "ISDM") return WS_MDE::ISDM::InterfaceInfo();
    return InvoiceCareServices1::InvoiceCareServicesSoap::InterfaceInfo();
}

// Separates the three operations that describe types from those that describe an interface, its
// options, methods and parameters. The order rule and the type totals below both rest on this
// split.
bool IsTypeCall(const TRegistrationCall& c) {
    return c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo" ||
           c.operation == "RegisterExternalPropName";
}

// Type registrations of a unit as "Name" (a class, enumeration or array) or "Name/element".
std::vector<std::string> TypeSteps(const std::string& intf) {
    std::vector<std::string> out;
    auto& rem = RemClassRegistry();
    // External property names are passed over, so the result holds classes and infos alone, in
    // call order. An info call is pushed by the first test and then leaves at the second.
    for (const auto& c : UnitLoadCalls(intf)) {
        if (c.operation == "RegisterXSInfo") out.push_back(c.args[0]);
        if (c.operation != "RegisterXSClass") continue;
        // A type class and its element class are registered under the same namespace and XML name,
        // and the registry answers with the type class. If the registered name in args[0] differs
        // from that class's name, the call is for the element class and is listed under the type's
        // name, as in "Viagem2/element". If nothing is found, the name from the call is used as it
        // stands.
        const auto* type = rem.URIToClass(c.args[1], fiscal::XmlNameOf(c));
        bool element = type && type->name != c.args[0];
        out.push_back(element ? std::string(type->name) + "/element" : c.args[0]);
    }
    return out;
}

// Returns the position of the first match. A miss records a failure but does not stop the test,
// and the result is then v.size(), which is not a valid index.
size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
    auto it = std::find(v.begin(), v.end(), s);
    EXPECT_NE(it, v.end()) << s;
    return static_cast<size_t>(it - v.begin());
}

} // namespace

// Compares the recorded calls of a unit with fixed totals. The columns depend on one another: NF-e
// has 174 class calls, two for each of 87 classes, and with its 80 infos that gives the 167
// distinct types. Adding or removing a type in a unit therefore changes several columns at once.
TEST(FiscalRegistration, CallTotalsPerUnit) {
    struct Case {
        const char* intf;
        size_t options, methods, params, classes, infos, props, types, applied;
    } cases[] = {
        // types: distinct type names; applied: registry entries the unit adds (its own types)
        {"INFe", 1, 34, 82, 174, 80, 32, 167, 39},
        {"ICTe", 1, 42, 110, 238, 111, 53, 230, 92},
        {"IMDFe", 1, 11, 28, 94, 49, 21, 96, 25},
        {"ISDM", 0, 0, 0, 1, 1, 0, 2, 2},
        {"InvoiceCareServicesSoap", 1, 0, 0, 0, 2, 0, 2, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.intf);
        // Operations a unit does not use are read through operator[] further down, which yields
        // zero, so the ISDM row can expect 0 options without special handling.
        std::map<std::string, size_t> count;
        std::set<std::string> types;
        size_t applied = 0;
        for (const auto& c : UnitLoadCalls(k.intf)) {
            ++count[c.operation];
            if (c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo") {
                // Adds one for a registration that created an entry and nothing for a repeat of a
                // known type. For NF-e the 39 are 15 own classes counted twice, as type and as
                // element, plus 3 enumerations and 6 arrays.
                applied += c.applied;
                // The key is namespace plus XML name, not the C++ name, so a type class and its
                // element class collapse into one entry of the set.
                types.insert(c.args[1] + " " + fiscal::XmlNameOf(c));
            }
            // Repeats are expected among type registrations only. Interfaces, options, methods and
            // parameters belong to a single unit, so each such call must have taken effect.
            if (!IsTypeCall(c)) {
                EXPECT_TRUE(c.applied) << c.operation;
            }
        }
        EXPECT_EQ(count["RegisterInterface"], 1u);
        EXPECT_EQ(count["RegisterDefaultSOAPAction"], 1u);
        EXPECT_EQ(count["RegisterInvokeOptions"], k.options);
        EXPECT_EQ(count["RegisterMethodInfo"], k.methods);
        EXPECT_EQ(count["RegisterParamInfo"], k.params);
        EXPECT_EQ(count["RegisterXSClass"], k.classes);
        EXPECT_EQ(count["RegisterXSInfo"], k.infos);
        EXPECT_EQ(count["RegisterExternalPropName"], k.props);
        EXPECT_EQ(types.size(), k.types);
        EXPECT_EQ(applied, k.applied);
    }
    // NF-e: 286 type registrations for 167 types; CT-e 402; MDF-e 164.
    auto typeCalls = [](const char* intf) {
        auto calls = UnitLoadCalls(intf);
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), IsTypeCall));
    };
    // The sum of the class, info and property columns above: 174 + 80 + 32 = 286. The other two
    // are 238 + 111 + 53 = 402 and 94 + 49 + 21 = 164.
    EXPECT_EQ(typeCalls("INFe"), 286u);
    EXPECT_EQ(typeCalls("ICTe"), 402u);
    EXPECT_EQ(typeCalls("IMDFe"), 164u);
}

// Checks the order of the units first and then the order of calls inside each of the three large
// ones. Unit order matters because the first unit to register a shared type defines it, and the
// later ones merely repeat it.
TEST(FiscalRegistration, LoadOrderAndSequenceRules) {
    std::vector<std::string> interfaces;
    for (const auto& c : AllLoadCalls())
        if (c.operation == "RegisterInterface") interfaces.push_back(c.args[0]);
    auto pos = [&](const char* n) { return IndexOf(interfaces, n); };
    // The load service must come before the fiscal units, since they reuse its types, and NF-e
    // before CT-e and MDF-e, since it supplies types such as StreamBody to them.
    EXPECT_LT(pos("ICargas"), pos("INFe"));
    EXPECT_LT(pos("INFe"), pos("ICTe"));
    EXPECT_LT(pos("ICTe"), pos("IMDFe"));

    for (const char* intf : {"INFe", "ICTe", "IMDFe"}) {
        SCOPED_TRACE(intf);
        auto calls = UnitLoadCalls(intf);
        std::set<std::string> classes;
        bool typesStarted = false;
        for (size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            // The flag is tested before it is updated, so the first type call passes unchecked and
            // everything after it must be a type call too. Interface, method and parameter calls
            // thus form a block at the start of the unit.
            if (typesStarted) {
                EXPECT_TRUE(IsTypeCall(c)) << i;
            }
            typesStarted = typesStarted || IsTypeCall(c);
            if (c.operation == "RegisterXSClass") {
                EXPECT_EQ(c.args[4], "false");
                EXPECT_EQ(c.args[5], std::to_string(ocDefault));
            }
            if (c.operation == "RegisterExternalPropName") {
                // A class can have several external property names, registered one after another.
                // The walk goes back over that run to the call before it, which must register the
                // same class. It ends within the vector because a unit's interface calls stand
                // ahead of its type calls.
                size_t j = i;
                while (calls[j - 1].operation == "RegisterExternalPropName")
                    --j;
                EXPECT_EQ(calls[j - 1].operation, "RegisterXSClass");
                EXPECT_EQ(calls[j - 1].args[0], c.args[0]);
            }
        }
        // Every element class follows its type class, in the unit's own sequence.
        auto steps = TypeSteps(intf);
        for (size_t i = 0; i < steps.size(); ++i) {
            auto slash = steps[i].find("/element");
            if (slash != std::string::npos) {
                // IndexOf gives the first occurrence of the bare type name, which has to lie
                // before the element step at i. The class need not be directly before it; how far
                // apart the two may be is pinned by the sequence tests.
                EXPECT_LT(IndexOf(steps, steps[i].substr(0, slash)), i) << steps[i];
            }
        }
    }
}

// Pins the exact places where the NF-e unit departs from the plain pattern of a class followed at
// once by its element class. The exceptions are listed by name, and the closing loop holds the
// remaining classes to the pattern.
TEST(FiscalRegistration, SequenceOfTheNFeUnit) {
    auto steps = TypeSteps("INFe");
    ASSERT_FALSE(steps.empty());
    const std::vector<std::string> first{"ArrayOfNotaFiscal2", "ArrayOfNotaFiscalChave", "ArrayOfCanhoto",
                                         "ArrayOfVolume",      "ArrayOfCanhotoAvulso",   "ArrayOfTokenNF"};
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 6), first);
    EXPECT_EQ(steps.back(), "Viagem2/element");
    // Eleven element classes wait for the class DivisaoCapacidadeModeloVeicular2 ...
    size_t at = IndexOf(steps, "DivisaoCapacidadeModeloVeicular2");
    // Listed in the order in which the element classes must appear.
    // DivisaoCapacidadeModeloVeicular2 is itself the fourth entry, so its own element class is not
    // the next step but the fourth one after it.
    const std::vector<std::string> deferred{"TipoCargaEmbarcador2",
                                            "Anexo2",
                                            "TipoOperacao2",
                                            "DivisaoCapacidadeModeloVeicular2",
                                            "UnidadeDeMedida2",
                                            "CentroCusto2",
                                            "Porto2",
                                            "Averbacao2",
                                            "Motorista6",
                                            "MotoristaContato2",
                                            "ModeloVeicular2"};
    // Entry i belongs at at + 1 + i: TipoCargaEmbarcador2/element comes right after the class, and
    // ModeloVeicular2/element eleven steps after it.
    for (size_t i = 0; i < deferred.size(); ++i)
        EXPECT_EQ(steps[at + 1 + i], deferred[i] + "/element");
    // ... and those of Container2 and TipoContainer2 follow the element class of TerminalPorto2.
    size_t terminal = IndexOf(steps, "TerminalPorto2/element");
    // TerminalPorto2 keeps to the plain pattern, class and then element, which is why it is
    // missing from the exceptions collected in late. Only the two container elements behind it are
    // displaced.
    EXPECT_EQ(steps[terminal - 1], "TerminalPorto2");
    EXPECT_EQ(steps[terminal + 1], "Container2/element");
    EXPECT_EQ(steps[terminal + 2], "TipoContainer2/element");
    // Every other element class directly follows its class.
    std::set<std::string> late(deferred.begin(), deferred.end());
    late.insert({"Container2", "TipoContainer2"});
    // Starts at 1 because each element step is compared with the one before it. Step 0 needs no
    // check, being the array ArrayOfNotaFiscal2 confirmed above.
    for (size_t i = 1; i < steps.size(); ++i) {
        auto slash = steps[i].find("/element");
        // Skips plain steps, which have no element suffix, and the thirteen displaced element
        // classes, eleven from the first group and two from the second.
        if (slash == std::string::npos || late.count(steps[i].substr(0, slash))) continue;
        EXPECT_EQ(steps[i - 1], steps[i].substr(0, slash));
    }
}

// Samples the two other sequences at their ends and at the places where an element class is held
// back, rather than repeating the whole lists. Moving a registration in either unit shifts these
// indexes.
TEST(FiscalRegistration, SequencesOfTheCTeAndMDFeUnits) {
    auto cte = TypeSteps("ICTe");
    // Guards the fixed indexes up to 12 and the range of the last five steps below; a shorter list
    // ends the test here.
    ASSERT_GT(cte.size(), 13u);
    EXPECT_EQ(cte[0], "ArrayOfCTeAnterior");
    // CamposCCe2 is registered at step 5 and its element class only at step 12, so six other steps
    // lie between the two.
    EXPECT_EQ(cte[5], "CamposCCe2");
    EXPECT_EQ(cte[11], "ArrayOfFaturas");
    EXPECT_EQ(cte[12], "CamposCCe2/element");
    const std::vector<std::string> cteLast{"CentroResultado3", "CentroResultado3/element", "FreteValor2/element",
                                           "ComponenteAdicional2/element", "Componente2/element"};
    EXPECT_EQ(std::vector<std::string>(cte.end() - 5, cte.end()), cteLast);
    // Motorista5: class, the element of Localidade2, then its own element.
    size_t m5 = IndexOf(cte, "Motorista5");
    EXPECT_EQ(cte[m5 + 1], "Localidade2/element");
    EXPECT_EQ(cte[m5 + 2], "Motorista5/element");

    auto mdfe = TypeSteps("IMDFe");
    ASSERT_FALSE(mdfe.empty());
    EXPECT_EQ(mdfe[0], "ArrayOfValePedagio");
    EXPECT_EQ(mdfe.back(), "GrupoPessoa2/element");
    // Empresa4 and its element class are apart in this unit: Localidade2 follows the class, while
    // RegimeTributario is the last step before the element. Both neighbours are checked from their
    // own side.
    size_t empresa = IndexOf(mdfe, "Empresa4/element");
    EXPECT_EQ(mdfe[empresa - 1], "RegimeTributario");
    EXPECT_EQ(mdfe[empresa + 1], "Pessoa2");
    EXPECT_EQ(mdfe[IndexOf(mdfe, "Empresa4") + 1], "Localidade2");
}

// Checks what the invocation registry holds for the three services that share one namespace and
// one binding style. The operation list of the interface is the reference, and the registered
// methods must match it in number, name and order.
TEST(FiscalOperations, BindingOfTheTransportManagementServices) {
    auto& inv = InvRegistry();
    // The attribute text expected on every result parameter of these services: the wrapper types
    // returned by the operations live in the DOZ.WebService namespace.
    const std::string doz = "[Namespace=\"" + DC("/2004/07/DOZ.WebService") + "\"]";
    for (const char* name : {"INFe", "ICTe", "IMDFe"}) {
        SCOPED_TRACE(name);
        // Called for its effect alone, with the result dropped, so that the units are registered
        // before the registry is queried. This lets the test run on its own or in any order.
        AllLoadCalls();
        const auto& intf = Intf(name);
        auto e = inv.Find(intf);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ns, services::ServiceNamespace());
        // The trailing slash is part of the contract: the SOAP action is formed by plain
        // concatenation, and without it the namespace would run into the interface name.
        EXPECT_EQ(e->ns.back(), '/');
        EXPECT_EQ(e->encoding, "utf-8");
        EXPECT_EQ(e->documentation, "");
        EXPECT_EQ(e->externalName, "");
        EXPECT_EQ(e->options, std::vector<TIntfInvokeOption>{ioDocument});
        // Fatal on purpose, because the loop below uses one index for both lists.
        ASSERT_EQ(e->methods.size(), intf.operations.size());
        for (size_t i = 0; i < e->methods.size(); ++i) {
            const auto& m = e->methods[i];
            EXPECT_EQ(m.name, intf.operations[i]);
            EXPECT_EQ(m.externalName, "");
            EXPECT_EQ(m.attributes, "[ReturnName=\"" + m.name + "Result\"]");
            // The result is described twice with different flags: optional and nillable on the
            // method itself, but nillable only on the parameter entry that stands for it.
            EXPECT_EQ(m.resultFlags, xsOptional | xsNillable);
            ASSERT_FALSE(m.params.empty());
            // The result is stored as the last entry of params, after the registered inputs.
            // Counts of params elsewhere in these tests therefore include it.
            EXPECT_EQ(m.params.back().name, m.name + "Result");
            EXPECT_EQ(m.params.back().attributes, doz);
            EXPECT_EQ(m.params.back().flags, xsNillable);
            for (const auto& p : m.params)
                EXPECT_EQ(p.externalName, "") << p.name;
            // The action is namespace, interface, slash and operation, so BuscarCanhoto ends in
            // "INFe/BuscarCanhoto". The interface name is needed because the three services have
            // the same namespace.
            EXPECT_EQ(inv.SOAPAction(intf, m.name), std::string(services::ServiceNamespace()) + name + "/" + m.name);
        }
    }
    EXPECT_EQ(WSNFe::INFe::InterfaceInfo().guid, "{962A44B6-80C1-3A54-84D7-09A893F36BCC}");
    EXPECT_EQ(WSCTe::ICTe::InterfaceInfo().guid, "{34419398-8DEB-8BCA-3692-08ABF2F5E622}");
    EXPECT_EQ(WSMDFe::IMDFe::InterfaceInfo().guid, "{5C66A51F-2581-396D-29FE-2EF0CA825275}");
    // The same 34, 42 and 11 as the method totals of the first test, here read from the interface
    // declarations instead of the recorded calls.
    EXPECT_EQ(WSNFe::INFe::InterfaceInfo().operations.size(), 34u);
    EXPECT_EQ(WSCTe::ICTe::InterfaceInfo().operations.size(), 42u);
    EXPECT_EQ(WSMDFe::IMDFe::InterfaceInfo().operations.size(), 11u);
    EXPECT_TRUE(inv.FindMethod(WSNFe::INFe::InterfaceInfo(), "IntegrarNotasFiscaisComAverbacaoeValePedagio"));
}

// Samples parameters of the three units with their namespace, array item name and flags. Rows with
// nullopt matter as much as the others: they state that a parameter has no entry of its own in the
// registry.
TEST(FiscalOperations, ParametersAsRegistered) {
    AllLoadCalls();
    struct Case {
        const char* intf;
        const char* op;
        const char* param;
        std::optional<std::string> ns; // nullopt: not registered; "": registered without a namespace
        const char* item;
        // Zero on a registered parameter means that it is not nillable, as for the stream bodies
        // and tipoDocumentoRetorno. On a nullopt row the value is only a filler and is not
        // compared.
        TXSFlags flags;
    } cases[] = {
        {"INFe", "EnviarImagemCanhoto", "dataEntregaNotaCliente", "", "", xsNillable},
        {"INFe", "EnviarImagemCanhoto", "latitude", "", "", xsNillable},
        {"INFe", "EnviarImagemCanhoto", "usuario", std::nullopt, "", 0},
        {"INFe", "EnvioNFeColeta", "taraContainer", std::nullopt, "", 0},
        {"INFe", "EnvioNFeColeta", "listaLacres", SB("/2003/10/Serialization/Arrays"), "string", xsNillable},
        {"INFe", "BuscarNotasPorNumeroCarga", "numerosCarga", SB("/2003/10/Serialization/Arrays"), "string",
         xsNillable},
        {"INFe", "EnviarStreamImagemCanhoto", "imagem", SB("/Message"), "", 0},
        {"INFe", "EnviarXMLNotaFiscal", "arquivo", SB("/Message"), "", 0},
        {"INFe", "ConfirmarRecebimentoCargaAguardandoNotasFiscais", "protocolo",
         DC("/2004/07/Dominio.ObjetosDeValor.WebService.Carga"), "", xsNillable},
        {"INFe", "IntegrarNotaFiscalPorPedido", "Pedido", DC("/2004/07/Dominio.ObjetosDeValor.WebService.Carga"), "",
         xsNillable},
        {"INFe", "IntegrarNotaFiscalPorPedido", "TokenXMLNotaFiscal",
         DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe"), "", xsNillable},
        {"INFe", "IntegrarNotasFiscaisComAverbacaoeValePedagio", "TokensXMLNotasFiscais",
         DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe"), "TokenNF", xsNillable},
        {"INFe", "IntegrarNotasFiscaisComAverbacaoeValePedagio", "Averbacao",
         DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Carga"), "", xsNillable},
        {"INFe", "IntegrarNotasFiscaisComAverbacaoeValePedagio", "ValePedagio",
         DC("/2004/07/Dominio.ObjetosDeValor.MDFe"), "", xsNillable},
        {"INFe", "IntegrarDadosNotasFiscais", "notasFiscais", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe"),
         "NotaFiscal", xsNillable},
        {"INFe", "VincularNotaFiscal", "listaNotasFiscaisChaves", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe"),
         "NotaFiscalChave", xsNillable},
        {"INFe", "BuscarCanhoto", "protocolo", std::nullopt, "", 0},
        {"INFe", "BuscarNotasFiscaisVinculadas", "inicio", std::nullopt, "", 0},
        {"ICTe", "BuscarCTes", "tipoDocumentoRetorno", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores"),
         "", 0},
        {"ICTe", "QuitarTituloCTe", "dataPagamento", "", "", xsNillable},
        {"ICTe", "QuitarTituloCTe", "valorDesconto", std::nullopt, "", 0},
        {"ICTe", "QuitarTituloCTe", "codigoTitulo", std::nullopt, "", 0},
        {"ICTe", "EnviarArquivoXMLCTe", "arquivo", SB("/Message"), "", 0},
        {"ICTe", "VerificarSituacaoCTe", "chavesCTe", SB("/2003/10/Serialization/Arrays"), "string", xsNillable},
        {"ICTe", "IntegrarDadosCTesAnteriores", "Ctes", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe"), "CTe",
         xsNillable},
        {"ICTe", "IntegrarCTesAnteriores", "TokensXMLCtes", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe"),
         "TokenCte", xsNillable},
        {"ICTe", "RetornarIntegracaoPagamento", "retornoIntegracaoPagamento",
         DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Escrituracao"), "", xsNillable},
        {"ICTe", "IntegrarDadosCTeAnteriores", "dadosCtes", DC("/2004/07/Dominio.ObjetosDeValor.WebService.CTe"), "",
         xsNillable},
        {"ICTe", "EnviarCTe", "cte", DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe"), "", xsNillable},
        {"ICTe", "EnviarCTe", "protocoloCarga", std::nullopt, "", 0},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "statusMDFe", DC("/2004/07/Dominio.Enumeradores"), "", 0},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "dataEvento", std::nullopt, "", 0},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "motivo", "", "", xsNillable},
        {"IMDFe", "SolicitarEmissaoMDFe", "mdfeManual", DC("/2004/07/Dominio.ObjetosDeValor.WebService.MDFe"), "",
         xsNillable},
        {"IMDFe", "EnviarArquivoXMLMDFe", "arquivo", SB("/Message"), "", 0},
        {"IMDFe", "BuscarMDFesPorPeriodo", "tipoDocumentoRetorno",
         DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores"), "", 0},
        {"IMDFe", "BuscarMDFesPorPeriodo", "limite", std::nullopt, "", 0},
    };
    auto& inv = InvRegistry();
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.op) + "." + k.param);
        auto p = inv.FindParam(Intf(k.intf), k.op, k.param);
        // Compares presence first. A fatal check is needed because the lines below read both
        // optionals, and a mismatch would leave one of them empty.
        ASSERT_EQ(p.has_value(), k.ns.has_value());
        if (!p) continue;
        EXPECT_EQ(AttributeValue(p->attributes, "Namespace"), *k.ns);
        EXPECT_EQ(AttributeValue(p->attributes, "ArrayItemName"), k.item);
        // An empty namespace stands for a parameter registered with no attributes whatsoever, as
        // with latitude. AttributeValue alone would not prove that, since it also yields an empty
        // string for an attribute that is absent.
        if (k.ns->empty()) {
            EXPECT_EQ(p->attributes, "");
        }
        EXPECT_EQ(p->flags, k.flags);
    }
    // Operations with int parameters alone register their result only.
    EXPECT_EQ(inv.FindMethod(Intf("ICTe"), "ReemitirCTesRejeitados")->params.size(), 1u);
    // The single entry is the result. It agrees with the table row for protocolo, which expects no
    // registration for that parameter.
    EXPECT_EQ(inv.FindMethod(Intf("INFe"), "BuscarCanhoto")->params.size(), 1u);
    // tipoDocumentoRetorno in all twelve CT-e operations that take it, never nillable.
    size_t tipo = 0;
    auto cte = inv.Find(Intf("ICTe"));
    for (const auto& m : cte->methods)
        for (const auto& p : m.params)
            if (p.name == "tipoDocumentoRetorno") {
                ++tipo;
                EXPECT_EQ(p.flags, 0u) << m.name;
            }
    EXPECT_EQ(tipo, 12u);
    // BuscarNotasPorNumeroCarga answers a page but takes no paging parameters.
    auto page = inv.FindMethod(Intf("INFe"), "BuscarNotasPorNumeroCarga");
    // One of the seven entries is the result, which leaves six registered inputs.
    EXPECT_EQ(page->params.size(), 7u);
}

// Resolves the types by namespace and XML name and compares addresses, so a second class with
// equal content would still fail. It also checks that each registration without effect has an
// earlier twin.
TEST(SharedTypes, OneDefinitionPerXmlType) {
    AllLoadCalls();
    auto& rem = RemClassRegistry();
    // Whatever a fiscal unit registers under a namespace and XML name yields one class or type, and for the
    // load service's types that is the load service's.
    for (const char* intf : {"INFe", "ICTe", "IMDFe"}) {
        SCOPED_TRACE(intf);
        for (const auto& c : UnitLoadCalls(intf)) {
            if (c.operation != "RegisterXSClass" && c.operation != "RegisterXSInfo") continue;
            auto e = rem.FindByURI(c.args[1], fiscal::XmlNameOf(c));
            ASSERT_TRUE(e) << c.args[0];
            if (c.operation == "RegisterXSInfo") {
                EXPECT_EQ(e->name, c.args[0]);
                continue;
            }
            // The entry found must be a class derived directly from TRemotable, whether the call
            // at hand registered the type class or its element class.
            EXPECT_EQ(&e->cls->parent(), &TRemotable::StaticClass()) << c.args[0];
        }
    }
    // A registration that adds nothing repeats one made before under the same names.
    const auto& all = AllLoadCalls();
    std::set<std::string> made;
    size_t repeated = 0;
    for (const auto& c : all) {
        if (c.operation != "RegisterXSClass" && c.operation != "RegisterXSInfo") continue;
        // The first four arguments are present in class and info calls alike; a class call has two
        // more, which are left out of the key. Since the C++ name is included, a type class and
        // its element class give different keys.
        std::string key = c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3];
        if (c.applied) {
            // A registration that took effect must be the first with its key. The other branch is
            // the reverse: a call without effect must find its key already there.
            EXPECT_TRUE(made.insert(key).second) << key;
        } else {
            ++repeated;
            EXPECT_TRUE(made.count(key)) << key;
        }
    }
    // Makes sure that the branch for repeats was in fact reached; without repeats its check would
    // pass unseen.
    EXPECT_GT(repeated, 0u);
    // The XML name alone does not identify a type. "Empresa" is Empresa3 or Empresa4, and "CTe" is
    // CTe3 or CTe4, depending on the namespace, so the rows deliberately include such pairs.
    struct Case {
        const char* path;
        const char* xml;
        const TRemotableClass* cls;
    } cases[] = {
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pessoas", "Pessoa", &WSCargas::Pessoa2::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pessoas", "Empresa", &WSCargas::Empresa3::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor", "Empresa", &WSCargas::Empresa4::StaticClass()},
        {"/2004/07/DOZ.WebService", "RetornoOfboolean", &WSCargas::RetornoOfboolean2::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga", "Protocolos", &WSCargas::Protocolos4::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga", "NotaFiscal", &WSCargas::NotaFiscal4::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe", "NotaFiscal", &WSCargas::NotaFiscal5::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe", "CTe", &WSCargas::CTe3::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.CTe", "CTe", &WSCargas::CTe4::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga", "ValePedagio", &WSCargas::ValePedagio2::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.MDFe", "ValePedagio", &WSNFe::ValePedagio2::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Ocorrencia", "Pedido", &WSCTe::Pedido2::StaticClass()},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.CTe", "CTeComplementar", &WSCTe::CTeComplementar3::StaticClass()},
        {"/2004/07/DOZ.WebService", "RetornoOfPaginacaoOfDadosNotaFiscalgj5B5PAD51p1vPsU",
         &WSNFe::RetornoOfPaginacaoOfDadosNotaFiscalgj5B5PAD51p1vPsU2::StaticClass()},
        {"/2004/07/DOZ.WebService", "RetornoOfStatusMDFeCgwIm_SdB",
         &WSMDFe::RetornoOfStatusMDFeCgwIm_SdB2::StaticClass()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " " + k.xml);
        EXPECT_EQ(rem.URIToClass(DC(k.path), k.xml), k.cls);
    }
    // The generated suffix is part of the XML name: the page of DadosNotaFiscal resolves with it,
    // as in the table above, and must not resolve without it.
    EXPECT_FALSE(rem.URIToClass(DC("/2004/07/DOZ.WebService"), "RetornoOfPaginacaoOfDadosNotaFiscal"));
    // Arrays of the same XML name in two namespaces.
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.MDFe"), "ArrayOfValePedagio"),
              &WSMDFe::TypeInfo_ArrayOfValePedagio());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.WebService.Carga"), "ArrayOfValePedagio"),
              &WSCargas::TypeInfo_ArrayOfValePedagio());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe"), "ArrayOfNotaFiscal"),
              &WSCargas::TypeInfo_ArrayOfNotaFiscal2());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe"), "ArrayOfCTe"),
              &WSCargas::TypeInfo_ArrayOfCTe());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.WebService.CTe"), "ArrayOfCTe"),
              &WSCargas::TypeInfo_ArrayOfCTe2());
    // Types one fiscal unit defines for the others.
    EXPECT_EQ(rem.URIToInfo(SB("/Message"), "StreamBody"), &WSNFe::TypeInfo_StreamBody());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.Enumeradores"), "TipoCompraValePedagio"),
              &WSNFe::TypeInfo_TipoCompraValePedagio());
    EXPECT_EQ(rem.URIToInfo(DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores"), "TipoDocumentoRetorno"),
              &WSCTe::TypeInfo_TipoDocumentoRetorno());
    // Item names of the load service's classes stay as it registered them.
    EXPECT_EQ(rem.ItemName(WSCargas::GrupoPessoa2::StaticClass(), "TiposOperacaoes"), "TipoOperacao");
    EXPECT_EQ(rem.ItemName(WSNFe::PaginacaoOfCanhotoAvulso6G1AQy_Sx2::StaticClass(), "Itens"), "CanhotoAvulso");
    EXPECT_EQ(rem.ItemName(WSMDFe::MDFe2::StaticClass(), "ProtocolosDeCTe"), "int");
    EXPECT_EQ(rem.ItemName(WSMDFe::MDFeAquaviario2::StaticClass(), "TerminaisOrigem"), "TerminalPorto");
}

TEST(SharedTypes, CountsOfTheSharedModel) {
    // Where each type a unit registers comes from: the load service, a fiscal unit before it, or the unit itself.
    AllLoadCalls();
    auto& rem = RemClassRegistry();
    std::map<std::string, std::string> firstBy; // "namespace XML name" -> interface of the unit that defined it
    // Origins of the types one unit registers: defined by the load service, by an earlier fiscal
    // unit, or first registered by the unit itself.
    struct Count {
        size_t load = 0, fiscal = 0, own = 0;
        bool operator==(const Count&) const = default;
    };
    struct Totals {
        Count classes, enums, arrays;
        size_t elements = 0;
    };
    // Classifies the types of one unit and records new ones in firstBy. Because firstBy is carried
    // from call to call, the units must be passed in load order; otherwise a shared type would be
    // credited to the wrong one.
    auto tally = [&](const std::string& intf) {
        Totals t;
        for (const auto& c : UnitLoadCalls(intf)) {
            if (c.operation != "RegisterXSClass" && c.operation != "RegisterXSInfo") continue;
            std::string key = c.args[1] + " " + fiscal::XmlNameOf(c);
            Count* kind = nullptr;
            if (c.operation == "RegisterXSClass") {
                const auto* type = rem.URIToClass(c.args[1], fiscal::XmlNameOf(c));
                EXPECT_NE(type, nullptr) << key;
                // An element class has the same key as its type class, which is already in firstBy
                // by then. Without this early exit a unit's own class would be counted a second
                // time, under fiscal, because the key is found and its owner is not the load
                // service.
                if (type && type->name != c.args[0]) {
                    ++t.elements;
                    continue;
                }
                kind = &t.classes;
            } else {
                const auto* info = rem.URIToInfo(c.args[1], fiscal::XmlNameOf(c));
                EXPECT_NE(info, nullptr) << key;
                // Whatever is not an enumeration goes to arrays, so StreamBody is counted there
                // and accounts for the single fiscal entry in the array column of CT-e.
                kind = info && info->kind == TTypeInfo::Kind::Enumeration ? &t.enums : &t.arrays;
            }
            // emplace leaves an existing entry untouched, so the key stays with the first unit
            // that registered it.
            auto [it, added] = firstBy.emplace(key, intf);
            if (added)
                ++kind->own;
            else if (it->second == "ICargas")
                ++kind->load;
            else
                ++kind->fiscal;
        }
        return t;
    };
    // Seeds firstBy with the types of the load service; the returned totals are not needed.
    // Without this call the NF-e unit would appear to own everything it shares with that service.
    tally("ICargas");
    // The figures within braces are load, fiscal and own. For NF-e the load column gives 72 + 47 +
    // 24 = 143 and the own column 15 + 3 + 6 = 24, together the 167 types.
    struct Case {
        const char* intf;
        Count classes, enums, arrays;
    } cases[] = {
        // NF-e: 167 types, 143 of them the load service's; CT-e: 230, of which 173; MDF-e: 96, of which 77.
        {"INFe", {72, 0, 15}, {47, 0, 3}, {24, 0, 6}},
        {"ICTe", {83, 0, 36}, {52, 0, 10}, {38, 1, 10}}, // StreamBody of the NF-e unit
        {"IMDFe", {36, 1, 10}, {29, 2, 1}, {12, 1, 4}},  // ValePedagio2, TipoCompraValePedagio, TipoDocumentoRetorno
    };
    std::set<std::string> fromLoad, fromFiscal;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.intf);
        auto t = tally(k.intf);
        EXPECT_TRUE(t.classes == k.classes) << t.classes.load << "/" << t.classes.fiscal << "/" << t.classes.own;
        EXPECT_TRUE(t.enums == k.enums) << t.enums.load << "/" << t.enums.fiscal << "/" << t.enums.own;
        EXPECT_TRUE(t.arrays == k.arrays) << t.arrays.load << "/" << t.arrays.fiscal << "/" << t.arrays.own;
        EXPECT_EQ(t.elements, k.classes.load + k.classes.fiscal + k.classes.own); // one element class each
        // A second pass over the same calls, made after tally so that firstBy knows every key of
        // this unit. The sets merge types used by several units: 143 + 173 + 77 = 393 uses come
        // down to 227 distinct types.
        for (const auto& c : UnitLoadCalls(k.intf)) {
            if (c.operation != "RegisterXSClass" && c.operation != "RegisterXSInfo") continue;
            std::string key = c.args[1] + " " + fiscal::XmlNameOf(c);
            const auto& by = firstBy[key];
            if (by == "ICargas") fromLoad.insert(key);
            // Types the unit defined itself are left out, so only those taken over from another
            // fiscal unit remain.
            if (by != "ICargas" && by != k.intf) fromFiscal.insert(key);
        }
    }
    // 231 XML types in common: 227 defined by the load service, 4 by the first fiscal unit that declares them.
    size_t loadClasses = 0, loadEnums = 0, loadArrays = 0;
    for (const auto& key : fromLoad) {
        // Undoes the key: the text before the first space is the namespace, the rest the XML name.
        auto space = key.find(' ');
        std::string ns = key.substr(0, space), xml = key.substr(space + 1);
        const auto* info = rem.URIToInfo(ns, xml);
        // The comparisons add 0 or 1. A key is found either as a class or as an info, so the three
        // counters sum to the whole set: 112 + 66 + 49 = 227.
        loadClasses += rem.URIToClass(ns, xml) != nullptr;
        loadEnums += info && info->kind == TTypeInfo::Kind::Enumeration;
        loadArrays += info && info->kind == TTypeInfo::Kind::Array;
    }
    EXPECT_EQ(fromLoad.size(), 227u);
    EXPECT_EQ(loadClasses, 112u);
    EXPECT_EQ(loadEnums, 66u);
    EXPECT_EQ(loadArrays, 49u);
    EXPECT_EQ(fromFiscal, (std::set<std::string>{
                              DC("/2004/07/Dominio.ObjetosDeValor.MDFe") + " ValePedagio",
                              DC("/2004/07/Dominio.Enumeradores") + " TipoCompraValePedagio",
                              SB("/Message") + " StreamBody",
                              DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores") + " TipoDocumentoRetorno",
                          }));
    // Fixes the owner as well as the sharing. StreamBody belongs to NF-e and is reused by CT-e and
    // MDF-e, whereas TipoDocumentoRetorno first appears in CT-e and is reused by MDF-e.
    EXPECT_EQ(firstBy[SB("/Message") + " StreamBody"], "INFe");
    EXPECT_EQ(firstBy[DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores") + " TipoDocumentoRetorno"], "ICTe");
}

// These two units are small enough to compare call by call. Unlike the large ones they register no
// methods or parameters, so the registry knows their operations only through the interface info.
TEST(SmallServices, ReceivedInvoicesAndInvoiceLookup) {
    auto isdm = UnitLoadCalls("ISDM");
    ASSERT_EQ(isdm.size(), 4u);
    EXPECT_EQ(isdm[0].args, (std::vector<std::string>{"ISDM", "urn:U_SDM-ISDM", "utf-8", "", ""}));
    // The placeholder is replaced by the operation name when an action is requested; the
    // SOAPAction check further down shows the result, "urn:U_SDM-ISDM#ConsultaNotasDestinadas".
    EXPECT_EQ(isdm[1].args, (std::vector<std::string>{"ISDM", "urn:U_SDM-ISDM#%operationName%"}));
    EXPECT_EQ(isdm[2].operation, "RegisterXSClass");
    // The only class call of this unit. NFeStruct gets no separate element class, so the
    // two-calls-per-class arithmetic of the larger units does not apply here.
    EXPECT_EQ(isdm[2].args, (std::vector<std::string>{"NFeStruct", "urn:U_SDM", "NFeStruct", "", "false",
                                                      std::to_string(ocDefault)}));
    EXPECT_EQ(isdm[3].operation, "RegisterXSInfo");
    EXPECT_EQ(isdm[3].args, (std::vector<std::string>{"NFeStructArray", "urn:U_SDM", "NFeStructArray", ""}));

    auto& inv = InvRegistry();
    const auto& sdm = WS_MDE::ISDM::InterfaceInfo();
    EXPECT_EQ(sdm.guid, "{6607CE3B-B9F4-6F4A-23F9-A2B5F01AC181}");
    EXPECT_EQ(sdm.operations,
              (std::vector<std::string_view>{"AS_ApplyUpdates", "AS_GetRecords", "AS_DataRequest",
                                             "AS_GetProviderNames", "AS_GetParams", "AS_RowRequest", "AS_Execute",
                                             "XmlArmazenado", "ConsultaNotasDestinadas"}));
    // No parameters for the provider names; nothing back from AS_Execute; a list of invoices from the query.
    static_assert(std::is_same_v<decltype(&WS_MDE::ISDM::AS_GetProviderNames), rtl::Variant (WS_MDE::ISDM::*)()>);
    // Checked by the compiler, with nothing called at run time. declval stands in for the service
    // and the Variant references, so no object has to be created, and the call must accept these
    // arguments and return void.
    static_assert(std::is_same_v<decltype(std::declval<WS_MDE::ISDM&>().AS_Execute(
                                     "", "", std::declval<rtl::Variant&>(), std::declval<rtl::Variant&>())),
                                 void>);
    static_assert(std::is_same_v<decltype(std::declval<WS_MDE::ISDM&>().ConsultaNotasDestinadas("", "", "", "", 0, "")),
                                 WS_MDE::NFeStructArray>);
    EXPECT_TRUE(inv.Find(sdm)->options.empty()); // RPC style, SOAP encoding
    // Nine operations are declared above, yet the unit records none of them as methods, in line
    // with the zeros in its row of the totals.
    EXPECT_TRUE(inv.Find(sdm)->methods.empty());
    EXPECT_EQ(inv.SOAPAction(sdm, "ConsultaNotasDestinadas"), "urn:U_SDM-ISDM#ConsultaNotasDestinadas");
    EXPECT_EQ(RemClassRegistry().URIToClass("urn:U_SDM", "NFeStruct"), &WS_MDE::NFeStruct::StaticClass());

    const auto& ics = InvoiceCareServices1::InvoiceCareServicesSoap::InterfaceInfo();
    const std::string ns(services::ServiceNamespace());
    auto calls = UnitLoadCalls("InvoiceCareServicesSoap");
    // Interface, default action, invoke options and two infos. The options call at index 2 is not
    // compared by its arguments; its effect is checked through ioDocument below.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"InvoiceCareServicesSoap", ns, "utf-8", "", ""}));
    // The operation name follows the namespace directly. The transport management services put the
    // interface name in between, so the two forms must not be mixed up.
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"InvoiceCareServicesSoap", ns + "%operationName%"}));
    EXPECT_EQ(calls[3].args, (std::vector<std::string>{"ObterDadosNFeResult", ns, "ObterDadosNFeResult", ""}));
    EXPECT_EQ(calls[4].args, (std::vector<std::string>{"ObterListagemNFeResult", ns, "ObterListagemNFeResult", ""}));
    EXPECT_EQ(ics.guid, "{FD8528D2-28B5-6B58-DB7B-2B480F856475}");
    EXPECT_EQ(ics.operations, (std::vector<std::string_view>{"ObterDadosNFe", "ObterListagemNFe"}));
    EXPECT_TRUE(inv.Find(ics)->methods.empty());
    EXPECT_EQ(inv.Find(ics)->options, std::vector<TIntfInvokeOption>{ioDocument});
    EXPECT_EQ(inv.SOAPAction(ics, "ObterListagemNFe"), ns + "ObterListagemNFe");
    // The two answers are distinct types, though both are text.
    auto& rem = RemClassRegistry();
    // Compared by address, so two infos of the same kind cannot stand in for one another.
    EXPECT_EQ(rem.URIToInfo(ns, "ObterDadosNFeResult"), &InvoiceCareServices1::TypeInfo_ObterDadosNFeResult());
    EXPECT_EQ(rem.URIToInfo(ns, "ObterListagemNFeResult"), &InvoiceCareServices1::TypeInfo_ObterListagemNFeResult());
    EXPECT_EQ(InvoiceCareServices1::TypeInfo_ObterDadosNFeResult().kind, TTypeInfo::Kind::Text);
}

// Initialization is counted: a repeated call raises the unit's counter but must not touch the
// registries. Call and type totals are taken first and compared after two further rounds.
TEST(FiscalRegistration, SecondInitializationRegistersNothing) {
    AllLoadCalls();
    size_t calls = RegistrationCallCount(), types = RemClassRegistry().Count();
    services::Initialize();
    WSNFe::Initialize();
    WSCTe::Initialize();
    WSMDFe::Initialize();
    WS_MDE::Initialize();
    InvoiceCareServices1::Initialize();
    EXPECT_EQ(RegistrationCallCount(), calls);
    EXPECT_EQ(RemClassRegistry().Count(), types);
    // One from the initial load, one through services::Initialize and one from the unit's own call
    // make 3.
    EXPECT_EQ(WSNFe::InitializationCount(), 3);
    EXPECT_EQ(WS_MDE::InitializationCount(), 3);
    EXPECT_EQ(InvoiceCareServices1::InitializationCount(), 3);
    // Gives back exactly the two extra initializations, so the counters return from 3 to 1 and the
    // initial load stays in force for other tests in the same process.
    services::Finalize();
    WSNFe::Finalize();
    WSCTe::Finalize();
    WSMDFe::Finalize();
    WS_MDE::Finalize();
    InvoiceCareServices1::Finalize();
    EXPECT_EQ(WSMDFe::InitializationCount(), 1);
    EXPECT_EQ(InvoiceCareServices1::InitializationCount(), 1);
    // Unloading unregisters nothing.
    EXPECT_EQ(RemClassRegistry().Count(), types);
}
