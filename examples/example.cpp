// The Substitution class from C++, bound early against the installed header, through the
// virtual table. With MinGW-w64, in the installation's examples folder:
//   x86_64-w64-mingw32-g++ -O2 -static -I..\include example.cpp -o example.exe -lole32 -loleaut32 -luuid
// Beside Substitutions.dll, with example.exe.manifest beside it too, it runs with nothing
// registered.
#include <windows.h>
#include <initguid.h>  // the header's GUIDs are defined here, once
#include <stdio.h>

#include "Substitutions.h"

namespace {
void Print(const char* label, BSTR text) {
  printf("%s: %ls\n", label, text ? text : L"");
  SysFreeString(text);
}
}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ISubstitution* o = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Substitution, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                                reinterpret_cast<void**>(&o));
  if (FAILED(hr)) {
    fprintf(stderr, "the class cannot be created: 0x%08lx\n", static_cast<unsigned long>(hr));
    CoUninitialize();
    return 1;
  }
  BSTR group = SysAllocString(L"."), decimal = SysAllocString(L","), year = SysAllocString(L"yyyy");
  BSTR text = nullptr, alternative = nullptr;
  o->SetTargetLocale(1031);
  if (SUCCEEDED(o->GetNumberSample(group, decimal, &text))) Print("number", text);
  if (SUCCEEDED(o->GetDateSample(year, &text))) Print("year", text);
  if (SUCCEEDED(o->GetCalendarNames(&text, &alternative))) {
    Print("calendar", text);
    SysFreeString(alternative);
  }
  // Through the virtual table the lists are arrays of BSTRs.
  VARIANT dates;
  VariantInit(&dates);
  if (SUCCEEDED(o->GetLongDateList(&dates)) && dates.vt == (VT_ARRAY | VT_BSTR)) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(dates.parray, 1, &lower);
    SafeArrayGetUBound(dates.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      BSTR picture = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(dates.parray, &i, &picture))) Print("long date", picture);
    }
  }
  VariantClear(&dates);
  SysFreeString(group);
  SysFreeString(decimal);
  SysFreeString(year);
  o->Release();
  CoUninitialize();
  puts("done");
  return 0;
}
