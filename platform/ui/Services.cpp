/*
 * Gives the form layer swappable services: each slot holds an optional replacement, and the free
 * functions use it when set, otherwise Qt or the real clock. The modal hook has no fallback, so
 * its caller must test for an empty one.
 */
#include "platform/ui/Services.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WidgetBridge.h"

#include <QApplication>
#include <QClipboard>

namespace ui {

namespace {
std::function<void(unsigned)> g_beep;
std::function<rtl::TDateTime()> g_clock;
TModalHook g_modalHook;
IClipboard* g_clipboard = nullptr;

class SystemClipboard : public IClipboard {
public:
    void SetAsText(const std::string& text) override {
        EnsureQApplication();
        QGuiApplication::clipboard()->setText(ToQString(text));
    }
    std::string AsText() override {
        EnsureQApplication();
        return FromQString(QGuiApplication::clipboard()->text());
    }
};
SystemClipboard g_system;
} // namespace

void MessageBeep(unsigned type) {
    if (g_beep) {
        g_beep(type);
        return;
    }
    // QApplication::beep needs a widgets application; without one the call stays silent.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

void SetBeepHandler(std::function<void(unsigned)> handler) {
    g_beep = std::move(handler);
}

IClipboard* Clipboard() {
    return g_clipboard ? g_clipboard : &g_system;
}
void SetClipboard(IClipboard* clipboard) {
    g_clipboard = clipboard;
}

MemoryClipboard::MemoryClipboard() : FPrevious(g_clipboard) {
    g_clipboard = this;
}
// Puts the earlier clipboard back only while this one is still installed. Nested instances must
// end in reverse order, since FPrevious is a plain pointer.
MemoryClipboard::~MemoryClipboard() {
    if (g_clipboard == this) g_clipboard = FPrevious;
}

rtl::TDateTime LocalNow() {
    return g_clock ? g_clock() : rtl::Now();
}
void SetLocalClock(std::function<rtl::TDateTime()> clock) {
    g_clock = std::move(clock);
}

void SetModalHook(TModalHook hook) {
    g_modalHook = std::move(hook);
}
const TModalHook& ModalHook() {
    return g_modalHook;
}

} // namespace ui
