#include "billing/BoletoSaida.h"

#include "billing/BoletoPreencher.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "platform/rtl/Display.h"
#include "platform/rtl/SafeFile.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <cmath>
#include <unistd.h>

namespace billing {

namespace {

std::function<std::vector<std::string>()>& listaImpressoras() {
    static std::function<std::vector<std::string>()> f;
    return f;
}

std::function<void(QDialog&)>& previewHook() {
    static std::function<void(QDialog&)> f;
    return f;
}

void Preview(TSlipReport& r, int idioma = 1) {
    report::EnsureGuiApplication();
    report::TPageModel paginas = r.Prepare();
    QDialog janela;
    janela.setWindowTitle(QString::fromStdString(report::DocumentTitle(r.ReportTitle)));
    janela.resize(900, 1000);
    auto* layout = new QVBoxLayout(&janela);
    auto* barra = new QHBoxLayout;
    auto* viewer = new report::TViewer(&janela);
    viewer->SetZoomSetting(report::TZoomSetting::WholePage);
    auto botao = [&](const char* texto, auto acao) {
        auto* b = new QPushButton(QString::fromUtf8(texto), &janela);
        QObject::connect(b, &QPushButton::clicked, &janela, acao);
        barra->addWidget(b);
    };
    botao("Primeira", [viewer] { viewer->FirstPage(); });
    botao("Anterior", [viewer] { viewer->PriorPage(); });
    botao("Próxima", [viewer] { viewer->NextPage(); });
    botao("Última", [viewer] { viewer->LastPage(); });
    botao("Imprimir", [&r, &paginas, &janela, idioma] {
        report::TPrintJob job;
        job.DocumentName = report::DocumentTitle(r.ReportTitle);
        job.PrinterName = r.PrinterName;
        job.Language = idioma;
        try {
            report::PrintPages(paginas, job);
        } catch (const std::exception& e) {
            // nothing was printed: the window says why and stays open
            QMessageBox::warning(&janela, janela.windowTitle(), QString::fromStdString(e.what()));
        }
    });
    botao("Fechar", [&janela] { janela.reject(); });
    barra->addStretch();
    layout->addLayout(barra);
    layout->addWidget(viewer, 1);
    viewer->ReceivePages(paginas);
    if (previewHook()) previewHook()(janela);
    janela.exec();
}

// Throws report::EPrintRefused, in `idioma`, when the printing system does not take the slip.
report::TPrintResult Print(TSlipReport& r, int idioma = 1) {
    report::TPageModel paginas = r.Prepare();
    report::TPrintJob job;
    job.DocumentName = report::DocumentTitle(r.ReportTitle);
    job.PrinterName = r.PrinterName;
    job.ShowPrintDialog = false;
    job.Language = idioma;
    report::TPrintResult feito;
    if (!report::PrintPages(paginas, job, &feito))
        throw rtl::Exception("Não foi possível imprimir o boleto na impressora " + r.PrinterName);
    return feito;
}

// The PDF's file name takes the title's own texts; characters that a file name cannot hold (and a path separator
// above all, which would leave the temporary folder) are refused.
void ValidarNomeArquivo(const std::string& nome) {
    for (unsigned char c : nome)
        if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            throw rtl::Exception("Nome de arquivo inválido para o boleto: " + nome);
}

// A slip's PDF, kept for the caller only when every step of the call has succeeded: until then it is a pending file
// (Ctrl+C with the host's handler takes it away) and a failure removes it.
class TBoletoGravado {
public:
    explicit TBoletoGravado(rtl::TSafeFile& arquivo) : FArquivo(arquivo) {}
    ~TBoletoGravado() {
        if (!FManter && FArquivo.Committed()) ::unlink(FArquivo.Target().c_str());
    }
    TBoletoGravado(const TBoletoGravado&) = delete;
    TBoletoGravado& operator=(const TBoletoGravado&) = delete;
    void Gravado() { FPendente.emplace(FArquivo.Target()); }
    const std::string& Manter() {
        FManter = true;
        FPendente.reset();
        return FArquivo.Target();
    }

private:
    rtl::TSafeFile& FArquivo;
    bool FManter = false;
    std::optional<rtl::TPendingFile> FPendente;
};

std::unique_ptr<QImage> Monocromatica(const QImage& img) {
    return std::make_unique<QImage>(
        img.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither | Qt::AvoidDither));
}

} // namespace

