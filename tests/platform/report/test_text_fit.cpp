// Texts of a band fitted to their boxes: a table of lines as reports print them (totals, headings, fields side by
// side), each checked for what must always hold (no two texts closer than the gap, numbers whole, anchors and
// baselines kept) and for what the case is about.
#include "platform/report/FontFace.h"
#include "platform/report/TextFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace report;

namespace {

struct Item {
    double left, width;
    TAlignment align;
    std::string text;
    double top = 0;
    TItemKind kind = TItemKind::Text;
    bool fit = true;
};

enum class Expect { Same, Grows, Shrinks, Cut, Moves };

struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<Expect> expect; // per item; missing: no expectation
    bool bold = true;
};

TFontSpec bold7() {
    TFontSpec f;
    f.Size = 7;
    f.Bold = true;
    return f;
}

double ascentMM(const TFontSpec& f) {
    const TFontFace& face = TFontFace::Of(f);
    return face.UnitsToMM(face.Ascent(), f.Size);
}

struct Ink {
    double left, right;
};

Ink inkOf(const TPageItem& it) {
    const double w = TextWidthMM(it.Font, it.Text);
    switch (it.Alignment) {
    case TAlignment::Right:
        return {it.Rect.Right() - w, it.Rect.Right()};
    case TAlignment::Center:
        return {it.Rect.Left + (it.Rect.Width - w) / 2, it.Rect.Left + (it.Rect.Width + w) / 2};
    default:
        return {it.Rect.Left, it.Rect.Left + w};
    }
}

} // namespace

