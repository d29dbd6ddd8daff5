// The fiscal units' own data contracts: member tables, enumerations, what objects write, and ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <type_traits>

#include "FiscalFixture.h"
#include "services/fiscal/WSCTe.h"
#include "services/fiscal/WSMDFe.h"
#include "services/fiscal/WSNFe.h"
#include "services/fiscal/WS_MDE.h"

using namespace soap;

namespace {

// These tests hold the class and enumeration tables of the units INFe, ICTe and IMDFe against
// expected names, flags, kinds and counts, then build objects and check what Walk writes and what
// destruction frees. The classes of a unit come from OwnTypeClasses, which reads the load log and
// so runs the load sequence on first use. Tests that need the registry without going that way call
// AllLoadCalls themselves. The ownership tests share g_freed, which is filled only while a
// FreeRecorder has its hook installed.
std::vector<std::string> Names(const std::vector<TElement>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements)
        out.push_back(e.name);
    return out;
}

// Keeps the order of the member table, so comparing the result with a list checks the order as
// well as the names.
std::vector<std::string> MemberNames(const TRemotableClass& cls) {
    std::vector<std::string> out;
    for (const auto& m : cls.members)
        out.push_back(m.name);
    return out;
}

// An unknown name is reported as a failure and answered with an empty entry, so the caller can go
// on to its other cases. That entry is static because the function returns a reference.
const TMemberInfo& Member(const TRemotableClass& cls, const char* name) {
    const TMemberInfo* m = cls.FindMember(name);
    EXPECT_NE(m, nullptr) << cls.name << "." << name;
    static const TMemberInfo none{};
    return m ? *m : none;
}

// Addresses in the order the destroy hook reported them. The objects are gone by the time a test
// looks, so the pointers may be compared but not followed.
std::vector<const TRemotable*> g_freed;
void RecordFree(const TRemotable* o) {
    g_freed.push_back(o);
}
// Records destructions for the length of a scope. The list is cleared on entry but not on exit.
// There is one hook and one list, so recorders must not be nested: the inner one would empty the
// list and remove the hook of the outer one.
struct FreeRecorder {
    FreeRecorder() {
        g_freed.clear();
        SetDestroyHook(&RecordFree);
    }
    ~FreeRecorder() { SetDestroyHook(nullptr); }
};

} // namespace

// The fixed totals catch a class or member that was added or dropped, which the checks inside the
// loop would not notice.
TEST(FiscalMembers, TotalsOfTheOwnClasses) {
    struct Case {
        const char* intf;
        size_t classes, members, destructors;
    } cases[] = {{"INFe", 15, 60, 12}, {"ICTe", 36, 218, 28}, {"IMDFe", 10, 58, 7}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.intf);
        auto classes = fiscal::OwnTypeClasses(k.intf);
        size_t members = 0, destructors = 0;
        for (const auto* cls : classes) {
            SCOPED_TRACE(cls->name);
            members += cls->members.size();
            // A bool added to a count: 1 for a class with a destructor, 0 for one without.
            destructors += cls->hasDestructor;
            for (size_t i = 0; i < cls->members.size(); ++i) {
                // Every member is optional, and they stand in code-point order of their names.
                EXPECT_TRUE(cls->members[i].IsOptional()) << cls->members[i].name;
                // Masks out the two permitted flags, so any other bit leaves a nonzero rest.
                EXPECT_EQ(cls->members[i].flags & ~(xsOptional | xsNillable), 0u);
                if (i > 0) {
                    // The strict comparison also rules out two members of the same name. The
                    // std::string conversion makes this a comparison of texts.
                    EXPECT_LT(std::string(cls->members[i - 1].name), std::string(cls->members[i].name));
                }
            }
        }
        EXPECT_EQ(classes.size(), k.classes);
        EXPECT_EQ(members, k.members);
        EXPECT_EQ(destructors, k.destructors);
    }
}

