// What the load service's initialization leaves in the registries: totals, sequence, look-ups and the operations.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "LoadFixture.h"
#include "services/Namespaces.h"
#include "services/transport/WSCargas.h"

using namespace soap;

namespace {
// Tells the two kinds of registered class apart: a type class derives directly from TRemotable, an
// element class from its type class. A null pointer and a class without a parent function both
// give false, so callers may pass the cls of an enumeration or array entry.
bool IsTypeClass(const TRemotableClass* c) {
    return c && c->parent && &c->parent() == &TRemotable::StaticClass();
}
std::string DC(const char* path) {
    return services::DataContractNamespace(path);
}
} // namespace

// Counts the calls made, by operation name, and requires each of them to have taken effect. A type
// registered twice within the load service would show up here as a call that was not applied.
TEST(LoadRegistration, CallTotals) {
    std::map<std::string, size_t> count;
    for (const auto& c : LoadCalls()) {
        ++count[c.operation];
        EXPECT_TRUE(c.applied) << c.operation << " " << (c.args.empty() ? "" : c.args[1]);
    }
    // Indexing the map with a name that did not occur creates a zero, so a missing operation fails
    // as 0 instead of throwing.
    EXPECT_EQ(count["RegisterInterface"], 1u);
    EXPECT_EQ(count["RegisterDefaultSOAPAction"], 1u);
    EXPECT_EQ(count["RegisterInvokeOptions"], 1u);
    EXPECT_EQ(count["RegisterMethodInfo"], 101u);
    // Results are registered as parameters too, one for each of the 101 operations, which leaves
    // 86 real parameters.
    EXPECT_EQ(count["RegisterParamInfo"], 187u);
    // Two calls for each contract type, one for the type class and one for the element class: 2
    // times 234. The 180 type infos are the 91 enumerations and 89 arrays.
    EXPECT_EQ(count["RegisterXSClass"], 468u);
    EXPECT_EQ(count["RegisterXSInfo"], 180u);
    EXPECT_EQ(count["RegisterExternalPropName"], 117u);
    // The terms are the three interface calls, then 101 + 187 = 288 for operations and parameters,
    // then 468 + 180 + 117 = 765 for the types. The sum of 1056 also rules out calls of a kind not
    // counted above.
    EXPECT_EQ(LoadCalls().size(), 3u + 288u + 765u);
}

// Looks at what the calls left behind, not at the calls: each entry is sorted into type class,
// element class, enumeration or array, and the members, values and item names are added up along
// the way.
TEST(LoadRegistration, RegistryTotals) {
    LoadCalls();
    size_t typeClasses = 0, elementClasses = 0, members = 0, destructors = 0, enums = 0, values = 0, arrays = 0,
           itemNames = 0, booking = 0;
    for (const auto& e : LoadEntries()) {
        itemNames += e.externalPropNames.size();
        if (e.cls) {
            if (IsTypeClass(e.cls)) {
                ++typeClasses;
                // Members are counted on type classes only. An element class shows the same table,
                // so counting both would double the total.
                members += e.cls->members.size();
                // Adds one for a class flagged as having a destructor and nothing otherwise. The
                // count of non-optional members below works in the same way.
                destructors += e.cls->hasDestructor;
                for (const auto& m : e.cls->members)
                    booking += !m.IsOptional();
            } else {
                ++elementClasses;
                // The parent of an element class must itself be a type class, so the classes go
                // exactly two levels below TRemotable.
                EXPECT_TRUE(IsTypeClass(&e.cls->parent())) << e.cls->name;
            }
        } else if (e.info->kind == TTypeInfo::Kind::Enumeration) {
            ++enums;
            values += e.info->values.size();
        } else {
            // Whatever is neither a class nor an enumeration is taken for an array.
            ++arrays;
        }
    }
    EXPECT_EQ(typeClasses, 234u);
    EXPECT_EQ(elementClasses, 234u);
    EXPECT_EQ(members, 2203u);
    EXPECT_EQ(booking, 56u);
    EXPECT_EQ(destructors, 147u);
    EXPECT_EQ(enums, 91u);
    EXPECT_EQ(values, 676u);
    EXPECT_EQ(arrays, 89u);
    EXPECT_EQ(itemNames, 117u);
}

