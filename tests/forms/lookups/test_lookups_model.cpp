// Statement and column rules of the lookup dialogs, as tables of cases.
#include <gtest/gtest.h>

#include "forms/C_PesquisaGlobal5Model.h"
#include "forms/C_PesquisaGlobalModel.h"

using namespace pesquisa;

TEST(WordSearch, ValueByModeUpperCasedAndTrimmed) {
    struct Caso {
        std::string texto;
        ModoBusca modo;
        std::string esperado;
    } casos[] = {
        {"ab", ModoBusca::Conteudo, "%AB%"},
        {"ab", ModoBusca::IniciadoPor, "AB%"},
        {"ab", ModoBusca::FinalizadoPor, "%AB"},
        {"  ab\t", ModoBusca::Conteudo, "%AB%"},
        {"", ModoBusca::Conteudo, "%%"},
        {"ação d'x", ModoBusca::IniciadoPor, "AÇÃO D'X%"}, // as the database's UPPER; the quote is only bound
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValorWordSearch(c.texto, c.modo), c.esperado) << c.texto;
}

// The caller's statement as the query holds it: every line followed by CR LF.
static std::string Texto(std::initializer_list<std::string> linhas) {
    std::string t;
    for (const auto& l : linhas)
        t += l + "\r\n";
    return t;
}

TEST(OrdenaPorTitulo, KeepsTheConditionAndTogglesTheDirection) {
    const std::string base = Texto({"SELECT CODIGO, NOME FROM CLIENTE", "WHERE UPPER(NOME) LIKE :WordSearch"});
    const std::string um = OrdenaPorTitulo(base, "NOME");
    EXPECT_EQ(um, "SELECT CODIGO, NOME FROM CLIENTE where UPPER(NOME) LIKE :WordSearch order by \"NOME\" ASC "
                  "/* ORDER ASC */");
    const std::string dois = OrdenaPorTitulo(um + "\r\n", "NOME");
    EXPECT_EQ(dois, "SELECT CODIGO, NOME FROM CLIENTE where UPPER(NOME) LIKE :WordSearch order by \"NOME\" DESC "
                    "/* ORDER DESC */");
    EXPECT_EQ(OrdenaPorTitulo(dois + "\r\n", "NOME"), um); // third click: ascending again
    // another title: that column, ascending
    EXPECT_EQ(OrdenaPorTitulo(um + "\r\n", "CODIGO"), "SELECT CODIGO, NOME FROM CLIENTE where UPPER(NOME) LIKE "
                                                      ":WordSearch order by \"CODIGO\" ASC /* ORDER ASC */");
}

