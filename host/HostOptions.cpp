/*
 * Turns the command line into an Options record, and that record into the name and value rows of
 * the plug-in session. ParseOptions asks LanguageOf for the message language, sets the default
 * database path, then walks the arguments once and stops at the first one it refuses. SessionRows
 * and DatabaseName read the filled record afterwards. HidePasswords overwrites the argument memory
 * itself, so it belongs after ParseOptions, which needs the database address unmasked. Say and
 * HelpText choose the language by the same number and fall back to Portuguese.
 */
#include "host/HostOptions.h"

#include "hostdb/HostDb.h"
#include "platform/db/engine/Backend.h"
#include "platform/rtl/CNumbers.h"
#include "platform/rtl/SysUtils.h"
#include "reports/ExpedicaoOpcoes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

// Builds the path from the environment alone; it neither checks that the file exists nor creates
// the directories. With HOME=/home/u and no XDG_DATA_HOME the result is
// /home/u/.local/share/torva/torva.db.
std::string DefaultDatabasePath() {
    std::string base;
    // A variable that is set but empty counts as unset, otherwise the path would start at the root
    // as /torva/torva.db. With neither variable usable, the path is relative to the current
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    return base + "/torva/torva.db";
}

// Reads the language ahead of the real parsing, so that an error in an argument standing before
// --language is still reported in the language asked for. It reports nothing itself: ParseOptions
// refuses bad values later.
int LanguageOf(int argc, char** argv) {
    int language = 1;
    // Stopping one short of the end guarantees that argv[i + 1] exists; a trailing --language
    // without a value is passed over here.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--language") == 0) {
            // The increment also steps over the value, so it is not examined as an option in its
            // turn.
            const std::string v = argv[++i];
            // A valid value replaces the one before it and an invalid one changes nothing.
            // "--language 2 --language x" gives 2, so the refusal of x is written in Spanish. The
            // digit becomes a number by subtraction: '3' - '0' is 3.
            if (v == "1" || v == "2" || v == "3") language = v[0] - '0';
        }
    return language;
}

// Picks Spanish for 2, English for 3 and Portuguese for any other number. It returns a std::string
// rather than a pointer, so callers can join the pieces of a message with +.
std::string Say(int language, const char* pt, const char* es, const char* en) {
    return language == 2 ? es : language == 3 ? en : pt;
}

