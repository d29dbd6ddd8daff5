// Member tables of the partner contracts: totals, inherited content, member order, what a new or filled object
// writes, the operation signatures of the bindings without method information, and ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>

#include "PartnerFixture.h"
#include "services/transport/ApisulLog.h"
#include "services/transport/U_AverbacaoSeguroATM.h"
#include "services/transport/U_RoterizacaoVisilogWS.h"
#include "services/transport/WSIntegracaoRavex.h"
#include "services/transport/WSIntegracaoSafeTrace.h"
#include "services/transport/WS_CEP.h"
#include "services/transport/WS_PamCard.h"

using namespace soap;

namespace {

// Keeps the registry's order and drops two kinds of entries: those without a class and the element
// classes. IsTypeClass finds an element class by looking for its parent among the entries, so it
// needs the unit's whole list, not a part of it.
std::vector<const TRemotableClass*> TypeClassesOf(const std::string& unit) {
    auto entries = partners::EntriesOf(unit);
    std::vector<const TRemotableClass*> out;
    for (const auto& e : entries)
        if (partners::IsTypeClass(e, entries)) out.push_back(e.cls);
    return out;
}

// A class's member list starts with its parent's, so the difference in length is what the class
// adds: 7 entries over a parent with 4 give 3 of its own, and they are the last 3.
size_t OwnMembers(const TRemotableClass& cls) {
    return cls.members.size() - cls.parent().members.size();
}

// Reduces written elements to their names at one level, so that a single comparison covers
// presence, order and repetition. Children are not visited; tests pass them in separately.
std::vector<std::string> Names(const std::vector<TElement>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements)
        out.push_back(e.name);
    return out;
}

// Inherited members are included and come first, as they stand in the class's list.
std::vector<std::string> MemberNames(const TRemotableClass& cls) {
    std::vector<std::string> out;
    for (const auto& m : cls.members)
        out.push_back(m.name);
    return out;
}

// Returns the first match as a pointer into the caller's vector, or null if there is none. The
// pointer is good only while that vector lives and is not reassigned, so never pass a temporary
// and keep the result.
const TElement* Child(const std::vector<TElement>& elements, const std::string& name) {
    for (const auto& e : elements)
        if (e.name == name) return &e;
    return nullptr;
}

// Addresses in the order the objects were destroyed. It is a global because the hook is a plain
// function pointer and can carry no state. The objects are gone, so the entries may be compared
// but never dereferenced.
std::vector<const TRemotable*> g_freed;
void RecordFree(const TRemotable* o) {
    g_freed.push_back(o);
}
// Records destructions for as long as it lives. Create it after the objects under test are built,
// so that temporaries from the setup stay out of the list. Two must not overlap: a new one clears
// the shared list, and the end of either removes the hook for both.
struct FreeRecorder {
    FreeRecorder() {
        g_freed.clear();
        SetDestroyHook(&RecordFree);
    }
    // Removes the hook but keeps the list, which stays readable until the next recorder clears it.
    ~FreeRecorder() { SetDestroyHook(nullptr); }
    // The comparison is by plain address, so a pointer to a derived object matches only where its
    // TRemotable part starts at the same address.
    static bool Freed(const void* p) { return std::find(g_freed.begin(), g_freed.end(), p) != g_freed.end(); }
    // The position in the order of destruction, for comparing two objects. An address that was not
    // recorded gets the length of the list, which lies after every recorded one.
    static long At(const void* p) { return std::find(g_freed.begin(), g_freed.end(), p) - g_freed.begin(); }
};

} // namespace

