#include "platform/report/PdfObjects.h"

#include "platform/rtl/SysUtils.h"

#include <zlib.h>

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
    out += kHex[(v >> 12) & 15];
    out += kHex[(v >> 8) & 15];
    out += kHex[(v >> 4) & 15];
    out += kHex[v & 15];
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
    z_stream z{};
};

TDeflater::TDeflater(int level) : d_(std::make_unique<TState>()) {
    if (deflateInit(&d_->z, level) != Z_OK) throw rtl::Exception("Sem memória para compactar o PDF");
}

TDeflater::~TDeflater() {
    deflateEnd(&d_->z);
}

const std::string& TDeflater::operator()(std::string_view data) {
    z_stream& z = d_->z;
    deflateReset(&z);
    out_.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out_.data());
    z.avail_out = static_cast<uInt>(out_.size());
    const int r = ::deflate(&z, Z_FINISH);
    out_.resize(z.total_out);
    if (r != Z_STREAM_END) throw rtl::Exception("Falha ao compactar o PDF");
    return out_;
}

} // namespace report::pdf
