#include "platform/report/PdfFont.h"

#include "platform/report/FontFace.h"

#include <algorithm>
#include <cmath>

namespace report::pdf {

std::uint16_t TFont::newCode(std::uint16_t glyph, std::u32string_view text) {
    if (glyph >= texts_.size()) {
        const size_t n = std::max<size_t>(glyph + 1u, std::min<size_t>(texts_.size() * 2, face_->GlyphCount()));
        texts_.resize(n);
        used_.resize(n, false);
        single_.resize(n, 0);
    }
    if (!used_[glyph]) {
        used_[glyph] = true;
        texts_[glyph] = text;
        if (text.size() == 1) single_[glyph] = text[0];
        return glyph;
    }
    if (texts_[glyph] == text) return glyph;
    auto key = std::make_pair(glyph, std::u32string(text));
    if (auto it = extraCodes_.find(key); it != extraCodes_.end()) return it->second;
    const size_t code = static_cast<size_t>(std::max(face_->GlyphCount(), 1)) + extraGlyphs_.size();
    if (code > 0xFFFF) return glyph; // no codes left: the glyph reads as its first text
    extraGlyphs_.push_back(glyph);
    extraTexts_.push_back(key.second);
    extraCodes_.emplace(std::move(key), static_cast<std::uint16_t>(code));
    return static_cast<std::uint16_t>(code);
}

std::uint16_t TFont::glyphOf(unsigned code) const {
    const auto first = static_cast<unsigned>(std::max(face_->GlyphCount(), 1));
    return code < first ? static_cast<std::uint16_t>(code) : extraGlyphs_[code - first];
}

void TFont::Write(IObjects& out, int typeObj) const {
    const TFontFace& face = *face_;
    // codes in use, ascending: the glyph ids first, then the further codes
    std::vector<unsigned> codes;
    for (size_t g = 0; g < used_.size(); ++g)
        if (used_[g]) codes.push_back(static_cast<unsigned>(g));
    const auto firstExtra = static_cast<unsigned>(std::max(face.GlyphCount(), 1));
    for (size_t k = 0; k < extraGlyphs_.size(); ++k)
        codes.push_back(firstExtra + static_cast<unsigned>(k));
    std::vector<std::uint16_t> glyphs;
    for (unsigned c : codes)
        glyphs.push_back(glyphOf(c));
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

    // Widths of consecutive codes in one array each.
    std::string w = "[";
    for (size_t i = 0; i < codes.size();) {
        size_t j = i;
        w += std::to_string(codes[i]) + " [";
        while (j < codes.size() && codes[j] == codes[i] + (j - i)) {
            Num(w, face.GlyphAdvance(glyphOf(codes[j])) * k);
            w += ' ';
            ++j;
        }
        w.back() = ']';
        w += ' ';
        i = j;
    }
    w += "]";
    std::string map = "/Identity";
    if (!extraGlyphs_.empty()) {
        // two bytes per code: the glyph it draws
        const unsigned last = codes.back();
        std::string gids(2 * (size_t(last) + 1), '\0');
        for (unsigned c = 0; c <= last; ++c) {
            const std::uint16_t g = c < firstExtra ? static_cast<std::uint16_t>(c) : extraGlyphs_[c - firstExtra];
            gids[2 * c] = char(g >> 8);
            gids[2 * c + 1] = char(g & 0xFF);
        }
        const int m = out.Reserve();
        out.Stream(m, "", gids);
        map = std::to_string(m) + " 0 R";
    }
    out.Object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                        std::to_string(desc) + " 0 R /CIDToGIDMap " + map + " /DW " +
                        std::to_string(static_cast<int>(std::lround(face.GlyphAdvance(0) * k))) + " /W " + w + " >>");

    // What each code reads as; a code of an empty text (the rest of a cluster) reads as nothing.
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto textOf = [&](unsigned c) -> const std::u32string& {
        return c < firstExtra ? texts_[c] : extraTexts_[c - firstExtra];
    };
    std::vector<unsigned> mapped;
    for (unsigned c : codes)
        if (!textOf(c).empty()) mapped.push_back(c);
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            cmap += '<';
            Hex4(cmap, mapped[j]);
            cmap += "> <";
            const std::u32string& t = textOf(mapped[j]);
            for (size_t at = 0; at < t.size() && at < 120; ++at) // a destination holds at most 512 bytes
                HexUtf16(cmap, t[at]);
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
