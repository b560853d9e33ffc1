// Registry calls beside the file-system work they cannot avoid: a query beside the stat
// and lock it is built on, and a registration beside writing, syncing and renaming a file
// of the same size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Platform.h"

namespace {

const char16_t kScript[] =
    u"HKCR { NoRemove CLSID { ForceRemove {FFA23B4C-21D1-4F2E-8626-1846CD33F1AA} = s 'Substitution Class' {"
    u" ProgID = s 'Substitutions.ISubstitution.1' InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'both' }"
    u" } } }";
const char16_t kMachineScript[] = u"HKCR { NoRemove Machine.Only { InprocServer32 = s '%MODULE%' } }";
const _ATL_REGMAP_ENTRY kMap[] = {{u"MODULE", u"/usr/lib/libSubstitutions.so"}, {nullptr, nullptr}};

// A registry of the run's own, removed when the program ends.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/registry-bench-XXXXXX";
    if (mkdtemp(pattern)) folder = pattern;
    setenv("PLATFORM_REGISTRY", (folder + "/registry").c_str(), 1);
    PlatformRunRegistryScript(kScript, static_cast<SIZE_T>(-1), TRUE, kMap, nullptr);
    // The machine's store holds a registration of its own, as the Debian package's does.
    setenv("PLATFORM_MACHINE_REGISTRY", (folder + "/machine").c_str(), 1);
    HKEY machine;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, KEY_ALL_ACCESS, &machine) == ERROR_SUCCESS) {
      RegOverridePredefKey(HKEY_CLASSES_ROOT, machine);
      PlatformRunRegistryScript(kMachineScript, static_cast<SIZE_T>(-1), TRUE, kMap, nullptr);
      RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
      RegCloseKey(machine);
    }
  }
  ~Scratch() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

std::string Folder() {
  static Scratch scratch;
  return scratch.folder;
}

// A key of the user's store, and one that only the machine's holds, which HKEY_CLASSES_ROOT
// finds after looking in the user's: one stat and lock of each file.
void BM_RegQueryValue(benchmark::State& state, const char16_t* path) {
  Folder();
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    state.SkipWithError("the registry could not be opened");
    return;
  }
  WCHAR buffer[256];
  for (auto _ : state) {
    DWORD size = sizeof buffer;
    benchmark::DoNotOptimize(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  }
  RegCloseKey(key);
}
BENCHMARK_CAPTURE(BM_RegQueryValue, user, u"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}\\InprocServer32");
BENCHMARK_CAPTURE(BM_RegQueryValue, machine, u"Machine.Only\\InprocServer32");

// Peer: the stat and the shared lock that every registry read makes.
void BM_StatAndLockPeer(benchmark::State& state) {
  std::string file = Folder() + "/registry";
  int lock = open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  for (auto _ : state) {
    struct stat info;
    benchmark::DoNotOptimize(stat(file.c_str(), &info));
    flock(lock, LOCK_SH);
    flock(lock, LOCK_UN);
  }
  close(lock);
}
BENCHMARK(BM_StatAndLockPeer);

void BM_RegisterScript(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlatformRunRegistryScript(kScript, static_cast<SIZE_T>(-1), TRUE, kMap, nullptr));
  }
}
BENCHMARK(BM_RegisterScript)->Unit(benchmark::kMicrosecond);

// Peer: replacing a file of the registry's size durably, as every committed change must.
void BM_WriteSyncRenamePeer(benchmark::State& state) {
  std::string file = Folder() + "/registry";
  struct stat info;
  stat(file.c_str(), &info);
  std::string bytes(static_cast<size_t>(info.st_size), 'x');
  std::string copy = Folder() + "/peer", temp = copy + ".tmp";
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
    rename(temp.c_str(), copy.c_str());
  }
}
BENCHMARK(BM_WriteSyncRenamePeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
