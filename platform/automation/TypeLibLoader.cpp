// Loading type libraries from the project's format, from memory or from a file.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "Guard.h"
#include "TypeLibLoader.h"
#include "TypeLibObjects.h"
#include "Utf.h"

namespace automation {
namespace {

// The library's text is UTF-8; anything else makes the file damaged.
bool Text(const std::string& utf8, std::u16string* out) { return support::FromUtf8(utf8, out); }

// Deserializes and checks the whole model before building anything, then copies it into a Library
// whose count starts at one. The caller gets that reference through *out only with S_OK; on
// failure *out stays null.
HRESULT Load(const void* data, size_t size, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!data) return E_INVALIDARG;
  typelib::Library model;
  switch (typelib::Deserialize(static_cast<const uint8_t*>(data), size, &model)) {
    case typelib::ReadResult::NotThisFormat: return TYPE_E_UNSUPFORMAT;
    case typelib::ReadResult::Damaged: return TYPE_E_INVDATAREAD;
    case typelib::ReadResult::Ok: break;
  }
  if (!typelib::CheckLibrary(model).empty()) return TYPE_E_INVDATAREAD;

  auto* lib = new (std::nothrow) Library();
  if (!lib) return E_OUTOFMEMORY;
  // Holds the only reference until the end, so an early return or an exception releases the
  // half-built library together with the types already in it.
  std::unique_ptr<Library, void (*)(Library*)> guard(lib, [](Library* l) { l->Release(); });
  lib->guid = model.guid;
  lib->major = model.major;
  lib->minor = model.minor;
  lib->lcid = model.lcid;
  lib->flags = model.flags;
  bool text = Text(model.name, &lib->name) && Text(model.help, &lib->help);
  // Stops after the first entry with text that is not UTF-8; the test after the loop then discards
  // the library.
  for (size_t i = 0; i < model.types.size() && text; ++i) {
    const typelib::TypeEntry& e = model.types[i];
    auto info = std::make_unique<TypeInfo>(lib, static_cast<UINT>(i));
    info->kind = e.kind == TKIND_COCLASS      ? TKIND_COCLASS
                 : (e.flags & TYPEFLAG_FDUAL) ? TKIND_DISPATCH
                                              : TKIND_INTERFACE;
    info->flags = e.flags;
    info->guid = e.guid;
    info->major = e.major;
    info->minor = e.minor;
    text = text && Text(e.name, &info->name) && Text(e.help, &info->help);
    if (e.kind != TKIND_COCLASS) {
      info->slots = e.base == "IDispatch" ? typelib::kDispatchSlots : typelib::kUnknownSlots;
      if (e.base != "IDispatch" && e.base != "IUnknown") {
        // The base must already be in lib->types, because its slot count is read on the next line
        // and this type's functions continue from there.
        info->base = typelib::FindInterface(model, e.base, i);
        info->slots = lib->types[info->base]->slots;
      }
      for (const typelib::Function& mf : e.functions) {
        // Takes the next slot and grows the table: after a base of 7 slots, two functions get
        // slots 7 and 8 and the size becomes 9.
        Function f{mf.memid, {}, {}, mf.result, {}, info->slots++};
        text = text && Text(mf.name, &f.name) && Text(mf.help, &f.help);
        for (const typelib::Param& mp : mf.params) {
          Param p{{}, mp.flags, mp.type};
          text = text && Text(mp.name, &p.name);
          f.params.push_back(std::move(p));
        }
        info->functions.push_back(std::move(f));
      }
    }
    // Only the index is stored, so an interface may stand later in the list than the type that
    // names it.
    for (const typelib::Impl& m : e.impls)
      info->impls.emplace_back(typelib::FindInterface(model, m.name, model.types.size()), m.flags);
    lib->types.push_back(std::move(info));
  }
  if (!text) return TYPE_E_INVDATAREAD;
  *out = guard.release();
  return S_OK;
}

HRESULT ReadAndLoad(const std::string& path, ITypeLib** out) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return errno == ENOMEM ? E_OUTOFMEMORY : TYPE_E_CANTLOADLIBRARY;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 at the end and on an error alike; without this test a partly read file would
  // be parsed as if complete.
  if (std::ferror(file.get())) return TYPE_E_IOERROR;
  file.reset();
  return Load(bytes.data(), bytes.size(), out);
}

}  // namespace

HRESULT LoadFromMemory(const void* data, size_t size, ITypeLib** out) {
  return support::GuardResult([&] { return Load(data, size, out); });
}

HRESULT LoadFromFile(const std::string& path, ITypeLib** out) {
  // Cleared here as well as in Load, because ReadAndLoad can fail before it reaches Load.
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return support::GuardResult([&] { return ReadAndLoad(path, out); });
}

}  // namespace automation
