// CNAB400 files of banks 341 and 653: the remittance against records written from the position tables, the
// refusals, and return files read back into titles.
#include "RemessaFixture.h"
#include "tests/common/UserLocale.h"

using namespace remessa_teste;

namespace {

// Checks the 400-character remittance and return records from both directions. On the way out,
// titles filled by the fixture are changed field by field, written by the component or straight
// through cnab400, and compared with records placed column by column. On the way back, hand-built
// header, detail and trailer records are read into titles, whose fields are then compared. Column
// numbers passed to em() count from 1, while substr() on a line counts from 0, so column 109 is
// substr(108). Googletest owns the environment object registered here and deletes it itself.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// Three titles of bank 341: a registration, a write-off with a discount date, a waiver of interest.
void Lote341(TCobranca& cob) {
    // The batch order fixes the expected file: this title becomes record 2, the next two records 3
    // and 4. A change here needs the matching change in Esperado341. The interest of 0.41 is
    // written in cents, 0000000000041 at column 161.
    TTitulo a;
    Preencher(a, "341");
    a.ValorMoraJuros = Currency(0.41);
    cob.Titulos().Add(a);

    // This title exercises fitting values into their columns. The postcode 1234 is filled with
    // zeros on the left to 00001234, the one-letter state is set to the right of its two columns,
    // and the 40-character name loses its accent, turns to capitals and is cut at 30, ending in
    // "VISTA D".
    TTitulo b;
    Preencher(b, "341");
    b.TipoOcorrencia = toRemessaBaixar;
    b.SeuNumero = "NF-1002";
    b.NossoNumero = "7654321";
    b.EspecieDocumento = edRecibo;
    b.AceiteDocumento = adNao;
    b.DataDesconto = D(2026, 3, 5);
    b.ValorDesconto = Currency(10);
    b.Sacado.TipoInscricao = tiPessoaJuridica;
    b.Sacado.NumeroCPFCGC = "98.765.432/0001-10"; // written as its digits
    b.Sacado.Nome = "Comércio de Carnes Boa Vista do Sul Ltda";
    b.Sacado.Endereco.SetCEP("1234");
    b.Sacado.Endereco.SetEstado("M");
    cob.Titulos().Add(b);

    // The amounts left at zero in the other titles get values here, each a different one, so that
    // a swap of the tax and rebate columns would show: 1.23 goes to column 193 and 5.00 to column
    // 206.
    TTitulo c;
    Preencher(c, "341");
    c.TipoOcorrencia = toRemessaDispensarJuros;
    c.NossoNumero = "3";
    c.EspecieDocumento = edWarrant;
    c.DataDocumento = 0;
    c.ValorDocumento = Currency(0.015); // half a cent rounds up
    c.ValorIOF = Currency(1.23);
    c.ValorAbatimento = Currency(5);
    c.Sacado.TipoInscricao = tiOutro;
    cob.Titulos().Add(c);
}

// Builds the five records by hand, without calling the writer, so that a wrong column in the
// writer can't also be wrong here. Columns not set stay blank, and amounts are 13 digits in cents
// with no decimal point. Dates are two digits each of day, month and year: 1 March 2026 is 010326.
std::vector<std::string> Esperado341() {
    const std::string z13(13, '0');
    std::vector<std::string> l;
    l.push_back(Linha(400)
                    .em(1, "01REMESSA01")
                    .em(12, "COBRANCA")
                    .em(27, "0123")
                    .em(31, "00")
                    .em(33, "45678")
                    .em(38, "9")
                    .em(47, "INDUSTRIA LTDA")
                    .em(77, "341")
                    .em(80, "BANCO ITAU S.A.")
                    .em(95, "010326")
                    .em(395, "000001"));
    // Fills the columns that are equal in the three details. The record comes in by value and is
    // returned, so the caller can go on chaining its own columns; a column that differs between
    // titles must stay out of here.
    auto detalhe = [&](Linha l) {
        return l.em(1, "1")
            .em(2, "02")
            .em(4, "12345678000195")
            .em(18, "0123")
            .em(22, "00")
            .em(24, "45678")
            .em(29, "9")
            .zeros(71, 13)
            .em(84, "109")
            .em(108, "I")
            .em(111, "1001")
            .em(121, "100326")
            .em(140, "341")
            .zeros(143, 5)
            .em(275, "RUA DAS FLORES 12 AP 3")
            .em(315, "CENTRO")
            .em(335, "SAO PAULO");
    };
    // The payer's number has 11 digits in a field of 14, hence the three zeros in front, and type
    // 01 at column 219. The title has no discount, so its date at column 174 is zeros and not
    // blanks.
    l.push_back(detalhe(Linha(400))
                    .em(38, "NF-1001")
                    .em(63, "01234567")
                    .em(109, "01")
                    .em(127, "0000000123450")
                    .em(148, "01")
                    .em(150, "A")
                    .em(151, "100226")
                    .em(161, "0000000000041")
                    .em(174, "000000")
                    .em(180, z13)
                    .em(193, z13)
                    .em(206, z13)
                    .em(219, "01")
                    .em(221, "00012345678909")
                    .em(235, "JOSE DA SILVA")
                    .em(327, "01310100")
                    .em(350, "SP")
                    .em(395, "000002"));
    // The discount of 10.00 becomes 0000000001000 and its date 050326. The 14 digits of the
    // payer's number fill the field once the dots, slash and hyphen are gone.
    l.push_back(detalhe(Linha(400))
                    .em(38, "NF-1002")
                    .em(63, "07654321")
                    .em(109, "02")
                    .em(127, "0000000123450")
                    .em(148, "05")
                    .em(150, "N")
                    .em(151, "100226")
                    .em(161, z13)
                    .em(174, "050326")
                    .em(180, "0000000001000")
                    .em(193, z13)
                    .em(206, z13)
                    .em(219, "02")
                    .em(221, "98765432000110")
                    .em(235, "COMERCIO DE CARNES BOA VISTA D")
                    .em(327, "00001234")
                    .em(350, " M")
                    .em(395, "000003"));
    // The amount of 0.015 is 1.5 cents and is written as 2. The bank's number "3" is filled with
    // zeros to eight digits, and the payer type that is neither person nor company gives 03.
    l.push_back(detalhe(Linha(400))
                    .em(38, "NF-1001")
                    .em(63, "00000003")
                    .em(109, "47")
                    .em(127, "0000000000002")
                    .em(148, "99")
                    .em(150, "A")
                    .em(151, "000000") // no document date: zeros, not the day the date 0 stands for
                    .em(161, z13)
                    .em(174, "000000")
                    .em(180, z13)
                    .em(193, "0000000000123")
                    .em(206, "0000000000500")
                    .em(219, "03")
                    .em(221, "00012345678909")
                    .em(235, "JOSE DA SILVA")
                    .em(327, "01310100")
                    .em(350, "SP")
                    .em(395, "000004"));
    // The sequence number at column 395 runs through the whole file, header and trailer included:
    // header 1, details 2 to 4, trailer 5.
    l.push_back(Linha(400).em(1, "9").em(395, "000005"));
    return l;
}

} // namespace

