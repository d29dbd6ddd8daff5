#include "platform/rtl/Unload.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rtl {

namespace {
// The process's exit runs the exit handlers (this one among them) before the library's destructor functions; an
// unload (dlclose) runs the destructor functions without priority first, then the static objects' destructors and
// the exit handlers the library registered, then the destructor functions with a priority.
bool g_exiting = false, g_unloading = false;
void MarkExiting() {
    g_exiting = true;
}
__attribute__((constructor)) void RegisterExitMark() {
    std::atexit(MarkExiting);
}
__attribute__((destructor)) void RecordUnload() {
    g_unloading = !g_exiting;
}

// Plain values only: nothing here is destroyed at the exit.
struct ToFree {
    void (*free)(void*);
    void* object;
};
constexpr int kMaxToFree = 64;
ToFree g_toFree[kMaxToFree];
int g_toFreeCount = 0;
std::mutex g_toFreeMutex;
__attribute__((destructor(kUnloadPriority))) void FreeKeptObjects() {
    if (!g_unloading) return;
    for (int i = g_toFreeCount; i-- > 0;)
        g_toFree[i].free(g_toFree[i].object);
    g_toFreeCount = 0;
}
} // namespace

void FreeAtUnload(void (*free)(void*), void* object) {
    std::lock_guard<std::mutex> lock(g_toFreeMutex);
    if (g_toFreeCount == kMaxToFree) {
        std::fputs("rtl::FreeAtUnload: too many objects; one is left to the process's end\n", stderr);
        return;
    }
    g_toFree[g_toFreeCount++] = {free, object};
}

bool Unloading() {
    return g_unloading;
}

} // namespace rtl
