// The 28 banks' rules: digit, free field and printed fields of each variant, with values worked out apart from
// each bank's layout, and the behaviours around them.
#include "billing/BillingInit.h"
#include "billing/Cob399.h"
#include "billing/Cobranca.h"

#include <gtest/gtest.h>

#include <functional>

using namespace billing;

namespace {

// Runs Initialize() once, before the first test of the program. The tests pick a bank by its code
// through SetCodigo, and one looks up a class by name with GetClass, so the set-up belongs here
// and not in each test.
struct Ambiente : ::testing::Environment {
    void SetUp() override { Initialize(); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The pointer exists
// only so that the registration happens while static objects are initialised, before the tests
// start.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// Fields every case starts from; each case changes what its bank reads.
void TituloBase(TTitulo& t) {
    // No date, kind of document or parcel is set here, so a case that depends on one has to set it
    // itself. Changing a value here shifts the expected strings of the cases that do not override
    // it.
    auto& c = t.Cedente.ContaBancaria;
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.NumeroConta = "67890";
    c.DigitoConta = "1";
    // The blanks around the text are part of the test: banks that print this field show it
    // trimmed, as "USO", or trimmed and then filled with zeros, as "0000USO" in seven positions or
    // "0000000USO" in ten.
    c.UsoBanco = " USO ";
    c.PostoAgencia = "07";
    t.Cedente.CodigoCedente = "2468";
    t.Cedente.DigitoCodigoCedente = "3";
    t.Cedente.CodigoConvenio = "1357924";
    t.Cedente.CodigoEmpresaBanco = "4321";
    t.NossoNumero = "98765";
    // A single digit, so that padding shows: depending on the bank it comes out as "009", "09",
    // "9" or "9" followed by blanks.
    t.Carteira = "9";
}

// One variant of a bank's rules: preparar changes the base title, and the other fields are the
// results expected from it. campoLivre is the last 25 digits of the 44-digit bar code. An expected
// value that starts with "in-" means that the bank leaves that printed field as it received it.
struct CasoBanco {
    const char* nome;
    std::function<void(TTitulo&)> preparar;
    const char* digito;
    const char* campoLivre;
    const char* agenciaCodigo;
    const char* nossoNumero;
    const char* carteira;
    const char* especie;
    const char* uso;
};

// The free fields can be read in blocks. For 707 it is agency 1234, carteira 009, convênio
// 1357924, nosso número 0000098765 and its digit 8, which makes 4 + 3 + 7 + 10 + 1 = 25 positions.
// The four entries after it share that free field and differ in how the printed fields are laid
// out.
const CasoBanco casos[] = {
    {"707", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("707"); }, "8", "1234009135792400000987658",
     "1234-5/0002468-3", "12345/009/0000098765-8", "009", "DM", "in-uso"},
    {"246", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("246"); }, "8", "1234009135792400000987658",
     "01234/000024683", "12345/009/0000098765-8", "009", "DM", "USO"},
    {"212", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("212"); }, "8", "1234009135792400000987658",
     "01234/000024683", "12345/009/0000098765-8", "009", "DM", "USO"},
    {"643", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("643"); }, "8", "1234009135792400000987658",
     "1234/0002468", "1234/009/00000987658", "009", "DM", "in-uso"},
    {"604", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("604"); }, "8", "1234009135792400000987658",
     "12345/000024683", "12345/009/0000098765-8", "009", "DM", "USO"},
    {"224", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("224"); }, "8", "1234009135792400000987658",
     "1234/0000024683", "1234/009/0000098765-8", "009", "DM", "in-uso"},
    {"237 sem correspondente",
     [](TTitulo& t) {
         // The digit is a modulo 11 over carteira and nosso número, with weights 2 to 7 from the
         // right. For 19 and 00000000002 the sum is 2x2 + 9x7 + 1x2 = 69, the remainder is 3 and
         // the digit is 11 - 3 = 8.
         t.Cedente.ContaBancaria.Banco.SetCodigo("237");
         t.Carteira = "19";
         t.NossoNumero = "2";
     },
     "8", "1234190000000000200678900", "1234-5/0002468-3", "19/00000000002-8", "19", "DM", "in-uso"},
    {"237 regra padrao",
     [](TTitulo& t) {
         // Here the weighted sum is 275, an exact multiple of 11, so the digit is 0. The printed
         // carteira grows to three positions, 009, while the free field keeps the two positions
         // 09.
         t.Cedente.ContaBancaria.Banco.SetCodigo("237");
         t.Carteira = "09";
         t.NossoNumero = "12345678901";
         t.Cedente.ContaBancaria.NossoNumeroRegraPadrao = 1;
     },
     "0", "1234091234567890100678900", "1234-5/0002468-3", "009/1234/5678901-0", "009", "DM", "0000USO"},
    {"237 correspondente 320",
     [](TTitulo& t) {
         // With this correspondent the digit does not follow the plain 237 sum: 06 and 00000123456
         // add up to 119, remainder 9, which would give 2, but 8 is expected. The free field keeps
         // the usual layout.
         t.Cedente.ContaBancaria.Banco.SetCodigo("237");
         t.Cedente.ContaBancaria.BancoCorrespondente = "320";
         t.Cedente.ContaBancaria.CodigoAgenciaCorrespondente = "45";
         t.Carteira = "06";
         t.NossoNumero = "123456";
     },
     "8", "1234060000012345600678900", "1234-5/0002468-3", "06/00000123456-8", "06", "DM", "in-uso"},
    {"237 correspondente 422",
     [](TTitulo& t) {
         // The eleven positions of the nosso número are built from three parts: the year 24 from
         // the document date, 01234567, and a digit of its own, 9. The outer digit is then taken
         // over carteira and that whole result: the sum is 214, the remainder 5 and the digit 6.
         t.Cedente.ContaBancaria.Banco.SetCodigo("237");
         t.Cedente.ContaBancaria.BancoCorrespondente = "422";
         t.Carteira = "06";
         t.NossoNumero = "1234567";
         t.DataDocumento = rtl::EncodeDate(2024, 3, 15);
         t.Cedente.ContaBancaria.UsoBanco = "";
     },
     "6", "1234062401234567900678900", "1234-5/0002468-3", "06/24012345679-6", "06", "DM", "CIP130"},
    {"237 correspondente 707",
     [](TTitulo& t) {
         // The seven positions that hold the account 0067890 in the other 237 variants hold the
         // cedente code here, 0002468. The digit still comes from carteira and nosso número: sum
         // 148, remainder 5, digit 6.
         t.Cedente.ContaBancaria.Banco.SetCodigo("237");
         t.Cedente.ContaBancaria.BancoCorrespondente = "707";
         t.Carteira = "06";
         t.NossoNumero = "1234567";
     },
     "6", "1234060000123456700024680", "1234-5/0002468-3", "06/00001234567-6", "06", "DM", "in-uso"},
    {"329", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("329"); }, "7", "1234090000009876500678900",
     "1234/0002468-3", "00000098765-7", "009", "DM", "0000USO"},
    {"457", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("457"); }, "7", "1234090000009876500678900",
     "1234-5/0002468-3", "09/00000098765-7", "09", "DM", "in-uso"},
    {"094", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("094"); }, "5", "0000000024680000098765093",
     "1234-5/0002468-3", "0000098765-5", "09", "DM", "0000USO"},
    {"001 convenio de 6",
     [](TTitulo& t) {
         // With a six-digit convênio the free field is the nosso número in eleven positions,
         // agency 1234, cedente 00002468 and carteira 18. The nosso número is printed without its
         // digit.
         t.Cedente.ContaBancaria.Banco.SetCodigo("001");
         t.Cedente.CodigoConvenio = "123456";
         t.NossoNumero = "123456";
         t.Carteira = "18";
     },
     "0", "0000012345612340000246818", "1234-5/00002468-3", "00000123456", "18", "DM", "USO"},
    {"001 convenio de 7",
     [](TTitulo& t) {
         // With a seven-digit convênio the nosso número takes seventeen positions after six zeros,
         // followed by carteira 17, which leaves no room for agency or cedente. The digit is
         // printed here, where ImprimirDigitoBoleto is 1.
         t.Cedente.ContaBancaria.Banco.SetCodigo("001");
         t.Cedente.CodigoConvenio = "1234567";
         t.NossoNumero = "123456";
         t.Carteira = "17";
         t.Cedente.ContaBancaria.ImprimirDigitoBoleto = 1;
     },
     "0", "0000000000000000012345617", "1234-5/00002468-3", "00000000000123456-0", "17", "DM", "USO"},
    {"004", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("004"); }, "4", "1234006789010098765409000",
     "1234-5/0002468-3", "0098765-4", "09", "DM", "USO"},
    {"021",
     [](TTitulo& t) {
         // The digit of this bank has two positions, 90. The free field is the nosso número, then
         // account and digit as 12345678901, then 4, the bank code 021 and two closing digits, 31.
         t.Cedente.ContaBancaria.Banco.SetCodigo("021");
         t.NossoNumero = "12345678";
         t.Cedente.ContaBancaria.NumeroConta = "1234567890";
         t.Cedente.ContaBancaria.DigitoConta = "1";
     },
     "90", "1234567812345678901402131", "1234/00000002468-3", "12345678-90", "09", "DM", "USO"},
    {"033 curto",
     [](TTitulo& t) {
         // The short and the long case pin a difference in print only: seven digits are printed as
         // they are, 1234567-9, while eight digits are filled up to twelve, 000012345678-9. In the
         // free field both take twelve positions.
         t.Cedente.ContaBancaria.Banco.SetCodigo("033");
         t.NossoNumero = "1234567";
         t.Cedente.CodigoCedente = "1234567";
         t.Carteira = "101";
     },
     "9", "9123456700000123456790101", "1234/1234567", "1234567-9", "101", "DM", "USO"},
    {"033 longo",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("033");
         t.NossoNumero = "12345678";
         // The two leading zeros are dropped in the free field, where the cedente has seven
         // positions, but stay in the printed agency and code.
         t.Cedente.CodigoCedente = "001234567";
         t.Carteira = "101";
     },
     "9", "9123456700001234567890101", "1234/001234567", "000012345678-9", "101", "DM", "USO"},
    {"104 cedente 6+1",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("104");
         t.Cedente.CodigoCedente = "123456";
         t.Cedente.DigitoCodigoCedente = "7";
         // The free field splits this number: 1234567, 000, then its first digit 1, 000, its
         // second digit 4, the last nine digits 000000012 and a closing digit 0.
         t.NossoNumero = "14000000000000012";
         t.Carteira = "RG";
         t.EspecieDocumento = edDuplicataMercantil;
     },
     "0", "1234567000100040000000120", "1234/123456-7", "14000000000000012-0", "RG", "DM", "USO"},
    {"104 cedente 7",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("104");
         t.Cedente.CodigoCedente = "1234567";
         t.Cedente.DigitoCodigoCedente = "7";
         // With this flag the seven digits of the code fill the positions that otherwise hold six
         // digits and their check digit. Without it a seven-digit code is refused, as
         // CampoQueNaoCabeERecusado checks.
         t.Cedente.Cedente7posicoes = true;
         t.NossoNumero = "24000000000000012";
         t.Carteira = "SR";
         t.EspecieDocumento = edRecibo;
     },
     "8", "1234567000200040000000123", "1234/1234567-7", "24000000000000012-8", "SR", "RC", "USO"},
    {"275", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("275"); }, "9", "1234006789010000000098765",
     "1234/0067890-1", "000000000098765-9", "9", "", "USO"},
    {"356", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("356"); }, "9", "1234006789090000000098765",
     "1234/0067890-9", "0098765", "09", "DM", "USO"},
    {"341",
     [](TTitulo& t) {
         // Two different digits follow the account. The free field has 7, a modulo 10 over
         // 005712345 (sum 23), while the printed 0057/12345-8 shows the stored
         // DigitoCodigoCedente. The 8 after the nosso número is a modulo 10 over agency, account,
         // carteira and number, with sum 72.
         t.Cedente.ContaBancaria.Banco.SetCodigo("341");
         t.Cedente.ContaBancaria.CodigoAgencia = "0057";
         t.Cedente.ContaBancaria.NumeroConta = "12345";
         t.Carteira = "110";
         t.NossoNumero = "12345678";
         t.Cedente.CodigoCedente = "12345";
         t.Cedente.DigitoCodigoCedente = "8";
     },
     "8", "1101234567880057123457000", "0057/12345-8", "110/12345678-8", "110", "DM", "USO"},
    {"347",
     [](TTitulo& t) {
         // The 2 after the cedente, both printed and in the free field, is not the stored
         // DigitoCodigoCedente, which is 3 in the base title. The one-digit carteira is filled
         // with a blank on the right.
         t.Cedente.ContaBancaria.Banco.SetCodigo("347");
         t.NossoNumero = "123456";
         t.Carteira = "5";
     },
     "4", "1234000246820000000123456", "1234.0002468.2", "0000000123456", "5 ", "05", "USO"},
    {"399 registrada",
     [](TTitulo& t) {
         // The free field is the nosso número in ten positions, its digit 3, agency 1234, account
         // and digit joined as 1234567, and 001. The carteira is left as received and the kind of
         // document is cleared.
         t.Cedente.ContaBancaria.Banco.SetCodigo("399");
         t.NossoNumero = "1234567890";
         t.Cedente.ContaBancaria.NumeroConta = "12345";
         t.Cedente.ContaBancaria.DigitoConta = "67";
     },
     "3", "1234567890312341234567001", "1234/12345-67", "1234567890-3", "in-cart", "", "USO"},
    {"399 correspondente 637",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("399");
         t.Cedente.ContaBancaria.BancoCorrespondente = "637";
         t.NossoNumero = "12345";
         t.Cedente.ContaBancaria.NumeroConta = "123456";
         t.Cedente.ContaBancaria.DigitoConta = "7";
     },
     "5", "0000012345512341234567001", "1234/123456-7", "0000012345-5", "in-cart", "", "USO"},
    {"399 sem registro",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("399");
         t.CobrancaRegistrada = 0;
         // The last three digits do not enter the free field: 12345678901 remains, filled to
         // thirteen positions between the cedente 7654321 and the date 1182. Of the printed
         // fields, none is touched in this variant.
         t.NossoNumero = "12345678901234";
         t.DataJuliana = "1182";
         t.Cedente.CodigoCedente = "7654321";
     },
     "0", "7654321001234567890111822", "in-ag", "in-nn", "in-cart", "", "in-uso"},
    {"409",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("409");
         t.NossoNumero = "123456789";
         // The due date is part of this bank's free field, as 120427 after the first two
         // positions, so the case has to fix it. Then come agency and digit 12345, the number with
         // its digit as 01234567897, and a second digit 3, which is printed after the last slash.
         t.DataVencimento = rtl::EncodeDate(2012, 4, 27);
     },
     "7", "0412042712345012345678973", "1234-5/002468-3", "1/01234567897/3", "9  ", "DM", "USO"},
    {"422",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("422");
         t.NossoNumero = "12345678";
         t.Cedente.ContaBancaria.CodigoAgencia = "12345";
         t.Cedente.ContaBancaria.NumeroConta = "12345678";
     },
     "9", "7123451234567831234567892", "12345/00002468-3", "12345678-9", "09", "DM", "USO"},
    {"453",
     [](TTitulo& t) {
         // The three-digit agency is filled to 0123. The contract follows in three parts, 12,
         // 3456789 and 1, then the nosso número 7654321, its digit 4 and three zeros.
         t.Cedente.ContaBancaria.Banco.SetCodigo("453");
         t.Cedente.ContaBancaria.CodigoAgencia = "123";
         t.Cedente.ContaBancaria.TipoContrato = "12";
         t.Cedente.ContaBancaria.NumeroContrato = "3456789";
         t.Cedente.ContaBancaria.DigitoContrato = "1";
         t.NossoNumero = "7654321";
         t.Cedente.ContaBancaria.TipoConta = "02";
     },
     "4", "0123123456789176543214000", "0123 02.0067890-1", "7654321-4", "CV", "DM", "0000000USO"},
    {"479",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("479");
         t.Cedente.CodigoCedente = "123456789";
         // This bank fills the printed number with blanks instead of zeros: six blanks and eight
         // digits make fourteen positions before the dash.
         t.NossoNumero = "12345678";
     },
     "9", "1234567890000001234567898", "1234/123456789", "      12345678-9", "9  ", "DM", "USO"},
    {"653",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("653");
         t.NossoNumero = "12345678";
         t.Cedente.CodigoEmpresaBanco = "87654321";
     },
     "2", "3000012345678876543210000", "1234/000002468-3", "12345678", "009", "DM", "USO"},
    {"745",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("745");
         t.Cedente.CodigoConvenio = "123456789";
         // The free field gives this number eleven positions, 02345678901, but only ten are
         // printed. That is why eleven digits are refused in the test of values that do not fit.
         t.NossoNumero = "2345678901";
         t.Carteira = "112";
         t.EspecieDocumento = edDuplicataMercantil;
     },
     "3", "3112123456789023456789013", "1234/123456789", "2345678901-3", "in-cart", "DM", "USO"},
    {"745 outra especie",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("745");
         // The blanks around the convênio are removed before it is filled with zeros to nine
         // positions, 000098765. The kind of document is not set in this case, and the bank leaves
         // that field as received.
         t.Cedente.CodigoConvenio = " 98765 ";
         t.NossoNumero = "2345678901";
         t.Carteira = "112";
     },
     "3", "3112000098765023456789013", "1234/000098765", "2345678901-3", "in-cart", "in-esp", "USO"},
    {"748",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("748");
         t.Cedente.CodigoCedente = "12345";
         t.NossoNumero = "21123456";
         t.Carteira = "1";
         t.Cedente.ContaBancaria.PostoAgencia = "07";
     },
     "0", "1121123456012340712345106", "1234.07.12345", "21/123456-0", "001", "DM", "0000USO"},
    {"748 cedente zerado",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("748");
         // A cedente code of zero is replaced in the free field by the account, 54321, while the
         // printed code stays 00000. With the same nosso número as in the case before, the digit
         // moves from 0 to 1.
         t.Cedente.CodigoCedente = "0";
         t.Cedente.ContaBancaria.NumeroConta = "54321";
         t.NossoNumero = "21123456";
         t.Carteira = "3";
         t.CobrancaRegistrada = 0;
     },
     "1", "3321123456112340754321100", "1234.07.00000", "21/123456-1", "003", "DM", "0000USO"},
    {"756",
     [](TTitulo& t) {
         t.Cedente.ContaBancaria.Banco.SetCodigo("756");
         t.Cedente.ContaBancaria.CodigoAgencia = "4321";
         // The code loses its leading zeros and is joined with its digit to make 1234567. The free
         // field reads 1, agency 4321, 01, 1234567, the nosso número with its digit 12345671 and
         // the parcel 001.
         t.Cedente.CodigoCedente = "000123456";
         t.Cedente.DigitoCodigoCedente = "7";
         t.NossoNumero = "1234567";
         t.Carteira = "1";
         t.Parcela = "1";
         t.Cedente.ContaBancaria.ImprimirDigitoBoleto = 1;
     },
     "1", "1432101123456712345671001", "4321/1234567", "1234567-1", "1", "DM", "USO"},
};

