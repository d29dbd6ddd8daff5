// CNAB400 remittance and return files shared by banks 341 and 653.
#include "billing/CobrancaRemessa.h"

namespace billing::cnab400 {

using cnab::TLinhaRetorno;
using cnab::TRegistro;

namespace {

// Serves only the remittance side: each code is two characters because Detalhe hands it to Campo
// at position 109 with width 2, and Campo refuses any other width. A new remittance occurrence
// needs its case here before a title carrying it can be written.
std::string CodigoOcorrencia(const TTitulo& t) {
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
    case toRemessaAlterarNumeroControle:
        return "08";
    case toRemessaProtestar:
        return "09";
    case toRemessaCancelarInstrucaoProtesto:
        return "18";
    case toRemessaDispensarJuros:
        return "47";
    // Return occurrences land here too. A title that was read from a return and not given a
    // remittance occurrence stops the whole batch, and the message names it by its two numbers.
    default:
        throw rtl::Exception(rtl::Format("Ocorrência inválida em remessa - Nosso número: %s / Seu número: %s",
                                         t.NossoNumero, t.SeuNumero));
    }
}

// Several kinds share one code, so the way back through EspecieRetorno is not exact:
// edDuplicataServicoIndicacao is written as "08", and 8 is read as edDuplicataServico.
const char* CodigoEspecie(TEspecieDocumento e) {
    switch (e) {
    case edDuplicataMercantil:
    case edDuplicataMercantialIndicacao:
        return "01";
    case edNotaPromissoria:
    case edNotaPromissoriaRural:
        return "02";
    case edNotaSeguro:
        return "03";
    case edMensalidadeEscolar:
        return "04";
    case edRecibo:
        return "05";
    case edContrato:
        return "06";
    case edCosseguros:
        return "07";
    case edDuplicataServico:
    case edDuplicataServicoIndicacao:
        return "08";
    case edLetraCambio:
        return "09";
    case edNotaDebito:
        return "13";
    // Kinds with no code of their own do not stop the batch, unlike an unknown occurrence: they go
    // out as "99", which EspecieRetorno reads as edOutros.
    default:
        return "99";
    }
}

// Both ends of a range count, and no code falls in two ranges, so the order of the rows does not
// matter; keep it that way when adding one. Codes 6 and 8 both give toRetornoLiquidado, and the
// difference survives only in the title's OcorrenciaOriginal. Code 15 is in no row and becomes
// toRetornoOutrasOcorrencias.
constexpr TCodigoOcorrencia kOcorrencias[] = {{2, 2, toRetornoRegistroConfirmado},
                                              {3, 3, toRetornoRegistroRecusado},
                                              {6, 6, toRetornoLiquidado},
                                              {8, 8, toRetornoLiquidado},
                                              {9, 9, toRetornoBaixado},
                                              {11, 11, toRetornoTituloEmSer},
                                              {12, 12, toRetornoAbatimentoConcedido},
                                              {13, 13, toRetornoAbatimentoCancelado},
                                              {14, 14, toRetornoVencimentoAlterado},
                                              {16, 17, toRetornoComandoRecusado},
                                              {19, 19, toRetornoRecebimentoInstrucaoProtestar},
                                              {20, 20, toRetornoRecebimentoInstrucaoSustarProtesto},
                                              {23, 23, toRetornoEncaminhadoACartorio},
                                              {32, 32, toRetornoProtestado},
                                              {34, 34, toRetornoDespesasProtesto},
                                              {45, 45, toRetornoDespesasProtesto},
                                              {35, 35, toRetornoDespesasSustacaoProtesto},
                                              {46, 46, toRetornoDespesasSustacaoProtesto},
                                              {26, 30, toRetornoDebitoTarifas},
                                              {33, 33, toRetornoDebitoTarifas},
                                              {36, 44, toRetornoDebitoTarifas},
                                              {48, 48, toRetornoDebitoTarifas},
                                              {51, 56, toRetornoDebitoTarifas}};

TEspecieDocumento EspecieRetorno(int64_t codigo) {
    switch (codigo) {
    case 1:
        return edDuplicataMercantil;
    case 2:
        return edNotaPromissoria;
    case 3:
        return edNotaSeguro;
    case 4:
        return edMensalidadeEscolar;
    case 5:
        return edRecibo;
    case 6:
        return edContrato;
    case 7:
        return edCosseguros;
    case 8:
        return edDuplicataServico;
    case 9:
        return edLetraCambio;
    case 13:
        return edNotaDebito;
    default:
        return edOutros;
    }
}

// Each field must start where the one before ended, or TRegistro throws: the registration number
// at 4 is 14 wide, so the next field starts at 18. Changing a width means moving every later
// position as well. The sequence is the line's number in the file, not the title's index.
std::string Detalhe(const TTitulo& t, int sequencia) {
    const auto& c = t.Cedente.ContaBancaria;
    TRegistro r(400, &t);
    r.Campo(1, 1, "1", "tipo de registro")
        .Campo(2, 2, cnab::Inscricao2(t.Cedente.TipoInscricao), "tipo de inscrição do cedente")
        .Inscricao(4, 14, t.Cedente.NumeroCPFCGC, "CPF/CNPJ do cedente")
        .N(18, 4, c.CodigoAgencia, "código da agência")
        .Campo(22, 2, "00", "zeros antes da agência")
        .N(24, 5, c.NumeroConta, "número da conta")
        .A(29, 1, c.DigitoConta, "dígito da conta")
        .Brancos(30, 8)
        .A(38, 25, t.SeuNumero, "uso da empresa")
        .N(63, 8, t.NossoNumero, "nosso número")
        .Zeros(71, 13)
        .N(84, 3, t.Carteira, "carteira")
        .Brancos(87, 21)
        .Campo(108, 1, "I", "código da carteira")
        .Campo(109, 2, CodigoOcorrencia(t), "código de ocorrência")
        .A(111, 10, t.NumeroDocumento, "número do documento")
        .Data6(121, t.DataVencimento, "vencimento")
        .Valor(127, 13, t.ValorDocumento, "valor do documento")
        .N(140, 3, c.Banco.Codigo(), "código do banco")
        .Zeros(143, 5)
        .Campo(148, 2, CodigoEspecie(t.EspecieDocumento), "espécie do título")
        .Campo(150, 1, t.AceiteDocumento == adSim ? "A" : "N", "aceite")
        .Data6(151, t.DataDocumento, "data de emissão")
        .Brancos(157, 4)
        .Valor(161, 13, t.ValorMoraJuros, "mora/juros")
        .Data6(174, t.DataDesconto, "data limite do desconto")
        .Valor(180, 13, t.ValorDesconto, "desconto")
        .Valor(193, 13, t.ValorIOF, "IOF")
        .Valor(206, 13, t.ValorAbatimento, "abatimento");
    // The amounts end at position 218 (206 + 13 - 1), exactly where Sacado expects to go on; it
    // leaves the record filled up to 351, and the blanks continue from 352.
    Sacado(r, t, 30);
    r.Brancos(352, 43).N(395, 6, sequencia, "sequência do registro");
    // Linha can be called only on an expiring record, hence the move; r must not be used
    // afterwards.
    return std::move(r).Linha();
}

} // namespace

