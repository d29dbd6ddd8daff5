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

#include <utility>

namespace rtl {

// Has `free(object)` run as the library is unloaded (never at the process's exit), last registered first.
void FreeAtUnload(void (*free)(void*), void* object);

// A static object of the library's own that the library's code uses while it runs: made at the first call and
// destroyed only at the unload. For a function's static: `static T& x = rtl::KeptToUnload<T>(args...);`.
template <class T, class... Args> T& KeptToUnload(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    FreeAtUnload([](void* o) { delete static_cast<T*>(o); }, object);
    return *object;
}

} // namespace rtl
