#include "platform/report/FontFace.h"

#include "platform/rtl/SysUtils.h"

#include <QFont>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace report {

char32_t NextChar(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int len = b0 >= 0xF0 && b0 < 0xF8 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
    if (len < 0) return 0xFFFD;
    char32_t c = b0 & (0x3F >> len);
    for (int k = 0; k < len; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
}

namespace {

// NextChar, with a CR LF pair read as the CR alone.
char32_t NextCharJoiningCrLf(std::string_view s, size_t& i) {
    const char32_t c = NextChar(s, i);
    if (c == '\r' && i < s.size() && s[i] == '\n') ++i;
    return c;
}

constexpr std::uint32_t kSkip = 0xFFFFFFFEu; // control characters: nothing shown, no advance

int be16(const QByteArray& t, int at) {
    if (at + 2 > t.size()) return 0;
    return static_cast<std::int16_t>((static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]));
}
unsigned ube16(const QByteArray& t, int at) {
    return static_cast<std::uint16_t>(be16(t, at));
}

// Characters of scripts that need no shaping, apart from format characters (HarfBuzz hides those).
bool plainRange(char32_t c) {
    if (c >= 0x20 && c < 0x300) return c != 0xAD;
    if (c >= 0x2000 && c < 0x2200) return !(c >= 0x200B && c <= 0x200F) && !(c >= 0x2028 && c <= 0x202E) &&
                                          !(c >= 0x2060 && c <= 0x206F);
    return false;
}

} // namespace

struct TFontFace::TTables {
    QRawFont Raw;
    std::mutex Lock;
    std::map<hb_tag_t, QByteArray> Cache;
};

namespace {
hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* user) {
    auto* t = static_cast<TFontFace::TTables*>(user);
    std::lock_guard g(t->Lock);
    auto it = t->Cache.find(tag);
    if (it == t->Cache.end()) {
        char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        it = t->Cache.emplace(tag, t->Raw.fontTable(name)).first;
    }
    if (it->second.isEmpty()) return nullptr;
    return hb_blob_create(it->second.constData(), static_cast<unsigned>(it->second.size()), HB_MEMORY_MODE_READONLY,
                          nullptr, nullptr);
}
} // namespace

TFontFace::TFontFace(const TFontSpec& spec) {
    EnsureGuiApplication();
    QFont font(QString::fromStdString(spec.Name));
    font.setPixelSize(100);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    raw_ = QRawFont::fromFont(font);
    if (!raw_.isValid()) throw rtl::Exception("Fonte não encontrada: " + spec.Name.str());
    tables_ = std::make_unique<TTables>();
    tables_->Raw = raw_;
    face_ = hb_face_create_for_tables(referenceTable, tables_.get(), nullptr);
    upem_ = static_cast<int>(hb_face_get_upem(face_));
    glyphCount_ = static_cast<int>(hb_face_get_glyph_count(face_));
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, upem_, upem_);

    const QByteArray head = raw_.fontTable("head"), hhea = raw_.fontTable("hhea"), post = raw_.fontTable("post"),
                     os2 = raw_.fontTable("OS/2");
    for (int k = 0; k < 4; ++k)
        bbox_[k] = be16(head, 36 + 2 * k);
    // The line box as the painter lays a line out: the horizontal header's ascender and descender.
    ascent_ = be16(hhea, 4);
    descent_ = -be16(hhea, 6);
    if (ascent_ <= 0 && os2.size() >= 78) {
        ascent_ = static_cast<int>(ube16(os2, 74));
        descent_ = static_cast<int>(ube16(os2, 76));
    }
    italicAngle_ = be16(post, 4) + ube16(post, 6) / 65536.0;
    underlinePos_ = -be16(post, 8);
    underlineThickness_ = be16(post, 10);
    if (underlineThickness_ <= 0) underlineThickness_ = upem_ / 20;
    fixedPitch_ = post.size() >= 16 && (be16(post, 12) != 0 || be16(post, 14) != 0);
    capHeight_ = os2.size() >= 90 && ube16(os2, 0) >= 2 ? be16(os2, 88) : ascent_;
    const unsigned macStyle = ube16(head, 44);
    bold_ = (macStyle & 1) != 0 || spec.Bold;
    italic_ = (macStyle & 2) != 0 || italicAngle_ != 0;

    unsigned len = 128;
    char name[128];
    if (hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name) > 0)
        psName_.assign(name, len);
    if (psName_.empty()) psName_ = raw_.familyName().toStdString();
    std::erase_if(psName_, [](char c) { return c <= ' ' || c >= 127 || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos; });

    table_.assign(kTableSize, kNotSimple);
    for (char32_t c = 0; c < kTableSize; ++c) {
        if (c < 0x20) {
            table_[c] = kSkip;
            continue;
        }
        if (!plainRange(c)) continue;
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(font_, c, &g)) continue; // missing: shaping decides
        const auto adv = hb_font_get_glyph_h_advance(font_, g);
        if (g > 0xFFFF || adv < 0 || adv > 0xFFFF) continue;
        table_[c] = static_cast<std::uint32_t>(g) | (static_cast<std::uint32_t>(adv) << 16);
    }
    // A single line shows a tab or a line break (CR LF counts once) as a space.
    for (char32_t c : {U'\t', U'\n', U'\r'})
        table_[c] = table_[U' '];
}

