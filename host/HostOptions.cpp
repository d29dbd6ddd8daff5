#include "host/HostOptions.h"

#include <cstdlib>
#include <cstring>

namespace host {

std::string DefaultDatabasePath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    return base + "/torva/torva.db";
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    o.database = DefaultDatabasePath();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto valor = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--modal") {
            o.modal = true;
        } else if (a == "--non-modal") {
            o.modal = false;
        } else if (a == "--db") {
            if (!valor(o.database)) return false;
            if (o.database.empty()) {
                error = "--db needs a file name";
                return false;
            }
            o.databaseGiven = true;
        } else if (a == "--create-demo") {
            o.createDemo = true;
        } else if (a == "--user") {
            if (!valor(o.user)) return false;
            if (o.user.empty()) {
                error = "--user needs a user name";
                return false;
            }
        } else if (a == "--language") {
            if (!valor(v)) return false;
            if (v != "1" && v != "2" && v != "3") {
                error = "--language takes 1 (Portuguese), 2 (Spanish) or 3 (English), not '" + v + "'";
                return false;
            }
            o.language = v;
        } else if (a == "--company") {
            if (!valor(v)) return false;
            // at most 15 digits: the session keeps the code as a number it holds exactly
            const bool digitos = !v.empty() && v.size() <= 15 && v.find_first_not_of("0123456789") == std::string::npos;
            const long long n = digitos ? std::stoll(v) : 0;
            if (n <= 0) {
                error = "--company takes a company code (a positive whole number), not '" + v + "'";
                return false;
            }
            o.company = static_cast<double>(n);
        } else if (a == "--param") {
            if (!valor(v)) return false;
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--param takes NAME=VALUE, not '" + v + "'";
                return false;
            }
            o.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--close-after") {
            if (!valor(v)) return false;
            char* end = nullptr;
            const double secs = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(secs > 0) || secs > 86400) {
                error = "--close-after takes a number of seconds, not '" + v + "'";
                return false;
            }
            o.closeAfterMs = static_cast<int>(secs * 1000);
        } else if (a == "--pdf") {
            if (!valor(o.pdf)) return false;
            if (o.pdf.empty()) {
                error = "--pdf needs a file name";
                return false;
            }
        } else if (a == "--report") {
            if (!valor(v)) return false;
            if (v.find('=') == std::string::npos || v.find(';') != std::string::npos) {
                error = "--report takes NAME=VALUE (without ';'), not '" + v + "'";
                return false;
            }
            o.report.push_back(v);
        } else if (a == "--library") {
            if (!valor(o.library)) return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> SessionRows(const Options& o) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("LANGUAGE", o.language);
    rows.emplace_back("DEFAULT COMPANY", std::to_string(static_cast<long>(o.company)));
    for (const auto& p : o.params)
        rows.push_back(p);
    if (!o.pdf.empty()) {
        std::string opcoes;
        for (const auto& r : o.report)
            opcoes += (opcoes.empty() ? "" : ";") + r;
        rows.emplace_back("PDF FILE", o.pdf);
        rows.emplace_back("PDF OPTIONS", opcoes);
    }
    return rows;
}

std::string HelpText() {
    return R"(Usage: torva-host [options]
       torva-host boleto --banco CODE [options]

torva-host plays the ERP for the shipping plug-in (libexpedicao.so). It opens the ERP database,
creating it with demo data on first use, loads the plug-in, hands it the database connection and
opens the shipping report form "Relatório de Expedição" in a window. Tick the filters, then
"Visualiza" shows the report on screen and "Imprime" prints it; closing the form ends the program.
Without a display, or with --pdf, the report goes to a PDF file and no window opens.

Examples:
  torva-host                          the report form in a window
  torva-host --language 3             the same in English (2: Spanish)
  torva-host --pdf report.pdf --report producao=01/06/2026-31/12/2026
                                      the analytic report of the boxes produced in that period,
                                      written to report.pdf without a window
  torva-host boleto --banco 341 --agencia 1234 --conta 56789 --carteira 109 \
      --nosso-numero 12345678 --vencimento 10/01/2027 --valor 1.234,56
                                      fills a bank slip and prints its fields, the nosso número
                                      with its digit, the bar code and the digitable line

Options:
  --db PATH          the ERP database file (default: $XDG_DATA_HOME/torva/torva.db, or
                     ~/.local/share/torva/torva.db). At the default place a missing file is created
                     with demo data; a file named here must exist.
  --create-demo      create a missing database file with demo data (also where --db points).
  --user NAME        the ERP user of the session (default: TORVA, who may see every company).
                     Demo users: TORVA, VENDAS_SUL (regions 1 and 2), EQUIPE_A (team 1),
                     CONSULTA (no employee row: sees no order).
  --company N        the session's current company (default: 1, which works by sales regions;
                     2 works by sales teams). A company that does not exist, or that the user may
                     not work with, is an error.
  --language 1|2|3   the plug-in's language: 1 Portuguese (default), 2 Spanish, 3 English.
  --param NAME=VALUE a further session parameter handed to the plug-in (repeatable).
  --modal            open the report form modally: torva-host waits until it is closed (default).
  --non-modal        open the report form without blocking, as the ERP does from its menu; the
                     host runs its own event loop until every window is closed.
  --close-after S    close the plug-in's windows after S seconds (demos and smoke tests).
  --pdf FILE         write the shipping report to FILE instead of opening its window (needs no
                     display). Without a display this is what happens, to ./expedicao.pdf unless
                     a file is named, with every box produced since 01/01/2000.
  --report NAME=VALUE  a filter of the PDF run (repeatable), for example:
                     tipo=analitico|sintetico  quebra=linha|pedido  empresa=N
                     rastreabilidade=1  observacao=1  romaneio=N  pedido=N  cliente=N
                     produto=N  agente=N  regiao=N  op=N  linhas=1,2  caixa=TEXT  unidade=TEXT
                     producao=DD/MM/YYYY-DD/MM/YYYY (also etiqueta and faturamento)
                     movimento=DD/MM/YYYY HH:MM[:SS]-DD/MM/YYYY HH:MM[:SS] (a date alone is 00:00)
  --library PATH     the plug-in to load (default: libexpedicao.so beside this program).
  -h, --help         show this text.

'torva-host boleto --help' lists the options of the slip command (torva-boleto is the same
command on its own).

Opening the window needs a display (DISPLAY or WAYLAND_DISPLAY); QT_QPA_PLATFORM=offscreen
runs without one. Errors raised by the plug-in are shown with their message and the exit
status is 1 (2 for a bad command line).
)";
}

} // namespace host
