/*
 * Runs a small set of meat orders through the report engine and checks the pages, the sums and the
 * output devices that result. Fixture builds the data sources, the pipelines over them and a
 * banded report with two nested groups and a sub-report; Generate turns that into a page model,
 * which the tests search by exact text and position. Print takes the same report further, to the
 * viewer, a printer back end or a PDF file, depending on DeviceType. The application object must
 * exist before any of this, so the test class ensures it in SetUp. The printer back end is shared
 * beyond a single report, so a test that replaces it clears it again. Several tests write files
 * into the working folder and remove old ones first where a leftover could hide a failure.
 */
#include "tests/common/Comando.h"
#include "platform/report/Render.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace report;
using rtl::Variant;

namespace {

using reporttest::readFile;

using testes::SaidaDe;

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    // The search restarts one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1))
        ++n;
    return n;
}

// Orders of a meat plant: order > product line > boxes, with a lot list as sub-report.
struct Fixture {
    // AddRow gives its values in the order of these column names, so a new column has to be added
    // in both places.
    TMemoryRowSource rows{{"PEDIDO", "LINHA", "PRODUTO", "PESO", "QTDE", "OBSERVACAO", "DATA"}};
    TMemoryRowSource lots{{"LOTE", "ORIGEM"}};
    // The pipelines are declared after the row sources they read and before the report that reads
    // them. Members are destroyed in reverse order, so the report goes first and the sources last.
    TDBPipeline main{"main"}, lotPipe{"lots"};
    TReport r;
    // Plain pointers to components added to the report's bands; nothing here deletes them. They
    // let a test change or read a component after the constructor is done.
    TppMemo* summaryMemo = nullptr;
    TppRegion* region = nullptr;
    TppDBMemo* obs = nullptr;
    TppLabel* obsLabel = nullptr;
    TppDBCalc *orderSum = nullptr, *lineSum = nullptr, *totalSum = nullptr;
    // Raised by the BeforePrint hooks, which capture this. A Fixture must therefore stay where it
    // was built: the hooks of a copy would still raise the counters of the first one.
    int reportBeforePrint = 0, headerBeforePrint = 0;

