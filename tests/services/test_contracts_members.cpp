// Member tables, what objects write, enumerations and ownership of the load service's contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "ContractDescription.h"
#include "LoadFixture.h"
#include "services/transport/WSCargas.h"
#include "tests/common/UserLocale.h"

using namespace soap;
using namespace WSCargas;

namespace {

// The description is read once, on the first call, and kept for the whole run. Returning a
// reference to that one object is also what lets callers compare an iterator from one call with
// end() from another.
const testdesc::Description& Desc() {
    static const testdesc::Description d = testdesc::Read(CONTRACTS_DIR);
    return d;
}

// Picks the classes that derive directly from TRemotable. Element classes derive from their type
// class and so fall out, and entries for enumerations and arrays have a null cls, which is tested
// before the parent is asked for. LoadCalls runs first so that the entries exist.
std::vector<const TRemotableClass*> TypeClasses() {
    LoadCalls();
    std::vector<const TRemotableClass*> out;
    for (const auto& e : LoadEntries())
        if (e.cls && &e.cls->parent() == &TRemotable::StaticClass()) out.push_back(e.cls);
    return out;
}

std::vector<std::string> Names(const std::vector<TElement>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements)
        out.push_back(e.name);
    return out;
}

// Objects freed, in order (the destroy hook runs as each TRemotable part goes).
std::vector<const TRemotable*> g_freed;
// Stores the address only. The object is being destroyed at this moment, so the recorded pointers
// may be compared later but not dereferenced.
void RecordFree(const TRemotable* o) {
    g_freed.push_back(o);
}
// Records frees for the length of a scope. The list is emptied at the start and survives the end,
// so it can still be read afterwards. There is one list and one hook, so two recorders must not
// overlap: the inner one would clear the list and then switch recording off for the outer one.
struct FreeRecorder {
    FreeRecorder() {
        g_freed.clear();
        SetDestroyHook(&RecordFree);
    }
    ~FreeRecorder() { SetDestroyHook(nullptr); }
};

} // namespace

