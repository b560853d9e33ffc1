// Loading type libraries by path and through the registry, and their registration:
//   HKCR\TypeLib\{libid}\<major.minor in hex>            (default) = help text or name
//                 ...\<lcid in hex>\linux64               (default) = the library's path
//                 ...\FLAGS, ...\HELPDIR
//   HKCR\Interface\{iid}                                  (default) = interface name
//                 ...\ProxyStubClsid32, ...\TypeLib (default = {libid}, Version)
#include <cstdio>
#include <string>
#include <vector>

#include "Guard.h"
#include "Platform.h"
#include "TypeLibLoader.h"
#include "Utf.h"

namespace {

// Loads type libraries from a file, from a module's resource or through a registry lookup, and
// writes and removes the entries that the lookup relies on. A registry load resolves libid,
// version and locale to a path, then continues as an ordinary path load. Registration and removal
// first gather what they need from the library and only then change the registry, inside one
// InTransaction call. Helpers pass Win32 status codes, zero for success, which the outer functions
// turn into HRESULTs.
constexpr const char16_t* kPlatformKey = u"linux64";
// Keys another build may have written, read when ours is absent.
constexpr const char16_t* kOtherPlatformKeys[] = {u"win64", u"win32"};

std::u16string GuidText(const GUID& g) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // 38 characters are 32 hex digits, four hyphens and two braces; the terminator is left out.
  return std::u16string(buffer, buffer + 38);
}

// Widens by plain cast, so it suits 7-bit text only; the callers pass formatted numbers.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(*text);
  return out;
}

std::u16string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return Ascii(buffer);
}

// Both halves are unpadded hex, so version 1.10 becomes "1.a". FindVersion parses key names the
// same way.
std::u16string VersionKey(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

// Owns one registry handle and closes it at scope end. Copying is disabled so that no handle is
// closed twice. Open and Create overwrite h_ without closing it, so use each object for a single
// key.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  LONG Open(HKEY parent, const std::u16string& path) { return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &h_); }
  // Opens the key if it already exists, so registering again overwrites values in place. The path
  // may span several missing levels, as with the locale and platform keys.
  LONG Create(HKEY parent, const std::u16string& path) {
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h_,
                           nullptr);
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// The registry counts bytes and expects the terminator to be included: "abc" is stored as 8 bytes.
LONG SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// A null value name addresses the key's default value.
LONG SetDefault(HKEY root, const std::u16string& path, const std::u16string& text) {
  Key key;
  LONG status = key.Create(root, path);
  return status ? status : SetText(key.get(), nullptr, text);
}

// Asks for the size first, then reads into a buffer of that size. The output changes only on
// success, which lets callers treat an untouched empty string as "no value".
LONG GetText(HKEY key, const char16_t* name, std::u16string* text) {
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (status) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // The extra zeroed element ends the string even if the stored data has no terminator: 6 bytes
  // give 4 elements, the last staying zero.
  std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
  status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status) return status;
  text->assign(buffer.data());
  return ERROR_SUCCESS;
}

bool IsMemoryFailure(LONG status) { return status == ERROR_NOT_ENOUGH_MEMORY || status == ERROR_OUTOFMEMORY; }

// For the load path: a key missing at any level means the library isn't registered, while other
// failures count as registry access errors.
HRESULT RegistryError(LONG status) {
  if (IsMemoryFailure(status)) return E_OUTOFMEMORY;
  return status == ERROR_FILE_NOT_FOUND ? TYPE_E_LIBNOTREGISTERED : TYPE_E_REGISTRYACCESS;
}

