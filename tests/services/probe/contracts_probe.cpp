// A small shared library that carries the contracts and runs their initialization when it is loaded and their
// finalization when it is unloaded, as the plug-in does. Built twice: with the registration and without it (the
// same code is linked in both).
#include <malloc.h>

#include <chrono>
#include <cstddef>

#include "platform/soap/Registry.h"
#include "services/ServicesInit.h"
#include "services/transport/WSCargas.h"

namespace {
[[maybe_unused]] void (*volatile g_initialize)() = &services::Initialize;
[[maybe_unused]] void (*volatile g_finalize)() = &services::Finalize;
[[maybe_unused]] void (*volatile g_initializeLoadService)() = &WSCargas::Initialize;
[[maybe_unused]] void (*volatile g_finalizeLoadService)() = &WSCargas::Finalize;
int g_loads = 0;
long long g_registrationNs = 0;
long long g_loadServiceNs = 0;
long long g_loadServiceHeap = 0;

__attribute__((constructor)) void Load() {
    ++g_loads;
#ifdef PROBE_REGISTER
    using Clock = std::chrono::steady_clock;
    auto ns = [](Clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count();
    };
    // The load service first, on its own (timed, with the heap it takes), then every unit as the plug-in does:
    // the load service's second initialization registers nothing, and its counter is brought back to one.
    auto heap = static_cast<long long>(mallinfo2().uordblks);
    auto start = Clock::now();
    g_initializeLoadService();
    g_loadServiceNs = ns(start);
    g_loadServiceHeap = static_cast<long long>(mallinfo2().uordblks) - heap;
    g_initialize();
    g_registrationNs = ns(start);
    g_finalizeLoadService();
#endif
}

__attribute__((destructor)) void Unload() {
#ifdef PROBE_REGISTER
    g_finalize();
#endif
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) size_t probe_type_count() {
    return soap::RemClassRegistry().Count();
}
__attribute__((visibility("default"))) size_t probe_call_count() {
    return soap::RegistrationCallCount();
}
__attribute__((visibility("default"))) size_t probe_operation_count() {
    auto e = soap::InvRegistry().Find(WSCargas::ICargas::InterfaceInfo());
    return e ? e->methods.size() : 0;
}
__attribute__((visibility("default"))) int probe_init_count() {
    return WSCargas::InitializationCount();
}
__attribute__((visibility("default"))) int probe_loads() {
    return g_loads;
}
// Time the initialization of every unit took when the library was loaded.
__attribute__((visibility("default"))) long long probe_registration_ns() {
    return g_registrationNs;
}
// Time and heap bytes the load service's registration took on its own.
__attribute__((visibility("default"))) long long probe_load_service_ns() {
    return g_loadServiceNs;
}
__attribute__((visibility("default"))) long long probe_load_service_heap() {
    return g_loadServiceHeap;
}
}