// Nillability is set member by member and cannot be told from the class: in ApoliceSeguro2,
// DataUltimoAlerta is nillable and FimVigencia is not.
TEST(FiscalMembers, FlagsOrderAndTypesThatMatter) {
    AllLoadCalls();
    struct Case {
        const TRemotableClass& cls;
        const char* member;
        TXSFlags flags;
    } cases[] = {
        {WSNFe::ValePedagio2::StaticClass(), "TipoCompra", xsOptional | xsNillable},
        {WSNFe::ValePedagio2::StaticClass(), "ValorValePedagio", xsOptional},
        {WSNFe::ValePedagio2::StaticClass(), "QuantidadeEixos", xsOptional},
        {WSNFe::CanhotoAvulso2::StaticClass(), "SituacaoCanhoto", xsOptional},
        {WSNFe::CanhotoAvulso2::StaticClass(), "Destinatario", xsOptional | xsNillable},
        {WSNFe::NotaFiscalChave2::StaticClass(), "Status", xsOptional},
        {WSNFe::PaginacaoOfCanhoto6G1AQy_Sx2::StaticClass(), "Itens", xsOptional | xsNillable},
        {WSCTe::Faturas2::StaticClass(), "SituacaoFatura", xsOptional | xsNillable},
        {WSCTe::CCe2::StaticClass(), "DataEmissao", xsOptional | xsNillable},
        {WSCTe::ApoliceSeguro2::StaticClass(), "FimVigencia", xsOptional},
        {WSCTe::ApoliceSeguro2::StaticClass(), "DataUltimoAlerta", xsOptional | xsNillable},
        {WSCTe::DadosAverbacao2::StaticClass(), "Percentual", xsOptional | xsNillable},
        {WSCTe::DadosAverbacao2::StaticClass(), "IOF", xsOptional},
        {WSMDFe::MDFe2::StaticClass(), "DataAutorizacao", xsOptional},
        {WSMDFe::RetornoOfStatusMDFeCgwIm_SdB2::StaticClass(), "Objeto", xsOptional},
        {WSMDFe::RetornoOfMDFeUBGeyIFJ2::StaticClass(), "Objeto", xsOptional | xsNillable},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Member(k.cls, k.member).flags, k.flags) << k.cls.name << "." << k.member;

    // Capitals sort before small letters, so "CNPJ..." comes ahead of "Codigo...": the second
    // letters are N and o.
    auto vale = MemberNames(WSNFe::ValePedagio2::StaticClass());
    EXPECT_EQ(std::vector<std::string>(vale.begin(), vale.begin() + 3),
              (std::vector<std::string>{"CNPJFornecedor", "CNPJResponsavel", "CodigoAgendamentoPorto"}));
    auto averbacao = MemberNames(WSCTe::DadosAverbacao2::StaticClass());
    // Stops the test here if the count is off, because the next checks index up to 22.
    ASSERT_EQ(averbacao.size(), 23u);
    EXPECT_EQ(averbacao[15], "NummeroBooking");
    EXPECT_EQ(averbacao[21], "Tipo");
    // The one name shown here with a small first letter goes after "Tipo", since T comes before t
    // in code-point order, though e comes before i.
    EXPECT_EQ(averbacao[22], "tentativasIntegracao");
    EXPECT_EQ(MemberNames(WSMDFe::ProtocoloMDFeManual2::StaticClass()),
              std::vector<std::string>{"protocoloMDFeManual"});

    // Same member names, different types: told apart by class and enumeration.
    EXPECT_EQ(&Member(WSMDFe::MDFe2::StaticClass(), "TransportadoraEmitente").objectClass(),
              &WSCargas::Empresa3::StaticClass());
    EXPECT_EQ(&Member(WSMDFe::MDFeAquaviario2::StaticClass(), "TransportadoraEmitente").objectClass(),
              &WSCargas::Empresa4::StaticClass());
    // The member has the same name in both classes but uses another enumeration. The difference
    // shows at ordinal 2, which is "Quorum" in one and "Bradesco" in the other. Addresses are
    // compared, so a second table with equal contents would not pass.
    EXPECT_EQ(&Member(WSCTe::DadosAverbacao2::StaticClass(), "SeguradoraAverbacao").typeInfo(),
              &WSCTe::TypeInfo_IntegradoraAverbacao());
    EXPECT_EQ(&Member(WSCTe::ApoliceSeguro2::StaticClass(), "SeguradoraAverbacao").typeInfo(),
              &WSCTe::TypeInfo_SeguradoraAverbacao());
    EXPECT_EQ(&Member(WSCTe::DadosAverbacao2::StaticClass(), "CTe").objectClass(), &WSCargas::CTe3::StaticClass());
    EXPECT_EQ(&Member(WSCTe::Titulo2::StaticClass(), "CTe").objectClass(), &WSCargas::CTe4::StaticClass());
    // For a list member, objectClass gives the class of the items. Here that class belongs to
    // WSNFe although the list is a member of a WSMDFe class.
    EXPECT_EQ(&Member(WSMDFe::MDFeManual2::StaticClass(), "ListaValePedagio").objectClass(),
              &WSNFe::ValePedagio2::StaticClass());
    // Two dates of the same class with different kinds: one is kept as text, the other as a
    // date-time value.
    EXPECT_EQ(Member(WSMDFe::MDFe2::StaticClass(), "DataEmissao").kind, TMemberKind::String);
    EXPECT_EQ(Member(WSMDFe::MDFe2::StaticClass(), "DataAutorizacao").kind, TMemberKind::DateTime);

    const auto& stream = WSNFe::TypeInfo_StreamBody();
    EXPECT_EQ(stream.kind, TTypeInfo::Kind::Array);
    EXPECT_EQ(stream.itemKind, TMemberKind::Byte);
    EXPECT_STREQ(stream.itemName, "");
    // Checked at compile time: the stream body is a plain vector of bytes, not a class of its own.
    static_assert(std::is_same_v<WSNFe::StreamBody, std::vector<uint8_t>>);
}

