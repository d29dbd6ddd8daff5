#include "platform/rtl/Unload.h"

#include <cstdlib>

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
} // namespace

bool Unloading() {
    return g_unloading;
}

} // namespace rtl
