// The page renderer draws texts from glyph runs laid out once per font and string. It must put every glyph where
// QPainter::drawText with the text's box puts it, clip exactly the texts that overflow their box, and keep the
// painting order of texts, lines and rectangles.

#include "platform/report/Render.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace report;

namespace {

// Texts drawn the plain way: the font set per item and a layout rectangle for every text.
QImage drawnPlainly(const TPage& page, double dpi) {
    const double k = dpi / MMPerInch;
    QImage img(int(page.Width * k + 0.5), int(page.Height * k + 0.5), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const double fontScale = dpi / img.logicalDpiY();
    for (const TPageItem& it : page.Items) {
        const QRectF r(it.Rect.Left * k, it.Rect.Top * k, it.Rect.Width * k, it.Rect.Height * k);
        if (it.Kind == TItemKind::Text) {
            QFont f(QString::fromStdString(it.Font.Name));
            f.setPointSizeF(it.Font.Size * fontScale);
            f.setBold(it.Font.Bold);
            f.setItalic(it.Font.Italic);
            f.setUnderline(it.Font.Underline);
            f.setHintingPreference(QFont::PreferNoHinting);
            p.setFont(f);
            p.setPen(QColor::fromRgb(it.Font.Color));
            QRectF box = r;
            box.setHeight(std::max(r.height(), LineHeightMM(it.Font) * k));
            int align = it.Alignment == TAlignment::Right    ? Qt::AlignRight
                        : it.Alignment == TAlignment::Center ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
            p.drawText(box, align | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(it.Text));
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

// Pixels whose colour differs by more than `tolerance` in a channel (anti-aliasing of the same glyph at a position
// rounded differently stays below it; a glyph moved, clipped or missing does not).
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance ||
                std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance ||
                std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance)
                ++n;
    }
    return n;
}

TFontSpec font(double size, bool bold = false, bool italic = false, bool underline = false, TColor color = clBlack) {
    TFontSpec f;
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    f.Underline = underline;
    f.Color = color;
    return f;
}

} // namespace

TEST(ReportRender, TextsLandWhereALayoutRectanglePutsThem) {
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
        // underline, line breaks and tabs take the general path
        {{2, 32, 40, 4}, "Sublinhado", font(8, false, false, true), TAlignment::Left},
        {{50, 32, 60, 4}, "linha\r\nquebrada\tcom tab", font(8), TAlignment::Right},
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

    for (double dpi : {96.0, 300.0}) {
        QImage expected = drawnPlainly(page, dpi);
        QImage drawn = RenderPageToImage(page, dpi);
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_EQ(differingPixels(drawn, expected, 48), 0) << dpi << " dpi";
        if (differingPixels(drawn, expected, 48) != 0) {
            drawn.save(QString("render_drawn_%1.png").arg(dpi));
            expected.save(QString("render_expected_%1.png").arg(dpi));
        }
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
    const std::string t = "Página 3 de " + std::string(PageCountToken);
    EXPECT_TRUE(HasPageCountToken(t));
    EXPECT_FALSE(HasPageCountToken("Página 3 de 7"));
    EXPECT_EQ(ResolvePageCount(t, 12), "Página 3 de 12");
    EXPECT_EQ(ResolvePageCount(std::string(PageCountToken) + "/" + std::string(PageCountToken), 7), "7/7");
    TPageModelSink sink;
    for (int n = 1; n <= 3; ++n) {
        TPage page;
        page.AddText({1, 1, 50, 4}, "Página " + std::to_string(n) + " de " + std::string(PageCountToken), {});
        sink.AddPage(page);
    }
    sink.Finish(3);
    ASSERT_EQ(sink.Model.PageCount(), 3);
    EXPECT_EQ(sink.Model.Pages[2].Items[0].Text, "Página 3 de 3");
}