TEST(FiscalMembers, EnvelopesAndPagesKeepTheirShape) {
    // Every result envelope and paged list of the fiscal units lies in the web-service namespace with the members of
    // its kind; only the payload differs. Type classes are named after the XML name with "2" appended.
    AllLoadCalls();
    auto& rem = RemClassRegistry();
    const std::string doz = fiscal::DC("/2004/07/DOZ.WebService");
    struct Case {
        const char* intf;
        size_t envelopes, pages;
    } cases[] = {{"INFe", 5, 4}, {"ICTe", 11, 5}, {"IMDFe", 4, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.intf);
        size_t envelopes = 0, pages = 0;
        for (const auto* cls : fiscal::OwnTypeClasses(k.intf)) {
            SCOPED_TRACE(cls->name);
            std::string ns, xml;
            // Fills ns and xml from the registry. The checks below depend on both, so a class that
            // is not registered ends the test.
            ASSERT_TRUE(rem.ClassToURI(*cls, ns, xml));
            bool envelope = xml.starts_with("RetornoOf"), page = xml.starts_with("PaginacaoOf");
            // Works in both directions: an envelope or page outside this namespace fails, and so
            // does a class of another kind inside it.
            EXPECT_EQ(ns == doz, envelope || page);
            if (!envelope && !page) continue;
            EXPECT_EQ(std::string(cls->name), xml + "2");
            if (envelope) {
                ++envelopes;
                // Must come before the indexed checks, as it proves that members 0 to 4 exist and
                // which is which.
                ASSERT_EQ(MemberNames(*cls),
                          (std::vector<std::string>{"CodigoMensagem", "DataRetorno", "Mensagem", "Objeto", "Status"}));
                EXPECT_EQ(cls->members[0].kind, TMemberKind::Integer);
                EXPECT_EQ(cls->members[0].flags, xsOptional);
                EXPECT_EQ(cls->members[1].flags, xsOptional | xsNillable);
                EXPECT_EQ(cls->members[2].flags, xsOptional | xsNillable);
                // The payload is nillable unless it is an enumeration value.
                bool value = cls->members[3].kind == TMemberKind::Enum;
                // RetornoOfStatusMDFeCgwIm_SdB2 carries an enumeration and is only optional, while
                // RetornoOfMDFeUBGeyIFJ2 is nillable as well.
                EXPECT_EQ(cls->members[3].flags, value ? xsOptional : xsOptional | xsNillable);
                EXPECT_EQ(cls->members[4].kind, TMemberKind::Boolean);
                EXPECT_EQ(cls->members[4].flags, xsOptional);
                // The payload alone decides this: with an enumeration value in Objeto, the other
                // four members give the envelope no need of a destructor.
                EXPECT_EQ(cls->hasDestructor, !value);
            } else {
                ++pages;
                ASSERT_EQ(MemberNames(*cls), (std::vector<std::string>{"Itens", "NumeroTotalDeRegistro"}));
                EXPECT_EQ(cls->members[0].kind, TMemberKind::Array);
                EXPECT_EQ(cls->members[0].flags, xsOptional | xsNillable);
                // The item name is looked up in the registry by class and member, which is why the
                // load sequence has to run first.
                EXPECT_NE(rem.ItemName(*cls, "Itens"), "");
                EXPECT_EQ(cls->members[1].kind, TMemberKind::Integer);
                EXPECT_EQ(cls->members[1].flags, xsOptional);
                EXPECT_TRUE(cls->hasDestructor);
            }
        }
        // Counting guards against a loop that passes because it found nothing to check. Over the
        // three units this makes 20 envelopes and 10 pages, 30 of the 61 own classes.
        EXPECT_EQ(envelopes, k.envelopes);
        EXPECT_EQ(pages, k.pages);
    }
}

