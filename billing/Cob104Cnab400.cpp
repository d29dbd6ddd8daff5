// Bank 104: the CNAB400 remittance and return files.
#include "billing/Cob104.h"
#include "billing/Cob104Arquivos.h"
#include "billing/CobrancaRemessa.h"

namespace billing::cob104 {

namespace {

using cnab::TLinhaRetorno;
using cnab::TRegistro;

// The bank's nosso-número digit (modulo 11 of the number made 17 wide), worked out on the stack for the plain
// digits a record holds.
std::string DigitoNossoNumero(const TTitulo& t) {
    // The quick path takes only 1 to 17 plain digits. Anything else goes to the bank's general
    // calculation, and the upper bound also keeps 17 - n.size() below from wrapping around, as it
    // is unsigned.
    const std::string_view n = t.NossoNumero;
    if (n.empty() || n.size() > 17 || n.find_first_not_of("0123456789") != std::string_view::npos)
        return TBanco104::CalcularDigitoNossoNumero(t);
    // Left-pads with zeros: "12345" becomes twelve zeros followed by 12345. The array has no
    // terminating null, so the view must be given its length of 17.
    char base[17];
    std::fill(base, base + 17 - n.size(), '0');
    std::copy(n.begin(), n.end(), base + 17 - n.size());
    return DigitoMod11(std::string_view(base, 17), 9);
}

// This layout registers titles and nothing else: it writes every title as occurrence "01" with zero interest,
// discount and rebate. A title asking for anything else would reach the bank as a plain new registration, so it is
// refused instead.
void SoRegistro400(const TTitulo& t) {
    // Runs before the detail record is built, because that record writes its occurrence code as a
    // constant and never looks at TipoOcorrencia.
    if (t.TipoOcorrencia != toRemessaRegistrar)
        throw rtl::Exception(rtl::Format("A remessa CNAB400 do banco %s só registra títulos; a ocorrência \"%s\" não "
                                         "pode ser enviada - Nosso número: %s / Seu número: %s",
                                         kCodigo, NomeOcorrencia(t.TipoOcorrencia), t.NossoNumero, t.SeuNumero));
    const Currency zero;
    const std::pair<const char*, Currency> valores[] = {
        {"juros", t.ValorMoraJuros}, {"desconto", t.ValorDesconto}, {"abatimento", t.ValorAbatimento}};
    // The test is for difference from zero, so a negative amount is refused too. The first
    // non-zero amount in the order interest, discount, rebate is the one named in the message.
    for (const auto& [nome, valor] : valores)
        if (valor != zero)
            throw rtl::Exception(rtl::Format("A remessa CNAB400 do banco %s não leva %s (%s) - Nosso número: %s / Seu "
                                             "número: %s",
                                             kCodigo, nome, rtl::FormatFloat("#,##0.00", valor.AsDouble()),
                                             t.NossoNumero, t.SeuNumero));
}

// Each row is a first code, a last code and the occurrence they map to, so 21 and 22 both mean
// toRetornoLiquidado. Rows are grouped by meaning and not sorted. Keep the ranges from
// overlapping, so that a code has one meaning whatever the row order. Codes 13 to 19 and 34 to 98
// have no row, and their result is whatever OcorrenciaDoCodigo gives for an unlisted code.
constexpr TCodigoOcorrencia kOcorrencias400[] = {
    {1, 1, toRetornoRegistroConfirmado},  {2, 2, toRetornoBaixado},
    {23, 24, toRetornoBaixado},           {3, 3, toRetornoAbatimentoConcedido},
    {4, 4, toRetornoAbatimentoCancelado}, {5, 5, toRetornoVencimentoAlterado},
    {6, 12, toRetornoDadosAlterados},     {30, 30, toRetornoDadosAlterados},
    {20, 20, toRetornoTituloEmSer},       {21, 22, toRetornoLiquidado},
    {25, 25, toRetornoProtestado},        {26, 26, toRetornoEncaminhadoACartorio},
    {27, 27, toRetornoProtestoSustado},   {28, 29, toRetornoProtestoOuSustacaoEstornado},
    {31, 32, toRetornoDebitoTarifas},     {33, 33, toRetornoBaixaOuLiquidacaoEstornada},
    {99, 99, toRetornoRegistroRecusado}};
} // namespace

// Builds the file in one pass: a header, one detail line per title, then the trailer. The header's
// company and account come from the first title alone, while each detail line uses its own title's
// account. Lines are added as they are finished, so after an exception Remessa may hold part of a
// file and must not be used.
bool GerarRemessaCNAB400(TCobranca& ACobranca, rtl::TStringList& Remessa) {
    // Cleared ahead of the empty-batch check, so a refused empty batch leaves no lines from an
    // earlier run.
    Remessa.Clear();
    auto& titulos = ACobranca.Titulos();
    if (titulos.Count() == 0) throw rtl::Exception("Não há títulos para gerar remessa");
    const TTitulo& primeiro = titulos[0];
    const auto& conta = primeiro.Cedente.ContaBancaria;
    // Positions count from 1, and each call gives a start and, for most kinds, a width. Every
    // field starts where the one before ends: 12 + 15 = 27, 27 + 4 = 31, and so on to 395 + 6 =
    // 401, one past the record. Changing a width means moving all the fields after it.
    TRegistro h(400);
    h.Campo(1, 11, "01REMESSA01", "identificação do registro de remessa")
        .A(12, 15, "COBRANCA", "literal do serviço")
        .N(27, 4, conta.CodigoAgencia, "código da agência")
        .N(31, 11, conta.NumeroConta, "número da conta")
        .A(42, 1, conta.DigitoConta, "dígito da conta")
        .Brancos(43, 4)
        .A(47, 30, primeiro.Cedente.Nome, "nome da empresa")
        .N(77, 3, conta.Banco.Codigo(), "código do banco")
        .A(80, 15, "C ECON FEDERAL", "nome do banco")
        .Data6(95, ACobranca.DataArquivo, "data de gravação")
        .Brancos(101, 289)
        .N(390, 5, ACobranca.NumeroArquivo, "número do arquivo")
        .Campo(395, 6, "000001", "sequência do registro");
    Remessa.Add(std::move(h).Linha());

    // Two extra places for the header and the trailer: 3 titles make 5 lines.
    Remessa.Items().reserve(static_cast<size_t>(titulos.Count()) + 2);
    for (int i = 0; i < titulos.Count(); ++i) {
        const TTitulo& t = titulos[i];
        cnab::AnteciparTitulos(titulos, i);
        // Checked for each title and not just the first, since the header names a single bank for
        // the whole file.
        if (cnab::CodigoBancoTitulo(t) != kCodigo)
            throw rtl::Exception(rtl::Format("Titulo não pertence ao banco %s - %s", kCodigo, kNome));
        SoRegistro400(t);
        const auto& c = t.Cedente.ContaBancaria;
        TRegistro d(400, &t);
        // SeuNumero goes out twice: 25 wide at 38, the field LerRetornoCNAB400 reads back, and 10
        // wide at 111. Line breaks in the instructions become spaces, because a break inside the
        // record would split the line. Kind "09" and acceptance "N" are the same for every title.
        d.Campo(1, 1, "1", "tipo de registro")
            .Campo(2, 2, cnab::Inscricao2(t.Cedente.TipoInscricao), "tipo de inscrição do cedente")
            .Inscricao(4, 14, t.Cedente.NumeroCPFCGC, "CPF/CNPJ do cedente")
            .N(18, 4, c.CodigoAgencia, "código da agência")
            .N(22, 11, c.NumeroConta, "número da conta")
            .A(33, 1, c.DigitoConta, "dígito da conta")
            .Brancos(34, 2)
            .Campo(36, 2, "00", "comissão de permanência")
            .A(38, 25, t.SeuNumero, "uso da empresa")
            .N(63, 10, t.NossoNumero, "nosso número")
            .N(73, 1, DigitoNossoNumero(t), "dígito do nosso número")
            .Brancos(74, 3)
            .A(77, 30,
               t.Instrucoes().IsEmpty() ? std::string()
                                        : rtl::Trim(rtl::StringReplace(t.Instrucoes().Text(), "\r\n", " ")),
               "mensagem do bloqueto")
            .N(107, 2, t.Carteira, "carteira")
            .Campo(109, 2, "01", "código de ocorrência")
            .A(111, 10, t.SeuNumero, "número do documento")
            .Data6(121, t.DataVencimento, "vencimento")
            .Valor(127, 13, t.ValorDocumento, "valor do documento")
            .N(140, 3, c.Banco.Codigo(), "código do banco")
            .Zeros(143, 5)
            .Campo(148, 2, "09", "espécie do título")
            .Campo(150, 1, "N", "aceite")
            .Data6(151, t.DataDocumento, "data de emissão")
            .Brancos(157, 4)
            .Zeros(161, 58);
        // The payer block has to fill positions 219 to 351: the zeros before it end at 218 (161 +
        // 58 - 1) and the next ones start at 352.
        cnab400::Sacado(d, t, 40);
        // The sequence is the line number in the file. The header is 1, so the title at index 0
        // gets 2 and the title at index 2 gets 4.
        d.Zeros(352, 16)
            .Brancos(368, 22)
            .Campo(390, 4, "0000", "uso do banco")
            .Campo(394, 1, "1", "código da moeda")
            .N(395, 6, i + 2, "sequência do registro");
        Remessa.Add(std::move(d).Linha());
    }
    Remessa.Add(cnab400::Trailer(titulos.Count()));
    return true;
}

// Checks the first line, reads the details into a separate list and hands that list over at the
// end. LayoutArquivo is the exception: it is set as soon as the record length is known, even if a
// later step throws.
bool LerRetornoCNAB400(TCobranca& ACobranca, rtl::TStringList& Retorno) {
    // Must come first, as the next line reads Retorno[0].
    RetornoVazio(ACobranca, Retorno);
    const TLinhaRetorno h(Retorno[0], 1);
    // Only the first line's length decides the layout. laOutro is stored before the throw, so the
    // caller can still see that the file was not CNAB400.
    if (h.Tamanho() != 400) {
        ACobranca.LayoutArquivo = laOutro;
        throw rtl::Exception(
            rtl::Format("Tamanho de registro diferente de 400 bytes. Tamanho = %d bytes", h.Tamanho()));
    }
    ACobranca.LayoutArquivo = laCNAB400;
    if (h.Campo(1, 19) != "02RETORNO01COBRANCA")
        throw rtl::Exception(ACobranca.NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB400");
    const cnab400::TCabecalho cabecalho = cnab400::LerCabecalho(Retorno, kCodigo, kNome, 390);

    TTituloList lidos;
    // Skips the header at index 0 and the trailer at the last index: with 5 lines it reads indexes
    // 1 to 3. A file with no lines between them yields an empty list. The reader gets i + 1, the
    // line number counted from 1.
    for (int i = 1; i < Retorno.Count() - 1; ++i) {
        const TLinhaRetorno d(Retorno[i], i + 1);
        auto t = std::make_unique<TTitulo>();
        auto& conta = t->Cedente.ContaBancaria;
        t->Cedente.TipoInscricao = cnab::InscricaoDe(d.Campo(2, 2), "01", "02");
        t->Cedente.NumeroCPFCGC = d.Campo(4, 14);
        conta.CodigoAgencia = d.Campo(18, 4);
        conta.NumeroConta = d.Campo(22, 11);
        conta.DigitoConta = d.Campo(33, 1);
        t->SeuNumero = d.Campo(38, 25);
        // Ten positions, without the check digit that the remittance writes separately at 73.
        t->NossoNumero = d.Campo(63, 10);
        // The same three positions are kept twice as text and once as a mapped occurrence, so the
        // bank's own code survives even where several codes share one meaning. A field of 021 is
        // looked up as 21 and gives toRetornoLiquidado.
        t->MotivoRejeicaoComando = d.Campo(80, 3);
        t->OcorrenciaOriginal = d.Campo(80, 3);
        t->TipoOcorrencia = OcorrenciaDoCodigo(kOcorrencias400, d.Inteiro(80, 3));
        t->Carteira = d.Campo(107, 2);
        // The return layout is not the remittance layout: the document value is at 153 here and at
        // 127 in GerarRemessaCNAB400.
        t->ValorDocumento = d.Valor(153, 13);
        cnab400::LerDespesasECreditos(d, *t);
        t->DataCredito = d.Data6(294);
        t->Sacado.Nome = d.Campo(325, 30);
        // The company name is taken from the header and the bank code from the constant; neither
        // is read from the detail line.
        t->Cedente.Nome = cabecalho.NomeCedente;
        conta.Banco.SetCodigo(kCodigo);
        // Inserting at Count() appends, which keeps the file's order. Ownership moves to the list,
        // so t must not be used after this.
        lidos.Insert(lidos.Count(), std::move(t));
    }
    cnab400::Substituir(ACobranca, cabecalho, lidos);
    return true;
}

} // namespace billing::cob104