// The registered version of the library with this major version and at least this minor.
LONG FindVersion(HKEY lib, WORD major, WORD minor, std::u16string* found) {
  // Starts below zero so that minor version 0 can still win.
  LONG best = -1;
  for (DWORD i = 0;; ++i) {
    char16_t name[64];
    DWORD length = 64;
    LONG status = RegEnumKeyExW(lib, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A name too long for the buffer is no version key; skip it and go on with the next index.
    if (status == ERROR_MORE_DATA) continue;
    if (status) return status;
    std::string text = support::ToUtf8(name);
    unsigned ma, mi;
    char tail;
    // The trailing %c catches leftovers: "1.2" converts two items and is accepted, "1.2z" converts
    // three and is skipped, as is "1" with one.
    if (std::sscanf(text.c_str(), "%x.%x%c", &ma, &mi, &tail) != 2) continue;
    // Highest minor wins within the same major: asking for 2.1 among 2.0, 2.3, 2.a and 3.0 picks
    // 2.a, minor 10.
    if (ma == major && mi >= minor && static_cast<LONG>(mi) > best) {
      best = static_cast<LONG>(mi);
      *found = name;
    }
  }
  return best < 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

// The path registered for the version key and locale: the locale, its language, neutral.
LONG FindPath(HKEY version, LCID locale, std::u16string* path) {
  // Locale 0x409 gives "409", "9", "0". Repeats, as for locale 0, merely look at the same key
  // again.
  std::vector<std::u16string> locales = {Hex(locale), Hex(PRIMARYLANGID(LANGIDFROMLCID(locale))), u"0"};
  LONG last = ERROR_FILE_NOT_FOUND;
  for (const auto& l : locales) {
    Key lcid;
    LONG status = lcid.Open(version, l);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status) return status;
    // Platforms are tried inside each locale, so a win32 path under the exact locale is preferred
    // to a linux64 path under the neutral one.
    std::vector<const char16_t*> platforms = {kPlatformKey};
    for (const char16_t* other : kOtherPlatformKeys) platforms.push_back(other);
    for (const char16_t* p : platforms) {
      Key platform;
      status = platform.Open(lcid.get(), p);
      if (status == ERROR_FILE_NOT_FOUND) continue;
      if (status) return status;
      status = GetText(platform.get(), nullptr, path);
      if (status == ERROR_SUCCESS && !path->empty()) return ERROR_SUCCESS;
      // An empty path counts as not found. A failed read is remembered but doesn't stop the
      // search; it is returned only if no later key yields a path.
      last = status ? status : ERROR_FILE_NOT_FOUND;
    }
  }
  return last;
}

// Runs `body` as one registry transaction: all its changes or none.
template <class Body>
HRESULT InTransaction(Body body) {
  // If the transaction can't begin, the body never runs.
  LONG status = PlatformRegBeginTransaction();
  if (status) return HRESULT_FROM_WIN32(status);
  LONG result;
  try {
    result = body();
  } catch (...) {
    PlatformRegEndTransaction(FALSE);  // nothing of a failed registration stays
    throw;
  }
  // Commits only when the body returned success, otherwise rolls back. The status of this call
  // matters only if the body succeeded, because the body's own error is reported first.
  status = PlatformRegEndTransaction(result == ERROR_SUCCESS);
  if (result && IsMemoryFailure(result)) return E_OUTOFMEMORY;
  if (result) return result == ERROR_FILE_NOT_FOUND ? TYPE_E_REGISTRYACCESS : HRESULT_FROM_WIN32(result);
  return status ? HRESULT_FROM_WIN32(status) : S_OK;
}

// Shared by registration and removal so that both select the same interfaces: interface or
// dispatch kinds with at least one of the three flags.
bool IsRegisteredInterface(const TYPEATTR* a) {
  return (a->typekind == TKIND_INTERFACE || a->typekind == TKIND_DISPATCH) &&
         (a->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE));
}

// The TYPELIB resource of a module; `otherwise` when the file is no module at all.
HRESULT LoadFromModule(const std::u16string& path, WORD resource, HRESULT otherwise, ITypeLib** lib) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return otherwise;
  // Result when the module loads but has no such resource.
  HRESULT hr = TYPE_E_CANTLOADLIBRARY;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCE(resource), u"TYPELIB");
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (bytes) hr = automation::LoadFromMemory(bytes, SizeofResource(module, found), lib);  // copies the bytes
  // Must come after LoadFromMemory, because the bytes lie inside the loaded module.
  FreeLibrary(module);
  return hr;
}