// The same file in the plants' locale, whose decimal point is a comma, as in C.
TEST(Cob341, RemessaConfereComOLayoutEGravaCrLfEmCadaLinha) {
    // The batch, the file and the expected bytes are the same in both passes; only the locale
    // changes. An amount formatted or parsed by the locale's rules would make the second pass
    // differ from the first.
    for (const char* locale : {"C.UTF-8", testes::kLocaleDasPlantas}) {
        testes::ProcessLocale in(locale);
        SKIP_WITHOUT_LOCALE(in);
        SCOPED_TRACE(locale);
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa341.txt");
        cob.DataArquivo = D(2026, 3, 1);
        Lote341(cob);
        ASSERT_TRUE(cob.GerarRemessa());
        EXPECT_EQ(cob.TipoMovimento, tmRemessa);

        const std::string bytes = LerBytes(cob.NomeArquivo);
        rtl::TStringList linhas(bytes);
        const auto esperado = Esperado341();
        // This must stop the test on a wrong count, because the loop below indexes five lines.
        ASSERT_EQ(linhas.Count(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(MesmoRegistro(linhas[i], esperado[static_cast<size_t>(i)])) << "linha " << i + 1;
        // Splitting into lines loses the line ends, so the records could match while the ends are
        // wrong. Comparing the raw bytes covers the CR LF after each record, the last one
        // included.
        EXPECT_EQ(bytes, Juntar(esperado));
    }
}

// Runs the writer straight into a list, with no file, and looks at two columns of the first
// detail. Occurrence and document kind are independent, so the first rows vary both at once; the
// last rows repeat the registration to reach the remaining kinds. The cheque gives 99, as the
// warrant does in the batch above.
TEST(Cob341, CodigosDeOcorrenciaEEspecieGravados) {
    struct Caso {
        TTipoOcorrencia ocorrencia;
        TEspecieDocumento especie;
        const char* codigoOcorrencia;
        const char* codigoEspecie;
    };
    const Caso casos[] = {
        {toRemessaConcederAbatimento, edDuplicataMercantialIndicacao, "04", "01"},
        {toRemessaCancelarAbatimento, edNotaPromissoriaRural, "05", "02"},
        {toRemessaAlterarVencimento, edNotaSeguro, "06", "03"},
        {toRemessaAlterarNumeroControle, edMensalidadeEscolar, "08", "04"},
        {toRemessaProtestar, edContrato, "09", "06"},
        {toRemessaCancelarInstrucaoProtesto, edCosseguros, "18", "07"},
        {toRemessaRegistrar, edDuplicataServicoIndicacao, "01", "08"},
        {toRemessaRegistrar, edLetraCambio, "01", "09"},
        {toRemessaRegistrar, edNotaDebito, "01", "13"},
        {toRemessaRegistrar, edCheque, "01", "99"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        TTitulo t;
        Preencher(t, "341");
        t.TipoOcorrencia = caso.ocorrencia;
        t.EspecieDocumento = caso.especie;
        cob.Titulos().Add(t);
        // The list starts empty for each case, so index 1 is the detail of this case's single
        // title, after the header at index 0.
        rtl::TStringList linhas;
        ASSERT_TRUE(cnab400::GerarRemessa(cob, linhas, "341", "Banco Itaú S.A."));
        EXPECT_EQ(linhas[1].substr(108, 2), caso.codigoOcorrencia) << EnumName(TTipoOcorrenciaNames, caso.ocorrencia);
        EXPECT_EQ(linhas[1].substr(147, 2), caso.codigoEspecie) << EnumName(TEspecieDocumentoNames, caso.especie);
    }
}

// Every refusal ends the remittance with its message and leaves no file behind.
TEST(Cob341, RemessaRecusadaNaoGravaArquivo) {
    // Each case spoils one field of an otherwise valid title, so the message can come from that
    // field alone. The messages are compared whole, including the numbers that let the user find
    // the title.
    struct Caso {
        const char* nome;
        std::function<void(TTitulo&)> estragar;
        const char* mensagem;
    };
    // The limits are tried just past their edge. Thirteen digits in cents hold up to
    // 99,999,999,999.99, so 100,000,000,000.00 needs a fourteenth. The bank's number has nine
    // digits for eight columns. The postcode 01310-1000 loses its hyphen before it is measured,
    // which is why the message shows nine digits, while the slash in the wallet is refused.
    const Caso casos[] = {
        {"outro banco", [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("237"); },
         "Titulo não pertence ao banco 341 - Banco Itaú S.A."},
        {"ocorrência sem código", [](TTitulo& t) { t.TipoOcorrencia = toRemessaConcederDesconto; },
         "Ocorrência inválida em remessa - Nosso número: 1234567 / Seu número: NF-1001"},
        {"ocorrência de retorno", [](TTitulo& t) { t.TipoOcorrencia = toRetornoLiquidado; },
         "Ocorrência inválida em remessa - Nosso número: 1234567 / Seu número: NF-1001"},
        {"nosso número longo", [](TTitulo& t) { t.NossoNumero = "123456789"; },
         "O campo nosso número (\"123456789\") não cabe em 8 posições"},
        {"valor grande", [](TTitulo& t) { t.ValorDocumento = Currency(100000000000.0); },
         "O valor 100.000.000.000,00 (valor do documento) não cabe no campo de 13 dígitos do arquivo"},
        {"valor negativo", [](TTitulo& t) { t.ValorAbatimento = Currency(-1); },
         "O valor -1,00 (abatimento) não cabe no campo de 13 dígitos do arquivo"},
        // a number field takes digits only: letters or punctuation would reach the bank as they are
        {"nosso número com letra", [](TTitulo& t) { t.NossoNumero = "12A4567"; },
         "O campo nosso número só aceita dígitos: \"12A4567\" (Nosso número: 12A4567 / Seu número: NF-1001)"},
        {"carteira com barra", [](TTitulo& t) { t.Carteira = "1/9"; },
         "O campo carteira só aceita dígitos: \"1/9\" (Nosso número: 1234567 / Seu número: NF-1001)"},
        {"inscrição em texto", [](TTitulo& t) { t.Sacado.NumeroCPFCGC = "ISENTO"; },
         "O campo CPF/CNPJ do sacado só aceita dígitos: \"ISENTO\" (Nosso número: 1234567 / Seu número: NF-1001)"},
        {"CEP de nove dígitos", [](TTitulo& t) { t.Sacado.Endereco.SetCEP("01310-1000"); },
         "O campo CEP do sacado tem mais de 8 dígitos: \"013101000\" (Nosso número: 1234567 / Seu número: NF-1001)"},
        {"CEP com letras", [](TTitulo& t) { t.Sacado.Endereco.SetCEP("CEP01310"); },
         "O campo CEP do sacado só aceita dígitos: \"CEP01310\" (Nosso número: 1234567 / Seu número: NF-1001)"},
        // bytes that are not UTF-8 (a name stored in Latin-1) stand for no letter the file could carry
        {"nome em Latin-1", [](TTitulo& t) { t.Sacado.Nome = "Jo\xE3o da Silva"; },
         "O campo nome do sacado tem bytes que não são texto UTF-8: \"Jo\\xE3o da Silva\" (Nosso número: 1234567 / "
         "Seu número: NF-1001)"},
        {"sequência cortada no fim", [](TTitulo& t) { t.Sacado.Endereco.Bairro = "Centro\xC3"; },
         "O campo bairro do sacado tem bytes que não são texto UTF-8: \"Centro\\xC3\" (Nosso número: 1234567 / "
         "Seu número: NF-1001)"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa341_recusada.txt");
        // A valid title goes first, so the refusal comes when there is already something that
        // could have been written. It also makes 341 the bank that the title of bank 237 is held
        // against.
        TTitulo bom;
        Preencher(bom, "341");
        cob.Titulos().Add(bom);
        TTitulo ruim;
        Preencher(ruim, "341");
        caso.estragar(ruim);
        cob.Titulos().Add(ruim);
        EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }), caso.mensagem) << caso.nome;
        EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo)) << caso.nome;
    }
}

