// Command line of torva-host.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host {

struct Options {
    std::string database;       // the ERP database file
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

// False with a message for an unknown option, a missing value or a bad value.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error);

// The session-parameter rows the host writes before DBSync (names without the "*BDE*" marker), in order.
std::vector<std::pair<std::string, std::string>> SessionRows(const Options& o);

std::string HelpText();

} // namespace host
