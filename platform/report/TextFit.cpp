#include "platform/report/TextFit.h"

#include "platform/report/FontFace.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace report {

namespace {

constexpr double kEps = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();
const char* const kEllipsis = "\xE2\x80\xA6"; // "…"

using TSpan = TFitWork::TSpan;

// Where a text of natural width `w` draws in `rect`.
TSpan inkOf(const TPageItem& it, double w) {
    const TRectMM& r = it.Rect;
    switch (it.Alignment) {
    case TAlignment::Right:
        return {r.Right() - w, r.Right()};
    case TAlignment::Center:
        return {r.Left + (r.Width - w) / 2, r.Left + (r.Width + w) / 2};
    default:
        return {r.Left, r.Left + w};
    }
}

// What a text not fitted yet is sure to take: its ink inside its box. A left-aligned text moves right rather than
// cut its left neighbour, by up to the gap: with room to spare in its box it loses nothing, and a text too long
// for its box is shrunk or cut anyway, so a caption beside a long value stays whole.
TSpan claimOf(const TPageItem& it, double w) {
    const TSpan ink = inkOf(it, std::min(w, it.Rect.Width));
    TSpan claim{std::max(ink.Left, it.Rect.Left), std::min(ink.Right, it.Rect.Right())};
    if (it.Alignment == TAlignment::Left) claim.Left += TextGapMM;
    return claim;
}

// Texts stand side by side when the lines they draw share more than half the height of the lower one; a box
// drawn taller than its line does not count.
bool sameLines(const TFitEntry& a, double ah, const TFitEntry& b, double bh) {
    const double at = a.Offset + a.Item->Rect.Top, bt = b.Offset + b.Item->Rect.Top;
    const double shared = std::min(at + ah, bt + bh) - std::max(at, bt);
    if (a.Item->Kind != TItemKind::Text || b.Item->Kind != TItemKind::Text) return shared > kEps;
    return shared > std::min(ah, bh) / 2;
}

bool isText(const TPageItem& it) {
    return it.Kind == TItemKind::Text && !it.Text.empty();
}

const TFontFace& faceOf(TFitWork::TLastFace& last, const TFontSpec& font) {
    if (!last.Face || last.Name != &font.Name.str() || last.Bold != font.Bold || last.Italic != font.Italic)
        last = {&TFontFace::Of(font), &font.Name.str(), font.Bold, font.Italic};
    return *last.Face;
}

// TextWidthMM and LineHeightMM with the face kept from the text before.
double widthMM(TFitWork& work, const TFontSpec& font, const std::string& text) {
    if (text.empty()) return 0;
    const TFontFace& face = faceOf(work.Last, font);
    return face.UnitsToMM(static_cast<double>(face.AdvanceUnits(text)), font.Size);
}

double lineHeightMM(TFitWork& work, const TFontSpec& font) {
    const TFontFace& face = faceOf(work.Last, font);
    return face.UnitsToMM(face.Ascent() + face.Descent(), font.Size);
}

double ascentMM(const TFontSpec& font) {
    const TFontFace& face = TFontFace::Of(font);
    return face.UnitsToMM(face.Ascent(), font.Size);
}

// Shrinks the text of `it` (natural width `w`) to `room`: a number by its font alone, any other text down to
// MinTextSize and then cut (`cut` set). The baseline stays where it was: the text's top moves down by `rise`.
// False when the text fits as it is.
bool shrinkTo(TPageItem& it, double w, double room, char& cut, double& rise) {
    if (w <= room + kEps) return false;
    const double before = ascentMM(it.Font);
    const double size = it.Font.Size * room / w * 0.999;
    if (NumberLike(it.Text)) {
        it.Font.Size = size;
    } else {
        const double floor = std::min(MinTextSize, it.Font.Size);
        it.Font.Size = std::max(size, floor);
        if (size < floor) {
            it.Text = CutToWidth(it.Font, it.Text, room);
            cut = 1;
        }
    }
    rise = before - ascentMM(it.Font);
    it.Rect.Top += rise;
    it.Rect.Height = std::max(0.0, it.Rect.Height - rise);
    return true;
}

// shrinkTo, remembering what it made of the last texts it shrank; true (and `width`, the text's natural width
// as it now stands) when the text shrank.
bool shrinkKept(TFitWork& work, TPageItem& it, double w, double room, char& cut, double& width) {
    constexpr size_t kKept = 8;
    if (w <= room + kEps) return false;
    const TFontSpec& f = it.Font;
    for (const TFitWork::TShrunk& s : work.Shrunk) {
        if (s.Width != w || s.Room != room || s.Size != f.Size || s.Name != &f.Name.str() || s.Bold != f.Bold ||
            s.Italic != f.Italic || s.Text != it.Text)
            continue;
        it.Font.Size = s.NewSize;
        if (s.Cut) {
            it.Text = s.CutText;
            cut = 1;
        }
        it.Rect.Top += s.Rise;
        it.Rect.Height = std::max(0.0, it.Rect.Height - s.Rise);
        width = s.NewWidth;
        return true;
    }
    if (work.Shrunk.size() < kKept) work.Shrunk.emplace_back();
    TFitWork::TShrunk& s = work.Shrunk[work.NextShrunk];
    work.NextShrunk = (work.NextShrunk + 1) % kKept;
    s.Text = it.Text;
    s.Name = &f.Name.str();
    s.Size = f.Size;
    s.Bold = f.Bold;
    s.Italic = f.Italic;
    s.Width = w;
    s.Room = room;
    shrinkTo(it, w, room, cut, s.Rise);
    s.NewSize = it.Font.Size;
    s.Cut = cut != 0;
    if (s.Cut) s.CutText = it.Text;
    s.NewWidth = width = widthMM(work, it.Font, it.Text);
    return true;
}

} // namespace

