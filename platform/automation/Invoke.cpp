// ITypeInfo::Invoke: a call through the virtual table as the type information describes
// it, with the arguments coerced to the parameters' types.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Guard.h"
#include "TypeLibObjects.h"

namespace automation {
namespace {

// The one call shape: on x86-64 System V (and AArch64) integer-class and floating
// arguments take separate register sequences in order, and the caller removes stack
// arguments, so passing every slot of both serves every method the format allows.
using CallShape = HRESULT (*)(void*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                              uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, double, double,
                              double, double, double, double, double, double);
static_assert(typelib::kMaxIntegerArgs == 15 && typelib::kMaxRealArgs == 8, "the call shape has these slots");
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "Invoke's call shape is written for x86-64 System V and AArch64"
#endif

#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
HRESULT CallSlot(void* instance, int slot, const uint64_t* a, const double* d) {
  void** table = *static_cast<void***>(instance);
  auto method = reinterpret_cast<CallShape>(table[slot]);
  return method(instance, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                a[14], d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

bool IsMissing(const VARIANT* v) { return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND; }

uint64_t SignExtend(int64_t v) { return static_cast<uint64_t>(v); }

}  // namespace

HRESULT TypeInfo::Invoke(PVOID instance, MEMBERID id, WORD invokeFlags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) {
  return support::GuardResult(
      [&] { return InvokeMethod(instance, id, invokeFlags, params, result, exception, argError); });
}

HRESULT TypeInfo::InvokeMethod(PVOID instance, MEMBERID id, WORD invokeFlags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError) {
  const Function* f = Find(id);
  if (!f || !(invokeFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  if (!instance || !params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
  if (params->cNamedArgs) return DISP_E_NONAMEDARGS;

  size_t formal = f->params.size();
  bool hasRetval = formal && (f->params.back().flags & PARAMFLAG_FRETVAL);
  if (hasRetval) --formal;
  size_t required = formal;
  while (required && (f->params[required - 1].flags & PARAMFLAG_FOPT)) --required;
  UINT cArgs = params->cArgs;
  if (cArgs > formal || cArgs < required) return DISP_E_BADPARAMCOUNT;

  // Coerced [in] values and the stand-ins for omitted optional arguments; cleared on exit.
  // Most methods take a few arguments: those are held on the stack.
  VARIANT few[8];
  std::vector<VARIANT> many(formal + 1 > 8 ? formal + 1 : 0);
  VARIANT* held = many.empty() ? few : many.data();
  const size_t heldCount = formal + 1;
  for (size_t k = 0; k < heldCount; ++k) VariantInit(&held[k]);
  struct Cleanup {
    VARIANT* v;
    size_t n;
    ~Cleanup() {
      // An entry still empty (an argument passed through, a result handed over) holds nothing.
      for (size_t k = 0; k < n; ++k)
        if (v[k].vt != VT_EMPTY) VariantClear(&v[k]);
    }
  } cleanup{held, heldCount};

  uint64_t ints[typelib::kMaxIntegerArgs] = {};
  double reals[typelib::kMaxRealArgs] = {};
  size_t ni = 0, nr = 0;
  auto fail = [&](HRESULT hr, UINT index) {
    if (argError) *argError = index;
    return hr;
  };

  for (size_t i = 0; i < formal; ++i) {
    const Param& p = f->params[i];
    if (i >= cArgs) {  // an omitted optional VARIANT*
      held[i].vt = VT_ERROR;
      held[i].scode = DISP_E_PARAMNOTFOUND;
      ints[ni++] = reinterpret_cast<uint64_t>(&held[i]);
      continue;
    }
    UINT index = cArgs - 1 - static_cast<UINT>(i);
    VARIANT* arg = &params->rgvarg[index];
    bool optional = p.flags & PARAMFLAG_FOPT;
    if (IsMissing(arg) && !optional) return fail(DISP_E_PARAMNOTOPTIONAL, index);
    if (p.flags & PARAMFLAG_FOUT) {
      if (arg->vt != (VT_BYREF | p.type.vt) || !arg->byref) return fail(DISP_E_TYPEMISMATCH, index);
      ints[ni++] = reinterpret_cast<uint64_t>(arg->byref);
    } else if (p.type.pointers) {  // [in] VARIANT*
      if (arg->vt == (VT_BYREF | VT_VARIANT)) {
        if (!arg->pvarVal) return fail(DISP_E_TYPEMISMATCH, index);
        ints[ni++] = reinterpret_cast<uint64_t>(arg->pvarVal);
      } else {
        ints[ni++] = reinterpret_cast<uint64_t>(arg);
      }
    } else if (p.type.vt == VT_BSTR && arg->vt == VT_BSTR) {
      // An [in] string of the right type is only read by the method: no copy is needed.
      ints[ni++] = reinterpret_cast<uint64_t>(arg->bstrVal);
    } else {
      HRESULT hr = VariantChangeType(&held[i], arg, 0, p.type.vt);
      if (hr == DISP_E_BADVARTYPE || hr == E_INVALIDARG) hr = DISP_E_TYPEMISMATCH;
      if (FAILED(hr)) return fail(hr, index);
      const VARIANT& v = held[i];
      switch (p.type.vt) {
        case VT_I2: ints[ni++] = SignExtend(v.iVal); break;
        case VT_I4: ints[ni++] = SignExtend(v.lVal); break;
        case VT_BOOL: ints[ni++] = SignExtend(v.boolVal); break;
        case VT_R8: reals[nr++] = v.dblVal; break;
        default: ints[ni++] = reinterpret_cast<uint64_t>(v.byref); break;  // BSTR and interfaces
      }
    }
  }

  VARIANT& retval = held[formal];
  if (hasRetval) {
    const Param& p = f->params.back();
    if (p.type.vt == VT_VARIANT) {
      ints[ni++] = reinterpret_cast<uint64_t>(&retval);
    } else {
      retval.vt = p.type.vt;  // the method fills the value; zero until then
      ints[ni++] = reinterpret_cast<uint64_t>(&retval.llVal);
    }
  }

  HRESULT hr = CallSlot(instance, f->slot, ints, reals);
  if (FAILED(hr)) {
    if (!exception) return hr;
    std::memset(exception, 0, sizeof *exception);
    exception->scode = hr;
    return DISP_E_EXCEPTION;
  }
  if (hasRetval && result) {
    VariantInit(result);
    std::memcpy(static_cast<void*>(result), &retval, sizeof retval);
    VariantInit(&retval);  // handed over
  }
  return S_OK;
}

}  // namespace automation
