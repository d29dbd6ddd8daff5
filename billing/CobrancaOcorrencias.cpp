// What each occurrence is called: the text of the batch report, and the same in words for the occurrences the
// report does not name (messages name an occurrence as the user knows it, never by its identifier).
#include "billing/CobrancaRemessa.h"

namespace billing {

namespace {

// Puts occurrences into words and maps a bank's numeric codes to occurrences. The text lives in
// one constant table of 71 rows, where the enumeration's value is itself the row number, so
// finding a row is an index and not a search. A check at compile time holds the rows to that order
// and gives each row exactly one of its two texts. The report text and the name used in messages
// read the table through one bounds-checked accessor. The code lookup does not use the table: it
// walks ranges that its caller passes in.
struct TOcorrencia {
    // Must equal the row's own index. Dados does not read it when it looks a row up; it is here
    // for NaOrdem to compare, so that a misplaced row stops the build instead of giving one
    // occurrence another's text.
    TTipoOcorrencia Tipo;
    const char* Relatorio; // nullptr: the report shows "Outra ocorrência não identificada"
    // Filled exactly when Relatorio is null, which is what lets NomeOcorrencia fall back on it
    // without a check of its own.
    const char* EmPalavras;
};

// clang-format off
constexpr TOcorrencia kOcorrencias[] = {
    {toRemessaRegistrar, "Registrar o título no banco", nullptr},
    {toRemessaBaixar, "Baixar o título no banco", nullptr},
    {toRemessaDebitarEmConta, "Debitar em conta", nullptr},
    {toRemessaConcederAbatimento, "Conceder abatimento", nullptr},
    {toRemessaCancelarAbatimento, "Cancelar abatimento", nullptr},
    {toRemessaConcederDesconto, "Conceder desconto", nullptr},
    {toRemessaCancelarDesconto, "Cancelar desconto", nullptr},
    {toRemessaAlterarVencimento, "Alterar vencimento", nullptr},
    {toRemessaProtestar, "Protestar o título", nullptr},
    {toRemessaCancelarInstrucaoProtesto, "Cancelar instrução de protesto", nullptr},
    {toRemessaDispensarJuros, "Dispensar juros", nullptr},
    {toRemessaAlterarNomeEnderecoSacado, "Alterar nome e endereço do sacado", nullptr},
    {toRemessaAlterarNumeroControle, nullptr, "Alterar número de controle"},
    {toRemessaOutrasOcorrencias, "Outras ocorrências de remessa", nullptr},
    {toRetornoRegistroConfirmado, "Registro do título foi confirmado", nullptr},
    {toRetornoRegistroRecusado, "Registro do título foi recusado", nullptr},
    {toRetornoComandoRecusado, "Comando recusado", nullptr},
    {toRetornoLiquidado, "O título foi liquidado", nullptr},
    {toRetornoLiquidadoEmCartorio, nullptr, "O título foi liquidado em cartório"},
    {toRetornoLiquidadoParcialmente, nullptr, "O título foi liquidado parcialmente"},
    {toRetornoLiquidadoSaldoRestante, nullptr, "Liquidado o saldo restante"},
    {toRetornoLiquidadoSemRegistro, nullptr, "O título foi liquidado sem registro"},
    {toRetornoLiquidadoPorConta, nullptr, "O título foi liquidado por conta"},
    {toRetornoBaixaSolicitada, nullptr, "Baixa solicitada"},
    {toRetornoBaixado, "O título foi baixado", nullptr},
    {toRetornoBaixadoPorDevolucao, nullptr, "O título foi baixado por devolução"},
    {toRetornoBaixadoFrancoPagamento, nullptr, "O título foi baixado franco de pagamento"},
    {toRetornoBaixaPorProtesto, nullptr, "Baixa por protesto"},
    {toRetornoRecebimentoInstrucaoBaixar, "Recebimento de instrução para baixar título", nullptr},
    {toRetornoBaixaOuLiquidacaoEstornada, "Baixa / liquidação estornada", nullptr},
    {toRetornoTituloEmSer, "Título em ser", nullptr},
    {toRetornoRecebimentoInstrucaoConcederAbatimento, "Recebimento de instrução para conceder abatimento", nullptr},
    {toRetornoAbatimentoConcedido, "Abatimento concedido", nullptr},
    {toRetornoRecebimentoInstrucaoCancelarAbatimento, "Recebimento de instrução para cancelar abatimento", nullptr},
    {toRetornoAbatimentoCancelado, "Abatimento cancelado", nullptr},
    {toRetornoRecebimentoInstrucaoConcederDesconto, "Recebimento de instrução para conceder desconto", nullptr},
    {toRetornoDescontoConcedido, "Desconto concedido", nullptr},
    {toRetornoRecebimentoInstrucaoCancelarDesconto, "Recebimento de instrução para cancelar desconto", nullptr},
    {toRetornoDescontoCancelado, "Desconto cancelado", nullptr},
    {toRetornoRecebimentoInstrucaoAlterarDados, "Recebimento de instrução para alterar dados", nullptr},
    {toRetornoDadosAlterados, "Dados alterados", nullptr},
    {toRetornoRecebimentoInstrucaoAlterarVencimento, "Recebimento de instrução para alterar vencimento", nullptr},
    {toRetornoVencimentoAlterado, "Vencimento alterado", nullptr},
    {toRetornoAlteracaoDadosNovaEntrada, nullptr, "Alteração de dados: nova entrada"},
    {toRetornoAlteracaoDadosBaixa, nullptr, "Alteração de dados: baixa"},
    {toRetornoRecebimentoInstrucaoProtestar, "Recebimento de instrução para protestar título", nullptr},
    {toRetornoProtestado, "Título protestado", nullptr},
    {toRetornoRecebimentoInstrucaoSustarProtesto, "Recebimento de instrução para sustar protesto", nullptr},
    {toRetornoProtestoSustado, "Protesto sustado", nullptr},
    {toRetornoInstrucaoProtestoRejeitadaSustadaOuPendente, nullptr, "Instrução de protesto rejeitada, sustada ou pendente"},
    {toRetornoDebitoEmConta, "Debitado em conta", nullptr},
    {toRetornoRecebimentoInstrucaoAlterarNomeSacado, "Recebimento de instrução para alterar nome do sacado", nullptr},
    {toRetornoNomeSacadoAlterado, "Nome do sacado alterado", nullptr},
    {toRetornoRecebimentoInstrucaoAlterarEnderecoSacado, "Recebimento instrução para alterar endereço do sacado", nullptr},
    {toRetornoEnderecoSacadoAlterado, "Endereço do sacado alterado", nullptr},
    {toRetornoEncaminhadoACartorio, "Título encaminhado para cartório", nullptr},
    {toRetornoRetiradoDeCartorio, "Título retirado do cartório", nullptr},
    {toRetornoRecebimentoInstrucaoDispensarJuros, "Recebimento de instrucão para dispensar juros", nullptr},
    {toRetornoJurosDispensados, "Juros dispensados", nullptr},
    {toRetornoManutencaoTituloVencido, "Manutenção de título vencido", nullptr},
    {toRetornoRecebimentoInstrucaoAlterarTipoCobranca, "Recebimento de instrução para alterar tipo de cobrança", nullptr},
    {toRetornoTipoCobrancaAlterado, "Tipo de cobrança alterado", nullptr},
    {toRetornoDespesasProtesto, "Despesas com protesto", nullptr},
    {toRetornoDespesasSustacaoProtesto, "Despesas com sustação de protesto", nullptr},
    {toRetornoDebitoCustasAntecipadas, nullptr, "Débito de custas antecipadas"},
    {toRetornoCustasCartorioDistribuidor, nullptr, "Custas de cartório distribuidor"},
    {toRetornoCustasEdital, nullptr, "Custas de edital"},
    {toRetornoProtestoOuSustacaoEstornado, "Protesto ou sustação estornado", nullptr},
    {toRetornoDebitoTarifas, "Débito de tarifas", nullptr},
    {toRetornoAcertoDepositaria, nullptr, "Acerto de depositária"},
    {toRetornoOutrasOcorrencias, "Outra ocorrência de retorno", nullptr},
};
// clang-format on

constexpr bool NaOrdem() {
    // A row fails when its Tipo is not its index, or when its texts are not one null and one set.
    // The second test compares two null checks: two nulls give true == true, two texts give false
    // == false, and both are refused.
    for (size_t i = 0; i < std::size(kOcorrencias); ++i)
        if (kOcorrencias[i].Tipo != static_cast<TTipoOcorrencia>(i) ||
            (kOcorrencias[i].Relatorio == nullptr) == (kOcorrencias[i].EmPalavras == nullptr))
            return false;
    return true;
}
// The 71 counts the table's rows, not the enumerators. Moving, removing or inserting a row breaks
// the build here, so a row added on purpose needs the number changed too. An enumerator added
// after the last one without a row still compiles, and Dados then returns nullptr for it.
static_assert(std::size(kOcorrencias) == 71 && NaOrdem(), "one row per occurrence, in the enumeration's order");

// The row of an occurrence, or nullptr for a value outside the table, such as a number cast to the
// enumeration. The pointer refers to constant data and stays valid for the whole run.
const TOcorrencia* Dados(TTipoOcorrencia tipo) {
    // Unsigned on purpose: a negative value becomes a huge index, so the one comparison below
    // rejects both ends of the range.
    const auto i = static_cast<size_t>(tipo);
    return i < std::size(kOcorrencias) ? &kOcorrencias[i] : nullptr;
}

} // namespace

// The wording of the batch report. An occurrence that has only its EmPalavras text gets the
// generic sentence, the same as a value with no row: toRemessaAlterarNumeroControle, row 12, comes
// out as not identified here, while NomeOcorrencia gives "Alterar número de controle".
std::string TextoOcorrencia(TTipoOcorrencia tipo) {
    const TOcorrencia* o = Dados(tipo);
    return o && o->Relatorio ? o->Relatorio : "Outra ocorrência não identificada";
}

std::string NomeOcorrencia(TTipoOcorrencia tipo) {
    const TOcorrencia* o = Dados(tipo);
    if (!o) return "Outra ocorrência não identificada";
    // One of the two is set in every row, as NaOrdem proved, so the string is never built from a
    // null pointer.
    return o->Relatorio ? o->Relatorio : o->EmPalavras;
}

// The first range that holds the code wins, so where ranges overlap their order in the table
// decides. Both ends are included: a row for a single code has De equal to Ate, and a range from
// 10 to 12 takes 10, 11 and 12.
TTipoOcorrencia OcorrenciaDoCodigo(std::span<const TCodigoOcorrencia> tabela, int64_t codigo) {
    for (const auto& c : tabela)
        if (codigo >= c.De && codigo <= c.Ate) return c.Tipo;
    // Reached with an empty table too. An unknown code is therefore not an error: it becomes the
    // general return occurrence, whichever kind of file the table describes.
    return toRetornoOutrasOcorrencias;
}

} // namespace billing