// Starting values for the five printed fields. Each is distinct, so a field that a bank does not
// write is told apart from one that it clears to an empty string.
struct Impresso {
    std::string ag = "in-ag", nn = "in-nn", cart = "in-cart", esp = "in-esp", uso = "in-uso";
};

// The five texts are passed in the order agency and code, nosso número, carteira, kind, bank use.
// All are strings, so swapping two of them would still compile.
Impresso Formatar(const TTitulo& t) {
    Impresso p;
    FormatarBoletoDoBanco(t, p.ag, p.nn, p.cart, p.esp, p.uso);
    return p;
}

} // namespace

TEST(Bancos, DigitoCampoLivreECamposImpressosDeCadaVariante) {
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TTitulo t;
        // The base has to come before the case's own changes, because it would overwrite them.
        TituloBase(t);
        caso.preparar(t);
        EXPECT_EQ(t.CalcularDigitoNossoNumero(), caso.digito);
        auto cb = t.CodigoBarra();
        // The length is asserted first because the positions used below are counted from the start
        // of a 44-digit code. A failure here ends the whole test, so the cases after it are not
        // run.
        ASSERT_EQ(cb->Codigo.size(), 44u);
        EXPECT_EQ(cb->Codigo.substr(19), caso.campoLivre);
        auto p = Formatar(t);
        EXPECT_EQ(p.ag, caso.agenciaCodigo);
        EXPECT_EQ(p.nn, caso.nossoNumero);
        EXPECT_EQ(p.cart, caso.carteira);
        EXPECT_EQ(p.esp, caso.especie);
        EXPECT_EQ(p.uso, caso.uso);
    }
}

