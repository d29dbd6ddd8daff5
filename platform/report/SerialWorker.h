#pragma once
// One thread of its own that runs jobs one after another, in the order they were posted, while the poster goes on:
// a device writes a page while the layout makes the next one. At most `maxWaiting` jobs wait; Post blocks beyond,
// so memory stays at a few jobs whatever the report's length. A thread that ran out of jobs sleeps until
// `wakeAt` of them wait (or Drain asks for them): jobs that cost less than waking a thread are run in batches.
//
// A job that throws stops the line: the jobs waiting behind it are dropped, and Post and Drain throw its exception
// to the poster until Reset. Destruction drops the jobs not started and waits for the one running: the thread never
// outlives its owner. The thread blocks the asynchronous signals, and makes no Qt object.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace report {

class TSerialWorker {
public:
    explicit TSerialWorker(std::size_t maxWaiting = 8, std::size_t wakeAt = 1);
    ~TSerialWorker();
    TSerialWorker(const TSerialWorker&) = delete;
    TSerialWorker& operator=(const TSerialWorker&) = delete;

    void Post(std::function<void()> job);
    // Returns once every job posted has run.
    void Drain();
    // Drops the jobs not started, waits for the one running and forgets a failure.
    void Reset();

private:
    void run();
    void rethrow(std::unique_lock<std::mutex>& lock);

    const std::size_t maxWaiting_, wakeAt_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false; // a job is out of the queue and not finished
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // started in the constructor, once the members above are in place
};

} // namespace report