    Fixture() {
        double d = rtl::EncodeDate(2026, 12, 10);
        auto row = [&](int ped, const char* linha, const char* prod, double peso, int q, Variant obsv) {
            rows.AddRow({ped, linha, prod, peso, q, obsv, Variant::FromDateTime(d)});
        };
        // The weights make distinct sums at every level: Bovinos 1234.5 + 20.25 = 1254.75, with
        // Lombo's 10 order 101 comes to 1264.75, then 7.125 for order 102 and 12 x 1.5 = 18 for
        // order 103, in total 1289.875.
        row(101, "Bovinos", "Picanha", 1234.5, 2, "Entregar pela manhã, portão 3, falar com o encarregado do turno");
        row(101, "Bovinos", "Alcatra", 20.25, 1, "Entregar pela manhã, portão 3, falar com o encarregado do turno");
        row(101, "Suínos", "Lombo", 10, 3, "Entregar pela manhã, portão 3, falar com o encarregado do turno");
        // A null observation, unlike the text of order 101, makes the order header hide its memo.
        // The same line name as the row before also shows that a new order starts a new line
        // group.
        row(102, "Suínos", "Pernil", 7.125, 1, Variant());
        // Twelve detail rows of 4 mm take 48 mm, about half of a page body, which pushes this
        // order over a page boundary.
        for (int i = 0; i < 12; ++i)
            row(103, "Aves", "Peito", 1.5, 1, Variant());
        lots.AddRow({Variant(5001), Variant("Frigorífico A")});
        lots.AddRow({Variant(5002), Variant("Frigorífico B")});
        main.SetRowSource(&rows);
        lotPipe.SetRowSource(&lots);

        // Margins of 5 leave 140 x 110 mm. The 12 mm header and the 6 mm footer take their part of
        // the height, so the body has 92 mm per page.
        r.PaperWidth = 150;
        r.PaperHeight = 120;
        r.MarginTop = r.MarginLeft = r.MarginRight = r.MarginBottom = 5;
        r.DataPipeline = &main;
        // A fixed print time keeps the page footer, and with it the golden dump, the same on every
        // run.
        r.PrintDateTime = rtl::EncodeDateTime(2026, 12, 10, 14, 35, 0, 0);
        r.BeforePrint = [this](rtl::TObject*) { ++reportBeforePrint; };

        TBand& h = r.HeaderBand();
        h.Height = 12;
        h.BeforePrint = [this](rtl::TObject*) { ++headerBeforePrint; };
        auto& title = h.Add<TppLabel>("title");
        title.Caption = "Conferência de Pedidos";
        title.Font.Size = 14;
        title.Font.Bold = true;
        title.Alignment = TAlignment::Right;
        title.Left = 70, title.Width = 70, title.Height = 7;
        auto& rule = h.Add<TppLine>("rule");
        rule.Top = 8, rule.Width = 140, rule.Height = 1;
        auto& box = h.Add<TppShape>("box");
        box.Left = 0, box.Top = 1, box.Width = 20, box.Height = 6, box.BrushColor = 0xD7D7D7;
        auto& logo = h.Add<TppImage>("logo");
        logo.Left = 22, logo.Width = 30, logo.Height = 7;
        // The picture is painted in memory, so the test needs no image file.
        QImage pic(40, 10, QImage::Format_RGB32);
        pic.fill(Qt::darkRed);
        logo.SetPicture(pic);

        TBand& f = r.FooterBand();
        f.Height = 6;
        auto& when = f.Add<TppSystemVariable>("when");
        when.VarType = TVarType::PrintDateTime;
        when.DisplayFormat = "DD/MM/YYYY HH:NN"; // as the layouts write it
        when.Left = 0, when.Top = 1, when.Width = 40, when.Height = 4;
        auto& page = f.Add<TppSystemVariable>("page");
        page.VarType = TVarType::PageNoDesc;
        page.Alignment = TAlignment::Right;
        page.Left = 100, page.Top = 1, page.Width = 40, page.Height = 4;

        // Added first, so this is the outer group and Groups()[0]; the product line group added
        // later nests inside it.
        TGroup& g1 = r.AddGroup("gPedido", "PEDIDO");
        TBand& gh1 = g1.Header();
        gh1.Height = 10;
        // A dynamic band takes its height from what it prints: it grows with a wrapped observation
        // and shrinks when the observation is hidden.
        gh1.PrintHeight = TPrintHeight::Dynamic;
        auto& ped = gh1.Add<TppDBText>("ped");
        ped.DataField = "PEDIDO";
        ped.Font.Bold = true;
        ped.Width = 30, ped.Height = 4;
        obsLabel = &gh1.Add<TppLabel>("obsLabel");
        obsLabel->Caption = "Observação:";
        obsLabel->Top = 5, obsLabel->Width = 20, obsLabel->Height = 4;
        obs = &gh1.Add<TppDBMemo>("obs");
        obs->DataField = "OBSERVACAO";
        obs->Stretch = true;
        obs->Left = 22, obs->Top = 5, obs->Width = 60, obs->Height = 4;
        // Runs before the band is laid out, so that hiding both components still affects its
        // height. Visible is set both ways on every call, because an order without an observation
        // may be followed by one that has it.
        gh1.BeforePrint = [this](rtl::TObject*) {
            bool has = !main.Value("OBSERVACAO").IsNull();
            obs->Visible = has;
            obsLabel->Visible = has;
        };
        TBand& gf1 = g1.Footer();
        gf1.Height = 6;
        auto& tp = gf1.Add<TppLabel>("tp");
        tp.Caption = "Total do Pedido:";
        tp.Width = 30, tp.Height = 4;
        orderSum = &gf1.Add<TppDBCalc>("orderSum");
        orderSum->DataField = "PESO";
        // The sum starts again at each new order. The total in the summary band has no ResetGroup
        // and runs on to the end of the report.
        orderSum->ResetGroup = &g1;
        orderSum->DisplayFormat = "#,0.000;-#,0.000";
        orderSum->Alignment = TAlignment::Right;
        orderSum->Left = 60, orderSum->Width = 30, orderSum->Height = 4;

        // Third text of this footer, after the caption and the sum. The test of the last rows
        // relies on that order when it looks two texts past the caption.
        auto& last = gf1.Add<TppDBText>("last");
        last.DataField = "PRODUTO";
        last.Left = 95, last.Width = 40, last.Height = 4;

        // Ends with its order even when LINHA stays the same: Lombo of order 101 and Pernil of
        // order 102 are both "Suínos", yet each order prints its own line header and sum.
        TGroup& g2 = r.AddGroup("gLinha", "LINHA");
        TBand& gh2 = g2.Header();
        gh2.Height = 5;
        auto& lin = gh2.Add<TppDBText>("lin");
        lin.DataField = "LINHA";
        lin.Font.Italic = true;
        lin.Left = 4, lin.Width = 40, lin.Height = 4;
        TBand& gf2 = g2.Footer();
        gf2.Height = 5;
        lineSum = &gf2.Add<TppDBCalc>("lineSum");
        lineSum->DataField = "PESO";
        lineSum->ResetGroup = &g2;
        lineSum->DisplayFormat = "#,0.000;-#,0.000";
        lineSum->Alignment = TAlignment::Right;
        lineSum->Left = 60, lineSum->Width = 30, lineSum->Height = 4;

        TBand& det = r.DetailBand();
        det.Height = 4;
        auto& prod = det.Add<TppDBText>("prod");
        prod.DataField = "PRODUTO";
        prod.Left = 8, prod.Width = 40, prod.Height = 4;
        auto& peso = det.Add<TppDBText>("peso");
        peso.DataField = "PESO";
        // In the format the comma asks for thousands separators and the point marks the decimals;
        // the output uses the local signs, so 1234.5 prints as 1.234,500. The part after the
        // semicolon is for negative values.
        peso.DisplayFormat = "#,0.000;-#,0.000";
        peso.Alignment = TAlignment::Right;
        peso.Left = 60, peso.Width = 30, peso.Height = 4;
        auto& data = det.Add<TppDBText>("data");
        data.DataField = "DATA";
        data.Alignment = TAlignment::Center;
        data.Left = 95, data.Width = 25, data.Height = 4;

        TBand& sum = r.SummaryBand();
        sum.Height = 20;
        sum.PrintHeight = TPrintHeight::Dynamic;
        auto& tot = sum.Add<TppLabel>("tot");
        tot.Caption = "TOTAL";
        tot.Font.Bold = true;
        tot.Width = 30, tot.Height = 4;
        totalSum = &sum.Add<TppDBCalc>("totalSum");
        totalSum->DataField = "PESO";
        totalSum->DisplayFormat = "#,0.000;-#,0.000";
        totalSum->Alignment = TAlignment::Right;
        totalSum->Left = 60, totalSum->Width = 30, totalSum->Height = 4;
        // Spans 5 to 10 mm by design, and the sub-report starts at 11, below it. When the
        // stretching memo makes the region taller, or the region is hidden, the sub-report moves
        // along.
        region = &sum.Add<TppRegion>("region");
        region->Top = 5, region->Width = 140, region->Height = 5;
        region->Stretch = true;
        auto& rl = region->Add<TppLabel>("rl");
        rl.Caption = "Observação:";
        rl.Width = 20, rl.Height = 4;
        summaryMemo = &region->Add<TppMemo>("summaryMemo");
        summaryMemo->Stretch = true;
        summaryMemo->Left = 22, summaryMemo->Width = 100, summaryMemo->Height = 4;
        summaryMemo->Text = "(Pedido: 101) Entregar pela manhã\r\n(Pedido: 102) \r\n(Pedido: 103) Conferir lacres";

        auto& sub = sum.Add<TppSubReport>("sub");
        sub.Top = 11, sub.Width = 140, sub.Height = 5;
        // The child report has its own pipeline and bands, so its rows and its count come from the
        // lots and not from the orders.
        TChildReport& c = sub.Report();
        c.DataPipeline = &lotPipe;
        c.TitleBand().Height = 5;
        auto& hl = c.TitleBand().Add<TppLabel>("hl");
        hl.Caption = "Lote";
        hl.Width = 20, hl.Height = 4;
        auto& ho = c.TitleBand().Add<TppLabel>("ho");
        ho.Caption = "Origem";
        ho.Left = 25, ho.Width = 30, ho.Height = 4;
        c.DetailBand().Height = 4;
        auto& lt = c.DetailBand().Add<TppDBText>("lt");
        lt.DataField = "LOTE";
        lt.Alignment = TAlignment::Right;
        lt.Width = 20, lt.Height = 4;
        auto& lo = c.DetailBand().Add<TppDBText>("lo");
        lo.DataField = "ORIGEM";
        lo.Left = 25, lo.Width = 40, lo.Height = 4;
        c.SummaryBand().Height = 4;
        auto& cs = c.SummaryBand().Add<TppDBCalc>("lotCount");
        cs.DBCalcType = TCalcType::Count;
        cs.Width = 20, cs.Height = 4;
    }

