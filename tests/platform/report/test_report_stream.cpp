// Pages leaving the engine one at a time, the page count that only the end knows, texts that do not fit their
// boxes, page breaks a reader can follow, and the viewer's pages read back from its spool.
#include "platform/report/PageSpool.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <map>
#include <set>

using namespace report;
using rtl::Variant;

namespace {

// A sink that keeps the text items of each page as AddPage saw them, and the count Finish brought.
struct RecordingSink : IPageSink {
    std::vector<std::vector<std::string>> pages;
    int finished = -1;
    void AddPage(const TPage& page) override {
        EXPECT_EQ(finished, -1) << "a page after Finish";
        auto& texts = pages.emplace_back();
        for (const TPageItem& it : page.Items)
            if (it.Kind == TItemKind::Text) texts.push_back(it.Text + (it.PageCountFollows ? "{count}" : ""));
    }
    void Finish(int pageCount) override { finished = pageCount; }
};

TppDBText& field(TBand& b, const char* name, double left, double width, TAlignment a = TAlignment::Left) {
    auto& t = b.Add<TppDBText>(name);
    t.DataField = name;
    t.Left = left, t.Width = width, t.Height = 4;
    t.Alignment = a;
    return t;
}

TppLabel& label(TBand& b, const char* caption, double left, double top, double width) {
    auto& l = b.Add<TppLabel>(caption);
    l.Caption = caption;
    l.Left = left, l.Top = top, l.Width = width, l.Height = 4;
    return l;
}

// Orders with lines of boxes, a page footer "Página X de Y" and a lot list as sub-report with column headings.
struct Relatorio {
    TMemoryRowSource rows{{"PEDIDO", "LINHA", "PRODUTO", "PESO"}};
    TMemoryRowSource lots{{"LOTE"}};
    TDBPipeline main{"main"}, lotPipe{"lots"};
    TReport r;

    explicit Relatorio(int orders = 6, int boxes = 9, int lotRows = 3) {
        for (int o = 1; o <= orders; ++o)
            for (int b = 0; b < boxes; ++b)
                rows.AddRow({1000 + o, b < boxes / 2 ? "Bovinos" : "Suínos", "Picanha", 10.5});
        for (int l = 0; l < lotRows; ++l)
            lots.AddRow({5000 + l});
        main.SetRowSource(&rows);
        lotPipe.SetRowSource(&lots);
        r.PaperWidth = 150, r.PaperHeight = 100;
        r.MarginTop = r.MarginLeft = r.MarginRight = r.MarginBottom = 5;
        r.DataPipeline = &main;
        r.HeaderBand().Height = 6;
        label(r.HeaderBand(), "Conferência", 0, 0, 60);
        TBand& f = r.FooterBand();
        f.Height = 5;
        auto& pg = f.Add<TppSystemVariable>("pg");
        pg.VarType = TVarType::PageNoDesc;
        pg.Alignment = TAlignment::Right;
        pg.Left = 90, pg.Width = 50, pg.Height = 4;
        TGroup& go = r.AddGroup("gPedido", "PEDIDO");
        go.Header().Height = 5;
        label(go.Header(), "Pedido:", 0, 0, 15);
        field(go.Header(), "PEDIDO", 16, 20);
        TGroup& gl = r.AddGroup("gLinha", "LINHA");
        gl.Header().Height = 5;
        field(gl.Header(), "LINHA", 4, 30);
        r.DetailBand().Height = 4;
        field(r.DetailBand(), "PRODUTO", 8, 40);
        field(r.DetailBand(), "PESO", 60, 30, TAlignment::Right);
        TBand& s = r.SummaryBand();
        s.Height = 6;
        auto& sub = s.Add<TppSubReport>("sub");
        sub.Top = 1, sub.Width = 140, sub.Height = 5;
        TChildReport& c = sub.Report();
        c.DataPipeline = &lotPipe;
        c.HeaderBand().Height = 5;
        label(c.HeaderBand(), "Lote", 0, 0, 20);
        c.DetailBand().Height = 4;
        field(c.DetailBand(), "LOTE", 0, 20, TAlignment::Right);
    }
};

struct ReportStream : ::testing::Test {
    void SetUp() override { EnsureGuiApplication(); }
};

// Texts of a page model, page by page.
std::vector<std::vector<const TPageItem*>> textsOf(const TPageModel& m) {
    std::vector<std::vector<const TPageItem*>> out;
    for (const TPage& p : m.Pages) {
        auto& t = out.emplace_back();
        for (const TPageItem& it : p.Items)
            if (it.Kind == TItemKind::Text) t.push_back(&it);
    }
    return out;
}

} // namespace

