#include "platform/rtl/PendingFiles.h"

#include <atomic>
#include <csignal>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl::pending {

// A slot is free, being filled or emptied, holds the path of a file, or holds the path of a file already removed
// (the slot still belongs to its TPendingFile).
enum : int { kFree = 0, kBusy = 1, kHeld = 2, kRemoved = 3 };
constexpr int kSlots = 32;

struct TSlot {
    std::atomic<int> State{kFree};
    char Path[PATH_MAX];
};
struct TRegistry {
    TSlot Slots[kSlots];
};

} // namespace rtl::pending

// This copy's storage; the one a program exports is found by name and takes precedence.
extern "C" rtl::pending::TRegistry torva_pending_files;
rtl::pending::TRegistry torva_pending_files;

namespace rtl {

namespace {

using namespace pending;

std::atomic<TRegistry*> g_registry{nullptr};

TRegistry& Registry() {
    TRegistry* r = g_registry.load();
    if (!r) {
        void* exported = dlsym(RTLD_DEFAULT, "torva_pending_files");
        r = exported ? static_cast<TRegistry*>(exported) : &torva_pending_files;
        g_registry.store(r);
    }
    return *r;
}

} // namespace

TPendingFile::TPendingFile(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        TSlot& s = Registry().Slots[i];
        int expected = kFree;
        if (s.State.compare_exchange_strong(expected, kBusy)) {
            std::memcpy(s.Path, path.c_str(), path.size() + 1);
            s.State.store(kHeld);
            slot_ = i;
            return;
        }
    }
}

TPendingFile::~TPendingFile() {
    if (slot_ < 0) return;
    std::atomic<int>& state = Registry().Slots[slot_].State;
    // kBusy: a signal handler on another thread is removing the file right now.
    for (int s = state.load();; s = state.load())
        if (s != kBusy && state.compare_exchange_weak(s, kFree)) return;
}

void RemovePendingFiles() noexcept {
    TRegistry* r = g_registry.load();
    if (!r) r = &torva_pending_files; // nothing registered through this copy: the program's own storage
    for (TSlot& s : r->Slots) {
        int expected = kHeld;
        if (s.State.compare_exchange_strong(expected, kBusy)) {
            ::unlink(s.Path);
            s.State.store(kRemoved);
        }
    }
}

namespace {

const char* g_avisoInterrupcao = nullptr; // printed when a signal ends the program before the file was written

// The file the run writes and what was at its path before the run (null and nothing when there is none).
char g_arquivo[PATH_MAX];
bool g_temArquivo = false;
bool g_haviaArquivo = false;
struct stat g_anterior {};

// A new regular file at the run's path: one renamed into place since the handler was set up. Async-signal-safe.
bool ArquivoGravado() {
    if (!g_temArquivo) return false;
    struct stat atual {};
    if (::stat(g_arquivo, &atual) != 0 || !S_ISREG(atual.st_mode)) return false;
    if (!g_haviaArquivo) return true;
    return atual.st_dev != g_anterior.st_dev || atual.st_ino != g_anterior.st_ino ||
           atual.st_mtim.tv_sec != g_anterior.st_mtim.tv_sec || atual.st_mtim.tv_nsec != g_anterior.st_mtim.tv_nsec ||
           atual.st_size != g_anterior.st_size;
}

void AoSinal(int sinal) {
    // Once the temporary files are gone a rename into place can no longer happen: what is at the path now is what
    // the run leaves.
    RemovePendingFiles();
    if (g_avisoInterrupcao && !ArquivoGravado()) {
        const ssize_t n = ::write(STDERR_FILENO, g_avisoInterrupcao, std::strlen(g_avisoInterrupcao));
        (void)n;
    }
    std::signal(sinal, SIG_DFL);
    std::raise(sinal); // delivered once this handler returns: the usual status of the signal
}

} // namespace

void RemovePendingFilesOnSignals(const char* aviso, const char* arquivo) {
    g_avisoInterrupcao = aviso;
    g_temArquivo = arquivo && std::strlen(arquivo) < PATH_MAX;
    if (g_temArquivo) {
        std::strcpy(g_arquivo, arquivo);
        g_haviaArquivo = ::stat(g_arquivo, &g_anterior) == 0;
    }
    for (int sinal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction atual {};
        if (sigaction(sinal, nullptr, &atual) != 0 || atual.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = AoSinal;
        sigemptyset(&sa.sa_mask);
        sigaction(sinal, &sa, nullptr);
    }
}

} // namespace rtl
