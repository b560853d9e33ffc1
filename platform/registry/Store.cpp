#include "Store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Guard.h"
#include "TempFiles.h"

namespace platform_registry {

std::string RegistryPath() {
  const char* explicitPath = getenv("PLATFORM_REGISTRY");
  if (explicitPath && *explicitPath) return explicitPath;
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/substitutions/registry";
  std::string home;
  const char* homeEnv = getenv("HOME");
  if (homeEnv && *homeEnv) {
    home = homeEnv;
  } else if (const passwd* user = getpwuid(getuid())) {
    home = user->pw_dir;
  } else {
    home = "/tmp";
  }
  return home + "/.local/share/substitutions/registry";
}

std::string MachineRegistryPath() {
  const char* explicitPath = getenv("PLATFORM_MACHINE_REGISTRY");
  if (explicitPath && *explicitPath) return explicitPath;
  return "/var/lib/substitutions/registry";
}

std::u16string Fold(const std::u16string& name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_toupper(c));
  }
  return folded;
}

uint64_t Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // FILETIME counts from 1601, 11644473600 seconds before the Unix epoch.
  return (static_cast<uint64_t>(now.tv_sec) + 11644473600ull) * 10000000ull + now.tv_nsec / 100;
}

std::unique_ptr<Key> Key::Clone() const {
  auto copy = std::make_unique<Key>();
  copy->name = name;
  copy->lastWrite = lastWrite;
  copy->values = values;
  for (const auto& [folded, child] : subkeys) copy->subkeys.emplace(folded, child->Clone());
  return copy;
}

Key* Key::Find(const std::u16string& child) const {
  auto found = subkeys.find(Fold(child));
  return found == subkeys.end() ? nullptr : found->second.get();
}

Value* Key::FindValue(const std::u16string& valueName) {
  std::u16string folded = Fold(valueName);
  for (Value& value : values) {
    if (Fold(value.name) == folded) return &value;
  }
  return nullptr;
}

// Never destroyed: registry calls may come from other static objects' destructors.
Store& Store::User() {
  static Store* store = new Store(RegistryPath, false);
  return *store;
}

Store& Store::Machine() {
  static Store* store = new Store(MachineRegistryPath, true);
  return *store;
}

