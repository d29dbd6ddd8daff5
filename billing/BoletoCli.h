// The "boleto" command: fills a title from options and prints its printed fields, bar code and digitable line.
#pragma once

#include <iosfwd>

namespace billing {

// argv[0] is the command's own name; options follow ("--banco 341" or "--banco=341"). Returns 0 on success,
// 1 when the library refuses the title (its message goes to err), 2 for bad usage.
int RunBoletoCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace billing
