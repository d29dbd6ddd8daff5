#pragma once
// Page model: what a report generation produces. Every length is in millimetres, origin at the top left corner
// of the paper. Renderers (screen, printer, PDF, image, text dump) only ever see this.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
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

enum class TAlignment : std::uint8_t { Left, Center, Right };

// A font family name. Names are interned: a page model of millions of texts holds one copy of each name, and
// comparing two names compares two pointers. Reads as a const std::string&.
class TFontName {
public:
    TFontName();                                                              // "Arial"
    TFontName(std::string_view name);                                         // NOLINT: converts like a string
    TFontName(const std::string& name) : TFontName(std::string_view(name)) {} // NOLINT
    TFontName(const char* name) : TFontName(std::string_view(name)) {}        // NOLINT
    operator const std::string&() const { return *name_; }                    // NOLINT
    const std::string& str() const { return *name_; }
    const char* c_str() const { return name_->c_str(); }
    std::size_t size() const { return name_->size(); }
    bool empty() const { return name_->empty(); }
    friend bool operator==(const TFontName& a, const TFontName& b) { return a.name_ == b.name_; }
    friend std::string operator+(const TFontName& a, const std::string& b) { return *a.name_ + b; }
    friend std::string operator+(const std::string& a, const TFontName& b) { return a + *b.name_; }
    friend std::string operator+(const TFontName& a, const char* b) { return *a.name_ + b; }
    friend std::string operator+(const char* a, const TFontName& b) { return a + *b.name_; }

private:
    const std::string* name_;
};
std::ostream& operator<<(std::ostream& out, const TFontName& name);

struct TFontSpec {
    TFontName Name;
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

enum class TItemKind : std::uint8_t { Text, Line, Rect, Image };

enum class TImageMode : std::uint8_t {
    Stretch,     // fill the rectangle, aspect ratio not kept
    StretchKeep, // fit inside the rectangle keeping the aspect ratio, centred
    Center,      // natural size (at 96 dpi), centred
    TopLeft      // natural size at the top left corner
};

// Fields are ordered so that the item has no padding: a large report holds millions of them.
struct TPageItem {
    // Made member by member from the initialisers below: an item made in place (emplace_back()) is not cleared
    // whole first.
    TPageItem() {} // NOLINT(modernize-use-equals-default): = default would clear it
    TRectMM Rect; // text: clipping rectangle; line: from (Left,Top) to (Right,Bottom); rect/image: the box
    // Text
    std::string Text;
    TFontSpec Font;
    // Image
    std::shared_ptr<const QImage> Picture;
    // Line and rectangle
    double PenWidth = 0.2; // mm; 0 means no outline
    TColor PenColor = clBlack;
    TColor FillColor = clWhite;
    TItemKind Kind = TItemKind::Text;
    TAlignment Alignment = TAlignment::Left;
    bool Filled = false;
    TImageMode ImageMode = TImageMode::Stretch;
    bool PageCountFollows = false; // text: the page count goes after Text once it is known
};

struct TPage {
    double Width = 210, Height = 297;
    std::vector<TPageItem> Items;

    TPageItem& AddText(const TRectMM& r, std::string text, const TFontSpec& font, TAlignment align = TAlignment::Left);
    // A text followed by the page count: `before` and the count once it is known.
    TPageItem& AddPageCountText(const TRectMM& r, std::string before, const TFontSpec& font,
                                TAlignment align = TAlignment::Left);
    TPageItem& AddLine(double x1, double y1, double x2, double y2, double penWidth = 0.2, TColor color = clBlack);
    TPageItem& AddRect(const TRectMM& r, bool filled, TColor fill, double penWidth = 0.2, TColor pen = clBlack);
    TPageItem& AddImage(const TRectMM& r, std::shared_ptr<const QImage> picture, TImageMode mode);
};

struct TPageModel {
    std::vector<TPage> Pages;
    int PageCount() const { return static_cast<int>(Pages.size()); }
};

// The page count is only known once the last page is laid out, but pages leave the engine one at a time. A text
// that shows the page count holds what comes before it ("Página 3 de ") and has PageCountFollows set; the device
// puts the count in once Finish tells it (a PDF writes such a text as a placeholder object). The mark is outside
// the text, so any character of the data prints as itself.
// Puts the count into the item's text and clears the mark.
void ResolvePageCount(TPageItem& item, int pageCount);

// Output device of a generation. Receives the finished pages in order, one at a time, and keeps of a page only
// what it needs once AddPage returns; Finish comes after the last page with the page count. Failures throw; a
// sink destroyed without Finish discards its output (a file it was writing is not created).
class IPageSink {
public:
    virtual ~IPageSink() = default;
    virtual void AddPage(const TPage& page) = 0;
    // AddPage for a page its maker will not read again: the sink may take what the page holds and leave in its
    // place an empty page (that may keep the storage of an earlier one).
    virtual void TakePage(TPage& page) { AddPage(page); }
    virtual void Finish(int pageCount) = 0;
};

// A sink that keeps every page (tests, small reports): Finish resolves the page count in the texts.
class TPageModelSink : public IPageSink {
public:
    void AddPage(const TPage& page) override { Model.Pages.push_back(page); }
    void Finish(int pageCount) override;
    TPageModel Model;
};

// A sink that forgets every page (a generation run for its page count or its cost).
class TNullSink : public IPageSink {
public:
    void AddPage(const TPage&) override {}
    void Finish(int) override {}
};

// Sends every page of a model to a sink and finishes it.
void SendPages(const TPageModel& model, IPageSink& sink);

// A document's title as a window, a print job or a PDF shows it: composed (NFC), what is not UTF-8 as U+FFFD,
// control characters as spaces, runs of white space as one, none at either end.
std::string DocumentTitle(std::string_view title);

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
