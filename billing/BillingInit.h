// Load and unload of the billing library: the bank rule classes and the column-to-JSON mapping lists.
#pragma once

namespace billing {

// Registers the 28 bank rule classes by name and builds the mapping lists; a repeated call does nothing more.
void Initialize();
// Frees the mapping lists; the classes stay registered.
void Finalize();

} // namespace billing