// The position of a text in its table is its ordinal, so the order of the lists below matters as
// much as their spelling.
TEST(FiscalEnumerations, WireTextsRoundTrip) {
    struct Case {
        const TTypeInfo& info;
        std::vector<std::string_view> values;
    } cases[] = {
        {WSNFe::TypeInfo_StatusNfe(), {"Autorizado", "Cancelado"}},
        {WSNFe::TypeInfo_TipoNotaFiscalIntegrada(), {"Faturamento", "RemessaPallet"}},
        {WSNFe::TypeInfo_TipoCompraValePedagio(), {"Nenhum", "Cartao", "Tag", "Cupom"}},
        {WSCTe::TypeInfo_TipoDocumentoRetorno(), {"Nenhum", "PDF", "XML", "Todos"}},
        {WSCTe::TypeInfo_StatusTitulo(),
         {"Todos", "EmAberto", "Atrazada", "Quitada", "Cancelado", "EmNegociacao", "Bloqueado"}},
        {WSCTe::TypeInfo_IntegradoraAverbacao(), {"NaoDefinido", "ATM", "Quorum", "PortoSeguro", "ELT", "Senig"}},
        {WSCTe::TypeInfo_SeguradoraAverbacao(), {"NaoDefinido", "ATM", "Bradesco", "PortoSeguro", "ELT", "Senig"}},
        {WSMDFe::TypeInfo_TipoModalMDFe(), {"Todos", "Rodoviario", "Aquaviario"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.info.name);
        EXPECT_EQ(k.info.values, k.values);
        // Goes from ordinal to text and back. A text listed twice could not return both of its
        // ordinals.
        for (size_t i = 0; i < k.values.size(); ++i)
            EXPECT_EQ(k.info.EnumOrdinal(k.info.EnumText(static_cast<int>(i))), static_cast<int>(i));
    }
    // Every enumeration the fiscal units declare reads back its own texts.
    size_t enums = 0, values = 0;
    for (const char* intf : {"INFe", "ICTe", "IMDFe"})
        for (const auto& c : UnitLoadCalls(intf)) {
            // Enumerations are found through the applied RegisterXSInfo calls, so one that is
            // declared but not registered would lower the totals below.
            if (c.operation != "RegisterXSInfo" || !c.applied) continue;
            const auto* info = RemClassRegistry().URIToInfo(c.args[1], fiscal::XmlNameOf(c));
            ASSERT_NE(info, nullptr);
            if (info->kind != TTypeInfo::Kind::Enumeration) continue;
            ++enums;
            for (size_t i = 0; i < info->values.size(); ++i, ++values)
                EXPECT_EQ(info->EnumOrdinal(info->values[i]), static_cast<int>(i)) << info->name;
        }
    // One addend for each unit in loop order, 14 enumerations and 63 values in all. The three
    // WSNFe tables above account for the first 8 values: 2 + 2 + 4.
    EXPECT_EQ(enums, 3u + 10u + 1u);
    EXPECT_EQ(values, 8u + 52u + 3u);

    EXPECT_EQ(EnumToWire(WSCTe::SituacaoFatura::EmAntamento), "EmAntamento");
    EXPECT_EQ(EnumToWire(WSCTe::StatusTitulo::Atrazada), "Atrazada");
    WSCTe::StatusCCe status{};
    EXPECT_TRUE(WireToEnum("Rejeicao", status));
    EXPECT_EQ(status, WSCTe::StatusCCe::Rejeicao);
    EXPECT_FALSE(WireToEnum("rejeicao", status)); // case-sensitive
    // A text that is not recognised returns false and leaves the variable as the successful call
    // set it.
    EXPECT_EQ(status, WSCTe::StatusCCe::Rejeicao);
}

// Whether a member is written depends on its having been set, not on its value.
TEST(FiscalWriting, OnlySetMembersAreWritten) {
    // Every own class: a new object writes nothing; an empty value, once set, is written (nil where nillable).
    size_t classes = 0;
    for (const char* intf : {"INFe", "ICTe", "IMDFe"})
        for (const auto* cls : fiscal::OwnTypeClasses(intf)) {
            ++classes;
            SCOPED_TRACE(cls->name);
            auto fresh = cls->Create();
            EXPECT_TRUE(Walk(*fresh).empty());
            for (const auto& m : cls->members) {
                // A new object for each member, so that exactly one entry is expected and it can
                // only come from this member.
                auto o = cls->Create();
                m.setEmpty(*o);
                auto written = Walk(*o);
                ASSERT_EQ(written.size(), 1u) << m.name;
                // These kinds can be empty in the sense of having no value. The others have an
                // empty value that is still written as a value, so a nillable string set to "" is
                // not nil.
                bool nullValue = m.kind == TMemberKind::Object || m.kind == TMemberKind::Decimal ||
                                 m.kind == TMemberKind::DateTime || m.kind == TMemberKind::Array;
                // Both conditions are needed: an empty date-time in a member without xsNillable,
                // such as DataAutorizacao of MDFe2, is written but not as nil.
                EXPECT_EQ(written[0].nil, nullValue && (m.flags & xsNillable)) << m.name;
            }
        }
    // The sum of the class counts of the three units: 15 + 36 + 10.
    EXPECT_EQ(classes, 61u);

    WSCTe::CCe2 cce;
    // The empty string and zero are the values most easily mistaken for "not set". Both must be
    // written.
    cce.SetChaveCTe("");
    cce.SetCodigoErroSefaz(0);
    auto w = Walk(cce);
    ASSERT_EQ(Names(w), (std::vector<std::string>{"ChaveCTe", "CodigoErroSefaz"}));
    EXPECT_EQ(w[1].text, "0");

    WSCTe::Faturas2 fatura;
    // The getter already returns EmAntamento on a new object, yet nothing is written. Setting that
    // same value makes the member appear, so reading alone cannot tell the two states apart.
    EXPECT_EQ(fatura.SituacaoFatura(), WSCTe::SituacaoFatura::EmAntamento);
    EXPECT_TRUE(Walk(fatura).empty());
    fatura.SetSituacaoFatura(WSCTe::SituacaoFatura::EmAntamento);
    ASSERT_EQ(Walk(fatura).size(), 1u);
    EXPECT_EQ(Walk(fatura)[0].text, "EmAntamento");

    WSMDFe::RetornoOfStatusMDFeCgwIm_SdB2 status;
    // The value is given by ordinal and the expected text is taken from the same table, so this
    // checks the link between them without naming the text.
    status.SetObjeto(static_cast<WSCargas::StatusMDFe>(1));
    ASSERT_EQ(Walk(status).size(), 1u);
    EXPECT_EQ(Walk(status)[0].text, WSCargas::TypeInfo_StatusMDFe().EnumText(1));

    // An envelope's page writes its items under the registered item name.
    AllLoadCalls();
    WSNFe::PaginacaoOfCanhotoAvulso6G1AQy_Sx2 page;
    WSNFe::ArrayOfCanhotoAvulso items;
    items.push_back(std::make_unique<WSNFe::CanhotoAvulso2>());
    items.back()->SetNumero(7);
    // The list holds unique_ptr items and cannot be copied, so it has to be moved in. items must
    // not be relied on afterwards.
    page.SetItens(std::move(items));
    auto p = Walk(page);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].children.size(), 1u);
    EXPECT_EQ(p[0].children[0].name, "CanhotoAvulso");
    // WalkAs names the outer element after its argument, so one page can be written under the name
    // of the member that carries it.
    EXPECT_EQ(WalkAs(page, "Objeto").name, "Objeto");
}

