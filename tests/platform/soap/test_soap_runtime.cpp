// The SOAP run time on its own: attribute strings, the two registries, the value wrappers.
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/Registry.h"
#include "tests/common/UserLocale.h"

using namespace soap;

namespace {

// Counts the log entries from index "from" on that match both the operation and the outcome. The
// log also holds calls made before a test began, so callers take RegistrationCallCount() first and
// pass it here.
size_t CallsSince(size_t from, const std::string& op, bool applied) {
    auto log = RegistrationLog();
    size_t n = 0;
    for (size_t i = from; i < log.size(); ++i)
        n += log[i].operation == op && log[i].applied == applied;
    return n;
}

// Gives MakeClass a plain function to point at: a class names its parent by a function that
// returns it, not by a pointer to the parent.
const TRemotableClass& Base() {
    return TRemotable::StaticClass();
}

// Without a second argument the class derives directly from TRemotable. The members after the
// parent stay null, empty and false.
TRemotableClass MakeClass(const char* name, const TRemotableClass& (*parent)() = &Base) {
    return TRemotableClass{name, parent, nullptr, {}, false};
}

// Classes of these tests; element classes derive from their type class.
TRemotableClass gWidget2 = MakeClass("Widget2");
const TRemotableClass& Widget2() {
    return gWidget2;
}
// The element class, derived from Widget2. TypeRegistry tests register both under the XML name
// "Widget", which makes the registration order matter.
TRemotableClass gWidget = MakeClass("Widget", &Widget2);
// Stays unregistered in these tests, so that looking up its URI has to fail.
TRemotableClass gOther2 = MakeClass("Other2");
// Gets a property name but no class entry, to show that the property call alone records nothing.
TRemotableClass gLonely = MakeClass("Lonely");

} // namespace

TEST(AttributeStrings, BuildParseAndRead) {
    // The text form is strict: square brackets around name="value" pairs, joined by a comma and
    // one space.
    EXPECT_EQ(MakeAttributes({{"ReturnName", "XResult"}}), "[ReturnName=\"XResult\"]");
    EXPECT_EQ(MakeAttributes({{"Namespace", "http://a/b"}, {"ArrayItemName", "int"}}),
              "[Namespace=\"http://a/b\", ArrayItemName=\"int\"]");

    // An absent key and a malformed text both read as an empty value, so "valid" tells the two
    // apart: [ReturnName="A"] parses but has no Namespace, while [ArrayItemName=Produto] does not
    // parse at all.
    struct Case {
        const char* text;
        const char* key;
        const char* value;
        bool valid;
    } cases[] = {
        {"[ArrayItemName=\"Produto\"]", "ArrayItemName", "Produto", true},
        {"[Namespace=\"urn:x\", ArrayItemName=\"int\"]", "arrayitemname", "int", true},
        {"[Namespace=\"urn:x\", ArrayItemName=\"int\"]", "Namespace", "urn:x", true},
        {"[ReturnName=\"A\"]", "Namespace", "", true},
        {"ArrayItemName=\"Produto\"", "ArrayItemName", "", false},
        {"[ArrayItemName=Produto]", "ArrayItemName", "", false},
        {"[ArrayItemName=\"Produto\"", "ArrayItemName", "", false},
        {"[A=\"1\",B=\"2\"]", "B", "", false},
        {"[]", "A", "", false},
        {"", "A", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAttributes(c.text).has_value(), c.valid);
        // One fault spoils the whole text. In [A="1",B="2"] the space after the comma is missing,
        // and B reads as empty although its own pair is well formed.
        EXPECT_EQ(AttributeValue(c.text, c.key), c.value);
    }
}

