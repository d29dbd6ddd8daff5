// Bank 104: CNAB240 and CNAB400 remittances against records written from the position tables, the refusals, and
// both return layouts read back into titles.
#include "RemessaFixture.h"

#include <cstdio>

using namespace remessa_teste;

namespace {

// Tests bank 104 by building titles, running the remittance writer or the return reader on them
// and comparing the result with fixed-width records laid out by 1-based column. Small builders
// supply the headers, segments and trailers, so a case changes just the field it is about. Lote104
// and Esperado240 are a pair: a value changed in one must be changed in the other. Some tests go
// through TCobranca and a file on disk, while others call the TBanco104 operations directly on a
// string list. The environment is registered during static initialisation, before the tests run,
// and GoogleTest owns it from then on.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// Zero fills for fields with nothing to report: z8 stands in for a date, z15 for an amount in
// cents, z23 for the blocks in the batch trailer.
const std::string z8(8, '0'), z15(15, '0'), z23(23, '0');

// Applies bank 104's beneficiary on top of Preencher, so its order matters: callers change the
// title after this call, or their values would be overwritten. The due date isn't set here; the
// expected records show that Preencher leaves it at 10/03/2026.
void Cedente104(TTitulo& t) {
    Preencher(t, "104");
    auto& ced = t.Cedente;
    // The accent and lower case are deliberate input: the expected records hold "FRIGORIFICO BOA
    // CARNE S/A", so the writer's conversion is tested along with the column.
    ced.Nome = "Frigorífico Boa Carne S/A";
    ced.CodigoCedente = "123456";
    auto& c = ced.ContaBancaria;
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.NumeroConta = "6789";
    c.DigitoConta = "0";
    // Eleven digits fill the CNAB240 field (columns 47 to 57) exactly, but are one too many for
    // the ten-digit CNAB400 field (63 to 72). A test that expects a CNAB400 file to be written
    // must replace this number first.
    t.NossoNumero = "12345678901";
    t.SeuNumero = "1001";
    t.Carteira = "14";
    // Amounts are written as cents without a separator, so 1500.75 becomes 000000000150075 in
    // fifteen columns.
    t.ValorDocumento = Currency(1500.75);
    t.AceiteDocumento = adNao;
}

// Two titles: plain, and one with interest without date, a dated discount, a write-off date and a third-party payer.
void Lote104(TCobranca& cob) {
    // The time matters too: the file header carries it as 143000 at column 152, right after the
    // date.
    cob.DataArquivo = rtl::EncodeDateTime(2026, 3, 1, 14, 30, 0);
    cob.NumeroArquivo = 7;
    TTitulo a;
    Cedente104(a);
    // The file holds a number of days, not this date: due date plus 10 gives "1" followed by "10"
    // at column 221 of segment P.
    a.DataProtesto = a.DataVencimento + 10;
    cob.Titulos().Add(a);

    TTitulo b;
    Cedente104(b);
    // A different occurrence from the first title's shows that the code is taken per title; it
    // must appear as "07" in both the P and the Q record.
    b.TipoOcorrencia = toRemessaConcederDesconto;
    b.EmissaoBoleto = ebBancoEmite;
    b.NossoNumero = "55";
    b.SeuNumero = "1002";
    b.EspecieDocumento = edTriplicataServico;
    // Interest is given without its date, so the expected field is code "1", eight zeros for the
    // date and 250 cents.
    b.ValorMoraJuros = Currency(2.5);
    b.ValorDesconto = Currency(3);
    b.DataDesconto = D(2026, 3, 5);
    // Written as days after the due date, like the protest: code "1" and "030" at column 224. This
    // title has no protest date, which gives "300" at column 221.
    b.DataBaixa = b.DataVencimento + 30;
    // Gives "9" as the payer's registration type in segment Q, where the first title has "1"; the
    // number beside it stays the same.
    b.Sacado.TipoInscricao = tiOutro;
    cob.Titulos().Add(b);
}

// Branch, account and their digit (mod 11 of 01234 + 000000006789, worked out by hand: 6).
Linha& Conta(Linha& l, int inicio) {
    // Fills twenty columns from inicio: branch 5, its digit 1, account 12, its digit 1, check
    // digit 1. The check digit skips the two single digits. Weights run 2 to 9 from the right and
    // start again: 9x2 + 8x3 + 7x4 + 6x5 = 100, then 4x6 + 3x7 + 2x8 + 1x9 = 70. 170 mod 11 is 5,
    // and 11 - 5 = 6.
    return l.em(inicio, "01234")
        .em(inicio + 5, "5")
        .em(inicio + 6, "000000006789")
        .em(inicio + 18, "0")
        .em(inicio + 19, "6");
}

// Returns the eight records expected for Lote104, in file order: file header, batch header, P and
// Q for each title, batch trailer, file trailer. The flag changes the file header alone.
std::vector<std::string> Esperado240(bool teste) {
    std::vector<std::string> l;
    Linha arquivo(240);
    arquivo.em(1, "104").em(4, "0000").em(8, "0").em(18, "2").em(19, "12345678000195").em(33, "0000000000123456");
    Conta(arquivo, 53)
        .em(73, "FRIGORIFICO BOA CARNE S/A")
        .em(103, "CAIXA ECONOMICA FEDERAL")
        .em(143, "1")
        .em(144, "01032026")
        .em(152, "143000")
        .em(158, "000007")
        .em(164, "030")
        .em(167, "00000");
    // A test remittance differs from a real one by this mark; with the flag off the same columns
    // must stay blank.
    if (teste) arquivo.em(192, "REMESSA-TESTE");
    l.push_back(arquivo);

    Linha lote(240);
    lote.em(1, "1040001").em(8, "1").em(9, "R").em(10, "01").em(12, "00").em(14, "020").em(18, "2");
    // The registration number takes fifteen columns here against fourteen in the file header,
    // which pushes what follows one column to the right. That is why the account block starts at
    // 54 here and at 53 there.
    lote.em(19, "012345678000195").em(34, "0000000000123456");
    Conta(lote, 54).em(74, "FRIGORIFICO BOA CARNE S/A").em(184, "00000007").em(192, "01032026");
    l.push_back(lote);

    // Holds what both titles share in segment P. The calls below chain the fields that differ onto
    // the returned record, so a column set there must not be one already fixed here.
    auto p = [&](const char* seq, const char* ocorrencia) {
        Linha s(240);
        s.em(1, "1040001").em(8, "3").em(9, seq).em(14, "P").em(16, ocorrencia);
        Conta(s, 18).em(58, "111").em(78, "10032026").em(86, "000000000150075").zeros(101, 5);
        s.em(110, "10022026").em(166, z15).em(181, z15).em(228, "09");
        return s;
    };
    // The plain title: no interest is code "4" and no discount is code "0", each followed by a
    // zero date and amount. SeuNumero appears twice, zero-filled to eleven digits at column 63 and
    // as typed at 196.
    l.push_back(p("00001", "01")
                    .em(47, "12345678901")
                    .em(61, "22")
                    .em(63, "00000001001")
                    .em(107, "02")
                    .em(109, "N")
                    .em(118, "4" + z8 + z15)
                    .em(142, "0" + z8 + z15)
                    .em(196, "1001")
                    .em(221, "110")
                    .em(224, "2000"));
    // Segment Q carries the payer. Its occurrence must repeat that of the P before it, while the
    // sequence number goes on counting, so each title uses two numbers.
    auto q = [&](const char* seq, const char* ocorrencia, const char* inscricao) {
        Linha s(240);
        s.em(1, "1040001").em(8, "3").em(9, seq).em(14, "Q").em(16, ocorrencia).em(18, inscricao);
        s.em(19, "000012345678909").em(34, "JOSE DA SILVA").em(74, "RUA DAS FLORES 12 AP 3").em(114, "CENTRO");
        s.em(129, "01310100").em(137, "SAO PAULO").em(152, "SP").em(154, "0").em(155, z15);
        return s;
    };
    l.push_back(q("00002", "01", "1"));
    // The title with everything switched on. Its short NossoNumero "55" shows the zero fill to
    // eleven digits, and the discount is code "1", the date 05032026 and 300 cents.
    l.push_back(p("00003", "07")
                    .em(47, "00000000055")
                    .em(61, "11")
                    .em(63, "00000001002")
                    .em(107, "15")
                    .em(109, "N")
                    .em(118, "1" + z8 + "000000000000250")
                    .em(142, "1" + std::string("05032026") + "000000000000300")
                    .em(196, "1002")
                    .em(221, "300")
                    .em(224, "1030"));
    l.push_back(q("00004", "07", "9"));
    // The 000006 counts the batch's own records: its header, four segments and this trailer.
    // Adding a title to Lote104 raises it by two.
    l.push_back(Linha(240).em(1, "1040001").em(8, "5").em(18, "000006").em(24, z23).em(70, z23));
    l.push_back(Linha(240).em(1, "1049999").em(8, "9").em(18, "000001").em(24, "000007"));
    return l;
}

} // namespace

