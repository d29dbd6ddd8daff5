#pragma once
// A page sink that hands every page to another sink on a thread of its own (SerialWorker.h): the layout goes on
// with the next page while the device writes this one (a PDF file shapes, deflates and writes its pages there).
// The device is used by one thread at a time: the worker while pages go through, the caller for Finish (once the
// last page is through) and for destruction. A failure of the device reaches the caller at the next AddPage or at
// Finish. Destroyed unfinished, the sink destroys the device unfinished (a file it was writing is not created).
#include "platform/report/PageModel.h"
#include "platform/report/SerialWorker.h"

#include <memory>
#include <mutex>
#include <vector>

namespace report {

class TPageSinkThread : public IPageSink {
public:
    explicit TPageSinkThread(std::unique_ptr<IPageSink> device) : device_(std::move(device)) {}

    void AddPage(const TPage& page) override;
    void TakePage(TPage& page) override;
    void Finish(int pageCount) override;

private:
    std::unique_ptr<IPageSink> device_;
    std::mutex freeLock_;
    std::vector<std::shared_ptr<TPage>> free_; // pages written and emptied, kept for their storage

    std::shared_ptr<TPage> freePage();
    void post(std::shared_ptr<TPage> page);
    // A page costs the device less than a wake-up of its thread costs the two threads: the thread, once out of
    // pages, waits for a few.
    TSerialWorker worker_{8, 4}; // last: stops before the device goes
};

} // namespace report
