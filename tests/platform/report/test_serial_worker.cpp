// The serial worker that writes a report's pages and spools them while the layout goes on.

#include "platform/report/SerialWorker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <vector>

using namespace report;

// Jobs run one after another in the order posted, on one thread that is not the poster's and takes none of the
// host's asynchronous signals; starting the worker leaves the poster's own mask as it was.
TEST(SerialWorker, JobsRunInOrderOnAThreadOfItsOwnThatTakesNoHostSignal) {
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    std::vector<int> ran;
    std::vector<std::thread::id> on;
    std::vector<bool> blocked;
    {
        TSerialWorker worker(8, 4);
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT)) << "the poster's mask is its own";
        for (int k = 0; k < 60; ++k)
            worker.Post([&, k] {
                ran.push_back(k);
                on.push_back(std::this_thread::get_id());
                sigset_t mask;
                pthread_sigmask(SIG_SETMASK, nullptr, &mask);
                blocked.push_back(sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                  sigismember(&mask, SIGHUP) == 1);
            });
        worker.Drain();
    }
    ASSERT_EQ(ran.size(), 60u);
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(ran[k], k);
        EXPECT_EQ(on[k], on[0]);
        EXPECT_TRUE(blocked[k]) << "the host's signals stay on the host's threads";
    }
    EXPECT_NE(on[0], std::this_thread::get_id());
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
