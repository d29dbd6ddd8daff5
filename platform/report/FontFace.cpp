#include "platform/report/FontFace.h"

#include "platform/rtl/Unload.h"

#include <QFont>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>
#include <type_traits>

namespace report {

bool IsMark(char32_t c) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

namespace {

// NextChar, with a CR LF pair read as the CR alone.
char32_t NextCharJoiningCrLf(std::string_view s, size_t& i) {
    const char32_t c = NextChar(s, i);
    if (c == '\r' && i < s.size() && s[i] == '\n') ++i;
    return c;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Characters with nothing to show that shaping keeps with their neighbours (joiners, selectors, direction marks).
bool defaultIgnorable(char32_t c) {
    return c == 0xAD || c == 0x34F || c == 0x61C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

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

// Bidirectional embedding levels of a line (the paragraph's direction from its first strong character); empty when
// the whole line is left to right.
std::vector<std::uint8_t> bidiLevels(const std::u32string& cs) {
    std::vector<std::uint8_t> levels;
    if (cs.empty()) return levels;
    std::vector<FriBidiCharType> types(cs.size());
    const auto* str = reinterpret_cast<const FriBidiChar*>(cs.data());
    const auto len = static_cast<FriBidiStrIndex>(cs.size());
    fribidi_get_bidi_types(str, len, types.data());
    if (std::none_of(types.begin(), types.end(), [](FriBidiCharType t) {
            return FRIBIDI_IS_RTL(t) || t == FRIBIDI_TYPE_AN || FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t);
        }))
        return levels;
    std::vector<FriBidiBracketType> brackets(cs.size());
    fribidi_get_bracket_types(str, len, types.data(), brackets.data());
    std::vector<FriBidiLevel> lv(cs.size());
    FriBidiParType dir = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, lv.data())) return levels;
    levels.assign(lv.begin(), lv.end());
    return levels;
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
    // Only the matched font itself is taken: characters it lacks are found by fallback() below, so Qt's own list of
    // fallback families, which costs a sort of every installed font, is not asked for.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    raw_ = QRawFont::fromFont(font);
    if (!raw_.isValid()) throw rtl::Exception("Fonte não encontrada: " + spec.Name.str());
    init(spec.Bold);
}

TFontFace::TFontFace(const QRawFont& raw, bool bold) : raw_(raw) {
    init(bold);
}

void TFontFace::init(bool bold) {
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
    bold_ = (macStyle & 1) != 0 || bold;
    italic_ = (macStyle & 2) != 0 || italicAngle_ != 0;

    unsigned len = 128;
    char name[128];
    if (hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name) > 0)
        psName_.assign(name, len);
    if (psName_.empty()) psName_ = raw_.familyName().toStdString();
    std::erase_if(psName_, [](char c) { return c <= ' ' || c >= 127 || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos; });

