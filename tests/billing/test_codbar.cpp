// The 44-digit bar code, the digitable line and the Interleaved 2 of 5 bars, with the public vectors and the
// invariants over many generated titles of every bank.
#include "billing/BillingInit.h"
#include "billing/Cobranca.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace billing;

namespace {

// GoogleTest calls SetUp once before the first test, so Initialize has run before any title asks
// for its bank's rules.
struct Ambiente : ::testing::Environment {
    void SetUp() override { Initialize(); }
};
// The initialiser runs before main starts the tests, which is all the variable is for. GoogleTest
// owns the object from here on and deletes it, so it must not be freed or placed on the stack.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// The worked example of the bar-code standard, as a title of bank 001 with a six-digit convênio.
void TituloExemplo(TTitulo& t) {
    t.Cedente.ContaBancaria.Banco.SetCodigo("001");
    t.Cedente.ContaBancaria.CodigoAgencia = "1606";
    t.Cedente.CodigoCedente = "06809350";
    t.Cedente.CodigoConvenio = "123456";
    t.NossoNumero = "05009401448";
    t.Carteira = "31";
    t.DataVencimento = rtl::EncodeDate(2007, 12, 31);
    t.ValorDocumento = Currency(1.00);
}

// Returns the message of the rtl::Exception that f raises. A fixed text stands for a call that
// raised nothing, so the comparison with the expected message fails readably; an exception of
// another type passes through and fails the test.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(nada levantado)";
}

// Reads an I2of5 element text back into digits; empty when it is not a well-formed pattern.
std::string DecodificarI25(const std::string& padrao) {
    // Each key is one digit's five elements, "1" for wide and "0" for narrow, with exactly two
    // wide ones; any other group is missing from the map and makes the reading fail.
    static const std::map<std::string, char> digitos = {{"00110", '0'}, {"10001", '1'}, {"01001", '2'}, {"11000", '3'},
                                                        {"00101", '4'}, {"10100", '5'}, {"01100", '6'}, {"00011", '7'},
                                                        {"10010", '8'}, {"01010", '9'}};
    // Four start elements and three stop elements are the least a pattern can hold. "0000100"
    // passes this check but has no digits between them, so it also reads back as empty.
    if (padrao.size() < 7 || padrao.substr(0, 4) != "0000" || padrao.substr(padrao.size() - 3) != "100") return {};
    const std::string meio = padrao.substr(4, padrao.size() - 7);
    if (meio.size() % 10 != 0) return {};
    std::string out;
    for (size_t i = 0; i < meio.size(); i += 10) {
        std::string barras, espacos;
        // Two digits share ten elements: the first is in the bars at even offsets, the second in
        // the spaces at odd ones. "0000111100" splits into "00110" and "00110", which reads as
        // "00".
        for (size_t k = 0; k < 10; k += 2) {
            barras += meio[i + k];
            espacos += meio[i + k + 1];
        }
        auto a = digitos.find(barras), b = digitos.find(espacos);
        if (a == digitos.end() || b == digitos.end()) return {};
        out += a->second;
        out += b->second;
    }
    return out;
}

// Element widths read off the first row of the picture, as a scanner would: "0" for 1 pixel, "1" for 3.
std::string LerImagem(const TMonoBitmap& img) {
    std::string out;
    int x = 0;
    // The pattern opens with a bar, and colours then alternate, so the position in the result
    // tells a bar from a space.
    bool esperaPreto = true;
    while (x < img.Width()) {
        int largura = 0;
        while (x < img.Width() && img.Pixel(x, 0) == esperaPreto) {
            ++largura;
            ++x;
        }
        // A run of zero pixels, as when the first pixel is white, leaves x where it was; returning
        // here also keeps the outer loop from spinning forever.
        if (largura != 1 && largura != 3) return "largura " + std::to_string(largura);
        out += largura == 3 ? '1' : '0';
        esperaPreto = !esperaPreto;
    }
    return out;
}

} // namespace