TEST(MemberTables, MatchTheDescription) {
    auto classes = TypeClasses();
    // Equal counts, together with finding each class by name below, leave no described class
    // without a registered one.
    ASSERT_EQ(classes.size(), Desc().classes.size());
    size_t declaredOrder = 0;
    for (const TRemotableClass* cls : classes) {
        SCOPED_TRACE(cls->name);
        auto it = Desc().classes.find(cls->name);
        ASSERT_NE(it, Desc().classes.end());
        const auto& d = it->second;
        // The loop indexes both lists with the same i, so a difference in length has to stop the
        // test first.
        ASSERT_EQ(cls->members.size(), d.members.size());
        for (size_t i = 0; i < d.members.size(); ++i) {
            EXPECT_EQ(cls->members[i].name, d.members[i].name);
            EXPECT_EQ(std::string(cls->members[i].typeName), d.members[i].type);
            EXPECT_EQ(cls->members[i].flags, d.members[i].flags) << d.members[i].name;
            // A member has a stored function exactly when the description marks it optional. Plain
            // members have none.
            EXPECT_EQ(cls->members[i].stored != nullptr, (d.members[i].flags & xsOptional) != 0);
        }
        // Code-point order of the XML names, except the types that keep the service's declared order.
        bool ordered = std::is_sorted(cls->members.begin(), cls->members.end(),
                                      [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
        // Types flagged in the description as keeping their declared order are exempt from
        // sorting, but they must then have no optional member and a name that begins with Booking.
        if (d.declaredOrder) {
            ++declaredOrder;
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the name has this prefix.
            EXPECT_EQ(std::string(cls->name).rfind("Booking", 0), 0u);
            for (const auto& m : cls->members)
                EXPECT_FALSE(m.IsOptional());
        } else {
            EXPECT_TRUE(ordered);
        }
        auto e = RemClassRegistry().Find(*cls);
        EXPECT_EQ(e->XmlName(), d.xml);
    }
    EXPECT_EQ(declaredOrder, 10u);
    // Upper case before lower case, capitals inside a name before small letters.
    auto members = [](const TRemotableClass& c) {
        std::vector<std::string> n;
        for (const auto& m : c.members)
            n.push_back(m.name);
        return n;
    };
    auto rota = members(FreteRota2::StaticClass());
    // In code-point order V (0x56) comes before r (0x72), so the three names in small letters
    // close the table after ValorPedagio.
    EXPECT_EQ(std::vector<std::string>(rota.end() - 4, rota.end()),
              (std::vector<std::string>{"ValorPedagio", "rotaSemFrete", "situacao", "tabelas"}));
    auto produto = members(Produto3::StaticClass());
    // The names agree on "Codigo" and part at the next letter: P (0x50) comes before c (0x63). An
    // order that ignores case would put them the other way round.
    EXPECT_LT(std::find(produto.begin(), produto.end(), "CodigoProduto"),
              std::find(produto.begin(), produto.end(), "CodigocEAN"));
    auto tipoCarga = members(TipoCargaEmbarcador2::StaticClass());
    // Here the second letter decides: N (0x4E) comes before l (0x6C).
    EXPECT_LT(std::find(tipoCarga.begin(), tipoCarga.end(), "CNPJsDoTipoCargaNoEmbarcador"),
              std::find(tipoCarga.begin(), tipoCarga.end(), "ClasseONU"));
}

TEST(MemberTables, NewObjectsWriteOnlyPlainMembersAndSetOnesAreWritten) {
    for (const TRemotableClass* cls : TypeClasses()) {
        SCOPED_TRACE(cls->name);
        std::vector<std::string> plain;
        for (const auto& m : cls->members)
            if (!m.IsOptional()) plain.push_back(m.name);
        auto fresh = cls->Create();
        // An untouched object writes its non-optional members and nothing else, in table order.
        EXPECT_EQ(Names(Walk(*fresh)), plain);
        for (const auto& m : cls->members) {
            // A new object for each member keeps the marks apart. With a shared one, earlier
            // members would still be written and the count of one below would fail.
            auto o = cls->Create();
            EXPECT_EQ(m.IsStored(*o), !m.IsOptional()) << m.name;
            m.setEmpty(*o); // empty string, 0, false, null object or empty array still marks the member
            EXPECT_TRUE(m.IsStored(*o)) << m.name;
            auto written = Walk(*o);
            auto it = std::find_if(written.begin(), written.end(), [&](const TElement& e) { return e.name == m.name; });
            ASSERT_NE(it, written.end()) << m.name;
            // These are the kinds whose empty value has no content of its own. They come out as
            // nil only if the member is also nillable; an empty string, 0 or false is written as
            // an ordinary value.
            bool nullValue = m.kind == TMemberKind::Object || m.kind == TMemberKind::Decimal ||
                             m.kind == TMemberKind::DateTime || m.kind == TMemberKind::Variant ||
                             m.kind == TMemberKind::Array;
            EXPECT_EQ(it->nil, nullValue && (m.flags & xsNillable) != 0) << m.name;
            // Classes with plain members write those as well, so the exact count holds only for
            // classes whose members are all optional.
            if (!plain.empty()) continue;
            EXPECT_EQ(written.size(), 1u) << m.name;
        }
    }
}

TEST(MemberTables, ElementClassesWriteLikeTheirTypeClass) {
    LoadCalls();
    size_t elements = 0;
    for (const auto& e : LoadEntries()) {
        // Leaves the entries that have a class but do not derive directly from TRemotable, which
        // are the element classes.
        if (!e.cls || &e.cls->parent() == &TRemotable::StaticClass()) continue;
        ++elements;
        SCOPED_TRACE(e.cls->name);
        const TRemotableClass& type = e.cls->parent();
        auto element = e.cls->Create();
        auto typed = type.Create();
        EXPECT_EQ(&element->ClassType(), e.cls);
        // The data pointers are compared, not the contents: an element class shares the member
        // table of its type class instead of holding a copy.
        EXPECT_EQ(e.cls->members.data(), type.members.data());
        FillSample(*element, 0);
        FillSample(*typed, 0);
        auto a = Walk(*element), b = Walk(*typed);
        EXPECT_EQ(Names(a), Names(b));
        // After filling, each member of the type has been set, so the optional ones are written
        // too and the count equals the table's size.
        EXPECT_EQ(a.size(), type.members.size());
    }
    EXPECT_EQ(elements, 234u);
}

TEST(Writing, EnvelopesBookingAndArrays) {
    RetornoOfboolean2 ok;
    EXPECT_TRUE(Walk(ok).empty());
    // False is also the value an unset member holds. The call to the setter, not the value, is
    // what makes the member appear.
    ok.SetStatus(false);
    auto w = Walk(ok);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].name, "Status");
    EXPECT_EQ(w[0].text, "false");

    // A null page, once set, is a nil element; a non-nillable int payload is never nil.
    RetornoOfPaginacaoOfint51p1vPsU2 page;
    page.SetObjeto(nullptr);
    ASSERT_EQ(Walk(page).size(), 1u);
    EXPECT_TRUE(Walk(page)[0].nil);
    RetornoOfint2 number;
    number.SetObjeto(0);
    EXPECT_FALSE(Walk(number)[0].nil);
    EXPECT_EQ(Walk(number)[0].text, "0");

    Booking2 booking;
    auto b = Walk(booking);
    // Nothing has been set, yet all eight members are written, since they are not optional. They
    // stand in the service's declared order, which is not alphabetical.
    EXPECT_EQ(Names(b),
              (std::vector<std::string>{"ProtocolReferenceIntegration", "ClientReference", "Reference",
                                        "ModeOfTransport", "TypeOfTransport", "Status", "Portage", "Container"}));
    EXPECT_EQ(b[3].text, "0");
    // Unset plain members differ in how they are written: the first is an element that is not nil,
    // while Status at index 5 is nil.
    EXPECT_FALSE(b[0].nil);
    EXPECT_TRUE(b[5].nil);

    Produto3 produto;
    produto.SetCodigoProduto("123");
    ASSERT_EQ(Names(Walk(produto)), std::vector<std::string>{"CodigoProduto"});

    CargaIntegracao2 carga;
    carga.SetDiasRestricaoEntrega({DiaSemana::Domingo, DiaSemana::Sabado});
    auto dias = Walk(carga);
    ASSERT_EQ(dias.size(), 1u);
    // An array member is one element with a child for each item, so two days give one element with
    // two children.
    ASSERT_EQ(dias[0].children.size(), 2u);
    EXPECT_EQ(dias[0].children[0].name, "DiaSemana");
    EXPECT_EQ(dias[0].children[0].text, "Domingo");
    EXPECT_EQ(dias[0].children[1].text, "Sabado");

    // Items of object arrays take the registered item name and write their own members.
    LoadCalls();
    Pedido8 pedido;
    ArrayOfProduto2 itens;
    itens.push_back(std::make_unique<Produto4>());
    // A null item is not dropped. It keeps its place in the array and is written as a nil child.
    itens.push_back(nullptr);
    pedido.SetProdutos(std::move(itens));
    auto p = Walk(pedido);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].children.size(), 2u);
    EXPECT_EQ(p[0].children[0].name, "Produto");
    EXPECT_TRUE(p[0].children[1].nil);

    // Long members keep all 64 bits.
    CargaIntegracao2 cotacao;
    // This is 2 to the power 32, whose low 32 bits are all zero, so a cut to 32 bits would write
    // 0.
    cotacao.SetProtocoloCotacao(4294967296LL);
    EXPECT_EQ(Walk(cotacao)[0].text, "4294967296");
    Protocolos3 protocolos;
    // The magnitude is 2 to the power 53 plus 1, the first whole number a double cannot hold, so a
    // detour through floating point would change the last digit.
    protocolos.SetProtocolo(-9007199254740993LL);
    EXPECT_EQ(Walk(protocolos)[0].text, "-9007199254740993");

    // Decimals and date-times write their text.
    ISS2 iss;
    // The trailing zero matters: the decimal keeps its text, where a conversion to a number would
    // give 2.5.
    iss.SetAliquota(std::make_unique<TXSDecimal>("2.50"));
    EXPECT_EQ(Walk(iss)[0].text, "2.50");
    BookingStatusAir2 air;
    air.SetStatusDateTime(std::make_unique<TXSDateTime>(rtl::EncodeDateTime(2025, 3, 1, 8, 0, 0)));
    // Index 1 and not 0, because a member that was not set is written ahead of this one.
    EXPECT_EQ(Walk(air)[1].text, "2025-03-01T08:00:00");
}

