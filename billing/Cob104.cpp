// Bank 104: beneficiary code of six positions and its digit, or of seven.
#include "billing/Cob104.h"

#include "billing/Cob104Arquivos.h"
#include "billing/CobrancaRemessa.h"

namespace billing {

using namespace regras;

std::string TBanco104::GetNomeBanco() {
    return "Caixa Econ. Federal";
}

// The digit covers all 17 positions, in their natural order and not in the rearranged order of the
// free field.
std::string TBanco104::CalcularDigitoNossoNumero(const TTitulo& ATitulo) {
    return DigitoMod11(NN(ATitulo, 17), 9);
}

std::string TBanco104::GetCampoLivreCodigoBarra(const TTitulo& ATitulo) {
    const auto& t = ATitulo;
    // The slices below count on exactly 17 characters. For 14000000000001234 they give 000, 1,
    // 000, 4 and 000001234, so the two leading digits end up as separators between the groups.
    const std::string n = NN(t, 17);
    // Either way the beneficiary takes seven positions: a code of seven, or a code of six followed
    // by its digit. The rest of the field therefore never shifts.
    const std::string b = t.Cedente.Cedente7posicoes ? Ced(t, 7) : Ced(t, 6) + DigCed(t, 1);
    // positions of N counted from 1: 3-5, 1, 6-8, 2, 9-17
    const std::string campo = b + n.substr(2, 3) + n.substr(0, 1) + n.substr(5, 3) + n.substr(1, 1) + n.substr(8, 9);
    // 7 + 17 = 24 positions so far; the digit over all of them is the 25th. It must come last,
    // since it also covers the beneficiary part.
    return campo + DigitoMod11(campo, 9);
}

void TBanco104::FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco) {
    const auto& t = ATitulo;
    // The digit is printed after the code in both forms, although the free field includes it only
    // with the six-position code.
    AAgenciaCodigoCedente =
        Ag(t, 4) + "/" + (t.Cedente.Cedente7posicoes ? Ced(t, 7) : Ced(t, 6)) + "-" + t.Cedente.DigitoCodigoCedente;
    ANossoNumero = NN(t, 17) + "-" + t.CalcularDigitoNossoNumero();
    ACarteira = EsquerdaBrancos(t.Carteira, 2);
    AUsoBanco = UsoTrim(t);
    // These are the abbreviations printed on the slip. The CNAB240 file uses the numeric codes of
    // CodigoEspecie, so a new kind of document needs an entry in both switches.
    switch (t.EspecieDocumento) {
    case edApoliceSeguro:
        AEspecieDocumento = "AP";
        break;
    case edCheque:
        AEspecieDocumento = "CH";
        break;
    case edDuplicataMercantil:
        AEspecieDocumento = "DM";
        break;
    case edDuplicataMercantialIndicacao:
        AEspecieDocumento = "DMI";
        break;
    case edDuplicataRural:
        AEspecieDocumento = "DR";
        break;
    case edDuplicataServico:
        AEspecieDocumento = "DS";
        break;
    case edDuplicataServicoIndicacao:
        AEspecieDocumento = "DSI";
        break;
    case edFatura:
        AEspecieDocumento = "FAT";
        break;
    case edLetraCambio:
        AEspecieDocumento = "LC";
        break;
    case edMensalidadeEscolar:
        AEspecieDocumento = "ME";
        break;
    case edNotaCreditoComercial:
        AEspecieDocumento = "NCC";
        break;
    case edNotaCreditoExportacao:
        AEspecieDocumento = "NCE";
        break;
    case edNotaCreditoIndustrial:
        AEspecieDocumento = "NCI";
        break;
    case edNotaCreditoRural:
        AEspecieDocumento = "NCR";
        break;
    case edNotaDebito:
        AEspecieDocumento = "ND";
        break;
    case edNotaPromissoria:
        AEspecieDocumento = "NP";
        break;
    case edNotaPromissoriaRural:
        AEspecieDocumento = "NPR";
        break;
    case edNotaSeguro:
        AEspecieDocumento = "NS";
        break;
    case edParcelaConsorcio:
        AEspecieDocumento = "PC";
        break;
    case edRecibo:
        AEspecieDocumento = "RC";
        break;
    case edTriplicataMercantil:
        AEspecieDocumento = "TM";
        break;
    case edTriplicataServico:
        AEspecieDocumento = "TS";
        break;
    default:
        // The output belongs to the caller and may hold an earlier text, so a kind without
        // abbreviation has to clear it.
        AEspecieDocumento.clear();
        break;
    }
}

