#include "services/ServicesInit.h"

#include "services/transport/WSCargas.h"

namespace services {

void Initialize() {
    WSCargas::Initialize();
}

void Finalize() {
    WSCargas::Finalize();
}

} // namespace services