TEST(InterfaceRegistry, OperationsAndParametersFoundWithoutRegardToCase) {
    // Static, so the descriptor outlives the test, as do the entries made for it in the shared
    // registry.
    static const TInterfaceInfo intf{"ITeste", "{00000000-0000-0000-0000-000000000001}", {"Fazer"}};
    auto& inv = InvRegistry();
    // Has to come before the other calls: they are ignored for an interface that is not registered
    // yet.
    inv.RegisterInterface(intf, "urn:teste/", "utf-8");
    inv.RegisterDefaultSOAPAction(intf, "urn:teste/ITeste/%operationName%");
    inv.RegisterInvokeOptions(intf, ioDocument);
    inv.RegisterMethodInfo(intf, "Fazer", "", "[ReturnName=\"FazerResult\"]", 5);
    // The operation is spelled in another case here and in the next call; both parameters must
    // still land on the one method "Fazer".
    inv.RegisterParamInfo(intf, "FAZER", "valor", "", "", 4);
    inv.RegisterParamInfo(intf, "fazer", "FazerResult", "", "[Namespace=\"urn:x\"]", 4);
    // A later call for the same operation overwrites what the first recorded.
    inv.RegisterMethodInfo(intf, "fazer", "Fazer2", "[ReturnName=\"Outro\"]", 1);

    auto e = inv.Find(intf);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ns, "urn:teste/");
    EXPECT_EQ(e->encoding, "utf-8");
    EXPECT_EQ(e->options, std::vector<TIntfInvokeOption>{ioDocument});
    // Four calls with three spellings of the name leave a single method.
    ASSERT_EQ(e->methods.size(), 1u);
    auto m = inv.FindMethod(intf, "fAzEr");
    ASSERT_TRUE(m);
    // The first spelling of the name stays, while the external name and the flags come from the
    // second call: "Fazer2", and 1 in place of 5.
    EXPECT_EQ(m->name, "Fazer");
    EXPECT_EQ(m->ExternalName(), "Fazer2");
    EXPECT_EQ(m->resultFlags, 1u);
    // Recording the method again kept the parameters registered in between.
    ASSERT_EQ(m->params.size(), 2u);
    auto p = inv.FindParam(intf, "FAZER", "VALOR");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "valor");
    // An empty external name falls back to the parameter's own name.
    EXPECT_EQ(p->ExternalName(), "valor");
    EXPECT_EQ(p->flags, 4u);
    EXPECT_EQ(inv.FindParam(intf, "Fazer", "fazerresult")->attributes, "[Namespace=\"urn:x\"]");
    EXPECT_FALSE(inv.FindParam(intf, "Fazer", "outro"));
    // The SOAPAction takes the operation's external name.
    EXPECT_EQ(inv.SOAPAction(intf, "fazer"), "urn:teste/ITeste/Fazer2");
    EXPECT_EQ(inv.FindByNamespace("urn:teste/")->name, "ITeste");
    EXPECT_EQ(inv.FindByName("iteste")->ns, "urn:teste/");
}

TEST(InterfaceRegistry, CallsForAnUnregisteredInterfaceAreIgnoredAndRecorded) {
    static const TInterfaceInfo ghost{"IFantasma", "{00000000-0000-0000-0000-000000000002}", {}};
    auto& inv = InvRegistry();
    // The count of calls so far is also the index of the first log entry this test adds.
    size_t before = RegistrationCallCount();
    size_t interfaces = inv.InterfaceCount();
    inv.RegisterDefaultSOAPAction(ghost, "urn:x/%operationName%");
    inv.RegisterInvokeOptions(ghost, ioDocument);
    inv.RegisterMethodInfo(ghost, "Op", "", "", 5);
    inv.RegisterParamInfo(ghost, "Op", "p", "", "", 4);
    EXPECT_EQ(inv.InterfaceCount(), interfaces);
    EXPECT_FALSE(inv.Find(ghost));
    EXPECT_EQ(inv.SOAPAction(ghost, "Op"), "");
    auto log = RegistrationLog();
    // Refused calls are logged too, four of them here. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(log.size(), before + 4);
    for (size_t i = before; i < log.size(); ++i)
        EXPECT_FALSE(log[i].applied) << log[i].operation;
    // Arguments are logged as texts, with the interface by its name and the flags 4 as "4".
    EXPECT_EQ(log[before + 3].args, (std::vector<std::string>{"IFantasma", "Op", "p", "", "", "4"}));
    // Registering an interface twice keeps the first registration.
    static const TInterfaceInfo twice{"IDuas", "{00000000-0000-0000-0000-000000000003}", {}};
    inv.RegisterInterface(twice, "urn:um/", "utf-8");
    inv.RegisterInterface(twice, "urn:dois/", "utf-8");
    // Unlike method information, where the later call wins, the first namespace stays.
    EXPECT_EQ(inv.Find(twice)->ns, "urn:um/");
}

