// Files being written that must not survive an interrupted run: the temporary files of whole-or-nothing output
// (SafeFile.h). Around work that may be stopped with Ctrl+C, TRemovePendingFilesOnSignal makes the signal remove
// every pending file before the process ends with the signal's usual status.
#pragma once

#include <string>

namespace rtl {

// Registers `path` for the lifetime of the object. Registration is best effort: beyond a few dozen files at once
// the extra ones are not tracked.
class TPendingFile {
public:
    explicit TPendingFile(const std::string& path);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

private:
    int slot_ = -1;
};

// Removes every registered file. Async-signal-safe.
void RemovePendingFiles() noexcept;

// While it exists, SIGINT, SIGTERM and SIGHUP first remove the pending files and print `message` (when given) on
// standard error, then get the handling they had before, by default the end of the process. A library that writes
// files inside another program's process installs it only around its own long work.
class TRemovePendingFilesOnSignal {
public:
    explicit TRemovePendingFilesOnSignal(const char* message = nullptr);
    ~TRemovePendingFilesOnSignal();
    TRemovePendingFilesOnSignal(const TRemovePendingFilesOnSignal&) = delete;
    TRemovePendingFilesOnSignal& operator=(const TRemovePendingFilesOnSignal&) = delete;
};

} // namespace rtl