// The expected code splits into bank 001, currency 9, general digit 3, factor 3737, value
// 0000000100 and a 25-digit free field. That field is the nosso número 05009401448, agency 1606,
// cedente 06809350 and carteira 31 in a row.
TEST(CodigoBarras, ExemploPublicoDoPadrao) {
    TTitulo t;
    TituloExemplo(t);
    auto cb = t.CodigoBarra();
    EXPECT_EQ(cb->Codigo, "00193373700000001000500940144816060680935031");
    EXPECT_EQ(cb->LinhaDigitavel(), "00190.50095 40144.816069 06809.350314 3 37370000000100");

    // The digitable line depends on Codigo alone, so an object built without a title must give the
    // same text.
    TCobCodBar avulso;
    avulso.Codigo = "00193373700000001000500940144816060680935031";
    EXPECT_EQ(avulso.LinhaDigitavel(), "00190.50095 40144.816069 06809.350314 3 37370000000100");
}

TEST(CodigoBarras, FatorDeVencimentoNasPosicoes6a9) {
    TTitulo t;
    TituloExemplo(t);
    // The factor runs from 1000 to 9999 and then starts again at 1000, so 3 July 2000 and 22
    // February 2025 share a factor 9000 days apart.
    const std::pair<rtl::TDateTime, const char*> casos[] = {
        {rtl::EncodeDate(2025, 2, 22), "1000"},
        {rtl::EncodeDate(2025, 2, 21), "9999"},
        {rtl::EncodeDate(2000, 7, 3), "1000"},
        {rtl::EncodeDate(2025, 2, 22) + 8999, "9999"}, // last day of the new cycle
        {0, "0000"},                                   // no due date
    };
    for (auto [data, fator] : casos) {
        t.DataVencimento = data;
        auto cb = t.CodigoBarra();
        EXPECT_EQ(cb->Codigo.substr(5, 4), fator) << rtl::DateToStr(data);
    }
}

TEST(CodigoBarras, VencimentoForaDoCicloERecusado) {
    TTitulo t;
    TituloExemplo(t);
    // Factor 1000 falls on 3 July 2000, which puts factor 0 on 7 October 1997; this date is one
    // day earlier.
    t.DataVencimento = rtl::EncodeDate(1997, 10, 6);
    EXPECT_EQ(Mensagem([&] { t.CodigoBarra(); }),
              "A data de vencimento 06/10/1997 está fora do ciclo do fator de vencimento");
    // Day 9000 of the new cycle would need factor 10000, which no longer fits in four digits.
    t.DataVencimento = rtl::EncodeDate(2025, 2, 22) + 9000;
    EXPECT_THROW(t.CodigoBarra(), rtl::Exception);
}

TEST(CodigoBarras, ValorEmCentavosNasPosicoes10a19) {
    TTitulo t;
    TituloExemplo(t);
    // The field holds cents padded to ten digits. 99999999.99 fills it completely, and half a cent
    // rounds up to 1.
    const std::pair<double, const char*> casos[] = {
        {123.45, "0000012345"}, {0, "0000000000"}, {99999999.99, "9999999999"}, {0.005, "0000000001"}};
    for (auto [valor, campo] : casos) {
        t.ValorDocumento = Currency(valor);
        EXPECT_EQ(t.CodigoBarra()->Codigo.substr(9, 10), campo) << valor;
    }
    // 100000000.00 is 10000000000 cents, eleven digits. 99999999.995 reaches the same amount only
    // after rounding, so the limit has to be checked on the rounded cents.
    for (double valor : {100000000.00, 99999999.995, -0.01}) {
        t.ValorDocumento = Currency(valor);
        EXPECT_NE(Mensagem([&] { t.CodigoBarra(); }).find("não cabe no código de barras"), std::string::npos) << valor;
    }
}

TEST(CodigoBarras, DigitoGeralNuncaEZero) {
    TTitulo t;
    TituloExemplo(t);
    std::map<int, int> vistos;
    for (int n = 0; n < 400; ++n) {
        t.NossoNumero = std::to_string(n);
        const std::string codigo = t.CodigoBarra()->Codigo;
        // The general digit is left out of its own calculation, hence the 43 digits around index
        // 4. With true as the last argument the result is taken as the remainder: 0 and 1 would
        // give 11 and 10, and 10 gives 1, so all three must end as '1'.
        const int r = std::stoi(DigitoMod11(codigo.substr(0, 4) + codigo.substr(5), 9, true));
        if (r == 0 || r == 1 || r == 10) {
            EXPECT_EQ(codigo[4], '1') << codigo;
            ++vistos[r];
        }
    }
    // Without this check the test could pass without having met one of the three remainders.
    EXPECT_EQ(vistos.size(), 3u);
}

