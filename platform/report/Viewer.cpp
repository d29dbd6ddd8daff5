/*
 * Keeps a report's pages in a spool and paints one of them in a scrolling widget. A generation
 * runs as BeginPages, an AddPage per page, then Finish or GenerationFailed; AddPage lets the
 * window handle its events in between, which is how the user can turn pages or set cancel_ while
 * the report is still being laid out. pageNo_ is 0 until there is a page to show, and sizes,
 * status and painting depend on that. The zoom setting becomes pixels per millimetre in scale(),
 * which updateGeometry_ uses for the scroll bars and paintEvent for the drawing, so both must
 * compute the content size alike.
 */
#include "platform/report/Viewer.h"

#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace report {

TViewer::TViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80)); // button shadow grey around the page
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

TViewer::~TViewer() {
    // The report may have been given another screen device since, so it is detached only while it
    // still points here.
    if (report_ && report_->ScreenDevice() == this) report_->SetScreenDevice(nullptr);
}

void TViewer::SetReport(TReport* report) {
    // The old report lets go before the new one is attached. Setting the same report again
    // detaches and reattaches it.
    if (report_ && report_->ScreenDevice() == this) report_->SetScreenDevice(nullptr);
    report_ = report;
    if (report_) report_->SetScreenDevice(this);
}

void TViewer::ReportGone(TReport* report) {
    // Drops the pointer so that Print and the destructor don't use a report that no longer exists;
    // a notice from a report replaced earlier changes nothing.
    if (report_ == report) report_ = nullptr;
}

EGenerationCancelled::EGenerationCancelled() : rtl::EAbort("Geração interrompida.") {}

void TViewer::BeginPages() {
    spool_.Clear();
    // Must be 0 before updateGeometry_ runs: pageSize() would otherwise ask the spool, just
    // emptied, for the page shown before.
    pageNo_ = 0;
    generating_ = true;
    cancel_ = cancelled_ = false;
    sinceEvents_.start();
    updateGeometry_();
    viewport()->update();
    setStatus("Gerando página 1");
    if (OnGeneratingChange) OnGeneratingChange(this);
}

void TViewer::AddPage(const TPage& page) {
    // Stored before anything else, so a page that arrives along with a cancel is still kept.
    spool_.AddPage(page);
    if (!generating_) return;
    if (pageNo_ == 0) {
        // the first page shows at once
        GotoPage(1);
        sinceEvents_.restart();
        QCoreApplication::processEvents();
    } else {
        setStatus(statusText());
        // Now and then the window paints and takes the user's input: paging through what is ready, zoom, cancel.
        if (sinceEvents_.elapsed() >= 50) {
            QCoreApplication::processEvents();
            sinceEvents_.restart();
        }
    }
    // Tested after the events have run, since that is where the user's cancel sets the flag. The
    // spool, status and callbacks are brought to their final state first, because the exception
    // leaves this method and unwinds the generation.
    if (cancel_) {
        spool_.Finish(spool_.PageCount());
        cancelled_ = true;
        generationEnded();
        throw EGenerationCancelled();
    }
}

void TViewer::GenerationFailed() {
    // A cancel has already ended the generation in AddPage, so a caller reporting that same
    // exception here causes no second notification.
    if (!generating_) return;
    spool_.Finish(spool_.PageCount());
    cancelled_ = true;
    generationEnded();
}

void TViewer::Finish(int pageCount) {
    spool_.Finish(pageCount);
    generationEnded();
}

// The pages are final: the shown one is read again with the page count in place.
void TViewer::generationEnded() {
    // Cleared before statusText() and the callbacks run, as they would otherwise still see a
    // generation under way.
    generating_ = cancel_ = false;
    if (PageCount() > 0 && pageNo_ == 0) {
        GotoPage(1);
    } else {
        viewport()->update();
        setStatus(statusText());
    }
    if (OnGeneratingChange) OnGeneratingChange(this);
}

