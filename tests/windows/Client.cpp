// A compiled host of the registered Substitution class: CoCreateInstance and the virtual
// table from several threads at once, in single-threaded and multithreaded apartments; an
// object handed from one apartment to the other, so that its calls are marshalled through
// the registered type library; DllCanUnloadNow once the last reference is gone; and the
// module's resources: the registry script byte for byte (the script file is the argument),
// the type library, the string table and the version.
// Prints what failed and a closing line with the counts; exits non-zero on any failure.
#include <process.h>
#include <stdio.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform.h"
#include "Substitutions.h"

namespace {

std::atomic<int> g_passed{0}, g_failed{0};

void Check(bool condition, const char* what, const std::wstring& detail = std::wstring()) {
  if (condition) {
    ++g_passed;
    return;
  }
  ++g_failed;
  fwprintf(stderr, L"FAIL: %hs %ls\n", what, detail.c_str());
}

std::wstring Take(BSTR text) {
  std::wstring value = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
  SysFreeString(text);
  return value;
}

// What one object answers for a locale, read through the virtual table.
struct Answers {
  std::wstring number, year, defaultCalendar, alternativeCalendar;
  std::vector<std::wstring> shortDates, longDates, times;
  bool operator==(const Answers&) const = default;
};

std::vector<std::wstring> TakeList(VARIANT* list, const char* what) {
  std::vector<std::wstring> entries;
  Check(list->vt == (VT_ARRAY | VT_BSTR), what, L"is an array of BSTRs through the virtual table");
  if (list->vt != (VT_ARRAY | VT_BSTR) || !list->parray) return entries;
  LONG lower = -1, upper = -2;
  SafeArrayGetLBound(list->parray, 1, &lower);
  SafeArrayGetUBound(list->parray, 1, &upper);
  Check(lower == 0 && SafeArrayGetDim(list->parray) == 1, what, L"has one dimension from 0");
  for (LONG i = lower; i <= upper; ++i) {
    BSTR entry = nullptr;
    Check(SafeArrayGetElement(list->parray, &i, &entry) == S_OK, what, L"entry readable");
    entries.push_back(Take(entry));
  }
  VariantClear(list);
  return entries;
}

Answers Ask(ISubstitution* object, LONG locale) {
  Answers a;
  Check(object->SetTargetLocale(locale) == S_OK, "SetTargetLocale");
  Check(object->SetCalendar(0) == S_OK, "SetCalendar");
  BSTR group = SysAllocString(L","), decimal = SysAllocString(L"."), year = SysAllocString(L"yyyy");
  BSTR out = nullptr;
  Check(object->GetNumberSample(group, decimal, &out) == S_OK, "GetNumberSample");
  a.number = Take(out);
  out = nullptr;
  Check(object->GetDateSample(year, &out) == S_OK, "GetDateSample");
  a.year = Take(out);
  SysFreeString(group);
  SysFreeString(decimal);
  SysFreeString(year);
  VARIANT list;
  VariantInit(&list);
  Check(object->GetShortDateList(&list) == S_OK, "GetShortDateList");
  a.shortDates = TakeList(&list, "short-date list");
  Check(object->GetLongDateList(&list) == S_OK, "GetLongDateList");
  a.longDates = TakeList(&list, "long-date list");
  Check(object->GetTimeStyleList(&list) == S_OK, "GetTimeStyleList");
  a.times = TakeList(&list, "time list");
  BSTR first = nullptr, second = nullptr;
  Check(object->GetCalendarNames(&first, &second) == S_OK, "GetCalendarNames");
  Check(first != nullptr && second != nullptr, "calendar names are BSTRs, empty or not");
  a.defaultCalendar = Take(first);
  a.alternativeCalendar = Take(second);
  return a;
}

void CheckAnswers(const Answers& a, const char* where) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  Check(a.number == L"1,234,567.89", where, L"number sample " + a.number);
  Check(a.year == std::to_wstring(now.wYear) || a.year == std::to_wstring(now.wYear - 1), where, L"year " + a.year);
  Check(!a.shortDates.empty() && !a.longDates.empty() && !a.times.empty(), where, L"lists have entries");
  Check(!a.defaultCalendar.empty(), where, L"default calendar named");
}

ISubstitution* Create() {
  ISubstitution* object = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Substitution, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                                reinterpret_cast<void**>(&object));
  Check(SUCCEEDED(hr) && object, "CoCreateInstance", std::to_wstring(static_cast<unsigned long>(hr)));
  return SUCCEEDED(hr) ? object : nullptr;
}