TEST(OrdenaPorTitulo, StatementShapes) {
    struct Caso {
        std::string texto, campo, esperado;
    } casos[] = {
        // neither clause: the order is appended after the text
        {Texto({"SELECT * FROM T"}), "A", "SELECT * FROM T order by \"A\" ASC /* ORDER ASC */"},
        // the caller's own ORDER BY is replaced
        {Texto({"SELECT * FROM T", "ORDER BY B"}), "A", "SELECT * FROM T order by \"A\" ASC /* ORDER ASC */"},
        // an ordering that is exactly the clicked column, quoted, is dropped
        {Texto({"SELECT * FROM T ORDER BY \"A\""}), "A", "SELECT * FROM T"},
        // quotes inside the column name are doubled
        {Texto({"SELECT * FROM T"}), "Nome \"x\"", "SELECT * FROM T order by \"Nome \"\"x\"\"\" ASC /* ORDER ASC */"},
        // an ORDER BY inside a subquery before the WHERE stays in the head, and the condition is kept
        {Texto({"SELECT * FROM (SELECT A FROM T ORDER BY A) WHERE A > 1"}), "A",
         "SELECT * FROM (SELECT A FROM T ORDER BY A) where A > 1 order by \"A\" ASC /* ORDER ASC */"},
        // ... and the next click finds the statement's own ordering after the condition
        {Texto({"SELECT * FROM (SELECT A FROM T ORDER BY A) where A > 1 order by \"A\" ASC /* ORDER ASC */"}), "A",
         "SELECT * FROM (SELECT A FROM T ORDER BY A) where A > 1 order by \"A\" DESC /* ORDER DESC */"},
        // a WHERE inside a subquery: the text from it on is kept as it stands
        {Texto({"SELECT * FROM (SELECT A, B FROM T WHERE B = 1) X", "ORDER BY B"}), "A",
         "SELECT * FROM (SELECT A, B FROM T where B = 1) X order by \"A\" ASC /* ORDER ASC */"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(OrdenaPorTitulo(c.texto, c.campo), c.esperado) << c.texto;
}

TEST(Report, StatementSituationLineAndSearch) {
    auto l = MontaSqlReport("SELECT 0 SEL, CODIGO FROM X");
    EXPECT_EQ(l, (std::vector<std::string>{"SELECT T.*  FROM (", "SELECT 0 SEL, CODIGO FROM X", ") T ",
                                           "/* Clausula WHERE */", "/* Clausula ORDER BY */"}));
    AplicaBusca(l, "Nome", "Contendo", "o'b", Caixa::Identico);
    l.push_back(LinhaSituacao("ATIVO", true, false));
    EXPECT_EQ(l[4], "WHERE \"Nome\" LIKE '%o''b%' ");
    EXPECT_EQ(l[5], "/* Clausula ORDER BY */");
    EXPECT_EQ(l[6], " AND ATIVO = 1 ");
    EXPECT_EQ(LinhaSituacao("ATIVO", false, true), " AND ATIVO = 0 ");
    EXPECT_EQ(LinhaSituacao("ATIVO", true, true), "");
}

TEST(Report, SituationColumnFromTheStatement) {
    EXPECT_EQ(CampoAtivo("", "select nome, ativo from x", {"NOME", "ativo"}), "ATIVO");
    EXPECT_EQ(CampoAtivo("", "SELECT NOME, ATIVO FROM X WHERE INATIVO_EM IS NULL", {"NOME", "ATIVO"}), "ATIVO");
    // the word alone, without such a column in the result, turns nothing on
    EXPECT_EQ(CampoAtivo("", "SELECT NOME FROM X WHERE INATIVO_EM IS NULL", {"NOME"}), "");
    EXPECT_EQ(CampoAtivo("", "SELECT * FROM X", {"NOME", "ATIVO"}), "") << "not mentioned by the statement";
    EXPECT_EQ(CampoAtivo("", "SELECT NOME FROM X", {"NOME"}), "");
    // a column named by the caller is taken as given
    EXPECT_EQ(CampoAtivo("SITUACAO", "SELECT NOME, ATIVO FROM X", {"NOME", "ATIVO"}), "SITUACAO");
}

TEST(Report, ColumnsBoundByPosition) {
    // multi-select with a situation column: SEL feeds the selection column, ATIVO is bound but hidden
    auto m = MapeiaColunas({"SEL", "Código", "Nome", "ATIVO"}, true, "ATIVO", 2);
    EXPECT_EQ(m.vista[0], "SEL");
    EXPECT_EQ(m.vista[1], "Código");
    EXPECT_EQ(m.vista[2], "Nome");
    EXPECT_EQ(m.vista[3], "ATIVO");
    EXPECT_EQ(m.vista[kColunaAtivo], "ATIVO");
    EXPECT_EQ(m.lista, (std::vector<std::string>{"Código", "Nome"}));
    EXPECT_EQ(m.selecionado, 1);
    EXPECT_EQ(m.nomes, 3);
    EXPECT_TRUE(m.larguraAutomatica);
    EXPECT_EQ(m.indiceSel, 0);
    EXPECT_EQ(m.indiceAtivo, 3);
    const bool visiveis[kColunasVista] = {true, true, true, false, false, false, false, false, false, false, false};
    for (int v = 0; v < kColunasVista; ++v)
        EXPECT_EQ(m.visivel[static_cast<size_t>(v)], visiveis[v]) << v;

    // single select: column i feeds view column i + 1; the selection column stays hidden
    auto s = MapeiaColunas({"A", "B", "C", "D"}, false, "", 9);
    EXPECT_FALSE(s.visivel[0]);
    EXPECT_EQ(s.vista[1], "A");
    EXPECT_EQ(s.vista[4], "D");
    EXPECT_TRUE(s.visivel[4]);
    EXPECT_FALSE(s.visivel[5]);
    EXPECT_FALSE(s.larguraAutomatica);
    EXPECT_EQ(s.selecionado, -1); // DefaultField outside the list

    // more columns than the view holds: the extra ones have no place and the situation column keeps its own
    std::vector<std::string> muitas;
    for (int i = 1; i <= 12; ++i)
        muitas.push_back("C" + std::to_string(i));
    muitas.push_back("ATIVO");
    auto x = MapeiaColunas(muitas, false, "ATIVO", 2);
    EXPECT_EQ(x.vista[9], "C9");
    EXPECT_EQ(x.vista[kColunaAtivo], "ATIVO");
    EXPECT_EQ(x.lista.size(), 12u);
}
