/*
 * Builds the SQL of the pick list behind each code field and the query parts that fetch a code's
 * description; nothing is executed here. ListaLookup joins fixed SELECT texts with small WHERE
 * fragments made by the helpers, which turn the form's state into conditions. Those fragments open
 * with AND, so they must follow a first condition, here a join. modoRegiao decides whether sales
 * regions or sales teams limit the rows, and the rights are tested against Oracle's USER, so the
 * same state can list different rows for different logins.
 */
#include "reports/ExpedicaoLookups.h"

#include <stdexcept>

#include "reports/ExpedicaoSQL.h"

namespace expedicao {
namespace {

// Inline view joined without a join condition, to put the user's VISUALIZAR_REGIOES beside each
// row. A login with no FUNCIONARIO row makes the view empty, and the whole list with it.
const char* const kFU = "(SELECT VISUALIZAR_REGIOES FROM TORVA_RH.FUNCIONARIO WHERE USERNAME = USER) FU";

// Rights test for region mode, where x is the alias of a table that has SEQUENCIAL_REGIAO_VENDA.
// It reads FU, so kFU must be in the same FROM. Flag 1 lets all regions through, flag 0 requires a
// REGIAO_USUARIO row for the user, and a null flag passes neither branch.
std::string DireitosRegiao(const std::string& x) {
    return " AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1 FROM TORVA_FIN.REGIAO_USUARIO RU"
           " WHERE RU.SEQUENCIAL_REGIAO_VENDA = " +
           x + ".SEQUENCIAL_REGIAO_VENDA AND RU.USUARIO = USER)) OR (FU.VISUALIZAR_REGIOES = 1))";
}

// Rights test for team mode. The alias PED is fixed in the text, so a statement using it must have
// PEDIDO in its FROM under that name. EXISTS keeps a user's several team rows from repeating an
// order.
const char* const kDireitosEquipe = " AND EXISTS (SELECT 1 FROM TORVA_VEN.EQUIPE_VENDA_USUARIO EU"
                                    " WHERE EU.ID_EQUIPE_VENDA = PED.ID_EQUIPE_VENDA AND EU.USERNAME = USER)";

// column = DECODE(n,0,column,n): a field holding 0 matches every row
std::string Casa(const std::string& coluna, double valor) {
    // With 15 the condition compares the column with 15; with 0 it becomes column = column, which
    // holds for any row whose column is not null.
    std::string n = TextoNumero(valor);
    return " AND " + coluna + " = DECODE(" + n + ",0," + coluna + "," + n + ")";
}

// Picks the rights test for the mode. x counts in region mode alone, as the team test is tied to
// PED. Pair it with FromFU, which adds the view that the region test reads.
std::string Direitos(const EstadoLookup& e, const std::string& x) {
    return e.modoRegiao ? DireitosRegiao(x) : std::string(kDireitosEquipe);
}

// The leading comma lets this be appended straight after the last table of a FROM; in team mode
// nothing is added, since no condition there refers to FU.
std::string FromFU(const EstadoLookup& e) {
    return e.modoRegiao ? std::string(", ") + kFU : std::string();
}

// The form's single region field holds a region code or a team code depending on the mode, so the
// column it is compared with changes too.
std::string ColunaRegiao(const EstadoLookup& e) {
    return e.modoRegiao ? "PED.SEQUENCIAL_REGIAO_VENDA" : "PED.ID_EQUIPE_VENDA";
}

// Unlike Casa, this has no escape for 0: a company code of 0 is searched for literally.
std::string Empresa(const char* alias, const EstadoLookup& e) {
    return std::string(" AND ") + alias + ".CODIGO_EMPRESA = " + TextoNumero(e.empresa);
}

} // namespace

// The first column of each list is the code itself, which is why resultField keeps its default of
// 1. A column added in front would shift that result and the default search field.
ArgsPesquisa ListaLookup(Lookup l, const EstadoLookup& e) {
    ArgsPesquisa a;
    std::string& s = a.sql;
    switch (l) {
    case Lookup::Romaneio:
        a.defaultField = 3;
        a.defaultOperator = 1;
        if (e.modoRegiao) {
            s = "SELECT /*PRG# 344*/ ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", TRUNC(ROM.DATA) \"Data\","
                " REG.NOME \"Região Venda\""
                " FROM TORVA_VEN.ROMANEIO ROM, TORVA_FIN.REGIAO_VENDA REG, " +
                std::string(kFU) + " WHERE ROM.SEQUENCIAL_REGIAO_VENDA = REG.SEQUENCIAL_REGIAO_VENDA" +
                Casa("ROM.SEQUENCIAL_REGIAO_VENDA", e.regiao) +
                " AND ROM.PLACA_VEICULO IS NOT NULL AND ROM.NUMERO_LACRE IS NOT NULL" + Empresa("ROM", e) +
                DireitosRegiao("ROM") + " ORDER BY ROM.SEQUENCIAL_ROMANEIO DESC";
        } else {
            // Teams are recorded on the order, not on the romaneio, so PEDIDO is joined in to
            // reach them. DISTINCT then folds a romaneio with several orders of one team into one
            // row.
            s = "SELECT /*PRG# 344*/ DISTINCT ROM.SEQUENCIAL_ROMANEIO \"Romaneio\", TRUNC(ROM.DATA) \"Data\","
                " E.DESCRICAO \"Equipe Venda\""
                " FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_VEN.EQUIPE_VENDA E"
                " WHERE ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO"
                " AND PED.ID_EQUIPE_VENDA = E.ID_EQUIPE_VENDA" +
                Casa("PED.ID_EQUIPE_VENDA", e.regiao) +
                " AND ROM.PLACA_VEICULO IS NOT NULL AND ROM.NUMERO_LACRE IS NOT NULL" + Empresa("ROM", e) +
                kDireitosEquipe + " ORDER BY ROM.SEQUENCIAL_ROMANEIO DESC";
        }
        break;
    case Lookup::Pedido:
        a.defaultField = 3;
        a.defaultOperator = 1;
        if (e.modoRegiao) {
            s = "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO \"Pedido\", ROM.SEQUENCIAL_ROMANEIO \"Romaneio\","
                " REG.NOME \"Região Venda\""
                " FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_FIN.REGIAO_VENDA REG, " +
                std::string(kFU) +
                " WHERE ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO"
                " AND PED.SEQUENCIAL_REGIAO_VENDA = REG.SEQUENCIAL_REGIAO_VENDA" +
                Casa("PED.SEQUENCIAL_ROMANEIO", e.romaneio) + Casa("PED.SEQUENCIAL_REGIAO_VENDA", e.regiao) +
                Empresa("PED", e) + DireitosRegiao("PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC";
        } else {
            s = "SELECT /*PRG# 344*/ PED.SEQUENCIAL_PEDIDO \"Pedido\", ROM.SEQUENCIAL_ROMANEIO \"Romaneio\","
                " E.DESCRICAO \"Equipe Venda\""
                " FROM TORVA_VEN.ROMANEIO ROM, TORVA_VEN.PEDIDO PED, TORVA_VEN.EQUIPE_VENDA E"
                " WHERE ROM.SEQUENCIAL_ROMANEIO = PED.SEQUENCIAL_ROMANEIO"
                " AND PED.ID_EQUIPE_VENDA = E.ID_EQUIPE_VENDA" +
                Casa("PED.SEQUENCIAL_ROMANEIO", e.romaneio) + Casa("PED.ID_EQUIPE_VENDA", e.regiao) +
                Empresa("PED", e) + kDireitosEquipe + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC";
        }
        break;
    case Lookup::Produto:
        a.defaultField = 2;
        a.defaultOperator = 1;
        // The order number is selected as well as sorted by, because Oracle refuses to sort a
        // DISTINCT query by an expression outside its select list. A product found in two orders
        // therefore shows twice, once per order. Products come through the order items' lots, so
        // an item without a lot adds nothing.
        s = "SELECT /*PRG# 344*/ DISTINCT PRD.CODIGO_PRODUTO \"Produto\", PRD.DESCRICAO \"Descrição\","
            " PED.SEQUENCIAL_PEDIDO \"Pedido\""
            " FROM TORVA_VEN.PEDIDO PED, TORVA_VEN.ITEM_PEDIDO IPE, TORVA_VEN.ITEM_PEDIDO_LOTE IPL,"
            " TORVA_VEN.PRODUTO PRD" +
            FromFU(e) +
            " WHERE PED.SEQUENCIAL_PEDIDO = IPE.SEQUENCIAL_PEDIDO"
            " AND IPE.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO"
            " AND IPL.SEQUENCIAL_PRODUTO = PRD.SEQUENCIAL_PRODUTO" +
            Casa("PED.SEQUENCIAL_ROMANEIO", e.romaneio) + Casa("PED.SEQUENCIAL_PEDIDO", e.pedido) + Empresa("PED", e) +
            Direitos(e, "PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO, PRD.CODIGO_PRODUTO";
        break;
    case Lookup::Cliente:
        a.defaultField = 2;
        a.defaultOperator = 3;
        // No column of rep is selected, but its join still drops orders that have no matching
        // representative. A customer is repeated for each of its orders, as the order number is
        // part of the DISTINCT row.
        s = "SELECT /*PRG# 344*/ DISTINCT CLI.CODIGO_CLIENTE \"Código\", CLI.RAZAO_SOCIAL \"Cliente\","
            " PED.SEQUENCIAL_ROMANEIO \"Romaneio\", PED.SEQUENCIAL_PEDIDO \"Pedido\","
            " ped.codigo_representante \"Agente\""
            " FROM TORVA_VEN.PEDIDO PED, TORVA_FIN.CLIENTE CLI, torva_fin.representante rep" +
            FromFU(e) +
            " WHERE PED.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE"
            " AND ped.codigo_representante = rep.codigo_representante" +
            Casa(ColunaRegiao(e), e.regiao) + Casa("PED.SEQUENCIAL_ROMANEIO", e.romaneio) +
            Casa("PED.SEQUENCIAL_PEDIDO", e.pedido) + Casa("PED.CODIGO_REPRESENTANTE", e.agente) + Empresa("PED", e) +
            Direitos(e, "PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC";
        break;
    case Lookup::Agente:
        a.defaultField = 2;
        a.defaultOperator = 3;
        s = "SELECT /*PRG# 344*/ DISTINCT PED.CODIGO_REPRESENTANTE \"Agente\", REP.razao_social \"Descrição\","
            " PED.SEQUENCIAL_ROMANEIO \"Romaneio\", PED.SEQUENCIAL_PEDIDO \"Pedido\""
            " FROM TORVA_VEN.PEDIDO PED, TORVA_FIN.REPRESENTANTE REP" +
            FromFU(e) + " WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE" + Casa(ColunaRegiao(e), e.regiao) +
            Casa("PED.SEQUENCIAL_ROMANEIO", e.romaneio) + Casa("PED.SEQUENCIAL_PEDIDO", e.pedido) + Empresa("PED", e) +
            Direitos(e, "PED") + " ORDER BY PED.SEQUENCIAL_PEDIDO DESC";
        break;
    case Lookup::Regiao:
        a.defaultField = 2;
        a.defaultOperator = 2;
        // The team list always checks the user's rights and ignores visualizarRegioes. In region
        // mode that flag skips the join with the user's regions, so the full table is listed.
        if (!e.modoRegiao)
            s = "select /*PRG #6134*/ e.id_equipe_venda \"Código\", e.Descricao \"Descricao\""
                " from torva_ven.equipe_venda e, torva_ven.equipe_venda_usuario eu"
                " where e.id_equipe_venda = eu.id_equipe_venda and eu.username = user";
        else if (e.visualizarRegioes)
            s = "SELECT /*PRG #6134*/ SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Nome\" FROM TORVA_FIN.REGIAO_VENDA";
        else // both tables carry the region code: the columns name their table
            s = "select /*PRG #6134*/ rv.sequencial_regiao_venda \"Código\", rv.nome \"Descricao\""
                " from torva_fin.regiao_venda rv, torva_fin.regiao_usuario ru"
                " where rv.sequencial_regiao_venda = ru.sequencial_regiao_venda and ru.usuario = user";
        break;
    case Lookup::Op:
        a.defaultField = 2;
        a.defaultOperator = 3;
        // The company is the first condition here, so it is written out instead of using Empresa,
        // whose text begins with AND.
        s = "SELECT /*PRG #7852*/ T.ID_TABELA_PCP \"Número\", T.DESCRICAO \"Descrição\""
            " FROM TORVA_PCP.TABELA_PCP T where T.codigo_empresa = " +
            TextoNumero(e.empresa);
        break;
    }
    return a;
}

// Returns the parts of a single-column query, with the typed code bound to chave. When tabela
// names two tables, extra must carry their join, or the query would pair each row of one with all
// rows of the other.
Descricao DescricaoLookup(Lookup l, const EstadoLookup& e) {
    switch (l) {
    case Lookup::Regiao:
        if (e.modoRegiao) return {"TORVA_FIN.REGIAO_VENDA", "NOME", "SEQUENCIAL_REGIAO_VENDA", "", "<Todas>"};
        return {"TORVA_VEN.EQUIPE_VENDA", "DESCRICAO", "ID_EQUIPE_VENDA", "", "<Todas>"};
    case Lookup::Romaneio:
        // The region narrows the search when one is chosen, so a romaneio of another region finds
        // no description; with region 0, or in team mode, extra stays empty.
        return {"TORVA_VEN.ROMANEIO", "PLACA_VEICULO ||' - ' || TO_CHAR(DATA, 'DD/MM/YYYY')", "SEQUENCIAL_ROMANEIO",
                e.modoRegiao && e.regiao > 0 ? "SEQUENCIAL_REGIAO_VENDA = " + TextoNumero(e.regiao) : "", ""};
    case Lookup::Pedido:
        return {"TORVA_VEN.PEDIDO PED, TORVA_FIN.REGIAO_VENDA REG", "REG.NOME", "SEQUENCIAL_PEDIDO",
                "PED.SEQUENCIAL_REGIAO_VENDA = REG.SEQUENCIAL_REGIAO_VENDA", ""};
    case Lookup::Produto:
        return {"TORVA_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", ""};
    case Lookup::Cliente:
        // The key is qualified because both tables have CODIGO_CLIENTE. Going through PEDIDO means
        // a customer without orders gets no description, and one with many orders yields repeated
        // rows with the same name.
        return {"TORVA_VEN.PEDIDO PED, TORVA_FIN.CLIENTE CLI", "CLI.RAZAO_SOCIAL", "CLI.CODIGO_CLIENTE",
                "PED.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE", ""};
    case Lookup::Agente:
        return {"TORVA_VEN.PEDIDO PED, TORVA_FIN.REPRESENTANTE REP", "REP.RAZAO_SOCIAL", "REP.CODIGO_REPRESENTANTE",
                "PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE", ""};
    case Lookup::Op:
        return {"TORVA_PCP.TABELA_PCP", "DESCRICAO", "ID_TABELA_PCP", "", " "};
    }
    // Each enumerator returns above, so this is reached by a value cast from outside the enum, or
    // by a new enumerator that has no case yet.
    throw std::logic_error("lookup desconhecido");
}

} // namespace expedicao
