#pragma once
// Screen viewer of a report: shows one page at a time with zoom, page navigation and scroll bars. Setting its
// report makes it the report's screen device; the report's Print (device "Screen") fills it with pages.

#include "platform/report/Report.h"

#include <QAbstractScrollArea>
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

    void ReceivePages(const TPageModel& pages) override;
    void ReportGone(TReport* report) override;
    int PageCount() const { return pages_.PageCount(); }
    const TPageModel& Pages() const { return pages_; }

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int pageNo); // absolute, 1-based; clamped to the pages there are
    int AbsolutePageNo() const { return pageNo_; }

    // Prints the report with device "Printer" and puts the device back afterwards.
    void Print();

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
    void pageChanged();
    double scale() const; // pixels per millimetre
    TReport* report_ = nullptr;
    TPageModel pages_;
    int pageNo_ = 0;
    TZoomSetting zoomSetting_ = TZoomSetting::PageWidth;
    int zoomPercentage_ = 100;
    std::string status_;
};

using TppViewer = TViewer;

} // namespace report
