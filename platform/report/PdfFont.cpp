#include "platform/report/PdfFont.h"

#include "platform/report/FontFace.h"

#include <algorithm>
#include <cmath>

namespace report::pdf {

std::uint16_t TFont::newCode(std::uint16_t glyph, std::u32string_view text) {
    if (glyph >= first_.size()) {
        const size_t n = std::max<size_t>(glyph + 1u, std::min<size_t>(first_.size() * 2, face_->GlyphCount()));
        first_.resize(n, kNone);
        single_.resize(n, 0);
    }
    const bool full = glyphs_.size() >= kNone; // no codes left: the glyph reads as its first text
    std::uint16_t& first = first_[glyph];
    if (first == kNone) {
        if (full) return 0;
        first = static_cast<std::uint16_t>(glyphs_.size());
        glyphs_.push_back(glyph);
        texts_.emplace_back(text);
        if (text.size() == 1) single_[glyph] = text[0];
        return first;
    }
    if (texts_[first] == text || full) return first;
    auto key = std::make_pair(glyph, std::u32string(text));
    if (auto it = others_.find(key); it != others_.end()) return it->second;
    const auto code = static_cast<std::uint16_t>(glyphs_.size());
    glyphs_.push_back(glyph);
    texts_.push_back(key.second);
    others_.emplace(std::move(key), code);
    return code;
}

std::uint16_t TFont::addCode(std::uint16_t glyph, std::u32string_view text, int advance) {
    const auto code = static_cast<std::uint16_t>(glyphs_.size());
    glyphs_.push_back(glyph);
    texts_.emplace_back(text);
    advance_.resize(glyphs_.size(), kOwnAdvance);
    advance_.back() = advance;
    return code;
}

std::uint16_t TFont::Carrier(std::u32string_view text) {
    const std::uint16_t space = face_->SpaceGlyph();
    if (space == 0 || glyphs_.size() >= kNone) return kNone;
    auto [it, added] = carriers_.try_emplace(std::u32string(text), kNone);
    if (added) it->second = addCode(space, text, 0);
    return it->second;
}

std::uint16_t TFont::placedCode(std::uint16_t glyph, std::u32string_view text, int advance) {
    if (glyphs_.size() >= kNone) return Code(glyph, text);
    auto [it, added] = placed_.try_emplace(std::make_tuple(glyph, std::u32string(text), advance), kNone);
    if (added) it->second = addCode(glyph, text, advance);
    return it->second;
}

void TFont::Write(IObjects& out, int typeObj) const {
    const TFontFace& face = *face_;
    std::vector<std::uint16_t> glyphs = glyphs_;
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());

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

    const int cid = out.Reserve(), desc = out.Reserve(), file = out.Reserve(), toUnicode = out.Reserve();
    out.Stream(file, "/Length1 " + std::to_string(program.size()), program);

    std::string d = "<< /Type /FontDescriptor /FontName " + base;
    int flags = 32; // nonsymbolic
    if (face.FixedPitch()) flags |= 1;
    if (face.IsItalic()) flags |= 64;
    d += " /Flags " + std::to_string(flags) + " /FontBBox [";
    for (int i = 0; i < 4; ++i) {
        Num(d, face.BBox()[i] * k, 0);
        d += i < 3 ? " " : "]";
    }
    d += " /ItalicAngle ";
    Num(d, face.ItalicAngle(), 2);
    d += " /Ascent ";
    Num(d, face.Ascent() * k, 0);
    d += " /Descent ";
    Num(d, -face.Descent() * k, 0);
    d += " /CapHeight ";
    Num(d, face.CapHeight() * k, 0);
    d += face.IsBold() ? " /StemV 120" : " /StemV 80";
    d += " /FontFile2 " + std::to_string(file) + " 0 R >>";
    out.Object(desc, d);

    // The widths and the glyph of every code, 0 to the last.
    std::string w = "[0 [";
    std::string gids(2 * glyphs_.size(), '\0');
    for (size_t c = 0; c < glyphs_.size(); ++c) {
        Num(w, (c < advance_.size() && advance_[c] != kOwnAdvance ? advance_[c] : face.GlyphAdvance(glyphs_[c])) * k);
        w += ' ';
        gids[2 * c] = char(glyphs_[c] >> 8);
        gids[2 * c + 1] = char(glyphs_[c] & 0xFF);
    }
    w += "]]";
    if (glyphs_.empty()) w = "[]";
    const int m = out.Reserve();
    out.Stream(m, "", gids);
    const std::string map = std::to_string(m) + " 0 R";
    out.Object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                        std::to_string(desc) + " 0 R /CIDToGIDMap " + map + " /DW " +
                        std::to_string(static_cast<int>(std::lround(face.GlyphAdvance(0) * k))) + " /W " + w + " >>");

    // What each code reads as; a code of an empty text reads as nothing.
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto textOf = [&](unsigned c) -> const std::u32string& { return texts_[c]; };
    std::vector<unsigned> mapped;
    for (size_t c = 0; c < texts_.size(); ++c)
        if (!texts_[c].empty()) mapped.push_back(static_cast<unsigned>(c));
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            cmap += '<';
            Hex4(cmap, mapped[j]);
            cmap += "> <";
            const std::u32string& t = textOf(mapped[j]);
            for (size_t at = 0, units = 0; at < t.size(); ++at) { // Codes keeps a text within the limit
                units += t[at] > 0xFFFF ? 2 : 1;
                if (units > kUnits) break;
                HexUtf16(cmap, t[at]);
            }
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    out.Stream(toUnicode, "", cmap);

    out.Object(typeObj, "<< /Type /Font /Subtype /Type0 /BaseFont " + base + " /Encoding /Identity-H /DescendantFonts [" +
                            std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
}

} // namespace report::pdf