// A failed run must not cost the user the file of an earlier one. The old content is compared byte
// by byte after the refusal, then the same component and file name are used again with a valid
// title, which shows that the refusal leaves the component usable and that success does replace
// the file.
TEST(Cob341, RemessaRecusadaPreservaArquivoAnterior) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("remessa341_anterior.txt");
    GravarBytes(cob.NomeArquivo, "remessa de ontem\r\n");
    TTitulo t;
    Preencher(t, "341");
    t.TipoOcorrencia = toRemessaOutrasOcorrencias;
    cob.Titulos().Add(t);
    EXPECT_THROW(cob.GerarRemessa(), rtl::Exception);
    EXPECT_EQ(LerBytes(cob.NomeArquivo), "remessa de ontem\r\n");

    t.TipoOcorrencia = toRemessaRegistrar;
    // Puts a corrected title in place of the refused one instead of adding a second. The new
    // object is filled by Assign and handed over as a unique_ptr, so the test keeps no pointer to
    // it.
    cob.Titulos().SetItem(0, [&] {
        auto novo = std::make_unique<TTitulo>();
        novo->Assign(t);
        return novo;
    }());
    ASSERT_TRUE(cob.GerarRemessa());
    // Header, one detail and trailer make three records of 400 characters plus CR LF: 1206 bytes.
    // The old content is shorter and would change the size if it were kept.
    EXPECT_EQ(LerBytes(cob.NomeArquivo).size(), 3u * 402u);
    EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo + ".tmp"));
}

