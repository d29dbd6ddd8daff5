#include "reports/ExpedicaoOpcoes.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace expedicao {

namespace {

// The text of a message in the language (1 Portuguese, 2 Spanish, 3 English).
std::string Texto(int idioma, const char* pt, const char* es, const char* en) {
    return idioma == 2 ? es : idioma == 3 ? en : pt;
}

std::string FormatoData(bool comHora, int idioma) {
    if (idioma == 3) return comHora ? "dd/mm/yyyy or dd/mm/yyyy hh:mm[:ss]" : "dd/mm/yyyy";
    return comHora ? Texto(idioma, "dd/mm/aaaa ou dd/mm/aaaa hh:mm[:ss]", "dd/mm/aaaa o dd/mm/aaaa hh:mm[:ss]", "")
                   : "dd/mm/aaaa";
}

// A name as compared: lower case, without accents, spaces, dots, hyphens and underscores.
std::string Normaliza(const std::string& nome) {
    static const std::pair<const char*, char> acentos[] = {
        {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'},
        {"õ", 'o'}, {"ú", 'u'}, {"ü", 'u'}, {"ç", 'c'}, {"Á", 'a'}, {"À", 'a'}, {"Â", 'a'}, {"Ã", 'a'}, {"É", 'e'},
        {"Ê", 'e'}, {"Í", 'i'}, {"Ó", 'o'}, {"Ô", 'o'}, {"Õ", 'o'}, {"Ú", 'u'}, {"Ç", 'c'}, {"ñ", 'n'}, {"Ñ", 'n'}};
    std::string r;
    for (size_t i = 0; i < nome.size();) {
        const char c = nome[i];
        if (c == ' ' || c == '.' || c == '-' || c == '_') {
            ++i;
            continue;
        }
        bool trocado = false;
        for (const auto& [de, para] : acentos)
            if (nome.compare(i, std::char_traits<char>::length(de), de) == 0) {
                r += para;
                i += std::char_traits<char>::length(de);
                trocado = true;
                break;
            }
        if (trocado) continue;
        r += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ++i;
    }
    return r;
}

} // namespace

rtl::TDateTime DataOpcao(const std::string& nome, const std::string& texto, bool comHora, int idioma,
                         rtl::TDateTime hoje) {
    static const std::regex data(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
    static const std::regex dataHora(R"((\d{1,2})/(\d{1,2})/(\d{4})(?: +(\d{1,2}):(\d{2})(?::(\d{2}))?)?)");
    const std::string t = rtl::Trim(texto);
    std::smatch m;
    rtl::TDateTime d, h = 0;
    auto n = [&m](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
    if (std::regex_match(t, m, comHora ? dataHora : data) && rtl::TryEncodeDate(n(3), n(2), n(1), d) &&
        (!comHora || rtl::TryEncodeTime(n(4), n(5), n(6), 0, h))) {
        // the form's fields take no year more than 100 years from today
        int y, mo, dd;
        rtl::DecodeDate(hoje, y, mo, dd);
        auto mesmoDia = [&](int ano) {
            rtl::TDateTime r = 0;
            rtl::TryEncodeDate(ano, mo, std::min(dd, rtl::DaysInMonth(ano, mo)), r);
            return r;
        };
        if ((y - 100 >= 1 && d < mesmoDia(y - 100)) || (y + 100 <= 9999 && d > mesmoDia(y + 100)))
            throw rtl::Exception(
                Texto(idioma, "Data inválida na opção ", "Fecha no válida en la opción ", "Invalid date in option ") +
                nome + ": " + texto +
                Texto(idioma, " (o ano está a mais de 100 anos da data de hoje)",
                      " (el año está a más de 100 años de la fecha de hoy)",
                      " (the year is more than 100 years from today)"));
        return d + h;
    }
    throw rtl::Exception(
        Texto(idioma, "Data inválida na opção ", "Fecha no válida en la opción ", "Invalid date in option ") + nome +
        ": " + texto + " (" + Texto(idioma, "use ", "use ", "use ") + FormatoData(comHora, idioma) + ")");
}

std::pair<rtl::TDateTime, rtl::TDateTime> PeriodoOpcao(const std::string& nome, const std::string& valor, bool comHora,
                                                       int idioma, rtl::TDateTime hoje) {
    const auto traco = valor.find('-');
    if (traco == std::string::npos || valor.find('-', traco + 1) != std::string::npos)
        throw rtl::Exception(Texto(idioma, "Período inválido na opção ", "Período no válido en la opción ",
                                   "Invalid period in option ") +
                             nome + ": " + valor + " (use " + FormatoData(comHora, idioma) + "-" +
                             FormatoData(comHora, idioma) + ")");
    return {DataOpcao(nome, valor.substr(0, traco), comHora, idioma, hoje),
            DataOpcao(nome, valor.substr(traco + 1), comHora, idioma, hoje)};
}

OpcaoLida LeOpcao(const std::string& op, int idioma, rtl::TDateTime hoje) {
    const auto eq = op.find('=');
    if (eq == std::string::npos)
        throw rtl::Exception(Texto(idioma, "Opção sem valor: ", "Opción sin valor: ", "Option without a value: ") + op);
    OpcaoLida o;
    o.nome = rtl::LowerCase(rtl::Trim(op.substr(0, eq)));
    o.valor = op.substr(eq + 1);
    const std::string nome = Normaliza(o.nome);
    const std::string v = rtl::LowerCase(rtl::Trim(o.valor));
    auto invalido = [&](const char* pt, const char* es, const char* en) {
        return rtl::Exception(
            Texto(idioma, "Valor inválido na opção ", "Valor no válido en la opción ", "Invalid value in option ") +
            o.nome + ": " + o.valor + " (" + Texto(idioma, pt, es, en) + ")");
    };
    if (nome == "tipo" || nome == "tipodeimpressao") {
        if (v != "analitico" && v != "sintetico")
            throw rtl::Exception(Texto(idioma, "Tipo inválido: ", "Tipo no válido: ", "Invalid type: ") + o.valor +
                                 Texto(idioma, " (use analitico ou sintetico)", " (use analitico o sintetico)",
                                       " (use analitico or sintetico)"));
        o.alvo = OpcaoLida::TipoImpressao;
        o.item = v == "sintetico" ? 1 : 0;
        return o;
    }
    if (nome == "quebra" || nome == "quebrapor") {
        if (v != "linha" && v != "pedido")
            throw rtl::Exception(
                Texto(idioma, "Quebra inválida: ", "Quiebre no válido: ", "Invalid break: ") + o.valor +
                Texto(idioma, " (use linha ou pedido)", " (use linha o pedido)", " (use linha or pedido)"));
        o.alvo = OpcaoLida::Quebra;
        o.item = v == "pedido" ? 1 : 0;
        return o;
    }
    auto numero = [&] {
        double n;
        if (!rtl::TryStrToFloat(rtl::Trim(o.valor), n) || !std::isfinite(n))
            throw rtl::Exception(Texto(idioma, "Número inválido: ", "Número no válido: ", "Invalid number: ") + op);
        return n;
    };
    if (nome == "empresa") {
        o.alvo = OpcaoLida::Empresa;
        o.numero = numero();
        return o;
    }
    const bool rastreabilidade = nome == "rastreabilidade" || nome == "imprimircodigoderastreabilidade";
    if (rastreabilidade || nome == "observacao" || nome == "imprimirobservacaonospedidos") {
        if (v != "0" && v != "1") throw invalido("use 0 ou 1", "use 0 o 1", "use 0 or 1");
        o.alvo = rastreabilidade ? OpcaoLida::Rastreabilidade : OpcaoLida::Observacao;
        o.item = v == "1" ? 1 : 0;
        return o;
    }
    // a filter row: its short name, or the caption of its check box
    const Opcao* achada = nullptr;
    for (const auto& x : kOpcoes) {
        const LinhaFiltro& l = Linha(x.filtro);
        if (nome == x.nome || nome == Normaliza(l.caption) || (x.filtro == Filtro::Regiao && nome == "equipe"))
            achada = &x;
    }
    if (!achada)
        throw rtl::Exception(Texto(idioma, "Opção desconhecida: ", "Opción desconocida: ", "Unknown option: ") +
                             o.nome);
    o.alvo = OpcaoLida::DoFiltro;
    o.filtro = achada->filtro;
    const LinhaFiltro& l = Linha(o.filtro);
    if (l.tipo == TipoValor::Numero) {
        o.numero = numero();
    } else if (l.tipo == TipoValor::Datas || l.tipo == TipoValor::DataHoras) {
        std::tie(o.inicio, o.fim) = PeriodoOpcao(o.nome, o.valor, l.tipo == TipoValor::DataHoras, idioma, hoje);
    }
    return o;
}

} // namespace expedicao