TEST(Enumerations, WireTextsRoundTripByOrdinal) {
    LoadCalls();
    size_t enums = 0;
    for (const auto& e : LoadEntries()) {
        // Class entries have no type info, so the pointer is tested first. Array entries have one
        // and are told apart by kind.
        if (!e.info || e.info->kind != TTypeInfo::Kind::Enumeration) continue;
        ++enums;
        SCOPED_TRACE(e.info->name);
        auto d = Desc().enums.find(e.info->name);
        ASSERT_NE(d, Desc().enums.end());
        ASSERT_EQ(e.info->values.size(), d->second.size());
        for (size_t i = 0; i < d->second.size(); ++i) {
            // The position in the description is the ordinal, so both directions are checked
            // against the same index. A value inserted or moved in the middle shifts those after
            // it and fails here.
            EXPECT_EQ(e.info->EnumText(static_cast<int>(i)), d->second[i]);
            EXPECT_EQ(e.info->EnumOrdinal(d->second[i]), static_cast<int>(i));
        }
    }
    EXPECT_EQ(enums, 91u);

    EXPECT_EQ(EnumToWire(TipoContaBanco::Poupanca), "Poupança");
    TipoContaBanco conta{};
    ASSERT_TRUE(WireToEnum("Poupança", conta));
    EXPECT_EQ(conta, TipoContaBanco::Poupanca);
    // The identifier without the cedilla is not a wire text, so reading it fails.
    EXPECT_FALSE(WireToEnum("Poupanca", conta));
    EXPECT_EQ(EnumToWire(TipoEmbarcacao::LancamentoDeLinhas), "LançamentoDeLinhas");
    // Fixed ordinals near the start and far down the list show a missing or extra value as a
    // shift, even when the names themselves are right.
    EXPECT_EQ(static_cast<int>(TipoIntegracao::ZodirOvizidezevCIOT), 20);
    EXPECT_EQ(static_cast<int>(TipoIntegracao::Deca), 116);
    EXPECT_EQ(EnumToWire(static_cast<TipoIntegracao>(116)), "Deca");
    EXPECT_EQ(EnumToWire(FormaAverbacaoCTE::Definitiva), "Definitiva");
    FormaAverbacaoCTE forma{};
    ASSERT_TRUE(WireToEnum("Provisoria", forma));
    EXPECT_EQ(static_cast<int>(forma), 1);
    // The wire text keeps its letter case, which differs between these two enumerations.
    EXPECT_EQ(EnumToWire(ParametroRateioFormula::todos), "todos");
    EXPECT_EQ(EnumToWire(TipoComponenteFrete::TODOS), "TODOS");
    EXPECT_EQ(TypeInfoOf(UnidadeMedida2{}).xmlName, std::string("UnidadeMedida"));
    // A never-set enumeration member holds ordinal 0 and is not written.
    CargaIntegracao2 carga;
    EXPECT_EQ(EnumToWire(carga.TipoPagamento()), "Pago");
    // Reading the member gives the text of ordinal 0 whether or not it was set. Only the Specified
    // function tells the two apart.
    EXPECT_FALSE(carga.TipoPagamento_Specified());
    EXPECT_TRUE(Walk(carga).empty());
}

