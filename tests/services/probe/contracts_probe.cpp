// A small shared library that carries the contracts and runs their initialization when it is loaded and their
// finalization when it is unloaded, as the plug-in does. Built twice: with the registration and without it (the
// same code is linked in both).
#include <chrono>
#include <cstddef>

#include "platform/soap/Registry.h"
#include "services/ServicesInit.h"
#include "services/transport/WSCargas.h"

namespace {
void (*volatile g_initialize)() = &services::Initialize;
void (*volatile g_finalize)() = &services::Finalize;
int g_loads = 0;
long long g_registrationNs = 0;

__attribute__((constructor)) void Load() {
    ++g_loads;
#ifdef PROBE_REGISTER
    auto start = std::chrono::steady_clock::now();
    g_initialize();
    g_registrationNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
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
// Time the initialization took when the library was loaded.
__attribute__((visibility("default"))) long long probe_registration_ns() {
    return g_registrationNs;
}
}
