#include "platform/rtl/SysUtils.h"

#include <hb.h>

#include <algorithm>

namespace rtl {

namespace {

hb_unicode_funcs_t* ucd() {
    static hb_unicode_funcs_t* const funcs = hb_unicode_funcs_get_default();
    return funcs;
}

// Full canonical decomposition of `c`, appended to `out`.
void decompose(char32_t c, std::u32string& out) {
    hb_codepoint_t a = 0, b = 0;
    if (!hb_unicode_decompose(ucd(), c, &a, &b)) {
        out += c;
        return;
    }
    decompose(a, out);
    if (b) decompose(b, out);
}

unsigned combiningClass(char32_t c) {
    return c < 0x300 ? 0 : static_cast<unsigned>(hb_unicode_combining_class(ucd(), c));
}

} // namespace

void ComposeNfc(std::u32string& s) {
    // Text below U+0300 is already composed.
    if (std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x300; })) return;
    std::u32string d;
    d.reserve(s.size() + 8);
    for (char32_t c : s)
        decompose(c, d);
    // canonical order: marks between two starters sorted by their class, stably
    for (size_t i = 0; i < d.size();) {
        if (combiningClass(d[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < d.size() && combiningClass(d[j]) != 0)
            ++j;
        std::stable_sort(d.begin() + i, d.begin() + j,
                         [](char32_t x, char32_t y) { return combiningClass(x) < combiningClass(y); });
        i = j;
    }
    // canonical composition: each character joins the last starter unless a character between them blocks it
    s.clear();
    size_t starter = std::u32string::npos;
    unsigned lastClass = 0; // of the last character kept after the starter
    for (char32_t c : d) {
        const unsigned cc = combiningClass(c);
        if (starter != std::u32string::npos) {
            const bool adjacent = s.size() == starter + 1;
            hb_codepoint_t ab = 0;
            if ((adjacent || (lastClass != 0 && lastClass < cc)) && hb_unicode_compose(ucd(), s[starter], c, &ab)) {
                s[starter] = static_cast<char32_t>(ab);
                continue;
            }
        }
        if (cc == 0) starter = s.size();
        lastClass = cc;
        s += c;
    }
}

std::string Utf8Nfc(std::string_view s) {
    bool low = true;
    for (char ch : s)
        low = low && static_cast<unsigned char>(ch) < 0xCC; // nothing at or above U+0300
    if (low) return std::string(s);
    std::u32string u = Utf8Decode(s);
    ComposeNfc(u);
    return Utf8Encode(u);
}

} // namespace rtl