TEST_F(ReportStream, PageCountComesOnlyAtTheEndAndEveryPageReadsRight) {
    Relatorio rel;
    RecordingSink sink;
    std::vector<TProgress> progress;
    rel.r.OnProgress = [&](const TProgress& p) { progress.push_back(p); };
    const int count = rel.r.Generate(sink);
    ASSERT_GT(count, 3);
    EXPECT_EQ(sink.finished, count);
    ASSERT_EQ(static_cast<int>(sink.pages.size()), count);
    EXPECT_EQ(rel.r.PageCount(), count);
    EXPECT_EQ(rel.r.Pages().PageCount(), 0) << "the engine keeps no page";
    for (int i = 0; i < count; ++i) {
        const auto& t = sink.pages[i];
        const std::string atAdd = "Página " + std::to_string(i + 1) + " de {count}";
        ASSERT_EQ(std::count(t.begin(), t.end(), atAdd), 1) << "page " << i + 1;
    }
    // progress after every page, rows counted as read
    ASSERT_EQ(static_cast<int>(progress.size()), count);
    EXPECT_EQ(progress.back().Pages, count);
    EXPECT_EQ(progress.back().Rows, rel.rows.RowCount());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end(),
                               [](const TProgress& a, const TProgress& b) { return a.Rows < b.Rows; }));

    // The same report kept whole has the count in place.
    const TPageModel& m = rel.r.Generate();
    ASSERT_EQ(m.PageCount(), count);
    const auto pages = textsOf(m);
    for (int i = 0; i < count; ++i) {
        bool found = false;
        for (const TPageItem* it : pages[i])
            found |= it->Text == "Página " + std::to_string(i + 1) + " de " + std::to_string(count);
        EXPECT_TRUE(found) << "page " << i + 1;
    }
}

TEST_F(ReportStream, ViewerReadsPagesBackFromItsSpoolAsTheyWere) {
    Relatorio rel(30, 9, 3);
    const std::string whole = DumpPages(rel.r.Generate());
    const int count = rel.r.PageCount();
    ASSERT_GT(count, 20);
    TViewer viewer;
    viewer.resize(400, 300);
    viewer.SetReport(&rel.r);
    rel.r.DeviceType = "Screen";
    rel.r.Print();
    ASSERT_EQ(viewer.PageCount(), count);
    EXPECT_EQ(viewer.Status(), "Página 1 de " + std::to_string(count));
    // far apart and back again: more pages than the viewer keeps in memory
    std::map<int, std::string> first;
    for (int n : {1, count, 2, count / 2, 3, count - 1, 1, count / 2, count}) {
        viewer.GotoPage(n);
        const std::string dump = DumpPage(viewer.Page(n), n);
        if (!first.count(n)) first[n] = dump;
        EXPECT_EQ(dump, first[n]) << "page " << n << " read again";
        EXPECT_NE(whole.find(dump), std::string::npos) << "page " << n << " as generated:\n" << dump;
    }
}