// Counts what the load registered for four of the units and compares it with fixed totals, so a
// type or member added to or lost from a contract shows up as a changed number.
TEST(PartnerMembers, TotalsPerUnit) {
    struct Row {
        const char* unit;
        // ownMembers and optional leave inherited members out; otherwise a base's members would be
        // counted again for every class derived from it.
        size_t typeClasses, elementClasses, ownMembers, optional, destructors;
    };
    const Row rows[] = {
        {"ApisulLog", 44, 44, 246, 246, 21},
        // Only seven types hold no object: Retorno2, sgrCancelaProgramacaoResult2, StatusVeiculo2, Pessoa,
        // Transportadora and the two ReturnDataset classes, whose document is referenced, not owned.
        {"WSIntegracaoRavex", 31, 4, 346, 200, 24},
        {"WS_PamCard", 2, 0, 4, 4, 1},
        {"WS_CEP", 1, 0, 6, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.unit);
        auto classes = TypeClassesOf(r.unit);
        EXPECT_EQ(classes.size(), r.typeClasses);
        // What remains after the type classes is element classes plus entries that carry type
        // information instead of a class. The latter are counted here and added to the expected
        // side, so the row states element classes alone: 4 for WSIntegracaoRavex.
        EXPECT_EQ(
            partners::EntriesOf(r.unit).size() - classes.size(), r.elementClasses + [&] {
                size_t infos = 0;
                for (const auto& e : partners::EntriesOf(r.unit))
                    infos += e.info != nullptr;
                return infos;
            }());
        size_t own = 0, optional = 0, destructors = 0;
        for (const auto* cls : classes) {
            own += OwnMembers(*cls);
            // Starts behind the inherited members: with 7 in the list and 3 of them its own, the
            // loop runs over indexes 4 to 6.
            for (size_t i = cls->members.size() - OwnMembers(*cls); i < cls->members.size(); ++i) {
                optional += cls->members[i].IsOptional();
                // Optional members alone have a stored test.
                EXPECT_EQ(cls->members[i].stored != nullptr, cls->members[i].IsOptional()) << cls->members[i].name;
            }
            // Adds one for each class that has a destructor. For WSIntegracaoRavex 24 of 31 do,
            // which leaves the seven named in the table.
            destructors += cls->hasDestructor;
        }
        EXPECT_EQ(own, r.ownMembers);
        EXPECT_EQ(optional, r.optional);
        EXPECT_EQ(destructors, r.destructors);
    }
}

// The flags each unit's members carry at all: unbounded and unqualified only in the freight-payment contract, ref
// only in the trip-monitoring one.
TEST(PartnerMembers, FlagsPerUnit) {
    const std::pair<const char*, int> rows[] = {
        {"ApisulLog", xsOptional | xsNillable},
        {"WSIntegracaoRavex", xsOptional | xsNillable | xsRef},
        {"WS_PamCard", xsOptional | xsUnbounded | xsNillable | xsUnqualified},
        {"WS_CEP", 0},
    };
    for (const auto& [unit, expected] : rows) {
        // Gathers the flags of all members, inherited ones too, into one mask. It is compared for
        // equality, so a flag that turns up unexpectedly fails just as one that has vanished does.
        int seen = 0;
        for (const auto* cls : TypeClassesOf(unit))
            for (const auto& m : cls->members)
                seen |= m.flags;
        EXPECT_EQ(seen, expected) << unit;
    }
}

