#include "platform/report/Render.h"

#include "platform/report/Cups.h"
#include "platform/report/FontFace.h"
#include "platform/report/PdfWriter.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace report {

namespace {

QColor qcolor(TColor c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The PDF engine deflates every page through two buffers of about 10 MB that it allocates and frees again. glibc
// raises its mmap threshold only to the size of the largest block freed so far, so buffers of exactly that size
// keep being mapped, faulted in and unmapped (or grown and trimmed off the heap) on every page: about a millisecond
// per page. Freeing one larger block first lets the allocator adapt as it would after any large buffer, and the
// page buffers are then reused from the heap.
void PrepareAllocatorForPdf() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        void* volatile block = std::malloc(24u << 20);
        std::free(block);
    });
#endif
}

TPrinterBackend& backend() {
    static TPrinterBackend b;
    return b;
}

} // namespace

namespace {

// Draws pages onto one painter. Texts are placed glyph by glyph with the advances the layout measured (FontFace.h)
// at any resolution, so a text that fits its box on paper fits it on the screen too; consecutive texts in the same
// font and colour go to the device as one glyph run. A text is clipped to its box only when it overflows the box.
class TPageRenderer {
public:
    TPageRenderer(QPainter& painter, double dpi) : p_(painter), dpi_(dpi), k_(dpi / MMPerInch) {}

    void Draw(const TPage& page);

private:
    QRectF R(const TRectMM& r) const { return QRectF(r.Left * k_, r.Top * k_, r.Width * k_, r.Height * k_); }
    const QRawFont& rawFont(const TFontFace& face, double points);
    void drawText(const TPageItem& it);
    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void flush();

