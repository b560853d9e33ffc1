/*
 * Runs registration scripts against the registry and reads back what they leave behind, both when
 * registering and when unregistering. RunScript supplies the one replacement, MODULE, and hands
 * the text to the platform; the fixture's helpers seed keys beforehand and read the results
 * afterwards. Where a run must fail, the bytes of the store's file are compared before and after,
 * so a partly applied script shows even if no key is looked up. Unregistering uses the same script
 * as registering and therefore expects the state that the earlier run left.
 */
#include <vector>

#include "RegistryTestSupport.h"

namespace {

// The same identifier is written out in the script below and in the first test; all of them must
// change together.
const char16_t kClassKey[] = u"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}";

// An assignment after a key's name sets its default value, while val sets a named one. NoRemove
// keeps CLSID on unregistering, because other servers have their keys below it. ForceRemove
// empties this server's own key before writing it, so nothing of an earlier registration survives.
const char16_t kServerScript[] =
    u"HKCR\r\n"
    u"{\r\n"
    u"\tSubstitutions.ISubstitution.1 = s 'Substitution Class'\r\n"
    u"\t{\r\n"
    u"\t\tCLSID = s '{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}'\r\n"
    u"\t}\r\n"
    u"\tSubstitutions.ISubstitution = s 'Substitution Class'\r\n"
    u"\t{\r\n"
    u"\t\tCLSID = s '{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}'\r\n"
    u"\t}\r\n"
    u"\tNoRemove CLSID\r\n"
    u"\t{\r\n"
    u"\t\tForceRemove {FFA23B4C-21D1-4F2E-8626-1846CD33F1AA} = s 'Substitution Class'\r\n"
    u"\t\t{\r\n"
    u"\t\t\tProgID = s 'Substitutions.ISubstitution.1'\r\n"
    u"\t\t\tVersionIndependentProgID = s 'Substitutions.ISubstitution'\r\n"
    u"\t\t\tInprocServer32 = s '%MODULE%'\r\n"
    u"\t\t\t{\r\n"
    u"\t\t\t\tval ThreadingModel = s 'both'\r\n"
    u"\t\t\t}\r\n"
    u"\t\t}\r\n"
    u"\t}\r\n"
    u"}\r\n";

// The module path is a parameter so that tests can pass awkward ones; a caller that passes line
// gets the script line of an error.
HRESULT RunScript(const char16_t* script, BOOL doRegister, const char16_t* module = u"/opt/lib/libServer.so",
                  UINT* line = nullptr) {
  // The pair of nulls ends the map. Any replacement other than MODULE is therefore unknown, which
  // one of the malformed scripts relies on.
  const _ATL_REGMAP_ENTRY map[] = {{u"MODULE", module}, {nullptr, nullptr}};
  // A length of -1 stands for text that runs up to its terminator.
  return PlatformRunRegistryScript(script, static_cast<SIZE_T>(-1), doRegister, map, line);
}

using Registrar = RegistryFixture;

TEST_F(Registrar, RegistersTheServerAndUnregistersAllButTheSharedKey) {
  // Another server's key beside this one: it must outlast both registering and unregistering. The
  // Stale key on the next line lies inside the key marked ForceRemove and must go.
  ASSERT_EQ(WriteString(u"CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"someone else"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(std::u16string(kClassKey) + u"\\Stale", nullptr, u"old"), ERROR_SUCCESS);
  ASSERT_EQ(RunScript(kServerScript, TRUE), S_OK);

  const std::u16string clsid = u"{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}";
  EXPECT_EQ(ReadString(u"Substitutions.ISubstitution.1"), u"Substitution Class");
  EXPECT_EQ(ReadString(u"Substitutions.ISubstitution.1\\CLSID"), clsid);
  EXPECT_EQ(ReadString(u"Substitutions.ISubstitution"), u"Substitution Class");
  EXPECT_EQ(ReadString(u"Substitutions.ISubstitution\\CLSID"), clsid);
  EXPECT_EQ(ReadString(kClassKey), u"Substitution Class");
  EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\ProgID"), u"Substitutions.ISubstitution.1");
  EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\VersionIndependentProgID"), u"Substitutions.ISubstitution");
  EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\InprocServer32"), u"/opt/lib/libServer.so");
  EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\InprocServer32", u"ThreadingModel"), u"both");
  EXPECT_FALSE(KeyExists(std::u16string(kClassKey) + u"\\Stale"));  // ForceRemove cleared the old key

  ASSERT_EQ(RunScript(kServerScript, TRUE), S_OK);  // registering twice is harmless
  ASSERT_EQ(RunScript(kServerScript, FALSE), S_OK);
  EXPECT_FALSE(KeyExists(u"Substitutions.ISubstitution.1"));
  EXPECT_FALSE(KeyExists(u"Substitutions.ISubstitution"));
  EXPECT_FALSE(KeyExists(kClassKey));
  // CLSID stays through its marker, and the neighbour's key below it with its value.
  EXPECT_TRUE(KeyExists(u"CLSID"));
  EXPECT_EQ(ReadString(u"CLSID\\{00000000-1111-2222-3333-444444444444}"), u"someone else");
  EXPECT_EQ(RunScript(kServerScript, FALSE), S_OK);  // nothing left to remove is no error
}

TEST_F(Registrar, HonoursMarkersValueTypesAndQuoting) {
  ASSERT_EQ(WriteString(u"Doomed\\Child", nullptr, u"x"), ERROR_SUCCESS);
  // Foreign is not named by the script, so it tells whether unregistering Plain also takes what
  // others put there.
  ASSERT_EQ(WriteString(u"Plain\\Foreign", nullptr, u"keep me"), ERROR_SUCCESS);
  // Inside quotes, two quote marks stand for one and two percent signs for one, so 'it''s %% done'
  // is stored as it's % done. Quoting also takes away a marker's meaning, which makes 'NoRemove'
  // an ordinary key. The second block shows that one script may hold several roots, under the
  // short or the long name.
  const char16_t script[] =
      u"HKCR {\n"
      u"  Delete Doomed\n"
      u"  Plain { Mine = s 'm' }\n"
      u"  'With Space' = s 'it''s %% done' {\n"
      u"    val Number = d 42\n"
      u"    val Hex = d 0xFFFFFFFF\n"
      u"    val Bytes = b 00A1ff\n"
      u"    'NoRemove' = s 'a key, not a marker'\n"
      u"  }\n"
      u"}\n"
      u"HKEY_CLASSES_ROOT { Second = s 'block' }\n";
  ASSERT_EQ(RunScript(script, TRUE), S_OK);
  EXPECT_FALSE(KeyExists(u"Doomed"));
  EXPECT_EQ(ReadString(u"With Space"), u"it's % done");
  EXPECT_EQ(ReadString(u"With Space\\NoRemove"), u"a key, not a marker");
  EXPECT_EQ(ReadString(u"Second"), u"block");

  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"With Space", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD number = 0, type = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 42u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The query has overwritten the size with the length it found, so the room is stated again
  // before the next one.
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Hex", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  // More room than the three expected bytes, so that surplus data would show in the comparison
  // instead of failing for lack of space.
  BYTE bytes[8];
  size = sizeof bytes;
  EXPECT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), (std::vector<BYTE>{0x00, 0xA1, 0xFF}));
  RegCloseKey(key);

  // Registering has removed the key, so it is made again to see whether unregistering leaves it
  // alone.
  ASSERT_EQ(WriteString(u"Doomed", nullptr, u"back"), ERROR_SUCCESS);
  ASSERT_EQ(RunScript(script, FALSE), S_OK);
  EXPECT_TRUE(KeyExists(u"Doomed"));  // Delete acts only when registering
  EXPECT_FALSE(KeyExists(u"With Space"));
  EXPECT_FALSE(KeyExists(u"Plain\\Mine"));
  // A key that still holds another's subkey stays.
  EXPECT_EQ(ReadString(u"Plain\\Foreign"), u"keep me");
}

TEST_F(Registrar, MalformedScriptFailsAndChangesNothing) {
  ASSERT_EQ(WriteString(u"Existing", nullptr, u"e"), ERROR_SUCCESS);
  // The seeded key makes sure there is a file with content, against which each failed run can be
  // compared.
  const std::string before = ReadFile(path_);
  struct Case {
    const char* what;
    const char16_t* script;
    // Counted from 1: the line on which the parser gives up, which need not be the line of the
    // mistake.
    UINT line;
  };
  const Case cases[] = {
      {"unclosed block", u"HKCR {\n Good = s 'g'\n Open {\n", 3},
      {"extra brace", u"HKCR {\n Good = s 'g'\n}\n}\n", 4},
      {"open quote", u"HKCR {\n Good = s 'g\n}\n", 2},
      {"unknown type", u"HKCR {\n Good = s 'g'\n Bad = x 'y'\n}\n", 3},
      {"value missing", u"HKCR {\n Bad =\n}\n", 3},
      {"number too large", u"HKCR {\n Good {\n val N = d 4294967296\n }\n}\n", 3},
      {"not a number", u"HKCR {\n val N = d 12z\n}\n", 2},
      {"odd hex digits", u"HKCR {\n val B = b ABC\n}\n", 2},
      {"unknown replacement", u"HKCR {\n Good = s '%OTHER%'\n}\n", 2},
      {"open replacement", u"HKCR {\n Good = s '50% off'\n}\n", 2},
      {"other root", u"HKLM {\n Software\n}\n", 1},
      {"no root", u"{ Good }\n", 1},
      {"value with subkeys", u"HKCR {\n val V = s 'v' { Sub }\n}\n", 2},
      {"backslash in key", u"HKCR {\n 'A\\B' = s 'x'\n}\n", 2},
      {"two markers", u"HKCR {\n ForceRemove NoRemove Key\n}\n", 2},
      {"quote in bare word", u"HKCR {\n Go'od\n}\n", 2},
      {"error after good lines", u"HKCR {\n Good = s 'g'\n NoRemove CLSID { Fine }\n Delete\n}\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so that a line number left from the case before cannot pass for this
    // one's.
    UINT line = 0;
    EXPECT_EQ(RunScript(c.script, TRUE, u"/m.so", &line), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The script is checked in full for unregistering too, so a malformed one removes nothing.
    EXPECT_EQ(RunScript(c.script, FALSE, u"/m.so"), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(ReadFile(path_), before);
  }
  EXPECT_FALSE(KeyExists(u"Good"));
  EXPECT_EQ(PlatformRunRegistryScript(nullptr, 0, TRUE, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Registrar, FailureWhileApplyingUndoesWhatWentBefore) {
  ASSERT_EQ(WriteString(u"Existing", nullptr, u"e"), ERROR_SUCCESS);
  const std::string before = ReadFile(path_);
  // Well formed, but the registry refuses the last value's name as too long.
  std::u16string script = u"HKCR {\n ForceRemove Existing = s 'new'\n First = s 'f'\n Second { val '" +
                          std::u16string(16384, u'v') + u"' = s 'x' }\n}\n";
  // Malformed scripts give ERROR_INVALID_DATA. The different code shows that this one was parsed
  // and failed only while its values were being written.
  EXPECT_EQ(RunScript(script.c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ReadFile(path_), before);
  // ForceRemove had already cleared this key and given it a new value when the later step failed,
  // so the old value proves that deletions are undone as well as additions.
  EXPECT_EQ(ReadString(u"Existing"), u"e");
  EXPECT_FALSE(KeyExists(u"First"));
  EXPECT_FALSE(KeyExists(u"Second"));
}

TEST_F(Registrar, HostileModulePathIsRegisteredVerbatim) {
  // Each path carries characters that mean something in a script: quotes, braces, a replacement or
  // line breaks. The replacement has to go in after the script is split into words, so that none
  // of them is read as syntax. The text %MODULE% inside a path must not be replaced a second time.
  const char16_t* paths[] = {
      u"/tmp/it's here/lib.so", u"/tmp/x' } HKCR { Evil = s 'owned",       u"/tmp/{ }/lib.so",
      u"/tmp/%MODULE%/lib.so",  u"/tmp/back\\slash\r\n\tval Evil = s 'x'",
  };
  for (const char16_t* path : paths) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(path).size()));
    ASSERT_EQ(RunScript(kServerScript, TRUE, path), S_OK);
    EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\InprocServer32"), path);
    EXPECT_FALSE(KeyExists(u"Evil"));
    HKEY key;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::u16string(kClassKey) + u"\\InprocServer32").c_str(), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    WCHAR name[64];
    DWORD length = 64;
    // The key holds two values, its default and ThreadingModel, at indexes 0 and 1. A third one at
    // index 2 would mean that part of the path had been taken for script.
    EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
    // Removes the key again, so that the next path starts without the values of this one.
    ASSERT_EQ(RunScript(kServerScript, FALSE, path), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
  }

  // A replacement standing as a bare word is one name, never a brace or a marker.
  const char16_t bare[] = u"HKCR { %MODULE% = s 'named' }";
  // A brace written in the script itself would open a block here; coming from the replacement, it
  // is just a key's name.
  ASSERT_EQ(RunScript(bare, TRUE, u"{"), S_OK);
  EXPECT_EQ(ReadString(u"{"), u"named");
  ASSERT_EQ(RunScript(bare, TRUE, u"NoRemove"), S_OK);
  EXPECT_EQ(ReadString(u"NoRemove"), u"named");
  // ...and it cannot reach a key further down.
  EXPECT_EQ(RunScript(bare, TRUE, u"CLSID\\Evil"), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  EXPECT_FALSE(KeyExists(u"CLSID\\Evil"));
}

}  // namespace