std::string LayoutDoTitulo(const TTitulo& titulo) {
    const std::string& banco = titulo.Cedente.ContaBancaria.Banco.Codigo();
    if (banco == "399" && titulo.CobrancaRegistrada == 0) return "TBoletoSemRegistro";
    if (banco == "104") return "TBoleto104";
    if (banco == "021") return "TBoleto021";
    return "TBoleto";
}

std::unique_ptr<TSlipReport> CriarBoletoPreenchido(TTitulo& titulo) {
    const std::string layout = LayoutDoTitulo(titulo);
    if (layout == "TBoletoSemRegistro") {
        auto r = std::make_unique<TBoletoSemRegistro>();
        PreencherBoletoSemRegistro(titulo, *r);
        return r;
    }
    if (layout == "TBoleto104") {
        auto r = std::make_unique<TBoleto104>();
        PreencherBoleto104(titulo, *r);
        return r;
    }
    if (layout == "TBoleto021") {
        auto r = std::make_unique<TBoleto021>();
        PreencherBoleto021(titulo, *r);
        return r;
    }
    auto r = std::make_unique<TBoleto>();
    PreencherBoleto(titulo, *r);
    return r;
}

void Visualizar(TTitulo& titulo) {
    auto r = CriarBoletoPreenchido(titulo);
    Preview(*r);
}

void Imprimir(TTitulo& titulo) {
    auto r = CriarBoletoPreenchido(titulo);
    Print(*r);
}

void SetListaImpressoras(std::function<std::vector<std::string>()> lista) {
    listaImpressoras() = std::move(lista);
}

std::vector<std::string> ListaImpressoras() {
    if (listaImpressoras()) return listaImpressoras()();
    std::vector<std::string> nomes;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        nomes.push_back(n.toStdString());
    return nomes;
}

void SetBoletoPreviewHook(std::function<void(QDialog&)> hook) {
    previewHook() = std::move(hook);
}

void SelecionarImpressoraPdf(TSlipReport& report) {
    const auto nomes = ListaImpressoras();
    for (size_t i = 0; i < nomes.size(); ++i) {
        if (rtl::AnsiUpperCase(nomes[i]).find("PDF") == std::string::npos) continue;
        if (static_cast<int>(i) != report.PrinterIndex) {
            report.PrinterIndex = static_cast<int>(i);
            report.PrinterName = nomes[i];
        }
        return;
    }
}

namespace {

// The slip's pages for a PDF, all of them A4. The PDF printer is chosen for this rendering only: printing the same
// slip afterwards goes to the printer the report had.
report::TPageModel PaginasPdf(TSlipReport& report, const std::string& OrigemGeracao) {
    struct Restaurar {
        TSlipReport& r;
        int indice;
        std::string nome;
        ~Restaurar() {
            r.PrinterIndex = indice;
            r.PrinterName = nome;
        }
    } restaurar{report, report.PrinterIndex, report.PrinterName};
    if (OrigemGeracao != "A") SelecionarImpressoraPdf(report);
    report::TPageModel paginas = report.Prepare();
    for (auto& p : paginas.Pages) {
        p.Width = 210;
        p.Height = 297;
    }
    return paginas;
}

} // namespace

void SalvarRelatorioPdf(TSlipReport& report, const std::string& arquivo, const std::string& OrigemGeracao) {
    report::RenderToPdf(PaginasPdf(report, OrigemGeracao), arquivo, report.ReportTitle);
}

std::string GerarPDF(TTitulo& titulo, const std::string& Operacao, const std::string& OrigemGeracao,
                     rtl::TStringList& MensagemInstrucao) {
    const std::string pasta = rtl::TemporaryFolder();
    const auto& fs = rtl::FormatSettings();
    std::string digitos;
    for (char c : rtl::FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, rtl::Now()))
        if (c >= '0' && c <= '9') digitos += c;
    const std::string nome = "Tit" + titulo.NossoNumero + titulo.NumeroDocumento + digitos + ".pdf";

    auto r = CriarBoletoPreenchido(titulo);
    const TSlipMemo& memo = r->Memo("txtInstrucoes");
    MensagemInstrucao.Clear();
    for (int i = 0; i < memo.Lines.Count(); ++i)
        MensagemInstrucao.Add(memo.Lines[i]);

    ValidarNomeArquivo(nome);
    // The slip is written whole and only then takes its name: the first of "Tit….pdf", "Tit…_2.pdf", … that no
    // other file holds (two titles whose nosso número and document number read alike, in the same second). No
    // empty file stands for the name while the slip is made.
    rtl::TSafeFile arquivo(pasta + nome, rtl::TSafeFile::TMode::NewName);
    TBoletoGravado gravado(arquivo);
    report::RenderToPdf(PaginasPdf(*r, OrigemGeracao), arquivo, r->ReportTitle);
    gravado.Gravado();
    if (!Operacao.empty()) {
        if (Operacao[0] == 'I')
            Print(*r);
        else if (Operacao[0] == 'V')
            Preview(*r);
    }
    // the path goes to the caller only when every step has succeeded
    return gravado.Manter();
}

