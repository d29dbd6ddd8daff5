#pragma once
// Statement and column rules of the older lookup dialogs (TF_PesquisaGlobal, TF_PesquisaGlobal2) and of the
// multi-select lookup dialog for report filters. Plain functions, no widgets.
#include <array>
#include <string>
#include <vector>

namespace pesquisa {

// ---- TF_PesquisaGlobal ----

// Match modes of the search strip: "Conteúdo", "Iniciado por", "Finalizado por".
enum class ModoBusca { Conteudo, IniciadoPor, FinalizadoPor };

// Value of the "WordSearch" parameter: the text upper-cased (accented letters too) and trimmed, with the %
// wildcards of the mode. The value is bound as a parameter, never pasted into the statement.
std::string ValorWordSearch(const std::string& texto, ModoBusca modo);

// The title-click rewrite of a caller's statement. `texto` is the whole SQL text (every line followed by
// CR LF); the result is the new statement as one line: the caller's condition kept, the ORDER BY replaced by
// the clicked column, descending when the same column was ascending.
std::string OrdenaPorTitulo(const std::string& texto, const std::string& campo);

// ---- TF_PesquisaGlobal2 ----

// Operators in the order of its list ("Contendo" first).
inline constexpr std::array<const char*, 9> kOperadores2{"Contendo", "Iniciado", "Finalizado", "=", "<",
                                                         "<=",       ">",        ">=",         "<>"};

// ---- TF_PesquisaGlobal5Report ----

// Number of view columns: the selection column, nine data columns and the hidden situation column.
inline constexpr int kColunasVista = 11;
inline constexpr int kColunaAtivo = 10;

// Lines of the statement: the caller's SELECT as an inline view "T" and the two marker lines.
std::vector<std::string> MontaSqlReport(const std::string& sql);

// The situation condition that follows the ORDER BY marker and continues the WHERE clause.
std::string LinhaSituacao(const std::string& campo, bool ativos, bool inativos);

// How the statement's columns meet the grid and the search column list.
struct ColunasReport {
    std::array<std::string, kColunasVista> vista{}; // field bound to each view column ("" = none)
    std::array<bool, kColunasVista> visivel{};      // view columns shown (the selection column included)
    std::vector<std::string> lista;                 // search column list (no SEL, no situation column)
    int selecionado = -1;                           // preselected entry of the list, -1 for none
    int nomes = 0;                                  // names counted for the width rule (SEL counted)
    bool larguraAutomatica = true;                  // few columns: the view spreads them over its width
    int indiceSel = -1;                             // field index of SEL (multi-select), -1 when absent
    int indiceAtivo = -1;                           // field index of the situation column, -1 when absent
};
ColunasReport MapeiaColunas(const std::vector<std::string>& campos, bool multiplaSelecao,
                            const std::string& nomeCampoAtivo, int defaultField);

// The situation column named by the caller, or "ATIVO" when none is named, the statement mentions it and its
// result (`campos`, the column names) has such a column: a statement that only mentions the word, say in
// INATIVO, gets no situation filter, which would make every search fail.
std::string CampoAtivo(const std::string& nomeCampoAtivo, const std::string& sql,
                       const std::vector<std::string>& campos);

} // namespace pesquisa
