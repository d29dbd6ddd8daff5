#include "platform/ui/Dispatch.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace ui {

namespace {
int g_depth = 0;

struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
};

void Report(rtl::TObject* sender, const std::exception& e) {
    try {
        Application->HandleException(sender, e);
    } catch (...) {
        // the handler itself failed: nothing more can be done here, and nothing may reach Qt
    }
}
} // namespace

void Dispatch(rtl::TObject* sender, const std::function<void()>& handler) {
    DepthGuard guard;
    try {
        handler();
    } catch (const rtl::EAbort&) {
        // the silent abort ends the action without a word
    } catch (const std::exception& e) {
        Report(sender, e);
    } catch (...) {
        Report(sender, rtl::Exception("Unknown exception"));
    }
}

int DispatchDepth() {
    return g_depth;
}

} // namespace ui
