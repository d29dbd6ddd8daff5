// The library's entry points and its load and unload steps.
//
// The exports use C linkage; failures leave them as C++ exceptions (derived from std::exception) carrying
// the message, which is what the host expects.
#include "module/U_Expedicao.h"

#include "platform/rtl/ExitFirst.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#ifdef EXPEDICAO_LINK_SERVICES
#include "services/ServicesInit.h"
#endif
#ifdef EXPEDICAO_LINK_BILLING
#include "billing/BillingInit.h"
#endif

#define EXPEDICAO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_falhaCarga; // why start-up failed, when it did

// Set by an exit handler registered at load. The process's exit runs the exit handlers (this one, and the
// destructors of the library's and Qt's static objects) before the unload step below; an unload by the host
// (dlclose) runs the unload step first. So at the unload step this says whether those objects are gone already.
bool g_processoSaindo = false;
bool g_qtDaBiblioteca = false; // the host had no Qt application: the library made one, and unloading ends it
void MarcaSaidaDoProcesso() {
    g_processoSaindo = true;
}
// Stops a PDF run or DBSync of another thread before the exit destroys what it uses: kept ahead of the exit
// handlers registered after the load (see rtl/ExitFirst.h).
void EsperaPdfNaSaida() {
    expedicao::EsperaPdfEmCurso();
}

// An entry point's call: counted as the library's code running, and a LibExit that came meanwhile (from a host's
// timer in the call's modal loop) ends as the call returns.
class Chamada {
public:
    Chamada() {
        rtl::KeepExitHandlerFirst(); // the host's own code may have made static objects since
        chamada_.emplace();
    }
    ~Chamada() {
        chamada_.reset();
        try {
            expedicao::ConcluiFinalizacao();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "libexpedicao: %s\n", e.what());
        }
    }
    Chamada(const Chamada&) = delete;
    Chamada& operator=(const Chamada&) = delete;

private:
    std::optional<ui::TLibraryCall> chamada_;
};

void ConfereCarga() {
    if (!g_falhaCarga.empty()) throw rtl::Exception("Falha ao iniciar a biblioteca: " + g_falhaCarga);
    expedicao::ConcluiFinalizacao();
    // After LibExit the data module and the dialogs are gone: only unloading is left.
    if (expedicao::Finalizada())
        throw rtl::Exception("A biblioteca já foi finalizada (LibExit); descarregue-a e carregue-a novamente.");
}

__attribute__((constructor)) void CarregaBiblioteca() {
    std::atexit(MarcaSaidaDoProcesso);
    rtl::PlaceExitHandlerFirst(EsperaPdfNaSaida);
    try {
        // Unit initializations, in dependency order.
#if defined(EXPEDICAO_LINK_SERVICES)
        services::Initialize();
#endif
#if defined(EXPEDICAO_LINK_BILLING)
        billing::Initialize();
#endif
        g_qtDaBiblioteca = !QCoreApplication::instance();
        ui::EnsureQApplication();
        expedicao::IniciaBiblioteca();
        rtl::KeepExitHandlerFirst();
    } catch (const std::exception& e) {
        // A constructor cannot refuse the load: remember why, and let every entry point say so.
        g_falhaCarga = e.what();
        std::fprintf(stderr, "libexpedicao: %s\n", e.what());
    }
}

__attribute__((destructor)) void DescarregaBiblioteca() {
    ui::SetOnLibraryLeft(nullptr);
    // a LibExit that waited for the library's code to return, when the host's loop did not run again before this
    if (!g_processoSaindo && g_falhaCarga.empty()) {
        try {
            expedicao::ConcluiFinalizacao();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "libexpedicao: %s\n", e.what());
        }
    }
    if (!expedicao::Finalizada()) std::fputs("Need call dxFinalize before free library!\n", stderr);
    // The process is ending with the library still loaded: what the steps below would free is gone or goes with
    // the process, and running them would touch destroyed objects.
    if (g_processoSaindo) return;
    rtl::RemoveExitHandler();
    expedicao::EsqueceContextoDaSaida();
    // The host's Qt application may be gone already; then the windows are left alone.
    if (QCoreApplication::instance()) ui::DestroyApplication();
    if (g_qtDaBiblioteca) delete QCoreApplication::instance();
#if defined(EXPEDICAO_LINK_BILLING)
    billing::Finalize();
#endif
#if defined(EXPEDICAO_LINK_SERVICES)
    services::Finalize();
#endif
}

} // namespace

EXPEDICAO_EXPORT void DBSync(std::int32_t, void* handle, std::int32_t) {
    ConfereCarga();
    Chamada chamada;
    expedicao::Sincroniza(handle);
}

EXPEDICAO_EXPORT void Ex_F_RExpedicaoV2(std::int32_t, unsigned char Modal) {
    ConfereCarga();
    Chamada chamada;
    expedicao::AbreRelatorioExpedicao(Modal != 0);
}

EXPEDICAO_EXPORT void LibExit() {
    if (!g_falhaCarga.empty()) return;
    expedicao::FinalizaBiblioteca();
}
