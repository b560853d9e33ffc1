// What the component's tests share: the module loaded and registered into a registry file
// of the test's own, text helpers, and small owners for BSTRs, variants and interfaces.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "Substitutions.h"

namespace component_test {

// The module as the environment loaded and registered it.
HMODULE Module();
// The full path of the module file, and the registry file the process uses.
std::basic_string<WCHAR> ModulePath();
std::string RegistryFile();
// A fresh, empty registry file in the test's temporary folder.
std::string NewRegistryFile(const char* name);

template <class T>
T* Entry(const char* name) {
  return reinterpret_cast<T*>(reinterpret_cast<void*>(GetProcAddress(Module(), name)));
}
HRESULT CanUnloadNow();

std::basic_string<WCHAR> U16(const std::string& utf8);
std::string Utf8(const std::basic_string<WCHAR>& text);

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::basic_string<WCHAR>& text)
      : p_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(p_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return p_; }
  BSTR* out() {
    SysFreeString(p_);
    p_ = nullptr;
    return &p_;
  }
  std::basic_string<WCHAR> text() const {
    return p_ ? std::basic_string<WCHAR>(p_, SysStringLen(p_)) : std::basic_string<WCHAR>();
  }

 private:
  BSTR p_ = nullptr;
};

// Reference owner for interface pointers.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  explicit Ptr(T* p) : p_(p) {}
  ~Ptr() { reset(); }
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  Ptr(Ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ptr& operator=(Ptr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  T** typed_out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A new Substitution object, activated by program identifier as a host does.
Ptr<ISubstitution> CreateByProgId(const WCHAR* progId = OLESTR("Substitutions.ISubstitution"));

enum class ListKind { ShortDate, LongDate, Time };
// The pictures the platform's wide enumeration gives for a locale, in its order.
std::vector<std::basic_string<WCHAR>> Enumerated(LCID locale, ListKind kind);
// Reads a list result: checks that it is a one-dimensional BSTR array with lower bound 0,
// takes its elements and clears the variant. A null element reads as "<null>".
std::vector<std::basic_string<WCHAR>> TakeList(VARIANT* value);
// The same for a list as IDispatch::Invoke hands it to scripts: a one-dimensional array of
// VARIANTs with lower bound 0, each holding a BSTR.
std::vector<std::basic_string<WCHAR>> TakeScriptList(VARIANT* value);
std::vector<std::basic_string<WCHAR>> List(ISubstitution* object, ListKind kind);

// The current local year, as the platform's clock gives it.
int CurrentYear();

// The registry's HKEY_CLASSES_ROOT, read back.
bool KeyExists(const std::basic_string<WCHAR>& key);
// The string value, or nullopt-like {false, ""} when key or value is missing.
std::pair<bool, std::basic_string<WCHAR>> ReadString(const std::basic_string<WCHAR>& key, const WCHAR* value);
std::vector<std::basic_string<WCHAR>> SubKeys(const std::basic_string<WCHAR>& key);

}  // namespace component_test
