#pragma once
// The lookup dialog's statement: the caller's SELECT wrapped as an inline view, with a WHERE line and an
// ORDER BY line kept between two marker lines and rewritten in place by the search and the title click.
#include <array>
#include <string>
#include <vector>

namespace pesquisa {

inline constexpr const char* kMarcaWhere = "/* Clausula WHERE */";
inline constexpr const char* kMarcaOrderBy = "/* Clausula ORDER BY */";

// Operators in the order of the dialog's list (DefaultOperator counts from 1).
inline constexpr std::array<const char*, 9> kOperadores{"Iniciado", "Finalizado", "Contendo", "=", "<",
                                                        "<=",       ">",          ">=",       "<>"};

enum class Caixa { Maiuscula, Minuscula, Identico };

// "name" with every inner double quote doubled.
std::string Identificador(const std::string& nome);

// Lines of the statement as Open builds it.
std::vector<std::string> MontaSQL(const std::string& sql, const std::string& orderField);

// Condition text after the column expression; the value is trimmed and its quotes doubled. Ends with a blank.
std::string Predicado(const std::string& operador, const std::string& valor);

// The search: replaces the WHERE line (keeping the ORDER BY part) for a column, operator, text and case mode.
void AplicaBusca(std::vector<std::string>& linhas, const std::string& coluna, const std::string& operador,
                 const std::string& texto, Caixa caixa);

// The title click: replaces the ORDER BY part with an ascending sort on the field.
void AplicaOrdem(std::vector<std::string>& linhas, const std::string& campo);

// Search column list from the result's field names: the ROWID column (hidden key) is left out but keeps its
// place in the numbering of `defaultField`. `selecionado` is -1 when nothing is preselected.
struct ListaColunas {
    std::vector<std::string> nomes;
    int selecionado = -1;
};
ListaColunas ColunasBusca(const std::vector<std::string>& campos, int defaultField);

bool EhRowId(const std::string& nome);

} // namespace pesquisa
