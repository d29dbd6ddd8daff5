// One exit handler of the library kept ahead of the process's other exit handlers.
//
// The exit runs the exit handlers last registered first, and the C++ run-time and Qt register the destruction of a
// static object when they first make it. A handler that must run before the objects that the library's code uses
// go (to stop that code when another thread calls exit()) is therefore placed again, ahead of whatever the host
// registered since, each time the host calls into the library; the library's own code registers nothing while it
// runs (its statics are made at load, or kept to the unload: rtl::KeptToUnload). A placement adds nothing to the
// process's list: the entry is freed and registered again, and takes its own slot back when it was the last one.
// For the instant between the two, an exit that another thread begins exactly then may run the handler after
// one of the objects registered before it.
#pragma once

namespace rtl {

// Registers `handler` as the first exit handler; a second call replaces the handler.
void PlaceExitHandlerFirst(void (*handler)());
// Moves the handler placed ahead of every exit handler registered after it (nothing without one placed).
void KeepExitHandlerFirst();
// Takes the handler out of the process's list (at the library's unload: its code goes with the library).
void RemoveExitHandler();

} // namespace rtl
