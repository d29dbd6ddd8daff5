// Whole-or-nothing file output: every file the system writes (PDF, spreadsheets, bank files) goes through here.
//
// The content is written to a temporary file created exclusively beside the target; on Commit its data is synced
// to the disk, it is renamed over the target and the folder is synced, so the target keeps its old content until
// the new one is complete and on the disk, also across a power cut. A symbolic link is followed: its target is
// replaced and the link stays. An existing target keeps its permission bits; a new one gets 0666 less the umask.
// A target that is not a regular file (a device such as /dev/full, a FIFO) cannot be replaced by a rename and is
// written directly instead; a FIFO that nobody reads is refused at once instead of waiting for a reader.
// Every failure throws rtl::Exception naming the file and carrying the system's reason.
//
// The temporary file is named ".NAME.PID.RANDOM.tmp" (NAME shortened when the whole would not fit the folder's
// longest name) and stays locked while it is written. It is a pending file (PendingFiles.h) until Commit or Abort,
// so an interrupted run does not leave it behind; those left in a folder by processes that were killed outright are
// removed by the first write into that folder of a later process (a folder is read once per process, however many
// files it holds and however many are written). No other file is ever touched. A folder that cannot be synced after
// the rename is reported as such: the new file is in place but may not survive a power cut.
#pragma once

#include "platform/rtl/PendingFiles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

class TSafeFile {
public:
    explicit TSafeFile(std::string target);
    ~TSafeFile(); // without Commit the temporary file is removed and the target stays as it was
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    void Write(const void* data, size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }

    // Descriptor of the open temporary file (buffered output is flushed first).
    int fd();
    // For writers that need a path of their own: write into TempPath() by name, then Commit.
    std::string TempPath() const { return direct_ ? target_ : temp_; }
    // The file that Commit replaces (the symbolic link resolved).
    const std::string& Target() const { return target_; }
    const std::string& FileName() const { return name_; }

    void Commit();
    void Abort() noexcept;

private:
    void Flush();
    void CloseChecked();
    void OpenDirect(bool fifo);
    void CreateTemporary(const std::string& dir, const std::string& base);
    [[noreturn]] void Fail(int err);

    std::string name_;   // as the caller gave it
    std::string target_; // after following symbolic links
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;
    bool closed_ = false; // aborted, failed or committed
    bool committed_ = false;
    std::string buffer_;
    std::optional<TPendingFile> pending_; // the temporary file, until it is renamed or removed
};

// Writes `content` to `target` whole or not at all.
void WriteFileWhole(const std::string& target, std::string_view content);

// Text of the system's reason for errno value `err` ("No space left on device").
std::string SystemErrorText(int err);

// The folder for temporary files (TMPDIR when set and not empty, else /tmp) with a trailing '/'; a folder that does not exist or is no
// folder is refused with rtl::Exception naming it and the system's reason.
std::string TemporaryFolder();

} // namespace rtl
