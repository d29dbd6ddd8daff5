#pragma once
// A font as a PDF document uses it: a subset of the font file (TrueType outlines, glyph ids kept), addressed by
// codes of one or two bytes (a CMap of its own), with the widths and a ToUnicode map so that copied text reads as the
// data.
//
// A code stands for a glyph together with what it reads as. Codes are numbered from 0 in the order they are first
// used; a code's number is its CID, which draws its glyph through the CID-to-glyph map, so the map holds two bytes
// for each code in use however high the glyph ids of the font go. A glyph that shows different texts in the document
// (a cluster of a complex script split across its glyphs) gets one code per text.
//
// In the page content the first kOneByte codes are one byte each (the characters of most reports, in the order
// they come), the rest two bytes (Bytes): half the bytes for the compressor and for every reader. A reader that keys
// its text map by CID checks the CIDs against the codes' space as well (MuPDF), so the space is laid out to hold
// every CID in use as a number too: the two-byte codes lead with the bytes below the one-byte ones, from 0.

#include "platform/report/PdfObjects.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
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

    static constexpr int kOwnAdvance = -1;

    // Codes 0 to kOneByte - 1 are the one byte kOneByteFrom + c; the others the two bytes of c - kOneByte +
    // kTwoByteFrom: their lead bytes (1 to kOneByteFrom - 1) are never a one-byte code, and no two-byte code is the
    // number of a one-byte one (readers key the text of a code by its number).
    static constexpr unsigned kOneByte = 192, kOneByteFrom = 256 - kOneByte, kTwoByteFrom = 0x100;
    static constexpr unsigned kCodes = kOneByte + kOneByteFrom * 256 - kTwoByteFrom; // a font's codes in all
    struct TBytes {
        unsigned Value, Length;
    };
    static constexpr TBytes Bytes(unsigned code) {
        return code < kOneByte ? TBytes{kOneByteFrom + code, 1} : TBytes{code - kOneByte + kTwoByteFrom, 2};
    }

    // The code that draws glyph `glyph` and reads as `text` (empty: reads as nothing); it advances by `advance`
    // font units, or by the glyph's own advance (kOwnAdvance).
    std::uint16_t Code(std::uint16_t glyph, std::u32string_view text, int advance = kOwnAdvance) {
        if (advance != kOwnAdvance) return placedCode(glyph, text, advance);
        if (text.size() == 1 && glyph < single_.size() && single_[glyph] == text[0]) return first_[glyph];
        return newCode(glyph, text);
    }
    // The codes that draw `glyph` and read as `text`, passed to `put` in order: one, or for a text longer than a
    // ToUnicode entry may be for every reader (8 UTF-16 units), the glyph's code with the first part followed by
    // codes that draw nothing and advance nothing carrying the rest.
    template <class F>
    void Codes(std::uint16_t glyph, std::u32string_view text, F&& put, int advance = kOwnAdvance) {
        if (text.size() <= kUnits / 2) {
            put(Code(glyph, text, advance));
            return;
        }
        bool first = true;
        for (size_t at = 0; at < text.size();) {
            size_t end = at, units = 0;
            while (end < text.size() && units + (text[end] > 0xFFFF ? 2 : 1) <= kUnits)
                units += text[end++] > 0xFFFF ? 2 : 1;
            const std::u32string_view part = text.substr(at, end - at);
            if (first)
                put(Code(glyph, part, advance));
            else if (const std::uint16_t c = Carrier(part); c != kNone)
                put(c);
            first = false;
            at = end;
        }
    }

    static constexpr std::uint16_t kNone = 0xFFFF;
    // A code that draws the space glyph, advances nothing and reads as `text` (up to 8 UTF-16 units); kNone when
    // the face has no space glyph or no code is left (kCodes given).
    std::uint16_t Carrier(std::u32string_view text);

    // Writes the font program, its descriptor, the descendant font with the widths, the CMap of the codes and the
    // ToUnicode map; `obj` is the Type0 font object the pages refer to. Throws rtl::Exception on failure.
    void Write(IObjects& out, int obj) const;

private:
    static constexpr size_t kUnits = 8; // UTF-16 units of the longest ToUnicode entry every reader takes
    std::uint16_t newCode(std::uint16_t glyph, std::u32string_view text);
    std::uint16_t placedCode(std::uint16_t glyph, std::u32string_view text, int advance);
    std::uint16_t addCode(std::uint16_t glyph, std::u32string_view text, int advance);

    const TFontFace* face_;
    std::string name_;
    std::vector<std::uint16_t> first_; // by glyph id: the code of the first text it was seen with (kNone: unused)
    std::vector<char32_t> single_;     // by glyph id: the character that code reads as, when it is one (else 0)
    std::vector<std::uint16_t> glyphs_;  // by code: the glyph it draws
    std::vector<std::u32string> texts_; // by code: what it reads as
    std::map<std::pair<std::uint16_t, std::u32string>, std::uint16_t> others_; // further texts of a glyph
    std::map<std::u32string, std::uint16_t> carriers_;                          // by the text they carry
    std::map<std::tuple<std::uint16_t, std::u32string, int>, std::uint16_t> placed_; // with an advance of their own
    std::vector<int> advance_; // by code: its advance in font units, kOwnAdvance: the glyph's (grown as needed)
};

} // namespace report::pdf
