// COM activation: apartments per thread, class identifiers as text, and in-process servers
// found through the registry, loaded once per process.
#include <stdlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Guard.h"
#include "Platform.h"
#include "Utf.h"

namespace {

// The apartment a thread has joined, None while its t_initCount is 0. Activation treats Single and
// Multi alike: the difference counts when CoInitializeEx is asked for the other kind, and when
// CoUninitialize decides whether g_multiThreads has to fall.
enum class Apartment { None, Single, Multi };

thread_local Apartment t_apartment = Apartment::None;
// Depth of this thread's successful CoInitializeEx calls, S_FALSE included; each needs its own
// CoUninitialize. A call refused with RPC_E_CHANGED_MODE is not counted.
thread_local int t_initCount = 0;
std::atomic<int> g_multiThreads{0};  // threads in the multithreaded apartment
std::atomic<int> g_initThreads{0};   // threads initialised at all

// A thread that never initialised COM itself still passes while any other thread is in the
// multithreaded apartment.
bool Initialised() { return t_initCount > 0 || g_multiThreads.load() > 0; }

// One loaded in-process server, kept in Servers() under the path text its InprocServer32 key
// gives. The pointers lead into the module, so they hold only while it stays loaded.
struct Server {
  HMODULE module;
  LPFNGETCLASSOBJECT getClassObject;
  LPFNCANUNLOADNOW canUnloadNow;
  int busy;  // calls into the module under way; it is not unloaded meanwhile
};

// Guards the map and the busy count of every entry in it.
std::mutex g_serversMutex;
// The map is allocated and never deleted, so no static destructor takes it away from calls made
// late in process exit. A std::map's nodes stay put when others are added or erased, which lets
// ClassObject keep a pointer to its entry after the lock is released.
std::map<std::u16string, Server>& Servers() {
  static auto* servers = new std::map<std::u16string, Server>;
  return *servers;
}

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Exactly the braced 38-character form.
bool ParseGuid(LPCWSTR text, GUID* guid) {
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  uint8_t bytes[16];
  int nibbles = 0;
  for (int i = 0; i < 38; ++i) {
    if (!text[i]) return false;
    if (kShape[i] == 'X') {
      int digit = Hex(text[i]);
      if (digit < 0) return false;
      if (nibbles % 2 == 0)
        bytes[nibbles / 2] = static_cast<uint8_t>(digit << 4);
      else
        bytes[nibbles / 2] |= static_cast<uint8_t>(digit);
      ++nibbles;
    } else if (text[i] != kShape[i]) {
      return false;
    }
  }
  if (text[38]) return false;
  guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return true;
}

// The default value of HKEY_CLASSES_ROOT\<path> as text; REG_EXPAND_SZ has its %NAME%
// parts replaced from the environment.
LONG ReadDefault(const std::u16string& path, std::u16string* text) {
  HKEY key;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0, size = 0;
  // With no buffer this asks for the type and the size in bytes alone; the second call fetches the
  // value.
  status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
  // The extra unit leaves room for an odd byte count and keeps the buffer from being empty when
  // size is 0.
  std::u16string value(size / 2 + 1, u'\0');
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // The size counts bytes and may include the terminator: "abc" stored with one is 8 bytes, so 4
  // units, and the loop below takes the zero off to leave 3.
  value.resize(size / 2);
  while (!value.empty() && value.back() == 0) value.pop_back();
  if (type == REG_EXPAND_SZ) {
    std::u16string expanded;
    for (size_t i = 0; i < value.size(); ++i) {
      // A '%' with no partner further on is ordinary text, so "100%" comes out unchanged.
      size_t close = value[i] == u'%' ? value.find(u'%', i + 1) : std::u16string::npos;
      if (close == std::u16string::npos) {
        expanded += value[i];
        continue;
      }
      // The environment's names and values are UTF-8, as the file names they make.
      const char* found = getenv(support::ToUtf8(std::u16string_view(value).substr(i + 1, close - i - 1)).c_str());
      // An unknown name stays with both its percent signs. Going on from the closing one keeps it
      // from opening another name: in "%A%x%B%" with A unset, "%A%" and "x" are copied and "%B%"
      // is still looked up.
      if (!found)
        expanded += value.substr(i, close - i + 1);
      else
        expanded += support::ToUtf16(found);
      i = close;
    }
    value = expanded;
  }
  *text = value;
  return ERROR_SUCCESS;
}

bool IsMemoryFailure(LONG status) { return status == ERROR_NOT_ENOUGH_MEMORY || status == ERROR_OUTOFMEMORY; }

// A missing key or a value that is not text means that the class is not registered; any other
// failure, such as denied access, is reported as trouble reading the registry.
HRESULT RegistryFailure(LONG status) {
  if (IsMemoryFailure(status)) return E_OUTOFMEMORY;
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_INVALID_DATA ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
}

std::u16string GuidText(REFGUID guid) {
  WCHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

}  // namespace

extern "C" {

PLATFORM_API HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  // COINIT_MULTITHREADED is zero, so the multithreaded apartment is recognised by the absence of
  // the other flag.
  Apartment wanted = (coInit & COINIT_APARTMENTTHREADED) ? Apartment::Single : Apartment::Multi;
  if (t_initCount > 0) {
    if (wanted != t_apartment) return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_apartment = wanted;
  t_initCount = 1;
  // Both counters count threads, not calls: nested calls returned above, and CoUninitialize lowers
  // them only when the thread's own count reaches 0.
  if (wanted == Apartment::Multi) ++g_multiThreads;
  ++g_initThreads;
  return S_OK;
}

PLATFORM_API HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

PLATFORM_API void WINAPI CoUninitialize(void) {
  // A call too many is ignored, and inner calls of a nested set only lower the count.
  if (t_initCount == 0 || --t_initCount > 0) return;
  if (t_apartment == Apartment::Multi) --g_multiThreads;
  t_apartment = Apartment::None;
  // The last thread to leave COM lets go of every server that can go.
  if (--g_initThreads == 0) CoFreeUnusedLibraries();
}

PLATFORM_API INT WINAPI StringFromGUID2(REFGUID guid, LPWSTR text, INT max) {
  if (!text || max < 39) return 0;
  static const char kDigits[] = "0123456789ABCDEF";
  uint8_t bytes[16] = {uint8_t(guid.Data1 >> 24), uint8_t(guid.Data1 >> 16), uint8_t(guid.Data1 >> 8),
                       uint8_t(guid.Data1),       uint8_t(guid.Data2 >> 8),  uint8_t(guid.Data2),
                       uint8_t(guid.Data3 >> 8),  uint8_t(guid.Data3)};
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  int nibble = 0;
  for (int i = 0; i < 38; ++i) {
    if (kShape[i] == 'X') {
      uint8_t b = bytes[nibble / 2];
      text[i] = static_cast<WCHAR>(kDigits[nibble % 2 == 0 ? b >> 4 : b & 0xF]);
      ++nibble;
    } else {
      text[i] = static_cast<WCHAR>(kShape[i]);
    }
  }
  text[38] = 0;
  return 39;
}

PLATFORM_API HRESULT WINAPI IIDFromString(LPCWSTR text, IID* iid) {
  if (!iid) return E_INVALIDARG;
  if (!text) {
    *iid = GUID_NULL;
    return S_OK;
  }
  return ParseGuid(text, iid) ? S_OK : E_INVALIDARG;
}

}  // extern "C"

namespace {

// Looks up <progId>\CLSID and parses its default value. Where that key is missing, the name in
// <progId>\CurVer is tried once in its place; a CurVer of that second name is not followed.
HRESULT ClassOfProgID(LPCWSTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::u16string name(progId);
  // A backslash would turn the name into a path to some deeper key.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
  std::u16string text;
  LONG status = ReadDefault(name + u"\\CLSID", &text);
  if (status == ERROR_FILE_NOT_FOUND) {
    // A version-independent ProgID may name its current version instead.
    std::u16string current;
    if (ReadDefault(name + u"\\CurVer", &current) == ERROR_SUCCESS && !current.empty() &&
        current.find(u'\\') == std::u16string::npos)
      status = ReadDefault(current + u"\\CLSID", &text);
  }
  if (status == ERROR_SUCCESS) return ParseGuid(text.c_str(), clsid) ? S_OK : CO_E_CLASSSTRING;
  if (IsMemoryFailure(status)) return E_OUTOFMEMORY;
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_INVALID_DATA ? CO_E_CLASSSTRING : REGDB_E_READREGDB;
}

// Counts a call into a server's module while it lasts.
class Busy {
 public:
  // Does not raise the count: the caller has already done so under g_serversMutex. The destructor
  // takes the lock itself, so it must not run while the same thread holds it.
  explicit Busy(Server* server) : server_(server) {}
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  ~Busy() {
    std::lock_guard<std::mutex> guard(g_serversMutex);
    --server_->busy;
  }

