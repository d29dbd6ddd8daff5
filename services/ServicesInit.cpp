#include "services/ServicesInit.h"

#include "services/fiscal/InvoiceCareServices1.h"
#include "services/fiscal/WSCTe.h"
#include "services/fiscal/WSMDFe.h"
#include "services/fiscal/WSNFe.h"
#include "services/fiscal/WS_MDE.h"
#include "services/transport/WSCargas.h"

namespace services {

void Initialize() {
    WSCargas::Initialize();
    WSNFe::Initialize();
    WSCTe::Initialize();
    WSMDFe::Initialize();
    WS_MDE::Initialize();
    InvoiceCareServices1::Initialize();
}

void Finalize() {
    InvoiceCareServices1::Finalize();
    WS_MDE::Finalize();
    WSMDFe::Finalize();
    WSCTe::Finalize();
    WSNFe::Finalize();
    WSCargas::Finalize();
}

} // namespace services