// Continues a record begun by the caller, which must already be filled up to position 218. Name
// and blanks together take 40 positions, so larguraNome may not exceed 40: beyond that the address
// at 275 would be refused as out of place.
void Sacado(TRegistro& r, const TTitulo& t, int larguraNome) {
    const auto& e = t.Sacado.Endereco;
    r.Campo(219, 2, cnab::Inscricao2(t.Sacado.TipoInscricao), "tipo de inscrição do sacado")
        .Inscricao(221, 14, t.Sacado.NumeroCPFCGC, "CPF/CNPJ do sacado")
        .A(235, larguraNome, t.Sacado.Nome, "nome do sacado");
    // With a width of 30 the name ends at 264 and ten blanks fill 265 to 274. With 40 there is
    // nothing to fill, and the call has to be skipped because a field of width zero is refused.
    if (larguraNome < 40) r.Brancos(235 + larguraNome, 40 - larguraNome);
    r.A(275, 40, {e.Rua, e.Numero, e.Complemento}, "endereço do sacado")
        .A(315, 12, e.Bairro, "bairro do sacado")
        .CEP(327, e.CEP(), "CEP do sacado")
        .A(335, 15, e.Cidade, "cidade do sacado")
        .ADireita(350, 2, e.Estado(), "estado do sacado");
}

