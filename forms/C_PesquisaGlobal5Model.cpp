/*
 * Builds and edits the lookup statement as a list of text lines. MontaSQL lays down the wrapped
 * SELECT and two marker lines; AplicaBusca and AplicaOrdem later find those markers and rewrite
 * the part that belongs to each. Both expect lines that still hold the markers. Names pass through
 * Identificador and values through Predicado, which double the inner quotes.
 */
#include "forms/C_PesquisaGlobal5Model.h"

#include "platform/rtl/SysUtils.h"

namespace pesquisa {
namespace {

// The last match counts, because the caller's SQL stands above the real markers and may hold the
// same text. The answer is 0 when the marker is absent, the same as for the first line.
int UltimaLinhaCom(const std::vector<std::string>& linhas, const char* marca) {
    int idx = 0;
    for (int i = 0; i < static_cast<int>(linhas.size()); ++i)
        if (linhas[i].find(marca) != std::string::npos) idx = i;
    return idx;
}

std::string DobraAspas(const std::string& s, char q) {
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        out += c;
        if (c == q) out += q;
    }
    return out;
}

} // namespace

// Quoting keeps a name with blanks or mixed case in one piece, but SQL then matches the case
// exactly, so the name must be spelt as the result reports it.
std::string Identificador(const std::string& nome) {
    return "\"" + DobraAspas(nome, '"') + "\"";
}

bool EhRowId(const std::string& nome) {
    return rtl::UpperCase(nome) == "ROWID";
}

std::vector<std::string> MontaSQL(const std::string& sql, const std::string& orderField) {
    std::vector<std::string> l{"SELECT * FROM (", sql, ")", kMarcaWhere, kMarcaOrderBy};
    if (!orderField.empty()) l.push_back("ORDER BY " + Identificador(rtl::Trim(orderField)));
    return l;
}

// Contendo with d'agua gives LIKE '%d''agua%'; = with 10 gives = '10', so numbers are compared as
// quoted text too.
std::string Predicado(const std::string& operador, const std::string& valor) {
    const std::string v = DobraAspas(rtl::Trim(valor), '\'');
    if (operador == "Contendo") return "LIKE '%" + v + "%' ";
    if (operador == "Iniciado") return "LIKE '" + v + "%' ";
    if (operador == "Finalizado") return "LIKE '%" + v + "' ";
    return operador + " '" + v + "' ";
}

void AplicaBusca(std::vector<std::string>& linhas, const std::string& coluna, const std::string& operador,
                 const std::string& texto, Caixa caixa) {
    const int w = UltimaLinhaCom(linhas, kMarcaWhere);
    const int o = UltimaLinhaCom(linhas, kMarcaOrderBy);
    if (o > w) linhas.erase(linhas.begin() + w, linhas.begin() + o);

    std::string valor, expr;
    switch (caixa) {
    case Caixa::Maiuscula:
        // the database upper-cases accented letters too; so must the value
        valor = rtl::AnsiUpperCase(texto);
        expr = "Upper(" + Identificador(coluna) + ")";
        break;
    case Caixa::Minuscula:
        valor = rtl::AnsiLowerCase(texto);
        expr = "Lower(" + Identificador(coluna) + ")";
        break;
    case Caixa::Identico:
        valor = texto;
        expr = Identificador(coluna);
        break;
    }
    linhas.insert(linhas.begin() + w, kMarcaWhere);
    linhas.insert(linhas.begin() + w + 1, "WHERE " + expr + " " + Predicado(operador, valor));
}

// Cuts everything from the marker to the end, so nothing that must survive a sort may stand after
// it.
void AplicaOrdem(std::vector<std::string>& linhas, const std::string& campo) {
    const int o = UltimaLinhaCom(linhas, kMarcaOrderBy);
    linhas.erase(linhas.begin() + o, linhas.end());
    linhas.push_back(kMarcaOrderBy);
    linhas.push_back("ORDER BY " + Identificador(campo));
}

ListaColunas ColunasBusca(const std::vector<std::string>& campos, int defaultField) {
    ListaColunas r;
    r.nomes = campos;
    int rowid = -1;
    for (int i = 0; i < static_cast<int>(campos.size()); ++i)
        if (EhRowId(campos[i])) rowid = i;
    // With ROWID, COD, NOME and defaultField 3, sel starts at 2 and drops to 1 once ROWID is
    // removed, still NOME. defaultField 1 would be ROWID itself and ends as -1.
    int sel = defaultField - 1;
    if (sel < 0 || sel >= static_cast<int>(campos.size())) sel = -1;
    if (rowid >= 0) {
        r.nomes.erase(r.nomes.begin() + rowid);
        if (sel == rowid)
            sel = -1;
        else if (sel > rowid)
            --sel;
    }
    r.selecionado = sel;
    return r;
}

} // namespace pesquisa