TEST(Cob104, RemessaCnab240ConfereComOLayout) {
    for (bool teste : {false, true}) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa104_240.txt");
        cob.LayoutArquivo = laCNAB240;
        // Left alone otherwise, so the first pass covers the default movement type.
        if (teste) cob.TipoMovimento = tmRemessaTeste;
        Lote104(cob);
        ASSERT_TRUE(cob.GerarRemessa());
        const std::string bytes = LerBytes(cob.NomeArquivo);
        rtl::TStringList linhas(bytes);
        const auto esperado = Esperado240(teste);
        // Stops the test before the loop indexes past the end of a shorter file.
        ASSERT_EQ(linhas.Count(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(MesmoRegistro(linhas[i], esperado[static_cast<size_t>(i)])) << "linha " << i + 1;
        // The loop above names the record that differs; this comparison also covers the line ends
        // and anything after the last record, which splitting into lines hides.
        EXPECT_EQ(bytes, Juntar(esperado));
    }
}

// Three hundred titles whose beneficiary account, agency digit and account digit change along the batch (each
// segment P carries its own title's), with values, interest and discounts on and off and accented names: every
// detail record byte for byte against one written from the position table.
TEST(Cob104, RemessaCnab240DeMuitosTitulosComContasQueMudam) {
    // Builds each title and its two expected records in the same pass, then writes the file once.
    // Preencher is used without Cedente104, so the acceptance column is "A" here and not "N".
    TCobranca cob;
    cob.NomeArquivo = Arquivo("remessa104_240_muitos.txt");
    cob.LayoutArquivo = laCNAB240;
    cob.DataArquivo = rtl::EncodeDateTime(2026, 3, 1, 14, 30, 0);
    const int n = 300;
    std::vector<std::string> esperado;
    for (int k = 0; k < n; ++k) {
        TTitulo t;
        Preencher(t, "104");
        auto& c = t.Cedente.ContaBancaria;
        // The four parts of the account change at different points: branch for k from 100 to 199,
        // its digit at 150, account at 250, its digit at 275. A value kept over from an earlier
        // title would therefore show up in one of these stretches.
        c.CodigoAgencia = k / 100 == 1 ? "1235" : "1234";
        c.DigitoAgencia = k < 150 ? "5" : "6";
        c.NumeroConta = k < 250 ? "6789" : "6790";
        c.DigitoConta = k < 275 ? "0" : "1";
        // Starts at 1, so the first title doesn't get an all-zero number.
        t.NossoNumero = std::to_string(k + 1);
        t.SeuNumero = std::to_string(5000 + k);
        t.DataVencimento = D(2026, 3, 10) + k % 40;
        // Quarters are exact in binary, so k * 10.25 always equals the k * 1025 cents expected
        // below. Title 0 has a value of zero, which must still be written as fifteen zeros.
        t.ValorDocumento = Currency(k * 10.25);
        // Interest and discount follow different cycles, so the combinations all occur: k = 0 has
        // neither, 1 interest alone, 2 discount alone, and 7 both (7 % 3 = 1, 7 % 5 = 2).
        if (k % 3 == 1) t.ValorMoraJuros = Currency(0.5);
        if (k % 5 == 2) {
            t.ValorDesconto = Currency(1);
            t.DataDesconto = D(2026, 3, 5);
        }
        t.Sacado.Nome = "Açougue São João " + std::to_string(k);
        t.Sacado.Endereco.Cidade = k % 2 ? "São Paulo" : "Goiânia";
        cob.Titulos().Add(t);

        // Padded to the file's widths, 5 and 12, because the check digit below is worked out over
        // these padded strings. NumeroConta must keep four digits for this fixed padding to hold.
        const std::string ag = "0" + c.CodigoAgencia, conta = "00000000" + c.NumeroConta;
        // Fifteen digits and the terminator.
        char valor[16];
        std::snprintf(valor, sizeof valor, "%015d", k * 1025);
        Linha pl(240);
        // P and Q take consecutive numbers, 2k + 1 and 2k + 2, so title 0 has 1 and 2 and title
        // 299 has 599 and 600.
        pl.em(1, "1040001").em(8, "3").em(9, rtl::Format("%05d", 2 * k + 1)).em(14, "P").em(16, "01");
        // The check digit comes from the fixture's DigitoMod11 over branch and account; the branch
        // and account digits are not part of it.
        pl.em(18, ag).em(23, c.DigitoAgencia).em(24, conta).em(36, c.DigitoConta).em(37, DigitoMod11(ag + conta, 9));
        pl.em(47, rtl::Format("%011d", k + 1)).em(58, "111").em(61, "22").em(63, rtl::Format("%011d", 5000 + k));
        pl.em(78, rtl::FormatDateTime("ddmmyyyy", t.DataVencimento)).em(86, valor).zeros(101, 5);
        pl.em(107, "02").em(109, "A").em(110, "10022026");
        pl.em(118, k % 3 == 1 ? "1" + z8 + "000000000000050" : "4" + z8 + z15);
        pl.em(142, k % 5 == 2 ? "105032026000000000000100" : "0" + z8 + z15);
        pl.em(166, z15).em(181, z15).em(196, t.SeuNumero).em(221, "300").em(224, "2000").em(228, "09");
        esperado.push_back(pl);
        Linha ql(240);
        ql.em(1, "1040001").em(8, "3").em(9, rtl::Format("%05d", 2 * k + 2)).em(14, "Q").em(16, "01").em(18, "1");
        ql.em(19, "000012345678909").em(34, "ACOUGUE SAO JOAO " + std::to_string(k));
        ql.em(74, "RUA DAS FLORES 12 AP 3").em(114, "CENTRO").em(129, "01310100");
        ql.em(137, k % 2 ? "SAO PAULO" : "GOIANIA").em(152, "SP").em(154, "0").em(155, z15);
        esperado.push_back(ql);
    }
    ASSERT_TRUE(cob.GerarRemessa());
    rtl::TStringList linhas(LerBytes(cob.NomeArquivo));
    // Two segments for each title plus the two headers and two trailers: 604 lines.
    ASSERT_EQ(linhas.Count(), 2 * n + 4);
    // Skips the two headers, hence i + 2 as index and i + 3 as line number. The assertion stops at
    // the first difference, so one wrong column doesn't print hundreds of failures.
    for (int i = 0; i < 2 * n; ++i)
        ASSERT_TRUE(MesmoRegistro(linhas[i + 2], esperado[static_cast<size_t>(i)])) << "linha " << i + 3;
}

TEST(Cob104, RemessaCnab400ConfereComOLayout) {
    // LayoutArquivo is left unset on purpose: a new TCobranca writes CNAB400.
    TCobranca cob;
    cob.NomeArquivo = Arquivo("remessa104_400.txt");
    cob.DataArquivo = D(2026, 3, 1);
    cob.NumeroArquivo = 7;
    TTitulo t;
    Cedente104(t);
    // Cut to the ten digits this layout holds. Column 73 then carries its check digit, worked out
    // over the number padded to seventeen digits.
    t.NossoNumero = "1234567890";
    // The instructions are joined with a space and cut at the field's thirty columns, 77 to 106:
    // the second one ends at "NAO RECE" and the third doesn't appear at all.
    t.Instrucoes().Add("Protestar após 5 dias");
    t.Instrucoes().Add("Não receber após vencimento");
    t.Instrucoes().Add("Multa 2%");
    // what the layout fixes whatever the title says
    t.EspecieDocumento = edCheque;
    // Must still come out as "N" at column 150, just as the cheque kind set above comes out as
    // "09" at 148 and not as the "01" that CNAB240 gives it.
    t.AceiteDocumento = adSim;
    cob.Titulos().Add(t);
    ASSERT_TRUE(cob.GerarRemessa());

    const std::vector<std::string> esperado = {
        Linha(400)
            .em(1, "01REMESSA01")
            .em(12, "COBRANCA")
            .em(27, "1234")
            .em(31, "00000006789")
            .em(42, "0")
            .em(47, "FRIGORIFICO BOA CARNE S/A")
            .em(77, "104")
            .em(80, "C ECON FEDERAL")
            .em(95, "010326")
            .em(390, "00007")
            .em(395, "000001"),
        Linha(400)
            .em(1, "1")
            .em(2, "02")
            .em(4, "12345678000195")
            .em(18, "1234")
            .em(22, "00000006789")
            .em(33, "0")
            .em(36, "00")
            .em(38, "1001")
            .em(63, "1234567890")
            .em(73, "0") // mod 11 of 00000001234567890: sum 231, remainder 0
            .em(77, "PROTESTAR APOS 5 DIAS NAO RECE")
            .em(107, "14")
            .em(109, "01")
            .em(111, "1001")
            .em(121, "100326")
            .em(127, "0000000150075")
            .em(140, "104")
            .zeros(143, 5)
            .em(148, "09")
            .em(150, "N")
            .em(151, "100226")
            .zeros(161, 58)
            .em(219, "01")
            .em(221, "00012345678909")
            .em(235, "JOSE DA SILVA")
            .em(275, "RUA DAS FLORES 12 AP 3")
            .em(315, "CENTRO")
            .em(327, "01310100")
            .em(335, "SAO PAULO")
            .em(350, "SP")
            .zeros(352, 16)
            .em(390, "0000")
            .em(394, "1")
            .em(395, "000002"),
        Linha(400).em(1, "9").em(395, "000003"),
    };
    // Header, one detail and trailer. Each ends with its own record number at column 395, counted
    // from 1.
    rtl::TStringList linhas(LerBytes(cob.NomeArquivo));
    ASSERT_EQ(linhas.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(MesmoRegistro(linhas[i], esperado[static_cast<size_t>(i)])) << "linha " << i + 1;
}

// The code tables of segment P: occurrence (also in Q), document kind and who issues the slip.
TEST(Cob104, CodigosGravadosNoSegmentoP) {
    // Writes a one-title batch through the bank's operation, with no file involved, and returns
    // its P and Q records. The change is applied after Cedente104 so that it wins over the
    // defaults.
    auto gerar = [](const std::function<void(TTitulo&)>& ajustar) {
        TCobranca cob;
        cob.LayoutArquivo = laCNAB240;
        TTitulo t;
        Cedente104(t);
        ajustar(t);
        cob.Titulos().Add(t);
        rtl::TStringList linhas;
        (*rtl::GetClass("TBanco104")->Method<TGerarRemessa>(ops::GerarRemessa))(cob, linhas);
        return std::make_pair(linhas[2], linhas[3]);
    };
    // Two occurrences share "31", so the code alone doesn't tell which of them was asked for.
    const std::pair<TTipoOcorrencia, const char*> ocorrencias[] = {
        {toRemessaRegistrar, "01"},
        {toRemessaBaixar, "02"},
        {toRemessaConcederAbatimento, "04"},
        {toRemessaCancelarAbatimento, "05"},
        {toRemessaAlterarVencimento, "06"},
        {toRemessaConcederDesconto, "07"},
        {toRemessaCancelarDesconto, "08"},
        {toRemessaProtestar, "09"},
        {toRemessaCancelarInstrucaoProtesto, "10"},
        {toRemessaDispensarJuros, "31"},
        {toRemessaAlterarNomeEnderecoSacado, "31"},
    };
    for (const auto& [ocorrencia, codigo] : ocorrencias) {
        // The copy into o is needed because C++17 doesn't let a lambda capture a structured
        // binding by name. The two loops below do the same.
        const auto [p, q] = gerar([o = ocorrencia](TTitulo& t) { t.TipoOcorrencia = o; });
        // substr counts from 0, so 15 is column 16 of the layout; likewise 106 below is column 107
        // and 60 is column 61.
        EXPECT_EQ(p.substr(15, 2), codigo) << EnumName(TTipoOcorrenciaNames, ocorrencia);
        EXPECT_EQ(q.substr(15, 2), codigo) << EnumName(TTipoOcorrenciaNames, ocorrencia);
    }
    // Codes 01 to 22 belong to one kind each. The kinds at the end of the table have none of their
    // own and share "99".
    const std::pair<TEspecieDocumento, const char*> especies[] = {
        {edApoliceSeguro, "20"},
        {edCheque, "01"},
        {edDuplicataMercantil, "02"},
        {edDuplicataMercantialIndicacao, "03"},
        {edDuplicataRural, "06"},
        {edDuplicataServico, "04"},
        {edDuplicataServicoIndicacao, "05"},
        {edFatura, "18"},
        {edLetraCambio, "07"},
        {edMensalidadeEscolar, "21"},
        {edNotaCreditoComercial, "08"},
        {edNotaCreditoExportacao, "09"},
        {edNotaCreditoIndustrial, "10"},
        {edNotaCreditoRural, "11"},
        {edNotaDebito, "19"},
        {edNotaPromissoria, "12"},
        {edNotaPromissoriaRural, "13"},
        {edNotaSeguro, "16"},
        {edParcelaConsorcio, "22"},
        {edRecibo, "17"},
        {edTriplicataMercantil, "14"},
        {edTriplicataServico, "15"},
        {edAluguel, "99"},
        {edContrato, "99"},
        {edContribuicaoConfederativa, "99"},
        {edCosseguros, "99"},
        {edDividaAtivaEstado, "99"},
        {edDividaAtivaMunicipio, "99"},
        {edDividaAtivaUniao, "99"},
        {edOutros, "99"},
        {edWarrant, "99"},
    };
    for (const auto& [especie, codigo] : especies) {
        const auto p = gerar([e = especie](TTitulo& t) { t.EspecieDocumento = e; }).first;
        EXPECT_EQ(p.substr(106, 2), codigo) << EnumName(TEspecieDocumentoNames, especie);
    }
    // Two one-digit fields side by side, columns 61 and 62, are checked as one string.
    const std::pair<TEmissaoBoleto, const char*> emissoes[] = {
        {ebBancoEmite, "11"}, {ebClienteEmite, "22"}, {ebBancoReemite, "41"}, {ebBancoNaoReemite, "52"}};
    for (const auto& [emissao, codigo] : emissoes) {
        const auto p = gerar([e = emissao](TTitulo& t) { t.EmissaoBoleto = e; }).first;
        EXPECT_EQ(p.substr(60, 2), codigo) << static_cast<int>(emissao);
    }
}

// Each case must fail with its exact message and leave no file behind, even though the batch also
// holds a title that could be written.
TEST(Cob104, RemessaRecusada) {
    struct Caso {
        const char* nome;
        TLayoutArquivo layout;
        std::function<void(TTitulo&)> estragar;
        const char* mensagem;
    };
    // Limits are tried at the first value that doesn't fit: 100 days where there are two columns,
    // 1000 where there are three, and one cent of rebate where none is allowed. The CNAB400 wallet
    // case also shortens NossoNumero, because its eleven digits wouldn't fit and the wallet must
    // be the only fault.
    const Caso casos[] = {
        {"240 outro banco", laCNAB240, [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("341"); },
         "O título (Nosso Número: 12345678901) não pertence ao banco 104 (Caixa Econ. Federal)"},
        {"240 ocorrência", laCNAB240, [](TTitulo& t) { t.TipoOcorrencia = toRemessaAlterarNumeroControle; },
         "Ocorrência inválida em remessa - Nosso número: 12345678901 / Seu número: 1001"},
        {"240 protesto além de 99 dias", laCNAB240, [](TTitulo& t) { t.DataProtesto = t.DataVencimento + 100; },
         "O campo dias para protesto (\"100\") não cabe em 2 posições"},
        {"240 baixa além de 999 dias", laCNAB240, [](TTitulo& t) { t.DataBaixa = t.DataVencimento + 1000; },
         "O campo dias para baixa (\"1000\") não cabe em 3 posições"},
        {"400 outro banco", laCNAB400, [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("341"); },
         "Titulo não pertence ao banco 104 - Caixa Econ. Federal"},
        // a number field takes digits only
        {"240 seu número com letras", laCNAB240, [](TTitulo& t) { t.SeuNumero = "00NF-1001/A"; },
         "O campo seu número só aceita dígitos: \"00NF-1001/A\" (Nosso número: 12345678901 / Seu número: 00NF-1001/A)"},
        {"400 carteira com letras", laCNAB400,
         [](TTitulo& t) {
             t.NossoNumero = "55";
             t.Carteira = "RG";
         },
         "O campo carteira só aceita dígitos: \"RG\" (Nosso número: 55 / Seu número: 1001)"},
        // the CNAB400 layout registers titles and carries no interest, discount or rebate: anything else would
        // reach the bank as a plain registration
        {"400 baixa", laCNAB400, [](TTitulo& t) { t.TipoOcorrencia = toRemessaBaixar; },
         "A remessa CNAB400 do banco 104 só registra títulos; a ocorrência \"Baixar o título no banco\" não pode ser "
         "enviada - "
         "Nosso número: 12345678901 / Seu número: 1001"},
        {"400 juros", laCNAB400, [](TTitulo& t) { t.ValorMoraJuros = Currency(2.5); },
         "A remessa CNAB400 do banco 104 não leva juros (2,50) - Nosso número: 12345678901 / Seu número: 1001"},
        {"400 desconto", laCNAB400, [](TTitulo& t) { t.ValorDesconto = Currency(3); },
         "A remessa CNAB400 do banco 104 não leva desconto (3,00) - Nosso número: 12345678901 / Seu número: 1001"},
        {"400 abatimento", laCNAB400, [](TTitulo& t) { t.ValorAbatimento = Currency(0.01); },
         "A remessa CNAB400 do banco 104 não leva abatimento (0,01) - Nosso número: 12345678901 / Seu número: 1001"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa104_recusada.txt");
        cob.LayoutArquivo = caso.layout;
        TTitulo bom;
        Cedente104(bom);
        // A different number from the bad title's, so a message naming 12345678901 shows that the
        // right title was reported.
        bom.NossoNumero = "1";
        cob.Titulos().Add(bom);
        TTitulo ruim;
        Cedente104(ruim);
        caso.estragar(ruim);
        cob.Titulos().Add(ruim);
        // Compares the whole text, so a reworded message must be changed here too.
        EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }), caso.mensagem) << caso.nome;
        // The good title comes first in the batch; a writer that saved records as it went would
        // leave a partial file here.
        EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo)) << caso.nome;
    }

    // a negative file number has no digits to write
    for (TLayoutArquivo layout : {laCNAB240, laCNAB400}) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa104_numero.txt");
        cob.LayoutArquivo = layout;
        // Tried in both layouts, since their number fields differ in width: six columns in the
        // CNAB240 file header, five in CNAB400.
        cob.NumeroArquivo = -5;
        TTitulo t;
        Cedente104(t);
        cob.Titulos().Add(t);
        EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
                  "O campo número do arquivo (-5) não pode ser negativo no arquivo");
        EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo));
    }

    // no layout: nothing can be written, and the user is told why
    TCobranca cob;
    cob.NomeArquivo = Arquivo("remessa104_outro.txt");
    cob.LayoutArquivo = laOutro;
    TTitulo t;
    Cedente104(t);
    cob.Titulos().Add(t);
    EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
              "O arquivo remessa do banco 104 - Caixa Econ. Federal é CNAB240 ou CNAB400: informe o layout do arquivo");
    EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo));

    // the bank's own writer, called without titles
    TCobranca vazio;
    vazio.LayoutArquivo = laCNAB240;
    rtl::TStringList linhas;
    // A leftover line: the writer must clear the list even when it refuses, so that a caller can't
    // take old content for a new remittance.
    linhas.Add("sobra");
    // Called directly, so the message comes from the bank's own check and not from
    // TCobranca::GerarRemessa.
    auto* gerar = rtl::GetClass("TBanco104")->Method<TGerarRemessa>(ops::GerarRemessa);
    EXPECT_EQ(Mensagem([&] { (*gerar)(vazio, linhas); }), "Não há títulos para gerar remessa");
    EXPECT_EQ(linhas.Count(), 0);
}

