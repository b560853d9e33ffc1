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

namespace platform_registry {

namespace {

constexpr char kHeader[] = "PLATFORM-REGISTRY 1";

std::string DefaultPath() {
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

bool MakeParentDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

uint64_t Checksum(const char* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

const char kHex[] = "0123456789ABCDEF";

void AppendName(std::string* out, const std::u16string& name) {
  *out += ':';
  for (char16_t c : name) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      *out += static_cast<char>(c);
    } else {
      *out += '%';
      for (int shift = 12; shift >= 0; shift -= 4) *out += kHex[(c >> shift) & 0xF];
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseName(const std::string& field, std::u16string* name) {
  if (field.empty() || field[0] != ':') return false;
  name->clear();
  for (size_t i = 1; i < field.size(); ++i) {
    char c = field[i];
    if (c == '%') {
      if (i + 4 >= field.size()) return false;
      unsigned value = 0;
      for (size_t k = 1; k <= 4; ++k) {
        int d = HexDigit(field[i + k]);
        if (d < 0) return false;
        value = value * 16 + d;
      }
      // No call can name a key or value with a zero inside it, so no file holds one.
      if (value == 0) return false;
      *name += static_cast<char16_t>(value);
      i += 4;
    } else if (c > 0x20 && c < 0x7F) {
      *name += static_cast<char16_t>(c);
    } else {
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& field, uint64_t* value) {
  if (field.empty() || field.size() > 20) return false;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    uint64_t next = v * 10 + (c - '0');
    if (next / 10 != v) return false;
    v = next;
  }
  *value = v;
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos) space = line.size();
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  return fields;
}

void SerialiseKey(const Key& key, size_t depth, std::string* out, size_t* keys, size_t* values) {
  for (const Value& value : key.values) {
    *out += "V " + std::to_string(depth) + ' ';
    AppendName(out, value.name);
    *out += ' ' + std::to_string(value.type) + ' ';
    for (BYTE b : value.data) {
      *out += kHex[b >> 4];
      *out += kHex[b & 0xF];
    }
    if (value.data.empty()) *out += '-';
    *out += '\n';
    ++*values;
  }
  for (const auto& [folded, child] : key.subkeys) {
    *out += "K " + std::to_string(depth + 1) + ' ';
    AppendName(out, child->name);
    *out += ' ' + std::to_string(child->lastWrite) + '\n';
    ++*keys;
    SerialiseKey(*child, depth + 1, out, keys, values);
  }
}

}  // namespace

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

std::string Serialise(const Key& root) {
  std::string out = std::string(kHeader) + '\n';
  size_t keys = 0, values = 0;
  SerialiseKey(root, 0, &out, &keys, &values);
  uint64_t sum = Checksum(out.data(), out.size());
  char end[96];
  snprintf(end, sizeof end, "END %zu %zu %016llX\n", keys, values, static_cast<unsigned long long>(sum));
  return out + end;
}

bool Parse(const std::string& text, Key* root) {
  *root = Key();
  size_t endAt = text.rfind("\nEND ");
  if (endAt == std::string::npos || text.empty() || text.back() != '\n') return false;
  const std::string body = text.substr(0, endAt + 1);
  std::vector<std::string> end = Fields(text.substr(endAt + 1, text.size() - endAt - 2));
  uint64_t keyCount, valueCount;
  if (end.size() != 4 || end[0] != "END" || !ParseNumber(end[1], &keyCount) || !ParseNumber(end[2], &valueCount) ||
      end[3].size() != 16)
    return false;
  char sum[17];
  snprintf(sum, sizeof sum, "%016llX", static_cast<unsigned long long>(Checksum(body.data(), body.size())));
  if (end[3] != sum) return false;

  std::vector<Key*> stack{root};
  uint64_t keys = 0, values = 0;
  size_t pos = 0;
  bool first = true;
  while (pos < body.size()) {
    size_t eol = body.find('\n', pos);
    std::string line = body.substr(pos, eol - pos);
    pos = eol + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    std::vector<std::string> f = Fields(line);
    uint64_t depth;
    if (f.size() < 4 || f[0].size() != 1 || !ParseNumber(f[1], &depth)) return false;
    if (f[0] == "K" && f.size() == 4) {
      std::u16string name;
      uint64_t time;
      if (depth < 1 || depth > stack.size() || depth > kMaxDepth || !ParseName(f[2], &name) || name.empty() ||
          name.size() > kMaxKeyName || name.find(u'\\') != std::u16string::npos || !ParseNumber(f[3], &time))
        return false;
      stack.resize(depth);
      auto key = std::make_unique<Key>();
      key->name = name;
      key->lastWrite = time;
      Key* raw = key.get();
      if (!stack.back()->subkeys.emplace(Fold(name), std::move(key)).second) return false;
      stack.push_back(raw);
      ++keys;
    } else if (f[0] == "V" && f.size() == 5) {
      Value value;
      uint64_t type;
      if (depth != stack.size() - 1 || !ParseName(f[2], &value.name) || value.name.size() > kMaxValueName ||
          !ParseNumber(f[3], &type) ||
          type > 0xFFFFFFFFull)
        return false;
      value.type = static_cast<DWORD>(type);
      if (f[4] != "-") {
        if (f[4].empty() || f[4].size() % 2) return false;
        for (size_t i = 0; i < f[4].size(); i += 2) {
          int hi = HexDigit(f[4][i]), lo = HexDigit(f[4][i + 1]);
          if (hi < 0 || lo < 0) return false;
          value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
      }
      if (stack.back()->FindValue(value.name)) return false;
      stack.back()->values.push_back(std::move(value));
      ++values;
    } else {
      return false;
    }
  }
  return !first && keys == keyCount && values == valueCount;
}

Store& Store::Get() {
  // Never destroyed: registry calls may come from other static objects' destructors.
  static Store* store = new Store;
  return *store;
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
  if (create && !MakeParentDirectories(path_)) return ERROR_CANTOPEN;
  std::string lockPath = path_ + ".lock";
  lockFd_ = open(lockPath.c_str(), create ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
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
  if (!MakeParentDirectories(path_)) return ERROR_CANTWRITE;
  std::string temp = path_ + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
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
  std::string dir = path_.substr(0, path_.rfind('/') + 1);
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
  mutex_.lock();
  if (depth_ > 0) {
    // Only a transaction keeps the store across calls, and it holds the lock exclusively.
    ++depth_;
    return ERROR_SUCCESS;
  }
  std::string path = DefaultPath();
  if (path != path_) {
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
    path_ = path;
    loaded_ = false;
  }
  LONG result = OpenLockFile(write);
  // A reader needs no lock to see a whole file (files are replaced by rename), so a
  // registry in a folder it may not write to can still be read.
  bool locked = result == ERROR_SUCCESS;
  if (!write && !locked) result = ERROR_SUCCESS;
  if (locked) {
    while (flock(lockFd_, write ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        result = ERROR_CANTOPEN;
        break;
      }
    }
  }
  if (result == ERROR_SUCCESS) {
    result = Refresh(write);
    if (result != ERROR_SUCCESS && locked) flock(lockFd_, LOCK_UN);
  }
  if (result != ERROR_SUCCESS) {
    mutex_.unlock();
    return result;
  }
  depth_ = 1;
  locked_ = locked;
  return ERROR_SUCCESS;
}

LONG Store::Leave(bool write, bool changed, LONG result) {
  if (depth_ > 1) {
    --depth_;
    if (changed && result == ERROR_SUCCESS) transactionChanged_ = true;
    mutex_.unlock();
    return result;
  }
  if (write && changed) {
    if (result == ERROR_SUCCESS) {
      result = Save();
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
  LONG result = Enter(true);
  if (result == ERROR_SUCCESS) {
    inTransaction_ = true;
    transactionChanged_ = false;
    abandoned_ = false;
    nesting_ = 0;
    backup_ = root_->Clone();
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
  if (commit && !abandoned_ && transactionChanged_) result = Save();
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
