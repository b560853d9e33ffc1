// Modules: loading a shared library, its entry points, its resources and its entry.
//
// A module handle (HMODULE, HINSTANCE) is the address at which the module is mapped, as on
// Windows; a null handle names the program itself.
//
// Resources. A module carries its resources as one exported table, the symbol
// PlatformModuleResources (cmake/Resources.cmake builds it from files and strings with
// add_module_resources). FindResourceW finds the table of the module named by its handle
// and only that module's. Types and names are numbers (MAKEINTRESOURCE) or strings that
// compare without regard to case; "#103" names the number 103. String tables have the
// Windows layout: RT_STRING block (id / 16 + 1) holds 16 counted UTF-16 strings.
//
// The module entry. Linux has no loader call for a module entry; a module names its entry
// with PLATFORM_MODULE_ENTRY(function) in one of its sources. The entry runs with
// DLL_PROCESS_ATTACH after the module's prioritised start-up objects are built (the macro's
// object has default priority) and with DLL_PROCESS_DETACH before they are destroyed. An
// entry that answers FALSE on attach is called again with DLL_PROCESS_DETACH at once, and
// LoadLibraryW then unloads the module and fails with ERROR_DLL_INIT_FAILED.
#pragma once

#include "Types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

typedef INT_PTR(WINAPI* FARPROC)(void);

// One resource of a module's table. A type or name is the string given, or, when that is
// null, the number beside it; tables hold no casts so that they are built before any code
// of the module runs.
typedef struct _PLATFORM_RESOURCE {
  LPCWSTR TypeName;
  WORD TypeId;
  LPCWSTR Name;
  WORD Id;
  WORD Language;
  const void* Data;
  DWORD Size;
} PLATFORM_RESOURCE;

#define PLATFORM_RESOURCE_TABLE_VERSION 1
typedef struct _PLATFORM_RESOURCE_TABLE {
  DWORD Version;
  DWORD Count;
  const PLATFORM_RESOURCE* Entries;
} PLATFORM_RESOURCE_TABLE;

PLATFORM_BEGIN_DECLS

// Loading. A path with a slash is used as it stands (made absolute); a bare name is looked
// up as the system's loader does. Failures: ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT.
PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
// Only entry points the module itself exports; ERROR_PROC_NOT_FOUND otherwise.
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// A module already loaded, by file name or path; null names the program.
PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// The full path of the module as it was loaded.
PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// Modules here get no thread notifications; the call checks the handle.
PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);

PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL data);
PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
PLATFORM_API INT WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax);

typedef BOOL(WINAPI* PLATFORM_MODULE_ENTRY_FUNCTION)(HINSTANCE instance, DWORD reason, LPVOID reserved);
// The module entry's driver, for PLATFORM_MODULE_ENTRY: runs `entry` for the module that
// holds `anchor`; answers the entry's result.
PLATFORM_API BOOL WINAPI PlatformRunModuleEntry(const void* anchor, PLATFORM_MODULE_ENTRY_FUNCTION entry, DWORD reason);

PLATFORM_END_DECLS

#ifdef __cplusplus
// The object behind PLATFORM_MODULE_ENTRY: attach when built, detach when destroyed.
class PlatformModuleEntry {
 public:
  explicit PlatformModuleEntry(PLATFORM_MODULE_ENTRY_FUNCTION entry)
      : entry_(entry), attached_(PlatformRunModuleEntry(this, entry, DLL_PROCESS_ATTACH) != FALSE) {
    if (!attached_) PlatformRunModuleEntry(this, entry_, DLL_PROCESS_DETACH);
  }
  ~PlatformModuleEntry() {
    if (attached_) PlatformRunModuleEntry(this, entry_, DLL_PROCESS_DETACH);
  }
  PlatformModuleEntry(const PlatformModuleEntry&) = delete;
  PlatformModuleEntry& operator=(const PlatformModuleEntry&) = delete;

 private:
  PLATFORM_MODULE_ENTRY_FUNCTION entry_;
  bool attached_;
};

#define PLATFORM_MODULE_ENTRY(function) static PlatformModuleEntry platform_module_entry_object(function)

// Compile-time string table blocks for the generated resource tables.
namespace platform_resources {
struct Text {
  const char16_t* text;
  unsigned length;
};
template <unsigned N>
struct StringBlock {
  char16_t units[N];
};
constexpr unsigned BlockSize(const Text (&strings)[16]) {
  unsigned size = 0;
  for (const Text& s : strings) size += 1 + s.length;
  return size;
}
template <unsigned N>
constexpr StringBlock<N> MakeBlock(const Text (&strings)[16]) {
  StringBlock<N> block{};
  unsigned at = 0;
  for (const Text& s : strings) {
    if (s.length > 0xFFFF) throw "a table string holds at most 65535 units";
    block.units[at++] = static_cast<char16_t>(s.length);
    for (unsigned i = 0; i < s.length; ++i) block.units[at++] = s.text[i];
  }
  return block;
}
}  // namespace platform_resources
#endif
