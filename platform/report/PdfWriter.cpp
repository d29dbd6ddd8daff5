#include "platform/report/PdfWriter.h"

#include "platform/report/FontFace.h"
#include "platform/report/PdfFont.h"
#include "platform/report/PdfImage.h"
#include "platform/report/PdfObjects.h"
#include "platform/report/SerialWorker.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace report {

using pdf::HexUtf16;
using pdf::Num;

namespace {

constexpr double kPtPerMM = 72.0 / MMPerInch;
// Page content is short and written for every page: the fastest level; fonts and pictures once: the usual.
constexpr int kPageLevel = 1, kLevel = 6;
// Content shorter than this is written as it is: deflate gains less on it than its filter entry takes, and a report
// has one such text (the page count) on every page.
constexpr size_t kDeflateFrom = 256;
constexpr double kMinPen = 25.4 / 600; // mm: the thinnest line a printer draws

// Pages measure whole points (A4 is 595 x 842); positions are kept from the top edge.
double pagePt(double mm) {
    const double pt = mm * kPtPerMM;
    if (!(std::fabs(pt) < 4e15)) return std::round(pt);
    // std::round without a call into the maths library (exact in this range): every text asks for it
    const double whole = static_cast<double>(static_cast<long long>(pt)), rest = pt - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}
// `topPt`: the page's top edge, pagePt of its height (worked out once a page: every text and line asks for it).
double ypt(double topPt, double mm) {
    return topPt - mm * kPtPerMM;
}

// A page's content as it is built: appends go to room made ahead, without the checks and the zero fill a string
// would make for every number and glyph code.
class TContent {
public:
    void clear() { size_ = 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    // Room for `n` more characters at the end; Used() with where the writing ended.
    char* Room(size_t n) {
        if (cap_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void Used(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    TContent& operator+=(char ch) {
        *Room(1) = ch;
        ++size_;
        return *this;
    }
    TContent& operator+=(std::string_view s) {
        if (s.empty()) return *this;
        std::memcpy(Room(s.size()), s.data(), s.size());
        size_ += s.size();
        return *this;
    }

private:
    void grow(size_t n) {
        const size_t cap = std::max({cap_ * 2, size_ + n, size_t{4096}});
        auto data = std::make_unique<char[]>(cap);
        if (size_) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        cap_ = cap;
    }
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, cap_ = 0;
};

void Num(TContent& out, double v, int decimals = 3) {
    out.Used(pdf::PutNum(out.Room(pdf::kNumChars), v, decimals));
}

// std::llround without a call into the maths library (exact below 2^52; beyond, what the library gives).
long long roundToLL(double v) {
    if (!(std::fabs(v) < 4e15)) return std::llround(v);
    auto t = static_cast<long long>(v);
    const double rest = v - static_cast<double>(t);
    if (rest >= 0.5)
        ++t;
    else if (rest <= -0.5)
        --t;
    return t;
}

// Appends the operands and operator of a rectangle, "x y w h re", in page points.
void rect(TContent& out, double topPt, const TRectMM& r) {
    Num(out, r.Left * kPtPerMM);
    out += ' ';
    Num(out, ypt(topPt, r.Bottom()));
    out += ' ';
    Num(out, r.Width * kPtPerMM);
    out += ' ';
    Num(out, r.Height * kPtPerMM);
    out += " re";
}

void color(TContent& out, TColor c, const char* op) {
    Num(out, ((c >> 16) & 0xFF) / 255.0);
    out += ' ';
    Num(out, ((c >> 8) & 0xFF) / 255.0);
    out += ' ';
    Num(out, (c & 0xFF) / 255.0);
    out += ' ';
    out += op;
    out += '\n';
}

// A text string of the document information: UTF-16BE with its byte order mark, in hex.
std::string textString(std::string_view utf8) {
    std::string out = "<FEFF";
    for (size_t i = 0; i < utf8.size();)
        HexUtf16(out, NextChar(utf8, i));
    return out + ">";
}

// Texts that show the page count are written once the count is known. A report has one or two of them on each of
// thousands of pages, in a few boxes and fonts: the boxes and fonts are kept once, the texts packed in one buffer.
struct TDeferredStyle {
    double PageWidth = 0, PageHeight = 0; // mm
    TRectMM Box;
    TFontSpec Font;
    TAlignment Alignment = TAlignment::Left;
    bool operator==(const TDeferredStyle&) const = default;
};

// A glyph code inside a literal string, written at `p` (room for four characters); returns the end. The bytes as
// they are, with the string's own delimiters, the escape and line ends escaped (half the size of hex, and less for
// the compressor).
constexpr auto kEscaped = [] {
    std::array<char, 256> e{}; // the letter after the backslash; 0: written as it is
    e['('] = '(';
    e[')'] = ')';
    e['\\'] = '\\';
    e['\r'] = 'r';
    e['\n'] = 'n';
    return e;
}();
char* codeByte(char* p, unsigned b) {
    if (const char e = kEscaped[b]) {
        *p++ = '\\';
        *p++ = e;
    } else {
        *p++ = static_cast<char>(b);
    }
    return p;
}
char* codeBytes(char* p, unsigned code) {
    const auto [v, length] = pdf::TFont::Bytes(code);
    if (length == 2) p = codeByte(p, v >> 8);
    return codeByte(p, v & 0xFF);
}

// How a font writes the characters below 256 of a text that needs no shaping, learnt as they are first met: the
// code of each, as it stands inside a literal string, and its advance. A code stays what it was first given
// (PdfFont.h), so most texts of a report are written from this table alone, in one pass over their bytes.
struct TLatinCodes {
    // kReturn: a CR, which shows as a space and takes a LF right after it along
    enum TState : std::uint8_t { kUnknown, kCode, kReturn, kHidden, kShaped };
    struct TEntry {
        char Bytes[4];         // the code, escaped; Length of them count
        std::uint16_t Advance; // font units
        std::uint8_t Length;
        TState State;
    };
    pdf::TFont* Font = nullptr; // set with the first code
    std::array<TEntry, 256> Entries{};
};

// Whether two items draw the same: everything the writer reads of an item. A picture is the same when it is the
// same image (the writer keeps its images by the same key).
bool sameItem(const TPageItem& a, const TPageItem& b) {
    if (a.Kind != b.Kind || !(a.Rect == b.Rect) || a.Alignment != b.Alignment || a.Filled != b.Filled ||
        a.ImageMode != b.ImageMode || a.PageCountFollows != b.PageCountFollows || a.PenWidth != b.PenWidth ||
        a.PenColor != b.PenColor || a.FillColor != b.FillColor || !(a.Font == b.Font) || a.Text != b.Text)
        return false;
    if (a.Picture == b.Picture) return true;
    return a.Picture && b.Picture && a.Picture->cacheKey() == b.Picture->cacheKey();
}

void putInt(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
std::uint32_t getInt(const std::string& in, size_t& at) {
    std::uint32_t v;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

} // namespace

// The file's side of the writer: objects written one after another, each one's place kept for the cross-reference
// table, streams deflated where asked. Object numbers are given out by the writer.
struct TOutput {
    std::optional<rtl::TSafeFile> OwnFile; // the file opened by name
    rtl::TSafeFile& File;
    std::uint64_t Offset = 0;
    std::vector<std::uint64_t> Offsets{0}; // by object number; 0: not written yet
    std::string Buf;                       // scratch
    pdf::TDeflater PageDeflate{kPageLevel}, Deflate{kLevel};

    // the largest place a cross-reference entry holds (ten digits)
    static constexpr std::uint64_t kMaxOffset = 9'999'999'999;

    TOutput(const std::string& fileName, std::uint64_t countedBefore)
        : OwnFile(std::in_place, fileName), File(*OwnFile), Offset(countedBefore) {}
    explicit TOutput(rtl::TSafeFile& file) : File(file) {}

    void write(std::string_view s) {
        File.Write(s);
        Offset += s.size();
    }
    void beginObject(int n) {
        if (Offset > kMaxOffset)
            throw rtl::Exception(rtl::Format("O relatório não cabe no arquivo PDF %s: passaria de 9.999.999.999 bytes, "
                                             "o maior tamanho que um PDF pode indicar",
                                             File.FileName()));
        const auto at = static_cast<size_t>(n);
        if (at >= Offsets.size()) Offsets.resize(at + 1, 0);
        Offsets[at] = Offset;
        Buf.clear();
        Buf += std::to_string(n);
        Buf += " 0 obj\n";
        write(Buf);
    }
    void Object(int n, std::string_view body) {
        beginObject(n);
        write(body);
        write("\nendobj\n");
    }
    void RawStream(int n, std::string_view dict, std::string_view data) {
        beginObject(n);
        Buf.clear();
        Buf += "<<";
        Buf += dict;
        Buf += " /Length ";
        Buf += std::to_string(data.size());
        Buf += ">>\nstream\n";
        write(Buf);
        write(data);
        write("\nendstream\nendobj\n");
    }
    // Content of a page or of a form: deflated at the fastest level, or written as it is when short.
    void contentStream(int n, const std::string& dict, std::string_view content) {
        if (content.size() < kDeflateFrom)
            RawStream(n, dict, content);
        else
            RawStream(n, dict.empty() ? "/Filter /FlateDecode" : dict + " /Filter /FlateDecode", PageDeflate(content));
    }
    void Stream(int n, std::string_view dict, std::string_view data) {
        RawStream(n, std::string(dict) + " /Filter /FlateDecode", Deflate(data));
    }
    // A page: its content (`start`: the deflated start it begins with, or none) and its dictionary.
    void page(int contents, std::string_view content, const pdf::TDeflater::TStart* start, int pageObj,
              std::string_view dict) {
        if (start && content.size() >= kDeflateFrom)
            RawStream(contents, "/Filter /FlateDecode", PageDeflate(content, *start));
        else
            contentStream(contents, "", content);
        Object(pageObj, dict);
    }
};

struct TPdfWriter::TImpl final : pdf::IObjects {
    TOutput Out;
    std::string Title;
    std::vector<int> PageObjects;
    std::deque<pdf::TFont> Fonts;
    std::unordered_map<const TFontFace*, pdf::TFont*> FontIndex;
    std::unordered_map<qint64, int> Images; // picture -> image object
    std::vector<TDeferredStyle> DeferredStyles;
    std::string Deferred;       // per text: object, style, length, the text before the count
    std::vector<TGlyph> Glyphs; // scratch
    struct TOutline {
        const TFontFace* Face;
        std::uint16_t Glyph;
        std::int64_t At; // units of the text's face from the start of the line
    };
    std::vector<TOutline> Outlines; // scratch: glyphs of a text drawn as outlines
    std::u32string Chars;           // scratch
    TContent Content;               // scratch
    TContent Codes;                 // scratch: the codes of a text of Latin characters
    std::unordered_map<const TFontFace*, std::unique_ptr<TLatinCodes>> LatinIndex;
    const TFontFace* LatinFace = nullptr; // the face of Latin, the table of the text before
    TLatinCodes* Latin = nullptr;
    std::string Buf2, XObjects; // scratch
    bool Done = false;

    // Content state of the page being written
    const pdf::TFont* CurFont = nullptr;
    double CurSize = -1;
    std::optional<TColor> CurFill, CurStroke;
    std::optional<double> CurLineWidth;
    // Consecutive texts share one text object; each line starts relative to the one before (thousandths of a point).
    bool InText = false;
    long long LineX = 0, LineY = 0;

    // The leading items of the page before (the page header, a group's header below it), with the content they
    // gave and the state after each: a page that starts with the same items starts with the same content, copied
    // instead of written again. What the writer writes for an item depends only on the item and that state (a
    // glyph's code and a picture's object stay what they were first given). The run ends before the first text
    // with the page count (each page writes its own object for it) and at kLeadItems.
    static constexpr size_t kLeadItems = 64;
    struct TAfter { // the content and the state after an item
        size_t Bytes, XObjectsSize;
        const pdf::TFont* Font;
        double Size;
        std::optional<TColor> Fill, Stroke;
        std::optional<double> LineWidth;
        bool InText;
        long long LineX, LineY;
    };
    struct TLead {
        double Width = -1, Height = -1;
        std::vector<TPageItem> Items;
        std::vector<TAfter> After;
        std::string Content, XObjects; // as far as the last of Items
    } Lead;
    // The content of Lead.Items[0, Items) deflated as the start of a stream (PdfObjects.h), for the pages that start
    // with it; Items 0: none. Made for a start of kDeflatedFrom bytes or more, and kept while pages start with it.
    static constexpr size_t kDeflatedFrom = 512;
    struct TDeflatedLead {
        std::shared_ptr<const pdf::TDeflater::TStart> Start; // shared with the pages waiting to be written
        size_t Items = 0;
    } DeflatedLead;

    static constexpr int kCatalog = 1, kPages = 2, kFontDict = 3, kInfo = 4;
    int LastObject = kInfo;

    // With a thread of its own, the file's side runs there while pages come: this thread turns the next page's items
    // into content while the one before is deflated and written. Only the content's bytes go over; the items stay
    // with the thread that laid them out. Content buffers come back for the pages after.
    std::mutex BuffersLock;
    std::vector<std::string> Buffers;
    std::optional<TSerialWorker> Worker; // last: stops before what its jobs use goes

    TImpl(const std::string& fileName, std::string title, std::uint64_t countedBefore)
        : Out(fileName, countedBefore), Title(DocumentTitle(title)) {
        Start();
    }
    TImpl(rtl::TSafeFile& file, std::string title) : Out(file), Title(DocumentTitle(title)) { Start(); }
    void Start() {
        Out.Offsets.resize(kInfo + 1, 0);
        Out.write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    }

    // Objects

    // Objects: written here, or on the writer's thread after what went there before them.

    int Reserve() override { return ++LastObject; }
    void Object(int n, std::string_view body) override {
        if (!Worker) return Out.Object(n, body);
        Worker->Post([this, n, body = std::string(body)] { Out.Object(n, body); });
    }
    void RawStream(int n, std::string_view dict, std::string_view data) override {
        if (!Worker) return Out.RawStream(n, dict, data);
        Worker->Post([this, n, dict = std::string(dict), data = std::string(data)] { Out.RawStream(n, dict, data); });
    }
    void Stream(int n, std::string_view dict, std::string_view data) override {
        if (!Worker) return Out.Stream(n, dict, data);
        Worker->Post([this, n, dict = std::string(dict), data = std::string(data)] { Out.Stream(n, dict, data); });
    }
    std::string buffer() {
        std::lock_guard<std::mutex> g(BuffersLock);
        if (Buffers.empty()) return {};
        std::string b = std::move(Buffers.back());
        Buffers.pop_back();
        return b;
    }

    // The face and the font of the text before: most texts of a page share them.
    const std::string* LastName = nullptr;
    bool LastBold = false, LastItalic = false;
    const TFontFace* LastFace = nullptr;
    const TFontFace* LastFontFace = nullptr;
    pdf::TFont* LastFont = nullptr;
    // Millimetres of the line height and the ascent of the text before's face and size.
    const TFontFace* MetricsFace = nullptr;
    double MetricsSize = 0, LineHeight = 0, AscentMM = 0;

    const TFontFace& faceOf(const TFontSpec& spec) {
        if (!LastFace || LastName != &spec.Name.str() || LastBold != spec.Bold || LastItalic != spec.Italic) {
            LastFace = &TFontFace::Of(spec);
            LastName = &spec.Name.str(); // names are interned
            LastBold = spec.Bold;
            LastItalic = spec.Italic;
        }
        return *LastFace;
    }

    pdf::TFont& font(const TFontFace& face) {
        if (&face != LastFontFace) {
            LastFont = &fontOf(face);
            LastFontFace = &face;
        }
        return *LastFont;
    }
    pdf::TFont& fontOf(const TFontFace& face) {
        auto it = FontIndex.find(&face);
        if (it != FontIndex.end()) return *it->second;
        pdf::TFont& f = Fonts.emplace_back(face, "F" + std::to_string(Fonts.size() + 1));
        FontIndex.emplace(&face, &f);
        return f;
    }

    // Graphics state

    void setFill(TContent& c, TColor col) {
        if (CurFill == col) return;
        CurFill = col;
        color(c, col, "rg");
    }
    void setStroke(TContent& c, TColor col) {
        if (CurStroke == col) return;
        CurStroke = col;
        color(c, col, "RG");
    }
    void setLineWidth(TContent& c, double pt) {
        if (CurLineWidth == pt) return;
        CurLineWidth = pt;
        Num(c, pt);
        c += " w\n";
    }
    void resetState() {
        CurFont = nullptr;
        CurSize = -1;
        CurFill.reset();
        CurStroke.reset();
        CurLineWidth.reset();
    }
    void beginText(TContent& c) {
        if (InText) return;
        c += "BT\n";
        InText = true;
        LineX = LineY = 0;
    }
    void endText(TContent& c) {
        if (!InText) return;
        c += "ET\n";
        InText = false;
    }
    // Starts a line of text at (x, y) points, relative to the line before.
    void moveTo(TContent& c, double x, double y) {
        const long long tx = roundToLL(x * 1000), ty = roundToLL(y * 1000);
        char* p = pdf::PutMilli(c.Room(2 * pdf::kNumChars + 4), tx - LineX);
        *p++ = ' ';
        p = pdf::PutMilli(p, ty - LineY);
        std::memcpy(p, " Td\n", 4);
        c.Used(p + 4);
        LineX = tx;
        LineY = ty;
    }
    void setFont(TContent& c, const pdf::TFont& f, double size) {
        if (CurFont == &f && CurSize == size) return;
        CurFont = &f;
        CurSize = size;
        c += '/';
        c += f.Name();
        c += ' ';
        Num(c, size);
        c += " Tf\n";
    }

    TLatinCodes& latinCodes(const TFontFace& face) {
        if (&face != LatinFace) {
            std::unique_ptr<TLatinCodes>& t = LatinIndex[&face];
            if (!t) t = std::make_unique<TLatinCodes>();
            Latin = t.get();
            LatinFace = &face;
        }
        return *Latin;
    }

    // The codes of a text of `face` whose characters are all below 256 and need no shaping, as Shape and run()
    // would write them, into Codes (empty: no glyph), with their advance in font units. False for any other text,
    // before any code is given: it goes through Shape.
    bool latinText(const TFontFace& face, std::string_view s, std::int64_t& units) {
        TLatinCodes& t = latinCodes(face);
        const char* const bytes = s.data();
        const size_t size = s.size();
        for (;;) {
            Codes.clear();
            char* p = Codes.Room(4 * size); // one character: one code of at most four characters
            std::int64_t sum = 0;
            bool known = true;
            for (size_t i = 0; i < size;) { // the place kept in a register but for characters beyond ASCII
                const auto b = static_cast<unsigned char>(bytes[i]);
                char32_t ch = b;
                if (b < 0x80) {
                    ++i;
                } else {
                    size_t at = i;
                    ch = NextChar(s, at);
                    i = at;
                    if (ch > 0xFF) return false;
                }
                const TLatinCodes::TEntry& e = t.Entries[ch];
                if (e.State == TLatinCodes::kCode) [[likely]] {
                    std::memcpy(p, e.Bytes, 4);
                    p += e.Length;
                    sum += e.Advance;
                    continue;
                }
                if (e.State == TLatinCodes::kReturn) { // CR LF shows as one space
                    std::memcpy(p, e.Bytes, 4);
                    p += e.Length;
                    sum += e.Advance;
                    if (i < size && bytes[i] == '\n') ++i;
                    continue;
                }
                if (e.State == TLatinCodes::kHidden) continue;
                if (e.State == TLatinCodes::kShaped) return false;
                known = false;
                break;
            }
            if (known) {
                Codes.Used(p);
                units = sum;
                return true;
            }
            if (!learnLatin(t, face, s)) return false;
        }
    }
    // Fills the entries of the characters of `s` not met before; false when one of them needs shaping. Codes are
    // given in the order of the text, as run() gives them, and only once the whole text is known to need none.
    bool learnLatin(TLatinCodes& t, const TFontFace& face, std::string_view s) {
        bool newCodes = false;
        for (size_t i = 0; i < s.size();) {
            const char32_t ch = NextChar(s, i);
            if (ch > 0xFF) return false;
            TLatinCodes::TEntry& e = t.Entries[ch];
            if (e.State != TLatinCodes::kUnknown) {
                if (e.State == TLatinCodes::kShaped) return false;
                continue;
            }
            const TFontFace::TPlainChar plain = face.PlainChar(ch);
            if (plain.Kind == TFontFace::TPlainChar::kShaped) {
                e.State = TLatinCodes::kShaped;
                return false;
            }
            if (plain.Kind == TFontFace::TPlainChar::kHidden) e.State = TLatinCodes::kHidden;
            newCodes = newCodes || plain.Kind == TFontFace::TPlainChar::kGlyph;
        }
        if (!newCodes) return true;
        if (!t.Font) t.Font = &font(face);
        for (size_t i = 0; i < s.size();) {
            const char32_t ch = NextChar(s, i);
            TLatinCodes::TEntry& e = t.Entries[ch];
            if (e.State != TLatinCodes::kUnknown) continue;
            const TFontFace::TPlainChar plain = face.PlainChar(ch);
            // a tab or a line break reads as a space
            const char32_t reads = ch < 0x20 ? U' ' : ch;
            const std::uint16_t code = t.Font->Code(plain.Glyph, std::u32string_view(&reads, 1));
            e.Length = static_cast<std::uint8_t>(codeBytes(e.Bytes, code) - e.Bytes);
            e.Advance = static_cast<std::uint16_t>(plain.Advance);
            e.State = ch == '\r' ? TLatinCodes::kReturn : TLatinCodes::kCode;
        }
        return true;
    }

    // Page items, in page coordinates (points, origin at the bottom left)

    // One text. Glyphs of a fallback face are a run of their own in their own font; every glyph reads as its part
    // of the text (PdfFont.h).
    void text(TContent& c, const TFontSpec& spec, TAlignment align, const TRectMM& r, std::string_view s,
              double topPt) {
        const TFontFace& face = faceOf(spec);
        if (&face != MetricsFace || spec.Size != MetricsSize) {
            MetricsFace = &face;
            MetricsSize = spec.Size;
            LineHeight = face.UnitsToMM(face.Ascent() + face.Descent(), spec.Size);
            AscentMM = face.UnitsToMM(face.Ascent(), spec.Size);
        }
        std::int64_t units = 0;
        const bool latin = latinText(face, s, units);
        bool plain = true;
        if (latin) {
            if (Codes.view().empty()) return;
        } else {
            Glyphs.clear();
            Chars.clear();
            plain = face.Shape(s, Glyphs, &Chars);
            if (Glyphs.empty()) return;
            for (const TGlyph& g : Glyphs)
                units += g.Advance;
        }
        const double width = face.UnitsToMM(static_cast<double>(units), spec.Size);
        TRectMM box = r;
        box.Height = std::max(box.Height, LineHeight);
        double x = box.Left;
        if (align == TAlignment::Right)
            x = box.Right() - width;
        else if (align == TAlignment::Center)
            x = box.Left + (box.Width - width) / 2;
        constexpr double eps = 1e-6;
        const bool clip = x < box.Left - eps || x + width > box.Right() + eps;
        if (clip) {
            endText(c);
            c += "q\n";
            rect(c, topPt, box);
            c += " W n\n";
        }
        setFill(c, spec.Color);
        beginText(c);
        const double baseline = box.Top + AscentMM;
        if (latin) {
            setFont(c, *latinCodes(face).Font, spec.Size);
            moveTo(c, x * kPtPerMM, ypt(topPt, baseline));
            const std::string_view codes = Codes.view();
            char* p = c.Room(codes.size() + 6);
            *p++ = '(';
            std::memcpy(p, codes.data(), codes.size());
            p += codes.size();
            std::memcpy(p, ") Tj\n", 5);
            c.Used(p + 5);
        } else {
            std::int64_t pen = 0;
            // Right-to-left text (with the digits and Latin inside it) is drawn in display order, as a marked-content
            // sequence of its own: readers that take each piece of text in content order and reorder it by the
            // bidirectional algorithm (pdf.js) then reorder it alone, with its own direction, instead of together with
            // the left-to-right text beside it.
            for (size_t from = 0; from < Glyphs.size();) {
                const TFontFace& runFace = *Glyphs[from].Face;
                const bool rtl = Glyphs[from].Level > 0;
                if (rtl && (from == 0 || Glyphs[from - 1].Level == 0)) c += "/Span BMC\n";
                size_t to = from + 1;
                while (to < Glyphs.size() && Glyphs[to].Face == &runFace && (Glyphs[to].Level > 0) == rtl)
                    ++to;
                pdf::TFont& f = font(runFace);
                setFont(c, f, spec.Size);
                moveTo(c, (pen == 0 ? x : x + face.UnitsToMM(static_cast<double>(pen), spec.Size)) * kPtPerMM,
                       ypt(topPt, baseline));
                pen += run(c, f, face.UnitsPerEm(), from, to, plain, pen);
                if (rtl && (to == Glyphs.size() || Glyphs[to].Level == 0)) c += "EMC\n";
                from = to;
            }
        }
        if (!Outlines.empty()) {
            endText(c);
            for (const TOutline& o : Outlines) {
                const std::string path = o.Face->GlyphPath(o.Glyph);
                if (path.empty()) continue;
                // points per font unit, finer than Num writes
                char kb[32];
                const std::string_view k(
                    kb, static_cast<std::size_t>(std::to_chars(kb, kb + sizeof kb, spec.Size / o.Face->UnitsPerEm(),
                                                               std::chars_format::fixed, 7)
                                                     .ptr -
                                                 kb));
                c += "q ";
                c += k;
                c += " 0 0 ";
                c += k;
                c += ' ';
                Num(c, (x + face.UnitsToMM(static_cast<double>(o.At), spec.Size)) * kPtPerMM);
                c += ' ';
                Num(c, ypt(topPt, baseline));
                c += " cm\n" + path + "f Q\n";
            }
            Outlines.clear();
        }
        if (spec.Underline) {
            endText(c);
            const double thick = face.UnitsToMM(face.UnderlineThickness(), spec.Size);
            const double y = baseline + face.UnitsToMM(face.UnderlinePosition(), spec.Size) - thick / 2;
            rect(c, topPt, {x, y, width, thick});
            c += " f\n";
        }
        if (clip) {
            endText(c);
            c += "Q\n";
            resetState();
        }
    }

    // Glyphs [from, to) of one face from the start of the line: Tj when they advance by their own widths, TJ with
    // corrections otherwise (`plain`: known to need none). Returns their advance in units of the text's face
    // (`upem` units to the em); `start` is where they begin in those units, for the outlines they leave to draw.
    std::int64_t run(TContent& c, pdf::TFont& f, int upem, size_t from, size_t to, bool known, std::int64_t start) {
        const TFontFace& face = f.Face();
        const double scale = known ? 1 : static_cast<double>(upem) / face.UnitsPerEm(); // not needed when known
        bool plain = true;
        for (size_t i = from; !known && i < to && plain; ++i)
            plain = Glyphs[i].OffsetX == 0 && Glyphs[i].Count != 0 &&
                    Glyphs[i].Advance == std::lround(face.GlyphAdvance(Glyphs[i].Id) * scale);
        auto code = [&](const TGlyph& g, int advance = pdf::TFont::kOwnAdvance) {
            f.Codes(
                g.Id, std::u32string_view(Chars).substr(g.First, g.Count),
                [&](std::uint16_t code) { c.Used(codeBytes(c.Room(4), code)); }, advance);
        };
        std::int64_t pen = 0;
        if (plain && known) { // one character, one glyph, one code of at most four characters each
            char* p = c.Room(4 * (to - from) + 1);
            *p++ = '(';
            for (size_t i = from; i < to; ++i) {
                const TGlyph& g = Glyphs[i];
                p = codeBytes(p, f.Code(g.Id, std::u32string_view(&Chars[g.First], 1)));
                pen += g.Advance;
            }
            c.Used(p);
            c += ") Tj\n";
            return pen;
        }
        if (plain) {
            c += '(';
            for (size_t i = from; i < to; ++i) {
                const TGlyph& g = Glyphs[i];
                // a code for each part of what the glyph reads as, at most four characters each
                char* p = c.Room(4 * std::max<size_t>(g.Count, 1));
                if (g.Count == 1)
                    p = codeBytes(p, f.Code(g.Id, std::u32string_view(&Chars[g.First], 1)));
                else
                    f.Codes(g.Id, std::u32string_view(Chars).substr(g.First, g.Count),
                            [&p](std::uint16_t code) { p = codeBytes(p, code); });
                c.Used(p);
                pen += g.Advance;
            }
            c += ") Tj\n";
            return pen;
        }
        // positions in thousandths of an em
        c += '[';
        double cursor = 0;
        const double own = 1000.0 / face.UnitsPerEm(), wanted = 1000.0 / upem;
        bool open = false;
        for (size_t i = from; i < to; ++i) {
            const TGlyph& g = Glyphs[i];
            if (g.Count == 0) {
                // a glyph that reads as nothing has no code to read wrongly: its outline is drawn after the text
                Outlines.push_back({&face, g.Id, start + pen + g.OffsetX});
                pen += g.Advance;
                continue;
            }
            const double at = static_cast<double>(pen + g.OffsetX) * wanted;
            if (std::fabs(at - cursor) >= 0.0005) {
                if (open) c += ')';
                open = false;
                Num(c, -(at - cursor));
                cursor = at;
            }
            if (!open) c += '(';
            open = true;
            auto drawnBack = [&](const TGlyph& m) {
                return m.Count != 0 && m.OffsetX < 0 && m.Advance == 0 && face.GlyphAdvance(m.Id) == 0;
            };
            // Marks drawn back over this letter (stacked accents without a precomposed letter) are drawn as
            // outlines, and what they read as follows the letter on a code that draws and advances nothing: text
            // goes on where the letter ends, for readers that measure a glyph by the font's own advance (a mark's
            // is zero) as for those that take the file's widths.
            size_t last = i + 1;
            std::uint32_t end = g.First + g.Count;
            while (last < to && drawnBack(Glyphs[last]) && Glyphs[last].First == end)
                end += Glyphs[last++].Count;
            std::uint16_t carrier = pdf::TFont::kNone;
            if (last > i + 1 && end - (g.First + g.Count) <= 4)
                carrier = f.Carrier(std::u32string_view(Chars).substr(g.First + g.Count, end - (g.First + g.Count)));
            if (carrier != pdf::TFont::kNone) {
                code(g);
                c.Used(codeBytes(c.Room(4), carrier));
                cursor += face.GlyphAdvance(g.Id) * own;
                pen += g.Advance;
                for (++i; i < last; ++i) {
                    Outlines.push_back({&face, Glyphs[i].Id, start + pen + Glyphs[i].OffsetX});
                    pen += Glyphs[i].Advance;
                }
                --i;
                continue;
            }
            // Otherwise a mark drawn back over the letter before it advances as far as it was drawn back, so that
            // it ends where the next letter starts: readers that part words at gaps keep the word whole.
            const int pulled =
                drawnBack(g) ? static_cast<int>(std::lround(-g.OffsetX / scale)) : pdf::TFont::kOwnAdvance;
            code(g, pulled);
            cursor += (pulled == pdf::TFont::kOwnAdvance ? face.GlyphAdvance(g.Id) : pulled) * own;
            pen += g.Advance;
        }
        if (open) c += ')';
        c += "] TJ\n";
        return pen;
    }

    void pageCountText(TContent& c, const TPageItem& it, const TPage& page) {
        endText(c);
        const TDeferredStyle style{page.Width, page.Height, it.Rect, it.Font, it.Alignment};
        size_t index = DeferredStyles.size();
        for (size_t back = 0; back < 8 && back < DeferredStyles.size(); ++back)
            if (DeferredStyles[DeferredStyles.size() - 1 - back] == style) {
                index = DeferredStyles.size() - 1 - back;
                break;
            }
        if (index == DeferredStyles.size()) DeferredStyles.push_back(style);
        const int obj = Reserve();
        putInt(Deferred, static_cast<std::uint32_t>(obj));
        putInt(Deferred, static_cast<std::uint32_t>(index));
        putInt(Deferred, static_cast<std::uint32_t>(it.Text.size()));
        Deferred += it.Text;
        const std::string name = "/T" + std::to_string(obj);
        XObjects += name + " " + std::to_string(obj) + " 0 R ";
        c += name + " Do\n";
    }

    void line(TContent& c, const TPageItem& it, double topPt) {
        endText(c);
        setStroke(c, it.PenColor);
        setLineWidth(c, std::max(it.PenWidth, kMinPen) * kPtPerMM);
        Num(c, it.Rect.Left * kPtPerMM);
        c += ' ';
        Num(c, ypt(topPt, it.Rect.Top));
        c += " m ";
        Num(c, it.Rect.Right() * kPtPerMM);
        c += ' ';
        Num(c, ypt(topPt, it.Rect.Bottom()));
        c += " l S\n";
    }

    void rectangle(TContent& c, const TPageItem& it, double topPt) {
        const bool stroke = it.PenWidth > 0;
        if (!stroke && !it.Filled) return;
        endText(c);
        if (it.Filled) setFill(c, it.FillColor);
        if (stroke) {
            setStroke(c, it.PenColor);
            setLineWidth(c, std::max(it.PenWidth, kMinPen) * kPtPerMM);
        }
        rect(c, topPt, it.Rect);
        c += it.Filled && stroke ? " B\n" : it.Filled ? " f\n" : " S\n";
    }

    void image(TContent& c, const TPageItem& it, double topPt) {
        if (!it.Picture || it.Picture->isNull()) return;
        endText(c);
        const QImage& img = *it.Picture;
        auto found = Images.find(img.cacheKey());
        int obj = 0;
        if (found != Images.end()) {
            obj = found->second;
        } else {
            obj = Reserve();
            Images.emplace(img.cacheKey(), obj);
            pdf::WriteImage(*this, obj, img);
        }
        const TRectMM& box = it.Rect;
        TRectMM target = box;
        if (it.ImageMode == TImageMode::StretchKeep) {
            const double s = std::min(box.Width / img.width(), box.Height / img.height());
            target = {box.Left + (box.Width - img.width() * s) / 2, box.Top + (box.Height - img.height() * s) / 2,
                      img.width() * s, img.height() * s};
        } else if (it.ImageMode == TImageMode::Center || it.ImageMode == TImageMode::TopLeft) {
            const double w = img.width() * MMPerInch / 96.0, h = img.height() * MMPerInch / 96.0;
            target = it.ImageMode == TImageMode::Center
                         ? TRectMM{box.Left + (box.Width - w) / 2, box.Top + (box.Height - h) / 2, w, h}
                         : TRectMM{box.Left, box.Top, w, h};
        }
        const std::string name = "/I" + std::to_string(obj);
        if (XObjects.find(name + " ") == std::string::npos) XObjects += name + " " + std::to_string(obj) + " 0 R ";
        c += "q\n";
        rect(c, topPt, box);
        c += " W n\n";
        Num(c, target.Width * kPtPerMM);
        c += " 0 0 ";
        Num(c, target.Height * kPtPerMM);
        c += ' ';
        Num(c, target.Left * kPtPerMM);
        c += ' ';
        Num(c, ypt(topPt, target.Bottom()));
        c += " cm " + name + " Do\nQ\n";
        resetState();
    }

    void item(TContent& c, const TPageItem& it, const TPage& page, double topPt) {
        switch (it.Kind) {
        case TItemKind::Text:
            if (it.PageCountFollows)
                pageCountText(c, it, page);
            else if (!it.Text.empty())
                text(c, it.Font, it.Alignment, it.Rect, it.Text, topPt);
            break;
        case TItemKind::Line:
            line(c, it, topPt);
            break;
        case TItemKind::Rect:
            rectangle(c, it, topPt);
            break;
        case TItemKind::Image:
            image(c, it, topPt);
            break;
        }
    }

    void addPage(const TPage& page) {
        TContent& c = Content;
        c.clear();
        XObjects.clear();
        resetState();
        const std::vector<TPageItem>& items = page.Items;
        // The items this page starts with in common with the page before: their content as it was.
        size_t common = 0;
        if (page.Width == Lead.Width && page.Height == Lead.Height)
            while (common < Lead.Items.size() && common < items.size() && sameItem(items[common], Lead.Items[common]))
                ++common;
        if (DeflatedLead.Items > common) DeflatedLead.Items = 0;
        if (!DeflatedLead.Items && common && Lead.After[common - 1].Bytes >= kDeflatedFrom) {
            DeflatedLead.Start = std::make_shared<const pdf::TDeflater::TStart>(pdf::TDeflater::Start(
                std::string_view(Lead.Content).substr(0, Lead.After[common - 1].Bytes), kPageLevel));
            DeflatedLead.Items = common;
        }
        if (common) {
            const TAfter& a = Lead.After[common - 1];
            c += std::string_view(Lead.Content).substr(0, a.Bytes);
            XObjects.assign(Lead.XObjects, 0, a.XObjectsSize);
            CurFont = a.Font;
            CurSize = a.Size;
            CurFill = a.Fill;
            CurStroke = a.Stroke;
            CurLineWidth = a.LineWidth;
            InText = a.InText;
            LineX = a.LineX;
            LineY = a.LineY;
        }
        // The page's leading items, for the next page: those in common are there already.
        size_t lead = common;
        while (lead < items.size() && lead < kLeadItems && !items[lead].PageCountFollows)
            ++lead;
        Lead.Items.resize(lead);
        Lead.After.resize(lead);
        for (size_t i = common; i < lead; ++i)
            Lead.Items[i] = items[i];
        Lead.Width = page.Width;
        Lead.Height = page.Height;
        const double topPt = pagePt(page.Height);
        for (size_t i = common; i < items.size(); ++i) {
            item(c, items[i], page, topPt);
            if (i < lead)
                Lead.After[i] = {c.view().size(), XObjects.size(), CurFont, CurSize, CurFill,
                                 CurStroke,       CurLineWidth,    InText,  LineX,   LineY};
        }
        if (lead > common) {
            const size_t from = common ? Lead.After[common - 1].Bytes : 0;
            Lead.Content.resize(from);
            Lead.Content.append(c.view().substr(from, Lead.After[lead - 1].Bytes - from));
            Lead.XObjects = XObjects.substr(0, Lead.After[lead - 1].XObjectsSize);
        }
        endText(c);
        const int contents = Reserve(), pageObj = Reserve();
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        Num(dict, pagePt(page.Width));
        dict += ' ';
        Num(dict, pagePt(page.Height));
        dict += "] /Resources << /Font 3 0 R";
        if (!XObjects.empty()) dict += " /XObject << " + XObjects + ">>";
        dict += " >> /Contents " + std::to_string(contents) + " 0 R >>";
        PageObjects.push_back(pageObj);
        std::shared_ptr<const pdf::TDeflater::TStart> start;
        if (DeflatedLead.Items) start = DeflatedLead.Start;
        if (!Worker) return Out.page(contents, c.view(), start.get(), pageObj, dict);
        std::string content = buffer();
        content.assign(c.view());
        Worker->Post([this, contents, content = std::move(content), start = std::move(start), pageObj,
                      dict = std::move(dict)]() mutable {
            Out.page(contents, content, start.get(), pageObj, dict);
            std::lock_guard<std::mutex> g(BuffersLock);
            Buffers.push_back(std::move(content));
        });
    }

    void writeDeferred(int pageCount) {
        const std::string count = std::to_string(pageCount);
        std::vector<std::string> dicts(DeferredStyles.size()); // by style, made once
        for (size_t at = 0; at < Deferred.size();) {
            const int obj = static_cast<int>(getInt(Deferred, at));
            const size_t style = getInt(Deferred, at);
            const TDeferredStyle& d = DeferredStyles[style];
            const size_t length = getInt(Deferred, at);
            std::string& withCount = Buf2;
            withCount.assign(Deferred.data() + at, length);
            at += length;
            withCount += count;
            TContent& c = Content;
            c.clear();
            resetState();
            text(c, d.Font, d.Alignment, d.Box, withCount, pagePt(d.PageHeight));
            endText(c);
            std::string& dict = dicts[style];
            if (dict.empty()) {
                dict = "/Type /XObject /Subtype /Form /BBox [0 0 ";
                Num(dict, pagePt(d.PageWidth));
                dict += ' ';
                Num(dict, pagePt(d.PageHeight));
                dict += "] /Resources << /Font 3 0 R >>";
            }
            Out.contentStream(obj, dict, c.view());
        }
        Deferred.clear();
    }

    void finish(int pageCount) {
        if (Worker) { // the pages written, the rest is written here
            Worker->Drain();
            Worker.reset();
        }
        if (PageObjects.empty()) addPage(TPage{}); // a document shows at least one page
        writeDeferred(pageCount);
        std::string fontDict = "<<";
        for (const pdf::TFont& f : Fonts) {
            const int obj = Reserve();
            f.Write(*this, obj);
            fontDict += " /" + f.Name() + " " + std::to_string(obj) + " 0 R";
        }
        Object(kFontDict, fontDict + " >>");
        std::string kids = "<< /Type /Pages /Count " + std::to_string(PageObjects.size()) + " /Kids [";
        for (size_t i = 0; i < PageObjects.size(); ++i) {
            kids += std::to_string(PageObjects[i]);
            kids += i + 1 < PageObjects.size() ? " 0 R " : " 0 R";
        }
        Object(kPages, kids + "] >>");
        Object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(date, sizeof date, "(D:%Y%m%d%H%M%SZ)", &tm);
        std::string info = "<< /Creator (expedicao) /Producer (expedicao) /CreationDate " + std::string(date);
        if (!Title.empty()) info += " /Title " + textString(Title);
        Object(kInfo, info + " >>");

        Out.Offsets.resize(static_cast<size_t>(LastObject) + 1, 0);
        const std::uint64_t xref = Out.Offset;
        std::string x = "xref\n0 " + std::to_string(Out.Offsets.size()) + "\n0000000000 65535 f \n";
        char line[24];
        for (size_t n = 1; n < Out.Offsets.size(); ++n) {
            // ten digits (beginObject refuses a place beyond), " 00000 n \n"
            std::uint64_t o = Out.Offsets[n];
            std::memcpy(line + 10, " 00000 n \n", 10);
            for (int k = 9; k >= 0; --k, o /= 10)
                line[k] = char('0' + o % 10);
            x.append(line, 20);
            if (x.size() > 60000) {
                Out.write(x);
                x.clear();
            }
        }
        // A file identifier from the content written.
        std::uint64_t h = 1469598103934665603ull ^ Out.Offset;
        for (std::uint64_t o : Out.Offsets)
            h = (h ^ o) * 1099511628211ull;
        char id[40];
        std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(h * 1099511628211ull ^ Out.Offsets.size()));
        x += "trailer\n<< /Size " + std::to_string(Out.Offsets.size()) + " /Root 1 0 R /Info 4 0 R /ID [<" + id +
             "> <" + id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        Out.write(x);
        Out.File.Commit();
    }
};

TPdfWriter::TPdfWriter(const std::string& fileName, const std::string& title, std::uint64_t countedBefore)
    : d_(std::make_unique<TImpl>(fileName, title, countedBefore)) {}

TPdfWriter::TPdfWriter(const std::string& fileName, const std::string& title, TThreading threading)
    : TPdfWriter(fileName, title) {
    if (threading == TThreading::OwnThread) d_->Worker.emplace(8, 4);
}

TPdfWriter::TPdfWriter(rtl::TSafeFile& file, const std::string& title) : d_(std::make_unique<TImpl>(file, title)) {}

TPdfWriter::~TPdfWriter() {
    Abort();
}

int TPdfWriter::PagesAdded() const {
    return d_ ? static_cast<int>(d_->PageObjects.size()) : 0;
}

void TPdfWriter::AddPage(const TPage& page) {
    if (!d_ || d_->Done) throw rtl::Exception("O arquivo PDF já foi encerrado");
    try {
        d_->addPage(page);
    } catch (...) {
        Abort();
        throw;
    }
}

void TPdfWriter::Finish(int pageCount) {
    if (!d_ || d_->Done) throw rtl::Exception("O arquivo PDF já foi encerrado");
    try {
        d_->finish(pageCount);
        d_->Done = true;
    } catch (...) {
        Abort();
        throw;
    }
}

void TPdfWriter::Abort() noexcept {
    if (!d_) return;
    d_->Worker.reset(); // the pages not written yet are dropped, the one being written ends
    if (!d_->Done) d_->Out.File.Abort();
    d_.reset();
}

} // namespace report