    table_.assign(kTableSize, kNotSimple);
    for (char32_t c = 0; c < kTableSize; ++c) {
        if (isControl(c)) {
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

namespace {
// The faces of the report fonts and of the fallback files, and the fallbacks found: freed with the library, as the
// host unloads it, and never with the static objects, since a host's exit() from another thread must not take them
// from under a report being laid out.
struct Faces {
    std::mutex lock;
    std::map<std::tuple<const std::string*, bool, bool>, std::unique_ptr<TFontFace>> cache;
    std::mutex fallbackLock;
    // per face: the fallback found for each character asked for (null: none)
    std::map<std::pair<const TFontFace*, char32_t>, const TFontFace*> found;
    std::map<std::string, std::unique_ptr<TFontFace>> files;
    // per face: the fallbacks found so far
    std::map<const TFontFace*, std::vector<const TFontFace*>> tried;
};
Faces* g_faces = nullptr;
__attribute__((destructor(rtl::kUnloadPriority))) void FreeFaces() {
    if (rtl::Unloading()) delete g_faces;
}
Faces& TheFaces() {
    static Faces* const faces = g_faces = new Faces;
    return *faces;
}
} // namespace

const TFontFace& TFontFace::Of(const TFontSpec& spec) {
    Faces& faces = TheFaces();
    // the last face looked up on this thread: plain values, nothing for the thread's end to destroy
    thread_local const TFontFace* lastFace = nullptr;
    thread_local std::tuple<const std::string*, bool, bool> lastKey{};
    static_assert(std::is_trivially_destructible_v<decltype(lastKey)>);
    const auto key = std::make_tuple(&spec.Name.str(), spec.Bold, spec.Italic); // names are interned
    if (lastFace && lastKey == key) return *lastFace;
    std::lock_guard g(faces.lock);
    auto it = faces.cache.find(key);
    if (it == faces.cache.end())
        it = faces.cache.emplace(key, std::unique_ptr<TFontFace>(new TFontFace(spec))).first;
    lastKey = key;
    lastFace = it->second.get();
    return *lastFace;
}

int TFontFace::GlyphAdvance(std::uint16_t glyph) const {
    return static_cast<int>(hb_font_get_glyph_h_advance(font_, glyph));
}

bool TFontFace::hasGlyph(char32_t c) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(font_, c, &g) != 0;
}

const TFontFace* TFontFace::fallback(char32_t c) const {
    Faces& faces = TheFaces();
    std::lock_guard g(faces.fallbackLock);
    auto& found = faces.found;
    auto& files = faces.files;
    const auto key = std::make_pair(this, c);
    if (auto it = found.find(key); it != found.end()) return it->second;
    // A fallback already found for another character of the same script usually has this one too: asking
    // fontconfig for every character of a long text in another script would cost milliseconds each.
    std::vector<const TFontFace*>& mine = faces.tried[this];
    for (const TFontFace* f : mine)
        if (f->hasGlyph(c)) return found.emplace(key, f).first->second;
    const TFontFace* result = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold_ ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic_ ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult r = FcResultMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &r);
    for (int k = 0; fonts && k < fonts->nfont && !result; ++k) {
        FcPattern* f = fonts->fonts[k];
        FcCharSet* has = nullptr;
        FcChar8 *file = nullptr, *format = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c)) continue;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch) continue;
        // Outlines the PDF embeds as they are: TrueType, the first face of its file.
        if (FcPatternGetString(f, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(format)) != "TrueType")
            continue;
        if (FcPatternGetInteger(f, FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
        auto [at, added] = files.try_emplace(reinterpret_cast<const char*>(file));
        if (added) {
            QRawFont raw(QString::fromUtf8(reinterpret_cast<const char*>(file)), 100, QFont::PreferNoHinting);
            if (raw.isValid()) at->second.reset(new TFontFace(raw, bold_));
        }
        if (at->second && at->second->hasGlyph(c)) result = at->second.get();
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcCharSetDestroy(set);
    FcPatternDestroy(pattern);
    if (result) mine.push_back(result);
    found.emplace(key, result);
    return result;
}

bool TFontFace::Shape(std::string_view text, std::vector<TGlyph>& out, std::u32string* chars) const {
    const size_t start = out.size();
    const size_t base = chars ? chars->size() : 0;
    auto n = static_cast<std::uint32_t>(base);
    for (size_t i = 0; i < text.size();) {
        // ASCII but CR read byte by byte
        const auto b = static_cast<unsigned char>(text[i]);
        const char32_t c = b < 0x80 && b != '\r' ? text[i++] : NextCharJoiningCrLf(text, i);
        const std::uint32_t e = entry(c);
        if (e == kSkip) continue;
        if (e == kNotSimple) {
            out.resize(start);
            if (chars) chars->resize(base);
            shapeComplex(text, out, chars);
            return false;
        }
        out.push_back({this, static_cast<std::uint16_t>(e & 0xFFFF), static_cast<std::int32_t>(e >> 16), 0, n++, 1});
        if (chars) chars->push_back(c < 0x20 ? U' ' : c);
    }
    return true;
}

std::int64_t TFontFace::AdvanceUnits(std::string_view text) const {
    std::int64_t sum = 0;
    const std::uint32_t* const table = table_.data();
    const char* const p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        // ASCII but CR, byte by byte with the place kept in a register: most texts are nothing else
        std::uint32_t e = 0;
        while (i < n) {
            const auto b = static_cast<unsigned char>(p[i]);
            if (b >= 0x80 || b == '\r') break;
            ++i;
            e = table[b];
            if (e >= kSkip) break;
            sum += e >> 16;
        }
        if (e == kSkip) continue;
        if (e != kNotSimple) {
            if (i >= n) return sum;
            // a CR LF pair shows as one space, as Shape draws it
            size_t at = i;
            e = entry(NextCharJoiningCrLf(text, at));
            i = at;
            if (e == kSkip) continue;
            if (e != kNotSimple) {
                sum += e >> 16;
                continue;
            }
        }
        std::vector<TGlyph> glyphs;
        shapeComplex(text, glyphs, nullptr);
        sum = 0;
        for (const TGlyph& g : glyphs)
            sum += g.Advance;
        return sum;
    }
}