// A derived type's content is its base's members, the base's own base first, then its own.
TEST(PartnerMembers, DerivedTypesCarryTheirBasesMembersFirst) {
    using namespace ApisulLog;
    // This base adds no member, so its place in the hierarchy can't be seen in any member list;
    // the InheritsFrom checks below are what cover it.
    EXPECT_TRUE(BaseModeloIntegracao2::StaticClass().members.empty());
    // Two runs, each sorted within itself: the first two names come from the base, the last two
    // from the level below. Sorting the whole list would move MensagensAviso ahead of TransacaoOk
    // and break the order.
    EXPECT_EQ(MemberNames(RetornoInserePontoSMP2::StaticClass()),
              (std::vector<std::string>{"MensagensErro", "TransacaoOk", "MensagensAviso", "MensagensSucesso"}));
    EXPECT_EQ(MemberNames(RetornoInsereSMP2::StaticClass()),
              (std::vector<std::string>{"MensagensErro", "TransacaoOk", "MensagensAviso", "MensagensSucesso", "AnoSMP",
                                        "IdSMP", "NumeroSMP"}));
    // Has the first two members but not MensagensAviso and MensagensSucesso, so it doesn't build
    // on the type that adds those.
    EXPECT_EQ(MemberNames(RetornoBuscaSMP2::StaticClass()),
              (std::vector<std::string>{"MensagensErro", "TransacaoOk", "SMP"}));
    auto reprog = MemberNames(SMPPontoReprogramacaoModeloIntegracao2::StaticClass());
    auto ponto = MemberNames(SMPPontoModeloIntegracao2::StaticClass());
    // Must stop the test on failure: the comparison below reads as many names from reprog as ponto
    // has, and would run past the end of a shorter list.
    ASSERT_EQ(reprog.size(), ponto.size() + 1);
    EXPECT_TRUE(std::equal(ponto.begin(), ponto.end(), reprog.begin()));
    EXPECT_EQ(reprog.back(), "StatusPonto");

    struct Row {
        const TRemotableClass& cls;
        const TRemotableClass& base;
    };
    const Row rows[] = {
        {SMPModeloIntegracao2::StaticClass(), BaseModeloIntegracao2::StaticClass()},
        {PreSMPVeiculoModeloIntegracao2::StaticClass(), BaseModeloIntegracao2::StaticClass()},
        {SMPPontoReprogramacaoModeloIntegracao2::StaticClass(), SMPPontoModeloIntegracao2::StaticClass()},
        {SMPPontoReprogramacaoModeloIntegracao::StaticClass(), BaseModeloIntegracao2::StaticClass()},
        {RetornoInserePreSMP2::StaticClass(), RetornoMensagemModelo2::StaticClass()},
        {RetornoFinalizaSMP2::StaticClass(), RetornoModelo2::StaticClass()},
        {RetornoMensagemModelo::StaticClass(), RetornoModelo2::StaticClass()},
    };
    for (const auto& r : rows)
        EXPECT_TRUE(r.cls.InheritsFrom(r.base)) << r.cls.name;
    // The two negative checks make the table above meaningful, since an InheritsFrom that always
    // answered yes would pass every row.
    EXPECT_FALSE(SMPResumidaModeloIntegracao2::StaticClass().InheritsFrom(BaseModeloIntegracao2::StaticClass()));
    EXPECT_FALSE(RetornoFinalizaSMP2::StaticClass().InheritsFrom(RetornoMensagemModelo2::StaticClass()));

    // Inherited members read and write through the derived object.
    RetornoInsereSMP2 r;
    // False and 0 are chosen on purpose: the members are written because they were set, not
    // because their values differ from the default. MensagensErro was never set and stays out.
    r.SetTransacaoOk(false);
    r.SetNumeroSMP(0);
    EXPECT_EQ(Names(Walk(r)), (std::vector<std::string>{"TransacaoOk", "NumeroSMP"}));
}

TEST(PartnerMembers, MemberOrder) {
    // The risk-management types sort their own members by code point ("ANTT" before "Altura").
    for (const auto* cls : TypeClassesOf("ApisulLog")) {
        // Skips the inherited members, which form a sorted run of their own; the list as a whole
        // need not be sorted.
        auto begin = cls->members.begin() + static_cast<long>(cls->members.size() - OwnMembers(*cls));
        // strcmp compares bytes, so capitals come before small letters: "ANTT" and "Altura" differ
        // at the second character, where N is 78 and l is 108. A comparison that ignores case
        // would put Altura first.
        EXPECT_TRUE(std::is_sorted(begin, cls->members.end(), [](const auto& a, const auto& b) {
            return std::strcmp(a.name, b.name) < 0;
        })) << cls->name;
    }
    EXPECT_EQ(MemberNames(ApisulLog::VeiculoModeloIntegracao2::StaticClass())[0], "ANTT");
    // The other partners keep the service's order.
    auto table1 = MemberNames(WSIntegracaoRavex::Table1::StaticClass());
    // Stops the test if the size is wrong, because the fixed indexes 15 and 16 are read below.
    ASSERT_EQ(table1.size(), 24u);
    EXPECT_EQ(table1.front(), "CDMONIT");
    // The numbering goes from 4 straight to 6. The gap belongs to the contract, and the count
    // below makes sure that no 5 appears elsewhere in the list.
    EXPECT_EQ(table1[15], "NRCONTROLEPROGRAMACAO4");
    EXPECT_EQ(table1[16], "NRCONTROLEPROGRAMACAO6");
    EXPECT_EQ(std::count(table1.begin(), table1.end(), "NRCONTROLEPROGRAMACAO5"), 0);
    EXPECT_EQ(table1.back(), "PROGRAMADORINCLUSAO");
    EXPECT_EQ(MemberNames(WS_CEP::CepStruct::StaticClass()),
              (std::vector<std::string>{"cod_munic", "cep", "endereco", "uf", "nome_munic", "bairro"}));
    // Spellings such as "Orderm" are pinned as they stand: Walk writes member names as element
    // names, so changing a letter changes the message.
    EXPECT_EQ(MemberNames(WSIntegracaoRavex::CoordenadaRoteiro::StaticClass()),
              (std::vector<std::string>{"Latitude", "Longitude", "Orderm"}));
    EXPECT_TRUE(WSIntegracaoRavex::ItemDevolucao::StaticClass().FindMember("CubagemDevolida"));
}