// ---- return files ----

namespace {

// A return file header. The "2" at column 143 is what tells it from a remittance, which has "1"
// there. It carries no file number or date, so those have to come from the batch header.
std::string Header240() {
    return Linha(240)
        .em(1, "104")
        .em(4, "0000")
        .em(8, "0")
        .em(18, "2")
        .em(19, "12345678000195")
        .em(33, "0000000000123456")
        .em(53, "01234")
        .em(58, "5")
        .em(59, "000000006789")
        .em(71, "0")
        .em(73, "FRIGORIFICO BOA CARNE")
        .em(143, "2");
}

// "T01" marks a collection return batch. The file number 42 and the date 15/03/2026 read by the
// tests are these two fields.
std::string Lote240() {
    return Linha(240).em(1, "1040001").em(8, "1").em(9, "T01").em(184, "00000042").em(192, "15032026");
}

// Returns a Linha and not a string, so a case can overwrite one column afterwards, as the bad-date
// cases do at column 74. The occurrence and NossoNumero are parameters because they tell the
// titles apart.
Linha SegmentoT(const char* ocorrencia, const char* nossoNumero) {
    return Linha(240)
        .em(1, "1040001")
        .em(8, "3")
        .em(14, "T")
        .em(16, ocorrencia)
        .em(47, nossoNumero)
        .em(59, "00000001001")
        .em(74, "10032026")
        .em(82, "000000000150075")
        .em(133, "1")
        .em(134, "000012345678909")
        .em(149, "JOSE DA SILVA")
        .em(199, "000000000000250")
        .em(214, "A1B2");
}

// The second half of a title, with no number of its own: it belongs to the T just before it. The
// amounts all differ, so two fields read from each other's columns would give a wrong value in the
// test.
Linha SegmentoU() {
    return Linha(240)
        .em(1, "1040001")
        .em(8, "3")
        .em(14, "U")
        .em(18, "000000000000041")
        .em(33, "000000000000300")
        .em(48, "000000000000020")
        .em(63, "000000000000010")
        .em(108, "000000000000007")
        .em(123, "000000000000005")
        .em(146, "16032026");
}

// Batch trailer first, file trailer second; the incomplete-file cases pick them by index to leave
// one out or cut it.
std::vector<std::string> Fim240() {
    return {Linha(240).em(1, "1040001").em(8, "5"), Linha(240).em(1, "1049999").em(8, "9")};
}

std::vector<std::string> Retorno240(std::vector<std::string> detalhes) {
    std::vector<std::string> l = {Header240(), Lote240()};
    l.insert(l.end(), detalhes.begin(), detalhes.end());
    for (auto& f : Fim240())
        l.push_back(f);
    return l;
}

} // namespace

