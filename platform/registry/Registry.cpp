// The registry functions on the two stores. A key handle names its view and its key by
// path, so that it stays valid while other processes rewrite the files; a key deleted under
// an open handle answers ERROR_KEY_DELETED.
#include <cstring>
#include <map>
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

// Which tree a handle reaches: HKEY_CLASSES_ROOT shows the user's store over the
// machine's; HKEY_CURRENT_USER\Software\Classes and HKEY_LOCAL_MACHINE\Software\Classes
// are one store each.
enum class View { Classes, User, Machine };

// The names between HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE and the store's root.
const std::u16string kClassesPrefix[] = {u"SOFTWARE", u"CLASSES"};
constexpr size_t kPrefixLength = 2;

struct Handle {
  View view = View::Classes;
  std::vector<std::u16string> path;  // folded names from the store's root
  REGSAM access = 0;
  size_t above = 0;  // prefix names still to go before the store's root (HKLM, HKLM\Software)
};

std::mutex g_handlesMutex;
std::unordered_set<Handle*>& Handles() {
  static auto* handles = new std::unordered_set<Handle*>;
  return *handles;
}
// What RegOverridePredefKey put in place of HKEY_CLASSES_ROOT, under g_handlesMutex.
bool g_overridden = false;
Handle g_override;

LONG LookUp(HKEY key, Handle* out) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    *out = Handle{key == HKEY_CURRENT_USER ? View::User : View::Machine, {}, KEY_ALL_ACCESS, kPrefixLength};
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> guard(g_handlesMutex);
  if (key == HKEY_CLASSES_ROOT) {
    *out = g_overridden ? g_override : Handle{View::Classes, {}, KEY_ALL_ACCESS, 0};
    return ERROR_SUCCESS;
  }
  auto found = Handles().find(reinterpret_cast<Handle*>(key));
  if (found == Handles().end()) return ERROR_INVALID_HANDLE;
  *out = **found;
  return ERROR_SUCCESS;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// A handle is made and listed before the call changes anything, so that handing it out