// Tries the path as a type library file first. TYPE_E_CANTLOADLIBRARY leads to reading it as
// "module\N", TYPE_E_UNSUPFORMAT to trying the same file as a module with resource 1. Any other
// result, success included, is returned at once.
HRESULT LoadTypeLibUnguarded(LPCOLESTR path, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  std::u16string file = path;
  HRESULT hr = automation::LoadFromFile(support::ToUtf8(path), lib);
  WORD resource = 1;
  if (hr == TYPE_E_CANTLOADLIBRARY) {
    // "module\\N" names the module's TYPELIB resource N.
    size_t slash = file.find_last_of(u'\\');
    // Allows the backslash plus one to five digits, which also keeps n at 99999 or less, so the
    // sum below can't overflow.
    if (slash == std::u16string::npos || slash + 1 == file.size() || file.size() - slash > 6) return hr;
    unsigned n = 0;
    for (size_t i = slash + 1; i < file.size(); ++i) {
      if (file[i] < u'0' || file[i] > u'9') return hr;
      n = n * 10 + (file[i] - u'0');
    }
    // Resource numbers must fit a nonzero WORD; 65536 to 99999 are refused here.
    if (n == 0 || n > 0xFFFF) return hr;
    resource = static_cast<WORD>(n);
    // "a.dll\2" becomes file "a.dll" with resource 2.
    file.resize(slash);
  } else if (hr != TYPE_E_UNSUPFORMAT) {
    return hr;
  }
  // Passing hr on means that a file which is no module keeps its original error.
  return LoadFromModule(file, resource, hr, lib);
}

HRESULT LoadRegTypeLibUnguarded(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  Key libKey;
  LONG status = libKey.Open(HKEY_CLASSES_ROOT, u"TypeLib\\" + GuidText(libid));
  if (status) return RegistryError(status);
  std::u16string version, path;
  status = FindVersion(libKey.get(), major, minor, &version);
  if (status) return RegistryError(status);
  Key versionKey;
  status = versionKey.Open(libKey.get(), version);
  if (status) return RegistryError(status);
  status = FindPath(versionKey.get(), locale, &path);
  if (status) return RegistryError(status);
  // Going through LoadTypeLib lets a registered path carry a "\N" resource suffix too.
  return LoadTypeLib(path.c_str(), lib);
}

