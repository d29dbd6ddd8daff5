#pragma once
// Font faces of the report fonts, shared by the layout's text metrics, the screen and printer renderer and the PDF
// writer, so that all of them place every glyph at the same spot: design metrics of the font file (no hinting), one
// glyph per character (no kerning, no ligatures), the advances the layout measured.
//
// A face is the font file Qt picks for the family and style ("Arial" is "Liberation Sans"), read through its tables.

#include "platform/report/PageModel.h"

#include <QRawFont>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace report {

struct TGlyph {
    std::uint16_t Id = 0;
    std::int32_t Advance = 0;    // font units
    char32_t Char = 0;           // the character it shows (first of a cluster)
    std::int32_t OffsetX = 0;    // font units; non-zero only for marks placed by shaping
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
    // characters show nothing. Returns true when every glyph advances by its own width (no shaping was needed).
    bool Shape(std::string_view text, std::vector<TGlyph>& out) const;
    // Sum of the advances of Shape, in font units.
    std::int64_t AdvanceUnits(std::string_view text) const;

    // Millimetres of `units` at `points`.
    double UnitsToMM(double units, double points) const { return units * points * MMPerInch / 72.0 / upem_; }

    // For painting (QGlyphRun) at any size: the same font file as the metrics.
    const QRawFont& RawFont() const { return raw_; }
    hb_face_t* HbFace() const { return face_; }

    // The font file subset to `glyphs` (glyph ids kept; hinting dropped). Throws rtl::Exception on failure.
    std::string Subset(const std::vector<std::uint16_t>& glyphs) const;

    struct TTables; // the font's tables as HarfBuzz reads them

private:
    TFontFace(const TFontSpec& spec);
    // The table's entry of `c`: kNotSimple beyond the table.
    std::uint32_t entry(char32_t c) const { return c < kTableSize ? table_[c] : kNotSimple; }
    bool simpleChar(char32_t c) const { return entry(c) != kNotSimple; }
    void shapeComplex(std::string_view text, std::vector<TGlyph>& out) const;

    static constexpr char32_t kTableSize = 0x2200;
    static constexpr std::uint32_t kNotSimple = 0xFFFFFFFFu;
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

// Decodes one UTF-8 character at `i` (advanced past it); malformed bytes read as U+FFFD.
char32_t NextChar(std::string_view s, size_t& i);

} // namespace report
