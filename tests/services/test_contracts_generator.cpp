// The generator: a unit sharing the load service's types, and descriptions it refuses with a clear message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LoadFixture.h"
#include "services/Namespaces.h"
#include "services/transport/WSCargas.h"
#include "tests/amostra/Amostra.h"

using namespace soap;

// The shared types appear in this unit's calls but are not applied, because the load service
// registered them first. That makes LoadCalls a precondition: without it the four leading pairs
// expected below would come out true and the entry count would grow by more than four.
TEST(SharedTypes, AUnitRegistersTheLoadServiceTypesItUses) {
    LoadCalls();
    auto& rem = RemClassRegistry();
    // Both marks are taken after the load service and before Amostra, so the later differences
    // belong to Amostra alone.
    size_t mark = RegistrationCallCount(), entries = rem.Count();
    Amostra::Initialize();
    auto log = RegistrationLog();
    // The call count serves as an index into the log, which works because refused calls are logged
    // and counted too. With a mark of 1056, the slice would start at log element 1056, the first
    // call made by Amostra.
    std::vector<TRegistrationCall> calls(log.begin() + static_cast<long>(mark), log.end());
    // Three shared types (already registered by the load service: nothing added) and two classes of its own.
    EXPECT_EQ(rem.Count(), entries + 4);
    // Only class and type-info calls are kept, as name and outcome. Interface, operation and
    // item-name calls are dropped so that the comparison is about type order.
    std::vector<std::pair<std::string, bool>> types;
    for (const auto& c : calls)
        if (c.operation == "RegisterXSClass" || c.operation == "RegisterXSInfo")
            types.emplace_back(c.args[0], c.applied);
    // The order is part of the check: shared types come first, and a class such as Nota2 precedes
    // its element class Nota. The four true pairs are the four entries added above.
    EXPECT_EQ(types, (std::vector<std::pair<std::string, bool>>{{"RetornoOfboolean2", false},
                                                                {"RetornoOfboolean", false},
                                                                {"TipoPessoa", false},
                                                                {"ArrayOfstring", false},
                                                                {"Nota2", true},
                                                                {"Nota", true},
                                                                {"ValePedagio2", true},
                                                                {"ValePedagio", true}}));

    const std::string own = services::DataContractNamespace("/2004/07/Amostra.WebService");
    const std::string carga = services::DataContractNamespace("/2004/07/Dominio.ObjetosDeValor.WebService.Carga");
    // Both units have a ValePedagio2 with the XML name ValePedagio. The namespace alone tells them
    // apart in the look-up, so neither registration hides the other.
    EXPECT_EQ(rem.URIToClass(own, "ValePedagio"), &Amostra::ValePedagio2::StaticClass());
    EXPECT_EQ(rem.URIToClass(carga, "ValePedagio"), &WSCargas::ValePedagio2::StaticClass());
    EXPECT_EQ(rem.ItemName(Amostra::Nota2::StaticClass(), "Chaves"), "string");

    const auto& intf = Amostra::IAmostra::InterfaceInfo();
    auto m = InvRegistry().FindMethod(intf, "EnviarNota");
    ASSERT_TRUE(m);
    // Stops the test here if the count differs, since the indexes 0 to 3 below would otherwise run
    // past the end.
    ASSERT_EQ(m->params.size(), 4u);
    EXPECT_EQ(m->params[0].attributes, "[Namespace=\"" + own + "\"]");
    EXPECT_EQ(m->params[1].attributes, "[Namespace=\"" + carga + "\"]");
    EXPECT_EQ(m->params[2].attributes,
              "[Namespace=\"" + services::DataContractNamespace("/2004/07/Dominio.Enumeradores") + "\"]");
    EXPECT_EQ(m->params[3].attributes,
              "[Namespace=\"" + services::DataContractNamespace("/2004/07/DOZ.WebService") + "\"]");

    // Members typed by the other unit's classes own their objects like any other.
    Amostra::Nota2 nota;
    FillSample(nota, 2);
    EXPECT_EQ(Walk(nota).size(), 4u);
    EXPECT_NE(nota.Emitente(), nullptr);

    // A plain external name registered for a member renames its element.
    Amostra::ValePedagio2 vale;
    vale.SetValor(std::make_unique<TXSDecimal>("10"));
    // This changes the process-wide registry and nothing here takes it back, so it comes after the
    // other checks on this class. The value was set before the renaming, yet the walks that follow
    // give the new name.
    rem.RegisterExternalPropName(Amostra::ValePedagio2::StaticClass(), "Valor", "ValorTotal");
    ASSERT_EQ(Walk(vale).size(), 1u);
    EXPECT_EQ(Walk(vale)[0].name, "ValorTotal");
    EXPECT_EQ(Walk(vale)[0].text, "10");
}

