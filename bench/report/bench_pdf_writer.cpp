// PDF files of report pages: the direct writer (RenderToPdf) against Qt's PDF engine drawing the same page items
// through the page renderer (RenderToPdfQt), on pages like those of the analytic shipping report (logo, headings,
// 45 rows of six cells with right-aligned weights, totals, footer; about 290 items a page, no two pages alike).
//
// "NewAgainstQt" times both on the same pages in every iteration, one after the other: its counters are the pages
// per second of each and "x_qt", the direct writer's median time as a fraction of Qt's. "OtherScriptsAgainstLatin" does
// the same for pages with names in other scripts against the same pages all in Latin. The single benchmarks give
// each writer's pages per second and file size at other page counts.

#include "bench/common/Ratio.h"
#include "platform/report/Render.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

using namespace report;

namespace {

TFontSpec font(double size, bool bold = false, bool italic = false) {
    TFontSpec f;
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    return f;
}

std::shared_ptr<const QImage> logo() {
    static auto img = [] {
        QImage i(180, 90, QImage::Format_RGB32);
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                i.setPixel(x, y, qRgb(x, 2 * y, 255 - x));
        return std::make_shared<const QImage>(i);
    }();
    return img;
}

std::string fmt(const char* f, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Descriptions in other scripts, and an accent stored apart from its letter: drawn from fallback fonts, shaped,
// and given codes of their own in the text layer.
const char* const kOtherScripts[] = {"牛肉 東京都 特選", "Ace\xCC\x81m bovino", "لحم بقري", "Ко\xCC\x81рейка"};

TPage analyticPage(int pageNo, int pageCount, bool otherScripts = false) {
    TPage p;
    p.AddImage({6, 6, 30, 15}, logo(), TImageMode::StretchKeep);
    p.AddText({40, 6, 120, 7}, "Conferência de Expedição - Analítico", font(14, true), TAlignment::Center);
    p.AddText({40, 14, 120, 4}, "Frigorífico São João Ltda. · Período 01/12/2026 a 31/12/2026", font(8, false, true));
    p.AddText({170, 6, 34, 4}, "VEN087", font(8, true), TAlignment::Right);
    p.AddLine(6, 22, 204, 22, 0.3);
    p.AddRect({6, 24, 198, 5}, true, 0xDDDDDD, 0);
    const double widths[] = {18, 70, 18, 25, 25, 22};
    double x = 6;
    int c = 0;
    for (const char* caption : {"Caixa", "Descrição", "Vº Peças", "Peso Líq.", "Peso Bruto", "Produção"}) {
        p.AddText({x, 24.5, widths[c], 4}, caption, font(8, true), c == 1 ? TAlignment::Left : TAlignment::Right);
        x += widths[c++] + 2;
    }
    double y = 31;
    p.AddText({6, y, 120, 5}, "Pedido " + std::to_string(10000 + pageNo) + " — Açougue Conceição & Filhos",
              font(9, true));
    y += 6;
    for (int row = 0; row < 45; ++row, y += 3.44) {
        const int box = pageNo * 45 + row;
        const std::string cells[] = {"0" + std::to_string(1000000 + box),
                                     otherScripts && row % 5 == 0 ? std::string(kOtherScripts[box % 4])
                                     : row % 3 ? "Quarto Traseiro Especial " + std::to_string(row % 7)
                                               : "Picanha maturada à vácuo",
                                     std::to_string(1 + box % 4),
                                     fmt("%d,%03d", 12 + box % 9, box % 1000),
                                     fmt("%d,%03d", 13 + box % 9, (box * 7) % 1000),
                                     fmt("%02d/12/2026", 1 + box % 28, 0)};
        x = 6;
        for (c = 0; c < 6; ++c) {
            p.AddText({x, y, widths[c], 3.44}, cells[c], font(7), c == 1 ? TAlignment::Left : TAlignment::Right);
            x += widths[c] + 2;
        }
    }
    p.AddLine(6, y + 1, 204, y + 1, 0.2);
    p.AddText({6, y + 2, 60, 4}, "Total do Pedido:", font(8, true));
    p.AddText({96, y + 2, 25, 4}, fmt("%d.%03d,104", 1 + pageNo, pageNo % 1000), font(8, true), TAlignment::Right);
    p.AddText({123, y + 2, 25, 4}, fmt("%d.%03d,571", 2 + pageNo, pageNo % 1000), font(8, true), TAlignment::Right);
    p.AddText({150, 285, 54, 4}, "Página " + std::to_string(pageNo) + " de " + std::to_string(pageCount), font(8),
              TAlignment::Right);
    p.AddText({6, 285, 80, 4}, "Impresso por ADMIN em 10/12/2026 08:00", font(7));
    return p;
}

const TPageModel& pages(int count, bool otherScripts = false) {
    static std::map<std::pair<int, bool>, TPageModel> models;
    TPageModel& m = models[{count, otherScripts}];
    if (m.Pages.empty())
        for (int n = 1; n <= count; ++n)
            m.Pages.push_back(analyticPage(n, count, otherScripts));
    return m;
}

// Two ways of writing pages, one of each in every iteration of one run, which goes first alternating: each one's
// pages/s (from its median time) and KB/page under its own name, and the first's median time over the second's as
// "x_NAME".
template <typename First, typename Second>
void againstEachOther(benchmark::State& state, const TPageModel& a, const TPageModel& b, const char* nameA,
                      const char* nameB, First writeA, Second writeB) {
    const std::string fileA = std::string("bench_pdf_") + nameA + ".pdf";
    const std::string fileB = std::string("bench_pdf_") + nameB + ".pdf";
    bench_common::Razao r;
    for (auto _ : state)
        state.SetIterationTime(r.Par([&] { writeB(b, fileB); }, [&] { writeA(a, fileA); }));
    for (const auto& [name, time, file, model] :
         {std::tuple{nameA, r.MedianaMedido(), fileA, &a}, std::tuple{nameB, r.MedianaBase(), fileB, &b}}) {
        state.counters[std::string(name) + "_pages_per_s"] = model->PageCount() / time;
        state.counters[std::string(name) + "_kb_per_page"] =
            static_cast<double>(std::filesystem::file_size(file)) / 1024.0 / model->PageCount();
        std::remove(file.c_str());
    }
    state.counters[std::string("x_") + nameB] = r.Valor();
}

void BM_NewAgainstQt(benchmark::State& state) {
    const TPageModel& m = pages(static_cast<int>(state.range(0)));
    againstEachOther(
        state, m, m, "new", "qt", [](const TPageModel& p, const std::string& f) { RenderToPdf(p, f); },
        [](const TPageModel& p, const std::string& f) { RenderToPdfQt(p, f); });
}

// The same pages with one description in five in another script, against the pages all in Latin: "x_latin" is the
// cost of the fallback fonts and the text layer's extra codes.
void BM_OtherScriptsAgainstLatin(benchmark::State& state) {
    const TPageModel& mixed = pages(static_cast<int>(state.range(0)), true);
    const TPageModel& latin = pages(static_cast<int>(state.range(0)));
    const auto write = [](const TPageModel& p, const std::string& f) { RenderToPdf(p, f); };
    againstEachOther(state, mixed, latin, "mixed", "latin", write, write);
}

void perPage(benchmark::State& state, const TPageModel& m, const char* file) {
    state.counters["pages_per_s"] = benchmark::Counter(m.PageCount(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kb_per_page"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0 / m.PageCount();
    std::remove(file);
}

void BM_DirectWriter(benchmark::State& state) {
    const TPageModel& m = pages(static_cast<int>(state.range(0)));
    for (auto _ : state)
        RenderToPdf(m, "bench_pdf_new.pdf");
    perPage(state, m, "bench_pdf_new.pdf");
}

void BM_QtPdfWriter(benchmark::State& state) {
    const TPageModel& m = pages(static_cast<int>(state.range(0)));
    for (auto _ : state)
        RenderToPdfQt(m, "bench_pdf_qt.pdf");
    perPage(state, m, "bench_pdf_qt.pdf");
}

} // namespace

BENCHMARK(BM_NewAgainstQt)
    ->Unit(benchmark::kMillisecond)
    ->Arg(300)
    ->Iterations(bench_common::Pares(5))
    ->UseManualTime();
BENCHMARK(BM_OtherScriptsAgainstLatin)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Iterations(bench_common::Pares(5))
    ->UseManualTime();
BENCHMARK(BM_DirectWriter)->Unit(benchmark::kMillisecond)->Arg(30)->Arg(3000)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QtPdfWriter)->Unit(benchmark::kMillisecond)->Arg(30)->Arg(3000)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    EnsureGuiApplication();
    // Fonts, image coders and the PDF machinery loaded once before anything is timed.
    RenderToPdf(pages(2), "bench_pdf_warm.pdf");
    RenderToPdf(pages(2, true), "bench_pdf_warm.pdf");
    RenderToPdfQt(pages(2), "bench_pdf_warm.pdf");
    std::remove("bench_pdf_warm.pdf");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
