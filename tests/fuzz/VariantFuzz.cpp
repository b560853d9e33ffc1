// VariantChangeType from random text and from every source type to every type, by value
// and by reference, in place and into another variant: whatever it answers, both
// variants stay valid to clear, a success gives the type asked for, and integers that went
// to text come back unchanged.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;

constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL,     VT_I2,    VT_I4,   VT_R4,      VT_R8,      VT_CY,      VT_DATE,
                              VT_BSTR,  VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, VT_I1,
                              VT_UI1,   VT_UI2,      VT_UI4,   VT_I8,   VT_UI8,     VT_INT,     VT_UINT};

bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
  }
}

// Storage that a by-reference variant points into; it outlives the variant.
struct Referenced {
  union {
    uint8_t bytes[sizeof(VARIANT)] = {};  // a VARIANT holds a DECIMAL and every other value
    BSTR text;
    VARIANT inner;
  };
  VARTYPE vt = VT_EMPTY;
  ~Referenced() {
    if (vt == VT_BSTR) SysFreeString(text);
    if (vt == VT_VARIANT) VariantClear(&inner);
  }
};

// A source variant of the chosen type with a value from the input; BSTRs are the input's
// text, interfaces null, arrays small vectors.
void Make(Input& in, VARTYPE vt, VARIANT* v, Referenced* storage) {
  VariantInit(v);
  const bool byRef = in.u8() % 4 == 0 && vt != VT_EMPTY && vt != VT_NULL;
  const bool array = !byRef && in.u8() % 8 == 0 && vt != VT_EMPTY && vt != VT_NULL && vt != VT_VARIANT;
  if (array) {
    SAFEARRAY* sa = SafeArrayCreateVector(vt, static_cast<LONG>(in.u8() % 3), in.u8() % 4);
    if (!sa) return;
    v->vt = VT_ARRAY | vt;
    v->parray = sa;
    return;
  }
  if (vt == VT_VARIANT && !byRef) return;  // a plain VT_VARIANT is no valid variant
  uint8_t raw[sizeof(DECIMAL)];
  for (uint8_t& b : raw) b = in.u8();
  if (!byRef) {
    v->vt = vt;
    if (vt == VT_BSTR) {
      std::u16string text = in.units(24);
      v->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
      v->punkVal = nullptr;
    } else if (vt == VT_DECIMAL) {
      memcpy(&v->decVal, raw, sizeof(DECIMAL));
      v->vt = VT_DECIMAL;
    } else {
      memcpy(&v->llVal, raw, 8);
    }
    return;
  }
  storage->vt = vt;
  if (vt == VT_BSTR) {
    std::u16string text = in.units(24);
    storage->text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  } else if (vt == VT_VARIANT) {
    storage->inner.vt = kTypes[in.below(8)];
    if (storage->inner.vt == VT_BSTR)
      storage->inner.bstrVal = SysAllocString(u"12");
    else
      memcpy(&storage->inner.llVal, raw, 8);
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    memset(storage->bytes, 0, sizeof storage->bytes);
  } else {
    memcpy(storage->bytes, raw, sizeof raw);
  }
  v->vt = VT_BYREF | vt;
  v->byref = storage->bytes;
}

std::u16string TextOf(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  USHORT flags = in.u8() & (VARIANT_NOVALUEPROP | VARIANT_ALPHABOOL | VARIANT_NOUSEROVERRIDE | VARIANT_LOCALBOOL);
  if (mode & 0x80) flags = in.u16();
  VARTYPE to = in.pick(kTypes);
  if (mode & 0x40) to = in.u16();  // any type, arrays and references among them
  const LCID locale = (mode & 0x20) ? in.pick({0x0409u, 0x0407u, 0x040Cu, 0x0411u, 0x0401u}) : 0x0409u;

  VARIANT source;
  Referenced storage;
  if (mode & 1) {
    // From text: every type from the input's own characters.
    VariantInit(&source);
    std::u16string text = in.rest_units();
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  } else {
    Make(in, in.pick(kTypes), &source, &storage);
  }
  const VARTYPE from = source.vt;

  VARIANT target;
  VariantInit(&target);
  HRESULT hr;
  if (mode & 2) {
    // In place: the source is the target.
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, &source))) {
      VariantClear(&source);
      return 0;
    }
    hr = VariantChangeTypeEx(&copy, &copy, locale, flags, to);
    if (SUCCEEDED(hr)) FUZZ_CHECK(copy.vt == to);
    FUZZ_CHECK(SUCCEEDED(VariantClear(&copy)));
    VariantClear(&source);
    return 0;
  }
  hr = VariantChangeTypeEx(&target, &source, locale, flags, to);
  FUZZ_NOTE("from 0x%X to 0x%X flags 0x%X: 0x%08X", from, to, flags, static_cast<unsigned>(hr));
  // The source is never changed by a conversion into another variant.
  FUZZ_CHECK(source.vt == from);
  if (SUCCEEDED(hr)) {
    FUZZ_CHECK(target.vt == to);
    if (to == VT_BSTR) FUZZ_CHECK(target.bstrVal != nullptr);
    // An integer written as text reads back as the same integer.
    if (IsInteger(to) && (from & ~VT_BYREF) != VT_EMPTY) {
      VARIANT text, back;
      VariantInit(&text);
      VariantInit(&back);
      if (SUCCEEDED(VariantChangeTypeEx(&text, &target, locale, 0, VT_BSTR))) {
        HRESULT again = VariantChangeTypeEx(&back, &text, locale, 0, to);
        const std::u16string written = TextOf(text);
        FUZZ_NOTE("integer 0x%X as text '%s'", to, std::string(written.begin(), written.end()).c_str());
        FUZZ_CHECK(SUCCEEDED(again));
        FUZZ_CHECK(back.vt == to);
        switch (to) {
          case VT_I1:
          case VT_UI1: FUZZ_CHECK(back.bVal == target.bVal); break;
          case VT_I2:
          case VT_UI2: FUZZ_CHECK(back.iVal == target.iVal); break;
          case VT_I4:
          case VT_UI4:
          case VT_INT:
          case VT_UINT: FUZZ_CHECK(back.lVal == target.lVal); break;
          default: FUZZ_CHECK(back.llVal == target.llVal); break;
        }
      }
      VariantClear(&text);
      VariantClear(&back);
    }
  }
  FUZZ_CHECK(SUCCEEDED(VariantClear(&target)));
  VariantClear(&source);
  return 0;
}