    // Texts of a page in order.
    static std::vector<std::string> texts(const TPage& p) {
        std::vector<std::string> out;
        for (auto& it : p.Items)
            if (it.Kind == TItemKind::Text) out.push_back(it.Text);
        return out;
    }
    // Compares the whole text, not a part of it, and returns the first hit in page order. The page
    // number counts from 1 and is left untouched when nothing is found. The pointer refers into
    // the model, so it must not be used once the model changes.
    static const TPageItem* find(const TPageModel& m, const std::string& text, int* page = nullptr) {
        for (int i = 0; i < m.PageCount(); ++i)
            for (auto& it : m.Pages[i].Items)
                if (it.Kind == TItemKind::Text && it.Text == text) {
                    if (page) *page = i + 1;
                    return &it;
                }
        return nullptr;
    }
};

class ReportEngine : public ::testing::Test {
protected:
    // Runs before each test body, so the application is there before a Fixture, a viewer or a
    // dialog is created.
    void SetUp() override { EnsureGuiApplication(); }
};

} // namespace

TEST_F(ReportEngine, LayoutMatchesGoldenDump) {
    Fixture fx;
    const TPageModel& m = fx.r.Generate();
    std::string dump = DumpPages(m);
    std::string golden = std::string(TEST_DATA_DIR) + "/golden/banded.txt";
    // With the variable set the golden file is rewritten first, so the comparison below reads back
    // the new text. The temporary stream closes at the end of its statement, which puts the text
    // on disk before readFile opens the file.
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << dump;
    }
    std::ofstream("banded.actual.txt", std::ios::binary) << dump;
    EXPECT_EQ(dump, readFile(golden)) << "see banded.actual.txt in the folder the run names";
}

