// Helpers shared by the report tests: fonts for page items, files read back whole.
#pragma once

#include "platform/report/PageModel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace reporttest {

inline report::TFontSpec font(double size, bool bold = false, bool italic = false, bool underline = false,
                              report::TColor color = report::clBlack) {
    report::TFontSpec f;
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    f.Underline = underline;
    f.Color = color;
    return f;
}

// The bytes of a file ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace reporttest
