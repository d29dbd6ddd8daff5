// The report's filters given as NAME=VALUE options (a run without a window): their names and how their values
// read. No widgets.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoFiltros.h"

#include <string>
#include <utility>

namespace expedicao {

struct Opcao {
    const char* nome;
    Filtro filtro;
};
inline constexpr Opcao kOpcoes[] = {{"regiao", Filtro::Regiao},         {"romaneio", Filtro::Romaneio},
                                    {"pedido", Filtro::Pedido},         {"agente", Filtro::Agente},
                                    {"cliente", Filtro::Cliente},       {"produto", Filtro::Produto},
                                    {"linhas", Filtro::Linhas},         {"caixa", Filtro::Caixa},
                                    {"producao", Filtro::Producao},     {"etiqueta", Filtro::Etiqueta},
                                    {"movimento", Filtro::Movimento},   {"faturamento", Filtro::Faturamento},
                                    {"unidade", Filtro::UnidadeFabril}, {"op", Filtro::Op}};

// A date of a range option: dd/mm/aaaa, and where the filter holds times also dd/mm/aaaa hh:mm[:ss] (a date
// alone is its midnight, as in the form's field). A year more than 100 years from today is refused, as the
// form's date fields refuse it. Messages in the language (1 Portuguese, 2 Spanish, 3 English).
rtl::TDateTime DataOpcao(const std::string& nome, const std::string& texto, bool comHora, int idioma = 1,
                         rtl::TDateTime hoje = rtl::Date());
// Both ends of a range option, "início-fim".
std::pair<rtl::TDateTime, rtl::TDateTime> PeriodoOpcao(const std::string& nome, const std::string& valor, bool comHora,
                                                       int idioma = 1, rtl::TDateTime hoje = rtl::Date());

// One option read: what it sets and the value it sets.
struct OpcaoLida {
    enum Alvo { TipoImpressao, Quebra, Empresa, Rastreabilidade, Observacao, DoFiltro };
    Alvo alvo = DoFiltro;
    Filtro filtro = Filtro::Romaneio; // DoFiltro: the filter row
    std::string nome;                 // the name as given, in lower case
    std::string valor;                // the value as given (text filters)
    double numero = 0;                // Empresa, number filters
    int item = 0;                     // TipoImpressao and Quebra: the item; the flags: 0 or 1
    rtl::TDateTime inicio = 0, fim = 0;
};
// Reads "NAME=VALUE". A name is a short name ("etiqueta") or the form's own caption, with or without accents,
// spaces and dots ("embalagem", "Ordem de Produção"). A name the report does not know, or a value its filter does
// not take, throws rtl::Exception with a message naming the option and the value.
OpcaoLida LeOpcao(const std::string& opcao, int idioma = 1, rtl::TDateTime hoje = rtl::Date());

} // namespace expedicao
