// Modules on the system's dynamic loader. A module handle is the start of the module's
// mapping, so that a module can learn its own handle from any of its addresses, and a
// loader handle for symbol look-ups is taken afresh (without loading) when one is needed.
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "Guard.h"
#include "Platform.h"
#include "Utf.h"

namespace {

struct ModuleInfo {
  uintptr_t base = 0;
  std::string path;  // as the loader knows it; empty for the program
  bool program = false;
};

struct Search {
  uintptr_t base;
  int index;
  ModuleInfo* found;
  const char* name;  // the loader's, copied once the loader's list is let go
};

// The lowest PT_LOAD address plus the load bias, rounded down to a page: with bias 0x7f0000000000,
// lowest segment 0x1234 and 4096-byte pages the start is 0x7f0000001000. It has to equal the
// dli_fbase that BaseOfAddress reports, because FindModule compares handles made from that with
// this value.
uintptr_t MappingStart(const dl_phdr_info* info) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
      lowest = info->dlpi_phdr[i].p_vaddr;
  }
  if (lowest == UINTPTR_MAX) return 0;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return (info->dlpi_addr + lowest) & ~(page - 1);
}

// The loaded object mapped at `base`; base 0 names the program (the first object).
bool FindModule(uintptr_t base, ModuleInfo* found) {
  Search search{base, 0, found, nullptr};
  found->base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        bool program = s->index++ == 0;
        uintptr_t start = MappingStart(info);
        if ((s->base == 0 && program) || (s->base != 0 && start == s->base)) {
          s->found->base = start;
          s->found->program = program;
          s->name = program ? nullptr : info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &search);
  // The pointer stays null for the program and when nothing matched, so both give an empty path;
  // the base tells them apart.
  found->path = search.name ? search.name : "";
  return found->base != 0;
}

// Normalises by text alone, without resolving symbolic links: from /srv, "lib/../a.so" becomes
// "/srv/a.so". If the working directory cannot be read, a relative path stays relative.
std::string Absolute(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) {
    std::error_code error;
    p = std::filesystem::current_path(error) / p;
  }
  return p.lexically_normal().string();
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// A loader handle for the module, holding one more reference; close it with dlclose.
void* OpenLoaded(const ModuleInfo& module) {
  return module.program ? dlopen(nullptr, RTLD_LAZY) : dlopen(module.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

// The start of the object that contains the address; 0 for null or for an address in no loaded
// object, such as one on the heap.
uintptr_t BaseOfAddress(const void* address) {
  Dl_info info;
  if (!address || dladdr(address, &info) == 0) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// Looks a symbol up in the module itself, not in the libraries it depends on.
void* OwnSymbol(const ModuleInfo& module, const char* name) {
  void* handle = OpenLoaded(module);
  if (!handle) return nullptr;
  // dlsym also searches the dependencies of the handle, so a hit counts only if its object starts
  // at the module's base: a module linked to libc that is asked for "malloc" without defining it
  // gives null. The symbol outlives the dlclose below as long as some other reference keeps the
  // module loaded.
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  return symbol && BaseOfAddress(symbol) == module.base ? symbol : nullptr;
}

bool ModuleOf(HMODULE handle, ModuleInfo* module) { return FindModule(reinterpret_cast<uintptr_t>(handle), module); }

std::mutex g_failedMutex;
// Bases whose process attach returned FALSE, added by PlatformRunModuleEntryUnguarded and taken
// out by LoadLibraryExWUnguarded, both under g_failedMutex. The set is never deleted, so it can
// still be used while static destructors run.
std::set<uintptr_t>& FailedAttach() {
  static auto* failed = new std::set<uintptr_t>;
  return *failed;
}

// A resource type or name: a number, or an upper-cased string ("#12" is the number 12).
struct Id {
  bool isNumber;
  WORD number;
  std::u16string text;
};

Id MakeId(LPCWSTR value) {
  if (IS_INTRESOURCE(value)) return Id{true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value)), {}};
  std::u16string text(value);
  if (text.size() > 1 && text[0] == u'#') {
    unsigned number = 0;
    // At most five digits may follow the '#', which keeps the sum far from overflow: "#65535"
    // becomes a number, while "#65536", "#000012" and "#12a" remain strings.
    bool digits = text.size() <= 6;
    for (size_t i = 1; i < text.size() && digits; ++i) {
      digits = text[i] >= u'0' && text[i] <= u'9';
      number = number * 10 + (text[i] - u'0');
    }
    if (digits && number <= 0xFFFF) return Id{true, static_cast<WORD>(number), {}};
  }
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c -= 32;
  }
  return Id{false, 0, text};
}