// The opposite of the classes above: a new object already writes its 14 members, and they keep
// their declared order, with "situacao" ahead of "serie".
TEST(FiscalWriting, ReceivedInvoiceWritesEveryMemberInDeclaredOrder) {
    WS_MDE::NFeStruct nota;
    auto w = Walk(nota);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"chave", "situacao", "serie", "dtautorizacao", "dtemissao",
                                                  "dtcancelamento", "docdestinatario", "nomedestinatario", "cnpj",
                                                  "nnf", "codnf", "xmldestinatario", "eventos", "email"}));
    // Index 9 is nnf, an unset number written as zero. The unset text at index 0 is likewise
    // written without being nil.
    EXPECT_EQ(w[9].text, "0");
    EXPECT_FALSE(w[0].nil);
    nota.Setnnf(123);
    nota.Setchave("3524");
    EXPECT_EQ(Walk(nota)[9].text, "123");
    EXPECT_EQ(Walk(nota)[0].text, "3524");
    // No flags means not optional, which is why unset members are written too, and not nillable.
    for (const auto& m : WS_MDE::NFeStruct::StaticClass().members)
        EXPECT_EQ(m.flags, 0u) << m.name;
    // The table keeps the StaticClass function itself rather than its result, so function
    // addresses are compared.
    EXPECT_EQ(WS_MDE::TypeInfo_NFeStructArray().itemClass, &WS_MDE::NFeStruct::StaticClass);
    // The call is never made: declval lets the compiler name the return type without an object of
    // the interface.
    static_assert(std::is_same_v<decltype(std::declval<WS_MDE::ISDM&>().XmlArmazenado("", "")), uint8_t>);
}

