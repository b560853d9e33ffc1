// A real vtable object implementing the test library's IExtended, serving IDispatch
// through the type information as a component does.
#pragma once

#include <string>

#include "Calculator.h"
#include "Platform.h"

// Calls by name or DISPID go to the type information, whose Invoke comes back through this
// object's vtable to the methods below. The object holds one reference to that type information
// for its whole life.
class CalculatorObject final : public IExtended {
 public:
  explicit CalculatorObject(ITypeInfo* info) : info_(info) { info_->AddRef(); }
  ~CalculatorObject() { info_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // The four interfaces form one line of inheritance, so a single pointer serves them all. Any
    // other request sets the result to null.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICalculator || riid == IID_IExtended) {
      *object = static_cast<IExtended*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  // Reaching zero destroys nothing: whoever created the object must end its life.
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // lives on the test's stack

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = info_;
    // The caller receives a reference of its own and must release it.
    info_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return info_->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // The cast matters because the instance travels on as an untyped pointer: it has to point at
    // the vtable that the type information describes.
    return info_->Invoke(static_cast<IExtended*>(this), id, flags, params, result, exception, argError);
  }

  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Concat(BSTR head, BSTR tail, BSTR* joined) override {
    // A null BSTR counts as an empty string, so either side may be null.
    std::u16string s = std::u16string(head ? head : u"") + (tail ? tail : u"");
    *joined = SysAllocString(s.c_str());
    return *joined ? S_OK : E_OUTOFMEMORY;
  }
  // An integer between two reals, so that both kinds of argument are mixed in one call: 2.0, 3 and
  // 0.5 give 6.5.
  HRESULT STDMETHODCALLTYPE Scale(DOUBLE factor, SHORT count, DOUBLE offset, DOUBLE* value) override {
    *value = factor * count + offset;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Split(BSTR text, BSTR* first, BSTR* rest) override {
    std::u16string s = text ? text : u"";
    // Only the first space divides: "one two three" gives "one" and "two three". Without a space
    // the whole text goes to `first`, and `rest` is an empty string, not null.
    size_t space = s.find(u' ');
    *first = SysAllocString(s.substr(0, space).c_str());
    *rest = SysAllocString(space == std::u16string::npos ? u"" : s.substr(space + 1).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fill(LONG count, VARIANT* list) override {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
    for (LONG i = 0; i < count; ++i) {
      // The single digit names item0 to item9, so counts up to 10 give readable names.
      std::u16string item = u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      BSTR b = SysAllocString(item.c_str());
      SafeArrayPutElement(array, &i, b);
      // The array has stored its own copy of the string, so this one is freed each time round.
      SysFreeString(b);
    }
    // What the variant held before is overwritten, not freed, so the caller passes an empty one.
    // The array then belongs to the variant, and clearing it frees both.
    VariantInit(list);
    list->vt = VT_ARRAY | VT_BSTR;
    list->parray = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Negate(VARIANT_BOOL flag, VARIANT_BOOL* value) override {
    *value = flag ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Describe(VARIANT* value, VARIANT* extra, BSTR* text) override {
    std::u16string s = u"vt" + Number(value->vt);
    // An omitted optional argument arrives as this error value rather than as a null pointer. A
    // VT_I4 alone is described as "vt3 missing".
    if (extra->vt == VT_ERROR && extra->scode == DISP_E_PARAMNOTFOUND)
      s += u" missing";
    else
      s += u" vt" + Number(extra->vt);
    *text = SysAllocString(s.c_str());
    return S_OK;
  }
  // Hands back the caller's code as its own result, so that a test can choose the failure.
  HRESULT STDMETHODCALLTYPE Fail(LONG code) override { return code; }
  // Ten integers come before the first real, and a SHORT stands between the two reals. The values
  // 1 to 10, 0.5, 1 and 0.25 give 385 + 50 + 11 + 250 = 696.
  HRESULT STDMETHODCALLTYPE Many(LONG a1, LONG a2, LONG a3, LONG a4, LONG a5, LONG a6, LONG a7, LONG a8, LONG a9,
                                 LONG a10, DOUBLE d1, SHORT a11, DOUBLE d2, DOUBLE* sum) override {
    // Weighted, so that any argument in the wrong place shows.
    *sum = a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8 + a9 * 9 + a10 * 10 + a11 * 11 +
           d1 * 100 + d2 * 1000;
    return S_OK;
  }
  // Reads and writes through the same pointer, so it shows whether a reference carries a value
  // both ways.
  HRESULT STDMETHODCALLTYPE Swap(LONG* value) override {
    *value = -*value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Touch() override {
    ++touched;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Twice(LONG value, LONG* result) override {
    *result = 2 * value;
    return S_OK;
  }

  // Touch has no result, so this count is the only sign that a call arrived.
  int touched = 0;

 private:
  // Decimal digits and the minus sign are ASCII, so widening char by char is enough.
  static std::u16string Number(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  ITypeInfo* info_;
  ULONG count_ = 1;
};