namespace {

struct Run {
    int status;
    std::string output;
};

// Writes the text to a file, runs the generator on it through the shell and returns its status
// with all it printed. The name becomes file names, a directory name and part of the command, so
// it must be a plain word, different for each case.
Run Generate(const std::string& name, const std::string& text) {
    const std::string file = name + ".contract";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the generator opens it.
    std::ofstream(file) << text;
    const std::string log = name + ".log";
    // Standard output is redirected first and the error stream then joined to it, so messages from
    // either one end up in the log.
    std::string cmd = std::string(CONTRACTGEN) + " --unit T --out gen_" + name + " " + file + " > " + log + " 2>&1";
    // This is the raw value of std::system, not a plain exit code, so the tests compare it with
    // zero only.
    int status = std::system(cmd.c_str());
    std::stringstream out;
    out << std::ifstream(log).rdbuf();
    return {status, out.str()};
}

} // namespace

TEST(Generator, RefusesBadDescriptionsWithTheirPlace) {
    const std::string ns = "namespace datacontract /x\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"order", ns + "class A2 xml=A element=A\n    b  string  optional\n    a  string  optional\n",
         "order.contract:4: members of A2 stand in code-point order"},
        {"unknown_type", ns + "class A2 xml=A element=A\n    M  Nada2  optional\n", "unknown type 'Nada2'"},
        {"unknown_flag", ns + "class A2 xml=A element=A\n    M  string  opcional\n", "unknown flag 'opcional'"},
        {"no_element", ns + "class A2 xml=A\n    M  string  optional\n", "class without element="},
        {"no_namespace", "enum E\n    A B\n", "no namespace line before the first type"},
        {"twice", ns + "enum E\n    A B\nenum E\n    C\n", "type E declared twice"},
        {"same_ident", ns + "enum E\n    Poupança Poupanca\n", "two values map to identifier Poupanca"},
        {"clash", ns + "class A2 xml=A element=A\n    A  string  optional\nenum A\n    X\n", "name A is used twice"},
        {"operation", ns + "interface I guid={0}\n    Op(x int): boolean\n", "has no type"},
        {"uses", "uses Outro\n", "unit Outro is used but was not given"},
        // explicit registration sequences
        {"seq_missing", ns + "enum E\n    A\nenum F\n    B\nsequence\n    E\n", "type F is missing from the sequence"},
        {"seq_twice", ns + "enum E\n    A\nsequence\n    E, E\n", "E stands twice in the sequence"},
        {"seq_early", ns + "class A2 xml=A element=A\n    M  string  optional\nsequence\n    A2:element, A2:class\n",
         "the element class of A2 comes before its class"},
        {"seq_no_element", ns + "class A2 xml=A element=A\n    M  string  optional\nsequence\n    A2:class\n",
         "the element class of A2 is missing from the sequence"},
        {"seq_step", ns + "enum E\n    A\nsequence\n    E:elem\n",
         "a sequence step is Name, Name:class or Name:element"},
        {"seq_register", ns + "enum E\n    A\nregister X.Y\nsequence\n    E\n", "register lines and a sequence"},
        {"stream", ns + "array S of int item=-\n", "only an array of unsignedByte goes without item name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Generate(c.name, c.text);
        EXPECT_NE(r.status, 0);
        // The expected text may stand anywhere in the output, so a message can carry its file and
        // place in front without being spelled out in each case.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // Booking-like types may keep their declared order when they say so.
    auto ok = Generate("declared", ns + "class A2 xml=A element=A declared-order\n    b  string  -\n    a  int  -\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
    // An element class registered later than its class, and a byte stream.
    auto seq = Generate("sequence", ns + "class A2 xml=A element=A\n    M  string  optional\nenum E\n    X\n"
                                         "array S of unsignedByte item=-\nsequence\n    A2:class, E, S, A2:element\n");
    // The generated source read next exists only after a successful run, so a failure stops here
    // and shows the generator's output.
    ASSERT_EQ(seq.status, 0) << seq.output;
    std::stringstream reg;
    reg << std::ifstream("gen_sequence/T_Register.cpp").rdbuf();
    const std::string text = reg.str();
    // Offsets in the generated text stand for the order of the registrations: a smaller offset
    // means an earlier call.
    auto at = [&](const std::string& what) { return text.find(what); };
    ASSERT_NE(at("RegisterXSClass(::T::A2::"), std::string::npos) << text;
    EXPECT_LT(at("RegisterXSClass(::T::A2::"), at("TypeInfo_E()"));
    EXPECT_LT(at("TypeInfo_E()"), at("TypeInfo_S()"));
    // The search text ends in "::" right after A, so it matches the element class A and not A2,
    // whose registration comes first.
    EXPECT_LT(at("TypeInfo_S()"), at("RegisterXSClass(::T::A::"));
}
