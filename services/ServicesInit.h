// Initialization of the service-contract units, run by the library's load sequence.
#pragma once

namespace services {

// Runs each unit's initialization in order (each registers its contracts once per load).
void Initialize();
// Runs the units' finalizations in reverse order; nothing is unregistered.
void Finalize();

} // namespace services