TEST(Ownership, SetterHandsBackThePreviousObject) {
    auto first = std::make_unique<ICMS2>();
    const ICMS2* firstPtr = first.get();
    auto frete = std::make_unique<FreteValor2>();
    // The setter takes ownership and returns what the member held before, which is null the first
    // time.
    EXPECT_EQ(frete->SetICMS(std::move(first)), nullptr);
    auto second = std::make_unique<ICMS2>();
    const ICMS2* secondPtr = second.get();
    auto previous = frete->SetICMS(std::move(second));
    EXPECT_EQ(previous.get(), firstPtr);
    EXPECT_EQ(frete->ICMS(), secondPtr);
    {
        // Recording starts just before the owner is destroyed, so the list holds only what goes
        // with it: the second object and not the first, which the caller owns by now.
        FreeRecorder rec;
        frete.reset();
        EXPECT_NE(std::find(g_freed.begin(), g_freed.end(), secondPtr), g_freed.end());
        EXPECT_EQ(std::find(g_freed.begin(), g_freed.end(), firstPtr), g_freed.end());
    }
    EXPECT_EQ(previous.get(), firstPtr); // still the caller's, alive

    // Object arrays are values: replacing them hands the old items back.
    Carga4 carga;
    ArrayOfMotorista2 a;
    a.push_back(std::make_unique<Motorista6>());
    const auto* m0 = a[0].get();
    carga.SetMotoristas(std::move(a));
    // An empty list replaces the array and the old one comes back with its items still at the same
    // addresses. The member then counts as set although it is empty.
    auto old = carga.SetMotoristas({});
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].get(), m0);
    EXPECT_TRUE(carga.Motoristas().empty());
    EXPECT_TRUE(carga.Motoristas_Specified());

    // Arrays of plain values are copied.
    ArrayOfstring chaves{"a", "b"};
    CargaIntegracao2 ci;
    // The array is passed as a named value and not moved, so clearing the source afterwards shows
    // that the object has its own copy.
    ci.SetChavesCTes(chaves);
    chaves.clear();
    EXPECT_EQ(ci.ChavesCTes().size(), 2u);
}

