#include "platform/rtl/SafeFile.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace rtl {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string DirName(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Throw(const std::string& file, int err) {
    throw Exception(Format("Não foi possível gravar o arquivo %s: %s", file, SystemErrorText(err)));
}

// Follows symbolic links (also one that points at a file not yet created) to the file they stand for.
std::string ResolveLinks(const std::string& name) {
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hops >= 40) Throw(name, ELOOP);
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) Throw(name, errno);
        link.resize(static_cast<size_t>(n));
        path = link.starts_with('/') ? link : DirName(path) + "/" + link;
    }
}

constexpr size_t kTagSize = 8;

std::string RandomTag() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(getpid()) << 32)};
    static_assert(std::is_trivially_destructible_v<decltype(gen)>); // nothing for the thread's end to destroy
    std::string tag(kTagSize, ' ');
    for (auto& c : tag)
        c = kChars[gen() % (sizeof kChars - 1)];
    return tag;
}

// What a temporary name adds to the target's name: "." before it, then ".PID.RANDOM.tmp", the process number
// counted at its widest so that every process shortens a long name alike.
constexpr size_t kTempOverhead = 1 + 1 + 10 + 1 + kTagSize + 4;

// The start of the temporary names of `base` in a folder whose names hold at most `nameMax` bytes: ".NAME.", the
// name cut (never inside a character) when the whole would be too long.
std::string TempPrefix(const std::string& base, long nameMax) {
    const size_t room = nameMax > long(kTempOverhead) ? size_t(nameMax) - kTempOverhead : 1;
    size_t n = std::min(base.size(), room);
    while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80)
        --n;
    return "." + base.substr(0, n) + ".";
}

long NameMax(const std::string& dir) {
    errno = 0;
    const long n = pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? n : NAME_MAX;
}

// The process number of a temporary name "PREFIX" + "PID.RANDOM.tmp", or 0 when `name` is not one.
pid_t TempOwner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    std::string_view rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || rest.size() != dot + 1 + kTagSize + 4 ||
        !rest.ends_with(".tmp"))
        return 0;
    long long pid = 0;
    for (char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dot + 1, kTagSize))
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return 0;
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// The process number of any temporary name of ours, ".NAME." + "PID.RANDOM.tmp", or 0.
pid_t AnyTempOwner(std::string_view name) {
    const size_t tail = 1 + kTagSize + 4; // ".RANDOM.tmp"
    if (name.size() < 3 + tail || name[0] != '.') return 0;
    const size_t end = name.size() - tail;                  // where ".RANDOM.tmp" starts
    const size_t dot = name.rfind('.', end - 1);            // the dot before the process number
    if (dot == std::string_view::npos || dot < 2) return 0; // ".X." at the least before it
    return TempOwner(name, name.substr(0, dot + 1));
}

std::atomic<bool> g_allowUnnamed{true};
std::atomic<int> g_sweeps{0};

// Removes the temporary files that processes killed outright left behind in `dir`: a file of this user named like
// ours whose process is gone and whose lock nobody holds. Best effort: whatever cannot be checked stays.
void RemoveStaleTemporaries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    g_sweeps.fetch_add(1, std::memory_order_relaxed);
    const int dfd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') continue;
        const pid_t pid = AnyTempOwner(e->d_name);
        if (pid == 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st, again;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev)
            unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    closedir(d);
}

// Folders this process has already swept. Reading a folder costs as much as it holds, so each one is read on the
// first write into it, not on every write: what is left behind is left by processes that ended before this one
// started. A short ring of folder hashes; a folder pushed out of it is swept again on its next write.
struct SweptFolders {
    std::mutex lock;
    size_t hashes[64] = {};
    size_t next = 0;
};
SweptFolders g_swept; // trivially destructible: nothing runs when the library is unloaded

bool FirstWriteInto(const std::string& dir) {
    // the path and the folder it names now (a folder removed and made again under the same name is another one)
    struct stat st;
    std::string clave = dir;
    if (stat(dir.c_str(), &st) == 0) clave += ":" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const size_t h = std::hash<std::string>{}(clave);
    std::lock_guard guard(g_swept.lock);
    for (size_t k : g_swept.hashes)
        if (k == h) return false;
    g_swept.hashes[g_swept.next++ % std::size(g_swept.hashes)] = h;
    return true;
}

// A file system that cannot sync a file or a folder says so with these; there is nothing to wait for then.
bool SyncUnsupported(int err) {
    return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP;
}