// Several objects in one apartment of the given kind, each asked for a few locales.
struct Worker {
  DWORD model;
  int index;
};

unsigned __stdcall Work(void* argument) {
  const Worker* worker = static_cast<const Worker*>(argument);
  Check(SUCCEEDED(CoInitializeEx(nullptr, worker->model)), "CoInitializeEx in a worker");
  const LONG locales[] = {1033, 1031, 1036, 1041};
  for (int round = 0; round < 8; ++round) {
    ISubstitution* object = Create();
    if (!object) break;
    const Answers a = Ask(object, locales[(round + worker->index) % 4]);
    CheckAnswers(a, worker->model == COINIT_MULTITHREADED ? "MTA worker" : "STA worker");
    object->Release();
  }
  CoUninitialize();
  return 0;
}

// Waits for a thread while the calling apartment keeps serving the calls made into it.
void WaitPumping(HANDLE thread) {
  for (;;) {
    DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

struct Handover {
  IStream* stream = nullptr;
  ISubstitution* original = nullptr;
  Answers expected;
  HANDLE ready = nullptr, done = nullptr;
};

// The MTA end of an object made in the STA: a proxy, whose answers match the object's own.
unsigned __stdcall UseFromMta(void* argument) {
  Handover* h = static_cast<Handover*>(argument);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ISubstitution* proxy = nullptr;
  HRESULT hr = CoGetInterfaceAndReleaseStream(h->stream, IID_ISubstitution, reinterpret_cast<void**>(&proxy));
  Check(SUCCEEDED(hr) && proxy, "STA object unmarshalled in the MTA");
  if (proxy) {
    Check(proxy != h->original, "the MTA holds a proxy, not the STA's object");
    Check(Ask(proxy, 1031) == h->expected, "the STA object answers the MTA as it answers its own apartment");
    proxy->Release();
  }
  CoUninitialize();
  return 0;
}

// An object made in the MTA and handed to the STA, which waits for it.
unsigned __stdcall MakeInMta(void* argument) {
  Handover* h = static_cast<Handover*>(argument);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  h->original = Create();
  if (h->original) {
    h->expected = Ask(h->original, 1036);
    Check(SUCCEEDED(CoMarshalInterThreadInterfaceInStream(IID_ISubstitution, h->original, &h->stream)),
          "MTA object marshalled");
  }
  SetEvent(h->ready);
  WaitForSingleObject(h->done, INFINITE);
  if (h->original) h->original->Release();
  CoUninitialize();
  return 0;
}

HRESULT CanUnloadNow() {
  HMODULE module = GetModuleHandleW(L"Substitutions.dll");
  if (!module) return E_FAIL;
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
  return entry ? entry() : E_FAIL;
}

std::wstring RegisteredText(const wchar_t* key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"";
  return text;
}

// The type library widl made carries the help strings: each method's begins with its name
// and names every parameter.
void CheckHelpStrings(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  ITypeLib* library = nullptr;
  ITypeInfo* info = nullptr;
  if (!(SUCCEEDED(LoadTypeLibEx(path, REGKIND_NONE, &library)) &&
        SUCCEEDED(library->GetTypeInfoOfGuid(IID_ISubstitution, &info)))) {
    Check(false, "the module's type library describes ISubstitution");
    if (library) library->Release();
    return;
  }
  for (MEMBERID id = 1; id <= 9; ++id) {
    BSTR names[4] = {};
    UINT count = 0;
    BSTR doc = nullptr;
    Check(SUCCEEDED(info->GetNames(id, names, 4, &count)) && count >= 2 &&
              SUCCEEDED(info->GetDocumentation(id, nullptr, &doc, nullptr, nullptr)) && doc,
          "a method's names and help string");
    const std::wstring help = doc ? doc : L"";
    Check(count > 0 && help.rfind(std::wstring(names[0]) + L"(", 0) == 0, "a help string starts with its method", help);
    for (UINT k = 1; k < count; ++k)
      Check(help.find(names[k]) != std::wstring::npos, "a help string names a parameter", help);
    for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
    SysFreeString(doc);
  }
  info->Release();
  library->Release();
}

// The resources of the loaded module.
void CheckResources(const char* scriptFile) {
  HMODULE module = GetModuleHandleW(L"Substitutions.dll");
  Check(module != nullptr, "the module is loaded");
  if (!module) return;
  std::ifstream in(scriptFile, std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  Check(in.good() || in.eof(), "the registry script file is readable");
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(103), L"REGISTRY");
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const std::string resource =
      data ? std::string(static_cast<const char*>(LockResource(data)), SizeofResource(module, found)) : std::string();
  Check(!script.str().empty() && resource == script.str(), "REGISTRY 103 is the registry script, byte for byte");
  Check(FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB") != nullptr, "TYPELIB 1");
  CheckHelpStrings(module);
  wchar_t text[64] = {};
  Check(LoadStringW(module, 100, text, 64) > 0 && std::wstring(text) == L"Substitutions", "string 100");
  Check(LoadStringW(module, 101, text, 64) > 0 && std::wstring(text) == L"Substitution Class", "string 101");
  HRSRC version = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  Check(version != nullptr && SizeofResource(module, version) > 0, "VERSIONINFO");
}

}  // namespace

int main(int argc, char** argv) {
  Check(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), "CoInitializeEx on the main thread");

  // The class is registered for both apartment kinds, its interface for the type-library
  // marshaler.
  Check(RegisteredText(L"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}\\InprocServer32", L"ThreadingModel") == L"both",
        "ThreadingModel both");
  Check(RegisteredText(L"Interface\\{88C68DAA-4F9C-4F2C-AA0B-B028C7FD5C39}\\ProxyStubClsid32", nullptr) ==
            L"{00020424-0000-0000-C000-000000000046}",
        "ISubstitution is marshalled by the type-library marshaler");

  // The module is loaded from here on: a first object brings it in.
  if (ISubstitution* first = Create()) {
    if (argc > 1)
      CheckResources(argv[1]);
    else
      Check(false, "the registry script file is given");
    first->Release();
  }

  // Objects on many threads at once, in both kinds of apartment.
  std::vector<Worker> workers;
  for (int i = 0; i < 8; ++i) workers.push_back({i % 2 ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED, i});
  std::vector<HANDLE> threads;
  for (Worker& worker : workers)
    threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Work, &worker, 0, nullptr)));
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);

  // From the STA to the MTA: the MTA's calls come back to this thread, which serves them.
  {
    Handover h;
    h.original = Create();
    if (h.original) {
      h.expected = Ask(h.original, 1031);
      CheckAnswers(h.expected, "STA object");
      Check(CanUnloadNow() == S_FALSE, "DllCanUnloadNow is S_FALSE while an object lives");
      Check(SUCCEEDED(CoMarshalInterThreadInterfaceInStream(IID_ISubstitution, h.original, &h.stream)),
            "STA object marshalled");
      HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, UseFromMta, &h, 0, nullptr));
      WaitPumping(thread);
      CloseHandle(thread);
      h.original->Release();
    }
  }

  // From the MTA to the STA.
  {
    Handover h;
    h.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    h.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, MakeInMta, &h, 0, nullptr));
    WaitForSingleObject(h.ready, INFINITE);
    ISubstitution* proxy = nullptr;
    if (h.stream &&
        SUCCEEDED(CoGetInterfaceAndReleaseStream(h.stream, IID_ISubstitution, reinterpret_cast<void**>(&proxy)))) {
      Check(proxy != h.original, "the STA holds a proxy, not the MTA's object");
      Check(Ask(proxy, 1036) == h.expected, "the MTA object answers the STA as it answers its own apartment");
      proxy->Release();
    } else {
      Check(false, "MTA object unmarshalled in the STA");
    }
    SetEvent(h.done);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(h.ready);
    CloseHandle(h.done);
  }

  // Every object is gone: the module may be unloaded; a held class object keeps it.
  Check(CanUnloadNow() == S_OK, "DllCanUnloadNow is S_OK after the last release");
  IClassFactory* factory = nullptr;
  if (SUCCEEDED(CoGetClassObject(CLSID_Substitution, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)))) {
    Check(factory->LockServer(TRUE) == S_OK, "LockServer");
    Check(CanUnloadNow() == S_FALSE, "DllCanUnloadNow is S_FALSE while the server is locked");
    factory->LockServer(FALSE);
    factory->Release();
    Check(CanUnloadNow() == S_OK, "DllCanUnloadNow is S_OK once the lock and the class object are gone");
  } else {
    Check(false, "CoGetClassObject");
  }

  CoUninitialize();
  printf("client: %d passed, %d failed\n", g_passed.load(), g_failed.load());
  return g_failed.load() == 0 ? 0 : 1;
}