// Returns false at the first refused argument, with the reason in error; o then keeps whatever was
// read before it, so a caller should not use it. On success error is left untouched. When an
// option with a single value is repeated the last one wins, while --param and --report add up.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    // Set before the loop so that --db can overwrite it; databaseGiven stays as it was unless --db
    // appears.
    o.database = DefaultDatabasePath();
    const int l = LanguageOf(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option as its value. It captures i by reference, so taking
        // the value also moves the loop past it. When it returns false the error text is already
        // set, and callers just return.
        auto valor = [&](std::string& out) {
            // The option came last. "--db" at the end gives "option --db needs a value" in
            // English.
            if (i + 1 >= argc) {
                error = Say(l, "a opção ", "la opción ", "option ") + a +
                        Say(l, " precisa de um valor", " necesita un valor", " needs a value");
                return false;
            }
            // The next argument is taken whatever it looks like: "--pdf --modal" names a file
            // called --modal and does not set the modal flag.
            out = argv[++i];
            return true;
        };
        std::string v;
        // Help does not end the parsing, so a bad argument after it still makes the whole call
        // fail.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--modal") {
            // This and --non-modal write the same flag, so the later of the two on the command
            // line decides.
            o.modal = true;
        } else if (a == "--non-modal") {
            o.modal = false;
        } else if (a == "--db") {
            if (!valor(o.database)) return false;
            // An argument can be present and still empty, as in --db "", which the missing-value
            // test in valor lets through.
            if (o.database.empty()) {
                error = Say(l, "--db precisa do nome de um arquivo", "--db necesita el nombre de un archivo",
                            "--db needs a file name");
                return false;
            }
            // Records that the user named the database, because the default path alone cannot show
            // this: someone may type that very path.
            o.databaseGiven = true;
            // Worked out again at each --db, so the flag matches the last address given.
            // DatabaseName depends on the two staying in step.
            o.server = hostdb::IsServerAddress(o.database);
        } else if (a == "--create-demo") {
            o.createDemo = true;
        } else if (a == "--user") {
            if (!valor(o.user)) return false;
            if (o.user.empty()) {
                error = Say(l, "--user precisa do nome de um usuário", "--user necesita un nombre de usuario",
                            "--user needs a user name");
                return false;
            }
        } else if (a == "--language") {
            if (!valor(v)) return false;
            // Accepts exactly one of three one-character texts, so "03" or " 3" is refused.
            if (v != "1" && v != "2" && v != "3") {
                error = Say(l, "--language aceita 1 (português), 2 (espanhol) ou 3 (inglês), não '",
                            "--language acepta 1 (portugués), 2 (español) o 3 (inglés), no '",
                            "--language takes 1 (Portuguese), 2 (Spanish) or 3 (English), not '") +
                        v + "'";
                return false;
            }
            // Kept as text, since SessionRows passes it on as a text row; the numeric form is
            // needed just for messages and comes from LanguageOf.
            o.language = v;
        } else if (a == "--company") {
            if (!valor(v)) return false;
            // at most 15 digits: the session keeps the code as a number it holds exactly
            const bool digitos = !v.empty() && v.size() <= 15 && v.find_first_not_of("0123456789") == std::string::npos;
            // The conversion runs only on 1 to 15 plain digits, so std::stoll can neither throw
            // nor overflow here. Signs, spaces and decimal points fail the digit test and end up
            // as 0.
            const long long n = digitos ? std::stoll(v) : 0;
            // One test covers both malformed text and a zero code: "abc", "-5" and "000" all give
            // 0 and are refused, while "007" gives 7.
            if (n <= 0) {
                error = Say(l, "--company aceita o código de uma empresa (um número inteiro positivo), não '",
                            "--company acepta el código de una empresa (un número entero positivo), no '",
                            "--company takes a company code (a positive whole number), not '") +
                        v + "'";
                return false;
            }
            // The largest accepted code, 999999999999999, is below 2^53, up to which a double
            // holds whole numbers exactly.
            o.company = static_cast<double>(n);
        } else if (a == "--param") {
            if (!valor(v)) return false;
            // The split is at the first '=', so the value may contain more of them: "A=b=c" gives
            // the name A and the value b=c.
            const auto eq = v.find('=');
            // The name may not be empty but the value may: "=x" is refused and "A=" passes with an
            // empty text.
            if (eq == std::string::npos || eq == 0) {
                error = Say(l, "--param aceita NOME=VALOR, não '", "--param acepta NOMBRE=VALOR, no '",
                            "--param takes NAME=VALUE, not '") +
                        v + "'";
                return false;
            }
            // the rows the host writes itself come from their own options
            const std::string nome = rtl::UpperCase(rtl::Trim(v.substr(0, eq)));
            // These are the row names that SessionRows writes. Letting --param set one would put
            // two rows with the same name in the list, so a row added there under a new name needs
            // an entry here with its option.
            for (const auto& [linha, opcao] : {std::pair<const char*, const char*>{"LANGUAGE", "--language"},
                                               {"DEFAULT COMPANY", "--company"},
                                               {"PDF FILE", "--pdf"},
                                               {"PDF OPTIONS", "--report"}})
                if (nome == linha) {
                    // The message names both the reserved row and the option that sets it, so the
                    // user knows what to type instead.
                    error = Say(l, "--param não define ", "--param no define ", "--param does not set ") + linha +
                            Say(l, ": o torva-host o define (use ", ": torva-host lo define (use ",
                                ": torva-host sets it (use ") +
                            opcao + ")";
                    return false;
                }
            // Stores the name as typed; the trimmed upper-case form above serves just the
            // comparison with the reserved names.
            o.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--close-after") {
            if (!valor(v)) return false;
            char* end = nullptr;
            // end receives the place where the number stops, which is how text left over after it,
            // as in "5s", is noticed below.
            const double secs = rtl::CStrToFloat(v.c_str(), &end);
            // Written as !(secs > 0) instead of secs <= 0 so that a NaN is refused too, since
            // every ordered comparison with NaN is false. The upper limit of 86400 seconds is one
            // day.
            if (v.empty() || *end != '\0' || !(secs > 0) || secs > 86400) {
                error = Say(l, "--close-after aceita um número de segundos, não '",
                            "--close-after acepta un número de segundos, no '",
                            "--close-after takes a number of seconds, not '") +
                        v + "'";
                return false;
            }
            // 2.5 becomes 2500, and any fraction of a millisecond is cut off. At the one-day limit
            // the result is 86,400,000, well inside a 32-bit int.
            o.closeAfterMs = static_cast<int>(secs * 1000);
        } else if (a == "--pdf") {
            if (!valor(o.pdf)) return false;
            if (o.pdf.empty()) {
                error = Say(l, "--pdf precisa do nome de um arquivo", "--pdf necesita el nombre de un archivo",
                            "--pdf needs a file name");
                return false;
            }
        } else if (a == "--report") {
            if (!valor(v)) return false;
            // A ';' is refused because SessionRows joins the filters with it; inside a value it
            // would look like the start of another filter.
            if (v.find('=') == std::string::npos || v.find(';') != std::string::npos) {
                error = Say(l, "--report aceita NOME=VALOR (sem ';'), não '",
                            "--report acepta NOMBRE=VALOR (sin ';'), no '",
                            "--report takes NAME=VALUE (without ';'), not '") +
                        v + "'";
                return false;
            }
            // a filter the report would refuse is a bad command line, found before anything runs
            try {
                // Parses the filter for its checks alone: the result is dropped and the text
                // itself is kept. Passing l makes the parser's own messages come out in the chosen
                // language.
                const expedicao::OpcaoLida lida = expedicao::LeOpcao(v, l);
                // a period that ends before it starts selects nothing: the report would refuse it after loading
                if (lida.fim < lida.inicio) {
                    // Reached when the end is earlier than the start, as in
                    // producao=31/12/2026-01/06/2026. Equal ends pass, so a period may begin and
                    // end at the same moment.
                    error = "--report: " +
                            Say(l, "período invertido na opção ", "período invertido en la opción ",
                                "reversed period in option ") +
                            lida.nome + ": " + lida.valor +
                            Say(l, " (o início vem depois do fim)", " (el inicio es posterior al fin)",
                                " (the start comes after the end)");
                    return false;
                }
            } catch (const rtl::Exception& e) {
                // Turns the parser's exception into the ordinary error result, so callers of
                // ParseOptions handle a refused filter like any other bad argument. The prefix
                // tells which option the message is about.
                error = "--report: " + e.Message();
                return false;
            }
            // Filters keep their command-line order, and a repeated name is stored again rather
            // than replacing the earlier entry.
            o.report.push_back(v);
        } else if (a == "--library") {
            if (!valor(o.library)) return false;
        } else {
            // Bare words land here as well as misspelt options, because no argument is accepted
            // without an option before it.
            error = Say(l, "opção desconhecida '", "opción desconocida '", "unknown option '") + a + "'";
            return false;
        }
    }
    // Combinations are not checked. --report without --pdf is accepted, and SessionRows then
    // leaves the filters out for as long as o.pdf is empty.
    return true;
}