TEST(Cob653, CabecalhoComNomeCortadoEBancoConferido) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("remessa653.txt");
    cob.DataArquivo = D(2026, 3, 1);
    TTitulo t;
    Preencher(t, "653");
    cob.Titulos().Add(t);
    ASSERT_TRUE(cob.GerarRemessa());
    rtl::TStringList linhas(LerBytes(cob.NomeArquivo));
    ASSERT_EQ(linhas.Count(), 3);
    // Columns 77 to 94 hold the three digits of the code and 15 columns of name. The full name is
    // longer and is cut after the blank that follows its second word, so the last character
    // compared is that blank.
    EXPECT_EQ(linhas[0].substr(76, 18), "653BANCO INDUSVAL ");
    EXPECT_EQ(linhas[1].substr(139, 3), "653");

    // The first title is still in the batch, so the bank stays 653 and the added title is the one
    // refused.
    TTitulo outro;
    Preencher(outro, "341");
    cob.Titulos().Add(outro);
    EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
              "Titulo não pertence ao banco 653 - Banco Indusval S. A. - Voiter");
}

// ---- return files ----

namespace {

// Only the bank code changes with the argument; the name at column 80 stays the same. A refusal
// for code 237 therefore comes from the code and not from the name. The file number 00042 and the
// date 150326 differ from the zeros of a new component, so tests can tell whether the header was
// taken over.
std::string Header341(const char* banco = "341") {
    return Linha(400)
        .em(1, "02RETORNO01COBRANCA")
        .em(47, "INDUSTRIA LTDA")
        .em(77, banco)
        .em(80, "BANCO ITAU SA")
        .em(95, "150326")
        .em(109, "00042")
        .em(395, "000001");
}

// Returns the Linha and not a string, so that a test can overwrite one more column, as the blank
// amount and the Latin-1 name do. The columns are not those of the remittance: the amount is at
// 153 instead of 127. The smaller amounts are all different, so two swapped fields would show. The
// credit date is passed as text to allow zeros, blanks or a day that does not exist.
Linha DetalheRetorno(const char* ocorrencia, const char* especie, const char* credito) {
    return Linha(400)
        .em(1, "1")
        .em(2, "02")
        .em(4, "12345678000195")
        .em(18, "0123")
        .em(24, "45678")
        .em(29, "9")
        .em(38, "NF-1001")
        .em(63, "01234567")
        .em(83, "109")
        .em(109, ocorrencia)
        .em(153, "0000000123450")
        .em(174, especie)
        .em(176, "0000000000250")
        .em(215, "0000000000010")
        .em(228, "0000000000020")
        .em(241, "0000000000030")
        .em(267, "0000000000041")
        .em(280, "0000000000005")
        .em(296, credito)
        .em(325, "JOSE DA SILVA");
}

// The sequence number is 9 whatever the length of the file. Files of three and five records are
// read with it, so the reader does not hold it against the number of lines.
std::string Trailer400() {
    return Linha(400).em(1, "9").em(395, "000009");
}

} // namespace

