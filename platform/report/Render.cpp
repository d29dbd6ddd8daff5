#include "platform/report/Render.h"

#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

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

TPrinterBackend& backend() {
    static TPrinterBackend b;
    return b;
}

} // namespace

void DrawPage(QPainter& painter, const TPage& page, double dpi) {
    EnsureGuiApplication();
    const double k = dpi / MMPerInch;
    // Point sizes resolve against the device's logical resolution; scale them to the resolution we draw at.
    const double deviceDpi = painter.device() ? painter.device()->logicalDpiY() : dpi;
    const double fontScale = deviceDpi > 0 ? dpi / deviceDpi : 1.0;
    auto R = [k](const TRectMM& r) { return QRectF(r.Left * k, r.Top * k, r.Width * k, r.Height * k); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    TFontSpec lastFont;
    double lastLineHeight = 0;
    bool haveFont = false, penIsText = false;
    for (const TPageItem& it : page.Items) {
        if (it.Kind != TItemKind::Text) penIsText = false;
        switch (it.Kind) {
        case TItemKind::Text: {
            if (it.Text.empty()) break;
            // Consecutive texts mostly share a font: set it (and measure it) only when it changes.
            if (!haveFont || !(it.Font == lastFont)) {
                QFont f(QString::fromStdString(it.Font.Name));
                f.setPointSizeF(it.Font.Size * fontScale);
                f.setBold(it.Font.Bold);
                f.setItalic(it.Font.Italic);
                f.setUnderline(it.Font.Underline);
                f.setHintingPreference(QFont::PreferNoHinting);
                painter.setFont(f);
                painter.setPen(qcolor(it.Font.Color));
                lastFont = it.Font;
                lastLineHeight = LineHeightMM(it.Font);
                haveFont = true;
                penIsText = true;
            } else if (!penIsText) {
                painter.setPen(qcolor(it.Font.Color));
                penIsText = true;
            }
            // Clip to the box, but never cut a line shorter than the font.
            TRectMM box = it.Rect;
            box.Height = std::max(box.Height, lastLineHeight);
            painter.drawText(R(box), int(qalign(it.Alignment) | Qt::AlignTop | Qt::TextSingleLine),
                             QString::fromStdString(it.Text));
            break;
        }
        case TItemKind::Line: {
            QPen pen(qcolor(it.PenColor));
            pen.setWidthF(std::max(it.PenWidth * k, 1.0));
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(it.Rect.Left * k, it.Rect.Top * k),
                             QPointF(it.Rect.Right() * k, it.Rect.Bottom() * k));
            break;
        }
        case TItemKind::Rect: {
            if (it.PenWidth > 0) {
                QPen pen(qcolor(it.PenColor));
                pen.setWidthF(std::max(it.PenWidth * k, 1.0));
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(it.Filled ? QBrush(qcolor(it.FillColor)) : QBrush(Qt::NoBrush));
            painter.drawRect(R(it.Rect));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case TItemKind::Image: {
            if (!it.Picture || it.Picture->isNull()) break;
            const QImage& img = *it.Picture;
            QRectF box = R(it.Rect);
            QRectF target = box;
            if (it.ImageMode == TImageMode::StretchKeep) {
                QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
                target =
                    QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
            } else if (it.ImageMode == TImageMode::Center || it.ImageMode == TImageMode::TopLeft) {
                QSizeF s(img.width() * dpi / 96.0, img.height() * dpi / 96.0);
                target = it.ImageMode == TImageMode::Center
                             ? QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(),
                                      s.height())
                             : QRectF(box.topLeft(), s);
            }
            painter.save();
            painter.setClipRect(box);
            painter.drawImage(target, img);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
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
    for (size_t i = 0; i < model.Pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(pageSize(model.Pages[i]));
            writer.newPage();
        }
        DrawPage(painter, model.Pages[i], writer.resolution());
    }
    painter.end();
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
    if (!model.Pages.empty())
        printer.setPageSize(QPageSize(QSizeF(model.Pages[0].Width, model.Pages[0].Height), QPageSize::Millimeter,
                                      QString(), QPageSize::FuzzyMatch));
    if (job.ShowPrintDialog) {
        QPrintDialog dialog(&printer);
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
        if (job.AllowPrintToFile) options |= QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(options);
        dialog.setMinMax(1, std::max(1, model.PageCount()));
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    int from = 1, to = model.PageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = std::min(to, printer.toPage());
    } else if (job.FromPage > 0) {
        from = job.FromPage;
        to = job.ToPage > 0 ? std::min(to, job.ToPage) : to;
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw rtl::Exception("Não foi possível iniciar a impressão.");
    for (int i = from; i <= to; ++i) {
        if (i > from) printer.newPage();
        DrawPage(painter, model.Pages[i - 1], printer.resolution());
    }
    painter.end();
    return true;
}

} // namespace report