TFontFace::~TFontFace() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
}

const TFontFace& TFontFace::Of(const TFontSpec& spec) {
    static std::mutex lock;
    // freed with the library, as the host unloads it
    static std::map<std::tuple<const std::string*, bool, bool>, std::unique_ptr<TFontFace>> cache;
    thread_local const TFontFace* lastFace = nullptr;
    thread_local std::tuple<const std::string*, bool, bool> lastKey{};
    const auto key = std::make_tuple(&spec.Name.str(), spec.Bold, spec.Italic); // names are interned
    if (lastFace && lastKey == key) return *lastFace;
    std::lock_guard g(lock);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, std::unique_ptr<TFontFace>(new TFontFace(spec))).first;
    lastKey = key;
    lastFace = it->second.get();
    return *lastFace;
}

int TFontFace::GlyphAdvance(std::uint16_t glyph) const {
    return static_cast<int>(hb_font_get_glyph_h_advance(font_, glyph));
}

bool TFontFace::Shape(std::string_view text, std::vector<TGlyph>& out) const {
    const size_t start = out.size();
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCharJoiningCrLf(text, i);
        const std::uint32_t e = entry(c);
        if (e == kSkip) continue;
        if (e == kNotSimple) {
            out.resize(start);
            shapeComplex(text, out);
            return false;
        }
        out.push_back({static_cast<std::uint16_t>(e & 0xFFFF), static_cast<std::int32_t>(e >> 16), c < 0x20 ? U' ' : c, 0});
    }
    return true;
}

std::int64_t TFontFace::AdvanceUnits(std::string_view text) const {
    std::int64_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCharJoiningCrLf(text, i);
        const std::uint32_t e = entry(c);
        if (e == kSkip) continue;
        if (e == kNotSimple) {
            std::vector<TGlyph> glyphs;
            shapeComplex(text, glyphs);
            sum = 0;
            for (const TGlyph& g : glyphs)
                sum += g.Advance;
            return sum;
        }
        sum += e >> 16;
    }
    return sum;
}

// Scripts and characters the table does not cover go through HarfBuzz, still without kerning or ligatures.
void TFontFace::shapeComplex(std::string_view text, std::vector<TGlyph>& out) const {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = NextCharJoiningCrLf(text, i);
        if (c >= 0x20)
            clean.append(text.substr(at, i - at));
        else if (c == '\t' || c == '\n' || c == '\r')
            clean += ' ';
    }
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, clean.data(), static_cast<int>(clean.size()), 0, static_cast<int>(clean.size()));
    hb_buffer_guess_segment_properties(buf);
    static const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u},
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
    };
    hb_shape(font_, buf, features, 3);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned k = 0; k < n; ++k) {
        size_t at = info[k].cluster;
        const char32_t c = at < clean.size() ? NextChar(clean, at) : 0xFFFD;
        out.push_back({static_cast<std::uint16_t>(info[k].codepoint), pos[k].x_advance, c, pos[k].x_offset});
    }
    hb_buffer_destroy(buf);
}

std::string TFontFace::Subset(const std::vector<std::uint16_t>& glyphs) const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw rtl::Exception("Sem memória para a fonte " + psName_);
    hb_set_t* set = hb_subset_input_glyph_set(input);
    hb_set_add(set, 0);
    for (std::uint16_t g : glyphs)
        hb_set_add(set, g);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "DSIG", "hdmx", "VDMX", "LTSH", "gasp", "PCLT", "BASE", "JSTF", "MATH", "morx", "feat"})
        hb_set_add(drop, hb_tag_from_string(tag, 4));
    hb_face_t* sub = hb_subset_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (!sub) throw rtl::Exception("Não foi possível reduzir a fonte " + psName_);
    hb_blob_t* blob = hb_face_reference_blob(sub);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    std::string out(data ? data : "", data ? len : 0);
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    if (out.empty()) throw rtl::Exception("Não foi possível reduzir a fonte " + psName_);
    return out;
}

} // namespace report