// Scripts and characters the table does not cover go through HarfBuzz, still without kerning or ligatures. The
// text is composed (NFC), given its bidirectional levels (FriBidi), and split into runs of one level and of the face
// that draws them: this one, a fallback, or the replacement character's. Runs are shaped in their own direction and
// placed in display order.
void TFontFace::shapeComplex(std::string_view text, std::vector<TGlyph>& out, std::u32string* chars) const {
    std::u32string cs;
    cs.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCharJoiningCrLf(text, i);
        if (!isControl(c))
            cs += c;
        else if (c == '\t' || c == '\n' || c == '\r')
            cs += U' ';
    }
    rtl::ComposeNfc(cs);
    std::vector<const TFontFace*> faces(cs.size(), this);
    const TFontFace* replacement = nullptr; // the face of U+FFFD, looked for once
    for (size_t k = 0; k < cs.size(); ++k) {
        const char32_t c = cs[k];
        const TFontFace* previous = k > 0 ? faces[k - 1] : this;
        if ((IsMark(c) && previous->hasGlyph(c)) || defaultIgnorable(c)) {
            faces[k] = previous;
            continue;
        }
        if (hasGlyph(c)) continue;
        if (const TFontFace* f = fallback(c)) {
            faces[k] = f;
            continue;
        }
        // No font has it: the replacement character, which reads as U+FFFD too.
        if (!replacement) replacement = hasGlyph(0xFFFD) ? this : fallback(0xFFFD);
        cs[k] = 0xFFFD;
        faces[k] = replacement ? replacement : this;
    }
    // Spaces between two characters of one fallback face are drawn by that face: a name in another script stays
    // one run, which readers take as one piece of text.
    for (size_t k = 1; k + 1 < cs.size(); ++k) {
        if (cs[k] != U' ' || faces[k] != this || faces[k - 1] == this) continue;
        size_t end = k;
        while (end < cs.size() && cs[end] == U' ' && faces[end] == this)
            ++end;
        if (end < cs.size() && faces[end] == faces[k - 1] && faces[k - 1]->hasGlyph(U' '))
            std::fill(faces.begin() + static_cast<std::ptrdiff_t>(k), faces.begin() + static_cast<std::ptrdiff_t>(end),
                      faces[k - 1]);
        k = end;
    }
    const std::vector<std::uint8_t> levels = bidiLevels(cs);
    const std::uint32_t base = chars ? static_cast<std::uint32_t>(chars->size()) : 0;
    if (chars) chars->append(cs);
    static const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u},
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
    };
    struct TRun {
        std::uint8_t Level;
        size_t From, To; // glyphs of the run in `shaped`
    };
    std::vector<TRun> runs;
    std::vector<TGlyph> shaped;
    hb_buffer_t* buf = hb_buffer_create();
    std::vector<unsigned> starts; // cluster starts of a run, ascending
    std::vector<bool> silent;     // by place in reading order: the glyph of a cluster reads as nothing
    std::vector<unsigned> order;
    for (size_t from = 0; from < cs.size();) {
        const TFontFace* face = faces[from];
        const std::uint8_t level = levels.empty() ? 0 : levels[from];
        size_t to = from + 1;
        while (to < cs.size() && faces[to] == face && (levels.empty() || levels[to] == level))
            ++to;
        hb_buffer_clear_contents(buf);
        hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(cs.data()), static_cast<int>(cs.size()),
                                 static_cast<unsigned>(from), static_cast<int>(to - from));
        const bool rtl = level % 2 == 1;
        hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(face->font_, buf, features, 3);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        starts.clear();
        for (unsigned k = 0; k < n; ++k)
            starts.push_back(info[k].cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        const double scale = static_cast<double>(upem_) / face->upem_;
        runs.push_back({level, shaped.size(), 0});
        for (unsigned k = 0; k < n;) {
            // the glyphs of one cluster and the characters it covers
            const unsigned cluster = info[k].cluster;
            unsigned end = k;
            while (end < n && info[end].cluster == cluster)
                ++end;
            const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
            const unsigned charEnd = next == starts.end() ? static_cast<unsigned>(to) : *next;
            const unsigned count = charEnd - cluster, glyphs = end - k;
            // More glyphs than characters (a vowel drawn in two parts, a dotted circle under a lone mark): the
            // glyphs that advance least read as nothing, the others one character each in reading order.
            silent.assign(glyphs, false);
            if (count < glyphs) {
                order.clear();
                for (unsigned p = 0; p < glyphs; ++p)
                    order.push_back(p);
                auto advance = [&](unsigned p) { return pos[k + (rtl ? glyphs - 1 - p : p)].x_advance; };
                std::stable_sort(order.begin(), order.end(),
                                 [&](unsigned a, unsigned b) { return advance(a) < advance(b); });
                for (unsigned q = 0; q < glyphs - count; ++q)
                    silent[order[q]] = true;
            }
            for (unsigned j = 0; j < glyphs; ++j) {
                TGlyph g;
                g.Face = face;
                g.Id = static_cast<std::uint16_t>(info[k + j].codepoint);
                g.Advance = static_cast<std::int32_t>(std::lround(pos[k + j].x_advance * scale));
                g.OffsetX = static_cast<std::int32_t>(std::lround(pos[k + j].x_offset * scale));
                g.Level = level;
                // the glyph's place in reading order
                const unsigned p = rtl ? glyphs - 1 - j : j;
                if (count >= glyphs) {
                    // the cluster's characters shared out over its glyphs, each glyph reading as a part of them
                    g.First = base + cluster + p * count / glyphs;
                    g.Count = (p + 1) * count / glyphs - p * count / glyphs;
                } else {
                    // the characters before this glyph in reading order went to the glyphs before it that read
                    unsigned before = 0;
                    for (unsigned q = 0; q < p; ++q)
                        before += silent[q] ? 0 : 1;
                    g.First = base + cluster + std::min(before, count);
                    g.Count = silent[p] ? 0 : 1;
                }
                shaped.push_back(g);
            }
            k = end;
        }
        runs.back().To = shaped.size();
        from = to;
    }
    hb_buffer_destroy(buf);
    // Display order: from the highest level down to the lowest odd one, every sequence of runs at that level or
    // above is reversed.
    std::uint8_t highest = 0, lowestOdd = 255;
    for (const TRun& r : runs) {
        highest = std::max(highest, r.Level);
        if (r.Level % 2 == 1) lowestOdd = std::min(lowestOdd, r.Level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].Level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].Level >= level)
                ++j;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    for (const TRun& r : runs)
        out.insert(out.end(), shaped.begin() + static_cast<std::ptrdiff_t>(r.From),
                   shaped.begin() + static_cast<std::ptrdiff_t>(r.To));
}

