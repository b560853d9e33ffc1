// The module loaded and registered as a host finds it, into a registry file of the program's
// own, for the component benchmarks.
#pragma once

#include "Platform.h"
#include "Substitutions.h"

namespace bench {

// Loads and registers the module; false with a message on stderr when that fails.
bool OpenModule();
// Unregisters, unloads and removes the registry file.
void CloseModule();
// A new Substitution object from the module's class object; null on failure.
ISubstitution* NewObject();

// An owned BSTR.
class Bstr {
 public:
  explicit Bstr(const char16_t* text) : p_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(p_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return p_; }

 private:
  BSTR p_;
};

}  // namespace bench
