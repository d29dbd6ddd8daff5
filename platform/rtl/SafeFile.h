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
// Where the folder's file system allows it, the content is written into a file with no name at all, which a process
// killed outright (kill -9, a power cut) cannot leave behind; on Commit it is linked straight to a target that does
// not exist yet, or under a temporary name that is renamed over the existing target at once. Elsewhere the
// temporary file is named ".NAME.PID.RANDOM.tmp" (NAME shortened when the whole would not fit the folder's longest
// name) and stays locked while it is written. A named temporary is a pending file (PendingFiles.h) until Commit or
// Abort, so an interrupted run does not leave it behind; those left in a folder by processes that were killed
// outright are removed by the first named write into that folder of a later process (a folder is read once per
// process, however many files it holds and however many are written; a folder where files are written unnamed is
// never read). No other file is ever touched. A folder that cannot be synced after the rename is reported as such:
// the new file is in place but may not survive a power cut.
#pragma once

#include "platform/rtl/PendingFiles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

class TSafeFile {
public:
    enum class TMode {
        Replace, // Commit puts the new file in place of the target
        // Commit never replaces a file: it gives the new one the first free name of the target, the target with
        // "_2", "_3", ... "_1000" before its extension; Target() then names it
        NewName,
    };
    explicit TSafeFile(std::string target, TMode mode = TMode::Replace);
    ~TSafeFile(); // without Commit the temporary file is removed and the target stays as it was
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    void Write(const void* data, size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }

    // Descriptor of the open temporary file (buffered output is flushed first).
    int fd();
    // For writers that need a path of their own: write into TempPath() by name, then Commit. A file being written
    // without a name gets a temporary one here.
    std::string TempPath();
    // The file that Commit replaces (the symbolic link resolved); in NewName mode, once committed, the name given.
    const std::string& Target() const { return target_; }
    const std::string& FileName() const { return name_; }
    // The new file is in place (also when Commit then failed to sync its folder).
    bool Committed() const { return committed_; }

    void Commit();
    void Abort() noexcept;

private:
    void Flush();
    void CloseChecked();
    void OpenDirect(bool fifo);
    bool CreateUnnamed(const std::string& dir);
    void CreateTemporary(const std::string& dir);
    void NameTemporary();
    void PlaceNew();
    [[noreturn]] void Fail(int err);

    std::string name_;   // as the caller gave it
    std::string target_; // after following symbolic links
    std::string temp_;
    std::string tempStart_; // folder and the start of a temporary name, up to the random part
    TMode mode_;
    int fd_ = -1;
    bool direct_ = false;
    bool unnamed_ = false; // written into a file with no name yet
    bool existed_ = false; // the target was there when the file was opened
    bool closed_ = false;  // aborted, failed or committed
    bool committed_ = false;
    std::string buffer_;
    std::optional<TPendingFile> pending_; // the temporary file, until it is renamed or removed
};

// Writes `content` to `target` whole or not at all.
void WriteFileWhole(const std::string& target, std::string_view content);

// Text of the system's reason for errno value `err` ("No space left on device").
std::string SystemErrorText(int err);

namespace internal {
// For tests only: false makes every file from now on be written through a named temporary, as on a file system
// that has no unnamed files.
void AllowUnnamedFiles(bool allow);
// How many times this process has read a folder for stale temporaries.
int FolderSweeps();
} // namespace internal

// The folder for temporary files (TMPDIR when set and not empty, else /tmp) with a trailing '/'; a folder that does not
// exist or is no folder is refused with rtl::Exception naming it and the system's reason.
std::string TemporaryFolder();

} // namespace rtl
