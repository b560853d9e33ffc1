// IDispatch::Invoke of the component with random dispatch identifiers, flags, locales and
// argument blocks (values, references, arrays, named and missing arguments), as any script
// host may send them. Every call returns; nothing leaks; a method that answers S_OK hands
// back what its type promises.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"
#include "Substitutions.h"

namespace {

using fuzz::Input;

// Filled once at start-up and kept for the life of the process; each input creates its own object
// from it.
IClassFactory* g_factory = nullptr;

// Identifiers 1 to 9 are the range that the name lookup below accepts; the others lie just outside
// it, are negative or sit at the upper limit.
constexpr DISPID kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, -1, -3, -4, 0x7FFFFFFF};
constexpr WORD kFlags[] = {DISPATCH_METHOD,      DISPATCH_PROPERTYGET,    DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF, 0};
constexpr LCID kLocales[] = {0x0409, 0x0407, 0x0411, 0, 0x0401, 0x041E, 0x0C04, 0x7F, 0x12345};

// Storage that by-reference arguments point to; whatever a call leaves there is freed.
struct Slots {
  // A call takes at most five arguments, so an argument's index always falls inside these arrays.
  static constexpr int kCount = 8;
  BSTR texts[kCount] = {};
  VARIANT variants[kCount];
  LONG longs[kCount] = {};
  SAFEARRAY* arrays[kCount] = {};
  // The variants have no initializer, unlike the other arrays, and VariantClear in the destructor
  // must not see random type tags.
  Slots() {
    for (VARIANT& v : variants) VariantInit(&v);
  }
  // SysFreeString takes null and VariantClear takes an empty variant, so untouched slots need no
  // test of their own.
  ~Slots() {
    for (BSTR t : texts) SysFreeString(t);
    for (VARIANT& v : variants) VariantClear(&v);
    for (SAFEARRAY* a : arrays)
      if (a) SafeArrayDestroy(a);
  }
};