TEST(TypeRegistry, FirstEntryWinsAndRepeatsAreIgnored) {
    auto& rem = RemClassRegistry();
    // The registry and its log are shared by the whole process, so the test compares against
    // counts taken before its own calls.
    size_t count = rem.Count();
    size_t mark = RegistrationCallCount();
    // Must precede the registration of gWidget. Both answer to "Widget" in urn:w and URIToClass
    // returns the one registered first, so swapping them would yield the element class.
    rem.RegisterXSClass(gWidget2, "urn:w", "Widget2", "Widget");
    // Needs the class entry made just above; for a class without one the call is logged as not
    // applied.
    rem.RegisterExternalPropName(gWidget2, "Items", "[ArrayItemName=\"Item\"]");
    rem.RegisterXSClass(gWidget, "urn:w", "Widget");
    rem.RegisterXSClass(gWidget2, "urn:w", "Widget2", "Widget");             // repeated: nothing added
    rem.RegisterExternalPropName(gLonely, "Items", "[ArrayItemName=\"X\"]"); // no entry: nothing recorded
    // Three class registrations, one of them a repeat, add two entries.
    EXPECT_EQ(rem.Count(), count + 2);
    EXPECT_EQ(CallsSince(mark, "RegisterXSClass", true), 2u);
    EXPECT_EQ(CallsSince(mark, "RegisterXSClass", false), 1u);
    EXPECT_EQ(CallsSince(mark, "RegisterExternalPropName", false), 1u);
    EXPECT_FALSE(rem.Find(gLonely));

    // (namespace, XML name) yields the type class, registered first; compared exactly.
    EXPECT_EQ(rem.URIToClass("urn:w", "Widget"), &gWidget2);
    // Letter case counts in both the XML name and the namespace, unlike the interface and
    // operation names.
    EXPECT_EQ(rem.URIToClass("urn:w", "widget"), nullptr);
    EXPECT_EQ(rem.URIToClass("urn:W", "Widget"), nullptr);
    std::string ns, name;
    ASSERT_TRUE(rem.ClassToURI(gWidget, ns, name));
    EXPECT_EQ(ns, "urn:w");
    EXPECT_EQ(name, "Widget");
    EXPECT_EQ(rem.Find(gWidget)->name, "Widget");
    // The entry was registered under "Widget2" with the external name "Widget"; XmlName() gives
    // the external one.
    EXPECT_EQ(rem.Find(gWidget2)->XmlName(), "Widget");
    EXPECT_FALSE(rem.ClassToURI(gOther2, ns, name));

    // Item names registered for the type class serve its element class too.
    EXPECT_EQ(rem.ItemName(gWidget2, "Items"), "Item");
    // gWidget has no item names of its own; the answer is found through its parent class.
    EXPECT_EQ(rem.ItemName(gWidget, "Items"), "Item");
    EXPECT_EQ(rem.ItemName(gWidget2, "Other"), "");
}

