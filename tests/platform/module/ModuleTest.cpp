/*
 * Exercises the module loader with a test server library: reference counts, paths, entry points,
 * resources and the string table. The tests that load the server free what they took, because the
 * first one expects its own last FreeLibrary to unload it for real, and a reference left over
 * elsewhere in the process would keep it loaded. Refusals are checked first by the null, zero or
 * false result and then by GetLastError, read before another call can replace it.
 */
#include <unistd.h>

#include <vector>

#include "ComTestSupport.h"

namespace {

// Has to live in the program and not in the server, since the last event arrives while the
// server's own statics are being destroyed.
std::vector<std::string> g_events;
void Watch(const char* event) { g_events.push_back(event); }

std::string ReadBytes(const char* path) { return ReadFile(path); }

// The length comes from SizeofResource, so zero bytes inside the data are kept. A resource that
// does not load gives a marker text instead, which a failed comparison then prints.
std::string Bytes(HMODULE module, HRSRC resource) {
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return "<none>";
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
}

TEST(Module, LoadsOnceKnowsItsPathAndRunsItsEntryInOrder) {
  HMODULE module = LoadLibraryW(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  // A second load returns the same handle and adds a reference; the FreeLibrary below gives that
  // one back, and the module stays loaded for the rest of the test.
  EXPECT_EQ(LoadLibraryW(ServerPath().c_str()), module);
  EXPECT_TRUE(FreeLibrary(module));

  // The entry ran after the module's start-up objects, with the handle LoadLibraryW gives.
  EXPECT_STREQ(Export<const char* (*)()>(module, "TestServerLog")(), "statics built;attach after statics;");
  EXPECT_EQ(Export<HINSTANCE (*)()>(module, "TestServerInstance")(), module);

  WCHAR path[4096];
  DWORD length = GetModuleFileNameW(module, path, 4096);
  EXPECT_EQ(std::u16string(path, length), ServerPath());
  WCHAR small[5];
  // Five units hold four characters and the terminator. The result is the buffer size, not the
  // four characters copied, so truncation shows in the result as well as in the last error.
  EXPECT_EQ(GetModuleFileNameW(module, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), ServerPath().substr(0, 4));
  length = GetModuleFileNameW(nullptr, path, 4096);
  EXPECT_EQ(std::u16string(path, length), Wide(std::filesystem::canonical("/proc/self/exe").string()));

  // A relative path names the same module; the name it reports stays the full path.
  std::filesystem::path before = std::filesystem::current_path();
  // "./" is resolved against the current directory, so the program moves next to the server for
  // this one load and moves back before anything is checked.
  std::filesystem::current_path(std::filesystem::path(TEST_SERVER).parent_path());
  HMODULE again = LoadLibraryW((u"./" + ServerName()).c_str());
  std::filesystem::current_path(before);
  EXPECT_EQ(again, module);
  EXPECT_TRUE(FreeLibrary(again));

  EXPECT_EQ(GetModuleHandleW(ServerName().c_str()), module);
  EXPECT_EQ(GetModuleHandleW(ServerPath().c_str()), module);
  FARPROC entry = GetProcAddress(module, "DllGetClassObject");
  ASSERT_NE(entry, nullptr);
  HMODULE owner = nullptr;
  // With the refcount flag the lookup takes no reference, so nothing is freed for it; an extra
  // reference here would keep the final FreeLibrary from unloading the module.
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(entry), &owner));
  EXPECT_EQ(owner, module);
  // Only the module's own entry points: not those of the libraries it uses.
  EXPECT_EQ(GetProcAddress(module, "CoCreateInstance"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  EXPECT_TRUE(DisableThreadLibraryCalls(module));
  // The address of a live object of the program is readable memory but no module handle.
  EXPECT_FALSE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(&g_events)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Unloading runs the entry's detach while the start-up objects still live.
  Export<void (*)(void (*)(const char*))>(module, "TestServerWatch")(&Watch);
  // Drops the last reference: the second load and the relative one were each freed above.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(g_events, (std::vector<std::string>{"detach before statics go", "statics destroyed"}));
  EXPECT_EQ(GetModuleHandleW(ServerName().c_str()), nullptr);
}

TEST(Module, RefusesWhatCannotBeLoaded) {
  EXPECT_EQ(LoadLibraryW(u"/no/such/dir/libmissing.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The payload exists but is no library, so the error differs from that of a missing path.
  EXPECT_EQ(LoadLibraryW(Wide(PAYLOAD_FILE).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  // The path is a good one here, so the refusal comes from the flag value.
  EXPECT_EQ(LoadLibraryExW(ServerPath().c_str(), nullptr, 0x1000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // An entry that refuses on attach fails the load, and the module does not stay.
  std::u16string refusing = Wide(std::filesystem::absolute(REFUSING_MODULE).string());
  EXPECT_EQ(LoadLibraryW(refusing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(GetModuleHandleW(Wide(std::filesystem::path(REFUSING_MODULE).filename().string()).c_str()), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Module, FindsResourcesByTypeAndName) {
  HMODULE module = LoadLibraryW(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  const std::string script = ReadBytes(SCRIPT_FILE), payload = ReadBytes(PAYLOAD_FILE);
  // A payload of known size keeps the comparisons below from passing on two empty strings.
  ASSERT_EQ(payload.size(), 14u);

  HRSRC registry = FindResourceW(module, MAKEINTRESOURCEW(101), u"REGISTRY");
  EXPECT_EQ(Bytes(module, registry), script);
  // "#101" is the number 101 written as text, and type names compare without regard to case, so
  // this has to reach the same entry.
  EXPECT_EQ(FindResourceW(module, u"#101", u"registry"), registry);
  // The Ex form takes the type before the name, the reverse of FindResourceW.
  EXPECT_EQ(FindResourceExW(module, u"REGISTRY", MAKEINTRESOURCEW(101), 0x0409), registry);
  EXPECT_EQ(Bytes(module, FindResourceW(module, MAKEINTRESOURCEW(7), RT_RCDATA)), payload);
  EXPECT_EQ(Bytes(module, FindResourceW(module, u"named", u"Payload")), payload);
  HRSRC typelib = FindResourceW(module, MAKEINTRESOURCEW(1), u"TYPELIB");
  ASSERT_NE(typelib, nullptr);
  EXPECT_GT(SizeofResource(module, typelib), 0u);

  struct Missing {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // The error tells which part of the lookup failed: 102 under a type that exists is a missing
  // name, while 101, which exists under REGISTRY, is a missing type under the others. "#0101x"
  // must not be read as 101 with its tail ignored.
  const Missing missing[] = {
      {MAKEINTRESOURCEW(102), u"REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"#0101x", u"REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(101), u"NOTATYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(101), RT_HTML, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Missing& m : missing) {
    EXPECT_EQ(FindResourceW(module, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // The program carries no table, and a resource belongs to its own module only.
  HMODULE program = GetModuleHandleW(nullptr);
  EXPECT_EQ(FindResourceW(program, MAKEINTRESOURCEW(101), u"REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_EQ(LoadResource(program, registry), nullptr);
  EXPECT_EQ(SizeofResource(module, nullptr), 0u);
  FreeLibrary(module);
}

TEST(Module, LoadsStringsFromTheStringTable) {
  HMODULE module = LoadLibraryW(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  struct Case {
    UINT id;
    std::u16string text;
  };
  // String resources are stored in blocks of sixteen ids. 17 and 100 show that the blocks 16-31
  // and 96-111 exist, so 16 and 102 are empty places inside a block.
  const Case cases[] = {
      {100, u"Test Server"},
      {101, u"Greeter Class"},
      {17, u"Seventeen"},
      {115, u"\u00dcn\u00efc\u00f6d\u00e9 \"quoted\"\ttab"},
      {16, u""},
      {102, u""},
      {4000, u""},
  };
  for (const Case& c : cases) {
    // The preset x makes a call that leaves the buffer alone fail: an absent string must still
    // write a terminator.
    WCHAR buffer[64] = {u'x'};
    INT length = LoadStringW(module, c.id, buffer, 64);
    EXPECT_EQ(length, static_cast<INT>(c.text.size())) << c.id;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
  }
  WCHAR small[5];
  // Here truncation returns the 4 characters copied, unlike GetModuleFileNameW above.
  EXPECT_EQ(LoadStringW(module, 100, small, 5), 4);
  EXPECT_EQ(std::u16string(small), u"Test");
  const WCHAR* direct = nullptr;
  // With size 0 the buffer argument receives a pointer to the text inside the module. The text is
  // read by its returned length, 13, and before FreeLibrary, as the pointer is good only while the
  // module is loaded.
  EXPECT_EQ(LoadStringW(module, 101, reinterpret_cast<LPWSTR>(&direct), 0), 13);
  EXPECT_EQ(std::u16string(direct, 13), u"Greeter Class");
  FreeLibrary(module);
}

}  // namespace