// Writes all `size` bytes of `p`, again after an interrupted call: 0, or the errno of the write that failed.
int WriteAll(int fd, const char* p, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// A file with no name is given one through its entry in /proc, which needs no privilege (linking the descriptor
// itself does). Without /proc mounted, files are written through named temporaries.
bool ProcLinksAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// What an unnamed file cannot be made with here says that this file system (or kernel) has none.
bool UnnamedUnsupported(int err) {
    return err == EOPNOTSUPP || err == ENOTSUP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// The n-th name of a new file: the name itself, then "_n" before its extension.
std::string NthName(const std::string& path, int n) {
    if (n == 1) return path;
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= start) dot = path.size(); // no extension, or a name that starts with it
    return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

constexpr int kMaxNewNames = 1000;

} // namespace

namespace internal {
void AllowUnnamedFiles(bool allow) {
    g_allowUnnamed.store(allow);
}
int FolderSweeps() {
    return g_sweeps.load();
}
} // namespace internal

std::string SystemErrorText(int err) {
    // The C library's text, not the one of the language of the process's locale: the system's messages speak the
    // language the session chose, whatever the desktop's (a Qt host sets LC_MESSAGES from it).
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strerror_l(err, c);
}

std::string TemporaryFolder() {
    // an empty TMPDIR is no folder named: the default one is meant
    const char* env = std::getenv("TMPDIR");
    std::string folder = env && *env ? env : "/tmp";
    struct stat st;
    const int err = stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err) throw Exception(Format("A pasta temporária %s não pode ser usada: %s", folder, SystemErrorText(err)));
    if (folder.back() != '/') folder += '/';
    return folder;
}

TSafeFile::TSafeFile(std::string target, TMode mode) : name_(std::move(target)), mode_(mode) {
    if (Trim(name_).empty()) throw Exception("Informe o nome do arquivo");
    // a new name is never an existing file, nor the file a link names
    target_ = mode_ == TMode::NewName ? name_ : ResolveLinks(name_);
    struct stat st;
    existed_ = mode_ == TMode::Replace && stat(target_.c_str(), &st) == 0;
    if (existed_ && S_ISDIR(st.st_mode)) Throw(name_, EISDIR);
    if (existed_ && !S_ISREG(st.st_mode)) {
        OpenDirect(S_ISFIFO(st.st_mode));
        return;
    }
    const std::string dir = DirName(target_);
    tempStart_ = dir + "/" + TempPrefix(BaseName(target_), NameMax(dir)) + std::to_string(getpid()) + ".";
    if (!CreateUnnamed(dir)) CreateTemporary(dir);
    if (existed_) {
        // the replacement keeps the old file's permissions (and its owner, where allowed)
        if (fchmod(fd_, st.st_mode & 07777) != 0) Fail(errno);
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // only a privileged process may hand a file to another owner; keeping the group is best effort
        }
    }
    buffer_.reserve(kBufferSize);
}

// A device or a FIFO: written in place, every write checked. A FIFO is opened without waiting: with nobody reading
// it the open fails at once (ENXIO) instead of holding the run forever.
void TSafeFile::OpenDirect(bool fifo) {
    direct_ = true;
    fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
    if (fd_ < 0) {
        const int err = errno;
        if (fifo && err == ENXIO)
            throw Exception(
                Format("Não foi possível gravar o arquivo %s: nenhum programa está lendo este FIFO", name_));
        Throw(name_, err);
    }
    // once open, writes wait for the reader as usual
    if (fifo && fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) Fail(errno);
}

// A file with no name in `dir`: false when the file system has none (then a named temporary is used).
bool TSafeFile::CreateUnnamed(const std::string& dir) {
    if (!g_allowUnnamed.load() || !ProcLinksAvailable()) return false;
    fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        const int err = errno;
        if (UnnamedUnsupported(err)) return false;
        Throw(name_, err);
    }
    unnamed_ = true;
    // held until the file is closed, also while it has its temporary name
    flock(fd_, LOCK_EX | LOCK_NB);
    return true;
}

void TSafeFile::CreateTemporary(const std::string& dir) {
    if (FirstWriteInto(dir)) RemoveStaleTemporaries(dir);
    for (int attempt = 0;; ++attempt) {
        temp_ = tempStart_ + RandomTag() + ".tmp";
        // pending before it exists: a signal that comes right after the create still finds the file to remove
        pending_.emplace(temp_);
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) break;
        int err = errno;
        pending_.reset();
        temp_.clear();
        if (err != EEXIST || attempt >= 100) Throw(name_, err);
    }
    // held until the file is closed: while it is, no other process takes the file for a stale one
    flock(fd_, LOCK_EX | LOCK_NB);
}

// Gives the unnamed file a temporary name beside the target; it is pending from then on.
void TSafeFile::NameTemporary() {
    const std::string from = ProcPath(fd_);
    for (int attempt = 0;; ++attempt) {
        temp_ = tempStart_ + RandomTag() + ".tmp";
        pending_.emplace(temp_);
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int err = errno;
        pending_.reset();
        temp_.clear();
        if (err != EEXIST || attempt >= 100) Fail(err);
    }
    unnamed_ = false;
}

