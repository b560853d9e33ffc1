#include <cstring>
#include <new>

#include "TypeLibObjects.h"

namespace automation {

HRESULT TypeInfo::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeInfo) || IsEqualGUID(riid, IID_ITypeInfo2)) {
    *object = static_cast<ITypeInfo2*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// There is no count per type: references to different types of one library add up in the same
// counter.
ULONG TypeInfo::AddRef() { return lib_->AddRef(); }
ULONG TypeInfo::Release() { return lib_->Release(); }

const TypeInfo* TypeInfo::Base() const { return base >= 0 ? lib_->types[base].get() : nullptr; }

// The type's own functions are searched before its base's, so a repeated id resolves to the most
// derived function.
const Function* TypeInfo::Find(MEMBERID id) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (const Function& f : t->functions)
      if (f.memid == id) return &f;
  return nullptr;
}

const Function* TypeInfo::FindByName(const WCHAR* text) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (const Function& f : t->functions)
      if (SameName(f.name, text)) return &f;
  return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attr) {
  if (!attr) return E_INVALIDARG;
  // The parentheses zero the structure, so fields not assigned below read as zero.
  auto* a = new (std::nothrow) TYPEATTR();
  *attr = a;
  if (!a) return E_OUTOFMEMORY;
  a->guid = guid;
  a->lcid = lib_->lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  a->cbSizeInstance = sizeof(void*);
  a->typekind = kind;
  a->cFuncs = static_cast<WORD>(functions.size());
  // An interface reports one parent only when that parent is in the library; a direct child of
  // IUnknown or IDispatch reports none.
  a->cImplTypes = static_cast<WORD>(kind == TKIND_COCLASS ? impls.size() : (base >= 0 ? 1 : 0));
  a->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
  a->cbAlignment = alignof(void*);
  a->wTypeFlags = flags;
  a->wMajorVerNum = major;
  a->wMinorVerNum = minor;
  a->tdescAlias.vt = VT_EMPTY;
  return S_OK;
}

void TypeInfo::ReleaseTypeAttr(TYPEATTR* attr) { delete attr; }

HRESULT TypeInfo::GetTypeComp(ITypeComp** comp) {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

namespace {
// One block: the FUNCDESC, its parameters' ELEMDESCs, then the pointed-to TYPEDESCs.
struct FuncDescBlock {
  FUNCDESC desc;
  ELEMDESC params[1];
};
}  // namespace

HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (index >= functions.size()) return TYPE_E_ELEMENTNOTFOUND;
  const Function& f = functions[index];
  size_t n = f.params.size();
  // A single allocation holds all three parts, so ReleaseFuncDesc needs just one delete. Room for
  // a pointee is reserved for each parameter, used or not.
  size_t bytes = sizeof(FUNCDESC) + n * sizeof(ELEMDESC) + n * sizeof(TYPEDESC);
  auto* block = static_cast<char*>(::operator new(bytes, std::nothrow));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, bytes);
  auto* d = reinterpret_cast<FUNCDESC*>(block);
  auto* elems = reinterpret_cast<ELEMDESC*>(block + sizeof(FUNCDESC));
  auto* pointees = reinterpret_cast<TYPEDESC*>(block + sizeof(FUNCDESC) + n * sizeof(ELEMDESC));
  d->memid = f.memid;
  d->lprgelemdescParam = n ? elems : nullptr;
  d->funckind = FUNC_PUREVIRTUAL;
  d->invkind = INVOKE_FUNC;
  d->callconv = CC_STDCALL;
  d->cParams = static_cast<SHORT>(n);
  d->oVft = static_cast<SHORT>(f.slot * sizeof(void*));
  d->elemdescFunc.tdesc.vt = f.result.vt;
  for (size_t i = 0; i < n; ++i) {
    const Param& p = f.params[i];
    if (p.flags & PARAMFLAG_FOPT) ++d->cParamsOpt;
    // A pointer parameter is described as VT_PTR leading to its own pointee entry, which carries
    // the real type.
    if (p.type.pointers) {
      elems[i].tdesc.vt = VT_PTR;
      elems[i].tdesc.lptdesc = &pointees[i];
      pointees[i].vt = p.type.vt;
    } else {
      elems[i].tdesc.vt = p.type.vt;
    }
    elems[i].paramdesc.wParamFlags = p.flags;
  }
  *out = d;
  return S_OK;
}

