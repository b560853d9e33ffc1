// The registry functions on the store. A key handle names its key by path, so that it
// stays valid while other processes rewrite the file; a key deleted under an open handle
// answers ERROR_KEY_DELETED.
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "Guard.h"
#include "Platform.h"
#include "Store.h"

using platform_registry::Fold;
using platform_registry::Key;
using platform_registry::kMaxDepth;
using platform_registry::kMaxKeyName;
using platform_registry::kMaxValueName;
using platform_registry::Now;
using platform_registry::Store;
using platform_registry::Value;

namespace {

// The object an HKEY from NewHandle points to. It holds no pointer to a Key, because the store may
// rebuild its tree whenever it is entered; each call copies the handle through LookUp and walks
// the path again with Resolve. The root's HKEY is a constant and has no Handle in the list.
struct Handle {
  std::vector<std::u16string> path;  // folded names from the root
  // The rights asked for when the key was created or opened, kept as given. They are tested later,
  // by the calls that need them.
  REGSAM access;
};

// Guards the set of live handles, not the store. Each user releases it before entering the store,
// so the two locks cannot block each other in opposite orders.
std::mutex g_handlesMutex;
std::unordered_set<Handle*>& Handles() {
  // Allocated once and not destroyed, so that a registry call made from a static object's
  // destructor still finds the set.
  static auto* handles = new std::unordered_set<Handle*>;
  return *handles;
}

// Turns a caller's HKEY into a copy of its Handle. The copy is taken under the mutex, so another
// thread may close the key while this call goes on working with its own path and rights.
LONG LookUp(HKEY key, Handle* out) {
  if (key == HKEY_CLASSES_ROOT) {
    *out = Handle{{}, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> guard(g_handlesMutex);
  // The value is only compared with listed pointers here; it is dereferenced after it has been
  // found, so a garbage or already closed key yields ERROR_INVALID_HANDLE.
  auto found = Handles().find(reinterpret_cast<Handle*>(key));
  if (found == Handles().end()) return ERROR_INVALID_HANDLE;
  *out = **found;
  return ERROR_SUCCESS;
}

// A handle is made and listed before the call changes anything, so that handing it out
// cannot fail once the change is made; Discard takes back one that is not handed out.
HKEY NewHandle(std::vector<std::u16string> path, REGSAM access) {
  auto handle = std::make_unique<Handle>(Handle{std::move(path), access});
  std::lock_guard<std::mutex> guard(g_handlesMutex);
  // The unique_ptr still owns the handle here: if the insertion throws, the handle is freed.
  // Ownership passes to the list's user with release, once nothing more can fail.
  Handles().insert(handle.get());
  return reinterpret_cast<HKEY>(handle.release());
}

void Discard(HKEY key) {
  {
    // Unlisting comes before the delete, so that LookUp on another thread cannot find a handle
    // whose memory is gone.
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    Handles().erase(reinterpret_cast<Handle*>(key));
  }
  delete reinterpret_cast<Handle*>(key);
}

// Closes the handle on every way out but Keep.
class PendingHandle {
 public:
  explicit PendingHandle(HKEY key) : key_(key) {}
  PendingHandle(const PendingHandle&) = delete;
  PendingHandle& operator=(const PendingHandle&) = delete;
  ~PendingHandle() {
    if (key_) Discard(key_);
  }
  // Hands ownership to the caller and leaves null behind, which makes the destructor do nothing.
  HKEY Keep() { return std::exchange(key_, nullptr); }

 private:
  HKEY key_;
};

// Walks from the root to the handle's key and returns null if a step is missing, which callers
// report as ERROR_KEY_DELETED. An empty path gives the root. Call it only inside a Session, and do
// not keep the pointer after Finish: the next entry may load a new tree.
Key* Resolve(const Handle& handle) {
  Key* key = &Store::Get().Root();
  for (const std::u16string& name : handle.path) {
    key = key->Find(name);
    if (!key) return nullptr;
  }
  return key;
}

// A subkey path: names separated by backslashes; a trailing backslash is allowed.
LONG SplitPath(LPCWSTR subKey, std::vector<std::u16string>* names) {
  names->clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::u16string_view path(subKey);
  if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (path.back() == u'\\') path.remove_suffix(1);
  size_t start = 0;
  // The bound is <= so that an empty last name is caught. "A\B" gives A, then B with start 2 and
  // slash 3, and ends with start 4. "A\\" loses one backslash, then start 2 equals the size 2 and
  // is refused as an empty name.
  while (start <= path.size()) {
    size_t slash = path.find(u'\\', start);
    if (slash == std::u16string_view::npos) slash = path.size();
    if (slash == start) return ERROR_BAD_PATHNAME;
    // Counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (slash - start > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    names->emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return ERROR_SUCCESS;
}

// One registry call: holds the store from construction to Finish.
class Session {
 public:
  // Check error() before touching the tree. If Enter failed, nothing is held, and neither Finish
  // nor the destructor's Leave may run.
  explicit Session(bool write) : write_(write), error_(Store::Get().Enter(write)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Without Finish the call stopped part-way (an allocation failed): a write may have
  // changed the image halfway, so it is given up.
  ~Session() {
    // Passing write_ as the changed flag makes Leave discard the image after a broken write, or
    // mark the running transaction as abandoned. For a reader it is false, so the image stays.
    if (error_ == ERROR_SUCCESS && !done_) Store::Get().Leave(write_, write_, ERROR_NOT_ENOUGH_MEMORY);
  }
  LONG error() const { return error_; }
  // Must be called after each edit of the tree: Leave saves only when this flag is set, and a
  // transaction commits nothing if no call reported a change.
  void Changed() { changed_ = true; }
  // Ends the hold on the store and returns the call's final status. For a write this is where the
  // file is saved, so a result of ERROR_SUCCESS can come back as an error. Inside a transaction
  // the save waits for the outermost commit.
  LONG Finish(LONG result) {
    done_ = true;
    return Store::Get().Leave(write_, changed_, result);
  }

 private:
  bool write_;
  LONG error_;
  bool changed_ = false;
  bool done_ = false;
};

// A null value name and an empty one are the same name, so both address the same value.
std::u16string Name(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// On entry the length is the buffer's capacity in characters with the terminator; on success it
// becomes the length without it. A name of 3 characters needs 4 on entry and returns 3. If it does
// not fit, buffer and length are left untouched.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD length) {
  if (*length < name.size() + 1) return ERROR_MORE_DATA;
  memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Sizes are in bytes. With null data it only reports type and size, so a caller can ask first and
// allocate after. When the buffer is too small the needed size is stored and nothing is copied,
// but the type is already set. Callers must have refused data without a size pointer.
LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type) *type = value.type;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (data) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) memcpy(data, value.data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

// Erasing the map entry frees the child with everything below it, so a caller that must not remove
// a subtree has to check for subkeys first. The parent's time changes only if something was
// removed.
bool DeleteChild(Key* parent, const std::u16string& name) {
  if (parent->subkeys.erase(Fold(name)) == 0) return false;
  parent->lastWrite = Now();
  return true;
}

}  // namespace

extern "C" {

PLATFORM_API LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                         REGSAM desired, void* security, PHKEY result, LPDWORD disposition) {
  return support::GuardStatus([&]() -> LONG {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Volatile is let through this mask so that it gets its own answer below; any other option bit
    // is an invalid parameter.
    if (reserved != 0 || (options & ~REG_OPTION_VOLATILE) != 0) return ERROR_INVALID_PARAMETER;
    // Every key lives in the file; a key that vanishes with the session has no place here.
    if (options & REG_OPTION_VOLATILE) return ERROR_NOT_SUPPORTED;
    Handle parent;
    LONG status = LookUp(key, &parent);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    status = SplitPath(subKey, &names);
    if (status != ERROR_SUCCESS) return status;
    // The limit is on the depth from the root, so the handle's own path counts too.
    if (parent.path.size() + names.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> path = parent.path;
    for (const std::u16string& name : names) path.push_back(Fold(name));
    // Declared before the session, so that it is destroyed after it: an unused handle is discarded
    // once the store has been released.
    PendingHandle handle(NewHandle(std::move(path), desired));

    Session session(true);
    if (session.error()) return session.error();
    Key* current = Resolve(parent);
    if (!current) return session.Finish(ERROR_KEY_DELETED);
    // Counts the leading names that are already there. For A\B\C with only A present it stops at 1
    // with current at A, and the loop below makes B and C.
    size_t existing = 0;
    for (; existing < names.size(); ++existing) {
      Key* next = current->Find(names[existing]);
      if (!next) break;
      current = next;
    }
    bool created = existing < names.size();
    // The right to create is asked of the parent handle, and only when a name is missing; opening
    // an existing key through this call does not need it.
    if (created && !(parent.access & KEY_CREATE_SUB_KEY)) return session.Finish(ERROR_ACCESS_DENIED);
    uint64_t now = Now();
    for (size_t i = existing; i < names.size(); ++i) {
      auto child = std::make_unique<Key>();
      // The name keeps the caller's spelling for enumeration, while the map key is folded, so
      // lookups ignore case.
      child->name = names[i];
      child->lastWrite = now;
      // Taken before the move, since child is empty afterwards and the next round needs the new
      // key as its parent.
      Key* raw = child.get();
      current->subkeys.emplace(Fold(names[i]), std::move(child));
      current->lastWrite = now;
      current = raw;
      session.Changed();
    }
    // The caller gets the handle only after the save has succeeded; on failure PendingHandle takes
    // it back and result stays null.
    LONG finished = session.Finish(ERROR_SUCCESS);
    if (finished != ERROR_SUCCESS) return finished;
    *result = handle.Keep();
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  return support::GuardStatus([&]() -> LONG {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Handle parent;
    LONG status = LookUp(key, &parent);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    status = SplitPath(subKey, &names);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> path = parent.path;
    for (const std::u16string& name : names) path.push_back(Fold(name));
    PendingHandle handle(NewHandle(std::move(path), desired));

    Session session(false);
    if (session.error()) return session.error();
    Key* current = Resolve(parent);
    if (!current) return session.Finish(ERROR_KEY_DELETED);
    for (const std::u16string& name : names) {
      current = current->Find(name);
      if (!current) return session.Finish(ERROR_FILE_NOT_FOUND);
    }
    // The status needs no check: for a read, Leave passes back the result it was given.
    session.Finish(ERROR_SUCCESS);
    *result = handle.Keep();
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LONG WINAPI RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  Handle* handle = reinterpret_cast<Handle*>(key);
  // The list of handles is made on its first use, which may be here.
  const LONG status = support::GuardStatus([&]() -> LONG {
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    // The erase decides who owns the handle: of two threads closing the same key, one removes it
    // and goes on to delete it, the other gets ERROR_INVALID_HANDLE.
    return Handles().erase(handle) == 0 ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  delete handle;
  return ERROR_SUCCESS;
}

PLATFORM_API LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                        DWORD size) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    if (reserved != 0 || (!data && size != 0)) return ERROR_INVALID_PARAMETER;
    std::u16string name = Name(valueName);
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    if (!(handle.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;

    Session session(true);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    // The match ignores case, and an existing value keeps its stored name and its position; just
    // type and data are replaced.
    Value* value = target->FindValue(name);
    if (!value) {
      target->values.push_back(Value{name, REG_NONE, {}});
      // The pointer is taken after push_back, which may move the values to new memory.
      value = &target->values.back();
    }
    value->type = type;
    value->data.assign(data, data + size);
    target->lastWrite = Now();
    session.Changed();
    return session.Finish(ERROR_SUCCESS);
  });
}

PLATFORM_API LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                          LPDWORD size) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    // Reserved must be null, and a data buffer needs a size, because CopyData reads the capacity
    // through it.
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (!(handle.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;

    Session session(false);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    Value* value = target->FindValue(Name(valueName));
    if (!value) return session.Finish(ERROR_FILE_NOT_FOUND);
    return session.Finish(CopyData(*value, type, data, size));
  });
}

PLATFORM_API LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                       LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    if (!name || !nameLength || reserved || (keyClass && !classLength)) return ERROR_INVALID_PARAMETER;
    if (!(handle.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;

    Session session(false);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    // Each call is its own session, so an index is a position at that moment: with 3 subkeys 0 to
    // 2 are valid and 3 ends the enumeration. Adding or deleting keys between calls can shift the
    // rest.
    if (index >= target->subkeys.size()) return session.Finish(ERROR_NO_MORE_ITEMS);
    auto child = target->subkeys.begin();
    std::advance(child, index);
    status = CopyName(child->second->name, name, nameLength);
    if (status == ERROR_SUCCESS) {
      if (keyClass) {
        // No class is stored with a key, so an empty string is reported, which still needs room
        // for its terminator.
        if (*classLength < 1) {
          status = ERROR_MORE_DATA;
        } else {
          keyClass[0] = 0;
          *classLength = 0;
        }
      } else if (classLength) {
        *classLength = 0;
      }
      if (lastWriteTime) {
        // The 64-bit time is split into halves: 0x0000000200000001 gives low 1 and high 2.
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(child->second->lastWrite);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(child->second->lastWrite >> 32);
      }
    }
    return session.Finish(status);
  });
}

PLATFORM_API LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                       LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    if (!valueName || !valueNameLength || reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (!(handle.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;

    Session session(false);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    if (index >= target->values.size()) return session.Finish(ERROR_NO_MORE_ITEMS);
    const Value& value = target->values[index];
    status = CopyName(value.name, valueName, valueNameLength);
    // Runs only once the name has fitted. If the data then does not fit, the name and its length
    // are already written and size holds the bytes needed.
    if (status == ERROR_SUCCESS) status = CopyData(value, type, data, size);
    return session.Finish(status);
  });
}

PLATFORM_API LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return support::GuardStatus([&]() -> LONG {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    status = SplitPath(subKey, &names);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> path = handle.path;
    // The full path is built so that an empty subKey deletes the handle's own key. A handle on A
    // with "B\C" gives A, B, C: the loop below walks to B, and C is the victim.
    path.insert(path.end(), names.begin(), names.end());
    if (path.empty()) return ERROR_ACCESS_DENIED;  // the root itself

    Session session(true);
    if (session.error()) return session.error();
    // Checked apart from the walk below, to tell a deleted handle (ERROR_KEY_DELETED) from a
    // missing subkey (ERROR_FILE_NOT_FOUND).
    if (!Resolve(handle)) return session.Finish(ERROR_KEY_DELETED);
    Key* parent = &Store::Get().Root();
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      parent = parent->Find(path[i]);
      if (!parent) return session.Finish(ERROR_FILE_NOT_FOUND);
    }
    Key* victim = parent->Find(path.back());
    if (!victim) return session.Finish(ERROR_FILE_NOT_FOUND);
    // Subkeys block the deletion, values do not; RegDeleteTreeW is the call that removes a key
    // with its subkeys.
    if (!victim->subkeys.empty()) return session.Finish(ERROR_ACCESS_DENIED);
    DeleteChild(parent, path.back());
    session.Changed();
    return session.Finish(ERROR_SUCCESS);
  });
}

PLATFORM_API LONG WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    status = SplitPath(subKey, &names);
    if (status != ERROR_SUCCESS) return status;

    Session session(true);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    // Without a subkey name the key is emptied but stays, so the handle remains usable.
    if (names.empty()) {
      // The handle's own contents go: it must allow their deletion, and the values' change.
      constexpr REGSAM kEmptying = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
      // All the bits of kEmptying are required, not just one of them. The right to set values
      // matters only if there are values to remove.
      if ((handle.access & kEmptying) != kEmptying || (!target->values.empty() && !(handle.access & KEY_SET_VALUE)))
        return session.Finish(ERROR_ACCESS_DENIED);
      // An already empty key keeps its time and causes no save.
      if (!target->subkeys.empty() || !target->values.empty()) {
        target->subkeys.clear();
        target->values.clear();
        target->lastWrite = Now();
        session.Changed();
      }
      return session.Finish(ERROR_SUCCESS);
    }
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      target = target->Find(names[i]);
      if (!target) return session.Finish(ERROR_FILE_NOT_FOUND);
    }
    // Removes the named key together with its whole subtree, unlike RegDeleteKeyW.
    if (!DeleteChild(target, names.back())) return session.Finish(ERROR_FILE_NOT_FOUND);
    session.Changed();
    return session.Finish(ERROR_SUCCESS);
  });
}

