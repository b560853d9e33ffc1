// The machine's store beside the user's: HKEY_CLASSES_ROOT shows both, each store has a key
// of its own, and a registration for the whole machine reaches the machine's file only.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RegistryTestSupport.h"

namespace {

// Gives the caller an open handle to close. The handle starts out null, so that SetString can stop
// when the creation failed.
HKEY CreateUnder(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}

// Creates the missing keys of the path, then writes a REG_SZ whose byte count includes the
// terminator: "m" is stored as (1 + 1) * 2 = 4 bytes. A null name means the key's default value.
// The ASSERT leaves only this helper, so the calling test goes on after a failure.
void SetString(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text) {
  HKEY key = CreateUnder(root, path);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A missing key and a missing value both read as nullopt, so a test that must tell them apart has
// to open the key itself.
std::optional<std::u16string> StringUnder(HKEY root, const std::u16string& path, const char16_t* name = nullptr) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  WCHAR buffer[256];
  DWORD size = sizeof buffer, type = 0;
  LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  // The size counts bytes and includes the terminator: a one-letter text gives 4, and 4 / 2 - 1
  // leaves one character. Below 2 the subtraction would wrap round to a huge length.
  if (status != ERROR_SUCCESS || size < 2) return std::nullopt;
  return std::u16string(buffer, size / 2 - 1);
}

// Names the direct children in the order the registry enumerates them, which the tests compare as
// it stands. An empty path lists the children of the root itself. A key that cannot be opened
// gives the same empty list as a key without children.
std::vector<std::u16string> Subkeys(HKEY root, const char16_t* path) {
  std::vector<std::u16string> names;
  HKEY key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  WCHAR name[300];
  for (DWORD i = 0;; ++i) {
    // In and out: the room in the buffer before the call, the length of the name after it. Set
    // anew in each round, since otherwise a short name would leave too little room for a longer
    // one after it.
    DWORD length = 300;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// Puts a machine store beside the user's store of the base fixture and holds a handle to the
// classes of each. Tests write to one store through its handle and look at the merged result
// through HKEY_CLASSES_ROOT.
class MachineRegistry : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    machine_ = dir_ + "/var/machine/registry";
    // Set before the first key is opened, so that these tests work on a file in their own
    // directory and not on the one the platform falls back to.
    setenv("PLATFORM_MACHINE_REGISTRY", machine_.c_str(), 1);
    // Both keys open although no store file has been written yet; later tests rely on the files
    // being absent until the first write. The differing case of the two paths is deliberate cover
    // for names that match without regard to case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, KEY_ALL_ACCESS, &machineKey_), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\classes", 0, KEY_ALL_ACCESS, &userKey_), ERROR_SUCCESS);
  }
  void TearDown() override {
    // The override outlasts a test that ends while it stands, as one does below and as a failed
    // ASSERT would cause. It is undone before the key it points to is closed.
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(machineKey_);
    RegCloseKey(userKey_);
    unsetenv("PLATFORM_MACHINE_REGISTRY");
    RegistryFixture::TearDown();
  }
  std::string machine_;
  HKEY machineKey_ = nullptr;
  HKEY userKey_ = nullptr;
};

TEST_F(MachineRegistry, ClassesRootShowsTheUsersStoreOverTheMachines) {
  SetString(machineKey_, u"CLSID\\{M}", nullptr, u"machine only");
  SetString(machineKey_, u"CLSID\\{Both}", nullptr, u"machine's");
  SetString(machineKey_, u"CLSID\\{Both}", u"MachineValue", u"m");
  SetString(userKey_, u"CLSID\\{Both}", nullptr, u"user's");
  SetString(userKey_, u"CLSID\\{U}", nullptr, u"user only");

  EXPECT_EQ(StringUnder(HKEY_CLASSES_ROOT, u"CLSID\\{M}"), u"machine only");
  EXPECT_EQ(StringUnder(HKEY_CLASSES_ROOT, u"clsid\\{u}"), u"user only");
  // A key both hold shows the user's values only, as a key of its own.
  EXPECT_EQ(StringUnder(HKEY_CLASSES_ROOT, u"CLSID\\{Both}"), u"user's");
  EXPECT_EQ(StringUnder(HKEY_CLASSES_ROOT, u"CLSID\\{Both}", u"MachineValue"), std::nullopt);
  // {Both} is listed once although each store has it, and the names of the two stores come in one
  // sorted sequence.
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, u"CLSID"), (std::vector<std::u16string>{u"{Both}", u"{M}", u"{U}"}));
  EXPECT_EQ(Subkeys(machineKey_, u"CLSID"), (std::vector<std::u16string>{u"{Both}", u"{M}"}));
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID"), (std::vector<std::u16string>{u"{Both}", u"{U}"}));
  HKEY key;
  // The answer is the same whether the parent exists in the stores, as CLSID does, or is missing
  // too, as Nothing is.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{None}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Nothing\\{None}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineRegistry, ChangesThroughClassesRootReachTheUsersStoreOnly) {
  SetString(machineKey_, u"Shared\\Machine", nullptr, u"kept");
  const std::string before = ReadFile(machine_);

  // A value set on a key the machine alone holds makes the key, with its case, in the user's.
  HKEY key;
  // Asked for in capitals, so that the spelling checked in the user's store below can only have
  // come from the machine's key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"SHARED\\MACHINE", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const char16_t text[] = u"user's";
  EXPECT_EQ(RegSetValueExW(key, u"Extra", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(StringUnder(userKey_, u"Shared\\Machine", u"Extra"), u"user's");
  // Exactly one key at the root: the write made the path down to Machine and nothing beside it.
  EXPECT_EQ(Subkeys(userKey_, u""), std::vector<std::u16string>{u"Shared"});
  EXPECT_EQ(Subkeys(userKey_, u"Shared"), std::vector<std::u16string>{u"Machine"});

  // Created below a key that only the machine holds: made in the user's store.
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Shared\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  // Opened where it is, without a copy.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // What only the machine holds is not the user's to delete.
  EXPECT_EQ(RegDeleteTreeW(key, u"Gone"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  SetString(machineKey_, u"MachineOnly\\Child", nullptr, u"m");
  // Taken after the last direct write to the machine's store, so the two refused deletions that
  // follow must leave the file byte for byte the same.
  const std::string withChild = ReadFile(machine_);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"MachineOnly"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"MachineOnly\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadFile(machine_), withChild);
  // Proves that the comparison can tell a difference: a direct write does change the file.
  EXPECT_NE(before, withChild);
  EXPECT_TRUE(KeyExists(u"Shared\\New"));
  // New is absent here, so the key created through the merged view went to the user's store alone.
  EXPECT_EQ(Subkeys(machineKey_, u"Shared"), std::vector<std::u16string>{u"Machine"});
}

TEST_F(MachineRegistry, OverriddenClassesRootWritesTheMachineStoreInATransaction) {
  SetString(userKey_, u"Prog.Id", nullptr, u"user's");
  // The user's file as it stands before the override; the whole registration that follows must not
  // touch it.
  const std::string user = ReadFile(path_);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, machineKey_), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"Prog.Id", nullptr, u"machine's"), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(machine_));  // not before the commit
  // Only the machine's store is seen while it stands in.
  EXPECT_EQ(ReadString(u"Prog.Id"), u"machine's");
  ASSERT_EQ(PlatformRegEndTransaction(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);

  EXPECT_EQ(ReadFile(path_), user);
  EXPECT_EQ(StringUnder(machineKey_, u"Prog.Id"), u"machine's");
  // With the override gone the merged view is back, and the user's value covers the machine's once
  // more.
  EXPECT_EQ(ReadString(u"Prog.Id"), u"user's");
  // HKEY_LOCAL_MACHINE cannot be redirected, even to a valid key, and a number that is no open
  // handle is refused as a target.
  EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machineKey_), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);

  // A transaction given up leaves the machine's file as it was.
  const std::string machine = ReadFile(machine_);
  // This override is left standing at the end of the test; TearDown removes it.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, machineKey_), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Prog.Id"), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegEndTransaction(FALSE), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(machine_), machine);
}