// Lists the session parameters in a fixed order: language, company, the --param rows as typed,
// then the PDF rows if there is a file. Expects a record that ParseOptions has accepted, since
// nothing is checked again here.
std::vector<std::pair<std::string, std::string>> SessionRows(const Options& o) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("LANGUAGE", o.language);
    // The cast gives the code as a whole number: company 2 becomes "2", where std::to_string on
    // the double itself would give "2.000000".
    rows.emplace_back("DEFAULT COMPANY", std::to_string(static_cast<long>(o.company)));
    for (const auto& p : o.params)
        rows.push_back(p);
    // The file name is the switch for both PDF rows. Without one neither is added, whatever
    // filters were given.
    if (!o.pdf.empty()) {
        std::string opcoes;
        // Puts a ';' before each filter except the first: tipo=sintetico and empresa=2 become
        // "tipo=sintetico;empresa=2".
        for (const auto& r : o.report)
            opcoes += (opcoes.empty() ? "" : ";") + r;
        rows.emplace_back("PDF FILE", o.pdf);
        // Added even when no filter was given; the value is then an empty text.
        rows.emplace_back("PDF OPTIONS", opcoes);
    }
    return rows;
}

// Returns a file path unchanged but passes a server address through hostdb::ServerName. It goes by
// o.server instead of examining the text again, so code that changes o.database must also set that
// flag.
std::string DatabaseName(const Options& o) {
    return o.server ? hostdb::ServerName(o.database) : o.database;
}

