#include "Activation.h"

#include "Failure.h"
#include "FileSystem.h"
#include "Text.h"

namespace host {
namespace {

constexpr WCHAR kProgId[] = OLESTR("Substitutions.ISubstitution");

typedef HRESULT(STDMETHODCALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT(STDMETHODCALLTYPE* ServerProc)(void);

// Whether the class is registered under `root`. A registry file that cannot be read stops
// the host here, with the reason, before any module is loaded; reading changes nothing.
bool IsRegistered(HKEY root, const std::string& file) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, kProgId, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) {
    RegCloseKey(key);
    return true;
  }
  if (status == ERROR_FILE_NOT_FOUND) return false;
  throw RegistryReadFailure(file.empty() ? FailedRegistryFile(status) : file, status);
}

std::string RegisteredModule(HKEY root, REFCLSID clsid) {
  WCHAR text[40];
  if (StringFromGUID2(clsid, text, 40) == 0) return std::string();
  WideString keyName = OLESTR("CLSID\\");
  keyName += text;
  keyName += OLESTR("\\InprocServer32");
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  WideString value(1024, OLESTR('\0'));
  DWORD size = static_cast<DWORD>(value.size() * sizeof(WCHAR));
  DWORD type = 0;
  LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::string();
  value.resize(size / sizeof(WCHAR));
  while (!value.empty() && value.back() == OLESTR('\0')) value.pop_back();
  return ToUtf8(value);
}

HMODULE LoadModule(const std::string& path) {
  HMODULE module = LoadLibraryW(ToUtf16(path).c_str());
  if (module == nullptr) {
    const DWORD error = GetLastError();
    const std::string problem = FileProblem(path, false);
    throw Failure{"the module " + path +
                  " cannot be loaded: " + (problem.empty() ? DescribeResult(HRESULT_FROM_WIN32(error)) : problem)};
  }
  return module;
}

template <typename Proc>
Proc EntryPoint(HMODULE module, const char* name, const std::string& path) {
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) throw Failure{"the module " + path + " has no entry point " + name};
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(proc));
}

// Unregistering where nothing is: a registration in the other store is named, since it
// stays (as a registration made by root for root alone before machine-wide ones did).
std::string NothingRegistered(const RegistrationStore& store) {
  std::string text = "Nothing is registered in " + store.file();
  HKEY key = nullptr;
  WideString other = OLESTR("Software\\Classes\\");
  other += kProgId;
  if (RegOpenKeyExW(OtherClassesRoot(store.machine()), other.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    text += "; the registration in " + OtherRegistryFile(store.machine()) + " stays (unregister " +
            (store.machine() ? "--user" : "--system") + " removes it)";
  }
  return text + "\n";
}

}  // namespace

Substitution Substitution::CreateRegistered(Substitution server) {
  CLSID clsid;
  HRESULT result = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(result))
    throw Failure{"the registration of Substitutions.ISubstitution is incomplete: " + DescribeResult(result) +
                  "; run 'substitutions register' again"};
  server.origin_ = "registered";
  result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                            reinterpret_cast<void**>(&server.object_));
  if (FAILED(result)) {
    server.object_ = nullptr;
    throw Failure{"the registered Substitution class cannot be created" +
                  (server.module_.empty() ? std::string() : " from " + server.module_) + ": " + DescribeResult(result)};
  }
  return server;
}

std::vector<std::string> ModuleCandidates() {
  const std::string folder = ExecutableFolder() + kPathSeparator;
  return {folder + Relative(SUBSTITUTIONS_INSTALLED_MODULE), folder + Relative(SUBSTITUTIONS_BUILT_MODULE)};
}

std::string OwnModule() {
  std::vector<std::string> candidates = ModuleCandidates();
  for (const std::string& candidate : candidates)
    if (IsFile(candidate)) return FullPath(candidate);
  std::string message = "the module " SUBSTITUTIONS_MODULE_NAME " is missing (looked for " + candidates[0];
  for (size_t i = 1; i < candidates.size(); ++i) message += " and " + candidates[i];
  throw Failure{message + ")"};
}

