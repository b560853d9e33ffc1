// The type library's file format, shared by the build-time compiler and the loader.
//
// All numbers are little-endian. A file is the magic "SBTL", the format version (16 bits),
// 16 reserved bits and the total size (32 bits), then the library and its types:
//   library: guid, major, minor (16 bits each), lcid (32), flags (16), name, help
//   types:   count (32), each kind (16), flags (16), guid, major, minor, name, help, base,
//            functions: count (32), each memid (32), name, help, return type, parameters:
//                       count (32), each name, flags (16), type
//            implemented: count (32), each interface name, flags (16)
//   type:    vt (16), pointer levels (8)     string: byte count (32), UTF-8 bytes
// A base or implemented interface names IUnknown, IDispatch or an interface declared
// earlier in the same library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/OleAuto.h"

namespace typelib {

constexpr char kMagic[4] = {'S', 'B', 'T', 'L'};
constexpr uint16_t kVersion = 1;

struct Type {
  uint16_t vt = VT_EMPTY;
  uint8_t pointers = 0;
};

struct Param {
  std::string name;
  uint16_t flags = 0;  // PARAMFLAG_*
  Type type;
};

struct Function {
  int32_t memid = 0;
  std::string name, help;
  Type result;
  std::vector<Param> params;
};

struct Impl {
  std::string name;
  uint16_t flags = 0;  // IMPLTYPEFLAG_*
};

struct TypeEntry {
  uint16_t kind = TKIND_INTERFACE;
  uint16_t flags = 0;  // TYPEFLAG_*
  GUID guid{};
  uint16_t major = 0, minor = 0;
  std::string name, help, base;
  std::vector<Function> functions;
  std::vector<Impl> impls;
};

struct Library {
  GUID guid{};
  uint16_t major = 0, minor = 0;
  uint32_t lcid = 0;
  uint16_t flags = 0;
  std::string name, help;
  std::vector<TypeEntry> types;
};

// Slots of the interfaces every automation interface builds on.
constexpr int kUnknownSlots = 3;
constexpr int kDispatchSlots = 7;

// Register-passed argument limits of the one call shape Invoke uses.
constexpr size_t kMaxIntegerArgs = 15;
constexpr size_t kMaxRealArgs = 8;

// The types a parameter may have: by value (in), or one pointer level (in VARIANT*, out).
inline bool IsValueType(uint16_t vt) {
  return vt == VT_I2 || vt == VT_I4 || vt == VT_R8 || vt == VT_BOOL || vt == VT_BSTR || vt == VT_DISPATCH ||
         vt == VT_UNKNOWN;
}

// Empty when the function's shape is one Invoke can call; else what is wrong.
inline std::string CheckFunction(const Function& f) {
  if (f.result.vt != VT_HRESULT || f.result.pointers) return "a method must return HRESULT";
  size_t integers = 0, reals = 0;
  bool optionalSeen = false;
  for (size_t i = 0; i < f.params.size(); ++i) {
    const Param& p = f.params[i];
    bool in = p.flags & PARAMFLAG_FIN, out = p.flags & PARAMFLAG_FOUT;
    bool retval = p.flags & PARAMFLAG_FRETVAL, optional = p.flags & PARAMFLAG_FOPT;
    if (p.flags & ~(PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT))
      return "parameter " + p.name + ": unsupported attribute";
    if (!in && !out) return "parameter " + p.name + ": needs [in] or [out]";
    if (p.type.pointers > 1) return "parameter " + p.name + ": at most one pointer level";
    if (!(IsValueType(p.type.vt) || p.type.vt == VT_VARIANT)) return "parameter " + p.name + ": unsupported type";
    if (p.type.pointers == 0 && p.type.vt == VT_VARIANT)
      return "parameter " + p.name + ": a VARIANT is passed by pointer (VARIANT*)";
    if (out && p.type.pointers != 1) return "parameter " + p.name + ": an [out] parameter must be a pointer";
    if (in && !out && p.type.pointers && p.type.vt != VT_VARIANT)
      return "parameter " + p.name + ": an [in] pointer must be VARIANT*";
    if (retval && (!out || in || i + 1 != f.params.size()))
      return "parameter " + p.name + ": [retval] must be the last parameter, [out] only";
    if (optional && (p.type.vt != VT_VARIANT || out || retval))
      return "parameter " + p.name + ": [optional] is for [in] VARIANT* parameters";
    if (!optional && !retval && optionalSeen)
      return "parameter " + p.name + ": follows an [optional] parameter and must be optional";
    optionalSeen = optionalSeen || optional;
    if (p.type.pointers == 0 && p.type.vt == VT_R8)
      ++reals;
    else
      ++integers;
  }
  if (integers > kMaxIntegerArgs || reals > kMaxRealArgs) return "too many parameters";
  return {};
}

// ---------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (uint8_t b : g.Data4) U8(b);
  }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  void TypeRef(const Type& t) {
    U16(t.vt);
    U8(t.pointers);
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Serialize(const Library& lib) {
  Writer w;
  for (char c : kMagic) w.U8(static_cast<uint8_t>(c));
  w.U16(kVersion);
  w.U16(0);
  w.U32(0);  // total size, patched below
  w.Guid(lib.guid);
  w.U16(lib.major);
  w.U16(lib.minor);
  w.U32(lib.lcid);
  w.U16(lib.flags);
  w.Str(lib.name);
  w.Str(lib.help);
  w.U32(static_cast<uint32_t>(lib.types.size()));
  for (const TypeEntry& t : lib.types) {
    w.U16(t.kind);
    w.U16(t.flags);
    w.Guid(t.guid);
    w.U16(t.major);
    w.U16(t.minor);
    w.Str(t.name);
    w.Str(t.help);
    w.Str(t.base);
    w.U32(static_cast<uint32_t>(t.functions.size()));
    for (const Function& f : t.functions) {
      w.U32(static_cast<uint32_t>(f.memid));
      w.Str(f.name);
      w.Str(f.help);
      w.TypeRef(f.result);
      w.U32(static_cast<uint32_t>(f.params.size()));
      for (const Param& p : f.params) {
        w.Str(p.name);
        w.U16(p.flags);
        w.TypeRef(p.type);
      }
    }
    w.U32(static_cast<uint32_t>(t.impls.size()));
    for (const Impl& i : t.impls) {
      w.Str(i.name);
      w.U16(i.flags);
    }
  }
  std::vector<uint8_t>& out = w.Bytes();
  uint32_t size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading: every count is checked against the bytes that remain, so a damaged file fails
// cleanly instead of reading past its end or allocating without bound.

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return *p_++;
  }
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  GUID Guid() {
    GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (uint8_t& b : g.Data4) b = U8();
    return g;
  }
  std::string Str() {
    uint32_t n = U32();
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  Type TypeRef() {
    Type t;
    t.vt = U16();
    t.pointers = U8();
    return t;
  }
  // A count of items of at least `minimum` bytes each.
  uint32_t Count(size_t minimum) {
    uint32_t n = U32();
    if (ok_ && n > Left() / minimum) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || Left() < n) ok_ = false;
    return ok_;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

enum class ReadResult { Ok, NotThisFormat, Damaged };

inline ReadResult Deserialize(const uint8_t* data, size_t size, Library* lib) {
  if (size < 12 || std::memcmp(data, kMagic, 4) != 0) return ReadResult::NotThisFormat;
  Reader r(data, size);
  for (int i = 0; i < 4; ++i) r.U8();
  if (r.U16() != kVersion) return ReadResult::NotThisFormat;
  r.U16();
  if (r.U32() != size) return ReadResult::Damaged;
  lib->guid = r.Guid();
  lib->major = r.U16();
  lib->minor = r.U16();
  lib->lcid = r.U32();
  lib->flags = r.U16();
  lib->name = r.Str();
  lib->help = r.Str();
  uint32_t types = r.Count(40);
  for (uint32_t i = 0; i < types && r.ok(); ++i) {
    TypeEntry t;
    t.kind = r.U16();
    t.flags = r.U16();
    t.guid = r.Guid();
    t.major = r.U16();
    t.minor = r.U16();
    t.name = r.Str();
    t.help = r.Str();
    t.base = r.Str();
    uint32_t functions = r.Count(19);
    for (uint32_t j = 0; j < functions && r.ok(); ++j) {
      Function f;
      f.memid = static_cast<int32_t>(r.U32());
      f.name = r.Str();
      f.help = r.Str();
      f.result = r.TypeRef();
      uint32_t params = r.Count(9);
      for (uint32_t k = 0; k < params && r.ok(); ++k) {
        Param p;
        p.name = r.Str();
        p.flags = r.U16();
        p.type = r.TypeRef();
        f.params.push_back(std::move(p));
      }
      t.functions.push_back(std::move(f));
    }
    uint32_t impls = r.Count(6);
    for (uint32_t j = 0; j < impls && r.ok(); ++j) {
      Impl m;
      m.name = r.Str();
      m.flags = r.U16();
      t.impls.push_back(std::move(m));
    }
    lib->types.push_back(std::move(t));
  }
  if (!r.ok() || r.Left() != 0) return ReadResult::Damaged;
  return ReadResult::Ok;
}

// Index of the interface named `name` among the first `before` types, or -1.
inline int FindInterface(const Library& lib, const std::string& name, size_t before) {
  for (size_t i = 0; i < before && i < lib.types.size(); ++i) {
    const TypeEntry& t = lib.types[i];
    if ((t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) && t.name == name) return static_cast<int>(i);
  }
  return -1;
}

// Names are looked up as zero-terminated text: one with a zero inside could never be found.
inline bool HasZero(const std::string& name) { return name.find('\0') != std::string::npos; }

// Empty when the library is consistent; else what is wrong.
inline std::string CheckLibrary(const Library& lib) {
  if (HasZero(lib.name)) return "the library's name holds a zero character";
  for (size_t i = 0; i < lib.types.size(); ++i) {
    const TypeEntry& t = lib.types[i];
    if (HasZero(t.name) || HasZero(t.base)) return "a type's name holds a zero character";
    for (const Function& f : t.functions) {
      if (HasZero(f.name)) return t.name + ": a method's name holds a zero character";
      for (const Param& p : f.params)
        if (HasZero(p.name)) return t.name + "::" + f.name + ": a parameter's name holds a zero character";
    }
    for (const Impl& m : t.impls)
      if (HasZero(m.name)) return t.name + ": an interface name holds a zero character";
    for (size_t j = 0; j < i; ++j)
      if (lib.types[j].guid == t.guid) return t.name + ": identifier used twice";
    if (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) {
      if (!t.impls.empty()) return t.name + ": an interface implements nothing";
      bool dispatchBased = t.base == "IDispatch";
      if (t.base != "IUnknown" && !dispatchBased) {
        int b = FindInterface(lib, t.base, i);
        if (b < 0) return t.name + ": base " + t.base + " is not IUnknown, IDispatch or an earlier interface";
        dispatchBased = lib.types[b].kind == TKIND_DISPATCH || (lib.types[b].flags & TYPEFLAG_FDISPATCHABLE);
      }
      if ((t.flags & TYPEFLAG_FDUAL) && !dispatchBased) return t.name + ": a dual interface derives from IDispatch";
      for (size_t f = 0; f < t.functions.size(); ++f) {
        std::string problem = CheckFunction(t.functions[f]);
        if (!problem.empty()) return t.name + "::" + t.functions[f].name + ": " + problem;
        for (size_t g = 0; g < f; ++g)
          if (t.functions[g].memid == t.functions[f].memid)
            return t.name + "::" + t.functions[f].name + ": dispatch identifier used twice";
      }
    } else if (t.kind == TKIND_COCLASS) {
      if (!t.functions.empty() || !t.base.empty()) return t.name + ": a class has no methods of its own";
      for (const Impl& m : t.impls)
        if (FindInterface(lib, m.name, lib.types.size()) < 0) return t.name + ": unknown interface " + m.name;
    } else {
      return t.name + ": unsupported kind of type";
    }
  }
  return {};
}

}  // namespace typelib