TEST_F(ReportEngine, GroupsSumsAndPageFurniture) {
    Fixture fx;
    const TPageModel& m = fx.r.Generate();
    // With a single page the checks for repeated headers and footers would prove little.
    ASSERT_GE(m.PageCount(), 2);
    EXPECT_EQ(fx.reportBeforePrint, 1);
    EXPECT_EQ(fx.headerBeforePrint, m.PageCount()); // refilled on every page

    // Totals: per line, per order (reset at the break), and the whole report.
    for (const char* t : {"1.254,750", "10,000", "1.264,750", "7,125", "18,000", "1.289,875"})
        EXPECT_NE(Fixture::find(m, t), nullptr) << t;
    EXPECT_EQ(Fixture::find(m, "1.254,750")->Alignment, TAlignment::Right);

    // 120 - 5 - 6 = 109 mm, measured from the top edge of the paper as the item rectangles are.
    double bodyBottom = fx.r.PaperHeight - fx.r.MarginBottom - fx.r.FooterBand().Height;
    for (int i = 0; i < m.PageCount(); ++i) {
        const TPage& p = m.Pages[i];
        auto t = Fixture::texts(p);
        // The title is the only text in the header band; the line, the box and the logo are not
        // text items and do not appear in this list.
        EXPECT_EQ(t.front(), "Conferência de Pedidos") << "page header first on page " << i + 1;
        std::string pageText = "Página " + std::to_string(i + 1) + " de " + std::to_string(m.PageCount());
        EXPECT_EQ(std::count(t.begin(), t.end(), pageText), 1) << pageText;
        EXPECT_EQ(std::count(t.begin(), t.end(), "10/12/2026 14:35"), 1);
        // Nothing of the body crosses into the footer area.
        for (auto& it : p.Items) {
            // rfind with position 0 tests whether the text starts with "Página". This and the
            // print time are the two footer texts, which have to lie below the limit.
            if (it.Kind == TItemKind::Text && it.Text.rfind("Página", 0) != 0 && it.Text != "10/12/2026 14:35") {
                EXPECT_LE(it.Rect.Bottom(), bodyBottom + 1e-6) << it.Text;
            }
        }
    }
    // A footer prints its group's last row: order 101 ends with Lombo, 102 with Pernil.
    std::vector<std::string> all;
    for (auto& p : m.Pages)
        for (auto& t : Fixture::texts(p))
            all.push_back(t);
    std::vector<std::string> lastOfOrder;
    // The footer prints caption, sum and product in that order, so the product stands two places
    // after the caption. The bound i + 2 keeps the look ahead inside the list.
    for (size_t i = 0; i + 2 < all.size(); ++i)
        if (all[i] == "Total do Pedido:") lastOfOrder.push_back(all[i + 2]);
    EXPECT_EQ(lastOfOrder, (std::vector<std::string>{"Lombo", "Pernil", "Peito"}));
    // Dates print as the field's default text.
    EXPECT_NE(Fixture::find(m, "10/12/2026"), nullptr);
    // The sub-report printed its rows and its own count after the summary.
    int pTotal = 0, pLot = 0;
    const TPageItem* total = Fixture::find(m, "TOTAL", &pTotal);
    const TPageItem* lot = Fixture::find(m, "Frigorífico B", &pLot);
    ASSERT_TRUE(total && lot);
    // Positions compare only within a page, so a later page counts as below whatever the height on
    // it.
    EXPECT_TRUE(pLot > pTotal || lot->Rect.Top > total->Rect.Top);
    // The lot count. No component prints QTDE, so the quantity 2 in the first row cannot be what
    // is found here.
    EXPECT_NE(Fixture::find(m, "2"), nullptr);
}

