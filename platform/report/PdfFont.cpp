/*
 * Gives out the character codes of one embedded font and finally writes the PDF objects that
 * explain them. A code is a position in glyphs_ and texts_, which grow together and are never
 * reordered, so a code once handed out keeps its meaning. The same glyph takes several codes when
 * it has to read as different texts or advance by different widths. Write comes after the last
 * code is given: it embeds the glyphs used and describes each code's bytes, glyph, width and text.
 */
#include "platform/report/PdfFont.h"

#include "platform/report/FontFace.h"

#include <algorithm>
#include <cmath>

namespace report::pdf {

namespace {

// A code as its bytes in hex, "<41>" or "<0105>".
void codeHex(std::string& out, unsigned code) {
    constexpr char digits[] = "0123456789ABCDEF";
    const auto [v, length] = TFont::Bytes(code);
    out += '<';
    if (length == 2) {
        out += digits[v >> 12];
        out += digits[(v >> 8) & 0xF];
    }
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
    out += '>';
}

// The header of a CMap and the ranges its codes are read by.
std::string cmapStart(std::string_view systemInfo, std::string_view name, int type) {
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo ";
    s += systemInfo;
    s += " def\n/CMapName /";
    s += name;
    s += " def\n/CMapType ";
    s += std::to_string(type);
    // the two-byte space from 0 on, though codes lead with 1 on: every CID in use lies in the space
    s += " def\n2 begincodespacerange\n";
    // Two spaces, one for the one-byte codes and one for the two-byte codes, tell a reader how
    // many bytes to take for each code.
    codeHex(s, 0);
    s += ' ';
    codeHex(s, TFont::kOneByte - 1);
    s += "\n<0000> ";
    codeHex(s, TFont::kCodes - 1);
    s += "\nendcodespacerange\n";
    return s;
}
constexpr std::string_view kCmapEnd = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
constexpr std::string_view kIdentity = "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
// Stands both inside the CMap and in its stream's dictionary, which have to agree.
constexpr std::string_view kEncodingName = "Torva-Short-H";

} // namespace

// Finds or makes the code for a glyph that reads as `text`. The first text of a glyph is found
// through first_, later ones through others_: a glyph read first as "A" may get code 0, then as
// Greek Alpha code 1, and both are found again. With no codes left, a new glyph gets 0.
std::uint16_t TFont::newCode(std::uint16_t glyph, std::u32string_view text) {
    if (glyph >= first_.size()) {
        // Doubles up to the face's glyph count, but always reaches the glyph: 100 entries, glyph
        // 150 and 1000 glyphs give 200.
        const size_t n = std::max<size_t>(glyph + 1u, std::min<size_t>(first_.size() * 2, face_->GlyphCount()));
        first_.resize(n, kNone);
        single_.resize(n, 0);
    }
    const bool full = glyphs_.size() >= kCodes; // no codes left: the glyph reads as its first text
    // Taken after the resize, which may move the storage.
    std::uint16_t& first = first_[glyph];
    if (first == kNone) {
        if (full) return 0;
        first = static_cast<std::uint16_t>(glyphs_.size());
        glyphs_.push_back(glyph);
        texts_.emplace_back(text);
        // Stays 0 when the glyph's first text is of any other length.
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

// Makes a code with a set advance, without looking for an earlier one or for room: Carrier and
// placedCode check both first.
std::uint16_t TFont::addCode(std::uint16_t glyph, std::u32string_view text, int advance) {
    const auto code = static_cast<std::uint16_t>(glyphs_.size());
    glyphs_.push_back(glyph);
    texts_.emplace_back(text);
    // advance_ lags behind while newCode adds codes; the gap is filled with kOwnAdvance, meaning
    // the glyph's own width.
    advance_.resize(glyphs_.size(), kOwnAdvance);
    advance_.back() = advance;
    return code;
}

// A code that draws the space glyph with no advance, so it only adds text to what is read or
// copied. Gives kNone when the face has no space glyph or the codes are used up.
std::uint16_t TFont::Carrier(std::u32string_view text) {
    const std::uint16_t space = face_->SpaceGlyph();
    if (space == 0 || glyphs_.size() >= kCodes) return kNone;
    auto [it, added] = carriers_.try_emplace(std::u32string(text), kNone);
    if (added) it->second = addCode(space, text, 0);
    return it->second;
}

std::uint16_t TFont::placedCode(std::uint16_t glyph, std::u32string_view text, int advance) {
    if (glyphs_.size() >= kCodes) return Code(glyph, text);
    // The advance is part of the key: one glyph and text at 500 and at 520 units takes two codes.
    auto [it, added] = placed_.try_emplace(std::make_tuple(glyph, std::u32string(text), advance), kNone);
    if (added) it->second = addCode(glyph, text, advance);
    return it->second;
}

void TFont::Write(IObjects& out, int typeObj) const {
    const TFontFace& face = *face_;
    std::vector<std::uint16_t> glyphs = glyphs_;
    // Sorted on a copy: the order of glyphs_ itself is the code numbering.
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());

    // The glyph map below uses the face's own glyph numbers, so the subset has to keep them.
    const std::string program = face.Subset(glyphs);
    // Subset tag: six capitals that depend on the glyphs kept.
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint16_t g : glyphs)
        h = (h ^ g) * 1099511628211ull;
    for (char ch : face.PostScriptName())
        h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    std::string tag;
    // Base 26, lowest digit first: 27 gives BBAAAA.
    for (int k = 0; k < 6; ++k, h /= 26)
        tag += char('A' + h % 26);
    const std::string base = "/" + tag + "+" + face.PostScriptName();
    // PDF measures glyphs in thousandths of an em: with 2048 units per em, an advance of 1024
    // becomes 500.
    const double k = 1000.0 / face.UnitsPerEm();

    // Numbers are reserved first so that objects can refer to one another whatever order they are
    // written in.
    const int cid = out.Reserve(), desc = out.Reserve(), file = out.Reserve(), toUnicode = out.Reserve();
    out.Stream(file, "/Length1 " + std::to_string(program.size()), program);

    std::string d = "<< /Type /FontDescriptor /FontName " + base;
    // The flags add up: a fixed-pitch italic face gives 32 + 1 + 64 = 97.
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
    // The face gives the descent as a positive depth; PDF wants it negative, below the baseline.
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
        // Codes past the end of advance_ also take the glyph's own width.
        Num(w, (c < advance_.size() && advance_[c] != kOwnAdvance ? advance_[c] : face.GlyphAdvance(glyphs_[c])) * k);
        w += ' ';
        // Two bytes per code, high byte first: glyph 300 is 01 2C.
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

    // The codes' bytes: every code is its own CID. One range for the one-byte codes, one for each lead byte of the
    // others (ranges that differ only in their last byte, as every reader takes them).
    std::string enc = cmapStart(kIdentity, kEncodingName, 1);
    const unsigned codes = static_cast<unsigned>(glyphs_.size());
    // With kOneByte + 300 codes there are three ranges: the one-byte codes, then 256 codes, then
    // the last 44.
    std::vector<std::pair<unsigned, unsigned>> ranges; // first and last code
    if (codes > 0) ranges.emplace_back(0, std::min(codes, kOneByte) - 1);
    for (unsigned first = kOneByte; first < codes; first += 256)
        ranges.emplace_back(first, std::min(codes, first + 256) - 1);
    if (!ranges.empty()) {
        enc += std::to_string(ranges.size()) + " begincidrange\n";
        for (const auto& [first, last] : ranges) {
            codeHex(enc, first);
            enc += ' ';
            codeHex(enc, last);
            enc += ' ' + std::to_string(first) + '\n';
        }
        enc += "endcidrange\n";
    }
    enc += kCmapEnd;
    const int encoding = out.Reserve();
    out.Stream(encoding,
               "/Type /CMap /CMapName /" + std::string(kEncodingName) + " /CIDSystemInfo " + std::string(kIdentity),
               enc);

    // What each code reads as; a code of an empty text reads as nothing.
    std::string cmap = cmapStart("<< /Registry (Adobe) /Ordering (UCS) /Supplement 0 >>", "Adobe-Identity-UCS", 2);
    std::vector<unsigned> mapped;
    for (size_t c = 0; c < texts_.size(); ++c)
        if (!texts_[c].empty()) mapped.push_back(static_cast<unsigned>(c));
    // A bfchar block may hold at most 100 entries: 250 codes go out as 100, 100 and 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            codeHex(cmap, mapped[j]);
            cmap += " <";
            const std::u32string& t = texts_[mapped[j]];
            for (size_t at = 0, units = 0; at < t.size(); ++at) { // Codes keeps a text within the limit
                // Counted in UTF-16 units, where a character above FFFF takes two. Stopping before
                // the character that would pass the limit never splits a pair.
                units += t[at] > 0xFFFF ? 2 : 1;
                if (units > kUnits) break;
                HexUtf16(cmap, t[at]);
            }
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += kCmapEnd;
    out.Stream(toUnicode, "", cmap);

    // The font that pages refer to, under the number the caller passed in; it ties together the
    // encoding, the CID font and the text map.
    out.Object(typeObj, "<< /Type /Font /Subtype /Type0 /BaseFont " + base + " /Encoding " + std::to_string(encoding) +
                            " 0 R /DescendantFonts [" + std::to_string(cid) + " 0 R] /ToUnicode " +
                            std::to_string(toUnicode) + " 0 R >>");
}

} // namespace report::pdf
