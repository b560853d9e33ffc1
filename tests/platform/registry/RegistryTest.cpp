/*
 * Drives the registry calls against a real file on disk and checks their results from three sides:
 * through the same calls, through the file's raw bytes, and through the exit status of a separate
 * tool process. Each test gets its own folder and file from the fixture, which names the file in
 * PLATFORM_REGISTRY; children inherit that variable and so work on the same file. The helpers here
 * start and reap children, list keys and inspect or forge the file's text. Later tests kill
 * writers, damage the file, nest transactions and change the settings that decide where the file
 * lies.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "RegistryTestSupport.h"

// Handed to children on each spawn, so they see the PLATFORM_REGISTRY value in force at that
// moment.
extern char** environ;

namespace {

// Starts a program with the test's environment; -1 when it cannot.
pid_t Spawn(const char* program, std::vector<std::string> args) {
  // The program is argv[0]. It goes in before the pointers below are taken, because inserting
  // later could move the strings they point into.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The program is not searched for in PATH, so callers pass a full path. Failure comes back as
  // the return value, not through errno.
  if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The caller owns the child and has to wait for it; RunTool does so itself.
pid_t StartTool(std::vector<std::string> args) { return Spawn(REGISTRY_TOOL, std::move(args)); }

// Runs the registry tool; answers its exit status.
int RunTool(std::vector<std::string> args) {
  pid_t pid = StartTool(std::move(args));
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal gives -1, which no exit status can equal, so a crash is not mistaken
  // for a result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name is empty on failure, so callers tell the end of the list by the status. On input the
// length is the buffer's room, on success the units written without the terminator; 300 leaves
// room for the longest key name of 255.
std::u16string EnumKey(HKEY key, DWORD index, LONG* status) {
  WCHAR name[300];
  DWORD length = 300;
  *status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
  return *status == ERROR_SUCCESS ? std::u16string(name, length) : std::u16string();
}

// Opens the key if it exists already. The caller closes the handle; on failure the test is marked
// failed but goes on.
HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}

using Registry = RegistryFixture;

TEST_F(Registry, CreatesNestedKeysAndAnswersValuesAsWindowsDoes) {
  HKEY key;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Alpha\\Beta\\Gamma", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char16_t text[] = u"Hello";
  // A null name means the key's default value. The size is in bytes and counts the terminator:
  // "Hello" is 6 units, so 12 bytes.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  RegCloseKey(key);

  // Names compare without regard to case; the key keeps the case it was made with.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"ALPHA\\beta\\gamma\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  // The path differs in case and ends in a backslash, yet must lead to the key made above and not
  // to a second one.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  DWORD type = 0, size = 0;
  // An empty name reaches the value set with a null one. Without a data buffer the call only
  // answers type and size.
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, sizeof text);
  // Four bytes cannot hold the 12 stored, so the call must fail and still answer the size needed.
  BYTE small[4];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  DWORD read = 0;
  size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, u"COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, number);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size is refused, since the call could not know how much fits.
  EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Alpha", 0, KEY_READ, &key), ERROR_SUCCESS);
  LONG status;
  EXPECT_EQ(EnumKey(key, 0, &status), u"Beta");
  HKEY missing;
  EXPECT_EQ(RegOpenKeyExW(key, u"Beta\\Missing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  // The variable was never initialised, so null here shows that a failed open writes its output.
  EXPECT_EQ(missing, nullptr);
  RegCloseKey(key);
}

TEST_F(Registry, EnumeratesKeysByNameAndValuesInOrderSet) {
  HKEY root = Create(u"List");
  // Made in neither sorted nor reverse order. Ordering by plain code units would put "Bravo" and
  // "Charlie" before "alpha"; the expected list ignores case.
  for (const char16_t* name : {u"delta", u"Bravo", u"alpha", u"Charlie"})
    RegCloseKey(Create((std::u16string(u"List\\") + name).c_str()));
  LONG status;
  std::vector<std::u16string> names;
  // The index runs until the call reports an error; the check after the loop makes sure that error
  // is the normal end of the list.
  for (DWORD i = 0;; ++i) {
    std::u16string name = EnumKey(root, i, &status);
    if (status != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Bravo", u"Charlie", u"delta"}));

  WCHAR tiny[5];
  DWORD length = 5;  // "Bravo" needs six with its terminator
  EXPECT_EQ(RegEnumKeyExW(root, 1, tiny, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Values, unlike subkeys, keep the order in which they were set, so these names are deliberately
  // unsorted.
  for (const char16_t* name : {u"z", u"a", u"m"}) {
    ASSERT_EQ(RegSetValueExW(root, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>("xy"), 2), ERROR_SUCCESS);
  }
  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    // Both lengths are overwritten by the call with what it returned, so they are set to the full
    // room again in each round.
    WCHAR name[16];
    DWORD nameLength = 16, type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    status = RegEnumValueW(root, i, name, &nameLength, nullptr, &type, data, &size);
    if (status != ERROR_SUCCESS) break;
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 2u);
    values.emplace_back(name, nameLength);
  }
  EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"m"}));
  RegCloseKey(root);
}

TEST_F(Registry, DeletesKeysValuesAndTreesAndReportsStaleHandles) {
  RegCloseKey(Create(u"Tree\\Leaf\\Deep"));
  // This handle stays open while its key is deleted below, to see what a stale handle answers.
  HKEY leaf = Create(u"Tree\\Leaf");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Leaf"), ERROR_ACCESS_DENIED);  // still has a subkey
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Leaf\\Deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Leaf\\Deep"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(WriteString(u"Tree\\Leaf", u"v", u"x"), ERROR_SUCCESS);
  // The value was written as "v": deleting "V" removes it, so the next call finds nothing.
  EXPECT_EQ(RegDeleteValueW(leaf, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(leaf, u"v"), ERROR_FILE_NOT_FOUND);

  RegCloseKey(Create(u"Tree\\Leaf\\Again\\More"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(u"Tree"));
  // The handle outlives its key.
  EXPECT_EQ(RegSetValueExW(leaf, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2), ERROR_KEY_DELETED);
  // A handle whose key is gone must still be closed once; only the second close is an error.
  EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_FILE_NOT_FOUND);
}

// No subkey, or an empty one: the key's own subkeys and values go and the key stays, open
// and usable; the handle must allow it.
TEST_F(Registry, DeletingTheTreeOfAnEmptySubkeyEmptiesTheKeyItself) {
  struct Case {
    const char16_t* subKey;
    REGSAM access;
    // Whether the key gets values of its own before the call; without them KEY_SET_VALUE is not
    // needed.
    bool values;
    LONG expected;
  };
  // The least rights that empty a key holding only subkeys.
  constexpr REGSAM kEmptying = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  // The last two rows lack DELETE, which neither KEY_READ nor KEY_WRITE contains, so they are
  // refused even without values.
  const Case cases[] = {
      {nullptr, KEY_ALL_ACCESS, true, ERROR_SUCCESS},
      {u"", KEY_ALL_ACCESS, true, ERROR_SUCCESS},
      {u"", kEmptying, false, ERROR_SUCCESS},
      {u"", kEmptying, true, ERROR_ACCESS_DENIED},  // values need KEY_SET_VALUE
      {nullptr, KEY_READ, false, ERROR_ACCESS_DENIED},
      {u"", KEY_READ | KEY_WRITE, false, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.subKey ? "empty" : "null") << " subkey, access " << std::hex << c.access);
    // Two levels below the key, so that emptying it has to go deeper than its direct subkeys.
    ASSERT_EQ(WriteString(u"Emptied\\Doomed\\Deeper", u"leaf", u"x"), ERROR_SUCCESS);
    if (c.values) {
      ASSERT_EQ(WriteString(u"Emptied", nullptr, u"default"), ERROR_SUCCESS);
      ASSERT_EQ(WriteString(u"Emptied", u"named", u"value"), ERROR_SUCCESS);
    }
    // A subkey of the same name under another key shows that the deletion does not reach outside
    // the opened key.
    ASSERT_EQ(WriteString(u"Neighbour\\Doomed", nullptr, u"kept"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Emptied", 0, c.access, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(key, c.subKey), c.expected);
    EXPECT_TRUE(KeyExists(u"Emptied"));
    EXPECT_EQ(ReadString(u"Neighbour\\Doomed"), u"kept");
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_FALSE(KeyExists(u"Emptied\\Doomed"));
      // The key itself remains, so nullopt here means its default value is gone.
      EXPECT_EQ(ReadString(u"Emptied"), std::nullopt);
      EXPECT_EQ(ReadString(u"Emptied", u"named"), std::nullopt);
      // The row with kEmptying cannot write through its handle, so the write is tried only where
      // the rights allow it.
      if (c.access & KEY_SET_VALUE) {
        EXPECT_EQ(RegSetValueExW(key, u"after", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"a"), 4), ERROR_SUCCESS);
        EXPECT_EQ(ReadString(u"Emptied", u"after"), u"a");
      }
    } else {
      // A refusal is all or nothing: with values present and no right to remove them, the subkeys
      // must not have gone either.
      EXPECT_EQ(ReadString(u"Emptied\\Doomed\\Deeper", u"leaf"), u"x");
      if (c.values) {
        EXPECT_EQ(ReadString(u"Emptied", u"named"), u"value");
      }
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Each row starts from nothing. Values left from an earlier row would turn the expected
    // success of the kEmptying row without values into a refusal.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Emptied"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Neighbour"), ERROR_SUCCESS);
  }
}

TEST_F(Registry, RefusesBadPathsHandlesAndAccess) {
  HKEY key = nullptr;
  struct Case {
    const char16_t* path;
    LONG expected;
  };
  // One unit above the longest key name of 255. It has to outlive the table, which holds only a
  // pointer into it.
  std::u16string longName(256, u'n');
  const Case cases[] = {
      {u"\\Leading", ERROR_BAD_PATHNAME},
      {u"Double\\\\Slash", ERROR_BAD_PATHNAME},
      {longName.c_str(), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              c.expected);
    EXPECT_EQ(key, nullptr);
  }
  // A bad path is refused as a whole: the good part before the double backslash must not have been
  // created.
  EXPECT_FALSE(KeyExists(u"Double"));
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, u"V", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_NOT_SUPPORTED);
  // The address of a local variable is not a handle the registry gave out.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(&key), u"X", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

  RegCloseKey(Create(u"ReadOnly"));
  HKEY readOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"ReadOnly", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  // Two bytes are just the terminator, so the data is valid and only the missing right can cause
  // the refusal.
  EXPECT_EQ(RegSetValueExW(readOnly, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(readOnly, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);
}

TEST_F(Registry, KeepsUnusualNamesAndDataThroughTheFile) {
  // Mixes a space, a percent sign, a letter beyond ASCII, a character that takes two UTF-16 units
  // and a control character. It serves as both key name and value name, so both have to survive
  // being written as text.
  const std::u16string name = u"sp ace%pct\u00e9\U0001F600\x7f";
  HKEY key = Create((u"Odd\\" + name).c_str());
  // A zero, a newline and a space would break data stored as plain text.
  const BYTE binary[] = {0, 1, 0xFF, '\n', ' '};
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"empty", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
  RegCloseKey(key);

  // Replacing the file with a copy of itself makes this process read it again.
  std::string copy = path_ + ".copy";
  WriteFile(copy, ReadFile(path_));
  // The rename swaps the whole file in one step, so no reader can meet a half-written copy.
  ASSERT_EQ(rename(copy.c_str(), path_.c_str()), 0);

  // Opened as "odd" though made as "Odd": names read from the file must still compare without
  // case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"odd\\" + name).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  BYTE data[16];
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS);
  // Built with an explicit length, because the first byte is zero and would otherwise end the
  // string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string(reinterpret_cast<const char*>(binary), 5));
  size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key, u"empty", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
  RegCloseKey(key);
}

TEST_F(Registry, ChangesReachOtherProcessesBothWays) {
  ASSERT_EQ(WriteString(u"Shared", u"from", u"parent"), ERROR_SUCCESS);
  EXPECT_EQ(RunTool({"expect", "Shared", "from", "parent"}), 0);
  // The mismatch proves that the tool really compares, so the 0 above means something.
  EXPECT_EQ(RunTool({"expect", "Shared", "from", "someone"}), 1);

  // The handle must not hold on to the old value: the query below has to answer what the child
  // wrote.
  HKEY open = Create(u"Shared");  // a handle opened before the other process writes
  ASSERT_EQ(RunTool({"set", "Shared", "from", "child"}), 0);
  WCHAR buffer[16];
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExW(open, u"from", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  // Reads up to the terminator, which the child must have stored with the text.
  EXPECT_EQ(std::u16string(buffer), u"child");
  RegCloseKey(open);
}

TEST_F(Registry, ConcurrentWritersInSeveralProcessesLoseNothing) {
  // Twelve children and two threads each write 40 entries, so 14 writers make 560 entries in one
  // file. An update based on an outdated copy would lose some of them.
  constexpr int kProcesses = 6, kThreads = 2, kKeys = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(StartTool({"write", "P" + std::to_string(p), std::to_string(kKeys)}));
    children.push_back(StartTool({"register", "C" + std::to_string(p) + "_", std::to_string(kKeys)}));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Only t is copied in; the loop variable changes while the threads run.
    threads.emplace_back([t] {
      for (int n = 0; n < kKeys; ++n) {
        std::string key = "T" + std::to_string(t) + "\\K" + std::to_string(n);
        EXPECT_EQ(WriteString(std::u16string(key.begin(), key.end()), nullptr, u"t"), ERROR_SUCCESS);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (pid_t child : children) {
    // If waitpid fails, this start value remains and does not count as a normal exit.
    int status = -1;
    ASSERT_GT(child, 0);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int n = 0; n < kKeys; ++n) {
      // For example, P0\K7 must hold "v7".
      std::string key = "P" + std::to_string(p) + "\\K" + std::to_string(n), value = "v" + std::to_string(n);
      EXPECT_EQ(ReadString(std::u16string(key.begin(), key.end())), std::u16string(value.begin(), value.end())) << key;
    }
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int n = 0; n < kKeys; ++n) {
      // For example, the entry C0_7 must name the module /lib/C0_7.so.
      std::string name = "C" + std::to_string(p) + "_" + std::to_string(n);
      std::string key = "CLSID\\" + name + "\\InprocServer32", module = "/lib/" + name + ".so";
      EXPECT_EQ(ReadString(std::u16string(key.begin(), key.end())), std::u16string(module.begin(), module.end()))
          << key;
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kKeys; ++n) {
      std::string key = "T" + std::to_string(t) + "\\K" + std::to_string(n);
      EXPECT_TRUE(KeyExists(std::u16string(key.begin(), key.end()))) << key;
    }
  }
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

// The temporary files in the registry's folder.
std::vector<std::string> TempFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Matches names anywhere containing the mark, whichever process made them, and leaves out the
    // registry and its lock file.
    if (name.find(".tmp.") != std::string::npos) names.push_back(name);
  }
  return names;
}

// When a process started, in clock ticks since boot, as /proc tells it.
std::string StartTime(pid_t pid) {
  std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // counting starts after the last one. Skipping that and the space lands on field 3.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // Reads fields 3 to 22, twenty in all; the last one read, field 22, is the start time.
  for (int n = 3; n <= 22 && fields >> field; ++n) {
  }
  return field;
}

TEST_F(Registry, WritersKilledBeforeTheRenameLeaveNothingBehind) {
  // Writers killed at random moments; some die between writing their file and renaming it.
  std::mt19937 random(20261224);
  // A write that finished before them must survive them. Made by a writer of its own: a
  // killed writer may not have come as far as its first write on a busy machine.
  ASSERT_EQ(RunTool({"write", "W0", "1"}), 0);
  size_t leftBehind = 0;
  // Stops once three temporary files have been left, or after 59 writers.
  for (int writer = 1; writer < 60 && leftBehind < 3; ++writer) {
    pid_t pid = StartTool({"write", "W" + std::to_string(writer), "1000"});
    ASSERT_GT(pid, 0);
    // Waits from 2 to just under 22 milliseconds, so the kills fall at different stages of the
    // work.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(pid, SIGKILL);
    // Reaped before the next step, so the process is fully gone when a later write looks at its
    // files.
    waitpid(pid, nullptr, 0);
    leftBehind = TempFiles(dir_).size();
  }
  // This one successful write is expected to clear away whatever the killed writers left.
  ASSERT_EQ(WriteString(u"After", nullptr, u"written"), ERROR_SUCCESS);
  EXPECT_EQ(TempFiles(dir_), std::vector<std::string>());
  EXPECT_EQ(ReadString(u"After"), u"written");
  EXPECT_EQ(ReadString(u"W0\\K0"), u"v0");
}

TEST_F(Registry, TemporaryFilesOfLiveWritersStay) {
  pid_t live = Spawn("/bin/sleep", {"30"});
  // Both of these end at once. The one reaped below frees its identifier; the other keeps it as a
  // zombie.
  pid_t zombie = Spawn("/bin/true", {});
  pid_t dead = Spawn("/bin/true", {});
  ASSERT_GT(live, 0);
  ASSERT_GT(zombie, 0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  // The zombie has ended but is not reaped yet: wait until it has ended, leaving it there.
  siginfo_t info{};
  // WNOWAIT reports the end without reaping. Plain waitpid would make this a second dead process
  // instead of a zombie.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(WriteString(u"Before", nullptr, u"x"), ERROR_SUCCESS);
  const std::string base = path_ + ".tmp.";
  // The names carry the writer's process identifier and, in the longer form, its start time. Files
  // stay if the writer lives or the name does not follow the pattern.
  const std::string kept[] = {
      base + std::to_string(live) + "." + StartTime(live) + ".0",  // a live writer's
      base + std::to_string(live) + ".3",                          // a live writer's, without a start time
      base + "notours",
  };
  // An identifier alone is not proof of life: the first name has the live process's number but a
  // different start time. A zombie counts as ended.
  const std::string gone[] = {
      base + std::to_string(live) + ".12345.0",  // another process that had the same identifier
      base + std::to_string(dead) + ".12345.7",
      base + std::to_string(dead) + ".7",
      base + std::to_string(zombie) + ".12345.1",
  };
  for (const std::string& name : kept) WriteFile(name, "partial");
  for (const std::string& name : gone) WriteFile(name, "partial");
  // The clean-up happens as part of a write, so this call has to come after the files are in
  // place.
  ASSERT_EQ(WriteString(u"After", nullptr, u"y"), ERROR_SUCCESS);
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  for (const std::string& name : gone) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  EXPECT_EQ(ReadString(u"After"), u"y");
  // The sleeper would otherwise outlast the test; both remaining children are reaped here.
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  waitpid(zombie, nullptr, 0);
}

TEST_F(Registry, DamagedFileIsReportedAndNeverReplaced) {
  ASSERT_EQ(WriteString(u"Kept\\Sub", u"v", u"value"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"Other", nullptr, u"more"), ERROR_SUCCESS);
  const std::string good = ReadFile(path_);
  std::string flipped = good;
  // Only the case of one letter changes, so the text keeps its form and the closing line's sum has
  // to give it away.
  flipped[flipped.find("Kept")] = 'k';
  // Everything after the first line, the header being that line.
  std::string headerless = good.substr(good.find('\n') + 1);
  struct Damage {
    const char* what;
    std::string text;
  };
  // Ranges from an empty file to the loss of just the final newline; each counts as damage, not as
  // an empty or nearly complete registry.
  const Damage damages[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"missing end marker", good.substr(0, good.rfind("END"))},
      {"last byte cut", good.substr(0, good.size() - 1)},
      {"changed byte", flipped},
      {"no header", headerless},
      {"garbage", "\x01\x02 not a registry\n"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFile(path_, damage.text);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Kept", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(WriteString(u"New", nullptr, u"x"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Kept"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(PlatformRegBeginTransaction(), ERROR_REGISTRY_CORRUPT);
    // Opening, writing, deleting and beginning a transaction have all failed by now, and none may
    // have touched the bytes.
    EXPECT_EQ(ReadFile(path_), damage.text);
    // Another process must refuse as well, here with exit status 2. The "-" stands for the default
    // value.
    EXPECT_EQ(RunTool({"set", "New", "-", "x"}), 2);
    EXPECT_EQ(ReadFile(path_), damage.text);
  }
  // Once the good bytes are back the calls work again, so an earlier failure is not remembered.
  WriteFile(path_, good);
  EXPECT_EQ(ReadString(u"Kept\\Sub", u"v"), u"value");
}

// The file's closing line made right again after an edit, as a careful forger would.
std::string Resealed(const std::string& text) {
  // The sum covers everything before the closing line. Searching from the end keeps an "END "
  // inside the entries from being taken for it.
  const std::string body = text.substr(0, text.rfind("END "));
  // 64-bit FNV-1a: each byte is mixed in by exclusive or before the multiplication, and overflow
  // simply wraps.
  uint64_t hash = 0xcbf29ce484222325ull;
  // Unsigned, because a negative char would be sign-extended and alter the upper bits of the hash.
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  const std::string end = text.substr(body.size());
  char sum[17];
  snprintf(sum, sizeof sum, "%016llX", static_cast<unsigned long long>(hash));
  // Keeps the closing line up to its last space and replaces only the 16 hex digits after it.
  return body + end.substr(0, end.rfind(' ') + 1) + sum + "\n";
}

// Names that no call can make: the file is refused like a damaged one, though its closing
// line is right, and stays as it is.
TEST_F(Registry, FileWithNamesNoCallCanMakeIsRefused) {
  // The control character is stored as %0001, which gives the edits below a place to change in
  // each name.
  ASSERT_EQ(WriteString(u"Ke\x01y", u"Va\x01lue", u"text"), ERROR_SUCCESS);
  const std::string good = ReadFile(path_);
  ASSERT_NE(good.find(":Ke%0001y"), std::string::npos);
  // Proves that the helper computes the same sum as the registry. Otherwise the files below could
  // be refused for a wrong sum, and the test would say nothing about names.
  ASSERT_EQ(Resealed(good), good);
  // Starts from the good text each time, so every case has a single edit.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return Resealed(text);
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // The lengths are one above the limits: 255 units for a key name, 16383 for a value name.
  const Case cases[] = {
      {"zero inside a key name", replaced(":Ke%0001y", ":Ke%0000y")},
      {"zero inside a value name", replaced(":Va%0001lue", ":Va%0000lue")},
      {"key name of 256 units", replaced(":Ke%0001y", ":" + std::string(256, 'k'))},
      {"value name of 16384 units", replaced(":Va%0001lue", ":" + std::string(16384, 'v'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path_, c.text);
    HKEY key = nullptr;
    // An empty path asks for the root itself, so the file's content alone can make this fail.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(WriteString(u"New", nullptr, u"x"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadFile(path_), c.text);
  }
  // The longest names a call can make still read back.
  WriteFile(path_, replaced(":Ke%0001y", ":" + std::string(255, 'k')));
  EXPECT_TRUE(KeyExists(std::u16string(255, u'k')));
}

// Reading a registry that does not exist yet leaves the disk as it was: no folder, no
// lock file. The first write makes both.
TEST_F(Registry, ReadingCreatesNothing) {
  const std::string folder = dir_ + "/not-yet";
  const std::string path = folder + "/registry";
  // The calls follow the variable as it stands, so this moves the registry in the middle of the
  // process.
  setenv("PLATFORM_REGISTRY", path.c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Anything", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_EQ(WriteString(u"First", nullptr, u"f"), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(path + ".lock"));
  EXPECT_EQ(ReadString(u"First"), u"f");
  setenv("PLATFORM_REGISTRY", path_.c_str(), 1);
}

TEST_F(Registry, TransactionReachesTheFileOnlyWhenCommitted) {
  ASSERT_EQ(WriteString(u"Before", nullptr, u"b"), ERROR_SUCCESS);
  const std::string before = ReadFile(path_);
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"During", nullptr, u"d"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Before"), ERROR_SUCCESS);
  // The thread that began the transaction sees its own changes, while the file still has its old
  // bytes.
  EXPECT_TRUE(KeyExists(u"During"));
  EXPECT_EQ(ReadFile(path_), before);
  // Another thread waits for the transaction rather than seeing its changes.
  bool sawDuring = true;
  // Starts out true above, so false can only come from the thread. Whether it runs before or after
  // the end of the transaction, it must not see the key.
  std::thread reader([&] { sawDuring = KeyExists(u"During"); });
  ASSERT_EQ(PlatformRegEndTransaction(FALSE), ERROR_SUCCESS);
  // The result is a plain bool, so it may be read only after the join.
  reader.join();
  EXPECT_FALSE(sawDuring);
  EXPECT_FALSE(KeyExists(u"During"));
  EXPECT_TRUE(KeyExists(u"Before"));
  // Nothing is open any more, so there is nothing to end.
  EXPECT_EQ(PlatformRegEndTransaction(TRUE), ERROR_INVALID_FUNCTION);

  // An inner transaction joins the outer one; giving it up gives up the whole.
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"During", nullptr, u"d"), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"Inner", nullptr, u"i"), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegEndTransaction(FALSE), ERROR_SUCCESS);
  // The outer end asks to commit, but the inner one was given up, so it has to report failure and
  // drop both keys.
  EXPECT_EQ(PlatformRegEndTransaction(TRUE), ERROR_CANTWRITE);
  EXPECT_FALSE(KeyExists(u"During"));
  EXPECT_FALSE(KeyExists(u"Inner"));
  EXPECT_EQ(ReadFile(path_), before);

  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(PlatformRegBeginTransaction(), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"Inner", nullptr, u"i"), ERROR_SUCCESS);
  // Committing the inner transaction writes nothing yet; only the outermost end does.
  ASSERT_EQ(PlatformRegEndTransaction(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(u"During", nullptr, u"d"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(path_), before);
  ASSERT_EQ(PlatformRegEndTransaction(TRUE), ERROR_SUCCESS);
  // Asked of another process, which can know the keys only from the file.
  EXPECT_EQ(RunTool({"expect", "During", "-", "d"}), 0);
  EXPECT_EQ(RunTool({"expect", "Inner", "-", "i"}), 0);
}

// The settings for the file's place, each set or unset for the life of the object.
class PlaceSettings {
 public:
  PlaceSettings() {
    // A variable that is not set stays nullopt, so the destructor can tell it from one set to an
    // empty string.
    for (size_t i = 0; i < kCount; ++i)
      if (const char* value = getenv(kNames[i])) saved_[i] = value;
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests get their environment
  // back.
  ~PlaceSettings() {
    for (size_t i = 0; i < kCount; ++i) Set(kNames[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

 private:
  static constexpr size_t kCount = 3;
  // The position of a name here is the position of its saved value in saved_.
  static constexpr const char* kNames[kCount] = {"PLATFORM_REGISTRY", "XDG_DATA_HOME", "HOME"};
  std::optional<std::string> saved_[kCount];
};

std::string NamedFile() {
  char path[512];
  const DWORD length = PlatformRegistryFile(path, sizeof path);
  // The length leaves out the terminator, so a path fits only if it is shorter than the buffer.
  return length < sizeof path ? std::string(path, length) : std::string("(too long)");
}

// One rule for where the file is, and the file named is the one the calls open. Without
// HOME the account's home decides; nothing is written there.
TEST_F(Registry, NamesTheFileItOpensUnderEachSetting) {
  const PlaceSettings restore;
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  // Copied into a string at once, since getpwuid's result can be overwritten by a later call.
  const std::string account = std::string(user->pw_dir) + "/.local/share/substitutions/registry";
  using Setting = std::optional<std::string>;
  const Setting unset;
  // The order is PLATFORM_REGISTRY, XDG_DATA_HOME, HOME, then the account's home. An empty setting
  // counts as unset, and a relative XDG_DATA_HOME is passed over.
  struct Case {
    Setting registry, data, home;
    std::string expected;  // under the test's folder unless absolute
  } cases[] = {
      {"/explicit", "/data", "/home", "/explicit"},
      {"", "/data", "/home", "/data/substitutions/registry"},
      {unset, "/data", "/home", "/data/substitutions/registry"},
      {unset, "relative", "/home", "/home/.local/share/substitutions/registry"},
      {unset, unset, "/home", "/home/.local/share/substitutions/registry"},
      {unset, unset, unset, account},
      {unset, "", "", account},
  };
  for (const Case& c : cases) {
    // The folders of the table lie in the test's own folder.
    auto inside = [&](const Setting& s) { return s && s->size() > 1 && (*s)[0] == '/' ? Setting(dir_ + *s) : s; };
    // Only absolute paths are moved: "/data" becomes a folder inside dir_, while "relative", empty
    // and unset values reach the call unchanged.
    PlaceSettings::Set("PLATFORM_REGISTRY", inside(c.registry));
    PlaceSettings::Set("XDG_DATA_HOME", inside(c.data));
    PlaceSettings::Set("HOME", inside(c.home));
    const bool own = c.expected != account;
    const std::string expected = own ? dir_ + c.expected : account;
    SCOPED_TRACE(expected);
    EXPECT_EQ(NamedFile(), expected);
    // Rows that lead to the account's real home check the name only, so the user's own registry is
    // not written.
    if (!own) continue;
    ASSERT_EQ(WriteString(u"Placed", nullptr, u"p"), ERROR_SUCCESS);
    // The file has to appear at the very path named before, in folders made by the write.
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
  }

  // The buffer holds the path and its zero, or nothing is written.
  PlaceSettings::Set("PLATFORM_REGISTRY", std::string("/r/file"));
  char buffer[16];
  // The filler shows whether a refused call wrote anything.
  std::memset(buffer, '#', sizeof buffer);
  // "/r/file" has 7 characters. A null buffer just asks for that length, 7 bytes lack room for the
  // zero, and 8 are exactly enough.
  EXPECT_EQ(PlatformRegistryFile(nullptr, 0), 7u);
  EXPECT_EQ(PlatformRegistryFile(buffer, 7), 7u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(PlatformRegistryFile(buffer, 8), 7u);
  EXPECT_STREQ(buffer, "/r/file");
}

}  // namespace
