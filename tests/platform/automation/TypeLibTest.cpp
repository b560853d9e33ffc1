/*
 * Reads the compiled test library through the type information interfaces and compares it with
 * what its calculator interfaces are known to declare. The fixture loads the library and fetches
 * two of its types for each test; from there the tests walk to functions, parameters, base types
 * and names, returning each descriptor to the object that gave it. The TypeLibLoad tests work
 * without the fixture and cover loading itself: from memory, from a file, from a module's
 * resource, and from damaged or foreign data, which must fail with a definite code and no library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Calculator.h"
#include "Platform.h"

namespace {

std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// A file that cannot be opened gives an empty vector, not an error, so callers have to check what
// they got.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadTypeLib(Wide(TEST_TYPELIB_FILE).c_str(), &lib_), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_ICalculator, &calculator_), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_IExtended, &extended_), S_OK);
  }
  // Runs even when an assertion in SetUp has failed, so each pointer may still be null.
  void TearDown() override {
    if (extended_) extended_->Release();
    if (calculator_) calculator_->Release();
    if (lib_) lib_->Release();
  }
  // Returns the name, or the help text if asked, of a member or of the type itself for
  // MEMBERID_NIL. The text is copied out before both strings are freed, and a null string reads as
  // empty.
  std::u16string Doc(ITypeInfo* info, MEMBERID id, bool help = false) {
    BSTR name = nullptr, doc = nullptr;
    EXPECT_EQ(info->GetDocumentation(id, &name, &doc, nullptr, nullptr), S_OK);
    std::u16string out = help ? (doc ? doc : u"") : (name ? name : u"");
    SysFreeString(name);
    SysFreeString(doc);
    return out;
  }

  ITypeLib* lib_ = nullptr;
  ITypeInfo* calculator_ = nullptr;
  ITypeInfo* extended_ = nullptr;
};

TEST_F(TypeLibTest, LibraryCarriesItsIdentityAndTypes) {
  TLIBATTR* attr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_AutomationTestLib));
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 1);
  lib_->ReleaseTLibAttr(attr);
  EXPECT_EQ(lib_->GetTypeInfoCount(), 3u);
  BSTR name, doc;
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"AutomationTestLib");
  EXPECT_EQ(std::u16string(doc), u"Automation Test 2.1 Library");
  SysFreeString(name);
  SysFreeString(doc);
  // A non-null start value shows that the failed lookup itself clears the result.
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(lib_->GetTypeInfoOfGuid(LIBID_AutomationTestLib, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(lib_->GetTypeInfo(3, &none), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibTest, DualInterfaceDescribesItsSlotsAndParameters) {
  TYPEATTR* attr;
  ASSERT_EQ(calculator_->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(attr->cFuncs, 11);
  // Seven slots come from IDispatch (three of them from IUnknown) and 11 are its own: 18 * 8 = 144
  // bytes with 8-byte pointers.
  EXPECT_EQ(attr->cbSizeVft, (7 + 11) * sizeof(void*));
  calculator_->ReleaseTypeAttr(attr);

  FUNCDESC* f;
  ASSERT_EQ(calculator_->GetFuncDesc(0, &f), S_OK);
  EXPECT_EQ(f->memid, 1);
  EXPECT_EQ(f->invkind, INVOKE_FUNC);
  // Offsets are in bytes, so the first own function, after the seven inherited slots, is at 7 * 8
  // = 56.
  EXPECT_EQ(f->oVft, 7 * static_cast<SHORT>(sizeof(void*)));
  ASSERT_EQ(f->cParams, 3);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_I4);
  EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(f->lprgelemdescParam[2].tdesc.vt, VT_PTR);
  EXPECT_EQ(f->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_I4);
  // The return value of the method as callers see it is the last parameter, an out pointer; the
  // function itself returns an HRESULT.
  EXPECT_EQ(f->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
  calculator_->ReleaseFuncDesc(f);
  ASSERT_EQ(calculator_->GetFuncDesc(6, &f), S_OK);  // Describe
  EXPECT_EQ(f->cParamsOpt, 1);
  calculator_->ReleaseFuncDesc(f);
  EXPECT_EQ(calculator_->GetFuncDesc(11, &f), TYPE_E_ELEMENTNOTFOUND);

  EXPECT_EQ(Doc(calculator_, MEMBERID_NIL), u"ICalculator");
  EXPECT_EQ(Doc(calculator_, MEMBERID_NIL, true), u"ICalculator Interface");
  EXPECT_EQ(Doc(calculator_, 2), u"Concat");
  EXPECT_EQ(Doc(calculator_, 2, true), u"method Concat");
  BSTR name;
  EXPECT_EQ(calculator_->GetDocumentation(99, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[4];
  UINT count;
  ASSERT_EQ(calculator_->GetNames(2, names, 4, &count), S_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(std::u16string(names[0]), u"Concat");
  // The method's name comes first and its parameters follow in order, so a method with three
  // parameters yields four names.
  EXPECT_EQ(std::u16string(names[3]), u"joined");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
}

TEST_F(TypeLibTest, DerivedInterfaceContinuesTheBaseSlots) {
  TYPEATTR* attr;
  ASSERT_EQ(extended_->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, 1);
  // The size covers the whole table, 19 slots, although cFuncs counts only the one function added
  // here.
  EXPECT_EQ(attr->cbSizeVft, (7 + 11 + 1) * sizeof(void*));
  ASSERT_EQ(attr->cImplTypes, 1);
  extended_->ReleaseTypeAttr(attr);
  FUNCDESC* f;
  ASSERT_EQ(extended_->GetFuncDesc(0, &f), S_OK);
  EXPECT_EQ(f->oVft, (7 + 11) * static_cast<SHORT>(sizeof(void*)));
  extended_->ReleaseFuncDesc(f);
  HREFTYPE ref;
  ASSERT_EQ(extended_->GetRefTypeOfImplType(0, &ref), S_OK);
  ITypeInfo* base;
  ASSERT_EQ(extended_->GetRefTypeInfo(ref, &base), S_OK);
  // Compares pointers, not contents: the library must hand out the same object for a type however
  // it is reached.
  EXPECT_EQ(base, calculator_);
  base->Release();
  // Inherited members are found by name and id.
  LPOLESTR add = const_cast<LPOLESTR>(u"add");
  MEMBERID id;
  // The id belongs to a method of the base, so the lookup has to go on there when the derived type
  // has no such name.
  ASSERT_EQ(extended_->GetIDsOfNames(&add, 1, &id), S_OK);
  EXPECT_EQ(id, 1);
}

TEST_F(TypeLibTest, ClassListsItsInterfaces) {
  ITypeInfo* coclass;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(CLSID_Calculator, &coclass), S_OK);
  TYPEATTR* attr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
  EXPECT_EQ(attr->cImplTypes, 2);
  coclass->ReleaseTypeAttr(attr);
  INT flags;
  ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  // Equality, not a bit test: the first interface is the default one and carries no other flag.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE ref;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
  ITypeInfo* first;
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, &first), S_OK);
  EXPECT_EQ(first, calculator_);
  first->Release();
  EXPECT_EQ(Doc(coclass, MEMBERID_NIL, true), u"Calculator Class");
  coclass->Release();
}

TEST_F(TypeLibTest, TypeInfoAnswersTheSecondInterfaceAndKeepsTheLibraryAlive) {
  ITypeInfo2* info2;
  ASSERT_EQ(calculator_->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(&info2)), S_OK);
  TYPEKIND kind;
  ASSERT_EQ(info2->GetTypeKind(&kind), S_OK);
  EXPECT_EQ(kind, TKIND_DISPATCH);
  UINT index;
  ASSERT_EQ(info2->GetFuncIndexOfMemId(10, INVOKE_FUNC, &index), S_OK);
  // Indexes count from 0 while the member ids here start at 1, so id 10 is found at index 9.
  EXPECT_EQ(index, 9u);
  info2->Release();
  void* none;
  EXPECT_EQ(calculator_->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);

  lib_->Release();  // the type information still holds it
  // Keeps TearDown from releasing the library a second time.
  lib_ = nullptr;
  ITypeLib* owner;
  // This would touch freed memory if the type information did not hold a reference to its library.
  ASSERT_EQ(calculator_->GetContainingTypeLib(&owner, &index), S_OK);
  EXPECT_EQ(owner->GetTypeInfoCount(), 3u);
  owner->Release();
}

TEST_F(TypeLibTest, NamesMatchWithoutRegardToCase) {
  struct {
    std::vector<const char16_t*> names;
    HRESULT hr;
    std::vector<MEMBERID> ids;
  } cases[] = {
      {{u"Add"}, S_OK, {1}},
      {{u"ADD"}, S_OK, {1}},
      {{u"gettwice"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u"concat", u"TAIL", u"head"}, S_OK, {2, 1, 0}},
      {{u"Concat", u"nothing"}, DISP_E_UNKNOWNNAME, {2, DISPID_UNKNOWN}},
  };
  // The first name is the method and gives its member id; the rest are parameters and give their
  // positions from 0. So concat, TAIL, head gives 2, 1, 0, in the order asked and not as declared.
  for (auto& c : cases) {
    // The filler value shows that every entry is written even when the call fails: known names
    // still get their id, unknown ones DISPID_UNKNOWN.
    std::vector<MEMBERID> ids(c.names.size(), 12345);
    EXPECT_EQ(calculator_->GetIDsOfNames(const_cast<LPOLESTR*>(c.names.data()), static_cast<UINT>(c.names.size()),
                                         ids.data()),
              c.hr);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(TypeLibLoad, DamagedOrForeignDataFailsCleanly) {
  std::vector<uint8_t> good = ReadFile(TEST_TYPELIB_FILE);
  // An unreadable file would be empty, and the loops below would then pass without testing
  // anything.
  ASSERT_GT(good.size(), 100u);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(PlatformLoadTypeLibFromMemory(good.data(), static_cast<DWORD>(good.size()), &lib), S_OK);
  lib->Release();
  // Every truncation, and every single corrupted byte, is refused or read without harm.
  for (size_t n = 0; n < good.size(); ++n) {
    HRESULT hr = PlatformLoadTypeLibFromMemory(good.data(), static_cast<DWORD>(n), &lib);
    EXPECT_TRUE(hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT) << n;
    // The pointer still holds the released library when the loop starts, so this also proves that
    // a failed load sets it to null.
    EXPECT_EQ(lib, nullptr);
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0xA5;
    // Some changed bytes, such as letters in a help text, still leave a readable library, so the
    // result is not checked; the point is that loading returns at all, and a library that did load
    // is released.
    if (PlatformLoadTypeLibFromMemory(bad.data(), static_cast<DWORD>(bad.size()), &lib) == S_OK) lib->Release();
  }
  // Starting with these four letters is not enough to be accepted as a library.
  const char text[] = "MSFT not ours";
  EXPECT_EQ(PlatformLoadTypeLibFromMemory(text, sizeof text, &lib), TYPE_E_UNSUPFORMAT);
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/library.tlb", &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(nullptr, &lib), E_INVALIDARG);
}

// A name is looked up as zero-terminated text, so a library whose name holds a zero could
// never be called by it: such a library is refused, whichever name it is.
TEST(TypeLibLoad, NameWithAZeroInsideIsRefused) {
  const std::vector<uint8_t> good = ReadFile(TEST_TYPELIB_FILE);
  for (const std::string name : {"Concat", "joined", "ICalculator", "Calculator"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bad = good;
    auto at = std::search(bad.begin(), bad.end(), name.begin(), name.end());
    ASSERT_NE(at, bad.end());
    // Only the third character is replaced, so Concat becomes Co, a zero, then cat; the data keeps
    // its length and the zero is the only damage.
    at[2] = 0;
    ITypeLib* lib = nullptr;
    EXPECT_EQ(PlatformLoadTypeLibFromMemory(bad.data(), static_cast<DWORD>(bad.size()), &lib), TYPE_E_INVDATAREAD);
    EXPECT_EQ(lib, nullptr);
  }
}

TEST(TypeLibLoad, ModuleCarriesItsLibraryAsAResource) {
  std::u16string module = Wide(TEST_TYPELIB_MODULE);
  // A bare module path means resource 1, so both spellings must reach the same library.
  for (const std::u16string& path : {module, module + u"\\1"}) {
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
    ITypeInfo* info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_ICalculator, &info), S_OK);
    info->Release();
    lib->Release();
  }
  ITypeLib* lib = nullptr;
  // The module has no resource 2, and x is not a number; both count as a library that cannot be
  // loaded, not as a bad format.
  EXPECT_EQ(LoadTypeLib((module + u"\\2").c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib((module + u"\\x").c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  // A file that is neither a library nor a module.
  std::string text = ::testing::TempDir() + "not_a_library.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(text) << "plain text";
  EXPECT_EQ(LoadTypeLib(Wide(text.c_str()).c_str(), &lib), TYPE_E_UNSUPFORMAT);
  std::remove(text.c_str());
  EXPECT_EQ(lib, nullptr);
}

}  // namespace
