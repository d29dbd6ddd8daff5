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

} // namespace ui
