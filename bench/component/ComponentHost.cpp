/*
 * Loads the module named by MODULE_FILE, registers it under a fresh temporary folder and makes
 * objects straight from its class factory. OpenModule has to succeed before NewObject, which finds
 * its entry point through the module handle kept here. CloseModule undoes the steps in reverse, so
 * the objects must be released before it runs.
 */
#include "ComponentHost.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace bench {
namespace {

HMODULE g_Module = nullptr;
std::string g_Folder;

template <class T>
T* Entry(const char* name) {
  return reinterpret_cast<T*>(reinterpret_cast<void*>(GetProcAddress(g_Module, name)));
}

std::u16string Widen(const char* text) {
  std::u16string wide;
  // The cast keeps bytes from 0x80 up from sign-extending: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (const char* p = text; *p; ++p) wide.push_back(char16_t(static_cast<unsigned char>(*p)));
  return wide;
}

}  // namespace

bool OpenModule() {
  char pattern[] = "/tmp/substitutions-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    perror("mkdtemp");
    return false;
  }
  g_Folder = pattern;
  // Set before COM starts and the module loads, so that registration already sees the private
  // path.
  setenv("PLATFORM_REGISTRY", (g_Folder + "/registry").c_str(), 1);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    fprintf(stderr, "CoInitializeEx failed\n");
    return false;
  }
  g_Module = LoadLibraryW(Widen(MODULE_FILE).c_str());
  if (!g_Module) {
    fprintf(stderr, "cannot load %s: error %u\n", MODULE_FILE, unsigned(GetLastError()));
    return false;
  }
  // Registration puts the type library where IDispatch::Invoke finds it.
  if (Entry<HRESULT WINAPI()>("DllRegisterServer")() != S_OK) {
    fprintf(stderr, "DllRegisterServer failed\n");
    return false;
  }
  return true;
}

void CloseModule() {
  if (g_Module) {
    Entry<HRESULT WINAPI()>("DllUnregisterServer")();
    CoFreeUnusedLibraries();
    FreeLibrary(g_Module);
    g_Module = nullptr;
  }
  CoUninitialize();
  if (!g_Folder.empty()) {
    unlink((g_Folder + "/registry").c_str());
    unlink((g_Folder + "/registry.lock").c_str());
    // rmdir removes only an empty folder, so both files go first.
    rmdir(g_Folder.c_str());
  }
}

ISubstitution* NewObject() {
  using GetClassObject = HRESULT WINAPI(REFCLSID, REFIID, void**);
  IClassFactory* factory = nullptr;
  if (FAILED(Entry<GetClassObject>("DllGetClassObject")(CLSID_Substitution, IID_IClassFactory,
                                                        reinterpret_cast<void**>(&factory))))
    return nullptr;
  ISubstitution* object = nullptr;
  factory->CreateInstance(nullptr, IID_ISubstitution, reinterpret_cast<void**>(&object));
  // The new object holds its own references; a failed creation leaves the null set above.
  factory->Release();
  return object;
}

}  // namespace bench
