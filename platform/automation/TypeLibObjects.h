// The objects of a loaded type library: the library and its type information.
//
// A library is immutable once loaded. Descriptions handed out (TYPEATTR, FUNCDESC,
// TLIBATTR) are separate heap blocks the caller releases.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "TypeLibFormat.h"

namespace automation {

struct Param {
  std::u16string name;
  uint16_t flags;
  typelib::Type type;
};

struct Function {
  MEMBERID memid;
  std::u16string name, help;
  typelib::Type result;
  std::vector<Param> params;
  int slot;
};

class Library;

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
  HRESULT InvokeMethod(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* exception, UINT* argError);
  const TypeInfo* Base() const;

  Library* lib_;
  UINT index_;
};

// A loaded library. Its type information objects live inside it and share its reference
// count, so that a type information keeps its library alive.
class Library final : public ITypeLib {
 public:
  GUID guid{};
  WORD major = 0, minor = 0;
  LCID lcid = 0;
  WORD flags = 0;
  std::u16string name, help;
  std::vector<std::unique_ptr<TypeInfo>> types;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID id, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* outName, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR text, ULONG, BOOL* found) override;
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR text, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override;
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override;

 private:
  std::atomic<ULONG> count_{1};
};

// Names compare as automation compares them, without regard to case.
bool SameName(const std::u16string& a, const WCHAR* b);

// A new BSTR copy of text into *out, when out is not null.
HRESULT GiveText(const std::u16string& text, BSTR* out);

}  // namespace automation
