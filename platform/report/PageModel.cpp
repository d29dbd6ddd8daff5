/*
 * Builds page items, prints them as text, measures and wraps text, and prepares the GUI
 * application and document titles. A page gets its items through the Add functions, and an item
 * that shows the total page count carries a flag until the count is known. TPageModelSink::Finish
 * then fills it in across the stored pages, while SendPages replays a stored model into another
 * sink, with the count last. Widths and line heights come from TFontFace, and wrapping builds on
 * those widths. The table of font names is shared by the process and guarded by a lock.
 */
#include "platform/report/PageModel.h"

#include "platform/rtl/Unload.h"

#include "platform/report/FontFace.h"
#include "platform/rtl/Display.h"

#include <QFont>
#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <charconv>
#include <tuple>
#include <unordered_set>

namespace report {

namespace {
// Freed with the library (the host unloads it and loads it again in the same process), never with the static
// objects: a host's exit() from another thread must not take them from under a report being laid out.
struct Names {
    std::mutex lock;
    // Elements of an unordered_set stay where they are when it grows, so pointers handed out by
    // internName last as long as the table.
    std::unordered_set<std::string> names;
};
// Second pointer to the table made in internName, for FreeNames to reach it. It stays null, and
// deleting it does nothing, if no name was ever interned.
Names* g_names = nullptr;
__attribute__((destructor(rtl::kUnloadPriority))) void FreeNames() {
    if (rtl::Unloading()) delete g_names;
}

// Equal names give the same pointer: emplace leaves an existing entry alone and returns it. The
// lock covers the lookup as well as the insertion, because another thread may be growing the set.
const std::string* internName(std::string_view name) {
    static Names* const names = g_names = new Names;
    std::lock_guard g(names->lock);
    return &*names->names.emplace(name).first;
}
} // namespace

TFontName::TFontName() {
    // Looked up once, so default fonts, made in large numbers with page items, take neither the
    // lock nor a hash lookup.
    static const std::string* arial = internName("Arial");
    name_ = arial;
}

TFontName::TFontName(std::string_view name) : name_(internName(name)) {}

std::ostream& operator<<(std::ostream& out, const TFontName& name) {
    return out << name.str();
}

TPageItem& TPage::AddText(const TRectMM& r, std::string text, const TFontSpec& font, TAlignment align) {
    TPageItem& it = Items.emplace_back();
    it.Kind = TItemKind::Text;
    it.Rect = r;
    it.Text = std::move(text);
    it.Font = font;
    it.Alignment = align;
    return it;
}

TPageItem& TPage::AddLine(double x1, double y1, double x2, double y2, double penWidth, TColor color) {
    TPageItem& it = Items.emplace_back();
    it.Kind = TItemKind::Line;
    // The end point is kept as a signed size: a line from (10, 20) to (30, 5) gets width 20 and
    // height -15. Putting the rectangle in order would turn the line onto the other diagonal.
    it.Rect = {x1, y1, x2 - x1, y2 - y1};
    it.PenWidth = penWidth;
    it.PenColor = color;
    return it;
}

TPageItem& TPage::AddRect(const TRectMM& r, bool filled, TColor fill, double penWidth, TColor pen) {
    TPageItem& it = Items.emplace_back();
    it.Kind = TItemKind::Rect;
    it.Rect = r;
    it.Filled = filled;
    it.FillColor = fill;
    it.PenWidth = penWidth;
    it.PenColor = pen;
    return it;
}

TPageItem& TPage::AddImage(const TRectMM& r, std::shared_ptr<const QImage> picture, TImageMode mode) {
    TPageItem& it = Items.emplace_back();
    it.Kind = TItemKind::Image;
    it.Rect = r;
    it.Picture = std::move(picture);
    it.ImageMode = mode;
    return it;
}

TPageItem& TPage::AddPageCountText(const TRectMM& r, std::string before, const TFontSpec& font, TAlignment align) {
    TPageItem& it = AddText(r, std::move(before), font, align);
    it.PageCountFollows = true;
    return it;
}

// Appends the count to the text before it, so "Page 2 of " becomes "Page 2 of 7". Clearing the
// flag makes a second call harmless.
void ResolvePageCount(TPageItem& item, int pageCount) {
    if (!item.PageCountFollows) return;
    item.Text += std::to_string(pageCount);
    item.PageCountFollows = false;
}

void TPageModelSink::Finish(int pageCount) {
    for (TPage& page : Model.Pages)
        for (TPageItem& it : page.Items)
            ResolvePageCount(it, pageCount);
}

void SendPages(const TPageModel& model, IPageSink& sink) {
    // The model is const, so a count still pending goes out unresolved and the sink gets the
    // number from Finish.
    for (const TPage& page : model.Pages)
        sink.AddPage(page);
    sink.Finish(model.PageCount());
}

namespace {

std::string num(double v) {
    char buf[32];
    if (std::fabs(v) < 0.005) v = 0; // no "-0.00"
    // to_chars ignores the locale, so dumps keep a decimal point whatever the host has set.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr);
}

std::string color(TColor c) {
    char buf[16];
    // The mask drops the bits above the low 24, which keeps the result at six digits.
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buf;
}

// Escaping line breaks keeps an item on one line of the dump; escaping quotes and backslashes
// keeps the end of the text unambiguous.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out + "\"";
}

const char* alignName(TAlignment a) {
    switch (a) {
    case TAlignment::Center:
        return "center";
    case TAlignment::Right:
        return "right";
    default:
        return "left";
    }
}

const char* modeName(TImageMode m) {
    switch (m) {
    case TImageMode::StretchKeep:
        return "fit";
    case TImageMode::Center:
        return "center";
    case TImageMode::TopLeft:
        return "topleft";
    default:
        return "stretch";
    }
}

} // namespace