TEST(Cob341, RetornoLidoNosTitulos) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno341.txt");
    // A title is already in the batch before reading. The count of three afterwards, and not four,
    // shows that a successful read replaces the batch instead of adding to it.
    TTitulo antigo;
    cob.Titulos().Add(antigo);
    GravarBytes(cob.NomeArquivo,
                Juntar({Header341(), DetalheRetorno("08", "05", "160326"), DetalheRetorno("47", "  ", "000000"),
                        DetalheRetorno("35", "13", "      "), Trailer400()}));
    ASSERT_TRUE(cob.LerRetorno());
    EXPECT_EQ(cob.LayoutArquivo, laCNAB400);
    EXPECT_EQ(cob.TipoMovimento, tmRetorno);
    EXPECT_EQ(cob.NumeroArquivo, 42);
    EXPECT_EQ(cob.DataArquivo, D(2026, 3, 15));
    ASSERT_EQ(cob.Titulos().Count(), 3);

    const TTitulo& t = cob.Titulos()[0];
    EXPECT_EQ(t.TipoOcorrencia, toRetornoLiquidado);
    EXPECT_EQ(t.EspecieDocumento, edRecibo);
    EXPECT_EQ(t.Cedente.TipoInscricao, tiPessoaJuridica);
    EXPECT_EQ(t.Cedente.NumeroCPFCGC, "12345678000195");
    // The name comes from the header at column 47, not from the detail, and arrives without its
    // trailing blanks.
    EXPECT_EQ(t.Cedente.Nome, "INDUSTRIA LTDA");
    // Columns 24 to 28 feed both the assignor's code and the account number, and column 29 both
    // check digits.
    EXPECT_EQ(t.Cedente.CodigoCedente, "45678");
    EXPECT_EQ(t.Cedente.DigitoCodigoCedente, "9");
    EXPECT_EQ(t.Cedente.ContaBancaria.Banco.Codigo(), "341");
    EXPECT_EQ(t.Cedente.ContaBancaria.CodigoAgencia, "0123");
    EXPECT_EQ(t.Cedente.ContaBancaria.NumeroConta, "45678");
    EXPECT_EQ(t.Cedente.ContaBancaria.DigitoConta, "9");
    // Text of the detail keeps the blanks that fill its field: 7 characters and 18 blanks make the
    // 25 columns from 38, and the payer's name below fills 30 in the same way. The bank's number
    // likewise keeps its leading zero.
    EXPECT_EQ(t.SeuNumero, "NF-1001" + std::string(18, ' '));
    EXPECT_EQ(t.NossoNumero, "01234567");
    EXPECT_EQ(t.Carteira, "109");
    // The digits are cents: 0000000123450 is 1234.50.
    EXPECT_EQ(t.ValorDocumento, Currency(1234.5));
    EXPECT_EQ(t.ValorDespesaCobranca, Currency(2.5));
    EXPECT_EQ(t.ValorIOF, Currency(0.1));
    EXPECT_EQ(t.ValorAbatimento, Currency(0.2));
    EXPECT_EQ(t.ValorDesconto, Currency(0.3));
    EXPECT_EQ(t.ValorMoraJuros, Currency(0.41));
    EXPECT_EQ(t.ValorOutrosCreditos, Currency(0.05));
    EXPECT_EQ(t.DataCredito, D(2026, 3, 16));
    EXPECT_EQ(t.Sacado.Nome, "JOSE DA SILVA" + std::string(17, ' '));
    EXPECT_EQ(t.Sacado.TipoInscricao, tiOutro);

    // a title not yet paid carries no credit date: zeros or blanks leave it unset
    EXPECT_EQ(cob.Titulos()[1].TipoOcorrencia, toRetornoOutrasOcorrencias);
    EXPECT_EQ(cob.Titulos()[1].EspecieDocumento, edOutros);
    EXPECT_EQ(cob.Titulos()[1].DataCredito, 0);
    EXPECT_EQ(cob.Titulos()[2].TipoOcorrencia, toRetornoDespesasSustacaoProtesto);
    EXPECT_EQ(cob.Titulos()[2].EspecieDocumento, edNotaDebito);
    EXPECT_EQ(cob.Titulos()[2].DataCredito, 0);
}

