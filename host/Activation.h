// Reaching the Substitution class as any host application does: through the platform's
// COM activation when the class is registered, else through the class object of the
// module that came with this program.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"
#include "Substitutions.h"

namespace host {

// The module file of this installation: <prefix>/lib/<triplet>/libSubstitutions.so.1 beside an
// installed host, the component's output folder beside a host in the build tree.
std::vector<std::string> ModuleCandidates();
// The first candidate that exists; a Failure naming every place looked at otherwise.
std::string OwnModule();

// COM on the calling thread for the life of the object.
class ComSession {
 public:
  ComSession();
  ~ComSession();
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
};

// One Substitution object and the way it was reached. Releasing it lets the module go.
class Substitution {
 public:
  // Registered class first; the own module when the class is not registered, or when the
  // registered module is gone (with a warning).
  static Substitution Create();
  Substitution(Substitution&& other) noexcept;
  Substitution& operator=(Substitution&&) = delete;
  ~Substitution();

  ISubstitution* operator->() const { return object_; }
  // "registered" or "module"; `module` is the file the object came from.
  const std::string& origin() const { return origin_; }
  const std::string& module() const { return module_; }

 private:
  Substitution() = default;
  static Substitution CreateRegistered(Substitution server);
  ISubstitution* object_ = nullptr;
  HMODULE library_ = nullptr;  // only when loaded directly
  std::string origin_;
  std::string module_;
};

// Runs the module's own DllRegisterServer (TRUE) or DllUnregisterServer (FALSE) on the
// machine's store or the user's, and says what it did: the module registered, or the one
// whose registration it removed, and where.
std::string RegisterModule(const std::string& modulePath, bool doRegister, bool machine);

}  // namespace host
