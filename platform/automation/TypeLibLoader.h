// Loading type libraries of the project's format.
#pragma once

#include <string>

#include "Platform.h"

namespace automation {

// A new library from the bytes of a file (copied) or from a file by its path.
HRESULT LoadFromMemory(const void* data, size_t size, ITypeLib** lib);
HRESULT LoadFromFile(const std::string& path, ITypeLib** lib);

}  // namespace automation
