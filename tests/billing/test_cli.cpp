// The boleto command: options in, printed fields, bar code and digitable line out; bad input gets the library's
// message and a non-zero status.
#include "BoletoComando.h"

#include "billing/BoletoCli.h"
#include "billing/Cobranca.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using boleto_teste::Rodar;
using boleto_teste::Saida;

} // namespace

// Takes one title both ways: first built from its separate options, then from its finished bar
// code alone. Both runs must give the same digitable line.
TEST(ComandoBoleto, ExemploPublicoDoPadrao) {
    auto s = Rodar({"--banco",        "001",         "--agencia",        "1606", "--digito-agencia", "3",
                    "--cedente",      "06809350",    "--digito-cedente", "0",    "--convenio",       "123456",
                    "--nosso-numero", "05009401448", "--carteira",       "31",   "--vencimento",     "31/12/2007",
                    "--valor",        "1,00"});
    ASSERT_EQ(s.status, 0) << s.err;
    // The 44 digits read as bank 001, currency 9, check digit 3, due-date factor 3737, value
    // 0000000100 in cents, then 25 digits of the bank's own: nosso número 05009401448, agency
    // 1606, beneficiary 06809350 and carteira 31.
    EXPECT_EQ(s.Campo("Código de barras"), "00193373700000001000500940144816060680935031");
    // The line reorders the same digits. Its first field is 0019 plus 05009, the start of the
    // bank's own part, closed by the modulo 10 digit 5. The next two fields take ten digits each
    // with their own digit, then come the bar code's check digit 3 and the factor with the value.
    EXPECT_EQ(s.Campo("Linha digitável"), "00190.50095 40144.816069 06809.350314 3 37370000000100");
    EXPECT_EQ(s.Campo("Banco"), "001-9 Banco do Brasil SA");

    // Also covers the --option=value spelling. No bank, agency or value is needed here, since the
    // line is derived from the 44 digits; they must carry a correct check digit or the command
    // refuses them.
    s = Rodar({"--codigo-barras=00193373700000001000500940144816060680935031"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.Campo("Linha digitável"), "00190.50095 40144.816069 06809.350314 3 37370000000100");
}

TEST(ComandoBoleto, CamposImpressosDoBanco) {
    // Mixes other accepted spellings: an ISO date and a value with a thousands point. The account
    // digit 7 is the modulo 10 of agency and account: 005712345 sums to 23, and 30 - 23 = 7.
    auto s = Rodar({"--banco=341", "--agencia=0057", "--conta=12345", "--carteira=110", "--nosso-numero=12345678",
                    "--cedente=12345", "--digito-cedente=7", "--valor=1.234,56", "--vencimento=2012-04-27"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.Campo("Banco"), "341-7 Banco Itaú S.A.");
    EXPECT_EQ(s.Campo("Agência/Código"), "0057/12345-7");
    // The label ends in a blank because "Nosso número/DV" begins with the same words. The digit 8
    // matches the modulo 10 of agency, account, carteira and number run together (005712345, 110,
    // 12345678): the sum is 72, and 80 - 72 = 8.
    EXPECT_EQ(s.Campo("Nosso número "), "110/12345678-8");
    EXPECT_EQ(s.Campo("Nosso número/DV"), "12345678-8");
    EXPECT_EQ(s.Campo("Espécie"), "DM");
    // Index 5 skips bank, currency and check digit. The 14 characters are the factor 5316 for
    // 27/04/2012 and 1.234,56 as ten digits of cents.
    EXPECT_EQ(s.Campo("Código de barras").substr(5, 14), "53160000123456");

    // banks that read the account and print it as the beneficiary's code print the account's digit beside it
    for (const char* banco : {"237", "329", "457"}) {
        // Neither --cedente nor --digito-cedente is given, so the printed code can only come from
        // --conta and --digito-conta. Due date and value are left out too, and the run must still
        // succeed.
        s = Rodar({"--banco", banco, "--agencia", "123", "--digito-agencia", "5", "--conta", "86420", "--digito-conta",
                   "3", "--carteira", "1", "--nosso-numero", "98765"});
        ASSERT_EQ(s.status, 0) << banco << ": " << s.err;
        // The slip shows the account filled to seven positions, 86420 as 0086420, with the digit 3
        // from --digito-conta after the dash.
        EXPECT_TRUE(s.Campo("Agência/Código").ends_with("/0086420-3")) << banco << ": " << s.Campo("Agência/Código");
    }
}

// Every bank takes the beneficiary's account from one option: the command names it when it is missing, and the
// slip then prints the very account its bar code pays.
TEST(ComandoBoleto, UmTituloDeCadaBancoImprimeAContaQueOCodigoPaga) {
    // Each bank here is run once with every option in contas. A bank added to this list must print
    // 86420 and carry it in its bar code, or have an entry in particulares.
    const char* bancos[] = {"707", "237", "001", "004", "275", "356", "033", "341", "453", "422",
                            "399", "479", "409", "347", "653", "745", "748", "756", "104", "246",
                            "212", "643", "224", "021", "604", "329", "457", "094"};
    // The candidate options for the beneficiary's account. A run passes just one of them, so an
    // accepted run shows which option the bank reads.
    const std::vector<std::string> contas = {"conta", "cedente", "convenio", "codigo-empresa", "numero-contrato"};
    // Banks whose bar code carries more than the account, or something else: what they read besides, what the
    // bar code then carries of the beneficiary and how the slip prints it.
    struct Particular {
        // Options added after the common ones, so they also replace a common option of the same
        // name.
        std::vector<std::string> args;
        // Digits that must appear in the bank's own part of the bar code, in place of the bare
        // account.
        const char* noCodigo;
        // Text that must appear in the printed Agência/Código field, in place of the bare account.
        const char* impresso;
    };
    // For 409 the code holds agency 0123 and its digit 4, while the account is only printed. For
    // 453, 012301008642030098765 is agency 0123, contract type 01, contract 0086420, digit 3 and
    // nosso número 0098765.
    const std::map<std::string, Particular> particulares = {
        {"409", {{"--digito-agencia", "4"}, "01234", " 123-4/086420-3"}}, // the agency alone
        {"453", {{"--tipo-contrato", "01", "--digito-contrato", "3"}, "012301008642030098765", "0123 01.0086420-3"}},
    };
    // The loop variable is a std::string so that the comparisons with "341" and "748" below
    // compare text. With const char* they would compare addresses.
    for (const std::string banco : bancos) {
        const auto particular = particulares.find(banco);
        // Counts the account options this bank accepts; the check after the inner loop depends on
        // it.
        int aceitos = 0;
        for (const auto& opcao : contas) {
            std::vector<std::string> args = {
                "--banco",    banco, "--agencia",        "123",        "--nosso-numero", "98765",
                "--carteira", "1",   "--vencimento",     "10/03/2026", "--valor",        "250,75",
                "--posto",    "02",  "--data-documento", "01/03/2026", "--data-juliana", "0695",
                "--parcela",  "1",   "--" + opcao,       "86420"};
            // the digits printed beside the agency and the account (341 works its digit out)
            if (banco != "341")
                args.insert(args.end(), {"--digito-agencia", "5", "--digito-conta", "3", "--digito-cedente", "3"});
            // Must come after the common digits: 409 brings --digito-agencia 4 and the later value
            // wins over the 5 above. In the other order its bar code would not hold 01234.
            if (particular != particulares.end())
                args.insert(args.end(), particular->second.args.begin(), particular->second.args.end());
            auto s = Rodar(args);
            if (s.status != 0) {
                // refused with the option the bank reads named
                EXPECT_NE(s.err.find("Informe"), std::string::npos) << banco << " " << opcao << ": " << s.err;
                // The refusal must also name the bank, which ties it to what this bank reads and
                // not to a general complaint about the command line.
                EXPECT_NE(s.err.find("o banco " + banco), std::string::npos) << banco << " " << opcao << ": " << s.err;
                continue;
            }
            ++aceitos;
            const std::string codigo = s.Campo("Código de barras");
            // An assertion that stops the test, because the substr calls below need a full code:
            // substr throws when its start lies past the end of the string.
            ASSERT_EQ(codigo.size(), 44u) << banco;
            EXPECT_EQ(codigo.substr(0, 3), banco);
            // The factor restarted at 1000 on 22/02/2025. From there to 22/02/2026 are 365 days
            // and to 10/03/2026 another 16, so 1000 + 381 = 1381. The value 250,75 is 25075 cents,
            // filled to ten digits.
            EXPECT_EQ(codigo.substr(5, 14), "1381"
                                            "0000025075")
                << banco; // 10/03/2026 is factor 1381
            // Position 5 is the check digit itself, so it is left out and the other 43 digits are
            // weighted 2 to 9 from the right.
            std::string dv = billing::DigitoMod11(codigo.substr(0, 4) + codigo.substr(5), 9);
            // DigitoMod11 returns 0 for remainders 0 and 1, but a bar code carries 1 in those
            // cases, hence the replacement.
            EXPECT_EQ(codigo.substr(4, 1), dv == "0" ? "1" : dv) << banco;
            // Derives the line again from the printed bar code, so the two printed fields are
            // shown to belong to the same title. Literal lines are compared in
            // CodigoELinhaConferidosPorBanco.
            billing::TCobCodBar cb;
            cb.Codigo = codigo;
            EXPECT_EQ(s.Campo("Linha digitável"), cb.LinhaDigitavel()) << banco;
            // Guards the iterator: particular may be dereferenced only when the bank has an entry
            // of its own.
            const bool proprio = particular != particulares.end();
            EXPECT_NE(s.Campo("Agência/Código").find(proprio ? particular->second.impresso : "86420"),
                      std::string::npos)
                << banco << " " << opcao << ": " << s.Campo("Agência/Código");
            // Index 19 is where the bank's own 25 digits start, after 3 + 1 + 1 + 4 + 10.
            // Searching from there keeps digits of the factor or the value from counting as the
            // account.
            EXPECT_NE(codigo.substr(19).find(proprio ? particular->second.noCodigo : "86420"), std::string::npos)
                << banco << " " << opcao << ": " << codigo;
        }
        // Without this count a bank that refused all five options would pass, since each refusal
        // skips the checks above. More than one acceptance would mean that the account can come
        // from several options.
        EXPECT_EQ(aceitos, banco == "748" ? 2 : 1) << banco; // 748 reads the account when there is no code
    }
}

// Whole bar codes and lines worked out by hand from each bank's rules, one title per variant that matters.
TEST(ComandoBoleto, CodigoELinhaConferidosPorBanco) {
    // Defaults for each case below. Date and value stay the same, so 13810000025075 follows the
    // check digit in every expected code.
    const std::vector<std::string> comuns = {"--agencia",    "1234",       "--digito-agencia", "5",
                                             "--conta",      "67890",      "--digito-conta",   "1",
                                             "--vencimento", "10/03/2026", "--valor",          "250,75"};
    struct Caso {
        // Only what the case adds to or changes from comuns; 756, for example, replaces agency
        // 1234 with 4321.
        std::vector<std::string> args;
        const char* codigo;
        const char* linha;
    };
    // The first code, for 237, ends in agency 1234, carteira 19, number 00000000002, account
    // 0067890 and a 0; its weighted sum is 568, remainder 7, check digit 11 - 7 = 4. For 104 the
    // number 14000000000000012 is split up: 000, 1, 000, 4, 000000012 after the beneficiary
    // 1234567. For 399 only the first eleven digits of the number enter the code, followed by the
    // date 1182.
    const Caso casos[] = {
        {{"--banco", "237", "--carteira", "19", "--nosso-numero", "2"},
         "23794138100000250751234190000000000200678900",
         "23791.23413 90000.000001 02006.789008 4 13810000025075"},
        {{"--banco", "001", "--cedente", "2468", "--digito-cedente", "2", "--convenio", "123456", "--nosso-numero",
          "123456", "--carteira", "18"},
         "00196138100000250750000012345612340000246818",
         "00190.00009 12345.612340 00002.468189 6 13810000025075"},
        {{"--banco", "104", "--cedente", "123456", "--digito-cedente", "7", "--nosso-numero", "14000000000000012",
          "--carteira", "RG"},
         "10496138100000250751234567000100040000000120",
         "10491.23456 67000.100049 00000.001206 6 13810000025075"},
        {{"--banco", "756", "--agencia", "4321", "--cedente", "000123456", "--digito-cedente", "7", "--nosso-numero",
          "1234567", "--carteira", "1", "--parcela", "1"},
         "75692138100000250751432101123456712345671001",
         "75691.43212 01123.456715 23456.710013 2 13810000025075"},
        {{"--banco", "748", "--cedente", "12345", "--nosso-numero", "21123456", "--carteira", "1", "--posto", "07"},
         "74898138100000250751121123456012340712345106",
         "74891.12115 23456.012345 07123.451069 8 13810000025075"},
        {{"--banco", "399", "--registrada", "0", "--nosso-numero", "12345678901234", "--data-juliana", "1182",
          "--cedente", "7654321"},
         "39999138100000250757654321001234567890111822",
         "39997.65435 21001.234562 78901.118220 9 13810000025075"},
        {{"--banco", "341", "--agencia", "0057", "--conta", "12345", "--digito-conta", "7", "--carteira", "110",
          "--nosso-numero", "12345678"},
         "34191138100000250751101234567880057123457000",
         "34191.10121 34567.880058 71234.570001 1 13810000025075"},
    };
    for (const auto& c : casos) {
        // A fresh copy per case, so that one bank's options do not leak into the next.
        auto args = comuns;
        args.insert(args.end(), c.args.begin(), c.args.end()); // a later option wins
        auto s = Rodar(args);
        ASSERT_EQ(s.status, 0) << c.codigo << ": " << s.err;
        EXPECT_EQ(s.Campo("Código de barras"), c.codigo);
        EXPECT_EQ(s.Campo("Linha digitável"), c.linha);
    }
}

// Status 2 goes with options that are missing, unknown or badly written. Status 1 goes with values
// that were read but cannot make a slip, such as twelve digits for the eleven positions of a nosso
// número.
TEST(ComandoBoleto, EntradaRuimDaMensagemEStatusDiferenteDeZero) {
    struct Caso {
        std::vector<std::string> args;
        int status;
        const char* mensagem;
    };
    // Some limits behind the cases: 100.000.000,00 is 10000000000 cents, eleven digits where the
    // bar code has ten. 01/01/1990 lies before 07/10/1997, the day with factor 0. 99999999999 does
    // not fit a 32-bit integer. In "1.999" the point counts as a decimal one, so there are three
    // decimals, whereas 1.234,56 has a comma and its point groups thousands. Bank 41 is reported
    // with three digits, as 041.
    const Caso casos[] = {
        {{}, 2, "Informe o banco"},
        {{"--banco", "41"}, 1, "Os boletos para o banco 041 não estão disponíveis"},
        {{"--banco", "237", "--cor", "1"}, 2, "Opção desconhecida: --cor"},
        {{"--banco", "237", "--vencimento", "31/02/2024"}, 2, "Data inválida em --vencimento"},
        {{"--banco", "237", "--valor", "dez"}, 2, "Valor inválido em --valor"},
        {{"--banco", "237", "--agencia"}, 2, "Falta o valor de --agencia"},
        {{"--banco", "237", "solto"}, 2, "Argumento inesperado"},
        {{"--banco", "237", "--nosso-numero", "123456789012"}, 1, "não cabe em 11 posições"},
        {{"--banco", "237", "--nosso-numero", "12A"}, 1, "O campo nosso número (\"12A\") não é um número"},
        {{"--banco", "341", "--nosso-numero", "../1"}, 1, "O campo nosso número (\"../1\") não é um número"},
        {{"--banco", "341", "--agencia", "12 4"}, 1, "O campo código da agência (\"12 4\") não é um número"},
        {{"--banco", "756", "--nosso-numero", "1;2"}, 1, "O campo nosso número (\"1;2\") não é um número"},
        {{"--banco", "237", "--vencimento", "99999999999/01"}, 2, "Data inválida em --vencimento: \"99999999999/01\""},
        {{"--banco", "237", "--registrada", "99999999999"}, 2, "Número inválido em --registrada: \"99999999999\""},
        {{"--banco", "237", "--valor", "100.000.000,00"}, 1, "não cabe no código de barras"},
        {{"--banco", "237", "--vencimento", "01/01/1990"}, 1, "fora do ciclo"},
        {{"--codigo-barras", "123"}, 2, "44 dígitos"},
        // 399 reads its account by what --registrada says: a value that is neither would pay one account and print
        // another
        {{"--banco", "399", "--registrada", "2"}, 2, "--registrada aceita 1 (cobrança registrada) ou 0 (sem registro), não \"2\""},
        // a command line is typed text: bytes that are not UTF-8 are refused, named by their option
        {{"--banco", "237", "--pagador", "Jo\xE3o"}, 2, "--pagador não é texto UTF-8: \"Jo\\xE3o\""},
        {{"--banco", "237", "--pagador-cidade", "An\xC3"}, 2, "--pagador-cidade não é texto UTF-8: \"An\\xC3\""},
        {{"--banco", "237", "--valor", "1,999"}, 2, "Valor com mais de duas casas decimais em --valor: \"1,999\""},
        {{"--banco", "237", "--valor", "1.999"}, 2, "Valor com mais de duas casas decimais em --valor: \"1.999\""},
        {{"--banco", "999"}, 1, "Os boletos para o banco 999 não estão disponíveis: banco desconhecido em --banco"},
    };
    for (const auto& c : casos) {
        // a title with what every bank reads, before the case's own options
        std::vector<std::string> args = {"--agencia", "1234", "--conta",        "5678",
                                         "--cedente", "5678", "--nosso-numero", "1"};
        // The case without arguments must reach the command truly empty to be asked for the bank,
        // and the bar code case is run by itself. The empty() test comes first because args[0]
        // does not exist on an empty vector.
        if (c.args.empty() || c.args[0] == "--codigo-barras") args.clear();
        // Coming last, a case's own value replaces the one in the base title: --agencia "12 4"
        // takes the place of 1234.
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto s = Rodar(args);
        EXPECT_EQ(s.status, c.status) << c.mensagem << "\n" << s.err;
        EXPECT_NE(s.err.find(c.mensagem), std::string::npos) << s.err;
        // A refused title leaves standard output empty, so a caller that reads it never gets part
        // of a slip.
        EXPECT_EQ(s.out, "") << c.mensagem;
    }
    // Asking for help counts as success: the text goes to standard output with status 0, unlike
    // the refusals above.
    auto ajuda = Rodar({"--help"});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_NE(ajuda.out.find("--nosso-numero"), std::string::npos);
}

// A title without what the bank reads, a bar code whose own check digit is wrong and an option nobody knows are
// refused with what is wrong, never answered with a bar code of zeros.
TEST(ComandoBoleto, TituloIncompletoCodigoErradoEOpcaoDesconhecida) {
    struct Caso {
        // The whole command line. No base title is added here, because what is absent is the point
        // of most cases.
        std::vector<std::string> args;
        int status;
        const char* mensagem;
    };
    // The cases for 237 fix the order in which gaps are reported: agency, account, nosso número,
    // agency digit, account digit. An agency, account or nosso número made only of zeros is
    // refused, but a digit of 0 is a real value: 409 with --digito-agencia 0 goes on to ask for
    // the beneficiary. For 341 the digit is calculated: 123456789 sums to 43, and 50 - 43 = 7, so
    // a typed 0 is refused. The bar code case is the one from ExemploPublicoDoPadrao with position
    // 5 changed from 3 to 4.
    const Caso casos[] = {
        {{"--banco", "237"}, 2, "Informe a agência: --agencia"},
        {{"--banco", "237", "--agencia", "1234"}, 2, "Informe a conta: --conta (o banco 237 a lê no código de barras)"},
        {{"--banco", "237", "--agencia", "1234", "--conta", "0"}, 2, "Conta 0 inválida: --conta"},
        {{"--banco", "001", "--agencia", "1234", "--conta", "5"},
         2,
         "Informe o código do cedente: --cedente (o banco 001 o lê no código de barras)"},
        {{"--banco", "409", "--agencia", "1234", "--cedente", "5678", "--nosso-numero", "1"},
         2,
         "Informe o dígito da agência: --digito-agencia (o banco 409 o lê no código de barras)"},
        {{"--banco", "409", "--agencia", "1234", "--nosso-numero", "1", "--digito-agencia", "0"},
         2,
         "Informe o código do cedente: --cedente (o banco 409 o imprime como beneficiário)"},
        {{"--banco", "453", "--agencia", "123", "--conta", "5678", "--nosso-numero", "1"},
         2,
         "Informe o número do contrato: --numero-contrato (o banco 453 o lê no código de barras)"},
        {{"--banco", "453", "--agencia", "123", "--numero-contrato", "5678", "--tipo-contrato", "01", "--nosso-numero",
          "1"},
         2,
         "Informe o dígito do contrato: --digito-contrato (o banco 453 o lê no código de barras)"},
        {{"--banco", "453", "--agencia", "123", "--numero-contrato", "5678", "--tipo-contrato", "01",
          "--digito-contrato", "0", "--conta", "5679", "--nosso-numero", "1"},
         2,
         "O banco 453 lê o número do contrato de --numero-contrato (5678) e o imprime como beneficiário: --conta "
         "5679 é outra conta"},
        {{"--banco", "453", "--agencia", "123", "--numero-contrato", "5678", "--tipo-contrato", "01",
          "--digito-contrato", "0", "--digito-conta", "4", "--nosso-numero", "1"},
         2,
         "O banco 453 lê o dígito do contrato de --digito-contrato (0): --digito-conta 4 é outro"},
        {{"--banco", "453", "--agencia", "123", "--numero-contrato", "5678", "--tipo-contrato", "01",
          "--digito-contrato", "0", "--tipo-conta", "02", "--nosso-numero", "1"},
         2,
         "O banco 453 lê o tipo do contrato de --tipo-contrato (01): --tipo-conta 02 é outro"},
        {{"--banco", "237", "--agencia", "", "--conta", "5"}, 2, "Informe a agência: --agencia está vazia"},
        {{"--banco", "341", "--agencia", "1234", "--conta", "0", "--cedente", "5"}, 2, "Conta 0 inválida: --conta"},
        {{"--banco", "341", "--agencia", "1234", "--conta", "56789", "--cedente", "5", "--nosso-numero", "1"},
         2,
         "O banco 341 lê a conta de --conta (56789) e a imprime como beneficiário: --cedente 5 é outra conta"},
        {{"--banco", "341", "--agencia", "1234", "--conta", "56789", "--digito-cedente", "0", "--nosso-numero", "1"},
         1,
         "O dígito da agência/conta 1234/56789 informado em --digito-cedente (0) não confere: o dígito calculado é 7"},
        {{"--banco", "004", "--agencia", "1234", "--conta", "56789", "--digito-conta", "1", "--cedente", "56789",
          "--digito-cedente", "2", "--nosso-numero", "1"},
         2,
         "O banco 004 lê o dígito da conta de --digito-conta (1): --digito-cedente 2 é outro"},
        {{"--banco", "237", "--agencia", "1234", "--conta", "5678", "--digito-conta", "3", "--digito-cedente", "4",
          "--nosso-numero", "1"},
         2,
         "O banco 237 lê o dígito da conta de --digito-conta (3): --digito-cedente 4 é outro"},
        // a digit the slip prints beside the agency or the account, never a bare dash
        {{"--banco", "237", "--agencia", "1234", "--conta", "5678", "--nosso-numero", "1"},
         2,
         "Informe o dígito da agência: --digito-agencia (o banco 237 o imprime no boleto)"},
        {{"--banco", "237", "--agencia", "1234", "--digito-agencia", "5", "--conta", "5678", "--nosso-numero", "1"},
         2,
         "Informe o dígito da conta: --digito-conta (o banco 237 o imprime no boleto)"},
        {{"--banco", "001", "--agencia", "1234", "--digito-agencia", "5", "--cedente", "5678", "--nosso-numero", "1"},
         2,
         "Informe o dígito do código do cedente: --digito-cedente (o banco 001 o imprime no boleto)"},
        {{"--banco", "237", "--agencia", "1234", "--conta", "5678"}, 2, "Informe o nosso número: --nosso-numero"},
        {{"--banco", "237", "--agencia", "1234", "--conta", "5678", "--nosso-numero", "000"},
         2,
         "Nosso número 000 inválido: --nosso-numero"},
        {{"--banco", "237", "--agencia", "0000", "--conta", "5678", "--nosso-numero", "1"},
         2,
         "Agência 0000 inválida: --agencia"},
        {{"--codigo-barras", "00194373700000001000500940144816060680935031"},
         1,
         "O dígito verificador do código de barras está errado: a posição 5 traz 4, o código pede 3"},
        {{"--banco", "237", "--cor"}, 2, "Opção desconhecida: --cor"},
        {{"-x"}, 2, "Opção desconhecida: -x"},
        // a field the slip prints from another option is named as the option typed
        {{"--banco", "422", "--agencia", "1234", "--conta", "123456789012345", "--digito-cedente", "1",
          "--nosso-numero", "1"},
         1,
         "O campo conta (\"123456789012345\") não cabe em 8 posições: --conta"},
        // a bank of no slip is named as unknown, not asked for the account it would read
        {{"--banco", "999", "--agencia", "1234", "--nosso-numero", "1"},
         1,
         "Os boletos para o banco 999 não estão disponíveis: banco desconhecido em --banco"},
    };
    for (const auto& c : casos) {
        // The arguments go in exactly as listed, so each message depends on nothing outside its
        // own case.
        auto s = Rodar(c.args);
        EXPECT_EQ(s.status, c.status) << c.mensagem << "\n" << s.err;
        // Looks for the message inside the error text instead of comparing the whole, so the
        // command may print more around it; the status is compared exactly.
        EXPECT_NE(s.err.find(c.mensagem), std::string::npos) << s.err;
        EXPECT_EQ(s.out, "") << c.mensagem;
    }
}