// Groups the registered types by namespace and compares each group with a table. A type placed in
// the wrong namespace leaves the totals unchanged but shifts two rows here.
TEST(LoadRegistration, TypesPerNamespace) {
    LoadCalls();
    struct Count {
        size_t classes = 0, elements = 0, enums = 0, arrays = 0;
    };
    std::map<std::string, Count> got;
    for (const auto& e : LoadEntries()) {
        auto& c = got[e.ns];
        if (e.cls) {
            // The conditional picks one of two counters, and the increment applies to the one
            // picked.
            ++(IsTypeClass(e.cls) ? c.classes : c.elements);
        } else {
            ++(e.info->kind == TTypeInfo::Kind::Enumeration ? c.enums : c.arrays);
        }
    }
    struct Case {
        // There is no column for element classes, because their number must equal that of the type
        // classes and is checked against it.
        const char* path;
        size_t classes, enums, arrays;
    } cases[] = {
        {"/2004/07/DOZ.WebService", 38, 0, 0},
        {"/2004/07/Dominio.Enumeradores", 0, 20, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Enumerador", 0, 1, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores", 0, 70, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pedido", 12, 0, 5},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Produtos", 1, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Frete", 4, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.ICMS", 1, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.ISS", 1, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Logistica", 2, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.WebService", 5, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga", 40, 0, 12},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga.Agrupamento", 3, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga.Resumo", 3, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.CargaCancelamento", 5, 0, 3},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carregamento.EncaixeRetira", 3, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.GestaoPatio", 1, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Pedido", 4, 0, 3},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Rest", 3, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Rest.Unilever", 2, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Carga", 33, 0, 16},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Carga.MontagemCarga", 1, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe", 30, 0, 17},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.CTe", 4, 0, 4},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe", 5, 0, 3},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Documentos", 2, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.CTe", 1, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.ConfiguracaoContabil", 2, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor", 5, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Frota", 8, 0, 2},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pessoas", 6, 0, 1},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Localidade", 4, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Filial", 1, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Usuarios", 1, 0, 0},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Financeiro", 3, 0, 0},
        {"/2003/10/Serialization/Arrays", 0, 0, 3},
    };
    // With equal sizes and each listed namespace found below, no namespace beyond the listed ones
    // can have been registered.
    ASSERT_EQ(got.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The start of the path decides which function builds the full name: paths under /2003/
        // use the serializer's array namespace, the others the data contract one.
        std::string ns =
            std::string_view(c.path).starts_with("/2003/") ? services::SerializerArraysNamespace(c.path) : DC(c.path);
        // This has to come before the indexing below, which would create an empty group for an
        // unknown namespace and hide that it is missing.
        ASSERT_TRUE(got.count(ns));
        const auto& g = got[ns];
        EXPECT_EQ(g.classes, c.classes);
        EXPECT_EQ(g.elements, c.classes);
        EXPECT_EQ(g.enums, c.enums);
        EXPECT_EQ(g.arrays, c.arrays);
    }
}

// Checks rules about the order of calls: interface calls before types, item names right behind
// their class, and a type class ahead of its element class.
TEST(LoadRegistration, SequenceRules) {
    const auto& calls = LoadCalls();
    // Position of each class's registration in the log, by class name. It is filled during the
    // loop and read after it, when both classes of a pair are known.
    std::map<std::string, size_t> classAt;
    bool typesStarted = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        bool typeCall = c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo" ||
                        c.operation == "RegisterExternalPropName";
        // The interface and its operations come before the types.
        if (typesStarted) {
            EXPECT_TRUE(typeCall) << i;
        }
        // The flag is raised after the check, so the first type call starts the second phase and
        // each call after it has to be a type call.
        typesStarted = typesStarted || typeCall;
        if (c.operation == "RegisterXSClass") {
            classAt[c.args[0]] = i;
            EXPECT_EQ(c.args[4], "false");
            EXPECT_EQ(c.args[5], std::to_string(ocDefault));
        }
        if (c.operation == "RegisterExternalPropName") {
            // Item names follow their class's own registration directly.
            size_t j = i;
            while (j > 0 && calls[j - 1].operation == "RegisterExternalPropName")
                --j;
            // A run that began at the very first call would have nothing before it, and the index
            // j - 1 would wrap around.
            ASSERT_GT(j, 0u);
            EXPECT_EQ(calls[j - 1].operation, "RegisterXSClass");
            // The class just before the run must be the one the name is registered for, not merely
            // some class.
            EXPECT_EQ(calls[j - 1].args[0], c.args[0]);
            EXPECT_EQ(AttributeValue(c.args[2], "ArrayItemName").empty(), false) << c.args[2];
        }
    }
    // A type class is registered before its element class.
    for (const auto& e : LoadEntries())
        if (e.cls && !IsTypeClass(e.cls)) {
            // Looking the names up with at() throws if one of the two was not registered in this
            // log, so a gap cannot pass as position 0.
            EXPECT_LT(classAt.at(e.cls->parent().name), classAt.at(e.cls->name));
        }
}

