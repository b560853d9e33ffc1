// Registration and the module's resources, read back as the platform and a host see them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

// Registers and unregisters the module and reads the resulting keys back, then examines its
// embedded script, strings and type library. Tests on the fixture write to a registry file of
// their own, chosen by an environment variable that SetUp changes and TearDown restores. The other
// tests work on the loaded module and the shared registry. Expected paths come from the module as
// loaded, so they hold wherever it was built.
const std::u16string kClassKey = u"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}";
// Repeats the identifier that ends kClassKey, so the two must change together.
const std::u16string kClsid = u"{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}";

// Runs the body against a registry file of its own, then returns to the shared one.
class SubstitutionRegistration : public ::testing::Test {
 protected:
  // The variable applies to the whole process, so without TearDown later tests would look for the
  // class in this file.
  void SetUp() override { setenv("PLATFORM_REGISTRY", NewRegistryFile("own-registry").c_str(), 1); }
  void TearDown() override { setenv("PLATFORM_REGISTRY", RegistryFile().c_str(), 1); }
  static HRESULT Register() { return Entry<HRESULT WINAPI()>("DllRegisterServer")(); }
  static HRESULT Unregister() { return Entry<HRESULT WINAPI()>("DllUnregisterServer")(); }
};

TEST_F(SubstitutionRegistration, RegistersEveryKeyOfTheScriptAndTheTypeLibrary) {
  ASSERT_EQ(Register(), S_OK);
  // A null value name stands for the default value of the key; ThreadingModel is the one named
  // value in the table.
  struct Row {
    std::u16string key;
    const char16_t* value;
    std::u16string data;
  };
  const Row rows[] = {
      {u"Substitutions.ISubstitution.1", nullptr, u"Substitution Class"},
      {u"Substitutions.ISubstitution.1\\CLSID", nullptr, kClsid},
      {u"Substitutions.ISubstitution", nullptr, u"Substitution Class"},
      {u"Substitutions.ISubstitution\\CLSID", nullptr, kClsid},
      {kClassKey, nullptr, u"Substitution Class"},
      {kClassKey + u"\\ProgID", nullptr, u"Substitutions.ISubstitution.1"},
      {kClassKey + u"\\VersionIndependentProgID", nullptr, u"Substitutions.ISubstitution"},
      {kClassKey + u"\\InprocServer32", nullptr, ModulePath()},
      {kClassKey + u"\\InprocServer32", u"ThreadingModel", u"both"},
  };
  for (const Row& row : rows) {
    // The found flag and the data are checked separately, so a missing value is not mistaken for
    // one with empty text.
    auto [found, data] = ReadString(row.key, row.value);
    EXPECT_TRUE(found) << Utf8(row.key);
    EXPECT_EQ(data, row.data) << Utf8(row.key);
  }
  // The path is the one the module was loaded from, as the platform reports it.
  char16_t loaded[4096];
  DWORD length = GetModuleFileNameW(Module(), loaded, 4096);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(ReadString(kClassKey + u"\\InprocServer32", nullptr).second, std::u16string(loaded, length));
  // A leading slash means an absolute path, so loading the class does not depend on the host's
  // working directory.
  EXPECT_EQ(ModulePath().front(), u'/');

  EXPECT_TRUE(KeyExists(u"TypeLib\\{5D5FE0D6-1AEE-452F-8DF2-84027BB7F189}\\1.0"));
  // The help folder is the installed documentation's, beside the module.
  const std::u16string module(loaded, length);
  // The folder is the module path up to and including its last slash, with docs added: /a/b/module
  // gives /a/b/docs.
  EXPECT_EQ(ReadString(u"TypeLib\\{5D5FE0D6-1AEE-452F-8DF2-84027BB7F189}\\1.0\\HELPDIR", nullptr).second,
            module.substr(0, module.rfind(u'/') + 1) + u"docs");
  Ptr<ITypeLib> library;
  // Loading by identifier goes through the registry, which shows that the entries work and are not
  // merely present.
  EXPECT_EQ(LoadRegTypeLib(LIBID_SUBSTITUTIONSLib, 1, 0, 0, library.typed_out()), S_OK);
}

