// Type libraries loaded from the project's format, and their type information.
//
// A library is immutable once loaded. Its type information objects live inside it and
// share its reference count, so a type information keeps its library alive. Descriptions
// handed out (TYPEATTR, FUNCDESC, TLIBATTR) are separate heap blocks the caller releases.
#include "TypeLib.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "TypeLibFormat.h"

namespace automation {

// Decodes strictly and returns false at the first malformed sequence, when `out` may already hold
// the text before it. The lead byte gives the length and its top bits, and each further byte adds
// six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes are read.
    if (i + n > in.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code point that needs that many bytes. C0
    // 80 decodes to 0, below 0x80, so this longer spelling is refused. Surrogate values and
    // anything above 0x10FFFF are refused too.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair. 0x1F600 leaves 0xF600, whose upper ten
      // bits are 0x3D and lower ten 0x200, giving D83D DE00.
      cp -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (cp >> 10));
      *out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return true;
}

// `text` must be non-null and null-terminated. A surrogate without its partner is written as a
// three-byte sequence, which Utf8ToUtf16 would refuse, so such text does not survive a round trip.
std::string Utf16ToUtf8(const WCHAR* text) {
  std::string out;
  for (size_t i = 0; text[i]; ++i) {
    uint32_t cp = text[i];
    // Reading one unit ahead stays inside the string, because the current unit is not the
    // terminator.
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment steps over
      // the second half of the pair.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

namespace {

// Compares under Unicode case folding, so names match regardless of case. The -1 tells ICU that
// `b` is null-terminated, and an ICU error counts as no match.
bool SameName(const std::u16string& a, const WCHAR* b) {
  UErrorCode status = U_ZERO_ERROR;
  return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b, -1, U_FOLD_CASE_DEFAULT, &status) == 0 &&
         U_SUCCESS(status);
}

// A null `out` means the caller doesn't want this text and counts as success, which lets the
// documentation methods pass their optional outputs straight through. Otherwise the caller owns
// the new string.
HRESULT GiveText(const std::u16string& text, BSTR* out) {
  if (!out) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

struct Param {
  std::u16string name;
  uint16_t flags;
  typelib::Type type;
};

// One callable method as the loader builds it. A trailing parameter flagged PARAMFLAG_FRETVAL
// stays in `params`, and Invoke treats it apart from the arguments.
struct Function {
  MEMBERID memid;
  std::u16string name, help;
  typelib::Type result;
  std::vector<Param> params;
  // Position in the virtual table counted from the very first inherited entry, so it can index the
  // table directly.
  int slot;
};

class Library;

// Describes one type of a Library, which owns the object through its `types` list. It has no count
// of its own and must not be deleted through Release; only the library's destruction ends it.
class TypeInfo final : public ITypeInfo2 {
 public:
  TypeInfo(Library* lib, UINT index) : lib_(lib), index_(index) {}

  // The parts of the description the loader fills in.
  TYPEKIND kind = TKIND_INTERFACE;
  WORD flags = 0;
  GUID guid{};
  WORD major = 0, minor = 0;
  std::u16string name, help;
  int base = -1;  // index of the base interface in the library, -1 for IUnknown or IDispatch
  int slots = 0;  // virtual table size, inherited slots included
  // Only the functions this type declares itself; inherited ones are reached through `base`.
  std::vector<Function> functions;
  std::vector<std::pair<int, uint16_t>> impls;  // interface index, IMPLTYPEFLAG_*

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // ITypeInfo
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override;
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override;
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) override;
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name, WORD* ordinal) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID* address) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, PVOID* object) override;
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID id, BSTR* mops) override;
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override;
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override;
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override;
  // ITypeInfo2
  HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND* kind) override;
  HRESULT STDMETHODCALLTYPE GetTypeFlags(ULONG* flags) override;
  HRESULT STDMETHODCALLTYPE GetFuncIndexOfMemId(MEMBERID id, INVOKEKIND kind, UINT* index) override;
  HRESULT STDMETHODCALLTYPE GetVarIndexOfMemId(MEMBERID id, UINT* index) override;
  HRESULT STDMETHODCALLTYPE GetCustData(REFGUID guid, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetFuncCustData(UINT index, REFGUID guid, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetParamCustData(UINT function, UINT param, REFGUID guid, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetVarCustData(UINT index, REFGUID guid, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetImplTypeCustData(UINT index, REFGUID guid, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation2(MEMBERID id, LCID locale, BSTR* helpString, DWORD* helpContext,
                                              BSTR* helpDll) override;
  HRESULT STDMETHODCALLTYPE GetAllCustData(CUSTDATA* data) override;
  HRESULT STDMETHODCALLTYPE GetAllFuncCustData(UINT index, CUSTDATA* data) override;
  HRESULT STDMETHODCALLTYPE GetAllParamCustData(UINT function, UINT param, CUSTDATA* data) override;
  HRESULT STDMETHODCALLTYPE GetAllVarCustData(UINT index, CUSTDATA* data) override;
  HRESULT STDMETHODCALLTYPE GetAllImplTypeCustData(UINT index, CUSTDATA* data) override;

  // The function with this member id here or in a base interface of the library.
  const Function* Find(MEMBERID id) const;
  const Function* FindByName(const WCHAR* name) const;

 private:
  // Does the work of Invoke, which runs it inside Guarded because the vector of held arguments can
  // throw.
  HRESULT InvokeMethod(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* exception, UINT* argError);
  const TypeInfo* Base() const;

  // Not counted: the library owns this object, so a counted reference back would form a cycle and
  // neither could ever be freed.
  Library* lib_;
  // This type's position in the library's `types`, which also serves as the HREFTYPE that refers
  // to it.
  UINT index_;
};

// Owns the type descriptions and the single reference count that they all share. Methods that
// return a type information raise that count through AddRef.
class Library final : public ITypeLib {
 public:
  GUID guid{};
  WORD major = 0, minor = 0;
  LCID lcid = 0;
  WORD flags = 0;
  std::u16string name, help;
  // Base links, coclass entries and HREFTYPE values are positions in this list, so its order must
  // not change after loading.
  std::vector<std::unique_ptr<TypeInfo>> types;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeLib)) {
      *object = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is kept in a local because `count_` no longer exists after the delete. Deleting
    // the library also destroys each of its types.
    ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(types.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = types[index].get();
    // Raising the library's count is enough here, since the returned object's Release lowers the
    // same counter.
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = types[index]->kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID id, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // The first type with this GUID wins if several share it.
    for (auto& t : types)
      if (IsEqualGUID(t->guid, id)) {
        *info = t.get();
        AddRef();
        return S_OK;
      }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = new (std::nothrow) TLIBATTR{guid, lcid, SYS_WIN64, major, minor, flags};
    return *attr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* outName, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override {
    if (index < -1 || index >= static_cast<INT>(types.size())) return TYPE_E_ELEMENTNOTFOUND;
    // Index -1 stands for the library itself; any other valid index is passed on to the type,
    // asked about itself rather than a member.
    if (index >= 0) return types[index]->GetDocumentation(MEMBERID_NIL, outName, docString, helpContext, helpFile);
    // The outputs are nulled first so that the failure path below can free the name whether or not
    // it was allocated.
    if (outName) *outName = nullptr;
    if (docString) *docString = nullptr;
    if (helpFile) *helpFile = nullptr;
    if (helpContext) *helpContext = 0;
    if (FAILED(GiveText(name, outName)) || FAILED(GiveText(help, docString))) {
      if (outName) SysFreeString(*outName), *outName = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  // Looks through type, function and parameter names. It goes on after a match, which can't change
  // the answer any more.
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR text, ULONG, BOOL* found) override {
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
  // `found` carries the capacity of both arrays in and the number of entries filled out. A type
  // yields at most one entry, and parameter names are not searched, unlike in IsName.
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR text, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!text || !infos || !ids || !found) return E_INVALIDARG;
    USHORT room = *found, n = 0;
    for (auto& t : types) {
      if (n >= room) break;
      MEMBERID id;
      bool hit = false;
      // A match on the type's own name is reported as MEMBERID_NIL and takes precedence over a
      // function of the same name.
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
        // Each entry filled adds one reference that the caller has to release.
        infos[n] = t.get();
        AddRef();
        ids[n++] = id;
      }
    }
    *found = n;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

 private:
  // Starts at one for the creator; Load passes that reference on to its caller.
  std::atomic<ULONG> count_{1};
};

// ---------------------------------------------------------------------------------------

HRESULT TypeInfo::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // ITypeInfo2 derives from ITypeInfo, which derives from IUnknown, so one pointer serves all
  // three ids.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeInfo) || IsEqualGUID(riid, IID_ITypeInfo2)) {
    *object = static_cast<ITypeInfo2*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Counting on the library means a caller may drop its ITypeLib and go on using this object.
ULONG TypeInfo::AddRef() { return lib_->AddRef(); }
ULONG TypeInfo::Release() { return lib_->Release(); }

// A negative `base` ends the chain, so methods of IUnknown and IDispatch themselves are not found
// by the searches below.
const TypeInfo* TypeInfo::Base() const { return base >= 0 ? lib_->types[base].get() : nullptr; }

const Function* TypeInfo::Find(MEMBERID id) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (const Function& f : t->functions)
      if (f.memid == id) return &f;
  return nullptr;
}

// Follows the same order as Find: own functions first, then each base in turn, so a derived name
// hides an inherited one.
const Function* TypeInfo::FindByName(const WCHAR* text) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (const Function& f : t->functions)
      if (SameName(f.name, text)) return &f;
  return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attr) {
  if (!attr) return E_INVALIDARG;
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
  // For a coclass this is the number of listed interfaces. GetRefTypeOfImplType accepts indexes
  // below this value.
  a->cImplTypes = static_cast<WORD>(kind == TKIND_COCLASS ? impls.size() : (base >= 0 ? 1 : 0));
  // The size covers inherited entries as well, while `cFuncs` counts only the functions declared
  // here.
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

// Builds a self-contained description whose inner pointers lead into the same block. They stay
// valid until ReleaseFuncDesc and need no freeing of their own.
HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (index >= functions.size()) return TYPE_E_ELEMENTNOTFOUND;
  const Function& f = functions[index];
  size_t n = f.params.size();
  size_t bytes = sizeof(FUNCDESC) + n * sizeof(ELEMDESC) + n * sizeof(TYPEDESC);
  auto* block = static_cast<char*>(::operator new(bytes, std::nothrow));
  if (!block) return E_OUTOFMEMORY;
  // Clearing the block first makes `cParamsOpt` start at zero for the loop below and leaves unused
  // pointees empty.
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
  // COM wants a byte offset here, not a position: slot 7 becomes 56 with 8-byte pointers.
  d->oVft = static_cast<SHORT>(f.slot * sizeof(void*));
  d->elemdescFunc.tdesc.vt = f.result.vt;
  for (size_t i = 0; i < n; ++i) {
    const Param& p = f.params[i];
    if (p.flags & PARAMFLAG_FOPT) ++d->cParamsOpt;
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

// Must pair with the plain `::operator new` in GetFuncDesc. The block was never built as a
// FUNCDESC object, so a typed delete would not match.
void TypeInfo::ReleaseFuncDesc(FUNCDESC* desc) { ::operator delete(desc); }

// Types here have functions but no variables, so each index is out of range.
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
  // The `<=` accounts for the function's own name in entry 0, which shifts parameter k to entry k
  // + 1.
  for (; n < maxNames && n <= f->params.size(); ++n) {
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
  // A coclass lists the interfaces it implements, while an interface can refer only to its base.
  // The resulting number is meant for GetRefTypeInfo.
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
  // A base interface carries no implementation flags, so a valid index reports zero.
  if (index != 0 || base < 0) return TYPE_E_ELEMENTNOTFOUND;
  *out = 0;
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  // Type references are valid only within this library, and this check covers values the caller
  // made up.
  if (ref >= lib_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *info = lib_->types[ref].get();
  AddRef();
  return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  const Function* f = FindByName(names[0]);
  if (!f) return DISP_E_UNKNOWNNAME;
  ids[0] = f->memid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    // A null name skips the search, keeps DISPID_UNKNOWN and so makes the call report an unknown
    // name.
    for (size_t k = 0; names[i] && k < f->params.size(); ++k)
      if (SameName(f->params[k].name, names[i])) ids[i] = static_cast<MEMBERID>(k);
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR* outName, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile) {
  const std::u16string* n;
  const std::u16string* h;
  // MEMBERID_NIL asks about the type itself; other ids may also belong to an inherited function.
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
  // If the name can't be allocated, `docString` has already been cleared and nothing needs
  // freeing.
  if (FAILED(GiveText(*n, outName))) return E_OUTOFMEMORY;
  if (FAILED(GiveText(*h, docString))) {
    if (outName) SysFreeString(*outName), *outName = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Functions here are reached through a virtual table and not exported from a DLL, so the outputs
// are cleared and the kind is reported as wrong.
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
  // Together with the library pointer this index lets the caller find the same type again through
  // GetTypeInfo.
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
  // Only INVOKE_FUNC can match, in line with the `invkind` that GetFuncDesc reports.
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
  // The function index is tested first, since the parameter test reads that function's entry.
  if (function >= functions.size() || param >= functions[function].params.size()) return TYPE_E_ELEMENTNOTFOUND;
  return GetCustData(g, value);
}
HRESULT TypeInfo::GetVarCustData(UINT, REFGUID, VARIANT*) { return TYPE_E_ELEMENTNOTFOUND; }
HRESULT TypeInfo::GetImplTypeCustData(UINT index, REFGUID g, VARIANT* value) {
  INT f;
  if (FAILED(GetImplTypeFlags(index, &f))) return TYPE_E_ELEMENTNOTFOUND;
  return GetCustData(g, value);
}

HRESULT TypeInfo::GetDocumentation2(MEMBERID id, LCID, BSTR* helpString, DWORD* helpContext, BSTR* helpDll) {
  if (helpDll) *helpDll = nullptr;
  return GetDocumentation(id, nullptr, helpString, helpContext, nullptr);
}

namespace {
// Shared by the GetAll methods: an empty list has a null pointer, so the caller has nothing to
// free.
HRESULT NoCustData(CUSTDATA* data) {
  if (!data) return E_INVALIDARG;
  data->cCustData = 0;
  data->prgCustData = nullptr;
  return S_OK;
}
}  // namespace

HRESULT TypeInfo::GetAllCustData(CUSTDATA* data) { return NoCustData(data); }
HRESULT TypeInfo::GetAllFuncCustData(UINT index, CUSTDATA* data) {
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

// ---------------------------------------------------------------------------------------
// Invoke

// The one call shape: on x86-64 System V (and AArch64) integer-class and floating
// arguments take separate register sequences in order, and the caller removes stack
// arguments, so passing every slot of both serves every method the format allows.
using CallShape = HRESULT (*)(void*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                              uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, double, double,
                              double, double, double, double, double, double);
// Raising either limit also means adding parameters to CallShape and arguments to the call in
// CallSlot.
static_assert(typelib::kMaxIntegerArgs == 15 && typelib::kMaxRealArgs == 8, "the call shape has these slots");
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "Invoke's call shape is written for x86-64 System V and AArch64"
#endif

#if defined(__clang__)
// The sanitizer compares a function's real type with the type it is called through, and these
// differ here by design.
__attribute__((no_sanitize("function")))
#endif
HRESULT CallSlot(void* instance, int slot, const uint64_t* a, const double* d) {
  // A COM object begins with the pointer to its virtual table, so the slot number selects the
  // method directly.
  void** table = *static_cast<void***>(instance);
  auto method = reinterpret_cast<CallShape>(table[slot]);
  // All slots are passed each time. The method reads only those its own signature names, and the
  // rest hold zeros.
  return method(instance, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                a[14], d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

// This error value is how COM callers mark an optional argument they left out.
bool IsMissing(const VARIANT* v) { return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND; }

// The conversion to the parameter type does the widening: a 16-bit -1 arrives as 64 one bits, so
// the callee sees the right value at any width it reads.
uint64_t SignExtend(int64_t v) { return static_cast<uint64_t>(v); }

HRESULT TypeInfo::Invoke(PVOID instance, MEMBERID id, WORD invokeFlags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) {
  return Guarded([&] { return InvokeMethod(instance, id, invokeFlags, params, result, exception, argError); });
}

// Checks the request against the description, turns the arguments into the two register sequences,
// calls through the virtual table and hands over the return value. Argument errors are reported
// before the method runs, so a rejected call has no effect on the instance.
HRESULT TypeInfo::InvokeMethod(PVOID instance, MEMBERID id, WORD invokeFlags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError) {
  const Function* f = Find(id);
  if (!f || !(invokeFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  if (!instance || !params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
  if (params->cNamedArgs) return DISP_E_NONAMEDARGS;

  size_t formal = f->params.size();
  bool hasRetval = formal && (f->params.back().flags & PARAMFLAG_FRETVAL);
  // The return value is not an argument the caller supplies, so it is left out of the count and
  // given its own place after the arguments.
  if (hasRetval) --formal;
  // Only optional parameters at the end may be left out. With one plain parameter, two optional
  // ones and a return value, `formal` is 3 and `required` is 1, so one to three arguments pass.
  size_t required = formal;
  while (required && (f->params[required - 1].flags & PARAMFLAG_FOPT)) --required;
  UINT cArgs = params->cArgs;
  if (cArgs > formal || cArgs < required) return DISP_E_BADPARAMCOUNT;

  // Coerced [in] values and the stand-ins for omitted optional arguments; cleared on exit.
  std::vector<VARIANT> held(formal + 1);
  // Entry i belongs to argument i and the extra last one to the return value. The method receives
  // addresses inside this vector, so it must not grow from here on.
  for (VARIANT& v : held) VariantInit(&v);
  // Runs on every return below, including failed conversions and a failed call, and frees the
  // strings and references that coercion made.
  struct Cleanup {
    std::vector<VARIANT>& v;
    ~Cleanup() {
      for (VARIANT& x : v) VariantClear(&x);
    }
  } cleanup{held};

  uint64_t ints[typelib::kMaxIntegerArgs] = {};
  double reals[typelib::kMaxRealArgs] = {};
  // The two sequences are counted apart: for an integer, a double and another integer, the
  // integers take places 0 and 1 of `ints` and the double place 0 of `reals`.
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
    // DISPPARAMS stores arguments last to first. With three arguments, the first parameter is at
    // index 2, and that stored index is also what `argError` reports.
    UINT index = cArgs - 1 - static_cast<UINT>(i);
    VARIANT* arg = &params->rgvarg[index];
    bool optional = p.flags & PARAMFLAG_FOPT;
    if (IsMissing(arg) && !optional) return fail(DISP_E_PARAMNOTOPTIONAL, index);
    // Output arguments must already have the exact by-reference type. The caller's own storage
    // goes to the method, so results appear there without copying back.
    if (p.flags & PARAMFLAG_FOUT) {
      if (arg->vt != (VT_BYREF | p.type.vt) || !arg->byref) return fail(DISP_E_TYPEMISMATCH, index);
      ints[ni++] = reinterpret_cast<uint64_t>(arg->byref);
    } else if (p.type.pointers) {  // [in] VARIANT*
      // A reference to a VARIANT is unwrapped so the method sees the inner one; any other argument
      // is passed as it stands, without a copy.
      if (arg->vt == (VT_BYREF | VT_VARIANT)) {
        if (!arg->pvarVal) return fail(DISP_E_TYPEMISMATCH, index);
        ints[ni++] = reinterpret_cast<uint64_t>(arg->pvarVal);
      } else {
        ints[ni++] = reinterpret_cast<uint64_t>(arg);
      }
    } else {
      // Converting into `held` leaves the caller's argument unchanged and puts any new string or
      // reference under Cleanup.
      HRESULT hr = VariantChangeType(&held[i], arg, 0, p.type.vt);
      // Callers then see one error code for an argument that can't be converted.
      if (hr == DISP_E_BADVARTYPE || hr == E_INVALIDARG) hr = DISP_E_TYPEMISMATCH;
      if (FAILED(hr)) return fail(hr, index);
      const VARIANT& v = held[i];
      switch (p.type.vt) {
        case VT_I2: ints[ni++] = SignExtend(v.iVal); break;
        case VT_I4: ints[ni++] = SignExtend(v.lVal); break;
        case VT_BOOL: ints[ni++] = SignExtend(v.boolVal); break;
        case VT_R8: reals[nr++] = v.dblVal; break;
        // Pointer members share the VARIANT's union, so reading `byref` yields the string or
        // interface pointer. It is lent for the call and released by Cleanup.
        default: ints[ni++] = reinterpret_cast<uint64_t>(v.byref); break;  // BSTR and interfaces
      }
    }
  }

  VARIANT& retval = held[formal];
  if (hasRetval) {
    const Param& p = f->params.back();
    // A VARIANT result is filled in whole by the method. For other types the method gets the
    // address of the value alone, so the type has to be set here.
    if (p.type.vt == VT_VARIANT) {
      ints[ni++] = reinterpret_cast<uint64_t>(&retval);
    } else {
      retval.vt = p.type.vt;  // the method fills the value; zero until then
      ints[ni++] = reinterpret_cast<uint64_t>(&retval.llVal);
    }
  }

  HRESULT hr = CallSlot(instance, f->slot, ints, reals);
  // With an EXCEPINFO the method's code goes into `scode` and the caller gets DISP_E_EXCEPTION;
  // without one the code is returned directly.
  if (FAILED(hr)) {
    if (!exception) return hr;
    std::memset(exception, 0, sizeof *exception);
    exception->scode = hr;
    return DISP_E_EXCEPTION;
  }
  // When the caller passes no `result`, the value stays in `held` and Cleanup releases it.
  if (hasRetval && result) {
    VariantInit(result);
    // Moves the raw bytes, so for a moment both VARIANTs name the same string or object. Resetting
    // `retval` keeps Cleanup from releasing what the caller now owns.
    std::memcpy(static_cast<void*>(result), &retval, sizeof retval);
    VariantInit(&retval);  // handed over
  }
  // Any success code from the method, S_FALSE included, is returned as S_OK.
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Loading

namespace {
HRESULT Load(const void* data, size_t size, ITypeLib** out);
HRESULT ReadAndLoad(const std::string& path, ITypeLib** out);
}  // namespace

HRESULT LoadFromMemory(const void* data, size_t size, ITypeLib** out) {
  return Guarded([&] { return Load(data, size, out); });
}

namespace {
// Works in three stages: decode the bytes into a model, check it, then build the objects. `out`
// stays null until everything has succeeded.
HRESULT Load(const void* data, size_t size, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!data) return E_INVALIDARG;
  typelib::Library model;
  switch (typelib::Deserialize(static_cast<const uint8_t*>(data), size, &model)) {
    case typelib::ReadResult::NotThisFormat: return TYPE_E_UNSUPFORMAT;
    case typelib::ReadResult::Damaged: return TYPE_E_INVDATAREAD;
    case typelib::ReadResult::Ok: break;
  }
  // The check returns an empty result when the model is sound. It must come first, because the
  // building below uses lookup results as indexes without testing them.
  if (!typelib::CheckLibrary(model).empty()) return TYPE_E_INVDATAREAD;

  auto* lib = new (std::nothrow) Library();
  if (!lib) return E_OUTOFMEMORY;
  // Gives up the initial reference on each early return or exception, which deletes the half-built
  // library. The types built so far hold no references, so one Release is enough.
  std::unique_ptr<Library, void (*)(Library*)> guard(lib, [](Library* l) { l->Release(); });
  lib->guid = model.guid;
  lib->major = model.major;
  lib->minor = model.minor;
  lib->lcid = model.lcid;
  lib->flags = model.flags;
  // Failed conversions are gathered in `text` and reported once after the loop.
  bool text = Utf8ToUtf16(model.name, &lib->name) && Utf8ToUtf16(model.help, &lib->help);
  for (size_t i = 0; i < model.types.size() && text; ++i) {
    const typelib::TypeEntry& e = model.types[i];
    auto info = std::make_unique<TypeInfo>(lib, static_cast<UINT>(i));
    // A dual interface is presented as TKIND_DISPATCH, and any other interface as TKIND_INTERFACE.
    info->kind = e.kind == TKIND_COCLASS ? TKIND_COCLASS : (e.flags & TYPEFLAG_FDUAL) ? TKIND_DISPATCH : TKIND_INTERFACE;
    info->flags = e.flags;
    info->guid = e.guid;
    info->major = e.major;
    info->minor = e.minor;
    text = text && Utf8ToUtf16(e.name, &info->name) && Utf8ToUtf16(e.help, &info->help);
    if (e.kind != TKIND_COCLASS) {
      info->slots = e.base == "IDispatch" ? typelib::kDispatchSlots : typelib::kUnknownSlots;
      if (e.base != "IDispatch" && e.base != "IUnknown") {
        // The base must stand earlier in the list: only entries before i exist in `lib->types` at
        // this point, and their slot totals are already final.
        info->base = typelib::FindInterface(model, e.base, i);
        info->slots = lib->types[info->base]->slots;
      }
      for (const typelib::Function& mf : e.functions) {
        // Takes the next free slot and raises the total in one step. After a base with 10 slots,
        // the first function gets 10 and the second 11, leaving a total of 12.
        Function f{mf.memid, {}, {}, mf.result, {}, info->slots++};
        text = text && Utf8ToUtf16(mf.name, &f.name) && Utf8ToUtf16(mf.help, &f.help);
        for (const typelib::Param& mp : mf.params) {
          Param p{{}, mp.flags, mp.type};
          text = text && Utf8ToUtf16(mp.name, &p.name);
          f.params.push_back(std::move(p));
        }
        info->functions.push_back(std::move(f));
      }
    }
    // A coclass may name an interface anywhere in the library, so the whole list is given here and
    // not just the part before i.
    for (const typelib::Impl& m : e.impls) info->impls.emplace_back(typelib::FindInterface(model, m.name, model.types.size()), m.flags);
    // Appending in model order keeps the position equal to the index given to the constructor and
    // to the indexes FindInterface returned.
    lib->types.push_back(std::move(info));
  }
  // Past this point the guard lets go, and its reference becomes the caller's.
  if (!text) return TYPE_E_INVDATAREAD;
  *out = guard.release();
  return S_OK;
}
}  // namespace

// Clears `out` itself because opening or reading the file can fail before Load is reached.
HRESULT LoadFromFile(const std::string& path, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return Guarded([&] { return ReadAndLoad(path, out); });
}

namespace {
HRESULT ReadAndLoad(const std::string& path, ITypeLib** out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return TYPE_E_CANTLOADLIBRARY;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // A zero from fread means either the end of the file or an error, so the error flag decides, and
  // it must be read before the file is closed.
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) return TYPE_E_IOERROR;
  // Load copies what it needs into the library's own objects, so the bytes may go away on return.
  return Load(bytes.data(), bytes.size(), out);
}
}  // namespace

}  // namespace automation