TEST(TypeRegistry, EnumerationsAndArraysByNameAndURI) {
    static const TTypeInfo cor{TTypeInfo::Kind::Enumeration, "Cor2", "Cor", {"Azul", "Vermelho"}};
    auto& rem = RemClassRegistry();
    rem.RegisterXSInfo(cor, "urn:e", "Cor2", "Cor");
    rem.RegisterXSInfo(cor, "urn:e", "Cor2", "Cor");
    EXPECT_EQ(rem.URIToInfo("urn:e", "Cor"), &cor);
    // Enumerations and classes are looked up apart: a name that belongs to an enumeration is no
    // class.
    EXPECT_EQ(rem.URIToClass("urn:e", "Cor"), nullptr);
    // Only the external name "Cor" is an XML name; the registered name "Cor2" finds nothing.
    EXPECT_EQ(rem.URIToInfo("urn:e", "Cor2"), nullptr);
    std::string ns, name;
    ASSERT_TRUE(rem.InfoToURI(cor, ns, name));
    EXPECT_EQ(name, "Cor");
    // Ordinals are positions in the list, from 0. The match is exact, -1 means no such text, and
    // an ordinal past the end gives an empty text.
    EXPECT_EQ(cor.EnumOrdinal("Vermelho"), 1);
    EXPECT_EQ(cor.EnumOrdinal("vermelho"), -1);
    EXPECT_EQ(cor.EnumText(0), "Azul");
    EXPECT_EQ(cor.EnumText(2), "");
}

TEST(ValueWrappers, DecimalTextIsCheckedAndKept) {
    for (const char* ok : {"0", "-12.50", "+3", ".5", "7.", "123456789012345678901234567890.000001"}) {
        SCOPED_TRACE(ok);
        // The text comes back as given: the plus sign, the bare point and all 36 digits of the
        // last value, more than a double could hold.
        EXPECT_EQ(TXSDecimal(ok).DecimalString(), ok);
    }
    // One object serves the whole loop, so each refusal is checked against the value set here.
    TXSDecimal d("1.5");
    for (const char* bad : {"", "-", "1,5", "1.2.3", "abc", "1e5", " 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(d.SetDecimalString(bad), rtl::EConvertError);
        EXPECT_EQ(d.DecimalString(), "1.5"); // a rejected text leaves the value as it was
    }
}

// A double goes on the wire in the fewest digits that read back the same, with '.' whatever the locale the host set.
TEST(ValueWrappers, DoubleTextInAnyLocale) {
    const std::pair<double, const char*> cases[] = {{8.5, "8.5"},       {-0.25, "-0.25"}, {17.903, "17.903"},
                                                    {0.1, "0.1"},       {1e20, "1e+20"},  {1234.5678, "1234.5678"},
                                                    {1.0 / 3, "0.3333333333333333"}};
    for (const char* locale : {"C.UTF-8", testes::kLocaleDasPlantas}) {
        testes::ProcessLocale in(locale);
        SKIP_WITHOUT_LOCALE(in);
        for (auto [value, text] : cases) {
            // A plain double and one held in a Variant must give the same text.
            EXPECT_EQ(XSText(value), text) << locale;
            EXPECT_EQ(XSText(rtl::Variant(value)), text) << locale;
        }
    }
}

TEST(ValueWrappers, DateTimeTextRoundTrips) {
    TXSDateTime t(rtl::EncodeDateTime(2024, 2, 29, 13, 45, 10));
    // Whole seconds are written without a fraction; otherwise three digits follow, so ".5" is read
    // and written back as ".500". A date alone is read as midnight.
    EXPECT_EQ(t.NativeToXS(), "2024-02-29T13:45:10");
    t.XSToNative("1999-12-31T23:59:58.5");
    EXPECT_EQ(t.NativeToXS(), "1999-12-31T23:59:58.500");
    t.XSToNative("2001-01-02");
    EXPECT_EQ(t.NativeToXS(), "2001-01-02T00:00:00");
    // Refused here are a 29th of February outside a leap year, month 13, hour 24, a blank in place
    // of the T, and a fraction of four digits.
    for (const char* bad : {"", "2023-02-29", "2024-13-01T00:00:00", "2024-01-01T24:00:00", "2024-01-01 10:00:00",
                            "2024-01-01T10:00:00.1234", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(t.XSToNative(bad), rtl::EConvertError);
    }
    // Still the last value read successfully, after all the failed attempts.
    EXPECT_EQ(t.NativeToXS(), "2001-01-02T00:00:00");
}
