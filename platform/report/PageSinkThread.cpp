#include "platform/report/PageSinkThread.h"

namespace report {

// An empty page, with the storage of a page already written when there is one: a long report allocates nothing.
std::shared_ptr<TPage> TPageSinkThread::freePage() {
    std::lock_guard<std::mutex> g(freeLock_);
    if (free_.empty()) return std::make_shared<TPage>();
    std::shared_ptr<TPage> page = std::move(free_.back());
    free_.pop_back();
    return page;
}

void TPageSinkThread::post(std::shared_ptr<TPage> page) {
    worker_.Post([this, page] {
        device_->AddPage(*page);
        page->Items.clear(); // its texts are freed here, not on the caller's thread
        std::lock_guard<std::mutex> g(freeLock_);
        free_.push_back(page);
    });
}

void TPageSinkThread::AddPage(const TPage& page) {
    std::shared_ptr<TPage> copy = freePage();
    *copy = page;
    post(std::move(copy));
}

void TPageSinkThread::TakePage(TPage& page) {
    std::shared_ptr<TPage> taken = freePage();
    std::swap(*taken, page);
    post(std::move(taken));
}

void TPageSinkThread::Finish(int pageCount) {
    worker_.Drain();
    device_->Finish(pageCount);
}

} // namespace report