std::string Trailer(int titulos) {
    TRegistro trailer(400);
    trailer.Campo(1, 1, "9", "tipo de registro").Brancos(2, 393).N(395, 6, titulos + 2, "sequência do registro");
    return std::move(trailer).Linha();
}

// The list must hold at least one line. The header's own length is not verified here, only that of
// the records after it, so the caller has to check the header first, as LerRetorno does.
TCabecalho LerCabecalho(const rtl::TStringList& retorno, const char* codigo, const char* nome, int posicaoNumero) {
    const TLinhaRetorno h(retorno[0], 1);
    // Tested before the date and the number are converted, so that a file of another bank is
    // reported as such and not as a bad field.
    if (h.Campo(77, 3) != codigo)
        throw rtl::Exception(rtl::Format("Este não é um retorno de cobrança do banco %s - %s", codigo, nome));
    TCabecalho c;
    c.NomeCedente = rtl::Trim(h.Campo(47, 30));
    c.DataArquivo = h.Data6(95);
    c.NumeroArquivo = static_cast<int32_t>(h.Inteiro(posicaoNumero, 5));
    cnab::ChecarRegistros400(retorno);
    return c;
}

// To be called only once the whole file has been read, since Clear frees the old titles for good.
// The new ones are moved, not copied, and lidos ends up empty.
void Substituir(TCobranca& ACobranca, const TCabecalho& cabecalho, TTituloList& lidos) {
    ACobranca.DataArquivo = cabecalho.DataArquivo;
    ACobranca.NumeroArquivo = cabecalho.NumeroArquivo;
    ACobranca.Titulos().Clear();
    ACobranca.Titulos().Absorver(lidos);
}

// Each amount is 13 digits of cents, and one that is not a number throws with its line and
// positions. The title may then be half filled, so it should not belong to the batch yet.
void LerDespesasECreditos(const TLinhaRetorno& d, TTitulo& t) {
    t.ValorDespesaCobranca = d.Valor(176, 13);
    t.ValorIOF = d.Valor(215, 13);
    t.ValorAbatimento = d.Valor(228, 13);
    t.ValorDesconto = d.Valor(241, 13);
    t.ValorMoraJuros = d.Valor(267, 13);
    t.ValorOutrosCreditos = d.Valor(280, 13);
}

// The header describes the company, account and bank of the first title only; later titles are
// checked for their bank, not for their account. Failures are thrown, so the result is true
// whenever the function returns.
bool GerarRemessa(TCobranca& ACobranca, rtl::TStringList& Remessa, const char* codigo, const char* nome) {
    Remessa.Clear();
    auto& titulos = ACobranca.Titulos();
    // Must come before titulos[0] is taken, because the header cannot be built without a first
    // title.
    if (titulos.Count() == 0) throw rtl::Exception("Não há títulos para gerar remessa");
    const TTitulo& primeiro = titulos[0];
    const auto& conta = primeiro.Cedente.ContaBancaria;
    TRegistro h(400);
    h.Campo(1, 11, "01REMESSA01", "identificação do registro de remessa")
        .A(12, 15, "COBRANCA", "literal do serviço")
        .N(27, 4, conta.CodigoAgencia, "código da agência")
        .Campo(31, 2, "00", "complemento da agência")
        .N(33, 5, conta.NumeroConta, "número da conta")
        .A(38, 1, conta.DigitoConta, "dígito da conta")
        .Brancos(39, 8)
        .A(47, 30, primeiro.Cedente.Nome, "nome da empresa")
        .N(77, 3, conta.Banco.Codigo(), "código do banco")
        .A(80, 15, conta.Banco.Nome(), "nome do banco")
        .Data6(95, ACobranca.DataArquivo, "data de gravação")
        .Brancos(101, 294)
        .Campo(395, 6, "000001", "sequência do registro");
    Remessa.Add(std::move(h).Linha());

    // Room for one line per title plus the header and the trailer.
    Remessa.Items().reserve(static_cast<size_t>(titulos.Count()) + 2);
    for (int i = 0; i < titulos.Count(); ++i) {
        const TTitulo& t = titulos[i];
        cnab::AnteciparTitulos(titulos, i);
        // Title 0 goes through this check as well, which also covers the header already built from
        // it.
        if (cnab::CodigoBancoTitulo(t) != codigo)
            throw rtl::Exception(rtl::Format("Titulo não pertence ao banco %s - %s", codigo, nome));
        Remessa.Add(Detalhe(t, i + 2));
    }
    Remessa.Add(Trailer(titulos.Count()));
    return true;
}

