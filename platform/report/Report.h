#pragma once
// Banded data reports: a report with page settings and an output device, bands (title, page header, group headers
// and footers, detail, summary, page footer), nested groups breaking on a field, data-aware texts and memos, sums,
// system variables, regions and sub-reports over a second pipeline. Generation lays the report out page by page and
// hands every finished page to its device (a page sink, PageModel.h), which keeps of it only what it needs: memory
// does not grow with the report. Texts that show the page count are marked (PageCountFollows) until the device
// learns the count at the end.
//
// Conventions of the layout:
// - Positions of components are in millimetres relative to their band (region children: relative to the region).
// - A band never splits across pages; page header and page footer repeat on every page.
// - A dynamic band (PrintHeight Dynamic) grows with its stretching memos, regions and sub-reports, and shrinks when
//   one of them is hidden or empty; components below a stretching component move with its bottom edge.
// - Group headers do not reprint on a new page unless the group asks for it (ReprintOnSubsequentPage). A group
//   header is kept with the band that follows it (its first detail line): it never stands alone at a page foot.
// - A sub-report's HeaderBand holds its column headings: printed where the sub-report starts and again at the top
//   of every page it continues on.
// - A single-line text that does not fit its box never loses a character: a number (digits with separators, dates,
//   times) aligned right grows to the left into free space and, where there is none, its font shrinks as far as
//   needed; any other text shrinks down to 6 points and only then is cut at a whole character with an ellipsis.
//   No two texts on a line stand closer than 0.8 mm, whatever their alignment, and a text that shrinks keeps its
//   baseline (TextFit.h).
// - A group footer that does not fit its page takes the group's last detail line with it to the next page, and the
//   headings printed just above that line go along: a heading never ends a page. The next page repeats the
//   headings of every group the moved line belongs to (those that ask for the repeat).
// - Footers print the values of the last row of their group; a sum with a reset group restarts when that group
//   breaks, a sum without one runs over the whole report.

#include "platform/report/PageModel.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Render.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace report {

struct TPrintJob;

class TBand;
class TGroup;
class TCustomReport;
class TReport;
class TChildReport;

using TNotifyEvent = std::function<void(rtl::TObject* Sender)>;

// ---------------------------------------------------------------------------------------------------------------
// Components

class TppComponent : public rtl::TObject {
public:
    explicit TppComponent(std::string name = {}) : Name(std::move(name)) {}
    std::string ClassName() const override { return "TppComponent"; }

    std::string Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    int Tag = 0;

    // Memos, regions and sub-reports grow with their content and move what lies below them.
    virtual bool Stretchable() const { return false; }
    TBand* Band() const { return band_; }

private:
    friend class TBand;
    friend class TppRegion;
    TBand* band_ = nullptr;
};

class TTextComponent : public TppComponent {
public:
    using TppComponent::TppComponent;
    TFontSpec Font;
    TAlignment Alignment = TAlignment::Left;
    bool AutoSize = false;   // width follows the text (left-aligned texts)
    bool Transparent = true; // false fills the box with Color first
    TColor Color = clWhite;
    bool WordWrap = false; // labels: wrap within the width, no growth
};

class TppLabel : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppLabel"; }
    std::string Caption;
};

class TppDBText : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppDBText"; }
    TDBPipeline* DataPipeline = nullptr; // none: the owning report's pipeline
    std::string DataField;               // empty or unknown: prints nothing
    std::string DisplayFormat;           // numbers: "#,0.000;-#,0.000"; dates: date-time pattern
};

class TppMemo : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppMemo"; }
    std::string Text; // lines separated by CR LF
    bool Stretch = false;
    bool Stretchable() const override { return Stretch; }
};

class TppDBMemo : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppDBMemo"; }
    TDBPipeline* DataPipeline = nullptr;
    std::string DataField;
    bool Stretch = false;
    bool Stretchable() const override { return Stretch; }
};

enum class TVarType {
    PrintDateTime, // print date and time, DisplayFormat default "dd/mm/yyyy hh:nn"
    PrintDate,
    PrintTime,
    PageNo,     // "3"
    PageNoDesc, // "Página 3 de 7"
    PageCount   // "7"
};

class TppSystemVariable : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppSystemVariable"; }
    TVarType VarType = TVarType::PrintDateTime;
    std::string DisplayFormat;
};

enum class TCalcType { Sum, Count };

