// The one event dispatcher: every handler of a form or control runs through Dispatch.
//
// The silent abort (rtl::EAbort) is swallowed; any other exception goes to the application's exception
// handler (Application->HandleException); no exception ever leaves Dispatch.
#pragma once

#include "platform/rtl/Classes.h"

#include <functional>
#include <utility>

namespace ui {

void Dispatch(rtl::TObject* sender, const std::function<void()>& handler);

// Calls an event (std::function) when assigned, through the dispatcher.
template <class Event, class... A> void Fire(rtl::TObject* sender, const Event& event, A&&... args) {
    if (event) Dispatch(sender, [&] { event(std::forward<A>(args)...); });
}

// Depth of handlers currently running through the dispatcher (0 outside any handler).
int DispatchDepth();

// The library's code on the caller's stack: the dispatcher's handlers and the library's entry points, which count
// themselves with a TLibraryCall. Work that must wait until none of that code is running any more (freeing what
// it uses) waits for LibraryCallDepth() 0; the function set with SetOnLibraryLeft runs each time the outermost
// call returns.
class TLibraryCall {
public:
    TLibraryCall();
    ~TLibraryCall();
    TLibraryCall(const TLibraryCall&) = delete;
    TLibraryCall& operator=(const TLibraryCall&) = delete;
};
int LibraryCallDepth();
void SetOnLibraryLeft(void (*left)());

} // namespace ui