// Initialization is counted: calls after the first raise the counter and register nothing. The
// test relies on LoadCalls having left the counter at one.
TEST(LoadRegistration, SecondInitializationRegistersNothing) {
    LoadCalls();
    size_t calls = RegistrationCallCount(), types = RemClassRegistry().Count();
    services::Initialize();
    WSCargas::Initialize();
    EXPECT_EQ(RegistrationCallCount(), calls);
    EXPECT_EQ(RemClassRegistry().Count(), types);
    // One from LoadCalls, one through services::Initialize, which includes the load service, and
    // one from the direct call.
    EXPECT_EQ(WSCargas::InitializationCount(), 3);
    // Each extra initialization is paired with a finalization, in reverse order, which brings the
    // counter back to one and leaves the registrations in place for the tests that follow.
    WSCargas::Finalize();
    services::Finalize();
    EXPECT_EQ(WSCargas::InitializationCount(), 1);
}

TEST(TypeLookups, NamespaceAndXmlNameYieldTheTypeClass) {
    LoadCalls();
    auto& rem = RemClassRegistry();
    for (const auto& e : LoadEntries()) {
        // A type class and its element class share a namespace and XML name, so this look-up has
        // two candidates and must return the type class whichever entry it started from.
        auto first = rem.FindByURI(e.ns, e.XmlName());
        ASSERT_TRUE(first);
        if (e.cls) {
            EXPECT_TRUE(IsTypeClass(first->cls)) << e.ns << " " << e.XmlName();
            // True for both kinds of entry: a type class counts as inheriting from itself, and an
            // element class inherits from the type class that was found.
            EXPECT_TRUE(e.cls->InheritsFrom(*first->cls));
        } else {
            EXPECT_EQ(first->info, e.info);
        }
    }
    const std::string icms = DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.ICMS");
    EXPECT_EQ(rem.URIToClass(icms, "ICMS"), &WSCargas::ICMS2::StaticClass());
    std::string ns, xml;
    // The way back works from the element class as well. ICMS and ICMS2 lead to the same namespace
    // and XML name, although the look-up above returns only ICMS2.
    ASSERT_TRUE(rem.ClassToURI(WSCargas::ICMS::StaticClass(), ns, xml));
    EXPECT_EQ(ns, icms);
    EXPECT_EQ(xml, "ICMS");

    // The rows include XML names that occur in more than one namespace, such as Empresa, Produto
    // and UnidadeMedida. The number in the type name keeps them apart in the code but is not part
    // of the XML name.
    struct Case {
        const char* path;
        const char* xml;
        const char* type;
    } cases[] = {
        {"/2004/07/DOZ.WebService", "PaginacaoOfProtocolosoGuvdyq5", "PaginacaoOfProtocolosoGuvdyq52"},
        {"/2004/07/DOZ.WebService", "PaginacaoOfProtocolosVQbIXuKl", "PaginacaoOfProtocolosVQbIXuKl2"},
        {"/2004/07/DOZ.WebService", "RetornoOfboolean", "RetornoOfboolean2"},
        {"/2004/07/Dominio.ObjetosDeValor", "Empresa", "Empresa4"},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pessoas", "Empresa", "Empresa3"},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Pedido", "Produto", "Produto3"},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carregamento.EncaixeRetira", "Produto", "Produto4"},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe", "UnidadeMedida", "UnidadeMedida3"},
        {"/2004/07/Dominio.Enumeradores", "UnidadeMedida", "UnidadeMedida2"},
        {"/2004/07/Dominio.ObjetosDeValor.WebService.Carga", "ArrayOfPedido", "ArrayOfPedido"},
        {"/2004/07/Dominio.ObjetosDeValor.Embarcador.Enumeradores", "ArrayOfDiaSemana", "ArrayOfDiaSemana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto e = rem.FindByURI(DC(c.path), c.xml);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name, c.type);
    }
    // XML names are matched with their letter case, unlike the operation and parameter names of
    // the interface.
    EXPECT_FALSE(rem.FindByURI(DC("/2004/07/Dominio.Enumeradores"), "unidademedida"));
    ASSERT_TRUE(rem.FindByURI(services::SerializerArraysNamespace("/2003/10/Serialization/Arrays"), "ArrayOfint"));
    // The element class of a numbered type class carries its own number.
    EXPECT_EQ(rem.Find(WSCargas::Produto2::StaticClass())->XmlName(), "Produto");
    // The numbers of the two classes are unrelated: Produto2 is the element class of Produto4, so
    // a pair cannot be worked out from the names.
    EXPECT_EQ(&WSCargas::Produto2::StaticClass().parent(), &WSCargas::Produto4::StaticClass());
}