void TypeInfo::ReleaseFuncDesc(FUNCDESC* desc) { ::operator delete(desc); }

HRESULT TypeInfo::GetVarDesc(UINT, VARDESC** desc) {
  if (desc) *desc = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

void TypeInfo::ReleaseVarDesc(VARDESC*) {}

HRESULT TypeInfo::GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const Function* f = Find(id);
  if (!f) return TYPE_E_ELEMENTNOTFOUND;
  UINT n = 0;
  // Entry 0 is the function's name and the parameters follow. Two parameters and room for ten give
  // three names; room for one gives the function name alone.
  for (; n < maxNames && n <= f->params.size(); ++n) {
    // On failure the strings already made are freed, and `count` keeps the zero set above.
    if (FAILED(GiveText(n == 0 ? f->name : f->params[n - 1].name, &names[n]))) {
      while (n) SysFreeString(names[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *count = n;
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
  if (!ref) return E_INVALIDARG;
  if (kind == TKIND_COCLASS) {
    if (index >= impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = static_cast<HREFTYPE>(impls[index].first);
    return S_OK;
  }
  // A dual interface's dispatch view and its interface view are the same here.
  if (index == 0xFFFFFFFFu && (flags & TYPEFLAG_FDUAL)) {
    *ref = index_;
    return S_OK;
  }
  // An interface has a single parent, so index 0 is the only ordinary one.
  if (index != 0 || base < 0) return TYPE_E_ELEMENTNOTFOUND;
  *ref = static_cast<HREFTYPE>(base);
  return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* out) {
  if (!out) return E_INVALIDARG;
  if (kind == TKIND_COCLASS) {
    if (index >= impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = impls[index].second;
    return S_OK;
  }
  if (index != 0 || base < 0) return TYPE_E_ELEMENTNOTFOUND;
  *out = 0;
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (ref >= lib_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *info = lib_->types[ref].get();
  // This raises the library's count, which is also the count of the type being returned.
  AddRef();
  return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Filling the ids first means that a name not found leaves DISPID_UNKNOWN in its place.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  const Function* f = FindByName(names[0]);
  if (!f) return DISP_E_UNKNOWNNAME;
  ids[0] = f->memid;
  HRESULT hr = S_OK;
  // Names after the first are parameters, and their ids are zero-based positions. An unknown one
  // makes the call fail but the rest are still resolved.
  for (UINT i = 1; i < count; ++i) {
    for (size_t k = 0; names[i] && k < f->params.size(); ++k)
      if (SameName(f->params[k].name, names[i])) ids[i] = static_cast<MEMBERID>(k);
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR* outName, BSTR* docString, DWORD* helpContext, BSTR* helpFile) {
  const std::u16string* n;
  const std::u16string* h;
  if (id == MEMBERID_NIL) {
    n = &name;
    h = &help;
  } else {
    const Function* f = Find(id);
    if (!f) return TYPE_E_ELEMENTNOTFOUND;
    n = &f->name;
    h = &f->help;
  }
  if (helpContext) *helpContext = 0;
  if (helpFile) *helpFile = nullptr;
  if (docString) *docString = nullptr;
  if (FAILED(GiveText(*n, outName))) return E_OUTOFMEMORY;
  if (FAILED(GiveText(*h, docString))) {
    if (outName) SysFreeString(*outName), *outName = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT TypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* dll, BSTR* entry, WORD* ordinal) {
  if (dll) *dll = nullptr;
  if (entry) *entry = nullptr;
  if (ordinal) *ordinal = 0;
  return TYPE_E_BADMODULEKIND;
}

HRESULT TypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* address) {
  if (address) *address = nullptr;
  return TYPE_E_BADMODULEKIND;
}

HRESULT TypeInfo::CreateInstance(IUnknown*, REFIID, PVOID* object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  // A coclass is the right kind but creation is not offered; other kinds can't be created at all.
  return kind == TKIND_COCLASS ? E_NOTIMPL : TYPE_E_WRONGTYPEKIND;
}

HRESULT TypeInfo::GetMops(MEMBERID, BSTR* mops) {
  if (!mops) return E_INVALIDARG;
  *mops = nullptr;
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  *lib = lib_;
  lib_->AddRef();
  if (index) *index = index_;
  return S_OK;
}

HRESULT TypeInfo::GetTypeKind(TYPEKIND* out) {
  if (!out) return E_INVALIDARG;
  *out = kind;
  return S_OK;
}

HRESULT TypeInfo::GetTypeFlags(ULONG* out) {
  if (!out) return E_INVALIDARG;
  *out = flags;
  return S_OK;
}

HRESULT TypeInfo::GetFuncIndexOfMemId(MEMBERID id, INVOKEKIND invoke, UINT* index) {
  if (!index) return E_INVALIDARG;
  // Base functions are left out because GetFuncDesc accepts indexes into this type's own list
  // only.
  for (size_t i = 0; i < functions.size(); ++i)
    if (functions[i].memid == id && invoke == INVOKE_FUNC) {
      *index = static_cast<UINT>(i);
      return S_OK;
    }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetVarIndexOfMemId(MEMBERID, UINT*) { return TYPE_E_ELEMENTNOTFOUND; }

// The description carries no custom data: every query finds an empty value.
HRESULT TypeInfo::GetCustData(REFGUID, VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  return S_OK;
}
HRESULT TypeInfo::GetFuncCustData(UINT index, REFGUID g, VARIANT* value) {
  if (index >= functions.size()) return TYPE_E_ELEMENTNOTFOUND;
  return GetCustData(g, value);
}
HRESULT TypeInfo::GetParamCustData(UINT function, UINT param, REFGUID g, VARIANT* value) {
  if (function >= functions.size() || param >= functions[function].params.size()) return TYPE_E_ELEMENTNOTFOUND;
  return GetCustData(g, value);
}
HRESULT TypeInfo::GetVarCustData(UINT, REFGUID, VARIANT*) { return TYPE_E_ELEMENTNOTFOUND; }
HRESULT TypeInfo::GetImplTypeCustData(UINT index, REFGUID g, VARIANT* value) {
  INT f;
  // Called just for its index check; the flags it returns are dropped.
  if (FAILED(GetImplTypeFlags(index, &f))) return TYPE_E_ELEMENTNOTFOUND;
  return GetCustData(g, value);
}

HRESULT TypeInfo::GetDocumentation2(MEMBERID id, LCID, BSTR* helpString, DWORD* helpContext, BSTR* helpDll) {
  if (helpDll) *helpDll = nullptr;
  // The null arguments tell GetDocumentation that the name and help file are not wanted.
  return GetDocumentation(id, nullptr, helpString, helpContext, nullptr);
}

namespace {
HRESULT NoCustData(CUSTDATA* data) {
  if (!data) return E_INVALIDARG;
  data->cCustData = 0;
  data->prgCustData = nullptr;
  return S_OK;
}
}  // namespace

HRESULT TypeInfo::GetAllCustData(CUSTDATA* data) { return NoCustData(data); }
HRESULT TypeInfo::GetAllFuncCustData(UINT index, CUSTDATA* data) {
  // The index is checked first, so a bad index is reported even when `data` is null.
  return index < functions.size() ? NoCustData(data) : TYPE_E_ELEMENTNOTFOUND;
}
HRESULT TypeInfo::GetAllParamCustData(UINT function, UINT param, CUSTDATA* data) {
  if (function >= functions.size() || param >= functions[function].params.size()) return TYPE_E_ELEMENTNOTFOUND;
  return NoCustData(data);
}
HRESULT TypeInfo::GetAllVarCustData(UINT, CUSTDATA*) { return TYPE_E_ELEMENTNOTFOUND; }
HRESULT TypeInfo::GetAllImplTypeCustData(UINT index, CUSTDATA* data) {
  INT f;
  if (FAILED(GetImplTypeFlags(index, &f))) return TYPE_E_ELEMENTNOTFOUND;
  return NoCustData(data);
}

}  // namespace automation