std::string DumpPage(const TPage& page, int pageNo) {
    std::string out = "page " + std::to_string(pageNo) + " " + num(page.Width) + "x" + num(page.Height) + "\n";
    for (const TPageItem& it : page.Items) {
        const TRectMM& r = it.Rect;
        switch (it.Kind) {
        case TItemKind::Text: {
            std::string style;
            if (it.Font.Bold) style += 'B';
            if (it.Font.Italic) style += 'I';
            if (it.Font.Underline) style += 'U';
            // A placeholder keeps the number of columns the same for plain text.
            if (style.empty()) style = "-";
            out += "  text " + num(r.Left) + "," + num(r.Top) + " " + num(r.Width) + "x" + num(r.Height) + " " +
                   it.Font.Name + " " + num(it.Font.Size) + " " + style + " " + alignName(it.Alignment) + " " +
                   color(it.Font.Color) + " " + quoted(it.Text) + (it.PageCountFollows ? " +pagecount" : "") + "\n";
            break;
        }
        case TItemKind::Line:
            // Prints both end points, where the other kinds print position and size.
            out += "  line " + num(r.Left) + "," + num(r.Top) + " " + num(r.Right()) + "," + num(r.Bottom()) + " " +
                   num(it.PenWidth) + " " + color(it.PenColor) + "\n";
            break;
        case TItemKind::Rect:
            out += "  rect " + num(r.Left) + "," + num(r.Top) + " " + num(r.Width) + "x" + num(r.Height) + " " +
                   (it.Filled ? "fill " + color(it.FillColor) : std::string("nofill")) + " pen " + num(it.PenWidth) +
                   " " + color(it.PenColor) + "\n";
            break;
        case TItemKind::Image: {
            // Size in pixels of the picture itself, apart from the box in millimetres; a missing
            // and a null picture both read "empty".
            std::string size = it.Picture && !it.Picture->isNull()
                                   ? std::to_string(it.Picture->width()) + "x" + std::to_string(it.Picture->height())
                                   : std::string("empty");
            out += "  image " + num(r.Left) + "," + num(r.Top) + " " + num(r.Width) + "x" + num(r.Height) + " " +
                   modeName(it.ImageMode) + " " + size + "\n";
            break;
        }
        }
    }
    return out;
}