ComSession::ComSession() {
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A throw here means the destructor never runs, so CoUninitialize is called only for an
  // initialisation that succeeded.
  if (FAILED(result)) throw Failure{"COM cannot be initialised: " + DescribeResult(result)};
}

ComSession::~ComSession() { CoUninitialize(); }

Substitution Substitution::Create() {
  Substitution server;
  if (IsRegistered(HKEY_CLASSES_ROOT, std::string())) {
    // The class's own key: beside the module, the program's activation context may answer
    // the ProgID with an alias of the CLSID (Wine does), which has no key of its own.
    server.module_ = RegisteredModule(HKEY_CLASSES_ROOT, CLSID_Substitution);
    if (server.module_.empty() || IsFile(server.module_)) return CreateRegistered(std::move(server));
    // A module deleted without its registration: this installation's own still serves.
    Warn("the registered module " + server.module_ +
         " is missing; using the module of this installation (run 'substitutions register' or 'unregister')");
  }

  // Nothing registered: ask the module of this installation for its class object.
  server.origin_ = "module";
  server.module_ = OwnModule();
  server.library_ = LoadModule(server.module_);
  auto getClassObject = EntryPoint<GetClassObjectProc>(server.library_, "DllGetClassObject", server.module_);
  IClassFactory* factory = nullptr;
  HRESULT result = getClassObject(CLSID_Substitution, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(result)) {
    result = factory->CreateInstance(nullptr, IID_ISubstitution, reinterpret_cast<void**>(&server.object_));
    factory->Release();
  }
  if (FAILED(result)) {
    server.object_ = nullptr;
    throw Failure{"the module " + server.module_ + " cannot create a Substitution object: " + DescribeResult(result)};
  }
  return server;
}

Substitution::Substitution(Substitution&& other) noexcept
    : object_(other.object_),
      library_(other.library_),
      origin_(std::move(other.origin_)),
      module_(std::move(other.module_)) {
  other.object_ = nullptr;
  other.library_ = nullptr;
  other.origin_.clear();
}

Substitution::~Substitution() {
  // The object goes first: its code lives in the module, and a live object can keep
  // DllCanUnloadNow from answering S_OK.
  if (object_ != nullptr) object_->Release();
  if (library_ != nullptr) {
    auto canUnload =
        reinterpret_cast<ServerProc>(reinterpret_cast<void (*)()>(GetProcAddress(library_, "DllCanUnloadNow")));
    // A module that still counts a lock must stay mapped; the process exit takes it.
    if (canUnload == nullptr || canUnload() == S_OK) FreeLibrary(library_);
  } else if (!origin_.empty()) {
    CoFreeUnusedLibraries();
  }
}

std::string RegisterModule(const std::string& modulePath, bool doRegister, bool machine) {
  RegistrationStore store(machine);
  // The probe also stops a damaged registry file before the module is loaded.
  const bool registered = IsRegistered(store.key(), store.file());
  if (!doRegister && !registered) return NothingRegistered(store);
  const std::string previous = registered ? RegisteredModule(store.key(), CLSID_Substitution) : std::string();
  HMODULE module = LoadModule(modulePath);
  HRESULT result;
  try {
    result = EntryPoint<ServerProc>(module, doRegister ? "DllRegisterServer" : "DllUnregisterServer", modulePath)();
  } catch (...) {
    FreeLibrary(module);
    throw;
  }
  FreeLibrary(module);
  if (FAILED(result)) {
    const std::string problem = FileProblem(store.file(), true);
    throw Failure{std::string(doRegister ? "registering " : "unregistering ") + modulePath +
                  (doRegister ? " in " : " from ") + store.file() +
                  " failed: " + (problem.empty() ? DescribeResult(result) : problem) +
                  (problem.empty() || !store.machine() ? "" : " (the machine's registry is root's to change)")};
  }
  if (!doRegister) return "Unregistered " + (previous.empty() ? modulePath : previous) + " from " + store.file() + "\n";
  std::string done = "Registered " + modulePath + " in " + store.file();
  if (!previous.empty() && previous != modulePath) done += " in place of " + previous;
  return done + "\n";
}

}  // namespace host