std::string TViewer::statusText() const {
    // With page 2 shown and 4 pages ready while generating, the text is "Página 2 de 4 - gerando a
    // página 5 (Esc interrompe)".
    if (pageNo_ == 0) return generating_ ? "Gerando página " + std::to_string(PageCount() + 1) : "Nenhuma página";
    std::string s = "Página " + std::to_string(pageNo_) + " de " + std::to_string(PageCount());
    if (generating_) s += " - gerando a página " + std::to_string(PageCount() + 1) + " (Esc interrompe)";
    if (cancelled_) s += " - geração interrompida";
    return s;
}

void TViewer::ReceivePages(const TPageModel& pages) {
    BeginPages();
    SendPages(pages, *this);
}

void TViewer::FirstPage() {
    GotoPage(1);
}
void TViewer::PriorPage() {
    // From page 1 this asks for page 0, which GotoPage clamps to 1 and then ignores as the page
    // already shown.
    GotoPage(pageNo_ - 1);
}
void TViewer::NextPage() {
    GotoPage(pageNo_ + 1);
}
void TViewer::LastPage() {
    GotoPage(PageCount());
}

void TViewer::GotoPage(int pageNo) {
    // Without pages the range below would be 1 to 0, for which std::clamp is undefined.
    if (PageCount() == 0) return;
    pageNo = std::clamp(pageNo, 1, PageCount());
    if (pageNo == pageNo_) return;
    pageNo_ = pageNo;
    // Pages may differ in size, so the scroll ranges are worked out again for the new one before
    // scrolling to its top.
    updateGeometry_();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    pageChanged();
}

void TViewer::pageChanged() {
    if (OnPageChange) OnPageChange(this);
    setStatus(statusText());
}

void TViewer::setStatus(const std::string& status) {
    status_ = status;
    if (OnStatusChange) OnStatusChange(this);
}

void TViewer::setPrinting(bool on) {
    if (printing_ == on) return;
    printing_ = on;
    if (OnPrintingChange) OnPrintingChange(this);
}

void TViewer::Print() {
    if (!report_ || generating_ || printing_) return;
    // Turns the printing state off on each way out, exceptions included. When printing never
    // began, setPrinting finds no change and calls nobody.
    struct Done {
        TViewer& v;
        ~Done() { v.setPrinting(false); }
    } done{*this};
    TPrintJob job = report_->PrintJob();
    job.OnPrinting = [this] { setPrinting(true); };
    lastPrint_ = {};
    if (!cancelled_ && spool_.Finished() && PageCount() > 0) {
        // the pages on screen are the whole report, with its page count
        PrintPages(
            PageCount(), [this](int pageNo) -> const TPage& { return spool_.Page(pageNo); }, job, &lastPrint_);
        viewport()->update(); // the shown page may have left the spool's memory
        return;
    }
    // only some pages were made: the whole report is made again for the printer
    setPrinting(true);
    // The device type is borrowed for this one run and put back on success and on failure alike;
    // left at "Printer", the report's next Print would no longer fill the screen.
    const std::string device = report_->DeviceType;
    report_->DeviceType = "Printer";
    try {
        report_->Print();
    } catch (...) {
        report_->DeviceType = device;
        throw;
    }
    report_->DeviceType = device;
    lastPrint_ = report_->LastPrint();
}

void TViewer::SetZoomSetting(TZoomSetting setting) {
    // While a fitting mode is on, updateGeometry_ keeps zoomPercentage_ current, so switching to
    // Percentage continues from the zoom on screen, rounded to a whole percent.
    zoomSetting_ = setting;
    updateGeometry_();
    viewport()->update();
}

void TViewer::SetZoomPercentage(int percentage) {
    zoomSetting_ = TZoomSetting::Percentage;
    zoomPercentage_ = std::clamp(percentage, 1, 1000);
    updateGeometry_();
    viewport()->update();
}

void TViewer::pageSize(double& width, double& height) const {
    // An A4 sheet in millimetres stands in until there is a page to measure.
    width = 210, height = 297;
    if (pageNo_ > 0) {
        const TPage& p = spool_.Page(pageNo_);
        width = p.Width;
        height = p.Height;
    }
}

