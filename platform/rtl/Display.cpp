#include "platform/rtl/Display.h"

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace rtl {

namespace {

// Asks the X server itself, as Qt will (a socket that answers may still refuse this user): the client library is
// loaded for the question only.
bool XServerAccepts(const char* display) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* c = connect(display, nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    ::dlclose(xcb);
    return ok;
}

} // namespace

bool DisplayReachable() {
    for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        if (const char* s = std::getenv(v); s && *s) return true;
    const char* d = std::getenv("DISPLAY");
    return d && *d && XServerAccepts(d);
}

TOffscreenWithoutDisplay::TOffscreenWithoutDisplay() {
    if (DisplayReachable()) return;
    set_ = ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
}

TOffscreenWithoutDisplay::~TOffscreenWithoutDisplay() {
    if (set_) ::unsetenv("QT_QPA_PLATFORM");
}

} // namespace rtl