TEST_F(SubstitutionRegistration, UnregisteringLeavesOnlyTheClassIdentifierKey) {
  ASSERT_EQ(Register(), S_OK);
  ASSERT_EQ(Unregister(), S_OK);
  // Of the script's keys only CLSID stays; of the type library's, at most the empty folders
  // that every registry has.
  for (const std::u16string& key : SubKeys(u"")) {
    EXPECT_TRUE(key == u"CLSID" || key == u"TypeLib" || key == u"Interface") << Utf8(key);
    // A folder may stay but must be empty, so a leftover class, library or interface entry fails
    // here.
    EXPECT_TRUE(SubKeys(key).empty()) << Utf8(key);
  }
  EXPECT_TRUE(KeyExists(u"CLSID"));
  Ptr<ITypeLib> library;
  EXPECT_NE(LoadRegTypeLib(LIBID_SUBSTITUTIONSLib, 1, 0, 0, library.typed_out()), S_OK);
  // Registering again after that restores everything.
  ASSERT_EQ(Register(), S_OK);
  EXPECT_EQ(ReadString(kClassKey + u"\\InprocServer32", nullptr).second, ModulePath());
}

TEST_F(SubstitutionRegistration, RegisteringReplacesTheClassKeyWholeAndKeepsOtherClasses) {
  HKEY key = nullptr;
  // Plants a key below the class that the script does not write, so its disappearance shows that
  // the old class key was removed before the new one was written.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (kClassKey + u"\\Stale").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The same variable receives the next handle, so this one has to be closed first.
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(Register(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey + u"\\Stale"));
  ASSERT_EQ(Unregister(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey));
  // The comparison is exact: our own class must be gone and the foreign one must remain, so
  // removal may not reach beyond its own key.
  EXPECT_EQ(SubKeys(u"CLSID"), std::vector<std::u16string>{u"{00000000-1111-2222-3333-444444444444}"});
}

TEST(SubstitutionResources, RegistryScriptIsTheSourceFileByteForByte) {
  HRSRC found = FindResourceW(Module(), MAKEINTRESOURCEW(103), u"REGISTRY");
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(Module(), found)));
  // Resource bytes carry no terminating null of their own, so the length has to come from
  // SizeofResource.
  std::string script(data, SizeofResource(Module(), found));
  // Binary mode keeps the CR LF pairs as they are in the file, which a byte comparison needs.
  std::ifstream source(REGISTRY_SCRIPT, std::ios::binary);
  std::stringstream bytes;
  bytes << source.rdbuf();
  EXPECT_EQ(script, bytes.str());
  // Lines end with CR LF and are indented by tabs only.
  for (size_t at = script.find('\n'); at != std::string::npos; at = script.find('\n', at + 1)) {
    // A line feed at the very start would make the index at - 1 below run out of range.
    ASSERT_GT(at, 0u);
    EXPECT_EQ(script[at - 1], '\r') << "line ending at byte " << at;
    // The last line feed has no character after it, so the indentation check is left out there.
    if (at + 1 < script.size()) {
      EXPECT_NE(script[at + 1], ' ') << "space indentation after byte " << at;
    }
  }
  EXPECT_EQ(script.substr(script.size() - 2), "\r\n");
  EXPECT_NE(script.find("\t\t\t\tval ThreadingModel = s 'both'\r\n"), std::string::npos);
}

TEST(SubstitutionResources, StringTableHoldsTheModuleAndClassNames) {
  char16_t text[64];
  // LoadStringW returns the length without the null: 13 for Substitutions, and 18 for the class
  // name with its space.
  ASSERT_EQ(LoadStringW(Module(), 100, text, 64), 13);
  EXPECT_EQ(std::u16string(text), u"Substitutions");
  ASSERT_EQ(LoadStringW(Module(), 101, text, 64), 18);
  EXPECT_EQ(std::u16string(text), u"Substitution Class");
}

// Joins the name and the help string with a bar so that one comparison covers both. MEMBERID_NIL
// asks for the type itself, another id for one of its members.
std::u16string Doc(ITypeInfo* info, MEMBERID id) {
  Bstr name, doc;
  EXPECT_EQ(info->GetDocumentation(id, name.out(), doc.out(), nullptr, nullptr), S_OK);
  return name.text() + u"|" + doc.text();
}

