// A plug-in whose DBSync fails, to see how the host reports errors raised by the exports.
#include <cstdint>
#include <cstdio>
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) void DBSync(std::int32_t, void*, std::int32_t) {
    throw std::runtime_error("ORA-12541: TNS:no listener");
}
extern "C" __attribute__((visibility("default"))) void Ex_F_RExpedicaoV2(std::int32_t, unsigned char) {
    std::fputs("fake: Ex_F_RExpedicaoV2\n", stderr);
}
extern "C" __attribute__((visibility("default"))) void LibExit() {
    std::fputs("fake: LibExit\n", stderr);
}
