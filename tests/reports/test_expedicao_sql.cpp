// Checks and statement assembly of the shipping report, without a database.
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "reports/ExpedicaoLookups.h"
#include "reports/ExpedicaoOpcoes.h"
#include "reports/ExpedicaoSQL.h"

using namespace expedicao;
using Linhas = std::vector<std::string>;

namespace {

// Builds a date at midnight. TDateTime counts days, so a case adds a time of day as a fraction:
// D(2026, 3, 10) + 0.5 is noon on 10 March.
rtl::TDateTime D(int y, int m, int d) {
    return rtl::EncodeDate(y, m, d);
}

// A ticked filter holding one number. Assigning it to e[...] replaces the whole ValorFiltro,
// including the dates Estado put there, so it suits the numeric filters; date and text filters are
// set field by field instead.
ValorFiltro N(double v) {
    ValorFiltro f;
    f.marcado = true;
    f.numero = v;
    return f;
}

// The neutral starting state of the cases: company 1, no filter ticked, and mode "R", which
// selects the region statements. Each case changes only what it is about, so an expected value
// that isn't explained by the case comes from here.
EstadoRelatorio Estado(int tipo = 0, const std::string& modo = "R") {
    EstadoRelatorio e;
    e.tipo = tipo;
    e.filtroDigitacaoPedido = modo;
    e.empresa = 1;
    // Both ends of each range get the same day, so ticking a date filter gives a valid one-day
    // period, and a case inverts it by moving one end: start to 11 March or end to 9 March.
    for (auto& f : e.filtros)
        f.inicio = f.fim = D(2026, 3, 10);
    return e;
}

// Lines the run appended after the template.
Linhas Acrescimos(const Montagem& m) {
    // A template with n line breaks occupies n + 1 lines, so the run's own lines start at index n
    // + 1: two breaks mean three template lines to skip. This holds because the detail marker,
    // when replaced, becomes exactly one line. The statement must have at least n + 1 lines, or
    // the range built below is invalid.
    std::size_t n = 0;
    for (char c : TemplateText(m.modelo))
        if (c == '\n') ++n;
    return Linhas(m.expedicao.linhas.begin() + n + 1, m.expedicao.linhas.end());
}

// Rebuilds the end of the statement from the bare column lists. For columns A and B the analytic
// form gives " GROUP BY", "A", ", B", while the synthetic form gives " GROUP BY A", ", B". The
// group list must not be empty, since its first entry is read unconditionally.
Linhas Cauda(const Linhas& group, const Linhas& order, bool analitico) {
    Linhas l;
    if (analitico) {
        l.push_back(" GROUP BY");
        l.push_back(group[0]);
    } else {
        l.push_back(" GROUP BY " + group[0]);
    }
    // Starts at 1 because the first column is already written above without a comma.
    for (std::size_t i = 1; i < group.size(); ++i)
        l.push_back(", " + group[i]);
    // The order lines go in untouched: their first entry already carries ORDER BY and the later
    // ones their leading comma.
    l.insert(l.end(), order.begin(), order.end());
    return l;
}

// The 28 grouping columns of the analytic statement, the same in region and team mode. The
// comparison is on exact text, so the sequence, the letter case and the quotes around a name all
// count, even where the database would treat two spellings alike.
const Linhas kGroupAnalitico{"T.\"NUMERO_PEDIDO\"", "T.NUMERO_ROMANEIO",
                             "T.DATA_PEDIDO",       "T.DATA_FATURAMENTO",
                             "T.RAZAO_CLIENTE",     "T.CAIXA",
                             "T.PRODUCAO",          "T.PRODUCAO_ORIGEM",
                             "T.COD_PRODUTO",       "T.DESC_PRODUTO",
                             "T.QTDE_LOTE",         "T.CODIGO_LINHA",
                             "T.DESCRICAO_LINHA",   "T.\"Descrição_Agente\"",
                             "T.Observacao",        "T.prateleira",
                             "T.RASTREABILIDADE",   "T.TIPO_CLASSIFICACAO",
                             "T.CODIGO_CLIENTE",    "T.CODIGO_MOTORISTA",
                             "T.MOTORISTA",         "T.PLACA",
                             "T.NUMERO_CONTAINER",  "T.CODIGO_AGENTE",
                             "T.QUANTIDADE",        "T.ID_TABELA_PCP",
                             "T.VALIDADE",          "T.NOTA_SAIDA"};
const Linhas kGroupSintetico{"T.\"COD_PRODUTO\"", "T.DESC_PRODUTO", "T.CODIGO_LINHA",    "T.DESCRICAO_LINHA",
                             "T.PRODUCAO_ORIGEM", "T.PRODUCAO",     "T.RASTREABILIDADE", "T.NUMERO_ROMANEIO",
                             "T.NUMERO_PEDIDO",   "T.OBSERVACAO",   "T.VALIDADE",        "T.QUEBRA_REL",
                             "T.NOTA_SAIDA"};
// The 8 columns added after kGroupSintetico when an order is filtered. Their sequence differs from
// the one in the select list, where the driver's code comes before the name, so one can't be
// generated from the other here.
const Linhas kGroupDetalhes{"T.CODIGO_CLIENTE", "T.RAZAO_CLIENTE",        "T.MOTORISTA", "T.CODIGO_MOTORISTA",
                            "T.CODIGO_AGENTE",  "T.\"DESCRIÇÃO_AGENTE\"", "T.PLACA",     "T.NUMERO_CONTAINER"};
// PRODUCAO_ORIGEM is text in DD/MM/YYYY form, and to_date is what makes it sort by time: as plain
// text 02/01/2026 would come before 10/12/2025. TO_NUMBER does the same for the line code, putting
// 9 before 10.
const Linhas kOrderAnalitico{"ORDER BY T.\"NUMERO_PEDIDO\"", ", TO_NUMBER(T.\"CODIGO_LINHA\")",
                             ", to_date(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY')", ", TO_CHAR(T.\"COD_PRODUTO\" ,'999999')"};
// The break value leads, so rows of the same break stay together whatever their product or
// production date.
const Linhas kOrderSintetico{"ORDER BY  T.QUEBRA_REL", ", TO_CHAR(T.\"COD_PRODUTO\" ,'999999')",
                             ", to_date(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY')"};

// Flattens the parameters to one string of name:type=value; entries, so a single comparison covers
// names, types, values and the sequence in which they were added. Order 20 gives "SEQ_PED:F=20;".
std::string Params(const Comando& c) {
    std::string s;
    for (const auto& p : c.parametros) {
        // Date and date-time parameters are told apart as D and DT although their values print
        // alike; a change from one to the other therefore still fails a case.
        const char* t = p.tipo == TipoParametro::Float    ? "F"
                        : p.tipo == TipoParametro::String ? "S"
                        : p.tipo == TipoParametro::Date   ? "D"
                                                          : "DT";
        // Looks at the type of the value held, not at the declared parameter type. Date values are
        // printed by day with a fixed pattern, so the expected strings don't depend on the format
        // settings and show no time of day.
        std::string v = p.valor.type() == rtl::Variant::Type::DateTime
                            ? rtl::FormatDateTime("dd/mm/yyyy", p.valor.AsDateTime())
                            : p.valor.AsString();
        s += p.nome + ":" + t + "=" + v + ";";
    }
    return s;
}

} // namespace