TEST_F(ReportStream, SpoolKeepsEveryKindOfItem) {
    TPage p;
    p.Width = 148, p.Height = 105;
    TFontSpec f;
    f.Bold = true, f.Size = 9.5, f.Color = 0x102030;
    p.AddPageCountText({1, 2, 30, 4}, "Página 2 de ", f, TAlignment::Right);
    p.AddText({1, 7, 30, 4}, "Açúcar", {}, TAlignment::Center);
    p.AddLine(1, 2, 100, 2, 0.3, 0x00FF00);
    p.AddRect({5, 5, 10, 10}, true, 0xD7D7D7, 0, 0x123456);
    auto pic = std::make_shared<const QImage>(4, 3, QImage::Format_RGB32);
    p.AddImage({6, 6, 8, 8}, pic, TImageMode::StretchKeep);
    TPageSpool spool;
    spool.AddPage(p);
    spool.AddPage(TPage{});
    EXPECT_EQ(DumpPage(spool.Page(1), 1), DumpPage(p, 1)) << "before the count is known the placeholder stays";
    spool.Finish(2);
    TPage resolved = p;
    resolved.Items[0].Text = "Página 2 de 2";
    resolved.Items[0].PageCountFollows = false;
    EXPECT_EQ(DumpPage(spool.Page(1), 1), DumpPage(resolved, 1));
    EXPECT_EQ(spool.Page(1).Items[4].Picture, pic);
    EXPECT_EQ(spool.Page(2).Items.size(), 0u);
    EXPECT_THROW(spool.Page(3), rtl::Exception);
}

// A row of right-aligned amounts under their columns: a number that does not fit grows to the left into free
// space, or shrinks where there is none; it never loses a digit and never overlaps its neighbour.
TEST_F(ReportStream, NumbersNeverLoseADigit) {
    TMemoryRowSource rows{{"PESO", "BRUTO", "QTDE"}};
    rows.AddRow({1642928.104, 1713571.41, Variant(std::int64_t{163219004711})});
    TDBPipeline pipe;
    pipe.SetRowSource(&rows);
    TReport r;
    r.DataPipeline = &pipe;
    auto& det = r.DetailBand();
    det.Height = 5;
    TFontSpec b8;
    b8.Size = 8, b8.Bold = true;
    label(det, "TOTAL", 10, 0, 30).Font = b8;
    const char* names[] = {"PESO", "BRUTO", "QTDE"};
    const double lefts[] = {93.65, 110.65, 127.65};
    for (int i = 0; i < 3; ++i) {
        auto& t = field(det, names[i], lefts[i], 17, TAlignment::Right);
        t.Font = b8;
        if (i < 2) t.DisplayFormat = "#,0.000;-#,0.000";
    }
    const TPageModel& m = r.Generate();
    std::map<std::string, const TPageItem*> by;
    const auto pages = textsOf(m);
    for (const TPageItem* it : pages[0])
        by[it->Text] = it;
    const char* expected[] = {"1.642.928,104", "1.713.571,410", "163219004711"};
    double prevRight = by.at("TOTAL")->Rect.Left + TextWidthMM(b8, "TOTAL");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(by.count(expected[i])) << expected[i] << " printed whole";
        const TPageItem& it = *by.at(expected[i]);
        const double w = TextWidthMM(it.Font, it.Text);
        EXPECT_LE(w, it.Rect.Width + 1e-6) << it.Text << " fits its box";
        EXPECT_NEAR(it.Rect.Right(), lefts[i] + 17 + r.MarginLeft, 1e-6) << it.Text << " keeps its right edge";
        EXPECT_GE(it.Rect.Right() - w, prevRight - 1e-6) << it.Text << " overlaps its neighbour";
        prevRight = it.Rect.Right();
    }
    // the first had free space to its left and keeps its size; the others had none and shrink
    EXPECT_DOUBLE_EQ(by.at(expected[0])->Font.Size, 8);
    EXPECT_LT(by.at(expected[0])->Rect.Left, lefts[0] + r.MarginLeft);
    EXPECT_LT(by.at(expected[1])->Font.Size, 8);
    EXPECT_LT(by.at(expected[2])->Font.Size, 8);
}

