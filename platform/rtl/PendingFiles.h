// Files being written that must not survive an interrupted run: the temporary files of whole-or-nothing output
// (SafeFile.h). The code that writes them registers them here; what to do on Ctrl+C is the program's decision,
// never a library's: a program that wants them gone on a signal calls RemovePendingFiles from its own handler.
//
// The registry is one per process. A program that carries this code and loads a library with its own copy exports
// the registry's storage under the name `torva_pending_files` (-Wl,--export-dynamic-symbol=torva_pending_files);
// every copy then registers there, so the program's handler also removes the files the library is writing.
#pragma once

#include <string>

namespace rtl {

// Registers `path` for the lifetime of the object; the slot stays this object's until it is destroyed, also after
// RemovePendingFiles has removed the file. Registration is best effort: beyond a few dozen files at once the extra
// ones are not tracked.
class TPendingFile {
public:
    explicit TPendingFile(const std::string& path);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

private:
    int slot_ = -1;
};

// Removes every registered file that is still there. Async-signal-safe.
void RemovePendingFiles() noexcept;

// For programs, never called by a library: Ctrl+C, SIGTERM and a hang-up end the program as usual, after removing
// the pending files (those of a library that registers in the program's exported registry included) and printing
// `aviso` (null: nothing) on standard error. A signal the program was started with ignored (nohup, a script that
// ignores SIGINT) stays ignored.
// `arquivo` (null: none) is the file the run is to write: when a signal comes once a new file is in place there (a
// regular file other than the one there at this call), the file stays and `aviso`, which says that nothing was
// written, is not printed.
void RemovePendingFilesOnSignals(const char* aviso, const char* arquivo = nullptr);

} // namespace rtl