TEST(Cob104, RetornoCnab240) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno104_240.txt");
    // Five segments make three titles: T with U, T alone, T with U. The lone T in the middle shows
    // what happens when a title has no amounts of its own.
    GravarBytes(cob.NomeArquivo,
                Juntar(Retorno240({SegmentoT("06", "0000000012"), SegmentoU(), SegmentoT("30", "0000000034"),
                                   SegmentoT("45", "0000000056"), SegmentoU()})));
    ASSERT_TRUE(cob.LerRetorno());
    // Set by the reader from the file: a new TCobranca starts as CNAB400.
    EXPECT_EQ(cob.LayoutArquivo, laCNAB240);
    EXPECT_EQ(cob.NumeroArquivo, 42);
    EXPECT_EQ(cob.DataArquivo, D(2026, 3, 15));
    ASSERT_EQ(cob.Titulos().Count(), 3);

    const TTitulo& a = cob.Titulos()[0];
    EXPECT_EQ(a.TipoOcorrencia, toRetornoLiquidado);
    EXPECT_EQ(a.OcorrenciaOriginal, "06");
    EXPECT_EQ(a.NossoNumero, "0000000012");
    // Identifiers keep the zero fill of the file; nothing strips them back to the "1001" that was
    // sent.
    EXPECT_EQ(a.SeuNumero, "00000001001");
    EXPECT_EQ(a.DataVencimento, D(2026, 3, 10));
    EXPECT_EQ(a.ValorDocumento, Currency(1500.75));
    EXPECT_EQ(a.Sacado.TipoInscricao, tiPessoaFisica);
    EXPECT_EQ(a.Sacado.NumeroCPFCGC, "000012345678909");
    EXPECT_EQ(a.Sacado.Nome, "JOSE DA SILVA");
    EXPECT_EQ(a.ValorDespesaCobranca, Currency(2.5));
    // Kept with its padding, all ten columns from 214.
    EXPECT_EQ(a.MotivoRejeicaoComando, "A1B2      ");
    // From here to the credit date the values come from segment U, in cents: 41 gives 0.41.
    EXPECT_EQ(a.ValorMoraJuros, Currency(0.41));
    EXPECT_EQ(a.ValorDesconto, Currency(3));
    EXPECT_EQ(a.ValorAbatimento, Currency(0.2));
    EXPECT_EQ(a.ValorIOF, Currency(0.1));
    EXPECT_EQ(a.ValorOutrasDespesas, Currency(0.07));
    EXPECT_EQ(a.ValorOutrosCreditos, Currency(0.05));
    EXPECT_EQ(a.DataCredito, D(2026, 3, 16));
    // the header's beneficiary and account, as they stand
    EXPECT_EQ(a.Cedente.TipoInscricao, tiPessoaJuridica);
    EXPECT_EQ(a.Cedente.NumeroCPFCGC, "12345678000195");
    EXPECT_EQ(a.Cedente.CodigoCedente, "0000000000123456");
    EXPECT_EQ(a.Cedente.Nome, "FRIGORIFICO BOA CARNE");
    EXPECT_EQ(a.Cedente.ContaBancaria.CodigoAgencia, "01234");
    EXPECT_EQ(a.Cedente.ContaBancaria.DigitoAgencia, "5");
    EXPECT_EQ(a.Cedente.ContaBancaria.NumeroConta, "000000006789");
    EXPECT_EQ(a.Cedente.ContaBancaria.DigitoConta, "0");
    EXPECT_EQ(a.Cedente.ContaBancaria.Banco.Codigo(), "104");

    // a T without its U carries no amount of the title before it
    const TTitulo& b = cob.Titulos()[1];
    EXPECT_EQ(b.TipoOcorrencia, toRetornoRegistroRecusado);
    EXPECT_EQ(b.NossoNumero, "0000000034");
    EXPECT_EQ(b.ValorMoraJuros, Currency());
    EXPECT_EQ(b.ValorDesconto, Currency());
    EXPECT_EQ(b.DataCredito, 0);
    EXPECT_EQ(b.Cedente.Nome, "FRIGORIFICO BOA CARNE");
    // The T after the lone one gets the amounts of its own U again.
    EXPECT_EQ(cob.Titulos()[2].TipoOcorrencia, toRetornoDadosAlterados);
    EXPECT_EQ(cob.Titulos()[2].ValorDesconto, Currency(3));
}