TEST(Ownership, DestructionOrder) {
    auto frete = std::make_unique<FreteValor2>();
    // Filled in the order the frees must happen, with raw addresses taken before ownership moves
    // away. For each item that is its component, its value and then the item itself, because the
    // hook runs in the TRemotable part, after the derived part has let go of its members.
    std::vector<const TRemotable*> expected;
    ArrayOfComponenteAdicional comps;
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_unique<ComponenteAdicional2>();
        auto comp = std::make_unique<Componente2>();
        auto valor = std::make_unique<TXSDecimal>("1");
        expected.push_back(comp.get());
        expected.push_back(valor.get());
        expected.push_back(c.get());
        c->SetComponente(std::move(comp));
        c->SetValorComponente(std::move(valor));
        comps.push_back(std::move(c));
    }
    comps.push_back(nullptr); // null items are skipped
    frete->SetComponentesAdicionais(std::move(comps));
    // Creates a decimal, notes its address and hands it to the given setter. The sequence of these
    // calls, with ICMS and ISS in between, spells out the expected order, which follows the member
    // names.
    auto dec = [&](auto setter) {
        auto d = std::make_unique<TXSDecimal>("2");
        expected.push_back(d.get());
        ((*frete).*setter)(std::move(d));
    };
    dec(&FreteValor2::SetFreteFilialEmissora);
    dec(&FreteValor2::SetFreteProprio);
    auto icms = std::make_unique<ICMS2>();
    expected.push_back(icms.get());
    frete->SetICMS(std::move(icms));
    auto iss = std::make_unique<ISS2>();
    expected.push_back(iss.get());
    frete->SetISS(std::move(iss));
    dec(&FreteValor2::SetValorAReceberSemImpostoIncluso);
    dec(&FreteValor2::SetValorPrestacaoServico);
    dec(&FreteValor2::SetValorTotalAReceber);
    expected.push_back(frete.get());
    FreeRecorder rec;
    frete.reset();
    // The whole sequence is compared, not just the set: six frees for the two items, five
    // decimals, ICMS, ISS and finally the owner, 14 in all.
    EXPECT_EQ(g_freed, expected);
}