// CodigoBarra also writes to the title: for bank 021 it leaves the 25-digit free field in
// ChaveASBACE, and for another bank it must clear the key left by the earlier call.
TEST(CodigoBarras, ChaveAsbaceSoParaOBanco021) {
    TTitulo t;
    t.Cedente.ContaBancaria.Banco.SetCodigo("21");
    t.NossoNumero = "12345678";
    t.Cedente.ContaBancaria.NumeroConta = "1234567890";
    auto cb = t.CodigoBarra();
    EXPECT_EQ(t.ChaveASBACE, cb->Codigo.substr(19));
    t.Cedente.ContaBancaria.Banco.SetCodigo("341");
    t.Cedente.ContaBancaria.NumeroConta = "12345";
    t.CodigoBarra();
    EXPECT_EQ(t.ChaveASBACE, "");
}

TEST(CodigoBarras, PadraoEImagemDasBarras) {
    TCobCodBar cb;
    EXPECT_EQ(cb.CodificarI25(), "0000100");
    // Start and stop alone take 4 narrow elements, then one wide and two narrow: 4 + 3 + 2 = 9
    // pixels.
    EXPECT_EQ(cb.Imagem()->Width(), 9);
    cb.Codigo = "00";
    EXPECT_EQ(cb.CodificarI25(), "0000"
                                 "0000111100"
                                 "100");
    cb.Codigo = "123"; // an odd count gets a leading zero
    EXPECT_EQ(DecodificarI25(cb.CodificarI25()), "0123");

    cb.Codigo = "00193373700000001000500940144816060680935031";
    const std::string padrao = cb.CodificarI25();
    // 4 start elements, 5 for each of the 44 digits and 3 for the stop make 227. In pixels a digit
    // takes 2 x 3 + 3 x 1 = 9, so the width is 4 + 396 + 5 = 405.
    EXPECT_EQ(padrao.size(), 227u);
    auto img = cb.Imagem();
    EXPECT_EQ(img->Width(), 405);
    EXPECT_EQ(img->Height(), 50);
    EXPECT_TRUE(img->Pixel(0, 0));
    EXPECT_FALSE(img->Pixel(1, 49));
    EXPECT_EQ(LerImagem(*img), padrao);
    for (int x = 0; x < img->Width(); ++x)
        ASSERT_EQ(img->Pixel(x, 0), img->Pixel(x, 49)) << x;

    cb.Codigo = "0019337370000000100050094014481606068093503A";
    EXPECT_EQ(cb.CodificarI25(), "Erro");
    img = cb.Imagem();
    EXPECT_EQ(img->Width(), 0);
    EXPECT_EQ(img->Texto, "Erro");
}

namespace {

// The length is drawn from 0 to maximo inclusive, so empty fields are part of the generated cases,
// and so are leading zeros.
std::string Digitos(std::mt19937& rng, int maximo) {
    std::uniform_int_distribution<int> tamanho(0, maximo), digito(0, 9);
    std::string s;
    for (int n = tamanho(rng); n > 0; --n)
        s += static_cast<char>('0' + digito(rng));
    return s;
}

// A title of the bank with random fields that fit every width its rules use.
void TituloAleatorio(TTitulo& t, const char* banco, std::mt19937& rng) {
    auto& c = t.Cedente.ContaBancaria;
    c.Banco.SetCodigo(banco);
    c.CodigoAgencia = Digitos(rng, 3);
    c.DigitoAgencia = Digitos(rng, 1);
    c.NumeroConta = Digitos(rng, 5);
    c.DigitoConta = Digitos(rng, 1);
    c.PostoAgencia = Digitos(rng, 2);
    c.CodigoAgenciaCorrespondente = Digitos(rng, 2);
    c.TipoContrato = Digitos(rng, 2);
    c.NumeroContrato = Digitos(rng, 7);
    c.DigitoContrato = Digitos(rng, 1);
    const char* correspondentes[] = {"", "320", "422", "707", "229", "637"};
    // The divisor must match the number of entries in the array above.
    c.BancoCorrespondente = correspondentes[rng() % 6];
    t.Cedente.CodigoCedente = Digitos(rng, 5);
    t.Cedente.DigitoCodigoCedente = Digitos(rng, 1);
    t.Cedente.CodigoConvenio = rng() % 2 ? Digitos(rng, 6) : Digitos(rng, 7);
    t.Cedente.CodigoEmpresaBanco = Digitos(rng, 8);
    t.Cedente.Cedente7posicoes = rng() % 2;
    t.NossoNumero = Digitos(rng, 6);
    t.Carteira = Digitos(rng, 1);
    t.Parcela = Digitos(rng, 3);
    t.DataJuliana = Digitos(rng, 4);
    t.CobrancaRegistrada = static_cast<int>(rng() % 3);
    t.DataDocumento = rtl::EncodeDate(2000, 1, 1) + rng() % 9000;
    // The 16000 possible days run past the factor's restart after 9000 days but stay short of the
    // 18000 that both cycles cover.
    t.DataVencimento = rtl::EncodeDate(2000, 7, 3) + rng() % 16000;
    // Units are ten-thousandths, so cents are multiplied by 100. The generator yields 32 bits,
    // which keeps the cents at 4294967295 or less, within ten digits; a wider generator would
    // produce values that the bar code refuses.
    t.ValorDocumento = Currency::FromUnits(static_cast<int64_t>(rng() % 1000000000000ULL) * 100);
}

} // namespace

