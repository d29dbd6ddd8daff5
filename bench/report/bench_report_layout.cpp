// Layout of a large banded report into pages and its PDF rendering, against drawing the same items straight onto a
// QPdfWriter (the bare cost of the PDF writer). Counters: pages per second and milliseconds per page; compare
// "LayoutAndPdf" (50,000 rows laid out and written) with "BareDrawingSameList" (the same item list drawn with plain
// QPainter calls, a layout rectangle per text); "BareDrawing" and "RenderOnly" compare the renderer with the bare
// calls on larger models, and "EmptyPages" is the writer's own cost of a page. "LayoutStreamed" is the layout
// handing its pages to a device that forgets them (against "LayoutOnly", which keeps them all), and
// "SpoolWriteAndRead" the screen viewer's spool file.
//
// The models of 3,000 and 30,000 pages repeat the 300 pages laid out from the rows (about 2.2 GB at 30,000 pages).

#include "platform/report/PageSpool.h"
#include "platform/report/Render.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <map>

using namespace report;

namespace {

constexpr int kRows = 50000;
constexpr int kRowsFor300Pages = 21200;

TMemoryRowSource makeRows(int count) {
    TMemoryRowSource s({"PEDIDO", "LINHA", "PRODUTO", "DESCRICAO", "PESO", "PESO_BRUTO", "QTDE", "DATA"});
    double d = rtl::EncodeDate(2026, 12, 1);
    for (int i = 0; i < count; ++i) {
        int pedido = 1000 + i / 500;
        int linha = (i / 50) % 10;
        s.AddRow({pedido, "Linha " + std::to_string(linha), 100 + i % 37,
                  "Corte bovino embalado a vácuo " + std::to_string(i % 37), 12.5 + (i % 13) * 0.25,
                  13.1 + (i % 13) * 0.25, 1 + i % 3, rtl::Variant::FromDateTime(d + i % 20)});
    }
    return s;
}

TMemoryRowSource& rows() {
    static TMemoryRowSource src = makeRows(kRows);
    return src;
}

struct BenchReport {
    TDBPipeline pipe{"p"};
    TReport r;
    explicit BenchReport(IRowSource* source = &rows()) {
        pipe.SetRowSource(source);
        r.DataPipeline = &pipe;
        r.PrintDateTime = rtl::EncodeDateTime(2026, 12, 10, 8, 0, 0, 0);
        const double w = 197.3;
        TBand& h = r.HeaderBand();
        h.Height = 14;
        auto& t = h.Add<TppLabel>("t");
        t.Caption = "Conferência de Expedição - Analítico";
        t.Font.Size = 14, t.Font.Bold = true, t.Alignment = TAlignment::Right;
        t.Left = w / 2, t.Width = w / 2, t.Height = 7;
        auto& l = h.Add<TppLine>("l");
        l.Top = 9, l.Width = w, l.Height = 1;
        TBand& f = r.FooterBand();
        f.Height = 8;
        auto& sv = f.Add<TppSystemVariable>("sv");
        sv.Left = 120, sv.Top = 2, sv.Width = 30, sv.Height = 4;
        auto& pg = f.Add<TppSystemVariable>("pg");
        pg.VarType = TVarType::PageNoDesc, pg.Alignment = TAlignment::Right;
        pg.Left = 157, pg.Top = 2, pg.Width = 40, pg.Height = 4;

        auto sumRow = [&](TBand& b, TGroup* reset, const char* caption) {
            b.Height = 5;
            auto& c = b.Add<TppLabel>(std::string(caption));
            c.Caption = caption, c.Font.Bold = true, c.Width = 40, c.Height = 4;
            double x = 90;
            for (const char* fld : {"PESO", "PESO_BRUTO", "QTDE"}) {
                auto& s = b.Add<TppDBCalc>(std::string("s") + fld);
                s.DataField = fld, s.ResetGroup = reset, s.DisplayFormat = "#,0.000;-#,0.000";
                s.Alignment = TAlignment::Right, s.Left = x, s.Width = 25, s.Height = 4, s.Font.Bold = true;
                x += 27;
            }
        };
        TGroup& g1 = r.AddGroup("g1", "PEDIDO");
        g1.Header().Height = 6;
        auto& ph = g1.Header().Add<TppDBText>("ph");
        ph.DataField = "PEDIDO", ph.Font.Bold = true, ph.Font.Size = 9, ph.Width = 30, ph.Height = 5;
        sumRow(g1.Footer(), &g1, "Total do Pedido:");
        TGroup& g2 = r.AddGroup("g2", "LINHA");
        g2.Header().Height = 5;
        auto& lh = g2.Header().Add<TppDBText>("lh");
        lh.DataField = "LINHA", lh.Font.Italic = true, lh.Left = 4, lh.Width = 60, lh.Height = 4;
        sumRow(g2.Footer(), &g2, "Total da Linha:");
        TBand& d = r.DetailBand();
        d.Height = 3.44;
        double x = 0;
        for (auto [fld, width, fmt] : {std::tuple{"PRODUTO", 12.0, ""},
                                       {"DESCRICAO", 60.0, ""},
                                       {"PESO", 25.0, "#,0.000;-#,0.000"},
                                       {"PESO_BRUTO", 25.0, "#,0.000;-#,0.000"},
                                       {"QTDE", 12.0, ""},
                                       {"DATA", 20.0, ""}}) {
            auto& t2 = d.Add<TppDBText>(fld);
            t2.DataField = fld, t2.DisplayFormat = fmt, t2.Font.Size = 7;
            t2.Alignment = *fmt ? TAlignment::Right : TAlignment::Left;
            t2.Left = x, t2.Width = width, t2.Height = 3.44;
            x += width + 2;
        }
        sumRow(r.SummaryBand(), nullptr, "TOTAL");
    }
};

// The baseline: every item of the model drawn with plain QPainter calls and the renderer's font settings, the font
// set only when it changes.
void bareDraw(const TPageModel& m, const char* file) {
    QPdfWriter w(file);
    w.setResolution(600);
    w.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    const double k = 600 / 25.4;
    const double fs = 600.0 / p.device()->logicalDpiY();
    TFontSpec current;
    current.Size = -1;
    for (size_t i = 0; i < m.Pages.size(); ++i) {
        if (i) w.newPage();
        for (const TPageItem& it : m.Pages[i].Items) {
            if (it.Kind == TItemKind::Text) {
                if (!(it.Font == current)) {
                    QFont f(QString::fromStdString(it.Font.Name));
                    f.setPointSizeF(it.Font.Size * fs);
                    f.setBold(it.Font.Bold);
                    f.setItalic(it.Font.Italic);
                    f.setHintingPreference(QFont::PreferNoHinting); // as the renderer draws
                    p.setFont(f);
                    current = it.Font;
                }
                int al = it.Alignment == TAlignment::Right    ? Qt::AlignRight
                         : it.Alignment == TAlignment::Center ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
                p.drawText(QRectF(it.Rect.Left * k, it.Rect.Top * k, it.Rect.Width * k, it.Rect.Height * k),
                           al | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(it.Text));
            } else if (it.Kind == TItemKind::Line) {
                p.drawLine(QPointF(it.Rect.Left * k, it.Rect.Top * k),
                           QPointF(it.Rect.Right() * k, it.Rect.Bottom() * k));
            } else if (it.Kind == TItemKind::Rect) {
                p.drawRect(QRectF(it.Rect.Left * k, it.Rect.Top * k, it.Rect.Width * k, it.Rect.Height * k));
            }
        }
    }
}

// A model of `pages` pages: the report laid out over the rows of about 300 pages, repeated.
const TPageModel& model(int pages) {
    static std::map<int, TPageModel> models;
    auto found = models.find(pages);
    if (found != models.end()) return found->second;
    models.clear(); // one large model at a time
    static TMemoryRowSource source = makeRows(kRowsFor300Pages);
    BenchReport b(&source);
    const TPageModel& base = b.r.Generate();
    TPageModel& m = models[pages];
    m.Pages.reserve(pages);
    while (m.PageCount() < pages)
        m.Pages.push_back(base.Pages[m.PageCount() % base.PageCount()]);
    return m;
}

void perPage(benchmark::State& state, int pages) {
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_page"] =
        benchmark::Counter(pages / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The renderer alone on the finished item list.
void BM_RenderOnly(benchmark::State& state) {
    EnsureGuiApplication();
    const TPageModel& m = model(static_cast<int>(state.range(0)));
    for (auto _ : state)
        RenderToPdf(m, "bench_render.pdf");
    perPage(state, m.PageCount());
    std::remove("bench_render.pdf");
}

// The writer's own cost of a page: a line on each page, nothing else.
void BM_EmptyPages(benchmark::State& state) {
    EnsureGuiApplication();
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QPdfWriter w("bench_empty.pdf");
        w.setResolution(600);
        w.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
        QPainter p(&w);
        for (int i = 0; i < pages; ++i) {
            if (i) w.newPage();
            p.drawLine(QPointF(100, 100), QPointF(1000, 100));
        }
    }
    perPage(state, pages);
    std::remove("bench_empty.pdf");
}

void BM_LayoutOnly(benchmark::State& state) {
    EnsureGuiApplication();
    BenchReport b;
    int pages = 0;
    for (auto _ : state)
        pages = b.r.Generate().PageCount();
    perPage(state, pages);
}

// The layout handing each page to a device that forgets it: what the engine itself costs per page.
void BM_LayoutStreamed(benchmark::State& state) {
    EnsureGuiApplication();
    TNullSink none;
    BenchReport b;
    int pages = 0;
    for (auto _ : state)
        pages = b.r.Generate(none);
    perPage(state, pages);
}

// The viewer's spool: every page written compactly to its file, then every page read back.
void BM_SpoolWriteAndRead(benchmark::State& state) {
    EnsureGuiApplication();
    const TPageModel& m = model(static_cast<int>(state.range(0)));
    double kb = 0;
    for (auto _ : state) {
        TPageSpool spool;
        SendPages(m, spool);
        for (int i = 1; i <= spool.PageCount(); ++i)
            benchmark::DoNotOptimize(spool.Page(i).Items.size());
        kb = static_cast<double>(spool.FileBytes()) / 1024.0 / m.PageCount();
    }
    perPage(state, m.PageCount());
    state.counters["spool_kB_per_page"] = kb;
}

// Rows made up as they are read: a report of any length without holding its rows.
class TGeneratedRows : public IRowSource {
public:
    explicit TGeneratedRows(long count) : count_(count) {}
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    bool Eof() const override { return pos_ >= count_; }
    int FieldCount() const override { return 8; }
    std::string FieldName(int index) const override {
        static const char* const names[] = {"PEDIDO", "LINHA", "PRODUTO", "DESCRICAO", "PESO", "PESO_BRUTO", "QTDE",
                                            "DATA"};
        return names[index];
    }
    rtl::Variant FieldValue(int index) const override {
        const long i = pos_;
        switch (index) {
        case 0:
            return static_cast<int>(1000 + i / 500);
        case 1:
            return "Linha " + std::to_string((i / 50) % 10);
        case 2:
            return static_cast<int>(100 + i % 37);
        case 3:
            return "Corte bovino embalado a vácuo " + std::to_string(i % 37);
        case 4:
            return 12.5 + (i % 13) * 0.25;
        case 5:
            return 13.1 + (i % 13) * 0.25;
        case 6:
            return static_cast<int>(1 + i % 3);
        default:
            return rtl::Variant::FromDateTime(rtl::EncodeDate(2026, 12, 1) + static_cast<double>(i % 20));
        }
    }
    std::string FieldText(int index) const override { return DefaultText(FieldValue(index)); }

private:
    long count_, pos_ = 0;
};

double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096 / (1024.0 * 1024.0);
}

// A preview of `pages` pages as the screen viewer makes it, then paged through far apart: the growth of the
// process's resident memory does not follow the number of pages.
void BM_PreviewPages(benchmark::State& state) {
    EnsureGuiApplication();
    const long rowsPerPage = 71;
    TGeneratedRows source(state.range(0) * rowsPerPage);
    BenchReport b(nullptr);
    b.pipe.SetRowSource(&source);
    TViewer viewer;
    viewer.resize(800, 600);
    viewer.SetReport(&b.r);
    const double before = ResidentMb();
    int pages = 0;
    for (auto _ : state) {
        b.r.Print();
        pages = viewer.PageCount();
        for (int n : {1, pages / 2, pages, 2, pages - 1})
            benchmark::DoNotOptimize(viewer.Page(std::max(1, n)).Items.size());
    }
    perPage(state, pages);
    state.counters["resident_growth_MB"] = ResidentMb() - before;
}

void BM_LayoutAndPdf(benchmark::State& state) {
    EnsureGuiApplication();
    BenchReport b;
    b.r.DeviceType = "PDFFile";
    b.r.TextFileName = "bench_layout.pdf";
    int pages = 0;
    for (auto _ : state) {
        b.r.Print();
        pages = b.r.PageCount();
    }
    perPage(state, pages);
    std::remove("bench_layout.pdf");
}

// The baseline of LayoutAndPdf: the very item list the 50,000 rows lay out into, drawn the bare way.
void BM_BareDrawingSameList(benchmark::State& state) {
    EnsureGuiApplication();
    static BenchReport b;
    const TPageModel& m = b.r.Generate();
    for (auto _ : state)
        bareDraw(m, "bench_bare_same.pdf");
    perPage(state, m.PageCount());
    std::remove("bench_bare_same.pdf");
}

void BM_BareDrawing(benchmark::State& state) {
    EnsureGuiApplication();
    const TPageModel& m = model(static_cast<int>(state.range(0)));
    for (auto _ : state)
        bareDraw(m, "bench_bare.pdf");
    perPage(state, m.PageCount());
    std::remove("bench_bare.pdf");
}

} // namespace

// Per page counts, same order for both: the bare writer first, then the renderer on the same model.
BENCHMARK(BM_EmptyPages)->Unit(benchmark::kMillisecond)->Arg(300)->Arg(3000)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareDrawing)->Unit(benchmark::kMillisecond)->Arg(300)->Arg(3000)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->Arg(300)->Arg(3000)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareDrawing)->Unit(benchmark::kMillisecond)->Arg(30000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->Arg(30000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LayoutStreamed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SpoolWriteAndRead)->Unit(benchmark::kMillisecond)->Arg(3000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PreviewPages)->Unit(benchmark::kMillisecond)->Arg(300)->Arg(3000)->Arg(30000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareDrawingSameList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LayoutAndPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    EnsureGuiApplication();
    {
        // Warm the font and PDF machinery once, so the first benchmark does not pay for it.
        BenchReport b;
        RenderToPdf(b.r.Generate(), "bench_warm.pdf");
        std::remove("bench_warm.pdf");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