namespace {
// A coordinate in font units, to a tenth, and a blank.
void pathNum(std::string& out, float v) {
    char buf[32];
    const long tenths = std::lround(static_cast<double>(v) * 10);
    char* end = tenths % 10 == 0 ? std::to_chars(buf, buf + sizeof buf, tenths / 10).ptr
                                 : std::to_chars(buf, buf + sizeof buf, static_cast<double>(tenths) / 10,
                                                 std::chars_format::fixed, 1)
                                       .ptr;
    *end++ = ' ';
    out.append(buf, end);
}
void moveTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    auto& o = *static_cast<std::string*>(d);
    pathNum(o, x);
    pathNum(o, y);
    o += "m\n";
}
void lineTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    auto& o = *static_cast<std::string*>(d);
    pathNum(o, x);
    pathNum(o, y);
    o += "l\n";
}
void cubicTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x, float y,
             void*) {
    auto& o = *static_cast<std::string*>(d);
    for (float v : {x1, y1, x2, y2, x, y})
        pathNum(o, v);
    o += "c\n";
}
// PDF paths have cubic curves only: a quadratic one raised to the cubic of the same shape.
void quadraticTo(hb_draw_funcs_t* f, void* d, hb_draw_state_t* st, float cx, float cy, float x, float y, void* u) {
    const float x0 = st->current_x, y0 = st->current_y;
    cubicTo(f, d, st, x0 + 2 * (cx - x0) / 3, y0 + 2 * (cy - y0) / 3, x + 2 * (cx - x) / 3, y + 2 * (cy - y) / 3, x,
            y, u);
}
void closePath(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
    *static_cast<std::string*>(d) += "h\n";
}
} // namespace

std::string TFontFace::GlyphPath(std::uint16_t glyph) const {
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(funcs, moveTo, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(funcs, lineTo, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(funcs, quadraticTo, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(funcs, cubicTo, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(funcs, closePath, nullptr, nullptr);
    std::string path;
    hb_font_get_glyph_shape(font_, glyph, funcs, &path);
    hb_draw_funcs_destroy(funcs);
    return path;
}

std::uint16_t TFontFace::SpaceGlyph() const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(font_, U' ', &g) && g <= 0xFFFF ? static_cast<std::uint16_t>(g) : 0;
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
