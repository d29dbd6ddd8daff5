/*
 * Parses one "name=value" option into an OpcaoLida and throws rtl::Exception, worded in the
 * caller's language, when the name or value cannot be used. LeOpcao splits the text, compares a
 * normalized name with the fixed settings first and the filter rows after, then converts the value
 * as its target requires. Periods go through PeriodoOpcao, which cuts them in two and hands each
 * half to DataOpcao, where LeDataHora checks the form and the rtl functions check the calendar.
 * Today's date is passed in, so results do not depend on the clock.
 */
#include "reports/ExpedicaoOpcoes.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace expedicao {

namespace {

// The text of a message in the language (1 Portuguese, 2 Spanish, 3 English).
std::string Texto(int idioma, const char* pt, const char* es, const char* en) {
    // Any number other than 2 or 3 falls back to Portuguese.
    return idioma == 2 ? es : idioma == 3 ? en : pt;
}

// English is answered first, which is why the Texto call below can pass an empty English text.
std::string FormatoData(bool comHora, int idioma) {
    if (idioma == 3) return comHora ? "dd/mm/yyyy or dd/mm/yyyy hh:mm[:ss]" : "dd/mm/yyyy";
    return comHora ? Texto(idioma, "dd/mm/aaaa ou dd/mm/aaaa hh:mm[:ss]", "dd/mm/aaaa o dd/mm/aaaa hh:mm[:ss]", "")
                   : "dd/mm/aaaa";
}

// A name as compared: lower case, without accents, spaces, dots, hyphens and underscores.
std::string Normaliza(const std::string& nome) {
    // Accented letters take several bytes in UTF-8, so they are matched as strings and each is
    // replaced by one plain letter. Accented capitals need their own entries because the
    // lower-casing further down handles A to Z alone. For example, "Código de Rastreabilidade"
    // becomes "codigoderastreabilidade".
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

// Reads "d/m/yyyy" (day and month of one or two digits, the year of four) and, where a time is allowed, after one or
// more spaces "h:mm" or "h:mm:ss" (the hour of one or two digits); false for anything else.
bool LeDataHora(std::string_view t, bool comHora, int (&campos)[6]) {
    std::size_t i = 0;
    // Takes at most maximo digits and leaves the rest unread. In "1/2/20245" the year takes 2024
    // and the 5 stays behind, which makes a later check fail.
    auto numero = [&](std::size_t minimo, std::size_t maximo, int& valor) {
        std::size_t n = 0;
        valor = 0;
        for (; n < maximo && i < t.size() && t[i] >= '0' && t[i] <= '9'; ++n, ++i)
            valor = valor * 10 + (t[i] - '0');
        return n >= minimo;
    };
    // Moves forward only on a match, so it can also be used to test for an optional character.
    auto sinal = [&](char c) {
        if (i >= t.size() || t[i] != c) return false;
        ++i;
        return true;
    };
    // Parts that are not given stay 0, so a date alone means midnight.
    for (int& c : campos)
        c = 0;
    if (!numero(1, 2, campos[0]) || !sinal('/') || !numero(1, 2, campos[1]) || !sinal('/') || !numero(4, 4, campos[2]))
        return false;
    // A date without a time is accepted even where a time is allowed.
    if (i == t.size()) return true;
    if (!comHora || !sinal(' ')) return false;
    while (sinal(' ')) {
    }
    if (!numero(1, 2, campos[3]) || !sinal(':') || !numero(2, 2, campos[4])) return false;
    // Seconds may be left out, but a second colon commits to two digits: "8:05" passes and
    // "8:05:7" does not.
    if (sinal(':') && !numero(2, 2, campos[5])) return false;
    return i == t.size();
}

} // namespace

// Converts one date, ignoring spaces around it. Malformed text and impossible dates such as
// 31/02/2024 share the final error, while a real date too far from today gets its own message.
rtl::TDateTime DataOpcao(const std::string& nome, const std::string& texto, bool comHora, int idioma,
                         rtl::TDateTime hoje) {
    const std::string t = rtl::Trim(texto);
    int c[6]; // day, month, year, hour, minute, second
    rtl::TDateTime d, h = 0;
    if (LeDataHora(t, comHora, c) && rtl::TryEncodeDate(c[2], c[1], c[0], d) &&
        (!comHora || rtl::TryEncodeTime(c[3], c[4], c[5], 0, h))) {
        // the form's fields take no year more than 100 years from today
        int y, mo, dd;
        rtl::DecodeDate(hoje, y, mo, dd);
        // The day is cut to the length of the target month, so that 29/02/2000 gives 28/02/2100 as
        // its upper limit instead of a date that does not exist.
        auto mesmoDia = [&](int ano) {
            rtl::TDateTime r = 0;
            rtl::TryEncodeDate(ano, mo, std::min(dd, rtl::DaysInMonth(ano, mo)), r);
            return r;
        };
        // The limits themselves are accepted: with today at 10/05/2025, 10/05/2125 passes and
        // 11/05/2125 is refused. d still has no time here, so the hour cannot push the last day
        // over. A limit outside years 1 to 9999 cannot be encoded and is not tested.
        if ((y - 100 >= 1 && d < mesmoDia(y - 100)) || (y + 100 <= 9999 && d > mesmoDia(y + 100)))
            throw rtl::Exception(
                Texto(idioma, "Data inválida na opção ", "Fecha no válida en la opción ", "Invalid date in option ") +
                nome + ": " + texto +
                Texto(idioma, " (o ano está a mais de 100 anos da data de hoje)",
                      " (el año está a más de 100 años de la fecha de hoy)",
                      " (the year is more than 100 years from today)"));
        // A TDateTime counts days, with the time as a fraction: 12:00 adds 0.5.
        return d + h;
    }
    throw rtl::Exception(
        Texto(idioma, "Data inválida na opção ", "Fecha no válida en la opción ", "Invalid date in option ") + nome +
        ": " + texto + " (" + Texto(idioma, "use ", "use ", "use ") + FormatoData(comHora, idioma) + ")");
}

std::pair<rtl::TDateTime, rtl::TDateTime> PeriodoOpcao(const std::string& nome, const std::string& valor, bool comHora,
                                                       int idioma, rtl::TDateTime hoje) {
    // Exactly one hyphen is required. Dates are written with slashes, so the hyphen can only be
    // the separator; "2024-05-01" has two and is refused here.
    const auto traco = valor.find('-');
    if (traco == std::string::npos || valor.find('-', traco + 1) != std::string::npos)
        throw rtl::Exception(Texto(idioma, "Período inválido na opção ", "Período no válido en la opción ",
                                   "Invalid period in option ") +
                             nome + ": " + valor + " (use " + FormatoData(comHora, idioma) + "-" +
                             FormatoData(comHora, idioma) + ")");
    // Braces evaluate left to right, so when both halves are bad the error names the start date.
    return {DataOpcao(nome, valor.substr(0, traco), comHora, idioma, hoje),
            DataOpcao(nome, valor.substr(traco + 1), comHora, idioma, hoje)};
}

// Fills only the fields that belong to the target: item for choices and switches, numero for
// numbers, inicio and fim for periods. Callers must look at alvo, and at filtro for a filter row,
// before reading them.
OpcaoLida LeOpcao(const std::string& op, int idioma, rtl::TDateTime hoje) {
    // The first equals sign splits the text, so a value may contain others.
    const auto eq = op.find('=');
    if (eq == std::string::npos)
        throw rtl::Exception(Texto(idioma, "Opção sem valor: ", "Opción sin valor: ", "Option without a value: ") + op);
    OpcaoLida o;
    o.nome = rtl::LowerCase(rtl::Trim(op.substr(0, eq)));
    // The value is kept as typed for the messages and for filters that take text; the trimmed
    // lower-case copy in v serves the comparisons.
    o.valor = op.substr(eq + 1);
    const std::string nome = Normaliza(o.nome);
    const std::string v = rtl::LowerCase(rtl::Trim(o.valor));
    // Builds the exception without throwing it, leaving the throw visible at the point of use.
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
    // The finite test turns away infinities and NaN, should the conversion yield one.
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
    // Both switches accept the same 0 or 1, so they share the check and differ in alvo.
    const bool rastreabilidade = nome == "rastreabilidade" || nome == "imprimircodigoderastreabilidade";
    if (rastreabilidade || nome == "observacao" || nome == "imprimirobservacaonospedidos") {
        if (v != "0" && v != "1") throw invalido("use 0 ou 1", "use 0 o 1", "use 0 or 1");
        o.alvo = rastreabilidade ? OpcaoLida::Rastreabilidade : OpcaoLida::Observacao;
        o.item = v == "1" ? 1 : 0;
        return o;
    }
    // a filter row: its short name, or the caption of its check box
    const Opcao* achada = nullptr;
    // Fixed names were handled above and take precedence over an equal caption. The loop does not
    // stop at a match, so if two rows fitted the name, the later one would win.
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
    // Rows of other types get no conversion: their text stays in valor, untrimmed.
    if (l.tipo == TipoValor::Numero) {
        o.numero = numero();
    } else if (l.tipo == TipoValor::Datas || l.tipo == TipoValor::DataHoras) {
        std::tie(o.inicio, o.fim) = PeriodoOpcao(o.nome, o.valor, l.tipo == TipoValor::DataHoras, idioma, hoje);
    }
    return o;
}

} // namespace expedicao
