#include "module/U_GeraEtiquetaProducao.h"

#include <new>

namespace {
// The section lives in the unit's own storage: created at load, left as it is at unload.
alignas(TFixCriticalSection) unsigned char g_memoria[sizeof(TFixCriticalSection)];
} // namespace

TFixCriticalSection* SecaoEtiquetaProducao = new (g_memoria) TFixCriticalSection;