namespace {

// Where the command's slip went, in its language: the queue and the job the printing system accepted, or the file.
std::string Impresso(const report::TPrintResult& feito, int idioma) {
    const char* rotulo = idioma == 2 ? "Boleto impreso   : " : idioma == 3 ? "Slip printed     : " : "Boleto impresso  : ";
    if (!feito.File.empty())
        return rotulo + std::string(idioma == 2 ? "archivo " : idioma == 3 ? "file " : "arquivo ") + feito.File;
    if (feito.Queue.empty()) return rotulo; // a test's printer
    return rotulo + std::string(idioma == 2 ? "cola " : idioma == 3 ? "queue " : "fila ") + feito.Queue +
           (idioma == 2 ? ", trabajo " : idioma == 3 ? ", job " : ", trabalho ") + std::to_string(feito.JobId);
}

// Qt's own texts (the print dialog) in the command's language while the slip is shown or printed.
class TTextosDoQt {
public:
    explicit TTextosDoQt(int idioma) {
        if (idioma != 1 && idioma != 2) return; // Qt speaks English by itself
        auto t = std::make_unique<QTranslator>();
        if (!t->load(idioma == 1 ? "qtbase_pt_BR" : "qtbase_es", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return; // without the translations package Qt's texts stay in English
        QCoreApplication::installTranslator(t.get());
        FTradutor = std::move(t);
    }
    ~TTextosDoQt() {
        if (FTradutor && QCoreApplication::instance()) QCoreApplication::removeTranslator(FTradutor.get());
    }
    TTextosDoQt(const TTextosDoQt&) = delete;
    TTextosDoQt& operator=(const TTextosDoQt&) = delete;

private:
    std::unique_ptr<QTranslator> FTradutor;
};

} // namespace

void SaidaDoComando(TTitulo& titulo, const TPedidoSlip& pedido, std::ostream& out) {
    // a window needs a display that answers: without one the library's application would be offscreen and the
    // window would wait for a person nobody can show it to
    if (pedido.Visualizar || pedido.Dialogo) {
        if (!rtl::DisplayReachable())
            throw rtl::Exception(std::string(pedido.Visualizar ? "--visualizar" : "--imprimir-dialogo") +
                                 " precisa de uma tela (DISPLAY); sem ela, use --pdf ou --imprimir");
    }
    report::EnsureGuiApplication();
    TTextosDoQt textosDoQt(pedido.Idioma);
    auto r = CriarBoletoPreenchido(titulo);
    const std::string layout = LayoutDoTitulo(titulo);
    if (!pedido.Pdf.empty()) {
        SalvarRelatorioPdf(*r, pedido.Pdf, "A");
        out << "Boleto em PDF    : " << pedido.Pdf << " (" << layout << ")\n";
    }
    if (pedido.Visualizar) Preview(*r, pedido.Idioma);
    if (pedido.Imprimir) out << Impresso(Print(*r, pedido.Idioma), pedido.Idioma) << "\n";
    if (pedido.Dialogo) {
        report::TPageModel paginas = r->Prepare();
        report::TPrintJob job;
        job.DocumentName = r->ReportTitle;
        job.ShowPrintDialog = true;
        job.Language = pedido.Idioma;
        report::TPrintResult feito;
        if (report::PrintPages(paginas, job, &feito))
            out << Impresso(feito, pedido.Idioma) << "\n";
        else
            out << (pedido.Idioma == 2   ? "Impresión cancelada\n"
                    : pedido.Idioma == 3 ? "Printing cancelled\n"
                                         : "Impressão cancelada\n");
    }
    out.flush();
}

namespace {

struct PaginaBoleto {
    QImage Imagem;              // 96 dpi
    double TopoCompensacao = 0; // pixels from the top of the picture
    std::shared_ptr<const TMonoBitmap> Barras;
    QRectF RetanguloBarras; // where the bars lie on the picture, in pixels
};

// Paints a one-bit picture of bars into a rectangle of the picture, each pixel column taking the nearest column of
// the bars: a picture at screen resolution keeps sharp bars, where smoothing would blur the narrow ones away.
void PintarBarras(QImage& img, const TMonoBitmap& barras, const QRectF& destino) {
    if (barras.Width() == 0 || destino.width() <= 0) return;
    const int x0 = std::max(0, static_cast<int>(std::lround(destino.left())));
    const int x1 = std::min(img.width(), static_cast<int>(std::lround(destino.right())));
    const int y0 = std::max(0, static_cast<int>(std::lround(destino.top())));
    const int y1 = std::min(img.height(), static_cast<int>(std::lround(destino.bottom())));
    QPainter p(&img);
    for (int x = x0; x < x1; ++x) {
        int coluna = static_cast<int>((x + 0.5 - destino.left()) * barras.Width() / destino.width());
        coluna = std::clamp(coluna, 0, barras.Width() - 1);
        p.fillRect(x, y0, 1, y1 - y0, barras.Pixel(coluna, 0) ? Qt::black : Qt::white);
    }
}

// Page of the general layout that holds the compensation form, or page 1.
PaginaBoleto Desenhar(TTitulo& titulo, bool paginaDaCompensacao) {
    TBoleto boleto;
    PreencherBoleto(titulo, boleto);
    report::TPageModel paginas = boleto.Prepare();
    int pagina = 1;
    PaginaBoleto out;
    bool naPagina = false;
    for (const auto& p : boleto.Placements())
        if (p.Band == "bandDetalhe") {
            if (paginaDaCompensacao) pagina = p.Page;
            naPagina = p.Page == pagina;
            if (naPagina) out.TopoCompensacao = p.Top / kMMPorPixel;
        }
    out.Imagem = report::RenderPageToImage(paginas.Pages[pagina - 1], 96);
    const TSlipImage& img = boleto.Image("imgCodigoBarras3");
    out.Barras = img.Picture.Bitmap;
    if (naPagina && out.Barras) {
        out.RetanguloBarras =
            QRectF(boleto.LeftMargin / kMMPorPixel + img.Left, out.TopoCompensacao + img.Top, img.Width, img.Height);
        PintarBarras(out.Imagem, *out.Barras, out.RetanguloBarras);
    }
    return out;
}

} // namespace

std::unique_ptr<QImage> ImagemBoleto(TTitulo& titulo) {
    return Monocromatica(Desenhar(titulo, false).Imagem);
}

std::unique_ptr<QImage> ImagemFichaCompensacao(TTitulo& titulo) {
    // The strip is as tall as the page less 719 pixels, copied from 35 to 762 across. It starts 5 pixels above the
    // compensation form wherever that form lies (below the payer's part, or on the second page when the slip takes
    // two), not at a fixed height that only fits one arrangement of the parts.
    PaginaBoleto pagina = Desenhar(titulo, true);
    const QImage& src = pagina.Imagem;
    const int H = src.height(), W = src.width();
    const int altura = H - 719;
    int topo = static_cast<int>(pagina.TopoCompensacao + 0.5) - 5;
    topo = std::clamp(topo, 0, std::max(0, H - (altura - 1)));
    const QRectF origem(35, topo, 762 - 35, std::min(altura - 1, H - topo));
    QImage alvo(W, altura, QImage::Format_RGB32);
    alvo.fill(Qt::white);
    {
        QPainter p(&alvo);
        p.drawImage(QRectF(0, 0, W, altura), src, origem);
    }
    if (pagina.Barras && !pagina.RetanguloBarras.isEmpty()) {
        const double sx = W / origem.width(), sy = altura / origem.height();
        const QRectF& b = pagina.RetanguloBarras;
        PintarBarras(
            alvo, *pagina.Barras,
            QRectF((b.left() - origem.left()) * sx, (b.top() - origem.top()) * sy, b.width() * sx, b.height() * sy));
    }
    return Monocromatica(alvo);
}

} // namespace billing