// Texts: shrink to 6 points, then cut at a whole character with an ellipsis.
TEST_F(ReportStream, LongTextShrinksThenEndsWithAnEllipsisAtAWholeCharacter) {
    struct Case {
        std::string text;
        bool cut;
    } cases[] = {
        {"Traseiro bovino", false},                                   // fits
        {"Quarto Traseiro Exp", false},                               // fits once a little smaller
        {"Quarto Traseiro Exportação Especial Resfriado", true},      // too long even at 6 points
        {"ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", true},               // two-byte characters
    };
    for (const Case& c : cases) {
        TMemoryRowSource rows{{"DESC"}};
        rows.AddRow({Variant(c.text)});
        TDBPipeline pipe;
        pipe.SetRowSource(&rows);
        TReport r;
        r.DataPipeline = &pipe;
        r.DetailBand().Height = 4;
        field(r.DetailBand(), "DESC", 9, 24).Font.Size = 7;
        const TPageModel& m = r.Generate();
        const TPageItem& it = *textsOf(m)[0].at(0);
        EXPECT_LE(TextWidthMM(it.Font, it.Text), it.Rect.Width + 1e-6) << c.text;
        EXPECT_GE(it.Font.Size, 6 - 1e-9) << c.text;
        EXPECT_LE(it.Font.Size, 7) << c.text;
        const std::string ellipsis = "\xE2\x80\xA6";
        if (!c.cut) {
            EXPECT_EQ(it.Text, c.text);
            continue;
        }
        ASSERT_GT(it.Text.size(), ellipsis.size()) << c.text;
        EXPECT_EQ(it.Text.substr(it.Text.size() - ellipsis.size()), ellipsis) << it.Text;
        const std::string kept = it.Text.substr(0, it.Text.size() - ellipsis.size());
        EXPECT_EQ(c.text.rfind(kept, 0), 0u) << it.Text << " is the text's beginning";
        EXPECT_EQ(QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size())).toUtf8().toStdString(), kept)
            << "whole characters";
        EXPECT_DOUBLE_EQ(it.Font.Size, 6);
        // one more character would not have fitted
        const std::string longer = QString::fromStdString(c.text).left(QString::fromStdString(kept).size() + 1).toStdString();
        EXPECT_GT(TextWidthMM(it.Font, longer + ellipsis), it.Rect.Width) << it.Text;
    }
}

// At every page foot: a group header is never the last thing; a continued order repeats its heading; a lot list
// that runs over a page repeats its column headings above its first row there.
TEST_F(ReportStream, PageBreaksKeepHeadersWithTheirLines) {
    for (int boxes = 3; boxes <= 14; ++boxes) {
        Relatorio rel(4, boxes, 40);
        rel.r.Groups()[0]->ReprintOnSubsequentPage = true;
        const TPageModel& m = rel.r.Generate();
        const auto pages = textsOf(m);
        bool lotsContinued = false;
        for (size_t p = 0; p < pages.size(); ++p) {
            const auto& t = pages[p];
            // body texts between the page header and the footer
            std::vector<std::string> body;
            for (const TPageItem* it : t)
                if (it->Text != "Conferência" && it->Text.rfind("Página", 0) != 0) body.push_back(it->Text);
            ASSERT_FALSE(body.empty());
            const std::string& lastText = body.back();
            EXPECT_NE(lastText, "Bovinos") << "boxes " << boxes << " page " << p + 1 << ": line header alone";
            EXPECT_NE(lastText, "Suínos") << "boxes " << boxes << " page " << p + 1 << ": line header alone";
            EXPECT_NE(lastText, "Lote") << "boxes " << boxes << " page " << p + 1 << ": headings alone";
            const bool pedidoAlone = body.size() >= 2 && body[body.size() - 2] == "Pedido:";
            EXPECT_FALSE(pedidoAlone) << "boxes " << boxes << " page " << p + 1 << ": order header alone";
            // a page whose first body line is a box of an order starts with that order's heading
            if (p > 0 && body.front() == "Picanha") ADD_FAILURE() << "page " << p + 1 << " continues an order without its heading";
            // lots on a continued page: headings first
            const bool hasLot = std::any_of(body.begin(), body.end(), [](const std::string& s) { return s.rfind("50", 0) == 0 && s.size() == 4; });
            if (hasLot) {
                auto firstLot = std::find_if(body.begin(), body.end(), [](const std::string& s) { return s.rfind("50", 0) == 0 && s.size() == 4; });
                EXPECT_TRUE(firstLot != body.begin() && *(firstLot - 1) == "Lote")
                    << "boxes " << boxes << " page " << p + 1 << ": lots without their headings";
                lotsContinued |= firstLot == body.begin() + 1;
            }
        }
        EXPECT_TRUE(lotsContinued) << "boxes " << boxes << ": the lots should run over a page";
    }
}