// The return has its own code table, apart from the one of the remittance: 02 goes out as a
// write-off but comes back as a confirmed registration, and 09 goes out as a protest but comes
// back as a write-off. Several codes share one occurrence, such as 26, 33, 44 and 56 for fees, so
// the code itself can be told only from OcorrenciaOriginal.
TEST(Cob341, OcorrenciasDeRetorno) {
    const std::pair<const char*, TTipoOcorrencia> casos[] = {
        {"02", toRetornoRegistroConfirmado},
        {"03", toRetornoRegistroRecusado},
        {"06", toRetornoLiquidado},
        {"09", toRetornoBaixado},
        {"11", toRetornoTituloEmSer},
        {"12", toRetornoAbatimentoConcedido},
        {"13", toRetornoAbatimentoCancelado},
        {"14", toRetornoVencimentoAlterado},
        {"16", toRetornoComandoRecusado},
        {"17", toRetornoComandoRecusado},
        {"19", toRetornoRecebimentoInstrucaoProtestar},
        {"20", toRetornoRecebimentoInstrucaoSustarProtesto},
        {"23", toRetornoEncaminhadoACartorio},
        {"32", toRetornoProtestado},
        {"34", toRetornoDespesasProtesto},
        {"45", toRetornoDespesasProtesto},
        {"26", toRetornoDebitoTarifas},
        {"33", toRetornoDebitoTarifas},
        {"44", toRetornoDebitoTarifas},
        {"56", toRetornoDebitoTarifas},
        {"31", toRetornoOutrasOcorrencias},
        {"57", toRetornoOutrasOcorrencias},
    };
    rtl::TStringList retorno;
    retorno.Add(Header341());
    for (const auto& caso : casos)
        retorno.Add(DetalheRetorno(caso.first, "01", "160326"));
    retorno.Add(Trailer400());
    TCobranca cob;
    ASSERT_TRUE(cnab400::LerRetorno(cob, retorno, "341", "Banco Itaú S.A."));
    // The details are read in file order with none left out, so title i belongs to row i of the
    // table.
    ASSERT_EQ(cob.Titulos().Count(), static_cast<int>(std::size(casos)));
    for (size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(cob.Titulos()[static_cast<int>(i)].TipoOcorrencia, casos[i].second) << casos[i].first;
        // what the bank sent, also where it maps to "other occurrence"
        EXPECT_EQ(cob.Titulos()[static_cast<int>(i)].OcorrenciaOriginal, casos[i].first);
    }
}

