// Check digits, field formatting, masks and the due-date factor.
#include "billing/Cobranca.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace billing;

TEST(Digitos, Modulo10) {
    const std::pair<const char*, const char*> casos[] = {{"0019373700", "4"}, {"", "0"},          {"0", "0"},
                                                         {"5", "9"},          {"001905009", "5"}, {"4014481606", "9"}};
    for (auto [texto, digito] : casos)
        EXPECT_EQ(DigitoMod10(texto), digito) << texto;
}

TEST(Digitos, Modulo11ESuasVariantes) {
    EXPECT_EQ(DigitoMod11("237", 9), "2");
    EXPECT_EQ(DigitoMod11("237", 9, true), "9");
    EXPECT_EQ(DigitoMod11("1900000000002", 7, true), "3"); // weighted sum 69
    EXPECT_EQ(DigitoMod11("", 9), "0");
    EXPECT_EQ(DigitoMod11Base9("237"), "2");
    // remainder 0: the plain digit is 0, the zero-one digit 1; remainder 1 gives 0 in both
    EXPECT_EQ(DigitoMod11("0", 9), "0");
    EXPECT_EQ(DigitoMod11ZeroUm("0", 9), "1");
    EXPECT_EQ(DigitoMod11("6", 9), "0");
    EXPECT_EQ(DigitoMod11ZeroUm("6", 9), "0");
    EXPECT_EQ(DigitoMod11ZeroUm("237", 9), "2");
    EXPECT_EQ(DigitoMod11ZeroUm("5", 9, true), "10");
    // the bank-code digits printed on real slips
    const std::pair<const char*, const char*> bancos[] = {{"001", "9"}, {"004", "3"}, {"021", "3"}, {"033", "7"},
                                                          {"104", "0"}, {"237", "2"}, {"341", "7"}, {"399", "9"},
                                                          {"422", "7"}, {"707", "2"}, {"756", "0"}};
    for (auto [codigo, digito] : bancos)
        EXPECT_EQ(DigitoMod11(codigo, 9), digito) << codigo;
}

TEST(Digitos, Pesos1973) {
    EXPECT_EQ(DigitoPesos1973("000000000000000000001"), "3");
    EXPECT_EQ(DigitoPesos1973("010000000000000000000"), "1");
    EXPECT_EQ(DigitoPesos1973("999999999999999999999"), "0");
    EXPECT_THROW(DigitoPesos1973("0000000000000000000000"), rtl::Exception);
}

// The first digit of the key goes up (9 wraps to 0) whenever the weight-7 remainder would be 1.
TEST(Digitos, DuploDigitoAsbace) {
    int ajustados = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string t = AjustarCampo(std::to_string(i * 7919), 23);
        const std::string chave = DuploDigitoAsbace(t);
        ASSERT_EQ(chave.size(), 2u);
        const int d1 = DigitoAsbaceMod10(t);
        const int d1Final = chave[0] - '0';
        EXPECT_NE(DigitoMod11(t + chave.substr(0, 1), 7, true), "1");
        if (d1Final != d1) {
            EXPECT_EQ(d1Final, (d1 + 1) % 10) << t;
            EXPECT_EQ(DigitoMod11(t + std::to_string(d1), 7, true), "1") << t;
            ++ajustados;
        }
    }
    EXPECT_GT(ajustados, 0);
}

TEST(Digitos, CaractereQueNaoEDigitoLevantaErroDeConversao) {
    EXPECT_THROW(DigitoMod10("12A4"), rtl::EConvertError);
    EXPECT_THROW(DigitoMod11("12 4", 9), rtl::EConvertError);
    EXPECT_THROW(DigitoAsbaceMod10("x"), rtl::EConvertError);
}