// A new object writes only its plain members; once every member is set, even to an empty value, all of them.
TEST(PartnerMembers, NewObjectsWritePlainMembersOnly) {
    for (const auto& u : partners::Units()) {
        for (const auto* cls : TypeClassesOf(u.name)) {
            SCOPED_TRACE(cls->name);
            // Objects are made through the class description, so a newly registered type is
            // covered here without being named.
            auto o = cls->Create();
            std::vector<std::string> plain;
            for (const auto& m : cls->members)
                if (!m.IsOptional()) plain.push_back(m.name);
            // Compares the order as well as the set: plain members appear in the order of the
            // class's list, inherited ones first.
            EXPECT_EQ(Names(Walk(*o)), plain);
            SetAllEmpty(*o);
            std::vector<std::string> all;
            // Unbounded members are left out because they write one element per item with no
            // wrapper around them, so an empty one writes nothing at all.
            for (const auto& m : cls->members)
                if (!(m.flags & xsUnbounded)) all.push_back(m.name);
            EXPECT_EQ(Names(Walk(*o)), all);
        }
    }
}

TEST(PartnerMembers, WhatATripWrites) {
    WSIntegracaoRavex::Viagem v;
    auto e = Walk(v);
    // Identificador is missing because it is optional and not yet set. The names that do appear
    // are the plain members, with or without a value.
    EXPECT_EQ(Names(e), (std::vector<std::string>{"EstimativaInicio", "EstimativaFim", "IdCliente", "IdEmbarcador",
                                                  "IdUnidade", "IdCooperativa", "IdTransportadora", "TemperaturaMinima",
                                                  "TemperaturaMaxima", "Peso", "Valor", "Cubagem", "ViagemPrioritaria",
                                                  "QtdCaixas", "PossuiOrdemEspecial", "InicioCarregamento",
                                                  "FimCarregamento", "InicioPreFrio"}));
    EXPECT_EQ(Child(e, "IdCliente")->text, "0");
    EXPECT_EQ(Child(e, "PossuiOrdemEspecial")->text, "false");
    EXPECT_TRUE(Child(e, "Peso")->nil);              // nillable decimal without a value
    EXPECT_FALSE(Child(e, "EstimativaInicio")->nil); // required date-time without a value: empty
    EXPECT_TRUE(Child(e, "InicioPreFrio")->nil);
    // An empty string counts as set. The element then appears first, because the position follows
    // the member list and not the order of the calls.
    v.SetIdentificador("");
    v.SetPeso(std::make_unique<TXSDecimal>("12.5"));
    // Replaces the elements, so pointers obtained from Child before this line are no longer valid
    // and Peso is looked up anew.
    e = Walk(v);
    EXPECT_EQ(e.front().name, "Identificador");
    EXPECT_EQ(Child(e, "Peso")->text, "12.5");

    // Nillable integers of the risk-management points are optional: absent until set, then written, 0 included.
    ApisulLog::SMPPontoModeloIntegracao2 p;
    // Nothing is written because every member of this unit's types is optional, as the totals of
    // 246 members and 246 optional ones show.
    EXPECT_TRUE(Walk(p).empty());
    p.SetRaio(0);
    ASSERT_EQ(Walk(p).size(), 1u);
    EXPECT_EQ(Walk(p)[0].text, "0");
    EXPECT_TRUE(p.Raio_Specified());
}