// Runs VerificaFiltros on one changed state per row. Sair is the answer when no usable filter is
// ticked, Abortar when a ticked one has a bad value; both name the control to focus, while Ok
// leaves message and focus empty. A region alone doesn't count as a usable filter.
TEST(ExpedicaoVerificacao, ChecksInOrderWithMessageAndFocus) {
    struct Caso {
        const char* nome;
        std::function<void(EstadoRelatorio&)> prepara;
        Verificacao::Resultado resultado;
        const char* mensagem;
        const char* foco;
    };
    using F = Filtro;
    const Caso casos[] = {
        {"nada", [](EstadoRelatorio&) {}, Verificacao::Sair, kMsgSemOpcao, "cbRomaneio"},
        {"so regiao", [](EstadoRelatorio& e) { e[F::Regiao].marcado = true; }, Verificacao::Sair, kMsgSemOpcao,
         "cbRomaneio"},
        {"sintetico so caixa",
         [](EstadoRelatorio& e) {
             // The box number counts as a filter only in the analytic report. With type 1 the same
             // tick leaves the state as if nothing were chosen, hence Sair rather than Ok.
             e.tipo = 1;
             e[F::Caixa].marcado = true;
         },
         Verificacao::Sair, kMsgSemOpcao, "cbRomaneio"},
        {"analitico so caixa", [](EstadoRelatorio& e) { e[F::Caixa].marcado = true; }, Verificacao::Ok, "", ""},
        {"so op zero", [](EstadoRelatorio& e) { e[F::Op].marcado = true; }, Verificacao::Abortar, kMsgOrdemProducao,
         "cbOp"},
        {"so op negativa",
         [](EstadoRelatorio& e) {
             e[F::Op].marcado = true;
             // A production order standing alone must be above zero: 0 and -3 are both refused,
             // and 7 in the next case passes.
             e[F::Op].numero = -3;
         },
         Verificacao::Abortar, kMsgOrdemProducao, "cbOp"},
        {"so op positiva",
         [](EstadoRelatorio& e) {
             e[F::Op].marcado = true;
             e[F::Op].numero = 7;
         },
         Verificacao::Ok, "", ""},
        {"op zero com romaneio",
         [](EstadoRelatorio& e) {
             // Zero is tolerated here because the manifest already narrows the report. The number
             // itself is still 0, and MontaExpedicao then leaves the production order condition
             // out.
             e[F::Op].marcado = true;
             e[F::Romaneio].marcado = true;
         },
         Verificacao::Ok, "", ""},
        {"sintetico op zero com caixa",
         [](EstadoRelatorio& e) {
             // The box is ignored in the synthetic report, so the production order is still the
             // only usable filter and its zero is refused, just as if the box weren't ticked.
             e.tipo = 1;
             e[F::Op].marcado = true;
             e[F::Caixa].marcado = true;
         },
         Verificacao::Abortar, kMsgOrdemProducao, "cbOp"},
        {"producao invertida",
         [](EstadoRelatorio& e) {
             e[F::Producao].marcado = true;
             // Start 11 March against the end of 10 March left by Estado.
             e[F::Producao].inicio = D(2026, 3, 11);
         },
         Verificacao::Abortar, kMsgDataProducao, "AdrockDateTimeEdit1"},
        {"producao igual", [](EstadoRelatorio& e) { e[F::Producao].marcado = true; }, Verificacao::Ok, "", ""},
        {"producao desmarcada invertida",
         [](EstadoRelatorio& e) {
             // Only ticked ranges are checked: the production dates are inverted but their box is
             // clear, so the ticked manifest is enough.
             e[F::Romaneio].marcado = true;
             e[F::Producao].inicio = D(2026, 3, 11);
         },
         Verificacao::Ok, "", ""},
        {"etiqueta invertida",
         [](EstadoRelatorio& e) {
             // The label period shares its message with the production period, so the focused
             // control is what distinguishes the two failures.
             e[F::Etiqueta].marcado = true;
             e[F::Etiqueta].fim = D(2026, 3, 9);
         },
         Verificacao::Abortar, kMsgDataProducao, "cxDateEtiquetaInicial"},
        {"movimento invertido",
         [](EstadoRelatorio& e) {
             e[F::Movimento].marcado = true;
             // Noon against midnight of the same day. The check compares the full value with its
             // time, so a movement period can be inverted within one day.
             e[F::Movimento].inicio = D(2026, 3, 10) + 0.5;
         },
         Verificacao::Abortar, kMsgDataMovimento, "AdrockDateTimeEdit3"},
        {"faturamento invertido",
         [](EstadoRelatorio& e) {
             e[F::Faturamento].marcado = true;
             // Same day and month, one year earlier: a comparison that left out the year would let
             // this through.
             e[F::Faturamento].fim = D(2025, 3, 10);
         },
         Verificacao::Abortar, kMsgDataFaturamento, "AdrockDateTimeEdit5"},
        {"datas antes da op",
         [](EstadoRelatorio& e) {
             // Two faults at once: an order of 0 standing without a valid number and an inverted
             // billing period. The date message comes back, which fixes the sequence: date ranges
             // are checked before the production order.
             e[F::Op].marcado = true;
             e[F::Faturamento].marcado = true;
             e[F::Faturamento].fim = D(2025, 3, 10);
         },
         Verificacao::Abortar, kMsgDataFaturamento, "AdrockDateTimeEdit5"},
        {"linhas boas",
         [](EstadoRelatorio& e) {
             e[F::Linhas].marcado = true;
             // Blanks around a number and a leading zero are accepted; the list means 1, 2 and 3.
             e[F::Linhas].texto = " 1, 02 ,3";
         },
         Verificacao::Ok, "", ""},
        {"linhas com sql",
         [](EstadoRelatorio& e) {
             e[F::Linhas].marcado = true;
             // Anything but whole numbers and commas stops the run before a statement is
             // assembled.
             e[F::Linhas].texto = "1) OR (1=1";
         },
         Verificacao::Abortar, kMsgLinhas, "sEdit1"},
        {"linhas vazias",
         [](EstadoRelatorio& e) {
             e[F::Linhas].marcado = true;
             // A ticked list with nothing but blanks is an error, not a filter that matches
             // everything.
             e[F::Linhas].texto = "  ";
         },
         Verificacao::Abortar, kMsgLinhas, "sEdit1"},
    };
    for (const auto& c : casos) {
        // A fresh state for each row, so no case inherits the ticks of the one before.
        EstadoRelatorio e = Estado();
        c.prepara(e);
        auto v = VerificaFiltros(e);
        EXPECT_EQ(v.resultado, c.resultado) << c.nome;
        EXPECT_EQ(v.mensagem, c.mensagem) << c.nome;
        EXPECT_EQ(v.foco, c.foco) << c.nome;
    }
}

