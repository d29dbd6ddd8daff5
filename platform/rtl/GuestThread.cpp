#include "platform/rtl/GuestThread.h"

#include <pthread.h>
#include <signal.h>

namespace rtl {

void BlockAsyncSignals(sigset_t& before) {
    sigset_t all;
    sigfillset(&all);
    for (int sync : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&all, sync);
    pthread_sigmask(SIG_BLOCK, &all, &before);
}

std::thread StartGuestThread(std::function<void()> body) {
    // the new thread inherits the mask in place while it is created
    sigset_t before;
    BlockAsyncSignals(before);
    std::thread t;
    try {
        t = std::thread(std::move(body));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return t;
}

} // namespace rtl