bool NumberLike(const std::string& s) {
    bool digit = false;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (!std::strchr(".,-+/: ", ch))
            return false;
    }
    return digit;
}

bool TextsStandApart(const std::vector<TFitEntry>& entries, std::vector<TFitMetrics>& metrics) {
    TFitWork work;
    return TextsStandApart(entries, metrics, work);
}

bool TextsStandApart(const std::vector<TFitEntry>& entries, std::vector<TFitMetrics>& metrics, TFitWork& work) {
    metrics.assign(entries.size(), {});
    std::vector<TFitWork::TMeasured>* measured = nullptr;
    if (work.Site) {
        measured = &work.Sites[work.Site].Measured;
        if (measured->size() < entries.size()) measured->resize(entries.size());
    }
    bool apart = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TPageItem& it = *entries[i].Item;
        metrics[i].Height = it.Rect.Height;
        if (!isText(it)) continue;
        double line;
        if (measured) {
            TFitWork::TMeasured& m = (*measured)[i];
            const TFontSpec& f = it.Font;
            const bool font = m.Name == &f.Name.str() && m.Size == f.Size && m.Bold == f.Bold && m.Italic == f.Italic;
            if (!font) {
                m.Name = &f.Name.str();
                m.Size = f.Size;
                m.Bold = f.Bold;
                m.Italic = f.Italic;
                m.Line = lineHeightMM(work, f);
            }
            if (!font || m.Text != it.Text) {
                m.Text = it.Text;
                m.Width = widthMM(work, f, it.Text);
            }
            metrics[i].Width = m.Width;
            line = m.Line;
        } else {
            metrics[i].Width = widthMM(work, it.Font, it.Text);
            line = lineHeightMM(work, it.Font);
        }
        metrics[i].Height = std::min(it.Rect.Height, line);
        if (entries[i].Fit && metrics[i].Width > it.Rect.Width + kEps) apart = false;
    }
    if (!apart) return false;
    // The texts by the left edge of their ink: a text can only come too close to those that start before its
    // ink ends (plus the gap), so each looks no further along the list.
    std::vector<size_t>& order = work.Order;
    std::vector<TSpan>& ink = work.Done;
    order.clear();
    ink.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!isText(*entries[i].Item)) continue;
        ink[i] = inkOf(*entries[i].Item, metrics[i].Width);
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ink[a].Left < ink[b].Left; });
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        for (size_t m = k + 1; m < order.size(); ++m) {
            const size_t j = order[m];
            if (ink[j].Left - ink[i].Right >= TextGapMM - kEps) break;
            if (!entries[i].Fit && !entries[j].Fit) continue;
            if (sameLines(entries[i], metrics[i].Height, entries[j], metrics[j].Height)) return false;
        }
    }
    return true;
}

void FitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics) {
    TFitWork work;
    FitTexts(entries, bandLeft, metrics, work);
}

