// A compiled host of the class with nothing registered, in one of two ways:
//   isolated_client.exe                 its own manifest depends on the module's assembly,
//                                       which sits beside it: create by CLSID and by ProgID,
//                                       the virtual table, IDispatch, and an STA object used
//                                       from the MTA through the automation marshaller;
//   context_client.exe MODULE           no manifest of its own (an add-in's host): an
//                                       activation context made from the module's manifest,
//                                       active only while it creates; IDispatch afterwards.
// Prints what failed and a closing line with the counts; exits non-zero on any failure.
#include <process.h>
#include <stdio.h>

#include <string>

#include "Platform.h"
#include "Substitutions.h"

namespace {

int g_passed = 0, g_failed = 0;

void Check(bool condition, const char* what, HRESULT hr = S_OK) {
  if (condition) {
    ++g_passed;
    return;
  }
  ++g_failed;
  fprintf(stderr, "FAIL: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
}

std::wstring Take(BSTR text) {
  std::wstring value = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
  SysFreeString(text);
  return value;
}

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void CheckNothingRegistered() {
  Check(!KeyExists(L"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}"), "the class is not registered");
  Check(!KeyExists(L"Substitutions.ISubstitution"), "the ProgID is not registered");
  Check(!KeyExists(L"TypeLib\\{5D5FE0D6-1AEE-452F-8DF2-84027BB7F189}"), "the type library is not registered");
}

std::wstring NumberThroughTable(ISubstitution* object) {
  BSTR group = SysAllocString(L","), decimal = SysAllocString(L"."), out = nullptr;
  HRESULT hr = object->SetTargetLocale(1033);
  if (SUCCEEDED(hr)) hr = object->GetNumberSample(group, decimal, &out);
  SysFreeString(group);
  SysFreeString(decimal);
  Check(SUCCEEDED(hr), "GetNumberSample through the virtual table", hr);
  return Take(out);
}

// GetNumberSample by name through IDispatch, which needs the type information.
std::wstring NumberThroughDispatch(IUnknown* object) {
  IDispatch* dispatch = nullptr;
  HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  Check(SUCCEEDED(hr) && dispatch, "QueryInterface for IDispatch", hr);
  if (!dispatch) return L"";
  LPOLESTR name = const_cast<LPOLESTR>(L"GetNumberSample");
  DISPID id = 0;
  hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  Check(SUCCEEDED(hr) && id == 3, "GetIDsOfNames finds GetNumberSample", hr);
  VARIANT arguments[2], result;
  VariantInit(&result);
  // Arguments go last to first.
  arguments[0].vt = arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = SysAllocString(L",");
  arguments[0].bstrVal = SysAllocString(L".");
  DISPPARAMS parameters = {arguments, nullptr, 2, 0};
  std::wstring text;
  if (SUCCEEDED(hr)) {
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
    Check(SUCCEEDED(hr) && result.vt == VT_BSTR, "Invoke GetNumberSample", hr);
    if (result.vt == VT_BSTR) text.assign(result.bstrVal, SysStringLen(result.bstrVal));
  }
  VariantClear(&result);
  VariantClear(&arguments[0]);
  VariantClear(&arguments[1]);
  dispatch->Release();
  return text;
}

ISubstitution* Create(REFCLSID clsid, const char* what) {
  ISubstitution* object = nullptr;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution, reinterpret_cast<void**>(&object));
  Check(SUCCEEDED(hr) && object, what, hr);
  return SUCCEEDED(hr) ? object : nullptr;
}

ISubstitution* CreateByProgId(const wchar_t* progid) {
  CLSID clsid = GUID_NULL;
  HRESULT hr = CLSIDFromProgID(progid, &clsid);
  // Through an activation context Wine answers an alias of the class's CLSID, which creates
  // the same class: what is checked is that the object made from it answers.
  Check(SUCCEEDED(hr) && !IsEqualCLSID(clsid, GUID_NULL), "CLSIDFromProgID", hr);
  return SUCCEEDED(hr) ? Create(clsid, "CoCreateInstance by ProgID") : nullptr;
}

const wchar_t kNumber[] = L"1,234,567.89";

struct Handover {
  IStream* stream = nullptr;
  ISubstitution* original = nullptr;
};

unsigned __stdcall UseFromMta(void* argument) {
  Handover* h = static_cast<Handover*>(argument);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ISubstitution* proxy = nullptr;
  HRESULT hr = CoGetInterfaceAndReleaseStream(h->stream, IID_ISubstitution, reinterpret_cast<void**>(&proxy));
  Check(SUCCEEDED(hr) && proxy, "the STA object unmarshalled in the MTA", hr);
  if (proxy) {
    Check(proxy != h->original, "the MTA holds a proxy");
    Check(NumberThroughTable(proxy) == kNumber, "the proxy answers");
    proxy->Release();
  }
  CoUninitialize();
  return 0;
}

void WaitPumping(HANDLE thread) {
  for (;;) {
    if (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

void WithManifest() {
  for (const wchar_t* progid : {L"Substitutions.ISubstitution", L"Substitutions.ISubstitution.1"}) {
    if (ISubstitution* object = CreateByProgId(progid)) {
      Check(NumberThroughTable(object) == kNumber, "the object by ProgID answers");
      object->Release();
    }
  }
  ISubstitution* object = Create(CLSID_Substitution, "CoCreateInstance by CLSID");
  if (!object) return;
  Check(NumberThroughTable(object) == kNumber, "the virtual table answers");
  Check(NumberThroughDispatch(object) == kNumber, "IDispatch answers");
  Handover h;
  h.original = object;
  HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_ISubstitution, object, &h.stream);
  Check(SUCCEEDED(hr), "the STA object marshalled", hr);
  if (SUCCEEDED(hr)) {
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, UseFromMta, &h, 0, nullptr));
    WaitPumping(thread);
    CloseHandle(thread);
  }
  object->Release();
}

void ThroughContext(const wchar_t* module) {
  ISubstitution* early = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Substitution, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                                reinterpret_cast<void**>(&early));
  Check(FAILED(hr), "without the context the class cannot be created", hr);
  if (early) early->Release();
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = module;
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE handle = CreateActCtxW(&context);
  Check(handle != INVALID_HANDLE_VALUE, "CreateActCtxW on the module's manifest", HRESULT_FROM_WIN32(GetLastError()));
  if (handle == INVALID_HANDLE_VALUE) return;
  ULONG_PTR cookie = 0;
  Check(ActivateActCtx(handle, &cookie) != FALSE, "ActivateActCtx");
  ISubstitution* byClass = Create(CLSID_Substitution, "CoCreateInstance by CLSID in the context");
  ISubstitution* byName = CreateByProgId(L"Substitutions.ISubstitution");
  Check(DeactivateActCtx(0, cookie) != FALSE, "DeactivateActCtx");
  ReleaseActCtx(handle);
  // The context is gone; the objects keep working, IDispatch with the module's own library.
  for (ISubstitution* object : {byClass, byName}) {
    if (!object) continue;
    Check(NumberThroughTable(object) == kNumber, "the virtual table answers after the context");
    Check(NumberThroughDispatch(object) == kNumber, "IDispatch answers after the context");
    object->Release();
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Check(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), "CoInitializeEx");
  CheckNothingRegistered();
  if (argc > 1)
    ThroughContext(argv[1]);
  else
    WithManifest();
  CoUninitialize();
  printf("%s: %d passed, %d failed\n", argc > 1 ? "context" : "isolated", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