// An entry with a text is known by that text, and its number counts only when the text is null.
// The text goes through MakeId too, so "Logo" in a table matches a request for "LOGO".
bool Matches(const Id& id, LPCWSTR text, WORD number) {
  if (id.isNumber) return !text && number == id.number;
  if (!text) return false;
  return MakeId(text).text == id.text;
}

// Finds the table through a symbol that the module itself must define; a dependency's table is not
// taken for it. A table of another version counts as none. A null handle means the program.
const PLATFORM_RESOURCE_TABLE* TableOf(HMODULE handle) {
  ModuleInfo module;
  if (!ModuleOf(handle, &module)) return nullptr;
  auto* table = static_cast<const PLATFORM_RESOURCE_TABLE*>(OwnSymbol(module, "PlatformModuleResources"));
  return table && table->Version == PLATFORM_RESOURCE_TABLE_VERSION ? table : nullptr;
}

bool ValidModule(HMODULE handle) {
  ModuleInfo module;
  return ModuleOf(handle, &module);
}

// A resource handle is the address of an entry in the module's table. It is accepted only within
// that table, so null, a handle from another module or one past the end gives null.
const PLATFORM_RESOURCE* EntryOf(HMODULE module, HRSRC resource) {
  const PLATFORM_RESOURCE_TABLE* table = resource ? TableOf(module) : nullptr;
  auto* entry = reinterpret_cast<const PLATFORM_RESOURCE*>(resource);
  if (!table || entry < table->Entries || entry >= table->Entries + table->Count) return nullptr;
  return entry;
}