HRESULT RegisterTypeLibUnguarded(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  if (!lib || !fullPath || !*fullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr;
  hr = lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  std::u16string title = doc && *doc ? doc : (name ? name : u"");
  SysFreeString(name);
  SysFreeString(doc);

  // The interfaces to register, read before the registry is held.
  struct Entry {
    std::u16string iid, name;
  };
  std::vector<Entry> interfaces;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* t = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&t))) {
      BSTR typeName = nullptr;
      if (IsRegisteredInterface(t) &&
          SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr)))
        interfaces.push_back({GuidText(t->guid), typeName ? typeName : u""});
      SysFreeString(typeName);
      info->ReleaseTypeAttr(t);
    }
    info->Release();
  }

  std::u16string path = fullPath;
  std::u16string dir = helpDir ? std::u16string(helpDir) : path.substr(0, path.find_last_of(u"/\\") + 1);
  if (!helpDir && dir.size() > 1) dir.pop_back();
  std::u16string libid = GuidText(a.guid);
  std::u16string base = u"TypeLib\\" + libid + u"\\" + VersionKey(a.wMajorVerNum, a.wMinorVerNum);
  std::u16string version = Hex(a.wMajorVerNum) + u"." + Hex(a.wMinorVerNum);

  return InTransaction([&]() -> LONG {
    LONG s = SetDefault(HKEY_CLASSES_ROOT, base, title);
    if (!s) s = SetDefault(HKEY_CLASSES_ROOT, base + u"\\FLAGS", Ascii(std::to_string(a.wLibFlags).c_str()));
    if (!s) s = SetDefault(HKEY_CLASSES_ROOT, base + u"\\" + Hex(a.lcid) + u"\\" + kPlatformKey, path);
    if (!s) s = SetDefault(HKEY_CLASSES_ROOT, base + u"\\HELPDIR", dir);
    for (const Entry& e : interfaces) {
      std::u16string key = u"Interface\\" + e.iid;
      if (!s) s = SetDefault(HKEY_CLASSES_ROOT, key, e.name);
      if (!s) s = SetDefault(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid", GuidText(CLSID_PSOAInterface));
      if (!s) s = SetDefault(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", GuidText(CLSID_PSOAInterface));
      if (!s) {
        Key typeLib;
        s = typeLib.Create(HKEY_CLASSES_ROOT, key + u"\\TypeLib");
        if (!s) s = SetText(typeLib.get(), nullptr, libid);
        if (!s) s = SetText(typeLib.get(), u"Version", version);
      }
    }
    return s;
  });
}

HRESULT UnRegisterTypeLibUnguarded(REFGUID libid, WORD major, WORD minor, LCID locale, SYSKIND) {
  std::u16string libKeyPath = u"TypeLib\\" + GuidText(libid);
  std::u16string versionPath = libKeyPath + u"\\" + VersionKey(major, minor);
  std::u16string path;
  {
    Key version;
    LONG status = version.Open(HKEY_CLASSES_ROOT, versionPath);
    if (status) return status == ERROR_FILE_NOT_FOUND ? TYPE_E_REGISTRYACCESS : HRESULT_FROM_WIN32(status);
    FindPath(version.get(), locale, &path);
  }
  // The interfaces go only when the library can still be read and they name this one.
  std::vector<std::u16string> interfaces;
  ITypeLib* lib = nullptr;
  if (!path.empty() && SUCCEEDED(LoadTypeLib(path.c_str(), &lib))) {
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(lib->GetTypeInfo(i, &info))) continue;
      TYPEATTR* t = nullptr;
      if (SUCCEEDED(info->GetTypeAttr(&t))) {
        if (IsRegisteredInterface(t)) interfaces.push_back(GuidText(t->guid));
        info->ReleaseTypeAttr(t);
      }
      info->Release();
    }
    lib->Release();
  }
  std::u16string libText = GuidText(libid);
  return InTransaction([&]() -> LONG {
    for (const auto& iid : interfaces) {
      std::u16string key = u"Interface\\" + iid;
      Key typeLib;
      std::u16string owner;
      if (typeLib.Open(HKEY_CLASSES_ROOT, key + u"\\TypeLib") == ERROR_SUCCESS &&
          GetText(typeLib.get(), nullptr, &owner) == ERROR_SUCCESS && owner.size() == libText.size()) {
        bool same = true;
        for (size_t k = 0; k < owner.size(); ++k) same = same && (owner[k] | 0x20) == (libText[k] | 0x20);
        if (!same) continue;
        LONG s = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        if (s && s != ERROR_FILE_NOT_FOUND) return s;
      }
    }
    LONG s = RegDeleteTreeW(HKEY_CLASSES_ROOT, versionPath.c_str());
    if (s) return s;
    // The library's own key goes with its last version.
    Key libKey;
    if (libKey.Open(HKEY_CLASSES_ROOT, libKeyPath) == ERROR_SUCCESS) {
      char16_t name[64];
      DWORD length = 64;
      if (RegEnumKeyExW(libKey.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS) {
        s = RegDeleteKeyW(HKEY_CLASSES_ROOT, libKeyPath.c_str());
        if (s && s != ERROR_FILE_NOT_FOUND) return s;
      }
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace

extern "C" {

HRESULT WINAPI PlatformLoadTypeLibFromMemory(const void* data, DWORD size, ITypeLib** lib) {
  return automation::LoadFromMemory(data, size, lib);
}

HRESULT WINAPI LoadTypeLib(LPCOLESTR path, ITypeLib** lib) {
  return support::GuardResult([&] { return LoadTypeLibUnguarded(path, lib); });
}

// Only REGKIND_REGISTER also registers; other kinds just load. If registration fails, the loaded
// library is released and *lib cleared, so a failing result never hands the caller a reference.
HRESULT WINAPI LoadTypeLibEx(LPCOLESTR path, REGKIND kind, ITypeLib** lib) {
  HRESULT hr = LoadTypeLib(path, lib);
  if (SUCCEEDED(hr) && kind == REGKIND_REGISTER) {
    hr = RegisterTypeLib(*lib, path, nullptr);
    if (FAILED(hr)) {
      (*lib)->Release();
      *lib = nullptr;
    }
  }
  return hr;
}

HRESULT WINAPI LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** lib) {
  return support::GuardResult([&] { return LoadRegTypeLibUnguarded(libid, major, minor, locale, lib); });
}

HRESULT WINAPI RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  return support::GuardResult([&] { return RegisterTypeLibUnguarded(lib, fullPath, helpDir); });
}

HRESULT WINAPI UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, SYSKIND syskind) {
  return support::GuardResult([&] { return UnRegisterTypeLibUnguarded(libid, major, minor, locale, syskind); });
}

}  // extern "C"
