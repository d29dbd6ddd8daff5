#include "platform/report/SerialWorker.h"

#include "platform/report/PageModel.h"
#include "platform/rtl/GuestThread.h"

#include <hb.h>

#include <algorithm>

namespace report {

TSerialWorker::TSerialWorker(std::size_t maxWaiting, std::size_t wakeAt)
    : maxWaiting_(std::max<std::size_t>(1, maxWaiting)), wakeAt_(std::clamp<std::size_t>(wakeAt, 1, maxWaiting_)) {
    // What the jobs reach that must be made once is made here, on the poster's thread: the Qt application (the
    // fonts' home) and the shaping library's default language, which it asks to be read before threads start.
    EnsureGuiApplication();
    hb_language_get_default();
    // the thread takes no asynchronous signal: the host's handlers run on the host's threads
    thread_ = rtl::StartGuestThread([this] { run(); });
}

TSerialWorker::~TSerialWorker() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void TSerialWorker::rethrow(std::unique_lock<std::mutex>& lock) {
    if (!failure_) return;
    std::exception_ptr e = failure_;
    lock.unlock();
    std::rethrow_exception(e);
}

void TSerialWorker::Post(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return failure_ || jobs_.size() < maxWaiting_; });
    rethrow(lock);
    // the thread sleeps only on an empty line: it is woken once, when the line reaches wakeAt_ jobs
    jobs_.push_back(std::move(job));
    const bool wake = jobs_.size() == wakeAt_;
    lock.unlock();
    if (wake) changed_.notify_all();
}

void TSerialWorker::Drain() {
    std::unique_lock<std::mutex> lock(lock_);
    if (!jobs_.empty()) changed_.notify_all(); // fewer than wakeAt_ jobs may wait for a sleeping thread
    changed_.wait(lock, [this] { return failure_ || (jobs_.empty() && !running_); });
    rethrow(lock);
}

void TSerialWorker::Reset() {
    std::unique_lock<std::mutex> lock(lock_);
    jobs_.clear();
    changed_.wait(lock, [this] { return !running_; });
    failure_ = nullptr;
}

void TSerialWorker::run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            job();
        } catch (...) {
            failed = std::current_exception();
        }
        job = nullptr; // what the job holds goes before the poster hears it is done
        lock.lock();
        running_ = false;
        if (failed) {
            failure_ = failed;
            jobs_.clear();
        }
        changed_.notify_all();
    }
}

} // namespace report