// The names are compared exactly, including capitals, accents and the blank in front of the name
// for 212.
TEST(Bancos, NomesDosVinteEOitoBancos) {
    const std::pair<const char*, const char*> nomes[] = {{"001", "Banco do Brasil SA"},
                                                         {"004", "BANCO DO NORDESTE"},
                                                         {"021", "BANESTES"},
                                                         {"033", "Santander"},
                                                         {"094", "Banco FINAXIS"},
                                                         {"104", "Caixa Econ. Federal"},
                                                         {"212", " Banco Original S/A"},
                                                         {"224", "BANCO FIBRA"},
                                                         {"237", "BRADESCO S.A."},
                                                         {"246", "ABC do Brasil"},
                                                         {"275", "Banco Real S.A."},
                                                         {"329", "QI SCD"},
                                                         {"341", "Banco Itaú S.A."},
                                                         {"347", "SUDAMERIS"},
                                                         {"356", "Banco Real ABN AMRO"},
                                                         {"399", "HSBC"},
                                                         {"409", "UNIBANCO"},
                                                         {"422", "Banco Safra"},
                                                         {"453", "BANCO RURAL"},
                                                         {"457", "UY3"},
                                                         {"479", "Bank Boston"},
                                                         {"604", "BANCO INDUSTRIAL DO BRASIL"},
                                                         {"643", "Banco Pine S/A"},
                                                         {"653", "Banco Indusval S. A. - Voiter"},
                                                         {"707", "DAYCOVAL"},
                                                         {"745", "CITIBANK"},
                                                         {"748", "SICREDI"},
                                                         {"756", "SICOOB"}};
    for (auto [codigo, nome] : nomes) {
        TBanco b;
        b.SetCodigo(codigo);
        EXPECT_EQ(b.Nome(), nome) << codigo;
    }
}

