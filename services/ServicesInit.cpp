/*
 * Gives the load sequence one entry point that brings up the transport and fiscal contract units,
 * and one that takes them down. Each call goes straight to a unit's own namespace function, and no
 * state is kept here. A unit that is not called from Initialize does not get its contracts
 * registered by this sequence.
 */
#include "services/ServicesInit.h"

#include "services/fiscal/InvoiceCareServices1.h"
#include "services/fiscal/WSCTe.h"
#include "services/fiscal/WSMDFe.h"
#include "services/fiscal/WSNFe.h"
#include "services/fiscal/WS_MDE.h"
#include "services/transport/ApisulLog.h"
#include "services/transport/U_AverbacaoSeguroATM.h"
#include "services/transport/U_RoterizacaoVisilogWS.h"
#include "services/transport/WSCargas.h"
#include "services/transport/WSIntegracaoRavex.h"
#include "services/transport/WSIntegracaoSafeTrace.h"
#include "services/transport/WS_CEP.h"
#include "services/transport/WS_PamCard.h"

namespace services {

void Initialize() {
    WSCargas::Initialize();
    ApisulLog::Initialize();
    WS_PamCard::Initialize();
    WSIntegracaoRavex::Initialize();
    WSIntegracaoSafeTrace::Initialize();
    WS_CEP::Initialize();
    U_RoterizacaoVisilogWS::Initialize();
    U_AverbacaoSeguroATM::Initialize();
    WSNFe::Initialize();
    WSCTe::Initialize();
    WSMDFe::Initialize();
    WS_MDE::Initialize();
    InvoiceCareServices1::Initialize();
}

// Exact mirror of Initialize: InvoiceCareServices1, started last, is finalized first. A new unit
// needs a call at the matching place in both lists.
void Finalize() {
    InvoiceCareServices1::Finalize();
    WS_MDE::Finalize();
    WSMDFe::Finalize();
    WSCTe::Finalize();
    WSNFe::Finalize();
    U_AverbacaoSeguroATM::Finalize();
    U_RoterizacaoVisilogWS::Finalize();
    WS_CEP::Finalize();
    WSIntegracaoSafeTrace::Finalize();
    WSIntegracaoRavex::Finalize();
    WS_PamCard::Finalize();
    ApisulLog::Finalize();
    WSCargas::Finalize();
}

} // namespace services
