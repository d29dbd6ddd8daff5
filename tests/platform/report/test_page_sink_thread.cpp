// The page sink that writes on a thread of its own: every page reaches the device whole and in order, copied or
// handed over, a device's failure reaches the caller, and a sink dropped unfinished never finishes its device.

#include "platform/report/PageSinkThread.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <thread>

using namespace report;

namespace {

struct TLog {
    std::vector<std::string> Pages; // the first text of every page written
    std::vector<std::thread::id> Threads;
    std::vector<bool> SignalsBlocked; // SIGINT, SIGTERM and SIGHUP blocked on the writing thread
    int Finished = -1;
    bool Destroyed = false;
};

class TRecordingDevice : public IPageSink {
public:
    TRecordingDevice(TLog& log, int failAt = 0) : log_(log), failAt_(failAt) {}
    ~TRecordingDevice() override { log_.Destroyed = true; }
    void AddPage(const TPage& page) override {
        if (static_cast<int>(log_.Pages.size()) + 1 == failAt_) throw rtl::Exception("No space left on device");
        log_.Pages.push_back(page.Items.at(0).Text + "/" + std::to_string(page.Items.size()));
        log_.Threads.push_back(std::this_thread::get_id());
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        log_.SignalsBlocked.push_back(sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                      sigismember(&mask, SIGHUP) == 1);
    }
    void Finish(int pageCount) override { log_.Finished = pageCount; }

private:
    TLog& log_;
    int failAt_;
};

// Page n holds n texts, the first naming it: a page that reached the device half copied or out of order shows.
TPage page(int n) {
    TPage p;
    for (int i = 0; i < n; ++i)
        p.AddText({0, 5.0 * i, 50, 4}, i == 0 ? "p" + std::to_string(n) : std::string(40, 'x'), TFontSpec{});
    return p;
}

std::string expected(int n) {
    return "p" + std::to_string(n) + "/" + std::to_string(n);
}

} // namespace

TEST(PageSinkThread, EveryPageReachesTheDeviceWholeInOrderOnAnotherThread) {
    TLog log;
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        TPageSinkThread sink(std::make_unique<TRecordingDevice>(log));
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT)) << "the poster's mask is its own";
        for (int n = 1; n <= 60; ++n) {
            if (n % 2) {
                sink.AddPage(page(n));
            } else { // handed over: the maker gets back an empty page
                TPage p = page(n);
                sink.TakePage(p);
                EXPECT_TRUE(p.Items.empty());
            }
        }
        sink.Finish(60);
        ASSERT_EQ(log.Pages.size(), 60u);
        for (int n = 1; n <= 60; ++n) {
            EXPECT_EQ(log.Pages[n - 1], expected(n));
            EXPECT_NE(log.Threads[n - 1], std::this_thread::get_id());
            EXPECT_TRUE(log.SignalsBlocked[n - 1]) << "the host's signals stay on the host's threads";
        }
        EXPECT_EQ(log.Finished, 60);
        EXPECT_FALSE(log.Destroyed);
    }
    EXPECT_TRUE(log.Destroyed);
}

TEST(PageSinkThread, DeviceFailureReachesTheCallerAndStopsThePages) {
    TLog log;
    TPageSinkThread sink(std::make_unique<TRecordingDevice>(log, 3));
    bool thrown = false;
    try {
        for (int n = 1; n <= 40; ++n)
            sink.AddPage(page(n));
        sink.Finish(40);
    } catch (const rtl::Exception& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "No space left on device");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(log.Pages, (std::vector<std::string>{expected(1), expected(2)}));
    EXPECT_EQ(log.Finished, -1);
    EXPECT_THROW(sink.Finish(40), rtl::Exception); // the failure stays
}

TEST(PageSinkThread, DroppedUnfinishedNeverFinishesItsDevice) {
    TLog log;
    {
        TPageSinkThread sink(std::make_unique<TRecordingDevice>(log));
        for (int n = 1; n <= 30; ++n)
            sink.AddPage(page(n));
    }
    EXPECT_TRUE(log.Destroyed);
    EXPECT_EQ(log.Finished, -1);
    for (size_t i = 0; i < log.Pages.size(); ++i) // what went through went whole and in order
        EXPECT_EQ(log.Pages[i], expected(static_cast<int>(i) + 1));
}

// A worker that sleeps until several jobs wait still runs fewer when drained, and drops them when destroyed.
TEST(SerialWorker, JobsBelowTheWakingCountRunOnDrainAndGoWithTheWorker) {
    std::vector<int> ran;
    {
        TSerialWorker worker(8, 4);
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 3; ++k)
                worker.Post([&ran, k] { ran.push_back(k); });
            worker.Drain();
            EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
            ran.clear();
        }
        worker.Post([&ran] { ran.push_back(9); });
    } // not drained: the job waiting goes unrun or runs whole, and the thread is gone
    EXPECT_LE(ran.size(), 1u);
}