// cannot fail once the change is made; Discard takes back one that is not handed out.
HKEY NewHandle(Handle handle) {
  auto owned = std::make_unique<Handle>(std::move(handle));
  std::lock_guard<std::mutex> guard(g_handlesMutex);
  Handles().insert(owned.get());
  return reinterpret_cast<HKEY>(owned.release());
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

// The store that changes through a handle reach: through HKEY_CLASSES_ROOT, the user's.
Store& WriteStore(View view) { return view == View::Machine ? Store::Machine() : Store::User(); }

Key* Resolve(Store& store, const std::vector<std::u16string>& path) {
  Key* key = &store.Root();
  for (const std::u16string& name : path) {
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

// `subKey` below `base`: the handle it leads from inside the store and the names left.
// Above a store's root only Software\Classes leads on; *above is then the handle of a key
// on that way (HKEY_LOCAL_MACHINE\Software), with nothing of the store to look at.
LONG Below(const Handle& base, LPCWSTR subKey, Handle* parent, std::vector<std::u16string>* names, bool* above) {
  LONG status = SplitPath(subKey, names);
  if (status != ERROR_SUCCESS) return status;
  *parent = base;
  *above = false;
  size_t used = 0;
  for (; parent->above > 0 && used < names->size(); ++used, --parent->above) {
    if (Fold((*names)[used]) != kClassesPrefix[kPrefixLength - parent->above]) return ERROR_FILE_NOT_FOUND;
  }
  names->erase(names->begin(), names->begin() + static_cast<std::ptrdiff_t>(used));
  *above = parent->above > 0;
  if (parent->path.size() + names->size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

std::vector<std::u16string> Joined(const std::vector<std::u16string>& path, const std::vector<std::u16string>& names) {
  std::vector<std::u16string> joined = path;
  for (const std::u16string& name : names) joined.push_back(Fold(name));
  return joined;
}

// One registry call on one store: holds it from construction to Finish.
class Session {
 public:
  Session(Store& store, bool write) : store_(store), write_(write), error_(store.Enter(write)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Without Finish the call stopped part-way (an allocation failed): a write may have
  // changed the image halfway, so it is given up.
  ~Session() {
    if (error_ == ERROR_SUCCESS && !done_) store_.Leave(write_, write_, ERROR_NOT_ENOUGH_MEMORY);
  }
  LONG error() const { return error_; }
  void Changed() { changed_ = true; }
  LONG Finish(LONG result) {
    done_ = true;
    return store_.Leave(write_, changed_, result);
  }

 private:
  Store& store_;
  bool write_;
  LONG error_;
  bool changed_ = false;
  bool done_ = false;
};

// Runs `read` on the key at `path` in the first store of the view that holds it, one store
// at a time so that no call holds two. ERROR_KEY_DELETED when none holds it; a store that
// cannot be read stops the search with its error.
template <typename Read>
LONG ReadFirst(View view, const std::vector<std::u16string>& path, Read read) {
  Store* stores[2] = {&Store::User(), &Store::Machine()};
  if (view == View::Machine) stores[0] = stores[1];
  const size_t count = view == View::Classes ? 2 : 1;
  for (size_t i = 0; i < count; ++i) {
    Session session(*stores[i], false);
    if (session.error()) return session.error();
    Key* key = Resolve(*stores[i], path);
    if (key) return session.Finish(read(*key));
    session.Finish(ERROR_SUCCESS);
  }
  return ERROR_KEY_DELETED;
}

// The names, as created, of the keys along `path` in the machine's store, for making the
// same keys in the user's store; ERROR_KEY_DELETED when it has no such key.
LONG MachineNames(const std::vector<std::u16string>& path, std::vector<std::u16string>* names) {
  Session session(Store::Machine(), false);
  if (session.error()) return session.error();
  names->clear();
  Key* key = &Store::Machine().Root();
  for (const std::u16string& name : path) {
    key = key->Find(name);
    if (!key) return session.Finish(ERROR_KEY_DELETED);
    names->push_back(key->name);
  }
  return session.Finish(ERROR_SUCCESS);
}

// Whether the user's store holds the key at `path`: through HKEY_CLASSES_ROOT a change to
// a key that only the machine's store holds is made on a copy of its path in the user's.
LONG InUserStore(const std::vector<std::u16string>& path, bool* present) {
  *present = false;
  LONG status = ReadFirst(View::User, path, [](Key&) { return ERROR_SUCCESS; });
  if (status == ERROR_SUCCESS) *present = true;
  return status == ERROR_KEY_DELETED ? ERROR_SUCCESS : status;
}

// Makes what is missing of the keys `names` from `from` on below `current`, with times now,
// and answers the last.
Key* MakeKeys(Key* current, const std::vector<std::u16string>& names, size_t from, Session* session) {
  uint64_t now = Now();
  for (size_t i = from; i < names.size(); ++i) {
    Key* next = current->Find(names[i]);
    if (!next) {
      auto child = std::make_unique<Key>();
      child->name = names[i];
      child->lastWrite = now;
      next = child.get();
      current->subkeys.emplace(Fold(names[i]), std::move(child));
      current->lastWrite = now;
      session->Changed();
    }
    current = next;
  }
  return current;
}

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

LONG Exists(Key&) { return ERROR_SUCCESS; }

// Where a change through `handle` to its own key is made. Through HKEY_CLASSES_ROOT a key
// that only the machine's store holds is first made in the user's: *copy is then set, and
// `along` names the keys to make from the root.
LONG PrepareChange(const Handle& handle, bool* copy, std::vector<std::u16string>* along) {
  *copy = false;
  if (handle.view != View::Classes) return ERROR_SUCCESS;
  bool present = false;
  LONG status = InUserStore(handle.path, &present);
  if (status != ERROR_SUCCESS || present) return status;
  *copy = true;
  return MachineNames(handle.path, along);
}

Key* ChangeTarget(Store& store, const Handle& handle, bool copy, const std::vector<std::u16string>& along,
                  Session* session) {
  return copy ? MakeKeys(&store.Root(), along, 0, session) : Resolve(store, handle.path);
}

// A delete through HKEY_CLASSES_ROOT whose key the user's store lacks: when the machine's
// store has the key, there is nothing of the user's to delete (`nothing`); else it is gone.
LONG Missing(View view, const std::vector<std::u16string>& path, LONG nothing) {
  if (view != View::Classes) return ERROR_KEY_DELETED;
  LONG status = ReadFirst(View::Machine, path, Exists);
  return status == ERROR_SUCCESS ? nothing : status;
}

struct Child {
  std::u16string name;
  uint64_t lastWrite;
};

// The subkeys of the key at `path` in every store of the view, by folded name; the user's
// store names a key that both hold.
LONG Children(View view, const std::vector<std::u16string>& path, std::map<std::u16string, Child>* children) {
  Store* stores[2] = {&Store::User(), &Store::Machine()};
  if (view == View::Machine) stores[0] = stores[1];
  const size_t count = view == View::Classes ? 2 : 1;
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    Session session(*stores[i], false);
    if (session.error()) return session.error();
    if (Key* key = Resolve(*stores[i], path)) {
      found = true;
      for (const auto& [folded, child] : key->subkeys) children->emplace(folded, Child{child->name, child->lastWrite});
    }
    session.Finish(ERROR_SUCCESS);
  }
  return found ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG CopyChild(const Child& child, LPWSTR name, LPDWORD nameLength, LPWSTR keyClass, LPDWORD classLength,
               PFILETIME lastWriteTime) {
  LONG status = CopyName(child.name, name, nameLength);
  if (status != ERROR_SUCCESS) return status;
  if (keyClass) {
    if (*classLength < 1) return ERROR_MORE_DATA;
    keyClass[0] = 0;
    *classLength = 0;
  } else if (classLength) {
    *classLength = 0;
  }
  if (lastWriteTime) {
    lastWriteTime->dwLowDateTime = static_cast<DWORD>(child.lastWrite);
    lastWriteTime->dwHighDateTime = static_cast<DWORD>(child.lastWrite >> 32);
  }
  return ERROR_SUCCESS;
}

DWORD CopyPath(const std::string& file, char* path, DWORD size) {
  if (file.size() >= size || !path) return static_cast<DWORD>(file.size());
  std::memcpy(path, file.c_str(), file.size() + 1);
  return static_cast<DWORD>(file.size());
}

// The store of the outermost transaction the calling thread has begun; inner ones join it.
thread_local Store* t_transactionStore = nullptr;
thread_local int t_transactionDepth = 0;

}  // namespace

extern "C" {

PLATFORM_API LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                         REGSAM desired, void* security, PHKEY result, LPDWORD disposition) {
  return support::GuardStatus([&]() -> LONG {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (reserved != 0 || (options & ~REG_OPTION_VOLATILE) != 0) return ERROR_INVALID_PARAMETER;
    // Every key lives in the file; a key that vanishes with the session has no place here.
    if (options & REG_OPTION_VOLATILE) return ERROR_NOT_SUPPORTED;
    Handle base, parent;
    LONG status = LookUp(key, &base);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    bool above = false;
    status = Below(base, subKey, &parent, &names, &above);
    // Nothing outside the classes is kept, so nothing can be made there.
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_ACCESS_DENIED;
    if (status != ERROR_SUCCESS) return status;
    Handle made = parent;
    made.path = Joined(parent.path, names);
    made.access = desired;
    PendingHandle handle(NewHandle(made));
    // A key the merged view shows already is opened, wherever it is kept.
    if (!above && parent.view == View::Classes) status = ReadFirst(View::Classes, made.path, Exists);
    if (above || (parent.view == View::Classes && status == ERROR_SUCCESS)) {
      *result = handle.Keep();
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS && status != ERROR_KEY_DELETED) return status;
    bool copy = false;
    std::vector<std::u16string> along;
    status = PrepareChange(parent, &copy, &along);
    if (status != ERROR_SUCCESS) return status;
    along.insert(along.end(), names.begin(), names.end());

    Store& store = WriteStore(parent.view);
    Session session(store, true);
    if (session.error()) return session.error();
    Key* current = copy ? &store.Root() : Resolve(store, parent.path);
    if (!current) return session.Finish(ERROR_KEY_DELETED);
    size_t existing = 0;
    for (; existing < along.size(); ++existing) {
      Key* next = current->Find(along[existing]);
      if (!next) break;
      current = next;
    }
    bool created = existing < along.size();
    if (created && !(parent.access & KEY_CREATE_SUB_KEY)) return session.Finish(ERROR_ACCESS_DENIED);
    MakeKeys(current, along, existing, &session);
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
    Handle base, parent;
    LONG status = LookUp(key, &base);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    bool above = false;
    status = Below(base, subKey, &parent, &names, &above);
    if (status != ERROR_SUCCESS) return status;
    Handle made = parent;
    made.path = Joined(parent.path, names);
    made.access = desired;
    PendingHandle handle(NewHandle(made));
    if (!above) {
      status = ReadFirst(parent.view, made.path, Exists);
      // Missing: not found below a key that is there, else the handle's key went.
      if (status == ERROR_KEY_DELETED) {
        status = ReadFirst(parent.view, parent.path, Exists);
        if (status == ERROR_SUCCESS) status = ERROR_FILE_NOT_FOUND;
      }
      if (status != ERROR_SUCCESS) return status;
    }
    *result = handle.Keep();
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LONG WINAPI RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  Handle* handle = reinterpret_cast<Handle*>(key);
  // The list of handles is made on its first use, which may be here.
  const LONG status = support::GuardStatus([&]() -> LONG {
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    return Handles().erase(handle) == 0 ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  delete handle;
  return ERROR_SUCCESS;
}

PLATFORM_API LONG WINAPI RegOverridePredefKey(HKEY key, HKEY newKey) {
  return support::GuardStatus([&]() -> LONG {
    if (key != HKEY_CLASSES_ROOT) return ERROR_INVALID_HANDLE;
    Handle target;
    if (newKey) {
      LONG status = LookUp(newKey, &target);
      if (status != ERROR_SUCCESS) return status;
    }
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    g_overridden = newKey != nullptr;
    if (newKey) g_override = std::move(target);
    return ERROR_SUCCESS;
  });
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
    if (!(handle.access & KEY_SET_VALUE) || handle.above) return ERROR_ACCESS_DENIED;
    bool copy = false;
    std::vector<std::u16string> along;
    status = PrepareChange(handle, &copy, &along);
    if (status != ERROR_SUCCESS) return status;

    Store& store = WriteStore(handle.view);
    Session session(store, true);
    if (session.error()) return session.error();
    Key* target = ChangeTarget(store, handle, copy, along, &session);
    if (!target) return session.Finish(ERROR_KEY_DELETED);
    Value* value = target->FindValue(name);
    if (!value) {
      target->values.push_back(Value{name, REG_NONE, {}});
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
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (!(handle.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (handle.above) return ERROR_FILE_NOT_FOUND;
    const std::u16string name = Name(valueName);
    // A key's values come from the first store that holds the key.
    return ReadFirst(handle.view, handle.path, [&](Key& target) -> LONG {
      Value* value = target.FindValue(name);
      return value ? CopyData(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
    });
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
    if (handle.above) {
      // The one way on: Software, then Classes.
      if (index > 0) return ERROR_NO_MORE_ITEMS;
      const Child next{handle.above == kPrefixLength ? u"Software" : u"Classes", 0};
      return CopyChild(next, name, nameLength, keyClass, classLength, lastWriteTime);
    }
    std::map<std::u16string, Child> children;
    status = Children(handle.view, handle.path, &children);
    if (status != ERROR_SUCCESS) return status;
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    auto child = children.begin();
    std::advance(child, index);
    return CopyChild(child->second, name, nameLength, keyClass, classLength, lastWriteTime);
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
    if (handle.above) return ERROR_NO_MORE_ITEMS;
    return ReadFirst(handle.view, handle.path, [&](Key& target) -> LONG {
      if (index >= target.values.size()) return ERROR_NO_MORE_ITEMS;
      const Value& value = target.values[index];
      LONG copied = CopyName(value.name, valueName, valueNameLength);
      return copied == ERROR_SUCCESS ? CopyData(value, type, data, size) : copied;
    });
  });
}

PLATFORM_API LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return support::GuardStatus([&]() -> LONG {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    Handle base, parent;
    LONG status = LookUp(key, &base);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    bool above = false;
    status = Below(base, subKey, &parent, &names, &above);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> path = Joined(parent.path, names);
    if (above || path.empty()) return ERROR_ACCESS_DENIED;  // a root, or the way to one

    Store& store = WriteStore(parent.view);
    Session session(store, true);
    if (session.error()) return session.error();
    if (!Resolve(store, parent.path)) {
      session.Finish(ERROR_SUCCESS);
      return Missing(parent.view, parent.path, ERROR_FILE_NOT_FOUND);
    }
    Key* from = &store.Root();
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      from = from->Find(path[i]);
      if (!from) return session.Finish(ERROR_FILE_NOT_FOUND);
    }
    Key* victim = from->Find(path.back());
    if (!victim) return session.Finish(ERROR_FILE_NOT_FOUND);
    if (!victim->subkeys.empty()) return session.Finish(ERROR_ACCESS_DENIED);
    DeleteChild(from, path.back());
    session.Changed();
    return session.Finish(ERROR_SUCCESS);
  });
}

PLATFORM_API LONG WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return support::GuardStatus([&]() -> LONG {
    Handle base, handle;
    LONG status = LookUp(key, &base);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    bool above = false;
    status = Below(base, subKey, &handle, &names, &above);
    if (status != ERROR_SUCCESS) return status;
    if (above) return ERROR_ACCESS_DENIED;

    Store& store = WriteStore(handle.view);
    Session session(store, true);
    if (session.error()) return session.error();
    Key* target = Resolve(store, handle.path);
    if (!target) {
      session.Finish(ERROR_SUCCESS);
      return Missing(handle.view, handle.path, names.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
    if (names.empty()) {
      // The handle's own contents go: it must allow their deletion, and the values' change.
      constexpr REGSAM kEmptying = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
      if ((handle.access & kEmptying) != kEmptying || (!target->values.empty() && !(handle.access & KEY_SET_VALUE)))
        return session.Finish(ERROR_ACCESS_DENIED);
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
    if (handle.above) return ERROR_FILE_NOT_FOUND;

    Store& store = WriteStore(handle.view);
    Session session(store, true);
    if (session.error()) return session.error();
    Key* target = Resolve(store, handle.path);
    if (!target) {
      session.Finish(ERROR_SUCCESS);
      return Missing(handle.view, handle.path, ERROR_FILE_NOT_FOUND);
    }
    std::u16string folded = Fold(Name(valueName));
    for (auto it = target->values.begin(); it != target->values.end(); ++it) {
      if (Fold(it->name) == folded) {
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
  return support::GuardLastError(DWORD(0), [&] { return CopyPath(platform_registry::RegistryPath(), path, size); });
}

PLATFORM_API DWORD WINAPI PlatformMachineRegistryFile(char* path, DWORD size) {
  return support::GuardLastError(DWORD(0),
                                 [&] { return CopyPath(platform_registry::MachineRegistryPath(), path, size); });
}

PLATFORM_API LONG WINAPI PlatformRegBeginTransaction(void) {
  return support::GuardStatus([&]() -> LONG {
    Store* store = t_transactionStore;
    if (t_transactionDepth == 0) {
      Handle classes;
      LookUp(HKEY_CLASSES_ROOT, &classes);
      store = &WriteStore(classes.view);
    }
    LONG status = store->BeginTransaction();
    if (status != ERROR_SUCCESS) return status;
    t_transactionStore = store;
    ++t_transactionDepth;
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LONG WINAPI PlatformRegEndTransaction(BOOL commit) {
  if (t_transactionDepth == 0) return ERROR_INVALID_FUNCTION;
  LONG status = t_transactionStore->EndTransaction(commit != 0);
  if (--t_transactionDepth == 0) t_transactionStore = nullptr;
  return status;
}

}  // extern "C"
