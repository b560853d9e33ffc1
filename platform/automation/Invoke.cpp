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
HRESULT
CallSlot(void* instance, int slot, const uint64_t* a, const double* d) {
  void** table = *static_cast<void***>(instance);
  auto method = reinterpret_cast<CallShape>(table[slot]);
  return method(instance, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

bool IsMissing(const VARIANT* v) { return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND; }

uint64_t SignExtend(int64_t v) { return static_cast<uint64_t>(v); }

// The registers of the call, filled in the order of the parameters.
struct CallArguments {
  uint64_t ints[typelib::kMaxIntegerArgs] = {};
  double reals[typelib::kMaxRealArgs] = {};
  size_t ni = 0, nr = 0;

  void Pointer(const void* p) { ints[ni++] = reinterpret_cast<uint64_t>(p); }
};

// The coerced [in] values and the stand-ins for omitted optional arguments, cleared on exit.
// Most methods take a few arguments: those are held on the stack.
class HeldValues {
 public:
  explicit HeldValues(size_t count) : many_(count > 8 ? count : 0), count_(count) {
    values_ = many_.empty() ? few_ : many_.data();
    for (size_t k = 0; k < count_; ++k) VariantInit(&values_[k]);
  }
  ~HeldValues() {
    // An entry still empty (an argument passed through, a result handed over) holds nothing.
    for (size_t k = 0; k < count_; ++k)
      if (values_[k].vt != VT_EMPTY) VariantClear(&values_[k]);
  }
  HeldValues(const HeldValues&) = delete;
  HeldValues& operator=(const HeldValues&) = delete;
  VARIANT& operator[](size_t k) { return values_[k]; }

 private:
  VARIANT few_[8];
  std::vector<VARIANT> many_;
  VARIANT* values_;
  size_t count_;
};

// An [in] argument coerced to the parameter's type, in `held`, passed by value.
HRESULT PassCoerced(const Param& p, VARIANT* arg, VARIANT* held, CallArguments* call) {
  HRESULT hr = VariantChangeType(held, arg, 0, p.type.vt);
  if (hr == DISP_E_BADVARTYPE || hr == E_INVALIDARG) hr = DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  switch (p.type.vt) {
    case VT_I2: call->ints[call->ni++] = SignExtend(held->iVal); break;
    case VT_I4: call->ints[call->ni++] = SignExtend(held->lVal); break;
    case VT_BOOL: call->ints[call->ni++] = SignExtend(held->boolVal); break;
    case VT_R8: call->reals[call->nr++] = held->dblVal; break;
    default: call->Pointer(held->byref); break;  // BSTR and interfaces
  }
  return S_OK;
}

// One argument given by the caller, as the parameter takes it.
HRESULT PassArgument(const Param& p, VARIANT* arg, VARIANT* held, CallArguments* call) {
  if (IsMissing(arg) && !(p.flags & PARAMFLAG_FOPT)) return DISP_E_PARAMNOTOPTIONAL;
  if (p.flags & PARAMFLAG_FOUT) {
    if (arg->vt != (VT_BYREF | p.type.vt) || !arg->byref) return DISP_E_TYPEMISMATCH;
    call->Pointer(arg->byref);
  } else if (p.type.pointers) {  // [in] VARIANT*
    if (arg->vt == (VT_BYREF | VT_VARIANT)) {
      if (!arg->pvarVal) return DISP_E_TYPEMISMATCH;
      call->Pointer(arg->pvarVal);
    } else {
      call->Pointer(arg);
    }
  } else if (p.type.vt == VT_BSTR && arg->vt == VT_BSTR) {
    // An [in] string of the right type is only read by the method: no copy is needed.
    call->Pointer(arg->bstrVal);
  } else {
    return PassCoerced(p, arg, held, call);
  }
  return S_OK;
}

// The place the method writes its result: a whole VARIANT, or the value of one typed ahead.
void PassResult(const Param& p, VARIANT* retval, CallArguments* call) {
  if (p.type.vt == VT_VARIANT) {
    call->Pointer(retval);
  } else {
    retval->vt = p.type.vt;  // the method fills the value; zero until then
    call->Pointer(&retval->llVal);
  }
}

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

  HeldValues held(formal + 1);
  CallArguments call;
  for (size_t i = 0; i < formal; ++i) {
    if (i >= cArgs) {  // an omitted optional VARIANT*
      held[i].vt = VT_ERROR;
      held[i].scode = DISP_E_PARAMNOTFOUND;
      call.Pointer(&held[i]);
      continue;
    }
    const UINT index = cArgs - 1 - static_cast<UINT>(i);
    const HRESULT hr = PassArgument(f->params[i], &params->rgvarg[index], &held[i], &call);
    if (FAILED(hr)) {
      if (argError) *argError = index;
      return hr;
    }
  }
  VARIANT& retval = held[formal];
  if (hasRetval) PassResult(f->params.back(), &retval, &call);

  HRESULT hr = CallSlot(instance, f->slot, call.ints, call.reals);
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