    QPainter& p_;
    double dpi_, k_;
    struct TSized {
        const TFontFace* Face;
        double Points;
        QRawFont Raw;
    };
    std::deque<TSized> raws_;
    TSized* lastRaw_ = nullptr;
    std::vector<TGlyph> glyphs_;
    QPen pen_;
    QBrush brush_;
    bool penSet_ = false, brushSet_ = false;
    // pending glyphs of consecutive texts
    const QRawFont* batchFont_ = nullptr;
    QList<quint32> batchGlyphs_;
    QList<QPointF> batchPositions_;
};

const QRawFont& TPageRenderer::rawFont(const TFontFace& face, double points) {
    if (lastRaw_ && lastRaw_->Face == &face && lastRaw_->Points == points) return lastRaw_->Raw;
    for (TSized& r : raws_)
        if (r.Face == &face && r.Points == points) return (lastRaw_ = &r)->Raw;
    TSized& r = raws_.emplace_back(TSized{&face, points, face.RawFont()});
    r.Raw.setPixelSize(points * dpi_ / 72.0);
    return (lastRaw_ = &r)->Raw;
}

void TPageRenderer::setPen(const QPen& pen) {
    if (penSet_ && pen_ == pen) return;
    flush();
    pen_ = pen;
    penSet_ = true;
    p_.setPen(pen);
}

void TPageRenderer::setBrush(const QBrush& brush) {
    if (brushSet_ && brush_ == brush) return;
    flush();
    brush_ = brush;
    brushSet_ = true;
    p_.setBrush(brush);
}

void TPageRenderer::flush() {
    if (batchGlyphs_.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(*batchFont_);
    run.setGlyphIndexes(batchGlyphs_);
    run.setPositions(batchPositions_);
    p_.drawGlyphRun(QPointF(0, 0), run);
    batchGlyphs_.clear();
    batchPositions_.clear();
}

void TPageRenderer::drawText(const TPageItem& it) {
    const TFontFace& face = TFontFace::Of(it.Font);
    glyphs_.clear();
    face.Shape(it.Text, glyphs_);
    if (glyphs_.empty()) return;
    std::int64_t units = 0;
    for (const TGlyph& g : glyphs_)
        units += g.Advance;
    const double unit = it.Font.Size * dpi_ / 72.0 / face.UnitsPerEm(); // device units per font unit
    const double width = static_cast<double>(units) * unit;
    QRectF box = R(it.Rect);
    box.setHeight(std::max(box.height(), (face.Ascent() + face.Descent()) * unit)); // never cut a line shorter
    double x = box.left();
    if (it.Alignment == TAlignment::Right)
        x = box.right() - width;
    else if (it.Alignment == TAlignment::Center)
        x = box.left() + (box.width() - width) / 2;
    const double eps = 1e-6 * k_;
    const bool overflows = x < box.left() - eps || x + width > box.right() + eps;
    const double baseline = box.top() + face.Ascent() * unit;

    setPen(QPen(qcolor(it.Font.Color)));
    if (overflows) {
        flush();
        p_.save();
        p_.setClipRect(box, Qt::IntersectClip);
    }
    std::int64_t pen = 0;
    for (const TGlyph& g : glyphs_) {
        // glyphs of a fallback face go in a run of their own
        const QRawFont& raw = rawFont(*g.Face, it.Font.Size);
        if (batchFont_ != &raw) {
            flush();
            batchFont_ = &raw;
        }
        batchGlyphs_.append(g.Id);
        batchPositions_.append(QPointF(x + static_cast<double>(pen + g.OffsetX) * unit, baseline));
        pen += g.Advance;
    }
    const bool underline = it.Font.Underline;
    if (!overflows && !underline) return;
    flush();
    if (underline) {
        const double thick = face.UnderlineThickness() * unit;
        const double y = baseline + face.UnderlinePosition() * unit - thick / 2;
        p_.fillRect(QRectF(x, y, width, thick), qcolor(it.Font.Color));
    }
    if (overflows) p_.restore();
}

void TPageRenderer::Draw(const TPage& page) {
    EnsureGuiApplication();
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    penSet_ = brushSet_ = false;
    for (const TPageItem& it : page.Items) {
        switch (it.Kind) {
        case TItemKind::Text:
            if (!it.Text.empty()) drawText(it);
            break;
        case TItemKind::Line: {
            QPen pen(qcolor(it.PenColor));
            pen.setWidthF(std::max(it.PenWidth * k_, 1.0));
            pen.setCapStyle(Qt::FlatCap);
            setPen(pen);
            flush();
            p_.drawLine(QPointF(it.Rect.Left * k_, it.Rect.Top * k_),
                        QPointF(it.Rect.Right() * k_, it.Rect.Bottom() * k_));
            break;
        }
        case TItemKind::Rect: {
            if (it.PenWidth > 0) {
                QPen pen(qcolor(it.PenColor));
                pen.setWidthF(std::max(it.PenWidth * k_, 1.0));
                pen.setJoinStyle(Qt::MiterJoin);
                setPen(pen);
            } else {
                setPen(QPen(Qt::NoPen));
            }
            setBrush(it.Filled ? QBrush(qcolor(it.FillColor)) : QBrush(Qt::NoBrush));
            flush();
            p_.drawRect(R(it.Rect));
            break;
        }
        case TItemKind::Image: {
            if (!it.Picture || it.Picture->isNull()) break;
            flush();
            const QImage& img = *it.Picture;
            QRectF box = R(it.Rect);
            QRectF target = box;
            if (it.ImageMode == TImageMode::StretchKeep) {
                QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
                target =
                    QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
            } else if (it.ImageMode == TImageMode::Center || it.ImageMode == TImageMode::TopLeft) {
                QSizeF s(img.width() * dpi_ / 96.0, img.height() * dpi_ / 96.0);
                target = it.ImageMode == TImageMode::Center
                             ? QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(),
                                      s.height())
                             : QRectF(box.topLeft(), s);
            }
            p_.save();
            p_.setClipRect(box);
            p_.drawImage(target, img);
            p_.restore();
            break;
        }
        }
    }
    flush();
    p_.restore();
}

} // namespace

void DrawPage(QPainter& painter, const TPage& page, double dpi) {
    TPageRenderer(painter, dpi).Draw(page);
}