// Readers of the merged view take one store at a time, so they go on beside a transaction
// on the user's store and a writer of the machine's, and see every key at every moment.
TEST_F(MachineRegistry, MergedReadersRunBesideWritersOfBothStores) {
  SetString(machineKey_, u"Machine.Key", nullptr, u"m");
  SetString(userKey_, u"User.Key", nullptr, u"u");
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        // Both keys exist before the threads start and nobody deletes them, so a single failed
        // read means that a writer's work was visible half done. Misses are counted here and
        // judged once, after the threads have ended.
        if (ReadString(u"Machine.Key") != u"m" || ReadString(u"User.Key") != u"u") ++misses;
      }
    });
  }
  std::thread machineWriter([&] {
    for (int i = 0; i < 40; ++i) {
      // Forty rounds over 26 letters: round 26 comes back to Machine.NA and replaces its value "0"
      // with "6". So new keys and rewritten ones are both covered, and 26 keys remain.
      const std::u16string key = u"Machine.N" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      SetString(machineKey_, key.c_str(), u"n", std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(u"User.T" + std::u16string(1, static_cast<char16_t>(u'A' + i)), nullptr, u"t"),
              ERROR_SUCCESS);
    ASSERT_EQ(PlatformRegEndTransaction(TRUE), ERROR_SUCCESS);
  }
  // The readers are stopped only after both writers have finished, so they run beside every write.
  machineWriter.join();
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(Subkeys(machineKey_, u"").size(), 1u + 26u);
  EXPECT_EQ(Subkeys(userKey_, u"").size(), 1u + 20u);
  // The stores share no name here, so the merged count is the plain sum: two seeded keys, 26 from
  // the machine's writer and 20 from the transactions, 48 in all.
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, u"").size(), 2u + 26u + 20u);
}

