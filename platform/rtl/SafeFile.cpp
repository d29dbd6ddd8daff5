#include "platform/rtl/SafeFile.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <type_traits>
#include <sys/stat.h>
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

std::string RandomTag() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(getpid()) << 32)};
    std::string tag(8, ' ');
    for (auto& c : tag)
        c = kChars[gen() % (sizeof kChars - 1)];
    return tag;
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

} // namespace

std::string SystemErrorText(int err) {
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf); the XSI one fills buf.
    auto result = strerror_r(err, buf, sizeof buf);
    if constexpr (std::is_same_v<decltype(result), char*>)
        return result;
    else
        return result == 0 ? std::string(buf) : "error " + std::to_string(err);
}

TSafeFile::TSafeFile(std::string target) : name_(std::move(target)) {
    if (Trim(name_).empty()) throw Exception("Informe o nome do arquivo");
    target_ = ResolveLinks(name_);
    struct stat st;
    bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) Throw(name_, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // a device or a FIFO: written in place, every write checked
        direct_ = true;
        fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) Throw(name_, errno);
        return;
    }
    const std::string dir = DirName(target_);
    const std::string base = BaseName(target_);
    for (int attempt = 0;; ++attempt) {
        temp_ = dir + "/." + base + "." + RandomTag() + ".tmp";
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) break;
        int err = errno;
        temp_.clear();
        if (err != EEXIST || attempt >= 100) Throw(name_, err);
    }
    pending_.emplace(temp_);
    if (exists) {
        // the replacement keeps the old file's permissions (and its owner, where allowed)
        if (fchmod(fd_, st.st_mode & 07777) != 0) {
            int err = errno;
            Abort();
            Throw(name_, err);
        }
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // only a privileged process may hand a file to another owner; keeping the group is best effort
        }
    }
    buffer_.reserve(kBufferSize);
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
    CloseChecked();
    if (!direct_ && ::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
    pending_.reset();
    committed_ = closed_ = true;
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