namespace {

template <class T> void appendRaw(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// What FitTexts reads of the entries, as bytes: two calls with the same key fit their texts the same way.
void fittingKey(std::string& key, const std::vector<TFitEntry>& entries, double bandLeft,
                const std::vector<TFitMetrics>& metrics) {
    key.clear();
    appendRaw(key, bandLeft);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TFitEntry& e = entries[i];
        const TPageItem& it = *e.Item;
        const TRectMM& r = it.Rect;
        const double numbers[] = {e.Offset,      r.Left,         r.Top,           r.Width,        r.Height,
                                  it.PenWidth,   it.Font.Size,   metrics[i].Width, metrics[i].Height};
        appendRaw(key, numbers);
        const std::string* name = &it.Font.Name.str();
        appendRaw(key, name);
        const char flags[] = {static_cast<char>(e.Fit),         static_cast<char>(it.Kind),
                              static_cast<char>(it.Alignment),  static_cast<char>(it.Filled),
                              static_cast<char>(it.Font.Bold),  static_cast<char>(it.Font.Italic)};
        appendRaw(key, flags);
        appendRaw(key, it.Text.size());
        key += it.Text;
    }
}

void fitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics,
              TFitWork& work);

} // namespace

void FitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics,
              TFitWork& work) {
    constexpr size_t kFittings = 8;
    if (!work.Site) return fitTexts(entries, bandLeft, metrics, work);
    TFitWork::TSite& site = work.Sites[work.Site];
    if (site.Tries >= 64 && site.Hits < site.Tries / 8) return fitTexts(entries, bandLeft, metrics, work);
    ++site.Tries;
    fittingKey(work.Key, entries, bandLeft, metrics);
    for (const TFitWork::TFitting& f : site.Fittings) {
        if (f.Key != work.Key) continue;
        ++site.Hits;
        size_t k = 0;
        for (TFitEntry& e : entries) {
            if (!e.Fit || !isText(*e.Item)) continue;
            const TFitWork::TFitted& done = f.Fitted[k++]; // the same key: the same texts to fit
            e.Item->Rect = done.Rect;
            e.Item->Font.Size = done.Size;
            if (done.Cut) e.Item->Text = done.Text;
        }
        return;
    }
    if (site.Fittings.size() < kFittings) site.Fittings.emplace_back();
    TFitWork::TFitting& f = site.Fittings[site.Next];
    site.Next = (site.Next + 1) % kFittings;
    f.Key.swap(work.Key);
    std::vector<char>& fittable = work.Fittable; // before: a text cut short may come out empty
    fittable.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        fittable[i] = entries[i].Fit && isText(*entries[i].Item);
    fitTexts(entries, bandLeft, metrics, work);
    f.Fitted.resize(static_cast<size_t>(std::count(fittable.begin(), fittable.end(), 1)));
    size_t k = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!fittable[i]) continue;
        const TPageItem& it = *entries[i].Item;
        TFitWork::TFitted& done = f.Fitted[k++];
        done.Rect = it.Rect;
        done.Size = it.Font.Size;
        done.Cut = work.Cut[i] != 0;
        if (done.Cut) done.Text = it.Text;
    }
}