TEST_F(ReportEngine, HiddenMemoShrinksDynamicBandAndRegionShiftsSubReport) {
    Fixture fx;
    fx.r.PaperHeight = 600; // one page: positions compare directly
    const TPageModel& m = fx.r.Generate();
    ASSERT_EQ(m.PageCount(), 1);
    // Order 101 has an observation, 102 none: its header is one line shorter, so its first line follows at once.
    const TPageItem* ped101 = Fixture::find(m, "101");
    const TPageItem* lin101 = Fixture::find(m, "Bovinos");
    const TPageItem* ped102 = Fixture::find(m, "102");
    const TPageItem* lin102 = Fixture::find(m, "Suínos");
    ASSERT_TRUE(ped101 && lin101 && ped102);
    // Both texts stand at the top of their bands, so the distance between them is the printed
    // height of the order header.
    double withObs = lin101->Rect.Top - ped101->Rect.Top;
    // Second "Suínos" header belongs to order 102.
    const TPageItem* lin102b = nullptr;
    // The find above returns the "Suínos" of order 101, hence this search below the number of
    // order 102. Order 103 has only "Aves", so there is a single match.
    for (auto& it : m.Pages[0].Items)
        if (it.Text == "Suínos" && it.Rect.Top > ped102->Rect.Top) lin102b = &it;
    ASSERT_TRUE(lin102 && lin102b);
    double withoutObs = lin102b->Rect.Top - ped102->Rect.Top;
    EXPECT_GT(withObs, withoutObs + 4);
    EXPECT_NEAR(withoutObs, 5.0, 1e-6); // design 10 mm minus the 5 mm observation row

    // Copied as a number before the report is generated again, so the comparison does not depend
    // on the first page model staying as it was.
    double lotShown = Fixture::find(m, "Lote")->Rect.Top;
    fx.region->Visible = false;
    const TPageModel& m2 = fx.r.Generate();
    double lotHidden = Fixture::find(m2, "Lote")->Rect.Top;
    EXPECT_EQ(Fixture::find(m2, "Conferir lacres"), nullptr);
    // Three memo lines (about 10.3 mm) collapse to nothing: the sub-report moves up by the region's whole height.
    EXPECT_GT(lotShown - lotHidden, 9.0);
    EXPECT_NEAR(Fixture::find(m2, "TOTAL")->Rect.Top + 11, lotHidden, 1e-6 + 6);
}

