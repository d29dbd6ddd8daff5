#pragma once
// The filter rows of the shipping report form, in the order the form enables them (the order of the table);
// on screen the production order stands right under the box number (kOrdemNaTela).
// The form, the statement assembly and the report header all read this one table.
#include <array>
#include <cstddef>
#include <string>

#include "platform/rtl/DateUtils.h"

namespace expedicao {

enum class Filtro {
    Regiao,
    Romaneio,
    Pedido,
    Agente,
    Cliente,
    Produto,
    Linhas,
    Caixa,
    Producao,
    Etiqueta,
    Movimento,
    Faturamento,
    UnidadeFabril,
    Op,
};
constexpr std::size_t kNumFiltros = 14;

enum class TipoValor {
    Numero,    // numeric edit with a code; cleared to 0 with its label blanked
    Texto,     // plain text field; cleared to ""
    Datas,     // two date edits; kept when the row is unticked
    DataHoras, // two date-and-time edits; kept when the row is unticked
};

struct LinhaFiltro {
    Filtro id;
    const char* checkBox; // component name of the row's check box
    const char* caption;  // check box caption (the region row's depends on the mode)
    TipoValor tipo;
    const char* valor1;  // value control (the start date of a range)
    const char* valor2;  // end date of a range, else nullptr
    const char* botao;   // lookup button, else nullptr
    const char* hint;    // hint of the button, else nullptr
    const char* label;   // description label, else nullptr
    bool contaNaSelecao; // counts as a chosen filter in the run's first check
};

inline constexpr std::array<LinhaFiltro, kNumFiltros> kLinhasFiltro{{
    {Filtro::Regiao, "cbRegiao", "Região", TipoValor::Numero, "nEdit6", nullptr, "B_Regiao", nullptr, "Label10", false},
    {Filtro::Romaneio, "cbRomaneio", "Romaneio", TipoValor::Numero, "nEdit1", nullptr, "B_Romaneio",
     "Pesquisa Romaneios", "Label1", true},
    {Filtro::Pedido, "cbPedido", "Pedido", TipoValor::Numero, "nEdit2", nullptr, "B_Pedido", "Pesquisa Pedidos",
     "Label2", true},
    {Filtro::Agente, "cbAgente", "Agente", TipoValor::Numero, "nEdit5", nullptr, "B_Agente", "Pesquisa Pedidos",
     "Label8", true},
    {Filtro::Cliente, "cbCliente", "Cliente", TipoValor::Numero, "nEdit4", nullptr, "B_Cliente", "Pesquisa Clientes",
     "Label6", true},
    {Filtro::Produto, "cbProduto", "Produto", TipoValor::Numero, "nEdit3", nullptr, "B_Produto", "Pesquisa Produtos",
     "Label3", true},
    {Filtro::Linhas, "cbLinhas", "Linhas", TipoValor::Texto, "sEdit1", nullptr, "B_Linhas", nullptr, nullptr, true},
    {Filtro::Caixa, "cbCaixa", "No. Caixa", TipoValor::Texto, "sEdit4", nullptr, nullptr, nullptr, nullptr, true},
    {Filtro::Producao, "cbProducao", "Produção", TipoValor::Datas, "AdrockDateTimeEdit1", "AdrockDateTimeEdit2",
     nullptr, nullptr, nullptr, true},
    {Filtro::Etiqueta, "CbEtiqueta", "Embalagem", TipoValor::Datas, "cxDateEtiquetaInicial", "cxDateEtiquetaFinal",
     nullptr, nullptr, nullptr, true},
    {Filtro::Movimento, "cbMovimento", "Movimento", TipoValor::DataHoras, "AdrockDateTimeEdit3", "AdrockDateTimeEdit4",
     nullptr, nullptr, nullptr, true},
    {Filtro::Faturamento, "cbFaturamento", "Faturamento", TipoValor::Datas, "AdrockDateTimeEdit5",
     "AdrockDateTimeEdit6", nullptr, nullptr, nullptr, true},
    {Filtro::UnidadeFabril, "cbUnidadeFabril", "Unid. Fabril", TipoValor::Texto, "sEdit2", nullptr, nullptr, nullptr,
     nullptr, true},
    {Filtro::Op, "cbOp", "Ordem de Produção", TipoValor::Numero, "nEdit7", nullptr, "b_Op", "Pesquisa Produtos",
     "Label12", true},
}};

inline const LinhaFiltro& Linha(Filtro f) {
    return kLinhasFiltro[static_cast<std::size_t>(f)];
}

// The rows top to bottom as they stand on the form; the tab order follows it.
inline constexpr std::array<Filtro, kNumFiltros> kOrdemNaTela{{
    Filtro::Regiao,
    Filtro::Romaneio,
    Filtro::Pedido,
    Filtro::Agente,
    Filtro::Cliente,
    Filtro::Produto,
    Filtro::Linhas,
    Filtro::Caixa,
    Filtro::Op,
    Filtro::Producao,
    Filtro::Etiqueta,
    Filtro::Movimento,
    Filtro::Faturamento,
    Filtro::UnidadeFabril,
}};

// What the form holds in one row.
struct ValorFiltro {
    bool marcado = false;
    double numero = 0; // numeric edit's value
    std::string texto; // text field
    rtl::TDateTime inicio = 0;
    rtl::TDateTime fim = 0;
};

} // namespace expedicao
