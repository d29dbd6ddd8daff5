#include "platform/rtl/ExitFirst.h"

#include <cxxabi.h>

#include <atomic>
#include <mutex>

namespace rtl {

namespace {

std::mutex g_mutex;
std::atomic<void (*)()> g_handler{nullptr};
// The registration's owner, passed as its handle: __cxa_finalize on it runs (and frees) that entry alone. Two, so
// that the entry that replaces one is told from it.
char g_owners[2];
char* g_live = nullptr;
// The entry this thread is finalizing, and whether it is to be replaced or only removed.
thread_local char* t_replacing = nullptr;
thread_local bool t_removing = false;

void Run(void* owner) {
    if (owner == t_replacing) {
        // glibc has freed the entry's slot before this call: the new entry takes it when it was the last one
        if (t_removing) return;
        char* next = owner == &g_owners[0] ? &g_owners[1] : &g_owners[0];
        g_live = next;
        abi::__cxa_atexit(Run, next, next);
        return;
    }
    if (void (*h)() = g_handler.load()) h();
}

void Finalize(bool removing) {
    if (!g_live) return;
    t_replacing = g_live;
    t_removing = removing;
    if (removing) g_live = nullptr;
    abi::__cxa_finalize(t_replacing); // no entry left when the exit has run it already: nothing is registered then
    t_replacing = nullptr;
    t_removing = false;
}

} // namespace

void PlaceExitHandlerFirst(void (*handler)()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = handler;
    if (g_live) {
        Finalize(false);
        return;
    }
    g_live = &g_owners[0];
    abi::__cxa_atexit(Run, g_live, g_live);
}

void KeepExitHandlerFirst() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Finalize(false);
}

void RemoveExitHandler() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Finalize(true);
    g_handler = nullptr;
}

} // namespace rtl