// Masks the passwords in the process's own argument memory, which is where process listings read
// the command line. ParseOptions has to run first: it copies the address into o.database, and
// after this call it would copy the masked text.
void HidePasswords(int argc, char** argv) {
    // Goes through the whole command line because --db may be repeated, and an address that a
    // later one overrides is still visible in the listing.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--db") == 0) {
            ++i;
            // The masked text is held in a string of its own, so the argument can be overwritten
            // while it is being copied from.
            const std::string masked = db::backend::MaskPasswords(argv[i]);
            // Writes over the argument in place and adds no terminator, so the code relies on the
            // masked text being as long as the argument; the terminator already there then still
            // ends it.
            std::memcpy(argv[i], masked.data(), masked.size());
        }
}

// Holds one complete text per language instead of building it with Say, so a new or changed option
// has to be written three times. The defaults in the texts are typed by hand too: a change in
// DefaultDatabasePath or in the limits of ParseOptions does not reach them.
std::string HelpText(int language) {
    // The texts are raw strings, so line breaks, quotes and backslashes print as they stand. The
    // sequence of a closing parenthesis followed directly by a double quote would end the string
    // early and must not occur inside the text.
    if (language == 2)
        return R"(Uso: torva-host [opciones]
     torva-host boleto --banco CÓDIGO [opciones]

torva-host hace el papel del ERP para el plug-in de expedición (libexpedicao.so). Abre la base de
datos del ERP, creándola con datos de demostración en el primer uso, carga el plug-in, le entrega la
conexión y abre el formulario del informe "Relatório de Expedição" en una ventana. Marque los
filtros; "Visualiza" muestra el informe en pantalla e "Imprime" lo imprime; cerrar el formulario
termina el programa. Sin pantalla, o con --pdf, el informe va a un archivo PDF y no se abre ventana.

Ejemplos:
  torva-host                          el formulario del informe en una ventana
  torva-host --language 3             lo mismo en inglés (1: portugués)
  torva-host --pdf informe.pdf --report producao=01/06/2026-31/12/2026
                                      el informe analítico de las cajas producidas en el período,
                                      grabado en informe.pdf sin ventana
  torva-host boleto --banco 341 --agencia 1234 --conta 56789 --carteira 109 \
      --nosso-numero 12345678 --vencimento 10/01/2027 --valor 1.234,56
                                      llena un boleto y muestra sus campos, el nosso número con
                                      su dígito, el código de barras y la línea digitable

Opciones:
  --db RUTA          el archivo de la base de datos del ERP (por defecto: $XDG_DATA_HOME/torva/torva.db,
                     o ~/.local/share/torva/torva.db). En el lugar por defecto un archivo ausente se
                     crea con datos de demostración; un archivo indicado aquí debe existir.
  --db SERVIDOR      la base del ERP en un servidor PostgreSQL: un URI (postgresql://host/planta) o una
                     cadena de conexión ("host=... dbname=planta"). La contraseña del usuario va en
                     PGPASSWORD o ~/.pgpass; una escrita aquí se oculta de la lista de procesos y sirve
                     solo si la cadena nombra a ese mismo usuario.
  --create-demo      crea una base ausente con datos de demostración (también donde indica --db). En un
                     servidor cuya base aún no tiene planta: los roles, esquemas y rutinas del ERP y la
                     planta de demostración, como el usuario de la cadena de conexión (uno que pueda
                     crear roles); la contraseña de cada usuario de demostración es su nombre en minúsculas.
  --user NOMBRE      el usuario del ERP de la sesión (por defecto: TORVA, que ve todas las empresas); en
                     un servidor, el rol con el que la sesión entra.
                     Usuarios de demostración: TORVA, VENDAS_SUL (regiones 1 y 2), EQUIPE_A (equipo 1),
                     CONSULTA (sin registro de empleado: no ve ningún pedido).
  --company N        la empresa actual de la sesión (por defecto: 1, que trabaja por regiones de
                     venta; 2 trabaja por equipos de venta). Una empresa que no existe, o con la que
                     el usuario no puede trabajar, es un error.
  --language 1|2|3   el idioma del programa y del plug-in: 1 portugués (por defecto), 2 español,
                     3 inglés.
  --param NOMBRE=VALOR un parámetro de sesión más entregado al plug-in (repetible); los que
                     torva-host define (LANGUAGE, DEFAULT COMPANY, PDF FILE, PDF OPTIONS) vienen de
                     sus propias opciones.
  --modal            abre el formulario modal: torva-host espera hasta que se cierre (por defecto).
  --non-modal        abre el formulario sin bloquear, como hace el ERP desde su menú; el programa
                     ejecuta su propio bucle de eventos hasta que se cierren todas las ventanas.
  --close-after S    cierra las ventanas del plug-in después de S segundos (demostraciones, pruebas).
  --pdf ARCHIVO      graba el informe de expedición en ARCHIVO en lugar de abrir la ventana (no
                     necesita pantalla). Sin pantalla es lo que ocurre, en ./expedicao.pdf si no se
                     indica archivo, con todas las cajas producidas desde 01/01/2000.
  --report NOMBRE=VALOR  un filtro del informe en PDF (repetible), por ejemplo:
                     tipo=analitico|sintetico  quebra=linha|pedido  empresa=N
                     rastreabilidade=0|1  observacao=0|1  romaneio=N  pedido=N  cliente=N
                     produto=N  agente=N  regiao=N  op=N  linhas=1,2  caixa=TEXTO  unidade=TEXTO
                     producao=DD/MM/AAAA-DD/MM/AAAA (también etiqueta y faturamento)
                     movimento=DD/MM/AAAA HH:MM[:SS]-DD/MM/AAAA HH:MM[:SS] (solo la fecha es 00:00)
                     Un filtro acepta también el nombre que muestra el formulario: embalagem= por
                     etiqueta=, "ordem de produção=" por op=, equipe= por regiao=. Un año a más de
                     100 años de la fecha de hoy se rechaza.
  --library RUTA     el plug-in a cargar (por defecto: libexpedicao.so junto a este programa).
  -h, --help         muestra este texto.

'torva-host boleto --help' lista las opciones del comando de boletos (torva-boleto es el mismo
comando por separado).

Abrir la ventana necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); QT_QPA_PLATFORM=offscreen
funciona sin ella. Los errores del plug-in se muestran con su mensaje y el código de salida es 1;
una línea de comandos no válida sale con 2.
)";
    // The column layout is made with spaces, so continuation lines have to be aligned by hand when
    // an option's description changes.
    if (language == 3)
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
  --db SERVER        the ERP database on a PostgreSQL server: a URI (postgresql://host/plant) or a
                     connection string ("host=... dbname=plant"). Give the user's password through
                     PGPASSWORD or ~/.pgpass; one written here is hidden from the process list and
                     used only when the string names that same user.
  --create-demo      create a missing database file with demo data (also where --db points). On a
                     server whose database holds no plant yet: the ERP's roles, schemas, routines
                     and the demo plant, as the user the connection string names (one that may
                     create roles); the demo users' passwords are their names in lower case.
  --user NAME        the ERP user of the session (default: TORVA, who may see every company); on a
                     server, the role the session logs in as.
                     Demo users: TORVA, VENDAS_SUL (regions 1 and 2), EQUIPE_A (team 1),
                     CONSULTA (no employee row: sees no order).
  --company N        the session's current company (default: 1, which works by sales regions;
                     2 works by sales teams). A company that does not exist, or that the user may
                     not work with, is an error.
  --language 1|2|3   the language of this program and the plug-in: 1 Portuguese (default),
                     2 Spanish, 3 English.
  --param NAME=VALUE a further session parameter handed to the plug-in (repeatable); those that
                     torva-host sets (LANGUAGE, DEFAULT COMPANY, PDF FILE, PDF OPTIONS) come from
                     its own options.
  --modal            open the report form modally: torva-host waits until it is closed (default).
  --non-modal        open the report form without blocking, as the ERP does from its menu; the
                     host runs its own event loop until every window is closed.
  --close-after S    close the plug-in's windows after S seconds (demos and smoke tests).
  --pdf FILE         write the shipping report to FILE instead of opening its window (needs no
                     display). Without a display this is what happens, to ./expedicao.pdf unless
                     a file is named, with every box produced since 01/01/2000.
  --report NAME=VALUE  a filter of the PDF run (repeatable), for example:
                     tipo=analitico|sintetico  quebra=linha|pedido  empresa=N
                     rastreabilidade=0|1  observacao=0|1  romaneio=N  pedido=N  cliente=N
                     produto=N  agente=N  regiao=N  op=N  linhas=1,2  caixa=TEXT  unidade=TEXT
                     producao=DD/MM/YYYY-DD/MM/YYYY (also etiqueta and faturamento)
                     movimento=DD/MM/YYYY HH:MM[:SS]-DD/MM/YYYY HH:MM[:SS] (a date alone is 00:00)
                     A filter also takes the name the form shows: embalagem= for etiqueta=,
                     "ordem de produção=" for op=, equipe= for regiao=. Flags take 0 or 1; a
                     year more than 100 years from today is refused.
  --library PATH     the plug-in to load (default: libexpedicao.so beside this program).
  -h, --help         show this text.

