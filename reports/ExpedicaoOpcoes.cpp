#include "reports/ExpedicaoOpcoes.h"

#include "platform/rtl/SysUtils.h"

#include <regex>

namespace expedicao {

namespace {

std::string FormatoData(bool comHora) {
    return comHora ? "dd/mm/aaaa ou dd/mm/aaaa hh:mm[:ss]" : "dd/mm/aaaa";
}

} // namespace

rtl::TDateTime DataOpcao(const std::string& nome, const std::string& texto, bool comHora) {
    static const std::regex data(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
    static const std::regex dataHora(R"((\d{1,2})/(\d{1,2})/(\d{4})(?: +(\d{1,2}):(\d{2})(?::(\d{2}))?)?)");
    const std::string t = rtl::Trim(texto);
    std::smatch m;
    rtl::TDateTime d, h = 0;
    auto n = [&m](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
    if (std::regex_match(t, m, comHora ? dataHora : data) && rtl::TryEncodeDate(n(3), n(2), n(1), d) &&
        (!comHora || rtl::TryEncodeTime(n(4), n(5), n(6), 0, h)))
        return d + h;
    throw rtl::Exception("Data inválida na opção " + nome + ": " + texto + " (use " + FormatoData(comHora) + ")");
}

std::pair<rtl::TDateTime, rtl::TDateTime> PeriodoOpcao(const std::string& nome, const std::string& valor,
                                                       bool comHora) {
    const auto traco = valor.find('-');
    if (traco == std::string::npos || valor.find('-', traco + 1) != std::string::npos)
        throw rtl::Exception("Período inválido na opção " + nome + ": " + valor + " (use " + FormatoData(comHora) +
                             "-" + FormatoData(comHora) + ")");
    return {DataOpcao(nome, valor.substr(0, traco), comHora), DataOpcao(nome, valor.substr(traco + 1), comHora)};
}

} // namespace expedicao
