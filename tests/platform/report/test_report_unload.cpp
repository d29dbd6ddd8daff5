// The page model loaded and unloaded with the library that uses it: nothing of it outlives the unload.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "tests/common/Sanitizers.h"

#if TESTES_ASAN
#include <sanitizer/lsan_interface.h>
#endif

TEST(PageModelUnload, FontNamesGoWithTheLibrary) {
    // Qt's hash library brings the OpenMP run-time, whose start-up allocation clang's leak checker reports once it
    // is unloaded with the probe. A host that uses Qt holds it as long as Qt: so does this test.
    dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
    for (int vez = 0; vez < 2; ++vez) {
        void* lib = dlopen(UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto usa = reinterpret_cast<int (*)()>(dlsym(lib, "UsaNomesDeFonte"));
        ASSERT_NE(usa, nullptr);
        EXPECT_EQ(usa(), 3);
        ASSERT_EQ(dlclose(lib), 0);
        EXPECT_EQ(dlopen(UNLOAD_PROBE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed mapped";
    }
#if TESTES_ASAN
    // the sanitizer run: what the unloaded library allocated and no longer reaches is a leak
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory of the unloaded library was left behind";
#endif
}
