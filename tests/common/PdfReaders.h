// The text of a PDF file as three independent readers extract it: poppler (pdftotext), MuPDF (mutool) and pdf.js
// (under node, from the cache scripts/setup fills). Each test that uses it defines TEST_DATA_DIR two folders
// below tests/.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/Comando.h"

namespace pdfreaders {

struct TRead {
    std::string Reader;
    int Status = -1;
    std::string Text; // standard output; standard error apart
};

inline TRead Run(const std::string& reader, const std::string& command) {
    const testes::Execucao e = testes::Executa(command + " 2>/dev/null");
    return {reader, e.status, e.saida};
}

inline std::string PdfjsDist() {
    if (const char* d = std::getenv("PDFJS_DIST")) return d;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = cache && *cache ? cache : std::string(home ? home : "") + "/.cache";
    return base + "/torva/pdfjs/node_modules/pdfjs-dist";
}

// The file read by each reader, in the order poppler, MuPDF, pdf.js.
inline std::vector<TRead> ReadWithEveryReader(const std::string& pdf) {
    const std::string q = "'" + pdf + "'";
    return {
        Run("poppler", "pdftotext -raw " + q + " -"),
        Run("MuPDF", "mutool draw -q -F txt -o - " + q),
        Run("pdf.js", "PDFJS_DIST='" + PdfjsDist() + "' node '" TEST_DATA_DIR "/../../tools/pdfjs_text.mjs' " + q),
    };
}

} // namespace pdfreaders