// ---- remittance and return files: CNAB240 here, CNAB400 in Cob104Cnab400.cpp ----

namespace cob104 {

// The batch in memory is replaced only once a file has been read whole.
void RetornoVazio(TCobranca&, const rtl::TStringList& Retorno) {
    // LerRetorno104 and LerRetornoCNAB240 index the first line right after this call, so an empty
    // list has to stop here. Nothing in the batch has been touched yet.
    if (Retorno.Count() == 0) throw rtl::Exception("O retorno está vazio. Não há dados para processar");
}

} // namespace cob104

namespace {

using cnab::TLinhaRetorno;
using cnab::TRegistro;

using cob104::kCodigo;
using cob104::kNome;
using cob104::RetornoVazio;

// Used for the beneficiary in both headers. A type that is neither person nor company gives "3"
// here, whereas segment Q writes "9" for such a payer.
const char* Inscricao1(TTipoInscricao t) {
    return t == tiPessoaFisica ? "1" : t == tiPessoaJuridica ? "2" : "3";
}

// Check digit of branch and account.
std::string DigitoAgenciaConta(const TContaBancaria& c) {
    // The digit is computed over 5 + 12 = 17 positions, the widths at which the record carries
    // agency and account. Their own check digits do not enter the sum.
    return DigitoMod11(AjustarNumero(c.CodigoAgencia, 5, "código da agência") +
                           AjustarNumero(c.NumeroConta, 12, "número da conta"),
                       9);
}

const char* CodigoOcorrencia(const TTitulo& t) {
    switch (t.TipoOcorrencia) {
    case toRemessaRegistrar:
        return "01";
    case toRemessaBaixar:
        return "02";
    case toRemessaConcederAbatimento:
        return "04";
    case toRemessaCancelarAbatimento:
        return "05";
    case toRemessaAlterarVencimento:
        return "06";
    case toRemessaConcederDesconto:
        return "07";
    case toRemessaCancelarDesconto:
        return "08";
    case toRemessaProtestar:
        return "09";
    case toRemessaCancelarInstrucaoProtesto:
        return "10";
    // Two different occurrences share code 31, so the code alone does not tell which of them the
    // title had.
    case toRemessaDispensarJuros:
    case toRemessaAlterarNomeEnderecoSacado:
        return "31";
    default:
        // There is no neutral code to fall back on: an occurrence that is not a remittance
        // instruction of this list stops the whole file, and the message identifies the title by
        // both its numbers.
        throw rtl::Exception(rtl::Format("Ocorrência inválida em remessa - Nosso número: %s / Seu número: %s",
                                         t.NossoNumero, t.SeuNumero));
    }
}

const char* CodigoEspecie(TEspecieDocumento e) {
    switch (e) {
    case edApoliceSeguro:
        return "20";
    case edCheque:
        return "01";
    case edDuplicataMercantil:
        return "02";
    case edDuplicataMercantialIndicacao:
        return "03";
    case edDuplicataRural:
        return "06";
    case edDuplicataServico:
        return "04";
    case edDuplicataServicoIndicacao:
        return "05";
    case edFatura:
        return "18";
    case edLetraCambio:
        return "07";
    case edMensalidadeEscolar:
        return "21";
    case edNotaCreditoComercial:
        return "08";
    case edNotaCreditoExportacao:
        return "09";
    case edNotaCreditoIndustrial:
        return "10";
    case edNotaCreditoRural:
        return "11";
    case edNotaDebito:
        return "19";
    case edNotaPromissoria:
        return "12";
    case edNotaPromissoriaRural:
        return "13";
    case edNotaSeguro:
        return "16";
    case edParcelaConsorcio:
        return "22";
    case edRecibo:
        return "17";
    case edTriplicataMercantil:
        return "14";
    case edTriplicataServico:
        return "15";
    default:
        // Unlike an unknown occurrence, an unlisted kind does not stop the remittance; it goes out
        // as 99.
        return "99";
    }
}

const char* CodigoEmissao(TEmissaoBoleto e) {
    switch (e) {
    case ebBancoEmite:
        return "11";
    case ebClienteEmite:
        return "22";
    case ebBancoReemite:
        return "41";
    // Any other way of issuing, including values added to the enumeration later, is written as 52.
    default:
        return "52";
    }
}

// Whole days from the due date to a later date, or nothing.
int64_t DiasApos(TDateTime vencimento, TDateTime data) {
    // The conversion drops the fraction of a day: a difference of 5.75 gives 5. SegmentoP calls
    // this only after finding the date later than the due date, so the result is not negative.
    return static_cast<int64_t>(data - vencimento);
}

// The beneficiary's part shared by the file header, the batch header and segment P: agency, account, their digits
// and the check digit of both, 20 characters, formatted again only when the account changes (a batch is mostly one
// beneficiary's).
class TContaCedente240 {
public:
    // Compares the four raw account values with those of the last call and formats only on a
    // difference. The returned view points into FCampos: it holds until a later call formats
    // another account or the object dies, so copy it into the record at once.
    std::string_view De(const TTitulo& t) {
        const auto& c = t.Cedente.ContaBancaria;
        if (!FValido || c.CodigoAgencia != FAgencia || c.DigitoAgencia != FDigitoAgencia || c.NumeroConta != FConta ||
            c.DigitoConta != FDigitoConta) {
            // Formatting may throw on a bad field. With the flag already down, a failed attempt
            // cannot leave the old text marked as valid.
            FValido = false;
            // Positions here count from 1 within the 20-character block, not within the
            // 240-character record; ContaCedente240 puts the block in its final place.
            TRegistro r(20, &t);
            r.N(1, 5, c.CodigoAgencia, "código da agência")
                .N(6, 1, c.DigitoAgencia, "dígito da agência")
                .N(7, 12, c.NumeroConta, "número da conta")
                .N(19, 1, c.DigitoConta, "dígito da conta")
                .Campo(20, 1, DigitoAgenciaConta(c), "dígito da agência e conta");
            FCampos = std::move(r).Linha();
            FAgencia = c.CodigoAgencia;
            FDigitoAgencia = c.DigitoAgencia;
            FConta = c.NumeroConta;
            FDigitoConta = c.DigitoConta;
            // Raised last, once the text and the four values it was made from belong together.
            FValido = true;
        }
        return FCampos;
    }

private:
    // Needed for the first call: the stored values start empty, and without the flag an account
    // with four empty fields would match them and get an empty block.
    bool FValido = false;
    std::string FAgencia, FDigitoAgencia, FConta, FDigitoConta, FCampos;
};

// The same block starts at column 53 in the file header, 54 in the batch header and 18 in segment
// P, hence the start as a parameter.
void ContaCedente240(TRegistro& r, int inicio, const TTitulo& t, TContaCedente240& conta) {
    r.Campo(inicio, 20, conta.De(t), "agência e conta do cedente");
}

// The records carry the constant bank code, whatever the title says. Without this test a title of
// another bank would be written under this bank's code.
void ChecarBanco240(const TTitulo& t) {
    if (cnab::CodigoBancoTitulo(t) != kCodigo)
        throw rtl::Exception(
            rtl::Format("O título (Nosso Número: %s) não pertence ao banco %s (%s)", t.NossoNumero, kCodigo, kNome));
}

// The beneficiary and account come from the first title alone. Columns count from 1 and each field
// starts where the previous one ends: the name at 73 with 30 characters is followed by column 103,
// and the last blanks, 212 plus 29, end at 240.
std::string HeaderArquivo240(const TCobranca& ACobranca, const TTitulo& primeiro, TContaCedente240& conta) {
    const TCedente& ced = primeiro.Cedente;
    TRegistro r(240);
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "0000", "lote de serviço")
        .Campo(8, 1, "0", "tipo de registro")
        .Brancos(9, 9)
        .Campo(18, 1, Inscricao1(ced.TipoInscricao), "tipo de inscrição do cedente")
        .Inscricao(19, 14, ced.NumeroCPFCGC, "CPF/CNPJ do cedente")
        .N(33, 16, ced.CodigoCedente, "código do cedente")
        .Brancos(49, 4);
    ContaCedente240(r, 53, primeiro, conta);
    // The "1" at column 143 marks a remittance; LerRetornoCNAB240 demands "2" in that same place,
    // so a file generated here is refused as a return. The test marker at 192 is text only, and a
    // normal movement leaves it blank.
    r.A(73, 30, ced.Nome, "nome da empresa")
        .A(103, 30, "CAIXA ECONOMICA FEDERAL", "nome do banco")
        .Brancos(133, 10)
        .Campo(143, 1, "1", "código remessa")
        .Data8(144, ACobranca.DataArquivo, "data de geração")
        .Hora6(152, ACobranca.DataArquivo, "hora de geração")
        .N(158, 6, ACobranca.NumeroArquivo, "número do arquivo")
        .Campo(164, 3, "030", "versão do layout do arquivo")
        .Zeros(167, 5)
        .Brancos(172, 20)
        .A(192, 20, ACobranca.TipoMovimento == tmRemessaTeste ? "REMESSA-TESTE" : "", "uso reservado da empresa")
        .Brancos(212, 29);
    return std::move(r).Linha();
}

