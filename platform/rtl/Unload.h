// Objects that the library's code uses while it runs are never destroyed with the static objects: a host may call
// exit() on one thread while the library's code runs on another, and the exit runs the static objects' destructors
// under it. The library frees them as it is unloaded instead, in a destructor function of priority
// kUnloadPriority that asks Unloading() whether the library is being unloaded (dlclose) rather than the process
// ending. Such a function runs at the unload after the static objects' destructors, and at the process's exit after
// every exit handler.
#pragma once

namespace rtl {

bool Unloading();
inline constexpr int kUnloadPriority = 65000;

} // namespace rtl
