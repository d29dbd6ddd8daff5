/*
 * Assembles a report's tree of bands, groups and components, and drives its output. Components
 * enter through adopt, which records the band they sit in, and FindComponent searches that tree.
 * Print picks a page sink by DeviceType and passes it to Generate, where LayOut fills it and
 * returns the page count.
 */
#include "platform/report/Report.h"

#include "platform/report/LayoutEngine.h"
#include "platform/report/PageSpool.h"
#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <map>

namespace report {

// ---------------------------------------------------------------------------------------------------------------
// Plumbing

void TppImage::SetPicture(const QImage& picture) {
    // Pictures are held as shared const images, so whoever still holds an earlier Picture() keeps
    // it intact after a replacement.
    if (picture.isNull())
        picture_.reset();
    else
        picture_ = std::make_shared<const QImage>(picture);
}

void TppRegion::adopt(std::unique_ptr<TppComponent> c) {
    c->band_ = Band();
    components_.push_back(std::move(c));
}

// The child report is created at once, so Report() can dereference it without a check.
TppSubReport::TppSubReport(std::string name)
    : TppComponent(std::move(name)), child_(std::make_unique<TChildReport>()) {}
TppSubReport::~TppSubReport() = default;

TBand::TBand(TCustomReport& owner, TBandKind kind, std::string name)
    : Name(std::move(name)), owner_(owner), kind_(kind) {}

void TBand::adopt(std::unique_ptr<TppComponent> c) {
    c->band_ = this;
    // Children that a region type adds in its own constructor got a null band, since the region
    // had none yet; they receive it here.
    if (auto* region = dynamic_cast<TppRegion*>(c.get()))
        for (auto& child : region->Components())
            child->band_ = this;
    components_.push_back(std::move(c));
}

// The name is copied, not moved, because both bands still need it: "Item" gives "ItemHeader" and
// "ItemFooter".
TGroup::TGroup(TCustomReport& owner, std::string name, std::string breakName)
    : Name(name), BreakName(std::move(breakName)), header_(owner, TBandKind::GroupHeader, name + "Header"),
      footer_(owner, TBandKind::GroupFooter, name + "Footer") {}

TCustomReport::TCustomReport()
    : title_(*this, TBandKind::Title, "Title"), header_(*this, TBandKind::Header, "Header"),
      detail_(*this, TBandKind::Detail, "Detail"), summary_(*this, TBandKind::Summary, "Summary"),
      footer_(*this, TBandKind::Footer, "Footer") {}

TCustomReport::~TCustomReport() = default;

TGroup& TCustomReport::AddGroup(std::string name, std::string breakName) {
    // Held by pointer, so a returned TGroup& stays valid when later groups make the vector grow.
    groups_.push_back(std::make_unique<TGroup>(*this, std::move(name), std::move(breakName)));
    return *groups_.back();
}

namespace {
// Depth first in insertion order, a region before its children; the first match wins. Sub-reports
// are not entered.
TppComponent* findIn(const std::vector<std::unique_ptr<TppComponent>>& list, const std::string& name) {
    for (auto& c : list) {
        if (rtl::SameText(c->Name, name)) return c.get();
        if (auto* region = dynamic_cast<TppRegion*>(c.get()))
            if (auto* found = findIn(region->Components(), name)) return found;
    }
    return nullptr;
}
} // namespace

TppComponent* TCustomReport::FindComponent(const std::string& name) const {
    auto* self = const_cast<TCustomReport*>(this);
    for (TBand* b : {&self->title_, &self->header_, &self->detail_, &self->summary_, &self->footer_})
        if (auto* c = findIn(b->Components(), name)) return c;
    // Reached only when the five fixed bands have no match; groups go from the outermost inwards.
    for (auto& g : groups_)
        for (TBand* b : {&g->Header(), &g->Footer()})
            if (auto* c = findIn(b->Components(), name)) return c;
    return nullptr;
}

TReport::TReport() = default;
TReport::~TReport() {
    // The device is not owned: it must outlive the report or be detached with
    // SetScreenDevice(nullptr).
    if (screen_) screen_->ReportGone(this);
}

// A 210 x 297 paper in Landscape gives a width of 297 and a height of 210.
double TReport::PageWidth() const {
    return Orientation == TOrientation::Portrait ? PaperWidth : PaperHeight;
}
double TReport::PageHeight() const {
    return Orientation == TOrientation::Portrait ? PaperHeight : PaperWidth;
}

int TReport::Generate(IPageSink& sink) {
    // Reset first, so that a layout that throws leaves 0 rather than the previous count.
    pageCount_ = 0;
    pageCount_ = LayOut(*this, sink);
    return pageCount_;
}

const TPageModel& TReport::Generate() {
    TPageModelSink sink;
    Generate(sink);
    // Replaced only after a complete layout. The returned reference shows the new pages after
    // another call, and none once Print clears them.
    pages_ = std::move(sink.Model);
    return pages_;
}

// The page range, OutputFileName, OnPrinting and Language keep the defaults of TPrintJob.
TPrintJob TReport::PrintJob() const {
    TPrintJob job;
    job.DocumentName = DocumentName;
    job.PrinterName = PrinterName;
    job.ShowPrintDialog = ShowPrintDialog;
    job.AllowPrintToFile = AllowPrintToFile;
    job.DefaultFileName = DefaultFileName;
    return job;
}

void TReport::Print() {
    if (!rtl::SameText(DeviceType, "Screen") && !rtl::SameText(DeviceType, "Printer") &&
        !rtl::SameText(DeviceType, "PDFFile"))
        throw rtl::Exception("Dispositivo de impressão desconhecido: " + DeviceType);
    if (rtl::SameText(DeviceType, "PDFFile") && rtl::Trim(TextFileName).empty())
        throw rtl::Exception("Nome do arquivo PDF não informado.");
    // Cleared only after the checks, so a refused setting leaves the earlier pages and result in
    // place.
    pages_ = {};
    lastPrint_ = {};
    if (rtl::SameText(DeviceType, "Screen")) {
        if (screen_) {
            screen_->BeginPages();
            Generate(*screen_);
        } else {
            // Without a viewer the layout still runs, so events fire and PageCount() is set.
            TNullSink none;
            Generate(none);
        }
    } else if (rtl::SameText(DeviceType, "Printer")) {
        // Copied before Generate: an event handler that changes PrinterName during layout does not
        // affect this job.
        const TPrintJob job = PrintJob();
        // The print dialog wants the page count, and so does every page: the pages wait in a spool file.
        TPageSpool spool;
        const int count = Generate(spool);
        PrintPages(
            count, [&spool](int pageNo) -> const TPage& { return spool.Page(pageNo); }, job, &lastPrint_);
    } else {
        std::unique_ptr<IPageSink> pdf = OpenPdfFile(TextFileName, DocumentName);
        Generate(*pdf);
    }
}

} // namespace report