std::string HeaderLote240(const TCobranca& ACobranca, const TTitulo& primeiro, TContaCedente240& conta) {
    const TCedente& ced = primeiro.Cedente;
    TRegistro r(240);
    // The tax number has 15 positions here against 14 in the file header, which moves the
    // beneficiary code from column 33 to 34 and the account block from 53 to 54. Do not copy
    // columns from one header to the other.
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "0001", "lote de serviço")
        .Campo(8, 1, "1", "tipo de registro")
        .Campo(9, 1, "R", "tipo de operação")
        .Campo(10, 2, "01", "tipo de serviço")
        .Campo(12, 2, "00", "uso exclusivo")
        .Campo(14, 3, "020", "versão do layout do lote")
        .Campo(17, 1, " ", "uso exclusivo")
        .Campo(18, 1, Inscricao1(ced.TipoInscricao), "tipo de inscrição do cedente")
        .Inscricao(19, 15, ced.NumeroCPFCGC, "CPF/CNPJ do cedente")
        .N(34, 16, ced.CodigoCedente, "código do cedente")
        .Brancos(50, 4);
    ContaCedente240(r, 54, primeiro, conta);
    r.A(74, 30, ced.Nome, "nome da empresa")
        .Brancos(104, 80)
        .N(184, 8, ACobranca.NumeroArquivo, "número do arquivo")
        .Data8(192, ACobranca.DataArquivo, "data de gravação")
        .Brancos(200, 41);
    return std::move(r).Linha();
}

