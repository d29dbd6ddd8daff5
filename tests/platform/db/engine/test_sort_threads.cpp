// SQLite's sorter threads, started inside the steps of a statement that sorts with worker threads, take no
// asynchronous signal, like every thread of the library; the thread that reads keeps its own mask.
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::thread::id gTestThread;
std::atomic<int> gOtherThreads{0}, gOtherThreadsTakingSignals{0};
thread_local bool tSeen = false;

bool TakesSigusr1() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return !sigismember(&mask, SIGUSR1);
}

// Compares as the bytes do; on each thread other than the test's, the first comparison looks at its mask.
int Compara(void*, int n1, const void* a, int n2, const void* b) {
    if (!tSeen && std::this_thread::get_id() != gTestThread) {
        tSeen = true;
        ++gOtherThreads;
        if (TakesSigusr1()) ++gOtherThreadsTakingSignals;
    }
    const int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
    return c != 0 ? c : n1 - n2;
}

TEST(SortThreads, TakeNoAsynchronousSignalAndTheReaderKeepsItsMask) {
    gTestThread = std::this_thread::get_id();
    sigset_t usr1, before;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &usr1, &before), 0);

    // some megabytes of labels: the sorter writes several runs, each on a thread of its own
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open("ordem.db", &raw), SQLITE_OK);
    sqlite3_create_collation(raw, "COMPARA", SQLITE_UTF8, nullptr, Compara);
    ASSERT_EQ(sqlite3_exec(raw, R"(
        CREATE TABLE torva_pcp__caixa (etiqueta VARCHAR2(80) COLLATE COMPARA);
        WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 120000)
        INSERT INTO torva_pcp__caixa SELECT printf('%070d', (n * 7919) % 120007) FROM s;
    )",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    db::SetConnectionInitializer([](sqlite3* c, const rtl::TStringList&) {
        sqlite3_create_collation(c, "COMPARA", SQLITE_UTF8, nullptr, Compara);
    });

    {
        db::TDatabase database;
        database.SetDatabaseName("Ordem");
        database.SetParamsText("SERVER NAME=ordem.db\r\nUSER NAME=tester\r\n");
        database.Open();
        // the reader's own work (a window's events) runs with its own mask
        int esperas = 0, esperasSemSinal = 0;
        database.SetOnWait([&] {
            ++esperas;
            if (!TakesSigusr1()) ++esperasSemSinal;
        });
        db::TQuery q;
        q.SetDatabaseName("Ordem");
        q.SetSQLText("SELECT C.ETIQUETA FROM TORVA_PCP.CAIXA C ORDER BY C.ETIQUETA");
        q.SortThreads = 4;
        q.SetUniDirectional(true);
        q.Open();
        EXPECT_TRUE(TakesSigusr1()) << "the reader's mask after the first row";
        std::string anterior;
        int linhas = 0;
        for (; !q.Eof(); q.Next(), ++linhas) {
            const std::string e = q.Fields(0)->AsString();
            ASSERT_LE(anterior, e);
            anterior = e;
        }
        EXPECT_EQ(linhas, 120000);
        EXPECT_TRUE(TakesSigusr1()) << "the reader's mask after the last row";
        EXPECT_EQ(esperasSemSinal, 0) << "of " << esperas << " waits";
        q.Close();
        database.SetOnWait({});
    }
    db::SetConnectionInitializer(nullptr);
    EXPECT_GT(gOtherThreads.load(), 1) << "the sort ran on worker threads";
    EXPECT_EQ(gOtherThreadsTakingSignals.load(), 0) << "of " << gOtherThreads.load() << " worker threads";

    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::filesystem::remove("ordem.db");
    std::filesystem::remove("ordem.db-wal");
    std::filesystem::remove("ordem.db-shm");
}

} // namespace
