// Every test program works in a folder of its own (PastaDoTeste.h): a file written by a relative name lands there,
// never in the build folder or the checkout.
#include "tests/common/PastaDoTeste.h"

namespace {
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);
}