TEST(TypeLookups, ItemNamesOfArrayMembers) {
    LoadCalls();
    auto& rem = RemClassRegistry();
    // The stored form is a whole attribute text. ItemName, used below, returns just the name
    // inside it.
    EXPECT_EQ(rem.ExternalPropName(WSCargas::Pedido8::StaticClass(), "Produtos"), "[ArrayItemName=\"Produto\"]");
    EXPECT_EQ(rem.ItemName(WSCargas::CargaIntegracao2::StaticClass(), "DiasRestricaoEntrega"), "DiaSemana");
    EXPECT_EQ(rem.ItemName(WSCargas::CargaIntegracao::StaticClass(), "ChavesCTes"), "string");
    EXPECT_EQ(rem.ItemName(WSCargas::PaginacaoOfint2::StaticClass(), "Itens"), "int");
    // A member that is not an array has no item name, and the answer is an empty string.
    EXPECT_EQ(rem.ItemName(WSCargas::CargaIntegracao2::StaticClass(), "NumeroCarga"), "");
}

// Checks the interface entry first, then the calls that produced it and finally the stored
// operations, so both the order of registration and its result are covered.
TEST(Operations, BindingOfTheLoadService) {
    LoadCalls();
    auto& inv = InvRegistry();
    const auto& intf = WSCargas::ICargas::InterfaceInfo();
    auto e = inv.Find(intf);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ns, services::ServiceNamespace());
    EXPECT_EQ(e->encoding, "utf-8");
    EXPECT_EQ(e->documentation, "");
    EXPECT_EQ(e->externalName, "");
    EXPECT_EQ(e->options, std::vector<TIntfInvokeOption>{ioDocument});
    EXPECT_EQ(intf.guid, "{84AE44A1-D31A-3469-0250-07F89224BC94}");
    // The registered action is a template. The operation's name takes the place of the marker when
    // an action is asked for, as the parameter test shows.
    EXPECT_EQ(e->soapAction, std::string(services::ServiceNamespace()) + "ICargas/%operationName%");

    // Interface, SOAPAction template, invoke option; then each operation in interface order, followed by its
    // parameters and last by its result.
    const auto& calls = LoadCalls();
    // The first three calls are read by index below, so the log must be longer than that.
    ASSERT_GT(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, "RegisterInterface");
    EXPECT_EQ(calls[1].operation, "RegisterDefaultSOAPAction");
    EXPECT_EQ(calls[2].operation, "RegisterInvokeOptions");
    size_t op = 0;
    // Each round handles one operation and its parameters, and i then jumps to the next operation.
    // The loop ends at the first call that is not an operation, where the types begin, and op
    // holds the number of operations seen.
    for (size_t i = 3; i < calls.size() && calls[i].operation == "RegisterMethodInfo"; ++op) {
        const std::string name = calls[i].args[1];
        ASSERT_LT(op, intf.operations.size());
        EXPECT_EQ(name, intf.operations[op]);
        size_t j = i + 1;
        // Steps over the parameters of the current operation. For AverbarCarga, with three
        // parameters and a result, j stops at i + 5.
        while (j < calls.size() && calls[j].operation == "RegisterParamInfo") {
            EXPECT_EQ(calls[j].args[1], name);
            ++j;
        }
        // At least one parameter call must follow, since the result is registered as one. This
        // also makes j - 1 below a parameter and not the operation itself.
        ASSERT_GT(j, i + 1) << name;
        EXPECT_EQ(calls[j - 1].args[2], name + "Result");
        i = j;
    }
    EXPECT_EQ(op, 101u);
    ASSERT_EQ(e->methods.size(), 101u);
    for (size_t i = 0; i < e->methods.size(); ++i) {
        const auto& m = e->methods[i];
        EXPECT_EQ(m.name, intf.operations[i]);
        EXPECT_EQ(m.externalName, "");
        EXPECT_EQ(m.attributes, "[ReturnName=\"" + m.name + "Result\"]");
        // The flags on the operation differ from those on the result's own parameter entry:
        // optional and nillable here, nillable only there.
        EXPECT_EQ(m.resultFlags, xsOptional | xsNillable);
        ASSERT_FALSE(m.params.empty());
        // Code that goes through the parameters has to treat the last one apart, because it
        // describes the result.
        const auto& result = m.params.back();
        EXPECT_EQ(result.name, m.name + "Result");
        EXPECT_EQ(result.attributes, "[Namespace=\"" + DC("/2004/07/DOZ.WebService") + "\"]");
        EXPECT_EQ(result.flags, xsNillable);
    }
}