TEST(Cob104, OcorrenciasDeRetorno) {
    // Codes 06, 30 and 45 are covered by the test above. The last entry, "01", has no meaning of
    // its own in the reader's table and falls to the catch-all occurrence.
    const std::pair<const char*, TTipoOcorrencia> casos240[] = {{"02", toRetornoRegistroConfirmado},
                                                                {"03", toRetornoRegistroRecusado},
                                                                {"17", toRetornoLiquidado},
                                                                {"09", toRetornoBaixado},
                                                                {"12", toRetornoRecebimentoInstrucaoConcederAbatimento},
                                                                {"13", toRetornoRecebimentoInstrucaoCancelarAbatimento},
                                                                {"14", toRetornoRecebimentoInstrucaoAlterarVencimento},
                                                                {"19", toRetornoRecebimentoInstrucaoProtestar},
                                                                {"20", toRetornoRecebimentoInstrucaoSustarProtesto},
                                                                {"23", toRetornoEncaminhadoACartorio},
                                                                {"24", toRetornoRetiradoDeCartorio},
                                                                {"25", toRetornoProtestado},
                                                                {"26", toRetornoComandoRecusado},
                                                                {"27", toRetornoRecebimentoInstrucaoAlterarDados},
                                                                {"28", toRetornoDebitoTarifas},
                                                                {"36", toRetornoRecebimentoInstrucaoConcederDesconto},
                                                                {"37", toRetornoRecebimentoInstrucaoCancelarDesconto},
                                                                {"43", toRetornoProtestoOuSustacaoEstornado},
                                                                {"44", toRetornoBaixaOuLiquidacaoEstornada},
                                                                {"01", toRetornoOutrasOcorrencias}};
    // One T for each code and no U, so the titles come back in the order of the table and can be
    // matched by index.
    std::vector<std::string> detalhes;
    for (const auto& c : casos240)
        detalhes.push_back(SegmentoT(c.first, "1"));
    rtl::TStringList r240;
    for (const auto& l : Retorno240(detalhes))
        r240.Add(l);
    TCobranca cob;
    // The reader is called on lines in memory, which needs no file for each layout.
    auto* ler = rtl::GetClass("TBanco104")->Method<TLerRetorno>(ops::LerRetorno);
    ASSERT_TRUE((*ler)(cob, r240));
    ASSERT_EQ(cob.Titulos().Count(), static_cast<int>(std::size(casos240)));
    for (size_t i = 0; i < std::size(casos240); ++i) {
        EXPECT_EQ(cob.Titulos()[static_cast<int>(i)].TipoOcorrencia, casos240[i].second) << casos240[i].first;
        EXPECT_EQ(cob.Titulos()[static_cast<int>(i)].OcorrenciaOriginal, casos240[i].first);
    }

    // The codes here have three digits and their own meanings: "002" is a write-off, while "02" in
    // CNAB240 is a confirmed registration. The two tables can't be merged.
    const std::pair<const char*, TTipoOcorrencia> casos400[] = {{"001", toRetornoRegistroConfirmado},
                                                                {"002", toRetornoBaixado},
                                                                {"024", toRetornoBaixado},
                                                                {"003", toRetornoAbatimentoConcedido},
                                                                {"004", toRetornoAbatimentoCancelado},
                                                                {"005", toRetornoVencimentoAlterado},
                                                                {"006", toRetornoDadosAlterados},
                                                                {"012", toRetornoDadosAlterados},
                                                                {"030", toRetornoDadosAlterados},
                                                                {"020", toRetornoTituloEmSer},
                                                                {"022", toRetornoLiquidado},
                                                                {"025", toRetornoProtestado},
                                                                {"026", toRetornoEncaminhadoACartorio},
                                                                {"027", toRetornoProtestoSustado},
                                                                {"029", toRetornoProtestoOuSustacaoEstornado},
                                                                {"032", toRetornoDebitoTarifas},
                                                                {"033", toRetornoBaixaOuLiquidacaoEstornada},
                                                                {"099", toRetornoRegistroRecusado},
                                                                {"013", toRetornoOutrasOcorrencias}};
    rtl::TStringList r400;
    r400.Add(
        Linha(400).em(1, "02RETORNO01COBRANCA").em(47, "FRIGORIFICO").em(77, "104").em(95, "150326").em(390, "00042"));
    for (const auto& c : casos400) {
        // Puts the occurrence at column 80 and fills the amount columns with zeros, so the code is
        // what varies from record to record.
        Linha d(400);
        d.em(1, "1").em(80, c.first).em(153, "0000000150075").em(176, std::string(13, '0'));
        d.em(215, std::string(13, '0')).em(228, std::string(13, '0')).em(241, std::string(13, '0'));
        d.em(267, std::string(13, '0')).em(280, std::string(13, '0')).em(294, "160326");
        r400.Add(d);
    }
    r400.Add(Linha(400).em(1, "9"));
    // Uses the same cob that just read the CNAB240 titles. The counts differ, 20 against 19, so
    // the assertion below also shows that a good read replaces the earlier titles and doesn't add
    // to them.
    ASSERT_TRUE((*ler)(cob, r400));
    EXPECT_EQ(cob.LayoutArquivo, laCNAB400);
    ASSERT_EQ(cob.Titulos().Count(), static_cast<int>(std::size(casos400)));
    for (size_t i = 0; i < std::size(casos400); ++i) {
        const TTitulo& t = cob.Titulos()[static_cast<int>(i)];
        EXPECT_EQ(t.TipoOcorrencia, casos400[i].second) << casos400[i].first;
        // CNAB400 stores the occurrence code as the rejection reason as well, unlike CNAB240,
        // which reads that from columns of its own.
        EXPECT_EQ(t.MotivoRejeicaoComando, casos400[i].first);
        EXPECT_EQ(t.OcorrenciaOriginal, casos400[i].first);
    }
}