TEST(PartnerMembers, FreightPaymentRequestFields) {
    AllLoadCalls(); // item names come from the registry
    WS_PamCard::requestTO req;
    req.Setcontext("frete");
    // The array was never set, so there is no "fields" element, not even an empty one.
    EXPECT_EQ(Names(Walk(req)), (std::vector<std::string>{"context"}));
    WS_PamCard::responseTO fields;
    fields.push_back(std::make_unique<WS_PamCard::fieldTO>());
    fields.back()->Setkey("placa");
    fields.back()->Setvalue("ABC1234");
    fields.push_back(std::make_unique<WS_PamCard::fieldTO>());
    fields.back()->Setkey("vazio");
    // The array is moved into the request, which owns both items from here on; the local variable
    // must not be read afterwards.
    req.Setfields(std::move(fields));
    // Repeated "fields" elements straight inside the request, no wrapper; a field writes what was set.
    auto e = Walk(req);
    // Both items stand beside "context" under the same name. The check has to stop the test on
    // failure, since e[1] and e[2] are read next.
    ASSERT_EQ(Names(e), (std::vector<std::string>{"context", "fields", "fields"}));
    EXPECT_EQ(Names(e[1].children), (std::vector<std::string>{"key", "value"}));
    EXPECT_EQ(e[1].children[1].text, "ABC1234");
    // The second field was given no value, so "value" is absent rather than written empty.
    EXPECT_EQ(Names(e[2].children), (std::vector<std::string>{"key"}));
}