TEST(Bancos, Bradesco237RestoZeroDaZeroERestoUmDaP) {
    TTitulo t;
    t.Cedente.ContaBancaria.Banco.SetCodigo("237");
    t.Carteira = "19";
    // find nosso números whose remainder is 0 and 1 and check the digit the bank prints for them
    bool viuZero = false, viuP = false;
    // The search ends early: n = 1 gives the sum 67 and remainder 1, and n = 6 gives 77 and
    // remainder 0. The limit of 200 only keeps the loop finite should the rule change, and the
    // check after it then fails.
    for (int n = 0; n < 200 && !(viuZero && viuP); ++n) {
        t.NossoNumero = std::to_string(n);
        // Works out the remainder on its own, over the same carteira 19 that is set on the title
        // and the number filled to eleven positions. The last argument asks for the remainder
        // instead of the digit.
        int r = std::stoi(DigitoMod11("19" + AjustarCampo(t.NossoNumero, 11), 7, true));
        if (r == 0) {
            EXPECT_EQ(t.CalcularDigitoNossoNumero(), "0");
            viuZero = true;
        } else if (r == 1) {
            EXPECT_EQ(t.CalcularDigitoNossoNumero(), "P");
            viuP = true;
        }
    }
    EXPECT_TRUE(viuZero && viuP);
}