TEST(Cob104, RetornoCnab400) {
    TCobranca cob;
    cob.NomeArquivo = Arquivo("retorno104_400.txt");
    // Amounts differ from field to field so that a swapped column shows. They take thirteen
    // columns here, against fifteen in CNAB240.
    Linha d(400);
    d.em(1, "1").em(2, "02").em(4, "12345678000195").em(18, "1234").em(22, "00000006789").em(33, "0");
    d.em(38, "1001").em(63, "1234567890").em(80, "021").em(107, "14").em(153, "0000000150075");
    d.em(176, "0000000000250").em(215, "0000000000010").em(228, "0000000000020").em(241, "0000000000030");
    d.em(267, "0000000000041").em(280, "0000000000005").em(294, "160326").em(325, "JOSE DA SILVA");
    // The file number is surrounded by blanks on purpose and must still read as 42. The year 99
    // tests the other side of the century rule from the 26 in the detail's credit date.
    GravarBytes(cob.NomeArquivo, Juntar({Linha(400)
                                             .em(1, "02RETORNO01COBRANCA")
                                             .em(47, "FRIGORIFICO BOA CARNE")
                                             .em(77, "104")
                                             .em(95, "150399")
                                             .em(390, "  42 "),
                                         d, Linha(400).em(1, "9")}));
    ASSERT_TRUE(cob.LerRetorno());
    EXPECT_EQ(cob.NumeroArquivo, 42);
    EXPECT_EQ(cob.DataArquivo, D(1999, 3, 15)); // years above 69 are 19xx
    ASSERT_EQ(cob.Titulos().Count(), 1);
    const TTitulo& t = cob.Titulos()[0];
    EXPECT_EQ(t.TipoOcorrencia, toRetornoLiquidado);
    EXPECT_EQ(t.MotivoRejeicaoComando, "021");
    EXPECT_EQ(t.Cedente.TipoInscricao, tiPessoaJuridica);
    // The name comes from the file header, while the account below comes from the detail record.
    // The account keeps the eleven columns of this layout, one fewer than in CNAB240.
    EXPECT_EQ(t.Cedente.Nome, "FRIGORIFICO BOA CARNE");
    EXPECT_EQ(t.Cedente.ContaBancaria.NumeroConta, "00000006789");
    EXPECT_EQ(t.Cedente.ContaBancaria.Banco.Codigo(), "104");
    EXPECT_EQ(t.NossoNumero, "1234567890");
    EXPECT_EQ(t.Carteira, "14");
    EXPECT_EQ(t.ValorDocumento, Currency(1500.75));
    EXPECT_EQ(t.ValorDespesaCobranca, Currency(2.5));
    EXPECT_EQ(t.ValorIOF, Currency(0.1));
    EXPECT_EQ(t.ValorAbatimento, Currency(0.2));
    EXPECT_EQ(t.ValorDesconto, Currency(0.3));
    EXPECT_EQ(t.ValorMoraJuros, Currency(0.41));
    EXPECT_EQ(t.ValorOutrosCreditos, Currency(0.05));
    EXPECT_EQ(t.DataCredito, D(2026, 3, 16));
    // Thirty columns from 325, kept with their padding: thirteen letters and seventeen blanks. The
    // beneficiary's name above comes back trimmed.
    EXPECT_EQ(t.Sacado.Nome, "JOSE DA SILVA" + std::string(17, ' '));
}

