/*
 * Turns the marked filters of the form's state into Oracle SQL text with named parameters.
 * VerificaFiltros comes first, since the assembly takes a checked state for granted.
 * MontaExpedicao then picks a template, appends filter conditions while its inner query is still
 * open, closes it, and adds grouping and sorting around it. It ends by calling MontaResumoAbate,
 * which applies the same state to the slaughter-lot summary. The Linha* helpers serve both
 * statements: each writes its condition and defines the parameter together, so text and parameters
 * stay in step.
 */
#include "reports/ExpedicaoSQL.h"

#include <cmath>
#include <sstream>

#include "platform/rtl/SysUtils.h"

namespace expedicao {

const char* const kMsgSemOpcao = "É Necessário escolher uma das opções!!!";
const char* const kMsgDataProducao = "Data de Produção Inválida!!!";
const char* const kMsgDataMovimento = "Data de Movimentação Inválida!!!";
const char* const kMsgDataFaturamento = "Data de Faturamento Inválida!!!";
const char* const kMsgOrdemProducao =
    "É Necessário escolher mais uma das opções ou informar um número de Ordem de Produção!!!";
const char* const kMsgLinhas = "Linhas Inválidas!!! Informe os códigos das linhas separados por vírgula.";
const char* const kMsgNadaImprimir = "Não há nada para Imprimir!!!";
const char* const kTituloAnalitico = "Conferência de Expedição - Analítico";
const char* const kTituloSintetico = "Conferência de Expedição - Sintético";

// Names match without regard to case, so "cod_prod" and "COD_PROD" are one parameter. A second
// call overwrites type and value in place and keeps the position. A new name may reallocate the
// vector, so a pointer obtained earlier from Busca must not be used after it.
void Comando::Define(const std::string& nome, TipoParametro tipo, rtl::Variant valor) {
    for (auto& p : parametros)
        if (rtl::SameText(p.nome, nome)) {
            p.tipo = tipo;
            p.valor = std::move(valor);
            return;
        }
    parametros.push_back({nome, tipo, std::move(valor)});
}

// The pointer belongs to this Comando and is null when the name was not defined.
const Parametro* Comando::Busca(const std::string& nome) const {
    for (auto& p : parametros)
        if (rtl::SameText(p.nome, nome)) return &p;
    return nullptr;
}

std::string Comando::Texto() const {
    std::string s;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (i) s += '\n';
        s += linhas[i];
    }
    return s;
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
// Going through an integer avoids decimals and exponents in the SQL text. Infinity and NaN give
// "0".
std::string TextoNumero(double v) {
    if (!std::isfinite(v)) return "0";
    return std::to_string(static_cast<long long>(std::llround(v)));
}

namespace {

// Blank lines inside the text are kept, but a final newline does not produce an empty last line;
// empty text gives no lines at all. Callers append conditions straight after the last line
// returned.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Rows that reach the statement and count as a choice of the user.
bool ContaNaSelecao(const EstadoRelatorio& e, Filtro f) {
    if (!Linha(f).contaNaSelecao || !e[f].marcado) return false;
    if (f == Filtro::Caixa && e.Sintetico()) return false; // no box filter in the synthetic report
    if (f == Filtro::Op) return e[f].numero > 0;
    return true;
}

// A marked production order with number 0 adds no condition. Both assemblies and the check ask
// here, so they agree on when the order takes part.
bool TemOp(const EstadoRelatorio& e) {
    return e[Filtro::Op].marcado && e[Filtro::Op].numero > 0;
}

rtl::Variant Data(rtl::TDateTime d) {
    return rtl::Variant::FromDateTime(d);
}

// "IN (:LINHA1, :LINHA2)" with one parameter per code.
void LinhaLinhas(Comando& c, const std::string& coluna, const std::string& texto) {
    // The form check already parses this text, but the statement builder can be reached without
    // it, and a malformed list must not end in an empty or broken IN clause. Repeated codes are
    // kept and get a parameter each.
    auto codigos = ParseLinhas(texto);
    if (!codigos) throw rtl::Exception(kMsgLinhas);
    std::string l = "  AND " + coluna + " IN (";
    for (std::size_t i = 0; i < codigos->size(); ++i) {
        std::string nome = "LINHA" + std::to_string(i + 1);
        if (i) l += ", ";
        l += ":" + nome;
        c.Define(nome, TipoParametro::Float, static_cast<double>((*codigos)[i]));
    }
    c.Linha(l + ")");
}

// Region or team column of the order, by mode.
struct Colunas {
    const char* regiao;
    const char* equipe;
};

// The same filter row holds a region or a team: ModoRegiao decides which column its number is
// compared with and which parameter carries it.
void LinhaRegiao(Comando& c, const EstadoRelatorio& e, const Colunas& k) {
    if (!e[Filtro::Regiao].marcado) return;
    if (e.ModoRegiao()) {
        c.Linha(std::string("  AND ") + k.regiao + " = :SEQUENCIAL_REGIAO_VENDA");
        c.Define("SEQUENCIAL_REGIAO_VENDA", TipoParametro::Float, e[Filtro::Regiao].numero);
    } else {
        c.Linha(std::string("  AND ") + k.equipe + " = :ID_EQUIPE_VENDA");
        c.Define("ID_EQUIPE_VENDA", TipoParametro::Float, e[Filtro::Regiao].numero);
    }
}

void LinhaNumero(Comando& c, const EstadoRelatorio& e, Filtro f, const char* coluna, const char* param) {
    if (!e[f].marcado) return;
    c.Linha(std::string("  AND ") + coluna + " = :" + param);
    c.Define(param, TipoParametro::Float, e[f].numero);
}

// A marked box is ignored in the synthetic report. This condition has to agree with
// ContaNaSelecao; otherwise a box could count as the user's only choice and the report would run
// without any filter.
void LinhaCaixa(Comando& c, const EstadoRelatorio& e, const char* coluna) {
    if (!e[Filtro::Caixa].marcado || e.Sintetico()) return;
    c.Linha(std::string("  AND ") + coluna + " = :CAIXA");
    c.Define("CAIXA", TipoParametro::String, e[Filtro::Caixa].texto);
}

// Both ends are dates, and adding 0.99999 of a day (86,399 seconds) stretches the upper one to
// 23:59:59. A range ending on 05/03 therefore includes labels made during the afternoon of 05/03.
void LinhaEtiqueta(Comando& c, const EstadoRelatorio& e, const char* coluna) {
    if (!e[Filtro::Etiqueta].marcado) return;
    c.Linha(std::string("  AND ") + coluna + " between :DT_ETQ_INI and :DT_ETQ_FIM + 0.99999");
    c.Define("DT_ETQ_INI", TipoParametro::Date, Data(e[Filtro::Etiqueta].inicio));
    c.Define("DT_ETQ_FIM", TipoParametro::Date, Data(e[Filtro::Etiqueta].fim));
}

// Unlike the label range, the ends carry their own time and are used exactly as given: an end of
// 05/03 00:00 leaves out what moved later on 05/03.
void LinhaMovimento(Comando& c, const EstadoRelatorio& e, const char* coluna) {
    if (!e[Filtro::Movimento].marcado) return;
    c.Linha(std::string("  AND ") + coluna + " between :DT_MOVIM_INI and :DT_MOVIM_FIM");
    c.Define("DT_MOVIM_INI", TipoParametro::DateTime, Data(e[Filtro::Movimento].inicio));
    c.Define("DT_MOVIM_FIM", TipoParametro::DateTime, Data(e[Filtro::Movimento].fim));
}

void LinhaFaturamento(Comando& c, const EstadoRelatorio& e, const char* coluna) {
    if (!e[Filtro::Faturamento].marcado) return;
    c.Linha(std::string("  AND ") + coluna + " between :DT_FATURA_INI and :DT_FATURA_FIM");
    c.Define("DT_FATURA_INI", TipoParametro::DateTime, Data(e[Filtro::Faturamento].inicio));
    c.Define("DT_FATURA_FIM", TipoParametro::DateTime, Data(e[Filtro::Faturamento].fim));
}

// Compares the last three characters of the column. With a 10-character value the SUBSTR starts at
// position 8 and takes positions 8 to 10.
void LinhaUnidade(Comando& c, const EstadoRelatorio& e, const char* coluna) {
    if (!e[Filtro::UnidadeFabril].marcado) return;
    c.Linha(std::string("  AND SUBSTR(") + coluna + ",(LENGTH(" + coluna + ") - 2), 3) = :UNID_FABRIL");
    c.Define("UNID_FABRIL", TipoParametro::String, e[Filtro::UnidadeFabril].texto);
}

void DefineOp(Comando& c, const EstadoRelatorio& e) {
    c.Define("ID_TABELA_PCP", TipoParametro::Float, e[Filtro::Op].numero);
}

// Starts with a comma because it continues a select list at the template's mark. Its columns are
// those of kGroupDetalhes; a column added to one must go into the other, as Oracle rejects a
// selected column that is neither grouped nor aggregated.
const char* const kDetalhes = ", T.CODIGO_CLIENTE , T.RAZAO_CLIENTE , T.CODIGO_MOTORISTA , T.MOTORISTA , "
                              "T.CODIGO_AGENTE , T.\"DESCRIÇÃO_AGENTE\" , T.PLACA , T.NUMERO_CONTAINER";

const char* const kGroupSintetico[] = {"DESC_PRODUTO", "CODIGO_LINHA",    "DESCRICAO_LINHA", "PRODUCAO_ORIGEM",
                                       "PRODUCAO",     "RASTREABILIDADE", "NUMERO_ROMANEIO", "NUMERO_PEDIDO",
                                       "OBSERVACAO",   "VALIDADE",        "QUEBRA_REL",      "NOTA_SAIDA"};
const char* const kGroupDetalhes[] = {"CODIGO_CLIENTE", "RAZAO_CLIENTE",        "MOTORISTA", "CODIGO_MOTORISTA",
                                      "CODIGO_AGENTE",  "\"DESCRIÇÃO_AGENTE\"", "PLACA",     "NUMERO_CONTAINER"};
// Quoted names are case-sensitive in Oracle, so "Descrição_Agente" here and "DESCRIÇÃO_AGENTE" in
// the synthetic lists are different names and cannot be swapped.
const char* const kGroupAnalitico[] = {
    "NUMERO_ROMANEIO", "DATA_PEDIDO",        "DATA_FATURAMENTO",     "RAZAO_CLIENTE",    "CAIXA",
    "PRODUCAO",        "PRODUCAO_ORIGEM",    "COD_PRODUTO",          "DESC_PRODUTO",     "QTDE_LOTE",
    "CODIGO_LINHA",    "DESCRICAO_LINHA",    "\"Descrição_Agente\"", "Observacao",       "prateleira",
    "RASTREABILIDADE", "TIPO_CLASSIFICACAO", "CODIGO_CLIENTE",       "CODIGO_MOTORISTA", "MOTORISTA",
    "PLACA",           "NUMERO_CONTAINER",   "CODIGO_AGENTE",        "QUANTIDADE",       "ID_TABELA_PCP",
    "VALIDADE",        "NOTA_SAIDA"};

} // namespace

// "10, 20" gives {10, 20}. Empty text, "10,,20" and "10," give nullopt, because an empty item is
// malformed. Signs and decimal points are refused too.
std::optional<std::vector<long long>> ParseLinhas(const std::string& texto) {
    std::vector<long long> out;
    std::string item;
    // Closes the item collected so far and empties it for the next one. The limit of 15 digits
    // keeps stoll from overflowing and keeps the code exact when LinhaLinhas converts it to
    // double.
    auto fecha = [&]() -> bool {
        std::string t = rtl::Trim(item);
        item.clear();
        if (t.empty() || t.size() > 15) return false;
        for (char ch : t)
            if (ch < '0' || ch > '9') return false;
        out.push_back(std::stoll(t));
        return true;
    };
    for (char ch : texto) {
        if (ch == ',') {
            if (!fecha()) return std::nullopt;
        } else {
            item += ch;
        }
    }
    if (!fecha()) return std::nullopt;
    return out;
}

// The first failing check decides the answer: no choice at all gives Sair, while the later ones
// give Abortar with the field to focus. Abortar is also the answer to a range whose start is after
// its end; equal ends pass.
Verificacao VerificaFiltros(const EstadoRelatorio& e) {
    bool algum = false;
    bool outroQueOp = false;
    for (const auto& l : kLinhasFiltro) {
        if (!l.contaNaSelecao) continue;
        // A marked production order counts here even with number 0, so that it gets past the
        // "nothing chosen" answer and meets its own message further down. A box marked alone in
        // the synthetic report does not count and ends in Sair.
        bool conta = l.id == Filtro::Op ? e[l.id].marcado : ContaNaSelecao(e, l.id);
        if (!conta) continue;
        algum = true;
        if (l.id != Filtro::Op) outroQueOp = true;
    }
    if (!algum) return {Verificacao::Sair, kMsgSemOpcao, "cbRomaneio"};

    struct Faixa {
        Filtro f;
        const char* msg;
    };
    const Faixa faixas[] = {{Filtro::Producao, kMsgDataProducao},
                            {Filtro::Etiqueta, kMsgDataProducao},
                            {Filtro::Movimento, kMsgDataMovimento},
                            {Filtro::Faturamento, kMsgDataFaturamento}};
    for (const auto& fx : faixas) {
        const auto& v = e[fx.f];
        if (v.marcado && v.inicio > v.fim) return {Verificacao::Abortar, fx.msg, Linha(fx.f).valor1};
    }

    // Reached with no other filter only when the production order is marked. Number 0 would then
    // leave the statement unfiltered, so it is refused; with another filter marked, 0 is accepted
    // and the order is simply left out.
    if (!outroQueOp && !TemOp(e)) return {Verificacao::Abortar, kMsgOrdemProducao, "cbOp"};

    if (e[Filtro::Linhas].marcado && !ParseLinhas(e[Filtro::Linhas].texto))
        return {Verificacao::Abortar, kMsgLinhas, "sEdit1"};
    return {};
}

// Traceability selects a different template only in the synthetic report; for type 0 it is ignored
// here and shows up in the layout fields and the sorting instead.
std::optional<Template> EscolheTemplate(int tipo, bool modoRegiao, bool rastreabilidade) {
    if (tipo == 0) return modoRegiao ? Template::Analitico : Template::AnaliticoEquipe;
    if (tipo == 1) {
        if (rastreabilidade) return modoRegiao ? Template::SinteticoRast : Template::SinteticoEquipeRast;
        return modoRegiao ? Template::Sintetico : Template::SinteticoEquipe;
    }
    return std::nullopt;
}

namespace {
// Lists the company's orders without looking at the other filters, so a slice may well return no
// rows.
const char* const kChavesFatia = "SELECT PED.SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO PED"
                                 " WHERE PED.CODIGO_EMPRESA = :EMPRESA ORDER BY PED.SEQUENCIAL_PEDIDO";
const char* const kCondicaoFatia = "   AND PED.SEQUENCIAL_PEDIDO BETWEEN :FATIA_INI AND :FATIA_FIM";
} // namespace

Montagem MontaExpedicao(const EstadoRelatorio& e) {
    Montagem m;
    m.sintetico = e.Sintetico();
    // The type is reduced to 1 or 0 first, so the optional always holds a value. A state with type
    // -1 would be assembled as analytic.
    m.modelo = *EscolheTemplate(m.sintetico ? 1 : 0, e.ModoRegiao(), e.rastreabilidade);
    Comando& c = m.expedicao;
    // The template ends inside an open subquery. Until ") T" is added below, appended lines join
    // its WHERE, which is why they start with AND and may use inner aliases such as PED and IPL.
    c.linhas = SplitLines(TemplateText(m.modelo));
    // The boxes are sorted twice, into their groups and then into the report's order, before a slice's first row.
    // No sorter thread beside the statement's: page 1 comes from the first slice, a few orders, and on a whole run
    // a thread of the sorter's per chunk sorted costs an eighth more work for a twentieth less wait at 100,000
    // boxes (and nothing at all where no core is free).
    c.threadsOrdenacao = 0;

    const bool pedido = e[Filtro::Pedido].marcado;
    LinhaRegiao(c, e, {"PED.SEQUENCIAL_REGIAO_VENDA", "PED.ID_EQUIPE_VENDA"});
    LinhaNumero(c, e, Filtro::Romaneio, "PED.SEQUENCIAL_ROMANEIO", "SEQ_ROM");
    LinhaNumero(c, e, Filtro::Pedido, "PED.SEQUENCIAL_PEDIDO", "SEQ_PED");
    // Details appear only when the report is limited to one order. Otherwise the mark stays in the
    // text, where it is just an SQL comment.
    if (pedido && m.sintetico)
        for (auto& l : c.linhas)
            l = rtl::StringReplace(l, "/*DETALHES*/", kDetalhes, true, true);
    LinhaNumero(c, e, Filtro::Agente, "rep.codigo_representante", "cod_rep");
    LinhaNumero(c, e, Filtro::Cliente, "CLI.CODIGO_CLIENTE", "COD_CLI");
    // Compares with the PRD_EXP code when the setting is 1 and with the PRD_PED code for other
    // values, null included.
    LinhaNumero(c, e, Filtro::Produto,
                "DECODE(PRM.EXIBE_PROD_EXPEDICAO, 1, PRD_EXP.CODIGO_PRODUTO, PRD_PED.CODIGO_PRODUTO)", "COD_PROD");
    if (e[Filtro::Linhas].marcado) LinhaLinhas(c, "LIN.CODIGO_LINHA", e[Filtro::Linhas].texto);
    LinhaCaixa(c, e, "IPL.NUMERO_CAIXA");
    LinhaEtiqueta(c, e, "LE.DATA_ETIQUETA");
    LinhaMovimento(c, e, "IPL.DATA_MOVIMENTACAO");
    LinhaFaturamento(c, e, "PED.DATA_FATURAMENTO");
    LinhaUnidade(c, e, "IPL.NUMERO_CAIXA");
    if (TemOp(e)) {
        if (m.sintetico)
            // the synthetic statements carry no production-order item; reach it through the lot entry
            c.Linha("  AND EXISTS (SELECT 1 FROM TORVA_PCP.ITEM_TABELA_PCP OPI WHERE OPI.ID_ITEM_TABELA_PCP = "
                    "LE.ID_ITEM_TABELA_PCP AND OPI.ID_TABELA_PCP = :ID_TABELA_PCP)");
        else
            c.Linha("  AND ITPCP.ID_TABELA_PCP = DECODE(:ID_TABELA_PCP,0, ITPCP.ID_TABELA_PCP,:ID_TABELA_PCP)");
        DefineOp(c, e);
    }
    c.Define("EMPRESA", TipoParametro::Float, e.empresa);

    m.layout.captionValidade = e.rastreabilidade ? "Rastreabilidade - Abate" : "Validade";
    m.layout.campoValidade = e.rastreabilidade ? "RASTREABILIDADE" : "VALIDADE";

    // Remembers where the inner query ends. If it has 120 lines this is 120, and the slice
    // condition inserted at that index pushes ") T" to 121 and so stays inside the inner WHERE.
    const std::size_t fimInterno = c.linhas.size();
    c.Linha(") T");
    // Filtered outside the subquery because PRODUCAO_ORIGEM is a column of T holding dd/mm/yyyy
    // text, which must be converted before comparing. The outer query has no condition yet, hence
    // WHERE and not AND.
    if (e[Filtro::Producao].marcado) {
        c.Linha(" WHERE TO_DATE(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY') between :DT_PROD_INI and :DT_PROD_FIM");
        c.Define("DT_PROD_INI", TipoParametro::Date, Data(e[Filtro::Producao].inicio));
        c.Define("DT_PROD_FIM", TipoParametro::Date, Data(e[Filtro::Producao].fim));
    }
    if (m.sintetico) {
        m.groupBy.push_back("T.\"COD_PRODUTO\"");
        for (auto* col : kGroupSintetico)
            m.groupBy.push_back(std::string("T.") + col);
        // With an order marked as well, the order's own observation is used and the manifest memo
        // stays off.
        if (e[Filtro::Romaneio].marcado && !pedido) {
            m.layout.observacaoRomaneio = e.observacao;
            m.layout.romaneio = e[Filtro::Romaneio].numero;
        }
        if (pedido) {
            for (auto* col : kGroupDetalhes)
                m.groupBy.push_back(std::string("T.") + col);
            m.layout.detalhesPedido = true;
            m.layout.observacaoPedido = e.observacao;
        }
        c.Linha(" GROUP BY " + m.groupBy[0]);
        for (std::size_t i = 1; i < m.groupBy.size(); ++i)
            c.Linha(", " + m.groupBy[i]);
        // Sorting by QUEBRA_REL first keeps the rows of a break together. The TO_CHAR pads codes
        // to equal width, so their text sorts as numbers: 45 comes before 123, though "45" sorts
        // after "123" unpadded. This holds up to six digits.
        m.orderBy = {"ORDER BY  T.QUEBRA_REL", ", TO_CHAR(T.\"COD_PRODUTO\" ,'999999')",
                     ", to_date(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY')"};
    } else {
        m.groupBy.push_back("T.\"NUMERO_PEDIDO\"");
        for (auto* col : kGroupAnalitico)
            m.groupBy.push_back(std::string("T.") + col);
        c.Linha(" GROUP BY");
        c.Linha(m.groupBy[0]);
        for (std::size_t i = 1; i < m.groupBy.size(); ++i)
            c.Linha(", " + m.groupBy[i]);
        // The order number must stay first: slices are read in ascending order number, and joined
        // together they give the same sequence as the whole statement only on that condition.
        m.orderBy = {"ORDER BY T.\"NUMERO_PEDIDO\"", ", TO_NUMBER(T.\"CODIGO_LINHA\")",
                     ", to_date(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY')", ", TO_CHAR(T.\"COD_PRODUTO\" ,'999999')"};
    }
    if (e.rastreabilidade) m.orderBy.push_back(", T.RASTREABILIDADE");
    for (auto& l : m.orderBy)
        c.Linha(l);
    if (!m.sintetico) {
        // the analytic rows are grouped and ordered by order number first: a range of orders sorts on its own
        Comando fatia;
        // Copied after the grouping and sorting lines are in place; a line added to the statement
        // later would be missing from the slices. FATIA_INI and FATIA_FIM are not among the
        // parameters defined here.
        fatia.linhas = c.linhas;
        fatia.linhas.insert(fatia.linhas.begin() + static_cast<std::ptrdiff_t>(fimInterno), kCondicaoFatia);
        c.textoFatia = fatia.Texto();
        c.chavesFatia = kChavesFatia;
    }

    c.Define("EMPRESA", TipoParametro::Float, e.empresa);
    if (m.sintetico) c.Define("QUEBRA", TipoParametro::Float, static_cast<double>(e.quebra));

    m.resumo = MontaResumoAbate(e);
    return m;
}

// Uses the same parameter names as the report, but in a Comando of its own. The base text has to
// end within a WHERE, since what follows starts with AND, and the grouping must come after the
// last condition.
Comando MontaResumoAbate(const EstadoRelatorio& e) {
    Comando c;
    c.linhas = SplitLines(ResumoAbateBaseText());
    LinhaRegiao(c, e, {"V.SEQUENCIAL_REGIAO_VENDA", "V.ID_EQUIPE_VENDA"});
    LinhaNumero(c, e, Filtro::Romaneio, "V.SEQUENCIAL_ROMANEIO", "SEQ_ROM");
    LinhaNumero(c, e, Filtro::Pedido, "V.SEQUENCIAL_PEDIDO", "SEQ_PED");
    LinhaNumero(c, e, Filtro::Agente, "V.codigo_representante", "cod_rep");
    LinhaNumero(c, e, Filtro::Cliente, "V.CODIGO_CLIENTE", "COD_CLI");
    LinhaNumero(c, e, Filtro::Produto, "V.CODIGO_PRODUTO", "COD_PROD");
    if (e[Filtro::Linhas].marcado) LinhaLinhas(c, "V.CODIGO_LINHA", e[Filtro::Linhas].texto);
    LinhaCaixa(c, e, "V.NUMERO_CAIXA");
    // DATA_PRODUCAO is compared without conversion, unlike the text column in the report, so the
    // condition can join the others.
    if (e[Filtro::Producao].marcado) {
        c.Linha("  AND V.DATA_PRODUCAO between :DT_PROD_INI and :DT_PROD_FIM");
        c.Define("DT_PROD_INI", TipoParametro::Date, Data(e[Filtro::Producao].inicio));
        c.Define("DT_PROD_FIM", TipoParametro::Date, Data(e[Filtro::Producao].fim));
    }
    LinhaEtiqueta(c, e, "V.DATA_ETIQUETA");
    LinhaMovimento(c, e, "V.DATA_MOVIMENTACAO");
    LinhaFaturamento(c, e, "V.DATA_FATURAMENTO");
    LinhaUnidade(c, e, "V.NUMERO_CAIXA");
    if (TemOp(e)) {
        c.Linha("  AND V.ID_TABELA_PCP = DECODE(:ID_TABELA_PCP,0, V.ID_TABELA_PCP,:ID_TABELA_PCP)");
        DefineOp(c, e);
    }
    // the same company and the same regions or teams as the report itself
    c.Linha("  AND V.CODIGO_EMPRESA = :EMPRESA");
    c.Define("EMPRESA", TipoParametro::Float, e.empresa);
    // In region mode the database user needs a FUNCIONARIO row: VISUALIZAR_REGIOES 1 admits all
    // regions, 0 only those listed for the user in REGIAO_USUARIO. No row, or another value,
    // yields an empty summary. The parentheses opened here close on the last of these five lines.
    if (e.ModoRegiao()) {
        c.Linha("  AND EXISTS (SELECT 1 FROM TORVA_RH.FUNCIONARIO FU WHERE FU.USERNAME = USER");
        c.Linha("  AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1");
        c.Linha("FROM TORVA_FIN.REGIAO_USUARIO RU");
        c.Linha("WHERE RU.SEQUENCIAL_REGIAO_VENDA = V.SEQUENCIAL_REGIAO_VENDA");
        c.Linha("AND RU.USUARIO = USER)) OR (FU.VISUALIZAR_REGIOES = 1)))");
    } else {
        // Teams have no setting that admits all: a row counts only if the user is listed in its
        // team.
        c.Linha("  AND EXISTS (SELECT 1");
        c.Linha("FROM TORVA_VEN.EQUIPE_VENDA_USUARIO EU");
        c.Linha("WHERE EU.ID_EQUIPE_VENDA = V.ID_EQUIPE_VENDA");
        c.Linha("AND EU.USERNAME = USER)");
    }
    c.Linha("  GROUP BY v.data_impressa,");
    c.Linha("           v.data_abate_lote_entrada,");
    c.Linha("           v.numero_lote,");
    c.Linha("           v.origem,");
    c.Linha("           v.data_validade");
    c.Linha("  ORDER BY v.numero_lote");
    return c;
}

// Returns a row for each order of the manifest, including those without an observation, in the
// ascending order in which TextoObservacaoRomaneio joins them.
Comando ComandoObservacaoRomaneio(double romaneio) {
    Comando c;
    c.Linha("SELECT SEQUENCIAL_PEDIDO, TRIM(OBSERVACAO) OBSERVACAO FROM TORVA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO = "
            ":SEQUENCIAL_ROMANEIO ORDER BY SEQUENCIAL_PEDIDO ASC");
    c.Define("SEQUENCIAL_ROMANEIO", TipoParametro::Float, romaneio);
    return c;
}

// The pair ("101", "Urgente") becomes "(Pedido: 101) Urgente" followed by CR LF. An order with an
// empty observation still gets its line, and no rows give an empty string.
std::string TextoObservacaoRomaneio(const std::vector<std::pair<std::string, std::string>>& linhas) {
    std::string s;
    for (const auto& [pedido, obs] : linhas)
        s += "(Pedido: " + pedido + ") " + obs + "\r\n";
    return s;
}

} // namespace expedicao
