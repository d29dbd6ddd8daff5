#include "platform/report/Render.h"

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
#include <QPrinter>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace report {

namespace {

QColor qcolor(TColor c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

Qt::Alignment qalign(TAlignment a) {
    switch (a) {
    case TAlignment::Center:
        return Qt::AlignHCenter;
    case TAlignment::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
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

// Draws pages onto one painter. Texts are laid out once per font and string and kept as glyph runs; a run of
// texts in the same font and colour goes to the device as one glyph run. A text is clipped to its box only when
// it overflows the box, as QPainter::drawText does with a layout rectangle.
class TPageRenderer {
public:
    TPageRenderer(QPainter& painter, double dpi) : p_(painter), dpi_(dpi), k_(dpi / MMPerInch) {
        // Point sizes resolve against the device's logical resolution; scale them to the resolution we draw at.
        const double deviceDpi = painter.device() ? painter.device()->logicalDpiY() : dpi;
        fontScale_ = deviceDpi > 0 ? dpi / deviceDpi : 1.0;
    }

    void Draw(const TPage& page);

private:
    struct TShape {
        QList<QGlyphRun> Runs; // glyph positions relative to the top left corner of the line
        qreal Width = 0;       // natural width (clipping test)
        qreal Advance = 0;     // horizontal advance (alignment)
        qreal Height = 0;      // ascent + descent
        bool Batchable = false;
    };
    struct TFontEntry {
        TFontSpec Spec;
        QFont Font;
        QColor Color;
        double LineHeight = 0; // mm
        std::unordered_map<std::string, TShape> Shapes;
    };

    QRectF R(const TRectMM& r) const { return QRectF(r.Left * k_, r.Top * k_, r.Width * k_, r.Height * k_); }
    TFontEntry& entry(const TFontSpec& f);
    const TShape* shape(TFontEntry& e, const std::string& text);
    void drawText(const TPageItem& it);
    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void flush();

    QPainter& p_;
    double dpi_, k_, fontScale_ = 1;
    std::deque<TFontEntry> fonts_;
    TFontEntry* last_ = nullptr;
    const TFontEntry* painterFont_ = nullptr;
    QPen pen_;
    QBrush brush_;
    bool penSet_ = false, brushSet_ = false;
    // pending glyphs of consecutive texts
    QRawFont batchFont_;
    QList<quint32> batchGlyphs_;
    QList<QPointF> batchPositions_;
};

// Texts that take Qt's full text path: line breaks and tabs (turned into spaces there), right-to-left scripts and
// length variants.
bool needsFullLayout(const QString& s) {
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u == '\r' || u == '\n' || u == '\t' || u == 0x9C) return true;
        if (u >= 0x0590 && !(u >= 0x2000 && u <= 0x20CF)) return true;
    }
    return false;
}

TPageRenderer::TFontEntry& TPageRenderer::entry(const TFontSpec& f) {
    if (last_ && last_->Spec == f) return *last_;
    for (TFontEntry& e : fonts_)
        if (e.Spec == f) return *(last_ = &e);
    TFontEntry& e = fonts_.emplace_back();
    e.Spec = f;
    e.Font = QFont(QString::fromStdString(f.Name));
    e.Font.setPointSizeF(f.Size * fontScale_);
    e.Font.setBold(f.Bold);
    e.Font.setItalic(f.Italic);
    e.Font.setUnderline(f.Underline);
    e.Font.setHintingPreference(QFont::PreferNoHinting);
    e.Color = qcolor(f.Color);
    e.LineHeight = LineHeightMM(f);
    return *(last_ = &e);
}

const TPageRenderer::TShape* TPageRenderer::shape(TFontEntry& e, const std::string& text) {
    auto found = e.Shapes.find(text);
    if (found != e.Shapes.end()) return &found->second;
    if (e.Shapes.size() >= 50000) e.Shapes.clear(); // numbers of a long report rarely repeat after that many
    TShape& s = e.Shapes[text];
    const QString str = QString::fromStdString(text);
    if (needsFullLayout(str)) return &s; // no runs: drawn by QPainter::drawText
    QTextLayout layout(str, e.Font, p_.device());
    QTextOption option(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid() || layout.lineCount() != 1) return &s;
    s.Width = line.naturalTextWidth();
    s.Advance = line.horizontalAdvance();
    s.Height = line.ascent() + line.descent();
    s.Runs = layout.glyphRuns();
    s.Batchable = s.Runs.size() == 1 && !s.Runs[0].underline() && !s.Runs[0].strikeOut() && !s.Runs[0].overline();
    if (s.Runs.isEmpty()) s.Runs.append(QGlyphRun()); // nothing to draw, but not a fallback either
    return &s;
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
    run.setRawFont(batchFont_);
    run.setGlyphIndexes(batchGlyphs_);
    run.setPositions(batchPositions_);
    p_.drawGlyphRun(QPointF(0, 0), run);
    batchGlyphs_.clear();
    batchPositions_.clear();
}

void TPageRenderer::drawText(const TPageItem& it) {
    TFontEntry& e = entry(it.Font);
    setPen(QPen(e.Color));
    // Clip to the box, but never cut a line shorter than the font.
    TRectMM boxMM = it.Rect;
    boxMM.Height = std::max(boxMM.Height, e.LineHeight);
    const QRectF box = R(boxMM);
    const TShape* s = shape(e, it.Text);
    if (s->Runs.isEmpty()) { // the general path
        flush();
        if (painterFont_ != &e) {
            p_.setFont(e.Font);
            painterFont_ = &e;
        }
        p_.drawText(box, int(qalign(it.Alignment) | Qt::AlignTop | Qt::TextSingleLine),
                    QString::fromStdString(it.Text));
        return;
    }
    auto offset = [&](qreal width) {
        switch (it.Alignment) {
        case TAlignment::Right:
            return box.width() - width;
        case TAlignment::Center:
            return (box.width() - width) / 2;
        default:
            return qreal(0);
        }
    };
    const QPointF origin(box.x() + offset(s->Advance), box.y());
    const bool overflows = !box.contains(QRectF(box.x() + offset(s->Width), box.y(), s->Width, s->Height));
    if (!overflows && s->Batchable) {
        const QGlyphRun& run = s->Runs.front();
        if (!batchGlyphs_.isEmpty() && !(batchFont_ == run.rawFont())) flush();
        if (batchGlyphs_.isEmpty()) batchFont_ = run.rawFont();
        batchGlyphs_.append(run.glyphIndexes());
        for (const QPointF& pos : run.positions())
            batchPositions_.append(origin + pos);
        return;
    }
    flush();
    if (overflows) {
        p_.save();
        p_.setClipRect(box, Qt::IntersectClip);
    }
    for (const QGlyphRun& run : s->Runs)
        if (!run.glyphIndexes().isEmpty()) p_.drawGlyphRun(origin, run);
    if (overflows) p_.restore();
}

void TPageRenderer::Draw(const TPage& page) {
    EnsureGuiApplication();
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    penSet_ = brushSet_ = false;
    painterFont_ = nullptr;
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

void RenderToPdf(const TPageModel& model, const std::string& fileName, const std::string& title) {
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

namespace {
// Collects the pages and writes them at Finish.
class TCollectingPdfSink : public TPageModelSink {
public:
    TCollectingPdfSink(std::string fileName, std::string title) : file_(std::move(fileName)), title_(std::move(title)) {}
    void Finish(int pageCount) override {
        TPageModelSink::Finish(pageCount);
        RenderToPdf(Model, file_, title_);
    }

private:
    std::string file_, title_;
};
} // namespace

std::unique_ptr<IPageSink> OpenPdfFile(const std::string& fileName, const std::string& title) {
    return std::make_unique<TCollectingPdfSink>(fileName, title);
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

bool PrintPages(const TPageModel& model, const TPrintJob& job) {
    if (backend()) return backend()(model, job);
    return PrintPages(model.PageCount(), [&model](int n) -> const TPage& { return model.Pages[n - 1]; }, job);
}

bool PrintPages(int pageCount, const TPageSource& page, const TPrintJob& job) {
    if (backend()) {
        TPageModel model;
        for (int n = 1; n <= pageCount; ++n)
            model.Pages.push_back(page(n));
        return backend()(model, job);
    }
    EnsureGuiApplication();
    QPrinter printer(QPrinter::HighResolution);
    if (!job.PrinterName.empty() && !rtl::SameText(job.PrinterName, "Default"))
        printer.setPrinterName(QString::fromStdString(job.PrinterName));
    printer.setDocName(QString::fromStdString(job.DocumentName));
    printer.setFullPage(true);
    if (!job.OutputFileName.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(job.OutputFileName));
    }
    if (pageCount > 0) {
        const TPage& first = page(1);
        printer.setPageSize(
            QPageSize(QSizeF(first.Width, first.Height), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    }
    if (job.ShowPrintDialog) {
        QPrintDialog dialog(&printer);
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
        if (job.AllowPrintToFile) options |= QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(options);
        dialog.setMinMax(1, std::max(1, pageCount));
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    int from = 1, to = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = std::min(to, printer.toPage());
    } else if (job.FromPage > 0) {
        from = job.FromPage;
        to = job.ToPage > 0 ? std::min(to, job.ToPage) : to;
    }
    PrepareAllocatorForPdf();
    QPainter painter;
    if (!painter.begin(&printer)) throw rtl::Exception("Não foi possível iniciar a impressão.");
    TPageRenderer renderer(painter, printer.resolution());
    for (int i = from; i <= to; ++i) {
        if (i > from) printer.newPage();
        renderer.Draw(page(i));
    }
    painter.end();
    return true;
}

} // namespace report
