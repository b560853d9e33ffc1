// SAFEARRAY: the header is preceded by a 16-byte prefix whose last four bytes keep the
// element type. Elements live in one zeroed block; BSTR, VARIANT and interface elements
// are owned by the array and released with it.
#include <cstring>
#include <new>
#include <vector>

#include "Platform.h"
#include "VarType.h"

namespace {
// Callers hold a pointer 16 bytes into the heap block, so StoredType reads backwards from it and
// Free must step back by the same amount before releasing the block.
constexpr size_t kPrefix = 16;

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

VARTYPE StoredType(const SAFEARRAY* array) {
  VARTYPE vt;
  std::memcpy(&vt, reinterpret_cast<const char*>(array) - 4, sizeof vt);
  return vt;
}

// SAFEARRAY already contains one bound, so three dimensions add two more. `dims` must be at least
// 1, as the unsigned subtraction would wrap at 0; Allocate checks this first.
size_t HeaderSize(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

// Number of elements, or false when the product does not fit.
bool CountElements(const SAFEARRAY* array, size_t* count) {
  size_t total = 1;
  for (UINT d = 0; d < array->cDims; ++d) {
    size_t n = array->rgsabound[d].cElements;
    // Dividing tests the product before it can wrap. The zero test avoids a division by zero, and
    // once the total is 0 it stays 0.
    if (n != 0 && total > SIZE_MAX / n) return false;
    total *= n;
  }
  *count = total;
  return true;
}

// Bound of the dimension the caller numbers `k` (0-based, in SafeArrayCreate order).
const SAFEARRAYBOUND& Bound(const SAFEARRAY* array, UINT k) { return array->rgsabound[array->cDims - 1 - k]; }

// Turns one index per dimension into an address, with the first index varying fastest. For 2
// elements from 0 and 3 elements from 1, indices {1, 3} become 1 and 2 relative to the bounds, and
// the offset is 1 + 2 * 2 = 5, the last of six elements.
HRESULT ElementAddress(SAFEARRAY* array, const LONG* indices, char** address) {
  size_t offset = 0, stride = 1;
  for (UINT k = 0; k < array->cDims; ++k) {
    const SAFEARRAYBOUND& b = Bound(array, k);
    // Widened to 64 bits because the difference of two LONG values may not fit in 32, as with
    // index 2147483647 and lower bound -1.
    int64_t relative = static_cast<int64_t>(indices[k]) - b.lLbound;
    if (relative < 0 || relative >= static_cast<int64_t>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<size_t>(relative) * stride;
    stride *= b.cElements;
  }
  *address = static_cast<char*>(array->pvData) + offset * array->cbElements;
  return S_OK;
}

void ReleaseElement(VARTYPE vt, char* element) {
  switch (vt) {
    case VT_BSTR: {
      BSTR text;
      std::memcpy(&text, element, sizeof text);
      SysFreeString(text);
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* object;
      std::memcpy(&object, element, sizeof object);
      if (object) object->Release();
      break;
    }
    case VT_VARIANT: VariantClear(reinterpret_cast<VARIANT*>(element)); break;
    default: break;
  }
  // The zeroed element reads as a null pointer or an empty VARIANT, so releasing it again does
  // nothing.
  std::memset(element, 0, automation::ValueSize(vt));
}

// Copies one element's value into `target`, which holds nothing to release.
HRESULT CopyElement(VARTYPE vt, void* target, const void* source) {
  switch (vt) {
    case VT_BSTR: {
      BSTR text = *static_cast<BSTR const*>(source);
      BSTR copy = nullptr;
      if (text) {
        // Copied by byte length, which keeps embedded zeros and an odd final byte.
        copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
        if (!copy) return E_OUTOFMEMORY;
      }
      std::memcpy(target, &copy, sizeof copy);
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* object = *static_cast<IUnknown* const*>(source);
      if (object) object->AddRef();
      std::memcpy(target, &object, sizeof object);
      return S_OK;
    }
    case VT_VARIANT: {
      VARIANT* v = static_cast<VARIANT*>(target);
      // VariantCopy clears its destination first, and the target may be raw memory such as the
      // buffer in SafeArrayPutElement.
      VariantInit(v);
      return VariantCopy(v, static_cast<const VARIANT*>(source));
    }
    default: std::memcpy(target, source, automation::ValueSize(vt)); return S_OK;
  }
}

void ReleaseAll(SAFEARRAY* array) {
  VARTYPE vt = StoredType(array);
  if (!array->pvData) return;
  size_t count = 0;
  // The result can be ignored: Allocate refuses bounds whose product overflows.
  CountElements(array, &count);
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT)
    for (size_t i = 0; i < count; ++i) ReleaseElement(vt, static_cast<char*>(array->pvData) + i * array->cbElements);
}

SAFEARRAY* Allocate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  ULONG size = automation::ValueSize(vt);
  // A size of 0 marks a type that cannot be an element. The dimension limit comes from cDims,
  // which has 16 bits and would silently drop the higher ones.
  if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds) return nullptr;
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrefix + HeaderSize(dims)));
  if (!block) return nullptr;
  auto* array = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  std::memcpy(block + kPrefix - 4, &vt, sizeof vt);
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = FeaturesOf(vt);
  array->cbElements = size;
  // Bounds are stored in reverse of the caller's order, {A, B} as {B, A}; Bound undoes this for
  // the rest of the code.
  for (UINT i = 0; i < dims; ++i) array->rgsabound[dims - 1 - i] = bounds[i];
  size_t count;
  // The second test keeps the byte size `count * size` below from wrapping to a block that is too
  // small.
  if (!CountElements(array, &count) || count > SIZE_MAX / size) {
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  // An array with no elements keeps pvData null, which ReleaseAll and Free both accept.
  if (count) {
    array->pvData = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * size);
    if (!array->pvData) {
      HeapFree(GetProcessHeap(), 0, block);
      return nullptr;
    }
  }
  return array;
}

