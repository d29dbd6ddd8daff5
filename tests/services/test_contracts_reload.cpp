// The contracts register when the library loads; unloading and loading it again starts clean.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// NF-e 405, CT-e 557, MDF-e 206, received invoices 4, invoice lookup 5.
constexpr size_t kFiscalCalls = 405u + 557u + 206u + 4u + 5u;
// Risk management 174, freight payment 10, trip monitoring 64, traceability 3, postal codes 4, route planning 3,
// cargo insurance 2; 163 types of their own.
constexpr size_t kPartnerCalls = 174u + 10u + 64u + 3u + 4u + 3u + 2u;
constexpr size_t kPartnerTypes = 107u + 3u + 51u + 2u;

struct Probe {
    void* handle = nullptr;
    explicit Probe(const char* path) { handle = dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    ~Probe() {
        if (handle) dlclose(handle);
    }
    template <class F> F* Fn(const char* name) { return reinterpret_cast<F*>(dlsym(handle, name)); }
    size_t Types() { return Fn<size_t()>("probe_type_count")(); }
    size_t Calls() { return Fn<size_t()>("probe_call_count")(); }
    size_t Operations() { return Fn<size_t()>("probe_operation_count")(); }
    int Inits() { return Fn<int()>("probe_init_count")(); }
};

bool Loaded(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

} // namespace

TEST(LibraryLoad, RegistersAtLoadAndReloadsCleanly) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            Probe p(PROBE_LIBRARY);
            ASSERT_NE(p.handle, nullptr) << dlerror();
            EXPECT_EQ(p.Inits(), 1);
            // The load service: 468 classes, 91 enumerations, 89 arrays; the fiscal units add 160 types of their own.
            EXPECT_EQ(p.Types(), 648u + 160u + kPartnerTypes);
            EXPECT_EQ(p.Calls(), 3u + 288u + 765u + kFiscalCalls + kPartnerCalls);
            EXPECT_EQ(p.Operations(), 101u);
            // Loading it again while loaded runs nothing a second time.
            Probe again(PROBE_LIBRARY);
            EXPECT_EQ(again.Calls(), 3u + 288u + 765u + kFiscalCalls + kPartnerCalls);
        }
        EXPECT_FALSE(Loaded(PROBE_LIBRARY));
    }
}

TEST(LibraryLoad, WithoutRegistrationTheRegistriesStayEmpty) {
    Probe p(PROBE_LIBRARY_OFF);
    ASSERT_NE(p.handle, nullptr) << dlerror();
    EXPECT_EQ(p.Types(), 0u);
    EXPECT_EQ(p.Calls(), 0u);
}
