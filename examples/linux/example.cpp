// The Substitution class from a C++ program on Linux, built against the installed development
// files (CMakeLists.txt with find_package, or Makefile with pkg-config). It creates the object
// twice: through COM activation, which finds the class in the registry (the Debian package
// registers it for the whole machine), and by loading the installed module directly, which
// needs no registration. Each object lists locale 1031's short-date pictures with a sample of
// today in each, and the number sample.
//
//   example              both ways
//   example activation   through the registry only
//   example module       from the module only
#include <Substitutions.h>

#include <stdio.h>
#include <string.h>

#include <string>

#ifndef SUBSTITUTIONS_MODULE
#error "SUBSTITUTIONS_MODULE, the installed module's path, comes from the CMake package or pkg-config"
#endif

namespace {

std::string Utf8(const OLECHAR* text) {
  if (text == nullptr || *text == 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

// The class object's instance, from the module file itself rather than the registry.
HRESULT CreateFromModule(const char* path, ISubstitution** object) {
  OLECHAR wide[4096];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) == 0) return E_INVALIDARG;
  HMODULE module = LoadLibraryW(wide);
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  typedef HRESULT(STDMETHODCALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
  FARPROC proc = GetProcAddress(module, "DllGetClassObject");
  if (proc == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  GetClassObject get = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(proc));
  IClassFactory* factory = nullptr;
  HRESULT result = get(CLSID_Substitution, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(nullptr, IID_ISubstitution, reinterpret_cast<void**>(object));
  factory->Release();
  // The module stays loaded for the life of the program: the object lives in it.
  return result;
}

// Locale 1031's short dates, each with today's date in it, and the number sample.
bool Show(const char* way, ISubstitution* object) {
  printf("%s:\n", way);
  if (FAILED(object->SetTargetLocale(1031))) return false;
  VARIANT list;
  VariantInit(&list);
  if (FAILED(object->GetShortDateList(&list)) || list.vt != (VT_ARRAY | VT_BSTR)) return false;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list.parray, 1, &lower);
  SafeArrayGetUBound(list.parray, 1, &upper);
  bool ok = upper >= lower;
  for (LONG i = lower; i <= upper && ok; ++i) {
    BSTR picture = nullptr, sample = nullptr;
    ok =
        SUCCEEDED(SafeArrayGetElement(list.parray, &i, &picture)) && SUCCEEDED(object->GetDateSample(picture, &sample));
    if (ok) printf("  short date  %-12s %s\n", Utf8(picture).c_str(), Utf8(sample).c_str());
    SysFreeString(picture);
    SysFreeString(sample);
  }
  VariantClear(&list);
  BSTR group = SysAllocString(u"."), decimal = SysAllocString(u","), number = nullptr;
  if (ok && SUCCEEDED(object->GetNumberSample(group, decimal, &number)))
    printf("  number      %s\n", Utf8(number).c_str());
  else
    ok = false;
  SysFreeString(group);
  SysFreeString(decimal);
  SysFreeString(number);
  return ok;
}

bool Run(const char* way) {
  ISubstitution* object = nullptr;
  HRESULT result;
  if (strcmp(way, "activation") == 0)
    result = CoCreateInstance(CLSID_Substitution, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                              reinterpret_cast<void**>(&object));
  else
    result = CreateFromModule(SUBSTITUTIONS_MODULE, &object);
  if (FAILED(result)) {
    fprintf(stderr, "example: %s: the class cannot be created: 0x%08X%s\n", way, static_cast<unsigned>(result),
            result == REGDB_E_CLASSNOTREG ? " (not registered: run substitutions register)" : "");
    return false;
  }
  bool ok = Show(way, object);
  object->Release();
  if (!ok) fprintf(stderr, "example: %s: a method failed\n", way);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* ways[] = {"activation", "module"};
  const char* only = argc > 1 ? argv[1] : nullptr;
  if (only != nullptr && strcmp(only, "activation") != 0 && strcmp(only, "module") != 0) {
    fprintf(stderr, "usage: example [activation|module]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  bool ok = true;
  for (const char* way : ways)
    if (only == nullptr || strcmp(only, way) == 0) ok = Run(way) && ok;
  CoUninitialize();
  return ok ? 0 : 1;
}
