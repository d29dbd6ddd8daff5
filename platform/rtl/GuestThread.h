// The library's threads are guests in the host's process: they take no asynchronous signal, so the host's handlers
// run on the host's threads only. Synchronous ones (a fault in the thread itself) stay deliverable.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace rtl {

// Starts `body` on a new thread with every asynchronous signal blocked; the caller's own mask is unchanged when
// this returns (also when no thread can be made: std::system_error).
std::thread StartGuestThread(std::function<void()> body);

// Blocks every asynchronous signal on the calling thread and stores the mask it had in `before` (give it back
// with pthread_sigmask(SIG_SETMASK, &before, nullptr)).
void BlockAsyncSignals(sigset_t& before);

} // namespace rtl
