#pragma once
// Page model: what a report generation produces. Every length is in millimetres, origin at the top left corner
// of the paper. Renderers (screen, printer, PDF, image, text dump) only ever see this.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace report {

using TColor = std::uint32_t; // 0xRRGGBB
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr double MMPerInch = 25.4;
inline double InchToMM(double inch) {
    return inch * MMPerInch;
}
inline double MMToInch(double mm) {
    return mm / MMPerInch;
}

enum class TAlignment { Left, Center, Right };

struct TFontSpec {
    std::string Name = "Arial";
    double Size = 8; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TColor Color = clBlack;
    bool operator==(const TFontSpec&) const = default;
};

struct TRectMM {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    double Right() const { return Left + Width; }
    double Bottom() const { return Top + Height; }
    bool operator==(const TRectMM&) const = default;
};

enum class TItemKind { Text, Line, Rect, Image };

enum class TImageMode {
    Stretch,     // fill the rectangle, aspect ratio not kept
    StretchKeep, // fit inside the rectangle keeping the aspect ratio, centred
    Center,      // natural size (at 96 dpi), centred
    TopLeft      // natural size at the top left corner
};

struct TPageItem {
    TItemKind Kind = TItemKind::Text;
    TRectMM Rect; // text: clipping rectangle; line: from (Left,Top) to (Right,Bottom); rect/image: the box
    // Text
    std::string Text;
    TFontSpec Font;
    TAlignment Alignment = TAlignment::Left;
    // Line and rectangle
    TColor PenColor = clBlack;
    double PenWidth = 0.2; // mm; 0 means no outline
    bool Filled = false;
    TColor FillColor = clWhite;
    // Image
    std::shared_ptr<const QImage> Picture;
    TImageMode ImageMode = TImageMode::Stretch;
};

struct TPage {
    double Width = 210, Height = 297;
    std::vector<TPageItem> Items;

    TPageItem& AddText(const TRectMM& r, std::string text, const TFontSpec& font, TAlignment align = TAlignment::Left);
    TPageItem& AddLine(double x1, double y1, double x2, double y2, double penWidth = 0.2, TColor color = clBlack);
    TPageItem& AddRect(const TRectMM& r, bool filled, TColor fill, double penWidth = 0.2, TColor pen = clBlack);
    TPageItem& AddImage(const TRectMM& r, std::shared_ptr<const QImage> picture, TImageMode mode);
};

struct TPageModel {
    std::vector<TPage> Pages;
    int PageCount() const { return static_cast<int>(Pages.size()); }
};

// Text dump compared by tests: one line per page and per item, lengths with two decimals.
std::string DumpPage(const TPage& page, int pageNo);
std::string DumpPages(const TPageModel& model);

// Text metrics in millimetres, deterministic (independent of the screen): measured on the font files at a fixed
// size with hinting off. A QGuiApplication must exist (EnsureGuiApplication creates one when none does).
double TextWidthMM(const TFontSpec& font, const std::string& text);
double LineHeightMM(const TFontSpec& font);
// Breaks text into lines that fit `width` (words, then characters for a word longer than a line). CR LF, CR or LF
// start a new line.
std::vector<std::string> WrapText(const TFontSpec& font, const std::string& text, double width);

// Creates a QGuiApplication (offscreen when there is no display) when the process has none, and maps "Arial" to
// "Liberation Sans".
void EnsureGuiApplication();

} // namespace report