bool Store::MakeParentDirectories() const {
  for (size_t slash = path_.find('/', 1); slash != std::string::npos; slash = path_.find('/', slash + 1)) {
    std::string dir = path_.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) == 0) {
      if (shared_ && chmod(dir.c_str(), 0755) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

bool Store::ReadStamp(const std::string& path, Stamp* stamp) {
  struct stat info;
  *stamp = Stamp();
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
  Fill(info, stamp);
  return true;
}

bool Store::StampOf(int fd, Stamp* stamp) {
  struct stat info;
  *stamp = Stamp();
  if (fstat(fd, &info) != 0) return false;
  Fill(info, stamp);
  return true;
}

void Store::Fill(const struct stat& info, Stamp* stamp) {
  stamp->exists = true;
  stamp->dev = info.st_dev;
  stamp->ino = info.st_ino;
  stamp->size = info.st_size;
  stamp->mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp->ctime = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

LONG Store::OpenLockFile(bool create) {
  // A child made by fork shares the parent's open lock file, and with it the lock itself;
  // it needs a lock file of its own.
  if (lockFd_ >= 0 && lockPid_ == getpid()) return ERROR_SUCCESS;
  if (lockFd_ >= 0) close(lockFd_);  // the inherited copy; the parent's lock is unaffected
  lockFd_ = -1;
  // Only a writer makes the folder and the lock file: reading leaves the disk as it was.
  if (create && !MakeParentDirectories()) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
  std::string lockPath = path_ + ".lock";
  lockFd_ = open(lockPath.c_str(), create ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
  // Readers of the machine's store take the lock through a file opened for reading.
  if (create && shared_) fchmod(lockFd_, 0644);
  lockPid_ = getpid();
  return ERROR_SUCCESS;
}

LONG Store::Load(bool keepIfSame) {
  std::string text;
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  bool exists = fd >= 0;
  if (!exists && errno != ENOENT) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
  if (exists) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        close(fd);
        return ERROR_CANTREAD;
      }
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  // The stamp of the file just read, not of whatever the path names by now: a reader
  // without the lock may see the file replaced meanwhile.
  Stamp stamp;
  if (exists) {
    bool stamped = StampOf(fd, &stamp);
    close(fd);
    if (!stamped) return ERROR_CANTREAD;
  }
  if (keepIfSame && loaded_ && exists == stamp_.exists && text == text_) {
    stamp_ = stamp;
    return loadError_;
  }
  loaded_ = false;
  root_ = std::make_unique<Key>();
  auto root = std::make_unique<Key>();
  loadError_ = !exists || Parse(text, root.get()) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
  if (exists && loadError_ == ERROR_SUCCESS) root_ = std::move(root);
  stamp_ = stamp;
  text_ = std::move(text);
  loaded_ = true;
  return loadError_;
}

LONG Store::Refresh(bool write) {
  // A writer reads the file whatever its stamp says: a file system with coarse times may
  // show a replaced file under an old stamp, and a change made on a stale image would
  // undo another process's change. A reader trusts the stamp.
  if (write) return Load(true);
  Stamp now;
  if (!ReadStamp(path_, &now)) return ERROR_CANTREAD;
  if (loaded_ && now == stamp_) return loadError_;
  return Load(false);
}

LONG Store::Save() {
  if (loadError_ != ERROR_SUCCESS) return loadError_;
  static std::atomic<unsigned> counter{0};
  std::string text = Serialise(*root_);
  if (!MakeParentDirectories()) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
  // What killed writers left; a failure here costs only the clean-up.
  support::GuardVoid([&] { RemoveStaleTempFiles(path_); });
  std::string dir = path_.substr(0, path_.rfind('/') + 1);
  std::string temp = TempFileName(path_, counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
  size_t done = 0;
  bool ok = !shared_ || fchmod(fd, 0644) == 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), path_.c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_CANTWRITE;
  }
  // Nothing after the rename may allocate: the file has changed, so the call must succeed.
  int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  if (!ReadStamp(path_, &stamp_)) loaded_ = false;
  text_ = std::move(text);
  return ERROR_SUCCESS;
}

LONG Store::Enter(bool write) {
  std::unique_lock<std::recursive_mutex> hold(mutex_);
  if (depth_ > 0) {
    // Only a transaction keeps the store across calls, and it holds the lock exclusively.
    ++depth_;
    hold.release();
    return ERROR_SUCCESS;
  }
  bool locked = false;
  try {
    LONG result = Open(write, &locked);
    if (result != ERROR_SUCCESS) return result;
  } catch (...) {
    // Nothing stays held when reading the file runs out of memory; the image is read again.
    if (locked) flock(lockFd_, LOCK_UN);
    loaded_ = false;
    throw;
  }
  hold.release();
  depth_ = 1;
  locked_ = locked;
  return ERROR_SUCCESS;
}

LONG Store::Open(bool write, bool* locked) {
  std::string path = pathOf_();
  if (path != path_) {
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
    path_ = path;
    loaded_ = false;
  }
  LONG result = OpenLockFile(write);
  // A reader needs no lock to see a whole file (files are replaced by rename), so a
  // registry in a folder it may not write to can still be read.
  bool lockable = result == ERROR_SUCCESS;
  if (!write && !lockable) result = ERROR_SUCCESS;
  if (lockable) {
    while (flock(lockFd_, write ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        result = ERROR_CANTOPEN;
        break;
      }
    }
    *locked = result == ERROR_SUCCESS;
  }
  if (result == ERROR_SUCCESS) result = Refresh(write);
  if (result != ERROR_SUCCESS && *locked) {
    flock(lockFd_, LOCK_UN);
    *locked = false;
  }
  return result;
}

LONG Store::Leave(bool write, bool changed, LONG result) {
  if (depth_ > 1) {
    --depth_;
    // A change that stopped part-way leaves the image unknown: the transaction cannot commit.
    if (changed) (result == ERROR_SUCCESS ? transactionChanged_ : abandoned_) = true;
    mutex_.unlock();
    return result;
  }
  if (write && changed) {
    if (result == ERROR_SUCCESS) {
      result = support::GuardStatus([&] { return Save(); });
      if (result != ERROR_SUCCESS) loaded_ = false;
    } else {
      loaded_ = false;
    }
  }
  if (locked_) flock(lockFd_, LOCK_UN);
  depth_ = 0;
  mutex_.unlock();
  return result;
}

LONG Store::BeginTransaction() {
  mutex_.lock();
  if (inTransaction_) {
    // Only the owning thread gets here (others wait on mutex_): the inner transaction
    // joins the outer one, which alone decides what reaches the file.
    ++nesting_;
    return ERROR_SUCCESS;
  }
  LONG result = support::GuardStatus([&] { return Enter(true); });
  if (result == ERROR_SUCCESS) {
    result = support::GuardStatus([&] {
      backup_ = root_->Clone();
      return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) Leave(true, false, result);
  }
  if (result == ERROR_SUCCESS) {
    inTransaction_ = true;
    transactionChanged_ = false;
    abandoned_ = false;
    nesting_ = 0;
  }
  mutex_.unlock();
  return result;
}

LONG Store::EndTransaction(bool commit) {
  std::unique_lock<std::recursive_mutex> guard(mutex_, std::try_to_lock);
  // Only the thread that began the transaction holds mutex_ (other threads would wait).
  if (!guard.owns_lock() || !inTransaction_) return ERROR_INVALID_FUNCTION;
  if (nesting_ > 0) {
    --nesting_;
    if (!commit) abandoned_ = true;
    mutex_.unlock();  // the hold taken by the inner BeginTransaction
    return ERROR_SUCCESS;
  }
  LONG result = ERROR_SUCCESS;
  if (commit && abandoned_) result = ERROR_CANTWRITE;  // a part was given up: so is the whole
  if (commit && !abandoned_ && transactionChanged_) result = support::GuardStatus([&] { return Save(); });
  if (!commit || result != ERROR_SUCCESS) root_ = std::move(backup_);
  backup_.reset();
  inTransaction_ = false;
  transactionChanged_ = false;
  flock(lockFd_, LOCK_UN);
  depth_ = 0;
  mutex_.unlock();  // the hold taken by BeginTransaction
  return result;
}

}  // namespace platform_registry
