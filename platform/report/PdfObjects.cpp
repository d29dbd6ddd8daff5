#include "platform/report/PdfObjects.h"

#include "platform/rtl/SysUtils.h"

#include <libdeflate.h>

#include <cmath>

namespace report::pdf {

void Num(std::string& out, double v, int decimals) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    const double scaled = std::round(std::fabs(v) * kScale[decimals]);
    if (!(scaled < 9e15)) { // out of range or NaN: nothing a page can hold
        out += '0';
        return;
    }
    auto n = static_cast<long long>(scaled);
    if (n == 0) {
        out += '0';
        return;
    }
    if (v < 0) out += '-';
    char buf[24];
    char* e = buf + sizeof buf;
    char* p = e;
    const long long unit = static_cast<long long>(kScale[decimals]);
    long long frac = n % unit, whole = n / unit;
    int digits = decimals;
    while (digits > 0 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    for (int k = 0; k < digits; ++k) {
        *--p = char('0' + frac % 10);
        frac /= 10;
    }
    if (digits > 0) *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    out.append(p, e);
}

void Hex4(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char digits[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    out.append(digits, 4);
}

void HexUtf16(std::string& out, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        Hex4(out, 0xD800 + (c >> 10));
        Hex4(out, 0xDC00 + (c & 0x3FF));
    } else {
        Hex4(out, c);
    }
}

struct TDeflater::TState {
    libdeflate_compressor* c = nullptr;
};

TDeflater::TDeflater(int level) : d_(std::make_unique<TState>()) {
    d_->c = libdeflate_alloc_compressor(level);
    if (!d_->c) throw rtl::Exception("Sem memória para compactar o PDF");
}

TDeflater::~TDeflater() {
    libdeflate_free_compressor(d_->c);
}

const std::string& TDeflater::operator()(std::string_view data) {
    out_.resize(libdeflate_zlib_compress_bound(d_->c, data.size()));
    const size_t n = libdeflate_zlib_compress(d_->c, data.data(), data.size(), out_.data(), out_.size());
    if (n == 0) throw rtl::Exception("Falha ao compactar o PDF");
    out_.resize(n);
    return out_;
}

} // namespace report::pdf
