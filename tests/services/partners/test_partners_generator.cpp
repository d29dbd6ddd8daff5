// The generator refuses partner-style descriptions it cannot honour, naming the place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each case becomes a small description file that is fed to the generator as a separate process. A
// refusal must show in three ways: a non-zero status, the expected message, and the description's
// file name followed by a colon.
TEST(PartnerGenerator, RefusesBadDescriptionsWithTheirPlace) {
    // Goes in front of the cases that declare classes, enums or arrays; the cases made of an
    // interface alone do without it.
    const std::string ns = "namespace uri urn:Teste\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"base_later",
         ns + "class B2 xml=B element=B extends=A2\n    M  string  optional\nclass A2 xml=A element=-\n    N  int  -\n",
         "the base A2 is declared after B2"},
        {"base_enum", ns + "enum E\n    X\nclass B2 xml=B element=- extends=E\n    M  string  -\n",
         "E is no class of this unit"},
        {"base_member",
         ns + "class A2 xml=A element=-\n    M  int  -\nclass B2 xml=B element=- extends=A2\n    M  int  -\n",
         "member M declared twice"},
        {"array_base", ns + "class A2 xml=A element=-\n    M  int  -\narray L of A2 item=A extends=A2\n",
         "only a class extends another"},
        {"procedure", "interface I guid={0}\n    Op(x: int)\n",
         "an operation without a result needs an interface with no-method-info"},
        {"param_flag", "interface I guid={0}\n    Op(x: int opcional): boolean\n", "has an unknown flag 'opcional'"},
        {"param_mode", "interface I guid={0} no-method-info\n    Op(ref x: int): boolean\n",
         "is written [inout|out] name: Type"},
        {"result_attr", "interface I guid={0}\n    Op(): boolean retorno=x\n", "unknown result attribute 'retorno=x'"},
        {"style", "interface I guid={0} style=literal\n    Op(): boolean\n", "style is document, rpc or none"},
        {"document", ns + "class A2 xml=A element=-\n    M  int  -\narray L of IXMLDocument item=d\n",
         "arrays of decimal, dateTime or IXMLDocument are not supported"},
    };
    // Scratch files go to the test's temporary folder, whatever folder the test runs in.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "partner_generator";
    // An output stream creates a file but not its folder, so this must come before the first case.
    // A folder left by an earlier run is no error.
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / (std::string("partner_") + c.name + ".contract")).string();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the generator opens it.
        std::ofstream(file) << c.text;
        const std::string log = (dir / (std::string("partner_") + c.name + ".log")).string();
        const std::string out = (dir / (std::string("gen_partner_") + c.name)).string();
        // The order of the redirections matters: standard output goes to the log first, then
        // standard error follows it there, so the message is found on either stream.
        std::string cmd = std::string(CONTRACTGEN) + " --unit T --out " + out + " " + file + " > " + log + " 2>&1";
        // How the exit code is packed into this value depends on the platform, so the test
        // compares it with zero and nothing else.
        int status = std::system(cmd.c_str());
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        EXPECT_NE(status, 0);
        EXPECT_NE(text.str().find(c.message), std::string::npos) << text.str();
        // For base_later this looks for "partner_base_later.contract:". Leaving the folder out
        // lets the check hold whether the generator prints the full path or the bare name.
        const std::string where = std::filesystem::path(file).filename().string() + ":";
        EXPECT_NE(text.str().find(where), std::string::npos) << text.str();
    }
}
