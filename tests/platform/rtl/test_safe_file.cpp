#include <gtest/gtest.h>

#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rtl;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

mode_t Mode(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A fresh folder per test, under /tmp so another user can be given access to it.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/safefile.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        oldMask = umask(022);
    }
    void TearDown() override {
        umask(oldMask);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    fs::path dir;
    mode_t oldMask = 0;
};

std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

} // namespace

TEST_F(SafeFile, NewAndReplacedFilesAreWrittenWholeAndLeaveNothingBehind) {
    const auto target = dir / "remessa.txt";
    WriteFileWhole(target, "first\r\n");
    EXPECT_EQ(Read(target), "first\r\n");
    EXPECT_EQ(Mode(target), 0644u) << "a new file gets 0666 less the umask";

    // larger than the internal buffer, in pieces of every size
    std::string big;
    {
        TSafeFile f(target);
        for (int i = 0; i < 20000; ++i) {
            std::string piece(size_t(i % 97), char('a' + i % 26));
            f.Write(piece);
            big += piece;
        }
        f.Write(std::string(200000, 'z'));
        big += std::string(200000, 'z');
        EXPECT_EQ(Read(target), "first\r\n") << "the target keeps its old content until Commit";
        f.Commit();
    }
    EXPECT_EQ(Read(target), big);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"remessa.txt"});
}

TEST_F(SafeFile, AbortOrFailureKeepsTheOldContentAndRemovesTheTemporaryFile) {
    const auto target = dir / "remessa.txt";
    Put(target, "old");
    {
        TSafeFile f(target);
        f.Write("new content");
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

TEST_F(SafeFile, ExistingFileKeepsItsPermissions) {
    for (mode_t mode : {0600u, 0640u, 0751u}) {
        const auto target = dir / "kept.txt";
        Put(target, "old");
        chmod(target.c_str(), mode);
        WriteFileWhole(target, "new");
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Mode(target), mode);
    }
}

TEST_F(SafeFile, SymbolicLinkKeepsPointingAtTheReplacedTarget) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "remessa.txt", "old");
    fs::create_symlink("real/remessa.txt", dir / "link.txt"); // relative to the link's folder
    fs::create_symlink(dir / "link.txt", dir / "link2.txt");  // a chain of links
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

    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_NE(FailureOf([&] { WriteFileWhole(dir / "loop1", "x"); }).find("Too many levels of symbolic links"),
              std::string::npos);
}

TEST_F(SafeFile, FilesWithTemporaryLookingNamesAreNeverTouched) {
    const auto target = dir / "remessa.txt";
    const std::set<std::string> others = {"remessa.txt.tmp", ".remessa.txt.tmp", "remessa.tmp", "~remessa.txt"};
    for (auto& n : others)
        Put(dir / n, "user file " + n);
    for (int i = 0; i < 20; ++i)
        WriteFileWhole(target, "round " + std::to_string(i));
    EXPECT_EQ(Read(target), "round 19");
    for (auto& n : others)
        EXPECT_EQ(Read(dir / n), "user file " + n);
    auto expected = others;
    expected.insert("remessa.txt");
    EXPECT_EQ(Entries(dir), expected);
}

TEST_F(SafeFile, FailuresNameTheFileAndCarryTheSystemsReason) {
    // a device is written in place; the full device refuses the bytes
    std::string full = FailureOf([] { WriteFileWhole("/dev/full", "remessa"); });
    EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;
    EXPECT_NE(full.find("/dev/full"), std::string::npos) << full;

    std::string missing = FailureOf([&] { WriteFileWhole(dir / "nope" / "remessa.txt", "x"); });
    EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
    EXPECT_NE(missing.find("remessa.txt"), std::string::npos) << missing;

    std::string folder = FailureOf([&] { WriteFileWhole(dir, "x"); });
    EXPECT_NE(folder.find("Is a directory"), std::string::npos) << folder;

    EXPECT_THROW(WriteFileWhole("", "x"), Exception);
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

TEST_F(SafeFile, ReadOnlyFolderIsReportedAsPermissionDenied) {
    Put(dir / "remessa.txt", "old");
    chmod(dir.c_str(), 0555);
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

TEST_F(SafeFile, FifoIsWrittenInPlace) {
    const auto fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Read(fifo); });
    WriteFileWhole(fifo, "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SafeFile, PathBasedWritersUseTheTemporaryPath) {
    const auto target = dir / "planilha.xlsx";
    Put(target, "old");
    chmod(target.c_str(), 0600);
    TSafeFile f(target);
    EXPECT_NE(f.TempPath(), target.string());
    Put(f.TempPath(), "written by name");
    f.Commit();
    EXPECT_EQ(Read(target), "written by name");
    EXPECT_EQ(Mode(target), 0600u);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"planilha.xlsx"});
}
