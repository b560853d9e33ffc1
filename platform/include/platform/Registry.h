// The registry: the classes as two trees of keys and values, each kept in one file.
//
// The user's store is named by the environment variable PLATFORM_REGISTRY, else it is
// $XDG_DATA_HOME/substitutions/registry when that folder is absolute, else
// ~/.local/share/substitutions/registry (the home of $HOME, else of the user's account, else
// /tmp); PlatformRegistryFile tells which. The machine's store, readable by every user and
// written by the administrator, is named by PLATFORM_MACHINE_REGISTRY, else it is
// /var/lib/substitutions/registry; PlatformMachineRegistryFile tells which.
//
// HKEY_CURRENT_USER\Software\Classes is the user's store and HKEY_LOCAL_MACHINE\Software\Classes
// the machine's; nothing else of those keys is kept. HKEY_CLASSES_ROOT shows the two as one:
// a key is there when either store holds it, its subkeys are those of both, and its values
// come from the user's store when that holds the key, else from the machine's. Changes
// through HKEY_CLASSES_ROOT are made in the user's store (a value set on a key that only the
// machine's store holds first makes the key there; deleting what only the machine's store
// holds finds nothing), unless RegOverridePredefKey has put another key in its place, as a
// registration for the whole machine does with HKEY_LOCAL_MACHINE\Software\Classes.
//
// Every change is written to a new file that replaces the old one by rename, under an
// exclusive lock on "<file>.lock", and every call first re-reads the file when another
// process has replaced it, so concurrent writers lose nothing. The machine's folders and
// files are made readable by every user. A damaged file is never rewritten: every call that
// reads it answers ERROR_REGISTRY_CORRUPT until it is repaired or removed.
//
// Key and value names compare without regard to case and keep the case they were created
// with. Subkeys enumerate in name order, values in the order they were first set.
#pragma once

#include "Types.h"

#ifndef PLATFORM_FILETIME_DEFINED
#define PLATFORM_FILETIME_DEFINED
// 100-nanosecond intervals since 1601-01-01 UTC.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
#endif

typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001

#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#define DELETE 0x00010000
#define READ_CONTROL 0x00020000
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

PLATFORM_BEGIN_DECLS

PLATFORM_API LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                         REGSAM desired, void* security, PHKEY result, LPDWORD disposition);
PLATFORM_API LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
PLATFORM_API LONG WINAPI RegCloseKey(HKEY key);
PLATFORM_API LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                        DWORD size);
PLATFORM_API LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                          LPDWORD size);
PLATFORM_API LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                       LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime);
PLATFORM_API LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                       LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Deletes a key that has no subkeys, with its values.
PLATFORM_API LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with everything below it; with a null subKey, empties `key` itself.
PLATFORM_API LONG WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey);
PLATFORM_API LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Puts `newKey` (an open key or a predefined one) in place of HKEY_CLASSES_ROOT for every
// thread of the process until it is called again with a null `newKey`. Only
// HKEY_CLASSES_ROOT can be replaced here (ERROR_INVALID_HANDLE for others).
PLATFORM_API LONG WINAPI RegOverridePredefKey(HKEY key, HKEY newKey);

// The registry file that the settings name now, for a host's messages: its path, in UTF-8
// with a terminating zero, is written to `path` when `size` bytes hold it, else nothing is.
// Returns the path's length without the zero, either way; 0 when it cannot be made.
PLATFORM_API DWORD WINAPI PlatformRegistryFile(char* path, DWORD size);
// The same for the machine's store.
PLATFORM_API DWORD WINAPI PlatformMachineRegistryFile(char* path, DWORD size);

// Transactions of this platform, on the store that changes through HKEY_CLASSES_ROOT reach
// when the outermost one begins. Between Begin and End the calling thread holds that store
// (other threads and processes wait), and its changes reach the file only when
// End commits; End without commit, or a commit that cannot be written, restores the state
// at Begin. A transaction begun inside another joins it: only the outer End writes, and an
// inner End without commit makes the outer commit fail (ERROR_CANTWRITE) and restore.
PLATFORM_API LONG WINAPI PlatformRegBeginTransaction(void);
PLATFORM_API LONG WINAPI PlatformRegEndTransaction(BOOL commit);

PLATFORM_END_DECLS

// The registrar (PlatformRunRegistryScript) is declared with the module services.
#include "ModuleServices.h"
