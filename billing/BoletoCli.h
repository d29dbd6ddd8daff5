// The "boleto" command: fills a title from options and prints its printed fields, bar code and digitable line;
// with a slip output at hand it also writes the slip to PDF, previews it or prints it.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace billing {

class TTitulo;

// What the command was asked to do with the slip itself.
struct TPedidoSlip {
    std::string Pdf;         // --pdf FILE
    bool Visualizar = false; // --visualizar: the preview window
    bool Imprimir = false;   // --imprimir: the default printer, no dialog
    bool Dialogo = false;    // --imprimir-dialogo: the print dialog
    int Idioma = 1;          // --language: what the print says, and Qt's dialogs (1 Portuguese, 2 Spanish, 3 English)
    bool Algum() const { return !Pdf.empty() || Visualizar || Imprimir || Dialogo; }
};
// The slip output (the slip library, which brings Qt in); it reports what it did on `out` and throws on failure.
using TSaidaSlip = std::function<void(TTitulo&, const TPedidoSlip&, std::ostream& out)>;

// argv[0] is the command's own name; options follow ("--banco 341" or "--banco=341"). Returns 0 on success,
// 1 when the library refuses the title (its message goes to err), 2 for bad usage. Without `saida` the slip
// options are refused.
int RunBoletoCommand(int argc, char** argv, std::ostream& out, std::ostream& err, const TSaidaSlip& saida = {});

} // namespace billing
