// Watches and disturbs the calls that make a file durable. Linked into a test program, it stands in front of the C
// library's fdatasync, fsync, rename, renameat2 and linkat: it can record them in order (with the paths their
// descriptors name) and make the syncs fail as a failing disk would, or skip them (the cost of a write without them,
// for benchmarks).
//
// Built as libsyncprobe_preload.so it does the same for any program started with LD_PRELOAD, driven by the
// environment: SYNCPROBE_SYNC=skip skips the syncs, SYNCPROBE_SYNC=EIO (or ENOSPC) makes them fail.
#pragma once

#include <string>
#include <vector>

namespace syncprobe {

// Starts recording (and forgets what was recorded), or stops.
void Record(bool on);
// "fdatasync PATH", "fsync PATH", "rename FROM TO", "link FROM TO", in the order they were made.
std::vector<std::string> Calls();
// From now on fdatasync and fsync fail with `err`; 0 lets them work again.
void FailSync(int err);
// From now on only the syncs of folders fail with `err` (the file's own data still reaches the disk).
void FailFolderSync(int err);
// The next fdatasync or fsync first raises `sig`, as if the signal arrived while the file was being synced.
void RaiseAtSync(int sig);
// From now on fdatasync and fsync return at once, having synced nothing.
void SkipSync(bool on);

} // namespace syncprobe
