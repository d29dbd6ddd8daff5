#pragma once
// What the parts of the PDF writer share: the objects being written, numbers and strings as PDF writes them, and
// the deflate stream.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace report::pdf {

// The objects of the file being written.
class IObjects {
public:
    virtual ~IObjects() = default;
    virtual int Reserve() = 0;                                   // the number of an object written later
    virtual void Object(int n, std::string_view body) = 0;       // "n 0 obj body endobj"
    // A stream object; `dict` holds the entries besides /Length and /Filter, `data` is deflated here.
    virtual void Stream(int n, std::string_view dict, std::string_view data) = 0;
    // A stream object whose data is written as it is (`dict` names its filter, if any).
    virtual void RawStream(int n, std::string_view dict, std::string_view data) = 0;
};

// Appends a number with at most `decimals` (0 to 4) decimals, no exponent, no trailing zeros; halves round away
// from zero, and what rounds to nothing, or is beyond what a page holds, is 0.
void Num(std::string& out, double v, int decimals = 3);
// Num into `p`, which has room for kNumChars characters; returns the end.
constexpr int kNumChars = 24;
char* PutNum(char* p, double v, int decimals = 3);
// Thousandths written as Num writes them divided by 1000 (|thousandths| below 9e15).
char* PutMilli(char* p, long long thousandths);
// Appends four hex digits.
void Hex4(std::string& out, unsigned v);
// Appends a character in UTF-16BE hex, as a surrogate pair beyond the basic plane.
void HexUtf16(std::string& out, char32_t c);

// A deflate compressor kept for the whole document (zlib format, as /FlateDecode reads it): setting one up per
// stream would cost more than many a page. libdeflate: at the fastest level it takes half zlib's time on page
// content, and its output is smaller.
class TDeflater {
public:
    explicit TDeflater(int level);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    // The deflated data, valid until the next call.
    std::string_view operator()(std::string_view data);

    // The start that many streams share (a page's header), deflated once: blocks that end on a byte and do not end
    // the stream, and the checksum of the data they hold.
    struct TStart {
        std::string Blocks;
        std::uint32_t Adler = 1;
        size_t Length = 0; // of the data
    };
    // `data` deflated at `level` as such a start.
    static TStart Start(std::string_view data, int level);
    // `data`, which begins with the data of `start`, deflated: the start's blocks, then the rest deflated on its own
    // (it does not refer back into the start). It reads as the whole `data` does.
    std::string_view operator()(std::string_view data, const TStart& start);

private:
    struct TState;
    std::unique_ptr<TState> d_;
    std::unique_ptr<char[]> out_; // grown as needed, never cleared: nothing to fill before the compressor writes
    size_t capacity_ = 0;
};

} // namespace report::pdf