TEST_F(ReportEngine, EmptyDataAndOversizedBandsStillPaginate) {
    Fixture fx;
    // The pipeline stays attached to the emptied source. Without rows no group opens and so no
    // order footer prints, but the summary still does, with a sum of zero.
    fx.rows.Clear();
    const TPageModel& m = fx.r.Generate();
    ASSERT_EQ(m.PageCount(), 1);
    EXPECT_NE(Fixture::find(m, "TOTAL"), nullptr);
    EXPECT_NE(Fixture::find(m, "0,000"), nullptr); // the total of no rows
    EXPECT_EQ(Fixture::find(m, "Total do Pedido:"), nullptr);

    // A detail taller than the page body gets a page of its own instead of looping.
    Fixture big;
    // 200 mm is more than the whole 120 mm page. The 16 rows then need at least 16 pages, and the
    // upper bound catches an engine that keeps adding pages for the same row.
    big.r.DetailBand().Height = 200;
    const TPageModel& m2 = big.r.Generate();
    EXPECT_GE(m2.PageCount(), big.rows.RowCount());
    EXPECT_LT(m2.PageCount(), 60);
}

TEST_F(ReportEngine, GroupHeaderReprintsOnlyWhenAsked) {
    Fixture fx;
    // Without the summary and its sub-report, the pages counted come from the orders alone.
    fx.r.SummaryBand().Visible = false;
    // Order 103 has twelve rows and spills over a page boundary.
    auto pagesWith = [](const TPageModel& m, const std::string& text) {
        int n = 0;
        for (auto& p : m.Pages) {
            auto t = Fixture::texts(p);
            // Adds 1 per page that has the text, however often it stands there.
            n += std::count(t.begin(), t.end(), text) > 0;
        }
        return n;
    };
    const TPageModel& m = fx.r.Generate();
    int pages = m.PageCount();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pagesWith(m, "103"), 1);
    fx.r.Groups()[0]->ReprintOnSubsequentPage = true;
    const TPageModel& m2 = fx.r.Generate();
    EXPECT_GT(pagesWith(m2, "103"), 1);
}

// Sums of several groups and of the report over the same fields, with the field's value a number, a number written
// as text, null or text that is no number, and a count beside them: every sum adds each row's value of its own field
// once, and a row's value never carries over into the next row.
TEST_F(ReportEngine, SumsOfSeveralGroupsAddEachRowOnce) {
    TMemoryRowSource rows{{"G", "PESO", "QTDE"}};
    rows.AddRow({"a", 1.5, 1});
    rows.AddRow({"a", "2,25", Variant()});
    rows.AddRow({"a", Variant(), 4});
    rows.AddRow({"b", "x", 8});
    rows.AddRow({"b", 10, "16"});
    TDBPipeline pipe;
    pipe.SetRowSource(&rows);
    TReport r;
    r.DataPipeline = &pipe;
    r.PrintDateTime = rtl::EncodeDateTime(2026, 12, 10, 14, 35, 0, 0);
    TGroup& g = r.AddGroup("g", "G");
    std::vector<std::string> groupTexts;
    // A null reset group makes the sum run over the whole report; the group's own sums pass &g.
    auto calc = [](TBand& band, const char* name, const char* field, TGroup* reset, double left) -> TppDBCalc& {
        auto& c = band.Add<TppDBCalc>(name);
        c.DataField = field;
        c.ResetGroup = reset;
        c.Left = left, c.Width = 20, c.Height = 4;
        return c;
    };
    g.Footer().Height = 5;
    TppDBCalc& groupPeso = calc(g.Footer(), "gp", "PESO", &g, 0);
    TppDBCalc& groupQtde = calc(g.Footer(), "gq", "QTDE", &g, 30);
    // The hook runs before the footer prints, when the sums hold the group just ended and are not
    // yet reset for the next one.
    g.Footer().BeforePrint = [&](rtl::TObject*) {
        groupTexts.push_back(rtl::FloatToStr(groupPeso.Value()) + " " + rtl::FloatToStr(groupQtde.Value()));
    };
    r.SummaryBand().Height = 5;
    TppDBCalc& peso = calc(r.SummaryBand(), "tp", "PESO", nullptr, 0);
    TppDBCalc& qtde = calc(r.SummaryBand(), "tq", "QTDE", nullptr, 30);
    TppDBCalc& again = calc(r.SummaryBand(), "tp2", "PESO", nullptr, 60);
    TppDBCalc& count = calc(r.SummaryBand(), "n", "PESO", nullptr, 90);
    count.DBCalcType = TCalcType::Count;
    r.Generate();
    // Group a: 1.5 + 2.25 + nothing for the null = 3.75, and 1 + 4 = 5. Group b: "x" adds nothing,
    // so 10, and 8 + 16 = 24 with the text "16" read as a number.
    EXPECT_EQ(groupTexts, (std::vector<std::string>{"3,75 5", "10 24"}));
    // These values have exact binary forms, so comparing doubles for equality is sound here.
    EXPECT_EQ(peso.Value(), 13.75);
    EXPECT_EQ(again.Value(), 13.75);
    EXPECT_EQ(qtde.Value(), 29);
    // Count takes rows, not values: the null and the "x" in PESO are counted as well.
    EXPECT_EQ(count.Value(), 5);
}