// A file that can't be read whole leaves the batch in memory and the component's file data as they were.
TEST(Cob341, RetornoRecusadoMantemOLote) {
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        const char* mensagem;
    };
    const std::string curta = std::string(DetalheRetorno("02", "01", "160326")).substr(0, 399);
    const Caso casos[] = {
        {"vazio", {}, "O retorno está vazio. Não há dados para processar"},
        {"remessa",
         {Linha(400).em(1, "01REMESSA01COBRANCA"), Trailer400()},
         "ret.txt não é um arquivo de retorno de cobrança"},
        {"CNAB240",
         {Linha(240).em(1, "341").em(143, "2"), Trailer400()},
         "ret.txt não é um arquivo de retorno de cobrança"},
        {"outro banco",
         {Header341("237"), Trailer400()},
         "Este não é um retorno de cobrança do banco 341 - Banco Itaú S.A."},
        {"data inexistente",
         {Header341(), DetalheRetorno("02", "01", "160326"), DetalheRetorno("02", "01", "320126"), Trailer400()},
         "Linha 3 do retorno, posições 296 a 301: \"320126\" não é uma data válida"},
        {"valor em branco",
         {Header341(), DetalheRetorno("02", "01", "160326"),
          DetalheRetorno("02", "01", "160326").em(153, std::string(13, ' ')), Trailer400()},
         "Linha 3 do retorno, posições 153 a 165: \"             \" não é um valor válido"},
        {"linha curta",
         {Header341(), DetalheRetorno("02", "01", "160326"), curta, Trailer400()},
         "Linha 3 do retorno tem 399 caracteres; o registro tem 400"},
    };
    for (const auto& caso : casos) {
        rtl::TStringList retorno;
        for (const auto& l : caso.linhas)
            retorno.Add(l);
        TCobranca cob;
        // The lines come from the list, so this name is not opened here; it appears in the
        // messages for files that are not returns.
        cob.NomeArquivo = "ret.txt";
        TTitulo antigo;
        cob.Titulos().Add(antigo);
        EXPECT_EQ(Mensagem([&] { cnab400::LerRetorno(cob, retorno, "341", "Banco Itaú S.A."); }), caso.mensagem)
            << caso.nome;
        // The one title left is the one added before the call. Number and date are still zero,
        // although most of these headers carry 42 and 15 March 2026.
        EXPECT_EQ(cob.Titulos().Count(), 1) << caso.nome;
        EXPECT_EQ(cob.NumeroArquivo, 0) << caso.nome;
        EXPECT_EQ(cob.DataArquivo, 0) << caso.nome;
    }
    // the conversion failures keep the platform's conversion error type
    rtl::TStringList retorno;
    retorno.Add(Header341());
    // The occurrence "xx" is the one thing wrong in this record, so the error comes from turning
    // it into a number.
    retorno.Add(DetalheRetorno("xx", "01", "160326"));
    retorno.Add(Trailer400());
    TCobranca cob;
    EXPECT_THROW(cnab400::LerRetorno(cob, retorno, "341", "Banco Itaú S.A."), rtl::EConvertError);
}