TEST(TextFit, TextsStandApartKeepTheirAnchorsAndBaselines) {
    EnsureGuiApplication();
    const Case cases[] = {
        {"total line: amounts too wide for their columns, centred counts beside them",
         {{10.5, 50, TAlignment::Left, "TOTAL"},
          {57, 13, TAlignment::Right, "1.642.928,104"},
          {70, 14, TAlignment::Right, "1.713.571,411"},
          {84, 7, TAlignment::Center, "163219"},
          {91, 10, TAlignment::Center, "1632190"}},
         {Expect::Same, Expect::Grows, Expect::Shrinks, Expect::Shrinks}},
        {"headings that fit their boxes but touch",
         {{57, 13, TAlignment::Right, "Peso"},
          {70, 14, TAlignment::Right, "Peso Bruto"},
          {84, 7, TAlignment::Center, "Qtde."},
          {91, 10, TAlignment::Center, "Nº Peças"}},
         {Expect::Same, Expect::Same, Expect::Shrinks},
         false},
        {"a right-aligned number against a left-aligned field",
         {{0, 10, TAlignment::Right, "12345"}, {10, 30, TAlignment::Left, "Picanha"}},
         {Expect::Same, Expect::Moves}},
        {"a caption with its value right after it: the value moves, the caption stays whole",
         {{0, 12, TAlignment::Left, "Pagador"}, {10.5, 60, TAlignment::Left, "AÇOUGUE SÃO JOÃO LTDA"}},
         {Expect::Same, Expect::Moves}},
        {"a long name between two numbers is cut, the numbers stay whole",
         {{0, 8, TAlignment::Right, "1234"},
          {8, 24, TAlignment::Left, "Quarto Traseiro Exportação Especial Resfriado"},
          {32, 12, TAlignment::Right, "31/12/2099"}},
         {Expect::Same, Expect::Cut, Expect::Grows}},
        {"a number with free space to its left grows into it",
         {{40, 10, TAlignment::Right, "17.470.914,658"}},
         {Expect::Grows}},
        {"texts on other lines do not count",
         {{40, 10, TAlignment::Right, "17.470.914,658"}, {30, 10, TAlignment::Right, "999,999", 5}},
         {Expect::Grows, Expect::Same}},
        {"a rule under the text and a box behind it do not count, a vertical line stops a growing number",
         {{0, 60, TAlignment::Left, "", 1.5, TItemKind::Line, false},
          {30, 20, TAlignment::Left, "", 0, TItemKind::Rect, false},
          {25, 0, TAlignment::Left, "", 0, TItemKind::Line, false},
          {30, 10, TAlignment::Right, "17.470.914,658"}},
         {Expect::Same, Expect::Same, Expect::Same, Expect::Shrinks}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPageItem> items;
        for (const Item& i : c.items) {
            TPageItem& it = items.emplace_back();
            it.Kind = i.kind;
            it.Rect = {i.left, i.top, i.width, i.kind == TItemKind::Line && i.width > 0 ? 0 : 3.5};
            it.Text = i.text;
            it.Font = bold7();
            it.Font.Bold = c.bold;
            it.Alignment = i.align;
            it.Filled = i.kind == TItemKind::Rect;
            it.FillColor = 0xD7D7D7;
        }
        const std::vector<TPageItem> before = items;
        std::vector<TFitEntry> entries;
        for (size_t k = 0; k < items.size(); ++k)
            entries.push_back({&items[k], 2.0, c.items[k].fit});
        std::vector<TFitMetrics> metrics;
        if (!TextsStandApart(entries, metrics)) FitTexts(entries, 0, metrics);

        for (size_t k = 0; k < items.size(); ++k) {
            const TPageItem& it = items[k];
            const TPageItem& was = before[k];
            if (it.Kind != TItemKind::Text) continue;
            SCOPED_TRACE(was.Text);
            const Ink ink = inkOf(it);
            // the text lies in its rectangle, and the rectangle keeps the box's anchor
            EXPECT_GE(ink.left, it.Rect.Left - 1e-6);
            EXPECT_LE(ink.right, it.Rect.Right() + 1e-6);
            if (was.Alignment == TAlignment::Right) {
                EXPECT_NEAR(it.Rect.Right(), was.Rect.Right(), 1e-9);
            } else if (was.Alignment == TAlignment::Center) {
                EXPECT_NEAR(it.Rect.Left + it.Rect.Width / 2, was.Rect.Left + was.Rect.Width / 2, 1e-9);
            } else {
                EXPECT_GE(it.Rect.Left, was.Rect.Left - 1e-9);
            }
            // the baseline stays on the line
            EXPECT_NEAR(it.Rect.Top + ascentMM(it.Font), was.Rect.Top + ascentMM(was.Font), 1e-9);
            if (NumberLike(was.Text)) {
                EXPECT_EQ(it.Text, was.Text) << "a number never loses a character";
            }
            // no other text on its line comes closer than the gap
            for (size_t j = k + 1; j < items.size(); ++j) {
                const TPageItem& o = items[j];
                if (o.Kind != TItemKind::Text || std::abs(o.Rect.Top - it.Rect.Top) >= 3) continue;
                const Ink oi = inkOf(o);
                EXPECT_GE(std::max(oi.left - ink.right, ink.left - oi.right), TextGapMM - 1e-6) << "and " << o.Text;
            }
            if (k >= c.expect.size()) continue;
            switch (c.expect[k]) {
            case Expect::Same:
                EXPECT_EQ(it.Rect, was.Rect);
                EXPECT_EQ(it.Font.Size, was.Font.Size);
                break;
            case Expect::Grows:
                EXPECT_EQ(it.Font.Size, was.Font.Size);
                EXPECT_LT(it.Rect.Left, was.Rect.Left);
                break;
            case Expect::Shrinks:
                EXPECT_LT(it.Font.Size, was.Font.Size);
                EXPECT_EQ(it.Text, was.Text);
                break;
            case Expect::Cut:
                EXPECT_EQ(it.Font.Size, MinTextSize);
                EXPECT_EQ(it.Text.substr(it.Text.size() - 3), "\xE2\x80\xA6");
                break;
            case Expect::Moves:
                EXPECT_GT(it.Rect.Left, was.Rect.Left);
                EXPECT_EQ(it.Font.Size, was.Font.Size);
                break;
            }
        }
    }
}

// One work list serves band after band: a text measures in its own font even when the text before it (in this
// band or the last) had another face, another size or another family, and when the same text at the same place
// of the band's last print (remembered with a site) differs from it in its font alone.
TEST(TextFit, MeasuresEachTextInItsOwnFontAcrossBands) {
    EnsureGuiApplication();
    auto font = [](const char* name, double size, bool bold, bool italic) {
        TFontSpec f;
        f.Name = name;
        f.Size = size;
        f.Bold = bold;
        f.Italic = italic;
        return f;
    };
    // each text's font differs from the one before it at its place in one thing only: size, bold, italic, family
    const std::vector<std::vector<TFontSpec>> bands = {
        {font("Arial", 7, false, false), font("Arial", 7, true, false), font("Arial", 9, true, true)},
        {font("Arial", 9, false, false), font("Arial", 7, false, false), font("Arial", 9, true, false),
         font("Courier New", 7, false, true)},
        {font("Courier New", 9, false, false), font("Arial", 7, false, false), font("Arial", 9, true, false),
         font("Courier New", 7, false, true)},
    };
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "with a site" : "without a site");
        TFitWork work;
        static const int site = 0;
        if (remembered) work.Site = &site;
        double x = 0;
        for (const std::vector<TFontSpec>& fonts : bands) {
            std::vector<TPageItem> items(fonts.size());
            std::vector<TFitEntry> entries;
            for (size_t k = 0; k < fonts.size(); ++k) {
                items[k].Text = "Picanha 1.234,567 WMW";
                items[k].Font = fonts[k];
                items[k].Rect = {x, 0, 100, 10};
                x += 200; // far apart: nothing to fit
                entries.push_back({&items[k], 0, true});
            }
            std::vector<TFitMetrics> metrics;
            EXPECT_TRUE(TextsStandApart(entries, metrics, work));
            for (size_t k = 0; k < items.size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(metrics[k].Width, TextWidthMM(items[k].Font, items[k].Text));
                EXPECT_EQ(metrics[k].Height, LineHeightMM(items[k].Font));
            }
        }
    }
}