TEST_F(ReportEngine, DisplayFormats) {
    // One value, its format and the expected text. Null gives an empty text even with a number
    // format, and text that is no number passes through unchanged.
    struct Case {
        Variant v;
        std::string fmt, expected;
    } cases[] = {
        {Variant(1234.5), "#,0.000;-#,0.000", "1.234,500"},
        {Variant(-0.5), "#,0.000;-#,0.000", "-0,500"},
        {Variant(3), "#,0.000;-#,0.000", "3,000"},
        {Variant("12.5"), "", "12.5"},
        {Variant(), "#,0.000;-#,0.000", ""},
        {Variant::FromDateTime(rtl::EncodeDate(2026, 1, 2)), "", "02/01/2026"},
        {Variant::FromDateTime(rtl::EncodeDateTime(2026, 1, 2, 8, 5, 0, 0)), "dd/mm/yyyy hh:nn", "02/01/2026 08:05"},
        {Variant("texto"), "#,0.000", "texto"},
    };
    for (auto& c : cases)
        EXPECT_EQ(FormatValue(c.v, c.fmt), c.expected) << c.fmt;
}

TEST_F(ReportEngine, PdfHasEveryPageAndItsText) {
    if (SaidaDe("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext missing";
    Fixture fx;
    fx.r.DeviceType = "PDFFile";
    fx.r.TextFileName = "banded.pdf";
    // Removes the file of an earlier run, so a Print that writes nothing cannot pass on old
    // content.
    std::remove("banded.pdf");
    fx.r.Print();
    int pages = fx.r.PageCount();
    std::string info = SaidaDe("pdfinfo banded.pdf");
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), pages);
    std::string text = SaidaDe("pdftotext -layout banded.pdf -");
    EXPECT_EQ(count(text, "Conferência de Pedidos"), pages);
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(count(text, "\f"), pages);
    for (const char* t : {"Total do Pedido:", "1.289,875", "Frigorífico B", "Página 1 de", "10/12/2026 14:35"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
    EXPECT_NE(SaidaDe("pdffonts banded.pdf").find("LiberationSans"), std::string::npos); // Arial, embedded
}

TEST_F(ReportEngine, DevicesAndTheirErrors) {
    Fixture fx;
    std::vector<TPrintJob> jobs;
    int printed = 0;
    // Stands in for the real printer: it notes the job and the page count, and true reports the
    // job as printed.
    SetPrinterBackend([&](const TPageModel& m, const TPrintJob& job) {
        jobs.push_back(job);
        printed = m.PageCount();
        return true;
    });
    fx.r.DeviceType = "Printer";
    fx.r.DocumentName = "Pedidos";
    fx.r.Print();
    // The back end holds references to local variables of this test, so it is cleared before the
    // ASSERT below, which leaves the function when it fails.
    SetPrinterBackend({});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ShowPrintDialog);
    EXPECT_EQ(jobs[0].DocumentName, "Pedidos");
    EXPECT_EQ(printed, fx.r.PageCount());

    fx.r.DeviceType = "PDFFile";
    fx.r.TextFileName = "/nonexistent-dir/x.pdf";
    // Three ways to fail, each with an exception: a folder that does not exist, an empty file name
    // and an unknown device.
    EXPECT_THROW(fx.r.Print(), rtl::Exception);
    fx.r.TextFileName = "";
    EXPECT_THROW(fx.r.Print(), rtl::Exception);
    fx.r.DeviceType = "Fax";
    EXPECT_THROW(fx.r.Print(), rtl::Exception);

    // The printer back end itself, printing into a file instead of a printer.
    fx.r.Generate(); // the pages kept
    std::remove("printed.pdf");
    TPrintJob toFile;
    toFile.ShowPrintDialog = false;
    toFile.OutputFileName = "printed.pdf";
    EXPECT_TRUE(PrintPages(fx.r.Pages(), toFile));
    if (!SaidaDe("command -v pdfinfo").empty()) {
        std::string info = SaidaDe("pdfinfo printed.pdf");
        size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(std::atoi(info.c_str() + at + 6), fx.r.Pages().PageCount());
    }
    // into a device that takes nothing: the system's reason
    toFile.OutputFileName = "/dev/full";
    // /dev/full opens normally but refuses every write for lack of space. PrintPages has to throw
    // here; its false result is what a cancelled dialog gives.
    try {
        PrintPages(fx.r.Pages(), toFile);
        ADD_FAILURE() << "printed into /dev/full";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }

    // The real print dialog: cancelling it prints nothing.
    QTimer::singleShot(0, [] {
        // The timer is set before PrintPages because the dialog blocks in its own event loop; the
        // call fires from inside that loop, when the dialog is the active modal window.
        if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
    });
    TPrintJob withDialog;
    withDialog.OutputFileName = "never.pdf";
    std::remove("never.pdf");
    EXPECT_FALSE(PrintPages(fx.r.Pages(), withDialog));
    EXPECT_FALSE(std::ifstream("never.pdf").good());

    // The image renderer draws the page: some dark pixels where the header title is.
    QImage img = RenderPageToImage(fx.r.Pages().Pages[0], 72);
    // 150 mm at 72 dots per inch is 425.2 pixels; adding 0.5 before the cut to int rounds it to
    // 425.
    EXPECT_EQ(img.width(), int(150 / 25.4 * 72 + 0.5));
    bool dark = false;
    // Looks at the top eighth, about 15 of 120 mm, and at the right half, where the title begins
    // at 5 + 70 = 75 mm. The dark red logo ends at 5 + 22 + 30 = 57 mm and would otherwise satisfy
    // the check by itself.
    for (int y = 0; y < img.height() / 8 && !dark; ++y)
        for (int x = img.width() / 2; x < img.width() && !dark; ++x)
            dark = qGray(img.pixel(x, y)) < 128;
    EXPECT_TRUE(dark);
}

TEST_F(ReportEngine, ViewerShowsGeneratedPagesAndForgetsADestroyedReport) {
    TViewer viewer;
    viewer.resize(600, 400);
    std::vector<int> changes;
    viewer.OnPageChange = [&](rtl::TObject*) { changes.push_back(viewer.AbsolutePageNo()); };
    {
        // The inner block ends the report's life before the viewer's, which is the order the
        // checks after it need.
        Fixture fx;
        viewer.SetReport(&fx.r);
        fx.r.Print(); // device "Screen": the pages go to the viewer
        ASSERT_EQ(viewer.PageCount(), fx.r.PageCount());
        viewer.LastPage();
        viewer.GotoPage(99);
        viewer.PriorPage();
        // Printing shows page 1 and LastPage goes to 2. Page 99 does not exist and leaves the
        // viewer on 2 without an event, then PriorPage returns to 1.
        EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
        EXPECT_EQ(viewer.Status(), "Página 1 de 2");
    }
    EXPECT_EQ(viewer.Report(), nullptr);
    viewer.Print(); // nothing to print, no crash
    // The viewer keeps the two pages it was given, though the report they came from is gone.
    EXPECT_EQ(viewer.PageCount(), 2);
}
