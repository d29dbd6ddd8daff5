#pragma once
// What the report benchmarks share of the demo plant: its file of a size, made once in the working folder, and the
// report's statement of every box invoiced in a range as the driver translates it for a back end.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hostdb/HostDb.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "reports/ExpedicaoSQL.h"

namespace bench_common {

// The demo plant of `boxes` shipped boxes ("bench_reports_host_N.db" in the working folder), made the first time.
inline std::string PlantaDemo(long boxes) {
    const std::string path = "bench_reports_host_" + std::to_string(boxes) + ".db";
    if (!std::filesystem::exists(path)) {
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        hostdb::CreateDemoDatabase(path, opt);
    }
    return path;
}

// The report's statement (tipo 0 analytic, 1 synthetic) of the demo company's boxes invoiced from `inicio` to `fim`
// ("YYYY-MM-DD HH:MM:SS"), and the driver's translation of it for `alvo` (its parameters typed as the form binds them).
struct ExpedicaoTraduzida {
    expedicao::Comando comando;
    db::Translation traducao;
};

inline ExpedicaoTraduzida TraduzExpedicao(int tipo, const char* inicio, const char* fim, db::SqlTarget alvo) {
    expedicao::EstadoRelatorio e;
    e.tipo = tipo;
    e.empresa = hostdb::kEmpresaRegiao;
    e.filtroDigitacaoPedido = "R";
    auto& f = e[expedicao::Filtro::Faturamento];
    rtl::TryIsoToDateTime(inicio, f.inicio);
    rtl::TryIsoToDateTime(fim, f.fim);
    f.marcado = true;
    expedicao::Comando c = expedicao::MontaExpedicao(e).expedicao;
    std::vector<std::pair<std::string, db::TFieldType>> tipos;
    // every parameter typed as the form binds it, so the text is the one the driver sends
    for (const auto& p : c.parametros) {
        const db::TFieldType tipo = p.tipo == expedicao::TipoParametro::Float    ? db::ftFloat
                                    : p.tipo == expedicao::TipoParametro::String ? db::ftString
                                                                                 : db::ftDateTime;
        tipos.emplace_back(rtl::UpperCase(p.nome), tipo);
    }
    db::Translation t = db::TranslateOracle(c.Texto(), tipos, alvo);
    return {std::move(c), std::move(t)};
}

} // namespace bench_common