// Segment P of the title at index i: the title itself.
std::string SegmentoP(const TTitulo& t, int i, const char* ocorrencia, TContaCedente240& conta) {
    const Currency zero;
    // The amount decides, not the date: without a positive value the code becomes "4" and both
    // date and amount go out as zero, even if the title still holds a date. The discount follows
    // the same pattern with code "0".
    const bool juros = t.ValorMoraJuros > zero;
    const bool desconto = t.ValorDesconto > zero;
    // A protest date on or before the due date, or one left at zero, means no protest: code "3"
    // and 0 days. The write-off date below works alike, with code "2".
    const bool protesto = t.DataProtesto > t.DataVencimento;
    const bool baixa = t.DataBaixa > t.DataVencimento;
    TRegistro r(240, &t);
    // Each title takes two consecutive sequence numbers, the odd one here and the even one in
    // segment Q: index 0 gives 1 and 2, index 2 gives 5 and 6.
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "0001", "lote de serviço")
        .Campo(8, 1, "3", "tipo de registro")
        .N(9, 5, 2 * i + 1, "sequência no lote")
        .Campo(14, 1, "P", "segmento")
        .Campo(15, 1, " ", "uso exclusivo")
        .Campo(16, 2, ocorrencia, "código de movimento");
    ContaCedente240(r, 18, t, conta);
    r.Brancos(38, 9)
        .N(47, 11, t.NossoNumero, "nosso número")
        .Campo(58, 3, "111", "modalidade da carteira")
        .Campo(61, 2, CodigoEmissao(t.EmissaoBoleto), "emissão do bloqueto")
        .N(63, 11, t.SeuNumero, "seu número")
        .Brancos(74, 4)
        .Data8(78, t.DataVencimento, "vencimento")
        .Valor(86, 15, t.ValorDocumento, "valor do documento")
        .Zeros(101, 5)
        .Campo(106, 1, " ", "uso exclusivo")
        .Campo(107, 2, CodigoEspecie(t.EspecieDocumento), "espécie do título")
        .Campo(109, 1, t.AceiteDocumento == adSim ? "A" : "N", "aceite")
        .Data8(110, t.DataDocumento, "data de emissão")
        .Campo(118, 1, juros ? "1" : "4", "código dos juros de mora")
        .Data8(119, juros ? t.DataMoraJuros : 0, "data dos juros de mora")
        .Valor(127, 15, juros ? t.ValorMoraJuros : zero, "mora/juros")
        .Campo(142, 1, desconto ? "1" : "0", "código do desconto")
        .Data8(143, desconto ? t.DataDesconto : 0, "data do desconto")
        .Valor(151, 15, desconto ? t.ValorDesconto : zero, "desconto")
        .Valor(166, 15, t.ValorIOF, "IOF")
        .Valor(181, 15, t.ValorAbatimento, "abatimento")
        .A(196, 25, t.SeuNumero, "uso da empresa")
        .Campo(221, 1, protesto ? "1" : "3", "código para protesto")
        .N(222, 2, protesto ? DiasApos(t.DataVencimento, t.DataProtesto) : 0, "dias para protesto")
        .Campo(224, 1, baixa ? "1" : "2", "código para baixa")
        .N(225, 3, baixa ? DiasApos(t.DataVencimento, t.DataBaixa) : 0, "dias para baixa")
        .Campo(228, 2, "09", "código da moeda")
        .Brancos(230, 11);
    return std::move(r).Linha();
}

