#pragma once
// Assembly of the shipping report's statements from the state of the report form. Pure: no database, no widgets.
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "reports/ExpedicaoFiltros.h"
#include "reports/ExpedicaoTemplates.h"

namespace expedicao {

enum class TipoParametro { Float, String, Date, DateTime };

struct Parametro {
    std::string nome;
    TipoParametro tipo;
    rtl::Variant valor;
};

// A statement as lines plus its named parameters (each name set once, whatever the number of occurrences).
struct Comando {
    std::vector<std::string> linhas;
    std::vector<Parametro> parametros;
    // Threads the database may sort the rows with beside the statement's own (db::TQuery::SortThreads).
    int threadsOrdenacao = 0;
    // Read in slices of the order number (db::TQuery::SetSlices): the orders' numbers in ascending order, and the
    // statement for the orders from :FATIA_INI to :FATIA_FIM; empty where the rows are not ordered by order first.
    std::string chavesFatia, textoFatia;

    void Linha(std::string l) { linhas.push_back(std::move(l)); }
    void Define(const std::string& nome, TipoParametro tipo, rtl::Variant valor);
    const Parametro* Busca(const std::string& nome) const;
    std::string Texto() const; // lines joined with '\n'
};

// The report form's state as the run reads it.
struct EstadoRelatorio {
    std::array<ValorFiltro, kNumFiltros> filtros{};
    int tipo = 0;                 // rgTipoImpressaoNovo: 0 analytic, 1 synthetic, -1 none
    int quebra = 0;               // rdgQuebra: 0 by line, 1 by order
    bool rastreabilidade = false; // cbCodRastreabilidade
    bool observacao = false;      // CheckBox1
    std::string filtroDigitacaoPedido = "R";
    double empresa = 0; // CODIGO_EMPRESA of the chosen company

    ValorFiltro& operator[](Filtro f) { return filtros[static_cast<std::size_t>(f)]; }
    const ValorFiltro& operator[](Filtro f) const { return filtros[static_cast<std::size_t>(f)]; }
    bool ModoRegiao() const { return filtroDigitacaoPedido == "R"; }
    bool Sintetico() const { return tipo == 1; }
};

// Result of the checks made before anything is assembled.
struct Verificacao {
    enum Resultado { Ok, Sair, Abortar };
    Resultado resultado = Ok;
    std::string mensagem;
    std::string foco; // component to focus
};

extern const char* const kMsgSemOpcao;
extern const char* const kMsgDataProducao;
extern const char* const kMsgDataMovimento;
extern const char* const kMsgDataFaturamento;
extern const char* const kMsgOrdemProducao;
extern const char* const kMsgLinhas;
extern const char* const kMsgNadaImprimir;
extern const char* const kTituloAnalitico;
extern const char* const kTituloSintetico;

Verificacao VerificaFiltros(const EstadoRelatorio& e);

// Template for a type, mode and traceability choice; nullopt when no type is selected.
std::optional<Template> EscolheTemplate(int tipo, bool modoRegiao, bool rastreabilidade);

// Codes of the product-line field: whole numbers separated by commas, blanks allowed. nullopt when malformed.
std::optional<std::vector<long long>> ParseLinhas(const std::string& texto);

// Settings of the layouts that depend on the run.
struct AjustesLayout {
    std::string captionValidade;     // ppLabel95 / ppLabel96
    std::string campoValidade;       // ppDBText19 / ppDBText20
    bool detalhesPedido = false;     // synthetic: ppRegion1 shown, band 2.5104 in, data fields set
    bool observacaoPedido = false;   // synthetic with order details: ppLabel141 / ppDBMemo2
    bool observacaoRomaneio = false; // synthetic, manifest without order: ppRegion2 shown, memo filled
    double romaneio = 0;             // manifest whose order observations fill the memo
};

struct Montagem {
    Template modelo;
    bool sintetico = false;
    Comando expedicao;                // Q_Expedicao
    Comando resumo;                   // Q_ResumoAbate
    std::vector<std::string> groupBy; // columns of the GROUP BY, in order
    std::vector<std::string> orderBy; // ORDER BY lines, in order
    AjustesLayout layout;
};

// The whole statement of a run. The state must have passed VerificaFiltros. In synthetic mode the box-number
// row never reaches the statement.
Montagem MontaExpedicao(const EstadoRelatorio& e);

// The summary of slaughter lots for the same filters, limited to the company and the user's regions or teams.
Comando MontaResumoAbate(const EstadoRelatorio& e);

// Observations of a manifest's orders.
Comando ComandoObservacaoRomaneio(double romaneio);
// Joins the rows (order number, observation) as the memo shows them.
std::string TextoObservacaoRomaneio(const std::vector<std::pair<std::string, std::string>>& linhas);

// A code as the lookup statements write it: a whole number.
std::string TextoNumero(double v);

} // namespace expedicao
