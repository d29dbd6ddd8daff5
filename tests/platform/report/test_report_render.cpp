// The page renderer draws texts from glyph runs placed with the advances the layout measured (TextWidthMM), at any
// resolution. Every glyph must land where the layout's measure puts it, texts must be clipped exactly when they
// overflow their box, and the painting order of texts, lines and rectangles must be kept. On screen (96 dpi and the
// zooms of the preview) a text that fits its box is therefore drawn whole: a right-aligned number keeps its first
// digit, a heading keeps its last letter.

#include "platform/report/FontFace.h"
#include "platform/report/Render.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace report;

namespace {

using reporttest::font;

// The reference: every character drawn on its own, its glyph chosen by Qt, at the position that the layout's measure
// of the text before it gives, on the baseline the font's ascent below the top of the box.
QImage drawnPlainly(const TPage& page, double dpi) {
    const double k = dpi / MMPerInch;
    QImage img(int(page.Width * k + 0.5), int(page.Height * k + 0.5), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TPageItem& it : page.Items) {
        const QRectF r(it.Rect.Left * k, it.Rect.Top * k, it.Rect.Width * k, it.Rect.Height * k);
        if (it.Kind == TItemKind::Text) {
            QFont f(QString::fromStdString(it.Font.Name));
            f.setBold(it.Font.Bold);
            f.setItalic(it.Font.Italic);
            f.setHintingPreference(QFont::PreferNoHinting);
            QRawFont raw = QRawFont::fromFont(f);
            raw.setPixelSize(it.Font.Size * dpi / 72);
            p.setPen(QColor::fromRgb(it.Font.Color));
            QRectF box = r;
            box.setHeight(std::max(r.height(), LineHeightMM(it.Font) * k));
            const double width = TextWidthMM(it.Font, it.Text) * k;
            const double x = it.Alignment == TAlignment::Right    ? box.right() - width
                             : it.Alignment == TAlignment::Center ? box.left() + (box.width() - width) / 2
                                                                  : box.left();
            const bool clip = x < box.left() - 1e-3 || x + width > box.right() + 1e-3;
            p.save();
            if (clip) p.setClipRect(box);
            const TFontFace& face = TFontFace::Of(it.Font);
            const double baseline = box.top() + face.UnitsToMM(face.Ascent(), it.Font.Size) * k;
            const QString text = QString::fromStdString(it.Text);
            for (int i = 0; i < text.size(); ++i) {
                QGlyphRun glyph;
                glyph.setRawFont(raw);
                glyph.setGlyphIndexes(raw.glyphIndexesForString(text.mid(i, 1)));
                glyph.setPositions({QPointF(x + TextWidthMM(it.Font, text.left(i).toStdString()) * k, baseline)});
                p.drawGlyphRun(QPointF(0, 0), glyph);
            }
            if (it.Font.Underline) {
                const double thick = face.UnitsToMM(face.UnderlineThickness(), it.Font.Size) * k;
                const double pos = face.UnitsToMM(face.UnderlinePosition(), it.Font.Size) * k;
                p.fillRect(QRectF(x, baseline + pos - thick / 2, width, thick), QColor::fromRgb(it.Font.Color));
            }
            p.restore();
        } else if (it.Kind == TItemKind::Rect) {
            QPen pen(QColor::fromRgb(it.PenColor));
            pen.setWidthF(std::max(it.PenWidth * k, 1.0));
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(it.PenWidth > 0 ? pen : QPen(Qt::NoPen));
            p.setBrush(it.Filled ? QBrush(QColor::fromRgb(it.FillColor)) : QBrush(Qt::NoBrush));
            p.drawRect(r);
            p.setBrush(Qt::NoBrush);
        } else if (it.Kind == TItemKind::Line) {
            QPen pen(QColor::fromRgb(it.PenColor));
            pen.setWidthF(std::max(it.PenWidth * k, 1.0));
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(QPointF(it.Rect.Left * k, it.Rect.Top * k), QPointF(it.Rect.Right() * k, it.Rect.Bottom() * k));
        }
    }
    return img;
}

// Pixels of one picture that have no pixel of the same colour (within `tolerance` per channel) at the same spot or
// next to it in the other picture. Anti-aliasing of the same glyph rasterised at a slightly different sub-pixel
// position stays within that; a glyph missing, clipped or moved by more than a pixel does not.
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return -1;
    auto close = [&](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(q)) <= tolerance;
    };
    auto unmatched = [&](const QImage& x, const QImage& y) {
        int n = 0;
        for (int j = 0; j < x.height(); ++j)
            for (int i = 0; i < x.width(); ++i) {
                const QRgb p = x.pixel(i, j);
                bool found = false;
                for (int dj = -1; dj <= 1 && !found; ++dj)
                    for (int di = -1; di <= 1 && !found; ++di)
                        found = y.valid(i + di, j + dj) && close(p, y.pixel(i + di, j + dj));
                n += !found;
            }
        return n;
    };
    return unmatched(a, b) + unmatched(b, a);
}

} // namespace

