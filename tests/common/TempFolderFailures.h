// The ways a writer's temporary folder fails it: TMPDIR names a folder that does not exist, one the user may not
// write into, or one on a full disk (a file size limit stands in for the full disk: a write beyond it fails as a
// full disk's would). In each case the writer must fail with the library's exception carrying the system's reason,
// and leave nothing in the folder.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tempfolder {

inline void ExpectLibraryFailures(const std::function<void()>& write) {
    char tmpl[] = "/tmp/tmpdir-cases.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    struct Case {
        const char* name;
        std::string tmpdir;
        const char* reason;
        mode_t mode;
        bool full;
    };
    const Case cases[] = {{"missing", folder + "/missing", "No such file or directory", 0755, false},
                          {"read-only", folder, "Permission denied", 0555, false},
                          {"full", folder, "File too large", 0777, true}};
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the writers may run threads of their own
    for (const auto& c : cases) {
        chmod(folder.c_str(), c.mode);
        EXPECT_EXIT(
            {
                setenv("TMPDIR", c.tmpdir.c_str(), 1);
                // the superuser may write anywhere: the read-only folder is tried as an ordinary user
                if (c.mode == 0555 && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(4);
                if (c.full) {
                    signal(SIGXFSZ, SIG_IGN);
                    rlimit limit;
                    limit.rlim_cur = limit.rlim_max = 4096;
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                try {
                    write();
                } catch (const rtl::Exception& e) {
                    if (e.Message().find(c.reason) != std::string::npos) std::_Exit(0);
                    std::fprintf(stderr, "%s\n", e.Message().c_str());
                    std::_Exit(2);
                } catch (...) {
                    std::_Exit(3); // anything but the library's exception
                }
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name << ": a failed write leaves nothing behind";
    }
    chmod(folder.c_str(), 0700);
    std::filesystem::remove_all(folder);
}

} // namespace tempfolder
