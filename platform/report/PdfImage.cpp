/*
 * Turns a picture into one PDF image object, preceded by a second, grey one holding its
 * transparency when some pixel is not fully opaque. The mask goes first because the picture's
 * dictionary must name its object number. One scan over the pixels then settles which of four
 * encodings the picture gets, and the branches test them from the smallest up. The first three
 * hand raw samples to Stream, which deflates them; JPEG data is compressed already and goes
 * through RawStream.
 */
#include "platform/report/PdfImage.h"

#include "platform/rtl/SysUtils.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <unordered_set>
#include <string>

namespace report::pdf {

void WriteImage(IObjects& out, int obj, const QImage& src) {
    const int w = src.width(), h = src.height();
    std::string smask;
    // An alpha channel in the format does not mean that a pixel uses it, so the alpha values are
    // collected and checked; if they are all 255, no mask is written.
    if (src.hasAlphaChannel()) {
        const QImage a = src.convertToFormat(QImage::Format_ARGB32);
        std::string alpha;
        alpha.reserve(size_t(w) * size_t(h));
        bool opaque = true;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                alpha += char(qAlpha(line[x]));
                opaque = opaque && qAlpha(line[x]) == 255;
            }
        }
        if (!opaque) {
            const int m = out.Reserve();
            out.Stream(m,
                       "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                           " /ColorSpace /DeviceGray /BitsPerComponent 8",
                       alpha);
            smask = " /SMask " + std::to_string(m) + " 0 R";
        }
    }
    const std::string head =
        "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h);
    // Black and white pictures (bar codes) one bit per pixel; grey pictures and pictures of few colours
    // (logos) losslessly; photographs as JPEG.
    const QImage rgb = src.convertToFormat(QImage::Format_RGB32);
    bool gray = true, bw = true;
    std::unordered_set<QRgb> colours;
    // The scan may stop once a coloured pixel and a 257th colour have been seen: a coloured pixel
    // rules out bw as well, so JPEG is settled.
    for (int y = 0; y < h && (gray || colours.size() <= 256); ++y) {
        auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // RGB32 keeps 0xFF in the top byte; without the mask, black would not compare equal to
            // 0.
            const QRgb p = line[x] & 0xFFFFFF;
            const bool g = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            gray = gray && g;
            bw = bw && (p == 0 || p == 0xFFFFFF);
            if (colours.size() <= 256) colours.insert(p);
        }
    }
    std::string data;
    if (bw) {
        // Each row starts on a new byte. With w = 10 the stride is 2, and pixel 9 is bit 0x40 of
        // the row's second byte. Bits left at 0 are black, 1 is white.
        const int stride = (w + 7) / 8;
        data.assign(size_t(stride) * size_t(h), '\0');
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (line[x] & 0xFFFFFF) data[size_t(y) * size_t(stride) + size_t(x / 8)] |= char(0x80 >> (x % 8));
        }
        out.Stream(obj, head + " /ColorSpace /DeviceGray /BitsPerComponent 1" + smask, data);
    } else if (gray) {
        data.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x)
                data += char(qRed(line[x]));
        }
        out.Stream(obj, head + " /ColorSpace /DeviceGray /BitsPerComponent 8" + smask, data);
    } else if (colours.size() <= 256) {
        // Full RGB triples, no palette: the few colours matter for choosing a lossless form, and
        // the deflating in Stream takes care of the repetition.
        data.reserve(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                data += char(qRed(line[x]));
                data += char(qGreen(line[x]));
                data += char(qBlue(line[x]));
            }
        }
        out.Stream(obj, head + " /ColorSpace /DeviceRGB /BitsPerComponent 8" + smask, data);
    } else {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        if (!writer.write(rgb)) throw rtl::Exception("Não foi possível compactar uma imagem do relatório");
        out.RawStream(obj, head + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode" + smask,
                      std::string_view(jpeg.constData(), size_t(jpeg.size())));
    }
}

} // namespace report::pdf