// A setter takes ownership of the new object and returns the old one as a unique_ptr, which is
// null the first time. Dropping that result would destroy the old object at once.
TEST(FiscalOwnership, ReplacedObjectsGoBackToTheCaller) {
    auto titulo = std::make_unique<WSCTe::Titulo2>();
    auto first = std::make_unique<WSCargas::CTe4>();
    // The address is noted before the move, because the unique_ptr is null afterwards.
    const auto* firstPtr = first.get();
    EXPECT_EQ(titulo->SetCTe(std::move(first)), nullptr);
    auto second = std::make_unique<WSCargas::CTe4>();
    const auto* secondPtr = second.get();
    auto previous = titulo->SetCTe(std::move(second));
    EXPECT_EQ(previous.get(), firstPtr);
    auto valor = std::make_unique<TXSDecimal>("10.50");
    const auto* valorPtr = valor.get();
    titulo->SetValorTitulo(std::move(valor));
    {
        FreeRecorder rec;
        titulo.reset();
        // The replaced object must not be among those freed with its former owner: previous still
        // holds it. The current CTe and the decimal go exactly once.
        EXPECT_EQ(std::count(g_freed.begin(), g_freed.end(), firstPtr), 0);
        EXPECT_EQ(std::count(g_freed.begin(), g_freed.end(), secondPtr), 1);
        EXPECT_EQ(std::count(g_freed.begin(), g_freed.end(), valorPtr), 1);
    }
    EXPECT_EQ(previous.get(), firstPtr); // still alive, the caller's

    // An array of objects has one holder: storing it moves it, so two pages never share items.
    WSNFe::PaginacaoOfCanhoto6G1AQy_Sx2 a, b;
    WSNFe::ArrayOfCanhoto items;
    std::vector<const TRemotable*> expected;
    for (int i = 0; i < 3; ++i) {
        items.push_back(std::make_unique<WSCargas::Canhoto2>());
        expected.push_back(items.back().get());
    }
    a.SetItens(std::move(items));
    // The inner call empties a and hands back its three items, and the outer call stores them in
    // b.
    b.SetItens(a.SetItens({}));
    EXPECT_TRUE(a.Itens().empty());
    // Setting an empty list still counts as setting, so a would write Itens although it holds
    // nothing.
    EXPECT_TRUE(a.Itens_Specified());
    ASSERT_EQ(b.Itens().size(), 3u);
    {
        FreeRecorder rec;
        auto holder = std::make_unique<WSNFe::PaginacaoOfCanhoto6G1AQy_Sx2>();
        // Takes the items out of b first, so that destroying holder frees them while b lives on.
        holder->SetItens(b.SetItens({}));
        holder.reset();
        // The items in index order, then the page itself.
        ASSERT_EQ(g_freed.size(), 4u);
        EXPECT_EQ(std::vector<const TRemotable*>(g_freed.begin(), g_freed.begin() + 3), expected);
    }
}