// The length is passed explicitly, so zero units inside the text are kept.
BSTR Text(Input& in) {
  std::u16string text = in.units(40);
  if (in.u8() % 8 == 0) return nullptr;  // a null BSTR is the empty text
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// Holds zero to three elements, left as created: null strings or empty variants.
SAFEARRAY* Array(Input& in) {
  SAFEARRAY* sa = SafeArrayCreateVector(in.flag() ? VT_BSTR : VT_VARIANT, 0, in.u8() % 4);
  return sa;
}

// By-value data belongs to the variant, and the caller frees it with VariantClear. By-reference
// kinds point into the slot of the same index, which VariantClear leaves alone and Slots frees. No
// two arguments of a call share a slot.
void MakeArgument(Input& in, VARIANT* v, Slots& slots, int index) {
  VariantInit(v);
  switch (in.u8() % 16) {
    case 0: break;
    case 1: v->vt = VT_NULL; break;
    case 2:
      v->vt = VT_I4;
      v->lVal = static_cast<LONG>(in.u32());
      break;
    case 3:
      v->vt = VT_I2;
      v->iVal = static_cast<SHORT>(in.u16());
      break;
    case 4:
    case 5:
      v->vt = VT_BSTR;
      v->bstrVal = Text(in);
      break;
    case 6:
      v->vt = VT_R8;
      {
        // Raw bits rather than a converted number, so NaNs, infinities and denormals turn up too.
        uint64_t bits = uint64_t(in.u32()) << 32 | in.u32();
        memcpy(&v->dblVal, &bits, 8);
      }
      break;
    case 7:
      v->vt = VT_BOOL;
      v->boolVal = in.flag() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 8:
      v->vt = VT_ERROR;
      v->scode = DISP_E_PARAMNOTFOUND;
      break;  // a missing optional argument
    case 9:
      v->vt = VT_DISPATCH;
      v->pdispVal = nullptr;
      break;
    case 10:
      v->vt = VT_BYREF | VT_BSTR;
      v->pbstrVal = &slots.texts[index];
      break;
    case 11:
      v->vt = VT_BYREF | VT_VARIANT;
      v->pvarVal = &slots.variants[index];
      break;
    case 12:
      v->vt = VT_BYREF | VT_I4;
      v->plVal = &slots.longs[index];
      break;
    case 13:
      v->vt = VT_ARRAY | VT_BSTR;
      v->parray = Array(in);
      // If the array could not be created, the argument becomes empty instead of an array tag over
      // a null pointer.
      if (!v->parray) v->vt = VT_EMPTY;
      break;
    case 14:
      v->vt = VT_UI1;
      v->bVal = in.u8();
      break;
    default:
      v->vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
      // The slot starts out null, so the callee gets a valid pointer to an array that does not
      // exist yet.
      v->pparray = &slots.arrays[index];
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string registry = fuzz::TemporaryFolder("dispatch") + "/registry";
  // Both variables are set before COM starts and the module registers itself, and they name
  // separate paths.
  setenv("PLATFORM_REGISTRY", registry.c_str(), 1);
  setenv("PLATFORM_MACHINE_REGISTRY", (registry + "-of-the-machine").c_str(), 1);
  FUZZ_CHECK(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const std::string file = MODULE_FILE;
  HMODULE module = LoadLibraryW(std::u16string(file.begin(), file.end()).c_str());
  FUZZ_CHECK(module != nullptr);
  // A missing export comes back as null through both casts, and the check below stops the run
  // before it is called.
  auto entry = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); };
  auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(entry("DllRegisterServer"));
  auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(entry("DllGetClassObject"));
  FUZZ_CHECK(registerServer && getClassObject);
  // The type information comes from the registered library, as for any host.
  FUZZ_CHECK(registerServer() == S_OK);
  FUZZ_CHECK(getClassObject(CLSID_Substitution, IID_IClassFactory, reinterpret_cast<void**>(&g_factory)) == S_OK);
  // A plain call works, so that the runs reach the methods and not only a loading error.
  IDispatch* object = nullptr;
  FUZZ_CHECK(g_factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)) == S_OK);
  VARIANT picture, result;
  VariantInit(&picture);
  VariantInit(&result);
  picture.vt = VT_BSTR;
  picture.bstrVal = SysAllocString(u"yyyy");
  DISPPARAMS params{&picture, nullptr, 1, 0};
  // Identifier 1 formats the picture it is given; "yyyy" yields a four-digit year, hence the
  // length of 4.
  FUZZ_CHECK(object->Invoke(1, IID_NULL, 0x0409, DISPATCH_METHOD, &params, &result, nullptr, nullptr) == S_OK);
  FUZZ_CHECK(result.vt == VT_BSTR && SysStringLen(result.bstrVal) == 4);
  VariantClear(&picture);
  VariantClear(&result);
  object->Release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  IDispatch* object = nullptr;
  FUZZ_CHECK(g_factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)) == S_OK);
  // Up to four calls share one object, so state left by one call meets the next. The loop ends
  // early when the input runs out.
  for (int call = 0; call < 4 && !in.empty(); ++call) {
    const uint8_t mode = in.u8();
    if (mode % 8 == 7) {
      // Names through GetIDsOfNames, one to three at a time.
      std::u16string names[3];
      LPOLESTR pointers[3];
      DISPID ids[3];
      const UINT count = 1 + in.u8() % 3;
      for (UINT k = 0; k < count; ++k) {
        names[k] = in.units(20);
        // The names array owns the text for the whole call, and data() ends in a zero as the
        // callee expects.
        pointers[k] = reinterpret_cast<LPOLESTR>(names[k].data());
      }
      HRESULT hr = object->GetIDsOfNames(IID_NULL, pointers, count, in.pick(kLocales), ids);
      // Only the first entry is a member's identifier; any others stand for parameter names and
      // are not checked. The array is uninitialized, so it is read only after success.
      if (SUCCEEDED(hr)) FUZZ_CHECK(ids[0] >= 1 && ids[0] <= 9);
      continue;
    }
    // Three times in four a listed identifier is used, otherwise any 32-bit value; the flags are
    // drawn the same way.
    const DISPID id = in.u8() % 4 ? in.pick(kIds) : static_cast<DISPID>(in.u32());
    const WORD flags = in.u8() % 4 ? in.pick(kFlags) : in.u16();
    const LCID locale = in.pick(kLocales);
    IID iid = IID_NULL;
    // Invoke reserves this parameter for IID_NULL. Setting the lowest bit makes Data1 non-zero
    // even if the input gives 0, so the identifier surely differs.
    if (mode & 0x80) iid.Data1 = in.u32() | 1;

    // Fresh for each call, and declared outside the argument list so that it outlives the pointers
    // into it.
    Slots slots;
    VARIANT args[Slots::kCount];
    const UINT count = in.u8() % 6;
    for (UINT k = 0; k < count; ++k) MakeArgument(in, &args[k], slots, static_cast<int>(k));
    DISPID named[Slots::kCount];
    // Named arguments are part of the total, so their count runs from 0 to count and never exceeds
    // it.
    const UINT namedCount = count ? in.u8() % (count + 1) : 0;
    for (UINT k = 0; k < namedCount; ++k) named[k] = in.flag() ? DISPID_PROPERTYPUT : static_cast<DISPID>(in.u8() % 4);
    DISPPARAMS params{count ? args : nullptr, namedCount ? named : nullptr, count, namedCount};

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    // No argument index can equal this value, so the range check below fails unless Invoke really
    // wrote an index.
    UINT argError = 0xFFFFFFFF;
    FUZZ_NOTE("Invoke id %d flags 0x%X locale 0x%X, %u arguments (%u named)", id, flags, locale, count, namedCount);
    // Bits 1, 2 and 3 of the mode each withhold one optional output, so null pointers are tried in
    // every combination.
    HRESULT hr = object->Invoke(id, iid, locale, flags, &params, (mode & 2) ? nullptr : &result,
                                (mode & 4) ? nullptr : &exception, (mode & 8) ? nullptr : &argError);
    // These three identifiers must answer S_OK with a real string, never a null one. Without a
    // result variant there is nothing to look at.
    if (hr == S_OK && !(mode & 2) && id >= 1 && id <= 3) {
      FUZZ_CHECK(result.vt == VT_BSTR);
      FUZZ_CHECK(result.bstrVal != nullptr);
    }
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) {
      if (!(mode & 8)) FUZZ_CHECK(argError < count);
    }
    VariantClear(&result);
    // The structure began zeroed, so strings that Invoke did not set are null and freeing them
    // does nothing; those it set belong to the caller.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (UINT k = 0; k < count; ++k) VariantClear(&args[k]);
  }
  // The object was created with one reference, so any count above zero here means that a call kept
  // one.
  FUZZ_CHECK(object->Release() == 0);
  return 0;
}