TEST_F(MachineRegistry, MachineFilesAreReadableByEveryUserWhateverTheUmask) {
  // With this mask a plain creation would turn 0755 into 0700 and 0644 into 0600, so the expected
  // modes hold only if the store sets them itself. The mask belongs to the whole process and is
  // put back right after the write.
  const mode_t saved = umask(077);
  SetString(machineKey_, u"Any", nullptr, u"a");
  umask(saved);
  struct Expected {
    std::string path;
    mode_t mode;
  };
  const std::string folder = dir_ + "/var/machine";
  for (const Expected& e : {Expected{dir_ + "/var", 0755}, Expected{folder, 0755}, Expected{machine_, 0644},
                            Expected{machine_ + ".lock", 0644}}) {
    struct stat info;
    ASSERT_EQ(stat(e.path.c_str(), &info), 0) << e.path;
    // The mask drops the file type bits, which differ between folders and files.
    EXPECT_EQ(info.st_mode & 0777, e.mode) << e.path;
  }
}

TEST_F(MachineRegistry, OnlyTheClassesLeadOnFromTheUserAndMachineKeys) {
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Reading outside the classes finds nothing, while creating or deleting there is denied.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Environment", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Classes"), ERROR_ACCESS_DENIED);
  // Step by step: Software, then Classes, which is the store.
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, u""), std::vector<std::u16string>{u"Software"});
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(key, u""), std::vector<std::u16string>{u"Classes"});
  SetString(key, u"Classes\\Step", nullptr, u"s");
  // Four bytes are the letter and its terminator. Software only leads on to Classes and can hold
  // no value of its own.
  EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"v"), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(StringUnder(machineKey_, u"Step"), u"s");
  // Every write went through the machine's key, so the user's file was never made.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(MachineRegistry, DamagedMachineFileStopsOnlyWhatTheUsersStoreCannotAnswer) {
  SetString(userKey_, u"Mine", nullptr, u"mine");
  // Made by hand, since no write to the machine's store has created the folders yet.
  std::filesystem::create_directories(dir_ + "/var/machine");
  WriteFile(machine_, "not a registry\n");
  EXPECT_EQ(ReadString(u"Mine"), u"mine");
  HKEY key;
  // Mine was answered from the user's store without need of the damaged file. Other is not there,
  // so the machine's file has to be read, and its damage is reported instead of a missing key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Other", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
  // The failed read must not replace or repair the file.
  EXPECT_EQ(ReadFile(machine_), "not a registry\n");
}

TEST_F(MachineRegistry, NamesTheMachineFileUnderEachSetting) {
  char path[512];
  // The returned length leaves out the terminator, as the comparison with the exact path shows.
  DWORD length = PlatformMachineRegistryFile(path, sizeof path);
  EXPECT_EQ(std::string(path, length), machine_);
  unsetenv("PLATFORM_MACHINE_REGISTRY");
  length = PlatformMachineRegistryFile(path, sizeof path);
  EXPECT_EQ(std::string(path, length), "/var/lib/substitutions/registry");
  // Without a buffer the call still gives the length of the path, so a caller can ask for the size
  // first.
  EXPECT_EQ(PlatformMachineRegistryFile(nullptr, 0), length);
}

}  // namespace