TEST(ReportRender, GlyphsLandWhereTheLayoutMeasuredThem) {
    EnsureGuiApplication();
    TPage page;
    page.Width = 120;
    page.Height = 90;
    struct Case {
        TRectMM box;
        const char* text;
        TFontSpec font;
        TAlignment align;
    };
    const Case cases[] = {
        // a table row: same font, consecutive, every alignment
        {{2, 2, 30, 4}, "Corte bovino à vácuo", font(8), TAlignment::Left},
        {{34, 2, 25, 4}, "1.234,500", font(8), TAlignment::Right},
        {{61, 2, 25, 4}, "12", font(8), TAlignment::Center},
        {{88, 2, 25, 4}, "1.234,500", font(8), TAlignment::Right}, // same string again, from the cache
        // the same strings in other fonts and colours
        {{2, 8, 30, 5}, "Corte bovino à vácuo", font(9, true), TAlignment::Left},
        {{34, 8, 25, 5}, "1.234,500", font(9, true, true), TAlignment::Right},
        {{61, 8, 25, 5}, "12", font(8, false, false, false, 0xCC0000), TAlignment::Center},
        // overflowing their box: clipped to it, on each side the alignment makes them overflow
        {{2, 16, 12, 4}, "Frigorífico Vale do Taquari", font(8), TAlignment::Left},
        {{30, 16, 12, 4}, "Frigorífico Vale do Taquari", font(8), TAlignment::Right},
        {{60, 16, 12, 4}, "Frigorífico Vale do Taquari", font(8), TAlignment::Center},
        {{90, 16, 0, 4}, "nada", font(8), TAlignment::Left}, // an empty box shows nothing
        // a box lower than the font still shows the whole line
        {{2, 24, 40, 1}, "Página 1 de 7", font(8), TAlignment::Left},
        // trailing and leading spaces count in the alignment
        {{50, 24, 30, 4}, "  recuo", font(8), TAlignment::Left},
        {{82, 24, 30, 4}, "fim   ", font(8), TAlignment::Right},
        // underlined
        {{2, 32, 40, 4}, "Sublinhado", font(8, false, false, true), TAlignment::Left},
        {{2, 40, 60, 6}, "Conferência de Expedição", font(14, true), TAlignment::Center},
        {{64, 40, 50, 4}, "ØØØØ 2026 – €", font(8), TAlignment::Left},
    };
    for (const Case& c : cases)
        page.AddText(c.box, c.text, c.font, c.align);
    // painting order: a filled box over a text hides it, a text after the box shows on it
    page.AddText({2, 50, 40, 4}, "escondido", font(8), TAlignment::Left);
    page.AddRect({1, 49, 50, 12}, true, 0xDDDDDD, 0.2);
    page.AddText({2, 55, 40, 4}, "sobre o fundo", font(8), TAlignment::Left);
    page.AddLine(2, 60, 48, 60, 0.3);
    page.AddText({60, 50, 40, 4}, "depois da linha", font(8), TAlignment::Right);

    for (double dpi : {72.0, 96.0, 144.0, 300.0}) {
        QImage expected = drawnPlainly(page, dpi);
        QImage drawn = RenderPageToImage(page, dpi);
        ASSERT_EQ(drawn.size(), expected.size());
        const int differing = differingPixels(drawn, expected, 48);
        EXPECT_EQ(differing, 0) << dpi << " dpi";
        if (differing != 0) {
            drawn.save(QString("/tmp/render_drawn_%1.png").arg(dpi));
            expected.save(QString("/tmp/render_expected_%1.png").arg(dpi));
        }
    }
}

// Right-to-left text is laid out by the bidirectional algorithm for the screen, the printer and the PDF alike (they
// draw the glyphs Shape gives, left to right): the words of a right-to-left name from right to left, the digits
// inside it in their own order, a right-to-left word inside a left-to-right line where it stands.
TEST(ReportRender, RightToLeftTextInDisplayOrder) {
    EnsureGuiApplication();
    const struct {
        const char *Stored, *Shown;
    } cases[] = {
        {"שלום כהן 2000", "2000 ןהכ םולש"},
        {"محمد أحمد ١٢٣", "١٢٣ دمحأ دمحم"},
        {"Cliente שלום כהן 12", "Cliente 12 ןהכ םולש"},
        {"Cliente 牛肉 12", "Cliente 牛肉 12"},
    };
    const TFontFace& face = TFontFace::Of(font(9));
    for (const auto& c : cases) {
        std::vector<TGlyph> glyphs;
        std::u32string chars;
        face.Shape(c.Stored, glyphs, &chars);
        std::u32string shown;
        for (const TGlyph& g : glyphs)
            shown += chars.substr(g.First, g.Count);
        EXPECT_EQ(QString::fromStdU32String(shown).toStdString(), c.Shown) << c.Stored;
    }
}

