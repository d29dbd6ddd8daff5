#include "platform/report/PdfObjects.h"

#include "platform/rtl/SysUtils.h"

#include <libdeflate.h>

#include <cmath>
#include <cstring>

namespace report::pdf {

namespace {

// Whole units and `decimals` decimals of n (not 0), trailing zeros dropped, into p; returns the end.
char* putFixed(char* p, unsigned long long n, int decimals) {
    unsigned long long whole = n, frac = 0;
    switch (decimals) { // constant divisors: multiplications, not divisions
    case 1: whole = n / 10, frac = n % 10; break;
    case 2: whole = n / 100, frac = n % 100; break;
    case 3: whole = n / 1000, frac = n % 1000; break;
    case 4: whole = n / 10000, frac = n % 10000; break;
    default: decimals = 0;
    }
    int digits = decimals;
    while (digits > 0 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    char buf[kNumChars];
    char* e = buf + sizeof buf;
    char* q = e;
    for (int k = 0; k < digits; ++k) {
        *--q = char('0' + frac % 10);
        frac /= 10;
    }
    if (digits > 0) *--q = '.';
    do {
        *--q = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    const auto len = static_cast<size_t>(e - q);
    std::memcpy(p, q, len);
    return p + len;
}

} // namespace

char* PutNum(char* p, double v, int decimals) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    if (decimals < 0 || decimals > 4) decimals = 0;
    const double a = std::fabs(v) * kScale[decimals];
    if (!(a < 9e15)) { // out of range or NaN: nothing a page can hold
        *p++ = '0';
        return p;
    }
    // rounded half away from zero, as std::round, without a call into the maths library: below 9e15 the truncation
    // and the fraction it leaves are exact
    auto n = static_cast<unsigned long long>(a);
    if (a - static_cast<double>(n) >= 0.5) ++n;
    if (n == 0 || n >= static_cast<unsigned long long>(9e15)) {
        *p++ = '0';
        return p;
    }
    if (v < 0) *p++ = '-';
    return putFixed(p, n, decimals);
}

char* PutMilli(char* p, long long thousandths) {
    if (thousandths == 0) {
        *p++ = '0';
        return p;
    }
    if (thousandths < 0) *p++ = '-';
    const unsigned long long n = thousandths < 0 ? 0ull - static_cast<unsigned long long>(thousandths)
                                                 : static_cast<unsigned long long>(thousandths);
    return putFixed(p, n, 3);
}

void Num(std::string& out, double v, int decimals) {
    char buf[kNumChars];
    out.append(buf, PutNum(buf, v, decimals));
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

std::string_view TDeflater::operator()(std::string_view data) {
    const size_t bound = libdeflate_zlib_compress_bound(d_->c, data.size());
    if (bound > capacity_) {
        out_ = std::make_unique_for_overwrite<char[]>(bound);
        capacity_ = bound;
    }
    const size_t n = libdeflate_zlib_compress(d_->c, data.data(), data.size(), out_.get(), bound);
    if (n == 0) throw rtl::Exception("Falha ao compactar o PDF");
    return {out_.get(), n};
}

} // namespace report::pdf
