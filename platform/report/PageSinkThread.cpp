#include "platform/report/PageSinkThread.h"

namespace report {

void TPageSinkThread::AddPage(const TPage& page) {
    std::shared_ptr<TPage> slot;
    {
        std::lock_guard<std::mutex> g(freeLock_);
        if (!free_.empty()) {
            slot = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (slot)
        *slot = page; // into the storage of a page already written: a page of a long report allocates nothing
    else
        slot = std::make_shared<TPage>(page);
    worker_.Post([this, slot] {
        device_->AddPage(*slot);
        std::lock_guard<std::mutex> g(freeLock_);
        free_.push_back(slot);
    });
}

void TPageSinkThread::Finish(int pageCount) {
    worker_.Drain();
    device_->Finish(pageCount);
}

} // namespace report