TEST(ReportPageModel, FontNamesReadAndCompareAsStrings) {
    TFontSpec a, b;
    EXPECT_EQ(a.Name.str(), "Arial");
    const std::string name = "Liberation Serif";
    a.Name = name;
    b.Name = "Liberation Serif";
    EXPECT_TRUE(a == b);
    EXPECT_EQ(static_cast<const std::string&>(a.Name), name);
    b.Name = std::string("Liberation") + " Sans";
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.Name + "/" + b.Name, "Liberation Serif/Liberation Sans");
    TPage page;
    page.AddText({1, 2, 30, 4}, "x", a);
    EXPECT_NE(DumpPage(page, 1).find("Liberation Serif 8.00"), std::string::npos) << DumpPage(page, 1);
}

TEST(ReportPageModel, PageCountPlaceholderIsResolvedWhenTheCountIsKnown) {
    // The mark is outside the text: a private-use character of the data is no placeholder.
    const std::string privateUse = "AB\xEE\x80\x80" "CD";
    TPageModelSink sink;
    for (int n = 1; n <= 3; ++n) {
        TPage page;
        page.AddPageCountText({1, 1, 50, 4}, "Página " + std::to_string(n) + " de ", {});
        page.AddText({1, 6, 50, 4}, privateUse, {});
        sink.AddPage(page);
    }
    EXPECT_NE(DumpPage(sink.Model.Pages[0], 1).find("\"Página 1 de \" +pagecount"), std::string::npos);
    sink.Finish(3);
    ASSERT_EQ(sink.Model.PageCount(), 3);
    EXPECT_EQ(sink.Model.Pages[2].Items[0].Text, "Página 3 de 3");
    EXPECT_FALSE(sink.Model.Pages[2].Items[0].PageCountFollows);
    EXPECT_EQ(sink.Model.Pages[2].Items[1].Text, privateUse);
}

// A text in a box exactly as wide as the layout measured it (auto-sized captions, numbers in their column) is drawn
// whole at every zoom of the preview: nothing of it is clipped, and its ink stays inside the box.
TEST(ReportRender, TextThatFitsItsMeasuredBoxIsDrawnWholeAtEveryZoom) {
    EnsureGuiApplication();
    struct Case {
        const char* text;
        TFontSpec font;
        TAlignment align;
    };
    const Case cases[] = {
        {"0123456789", font(7), TAlignment::Right},        // a box number: the leading 0 stays
        {"Vº Peças", font(8, true), TAlignment::Left},      // a heading: the last letter stays
        {"1.642.928,104", font(8, true), TAlignment::Right}, // a grand total
        {"Quarto Traseiro Exportação", font(7, false, true), TAlignment::Center},
    };
    for (const Case& c : cases) {
        const double width = TextWidthMM(c.font, c.text);
        const double height = LineHeightMM(c.font);
        TPage fitted, free;
        fitted.Width = free.Width = 60;
        fitted.Height = free.Height = 10;
        fitted.AddText({10, 3, width, height}, c.text, c.font, c.align);
        // the same glyphs in a box with room on both sides: never clipped
        free.AddText({0, 3, width + 20, height}, c.text, c.font, TAlignment::Center);
        for (double zoom : {0.5, 0.75, 1.0, 1.5, 2.0}) {
            const double dpi = 96 * zoom;
            const QImage a = RenderPageToImage(fitted, dpi), b = RenderPageToImage(free, dpi);
            ASSERT_EQ(a.size(), b.size());
            const double k = dpi / MMPerInch;
            int inkLeft = a.width(), inkRight = -1;
            bool same = true;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    same = same && a.pixel(x, y) == b.pixel(x, y);
                    if (qGray(a.pixel(x, y)) < 200) {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
                }
            EXPECT_TRUE(same) << c.text << " clipped at zoom " << zoom;
            EXPECT_GE(inkLeft, int(10 * k) - 1) << c.text << " at zoom " << zoom;
            EXPECT_LE(inkRight, int((10 + width) * k) + 1) << c.text << " at zoom " << zoom;
        }
    }
}