bool LerRetorno(TCobranca& ACobranca, rtl::TStringList& Retorno, const char* codigo, const char* nome) {
    // Guards Retorno[0] below. The component's own LerRetorno refuses short files earlier, but
    // this function does not depend on that.
    if (Retorno.Count() == 0) throw rtl::Exception("O retorno está vazio. Não há dados para processar");
    const TLinhaRetorno header(Retorno[0], 1);
    if (header.Tamanho() != 400 || header.Campo(1, 19) != "02RETORNO01COBRANCA")
        throw rtl::Exception(ACobranca.NomeArquivo + " não é um arquivo de retorno de cobrança");
    // Once this returns, the last line is known to be a trailer and every line between it and the
    // header a 400-character detail, so the fields read in the loop cannot run past the end of a
    // line.
    const TCabecalho cabecalho = LerCabecalho(Retorno, codigo, nome, 109);

    // everything is read before anything reaches the component: a bad line leaves the batch as it was
    TTituloList lidos;
    // Skips the header at index 0 and the trailer at the last index. With five lines, indexes 1 to
    // 3 are read, and i + 1 gives the line number used in messages.
    for (int i = 1; i < Retorno.Count() - 1; ++i) {
        const TLinhaRetorno d(Retorno[i], i + 1);
        TTitulo t;
        auto& conta = t.Cedente.ContaBancaria;
        t.Cedente.TipoInscricao = cnab::InscricaoDe(d.Campo(2, 2), "01", "02");
        // Text fields are kept as the file has them, padding included: a NossoNumero of "00001234"
        // keeps its zeros, and SeuNumero its trailing blanks.
        t.Cedente.NumeroCPFCGC = d.Campo(4, 14);
        conta.CodigoAgencia = d.Campo(18, 4);
        conta.NumeroConta = d.Campo(24, 5);
        t.Cedente.CodigoCedente = conta.NumeroConta;
        conta.DigitoConta = d.Campo(29, 1);
        t.Cedente.DigitoCodigoCedente = conta.DigitoConta;
        t.SeuNumero = d.Campo(38, 25);
        t.NossoNumero = d.Campo(63, 8);
        t.Carteira = d.Campo(83, 3);
        t.OcorrenciaOriginal = d.Campo(109, 2);
        t.TipoOcorrencia = OcorrenciaDoCodigo(kOcorrencias, d.Inteiro(109, 2));
        t.ValorDocumento = d.Valor(153, 13);
        // A blank kind has to be caught before Inteiro, which would end in an exception; the title
        // is then edOutros.
        t.EspecieDocumento = rtl::Trim(d.Campo(174, 2)).empty() ? edOutros : EspecieRetorno(d.Inteiro(174, 2));
        LerDespesasECreditos(d, t);
        t.DataCredito = d.Data6(296);
        t.Sacado.Nome = d.Campo(325, 30);
        t.Sacado.TipoInscricao = tiOutro;
        t.Cedente.Nome = cabecalho.NomeCedente;
        // The bank comes from the caller's code, which LerCabecalho has matched against the
        // header; the detail's own fields are not consulted for it.
        conta.Banco.SetCodigo(codigo);
        // Add stores a copy, so t can be a fresh local on each pass and nothing carries over from
        // one detail to the next.
        lidos.Add(t);
    }
    Substituir(ACobranca, cabecalho, lidos);
    return true;
}

} // namespace billing::cnab400