HMODULE LoadLibraryExWUnguarded(LPCWSTR fileName, HANDLE file, DWORD flags) {
  if (!fileName || !*fileName || file || (flags & ~static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = support::ToUtf8(fileName);
  // A bare name is left to the loader's search. A name with a slash is made absolute first, so
  // that the path the loader records still leads to the same file after a change of working
  // directory.
  if (path.find('/') != std::string::npos) path = Absolute(path);
  void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!loaded) {
    // A file that is there but cannot be loaded, be it malformed or short of a dependency, reports
    // a bad format; a bare name reports not found in either case.
    bool exists = path.find('/') != std::string::npos && access(path.c_str(), F_OK) == 0;
    SetLastError(exists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map* map = nullptr;
  uintptr_t base = 0;
  // The handle from dlopen is not an address in the module. The dynamic section that l_ld points
  // to is, so its base serves as the module handle.
  if (dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0 && map) base = BaseOfAddress(map->l_ld);
  bool refused;
  {
    std::lock_guard<std::mutex> guard(g_failedMutex);
    // Erasing consumes the failure, so that it does not refuse whatever is later loaded at the
    // same address.
    refused = FailedAttach().erase(base) > 0;
  }
  if (!base || refused) {
    dlclose(loaded);
    SetLastError(refused ? ERROR_DLL_INIT_FAILED : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(base);  // the reference taken by dlopen is the caller's
}

BOOL FreeLibraryUnguarded(HMODULE module) {
  ModuleInfo info;
  if (!module || !ModuleOf(module, &info)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (info.program) return TRUE;
  // The handle from the first dlopen was not kept, so another is taken and then closed twice: a
  // module loaded once goes from one reference to two, then to zero.
  void* handle = OpenLoaded(info);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  dlclose(handle);  // the reference just taken
  dlclose(handle);  // the caller's
  return TRUE;
}

FARPROC GetProcAddressUnguarded(HMODULE module, LPCSTR procName) {
  ModuleInfo info;
  if (!ModuleOf(module, &info)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Entry points by ordinal do not exist here.
  void* symbol = IS_INTRESOURCE(procName) ? nullptr : OwnSymbol(info, procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

// Takes no reference. A name with a slash must equal the module's normalised path; a bare name is
// compared with the file name alone, so "libm.so.6" finds /usr/lib/libm.so.6. Case counts, and no
// extension is added.
HMODULE GetModuleHandleWUnguarded(LPCWSTR moduleName) {
  ModuleInfo program;
  if (!moduleName) {
    FindModule(0, &program);
    return reinterpret_cast<HMODULE>(program.base);
  }
  struct Wanted {
    std::string name;
    bool byPath;
    uintptr_t base;
    bool failed;  // an allocation failed inside the loader's walk, where nothing may throw
  } wanted{support::ToUtf8(moduleName), false, 0, false};
  wanted.byPath = wanted.name.find('/') != std::string::npos;
  if (wanted.byPath) wanted.name = Absolute(wanted.name);
  int index = 0;
  std::pair<Wanted*, int*> data{&wanted, &index};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* raw) -> int {
        auto* d = static_cast<std::pair<Wanted*, int*>*>(raw);
        // The counter has to advance on every object visited, and the program, which comes first,
        // is never matched by name.
        if ((*d->second)++ == 0 || !info->dlpi_name || !*info->dlpi_name) return 0;
        try {
          std::string path = Absolute(info->dlpi_name);
          bool match =
              d->first->byPath ? path == d->first->name : std::filesystem::path(path).filename() == d->first->name;
          if (match) d->first->base = MappingStart(info);
          return match ? 1 : 0;
        } catch (...) {
          d->first->failed = true;
          return 1;
        }
      },
      &data);
  if (wanted.failed) throw std::bad_alloc();
  if (!wanted.base) SetLastError(ERROR_MOD_NOT_FOUND);
  return reinterpret_cast<HMODULE>(wanted.base);
}

BOOL GetModuleHandleExWUnguarded(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                           GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if ((flags & ~kKnown) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With FROM_ADDRESS the name argument is an address within the module, so null finds nothing;
  // without the flag null means the program.
  HMODULE found = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                      ? reinterpret_cast<HMODULE>(BaseOfAddress(moduleName))
                      : GetModuleHandleW(moduleName);
  ModuleInfo info;
  if (!found || !ModuleOf(found, &info)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!info.program && !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
    int mode = RTLD_LAZY | RTLD_NOLOAD | ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) ? RTLD_NODELETE : 0);
    if (!dlopen(info.path.c_str(), mode)) {  // the reference stays with the caller
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  }
  *module = found;
  return TRUE;
}

DWORD GetModuleFileNameWUnguarded(HMODULE module, LPWSTR fileName, DWORD size) {
  ModuleInfo info;
  if (!FindModule(reinterpret_cast<uintptr_t>(module), &info)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string path;
  if (!support::FromUtf8(info.program ? ProgramPath() : Absolute(info.path), &path)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs a unit too, so a path as long as the buffer is already cut: "/a/bcd" in 5
  // units is stored as "/a/b" and 5 is returned. A complete copy returns less than size, which is
  // how callers tell the two apart.
  if (path.size() >= size) {
    memcpy(fileName, path.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(fileName, path.data(), path.size() * sizeof(WCHAR));
  fileName[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

BOOL DisableThreadLibraryCallsUnguarded(HMODULE module) {
  if (!module || !ValidModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HRSRC FindResourceExWUnguarded(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const PLATFORM_RESOURCE_TABLE* table = TableOf(module);
  if (!table) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  Id wantedType = MakeId(type), wantedName = MakeId(name);
  bool typeSeen = false;
  const PLATFORM_RESOURCE* exact = nullptr;
  const PLATFORM_RESOURCE* neutral = nullptr;
  const PLATFORM_RESOURCE* any = nullptr;
  // One pass keeps the first entry of each rank: the exact language, then a neutral one, then
  // whatever matched first. With 0x0409 and 0x0000 in the table, a request for 0x0407 gets 0x0000.
  // typeSeen decides which error a miss reports.
  for (DWORD i = 0; i < table->Count; ++i) {
    const PLATFORM_RESOURCE& entry = table->Entries[i];
    if (!Matches(wantedType, entry.TypeName, entry.TypeId)) continue;
    typeSeen = true;
    if (!Matches(wantedName, entry.Name, entry.Id)) continue;
    if (entry.Language == language && !exact) exact = &entry;
    if (PRIMARYLANGID(entry.Language) == LANG_NEUTRAL && !neutral) neutral = &entry;
    if (!any) any = &entry;
  }
  const PLATFORM_RESOURCE* found = exact ? exact : neutral ? neutral : any;
  if (!found) {
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<PLATFORM_RESOURCE*>(found));
}

HGLOBAL LoadResourceUnguarded(HMODULE module, HRSRC resource) {
  const PLATFORM_RESOURCE* entry = EntryOf(module, resource);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The result points into the module's own data; nothing is allocated, and it is valid only while
  // the module stays loaded.
  return const_cast<void*>(entry->Data);
}

DWORD SizeofResourceUnguarded(HMODULE module, HRSRC resource) {
  const PLATFORM_RESOURCE* entry = EntryOf(module, resource);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entry->Size;
}

INT LoadStringWUnguarded(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax) {
  if (!buffer || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Strings are stored sixteen to a resource, and the resources are numbered from 1: id 35 is slot
  // 3 (35 & 15) of resource 3 (35 / 16 + 1).
  HRSRC found = FindResourceExW(instance, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), 0);
  if (!found) {
    if (bufferMax > 0) buffer[0] = 0;
    return 0;
  }
  const PLATFORM_RESOURCE* entry = reinterpret_cast<const PLATFORM_RESOURCE*>(found);
  const char16_t* units = static_cast<const char16_t*>(entry->Data);
  size_t count = entry->Size / sizeof(char16_t), at = 0;
  // Each slot is a length unit followed by that many text units. In {2, 'H', 'i', 0, 1, 'x'} slot
  // 2 is reached by at = 0, 3, 4 and holds "x".
  for (UINT skip = id & 15; skip > 0 && at < count; --skip) at += 1 + units[at];
  // The slot must lie wholly inside the block; a length of 0 marks an id without a string.
  if (at >= count || at + 1 + units[at] > count || units[at] == 0) {
    if (bufferMax > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  INT length = units[at];
  if (bufferMax == 0) {
    // The caller receives a pointer to the text in the module, which is not terminated.
    *reinterpret_cast<const char16_t**>(buffer) = units + at + 1;
    return length;
  }
  // One unit is kept for the terminator: a text of ten units and a buffer of 4 copy 3 and return
  // 3.
  INT copied = length < bufferMax - 1 ? length : bufferMax - 1;
  memcpy(buffer, units + at + 1, static_cast<size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  return copied;
}

// The anchor may be any address in the module. The entry runs without the mutex held, so it can
// itself load modules, which lock it. Only a failed process attach is recorded, for
// LoadLibraryExWUnguarded to refuse that base.
BOOL PlatformRunModuleEntryUnguarded(const void* anchor, PLATFORM_MODULE_ENTRY_FUNCTION entry, DWORD reason) {
  uintptr_t base = BaseOfAddress(anchor);
  if (!entry || !base) return FALSE;
  BOOL result = entry(reinterpret_cast<HINSTANCE>(base), reason, nullptr);
  if (reason == DLL_PROCESS_ATTACH && !result) {
    std::lock_guard<std::mutex> guard(g_failedMutex);
    FailedAttach().insert(base);
  }
  return result;
}

}  // namespace

extern "C" {

PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  return support::GuardLastError<HMODULE>(nullptr, [&] { return LoadLibraryExWUnguarded(fileName, file, flags); });
}

PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return FreeLibraryUnguarded(module); });
}

PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  return support::GuardLastError<FARPROC>(nullptr, [&] { return GetProcAddressUnguarded(module, procName); });
}

PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  return support::GuardLastError<HMODULE>(nullptr, [&] { return GetModuleHandleWUnguarded(moduleName); });
}

PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return GetModuleHandleExWUnguarded(flags, moduleName, module); });
}

PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  return support::GuardLastError<DWORD>(0, [&] { return GetModuleFileNameWUnguarded(module, fileName, size); });
}

PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return DisableThreadLibraryCallsUnguarded(module); });
}

PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return support::GuardLastError<HRSRC>(nullptr,
                                        [&] { return FindResourceExWUnguarded(module, type, name, language); });
}

// Name comes before type here and after it in FindResourceExW.
PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  return support::GuardLastError<HGLOBAL>(nullptr, [&] { return LoadResourceUnguarded(module, resource); });
}

PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  return support::GuardLastError<DWORD>(0, [&] { return SizeofResourceUnguarded(module, resource); });
}

PLATFORM_API INT WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax) {
  return support::GuardLastError<INT>(0, [&] { return LoadStringWUnguarded(instance, id, buffer, bufferMax); });
}

PLATFORM_API BOOL WINAPI PlatformRunModuleEntry(const void* anchor, PLATFORM_MODULE_ENTRY_FUNCTION entry,
                                                DWORD reason) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return PlatformRunModuleEntryUnguarded(anchor, entry, reason); });
}

}  // extern "C"