double TViewer::scale() const {
    double pw, ph;
    pageSize(pw, ph);
    // At least 10 pixels are assumed, so a viewport smaller than its margins still gives a
    // positive scale. A 900 pixel wide viewport with margins of 30 leaves 840, which for a 210 mm
    // page is 4 pixels per millimetre.
    double availW = std::max(10, viewport()->width() - 2 * DeadSpace);
    double availH = std::max(10, viewport()->height() - 2 * DeadSpace);
    switch (zoomSetting_) {
    case TZoomSetting::PageWidth:
        return availW / pw;
    case TZoomSetting::WholePage:
        return std::min(availW / pw, availH / ph);
    default:
        return zoomPercentage_ / 100.0 * ScreenDpi / MMPerInch;
    }
}

void TViewer::updateGeometry_() {
    double s = scale();
    // The fitting modes report the zoom they arrive at: 4 pixels per millimetre is 101.6 per inch,
    // or 106 % at 96 dpi.
    if (zoomSetting_ != TZoomSetting::Percentage)
        zoomPercentage_ = std::max(1, int(std::lround(s * MMPerInch / ScreenDpi * 100)));
    double pw, ph;
    pageSize(pw, ph);
    int contentW = int(pw * s) + 2 * DeadSpace;
    int contentH = int(ph * s) + 2 * DeadSpace;
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // A range is what doesn't fit: content of 1200 pixels in a viewport of 700 scrolls from 0 to
    // 500. When a scroll bar appears or goes, the viewport changes size and resizeEvent calls this
    // again.
    v->setRange(0, std::max(0, contentH - viewport()->height()));
    v->setPageStep(viewport()->height());
    h->setRange(0, std::max(0, contentW - viewport()->width()));
    h->setPageStep(viewport()->width());
}

void TViewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateGeometry_();
}

void TViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80)); // the dead space around the page
    if (pageNo_ <= 0) return;
    double s = scale();
    const TPage& page = spool_.Page(pageNo_);
    int contentW = int(page.Width * s) + 2 * DeadSpace;
    // A page narrower than the viewport is centred, and a wider one starts at the margin less the
    // scroll position. In 900 pixels a page 420 wide starts at 240.
    double x = contentW < viewport()->width() ? (viewport()->width() - page.Width * s) / 2 : DeadSpace - HorzPosition();
    double y = DeadSpace - VertPosition();
    QRectF paper(x, y, page.Width * s, page.Height * s);
    // The shadow goes down first, so the white paper covers all but its right and bottom edges.
    p.fillRect(paper.translated(3, 3), QColor(0x40, 0x40, 0x40));
    p.fillRect(paper, Qt::white);
    p.translate(x, y);
    // The viewport paints at its own logical resolution; draw at the zoomed one.
    double dpi = s * MMPerInch;
    DrawPage(p, page, dpi);
}

int TViewer::VertPosition() const {
    return verticalScrollBar()->value();
}
void TViewer::SetVertPosition(int position) {
    verticalScrollBar()->setValue(position);
    viewport()->update();
}
int TViewer::VertRange() const {
    // The maximum is the content height less the viewport's, so adding that back gives the whole:
    // 500 + 700 = 1200. Content that fits gives the viewport height.
    return verticalScrollBar()->maximum() + viewport()->height();
}
int TViewer::VertIncrement() const {
    return verticalScrollBar()->singleStep();
}
int TViewer::HorzPosition() const {
    return horizontalScrollBar()->value();
}
void TViewer::SetHorzPosition(int position) {
    horizontalScrollBar()->setValue(position);
    viewport()->update();
}
int TViewer::HorzRange() const {
    return horizontalScrollBar()->maximum() + viewport()->width();
}
int TViewer::HorzIncrement() const {
    return horizontalScrollBar()->singleStep();
}
int TViewer::ClientHeight() const {
    return viewport()->height();
}
int TViewer::ClientWidth() const {
    return viewport()->width();
}

} // namespace report