namespace {

void fitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics,
              TFitWork& work) {
    std::vector<size_t>& order = work.Order;
    std::vector<int>& rank = work.Rank;
    std::vector<TSpan>& done = work.Done;
    order.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Fit && isText(*entries[i].Item)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return entries[a].Item->Rect.Left < entries[b].Item->Rect.Left;
    });
    rank.assign(entries.size(), -1); // place in `order`
    for (size_t k = 0; k < order.size(); ++k)
        rank[order[k]] = static_cast<int>(k);
    done.assign(entries.size(), {}); // the ink of fitted texts
    std::vector<char>& cut = work.Cut;
    cut.assign(entries.size(), 0);
    // What each entry is to the texts on its lines, and where its line starts (sameLines, unrolled): texts and
    // what stops a number growing are looked at; rules under texts, empty texts and invisible boxes are not.
    enum : char { kNothing, kText, kStop };
    std::vector<char>& blocks = work.Blocks;
    std::vector<double>& tops = work.Top;
    blocks.resize(entries.size());
    tops.resize(entries.size());
    for (size_t j = 0; j < entries.size(); ++j) {
        const TPageItem& o = *entries[j].Item;
        tops[j] = entries[j].Offset + o.Rect.Top;
        if (o.Kind == TItemKind::Text)
            blocks[j] = o.Text.empty() ? kNothing : kText;
        else if ((o.Kind == TItemKind::Line && o.Rect.Width != 0) || // rules run under texts
                 (o.Kind == TItemKind::Rect && !o.Filled && o.PenWidth <= 0))
            blocks[j] = kNothing;
        else
            blocks[j] = kStop;
    }

    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        TPageItem& it = *entries[i].Item;
        const TRectMM box = it.Rect;
        const double centre = box.Left + box.Width / 2;
        const double top = tops[i], bottom = top + metrics[i].Height, half = metrics[i].Height / 2;
        double leftLimit = -kInf, rightLimit = kInf, growLimit = -kInf;
        for (size_t j = 0; j < entries.size(); ++j) {
            const char b = blocks[j];
            if (b == kNothing || j == i) continue;
            const double shared = std::min(bottom, tops[j] + metrics[j].Height) - std::max(top, tops[j]);
            const TPageItem& o = *entries[j].Item;
            if (b == kStop) {
                if (shared <= kEps) continue;
                // Lines, boxes and pictures keep no gap: they only stop a number that grows to the left.
                const double right = std::max(o.Rect.Left, o.Rect.Right());
                if (right <= box.Left + kEps) growLimit = std::max(growLimit, right);
                continue;
            }
            if (shared <= std::min(half, metrics[j].Height / 2)) continue; // not on the same lines
            const TSpan span = rank[j] < 0                       ? inkOf(o, metrics[j].Width)
                               : rank[j] < static_cast<int>(k) ? done[j]
                                                                 : claimOf(o, metrics[j].Width);
            const double oCentre = o.Rect.Left + o.Rect.Width / 2;
            const bool left = oCentre < centre - kEps || (oCentre <= centre + kEps && rank[j] < static_cast<int>(k));
            if (left)
                leftLimit = std::max(leftLimit, span.Right + TextGapMM);
            else
                rightLimit = std::min(rightLimit, span.Left - TextGapMM);
        }

        const double w = metrics[i].Width;
        bool shrunk = false;
        double shrunkWidth = 0;
        switch (it.Alignment) {
        case TAlignment::Right: {
            // A number grows to the left into free space; a neighbour reaching into its box still leaves it the
            // box's right half.
            const double right = box.Right();
            const double lo =
                NumberLike(it.Text) ? std::max({bandLeft, leftLimit, growLimit}) : std::max(box.Left, leftLimit);
            const double room = std::max(right - lo, box.Width / 2);
            if (w > room + kEps || w > box.Width) {
                const double used = std::min(w, room);
                it.Rect = {right - used, box.Top, used, box.Height};
            }
            shrunk = shrinkKept(work, it, w, room, cut[i], shrunkWidth);
            break;
        }
        case TAlignment::Center: {
            const double half =
                std::max(std::min(centre - std::max(box.Left, leftLimit), std::min(box.Right(), rightLimit) - centre),
                         box.Width / 4);
            if (w > 2 * half + kEps) it.Rect = {centre - half, box.Top, 2 * half, box.Height};
            shrunk = shrinkKept(work, it, w, 2 * half, cut[i], shrunkWidth);
            break;
        }
        default: {
            // A left neighbour too close moves the text's start to the right, inside its own box.
            const double l = std::min(std::max(box.Left, leftLimit), box.Left + box.Width / 2);
            const double room = std::max(std::min(box.Right(), rightLimit) - l, (box.Right() - l) / 2);
            if (l > box.Left + kEps || w > room + kEps) it.Rect = {l, box.Top, room, box.Height};
            shrunk = shrinkKept(work, it, w, room, cut[i], shrunkWidth);
            break;
        }
        }
        done[i] = inkOf(it, shrunk ? shrunkWidth : w);
        tops[i] = entries[i].Offset + it.Rect.Top; // a shrunk text keeps its baseline: its line starts lower
    }
}

} // namespace

std::string CutToWidth(const TFontSpec& font, const std::string& text, double width) {
    // Byte offsets where a character ends and the next one may be cut off: never before a mark, which would
    // lose its base or be left without it.
    std::vector<size_t> ends;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = NextChar(text, i);
        if (at > 0 && !IsMark(c)) ends.push_back(at);
    }
    if (!text.empty()) ends.push_back(text.size());
    auto candidate = [&](size_t n) {
        std::string s = text.substr(0, n);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s + kEllipsis;
    };
    size_t lo = 0, hi = ends.size(); // the first lo characters fit
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (TextWidthMM(font, candidate(ends[mid - 1])) <= width + kEps)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? std::string(kEllipsis) : candidate(ends[lo - 1]);
}

} // namespace report
