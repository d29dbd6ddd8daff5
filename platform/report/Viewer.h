#pragma once
// Screen viewer of a report: shows one page at a time with zoom, page navigation and scroll bars. Setting its
// report makes it the report's screen device; the report's Print (device "Screen") fills it with pages. The pages
// wait in a spool file and only those near the one shown are in memory, so a report of any length takes the same
// memory. Page 1 shows as soon as it is laid out; while the rest generates, the window keeps painting, the user
// pages through what is ready and the status tells the page reached. CancelGeneration stops a generation and keeps
// the pages made so far.

#include "platform/report/PageSpool.h"
#include "platform/report/Report.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <functional>
#include <string>

namespace report {

enum class TZoomSetting { PageWidth, WholePage, Percentage };

class TViewer : public QAbstractScrollArea, public IScreenDevice, public rtl::TObject {
public:
    explicit TViewer(QWidget* parent = nullptr);
    ~TViewer() override;
    std::string ClassName() const override { return "TppViewer"; }

    void SetReport(TReport* report);
    TReport* Report() const { return report_; }

    // Screen device: a generation's pages.
    void BeginPages() override;
    void AddPage(const TPage& page) override;
    void Finish(int pageCount) override;
    void ReportGone(TReport* report) override;
    // Shows pages made elsewhere.
    void ReceivePages(const TPageModel& pages);

    int PageCount() const { return spool_.PageCount(); }          // pages ready; final once Generating() is false
    const TPage& Page(int pageNo) { return spool_.Page(pageNo); } // 1-based
    bool Generating() const { return generating_; }
    // Stops the generation running: the page being made is the last one. Does nothing when none runs.
    void CancelGeneration() { cancel_ = generating_; }
    bool Cancelled() const { return cancelled_; } // the last generation was stopped
    // The generation running ended by a failure: the pages made stay, as after a stop.
    void GenerationFailed();
    // Called when a generation starts and when it ends (busy cursor, buttons).
    std::function<void(rtl::TObject*)> OnGeneratingChange;

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int pageNo); // absolute, 1-based; clamped to the pages there are
    int AbsolutePageNo() const { return pageNo_; }

    // Prints the report: the pages shown, once they are all made (the print dialog opens at once); the report
    // made again for the printer when its generation was stopped. Does nothing while the pages are being made.
    void Print();
    bool Printing() const { return printing_; }
    // Where the last Print went (empty when its dialog was cancelled).
    const TPrintResult& LastPrint() const { return lastPrint_; }
    // Called when printing starts to take time (the dialog is past, or the report is made again) and when it ends.
    std::function<void(rtl::TObject*)> OnPrintingChange;

    TZoomSetting ZoomSetting() const { return zoomSetting_; }
    void SetZoomSetting(TZoomSetting setting);
    int ZoomPercentage() const { return zoomPercentage_; } // the effective zoom of the shown page
    void SetZoomPercentage(int percentage);                // also switches the setting to Percentage

    std::string Status() const { return status_; }

    std::function<void(rtl::TObject*)> OnPageChange;
    std::function<void(rtl::TObject*)> OnStatusChange;

    // Scroll box, in pixels. Range is the height (width) of the scrolled content, so the bottom position is
    // VertRange() - ClientHeight().
    int VertPosition() const;
    void SetVertPosition(int position); // clamped to 0 .. bottom
    int VertRange() const;
    int VertIncrement() const;
    int HorzPosition() const;
    void SetHorzPosition(int position);
    int HorzRange() const;
    int HorzIncrement() const;
    int ClientHeight() const;
    int ClientWidth() const;

    int DeadSpace = 30;    // pixels around the page
    double ScreenDpi = 96; // pixels per inch at 100 %

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateGeometry_();
    void setStatus(const std::string& status);
    std::string statusText() const;
    void pageChanged();
    double scale() const; // pixels per millimetre
    void pageSize(double& width, double& height) const;
    TReport* report_ = nullptr;
    mutable TPageSpool spool_;
    TPrintResult lastPrint_;
    void generationEnded();
    bool generating_ = false, cancel_ = false, cancelled_ = false, printing_ = false;
    void setPrinting(bool on);
    QElapsedTimer sinceEvents_; // while generating: time since the window last processed its events
    int pageNo_ = 0;
    TZoomSetting zoomSetting_ = TZoomSetting::PageWidth;
    int zoomPercentage_ = 100;
    std::string status_;
};

// Thrown out of a generation the user stopped in the viewer; silent like every abort.
class EGenerationCancelled : public rtl::EAbort {
public:
    EGenerationCancelled();
};

using TppViewer = TViewer;

} // namespace report
