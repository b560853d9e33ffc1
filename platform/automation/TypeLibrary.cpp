/*
 * Implements the library object: its lifetime, lookups of types by index, GUID or name, and its
 * own attributes and documentation. The lookups walk the types vector, which the loader fills
 * before it hands the library out and which the methods here only read. A type information given
 * to a caller is a pointer into that vector, paid for with a reference on the library, so one
 * count decides when everything is deleted. SameName and GiveText are the shared helpers for
 * comparing names and for returning strings.
 */
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <new>

#include "TypeLibObjects.h"

namespace automation {

bool SameName(const std::u16string& a, const WCHAR* b) {
  UErrorCode status = U_ZERO_ERROR;
  // The length of a is passed, while -1 makes ICU read b up to its terminating zero. The status
  // test keeps a 0 returned along with an error from passing as a match.
  return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b, -1, U_FOLD_CASE_DEFAULT, &status) == 0 &&
         U_SUCCESS(status);
}

HRESULT GiveText(const std::u16string& text, BSTR* out) {
  // A caller passes null for a string it does not want, and that counts as success. Empty text
  // still gives an allocated BSTR, so a null result below means only that memory ran out.
  if (!out) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Library::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeLib)) {
    *object = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Library::AddRef() { return ++count_; }

ULONG Library::Release() {
  // The new count is kept in a local because count_ is gone after the delete, which also destroys
  // the type information objects.
  ULONG left = --count_;
  if (left == 0) delete this;
  return left;
}

UINT Library::GetTypeInfoCount() { return static_cast<UINT>(types.size()); }

HRESULT Library::GetTypeInfo(UINT index, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *info = types[index].get();
  // The reference is taken on the library itself, since the type information has no count of its
  // own.
  AddRef();
  return S_OK;
}

HRESULT Library::GetTypeInfoType(UINT index, TYPEKIND* kind) {
  if (!kind) return E_INVALIDARG;
  if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *kind = types[index]->kind;
  return S_OK;
}

HRESULT Library::GetTypeInfoOfGuid(REFGUID id, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  // The first type in library order wins if two share a GUID.
  for (auto& t : types)
    if (IsEqualGUID(t->guid, id)) {
      *info = t.get();
      AddRef();
      return S_OK;
    }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT Library::GetLibAttr(TLIBATTR** attr) {
  if (!attr) return E_INVALIDARG;
  *attr = new (std::nothrow) TLIBATTR{guid, lcid, SYS_WIN64, major, minor, flags};
  return *attr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Library::GetTypeComp(ITypeComp** comp) {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

HRESULT Library::GetDocumentation(INT index, BSTR* outName, BSTR* docString, DWORD* helpContext, BSTR* helpFile) {
  // Index -1 means the library itself; 0 and above go to that type, asked with MEMBERID_NIL for
  // its own texts.
  if (index < -1 || index >= static_cast<INT>(types.size())) return TYPE_E_ELEMENTNOTFOUND;
  if (index >= 0) return types[index]->GetDocumentation(MEMBERID_NIL, outName, docString, helpContext, helpFile);
  if (outName) *outName = nullptr;
  if (docString) *docString = nullptr;
  if (helpFile) *helpFile = nullptr;
  if (helpContext) *helpContext = 0;
  if (FAILED(GiveText(name, outName)) || FAILED(GiveText(help, docString))) {
    // If the help text fails after the name succeeded, the name is freed, so a failing call leaves
    // no string for the caller to release. docString is still null in either case.
    if (outName) SysFreeString(*outName), *outName = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Library::IsName(LPOLESTR text, ULONG, BOOL* found) {
  if (!text || !found) return E_INVALIDARG;
  *found = FALSE;
  for (auto& t : types) {
    if (SameName(t->name, text)) *found = TRUE;
    for (auto& f : t->functions) {
      if (SameName(f.name, text)) *found = TRUE;
      for (auto& p : f.params)
        if (SameName(p.name, text)) *found = TRUE;
    }
  }
  return S_OK;
}

HRESULT Library::FindName(LPOLESTR text, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) {
  if (!text || !infos || !ids || !found) return E_INVALIDARG;
  // On entry *found is the room in both arrays, on return the number of entries filled. With room
  // for 2 and three matching types, the first two in library order are returned.
  USHORT room = *found, n = 0;
  for (auto& t : types) {
    if (n >= room) break;
    MEMBERID id;
    bool hit = false;
    // Each type gives at most one entry: its own name comes first, with MEMBERID_NIL as the id,
    // and otherwise its first function of that name.
    if (SameName(t->name, text)) {
      id = MEMBERID_NIL;
      hit = true;
    } else {
      for (auto& f : t->functions)
        if (SameName(f.name, text)) {
          id = f.memid;
          hit = true;
          break;
        }
    }
    if (hit) {
      infos[n] = t.get();
      // One reference for each entry, so the caller releases every pointer it receives.
      AddRef();
      ids[n++] = id;
    }
  }
  *found = n;
  return S_OK;
}

void Library::ReleaseTLibAttr(TLIBATTR* attr) { delete attr; }

}  // namespace automation