// Segment Q of the title at index i: its payer.
std::string SegmentoQ(const TTitulo& t, int i, const char* ocorrencia) {
    const auto& s = t.Sacado;
    const auto& e = s.Endereco;
    TRegistro r(240, &t);
    // Must directly follow the segment P of the same index, whose sequence number it continues.
    // Street, number and complement share one field of 40 characters, and the guarantor's fields
    // from column 154 on are filled with zeros and blanks.
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "0001", "lote de serviço")
        .Campo(8, 1, "3", "tipo de registro")
        .N(9, 5, 2 * i + 2, "sequência no lote")
        .Campo(14, 1, "Q", "segmento")
        .Campo(15, 1, " ", "uso exclusivo")
        .Campo(16, 2, ocorrencia, "código de movimento")
        .Campo(18, 1,
               s.TipoInscricao == tiPessoaFisica     ? "1"
               : s.TipoInscricao == tiPessoaJuridica ? "2"
                                                     : "9",
               "tipo de inscrição do sacado")
        .Inscricao(19, 15, s.NumeroCPFCGC, "CPF/CNPJ do sacado")
        .A(34, 40, s.Nome, "nome do sacado")
        .A(74, 40, {e.Rua, e.Numero, e.Complemento}, "endereço do sacado")
        .A(114, 15, e.Bairro, "bairro do sacado")
        .CEP(129, e.CEP(), "CEP do sacado")
        .A(137, 15, e.Cidade, "cidade do sacado")
        .ADireita(152, 2, e.Estado(), "estado do sacado")
        .Campo(154, 1, "0", "tipo de inscrição do sacador")
        .Zeros(155, 15)
        .Brancos(170, 71);
    return std::move(r).Linha();
}

// The count covers the two segments of each title plus the header and trailer of the batch: 3
// titles give 2 * 3 + 2 = 8.
std::string TrailerLote240(int titulos) {
    TRegistro r(240);
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "0001", "lote de serviço")
        .Campo(8, 1, "5", "tipo de registro")
        .Brancos(9, 9)
        .N(18, 6, 2 * titulos + 2, "registros")
        .Zeros(24, 23)
        .Brancos(47, 23)
        .Zeros(70, 23)
        .Brancos(93, 148);
    return std::move(r).Linha();
}

std::string TrailerArquivo240(int titulos) {
    TRegistro r(240);
    // Batch number 9999 sets this record apart from those of batch 0001. The number of batches is
    // fixed at 1 because GerarRemessaCNAB240 writes all titles into a single one.
    r.Campo(1, 3, kCodigo, "banco")
        .Campo(4, 4, "9999", "lote de serviço")
        .Campo(8, 1, "9", "tipo de registro")
        .Brancos(9, 9)
        .N(18, 6, 1, "lotes")
        .N(24, 6, 2 * titulos + 3, "registros")
        .Brancos(30, 211);
    return std::move(r).Linha();
}