// Frees memory only, so owned elements must go through ReleaseAll first. The data goes before the
// header because its pointer is stored there.
void Free(SAFEARRAY* array) {
  if (array->pvData) HeapFree(GetProcessHeap(), 0, array->pvData);
  HeapFree(GetProcessHeap(), 0, reinterpret_cast<char*>(array) - kPrefix);
}
}  // namespace

extern "C" {

SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) { return Allocate(vt, dims, bounds); }

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound = {elements, lowerBound};
  return Allocate(vt, 1, &bound);
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  // Refused before anything is released, so a locked array stays whole and its data pointer
  // remains valid.
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  ReleaseAll(array);
  Free(array);
  return S_OK;
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!array) return S_OK;
  VARTYPE vt = StoredType(array);
  std::vector<SAFEARRAYBOUND> natural;
  try {
    natural.resize(array->cDims);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Allocate reverses the bounds it receives, so they are first put back into creation order.
  // Passing rgsabound directly would swap the dimensions of the copy.
  for (UINT k = 0; k < array->cDims; ++k) natural[k] = Bound(array, k);
  SAFEARRAY* result = Allocate(vt, array->cDims, natural.data());
  if (!result) return E_OUTOFMEMORY;
  size_t count = 0;
  CountElements(array, &count);
  // Both arrays have the same layout, so one flat index walks them together whatever the number of
  // dimensions.
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(vt, static_cast<char*>(result->pvData) + i * result->cbElements,
                             static_cast<char*>(array->pvData) + i * array->cbElements);
    if (FAILED(hr)) {
      // Elements not yet reached are still zero, so destroying the partial copy releases just what
      // was copied.
      SafeArrayDestroy(result);
      return hr;
    }
  }
  *copy = result;
  return S_OK;
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (!array || !indices) return E_INVALIDARG;
  VARTYPE vt = StoredType(array);
  // For these types `value` is itself the string or interface pointer, so its own address serves
  // as the source below and null is a valid element. For the others it points to the data.
  bool byValue = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
  if (!byValue && !value) return E_INVALIDARG;
  char* element;
  HRESULT hr = ElementAddress(array, indices, &element);
  if (FAILED(hr)) return hr;
  // Copy first: a failed copy leaves the old element in place.
  alignas(VARIANT) char fresh[sizeof(VARIANT)];
  hr = CopyElement(vt, fresh, byValue ? static_cast<const void*>(&value) : value);
  if (FAILED(hr)) return hr;
  ReleaseElement(vt, element);
  // Ownership moves with the bytes, so `fresh` must not be released afterwards.
  std::memcpy(element, fresh, array->cbElements);
  return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (!array || !indices || !value) return E_INVALIDARG;
  char* element;
  HRESULT hr = ElementAddress(array, indices, &element);
  if (FAILED(hr)) return hr;
  // The caller receives its own copy or reference and has to release it. Whatever `value` held
  // before is overwritten without being released.
  return CopyElement(StoredType(array), value, element);
}

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  // Dimensions are numbered from 1 here, while Bound counts from 0.
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = Bound(array, dim - 1).lLbound;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: 3 elements from 1 end at 3. An empty dimension gives one less
  // than its lower bound, so 0 elements from 0 give -1.
  const SAFEARRAYBOUND& b = Bound(array, dim - 1);
  *bound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = StoredType(array);
  return S_OK;
}

HRESULT WINAPI SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // Windows keeps the count in 16 bits.
  if (array->cLocks >= 0xFFFFu) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // Without this test an unmatched unlock would wrap the unsigned count, and the array would
  // appear locked.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // The lock outlives this call and keeps SafeArrayDestroy from freeing the data until
  // SafeArrayUnaccessData drops it. On success the pointer is still null if the array has no
  // elements.
  HRESULT hr = SafeArrayLock(array);
  if (FAILED(hr)) return hr;
  *data = array->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

}  // extern "C"
