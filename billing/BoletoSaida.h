// Slip output of a title: preview, print, PDF in the temporary folder and pictures of the slip.
//
// These are the title's output operations. They live in the slip library (target billing_slips, which brings in
// the report engine and Qt) so that the billing core stays free of both: a caller that prints slips links
// billing_slips and calls them with the title as first argument. Each one picks the layout by bank, creates it,
// fills it, uses it and frees it before returning, also on failure.
#pragma once

#include "billing/BoletoCli.h"
#include "billing/BoletoRelatorio.h"
#include "billing/Cobranca.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QImage;

namespace billing {

// Layout of a title: "TBoletoSemRegistro" (bank 399 not registered), "TBoleto104", "TBoleto021" or "TBoleto".
std::string LayoutDoTitulo(const TTitulo& titulo);
// Creates the title's layout and fills it.
std::unique_ptr<TSlipReport> CriarBoletoPreenchido(TTitulo& titulo);

// Shows the slip in a modal preview window.
void Visualizar(TTitulo& titulo);
// Prints the slip on the report's printer, without a dialog.
void Imprimir(TTitulo& titulo);
// Writes the slip to "Tit" + nosso número + document number + the digits of the date and time + ".pdf" in the
// temporary folder and returns the full path; MensagemInstrucao receives the instruction lines printed on the slip.
// Operacao starting with "I" then prints the same slip, with "V" previews it.
std::string GerarPDF(TTitulo& titulo, const std::string& Operacao, const std::string& OrigemGeracao,
                     rtl::TStringList& MensagemInstrucao);
// The slip of the boleto command: written to the PDF file asked for (whole or not at all), previewed, printed on
// the default printer or through the print dialog, in the layout of the title's bank; what was done goes to `out`.
void SaidaDoComando(TTitulo& titulo, const TPedidoSlip& pedido, std::ostream& out);
// Monochrome picture (96 dpi) of the first page of the general layout, whatever the bank; the reader owns it.
std::unique_ptr<QImage> ImagemBoleto(TTitulo& titulo);
// The compensation form's strip of the slip picture.
std::unique_ptr<QImage> ImagemFichaCompensacao(TTitulo& titulo);

// Points the report at the first printer whose name contains "PDF"; without one the printer stays.
void SelecionarImpressoraPdf(TSlipReport& report);
// Renders the prepared report into a PDF file, A4 pages.
void SalvarRelatorioPdf(TSlipReport& report, const std::string& arquivo, const std::string& OrigemGeracao);

// Services behind the output, replaceable in tests: the printer list and the preview window (the hook receives
// the window just before it runs modally).
void SetListaImpressoras(std::function<std::vector<std::string>()> lista); // empty restores the system's list
std::vector<std::string> ListaImpressoras();
void SetBoletoPreviewHook(std::function<void(QDialog&)> hook);

} // namespace billing