// The operations of the bindings that register no method information exist only in the interfaces' signatures.
TEST(PartnerMembers, OperationSignatures) {
    using std::string;
    using Variant = rtl::Variant;
    using Cep = WS_CEP::ISDMCep;
    // These checks run while the test is being compiled: a changed parameter, result, reference or
    // const stops the build. Here the sixth of seven parameters is the one integer among strings.
    static_assert(
        std::is_same_v<decltype(&Cep::ConsultaEndereco),
                       WS_CEP::CepStructArray (Cep::*)(const string&, const string&, const string&, const string&,
                                                       const string&, int32_t, const string&)>);
    static_assert(std::is_same_v<decltype(&Cep::AS_GetProviderNames), Variant (Cep::*)()>);
    static_assert(
        std::is_same_v<decltype(&Cep::AS_Execute), void (Cep::*)(const string&, const string&, Variant&, Variant&)>);
    // The references tell the directions apart: const Variant& is input, while Variant& and
    // int32_t& can be written by the operation.
    static_assert(std::is_same_v<decltype(&Cep::AS_ApplyUpdates),
                                 Variant (Cep::*)(const string&, const Variant&, int32_t, Variant&, int32_t&)>);
    using Soap = WSIntegracaoRavex::SiviraFullWebServiceSoap;
    using Get = WSIntegracaoRavex::SiviraFullWebServiceHttpGet;
    // Importing and adding a schedule take the same parameters and return the same result.
    static_assert(std::is_same_v<decltype(&Soap::sgrImportarProgramacao), decltype(&Soap::sgrAdicionarProgramacao)>);
    // The line above only says that the two operations agree with each other. This one fixes the
    // actual signature, and so fixes it for both.
    static_assert(std::is_same_v<decltype(&Soap::sgrAdicionarProgramacao),
                                 std::unique_ptr<WSIntegracaoRavex::sgrAdicionarProgramacaoResult> (Soap::*)(
                                     const string&, const string&, const string&, int32_t,
                                     const WSIntegracaoRavex::programacao*)>);
    static_assert(std::is_same_v<decltype(&Soap::GravarLog),
                                 void (Soap::*)(const string&, const string&, const string&, const string&)>);
    static_assert(std::is_same_v<decltype(&Soap::RetornarNFsEntregues),
                                 WSIntegracaoRavex::ArrayOfNotaEntregue2 (Soap::*)(const string&, const string&,
                                                                                   const string&, bool, int32_t)>);
    static_assert(std::is_same_v<decltype(&Soap::CancelarViagemPlanejada),
                                 std::unique_ptr<WSIntegracaoRavex::Retorno2> (Soap::*)(
                                     const string&, const string&, int32_t, const string&, const string&)>);
    // The two date-times are passed as pointers, unlike the strings and the integer, so a caller
    // can express a missing one as null.
    static_assert(std::is_same_v<decltype(&Soap::sgrRetornaReservasCliente),
                                 std::unique_ptr<WSIntegracaoRavex::sgrRetornaReservasClienteResult2> (Soap::*)(
                                     const string&, const string&, const string&, int32_t, const TXSDateTime*,
                                     const TXSDateTime*)>);
    // The HTTP bindings take strings and return the element classes and the second array types.
    static_assert(std::is_same_v<decltype(&Get::CancelarViagem), std::unique_ptr<WSIntegracaoRavex::Retorno> (Get::*)(
                                                                     const string&, const string&, const string&,
                                                                     const string&, const string&, const string&)>);
    static_assert(std::is_same_v<decltype(&Get::RetornarAnomalias), WSIntegracaoRavex::ArrayOfAnomalia (Get::*)(
                                                                        const string&, const string&, const string&,
                                                                        const string&, const string&, const string&)>);
    static_assert(
        std::is_same_v<decltype(&WSIntegracaoSafeTrace::LeitorCarnesWS::xml),
                       string (WSIntegracaoSafeTrace::LeitorCarnesWS::*)(const string&, const string&, const string&)>);
    static_assert(std::is_same_v<decltype(&WS_PamCard::WSTransacional::execute),
                                 WS_PamCard::responseTO (WS_PamCard::WSTransacional::*)(const WS_PamCard::requestTO*)>);
    static_assert(std::is_same_v<decltype(&ApisulLog::ISMP::InserePontoSMP),
                                 std::unique_ptr<ApisulLog::RetornoInserePontoSMP2> (ApisulLog::ISMP::*)(
                                     int32_t, const ApisulLog::ArrayOfSMPPontoModeloIntegracao&, int64_t)>);
    static_assert(std::is_same_v<decltype(&ApisulLog::ISMP::BuscaListaSMP),
                                 std::unique_ptr<ApisulLog::RetornoBuscaListaSMP2> (ApisulLog::ISMP::*)(int32_t)>);
    // averbaATM takes 49 strings.
    using Atm = U_AverbacaoSeguroATM::ATMWebSvrPortType;
    // Builds the 49 parameters from an index pack instead of spelling them out. The condition I<49
    // holds for every index from 0 to 48; its use is to make the type depend on I, so that the
    // pack expands to one const string& per index.
    []<size_t... I>(std::index_sequence<I...>) {
        static_assert(std::is_same_v<decltype(&Atm::averbaATM),
                                     string (Atm::*)(std::conditional_t < I<49, const string&, void>...)>);
    }
    (std::make_index_sequence<49>());
    static_assert(std::is_same_v<decltype(&U_RoterizacaoVisilogWS::VisiLog_Rotas_PRO_WSSoap::deletePedidosLote),
                                 string (U_RoterizacaoVisilogWS::VisiLog_Rotas_PRO_WSSoap::*)(
                                     const string&, const string&, const string&)>);
    // All the checks above are done by the time the program runs, so the body has nothing left to
    // test.
    SUCCEED();
}

