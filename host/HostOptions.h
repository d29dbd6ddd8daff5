// Command line of torva-host.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host {

struct Options {
    std::string database;       // the ERP database file, or a server's connection string or URI
    bool server = false;        // database names a PostgreSQL server
    bool databaseGiven = false; // named with --db: it must exist, unless createDemo
    bool createDemo = false;    // a missing database is created with demo data
    std::string user = "TORVA";
    std::string language = "1";
    double company = 1;
    std::vector<std::pair<std::string, std::string>> params; // further session parameters, in order
    bool modal = true;
    std::string library;  // the plug-in; empty: beside the executable
    int closeAfterMs = 0; // > 0: close the plug-in's windows after this time (demos, smoke tests)
    bool help = false;
    std::string pdf;                 // set: the report goes to this PDF file, no window
    std::vector<std::string> report; // the report's filters for a PDF run, NAME=VALUE each
};

// "$XDG_DATA_HOME/torva/torva.db", or "~/.local/share/torva/torva.db".
std::string DefaultDatabasePath();

// The program's language, from --language wherever it stands (1 Portuguese when absent or not 1, 2 or 3), so that
// even a message about an option before it speaks it.
int LanguageOf(int argc, char** argv);
// A text of the program in a language: 1 Portuguese, 2 Spanish, 3 English.
std::string Say(int language, const char* pt, const char* es, const char* en);

// False with a message for an unknown option, a missing value or a bad value (a report filter the report does not
// take included, and a session parameter the host sets itself).
bool ParseOptions(int argc, char** argv, Options& o, std::string& error);

// The session-parameter rows the host writes before DBSync (names without the "*BDE*" marker), in order.
std::vector<std::pair<std::string, std::string>> SessionRows(const Options& o);

std::string HelpText(int language = 1);

// The database as messages show it: the file's path, or the server without its password.
std::string DatabaseName(const Options& o);

// Overwrites in place every password in the value of --db (a connection string's or a URI's), so that the process's
// arguments (ps, /proc) no longer show it; call first, and give ParseOptions a copy of the arguments taken before.
void HidePasswords(int argc, char** argv);

} // namespace host