class TppDBCalc : public TTextComponent {
public:
    using TTextComponent::TTextComponent;
    std::string ClassName() const override { return "TppDBCalc"; }
    TDBPipeline* DataPipeline = nullptr;
    std::string DataField;
    TCalcType DBCalcType = TCalcType::Sum;
    TGroup* ResetGroup = nullptr; // none: runs over the whole report
    std::string DisplayFormat;
    double Value() const { return value_; } // current total of this generation

private:
    friend class TLayoutEngine;
    double value_ = 0;
};

class TppImage : public TppComponent {
public:
    using TppComponent::TppComponent;
    std::string ClassName() const override { return "TppImage"; }
    bool Stretch = true;
    bool Center = true;
    bool MaintainAspectRatio = false;
    void SetPicture(const QImage& picture); // a null image empties the picture
    void ClearPicture() { picture_.reset(); }
    bool Empty() const { return !picture_; }
    std::shared_ptr<const QImage> Picture() const { return picture_; }

private:
    std::shared_ptr<const QImage> picture_;
};

enum class TShapeType { Rectangle };

class TppShape : public TppComponent {
public:
    using TppComponent::TppComponent;
    std::string ClassName() const override { return "TppShape"; }
    TShapeType Shape = TShapeType::Rectangle;
    bool BrushClear = false;
    TColor BrushColor = clWhite;
    TColor PenColor = clBlack;
    double PenWidth = 0.2; // mm; 0: no outline
};

enum class TLinePosition { Top, Bottom, Left, Right };

class TppLine : public TppComponent {
public:
    using TppComponent::TppComponent;
    std::string ClassName() const override { return "TppLine"; }
    TLinePosition Position = TLinePosition::Top; // which edge of the box the line is drawn on
    double Weight = 0.75;                        // points
    TColor PenColor = clBlack;
};

// A group of components that move, hide and stretch together. Children are placed relative to the region.
class TppRegion : public TppComponent {
public:
    using TppComponent::TppComponent;
    std::string ClassName() const override { return "TppRegion"; }
    bool Stretch = false;
    bool Border = false;
    bool Stretchable() const override { return true; }

    template <class T> T& Add(std::string name) {
        auto c = std::make_unique<T>(std::move(name));
        T& ref = *c;
        adopt(std::move(c));
        return ref;
    }
    const std::vector<std::unique_ptr<TppComponent>>& Components() const { return components_; }

private:
    void adopt(std::unique_ptr<TppComponent> c);
    std::vector<std::unique_ptr<TppComponent>> components_;
};

class TppSubReport : public TppComponent {
public:
    explicit TppSubReport(std::string name = {});
    ~TppSubReport() override;
    std::string ClassName() const override { return "TppSubReport"; }
    bool Stretchable() const override { return true; }
    TChildReport& Report() { return *child_; }

private:
    std::unique_ptr<TChildReport> child_;
};

// ---------------------------------------------------------------------------------------------------------------
// Bands, groups, reports

enum class TPrintHeight { Static, Dynamic };
enum class TBandKind { Title, Header, GroupHeader, Detail, GroupFooter, Summary, Footer };

class TBand : public rtl::TObject {
public:
    TBand(TCustomReport& owner, TBandKind kind, std::string name = {});
    std::string ClassName() const override { return "TppBand"; }

    std::string Name;
    double Height = 0;
    TPrintHeight PrintHeight = TPrintHeight::Static;
    bool Visible = true;
    TNotifyEvent BeforePrint; // every time the band prints (the page header: on every page)

    TBandKind Kind() const { return kind_; }
    TCustomReport& Report() const { return owner_; }

    template <class T> T& Add(std::string name) {
        auto c = std::make_unique<T>(std::move(name));
        T& ref = *c;
        adopt(std::move(c));
        return ref;
    }
    const std::vector<std::unique_ptr<TppComponent>>& Components() const { return components_; }

private:
    void adopt(std::unique_ptr<TppComponent> c);
    TCustomReport& owner_;
    TBandKind kind_;
    std::vector<std::unique_ptr<TppComponent>> components_;
};

class TGroup : public rtl::TObject {
public:
    TGroup(TCustomReport& owner, std::string name, std::string breakName);
    std::string ClassName() const override { return "TppGroup"; }

    std::string Name;
    std::string BreakName;                // field of the report's pipeline whose change starts a new group
    bool ReprintOnSubsequentPage = false; // print the header again at the top of a continued page
    TBand& Header() { return header_; }
    TBand& Footer() { return footer_; }

private:
    TBand header_, footer_;
};

