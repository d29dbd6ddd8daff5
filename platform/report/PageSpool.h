#pragma once
// Pages kept out of memory: each page written compactly (fonts and pictures by reference) to an unnamed temporary
// file as it arrives, and read back on demand. The page is deflated and written on a thread of the spool's own
// (SerialWorker.h) while the caller goes on; one compressor serves the spool for its life, and every page is
// deflated on its own, so it reads back without the pages before it. Memory holds an index of a few bytes per page and the
// last pages read. The screen viewer and the printer keep a report's pages here, so that a report of any length
// takes the same memory.
#include "platform/report/PageModel.h"
#include "platform/report/SerialWorker.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace report {

class TPageSpool : public IPageSink {
public:
    TPageSpool();
    ~TPageSpool() override;
    TPageSpool(const TPageSpool&) = delete;
    TPageSpool& operator=(const TPageSpool&) = delete;

    void AddPage(const TPage& page) override;
    void Finish(int pageCount) override;
    void Clear();

    int PageCount() const { return added_; }
    bool Finished() const { return finished_; }
    // Page `pageNo` (1-based) as it was added; once finished, with the page count in its texts.
    // Stays valid until the spool is cleared or several other pages have been read.
    const TPage& Page(int pageNo);
    // Bytes the spool file holds (benchmarks).
    std::uint64_t FileBytes();

private:
    struct TEntry {
        std::uint64_t Offset;
        std::uint32_t Size;    // bytes in the file
        std::uint32_t RawSize; // bytes of the page once inflated
    };
    struct TStreams; // the compressor and the inflate stream
    std::unique_ptr<TStreams> z_;
    std::FILE* file_ = nullptr;
    int added_ = 0;
    std::mutex indexLock_;       // the worker appends while the caller reads
    std::uint64_t end_ = 0;      // the worker's
    std::vector<TEntry> index_;  // of the pages written
    bool finished_ = false;
    int count_ = 0;
    std::vector<TFontSpec> fonts_;
    std::vector<std::shared_ptr<const QImage>> pictures_;
    std::list<std::pair<int, TPage>> cache_; // most recently read first
    std::vector<char> buffer_, packed_;
    TSerialWorker worker_; // last: stops before the rest goes

    TEntry entry(int pageNo);

    std::uint16_t fontIndex(const TFontSpec& f);
    std::uint32_t pictureIndex(const std::shared_ptr<const QImage>& p);
};

} // namespace report
