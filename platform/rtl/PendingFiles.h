// Files being written that must not survive an interrupted run: the temporary files of whole-or-nothing output
// (SafeFile.h). A program that may be stopped with Ctrl+C installs RemovePendingFilesOnSignal once; a signal then
// removes every pending file before the process ends with the signal's usual status.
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

// SIGINT, SIGTERM and SIGHUP remove the pending files, print `message` (when not empty) on standard error and end
// the process as the signal would have.
void RemovePendingFilesOnSignal(const char* message = nullptr);

} // namespace rtl