TEST(CodigoBarras, InvariantesEmTitulosGeradosDeTodosOsBancos) {
    const char* bancos[] = {"707", "237", "001", "004", "275", "356", "033", "341", "453", "422",
                            "399", "479", "409", "347", "653", "745", "748", "756", "104", "246",
                            "212", "643", "224", "021", "604", "329", "457", "094"};
    // The fixed seed makes a failing title come back on the next run. Adding or reordering draws
    // in TituloAleatorio changes every title after that point.
    std::mt19937 rng(20251212);
    for (const char* banco : bancos) {
        for (int i = 0; i < 150; ++i) {
            TTitulo t;
            TituloAleatorio(t, banco, rng);
            SCOPED_TRACE(std::string(banco) + " nosso número " + t.NossoNumero);
            auto cb = t.CodigoBarra();
            const std::string& codigo = cb->Codigo;
            // The cuts below rely on this length, so the test stops here instead of continuing
            // with a short code.
            ASSERT_EQ(codigo.size(), 44u);
            ASSERT_TRUE(rtl::IsDigits(codigo));
            EXPECT_EQ(codigo.substr(0, 3), banco);
            EXPECT_EQ(codigo[3], '9');
            // the general digit recomputes
            std::string dv = DigitoMod11(codigo.substr(0, 4) + codigo.substr(5), 9);
            EXPECT_EQ(std::string(1, codigo[4]), dv == "0" ? "1" : dv);
            // the line holds its group digits and converts back to the code
            const std::string linha = cb->LinhaDigitavel();
            // 47 digits, three dots and four spaces make 54 characters; the substr calls below
            // step over the separators.
            ASSERT_EQ(linha.size(), 54u);
            std::string g1 = linha.substr(0, 5) + linha.substr(6, 5);
            std::string g2 = linha.substr(12, 5) + linha.substr(18, 6);
            std::string g3 = linha.substr(25, 5) + linha.substr(31, 6);
            EXPECT_EQ(g1.substr(9), DigitoMod10(g1.substr(0, 9)));
            EXPECT_EQ(g2.substr(10), DigitoMod10(g2.substr(0, 10)));
            EXPECT_EQ(g3.substr(10), DigitoMod10(g3.substr(0, 10)));
            // The line moves the free field ahead of the general digit, factor and value. Putting
            // back bank and currency, digit at 38, factor and value from 40, then 5 + 10 + 10
            // free-field digits restores the 44.
            EXPECT_EQ(g1.substr(0, 4) + linha.substr(38, 1) + linha.substr(40, 14) + g1.substr(4, 5) +
                          g2.substr(0, 10) + g3.substr(0, 10),
                      codigo);
            // the bars read back to the same digits
            EXPECT_EQ(DecodificarI25(cb->CodificarI25()), codigo);
            // and the digit is the bank's, stable across reads
            EXPECT_EQ(t.CalcularDigitoNossoNumero(), t.DigitoNossoNumero());
        }
    }
}
