#include "platform/rtl/PendingFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace rtl {

namespace {

constexpr int kSlots = 32;

// A slot is free (0), being filled or emptied (1), or holds a path (2).
struct TSlot {
    std::atomic<int> State{0};
    char Path[PATH_MAX];
};
TSlot g_slots[kSlots];
const char* g_message = nullptr;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
int g_installed = 0; // nesting depth of the guards

void onSignal(int sig) {
    RemovePendingFiles();
    if (g_message) {
        const ssize_t n = ::write(STDERR_FILENO, g_message, std::strlen(g_message));
        (void)n;
    }
    for (int i = 0; i < 3; ++i)
        if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    std::raise(sig);
}

} // namespace

TPendingFile::TPendingFile(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].State.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].Path, path.c_str(), path.size() + 1);
            g_slots[i].State.store(2);
            slot_ = i;
            return;
        }
    }
}

TPendingFile::~TPendingFile() {
    if (slot_ >= 0) g_slots[slot_].State.store(0);
}

void RemovePendingFiles() noexcept {
    for (TSlot& s : g_slots) {
        int expected = 2;
        if (s.State.compare_exchange_strong(expected, 1)) {
            ::unlink(s.Path);
            s.State.store(0);
        }
    }
}

TRemovePendingFilesOnSignal::TRemovePendingFilesOnSignal(const char* message) {
    if (g_installed++ > 0) return;
    g_message = message;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &sa, &g_previous[i]);
}

TRemovePendingFilesOnSignal::~TRemovePendingFilesOnSignal() {
    if (--g_installed > 0) return;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_message = nullptr;
}

} // namespace rtl