// A reprint years later must give the same code: the year comes from the title, not from the clock.
TEST(Bancos, Bradesco237Correspondente422TiraOAnoDoTitulo) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("237");
    t.Cedente.ContaBancaria.BancoCorrespondente = "422";
    t.DataProcessamento = rtl::EncodeDate(2023, 12, 30);
    // The clock is moved to a year that differs from both dates of the title, so a year taken from
    // it would show as 31. It is given back right after the code is built, since it is shared by
    // the whole program.
    rtl::SetClock([] { return rtl::EncodeDate(2031, 1, 2); });
    const std::string campo = t.CodigoBarra()->Codigo.substr(19);
    rtl::SetClock({});
    // Agency and carteira take the first six positions of the free field, so the year is at 6 and
    // 7, which is 25 and 26 in the whole code.
    EXPECT_EQ(campo.substr(6, 2), "23"); // processing date when there is no document date
    // Once there is a document date it wins over the processing date, which is still 2023.
    t.DataDocumento = rtl::EncodeDate(2024, 1, 5);
    EXPECT_EQ(t.CodigoBarra()->Codigo.substr(25, 2), "24");

    // Zero stands for a missing date. With both missing the code is refused with a message that
    // names the document date, which is why the exception is caught and read here.
    t.DataDocumento = 0;
    t.DataProcessamento = 0;
    try {
        t.CodigoBarra();
        FAIL() << "sem data o título não tem ano";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(e.Message().find("data do documento"), std::string::npos) << e.Message();
    }
}