void RenderToPdfQt(const TPageModel& model, const std::string& fileName, const std::string& title) {
    EnsureGuiApplication();
    const QString file = QString::fromStdString(fileName);
    {
        // QPdfWriter reports an unwritable file only through an inactive painter; check first for a clear message.
        QFile probe(file);
        if (!probe.open(QIODevice::WriteOnly))
            throw rtl::Exception("Não foi possível gravar o arquivo " + fileName + ": " +
                                 probe.errorString().toStdString());
    }
    PrepareAllocatorForPdf();
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator(QStringLiteral("expedicao"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto pageSize = [](const TPage& p) {
        return QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    if (!model.Pages.empty()) writer.setPageSize(pageSize(model.Pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) throw rtl::Exception("Não foi possível gravar o arquivo " + fileName);
    TPageRenderer renderer(painter, writer.resolution());
    for (size_t i = 0; i < model.Pages.size(); ++i) {
        if (i > 0) {
            const TPage& prev = model.Pages[i - 1];
            if (model.Pages[i].Width != prev.Width || model.Pages[i].Height != prev.Height)
                writer.setPageSize(pageSize(model.Pages[i]));
            writer.newPage();
        }
        renderer.Draw(model.Pages[i]);
    }
    painter.end();
}

void RenderToPdf(const TPageModel& model, const std::string& fileName, const std::string& title) {
    TPdfWriter pdf(fileName, title);
    SendPages(model, pdf);
}

void RenderToPdf(const TPageModel& model, rtl::TSafeFile& file, const std::string& title) {
    TPdfWriter pdf(file, title);
    SendPages(model, pdf);
}

std::unique_ptr<IPageSink> OpenPdfFile(const std::string& fileName, const std::string& title) {
    return std::make_unique<TPdfWriter>(fileName, title, TPdfWriter::TThreading::OwnThread);
}

QImage RenderPageToImage(const TPage& page, double dpi) {
    EnsureGuiApplication();
    const double k = dpi / MMPerInch;
    QImage img(std::max(1, int(page.Width * k + 0.5)), std::max(1, int(page.Height * k + 0.5)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    DrawPage(p, page, dpi);
    p.end();
    return img;
}

void SetPrinterBackend(TPrinterBackend b) {
    backend() = std::move(b);
}

std::string AcceptedText(const TPrintResult& result, int language) {
    if (result.Queue.empty()) return {};
    const std::string job = std::to_string(result.JobId);
    if (language == 2) return "Impresión aceptada por la cola " + result.Queue + ": trabajo " + job + ".";
    if (language == 3) return "Print accepted by queue " + result.Queue + ": job " + job + ".";
    return "Impressão aceita pela fila " + result.Queue + ": trabalho " + job + ".";
}

bool PrintPages(const TPageModel& model, const TPrintJob& job, TPrintResult* result) {
    if (backend()) return backend()(model, job);
    return PrintPages(
        model.PageCount(), [&model](int n) -> const TPage& { return model.Pages[n - 1]; }, job, result);
}

namespace {

// Qt's own diagnostics while the dialog and the printer work are the print's business: what failed is told in the
// print's own words. The host's handler is back in place when the print ends, and gets the messages of its other
// threads meanwhile.
class TQtMessagesHeld {
public:
    TQtMessagesHeld() {
        if (depth_++ > 0) return;
        owner_ = std::this_thread::get_id();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~TQtMessagesHeld() {
        if (--depth_ > 0) return;
        qInstallMessageHandler(previous_.load());
        owner_ = std::thread::id();
    }
    TQtMessagesHeld(const TQtMessagesHeld&) = delete;
    TQtMessagesHeld& operator=(const TQtMessagesHeld&) = delete;

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (std::this_thread::get_id() == owner_.load() && type != QtFatalMsg) return;
        if (QtMessageHandler previous = previous_.load()) previous(type, context, text);
    }
    static inline int depth_ = 0; // the thread printing only
    static inline std::atomic<std::thread::id> owner_{};
    static inline std::atomic<QtMessageHandler> previous_{nullptr};
};

// A PDF file of its own in the temporary folder, gone with this object.
class TTemporaryPdf {
public:
    TTemporaryPdf() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/torva-impressao-XXXXXX.pdf";
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) throw rtl::Exception("Não foi possível criar o arquivo temporário da impressão: " +
                                         rtl::SystemErrorText(errno));
        ::close(fd);
        path_ = name;
    }
    ~TTemporaryPdf() { ::unlink(path_.c_str()); }
    TTemporaryPdf(const TTemporaryPdf&) = delete;
    TTemporaryPdf& operator=(const TTemporaryPdf&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The options Qt's own printing gives the printing system for what the dialog chose.
std::vector<std::pair<std::string, std::string>> JobOptions(QPrinter& printer) {
    std::vector<std::pair<std::string, std::string>> o;
    const QPageLayout layout = printer.pageLayout();
    o.emplace_back("media", layout.pageSize().key().toStdString());
    if (printer.copyCount() > 1) {
        o.emplace_back("copies", std::to_string(printer.copyCount()));
        if (printer.collateCopies()) o.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        o.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide:
        o.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        o.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    // the rest of the dialog's choices (page set, job options), kept by Qt's printing as name/value pairs
    constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    if (QPrintEngine* engine = printer.printEngine()) {
        const QStringList pairs = engine->property(kCupsOptions).toStringList();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            o.emplace_back(pairs[i].toStdString(), pairs[i + 1].toStdString());
    }
    return o;
}

} // namespace

bool PrintPages(int pageCount, const TPageSource& page, const TPrintJob& job, TPrintResult* result) {
    if (backend()) {
        if (job.OnPrinting) job.OnPrinting();
        TPageModel model;
        for (int n = 1; n <= pageCount; ++n)
            model.Pages.push_back(page(n));
        return backend()(model, job);
    }
    EnsureGuiApplication();
    TQtMessagesHeld quiet;
    const bool byDefault = job.PrinterName.empty() || rtl::SameText(job.PrinterName, "Default");
    std::string queue = byDefault ? std::string() : job.PrinterName;
    std::string outputFile = job.OutputFileName;
    std::vector<std::pair<std::string, std::string>> options;
    int from = 1, to = pageCount;
    if (job.FromPage > 0) {
        from = job.FromPage;
        to = job.ToPage > 0 ? std::min(to, job.ToPage) : to;
    }
    if (job.ShowPrintDialog) {
        QPrinter printer(QPrinter::HighResolution);
        if (!byDefault) printer.setPrinterName(QString::fromStdString(job.PrinterName));
        printer.setDocName(QString::fromStdString(job.DocumentName));
        printer.setFullPage(true);
        if (!outputFile.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(outputFile));
        }
        if (pageCount > 0) {
            const TPage& first = page(1);
            printer.setPageSize(
                QPageSize(QSizeF(first.Width, first.Height), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
        }
        QPrintDialog dialog(&printer);
        dialog.setProperty("torvaLibraryDialog", true); // the library's: closed when the library closes
        QAbstractPrintDialog::PrintDialogOptions dialogOptions = QAbstractPrintDialog::PrintPageRange;
        if (job.AllowPrintToFile) dialogOptions |= QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(dialogOptions);
        dialog.setMinMax(1, std::max(1, pageCount));
        if (dialog.exec() != QDialog::Accepted) return false;
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            from = printer.fromPage();
            to = std::min(pageCount, printer.toPage());
        }
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            outputFile = printer.outputFileName().toStdString();
        } else {
            outputFile.clear();
            queue = printer.printerName().toStdString();
            options = JobOptions(printer);
        }
    } else if (pageCount > 0 && outputFile.empty()) {
        const TPage& first = page(1);
        const QPageSize size(QSizeF(first.Width, first.Height), QPageSize::Millimeter, QString(),
                             QPageSize::FuzzyMatch);
        options.emplace_back("media", size.key().toStdString());
    }
    if (job.OnPrinting) job.OnPrinting();
    if (!outputFile.empty()) {
        // Printed into a file: the PDF writer, so the file is written whole or not at all.
        TPdfWriter pdf(outputFile, job.DocumentName);
        for (int i = from; i <= to; ++i)
            pdf.AddPage(page(i));
        pdf.Finish(pageCount);
        if (result) *result = TPrintResult{{}, 0, outputFile};
        return true;
    }
    // To a printer: the pages as PDF, handed to the printing system as one job that it must accept.
    TTemporaryPdf pdfFile;
    {
        TPdfWriter pdf(pdfFile.Path(), job.DocumentName);
        for (int i = from; i <= to; ++i)
            pdf.AddPage(page(i));
        pdf.Finish(pageCount);
    }
    const TPrintResult sent = SendToPrinter(queue, job.DocumentName, pdfFile.Path(), options, job.Language);
    if (result) *result = sent;
    return true;
}

} // namespace report