 private:
  Server* server_;
};

HRESULT ClassObject(REFCLSID clsid, DWORD context, REFIID riid, LPVOID* object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  // Only in-process servers exist here: a class wanted from any other context is unknown.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;

  std::u16string path;
  LONG status = ReadDefault(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", &path);
  if (status != ERROR_SUCCESS) return RegistryFailure(status);
  if (path.empty()) return REGDB_E_CLASSNOTREG;

  Server* entry;
  {
    std::lock_guard<std::mutex> guard(g_serversMutex);
    auto found = Servers().find(path);
    if (found == Servers().end()) {
      HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (!module) return IsMemoryFailure(GetLastError()) ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(GetLastError());
      auto get =
          reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
      auto can = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
      if (!get) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
      }
      try {
        found = Servers().emplace(path, Server{module, get, can, 0}).first;
      } catch (...) {
        FreeLibrary(module);  // not kept, so not loaded
        throw;
      }
    }
    entry = &found->second;
    ++entry->busy;
  }
  Busy busy(entry);
  HRESULT hr = entry->getClassObject(clsid, riid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

void FreeUnused() {
  std::vector<HMODULE> unused;
  {
    std::lock_guard<std::mutex> guard(g_serversMutex);
    for (auto it = Servers().begin(); it != Servers().end();) {
      Server& server = it->second;
      // A server without DllCanUnloadNow is never unloaded, and one with a call under way is not
      // even asked.
      if (server.busy == 0 && server.canUnloadNow && server.canUnloadNow() == S_OK) {
        unused.push_back(server.module);
        it = Servers().erase(it);
      } else {
        ++it;
      }
    }
  }
  // Unloading runs the modules' exit code, which may well call back into COM.
  for (HMODULE module : unused) FreeLibrary(module);
}

}  // namespace

extern "C" {

PLATFORM_API HRESULT WINAPI CLSIDFromProgID(LPCWSTR progId, CLSID* clsid) {
  return support::GuardResult([&] { return ClassOfProgID(progId, clsid); });
}

PLATFORM_API HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  if (!text) {
    *clsid = GUID_NULL;
    return S_OK;
  }
  // The brace decides: text that begins with one is never tried as a ProgID, even when it is
  // malformed.
  if (text[0] == u'{') return ParseGuid(text, clsid) ? S_OK : CO_E_CLASSSTRING;
  HRESULT hr = CLSIDFromProgID(text, clsid);
  return hr == E_INVALIDARG ? CO_E_CLASSSTRING : hr;
}

PLATFORM_API HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID riid,
                                             LPVOID* object) {
  return support::GuardResult([&] { return ClassObject(clsid, context, riid, object); });
}

// Creates one object through the class's factory, which is released whether or not creation
// succeeds; the caller owns just the reference returned in object.
PLATFORM_API HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                             LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

PLATFORM_API void WINAPI CoFreeUnusedLibraries(void) { support::GuardVoid(FreeUnused); }

}  // extern "C"