TEST(Bancos, Sicoob756ParcelaAlinhadaADireitaComZeros) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("756");
    for (auto [parcela, esperado] : {std::pair{"1", "001"}, {"001", "001"}, {"12", "012"}, {"", "000"}}) {
        t.Parcela = parcela;
        // The parcel takes the last three of the 44 positions, so "12" becomes 012 and "001" stays
        // as it is.
        EXPECT_EQ(t.CodigoBarra()->Codigo.substr(41), esperado) << parcela;
    }
    // Four digits do not fit the three positions, and the value is refused instead of being cut.
    t.Parcela = "1000";
    EXPECT_THROW(t.CodigoBarra(), rtl::Exception);
}

TEST(Bancos, Hsbc399DataJulianoNaFormaDDDA) {
    // The number is the day of the year followed by the last digit of the year: 27 April 2012 is
    // day 31 + 29 + 31 + 27 = 118, which gives 1182.
    EXPECT_EQ(TBanco399::DataJuliano(rtl::EncodeDate(2012, 4, 27)), 1182);
    // Day 001 and year digit 5 give 0015, which as an integer is just 15. Whoever writes it into
    // four positions has to put the zeros back.
    EXPECT_EQ(TBanco399::DataJuliano(rtl::EncodeDate(2025, 1, 1)), 15);
    // The time of day, 0.75 of a day, does not change the result: day 366 of the leap year 2024
    // gives 3664.
    EXPECT_EQ(TBanco399::DataJuliano(rtl::EncodeDate(2024, 12, 31) + 0.75), 3664);
    // published by name like the other operations
    auto* metodo = rtl::GetClass("TBanco399")->Method<TDataJuliano>("DataJuliano");
    ASSERT_NE(metodo, nullptr);
    EXPECT_EQ((*metodo)(rtl::EncodeDate(2012, 4, 27)), 1182);
}