TEST(Cob104, RetornoRecusado) {
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        const char* mensagem;
        // What LayoutArquivo holds after the refusal.
        TLayoutArquivo layout;
    };
    const Caso casos[] = {
        {"vazio", {}, "O retorno está vazio. Não há dados para processar", laCNAB400},
        {"tamanho", {std::string(300, ' ')}, "Tamanho de registro inválido: 300", laOutro},
        {"sem o 2",
         {Linha(240).em(1, "104").em(8, "0"), Lote240()},
         "ret.txt não é um arquivo de retorno de cobrança com layout CNAB240",
         laCNAB240},
        {"outro banco",
         {Linha(240).em(1, "341").em(8, "0").em(143, "2"), Lote240()},
         "Este não é um retorno de cobrança do banco 104 - Caixa Econ. Federal",
         laCNAB240},
        {"header",
         {Linha(240).em(1, "104").em(8, "1").em(143, "2"), Lote240()},
         "Este não é um registro HEADER válido para arquivo de retorno de cobrança com layout CNAB240",
         laCNAB240},
        {"lote", {Header240(), Linha(240).em(9, "T02")}, "Este não é um lote de retorno de cobrança", laCNAB240},
        {"U sem T", Retorno240({SegmentoT("06", "1"), SegmentoU(), SegmentoU()}),
         "Linha 5 do retorno: segmento U sem o segmento T do mesmo título", laCNAB240},
        {"T curto", Retorno240({SegmentoT("06", "1"), std::string(SegmentoT("06", "2")).substr(0, 200)}),
         "Linha 4 do retorno tem 200 caracteres; o registro tem 240", laCNAB240},
        {"data", Retorno240({SegmentoT("06", "1"), SegmentoT("06", "2").em(74, "31022026")}),
         "Linha 4 do retorno, posições 74 a 81: \"31022026\" não é uma data válida", laCNAB240},
        {"400 remessa",
         {Linha(400).em(1, "01REMESSA01COBRANCA").em(77, "104"), Linha(400)},
         "ret.txt não é um arquivo de retorno de cobrança com layout CNAB400",
         laCNAB400},
        {"400 outro banco",
         {Linha(400).em(1, "02RETORNO01COBRANCA").em(77, "341"), Linha(400)},
         "Este não é um retorno de cobrança do banco 104 - Caixa Econ. Federal",
         laCNAB400},
    };
    auto* ler = rtl::GetClass("TBanco104")->Method<TLerRetorno>(ops::LerRetorno);
    for (const auto& caso : casos) {
        rtl::TStringList retorno;
        for (const auto& l : caso.linhas)
            retorno.Add(l);
        TCobranca cob;
        // Used for the text of the messages alone; the lines are passed in and no file of this
        // name is read.
        cob.NomeArquivo = "ret.txt";
        TTitulo antigo;
        // One title already in memory, so that a refused return can be seen to leave it there.
        cob.Titulos().Add(antigo);
        EXPECT_EQ(Mensagem([&] { (*ler)(cob, retorno); }), caso.mensagem) << caso.nome;
        EXPECT_EQ(cob.Titulos().Count(), 1) << caso.nome; // the batch in memory stays
        // Called directly, the operation has already set the layout from the record length when it
        // fails, and an unknown length gives laOutro. An empty return fails before that and leaves
        // the CNAB400 default. Going through TCobranca::LerRetorno, the layout is put back, as the
        // next test checks.
        EXPECT_EQ(cob.LayoutArquivo, caso.layout) << caso.nome;
        // Stays 0 even in the cases whose batch header says 42, so the number isn't stored before
        // the details have been read.
        EXPECT_EQ(cob.NumeroArquivo, 0) << caso.nome;
    }
}

