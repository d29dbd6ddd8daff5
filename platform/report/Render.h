#pragma once
// Renderers of the page model: any QPainter (screen, image, printer), PDF files, images, and the printer device
// with its print dialog.

#include "platform/report/PageModel.h"
#include "platform/rtl/SysUtils.h"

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
// show the page count get it at Finish. Throws rtl::Exception with the system's reason. Each page's content is made
// on the caller's thread, then deflated and written on a thread of the sink's own while the caller goes on; a
// failure there reaches the caller at the next page or at Finish.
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
    int Language = 1; // of a refusal's message: 1 Portuguese, 2 Spanish, 3 English
};

// Where the pages went: the printing system's queue and the number of the job it accepted, or the PDF file.
struct TPrintResult {
    std::string Queue;
    int JobId = 0;
    std::string File;
};

// What a user is told of a job the printing system accepted, in `language` (1 Portuguese, 2 Spanish, 3 English):
// its queue and number; empty when the pages went to a file or to a test's back end.
std::string AcceptedText(const TPrintResult& result, int language);

// The printing system did not take the pages: no printing system or server, no such printer (or no default one),
// a queue that refuses jobs, a job dropped at once. Nothing was printed. what() is in the job's language; Text
// gives the message in another (1 Portuguese, 2 Spanish, 3 English).
class EPrintRefused : public rtl::Exception {
public:
    enum class TKind { NoPrintingSystem, NoServer, NoDefaultPrinter, NoSuchPrinter, NotAccepting, Refused, Dropped };
    EPrintRefused(TKind kind, std::string queue, std::string reason, int jobId, int language);
    std::string Text(int language) const;
    TKind Kind;
    std::string Queue;  // the printer asked for ("": the default)
    std::string Reason; // the printing system's own words
    int JobId = 0;      // a job dropped after it was created
};

// Prints pages; returns false when the user cancels the print dialog. The default back end shows QPrintDialog and
// sends the pages as PDF to the printing system (CUPS), which must accept the job (EPrintRefused otherwise); the
// queue and the job's number go to `result`. Qt's own diagnostics meanwhile are kept from the host's message
// handler. Tests install a recording back end.
using TPrinterBackend = std::function<bool(const TPageModel&, const TPrintJob&)>;
void SetPrinterBackend(TPrinterBackend backend); // an empty function restores the default
bool PrintPages(const TPageModel& model, const TPrintJob& job, TPrintResult* result = nullptr);
// Prints a report of `pageCount` pages read one at a time: `page(n)` (1-based) is asked for each page of the chosen
// range, in order, and need stay valid only until the next call. A test back end gets them as one model.
using TPageSource = std::function<const TPage&(int pageNo)>;
bool PrintPages(int pageCount, const TPageSource& page, const TPrintJob& job, TPrintResult* result = nullptr);

} // namespace report
