/*
 * Defines fdatasync, fsync, rename, linkat and renameat2 over the C library's own, then passes
 * each call on to the next definition that dlsym finds. Both syncs go through one function that
 * may raise a signal, record the call, fail it or skip it before the real sync; renames and links
 * are recorded and passed on. The switches are globals, set at load from the environment and later
 * by the syncprobe functions.
 */
#include "SyncProbe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
bool g_record = false;
int g_fail = 0;
int g_failFolder = 0;
// A signal waiting for the next sync; 0 means none. It is read and cleared outside g_mutex.
int g_raise = 0;
bool g_skip = false;

// The environment's choice, for a program that runs with the probe preloaded.
[[maybe_unused]] const bool g_fromEnvironment = [] {
    const char* v = std::getenv("SYNCPROBE_SYNC");
    // An unset variable, or a value other than the three tested here, leaves the syncs working.
    const std::string choice = v ? v : "";
    g_skip = choice == "skip";
    g_fail = choice == "EIO" ? EIO : choice == "ENOSPC" ? ENOSPC : 0;
    return true;
}();
std::vector<std::string> g_calls;

std::string PathOf(int fd) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so the string is built from the returned length. A descriptor
    // that can't be resolved gives "?".
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return n < 0 ? "?" : std::string(path, static_cast<size_t>(n));
}

// RTLD_NEXT searches after this object; a plain lookup could find the wrapper here, which would
// then call itself.
template <class F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Sync(const char* name, int fd, int (*real)(int)) {
    // Raised before the lock is taken, so that a handler which syncs on this thread doesn't block
    // on g_mutex, and cleared first, so that its sync doesn't raise again.
    if (const int sig = g_raise) {
        g_raise = 0;
        raise(sig);
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_record) g_calls.push_back(std::string(name) + " " + PathOf(fd));
        // Failure comes before skipping: with both EIO and skip set, the sync returns -1. The call
        // is already recorded by then.
        if (g_fail) {
            errno = g_fail;
            return -1;
        }
        struct stat st;
        if (g_failFolder && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = g_failFolder;
            return -1;
        }
        if (g_skip) return 0;
    }
    // Runs after the lock is released, so a slow sync doesn't hold up other threads' calls.
    return real(fd);
}

} // namespace

namespace syncprobe {

void Record(bool on) {
    std::lock_guard lock(g_mutex);
    g_record = on;
    g_calls.clear();
}

std::vector<std::string> Calls() {
    std::lock_guard lock(g_mutex);
    return g_calls;
}

void RaiseAtSync(int sig) {
    g_raise = sig;
}

void SkipSync(bool on) {
    std::lock_guard lock(g_mutex);
    g_skip = on;
}

void FailSync(int err) {
    std::lock_guard lock(g_mutex);
    g_fail = err;
}

void FailFolderSync(int err) {
    std::lock_guard lock(g_mutex);
    g_failFolder = err;
}

} // namespace syncprobe

extern "C" int fdatasync(int fd) {
    static auto real = Next<int (*)(int)>("fdatasync");
    return Sync("fdatasync", fd, real);
}

extern "C" int fsync(int fd) {
    static auto real = Next<int (*)(int)>("fsync");
    return Sync("fsync", fd, real);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    {
        std::lock_guard lock(g_mutex);
        // Recorded before the call, so a rename that fails is listed too.
        if (g_record) g_calls.push_back(std::string("rename ") + from + " " + to);
    }
    return real(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    {
        std::lock_guard lock(g_mutex);
        // The names are kept as passed; the folder descriptors they may be relative to are not
        // recorded.
        if (g_record) g_calls.push_back(std::string("link ") + from + " " + to);
    }
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    {
        std::lock_guard lock(g_mutex);
        if (g_record) g_calls.push_back(std::string("rename ") + from + " " + to);
    }
    return real(fromDir, from, toDir, to, flags);
}
