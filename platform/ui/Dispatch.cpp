#include "platform/ui/Dispatch.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace ui {

namespace {
int g_depth = 0;
int g_calls = 0; // handlers and entry points
void (*g_onLeft)() = nullptr;

struct DepthGuard {
    TLibraryCall call;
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

TLibraryCall::TLibraryCall() {
    ++g_calls;
}

TLibraryCall::~TLibraryCall() {
    if (--g_calls == 0 && g_onLeft) g_onLeft();
}

int LibraryCallDepth() {
    return g_calls;
}

void SetOnLibraryLeft(void (*left)()) {
    g_onLeft = left;
}

} // namespace ui
