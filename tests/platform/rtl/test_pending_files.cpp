#include <gtest/gtest.h>

#include "platform/rtl/PendingFiles.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

// A removal (what a program's signal handler does) takes the files away but not the slots: a file registered
// afterwards is still removed the next time, even once the first owner is gone, and a file that reappears at a
// removed path is left alone.
TEST(PendingFiles, RemovedFilesKeepTheirSlotsUntilTheirOwnersGo) {
    char tmpl[] = "/tmp/pending.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    auto put = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const fs::path a = dir / "a.tmp", b = dir / "b.tmp";

    std::optional<rtl::TPendingFile> first(std::in_place, a.string());
    put(a);
    rtl::RemovePendingFiles();
    EXPECT_FALSE(fs::exists(a));

    put(a); // someone else's file now
    rtl::TPendingFile second(b.string());
    put(b);
    first.reset();
    rtl::RemovePendingFiles();
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(a));
    fs::remove_all(dir);
}
