#include "platform/report/PdfWriter.h"

#include "platform/report/FontFace.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace report {

namespace {

constexpr double kPtPerMM = 72.0 / MMPerInch;
// Page content is short and written for every page: the fastest compression; fonts and pictures once: the usual.
constexpr int kPageLevel = 1;

// Pages measure whole points (A4 is 595 x 842); positions are kept from the top edge.
double pagePt(double mm) {
    return std::round(mm * kPtPerMM);
}
double ypt(double pageHeightMM, double mm) {
    return pagePt(pageHeightMM) - mm * kPtPerMM;
}

// Appends a number with at most `decimals` decimals, no exponent, no trailing zeros.
void num(std::string& out, double v, int decimals = 3) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    const double scaled = std::round(std::fabs(v) * kScale[decimals]);
    if (!(scaled < 9e15)) { // out of range or NaN: nothing a page can hold
        out += '0';
        return;
    }
    auto n = static_cast<long long>(scaled);
    if (n == 0) {
        out += '0';
        return;
    }
    if (v < 0) out += '-';
    char buf[24];
    char* e = buf + sizeof buf;
    char* p = e;
    const long long unit = static_cast<long long>(kScale[decimals]);
    long long frac = n % unit, whole = n / unit;
    int digits = decimals;
    while (digits > 0 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    for (int k = 0; k < digits; ++k) {
        *--p = char('0' + frac % 10);
        frac /= 10;
    }
    if (digits > 0) *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    out.append(p, e);
}

// Appends the operands and operator of a rectangle, "x y w h re", in page points.
void rect(std::string& out, double pageHeightMM, const TRectMM& r) {
    num(out, r.Left * kPtPerMM);
    out += ' ';
    num(out, ypt(pageHeightMM, r.Bottom()));
    out += ' ';
    num(out, r.Width * kPtPerMM);
    out += ' ';
    num(out, r.Height * kPtPerMM);
    out += " re";
}

void color(std::string& out, TColor c, const char* op) {
    num(out, ((c >> 16) & 0xFF) / 255.0);
    out += ' ';
    num(out, ((c >> 8) & 0xFF) / 255.0);
    out += ' ';
    num(out, (c & 0xFF) / 255.0);
    out += ' ';
    out += op;
    out += '\n';
}

void hex4(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[(v >> 12) & 15];
    out += kHex[(v >> 8) & 15];
    out += kHex[(v >> 4) & 15];
    out += kHex[v & 15];
}

// Appends a character in UTF-16BE hex, as a surrogate pair beyond the basic plane.
void hexUtf16(std::string& out, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        hex4(out, 0xD800 + (c >> 10));
        hex4(out, 0xDC00 + (c & 0x3FF));
    } else {
        hex4(out, c);
    }
}

// A text string of the document information: UTF-16BE with its byte order mark, in hex.
std::string textString(std::string_view utf8) {
    std::string out = "<FEFF";
    for (size_t i = 0; i < utf8.size();)
        hexUtf16(out, NextChar(utf8, i));
    return out + ">";
}

