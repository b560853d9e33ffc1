// The in-memory image of a registry file and the rules for keeping it in step with the
// file. Two stores per process, the user's and the machine's; every registry call runs
// inside a Session on one of them at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform.h"

namespace platform_registry {

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// A key owns its subkeys, indexed by folded name, and its values in the order first set.
struct Key {
  std::u16string name;
  uint64_t lastWrite = 0;
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;
  std::vector<Value> values;

  std::unique_ptr<Key> Clone() const;
  Key* Find(const std::u16string& name) const;
  Value* FindValue(const std::u16string& name);
};

// The files the settings name now (PlatformRegistryFile, PlatformMachineRegistryFile); each
// call reads them again.
std::string RegistryPath();
std::string MachineRegistryPath();
// Names compare without regard to case.
std::u16string Fold(const std::u16string& name);
uint64_t Now();

// Keys deeper than this are refused, so that no walk over the tree can run out of stack.
constexpr size_t kMaxDepth = 512;
// Longest names, in units; the file holds none longer, since no call can make one.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

class Store {
 public:
  // The user's store and the machine's. The machine's folders and files are made readable
  // by every user whatever the writer's umask, since every user's activation reads them.
  static Store& User();
  static Store& Machine();

  // Takes the process lock and the file lock (shared or exclusive) unless the calling
  // thread already holds them in a transaction, and brings the image up to date.
  LONG Enter(bool write);
  // Ends what Enter began. A write whose result is success is saved; a failed write or
  // save discards the image so that the next call reads the file again (inside a
  // transaction, makes it fail to commit). Returns `result` or the save's error.
  LONG Leave(bool write, bool changed, LONG result);

  LONG BeginTransaction();
  LONG EndTransaction(bool commit);

  Key& Root() { return *root_; }

 private:
  struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;
    bool operator==(const Stamp&) const = default;
  };

  // Enter's work once the process lock is held; *locked tells whether the file lock is.
  LONG Open(bool write, bool* locked);
  LONG OpenLockFile(bool create);
  LONG Refresh(bool write);
  LONG Load(bool keepIfSame);
  LONG Save();
  static bool ReadStamp(const std::string& path, Stamp* stamp);
  static bool StampOf(int fd, Stamp* stamp);
  static void Fill(const struct stat& info, Stamp* stamp);

  Store(std::string (*pathOf)(), bool shared) : pathOf_(pathOf), shared_(shared) {}
  bool MakeParentDirectories() const;

  std::string (*const pathOf_)();
  const bool shared_;
  std::recursive_mutex mutex_;
  std::string path_;
  int lockFd_ = -1;
  pid_t lockPid_ = 0;
  std::unique_ptr<Key> root_ = std::make_unique<Key>();
  bool loaded_ = false;
  Stamp stamp_;
  std::string text_;  // the file as last read or written
  LONG loadError_ = ERROR_SUCCESS;

  // Transaction state: held by one thread at a time, under mutex_.
  int depth_ = 0;
  bool locked_ = false;  // the file lock is held (a reader may go without)
  bool inTransaction_ = false;
  bool transactionChanged_ = false;
  bool abandoned_ = false;  // an inner transaction ended without commit
  int nesting_ = 0;
  std::unique_ptr<Key> backup_;
};

// Serialised form of the tree; Parse answers false for anything not written by Serialise.
std::string Serialise(const Key& root);
bool Parse(const std::string& text, Key* root);

}  // namespace platform_registry
