/*
 * Writes numbers and hex digits in PDF syntax and deflates stream data. PutNum and PutMilli both
 * bring their value to a whole count of the last decimal place, deal with zero and the sign, and
 * leave the digits to putFixed, which draws on tables built at compile time. TDeflater keeps one
 * libdeflate compressor and one output buffer for all its calls, so each call overwrites the view
 * returned by the one before. Start uses zlib to make a reusable opening, which the two-argument
 * call puts in front of what libdeflate makes of the rest.
 */
#include "platform/report/PdfObjects.h"

#include "platform/rtl/SysUtils.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>

namespace report::pdf {

namespace {

// "00" to "99".
constexpr auto kPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = char('0' + i / 10);
        t[2 * i + 1] = char('0' + i % 10);
    }
    return t;
}();

// Thousandths as written after the units: ".5" for 500, ".05" for 50, nothing for 0 (length in the last byte).
constexpr auto kThousandths = [] {
    std::array<std::array<char, 5>, 1000> t{};
    for (int f = 0; f < 1000; ++f) {
        // For f = 50 one zero is dropped, leaving v = 5 and two digits; filling from the right
        // gives '5', then '0', so ".05" with length 3.
        int digits = 3, v = f;
        while (digits > 0 && v % 10 == 0) {
            v /= 10;
            --digits;
        }
        if (digits == 0) continue;
        t[f][0] = '.';
        for (int k = digits; k > 0; --k, v /= 10)
            t[f][k] = char('0' + v % 10);
        t[f][4] = char(digits + 1);
    }
    return t;
}();

// Writes v without leading zeros or a terminator and returns the end. Values below 1000 avoid the
// digit loop.
char* putWhole(char* p, unsigned long long v) {
    if (v < 10) {
        *p = char('0' + v);
        return p + 1;
    }
    if (v < 100) {
        std::memcpy(p, &kPairs[2 * v], 2);
        return p + 2;
    }
    if (v < 1000) {
        *p = char('0' + v / 100);
        std::memcpy(p + 1, &kPairs[2 * (v % 100)], 2);
        return p + 3;
    }
    char buf[kNumChars];
    char* e = buf + sizeof buf;
    char* q = e;
    do {
        *--q = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    std::memcpy(p, q, static_cast<size_t>(e - q));
    return p + (e - q);
}

// Whole units and `decimals` decimals of n (not 0), trailing zeros dropped, into p; returns the end.
char* putFixed(char* p, unsigned long long n, int decimals) {
    if (decimals == 3) { // positions: the usual case
        p = putWhole(p, n / 1000);
        const auto& f = kThousandths[n % 1000];
        // Four bytes are copied even when fewer count, so p needs that room past the whole part;
        // what follows overwrites the surplus.
        std::memcpy(p, f.data(), 4); // the room holds them; the length says how many count
        return p + f[4];
    }
    unsigned long long whole = n, frac = 0;
    switch (decimals) { // constant divisors: multiplications, not divisions
    case 1: whole = n / 10, frac = n % 10; break;
    case 2: whole = n / 100, frac = n % 100; break;
    case 4: whole = n / 10000, frac = n % 10000; break;
    default: decimals = 0;
    }
    int digits = decimals;
    // For n = 1250 and two decimals, whole is 12 and frac 50 shrinks to 5 with one digit: "12.5".
    while (digits > 0 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    p = putWhole(p, whole);
    if (digits > 0) {
        *p++ = '.';
        // Filling from the right keeps the zeros after the point: n = 10005 with four decimals
        // gives "1.0005".
        for (int k = digits - 1; k >= 0; --k, frac /= 10)
            p[k] = char('0' + frac % 10);
        p += digits;
    }
    return p;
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
    // The sign is already off, so negative values round away from zero too: 0.0625 with three
    // decimals is 62.5, becomes 63 and is written "0.063".
    if (a - static_cast<double>(n) >= 0.5) ++n;
    // Tested after rounding and before the sign, so that -0.0004 with three decimals gives "0" and
    // not "-0".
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
    // Negated as unsigned, because the lowest long long has no positive counterpart and negating
    // it as signed would overflow.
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
        // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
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

// Defined here, where TState is complete, as unique_ptr needs to delete it.
TDeflater::~TDeflater() {
    libdeflate_free_compressor(d_->c);
}

std::string_view TDeflater::operator()(std::string_view data) {
    // The bound covers the worst case for this size, so a buffer that large cannot be too small
    // for the result.
    const size_t bound = libdeflate_zlib_compress_bound(d_->c, data.size());
    if (bound > capacity_) {
        out_ = std::make_unique_for_overwrite<char[]>(bound);
        capacity_ = bound;
    }
    const size_t n = libdeflate_zlib_compress(d_->c, data.data(), data.size(), out_.get(), bound);
    if (n == 0) throw rtl::Exception("Falha ao compactar o PDF");
    return {out_.get(), n};
}

TDeflater::TStart TDeflater::Start(std::string_view data, int level) {
    // zlib, which ends blocks on a byte without ending the stream (a full flush); libdeflate ends it
    z_stream z{};
    // The negative window size asks for raw deflate data: the zlib header and checksum are added
    // when the stream is put together.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw rtl::Exception("Sem memória para compactar o PDF");
    TStart start;
    start.Blocks.resize(deflateBound(&z, data.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(start.Blocks.data());
    z.avail_out = static_cast<uInt>(start.Blocks.size());
    const int r = deflate(&z, Z_FULL_FLUSH);
    // Output space must be left over: a full buffer could mean that the flush is not finished, and
    // the blocks would not end on a byte.
    const bool whole = r == Z_OK && z.avail_in == 0 && z.avail_out != 0;
    start.Blocks.resize(start.Blocks.size() - z.avail_out);
    deflateEnd(&z);
    if (!whole) throw rtl::Exception("Falha ao compactar o PDF");
    start.Adler = static_cast<std::uint32_t>(libdeflate_adler32(1, data.data(), data.size()));
    start.Length = data.size();
    return start;
}

std::string_view TDeflater::operator()(std::string_view data, const TStart& start) {
    // The caller must make sure that data begins with the very bytes given to Start; the contents
    // are not compared. Data shorter than that makes substr throw.
    const std::string_view rest = data.substr(start.Length);
    const size_t bound = 2 + start.Blocks.size() + libdeflate_deflate_compress_bound(d_->c, rest.size()) + 4;
    if (bound > capacity_) {
        out_ = std::make_unique_for_overwrite<char[]>(bound);
        capacity_ = bound;
    }
    char* p = out_.get();
    // the zlib header: deflate with a 32 KB window, no dictionary, the level left unsaid (a multiple of 31)
    *p++ = 0x78;
    *p++ = 0x01;
    std::memcpy(p, start.Blocks.data(), start.Blocks.size());
    p += start.Blocks.size();
    // Four bytes are held back for the checksum. The call is needed even when rest is empty, since
    // it writes the final block that ends the stream.
    const size_t n = libdeflate_deflate_compress(d_->c, rest.data(), rest.size(), p,
                                                 bound - static_cast<size_t>(p - out_.get()) - 4);
    if (n == 0) throw rtl::Exception("Falha ao compactar o PDF");
    p += n;
    // Continuing from the start's checksum gives that of the whole data without reading the shared
    // part again; zlib stores it high byte first.
    const auto adler = static_cast<std::uint32_t>(libdeflate_adler32(start.Adler, rest.data(), rest.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        *p++ = static_cast<char>(adler >> shift & 0xFF);
    return {out_.get(), static_cast<size_t>(p - out_.get())};
}

} // namespace report::pdf