// A return that fails leaves the batch exactly as it was: a CNAB400 batch that meets a CNAB240 file cut short, or
// a file of no layout at all, is still written as CNAB400 afterwards.
TEST(Cob104, RetornoQueFalhaDeixaOLoteComoEstava) {
    const std::string retorno = Arquivo("retorno104_cortado.txt");
    const std::vector<std::string> arquivos[] = {
        {Header240(), Lote240(), SegmentoT("06", "1"), SegmentoU()},                 // cut before its trailers
        {std::string(300, ' '), std::string(300, ' '), std::string(300, ' ')},       // no layout
        Retorno240({SegmentoT("06", "1"), SegmentoT("06", "2").em(74, "31022026")}), // a bad date on line 4
    };
    for (const auto& linhas : arquivos) {
        TCobranca cob;
        // Sets no layout, so the batch is CNAB400. Lote104 is made for CNAB240, and the lines
        // below take out what CNAB400 would refuse, or the remittance at the end would fail for a
        // reason of its own.
        Lote104(cob);
        cob.TipoMovimento = tmRemessaTeste;
        cob.Titulos()[0].NossoNumero = "1234567890"; // the CNAB400 layout holds ten digits
        cob.Titulos()[1].TipoOcorrencia = toRemessaRegistrar;
        // Both amounts must be zero, because CNAB400 refuses interest and discount; the occurrence
        // above is reset as it only registers titles.
        cob.Titulos()[1].ValorMoraJuros = cob.Titulos()[1].ValorDesconto = Currency();
        cob.NomeArquivo = retorno;
        // The report text serves as a snapshot of the batch, and has to be taken before the return
        // is read.
        const auto antes = cob.GerarRelatorio()->Text();
        GravarBytes(retorno, Juntar(linhas));
        EXPECT_THROW(cob.LerRetorno(), rtl::Exception);
        EXPECT_EQ(cob.LayoutArquivo, laCNAB400);
        EXPECT_EQ(cob.TipoMovimento, tmRemessaTeste);
        EXPECT_EQ(cob.GerarRelatorio()->Text(), antes) << "titles, file number and date as they were";

        // A new name, so that the remittance isn't written over the return file.
        cob.NomeArquivo = Arquivo("remessa104_depois.txt");
        ASSERT_TRUE(cob.GerarRemessa());
        const rtl::TStringList escrito(LerBytes(cob.NomeArquivo));
        // Header, two details and trailer, and each must have 400 characters: had the failed read
        // left its layout behind, the length would give it away.
        ASSERT_EQ(escrito.Count(), 4);
        for (int i = 0; i < escrito.Count(); ++i)
            EXPECT_EQ(escrito[i].size(), 400u) << i;
    }
}

// A file cut short, or holding a record the layout does not know, is refused with its line: no title is dropped
// in silence.
TEST(Cob104, RetornoIncompletoRecusado) {
    // Turned into plain strings once, so the cases can combine them and cut them with substr.
    const std::string t1 = SegmentoT("06", "1"), t2 = SegmentoT("06", "2"), u = SegmentoU();
    const auto fim = Fim240();
    const std::string h400 = Linha(400).em(1, "02RETORNO01COBRANCA").em(77, "104").em(95, "150326").em(390, "00042");
    const std::string d400 = Linha(400).em(1, "1").em(80, "021").em(153, "0000000150075").em(294, "160326");
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"240 sem os dois trailers",
         {Header240(), Lote240(), t1, u, t2},
         "Linha 5 do retorno: o arquivo termina sem o registro trailer de arquivo (tipo 9); o arquivo está "
         "incompleto"},
        {"240 sem o trailer de lote",
         {Header240(), Lote240(), t1, u, fim[1]},
         "Linha 4 do retorno: falta o registro trailer de lote (tipo 5) antes do trailer de arquivo; o arquivo está "
         "incompleto"},
        {"240 trailer cortado",
         {Header240(), Lote240(), t1, fim[0], fim[1].substr(0, 30)},
         "Linha 5 do retorno tem 30 caracteres; o registro tem 240"},
        {"240 segmento desconhecido", Retorno240({t1, Linha(240).em(1, "1040001").em(8, "3").em(14, "Y"), t2}),
         "Linha 4 do retorno: registro desconhecido no layout CNAB240 (tipo \"3\", segmento \"Y\")"},
        {"240 segundo lote", Retorno240({t1, fim[0], Lote240(), t2}),
         "Linha 4 do retorno: registro desconhecido no layout CNAB240 (tipo \"5\", segmento \" \")"},
        {"400 sem trailer",
         {h400, d400, d400, d400},
         "Linha 4 do retorno: o arquivo termina sem o registro trailer (tipo 9); o arquivo está incompleto"},
        {"400 registro desconhecido",
         {h400, d400, Linha(400).em(1, "7"), Linha(400).em(1, "9")},
         "Linha 3 do retorno: registro de tipo \"7\" desconhecido no layout CNAB400"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("retorno104_incompleto.txt");
        GravarBytes(cob.NomeArquivo, Juntar(caso.linhas));
        EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }), caso.mensagem) << caso.nome;
        // Several cases hold good titles before the fault, and none of those may be kept.
        EXPECT_EQ(cob.Titulos().Count(), 0) << caso.nome;
    }
}

// Postal codes are right-aligned and zero-filled in every layout: a code typed without its leading zero keeps its
// place value.
TEST(Cob104, CepAlinhadoADireitaEmTodosOsLayouts) {
    struct Layout {
        const char* nome;
        const char* banco;
        TLayoutArquivo layout;
        int linha;   // 0-based line of the first title's record holding the CEP
        int posicao; // 1-based position of the CEP
    };
    const Layout layouts[] = {{"341", "341", laCNAB400, 1, 327},
                              {"104 CNAB240", "104", laCNAB240, 3, 129},
                              {"104 CNAB400", "104", laCNAB400, 1, 327}};
    // A missing leading zero is put back (2910000 becomes 02910000), the hyphen is dropped, a full
    // code stays as it is, and an empty one becomes eight zeros.
    const std::pair<const char*, const char*> ceps[] = {
        {"2910000", "02910000"}, {"02910-000", "02910000"}, {"01310100", "01310100"}, {"", "00000000"}};
    for (const auto& l : layouts)
        for (const auto& [cep, esperado] : ceps) {
            TCobranca cob;
            cob.NomeArquivo = Arquivo("remessa_cep.txt");
            cob.LayoutArquivo = l.layout;
            TTitulo t;
            Cedente104(t);
            // Must follow Cedente104, which sets bank 104; this is how the same title is written
            // by bank 341 as well.
            t.Cedente.ContaBancaria.Banco.SetCodigo(l.banco);
            // Short enough for the three layouts, so the number can't be what makes a case fail.
            t.NossoNumero = "1234567";
            t.Sacado.Endereco.SetCEP(cep);
            cob.Titulos().Add(t);
            ASSERT_TRUE(cob.GerarRemessa()) << l.nome;
            rtl::TStringList linhas(LerBytes(cob.NomeArquivo));
            // posicao counts from 1 like the layout tables, and substr from 0.
            EXPECT_EQ(linhas[l.linha].substr(static_cast<size_t>(l.posicao - 1), 8), esperado) << l.nome << " " << cep;
        }
}
