#pragma once
// A shared object held in memory (say, one the program carries inside itself) loaded without a file on disk: no
// folder to trust, nothing left behind.

#include <cstddef>
#include <string>

namespace glim::platform {

// Loads the object's `size` bytes at `data` (every symbol bound at once); its handle, or null with `error` set. The
// object stays loaded for the rest of the process.
void* loadMemoryModule(const void* data, std::size_t size, const char* name, std::string* error);
// The address of `symbol` in a module loaded above; null when it has none.
void* memoryModuleSymbol(void* module, const char* symbol);

} // namespace glim::platform
