// A private registry file per test, and short ways to read and write it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Platform.h"

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes exact for
// comparisons.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Overwrites in place; the temporary stream is closed by the end of the statement, so the next
// call sees the whole text.
inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A REG_SZ value, or nothing when the key or value is missing.
inline std::optional<std::u16string> ReadString(const std::u16string& key, const char16_t* name = nullptr) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  WCHAR buffer[1024];
  DWORD size = sizeof buffer, type = 0;
  LONG status = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ || size < 2) return std::nullopt;
  // Turns bytes into units and drops the terminator: "kept" is stored as 10 bytes, giving 4 units.
  return std::u16string(buffer, size / 2 - 1);
}

// Any failed open gives false, a damaged file included, not only a missing key.
inline bool KeyExists(const std::u16string& key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Makes the key and its missing parents first. A null name sets the default value, and the first
// failing status is returned.
inline LONG WriteString(const std::u16string& key, const char16_t* name, const std::u16string& text) {
  HKEY handle;
  LONG status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(handle);
  return status;
}

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/registry-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/registry";
    setenv("PLATFORM_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    // With an error code, remove_all reports failure without throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
  std::string path_;
};
