#pragma once
// A font as a PDF document uses it: a subset of the font file (TrueType outlines, glyph ids kept), addressed by
// two-byte codes (Identity-H), with the widths and a ToUnicode map so that copied text reads as the data.
//
// A code stands for a glyph together with what it reads as. A glyph that shows different texts in the document
// (a precomposed "é" and "e" + U+0301, a cluster of a complex script) gets one code per text, all drawing the same
// glyph through the CID-to-glyph map; the first text a glyph is seen with keeps the glyph's own id as its code.

#include "platform/report/PdfObjects.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace report {
class TFontFace;
}

namespace report::pdf {

class TFont {
public:
    TFont(const TFontFace& face, std::string name) : face_(&face), name_(std::move(name)) {}
    const TFontFace& Face() const { return *face_; }
    const std::string& Name() const { return name_; } // resource name, "F1"

    // The code that draws glyph `glyph` and reads as `text` (empty: reads as nothing, the rest of a cluster).
    std::uint16_t Code(std::uint16_t glyph, std::u32string_view text) {
        if (text.size() == 1 && glyph < single_.size() && single_[glyph] == text[0]) return glyph;
        return newCode(glyph, text);
    }

    // Writes the font program, its descriptor, the descendant font with the widths and the ToUnicode map; `obj` is
    // the Type0 font object the pages refer to. Throws rtl::Exception on failure.
    void Write(IObjects& out, int obj) const;

private:
    std::uint16_t newCode(std::uint16_t glyph, std::u32string_view text);
    std::uint16_t glyphOf(unsigned code) const;

    const TFontFace* face_;
    std::string name_;
    std::vector<std::u32string> texts_; // by glyph id: the text of the code equal to it
    std::vector<bool> used_;            // by glyph id
    std::vector<char32_t> single_;      // by glyph id: the character its code reads as, when it is one (else 0)
    // codes beyond the glyph ids: a glyph with a further text
    std::vector<std::uint16_t> extraGlyphs_;
    std::vector<std::u32string> extraTexts_;
    std::map<std::pair<std::uint16_t, std::u32string>, std::uint16_t> extraCodes_;
};

} // namespace report::pdf