// Compares chosen operations with their expected parameters, from none at all to four, with plain
// values, arrays that carry an item name, and objects in several namespaces.
TEST(Operations, ParameterRegistrations) {
    LoadCalls();
    auto& inv = InvRegistry();
    const auto& intf = WSCargas::ICargas::InterfaceInfo();
    const std::string carga = DC("/2004/07/Dominio.ObjetosDeValor.WebService.Carga");
    const std::string arrays = services::SerializerArraysNamespace("/2003/10/Serialization/Arrays");
    struct P {
        std::string name, attributes;
        // Nillable in each row but one: forma of AverbarCarga, an enumeration, is expected with no
        // flags.
        TXSFlags flags;
    };
    struct Case {
        std::string op;
        std::vector<P> params; // registered parameters in order, without the result
    } cases[] = {
        {"BuscarCargasPorTransportador", {}},
        {"BuscarCargasPorTransportadorV2", {{"naoRetornarCargasComplementares", "", xsNillable}}},
        {"AverbarCarga",
         {{"numeroBooking", "", xsNillable},
          {"numeroOrgemServico", "", xsNillable},
          {"forma", "[Namespace=\"" + DC("/2004/07/Dominio.Enumeradores") + "\"]", 0}}},
        {"CriarFaixaTemperatura", {{"codigoIntegracao", "", xsNillable}, {"descricao", "", xsNillable}}},
        {"AtualizarFaixaTemperatura",
         {{"codigoIntegracao", "", xsNillable},
          {"descricao", "", xsNillable},
          {"faixaInicial", "", xsNillable},
          {"faixaFinal", "", xsNillable}}},
        {"AgruparCargas", {{"ProtocoloCargas", "[Namespace=\"" + arrays + "\", ArrayItemName=\"int\"]", xsNillable}}},
        {"AtualizarPLPeObejtoPostalCorreios",
         {{"postagensCorreios", "[Namespace=\"" + carga + "\", ArrayItemName=\"PostagemCorreios\"]", xsNillable}}},
        {"DisponibilizarCargaPedidosDestinadoParaSeparacao",
         {{"pedidos", "[Namespace=\"" + carga + "\", ArrayItemName=\"Pedido\"]", xsNillable}}},
        {"IntegrarValePedagioCarga", {{"integracaoValePedagio", "[Namespace=\"" + carga + "\"]", xsNillable}}},
        {"EncerrarCarga", {{"ObservacaoEncerramento", "", xsNillable}}},
        {"AdicionarAgrupamentoDeCargas",
         {{"Agrupador", "[Namespace=\"" + DC("/2004/07/Dominio.ObjetosDeValor.WebService.Carga.Agrupamento") + "\"]",
           xsNillable}}},
        {"InformarSinitroAvariaCarga",
         {{"numeroBooking", "", xsNillable}, {"numeroOrgemServico", "", xsNillable}, {"chaveCTe", "", xsNillable}}},
        {"InformarSeparacaoMercadoria", {}},
        {"SalvarProduto",
         {{"produto", "[Namespace=\"" + DC("/2004/07/Dominio.ObjetosDeValor.Embarcador.Pedido") + "\"]", xsNillable}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(inv.SOAPAction(intf, c.op), std::string(services::ServiceNamespace()) + "ICargas/" + c.op);
        auto m = inv.FindMethod(intf, c.op);
        ASSERT_TRUE(m);
        // One more than listed, for the result at the end. The check must hold before the loop
        // indexes the stored parameters.
        ASSERT_EQ(m->params.size(), c.params.size() + 1);
        for (size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(m->params[i].name, c.params[i].name);
            EXPECT_EQ(m->params[i].externalName, "");
            EXPECT_EQ(m->params[i].attributes, c.params[i].attributes);
            EXPECT_EQ(m->params[i].flags, c.params[i].flags);
        }
    }
    // Names are found whatever their case, and kept as registered.
    EXPECT_EQ(inv.FindParam(intf, "averbarcarga", "NUMEROORGEMSERVICO")->name, "numeroOrgemServico");
    // The action is built with the registered spelling, not the caller's, so a name asked for in
    // small letters still gives BuscarCargasPorTransportadorV2.
    EXPECT_EQ(inv.SOAPAction(intf, "buscarcargasportransportadorv2"),
              std::string(services::ServiceNamespace()) + "ICargas/BuscarCargasPorTransportadorV2");
}
