/*
 * Checks that files written through TSafeFile and WriteFileWhole show up under their target names
 * whole or not at all, with the right permissions, links and error messages, and with no temporary
 * files left over. A fixture gives each test a folder of its own and chooses between unnamed files
 * and named temporaries; the SafeFile tests run both ways. Small helpers read and write the folder
 * by plain means, so that results are not judged by the code under test. The probe in syncprobe
 * records the sync, link and rename calls or makes a sync fail. The umask, the unnamed-file
 * switch, the probe's settings and TMPDIR belong to the whole process, so whatever changes them
 * has to put them back.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/SyncProbe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rtl;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// real content instead of throwing.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates and writes the file in place, so an existing one keeps its permissions. The stream is
// a temporary, closed before the function returns, so the next line already sees the content.
void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Lists hidden files and subfolders too, but not what is inside them. Comparing the whole set is
// what exposes a forgotten temporary file, whatever its name.
std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The mask drops the file type: 0100644 becomes 0644. Links are followed, and a failed stat leaves
// the zeroed structure, which gives 0.
mode_t Mode(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A fresh folder per test, under /tmp so another user can be given access to it; files written into it without a
// name (the way of a file system that has them) or through named temporaries (the way of one that has not).
class Folder : public ::testing::Test {
protected:
    // Only stores the choice; SetUp applies it before the test body runs.
    explicit Folder(bool unnamed = true) : unnamed(unnamed) {}
    void SetUp() override {
        char tmpl[] = "/tmp/safefile.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A fixed umask makes the expected mode of a new file the same on every machine: 0666 less
        // 022 is 0644.
        oldMask = umask(022);
        internal::AllowUnnamedFiles(unnamed);
    }
    void TearDown() override {
        internal::AllowUnnamedFiles(true);
        umask(oldMask);
        // A test may leave the folder at 0555, and an ordinary user cannot delete entries from
        // such a folder, so write access comes back before remove_all.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    bool unnamed;
    fs::path dir;
    mode_t oldMask = 0;
};

// Both ways.
class SafeFile : public Folder, public ::testing::WithParamInterface<bool> {
protected:
    // GetParam can be used here because googletest sets the parameter before it constructs the
    // fixture.
    SafeFile() : Folder(GetParam()) {}
};
// The empty prefix and the name generator make the tests read as SafeFile.Name/Unnamed and
// SafeFile.Name/Named.
INSTANTIATE_TEST_SUITE_P(, SafeFile, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

class NamedTemporaries : public Folder {
protected:
    NamedTemporaries() : Folder(false) {}
};
class UnnamedFiles : public Folder {};

// No UTF-8 sequence cut short.
bool WholeCharacters(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence, and 0 marks a continuation byte where a
        // character should start. For "ã" (C3 A3) n is 2; if the text was cut after C3, i + n
        // passes the end and the result is false.
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Catches only the library's Exception; any other type goes through to the caller. The text
// returned when nothing fails contains none of the messages the tests search for, so a missing
// failure shows up as a failed find.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

} // namespace

TEST_P(SafeFile, NewAndReplacedFilesAreWrittenWholeAndLeaveNothingBehind) {
    const auto target = dir / "remessa.txt";
    WriteFileWhole(target, "first\r\n");
    EXPECT_EQ(Read(target), "first\r\n");
    EXPECT_EQ(Mode(target), 0644u) << "a new file gets 0666 less the umask";

    // larger than the internal buffer, in pieces of every size
    std::string big;
    {
        TSafeFile f(target);
        // Piece lengths run from 0 to 96, empty ones included, and add up to 959,289 bytes; the
        // single write of 200,000 after them brings the file to 1,159,289.
        for (int i = 0; i < 20000; ++i) {
            std::string piece(size_t(i % 97), char('a' + i % 26));
            f.Write(piece);
            big += piece;
        }
        f.Write(std::string(200000, 'z'));
        big += std::string(200000, 'z');
        EXPECT_EQ(Read(target), "first\r\n") << "the target keeps its old content until Commit";
        // Only checked without names: a named temporary would rightly be a second entry in the
        // folder at this point.
        if (unnamed) {
            EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"}) << "the file being written has no name";
        }
        f.Commit();
    }
    EXPECT_EQ(Read(target), big);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});
}

TEST_P(SafeFile, AbortOrFailureKeepsTheOldContentAndRemovesTheTemporaryFile) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    {
        TSafeFile f(target);
        f.Write("new content");
        // Holds for unnamed files too: once the path is asked for, there must be a file at it. It
        // has to be in the target's folder, since a rename cannot cross file systems.
        EXPECT_TRUE(fs::exists(f.TempPath()));
        EXPECT_EQ(fs::path(f.TempPath()).parent_path(), dir);
    } // destroyed without Commit
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});

    TSafeFile f(target);
    f.Abort();
    EXPECT_THROW(f.Write("x"), Exception);
    EXPECT_THROW(f.Commit(), Exception) << "an aborted file is never reported as written";
    EXPECT_EQ(Read(target), "old");
}

TEST_P(SafeFile, ExistingFileKeepsItsPermissions) {
    // None of these modes is 0644, the mode of a new file here, so a replacement that did not copy
    // the old permissions would be noticed. They are set with chmod because Put creates files with
    // the default mode.
    for (mode_t mode : {0600u, 0640u, 0751u}) {
        const auto target = dir / "kept.txt";
        Put(target, "old");
        chmod(target.c_str(), mode);
        WriteFileWhole(target, "new");
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Mode(target), mode);
    }
}

TEST_P(SafeFile, SymbolicLinkKeepsPointingAtTheReplacedTarget) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "remessa.txt", "old");
    fs::create_symlink("real/remessa.txt", dir / "link.txt"); // relative to the link's folder
    fs::create_symlink(dir / "link.txt", dir / "link2.txt");  // a chain of links
    // The path resolves from link2.txt to link.txt to real/remessa.txt. A rename over the path as
    // given would turn link2.txt into a regular file and leave "old" in the real one.
    WriteFileWhole(dir / "link2.txt", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2.txt"));
    EXPECT_EQ(Read(dir / "real" / "remessa.txt"), "new");
    EXPECT_EQ(Entries(dir / "real"), std::set<std::string>{"remessa.txt"})
        << "the temporary file lives beside the target";

    // a link to a file not created yet creates the file the link names
    fs::create_symlink("real/later.txt", dir / "dangling.txt");
    WriteFileWhole(dir / "dangling.txt", "later");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(Read(dir / "real" / "later.txt"), "later");

    // Two links that name each other never reach a file, so the resolution has to end with the
    // system's error instead of going round forever.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_NE(FailureOf([&] { WriteFileWhole(dir / "loop1", "x"); }).find("Too many levels of symbolic links"),
              std::string::npos);
}

TEST_P(SafeFile, FilesWithTemporaryLookingNamesAreNeverTouched) {
    const auto target = dir / "remessa.txt";
    const std::set<std::string> others = {"remessa.txt.tmp", ".remessa.txt.tmp", "remessa.tmp", "~remessa.txt"};
    for (auto& n : others)
        Put(dir / n, "user file " + n);
    // Repeated writes give each round a chance to pick, overwrite or clean up one of the user's
    // files; the exact set at the end also shows that no round left anything.
    for (int i = 0; i < 20; ++i)
        WriteFileWhole(target, "round " + std::to_string(i));
    EXPECT_EQ(Read(target), "round 19");
    for (auto& n : others)
        EXPECT_EQ(Read(dir / n), "user file " + n);
    auto expected = others;
    expected.insert("remessa.txt");
    EXPECT_EQ(Entries(dir), expected);
}

TEST_P(SafeFile, FailuresNameTheFileAndCarryTheSystemsReason) {
    // a device is written in place; the full device refuses the bytes
    std::string full = FailureOf([] { WriteFileWhole("/dev/full", "remessa"); });
    EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;
    EXPECT_NE(full.find("/dev/full"), std::string::npos) << full;

    std::string missing = FailureOf([&] { WriteFileWhole(dir / "nope" / "remessa.txt", "x"); });
    EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
    EXPECT_NE(missing.find("remessa.txt"), std::string::npos) << missing;

    // The target is the folder itself, which exists but cannot be replaced by a file.
    std::string folder = FailureOf([&] { WriteFileWhole(dir, "x"); });
    EXPECT_NE(folder.find("Is a directory"), std::string::npos) << folder;

    EXPECT_THROW(WriteFileWhole("", "x"), Exception);
    // None of the failed writes may leave a temporary file behind, and this folder was empty from
    // the start.
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

TEST_P(SafeFile, ReadOnlyFolderIsReportedAsPermissionDenied) {
    Put(dir / "remessa.txt", "old");
    chmod(dir.c_str(), 0555);
    // The file is writable by everyone, so the refusal can only come from the folder. The
    // unchanged content at the end also rules out a silent fallback to writing in place.
    chmod((dir / "remessa.txt").c_str(), 0666);
    // run as an unprivileged user: the superuser may write anywhere
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            std::string why = FailureOf([&] { WriteFileWhole(dir / "remessa.txt", "new"); });
            std::_Exit(
                why.find("Permission denied") != std::string::npos && why.find("remessa.txt") != std::string::npos ? 0
                                                                                                                   : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read(dir / "remessa.txt"), "old");
}

TEST_F(UnnamedFiles, FifoIsWrittenInPlaceAndOneNobodyReadsIsRefusedAtOnce) {
    const auto fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // nobody reads: refused at once, in a child that an alarm ends if the open waits for a reader instead
    EXPECT_EXIT(
        {
            alarm(10);
            std::string why = FailureOf([&] { WriteFileWhole(fifo, "lost"); });
            std::_Exit(why.find("nenhum programa está lendo") != std::string::npos &&
                               why.find("pipe") != std::string::npos
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Without O_NONBLOCK this open would wait for a writer, and the only one is further down in
    // this same thread. The 16 bytes written fit in the pipe's buffer, so the write finishes
    // before anything is read.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteFileWhole(fifo, "through the pipe");
    char buf[64];
    const ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    // A failed read returns -1, which as a size_t would be a huge length; the max turns it into an
    // empty string and a plain comparison failure.
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), "through the pipe");
    // Renaming a temporary file over the path would have replaced the pipe with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The data reaches the disk before the file takes the target's name, and the folder after it. An unnamed file is
// linked straight to a new target, or under a temporary name renamed over an existing one.
TEST_P(SafeFile, CommitSyncsTheDataBeforeTheFileTakesItsNameAndTheFolderAfterIt) {
    const auto target = dir / "remessa.txt";
    // The first round creates the target, the second replaces it.
    for (bool existing : {false, true}) {
        if (existing) Put(target, "old");
        syncprobe::Record(true);
        WriteFileWhole(target, "new");
        auto calls = syncprobe::Calls();
        syncprobe::Record(false);
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});
        ASSERT_GE(calls.size(), 3u) << ::testing::PrintToString(calls);
        EXPECT_EQ(calls.back(), "fsync " + dir.string());
        // The expected calls are: a named temporary gives fdatasync, rename, fsync; an unnamed
        // file with a new target gives fdatasync, link, fsync; an unnamed file over an existing
        // target gives fdatasync, link, rename, fsync.
        const std::string synced = calls[0].substr(std::string("fdatasync ").size());
        ASSERT_TRUE(calls[0].starts_with("fdatasync ")) << calls[0];
        std::string temp = synced;
        if (unnamed) {
            EXPECT_TRUE(synced.ends_with("(deleted)")) << synced; // a file with no name in the folder
            EXPECT_TRUE(calls[1].starts_with("link /proc/self/fd/")) << calls[1];
            if (!existing) {
                EXPECT_TRUE(calls[1].ends_with(" " + target.string())) << calls[1];
                EXPECT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
                continue;
            }
            // The last word of the call is the temporary name the file was linked to; this works
            // because the folder's path has no spaces. Dropping the link entry leaves the same
            // three calls as for a named temporary, so the checks below serve both ways.
            temp = calls[1].substr(calls[1].rfind(' ') + 1);
            calls.erase(calls.begin() + 1);
        }
        EXPECT_TRUE(temp.starts_with((dir / ".remessa.txt.").string())) << temp;
        ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
        EXPECT_EQ(calls[1], "rename " + temp + " " + target.string());
        fs::remove(target);
    }

    // a device is written in place: nothing to rename, nothing to sync
    syncprobe::Record(true);
    WriteFileWhole("/dev/null", "x");
    EXPECT_TRUE(syncprobe::Calls().empty()) << ::testing::PrintToString(syncprobe::Calls());
    syncprobe::Record(false);
}

TEST_P(SafeFile, FailedSyncIsAFailedWriteAndKeepsThePreviousFile) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    syncprobe::FailSync(EIO);
    const std::string why = FailureOf([&] { WriteFileWhole(target, "new"); });
    // The failure stays set until it is cleared, so it is cleared before any later write can meet
    // it.
    syncprobe::FailSync(0);
    EXPECT_NE(why.find("Input/output error"), std::string::npos) << why;
    EXPECT_NE(why.find("remessa.txt"), std::string::npos) << why;
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});
}

// The file is renamed into place, but its folder cannot be synced: the message says what is true.
TEST_P(SafeFile, FailedFolderSyncSaysTheFileIsWrittenButMayNotSurviveAPowerCut) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    syncprobe::FailFolderSync(EIO);
    const std::string why = FailureOf([&] { WriteFileWhole(target, "new"); });
    syncprobe::FailFolderSync(0);
    EXPECT_NE(why.find("remessa.txt foi gravado, mas pode não resistir a uma queda de energia"), std::string::npos)
        << why;
    EXPECT_NE(why.find("Input/output error"), std::string::npos) << why;
    // Unlike a failed data sync, this error comes after the rename, so the new content is already
    // in place and is not taken back.
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});

    // a new name: the message names the file given
    TSafeFile f(target, TSafeFile::TMode::NewName);
    f.Write("newer");
    syncprobe::FailFolderSync(EIO);
    const std::string novo = FailureOf([&] { f.Commit(); });
    syncprobe::FailFolderSync(0);
    EXPECT_NE(novo.find("remessa_2.txt foi gravado, mas pode não resistir"), std::string::npos) << novo;
    // Commit threw, yet the file is there: a caller cannot take an exception from Commit as proof
    // that nothing was written.
    EXPECT_TRUE(f.Committed());
    EXPECT_EQ(Read(dir / "remessa_2.txt"), "newer");
}

TEST_P(SafeFile, TemporaryNameFitsTheFolderForEveryValidTargetName) {
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    // Also catches the -1 of a failed pathconf, and keeps the subtractions below from wrapping
    // round as size_t.
    ASSERT_GT(nameMax, 40);
    std::string accented;
    while (long(accented.size()) + 2 <= nameMax)
        accented += "ã"; // two bytes each: the cut must not split one
    // With the common limit of 255 the lengths are 225, 242, 255, 255 and 254. The temporary name
    // adds a dot in front and its own ending, so the longer names have to be cut to fit.
    for (const std::string& name :
         {std::string(size_t(nameMax) - 30, 'r'), std::string(size_t(nameMax) - 13, 'r'),
          std::string(size_t(nameMax) - 4, 'r') + ".txt", std::string(size_t(nameMax), 'r'), accented}) {
        const auto target = dir / name;
        {
            TSafeFile f(target);
            const std::string temp = fs::path(f.TempPath()).filename();
            EXPECT_LE(long(temp.size()), nameMax);
            // Twenty bytes are ten whole "ã" in the accented name, so this comparison does not
            // itself split a character.
            EXPECT_TRUE(temp.starts_with("." + name.substr(0, 20))) << "the temporary name shows whose it is";
            EXPECT_TRUE(WholeCharacters(temp)) << temp;
            f.Write(name);
            f.Commit();
        }
        EXPECT_EQ(Read(target), name);
        EXPECT_EQ(Entries(dir), std::set<std::string>{name});
        fs::remove(target);
    }
}

TEST_F(NamedTemporaries, TemporariesLeftByAKilledProcessAreRemovedByTheNextProcessesFirstWriteIntoTheFolder) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    // a child stopped in the middle of the write, with no chance to clean up
    const pid_t child = fork();
    if (child == 0) {
        TSafeFile f(target);
        f.Write("half");
        f.fd();
        // _Exit runs no destructors, so the child's TSafeFile has no chance to remove its
        // temporary file. Whatever the child remembers about folders already read is lost with it,
        // as it works on its own copy of the memory.
        std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Until it is reaped, the child's number still belongs to a process; only after this can it
    // stand for a dead writer.
    waitpid(child, &status, 0);
    ASSERT_EQ(Entries(dir).size(), 2u) << "the child left its temporary file";
    const std::string dead = std::to_string(child);

    // a stale temporary of another target in the folder goes as well
    Put(dir / (".outro.txt." + dead + ".abcdEFGH.tmp"), "half");
    // names alike that are not a stale temporary, or whose writer may still be alive
    const std::set<std::string> kept = {".remessa.txt." + dead + ".abc.tmp",
                                        ".remessa.txt." + dead + ".abcdEFGH.tmp.bak",
                                        "." + dead + ".abcdEFGH.tmp",
                                        "remessa.txt." + dead + ".abcdEFGH.tmp",
                                        ".remessa.txt.1.abcdEFGH.tmp",
                                        ".remessa.txt." + dead + ".lockedXY.tmp",
                                        ".remessa.txt." + dead + ".symlinkX.tmp"};
    // The first four names break the pattern of dot, target, process number, eight characters and
    // .tmp: a short part, an extra ending, no target, no leading dot. Number 1 belongs to a
    // process that is running. The last two fit the pattern, but one is locked and the other is a
    // link, made separately since Put would create a regular file.
    for (const auto& n : kept)
        if (n.find("symlink") == std::string::npos) Put(dir / n, "user file");
    fs::create_symlink("remessa.txt", dir / (".remessa.txt." + dead + ".symlinkX.tmp"));
    const int locked = open((dir / (".remessa.txt." + dead + ".lockedXY.tmp")).c_str(), O_RDONLY);
    // A flock belongs to the open file, not to the process, so another open of the same file here
    // meets the lock just as a different process would.
    ASSERT_EQ(flock(locked, LOCK_EX), 0); // still being written by a process this one cannot see

    const int sweeps = internal::FolderSweeps();
    WriteFileWhole(target, "new");
    WriteFileWhole(dir / "outro.txt", "new");
    EXPECT_EQ(internal::FolderSweeps(), sweeps + 1) << "the folder is read once, on the first write into it";
    // Removed so that the expected set is just the kept names and remessa.txt.
    fs::remove(dir / "outro.txt");
    close(locked);
    auto expected = kept;
    expected.insert("remessa.txt");
    EXPECT_EQ(Entries(dir), expected);
    EXPECT_EQ(Read(target), "new");
}

// A writer killed outright in the middle of its file leaves nothing behind: the file it wrote never had a name. So
// nothing is ever looked for: no write reads the folder.
TEST_F(UnnamedFiles, AWriterKilledOutrightLeavesNothingAndNoFolderIsRead) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        TSafeFile f(target);
        f.Write(std::string(4 << 20, 'x'));
        f.fd();
        // Tells the parent that the 4 MiB are written; without it the kill could arrive before the
        // child had opened its file.
        if (write(ready[1], "w", 1) != 1) std::_Exit(1);
        // Keeps the child alive with the file open until SIGKILL, which a process can neither
        // catch nor ignore, so no cleanup code can run.
        pause();
        std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"}) << "the file being written has no name";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});
    EXPECT_EQ(Read(target), "old");

    const int sweeps = internal::FolderSweeps();
    // One replaced and one new target, since they are put in place by different steps and neither
    // may read the folder.
    for (const char* name : {"remessa.txt", "nova.txt"})
        WriteFileWhole(dir / name, "new");
    EXPECT_EQ(internal::FolderSweeps(), sweeps) << "no folder was read";
    EXPECT_EQ(Read(target), "new");
}

// A new name never replaces a file: the first of "NAME.EXT", "NAME_2.EXT", ... that nothing holds, a link that
// points nowhere included, also for writers that commit one after the other having started together.
TEST_P(SafeFile, NewNameTakesTheFirstFreeNameAndNeverReplacesAFile) {
    Put(dir / "Tit1.pdf", "someone's");
    fs::create_symlink("nowhere", dir / "Tit1_2.pdf");
    const struct {
        std::string name, given;
    } cases[] = {{"Tit1.pdf", "Tit1_3.pdf"}, {"Tit1.pdf", "Tit1_4.pdf"}, {"Tit2.pdf", "Tit2.pdf"},
                 {"Tit2.pdf", "Tit2_2.pdf"}, {"semext", "semext"},       {"semext", "semext_2"},
                 {".oculto", ".oculto"},     {".oculto", ".oculto_2"}};
    // The order matters, as each case finds the files of those before it. Tit1.pdf and the link
    // Tit1_2.pdf are taken, so the first case gets Tit1_3.pdf and the second Tit1_4.pdf. The
    // number goes before the extension, or at the end when there is none; the leading dot of
    // ".oculto" does not start an extension.
    for (const auto& c : cases) {
        TSafeFile f(dir / c.name, TSafeFile::TMode::NewName);
        f.Write("slip " + c.given);
        EXPECT_FALSE(f.Committed());
        f.Commit();
        EXPECT_TRUE(f.Committed());
        EXPECT_EQ(f.Target(), (dir / c.given).string());
        EXPECT_EQ(Read(dir / c.given), "slip " + c.given);
        EXPECT_EQ(Mode(dir / c.given), 0644u);
    }
    EXPECT_EQ(Read(dir / "Tit1.pdf"), "someone's");
    EXPECT_TRUE(fs::is_symlink(dir / "Tit1_2.pdf"));
    // Opening Tit1_2.pdf for writing would have followed the link and created this file. A test
    // for existence that follows links would also call that name free.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // started together: each gets a name of its own
    {
        TSafeFile a(dir / "par.pdf", TSafeFile::TMode::NewName), b(dir / "par.pdf", TSafeFile::TMode::NewName);
        a.Write("a");
        b.Write("b");
        // The second writer commits first and gets the plain name, which shows that names are
        // settled at Commit and not when the writer is constructed.
        b.Commit();
        a.Commit();
        EXPECT_EQ(b.Target(), (dir / "par.pdf").string());
        EXPECT_EQ(a.Target(), (dir / "par_2.pdf").string());
    }
    EXPECT_EQ(Read(dir / "par.pdf"), "b");
    EXPECT_EQ(Read(dir / "par_2.pdf"), "a");

    // not committed: no name is taken
    const auto before = Entries(dir);
    {
        TSafeFile f(dir / "par.pdf", TSafeFile::TMode::NewName);
        f.Write("lost");
    }
    EXPECT_EQ(Entries(dir), before);
}

TEST(TemporaryFolder, MissingOrNotAFolderIsTheLibrarysException) {
    const char* old = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may not survive the setenv calls below. It is
    // declared before the guard, so it outlives the reference the guard holds.
    const std::string saved = old ? old : "";
    struct Restore {
        const std::string& saved;
        bool had;
        // The flag tells a variable that was unset from one that was empty, as saved is "" for
        // both.
        ~Restore() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    } restore{saved, old != nullptr};
    const std::pair<const char*, const char*> cases[] = {{"/nonexistent/tmp", "No such file or directory"},
                                                         {"/dev/null", "Not a directory"}};
    for (const auto& [folder, reason] : cases) {
        setenv("TMPDIR", folder, 1);
        const std::string why = FailureOf([] { TemporaryFolder(); });
        EXPECT_NE(why.find(folder), std::string::npos) << why;
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
    setenv("TMPDIR", "/tmp", 1);
    // The result ends in a slash although the variable has none, so a file name can be appended
    // directly.
    EXPECT_EQ(TemporaryFolder(), "/tmp/");
    setenv("TMPDIR", "", 1); // set but empty: the default folder
    EXPECT_EQ(TemporaryFolder(), "/tmp/");
}

TEST_P(SafeFile, PathBasedWritersUseTheTemporaryPath) {
    const auto target = dir / "planilha.xlsx";
    Put(target, "old");
    chmod(target.c_str(), 0600);
    TSafeFile f(target);
    EXPECT_NE(f.TempPath(), target.string());
    // Fills the file by its path, as a library that accepts only a file name would. Write is never
    // called on f, so Commit has to put in place what it finds at that path, and still give it the
    // old file's 0600.
    Put(f.TempPath(), "written by name");
    f.Commit();
    EXPECT_EQ(Read(target), "written by name");
    EXPECT_EQ(Mode(target), 0600u);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"planilha.xlsx"});
}
