// Slips to PDF: a title filled into its layout, laid out and written as a PDF file, against drawing the same finished
// page with bare QPdfWriter calls (the cost of the PDF writer alone). Counter: slips per second;
// "GerarPdfOverBareQPdfWriter" gives the ratio to the bare writer ("x_bare", medians of alternating pairs);
// "FillAndLayout" and "RenderOnly" split the cost. "PayerNames/N": three slips with the payer and beneficiary named
// in Latin (0), Korean and Chinese (1), a mix of decomposed Latin, CJK, Arabic and Hebrew with digits (2), and a
// Korean payer beside a Latin beneficiary (3), counter "KB" the PDF's size; "NamesOverLatin/N" times N against the
// Latin names in alternating pairs ("x_latin").

#include "bench/billing/BoletoBench.h"
#include "bench/common/Ratio.h"
#include "billing/BoletoSaida.h"
#include "platform/report/Render.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace billing;

namespace {

// The slip of the other benches with a beneficiary's address, a fine, an instruction and the delivery receipt.
void Titulo(TTitulo& t) {
    bench_boleto::Titulo(t);
    t.Cedente.ContaBancaria.CIP = "865";
    t.Cedente.EnderecoCedente = "Rod. GO-060, km 12 - Zona Rural - Trindade/GO";
    t.GeraObsevacaoPadraoVariaveis = 1;
    t.ValorMoraJuros = Currency(0.41);
    t.Instrucoes().Add("Não receber após 30 dias do vencimento.");
    t.ImprimeComprovanteEntrega = aSim;
}

struct Preparo {
    Preparo() {
        bench_boleto::Preparar();
        std::filesystem::create_directories("bench_slips_tmp");
        setenv("TMPDIR", std::filesystem::absolute("bench_slips_tmp").c_str(), 1);
    }
};

void Preparar() {
    static Preparo p;
}

report::TPageModel PaginaPronta() {
    TTitulo t;
    Titulo(t);
    return CriarBoletoPreenchido(t)->Prepare();
}

QColor Cor(report::TColor c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The same page drawn item by item with plain QPainter calls on a QPdfWriter.
void DesenharDireto(const report::TPageModel& m, const QString& arquivo) {
    QPdfWriter w(arquivo);
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    const double k = 600 / 25.4;
    for (size_t i = 0; i < m.Pages.size(); ++i) {
        if (i) w.newPage();
        for (const auto& it : m.Pages[i].Items) {
            const QRectF r(it.Rect.Left * k, it.Rect.Top * k, it.Rect.Width * k, it.Rect.Height * k);
            switch (it.Kind) {
            case report::TItemKind::Text: {
                QFont f(QString::fromStdString(it.Font.Name));
                f.setPointSizeF(it.Font.Size);
                f.setBold(it.Font.Bold);
                p.setFont(f);
                p.setPen(Cor(it.Font.Color));
                p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(it.Text));
                break;
            }
            case report::TItemKind::Line:
                p.setPen(QPen(Cor(it.PenColor), std::max(it.PenWidth * k, 1.0)));
                p.drawLine(QPointF(it.Rect.Left * k, it.Rect.Top * k),
                           QPointF(it.Rect.Right() * k, it.Rect.Bottom() * k));
                break;
            case report::TItemKind::Rect:
                p.fillRect(r, Cor(it.FillColor));
                break;
            case report::TItemKind::Image:
                break;
            }
        }
    }
}

void BM_BareQPdfWriter(benchmark::State& state) {
    Preparar();
    const auto pagina = PaginaPronta();
    for (auto _ : state)
        DesenharDireto(pagina, QStringLiteral("bench_slips_tmp/bare.pdf"));
    state.counters["slips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderOnly(benchmark::State& state) {
    Preparar();
    const auto pagina = PaginaPronta();
    for (auto _ : state)
        report::RenderToPdf(pagina, "bench_slips_tmp/render.pdf");
    state.counters["slips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FillAndLayout(benchmark::State& state) {
    Preparar();
    TTitulo t;
    Titulo(t);
    for (auto _ : state) {
        auto pagina = CriarBoletoPreenchido(t)->Prepare();
        benchmark::DoNotOptimize(pagina);
    }
    state.counters["slips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FillLayoutPdf(benchmark::State& state) {
    Preparar();
    TTitulo t;
    Titulo(t);
    for (auto _ : state) {
        auto r = CriarBoletoPreenchido(t);
        SalvarRelatorioPdf(*r, "bench_slips_tmp/slip.pdf", "A");
    }
    state.counters["slips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GerarPDF(benchmark::State& state) {
    Preparar();
    TTitulo t;
    Titulo(t);
    rtl::TStringList instrucoes;
    for (auto _ : state)
        benchmark::DoNotOptimize(GerarPDF(t, "", "A", instrucoes));
    state.counters["slips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

const char* const kNomes[][2] = {
    {"Açougue São João Ltda", "Frigorífico Vale Verde Ltda"},
    {"각 한 정육점", "牛肉加工厂有限公司"},
    {"Conceic\xCC\xA7"
     "a\xCC\x83o Ace\xCC\x81m 牛肉",
     "محمد أحمد ١٢٣ שלום 2000"},
    {"각 한", "Frigorífico Vale Verde Ltda"},
};

// Three slips whose payer and beneficiary are named as in kNomes[n], written to `arquivo`.
auto SlipsNomeados(int n, const std::string& arquivo) {
    auto t = std::make_shared<TTitulo>();
    Titulo(*t);
    t->Sacado.Nome = kNomes[n][0];
    t->Cedente.Nome = kNomes[n][1];
    return [t, arquivo] {
        for (int i = 0; i < 3; ++i) {
            auto r = CriarBoletoPreenchido(*t);
            SalvarRelatorioPdf(*r, arquivo, "A");
        }
    };
}

void BM_PayerNames(benchmark::State& state) {
    Preparar();
    auto nomeados = SlipsNomeados(static_cast<int>(state.range(0)), "bench_slips_tmp/names.pdf");
    for (auto _ : state)
        nomeados();
    state.counters["KB"] = double(std::filesystem::file_size("bench_slips_tmp/names.pdf")) / 1024.0;
    state.counters["slips/s"] = benchmark::Counter(3.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The names of kNomes[n] against the Latin ones (0), in alternating pairs: "x_latin" and the two sizes.
void BM_NamesOverLatin(benchmark::State& state) {
    Preparar();
    const int n = static_cast<int>(state.range(0));
    bench_common::MedeRazao(state, "x_latin", SlipsNomeados(0, "bench_slips_tmp/latin.pdf"),
                            SlipsNomeados(n, "bench_slips_tmp/names.pdf"));
    state.counters["KB"] = double(std::filesystem::file_size("bench_slips_tmp/names.pdf")) / 1024.0;
    state.counters["KB_latin"] = double(std::filesystem::file_size("bench_slips_tmp/latin.pdf")) / 1024.0;
}

// Three slips through GerarPDF against the same finished page drawn three times with bare QPdfWriter calls, in
// alternating pairs: "x_bare".
void BM_GerarPdfOverBareQPdfWriter(benchmark::State& state) {
    Preparar();
    auto pagina = std::make_shared<report::TPageModel>(PaginaPronta());
    TTitulo t;
    Titulo(t);
    rtl::TStringList instrucoes;
    bench_common::MedeRazao(
        state, "x_bare",
        [pagina] {
            for (int i = 0; i < 3; ++i)
                DesenharDireto(*pagina, QStringLiteral("bench_slips_tmp/bare.pdf"));
        },
        [&] {
            for (int i = 0; i < 3; ++i)
                benchmark::DoNotOptimize(GerarPDF(t, "", "A", instrucoes));
        });
}

} // namespace

BENCHMARK(BM_PayerNames)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NamesOverLatin)
    ->DenseRange(1, 3)
    ->Iterations(bench_common::Pares(9))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GerarPdfOverBareQPdfWriter)
    ->Iterations(bench_common::Pares(9))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillAndLayout)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FillLayoutPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GerarPDF)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
