#pragma once
// Renderers of the page model: any QPainter (screen, image, printer), PDF files, images, and the printer device
// with its print dialog.

#include "platform/report/PageModel.h"

#include <functional>
#include <memory>
#include <string>

class QPainter;
class QImage;

namespace rtl {
class TSafeFile;
}

namespace report {

// Draws a page with its top left corner at the painter's origin. `dotsPerInch` is the painter's resolution along
// both axes: lengths in millimetres become dotsPerInch / 25.4 device units. Glyphs are placed with the advances
// the layout measured (TextWidthMM), whatever the resolution, so the screen shows what the PDF and the printer
// show: a text that fits its box at layout fits it at every zoom.
void DrawPage(QPainter& painter, const TPage& page, double dotsPerInch);

// Writes every page into a PDF file (PdfWriter.h: fonts embedded as subsets, whole or not at all). Throws
// rtl::Exception with the system's reason when the file cannot be written.
void RenderToPdf(const TPageModel& model, const std::string& fileName, const std::string& title = {});
// The same into a file the caller opened (one that takes a new name, for instance): committed when complete.
void RenderToPdf(const TPageModel& model, rtl::TSafeFile& file, const std::string& title = {});
// The same pages drawn by Qt's PDF engine through DrawPage (comparisons and benchmarks).
void RenderToPdfQt(const TPageModel& model, const std::string& fileName, const std::string& title = {});

// A PDF file written page by page as a page sink: nothing appears at fileName until Finish has written the whole
// file, and the previous file stays as it was when writing fails or the sink is destroyed unfinished. Texts that
// show the page count get it at Finish. Throws rtl::Exception with the system's reason.
std::unique_ptr<IPageSink> OpenPdfFile(const std::string& fileName, const std::string& title = {});

// One page as a picture at `dotsPerInch`, white background.
QImage RenderPageToImage(const TPage& page, double dotsPerInch);

// The printer device.
struct TPrintJob {
    std::string DocumentName;
    std::string PrinterName = "Default"; // "Default": the system's default printer
    bool ShowPrintDialog = true;
    bool AllowPrintToFile = true; // the dialog offers a file, PDF by default
    std::string DefaultFileName = "Report.pdf";
    std::string OutputFileName;       // set: print into this PDF file instead of a printer
    int FromPage = 0, ToPage = 0;     // 0: all pages
    std::function<void()> OnPrinting; // the dialog is past (or not shown): the pages are about to be printed
};

// Prints pages; returns false when the user cancels the print dialog. The default back end prints through QPrinter
// (CUPS) and QPrintDialog; tests install a recording back end.
using TPrinterBackend = std::function<bool(const TPageModel&, const TPrintJob&)>;
void SetPrinterBackend(TPrinterBackend backend); // an empty function restores the default
bool PrintPages(const TPageModel& model, const TPrintJob& job);
// Prints a report of `pageCount` pages read one at a time: `page(n)` (1-based) is asked for each page of the chosen
// range, in order, and need stay valid only until the next call. A test back end gets them as one model.
using TPageSource = std::function<const TPage&(int pageNo)>;
bool PrintPages(int pageCount, const TPageSource& page, const TPrintJob& job);

} // namespace report