bool GerarRemessaCNAB240(TCobranca& ACobranca, rtl::TStringList& Remessa) {
    // The caller's list is emptied first and then filled line by line. When a later title throws,
    // the lines before it remain in the list, so its content counts only after a normal return.
    Remessa.Clear();
    auto& titulos = ACobranca.Titulos();
    if (titulos.Count() == 0) throw rtl::Exception("Não há títulos para gerar remessa");
    const TTitulo& primeiro = titulos[0];
    ChecarBanco240(primeiro);
    // One formatter serves both headers and all segments P, so a batch with a single account
    // formats its block once. Being local, it carries nothing over to the next file.
    TContaCedente240 conta;
    // Two lines per title plus two headers and two trailers: 3 titles need 10 lines.
    Remessa.Items().reserve(2 * static_cast<size_t>(titulos.Count()) + 4);
    Remessa.Add(HeaderArquivo240(ACobranca, primeiro, conta));
    Remessa.Add(HeaderLote240(ACobranca, primeiro, conta));
    for (int i = 0; i < titulos.Count(); ++i) {
        const TTitulo& t = titulos[i];
        cnab::AnteciparTitulos(titulos, i);
        ChecarBanco240(t);
        // Worked out once so that P and Q carry the same movement code, and before either is
        // added, so an invalid occurrence never leaves a title with only one segment in the list.
        const char* const ocorrencia = CodigoOcorrencia(t);
        Remessa.Add(SegmentoP(t, i, ocorrencia, conta));
        Remessa.Add(SegmentoQ(t, i, ocorrencia));
    }
    Remessa.Add(TrailerLote240(titulos.Count()));
    Remessa.Add(TrailerArquivo240(titulos.Count()));
    return true;
}

void ChecarTamanho(const TLinhaRetorno& linha, int tamanho) {
    // The message uses the line number given to the constructor, which counts from 1, while the
    // list index counts from 0.
    if (linha.Tamanho() != tamanho)
        throw rtl::Exception(rtl::Format("Linha %d do retorno tem %d caracteres; o registro tem %d", linha.Numero(),
                                         linha.Tamanho(), tamanho));
}

// Return occurrence codes of the two layouts.
constexpr TCodigoOcorrencia kOcorrencias240[] = {{2, 2, toRetornoRegistroConfirmado},
                                                 {3, 3, toRetornoRegistroRecusado},
                                                 {30, 30, toRetornoRegistroRecusado},
                                                 {6, 6, toRetornoLiquidado},
                                                 {17, 17, toRetornoLiquidado},
                                                 {9, 9, toRetornoBaixado},
                                                 {12, 12, toRetornoRecebimentoInstrucaoConcederAbatimento},
                                                 {13, 13, toRetornoRecebimentoInstrucaoCancelarAbatimento},
                                                 {14, 14, toRetornoRecebimentoInstrucaoAlterarVencimento},
                                                 {19, 19, toRetornoRecebimentoInstrucaoProtestar},
                                                 {20, 20, toRetornoRecebimentoInstrucaoSustarProtesto},
                                                 {23, 23, toRetornoEncaminhadoACartorio},
                                                 {24, 24, toRetornoRetiradoDeCartorio},
                                                 {25, 25, toRetornoProtestado},
                                                 {26, 26, toRetornoComandoRecusado},
                                                 {27, 27, toRetornoRecebimentoInstrucaoAlterarDados},
                                                 {28, 28, toRetornoDebitoTarifas},
                                                 {36, 36, toRetornoRecebimentoInstrucaoConcederDesconto},
                                                 {37, 37, toRetornoRecebimentoInstrucaoCancelarDesconto},
                                                 {43, 43, toRetornoProtestoOuSustacaoEstornado},
                                                 {44, 44, toRetornoBaixaOuLiquidacaoEstornada},
                                                 {45, 45, toRetornoDadosAlterados}};