// A deflate stream kept for the whole document: setting one up allocates and clears a quarter of a megabyte,
// which every page would pay again.
class TDeflater {
public:
    explicit TDeflater(int level) {
        if (deflateInit(&z_, level) != Z_OK) throw rtl::Exception("Sem memória para compactar o PDF");
    }
    ~TDeflater() { deflateEnd(&z_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    const std::string& operator()(std::string_view data) {
        deflateReset(&z_);
        out_.resize(deflateBound(&z_, static_cast<uLong>(data.size())));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        z_.next_out = reinterpret_cast<Bytef*>(out_.data());
        z_.avail_out = static_cast<uInt>(out_.size());
        const int r = ::deflate(&z_, Z_FINISH);
        out_.resize(z_.total_out);
        if (r != Z_STREAM_END) throw rtl::Exception("Falha ao compactar o PDF");
        return out_;
    }

private:
    z_stream z_{};
    std::string out_;
};

// A font as the document uses it: the glyphs shown and what each one reads as.
struct TFontUse {
    const TFontFace* Face = nullptr;
    std::string Name;                // resource name, "F1"
    std::vector<std::uint64_t> Used; // bit per glyph id
    std::vector<char32_t> Unicode;   // per glyph id: the character it shows (0: none known)

    void use(const TGlyph& g) {
        const size_t id = g.Id;
        if (id / 64 >= Used.size()) Used.resize(id / 64 + 1, 0);
        Used[id / 64] |= std::uint64_t(1) << (id % 64);
        if (id >= Unicode.size()) Unicode.resize(std::max<size_t>(id + 1, Unicode.size() * 2), 0);
        if (Unicode[id] == 0) Unicode[id] = g.Char;
    }
    std::vector<std::uint16_t> glyphs() const {
        std::vector<std::uint16_t> out;
        for (size_t w = 0; w < Used.size(); ++w)
            for (std::uint64_t bits = Used[w]; bits; bits &= bits - 1)
                out.push_back(static_cast<std::uint16_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        return out;
    }
};

// Texts that show the page count are written once the count is known. A report has one or two of them on each of
// thousands of pages, in a few boxes and fonts: the boxes and fonts are kept once, the texts packed in one buffer.
struct TDeferredStyle {
    double PageWidth = 0, PageHeight = 0; // mm
    TRectMM Box;
    TFontSpec Font;
    TAlignment Alignment = TAlignment::Left;
    bool operator==(const TDeferredStyle&) const = default;
};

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

struct TPdfWriter::TImpl {
    rtl::TSafeFile File;
    std::string Title;
    std::uint64_t Offset = 0;
    std::vector<std::uint64_t> Offsets{0}; // by object number; 0: not written yet
    std::vector<int> PageObjects;
    std::vector<TFontUse> Fonts;
    std::unordered_map<const TFontFace*, size_t> FontIndex;
    std::unordered_map<qint64, int> Images; // picture -> image object
    std::vector<TDeferredStyle> DeferredStyles;
    std::string Deferred; // per text: object, style, length, the text before the count
    std::vector<TGlyph> Glyphs; // scratch
    std::string Content, Buf;   // scratch
    TDeflater PageDeflate{kPageLevel}, Deflate{Z_DEFAULT_COMPRESSION};
    bool Done = false;

    // Content state of the page being written
    const TFontUse* CurFont = nullptr;
    double CurSize = -1;
    std::optional<TColor> CurFill, CurStroke;
    std::optional<double> CurLineWidth;

    static constexpr int kCatalog = 1, kPages = 2, kFontDict = 3, kInfo = 4;

    TImpl(const std::string& fileName, std::string title) : File(fileName), Title(std::move(title)) {
        Offsets.resize(kInfo + 1, 0);
        write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    }

    void write(std::string_view s) {
        File.Write(s);
        Offset += s.size();
    }
    int reserve() {
        Offsets.push_back(0);
        return static_cast<int>(Offsets.size() - 1);
    }
    void beginObject(int n) {
        Offsets[static_cast<size_t>(n)] = Offset;
        Buf.clear();
        Buf += std::to_string(n);
        Buf += " 0 obj\n";
        write(Buf);
    }
    void object(int n, std::string_view body) {
        beginObject(n);
        write(body);
        write("\nendobj\n");
    }
    // A stream object; `dict` holds the entries besides /Length.
    void stream(int n, std::string_view dict, std::string_view data) {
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

    TFontUse& font(const TFontFace& face) {
        auto it = FontIndex.find(&face);
        if (it != FontIndex.end()) return Fonts[it->second];
        FontIndex.emplace(&face, Fonts.size());
        TFontUse& f = Fonts.emplace_back();
        f.Face = &face;
        f.Name = "F" + std::to_string(Fonts.size());
        return f;
    }

    void setFill(std::string& c, TColor col) {
        if (CurFill == col) return;
        CurFill = col;
        color(c, col, "rg");
    }
    void setStroke(std::string& c, TColor col) {
        if (CurStroke == col) return;
        CurStroke = col;
        color(c, col, "RG");
    }
    void setLineWidth(std::string& c, double pt) {
        if (CurLineWidth == pt) return;
        CurLineWidth = pt;
        num(c, pt);
        c += " w\n";
    }
    void resetState() {
        CurFont = nullptr;
        CurSize = -1;
        CurFill.reset();
        CurStroke.reset();
        CurLineWidth.reset();
    }

    // Writes one text item into `c`, in page coordinates (points, origin at the bottom left).
    void text(std::string& c, const TFontSpec& spec, TAlignment align, const TRectMM& r, std::string_view s,
              double pageH) {
        const TFontFace& face = TFontFace::Of(spec);
        Glyphs.clear();
        bool plain = face.Shape(s, Glyphs);
        if (Glyphs.empty()) return;
        TFontUse& f = font(face);
        std::int64_t units = 0;
        for (const TGlyph& g : Glyphs) {
            units += g.Advance;
            f.use(g);
        }
        const double width = face.UnitsToMM(static_cast<double>(units), spec.Size);
        const double lineH = face.UnitsToMM(face.Ascent() + face.Descent(), spec.Size);
        TRectMM box = r;
        box.Height = std::max(box.Height, lineH);
        double x = box.Left;
        if (align == TAlignment::Right)
            x = box.Right() - width;
        else if (align == TAlignment::Center)
            x = box.Left + (box.Width - width) / 2;
        constexpr double eps = 1e-6;
        const bool clip = x < box.Left - eps || x + width > box.Right() + eps;
        if (clip) {
            c += "q\n";
            rect(c, pageH, box);
            c += " W n\n";
        }
        setFill(c, spec.Color);
        c += "BT\n";
        if (CurFont != &f || CurSize != spec.Size) {
            CurFont = &f;
            CurSize = spec.Size;
            c += '/';
            c += f.Name;
            c += ' ';
            num(c, spec.Size);
            c += " Tf\n";
        }
        const double baseline = box.Top + face.UnitsToMM(face.Ascent(), spec.Size);
        c += "1 0 0 1 ";
        num(c, x * kPtPerMM);
        c += ' ';
        num(c, ypt(pageH, baseline));
        c += " Tm\n";
        // One operator per item: Tj when the glyphs advance by their own widths, TJ with corrections otherwise.
        for (size_t i = 0; !plain && i < Glyphs.size(); ++i)
            if (Glyphs[i].OffsetX != 0 || Glyphs[i].Advance != face.GlyphAdvance(Glyphs[i].Id)) break;
            else if (i + 1 == Glyphs.size()) plain = true;
        if (plain) {
            c += '<';
            for (const TGlyph& g : Glyphs)
                hex4(c, g.Id);
            c += "> Tj\n";
        } else {
            c += '[';
            std::int64_t pen = 0, cursor = 0;
            for (const TGlyph& g : Glyphs) {
                const std::int64_t at = pen + g.OffsetX;
                if (at != cursor) {
                    num(c, -static_cast<double>(at - cursor) * 1000.0 / face.UnitsPerEm());
                    cursor = at;
                }
                c += '<';
                hex4(c, g.Id);
                c += '>';
                cursor += face.GlyphAdvance(g.Id);
                pen += g.Advance;
            }
            c += "] TJ\n";
        }
        c += "ET\n";
        if (spec.Underline) {
            const double thick = face.UnitsToMM(face.UnderlineThickness(), spec.Size);
            const double y = baseline + face.UnitsToMM(face.UnderlinePosition(), spec.Size) - thick / 2;
            rect(c, pageH, {x, y, width, thick});
            c += " f\n";
        }
        if (clip) {
            c += "Q\n";
            resetState();
        }
    }

    int image(const QImage& src) {
        auto found = Images.find(src.cacheKey());
        if (found != Images.end()) return found->second;
        const int obj = reserve();
        Images.emplace(src.cacheKey(), obj);
        const int w = src.width(), h = src.height();
        std::string smask;
        if (src.hasAlphaChannel()) {
            const QImage a = src.convertToFormat(QImage::Format_ARGB32);
            std::string alpha;
            alpha.reserve(size_t(w) * size_t(h));
            bool opaque = true;
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    alpha += char(qAlpha(line[x]));
                    opaque = opaque && qAlpha(line[x]) == 255;
                }
            }
            if (!opaque) {
                const int m = reserve();
                stream(m,
                       "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                       Deflate(alpha));
                smask = " /SMask " + std::to_string(m) + " 0 R";
            }
        }
        const std::string head =
            "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h);
        // Black and white pictures (bar codes) one bit per pixel; grey pictures and pictures of few colours
        // (logos) losslessly; photographs as JPEG.
        const QImage rgb = src.convertToFormat(QImage::Format_RGB32);
        bool gray = true, bw = true;
        std::unordered_set<QRgb> colours;
        for (int y = 0; y < h && (gray || colours.size() <= 256); ++y) {
            auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb p = line[x] & 0xFFFFFF;
                const bool g = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
                gray = gray && g;
                bw = bw && (p == 0 || p == 0xFFFFFF);
                if (colours.size() <= 256) colours.insert(p);
            }
        }
        std::string data;
        if (bw) {
            const int stride = (w + 7) / 8;
            data.assign(size_t(stride) * size_t(h), '\0');
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = 0; x < w; ++x)
                    if (line[x] & 0xFFFFFF) data[size_t(y) * size_t(stride) + size_t(x / 8)] |= char(0x80 >> (x % 8));
            }
            stream(obj, head + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode" + smask,
                   Deflate(data));
        } else if (gray) {
            data.reserve(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = 0; x < w; ++x)
                    data += char(qRed(line[x]));
            }
            stream(obj, head + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode" + smask,
                   Deflate(data));
        } else if (colours.size() <= 256) {
            data.reserve(size_t(w) * size_t(h) * 3);
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    data += char(qRed(line[x]));
                    data += char(qGreen(line[x]));
                    data += char(qBlue(line[x]));
                }
            }
            stream(obj, head + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode" + smask,
                   Deflate(data));
        } else {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(90);
            if (!writer.write(rgb)) throw rtl::Exception("Não foi possível compactar uma imagem do relatório");
            stream(obj, head + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode" + smask,
                   std::string_view(jpeg.constData(), size_t(jpeg.size())));
        }
        return obj;
    }

    void addPage(const TPage& page) {
        const double pageH = page.Height;
        std::string& c = Content;
        c.clear();
        resetState();
        std::string xobjects;
        const double minPen = 25.4 / 600; // the thinnest line a printer draws
        for (const TPageItem& it : page.Items) {
            switch (it.Kind) {
            case TItemKind::Text:
                if (it.PageCountFollows) {
                    const TDeferredStyle style{page.Width, pageH, it.Rect, it.Font, it.Alignment};
                    size_t index = DeferredStyles.size();
                    for (size_t back = 0; back < 8 && back < DeferredStyles.size(); ++back)
                        if (DeferredStyles[DeferredStyles.size() - 1 - back] == style) {
                            index = DeferredStyles.size() - 1 - back;
                            break;
                        }
                    if (index == DeferredStyles.size()) DeferredStyles.push_back(style);
                    const int obj = reserve();
                    putInt(Deferred, static_cast<std::uint32_t>(obj));
                    putInt(Deferred, static_cast<std::uint32_t>(index));
                    putInt(Deferred, static_cast<std::uint32_t>(it.Text.size()));
                    Deferred += it.Text;
                    const std::string name = "/T" + std::to_string(obj);
                    xobjects += name + " " + std::to_string(obj) + " 0 R ";
                    c += name + " Do\n";
                    break;
                }
                if (!it.Text.empty()) text(c, it.Font, it.Alignment, it.Rect, it.Text, pageH);
                break;
            case TItemKind::Line:
                setStroke(c, it.PenColor);
                setLineWidth(c, std::max(it.PenWidth, minPen) * kPtPerMM);
                num(c, it.Rect.Left * kPtPerMM);
                c += ' ';
                num(c, ypt(pageH, it.Rect.Top));
                c += " m ";
                num(c, it.Rect.Right() * kPtPerMM);
                c += ' ';
                num(c, ypt(pageH, it.Rect.Bottom()));
                c += " l S\n";
                break;
            case TItemKind::Rect: {
                const bool stroke = it.PenWidth > 0;
                if (!stroke && !it.Filled) break;
                if (it.Filled) setFill(c, it.FillColor);
                if (stroke) {
                    setStroke(c, it.PenColor);
                    setLineWidth(c, std::max(it.PenWidth, minPen) * kPtPerMM);
                }
                rect(c, pageH, it.Rect);
                c += it.Filled && stroke ? " B\n" : it.Filled ? " f\n" : " S\n";
                break;
            }
            case TItemKind::Image: {
                if (!it.Picture || it.Picture->isNull()) break;
                const QImage& img = *it.Picture;
                const int obj = image(img);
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
                if (xobjects.find(name + " ") == std::string::npos)
                    xobjects += name + " " + std::to_string(obj) + " 0 R ";
                c += "q\n";
                rect(c, pageH, box);
                c += " W n\n";
                num(c, target.Width * kPtPerMM);
                c += " 0 0 ";
                num(c, target.Height * kPtPerMM);
                c += ' ';
                num(c, target.Left * kPtPerMM);
                c += ' ';
                num(c, ypt(pageH, target.Bottom()));
                c += " cm " + name + " Do\nQ\n";
                resetState();
                break;
            }
            }
        }
        const int contents = reserve();
        stream(contents, "/Filter /FlateDecode", PageDeflate(c));
        const int pageObj = reserve();
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        num(dict, pagePt(page.Width));
        dict += ' ';
        num(dict, pagePt(page.Height));
        dict += "] /Resources << /Font 3 0 R";
        if (!xobjects.empty()) dict += " /XObject << " + xobjects + ">>";
        dict += " >> /Contents " + std::to_string(contents) + " 0 R >>";
        object(pageObj, dict);
        PageObjects.push_back(pageObj);
    }

    void writeDeferred(int pageCount) {
        for (size_t at = 0; at < Deferred.size();) {
            const int obj = static_cast<int>(getInt(Deferred, at));
            const TDeferredStyle& d = DeferredStyles[getInt(Deferred, at)];
            const size_t length = getInt(Deferred, at);
            std::string withCount(Deferred.data() + at, length);
            at += length;
            withCount += std::to_string(pageCount);
            std::string c;
            resetState();
            text(c, d.Font, d.Alignment, d.Box, withCount, d.PageHeight);
            std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 ";
            num(dict, pagePt(d.PageWidth));
            dict += ' ';
            num(dict, pagePt(d.PageHeight));
            dict += "] /Resources << /Font 3 0 R >> /Filter /FlateDecode";
            stream(obj, dict, Deflate(c));
        }
        Deferred.clear();
    }

    void writeFont(TFontUse& f, int typeObj) {
        const TFontFace& face = *f.Face;
        const std::vector<std::uint16_t> glyphs = f.glyphs();
        const std::string program = face.Subset(glyphs);
        // Subset tag: six capitals that depend on the glyphs kept.
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint16_t g : glyphs)
            h = (h ^ g) * 1099511628211ull;
        for (char ch : face.PostScriptName())
            h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
        std::string tag;
        for (int k = 0; k < 6; ++k, h /= 26)
            tag += char('A' + h % 26);
        const std::string base = "/" + tag + "+" + face.PostScriptName();
        const double k = 1000.0 / face.UnitsPerEm();

        const int cid = reserve(), desc = reserve(), file = reserve(), toUnicode = reserve();
        stream(file, "/Length1 " + std::to_string(program.size()) + " /Filter /FlateDecode", Deflate(program));

        std::string d = "<< /Type /FontDescriptor /FontName " + base;
        int flags = 32; // nonsymbolic
        if (face.FixedPitch()) flags |= 1;
        if (face.IsItalic()) flags |= 64;
        d += " /Flags " + std::to_string(flags) + " /FontBBox [";
        for (int i = 0; i < 4; ++i) {
            num(d, face.BBox()[i] * k, 0);
            d += i < 3 ? " " : "]";
        }
        d += " /ItalicAngle ";
        num(d, face.ItalicAngle(), 2);
        d += " /Ascent ";
        num(d, face.Ascent() * k, 0);
        d += " /Descent ";
        num(d, -face.Descent() * k, 0);
        d += " /CapHeight ";
        num(d, face.CapHeight() * k, 0);
        d += face.IsBold() ? " /StemV 120" : " /StemV 80";
        d += " /FontFile2 " + std::to_string(file) + " 0 R >>";
        object(desc, d);

        std::string w = "[";
        for (size_t i = 0; i < glyphs.size();) {
            size_t j = i;
            w += std::to_string(glyphs[i]) + " [";
            while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
                num(w, face.GlyphAdvance(glyphs[j]) * k);
                w += ' ';
                ++j;
            }
            w.back() = ']';
            w += ' ';
            i = j;
        }
        w += "]";
        object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                        std::to_string(desc) + " 0 R /CIDToGIDMap /Identity /DW " +
                        std::to_string(static_cast<int>(std::lround(face.GlyphAdvance(0) * k))) + " /W " + w + " >>");

        std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::uint16_t> mapped;
        for (std::uint16_t g : glyphs)
            if (g < f.Unicode.size() && f.Unicode[g] != 0 && f.Unicode[g] != 0xFFFD) mapped.push_back(g);
        for (size_t i = 0; i < mapped.size(); i += 100) {
            const size_t n = std::min<size_t>(100, mapped.size() - i);
            cmap += std::to_string(n) + " beginbfchar\n";
            for (size_t j = i; j < i + n; ++j) {
                cmap += '<';
                hex4(cmap, mapped[j]);
                cmap += "> <";
                hexUtf16(cmap, f.Unicode[mapped[j]]);
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
        stream(toUnicode, "/Filter /FlateDecode", Deflate(cmap));

        object(typeObj, "<< /Type /Font /Subtype /Type0 /BaseFont " + base + " /Encoding /Identity-H /DescendantFonts [" +
                            std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
    }

    void finish(int pageCount) {
        if (PageObjects.empty()) addPage(TPage{}); // a document shows at least one page
        writeDeferred(pageCount);
        std::string fontDict = "<<";
        for (TFontUse& f : Fonts) {
            const int obj = reserve();
            writeFont(f, obj);
            fontDict += " /" + f.Name + " " + std::to_string(obj) + " 0 R";
        }
        object(kFontDict, fontDict + " >>");
        std::string kids = "<< /Type /Pages /Count " + std::to_string(PageObjects.size()) + " /Kids [";
        for (size_t i = 0; i < PageObjects.size(); ++i) {
            kids += std::to_string(PageObjects[i]);
            kids += i + 1 < PageObjects.size() ? " 0 R " : " 0 R";
        }
        object(kPages, kids + "] >>");
        object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(date, sizeof date, "(D:%Y%m%d%H%M%SZ)", &tm);
        std::string info = "<< /Creator (expedicao) /Producer (expedicao) /CreationDate " + std::string(date);
        if (!Title.empty()) info += " /Title " + textString(Title);
        object(kInfo, info + " >>");

        const std::uint64_t xref = Offset;
        std::string x = "xref\n0 " + std::to_string(Offsets.size()) + "\n0000000000 65535 f \n";
        char line[24];
        for (size_t n = 1; n < Offsets.size(); ++n) {
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(Offsets[n]));
            x += line;
            if (x.size() > 60000) {
                write(x);
                x.clear();
            }
        }
        // A file identifier from the content written.
        std::uint64_t h = 1469598103934665603ull ^ Offset;
        for (std::uint64_t o : Offsets)
            h = (h ^ o) * 1099511628211ull;
        char id[40];
        std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(h * 1099511628211ull ^ Offsets.size()));
        x += "trailer\n<< /Size " + std::to_string(Offsets.size()) + " /Root 1 0 R /Info 4 0 R /ID [<" + id + "> <" +
             id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        write(x);
        File.Commit();
    }
};

TPdfWriter::TPdfWriter(const std::string& fileName, const std::string& title)
    : d_(std::make_unique<TImpl>(fileName, title)) {}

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
    if (!d_->Done) d_->File.Abort();
    d_.reset();
}

} // namespace report