// Notes the addresses of objects at several depths, destroys the result and then checks who was
// freed, in which order and how often.
TEST(PartnerOwnership, ResultFreesTheTripBeforeItsMessages) {
    using namespace ApisulLog;
    auto r = std::make_unique<RetornoBuscaSMP2>();
    auto smp = std::make_unique<SMPModeloIntegracao2>();
    // The sample must be deep enough to hold points, their loads and the load's value, and wide
    // enough for a second point: at() throws if the index is missing, and the addresses below
    // depend on it.
    FillSample(*smp, 3);
    const auto* smpPtr = smp.get();
    // Addresses are taken before ownership moves. Moving a unique_ptr or a vector of them leaves
    // the objects where they are, so the addresses still identify them during destruction.
    const auto* ponto = smp->Pontos().at(1).get();
    const auto* carga = ponto->Cargas().at(0).get();
    const auto* valor = carga->ValorCarga();
    const auto* motorista = smp->Motoristas().at(0).get();
    const auto* inicio = smp->DataInicioViagem();
    r->SetSMP(std::move(smp));
    ArrayOfRetornoMensagem erros;
    erros.push_back(std::make_unique<RetornoMensagem2>());
    erros.push_back(nullptr); // a null item is skipped
    const auto* erro = erros[0].get();
    r->SetMensagensErro(std::move(erros));
    const auto* self = r.get();
    // Created only now, so that the list holds nothing but what the reset below destroys.
    FreeRecorder rec;
    r.reset();
    for (const void* p :
         {static_cast<const void*>(ponto), static_cast<const void*>(carga), static_cast<const void*>(valor),
          static_cast<const void*>(motorista), static_cast<const void*>(inicio)})
        EXPECT_TRUE(FreeRecorder::Freed(p));
    // SMP belongs to the derived class and MensagensErro to its base. Destruction runs from
    // derived to base, so the trip goes first.
    EXPECT_LT(FreeRecorder::At(smpPtr), FreeRecorder::At(erro));
    // An object is recorded after everything it owns, so the result itself comes last.
    EXPECT_EQ(g_freed.back(), self);
    // A set drops repeats, so equal sizes mean that no address was recorded twice.
    EXPECT_EQ(std::set<const TRemotable*>(g_freed.begin(), g_freed.end()).size(), g_freed.size());
}

TEST(PartnerOwnership, NestedDocumentsAndDeliveriesAreFreedAtEveryDepth) {
    using namespace ApisulLog;
    // The documents are nested from the inside out, since each must be complete before it is moved
    // into the list of the one around it: doc holds inner, inner holds innermost, and innermost
    // holds a decimal.
    auto doc = std::make_unique<SMPPontoDocumentoSMPModeloIntegracao2>();
    auto inner = std::make_unique<SMPPontoDocumentoSMPModeloIntegracao2>();
    auto innermost = std::make_unique<SMPPontoDocumentoSMPModeloIntegracao2>();
    innermost->SetValor(std::make_unique<TXSDecimal>("1.00"));
    const auto* deepest = innermost->Valor();
    ArrayOfSMPPontoDocumentoSMPModeloIntegracao list;
    list.push_back(std::move(innermost));
    inner->SetListDocumentoSMP(std::move(list));
    // A vector that was moved from has unspecified contents, so it is emptied before it is used
    // again.
    list.clear();
    list.push_back(std::move(inner));
    doc->SetListDocumentoSMP(std::move(list));
    {
        // The inner scope ends this recorder before the second half begins. Otherwise the objects
        // built for the trip would run under its hook.
        FreeRecorder rec;
        doc.reset();
        EXPECT_TRUE(FreeRecorder::Freed(deepest));
        // Three documents and one decimal; the lists between them are not recorded.
        EXPECT_EQ(g_freed.size(), 4u);
    }

    // A trip frees its deliveries, their invoices, the invoices' items, and every decimal and date-time of them.
    auto v = std::make_unique<WSIntegracaoRavex::Viagem>();
    // Needs a deeper sample than the previous test: trip, delivery, invoice, item, and then the
    // item's decimal and date-time.
    FillSample(*v, 4);
    const auto* entrega = v->Entregas().at(0).get();
    // Takes the second invoice, and below it the second item, to show that freeing doesn't stop at
    // the first element of a list.
    const auto* nota = entrega->NotasFiscais().at(1).get();
    const auto* item = nota->Itens().at(1).get();
    const auto* quantidade = item->Quantidade();
    const auto* validade = item->ValidoAte();
    FreeRecorder rec;
    v.reset();
    for (const void* p :
         {static_cast<const void*>(entrega), static_cast<const void*>(nota), static_cast<const void*>(item),
          static_cast<const void*>(quantidade), static_cast<const void*>(validade)})
        EXPECT_TRUE(FreeRecorder::Freed(p));
    EXPECT_EQ(std::set<const TRemotable*>(g_freed.begin(), g_freed.end()).size(), g_freed.size());
}