std::string TSafeFile::TempPath() {
    if (direct_) return target_;
    if (unnamed_ && !closed_) {
        Flush();
        NameTemporary();
    }
    return temp_;
}

// NewName: the finished file takes the first free name of the target. No name is ever taken from another file:
// an unnamed file is linked, a named one renamed without replacing; where neither can be done, the name is taken
// by creating it exclusively and the file renamed over it at once.
void TSafeFile::PlaceNew() {
    const std::string base = target_;
    const std::string from = unnamed_ ? ProcPath(fd_) : temp_;
    enum { kRenameNoReplace, kLink, kCreate } how = unnamed_ ? kLink : kRenameNoReplace;
    for (int n = 1;; ++n) {
        if (n > kMaxNewNames) Fail(EEXIST);
        const std::string name = NthName(base, n);
        int rc;
        if (how == kRenameNoReplace) {
            rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP)) {
                how = kLink;
                --n;
                continue;
            }
        } else if (how == kLink) {
            rc = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), unnamed_ ? AT_SYMLINK_FOLLOW : 0);
            if (rc != 0 && !unnamed_ && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP)) {
                how = kCreate;
                --n;
                continue;
            }
            if (rc == 0 && !unnamed_) ::unlink(from.c_str());
        } else {
            // the name is pending only once this process holds it
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
            rc = fd < 0 ? -1 : 0;
            if (fd >= 0) {
                ::close(fd);
                TPendingFile held(name);
                rc = ::rename(from.c_str(), name.c_str());
                if (rc != 0) {
                    const int err = errno;
                    ::unlink(name.c_str());
                    errno = err;
                }
            }
        }
        if (rc == 0) {
            target_ = name;
            return;
        }
        if (errno != EEXIST) Fail(errno);
    }
}

TSafeFile::~TSafeFile() {
    Abort();
}

void TSafeFile::Fail(int err) {
    Abort();
    Throw(name_, err);
}

void TSafeFile::Write(const void* data, size_t size) {
    if (closed_) throw Exception(Format("O arquivo %s já foi fechado", name_));
    if (buffer_.size() + size > kBufferSize) {
        Flush();
        if (size >= kBufferSize) {
            if (const int err = WriteAll(fd_, static_cast<const char*>(data), size)) Fail(err);
            return;
        }
    }
    buffer_.append(static_cast<const char*>(data), size);
}

void TSafeFile::Flush() {
    if (const int err = WriteAll(fd_, buffer_.data(), buffer_.size())) Fail(err);
    buffer_.clear();
}

int TSafeFile::fd() {
    if (closed_) throw Exception(Format("O arquivo %s já foi fechado", name_));
    Flush();
    return fd_;
}

void TSafeFile::CloseChecked() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void TSafeFile::Commit() {
    if (committed_) return;
    if (closed_) throw Exception(Format("O arquivo %s não foi gravado", name_));
    Flush();
    if (direct_) {
        CloseChecked();
        committed_ = closed_ = true;
        return;
    }
    // the data reaches the disk before the name does: after a power cut the target is the old file or the new one,
    // never an empty or short one
    if (fdatasync(fd_) != 0 && !SyncUnsupported(errno)) Fail(errno);
    if (mode_ == TMode::NewName) {
        if (!unnamed_) CloseChecked();
        PlaceNew();
    } else if (unnamed_) {
        // a target that is not there is simply the file's first name; one that is there (or has come meanwhile)
        // is replaced through a temporary name, pending for that instant only
        const std::string from = ProcPath(fd_);
        bool placed = false;
        if (!existed_) {
            placed = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!placed && errno != EEXIST) Fail(errno);
        }
        if (!placed) {
            NameTemporary();
            if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
        }
    } else {
        CloseChecked();
        if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
    }
    temp_.clear();
    pending_.reset();
    committed_ = closed_ = true;
    if (fd_ >= 0) {
        // the file is in place and its data synced: closing it has nothing left to report
        ::close(fd_);
        fd_ = -1;
    }
    // and the new name itself reaches the disk
    const int dir = ::open(DirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return; // a folder that may be written but not read cannot be synced by anyone
    const int err = ::fsync(dir) != 0 && !SyncUnsupported(errno) ? errno : 0;
    ::close(dir);
    // the new file is in place; only its name may not be on the disk yet
    if (err)
        throw Exception(Format("O arquivo %s foi gravado, mas pode não resistir a uma queda de energia: a pasta não "
                               "foi sincronizada (%s)",
                               mode_ == TMode::NewName ? target_ : name_, SystemErrorText(err)));
}

void TSafeFile::Abort() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !direct_ && !temp_.empty()) ::unlink(temp_.c_str());
    pending_.reset();
    closed_ = true;
    buffer_.clear();
}

void WriteFileWhole(const std::string& target, std::string_view content) {
    TSafeFile f(target);
    f.Write(content);
    f.Commit();
}

} // namespace rtl