TEST(Campos, AjustarCampo) {
    struct Caso {
        const char* texto;
        int largura;
        bool esquerda;
        char preenchimento;
        const char* esperado;
    };
    const Caso casos[] = {
        {"São João", 10, true, ' ', "SAO JOAO  "},
        {"12345", 3, false, '0', "345"},
        {"7", 4, false, '0', "0007"},
        {"", 3, false, '0', "000"},
        {"abc", 5, true, '0', "ABC00"},
        {"nº 1", 4, false, '0', "N  1"},     // ordinal indicator becomes a blank
        {"1ª?", 3, false, '0', "1  "},       // so do ª and ?
        {"ÅÆçÑü", 5, true, ' ', "  CNU"},    // letters without a plain form become blanks
        {"\t12\r\n", 4, false, '0', "0012"}, // trimmed of control characters
        {"A\tB", 3, true, ' ', "A B"},       // inner control character becomes a blank
        {"1", 3, false, 'x', "XX1"},         // lower-case fill comes out upper-cased
        {"1", 3, false, '*', "  1"},         // a fill that is not a letter or digit is a blank
        {"coração", 4, true, ' ', "CORA"},   // cut on the right when kept on the left
        {"Ace\xCC\x81m", 5, true, ' ', "ACEM "},                  // accent stored apart from its letter
        {"Conceic\xCC\xA7" "a\xCC\x83o", 9, true, ' ', "CONCEICAO"},
        {"q\xCC\x81r", 3, true, ' ', "QR "},                      // a mark no letter takes is dropped
        {"Jo\xE3o", 4, true, ' ', "JO O"},                         // not UTF-8: a blank, never a letter
        {"12", 0, false, '0', ""},
        {"12", -1, false, '0', ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(AjustarCampo(c.texto, c.largura, c.esquerda, c.preenchimento), c.esperado) << c.texto;
}

TEST(Campos, AjustarNumeroSoCortaZerosAEsquerda) {
    EXPECT_EQ(AjustarNumero("00012345", 5, "nosso número"), "12345");
    EXPECT_EQ(AjustarNumero("42", 5, "nosso número"), "00042");
    const std::tuple<const char*, int, const char*> recusados[] = {
        {"112345", 5, "O campo nosso número (\"112345\") não cabe em 5 posições"},
        {"12", 1, "O campo nosso número (\"12\") não cabe em 1 posição"},
    };
    for (const auto& [valor, largura, mensagem] : recusados) {
        try {
            AjustarNumero(valor, largura, "nosso número");
            ADD_FAILURE() << valor;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), mensagem);
        }
    }
}

TEST(Campos, SemZerosEsquerda) {
    const std::pair<const char*, const char*> casos[] = {{"000123", "123"}, {"0000", ""},    {"", ""},
                                                         {"00-5", "-5"},    {" 0A12", "12"}, {"100", "100"}};
    for (auto [texto, esperado] : casos)
        EXPECT_EQ(SemZerosEsquerda(texto), esperado) << texto;
}

TEST(Campos, AplicarMascaraDeCpfCnpjECep) {
    EXPECT_EQ(AplicarMascara("!000\\.000\\.000\\-00;0; ", "12345678901"), "123.456.789-01");
    EXPECT_EQ(AplicarMascara("!00\\.000\\.000\\/0000\\-00;0; ", "12345678000199"), "12.345.678/0001-99");
    EXPECT_EQ(AplicarMascara("00000-000;0; ", "29100000"), "29100-000");
    EXPECT_EQ(AplicarMascara("!###\\.###\\.###\\.###\\-##;0; ", "12345678901234"), "123.456.789.012-34");
    EXPECT_EQ(AplicarMascara("#####\\-##;0; ", "2910000"), "29100-00");
    // a reversed mask fills from the right: short values get leading blanks, long ones lose their first characters
    EXPECT_EQ(AplicarMascara("!000\\.000\\.000\\-00;0; ", "191"), "   .   .  1-91");
    EXPECT_EQ(AplicarMascara("!000\\.000\\.000\\-00;0; ", "9912345678901"), "123.456.789-01");
    EXPECT_EQ(AplicarMascara("00000-000;0; ", "291"), "291  -   ");
}

TEST(Campos, FatorDeVencimento) {
    struct Caso {
        rtl::TDateTime data;
        const char* fator;
    };
    const Caso casos[] = {
        {rtl::EncodeDate(2000, 7, 3), "1000"},
        {rtl::EncodeDate(2000, 7, 4), "1001"},
        {rtl::EncodeDate(2012, 4, 27), "5316"},
        {rtl::EncodeDate(2025, 2, 20), "9998"},
        {rtl::EncodeDate(2025, 2, 21), "9999"},
        {rtl::EncodeDate(2025, 2, 22), "1000"},
        {rtl::EncodeDateTime(2025, 2, 22, 12, 0, 0), "1000"},
        {rtl::EncodeDate(2025, 2, 23), "1001"},
        {rtl::EncodeDate(1997, 10, 7), "0"},
        {rtl::EncodeDate(1997, 10, 6), "-1"},
        {0, "-35710"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FatorVencimentoBoleto(c.data), c.fator) << rtl::DateToStr(c.data);
}
