// Shared by the COM and module tests: the test server's paths and small conversions.
#pragma once

#include <filesystem>
#include <string>

#include "Platform.h"
#include "PlatformTestLib.h"
#include "platform/registry/RegistryTestSupport.h"

// Build paths are plain ASCII.
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::u16string ServerPath() { return Wide(std::filesystem::absolute(TEST_SERVER).lexically_normal().string()); }

inline std::u16string ServerName() { return Wide(std::filesystem::path(TEST_SERVER).filename().string()); }

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

inline std::u16string GuidText(REFGUID guid) {
  WCHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}
