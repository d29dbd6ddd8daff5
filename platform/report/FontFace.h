#pragma once
// Font faces of the report fonts, shared by the layout's text metrics, the screen and printer renderer and the PDF
// writer, so that all of them place every glyph at the same spot: design metrics of the font file (no hinting), one
// glyph per character (no kerning, no ligatures), the advances the layout measured.
//
// A face is the font file Qt picks for the family and style ("Arial" is "Liberation Sans"), read through its tables.
// A character the face lacks is drawn from a fallback face that fontconfig finds for it (same weight and slant); a
// character no installed font has is drawn as the replacement character U+FFFD.

#include "platform/report/PageModel.h"
#include "platform/rtl/SysUtils.h"

#include <QRawFont>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace report {

class TFontFace;

struct TGlyph {
    const TFontFace* Face = nullptr; // the face that draws it: the text's own face or a fallback
    std::uint16_t Id = 0;
    std::int32_t Advance = 0;        // units of the text's face
    std::int32_t OffsetX = 0;        // units of the text's face; non-zero only for marks placed by shaping
    // What the glyph reads as: characters [First, First + Count) of the text as Shape decoded it. A cluster's
    // characters are shared out over its glyphs; where glyphs outnumber them, the glyphs that advance least read
    // as nothing (Count 0).
    std::uint32_t First = 0;
    std::uint32_t Count = 1;
    // Bidirectional embedding level: 0 for left-to-right text, odd for right-to-left text, even above 0 for digits
    // or Latin inside right-to-left text.
    std::uint8_t Level = 0;
};

class TFontFace {
public:
    // The face of a font (name, bold, italic); faces live until the library is unloaded. Thread-safe.
    static const TFontFace& Of(const TFontSpec& spec);

    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    int UnitsPerEm() const { return upem_; }
    int Ascent() const { return ascent_; }   // font units above the baseline
    int Descent() const { return descent_; } // font units below the baseline (positive)
    int UnderlinePosition() const { return underlinePos_; } // below the baseline (positive)
    int UnderlineThickness() const { return underlineThickness_; }
    int CapHeight() const { return capHeight_; }
    double ItalicAngle() const { return italicAngle_; }
    bool FixedPitch() const { return fixedPitch_; }
    bool IsItalic() const { return italic_; }
    bool IsBold() const { return bold_; }
    const int* BBox() const { return bbox_; } // xMin, yMin, xMax, yMax in font units
    const std::string& PostScriptName() const { return psName_; }
    int GlyphCount() const { return glyphCount_; }
    int GlyphAdvance(std::uint16_t glyph) const;

    // The glyphs of a UTF-8 text, appended to `out`; a tab or a line break shows as a space, other control
    // characters show nothing, malformed UTF-8 shows as U+FFFD. `chars`, when given, receives the characters the
    // glyphs read as (TGlyph::First counts from its start). Returns true when every glyph is of this face and
    // advances by its own width (no shaping was needed).
    bool Shape(std::string_view text, std::vector<TGlyph>& out, std::u32string* chars = nullptr) const;
    // Sum of the advances of Shape, in font units.
    std::int64_t AdvanceUnits(std::string_view text) const;

    // How Shape shows the character `c` of a text in which every character needs no shaping: its glyph of this face
    // and the glyph's advance (kGlyph), nothing (kHidden: a control character other than a tab or a line break), or
    // not without looking at the whole text (kShaped: it needs shaping or another face).
    struct TPlainChar {
        enum TKind : std::uint8_t { kShaped, kHidden, kGlyph } Kind = kShaped;
        std::uint16_t Glyph = 0;
        std::int32_t Advance = 0; // font units
    };
    TPlainChar PlainChar(char32_t c) const {
        const std::uint32_t e = entry(c);
        if (e == kNotSimple) return {};
        if (e == kSkip) return {TPlainChar::kHidden};
        return {TPlainChar::kGlyph, static_cast<std::uint16_t>(e & 0xFFFF), static_cast<std::int32_t>(e >> 16)};
    }

    // Millimetres of `units` at `points`.
    double UnitsToMM(double units, double points) const { return units * points * MMPerInch / 72.0 / upem_; }

    // For painting (QGlyphRun) at any size: the same font file as the metrics.
    const QRawFont& RawFont() const { return raw_; }
    hb_face_t* HbFace() const { return face_; }

    // The outline of a glyph as PDF path operators in font units (y up, origin on the baseline); empty for a glyph
    // that draws nothing.
    std::string GlyphPath(std::uint16_t glyph) const;
    // The glyph of the space character; 0 when the face has none.
    std::uint16_t SpaceGlyph() const;

    // The font file subset to `glyphs` (glyph ids kept; hinting dropped). Throws rtl::Exception on failure.
    std::string Subset(const std::vector<std::uint16_t>& glyphs) const;

    struct TTables; // the font's tables as HarfBuzz reads them

private:
    TFontFace(const TFontSpec& spec);
    TFontFace(const QRawFont& raw, bool bold);
    void init(bool bold);
    bool hasGlyph(char32_t c) const;
    // The face that draws `c` when this one lacks it; null when no installed font has it.
    const TFontFace* fallback(char32_t c) const;
    // The table's entry of `c`: kNotSimple beyond the table.
    std::uint32_t entry(char32_t c) const { return c < kTableSize ? table_[c] : kNotSimple; }
    bool simpleChar(char32_t c) const { return entry(c) != kNotSimple; }
    void shapeComplex(std::string_view text, std::vector<TGlyph>& out, std::u32string* chars) const;

    static constexpr char32_t kTableSize = 0x2200;
    static constexpr std::uint32_t kNotSimple = 0xFFFFFFFFu;
    static constexpr std::uint32_t kSkip = 0xFFFFFFFEu; // control characters: nothing shown, no advance
    // glyph id (low 16 bits) and advance (high 16 bits) of characters that need no shaping
    std::vector<std::uint32_t> table_;
    QRawFont raw_;
    std::unique_ptr<TTables> tables_;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    int upem_ = 2048, ascent_ = 0, descent_ = 0, underlinePos_ = 0, underlineThickness_ = 0, capHeight_ = 0;
    int glyphCount_ = 0;
    int bbox_[4] = {0, 0, 0, 0};
    double italicAngle_ = 0;
    bool fixedPitch_ = false, italic_ = false, bold_ = false;
    std::string psName_;
};

// Decodes one UTF-8 character at `i` (advanced past it), strictly (rtl::Utf8Next).
inline char32_t NextChar(std::string_view s, size_t& i) { return rtl::Utf8Next(s, i); }

// A mark that sits on the character before it (accents, vowel signs): drawn by the same face when it has them,
// and never parted from that character.
bool IsMark(char32_t c);

} // namespace report