PLATFORM_API LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return support::GuardStatus([&]() -> LONG {
    Handle handle;
    LONG status = LookUp(key, &handle);
    if (status != ERROR_SUCCESS) return status;
    if (!(handle.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;

    Session session(true);
    if (session.error()) return session.error();
    Key* target = Resolve(handle);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    std::u16string folded = Fold(Name(valueName));
    for (auto it = target->values.begin(); it != target->values.end(); ++it) {
      if (Fold(it->name) == folded) {
        // The erase invalidates the iterator, so the function returns from inside the loop. Later
        // values move down one index.
        target->values.erase(it);
        target->lastWrite = Now();
        session.Changed();
        return session.Finish(ERROR_SUCCESS);
      }
    }
    return session.Finish(ERROR_FILE_NOT_FOUND);
  });
}

PLATFORM_API DWORD WINAPI PlatformRegistryFile(char* path, DWORD size) {
  return support::GuardLastError(DWORD(0), [&]() -> DWORD {
    const std::string file = platform_registry::RegistryPath();
    // Returns the length without the terminator in either case. A path of 10 characters needs a
    // size of 11; with less, or with null, nothing is copied and the caller can allocate length
    // plus one.
    if (file.size() >= size || !path) return static_cast<DWORD>(file.size());
    std::memcpy(path, file.c_str(), file.size() + 1);
    return static_cast<DWORD>(file.size());
  });
}

// On success the calling thread keeps the store until the matching end, so registry calls on other
// threads wait. Changes stay in memory until the outermost commit. A nested begin joins the outer
// transaction.
PLATFORM_API LONG WINAPI PlatformRegBeginTransaction(void) { return Store::Get().BeginTransaction(); }

// Must run on the thread that began the transaction, or it answers ERROR_INVALID_FUNCTION. The
// outermost rollback restores the tree as it was at the start. An inner rollback restores nothing
// by itself, but makes a later outer commit fail with ERROR_CANTWRITE and drop the whole.
PLATFORM_API LONG WINAPI PlatformRegEndTransaction(BOOL commit) { return Store::Get().EndTransaction(commit != 0); }

}  // extern "C"
