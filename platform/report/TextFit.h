#pragma once
// Single-line texts of a band fitted to their boxes and kept apart from one another.
//
// - No two texts on the same lines stand closer than TextGapMM, whatever their alignment: figures side by side
//   never read (or extract) as one.
// - A number (digits with separators, dates, times) aligned right grows to the left into free space; where there
//   is not enough, its font shrinks as far as needed. It never loses a character.
// - Any other text shrinks down to MinTextSize and only then is cut at a whole character with an ellipsis.
// - A text that shrinks keeps its baseline: it stays on the line of its neighbours.
// - A text keeps its anchor (the left edge, the centre or the right edge of its box); a left-aligned text whose
//   left neighbour reaches too close starts further right, inside its own box.

#include "platform/report/PageModel.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace report {

class TFontFace;

inline constexpr double TextGapMM = 0.8;   // free space kept between two texts
inline constexpr double MinTextSize = 6;   // points: a text shrinks no further before it is cut

// One item of a band as the fitting sees it: the item (Top relative to its element) and its element's top.
struct TFitEntry {
    TPageItem* Item;
    double Offset = 0; // added to Item->Rect.Top for the item's place in the band
    bool Fit = false;  // a single-line text the fitting may change; anything else is only in the way
};

// A number as a report prints it (amounts, codes, dates, times): digits with separators and signs only.
bool NumberLike(const std::string& text);

// What the fitting measures of an entry: the natural width of its text (0 for other items) and the height it
// draws (a text: its line, at most its box).
struct TFitMetrics {
    double Width = 0, Height = 0;
};

// The working lists of TextsStandApart and FitTexts: a caller that fits band after band keeps one and passes it
// to every call.
struct TFitWork {
    struct TSpan {
        double Left, Right;
    };
    std::vector<size_t> Order;
    std::vector<int> Rank;
    std::vector<TSpan> Done;
    std::vector<double> Top;   // by entry: the top of its line in the band, as fitted so far
    std::vector<char> Blocks;  // by entry: what it is to the texts beside it (FitTexts)
    // The face of the font measured last: a band's texts share a few fonts, and finding a font's face costs more
    // than measuring a short text with it.
    struct TLastFace {
        const TFontFace* Face = nullptr;
        const std::string* Name = nullptr; // names are interned
        bool Bold = false, Italic = false;
    } Last;
    // The last fittings of each band (Site, set by the caller; none: no memory): a band printed again with the
    // same texts (column headings under every group) fits as it did. Each by everything FitTexts reads of its
    // entries, with what it made of the texts it fitted. A band whose texts change on every print is soon left
    // alone.
    struct TFitted {
        TRectMM Rect;
        double Size;
        bool Cut;
        std::string Text; // when cut
    };
    struct TFitting {
        std::string Key;
        std::vector<TFitted> Fitted;
    };
    // What TextsStandApart measured of each entry the last time, with the text and font it measured: the
    // texts of a band that print again (a product's code and name on each of its lines) are not measured again,
    // nor the line of a font measured there before.
    struct TMeasured {
        std::string Text;
        const std::string* Name = nullptr; // names are interned
        double Size = 0;
        bool Bold = false, Italic = false;
        double Width = 0, Line = 0; // natural width and line height
    };
    struct TSite {
        std::vector<TMeasured> Measured; // by entry
        std::vector<TFitting> Fittings;
        size_t Next = 0;
        unsigned Tries = 0, Hits = 0;
    };
    const void* Site = nullptr;
    std::unordered_map<const void*, TSite> Sites;
    std::string Key;
    std::vector<char> Fittable, Cut; // by entry: a text FitTexts fits; a text it cut short
    // The last texts FitTexts shrank, each by its text, font, natural width and room, with what it made of them:
    // a long name on every line of its product shrinks (and is cut) once.
    struct TShrunk {
        std::string Text;
        const std::string* Name = nullptr; // names are interned
        double Size = 0, Width = 0, Room = 0;
        bool Bold = false, Italic = false;
        double NewSize = 0, Rise = 0, NewWidth = 0;
        bool Cut = false;
        std::string CutText;
    };
    std::vector<TShrunk> Shrunk;
    size_t NextShrunk = 0;
};

// True when nothing needs fitting: every text to fit lies inside its box and no two texts come too close.
// Cheap; `metrics` receives the measures of every entry.
bool TextsStandApart(const std::vector<TFitEntry>& entries, std::vector<TFitMetrics>& metrics, TFitWork& work);
bool TextsStandApart(const std::vector<TFitEntry>& entries, std::vector<TFitMetrics>& metrics);

// Fits the entries marked Fit and keeps every text apart from its neighbours. `bandLeft`: the left edge a number
// may grow to when nothing stands to its left. `metrics` as TextsStandApart left them.
void FitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics,
              TFitWork& work);
void FitTexts(std::vector<TFitEntry>& entries, double bandLeft, const std::vector<TFitMetrics>& metrics);

// The longest beginning of `text`, at whole characters, that fits `width` with an ellipsis after it.
std::string CutToWidth(const TFontSpec& font, const std::string& text, double width);

} // namespace report