TEST(SubstitutionResources, TypeLibraryDescribesTheInterfaceAndTheClass) {
  Ptr<ITypeLib> library;
  // Loads by file path and not by identifier, so what is read is the library inside the module,
  // whatever the registry says.
  ASSERT_EQ(LoadTypeLib(ModulePath().c_str(), library.typed_out()), S_OK);
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(library->GetLibAttr(&libAttr), S_OK);
  EXPECT_TRUE(IsEqualGUID(libAttr->guid, LIBID_SUBSTITUTIONSLib));
  EXPECT_EQ(libAttr->wMajorVerNum, 1);
  EXPECT_EQ(libAttr->wMinorVerNum, 0);
  library->ReleaseTLibAttr(libAttr);
  Bstr name, doc;
  ASSERT_EQ(library->GetDocumentation(-1, name.out(), doc.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.text(), u"SUBSTITUTIONSLib");
  EXPECT_EQ(doc.text(), u"Substitutions 1.0 Type Library");

  Ptr<ITypeInfo> interfaceInfo;
  ASSERT_EQ(library->GetTypeInfoOfGuid(IID_ISubstitution, interfaceInfo.typed_out()), S_OK);
  // The bar included, the name takes 14 characters and the first words of the help text 19, which
  // makes 33.
  EXPECT_EQ(Doc(interfaceInfo.get(), MEMBERID_NIL).substr(0, 33), u"ISubstitution|How a target locale");
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(interfaceInfo->GetTypeAttr(&attr), S_OK);
  // A dual interface may come as its dispatch view.
  EXPECT_TRUE(attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) << attr->typekind;
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  // The count is fatal when wrong because the loop below reads exactly nine descriptions and
  // names.
  ASSERT_EQ(attr->cFuncs, 9);
  interfaceInfo->ReleaseTypeAttr(attr);
  const char16_t* methods[] = {u"GetDateSample",    u"GetTimeSample",    u"GetNumberSample",
                               u"SetTargetLocale",  u"GetShortDateList", u"GetLongDateList",
                               u"GetTimeStyleList", u"SetCalendar",      u"GetCalendarNames"};
  for (UINT i = 0; i < 9; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(interfaceInfo->GetFuncDesc(i, &func), S_OK);
    // Dispatch identifiers follow the declaration order from 1: GetNumberSample is at index 2 and
    // has identifier 3. Scripts may bind to these numbers, so a new method must not shift them.
    EXPECT_EQ(func->memid, static_cast<MEMBERID>(i + 1));
    // Slots follow the seven of IUnknown and IDispatch.
    EXPECT_EQ(func->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
    // Each method's help string names the method and every one of its parameters, which
    // carry none of their own.
    const std::u16string doc = Doc(interfaceInfo.get(), func->memid);
    // The text before the first parenthesis must be the name twice, as in
    // GetDateSample|GetDateSample, first from the name and then from the help string.
    EXPECT_EQ(doc.substr(0, doc.find(u'(')), std::u16string(methods[i]) + u"|" + methods[i]) << Utf8(doc);
    // Four places hold the method name and up to three parameters, which is what GetNumberSample
    // needs for two separators and the result.
    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(interfaceInfo->GetNames(func->memid, names, 4, &count), S_OK);
    // The first name is the method's own, hence one more than the number of parameters.
    EXPECT_EQ(count, static_cast<UINT>(func->cParams) + 1);
    // Starts at 1 to skip the method name. The caller owns the returned strings, so each parameter
    // name is freed here and the method name after the loop.
    for (UINT k = 1; k < count; ++k) {
      EXPECT_NE(doc.find(std::u16string(names[k])), doc.npos) << Utf8(names[k]) << " in " << Utf8(doc);
      SysFreeString(names[k]);
    }
    SysFreeString(names[0]);
    interfaceInfo->ReleaseFuncDesc(func);
  }

  Ptr<ITypeInfo> classInfo;
  ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_Substitution, classInfo.typed_out()), S_OK);
  EXPECT_EQ(Doc(classInfo.get(), MEMBERID_NIL), u"Substitution|Substitution Class");
  ASSERT_EQ(classInfo->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
  // With a single implemented interface, index 0 below has to be the default one.
  EXPECT_EQ(attr->cImplTypes, 1);
  classInfo->ReleaseTypeAttr(attr);
  INT flags = 0;
  ASSERT_EQ(classInfo->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE ref = 0;
  // The handle means something only to the type information that issued it, so classInfo also
  // resolves it to the interface description.
  ASSERT_EQ(classInfo->GetRefTypeOfImplType(0, &ref), S_OK);
  Ptr<ITypeInfo> defaultInfo;
  ASSERT_EQ(classInfo->GetRefTypeInfo(ref, defaultInfo.typed_out()), S_OK);
  ASSERT_EQ(defaultInfo->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_ISubstitution));
  defaultInfo->ReleaseTypeAttr(attr);
}

TEST(SubstitutionActivation, BothProgramIdentifiersNameTheClass) {
  // Uses the shared registry, not one of its own, so it relies on the class being registered
  // there. Both the versioned and the plain name must resolve and also create an object.
  for (const char16_t* progId : {u"Substitutions.ISubstitution", u"Substitutions.ISubstitution.1"}) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << Utf8(progId);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Substitution)) << Utf8(progId);
    EXPECT_TRUE(CreateByProgId(progId)) << Utf8(progId);
  }
}

}  // namespace
