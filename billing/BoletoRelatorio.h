// Slip report: an A4 report of fixed bands (title, sub-details, summary) that hold labels, memos, rule shapes and
// pictures placed in pixels at 96 dpi, as the slip layouts are drawn. It has no data source: the fills write the
// controls, then Prepare lays the enabled bands out one after another into the page model. A band that does not
// fit on what is left of the page starts a new page.
#pragma once

#include "billing/Cobranca.h"
#include "platform/report/PageModel.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace billing {

inline constexpr double kMMPorPixel = 25.4 / 96.0;

enum class TSlipAlign { Left, Center, Right };

struct TSlipFont {
    std::string Name = "Arial";
    double Size = 10; // points
    bool Bold = false;
};

class TSlipBand;

class TSlipControl {
public:
    virtual ~TSlipControl() = default;
    std::string Name;
    int Left = 0, Top = 0, Width = 0, Height = 0; // pixels inside the band
    bool Visible = true;

    TSlipBand* Parent() const { return parent_; }
    void BringToFront();
    void SendToBack();
    // Draws the control with the band's top left corner at (x0, y0) millimetres.
    virtual void Emit(report::TPage& page, double x0, double y0) const = 0;

private:
    friend class TSlipBand;
    TSlipBand* parent_ = nullptr;
};

class TSlipLabel : public TSlipControl {
public:
    std::string Caption;
    TSlipFont Font;
    TSlipAlign Alignment = TSlipAlign::Left;
    void Emit(report::TPage& page, double x0, double y0) const override;
};

class TSlipMemo : public TSlipControl {
public:
    rtl::TStringList Lines;
    TSlipFont Font;
    // Lines that do not fit in the memo's height are not printed.
    void Emit(report::TPage& page, double x0, double y0) const override;
    static double LineHeightPixels(const TSlipFont& font) { return font.Size * 1.2 * 96.0 / 72.0; }
};

enum class TSlipShapeKind { HorzLine, VertLine, DottedLine };

// Rule of the box grid: a line Height (horizontal) or Width (vertical) pixels thick along the top or left edge.
class TSlipShape : public TSlipControl {
public:
    TSlipShapeKind Kind = TSlipShapeKind::HorzLine;
    void Emit(report::TPage& page, double x0, double y0) const override;
};

// A picture: a bank logo (a coloured plate with the bank's name) or a one-bit picture such as the bar code.
struct TSlipPicture {
    std::shared_ptr<const TMonoBitmap> Bitmap;
    std::string Logo;
    report::TColor LogoColor = report::clBlack;
    bool Empty() const { return !Bitmap && Logo.empty(); }
    void Clear() { *this = TSlipPicture(); }
};

// Picture control; the picture is stretched to the control. One-bit pictures print as filled bars, so the bar
// code stays sharp at any resolution.
class TSlipImage : public TSlipControl {
public:
    TSlipPicture Picture;
    void Emit(report::TPage& page, double x0, double y0) const override;
};

enum class TSlipBandType { Title, SubDetail, Summary };

class TSlipBand {
public:
    TSlipBand(std::string name, TSlipBandType type, int height) : Name(std::move(name)), Type(type), Height(height) {}
    TSlipBand(const TSlipBand&) = delete;
    TSlipBand& operator=(const TSlipBand&) = delete;

    std::string Name;
    TSlipBandType Type;
    int Height; // pixels
    int Width = 718;
    bool Enabled = true;
    // Runs before the band is laid out; clearing the flag skips the band.
    std::function<void(TSlipBand& Sender, bool& PrintBand)> BeforePrint;

    const std::vector<std::unique_ptr<TSlipControl>>& Controls() const { return controls_; }
    template <class T> T& Add(std::unique_ptr<T> control) {
        control->parent_ = this;
        T& ref = *control;
        controls_.push_back(std::move(control));
        return ref;
    }
    void MoveToFront(const TSlipControl* c);
    void MoveToBack(const TSlipControl* c);
    // Controls that lie wholly below the band's height are never printed.
    void Emit(report::TPage& page, double x0, double y0) const;

private:
    std::vector<std::unique_ptr<TSlipControl>> controls_;
};

// Where a band landed when the report was prepared.
struct TSlipPlacement {
    std::string Band;
    int Page = 0;      // 1-based
    double Top = 0;    // millimetres from the top of the paper
    double Height = 0; // millimetres
};

class TSlipReport : public rtl::TObject {
public:
    TSlipReport();
    ~TSlipReport() override;
    TSlipReport(const TSlipReport&) = delete;
    TSlipReport& operator=(const TSlipReport&) = delete;
    std::string ClassName() const override { return "TSlipReport"; }

    // Page setup in millimetres: A4 portrait.
    double PageWidth = 210, PageHeight = 297;
    double TopMargin = 5, BottomMargin = 0, LeftMargin = 10, RightMargin = 10;

    std::string ReportTitle; // the print job's name
    std::string PrinterName = "Default";
    int PrinterIndex = -1; // -1: the default printer

    TSlipBand& AddBand(const std::string& name, TSlipBandType type, int height);
    TSlipBand& Band(const std::string& name) const;
    const std::vector<std::unique_ptr<TSlipBand>>& Bands() const { return bands_; }

    // Controls by name; a name the layout lacks raises (a fault of the fill, not of the data).
    TSlipLabel& Label(const std::string& name) const;
    TSlipMemo& Memo(const std::string& name) const;
    TSlipImage& Image(const std::string& name) const;
    TSlipControl& Control(const std::string& name) const;
    bool Has(const std::string& name) const { return names_.count(name) != 0; }

    // Adding controls (layout definitions).
    TSlipLabel& AddLabel(TSlipBand& band, const std::string& name, int x, int y, int w, int h, std::string caption,
                         double size, bool bold = false, TSlipAlign align = TSlipAlign::Left);
    TSlipMemo& AddMemo(TSlipBand& band, const std::string& name, int x, int y, int w, int h, double size);
    TSlipImage& AddImage(TSlipBand& band, const std::string& name, int x, int y, int w, int h);
    TSlipShape& AddShape(TSlipBand& band, TSlipShapeKind kind, int x, int y, int w, int h);

    // Lays the enabled bands out into pages.
    report::TPageModel Prepare();
    const std::vector<TSlipPlacement>& Placements() const { return placements_; }

private:
    void registrar(TSlipControl& c);
    std::vector<std::unique_ptr<TSlipBand>> bands_;
    std::map<std::string, TSlipControl*> names_;
    std::vector<TSlipPlacement> placements_;
};

} // namespace billing