// A file cut short, or holding a record the layout does not know, is refused with its line: no title is dropped
// in silence.
TEST(Cob341, RetornoIncompletoRecusado) {
    const std::string d = DetalheRetorno("06", "01", "160326");
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        const char* mensagem;
    };
    // The type of the last line is looked at before the record lengths. A last detail cut to 250
    // characters is therefore reported as a missing trailer, while a trailer cut to 120 still
    // begins with 9 and is reported by its length. Both messages give the line where the file
    // stops.
    const Caso casos[] = {
        {"sem trailer",
         {Header341(), d, d, d},
         "Linha 4 do retorno: o arquivo termina sem o registro trailer (tipo 9); o arquivo está incompleto"},
        {"detalhe cortado no fim",
         {Header341(), d, d, d.substr(0, 250)},
         "Linha 4 do retorno: o arquivo termina sem o registro trailer (tipo 9); o arquivo está incompleto"},
        {"trailer cortado",
         {Header341(), d, Trailer400().substr(0, 120)},
         "Linha 3 do retorno tem 120 caracteres; o registro tem 400"},
        {"registro desconhecido",
         {Header341(), d, Linha(400).em(1, "4"), d, Trailer400()},
         "Linha 3 do retorno: registro de tipo \"4\" desconhecido no layout CNAB400"},
        {"linha vazia no meio",
         {Header341(), d, "", d, Trailer400()},
         "Linha 3 do retorno está em branco: um registro de retorno tem 240 ou 400 caracteres"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("retorno341_incompleto.txt");
        GravarBytes(cob.NomeArquivo, Juntar(caso.linhas));
        EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }), caso.mensagem) << caso.nome;
        EXPECT_EQ(cob.Titulos().Count(), 0) << caso.nome;
    }
    // the trailer reached, every title is there; a final empty line changes nothing
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno341_inteiro.txt");
    // Juntar already ends the trailer with CR LF, so the extra pair makes an empty line after it.
    // That is accepted here, while the empty line between two details above is refused.
    GravarBytes(cob.NomeArquivo, Juntar({Header341(), d, d, d, Trailer400()}) + "\r\n");
    ASSERT_TRUE(cob.LerRetorno());
    EXPECT_EQ(cob.Titulos().Count(), 3);
}

TEST(Cob653, RetornoDeOutroBancoRecusado) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno653.txt");
    GravarBytes(cob.NomeArquivo, Juntar({Header341("341"), DetalheRetorno("02", "01", "160326"), Trailer400()}));
    // the header names 341: the component hands the file to 341, which reads it
    ASSERT_TRUE(cob.LerRetorno());
    EXPECT_EQ(cob.Titulos()[0].Cedente.ContaBancaria.Banco.Codigo(), "341");

    // Called directly, the reader does not choose the bank by the header: it gets 653 as an
    // argument, compares it with the 341 at column 77 and refuses the file.
    rtl::TStringList retorno;
    retorno.Add(Header341("341"));
    retorno.Add(Trailer400());
    EXPECT_EQ(Mensagem([&] { cnab400::LerRetorno(cob, retorno, "653", "Banco Indusval S. A. - Voiter"); }),
              "Este não é um retorno de cobrança do banco 653 - Banco Indusval S. A. - Voiter");
}

// A file in Latin-1 keeps its positions: each byte is one character. Its lines end in LF alone.
TEST(Cob341, RetornoEmLatin1) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno341_latin1.txt");
    // The byte C9 is one column in the file but two bytes once the name is converted to UTF-8.
    // Converting the line before cutting it would move what follows by one; the 17 blanks expected
    // below show that the field was cut at 30 file characters. The blank after the escape also
    // ends it, so no letter of the name is taken as a hexadecimal digit.
    std::string detalhe = DetalheRetorno("06", "01", "160326").em(325, "JOS\xC9 DA SILVA");
    GravarBytes(cob.NomeArquivo, Header341() + "\n" + detalhe + "\n" + Trailer400() + "\n");
    ASSERT_TRUE(cob.LerRetorno());
    ASSERT_EQ(cob.Titulos().Count(), 1);
    EXPECT_EQ(cob.Titulos()[0].Sacado.Nome, "JOSÉ DA SILVA" + std::string(17, ' '));
    EXPECT_EQ(cob.Titulos()[0].DataCredito, D(2026, 3, 16));
}
