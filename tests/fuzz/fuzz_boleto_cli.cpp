// The boleto command's arguments: any list of them gets a status (0, 1 or 2) and, on failure, a message of the
// library's own; a slip that is printed carries a 44-digit bar code whose digitable line is the one printed.
// Input: the arguments, one per line.
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "billing/BillingInit.h"
#include "billing/BoletoCli.h"
#include "billing/Cobranca.h"

namespace {

std::string Campo(const std::string& out, const std::string& rotulo) {
    std::istringstream in(out);
    for (std::string linha; std::getline(in, linha);)
        if (linha.rfind(rotulo, 0) == 0) return linha.substr(rotulo.size());
    return {};
}

// Messages of the C++ library itself ("stoi", "basic_string::substr: ..."): an exception that is not the
// library's reached the user.
bool MensagemEstrangeira(const std::string& err) {
    for (const char* m : {"sto", "basic_string", "vector", "map::at", "bad_alloc", "std::", "out_of_range",
                          "invalid_argument", "bad_function_call", "bad_any_cast"})
        if (err.rfind(m, 0) == 0) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    billing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args = fuzz::Fields(data, size, '\n', 64);
    args.insert(args.begin(), "boleto");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    int status = -1;
    fuzz::NoThrow("RunBoletoCommand",
                  [&] { status = billing::RunBoletoCommand(static_cast<int>(args.size()), argv.data(), out, err); });
    FUZZ_CHECK(status == 0 || status == 1 || status == 2, "status " + std::to_string(status));
    if (status != 0) {
        FUZZ_CHECK(!err.str().empty() && out.str().empty(), "a failure without its message, or with output");
        FUZZ_CHECK(!MensagemEstrangeira(err.str()), "the user sees a message of the C++ library: " + err.str());
        return 0;
    }
    const std::string codigo = Campo(out.str(), "Código de barras : ");
    if (codigo.empty()) return 0; // --help
    FUZZ_CHECK(codigo.size() == 44 && rtl::IsDigits(codigo), "bar code \"" + codigo + "\"");
    billing::TCobCodBar cb;
    cb.Codigo = codigo;
    std::string linha;
    fuzz::NoThrow("LinhaDigitavel", [&] { linha = cb.LinhaDigitavel(); });
    FUZZ_CHECK(linha == Campo(out.str(), "Linha digitável  : "), "the digitable line is not the bar code's");
    return 0;
}