// Compares the whole sequence, so a missing, repeated or misplaced destruction fails: 2 × 3
// objects from the list, 6 single objects and the owner make 13.
TEST(FiscalOwnership, DestructionOrder) {
    auto faturas = std::make_unique<WSCTe::FaturasCTe2>();
    std::vector<const TRemotable*> expected;
    WSCTe::ArrayOfFaturas list;
    for (int i = 0; i < 2; ++i) {
        auto f = std::make_unique<WSCTe::Faturas2>();
        auto data = std::make_unique<TXSDateTime>(45000.5);
        auto valor = std::make_unique<TXSDecimal>("3");
        // The order of these three lines is the expected order: what an item owns goes before the
        // item, and the date goes before the amount.
        expected.push_back(data.get());
        expected.push_back(valor.get());
        expected.push_back(f.get());
        f->SetDataEmissaoFatura(std::move(data));
        f->SetValorAgrupado(std::move(valor));
        list.push_back(std::move(f));
    }
    list.push_back(nullptr); // null items are passed over
    faturas->SetFaturas(std::move(list));
    auto desconto = std::make_unique<TXSDecimal>("1");
    auto empresa = std::make_unique<WSCargas::Empresa3>();
    auto favorecido = std::make_unique<WSCargas::Pessoa2>();
    auto individual = std::make_unique<TXSDecimal>("2");
    auto total = std::make_unique<TXSDecimal>("4");
    auto viagem = std::make_unique<WSCargas::Viagem2>();
    // Listed in the order they should be freed, and collected before the moves below leave the
    // pointers null.
    std::vector<const TRemotable*> objects{desconto.get(),   empresa.get(), favorecido.get(),
                                           individual.get(), total.get(),   viagem.get()};
    // Set in another order than they go: the member order decides.
    faturas->SetViagem(std::move(viagem));
    faturas->SetValorTotal(std::move(total));
    faturas->SetFavorecido(std::move(favorecido));
    faturas->SetDesconto(std::move(desconto));
    faturas->SetValorIndividual(std::move(individual));
    faturas->SetEmpresa(std::move(empresa));
    // The list items come first, ahead of Desconto and Empresa, although Faturas sorts after both.
    // The single objects then follow by member name, and the owner is last.
    expected.insert(expected.end(), objects.begin(), objects.end());
    expected.push_back(faturas.get());
    // Created after the setup, so that only the destruction started by reset is recorded.
    FreeRecorder rec;
    faturas.reset();
    EXPECT_EQ(g_freed, expected);
}