// A band fitted again with the same work list (and site) fits as a band fitted afresh, whether its texts, boxes or
// fonts are those of a band fitted before (remembered) or differ from it in one thing only: the whole band, or
// only its name shrunk and cut as before while another text is new.
TEST(TextFit, ABandFittedAgainFitsAsAfresh) {
    EnsureGuiApplication();
    struct Band {
        std::string code, name, amount;
        double nameLeft = 12, size = 7;
        bool bold = true;
    };
    const Band a{"1302", "Quarto Dianteiro com Acem e Peito", "1.234.567,890"};
    Band moved = a;
    moved.nameLeft = 11;
    Band smaller = a;
    smaller.size = 6.5;
    Band other = a;
    other.name = "Querto Dianteiro com Acem e Peito"; // as wide, but another text kept before the cut
    Band plain = a;
    plain.bold = false;
    const std::vector<Band> prints = {a, a, other, a, moved, smaller, a, other, plain};
    auto fit = [](const Band& b, TFitWork* work) {
        std::vector<TPageItem> items(3);
        const std::string* texts[] = {&b.code, &b.name, &b.amount};
        const double lefts[] = {0, b.nameLeft, 36}, widths[] = {10, 24, 12};
        std::vector<TFitEntry> entries;
        for (size_t k = 0; k < items.size(); ++k) {
            items[k].Text = *texts[k];
            items[k].Font = bold7();
            items[k].Font.Size = b.size;
            items[k].Font.Bold = b.bold;
            items[k].Rect = {lefts[k], 0, widths[k], 3.5};
            items[k].Alignment = k == 2 ? TAlignment::Right : TAlignment::Left;
            entries.push_back({&items[k], 1.5, true});
        }
        std::vector<TFitMetrics> metrics;
        TFitWork fresh;
        TFitWork& w = work ? *work : fresh;
        if (!TextsStandApart(entries, metrics, w)) FitTexts(entries, 0, metrics, w);
        return items;
    };
    TFitWork work;
    static const int site = 0;
    work.Site = &site;
    for (int round = 0; round < 40; ++round) // long enough for a site that misses to be left alone
        for (size_t p = 0; p < prints.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", print " << p);
            Band b = prints[p];
            if (round >= 10 && (p == 2 || round % 2 == 1)) // a text of its own (on odd rounds, in every print)
                b.amount = std::string{static_cast<char>('0' + round / 10), static_cast<char>('0' + round % 10)} +
                           ".567.890,123";
            const std::vector<TPageItem> got = fit(b, &work), want = fit(b, nullptr);
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].Text, want[k].Text);
                EXPECT_EQ(got[k].Rect, want[k].Rect);
                EXPECT_EQ(got[k].Font.Size, want[k].Font.Size);
            }
            if (round == 0 && p == 0) {
                EXPECT_NE(want[1].Text, a.name) << "the case cuts the name";
            }
        }
}

// A cut text keeps every character whole with its marks, whether they take no room (accents) or some (vowel signs
// of Indic scripts): at any width, what is kept before the ellipsis is never followed by a mark of the text.
TEST(TextFit, CutToWidthNeverPartsACharacterFromItsMarks) {
    const TFontSpec font = bold7();
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string texts[] = {
        "Ac\xCC\xA7" "a\xCC\x83o de e\xCC\x81\xCC\xA3" "tica",             // Latin, decomposed accents
        "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xA4\xE0\xA4\xBE\xE0\xA4\xAC \xE0\xA4\x95\xE0\xA4\xBF", // Devanagari vowel signs
    };
    for (const std::string& text : texts) {
        const double full = TextWidthMM(font, text);
        for (double w = 0; w < full; w += 0.1) {
            const std::string cut = CutToWidth(font, text, w);
            ASSERT_GE(cut.size(), ellipsis.size());
            ASSERT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
            const std::string kept = cut.substr(0, cut.size() - ellipsis.size());
            ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << w;
            size_t next = kept.size();
            if (next < text.size()) {
                EXPECT_FALSE(IsMark(NextChar(text, next))) << text << " cut at " << w << " mm";
            }
        }
    }
}

// The width the layout measures is the width the devices draw (Shape): a line break inside a one-line text shows as
// one space, CR LF included, a control character as nothing, whatever the script.
TEST(TextFit, MeasuredWidthIsTheDrawnWidth) {
    EnsureGuiApplication();
    const TFontSpec font = bold7();
    const TFontFace& face = TFontFace::Of(font);
    for (const std::string text : {"a b", "a\r\nb", "a\nb", "a\rb", "\r\n", "x\r\n\r\ny\r", "Açã\r\no\tfim",
                                   "x\x01y\x7F", "\xC2\x85z\x01", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r\n2000"}) {
        std::vector<TGlyph> glyphs;
        face.Shape(text, glyphs);
        std::int64_t drawn = 0;
        for (const TGlyph& g : glyphs)
            drawn += g.Advance;
        EXPECT_EQ(face.AdvanceUnits(text), drawn) << text;
        EXPECT_DOUBLE_EQ(TextWidthMM(font, text), face.UnitsToMM(static_cast<double>(drawn), font.Size)) << text;
    }
}
