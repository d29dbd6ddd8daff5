#pragma once
// The Qt platform for an application the library makes itself: the host's display when one can be reached,
// else "offscreen" (a host without a screen still writes reports), never a process aborted for want of a display.

namespace rtl {

// True when QT_QPA_PLATFORM or WAYLAND_DISPLAY names a platform, or DISPLAY names an X server that accepts a
// connection from this process.
bool DisplayReachable();

// While it lives, QT_QPA_PLATFORM is "offscreen" when no display can be reached; the environment is as it was
// once it goes (Qt reads the variable only while the application is made).
class TOffscreenWithoutDisplay {
public:
    TOffscreenWithoutDisplay();
    ~TOffscreenWithoutDisplay();
    TOffscreenWithoutDisplay(const TOffscreenWithoutDisplay&) = delete;
    TOffscreenWithoutDisplay& operator=(const TOffscreenWithoutDisplay&) = delete;

private:
    bool set_ = false;
};

} // namespace rtl