// A group footer that does not fit its page takes the order's last line with it: no page starts with totals
// alone under the repeated headings, and every line is printed once.
TEST_F(ReportStream, FootersKeepTheirLastLine) {
    int moved = 0;
    for (int boxes = 3; boxes <= 16; ++boxes) {
        Relatorio rel(4, boxes, 1);
        rel.r.Groups()[0]->ReprintOnSubsequentPage = true;
        TBand& foot = rel.r.Groups()[0]->Footer();
        foot.Height = 5;
        label(foot, "Total do Pedido", 8, 0.5, 40);
        const auto pages = textsOf(rel.r.Generate());
        int lines = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            std::vector<std::string> body;
            for (const TPageItem* it : pages[p])
                if (it->Text != "Conferência" && it->Text.rfind("Página", 0) != 0) body.push_back(it->Text);
            lines += static_cast<int>(std::count(body.begin(), body.end(), "Picanha"));
            // past the repeated order heading
            auto first = body.begin();
            if (first != body.end() && *first == "Pedido:") first += std::min<std::ptrdiff_t>(2, body.end() - first);
            if (p > 0 && first != body.end()) {
                EXPECT_NE(*first, "Total do Pedido") << "boxes " << boxes << " page " << p + 1 << ": totals alone";
                moved += *first == "Picanha" && first + 2 < body.end() && *(first + 2) == "Total do Pedido";
            }
        }
        EXPECT_EQ(lines, 4 * boxes) << "boxes " << boxes;
    }
    EXPECT_GT(moved, 0) << "some footer should have needed its line";
}

