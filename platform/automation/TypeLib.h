// Internal interface of the type library loader.
#pragma once

#include <string>

#include "Guarded.h"
#include "Platform.h"

namespace automation {

bool Utf8ToUtf16(const std::string& in, std::u16string* out);
std::string Utf16ToUtf8(const WCHAR* text);

HRESULT LoadFromMemory(const void* data, size_t size, ITypeLib** lib);
HRESULT LoadFromFile(const std::string& path, ITypeLib** lib);

}  // namespace automation