class TCustomReport : public rtl::TObject {
public:
    TCustomReport();
    ~TCustomReport() override;
    TCustomReport(const TCustomReport&) = delete;
    TCustomReport& operator=(const TCustomReport&) = delete;

    std::string Name;
    TDBPipeline* DataPipeline = nullptr; // none: the detail band prints once
    TNotifyEvent BeforePrint;            // once per generation

    TBand& TitleBand() { return title_; }
    TBand& HeaderBand() { return header_; } // page header; in a sub-report, its column headings
    TBand& DetailBand() { return detail_; }
    TBand& SummaryBand() { return summary_; }
    TBand& FooterBand() { return footer_; } // page footer (main report only)

    // Groups nest in the order they are added: the first is the outermost.
    TGroup& AddGroup(std::string name, std::string breakName);
    const std::vector<std::unique_ptr<TGroup>>& Groups() const { return groups_; }

    // Looks a component up by name (case-insensitive) in every band, region and group band.
    TppComponent* FindComponent(const std::string& name) const;

private:
    TBand title_, header_, detail_, summary_, footer_;
    std::vector<std::unique_ptr<TGroup>> groups_;
};

class TChildReport : public TCustomReport {
public:
    std::string ClassName() const override { return "TppChildReport"; }
};

enum class TOrientation { Portrait, Landscape };

// The screen device (the viewer implements it): BeginPages when a generation starts, then the pages one at a
// time and Finish with the page count.
class IScreenDevice : public IPageSink {
public:
    virtual void BeginPages() = 0;
    // The report is being destroyed: forget it.
    virtual void ReportGone(TReport* report) = 0;
};

// How far a generation has come.
struct TProgress {
    long Rows = 0; // rows of the main pipeline read so far
    int Pages = 0; // pages handed to the device so far
};

class TReport : public TCustomReport {
public:
    TReport();
    ~TReport() override;
    std::string ClassName() const override { return "TppReport"; }

    // Paper, millimetres; Landscape swaps width and height at layout.
    double PaperWidth = 210, PaperHeight = 297;
    TOrientation Orientation = TOrientation::Portrait;
    double MarginTop = 6.35, MarginBottom = 6.35, MarginLeft = 6.35, MarginRight = 6.35;
    std::string PrinterName = "Default";
    std::string DocumentName = "Report";

    // Output: "Screen" (the attached viewer), "Printer" (printer back end, print dialog first when ShowPrintDialog),
    // "PDFFile" (TextFileName).
    std::string DeviceType = "Screen";
    std::string TextFileName;
    bool ShowPrintDialog = true;
    bool AllowPrintToFile = true;
    std::string DefaultFileType = "PDF";
    std::string DefaultFileName = "Report.pdf";

    // Fixed print date-time (tests); unset uses the clock at generation.
    std::optional<rtl::TDateTime> PrintDateTime;

    // Lays the report out and sends the pages to the device. The cursor is the caller's (a form's) to set.
    void Print();
    void PrintToDevices() { Print(); }
    // The printer device's job: document, printer, dialog and file settings.
    TPrintJob PrintJob() const;
    // Where the last Print to the printer device went (empty when its dialog was cancelled).
    const TPrintResult& LastPrint() const { return lastPrint_; }

    // Lays the report out into `sink` (AddPage for every page, then Finish with the count); returns the count.
    // Events run as they do for a print.
    int Generate(IPageSink& sink);
    // Lays the report out keeping every page, the page count filled in (tests, small reports such as slips).
    const TPageModel& Generate();
    const TPageModel& Pages() const { return pages_; }
    int PageCount() const { return pageCount_; } // pages of the last generation, whatever its device

    // Called after every page a generation finishes.
    std::function<void(const TProgress&)> OnProgress;

    double PageWidth() const; // paper after orientation
    double PageHeight() const;

    void SetScreenDevice(IScreenDevice* device) { screen_ = device; }
    IScreenDevice* ScreenDevice() const { return screen_; }

private:
    TPageModel pages_;
    TPrintResult lastPrint_;
    int pageCount_ = 0;
    IScreenDevice* screen_ = nullptr;
};

using TppReport = TReport;
using TppBand = TBand;
using TppGroup = TGroup;
using TppChildReport = TChildReport;

} // namespace report