// Orders of two lines whose sizes run through every mix, with the line's column headings under its name and
// totals per line and per order. On every page: no heading without a line under it, and every line under its
// order's and its line's headings on that page, wherever a footer took its last line along.
TEST_F(ReportStream, EveryLineUnderItsHeadingsOnItsPage) {
    const std::set<std::string> headings{"Pedido:", "Produto", "Bovinos", "Suínos"};
    int pagesChecked = 0;
    for (double paper : {80.0, 93.0, 100.0}) {
        Relatorio rel(0, 0, 1);
        for (int o = 1; o <= 12; ++o)
            for (int b = 0; b < (o % 4) + 1 + (o % 3) * 3; ++b) {
                const char* linha = b < o % 4 + 1 ? "Bovinos" : "Suínos";
                rel.rows.AddRow({1000 + o, linha, std::to_string(1000 + o) + " " + linha, 10.5});
            }
        rel.r.PaperHeight = paper;
        for (auto& g : rel.r.Groups())
            g->ReprintOnSubsequentPage = true;
        label(rel.r.Groups()[1]->Header(), "Produto", 8, 5, 30);
        rel.r.Groups()[1]->Header().Height = 10;
        rel.r.Groups()[1]->Footer().Height = 5;
        label(rel.r.Groups()[1]->Footer(), "Total da Linha", 8, 0.5, 40);
        rel.r.Groups()[0]->Footer().Height = 5;
        label(rel.r.Groups()[0]->Footer(), "Total do Pedido", 8, 0.5, 40);
        const auto pages = textsOf(rel.r.Generate());
        int lines = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            std::vector<std::string> body;
            for (const TPageItem* it : pages[p])
                if (it->Text != "Conferência" && it->Text.rfind("Página", 0) != 0 && it->Text != "10,5")
                    body.push_back(it->Text);
            const std::string where = "paper " + std::to_string(int(paper)) + " page " + std::to_string(p + 1);
            ASSERT_FALSE(body.empty()) << where;
            EXPECT_FALSE(headings.count(body.back()) || (body.back().size() == 4 && body.back()[0] == '1'))
                << where << ": ends with the heading " << body.back();
            std::string order, line;
            bool columns = false;
            for (size_t i = 0; i < body.size(); ++i) {
                const std::string& t = body[i];
                if (t == "Pedido:" && i + 1 < body.size()) order = body[i + 1], line.clear(), columns = false;
                if (t == "Bovinos" || t == "Suínos") line = t, columns = false;
                if (t == "Produto") columns = true;
                if (t.size() > 5 && t[0] == '1' && t[4] == ' ') {
                    ++lines;
                    EXPECT_EQ(order + " " + line, t) << where << ": a line without its headings";
                    EXPECT_TRUE(columns) << where << ": " << t << " without the column headings";
                }
            }
            ++pagesChecked;
        }
        EXPECT_EQ(lines, static_cast<int>(rel.rows.RowCount())) << "paper " << paper;
    }
    EXPECT_GT(pagesChecked, 20);
}

// The viewer shows page 1 as soon as it is made and the pages made while the rest generates; a generation
// stopped in the viewer keeps its pages, and the count is the pages there are. The engine leaves the cursor alone.
TEST_F(ReportStream, ViewerShowsPagesAsTheyComeAndKeepsThemWhenStopped) {
    Relatorio rel(30, 9, 3);
    const int count = rel.r.Generate().PageCount();
    ASSERT_GT(count, 8);
    TViewer viewer;
    viewer.resize(400, 300);
    viewer.SetReport(&rel.r);
    rel.r.DeviceType = "Screen";
    std::vector<std::string> seen;
    const QCursor* cursor = nullptr;
    rel.r.OnProgress = [&](const TProgress& p) {
        cursor = QGuiApplication::overrideCursor();
        seen.push_back(std::to_string(viewer.AbsolutePageNo()) + "/" + std::to_string(viewer.PageCount()) + " " +
                       viewer.Status());
        if (p.Pages == 3) viewer.GotoPage(2);
        if (p.Pages == 5) viewer.CancelGeneration();
    };
    EXPECT_THROW(rel.r.Print(), EGenerationCancelled);
    EXPECT_EQ(cursor, nullptr);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "1/1 Página 1 de 1 - gerando a página 2 (Esc interrompe)");
    EXPECT_EQ(seen[2], "1/3 Página 1 de 3 - gerando a página 4 (Esc interrompe)");
    EXPECT_EQ(seen[3], "2/4 Página 2 de 4 - gerando a página 5 (Esc interrompe)");
    // stopped after the page that was being made
    EXPECT_FALSE(viewer.Generating());
    EXPECT_TRUE(viewer.Cancelled());
    EXPECT_EQ(viewer.PageCount(), 6);
    EXPECT_EQ(viewer.AbsolutePageNo(), 2);
    EXPECT_EQ(viewer.Status(), "Página 2 de 6 - geração interrompida");
    viewer.GotoPage(99);
    EXPECT_EQ(viewer.AbsolutePageNo(), 6);
    // generated whole, the next time
    rel.r.OnProgress = nullptr;
    rel.r.Print();
    EXPECT_FALSE(viewer.Cancelled());
    EXPECT_EQ(viewer.PageCount(), count);
    EXPECT_EQ(viewer.Status(), "Página 1 de " + std::to_string(count));
}