// ParseLinhas gives the numbers in their written sequence, or no value at all if one entry is bad;
// there is no partial result. Empty entries, signs, decimals and blanks inside a number are
// refused. So is the 16-digit number, although a long long could hold it.
TEST(ExpedicaoVerificacao, LineListsAreWholeNumbersSeparatedByCommas) {
    EXPECT_EQ(ParseLinhas("1,2, 3 "), (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(ParseLinhas("7"), (std::vector<long long>{7}));
    for (const char* mau :
         {"", ",", "1,", ",1", "1,,2", "1.5", "1;2", "a", "-1", "1 2", "1) OR (1=1", "9999999999999999"})
        EXPECT_FALSE(ParseLinhas(mau).has_value()) << mau;
}

// The arguments are report type, region mode and traceability. Traceability changes the template
// only in the synthetic report, where it gives four variants; the analytic one has just a region
// and a team variant. A type of -1, no choice made, yields no template.
TEST(ExpedicaoTemplates, ChoicePerTypeModeAndTraceability) {
    EXPECT_EQ(EscolheTemplate(0, true, false), Template::Analitico);
    EXPECT_EQ(EscolheTemplate(0, true, true), Template::Analitico);
    EXPECT_EQ(EscolheTemplate(0, false, true), Template::AnaliticoEquipe);
    EXPECT_EQ(EscolheTemplate(1, true, false), Template::Sintetico);
    EXPECT_EQ(EscolheTemplate(1, true, true), Template::SinteticoRast);
    EXPECT_EQ(EscolheTemplate(1, false, false), Template::SinteticoEquipe);
    EXPECT_EQ(EscolheTemplate(1, false, true), Template::SinteticoEquipeRast);
    EXPECT_FALSE(EscolheTemplate(-1, true, true).has_value());

    // every template ends inside the inner statement: open view, no GROUP BY
    for (int t = 0; t < 6; ++t) {
        // The cast relies on the sequence of the enum: values 0 and 1 are the analytic templates,
        // 2 to 5 the synthetic ones. That is why t >= 2 stands for synthetic below, the group that
        // carries the detail marker and the :QUEBRA parameter. Inserting a value in the enum means
        // revising these bounds.
        const std::string& s = TemplateText(static_cast<Template>(t));
        EXPECT_EQ(s.find("GROUP BY"), std::string::npos);
        EXPECT_EQ(s.find("/*DETALHES*/") != std::string::npos, t >= 2) << TemplateName(static_cast<Template>(t));
        EXPECT_NE(s.find(":EMPRESA"), std::string::npos);
        EXPECT_EQ(s.find(":QUEBRA") != std::string::npos, t >= 2);
    }
    // The last 11 characters are the always-true condition. Ending on it lets each filter be added
    // as a line starting with AND, without asking whether it is the first.
    EXPECT_EQ(ResumoAbateBaseText().substr(ResumoAbateBaseText().size() - 11), "WHERE 1 = 1");
}

TEST(ExpedicaoMontagem, FilterLinesTailAndParametersPerMode) {
    using F = Filtro;
    // One row describes a whole statement in the pieces the run adds after the template.
    // Conditions on the inner tables go before ") T"; the production period goes after it, because
    // it tests a column of the finished view T.
    struct Caso {
        const char* nome;
        std::function<void(EstadoRelatorio&)> prepara;
        Template modelo;
        Linhas filtros; // appended before ") T"
        Linhas depoisT; // between ") T" and the GROUP BY
        Linhas group;
        Linhas order;
        // Expected output of Params. It follows the sequence in which the run adds parameters, not
        // their place in the text: :EMPRESA is already in the template but is listed after the
        // inner filters, and the production dates and :QUEBRA come later still.
        std::string params;
    };
    // Ticks many filters together to fix their sequence in the statement. The numeric values all
    // differ, so a value bound to the wrong parameter shows up in the parameter string.
    auto todos = [](EstadoRelatorio& e) {
        e[F::Regiao] = N(3);
        e[F::Romaneio] = N(10);
        e[F::Pedido] = N(20);
        e[F::Agente] = N(4);
        e[F::Cliente] = N(5);
        e[F::Produto] = N(6);
        e[F::Linhas].marcado = true;
        // Two lines become two parameters, IN (:LINHA1, :LINHA2), one for each number in the list.
        e[F::Linhas].texto = "1, 2";
        e[F::Caixa].marcado = true;
        // The apostrophe has to come out unchanged in the parameter string: the value is bound, so
        // it is neither quoted nor doubled in the statement.
        e[F::Caixa].texto = "ABC'001";
        e[F::Producao].marcado = true;
        // The label condition adds 0.99999 to the end date. That is 86399.136 seconds, 23:59:59 of
        // the last day, so labels made during that day are included. The movement and billing
        // periods have no such addition and use the end as given.
        e[F::Etiqueta].marcado = true;
        e[F::Movimento].marcado = true;
        // Moves the end to 12 March so that start and end of this period differ and a swap of the
        // two parameters would be noticed.
        e[F::Movimento].fim = D(2026, 3, 12);
        e[F::Faturamento].marcado = true;
        e[F::UnidadeFabril].marcado = true;
        // Compared with the last three characters of the box number. For ABC'001, which has 7
        // characters, SUBSTR starts at 7 - 2 = 5 and takes 001.
        e[F::UnidadeFabril].texto = "001";
        e[F::Op] = N(9);
    };
    // A filtered order adds the detail columns to the synthetic grouping, after its own 13.
    Linhas groupDet = kGroupSintetico;
    groupDet.insert(groupDet.end(), kGroupDetalhes.begin(), kGroupDetalhes.end());
    // Traceability adds one more sort key at the very end, in both report types, so the sequence
    // of the other keys stays as it was.
    Linhas orderAnRast = kOrderAnalitico;
    orderAnRast.push_back(", T.RASTREABILIDADE");
    Linhas orderSinRast = kOrderSintetico;
    orderSinRast.push_back(", T.RASTREABILIDADE");

    const Caso casos[] = {
        {"analitico regiao romaneio",
         [](EstadoRelatorio& e) { e[F::Romaneio] = N(10); },
         Template::Analitico,
         {"  AND PED.SEQUENCIAL_ROMANEIO = :SEQ_ROM"},
         {},
         kGroupAnalitico,
         kOrderAnalitico,
         "SEQ_ROM:F=10;EMPRESA:F=1;"},
        {"analitico equipe todos com rastreabilidade",
         [&](EstadoRelatorio& e) {
             todos(e);
             // In team mode the number of the Regiao filter, 3 here, is bound as ID_EQUIPE_VENDA:
             // one filter serves both modes and only the column changes.
             e.filtroDigitacaoPedido = "E";
             e.rastreabilidade = true;
         },
         Template::AnaliticoEquipe,
         {"  AND PED.ID_EQUIPE_VENDA = :ID_EQUIPE_VENDA", "  AND PED.SEQUENCIAL_ROMANEIO = :SEQ_ROM",
          "  AND PED.SEQUENCIAL_PEDIDO = :SEQ_PED", "  AND rep.codigo_representante = :cod_rep",
          "  AND CLI.CODIGO_CLIENTE = :COD_CLI",
          "  AND DECODE(PRM.EXIBE_PROD_EXPEDICAO, 1, PRD_EXP.CODIGO_PRODUTO, PRD_PED.CODIGO_PRODUTO) = :COD_PROD",
          "  AND LIN.CODIGO_LINHA IN (:LINHA1, :LINHA2)", "  AND IPL.NUMERO_CAIXA = :CAIXA",
          "  AND LE.DATA_ETIQUETA between :DT_ETQ_INI and :DT_ETQ_FIM + 0.99999",
          "  AND IPL.DATA_MOVIMENTACAO between :DT_MOVIM_INI and :DT_MOVIM_FIM",
          "  AND PED.DATA_FATURAMENTO between :DT_FATURA_INI and :DT_FATURA_FIM",
          "  AND SUBSTR(IPL.NUMERO_CAIXA,(LENGTH(IPL.NUMERO_CAIXA) - 2), 3) = :UNID_FABRIL",
          "  AND ITPCP.ID_TABELA_PCP = DECODE(:ID_TABELA_PCP,0, ITPCP.ID_TABELA_PCP,:ID_TABELA_PCP)"},
         {" WHERE TO_DATE(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY') between :DT_PROD_INI and :DT_PROD_FIM"},
         kGroupAnalitico,
         orderAnRast,
         "ID_EQUIPE_VENDA:F=3;SEQ_ROM:F=10;SEQ_PED:F=20;cod_rep:F=4;COD_CLI:F=5;COD_PROD:F=6;LINHA1:F=1;"
         "LINHA2:F=2;CAIXA:S=ABC'001;DT_ETQ_INI:D=10/03/2026;DT_ETQ_FIM:D=10/03/2026;DT_MOVIM_INI:DT=10/03/2026;"
         "DT_MOVIM_FIM:DT=12/03/2026;DT_FATURA_INI:DT=10/03/2026;DT_FATURA_FIM:DT=10/03/2026;UNID_FABRIL:S=001;"
         "ID_TABELA_PCP:F=9;EMPRESA:F=1;DT_PROD_INI:D=10/03/2026;DT_PROD_FIM:D=10/03/2026;"},
        {"analitico op com outra caixa e op zero",
         [](EstadoRelatorio& e) {
             e[F::Regiao] = N(3);
             // Ticked but zero, so neither the condition nor the :ID_TABELA_PCP parameter may
             // appear, while the region and box filters are written as usual.
             e[F::Op] = N(0);
             e[F::Caixa].marcado = true;
             e[F::Caixa].texto = "X";
         },
         Template::Analitico,
         {"  AND PED.SEQUENCIAL_REGIAO_VENDA = :SEQUENCIAL_REGIAO_VENDA", "  AND IPL.NUMERO_CAIXA = :CAIXA"},
         {},
         kGroupAnalitico,
         kOrderAnalitico,
         "SEQUENCIAL_REGIAO_VENDA:F=3;CAIXA:S=X;EMPRESA:F=1;"},
        {"sintetico regiao todos com pedido",
         [&](EstadoRelatorio& e) {
             todos(e);
             e.tipo = 1;
             e.quebra = 1;
             // The number 9 stays in the filter. Clearing the tick alone must be enough to keep it
             // out of the statement.
             e[F::Op].marcado = false;
         },
         Template::Sintetico,
         {"  AND PED.SEQUENCIAL_REGIAO_VENDA = :SEQUENCIAL_REGIAO_VENDA", "  AND PED.SEQUENCIAL_ROMANEIO = :SEQ_ROM",
          "  AND PED.SEQUENCIAL_PEDIDO = :SEQ_PED", "  AND rep.codigo_representante = :cod_rep",
          "  AND CLI.CODIGO_CLIENTE = :COD_CLI",
          "  AND DECODE(PRM.EXIBE_PROD_EXPEDICAO, 1, PRD_EXP.CODIGO_PRODUTO, PRD_PED.CODIGO_PRODUTO) = :COD_PROD",
          "  AND LIN.CODIGO_LINHA IN (:LINHA1, :LINHA2)",
          "  AND LE.DATA_ETIQUETA between :DT_ETQ_INI and :DT_ETQ_FIM + 0.99999",
          "  AND IPL.DATA_MOVIMENTACAO between :DT_MOVIM_INI and :DT_MOVIM_FIM",
          "  AND PED.DATA_FATURAMENTO between :DT_FATURA_INI and :DT_FATURA_FIM",
          "  AND SUBSTR(IPL.NUMERO_CAIXA,(LENGTH(IPL.NUMERO_CAIXA) - 2), 3) = :UNID_FABRIL"},
         {" WHERE TO_DATE(T.\"PRODUCAO_ORIGEM\",'DD/MM/YYYY') between :DT_PROD_INI and :DT_PROD_FIM"},
         groupDet,
         kOrderSintetico,
         "SEQUENCIAL_REGIAO_VENDA:F=3;SEQ_ROM:F=10;SEQ_PED:F=20;cod_rep:F=4;COD_CLI:F=5;COD_PROD:F=6;LINHA1:F=1;"
         "LINHA2:F=2;DT_ETQ_INI:D=10/03/2026;DT_ETQ_FIM:D=10/03/2026;DT_MOVIM_INI:DT=10/03/2026;"
         "DT_MOVIM_FIM:DT=12/03/2026;DT_FATURA_INI:DT=10/03/2026;DT_FATURA_FIM:DT=10/03/2026;UNID_FABRIL:S=001;"
         "EMPRESA:F=1;DT_PROD_INI:D=10/03/2026;DT_PROD_FIM:D=10/03/2026;QUEBRA:F=1;"},
        {"sintetico equipe rastreabilidade op",
         [](EstadoRelatorio& e) {
             e.tipo = 1;
             // A lower-case "r" selects the team templates: only the exact "R" stands for region
             // mode.
             e.filtroDigitacaoPedido = "r";
             e.rastreabilidade = true;
             // The synthetic statement reaches the production order through an EXISTS subquery on
             // the label's item, where the analytic one compares a joined column.
             e[F::Op] = N(9);
             e[F::Caixa].marcado = true; // never reaches the synthetic statement
         },
         Template::SinteticoEquipeRast,
         {"  AND EXISTS (SELECT 1 FROM TORVA_PCP.ITEM_TABELA_PCP OPI WHERE OPI.ID_ITEM_TABELA_PCP = "
          "LE.ID_ITEM_TABELA_PCP AND OPI.ID_TABELA_PCP = :ID_TABELA_PCP)"},
         {},
         kGroupSintetico,
         orderSinRast,
         "ID_TABELA_PCP:F=9;EMPRESA:F=1;QUEBRA:F=0;"},
    };
    for (const auto& c : casos) {
        EstadoRelatorio e = Estado();
        c.prepara(e);
        Montagem m = MontaExpedicao(e);
        EXPECT_EQ(m.modelo, c.modelo) << c.nome;
        // Puts the expected lines together in statement sequence: inner filters, the end of the
        // view, the outer condition if there is one, then grouping and ordering.
        Linhas esperado = c.filtros;
        esperado.push_back(") T");
        esperado.insert(esperado.end(), c.depoisT.begin(), c.depoisT.end());
        Linhas cauda =
            Cauda(c.group, c.order, c.modelo == Template::Analitico || c.modelo == Template::AnaliticoEquipe);
        esperado.insert(esperado.end(), cauda.begin(), cauda.end());
        EXPECT_EQ(Acrescimos(m), esperado) << c.nome;
        // The lists kept in Montagem are checked apart from the text, since groupBy holds bare
        // column names without GROUP BY or commas.
        EXPECT_EQ(m.groupBy, c.group) << c.nome;
        EXPECT_EQ(m.orderBy, c.order) << c.nome;
        EXPECT_EQ(Params(m.expedicao), c.params) << c.nome;
    }
}

// The same state is assembled three times: with a manifest only, then with an order as well, then
// as the analytic report. Later steps build on the earlier changes, so their sequence matters.
TEST(ExpedicaoMontagem, OrderFilterAddsTheDetailColumnsToTheSyntheticStatement) {
    EstadoRelatorio e = Estado(1);
    e[Filtro::Romaneio] = N(10);
    e.observacao = true;
    Montagem sem = MontaExpedicao(e);
    // Without an order the marker stays on its own line, which is harmless to the database since
    // it is an SQL comment.
    EXPECT_NE(sem.expedicao.Texto().find("\n/*DETALHES*/\n"), std::string::npos);
    EXPECT_FALSE(sem.layout.detalhesPedido);
    EXPECT_TRUE(sem.layout.observacaoRomaneio);
    EXPECT_EQ(sem.layout.romaneio, 10);
    EXPECT_EQ(sem.layout.captionValidade, "Validade");
    EXPECT_EQ(sem.layout.campoValidade, "VALIDADE");

    // Ticking the order moves the observation from the manifest to the order, though the manifest
    // filter is still set: the two layout flags are never both on here.
    e[Filtro::Pedido] = N(20);
    e.rastreabilidade = true;
    Montagem com = MontaExpedicao(e);
    EXPECT_EQ(com.expedicao.Texto().find("/*DETALHES*/"), std::string::npos);
    EXPECT_NE(com.expedicao.Texto().find("T.NOTA_SAIDA\n, T.CODIGO_CLIENTE , T.RAZAO_CLIENTE , T.CODIGO_MOTORISTA , "
                                         "T.MOTORISTA , T.CODIGO_AGENTE , T.\"DESCRIÇÃO_AGENTE\" , T.PLACA , "
                                         "T.NUMERO_CONTAINER\nFROM ("),
              std::string::npos);
    // 13 synthetic columns plus the 8 detail columns. The select list and the grouping must grow
    // together, because the database refuses a selected plain column that isn't grouped.
    EXPECT_EQ(com.groupBy.size(), 21u);
    EXPECT_TRUE(com.layout.detalhesPedido);
    EXPECT_TRUE(com.layout.observacaoPedido);
    EXPECT_FALSE(com.layout.observacaoRomaneio);
    // Traceability reuses the validity column of the layout: both its caption and the field behind
    // it change, so they must be switched as a pair.
    EXPECT_EQ(com.layout.captionValidade, "Rastreabilidade - Abate");
    EXPECT_EQ(com.layout.campoValidade, "RASTREABILIDADE");

    // the analytic statement has no marker to replace
    e.tipo = 0;
    Montagem an = MontaExpedicao(e);
    EXPECT_EQ(an.expedicao.Texto().find("DETALHES"), std::string::npos);
    EXPECT_FALSE(an.layout.detalhesPedido);
}

// The slaughter summary is a second statement built from the same state. Its conditions use the
// view's own columns under the alias V, and the rights of the database user come after the
// company.
TEST(ExpedicaoMontagem, SummaryCarriesTheFiltersTheCompanyAndTheUsersRights) {
    EstadoRelatorio e = Estado(1);
    e[Filtro::Regiao] = N(3);
    e[Filtro::Romaneio] = N(10);
    e[Filtro::Linhas].marcado = true;
    e[Filtro::Linhas].texto = "4";
    e[Filtro::Caixa].marcado = true; // synthetic: ignored
    e[Filtro::Producao].marcado = true;
    // The DECODE names :ID_TABELA_PCP twice but the parameter list holds it once. With 9 the
    // condition keeps order 9; a value of 0 would compare the column with itself.
    e[Filtro::Op] = N(9);
    // Differs from the company 1 of Estado, so the expected EMPRESA:F=2 shows that the value comes
    // from the state.
    e.empresa = 2;
    Comando r = MontaExpedicao(e).resumo;
    const Linhas esperado{"SELECT v.data_impressa data_producao,",
                          "v.data_abate_lote_entrada data_abate,",
                          "v.numero_lote,",
                          "v.origem,",
                          "MIN(v.data_validade) OVER() menor_data_validade,",
                          "MAX(v.data_validade) OVER() maior_data_validade",
                          "FROM torva_ven.v_lote_abate_romaneio v",
                          "WHERE 1 = 1",
                          "  AND V.SEQUENCIAL_REGIAO_VENDA = :SEQUENCIAL_REGIAO_VENDA",
                          "  AND V.SEQUENCIAL_ROMANEIO = :SEQ_ROM",
                          "  AND V.CODIGO_LINHA IN (:LINHA1)",
                          "  AND V.DATA_PRODUCAO between :DT_PROD_INI and :DT_PROD_FIM",
                          "  AND V.ID_TABELA_PCP = DECODE(:ID_TABELA_PCP,0, V.ID_TABELA_PCP,:ID_TABELA_PCP)",
                          "  AND V.CODIGO_EMPRESA = :EMPRESA",
                          "  AND EXISTS (SELECT 1 FROM TORVA_RH.FUNCIONARIO FU WHERE FU.USERNAME = USER",
                          "  AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1",
                          "FROM TORVA_FIN.REGIAO_USUARIO RU",
                          "WHERE RU.SEQUENCIAL_REGIAO_VENDA = V.SEQUENCIAL_REGIAO_VENDA",
                          "AND RU.USUARIO = USER)) OR (FU.VISUALIZAR_REGIOES = 1)))",
                          "  GROUP BY v.data_impressa,",
                          "           v.data_abate_lote_entrada,",
                          "           v.numero_lote,",
                          "           v.origem,",
                          "           v.data_validade",
                          "  ORDER BY v.numero_lote"};
    EXPECT_EQ(r.linhas, esperado);
    EXPECT_EQ(Params(r), "SEQUENCIAL_REGIAO_VENDA:F=3;SEQ_ROM:F=10;LINHA1:F=4;DT_PROD_INI:D=10/03/2026;"
                         "DT_PROD_FIM:D=10/03/2026;ID_TABELA_PCP:F=9;EMPRESA:F=2;");

    e.filtroDigitacaoPedido = "E";
    // Calls the summary builder directly. In team mode both the filter column and the rights
    // subquery change from region to team.
    Comando t = MontaResumoAbate(e);
    EXPECT_NE(t.Texto().find("  AND V.ID_EQUIPE_VENDA = :ID_EQUIPE_VENDA\n"), std::string::npos);
    EXPECT_NE(t.Texto().find("WHERE EU.ID_EQUIPE_VENDA = V.ID_EQUIPE_VENDA\nAND EU.USERNAME = USER)\n"),
              std::string::npos);
}

TEST(ExpedicaoMontagem, ManifestObservationsOneLinePerOrder) {
    // The manifest number is bound, and sorting by order number makes the printed sequence
    // repeatable.
    Comando c = ComandoObservacaoRomaneio(12);
    EXPECT_EQ(c.Texto(), "SELECT SEQUENCIAL_PEDIDO, TRIM(OBSERVACAO) OBSERVACAO FROM TORVA_VEN.PEDIDO WHERE "
                         "SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO ORDER BY SEQUENCIAL_PEDIDO ASC");
    EXPECT_EQ(Params(c), "SEQUENCIAL_ROMANEIO:F=12;");
    // An order without an observation still gets its line, ending in the blank after the colon,
    // and each line, including the last, ends in CR LF.
    EXPECT_EQ(TextoObservacaoRomaneio({{"101", "Entregar cedo"}, {"102", ""}}),
              "(Pedido: 101) Entregar cedo\r\n(Pedido: 102) \r\n");
}

// Unlike the report's statements, these lists carry the codes as literals in the text, so the way
// a number is written is part of the SQL. In DECODE(10,0,column,10) a code of 0 would compare the
// column with itself and so set no restriction.
TEST(ExpedicaoLookups, CodesAreWrittenAsWholeNumbersAndListsCarryRights) {
    EstadoLookup e;
    e.empresa = 1;
    e.romaneio = 10;
    e.regiao = 3;
    // Set before the lists are built: a comma as decimal separator is the condition under which a
    // carelessly formatted code would break the statement.
    rtl::FormatSettings().DecimalSeparator = ',';
    auto pedido = ListaLookup(Lookup::Pedido, e);
    EXPECT_EQ(pedido.sql,
              "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO \"Pedido\", ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", REG.NOME "
              "\"Região Venda\" FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_FIN.REGIAO_VENDA REG, "
              "(SELECT VISUALIZAR_REGIOES FROM TORVA_RH.FUNCIONARIO WHERE USERNAME = USER) FU WHERE "
              "ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO AND PED.SEQUENCIAL_REGIAO_VENDA = "
              "REG.SEQUENCIAL_REGIAO_VENDA AND PED.SEQUENCIAL_ROMANEIO = DECODE(10,0,PED.SEQUENCIAL_ROMANEIO,10) AND "
              "PED.SEQUENCIAL_REGIAO_VENDA = DECODE(3,0,PED.SEQUENCIAL_REGIAO_VENDA,3) AND PED.CODIGO_EMPRESA = 1 "
              "AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1 FROM TORVA_FIN.REGIAO_USUARIO RU WHERE "
              "RU.SEQUENCIAL_REGIAO_VENDA = PED.SEQUENCIAL_REGIAO_VENDA AND RU.USUARIO = USER)) OR "
              "(FU.VISUALIZAR_REGIOES = 1)) ORDER BY PED.SEQUENCIAL_PEDIDO DESC");
    EXPECT_EQ(pedido.defaultField, 3);
    EXPECT_EQ(pedido.defaultOperator, 1);

    e.romaneio = 10.4; // never "10,4": a decimal comma would add an argument to the DECODE
    EXPECT_NE(ListaLookup(Lookup::Pedido, e).sql.find("DECODE(10,0,PED.SEQUENCIAL_ROMANEIO,10)"), std::string::npos);
    EXPECT_EQ(TextoNumero(-7), "-7");
    // The product overflows to infinity, which has no digits to write; 0 is the value that means
    // no restriction in these lists.
    EXPECT_EQ(TextoNumero(1e300 * 1e300), "0");

    // arguments of every button, both modes
    struct Caso {
        Lookup l;
        int field, op;
    } args[] = {{Lookup::Romaneio, 3, 1}, {Lookup::Pedido, 3, 1}, {Lookup::Produto, 2, 1}, {Lookup::Cliente, 2, 3},
                {Lookup::Agente, 2, 3},   {Lookup::Regiao, 2, 2}, {Lookup::Op, 2, 3}};
    for (bool regiao : {true, false}) {
        e.modoRegiao = regiao;
        for (auto a : args) {
            auto r = ListaLookup(a.l, e);
            EXPECT_EQ(r.resultField, 1);
            EXPECT_EQ(r.defaultField, a.field);
            EXPECT_EQ(r.defaultOperator, a.op);
            // The region and production order lists carry no rights condition. The others must
            // have exactly one, by region or by team according to the mode, and the two checks
            // below verify both its presence and the other's absence.
            const bool comDireitos = a.l != Lookup::Regiao && a.l != Lookup::Op;
            EXPECT_EQ(r.sql.find("FU.VISUALIZAR_REGIOES") != std::string::npos, comDireitos && regiao);
            EXPECT_EQ(r.sql.find("EQUIPE_VENDA_USUARIO EU WHERE EU.ID_EQUIPE_VENDA = PED.ID_EQUIPE_VENDA") !=
                          std::string::npos,
                      comDireitos && !regiao);
        }
    }
    // the product list ignores the region or team code
    EXPECT_EQ(ListaLookup(Lookup::Produto, e).sql.find("DECODE(3,"), std::string::npos);
}

// A chosen region restricts the manifest's description as well, through an extra condition; region
// 0 leaves that condition empty. In team mode the description of the same filter is read from the
// team table.
TEST(ExpedicaoLookups, Descriptions) {
    EstadoLookup e;
    e.regiao = 3;
    auto rom = DescricaoLookup(Lookup::Romaneio, e);
    EXPECT_EQ(rom.campo, "PLACA_VEICULO ||' - ' || TO_CHAR(DATA, 'DD/MM/YYYY')");
    EXPECT_EQ(rom.extra, "SEQUENCIAL_REGIAO_VENDA = 3");
    e.regiao = 0;
    EXPECT_EQ(DescricaoLookup(Lookup::Romaneio, e).extra, "");
    EXPECT_EQ(DescricaoLookup(Lookup::Regiao, e).vazio, "<Todas>");
    EXPECT_EQ(DescricaoLookup(Lookup::Op, e).vazio, " ");
    e.modoRegiao = false;
    EXPECT_EQ(DescricaoLookup(Lookup::Regiao, e).tabela, "TORVA_VEN.EQUIPE_VENDA");
}

// A date option takes the form's shapes only: d/m/yyyy, and where a time is allowed one or more spaces and h:mm or
// h:mm:ss; anything else is refused with the option's message.
TEST(ExpedicaoOpcoes, DatesTakeTheFormsShapesOnly) {
    using namespace expedicao;
    const rtl::TDateTime hoje = rtl::EncodeDate(2026, 12, 10);
    // A marker for "no value": the accepted rows are dates in 2026, so none of them can equal -1.
    const rtl::TDateTime recusada = -1;
    struct Caso {
        const char* texto;
        bool comHora;
        rtl::TDateTime valor;
    };
    for (const Caso& c : std::initializer_list<Caso>{
             {"1/2/2026", false, rtl::EncodeDate(2026, 2, 1)},
             {" 01/02/2026 ", false, rtl::EncodeDate(2026, 2, 1)},
             {"01/02/2026", true, rtl::EncodeDate(2026, 2, 1)},
             {"01/02/2026 8:05", true, rtl::EncodeDateTime(2026, 2, 1, 8, 5, 0)},
             {"01/02/2026   08:05:09", true, rtl::EncodeDateTime(2026, 2, 1, 8, 5, 9)},
             {"01/02/2026 08:05", false, recusada},
             {"001/02/2026", false, recusada},
             {"01/002/2026", false, recusada},
             {"01/02/226", false, recusada},
             {"01/02/20261", false, recusada},
             {"01-02-2026", false, recusada},
             {"/02/2026", false, recusada},
             {"31/02/2026", false, recusada},
             {"01/02/2026 8:5", true, recusada},
             {"01/02/2026 123:05", true, recusada},
             {"01/02/2026 08:05:", true, recusada},
             {"01/02/2026 08:05:9", true, recusada},
             {"01/02/2026 08:05:090", true, recusada},
             {"01/02/2026\t08:05", true, recusada},
             {"01/02/2026 24:00", true, recusada},
             {"01/02/2026 08:60", true, recusada},
         }) {
        // Reset for each row. If a valid text were refused by mistake, the exception would leave
        // -1 here and the comparison after the catch would fail.
        rtl::TDateTime obtida = recusada;
        try {
            obtida = DataOpcao("movimento", c.texto, c.comHora, 1, hoje);
        } catch (const rtl::Exception& e) {
            // rfind with start position 0 can only match at the beginning, so this checks a
            // prefix; the hint about accepted shapes that may follow is left to the other test.
            EXPECT_EQ(e.Message().rfind("Data inválida na opção movimento: " + std::string(c.texto), 0), 0u)
                << e.Message();
        }
        EXPECT_EQ(obtida, c.valor) << c.texto << (c.comHora ? " (with a time)" : "");
    }
}

// Options of a run without a window: short names and the form's own names, values each filter takes, and messages
// in the session's language that name the option and the value.
TEST(ExpedicaoOpcoes, NamesValuesAndRefusals) {
    using namespace expedicao;
    // A fixed "today" keeps the 100-year limit in the cases below independent of the day the tests
    // run.
    const rtl::TDateTime hoje = rtl::EncodeDate(2026, 12, 10);
    struct Nome {
        const char* opcao;
        OpcaoLida::Alvo alvo;
        Filtro filtro;
    };
    // Names match regardless of accents, letter case, and blanks or hyphens between words. For
    // targets other than DoFiltro the filter column is only a filler and isn't compared.
    for (const Nome& n : std::initializer_list<Nome>{
             {"etiqueta=01/01/2026-02/01/2026", OpcaoLida::DoFiltro, Filtro::Etiqueta},
             {"embalagem=01/01/2026-02/01/2026", OpcaoLida::DoFiltro, Filtro::Etiqueta},
             {"Embalagem=01/01/2026-02/01/2026", OpcaoLida::DoFiltro, Filtro::Etiqueta},
             {"Produção=01/01/2026-02/01/2026", OpcaoLida::DoFiltro, Filtro::Producao},
             {"Ordem de Produção=7", OpcaoLida::DoFiltro, Filtro::Op},
             {"ordem-de-producao=7", OpcaoLida::DoFiltro, Filtro::Op},
             {"No. Caixa=A1", OpcaoLida::DoFiltro, Filtro::Caixa},
             {"unid. fabril=F1", OpcaoLida::DoFiltro, Filtro::UnidadeFabril},
             {"equipe=3", OpcaoLida::DoFiltro, Filtro::Regiao},
             {"Tipo de Impressão=sintetico", OpcaoLida::TipoImpressao, Filtro::Romaneio},
             {"Quebra por=pedido", OpcaoLida::Quebra, Filtro::Romaneio},
             {"Imprimir Código de Rastreabilidade=1", OpcaoLida::Rastreabilidade, Filtro::Romaneio},
             {"observacao=0", OpcaoLida::Observacao, Filtro::Romaneio},
         }) {
        const OpcaoLida o = LeOpcao(n.opcao, 1, hoje);
        EXPECT_EQ(o.alvo, n.alvo) << n.opcao;
        if (n.alvo == OpcaoLida::DoFiltro) {
            EXPECT_EQ(o.filtro, n.filtro) << n.opcao;
        }
    }
    // The hyphen separates the two ends, and each end may have a time or not; without one it means
    // midnight. This period therefore ends before it starts, and LeOpcao still returns it: the
    // sequence of the dates is checked by VerificaFiltros.
    const OpcaoLida m = LeOpcao("movimento=01/06/2026 08:00-01/06/2026", 1, hoje);
    EXPECT_EQ(m.inicio, rtl::EncodeDateTime(2026, 6, 1, 8, 0, 0));
    EXPECT_EQ(m.fim, rtl::EncodeDate(2026, 6, 1));

    // Language 1 gives Portuguese, 2 Spanish and 3 English. A null message marks an option that
    // must be accepted. The messages repeat the option name as typed, so embalagem is not reported
    // as etiqueta.
    struct Ruim {
        const char* opcao;
        int idioma;
        const char* mensagem;
    };
    // With today at 10/12/2026 the limit is exact to the day: 10/12/2126 is taken and 11/12/2126
    // refused. It also works backwards, which catches a mistyped year such as 0626.
    for (const Ruim& r : std::initializer_list<Ruim>{
             {"rastreabilidade=2", 1, "Valor inválido na opção rastreabilidade: 2 (use 0 ou 1)"},
             {"observacao=talvez", 3, "Invalid value in option observacao: talvez (use 0 or 1)"},
             {"observacao=", 2, "Valor no válido en la opción observacao:  (use 0 o 1)"},
             {"producao=01/06/0626-01/01/2026", 1,
              "Data inválida na opção producao: 01/06/0626 (o ano está a mais de 100 anos da data de hoje)"},
             {"embalagem=01/01/2026-11/12/2126", 3,
              "Invalid date in option embalagem: 11/12/2126 (the year is more than 100 years from today)"},
             {"faturamento=01/01/2026-10/12/2126", 0, nullptr}, // 100 years to the day: taken
             {"producao=2026-01-01", 1, "Período inválido na opção producao: 2026-01-01 (use dd/mm/aaaa-dd/mm/aaaa)"},
             {"movimento=1/1/2026 25:00-2/1/2026", 3,
              "Invalid date in option movimento: 1/1/2026 25:00 (use dd/mm/yyyy or dd/mm/yyyy hh:mm[:ss])"},
             {"cor=azul", 1, "Opção desconhecida: cor"},
             {"cor=azul", 2, "Opción desconocida: cor"},
             {"romaneio", 3, "Option without a value: romaneio"},
             {"tipo=resumo", 1, "Tipo inválido: resumo (use analitico ou sintetico)"},
             {"quebra=dia", 3, "Invalid break: dia (use linha or pedido)"},
             {"pedido=12a", 1, "Número inválido: pedido=12a"},
         }) {
        std::string obtida;
        try {
            // The result is dropped on purpose; only the refusal matters, and an accepted option
            // leaves the text empty.
            LeOpcao(r.opcao, r.idioma, hoje);
        } catch (const rtl::Exception& e) {
            obtida = e.Message();
        }
        // The null of an accepted row is turned into an empty string first, since comparing a
        // std::string with a null pointer is undefined.
        EXPECT_EQ(obtida, r.mensagem ? r.mensagem : "") << r.opcao;
    }
}