// The schema document of a dataset is referenced: destroying the result releases the reference and frees the
// dataset object, while the document lives on for whoever else holds it.
TEST(PartnerOwnership, DatasetSchemaIsReferencedNotOwned) {
    auto doc = NewXMLDocument("<xs:schema id=\"NewDataSet\"/>");
    auto result = std::make_unique<WSIntegracaoRavex::sgrAdicionarProgramacaoResult>();
    auto ds = std::make_unique<WSIntegracaoRavex::ReturnDataset>();
    ds->Setschema(doc);
    const auto* dsPtr = ds.get();
    result->SetReturnDataset(std::move(ds));
    // One reference is held here and one by the dataset. Moving the dataset into the result moves
    // its reference along and adds none.
    EXPECT_EQ(doc.use_count(), 2);
    auto e = Walk(*result);
    // ReturnID was not set but is a plain member, so it is written all the same.
    ASSERT_EQ(Names(e), (std::vector<std::string>{"ReturnID", "ReturnDataset"}));
    EXPECT_EQ(e[1].children.at(0).name, "schema");
    EXPECT_EQ(e[1].children.at(0).text, doc->XML());
    {
        FreeRecorder rec;
        result.reset();
        EXPECT_TRUE(FreeRecorder::Freed(dsPtr));
    }
    // Back to the single reference held here, which proves that the dataset let go of its own.
    EXPECT_EQ(doc.use_count(), 1);
    EXPECT_EQ(doc->XML(), "<xs:schema id=\"NewDataSet\"/>");

    // A dataset without a document still writes its schema reference, empty.
    WSIntegracaoRavex::ReturnDataset2 empty;
    ASSERT_EQ(Walk(empty).size(), 1u);
    EXPECT_FALSE(Walk(empty)[0].nil);
    // The flags are exactly xsRef, without xsOptional or xsNillable. That is why the empty dataset
    // above writes the element anyway and doesn't mark it nil.
    EXPECT_EQ(WSIntegracaoRavex::ReturnDataset2::StaticClass().members[0].flags, xsRef);
}

TEST(PartnerOwnership, DeepTreesOfEveryClassAreFreedOnce) {
    for (const auto& u : partners::Units())
        for (const auto* cls : TypeClassesOf(u.name)) {
            SCOPED_TRACE(cls->name);
            // Repeats the ownership check for the type classes of every unit, so a new type is
            // included as soon as it is registered.
            auto o = cls->Create();
            FillSample(*o, 2);
            Walk(*o);
            // Made anew in each round, after the object has been filled and walked, so every type
            // is judged on a list of its own.
            FreeRecorder rec;
            o.reset();
            EXPECT_EQ(std::set<const TRemotable*>(g_freed.begin(), g_freed.end()).size(), g_freed.size());
        }
}

// Replacing an object or an object array hands the previous ones back to the caller instead of leaking or freeing
// them; inherited members behave alike.
TEST(PartnerOwnership, ReplacingAMemberHandsThePreviousOnesBack) {
    using namespace ApisulLog;
    RetornoBuscaTipoCarga2 r;
    // The first call has nothing to replace and returns null.
    EXPECT_EQ(r.SetTipoCarga(std::make_unique<TipoCargaModeloIntegracao2>()), nullptr);
    const auto* first = r.TipoCarga();
    // The caller now owns the first object. Keeping it in a variable keeps it alive, which makes
    // the address comparisons below reliable: the new object can't occupy the same place.
    auto previous = r.SetTipoCarga(std::make_unique<TipoCargaModeloIntegracao2>());
    EXPECT_EQ(previous.get(), first);
    EXPECT_NE(r.TipoCarga(), first);

    ArrayOfRetornoMensagem erros;
    erros.push_back(std::make_unique<RetornoMensagem2>());
    const auto* erro = erros[0].get();
    r.SetMensagensErro(std::move(erros));
    // Setting an empty list is still a replacement: the old list comes back with its one item
    // intact, at the address noted before.
    auto old = r.SetMensagensErro({});
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].get(), erro);
    // The member counts as specified because it was set, even though the list is empty.
    EXPECT_TRUE(r.MensagensErro_Specified());
    // The empty list set last is written as a nil element.
    auto e = Walk(r);
    // MensagensErro is inherited and so comes first, although TipoCarga was set earlier.
    ASSERT_EQ(Names(e), (std::vector<std::string>{"MensagensErro", "TipoCarga"}));
    EXPECT_TRUE(e[0].nil);
}