std::string DumpPages(const TPageModel& model) {
    std::string out;
    for (int i = 0; i < model.PageCount(); ++i)
        out += DumpPage(model.Pages[i], i + 1);
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Metrics

double TextWidthMM(const TFontSpec& font, const std::string& text) {
    if (text.empty()) return 0;
    const TFontFace& face = TFontFace::Of(font);
    return face.UnitsToMM(static_cast<double>(face.AdvanceUnits(text)), font.Size);
}

double LineHeightMM(const TFontSpec& font) {
    const TFontFace& face = TFontFace::Of(font);
    // Ascent plus descent only, with no extra gap between lines.
    return face.UnitsToMM(face.Ascent() + face.Descent(), font.Size);
}

std::vector<std::string> WrapText(const TFontSpec& font, const std::string& text, double width) {
    std::vector<std::string> out;
    // Split into paragraphs on CR LF, CR or LF.
    std::vector<std::string> paras;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            paras.push_back(cur);
            cur.clear();
            // CR LF counts as one break.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += ch;
        }
    }
    // A final break adds no blank line: "a\n" gives one paragraph, "a\n\n" gives "a" and an empty
    // one.
    if (!cur.empty() || text.empty()) paras.push_back(cur);
    if (text.empty()) return {};

    // The tolerance keeps text that exactly fills the width from wrapping through rounding.
    auto fits = [&](const std::string& s) { return TextWidthMM(font, s) <= width + 1e-6; };
    for (const std::string& p : paras) {
        // Words keep their leading spaces out; runs of spaces collapse at line breaks only.
        std::vector<std::string> words;
        std::string w;
        for (char ch : p) {
            if (ch == ' ') {
                words.push_back(w);
                w.clear();
            } else {
                w += ch;
            }
        }
        words.push_back(w);
        std::string line;
        // Separate from line.empty(), since a started line may be empty: a leading space yields an
        // empty first word, and the next word is then joined after a space, which keeps the
        // indent.
        bool lineStarted = false;
        for (const std::string& word : words) {
            std::string candidate = lineStarted ? line + " " + word : word;
            if (fits(candidate)) {
                line = candidate;
                lineStarted = true;
                continue;
            }
            if (lineStarted) {
                out.push_back(line);
                line.clear();
                lineStarted = false;
            }
            // The word alone: split by characters when it does not fit a line.
            std::string piece;
            for (size_t i = 0; i < word.size();) {
                const size_t at = i;
                NextChar(word, i);
                std::string ch = word.substr(at, i - at);
                // A character wider than the line still gets a line of its own, so the loop
                // neither stalls nor emits an empty piece.
                if (!piece.empty() && !fits(piece + ch)) {
                    out.push_back(piece);
                    piece.clear();
                }
                piece += ch;
            }
            // The rest stays open for the next word. With room for four equal characters, "ab
            // cdefgh i" gives "ab", "cdef" and "gh i".
            line = piece;
            lineStarted = true;
        }
        // An empty paragraph also arrives here, with one empty word, and so keeps its blank line.
        out.push_back(line);
    }
    return out;
}

void EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance()) {
            const rtl::TOffscreenWithoutDisplay platform;
            // Static because QApplication keeps references to argc and argv for its whole life.
            static int argc = 1;
            static char name[] = "report";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives until the process ends
        }
        // Set for a host's own application too; it applies to the whole process.
        QFont::insertSubstitution("Arial", "Liberation Sans");
    });
}

std::string DocumentTitle(std::string_view title) {
    std::u32string u = rtl::Utf8Decode(title);
    rtl::ComposeNfc(u);
    std::u32string out;
    for (char32_t c : u) {
        // Control characters and the Unicode line and paragraph separators count as blanks; the
        // no-break space, 0xA0, does not.
        const bool blank = c <= 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != U' ')
            out += U' ';
    }
    // Runs were already reduced to one space and leading ones skipped, so one removal is enough: "
    // Sales\r\n\tNorth \n" becomes "Sales North".
    if (!out.empty() && out.back() == U' ') out.pop_back();
    return rtl::Utf8Encode(out);
}

} // namespace report