TEST(Ownership, DeepTreesOfEveryClassAreFreedOnce) {
    // Under the sanitizer run a double free or a leak anywhere in these trees fails the test.
    size_t freed = 0;
    for (const TRemotableClass* cls : TypeClasses()) {
        SCOPED_TRACE(cls->name);
        auto o = cls->Create();
        // Filling to depth 2 builds nested objects, so destruction has to pass through several
        // levels of ownership.
        FillSample(*o, 2);
        Walk(*o);
        FreeRecorder rec;
        o.reset();
        std::set<const TRemotable*> unique(g_freed.begin(), g_freed.end());
        // The set drops repeated addresses, so equal sizes mean no object was reported twice.
        EXPECT_EQ(unique.size(), g_freed.size());
        EXPECT_EQ(g_freed.back() != nullptr, true);
        freed += g_freed.size();
    }
    // Over 234 classes this asks for more than 468 frees, that is, more than two objects per tree
    // on average. It guards against samples that were filled with nothing.
    EXPECT_GT(freed, 234u * 2);

    // Destroying a loaded envelope frees the page and every item of it.
    RetornoOfPaginacaoOfCarregamentoYCIsJlsP51p1vPsU2 envelope;
    auto page = std::make_unique<PaginacaoOfCarregamentoYCIsJlsP2>();
    ArrayOfCarregamento items;
    items.push_back(std::make_unique<Carregamento3>());
    items.push_back(std::make_unique<Carregamento3>());
    // The addresses are collected before the moves below leave the local pointers empty.
    std::set<const TRemotable*> owned{page.get(), items[0].get(), items[1].get()};
    page->SetItens(std::move(items));
    envelope.SetObjeto(std::move(page));
    {
        FreeRecorder rec;
        // Setting null returns the page, and resetting that pointer frees it while the envelope
        // lives on. The envelope is therefore not among the recorded objects. Sets are compared
        // because the order does not matter here.
        envelope.SetObjeto(nullptr).reset();
        EXPECT_EQ(std::set<const TRemotable*>(g_freed.begin(), g_freed.end()), owned);
    }
}

// A contract's double member is written the same in the plants' locale, whose decimal point is a comma, as in C.
TEST(MemberTables, NumbersWalkTheSameInThePlantsLocale) {
    LoadCalls();
    Cliente2 cliente;
    cliente.SetCodigo(1234.75);
    // Walks the object anew on each call, so the number is formatted under the locale in force at
    // that moment. The fallback text makes a missing member fail the comparison with 1234.75.
    auto walk = [&] {
        for (const auto& e : Walk(cliente))
            if (e.name == "Codigo") return e.text;
        return std::string("<none>");
    };
    std::string inC;
    {
        testes::ProcessLocale c("C.UTF-8");
        inC = walk();
    }
    EXPECT_EQ(inC, "1234.75");
    testes::ProcessLocale plants(testes::kLocaleDasPlantas);
    // The result under the C locale has been checked by now, so a machine without the plants'
    // locale misses only the comparison below.
    SKIP_WITHOUT_LOCALE(plants);
    EXPECT_EQ(walk(), inC);
}