// Works in two passes: the first checks the headers, the trailers and the kind of every line
// between them, the second builds the titles in a separate list. The number, date and titles of
// the batch change only at the end, so an exception leaves them as they were; LayoutArquivo alone
// is set early.
bool LerRetornoCNAB240(TCobranca& ACobranca, rtl::TStringList& Retorno) {
    RetornoVazio(ACobranca, Retorno);
    const TLinhaRetorno h(Retorno[0], 1);
    // Comes before any other column is read, since the tests below look as far as column 143.
    if (h.Tamanho() != 240) {
        ACobranca.LayoutArquivo = laOutro;
        throw rtl::Exception(
            rtl::Format("Tamanho de registro diferente de 240 bytes. Tamanho = %d bytes", h.Tamanho()));
    }
    ACobranca.LayoutArquivo = laCNAB240;
    // Remittance and return share the header layout, and this character tells them apart: "1" in
    // files generated here, "2" in a return.
    if (h.Caractere(143) != '2')
        throw rtl::Exception(ACobranca.NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB240");
    if (h.Campo(1, 3) != kCodigo)
        throw rtl::Exception(rtl::Format("Este não é um retorno de cobrança do banco %s - %s", kCodigo, kNome));
    if (h.Caractere(8) != '0')
        throw rtl::Exception(
            "Este não é um registro HEADER válido para arquivo de retorno de cobrança com layout CNAB240");

    // the beneficiary and account of the header go to every title
    TTitulo modelo;
    // Only beneficiary and account are filled in the model. Everything else keeps the initial
    // value of a new title, which is what a title without segment U ends up with.
    auto& ced = modelo.Cedente;
    ced.TipoInscricao = cnab::InscricaoDe(h.Campo(18, 1), "1", "2");
    ced.NumeroCPFCGC = h.Campo(19, 14);
    ced.CodigoCedente = h.Campo(33, 16);
    ced.ContaBancaria.CodigoAgencia = h.Campo(53, 5);
    ced.ContaBancaria.DigitoAgencia = h.Campo(58, 1);
    ced.ContaBancaria.NumeroConta = h.Campo(59, 12);
    ced.ContaBancaria.DigitoConta = h.Campo(71, 1);
    ced.Nome = rtl::Trim(h.Campo(73, 30));
    ced.ContaBancaria.Banco.SetCodigo(kCodigo);

    // The count is tested first because a file with only its header has no second line to read.
    // Columns 9 to 11 join operation and service: "T01" in a return, where HeaderLote240 writes
    // "R" and "01".
    if (Retorno.Count() < 2 || TLinhaRetorno(Retorno[1], 2).Campo(9, 3) != "T01")
        throw rtl::Exception("Este não é um lote de retorno de cobrança");
    const TLinhaRetorno lote(Retorno[1], 2);
    // Number and date sit in the columns where HeaderLote240 writes them. They wait in local
    // variables because the lines that follow may still be refused.
    const auto numeroArquivo = static_cast<int32_t>(lote.Inteiro(184, 8));
    const TDateTime dataArquivo = lote.Data8(192);

    // the file ends with the batch trailer and the file trailer; between the batch header and them, only the
    // segments T and U of the titles
    const int n = Retorno.Count();
    const TLinhaRetorno fimArquivo(Retorno[n - 1], n);
    // Looks at the very last line, so a file cut off during transfer stops here instead of being
    // read as a shorter batch.
    if (fimArquivo.Caractere(8) != '9')
        throw rtl::Exception(rtl::Format("Linha %d do retorno: o arquivo termina sem o registro trailer de arquivo "
                                         "(tipo 9); o arquivo está incompleto",
                                         n));
    ChecarTamanho(fimArquivo, 240);
    // Four lines are the minimum: two headers and two trailers. With three, the line before the
    // last would be the batch header itself. A file of exactly four is accepted and leaves the
    // batch without titles.
    if (n < 4 || TLinhaRetorno(Retorno[n - 2], n - 1).Caractere(8) != '5')
        throw rtl::Exception(rtl::Format("Linha %d do retorno: falta o registro trailer de lote (tipo 5) antes do "
                                         "trailer de arquivo; o arquivo está incompleto",
                                         n - 1));
    ChecarTamanho(TLinhaRetorno(Retorno[n - 2], n - 1), 240);
    for (int i = 2; i < n - 2; ++i) {
        const TLinhaRetorno d(Retorno[i], i + 1);
        if (d.Caractere(8) != '3' || (d.Caractere(14) != 'T' && d.Caractere(14) != 'U'))
            throw rtl::Exception(rtl::Format(
                "Linha %d do retorno: registro desconhecido no layout CNAB240 (tipo \"%s\", segmento \"%s\")", i + 1,
                d.Campo(8, 1), d.Campo(14, 1)));
    }

    // A title is a segment T and the segment U that follows it; every title starts from the header's values
    // alone, so nothing of one title's U reaches the next.
    TTituloList lidos;
    // Index of the batch trailer, the same limit as in the checking loop, so only segments T and U
    // come through here.
    const int fim = Retorno.Count() - 2;
    for (int i = 2; i < fim; ++i) {
        const TLinhaRetorno t(Retorno[i], i + 1);
        const char segmento = t.Caractere(14);
        // A U that belongs to a T was already consumed together with it, so one met here has no
        // owner. In the sequence T, U, U the third line is refused.
        if (segmento == 'U')
            throw rtl::Exception(
                rtl::Format("Linha %d do retorno: segmento U sem o segmento T do mesmo título", i + 1));
        ChecarTamanho(t, 240);
        auto titulo = std::make_unique<TTitulo>();
        // Copies the header's values into a fresh object for each title, rather than reusing the
        // previous one, whose amounts would otherwise show up in a title without a U.
        titulo->Assign(modelo);
        // The code is kept as it came in the file besides being translated, because several codes
        // share one meaning: 6 and 17 both become toRetornoLiquidado.
        titulo->OcorrenciaOriginal = t.Campo(16, 2);
        titulo->TipoOcorrencia = OcorrenciaDoCodigo(kOcorrencias240, t.Inteiro(16, 2));
        titulo->NossoNumero = t.Campo(47, 10);
        titulo->SeuNumero = t.Campo(59, 11);
        titulo->DataVencimento = t.Data8(74);
        titulo->ValorDocumento = t.Valor(82, 15);
        titulo->Sacado.TipoInscricao = cnab::InscricaoDe(t.Campo(133, 1), "1", "2");
        titulo->Sacado.NumeroCPFCGC = t.Campo(134, 15);
        titulo->Sacado.Nome = rtl::Trim(t.Campo(149, 40));
        titulo->ValorDespesaCobranca = t.Valor(199, 15);
        titulo->MotivoRejeicaoComando = t.Campo(214, 10);
        // The limit keeps the look-ahead off the batch trailer. A T followed by another T is valid
        // and simply stays without the amounts and credit date of a U.
        if (i + 1 < fim && TLinhaRetorno(Retorno[i + 1], i + 2).Caractere(14) == 'U') {
            // Moves onto the U so that the loop does not meet it again. From here on i + 1 is the
            // line number of the U, as the length message needs.
            ++i;
            const TLinhaRetorno u(Retorno[i], i + 1);
            ChecarTamanho(u, 240);
            titulo->ValorMoraJuros = u.Valor(18, 15);
            titulo->ValorDesconto = u.Valor(33, 15);
            titulo->ValorAbatimento = u.Valor(48, 15);
            titulo->ValorIOF = u.Valor(63, 15);
            titulo->ValorOutrasDespesas = u.Valor(108, 15);
            titulo->ValorOutrosCreditos = u.Valor(123, 15);
            titulo->DataCredito = u.Data8(146);
        }
        // Inserting at the count appends, so the titles keep the order of the file.
        lidos.Insert(lidos.Count(), std::move(titulo));
    }
    // Every line has been read by now, so the batch can take over the new number, date and titles;
    // moving any of these assignments up would let a bad line leave it half changed.
    ACobranca.NumeroArquivo = numeroArquivo;
    ACobranca.DataArquivo = dataArquivo;
    ACobranca.Titulos().Clear();
    ACobranca.Titulos().Absorver(lidos);
    return true;
}

// The layout chosen in the batch decides, and it must be set before the call.
bool GerarRemessa104(TCobranca& ACobranca, rtl::TStringList& Remessa) {
    switch (ACobranca.LayoutArquivo) {
    case laCNAB240:
        return GerarRemessaCNAB240(ACobranca, Remessa);
    case laCNAB400:
        return cob104::GerarRemessaCNAB400(ACobranca, Remessa);
    default:
        // no file at all would leave the user without the remittance and without knowing why
        throw rtl::Exception(rtl::Format("O arquivo remessa do banco %s - %s é CNAB240 ou CNAB400: informe o layout "
                                         "do arquivo",
                                         kCodigo, kNome));
    }
}

bool LerRetorno104(TCobranca& ACobranca, rtl::TStringList& Retorno) {
    RetornoVazio(ACobranca, Retorno);
    // For a return the file itself decides: the length of its first line selects the reader and
    // overwrites the layout the batch had.
    const int tamanho = cnab::TamanhoLinha(Retorno[0]);
    if (tamanho == 240) {
        ACobranca.LayoutArquivo = laCNAB240;
        return LerRetornoCNAB240(ACobranca, Retorno);
    }
    if (tamanho == 400) {
        ACobranca.LayoutArquivo = laCNAB400;
        return cob104::LerRetornoCNAB400(ACobranca, Retorno);
    }
    // Set before the exception, so that the batch does not keep the layout of an earlier file
    // after this one was refused.
    ACobranca.LayoutArquivo = laOutro;
    throw rtl::Exception(rtl::Format("Tamanho de registro inválido: %d", tamanho));
}

} // namespace

void RegistrarCob104() {
    // The bank's entry must exist before the two operations can be attached to it. Both go to the
    // dispatchers above, which choose between CNAB240 and CNAB400 at each call, so one
    // registration serves both layouts.
    auto& info = RegistrarBanco<TBanco104>();
    info.RegisterMethod(ops::GerarRemessa, TGerarRemessa(&GerarRemessa104));
    info.RegisterMethod(ops::LerRetorno, TLerRetorno(&LerRetorno104));
}

} // namespace billing