TEST(Bancos, Hsbc399RegistradaDoisImprimeSoAEspecieVazia) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("399");
    t.NossoNumero = "1234567890";
    // The field and the digit are taken before the change to 2, so the checks compare both
    // settings on the same title. Only the printed fields may differ between them.
    const std::string campoRegistrado = t.CodigoBarra()->Codigo.substr(19);
    const std::string digitoRegistrado = t.CalcularDigitoNossoNumero();
    t.CobrancaRegistrada = 2;
    EXPECT_EQ(t.CodigoBarra()->Codigo.substr(19), campoRegistrado);
    EXPECT_EQ(t.CalcularDigitoNossoNumero(), digitoRegistrado);
    auto p = Formatar(t);
    EXPECT_EQ(p.esp, "");
    EXPECT_EQ(p.ag, "in-ag");
    EXPECT_EQ(p.nn, "in-nn");
    EXPECT_EQ(p.uso, "in-uso");
}

TEST(Bancos, Hsbc399SemRegistro) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("399");
    t.CobrancaRegistrada = 0;
    t.Cedente.CodigoCedente = "7654321";
    t.NossoNumero = "123";
    // The three digits of 123 are the ones left out of the field, so its thirteen positions are
    // zeros. With no Julian date set, four zeros stand in its place before the closing 2.
    EXPECT_EQ(t.CodigoBarra()->Codigo.substr(19), "7654321" + std::string(13, '0') + "0000" + "2");
    t.DataJuliana = "11822"; // five significant digits do not fit the four positions
    EXPECT_THROW(t.CodigoBarra(), rtl::Exception);
}

TEST(Bancos, Unibanco409CampoLivreSegueOVencimento) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("409");
    t.DataVencimento = rtl::EncodeDate(2012, 4, 27);
    const std::string a = t.CodigoBarra()->Codigo;
    t.DataVencimento = rtl::EncodeDate(2012, 4, 28);
    const std::string b = t.CodigoBarra()->Codigo;
    // The date starts two positions into the free field, 19 + 2 = 21, written as year, month and
    // day with two digits each. The two titles differ in the due date only.
    EXPECT_EQ(a.substr(21, 6), "120427");
    EXPECT_EQ(b.substr(21, 6), "120428");
    auto p = Formatar(t);
    // The last character is the second digit, and the one before it has to be the slash that
    // separates it.
    EXPECT_EQ(p.nn.substr(p.nn.size() - 2, 1), "/");
}