TEST(FiscalOwnership, TreesOfEveryOwnClassAreFreedOnce) {
    // Under the sanitizer run a double free or a leak anywhere in these trees fails the test.
    for (const char* intf : {"INFe", "ICTe", "IMDFe"})
        for (const auto* cls : fiscal::OwnTypeClasses(intf)) {
            SCOPED_TRACE(cls->name);
            auto o = cls->Create();
            FillSample(*o, 2);
            // Visits the filled tree once before it is destroyed, so writing it must not disturb
            // who owns what.
            Walk(*o);
            FreeRecorder rec;
            o.reset();
            // The set drops repeated addresses, so equal sizes mean that no object was reported
            // twice.
            std::set<const TRemotable*> unique(g_freed.begin(), g_freed.end());
            EXPECT_EQ(unique.size(), g_freed.size());
        }

    // A waterway manifest frees its manifest, which frees its own date and carrier; lists with absent entries
    // skip them.
    auto aquaviario = std::make_unique<WSMDFe::MDFeAquaviario2>();
    auto mdfe = std::make_unique<WSMDFe::MDFe2>();
    // Collects the addresses expected to be freed, five in the end. A set is enough because this
    // part checks which objects go, not their order.
    std::set<const TRemotable*> owned{aquaviario.get(), mdfe.get()};
    auto data = std::make_unique<TXSDateTime>(45000.0);
    auto emitente = std::make_unique<WSCargas::Empresa3>();
    owned.insert({data.get(), emitente.get()});
    mdfe->SetDataAutorizacao(std::move(data));
    mdfe->SetTransportadoraEmitente(std::move(emitente));
    aquaviario->SetMDFe(std::move(mdfe));
    WSMDFe::ArrayOfTerminalPorto terminais;
    terminais.push_back(nullptr);
    terminais.push_back(std::make_unique<WSCargas::TerminalPorto2>());
    // back() is the real entry. The null in front of it has no object to report and adds nothing
    // here.
    owned.insert(terminais.back().get());
    aquaviario->SetTerminaisDestino(std::move(terminais));
    {
        FreeRecorder rec;
        aquaviario.reset();
        // Both sides are sets, so an object freed twice would not show in this comparison. It does
        // show in the loop above.
        EXPECT_EQ(std::set<const TRemotable*>(g_freed.begin(), g_freed.end()), owned);
    }
    // Stays alive until the test ends, so a list with a null entry and a list of plain numbers are
    // also destroyed here.
    WSMDFe::MDFeManual2 manual;
    WSMDFe::ArrayOfValePedagio vales;
    vales.push_back(nullptr);
    manual.SetListaValePedagio(std::move(vales));
    manual.SetProtocolosDasCargas({1, 2});
    // Declared after manual and therefore destroyed before it: the hook is already removed when
    // manual goes. The check below sees only the object of the inner block.
    FreeRecorder rec;
    { WSMDFe::MDFeManual2 empty; }
    EXPECT_EQ(g_freed.size(), 1u); // the manifest alone
}