'torva-host boleto --help' lists the options of the slip command (torva-boleto is the same
command on its own).

Opening the window needs a display (DISPLAY or WAYLAND_DISPLAY); QT_QPA_PLATFORM=offscreen
runs without one. Errors raised by the plug-in are shown with their message and the exit
status is 1 (2 for a bad command line).
)";
    // Portuguese has no test of its own: it serves 1 and any number other than 2 or 3, the same
    // fallback as in Say.
    return R"(Uso: torva-host [opções]
     torva-host boleto --banco CÓDIGO [opções]

O torva-host faz o papel do ERP para o plug-in de expedição (libexpedicao.so). Abre o banco de dados
do ERP, criando-o com dados de demonstração no primeiro uso, carrega o plug-in, entrega-lhe a conexão
e abre o formulário do relatório "Relatório de Expedição" numa janela. Marque os filtros; então
"Visualiza" mostra o relatório na tela e "Imprime" o imprime; fechar o formulário encerra o programa.
Sem tela, ou com --pdf, o relatório vai para um arquivo PDF e nenhuma janela abre.

Exemplos:
  torva-host                          o formulário do relatório numa janela
  torva-host --language 3             o mesmo em inglês (2: espanhol)
  torva-host --pdf relatorio.pdf --report producao=01/06/2026-31/12/2026
                                      o relatório analítico das caixas produzidas no período,
                                      gravado em relatorio.pdf sem janela
  torva-host boleto --banco 341 --agencia 1234 --conta 56789 --carteira 109 \
      --nosso-numero 12345678 --vencimento 10/01/2027 --valor 1.234,56
                                      preenche um boleto e mostra seus campos, o nosso número
                                      com o dígito, o código de barras e a linha digitável

