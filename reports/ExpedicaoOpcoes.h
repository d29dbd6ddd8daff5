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
// alone is its midnight, as in the form's field).
rtl::TDateTime DataOpcao(const std::string& nome, const std::string& texto, bool comHora);
// Both ends of a range option, "início-fim".
std::pair<rtl::TDateTime, rtl::TDateTime> PeriodoOpcao(const std::string& nome, const std::string& valor, bool comHora);

} // namespace expedicao
