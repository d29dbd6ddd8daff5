/*
 * Checks how the lookup dialog's statement is built and rewritten as a list of lines, without a
 * window or a database. MontaSQL wraps the caller's statement and adds two marker lines.
 * AplicaBusca and AplicaOrdem then edit that same list in place, each replacing only the line
 * after its own marker, so searches and sorts can come in any order. The expected WHERE lines end
 * in the operator and quoted value that Predicado gives. ColunasBusca stands apart and turns the
 * query's fields into the names offered for searching.
 */
#include <gtest/gtest.h>

#include "forms/C_PesquisaGlobal5Model.h"

using namespace pesquisa;
using Linhas = std::vector<std::string>;

namespace {
const std::string kSql = "SELECT ROM.SEQUENCIAL_ROMANEIO \"Romaneio\" FROM TORVA_VEN.ROMANEIO ROM";
}

TEST(PesquisaModel, OpenWrapsTheStatementBetweenMarkers) {
    EXPECT_EQ(MontaSQL(kSql, ""), (Linhas{"SELECT * FROM (", kSql, ")", kMarcaWhere, kMarcaOrderBy}));
    // An order field adds a sixth line after the ORDER BY marker. The name is trimmed before it is
    // quoted.
    EXPECT_EQ(MontaSQL(kSql, "  Data ").back(), "ORDER BY \"Data\"");
    EXPECT_EQ(MontaSQL(kSql, "a\"b").back(), "ORDER BY \"a\"\"b\"");
}

TEST(PesquisaModel, PredicatePerOperator) {
    struct Caso {
        const char* op;
        const char* valor;
        const char* esperado;
    } casos[] = {
        {"Contendo", " ab ", "LIKE '%ab%' "},
        {"Iniciado", "12", "LIKE '12%' "},
        {"Finalizado", "12", "LIKE '%12' "},
        {"=", "x", "= 'x' "},
        {"<", "5", "< '5' "},
        {"<=", "5", "<= '5' "},
        {">", "5", "> '5' "},
        {">=", "5", ">= '5' "},
        {"<>", "5", "<> '5' "},
        {"contendo", "5", "contendo '5' "}, // operator text compared exactly
        {"Contendo", "", "LIKE '%%' "},
        {"Contendo", "\t d'Ávila\r\n", "LIKE '%d''Ávila%' "},
        {"=", "' OR 1=1 --", "= ''' OR 1=1 --' "},
    };
    // The value is trimmed first, then its quotes are doubled, then the wildcards go inside the
    // literal: "\t d'Ávila\r\n" becomes '%d''Ávila%'. Operator text without a LIKE form goes
    // unchanged before the quoted value.
    for (const auto& c : casos)
        EXPECT_EQ(Predicado(c.op, c.valor), c.esperado) << c.op << " [" << c.valor << "]";
}

TEST(PesquisaModel, SearchAndSortRewriteInAnyOrder) {
    const Linhas base = MontaSQL(kSql, "");
    const std::string where1 = "WHERE Upper(\"Romaneio\") LIKE '12%' ";
    const std::string where2 = "WHERE \"Data\" = '01/02/2026' ";

    Linhas l = base; // search, search again
    AplicaBusca(l, "Romaneio", "Iniciado", "12", Caixa::Maiuscula);
    EXPECT_EQ(l, (Linhas{"SELECT * FROM (", kSql, ")", kMarcaWhere, where1, kMarcaOrderBy}));
    // The second search replaces the first condition, so the list stays at six lines.
    AplicaBusca(l, "Data", "=", "01/02/2026", Caixa::Identico);
    EXPECT_EQ(l, (Linhas{"SELECT * FROM (", kSql, ")", kMarcaWhere, where2, kMarcaOrderBy}));

    // sort after a search keeps the search; a second click gives the same order
    AplicaOrdem(l, "Data");
    // Repeating the sort must not add a second ORDER BY line.
    AplicaOrdem(l, "Data");
    const Linhas buscaOrdem{"SELECT * FROM (", kSql, ")", kMarcaWhere, where2, kMarcaOrderBy, "ORDER BY \"Data\""};
    EXPECT_EQ(l, buscaOrdem);

    // search after a sort keeps the sort
    Linhas m = base;
    AplicaOrdem(m, "Data");
    AplicaBusca(m, "Data", "=", "01/02/2026", Caixa::Identico);
    EXPECT_EQ(m, buscaOrdem);

    // an OrderField from Open stays until a title click replaces it
    Linhas n = MontaSQL(kSql, "Romaneio");
    AplicaBusca(n, "Romaneio", "Iniciado", "12", Caixa::Maiuscula);
    EXPECT_EQ(n, (Linhas{"SELECT * FROM (", kSql, ")", kMarcaWhere, where1, kMarcaOrderBy, "ORDER BY \"Romaneio\""}));
    AplicaOrdem(n, "a\"b");
    EXPECT_EQ(n.back(), "ORDER BY \"a\"\"b\"");
    // Index 4 is the line right after the WHERE marker, untouched by the new order.
    EXPECT_EQ(n[4], where1);
}

TEST(PesquisaModel, CaseModesConvertAccentedLettersLikeTheDatabase) {
    Linhas l = MontaSQL(kSql, "");
    // The value is converted here and the column by Upper in the database, so both must treat Ç
    // and Ã alike or the row would not match.
    AplicaBusca(l, "Cliente", "Contendo", "  conceição ", Caixa::Maiuscula);
    EXPECT_EQ(l[4], "WHERE Upper(\"Cliente\") LIKE '%CONCEIÇÃO%' ");
    AplicaBusca(l, "Cliente", "Contendo", "AÇOUGUE", Caixa::Minuscula);
    EXPECT_EQ(l[4], "WHERE Lower(\"Cliente\") LIKE '%açougue%' ");
    // Exact case puts no function around the column.
    AplicaBusca(l, "Cli\"ente", "Iniciado", "Ça", Caixa::Identico);
    EXPECT_EQ(l[4], "WHERE \"Cli\"\"ente\" LIKE 'Ça%' ");
}

TEST(PesquisaModel, RowIdColumnIsHiddenButKeepsItsNumber) {
    struct Caso {
        Linhas campos;
        int defaultField;
        Linhas nomes;
        int selecionado;
    } casos[] = {
        {{"ROWID", "Romaneio", "Data"}, 3, {"Romaneio", "Data"}, 1},
        {{"ROWID", "Romaneio", "Data"}, 2, {"Romaneio", "Data"}, 0},
        {{"ROWID", "Romaneio", "Data"}, 1, {"Romaneio", "Data"}, -1},
        {{"Romaneio", "rowid", "Data"}, 3, {"Romaneio", "Data"}, 1},
        {{"Romaneio", "Data"}, 2, {"Romaneio", "Data"}, 1},
        {{"Romaneio", "Data"}, 3, {"Romaneio", "Data"}, -1},
        {{"Romaneio", "Data"}, 0, {"Romaneio", "Data"}, -1},
    };
    for (const auto& c : casos) {
        // The default field counts from 1 over all the columns, the selection from 0 over the
        // names left. For ROWID, Romaneio, Data, field 3 gives 3 - 1 - 1 hidden = 1. A field that
        // is ROWID itself or out of range gives -1.
        auto r = ColunasBusca(c.campos, c.defaultField);
        EXPECT_EQ(r.nomes, c.nomes);
        EXPECT_EQ(r.selecionado, c.selecionado) << c.defaultField;
    }
}