Opções:
  --db CAMINHO       o arquivo do banco de dados do ERP (padrão: $XDG_DATA_HOME/torva/torva.db, ou
                     ~/.local/share/torva/torva.db). No lugar padrão um arquivo ausente é criado
                     com dados de demonstração; um arquivo indicado aqui precisa existir.
  --db SERVIDOR      o banco do ERP num servidor PostgreSQL: um URI (postgresql://host/planta) ou uma
                     cadeia de conexão ("host=... dbname=planta"). A senha do usuário vai em
                     PGPASSWORD ou ~/.pgpass; uma escrita aqui é escondida da lista de processos e só
                     vale se a cadeia nomeia esse mesmo usuário.
  --create-demo      cria um banco ausente com dados de demonstração (também onde --db indica). Num
                     servidor cujo banco ainda não tem planta: os papéis, esquemas e rotinas do ERP e a
                     planta de demonstração, como o usuário da cadeia de conexão (um que possa criar
                     papéis); a senha de cada usuário de demonstração é seu nome em minúsculas.
  --user NOME        o usuário do ERP da sessão (padrão: TORVA, que vê todas as empresas); num
                     servidor, o papel com que a sessão entra.
                     Usuários de demonstração: TORVA, VENDAS_SUL (regiões 1 e 2), EQUIPE_A (equipe 1),
                     CONSULTA (sem cadastro de funcionário: não vê nenhum pedido).
  --company N        a empresa atual da sessão (padrão: 1, que trabalha por regiões de venda;
                     2 trabalha por equipes de venda). Uma empresa que não existe, ou com a qual o
                     usuário não pode trabalhar, é um erro.
  --language 1|2|3   o idioma do programa e do plug-in: 1 português (padrão), 2 espanhol, 3 inglês.
  --param NOME=VALOR um parâmetro de sessão a mais entregue ao plug-in (repetível); os que o
                     torva-host define (LANGUAGE, DEFAULT COMPANY, PDF FILE, PDF OPTIONS) vêm das
                     suas próprias opções.
  --modal            abre o formulário modal: o torva-host espera até que seja fechado (padrão).
  --non-modal        abre o formulário sem bloquear, como o ERP faz pelo seu menu; o programa
                     roda seu próprio laço de eventos até todas as janelas fecharem.
  --close-after S    fecha as janelas do plug-in depois de S segundos (demonstrações e testes).
  --pdf ARQUIVO      grava o relatório de expedição em ARQUIVO em vez de abrir a janela (não
                     precisa de tela). Sem tela é o que acontece, em ./expedicao.pdf se nenhum
                     arquivo for indicado, com todas as caixas produzidas desde 01/01/2000.
  --report NOME=VALOR  um filtro do relatório em PDF (repetível), por exemplo:
                     tipo=analitico|sintetico  quebra=linha|pedido  empresa=N
                     rastreabilidade=0|1  observacao=0|1  romaneio=N  pedido=N  cliente=N
                     produto=N  agente=N  regiao=N  op=N  linhas=1,2  caixa=TEXTO  unidade=TEXTO
                     producao=DD/MM/AAAA-DD/MM/AAAA (também etiqueta e faturamento)
                     movimento=DD/MM/AAAA HH:MM[:SS]-DD/MM/AAAA HH:MM[:SS] (só a data é 00:00)
                     Um filtro aceita também o nome que o formulário mostra: embalagem= para
                     etiqueta=, "ordem de produção=" para op=, equipe= para regiao=. Um ano a mais
                     de 100 anos da data de hoje é recusado.
  --library CAMINHO  o plug-in a carregar (padrão: libexpedicao.so ao lado deste programa).
  -h, --help         mostra este texto.

'torva-host boleto --help' lista as opções do comando de boletos (torva-boleto é o mesmo
comando sozinho).

Abrir a janela precisa de uma tela (DISPLAY ou WAYLAND_DISPLAY); QT_QPA_PLATFORM=offscreen
roda sem ela. Erros do plug-in são mostrados com sua mensagem e o código de saída é 1; uma
linha de comando inválida sai com 2.
)";
}

} // namespace host
