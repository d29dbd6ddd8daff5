/*
 * Turns each page into bytes on the caller's thread, leaves the deflating and the write at the end
 * of the file to the worker, and rebuilds a page from the file when it is asked for. Items name
 * their fonts and pictures by position in lists that only grow until Clear, so the numbers in
 * pages already written stay good. Those lists, the buffers and the cache belong to the caller's
 * thread; the index and the end offset are what the two threads share. Page and AddPage must agree
 * on the byte layout field by field.
 */
#include "platform/report/PageSpool.h"

#include "platform/report/PdfObjects.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

#include <zlib.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace report {

namespace {

// A reference returned by Page lasts while three other pages are read; the fourth different one
// evicts it.
constexpr size_t kCachedPages = 4;

// Values go in as their raw bytes in the machine's own order, with no tags, so TReader must ask
// for the same types in the same order. Starting a writer empties the buffer but keeps its
// storage.
class TWriter {
public:
    explicit TWriter(std::vector<char>& out) : out_(out) { out_.clear(); }
    template <class T> void put(T v) {
        const char* p = reinterpret_cast<const char*>(&v);
        out_.insert(out_.end(), p, p + sizeof v);
    }
    // A four-byte length comes first, so the text may hold any byte: "abc" takes 7 bytes.
    void str(const std::string& s) {
        put(static_cast<std::uint32_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }

private:
    std::vector<char>& out_;
};

class TReader {
public:
    TReader(const char* p, size_t n) : p_(p), end_(p + n) {}
    template <class T> T get() {
        T v;
        need(sizeof v);
        // Copied rather than read in place: after a one-byte field the next double is not aligned.
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    std::string str() {
        const auto n = get<std::uint32_t>();
        need(n);
        std::string s(p_, n);
        p_ += n;
        return s;
    }

private:
    // Compares with the bytes left, before anything moves, so a damaged length cannot push p_ past
    // the end.
    void need(size_t n) const {
        if (static_cast<size_t>(end_ - p_) < n) throw rtl::Exception("Arquivo temporário de páginas danificado.");
    }
    const char* p_;
    const char* end_;
};

// Reads errno, so call it straight after the call that failed.
[[noreturn]] void fail(const char* what) {
    throw rtl::Exception(std::string("Arquivo temporário de páginas: ") + what + ": " + rtl::SystemErrorText(errno));
}

} // namespace

// One stream for each thread, so deflating and inflating need no lock between them.
struct TPageSpool::TStreams {
    pdf::TDeflater Deflate{1}; // the fastest level: the spool is read back only for the pages shown (worker)
    z_stream Inflate{};        // the caller's
    bool InflateOn = false;
    ~TStreams() {
        if (InflateOn) inflateEnd(&Inflate);
    }
};

TPageSpool::TPageSpool() : z_(std::make_unique<TStreams>()) {}

TPageSpool::~TPageSpool() {
    // The destructor's body runs before any member goes, so the worker must be stopped here: its
    // jobs write to file_.
    worker_.Reset();
    if (file_) std::fclose(file_);
}

void TPageSpool::Clear() {
    // Queued jobs use file_, end_ and z_, so the worker stops before any of them is reset.
    worker_.Reset();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    added_ = 0;
    end_ = 0;
    index_.clear();
    finished_ = false;
    count_ = 0;
    fonts_.clear();
    pictures_.clear();
    cache_.clear();
    z_ = std::make_unique<TStreams>();
}

std::uint16_t TPageSpool::fontIndex(const TFontSpec& f) {
    // Searched from the newest font back. The 16-bit index is what limits the list: the last one
    // given is 0xFFFE.
    for (size_t i = fonts_.size(); i-- > 0;)
        if (fonts_[i] == f) return static_cast<std::uint16_t>(i);
    if (fonts_.size() >= 0xFFFF) throw rtl::Exception("Fontes demais num relatório.");
    fonts_.push_back(f);
    return static_cast<std::uint16_t>(fonts_.size() - 1);
}

// Compares pointers, not pixels: equal images loaded twice take two entries. The list shares
// ownership, so a picture lives until Clear even when its page is long gone.
std::uint32_t TPageSpool::pictureIndex(const std::shared_ptr<const QImage>& p) {
    for (size_t i = pictures_.size(); i-- > 0;)
        if (pictures_[i] == p) return static_cast<std::uint32_t>(i);
    pictures_.push_back(p);
    return static_cast<std::uint32_t>(pictures_.size() - 1);
}

void TPageSpool::AddPage(const TPage& page) {
    if (!file_) {
        file_ = std::tmpfile(); // unnamed: gone with the process whatever happens
        if (!file_) fail("criação");
    }
    TWriter w(buffer_);
    w.put(page.Width);
    w.put(page.Height);
    w.put(static_cast<std::uint32_t>(page.Items.size()));
    for (const TPageItem& it : page.Items) {
        w.put(static_cast<std::uint8_t>(it.Kind));
        w.put(it.Rect);
        // Only the fields the kind uses are written; the others come back as their defaults. A
        // line takes 1 + 32 + 8 + 4 = 45 bytes. A new field must be added here and in Page at the
        // same place.
        switch (it.Kind) {
        case TItemKind::Text:
            w.put(fontIndex(it.Font));
            w.put(static_cast<std::uint8_t>(it.Alignment));
            w.put(static_cast<std::uint8_t>(it.PageCountFollows));
            w.str(it.Text);
            break;
        case TItemKind::Line:
            w.put(it.PenWidth);
            w.put(it.PenColor);
            break;
        case TItemKind::Rect:
            w.put(it.PenWidth);
            w.put(it.PenColor);
            w.put(it.FillColor);
            w.put(static_cast<std::uint8_t>(it.Filled));
            break;
        case TItemKind::Image:
            w.put(pictureIndex(it.Picture));
            w.put(static_cast<std::uint8_t>(it.ImageMode));
            break;
        }
    }
    ++added_;
    // The worker gets its own copy, since the next AddPage or Page reuses buffer_.
    auto raw = std::make_shared<std::vector<char>>(buffer_);
    worker_.Post([this, raw] {
        const std::string_view packed = z_->Deflate(std::string_view(raw->data(), raw->size()));
        // A write may take only part of the bytes, so it goes on from where it stopped. The
        // explicit offset leaves the file position alone, which lets the caller read at the same
        // time.
        for (size_t done = 0; done < packed.size();) {
            const ssize_t n = ::pwrite(fileno(file_), packed.data() + done, packed.size() - done,
                                       static_cast<off_t>(end_ + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("gravação");
            done += static_cast<size_t>(n);
        }
        // The entry is published once all its bytes are in the file, so a reader that finds it can
        // read at once.
        std::lock_guard<std::mutex> g(indexLock_);
        index_.push_back({end_, static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(raw->size())});
        end_ += packed.size();
    });
}

// Where page `pageNo` lies in the file, once the worker has written it.
TPageSpool::TEntry TPageSpool::entry(int pageNo) {
    {
        std::lock_guard<std::mutex> g(indexLock_);
        if (static_cast<size_t>(pageNo) <= index_.size()) return index_[static_cast<size_t>(pageNo - 1)];
    }
    // Waits without the lock: the job being waited for takes it to add its entry.
    worker_.Drain();
    std::lock_guard<std::mutex> g(indexLock_);
    return index_.at(static_cast<size_t>(pageNo - 1));
}

std::uint64_t TPageSpool::FileBytes() {
    worker_.Drain();
    std::lock_guard<std::mutex> g(indexLock_);
    return end_;
}

// The count is only remembered here; the file stays as written and Page puts the count into each
// text it reads.
void TPageSpool::Finish(int pageCount) {
    worker_.Drain();
    finished_ = true;
    count_ = pageCount;
    cache_.clear(); // pages read before carry the placeholder
}

const TPage& TPageSpool::Page(int pageNo) {
    if (pageNo < 1 || pageNo > PageCount()) throw rtl::Exception("Página inexistente: " + std::to_string(pageNo));
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->first == pageNo) {
            // Moves the list node without copying the page, so references already handed out stay
            // good.
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    const TEntry e = entry(pageNo);
    packed_.resize(e.Size);
    for (size_t done = 0; done < e.Size;) {
        const ssize_t n =
            ::pread(fileno(file_), packed_.data() + done, e.Size - done, static_cast<off_t>(e.Offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("leitura");
        done += static_cast<size_t>(n);
    }
    z_stream& z = z_->Inflate;
    if (!z_->InflateOn) {
        if (inflateInit(&z) != Z_OK) throw rtl::Exception("Arquivo temporário de páginas: descompressão indisponível.");
        z_->InflateOn = true;
    } else {
        // Each page is a complete stream, so a reset is enough to start the next one, in any
        // order.
        inflateReset(&z);
    }
    buffer_.resize(e.RawSize);
    z.next_in = reinterpret_cast<Bytef*>(packed_.data());
    z.avail_in = e.Size;
    z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    z.avail_out = e.RawSize;
    const int rc = inflate(&z, Z_FINISH);
    // The stream must end exactly when RawSize bytes have come out; a shorter or longer page
    // counts as damaged.
    if (rc != Z_STREAM_END || z.avail_out != 0)
        throw rtl::Exception("Arquivo temporário de páginas danificado.");
    TReader r(buffer_.data(), buffer_.size());
    TPage page;
    page.Width = r.get<double>();
    page.Height = r.get<double>();
    const auto n = r.get<std::uint32_t>();
    page.Items.resize(n);
    for (TPageItem& it : page.Items) {
        it.Kind = static_cast<TItemKind>(r.get<std::uint8_t>());
        it.Rect = r.get<TRectMM>();
        switch (it.Kind) {
        case TItemKind::Text: {
            it.Font = fonts_.at(r.get<std::uint16_t>());
            it.Alignment = static_cast<TAlignment>(r.get<std::uint8_t>());
            it.PageCountFollows = r.get<std::uint8_t>() != 0;
            it.Text = r.str();
            if (finished_) ResolvePageCount(it, count_);
            break;
        }
        case TItemKind::Line:
            it.PenWidth = r.get<double>();
            it.PenColor = r.get<TColor>();
            break;
        case TItemKind::Rect:
            it.PenWidth = r.get<double>();
            it.PenColor = r.get<TColor>();
            it.FillColor = r.get<TColor>();
            it.Filled = r.get<std::uint8_t>() != 0;
            break;
        case TItemKind::Image:
            it.Picture = pictures_.at(r.get<std::uint32_t>());
            it.ImageMode = static_cast<TImageMode>(r.get<std::uint8_t>());
            break;
        }
    }
    cache_.emplace_front(pageNo, std::move(page));
    if (cache_.size() > kCachedPages) cache_.pop_back();
    return cache_.front().second;
}

} // namespace report