TEST(Bancos, Rural453DigitoDoResto) {
    TTitulo t;
    t.Cedente.ContaBancaria.Banco.SetCodigo("453");
    t.NossoNumero = "0";
    t.Cedente.ContaBancaria.CodigoAgencia = "0000";
    // The agency enters the sum along with the nosso número. A sum of 0 gives the digit 0 and not
    // 10, and a sum of 1 gives 10 - 1 = 9.
    EXPECT_EQ(t.CalcularDigitoNossoNumero(), "0");  // sum 0
    t.Cedente.ContaBancaria.CodigoAgencia = "0100"; // second digit weighs 1: sum 1
    EXPECT_EQ(t.CalcularDigitoNossoNumero(), "9");
}

TEST(Bancos, Sicredi748UltimoDigitoConfereOsVinteEQuatro) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("748");
    const std::string campo = t.CodigoBarra()->Codigo.substr(19);
    // The weights run from 2 to 9 here, where 237 stops at 7. In the first 748 case of the table
    // the 24 digits add up to 346, the remainder is 5 and the last digit is 6.
    EXPECT_EQ(campo.substr(24), DigitoMod11(campo.substr(0, 24), 9));
}

TEST(Bancos, Banestes021ChaveAsbaceNoFimDoCampoLivre) {
    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("021");
    EXPECT_EQ(t.CalcularDigitoNossoNumero().size(), 2u);
    const std::string campo = t.CodigoBarra()->Codigo.substr(19);
    // The last two digits are computed over the 23 before them, so a change to any earlier part of
    // the field changes them too.
    EXPECT_EQ(campo.substr(23), DuploDigitoAsbace(campo.substr(0, 23)));
}

// A value that does not fit its width is refused instead of losing digits; leading zeros may go.
TEST(Bancos, CampoQueNaoCabeERecusado) {
    struct Caso {
        const char* banco;
        std::function<void(TTitulo&)> preparar;
    };
    // Each entry breaks one width. For instance, 341 takes eight digits of nosso número and four
    // of agency, 237 takes eleven, and 033 takes a cedente of seven significant digits.
    const Caso recusados[] = {
        {"341", [](TTitulo& t) { t.NossoNumero = "123456789"; }},
        {"237", [](TTitulo& t) { t.NossoNumero = "123456789012"; }},
        {"001",
         [](TTitulo& t) {
             t.Cedente.CodigoConvenio = "123456";
             t.NossoNumero = "123456789012";
         }},
        {"033", [](TTitulo& t) { t.Cedente.CodigoCedente = "123456789"; }},
        {"104", [](TTitulo& t) { t.Cedente.CodigoCedente = "1234567"; }},
        {"341", [](TTitulo& t) { t.Cedente.ContaBancaria.CodigoAgencia = "12345"; }},
        {"745", [](TTitulo& t) { t.NossoNumero = "12345678901"; }}, // prints ten positions
    };
    for (const auto& caso : recusados) {
        TTitulo t;
        TituloBase(t);
        t.Cedente.ContaBancaria.Banco.SetCodigo(caso.banco);
        caso.preparar(t);
        Impresso p;
        // Both steps are in one block because the refusal may come from the code or from the
        // printed fields. The check accepts an exception of any type.
        EXPECT_ANY_THROW({
            t.CodigoBarra();
            FormatarBoletoDoBanco(t, p.ag, p.nn, p.cart, p.esp, p.uso);
        }) << caso.banco;
    }

    TTitulo t;
    TituloBase(t);
    t.Cedente.ContaBancaria.Banco.SetCodigo("341");
    // Thirteen characters but only eight significant digits: the five leading zeros are dropped
    // and the value fits. It is read at 22, after the 19 leading positions and three of carteira.
    t.NossoNumero = "0000012345678";
    EXPECT_EQ(t.CodigoBarra()->Codigo.substr(22, 8), "12345678");
    // Eight characters fit the width, so it is the letter that is refused, and with the conversion
    // error.
    t.NossoNumero = "1234567A";
    EXPECT_THROW(t.CalcularDigitoNossoNumero(), rtl::EConvertError);
}
