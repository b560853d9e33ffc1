// The type library loader, from memory and from a file. Whatever the bytes, loading either
// refuses them with an error or gives a library whose every type, function, name and
// reference can be read and released; the two ways in agree.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;

// Splits an input into a mode byte, a probe name and library bytes, loads the bytes from memory
// and, when the mode asks for it, again from a file, and walks whatever loads. WalkLibrary passes
// every type to WalkInfo, releases what it is handed and returns a short shape string by which the
// two loads are compared. A last Release that gives zero shows that the walk kept no reference.
// LLVMFuzzerInitialize sets g_file once, which has to happen before an input is written to disk.
std::string g_file;

// SysFreeString accepts null, so unfilled slots do no harm; count must not exceed the length of
// the array.
void Free(BSTR* texts, UINT count) {
  for (UINT i = 0; i < count; ++i) SysFreeString(texts[i]);
}

// Recurses into base types. The outer call passes depth 0 and a type at depth 6 descends no
// further, so types that name each other as bases still end the walk.
void WalkInfo(ITypeInfo* info, int depth) {
  TYPEATTR* attr = nullptr;
  FUZZ_CHECK(SUCCEEDED(info->GetTypeAttr(&attr)) && attr != nullptr);
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC* desc = nullptr;
    FUZZ_CHECK(SUCCEEDED(info->GetFuncDesc(f, &desc)) && desc != nullptr);
    FUZZ_CHECK(desc->cParams >= 0);
    BSTR names[40] = {};
    UINT count = 0;
    if (SUCCEEDED(info->GetNames(desc->memid, names, 40, &count))) {
      FUZZ_CHECK(count <= 40);
      // The function's own name gives its identifier back (the first match of that name).
      if (count > 0 && names[0]) {
        // Borrowed from names[0], so it is valid only until Free below.
        LPOLESTR name = names[0];
        MEMBERID id = 0;
        HRESULT hr = info->GetIDsOfNames(&name, 1, &id);
        std::string units;
        for (UINT k = 0; k < SysStringLen(name); ++k) units += std::to_string(name[k]) + " ";
        FUZZ_NOTE("GetIDsOfNames %s(%u units, kind %d, memid %d): 0x%08X", units.c_str(), SysStringLen(name),
                  attr->typekind, desc->memid, static_cast<unsigned>(hr));
        FUZZ_CHECK(SUCCEEDED(hr));
      }
      Free(names, count);
    }
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 0;
    if (SUCCEEDED(info->GetDocumentation(desc->memid, &name, &doc, &context, &file))) {
      SysFreeString(name);
      SysFreeString(doc);
      SysFreeString(file);
    }
    for (SHORT p = 0; p < desc->cParams; ++p) (void)desc->lprgelemdescParam[p].tdesc.vt;
    info->ReleaseFuncDesc(desc);
  }
  // Valid indexes end at cFuncs - 1, so cFuncs itself must be refused; a type without functions is
  // asked for index 0.
  FUNCDESC* past = nullptr;
  FUZZ_CHECK(FAILED(info->GetFuncDesc(attr->cFuncs, &past)));
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    HREFTYPE ref = 0;
    INT flags = 0;
    (void)info->GetImplTypeFlags(i, &flags);
    if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref))) {
      ITypeInfo* base = nullptr;
      if (SUCCEEDED(info->GetRefTypeInfo(ref, &base)) && base) {
        if (depth < 6) WalkInfo(base, depth + 1);
        base->Release();
      }
    }
  }
  // Released last, since the loops above read their bounds from attr.
  info->ReleaseTypeAttr(attr);
  BSTR name = nullptr;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) SysFreeString(name);
  // The library comes back with a reference added; if it were kept, the caller's check that
  // Release gives 0 would fail.
  ITypeLib* owner = nullptr;
  UINT index = 0;
  if (SUCCEEDED(info->GetContainingTypeLib(&owner, &index)) && owner) owner->Release();
}

// Walks the whole library; returns its shape for comparison.
std::string WalkLibrary(ITypeLib* lib, const std::u16string& probe) {
  std::string shape;
  TLIBATTR* attr = nullptr;
  FUZZ_CHECK(SUCCEEDED(lib->GetLibAttr(&attr)) && attr != nullptr);
  shape += std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
  lib->ReleaseTLibAttr(attr);
  const UINT count = lib->GetTypeInfoCount();
  // Version 1.0 with two types of kinds 3 and 4 gives "1.0:2,3,4".
  shape += ":" + std::to_string(count);
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind;
    FUZZ_CHECK(SUCCEEDED(lib->GetTypeInfoType(i, &kind)));
    shape += "," + std::to_string(kind);
    ITypeInfo* info = nullptr;
    FUZZ_CHECK(SUCCEEDED(lib->GetTypeInfo(i, &info)) && info != nullptr);
    WalkInfo(info, 0);
    info->Release();
    BSTR name = nullptr;
    if (SUCCEEDED(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr))) SysFreeString(name);
  }
  ITypeInfo* none = nullptr;
  FUZZ_CHECK(FAILED(lib->GetTypeInfo(count, &none)));
  // A name from the input, looked up as a script host would.
  std::u16string name = probe;
  // The lookups take a writable buffer, hence the copy; probe itself must stay the same for the
  // second walk.
  BOOL found = FALSE;
  (void)lib->IsName(reinterpret_cast<LPOLESTR>(name.data()), 0, &found);
  ITypeInfo* infos[4] = {};
  MEMBERID ids[4] = {};
  // Goes in as the capacity of both arrays and comes back as the number of matches.
  USHORT wanted = 4;
  if (SUCCEEDED(lib->FindName(reinterpret_cast<LPOLESTR>(name.data()), 0, infos, ids, &wanted))) {
    FUZZ_CHECK(wanted <= 4);
    for (USHORT k = 0; k < wanted; ++k)
      if (infos[k]) infos[k]->Release();
  }
  return shape;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzz::TemporaryFolder("typelib") + "/library.tlb";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  const std::u16string probe = in.units(12);
  std::string bytes = in.rest();
  // The total size in the header follows the bytes, so that mutations reach the body.
  if ((mode & 1) && bytes.size() >= 12) {
    // Bytes 8 to 11 are overwritten, so at least 12 must be there; a body of 300 bytes gets the
    // value 300.
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    memcpy(&bytes[8], &total, 4);
  }
  ITypeLib* fromMemory = nullptr;
  HRESULT memory = PlatformLoadTypeLibFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()), &fromMemory);
  std::string shape;
  if (SUCCEEDED(memory)) {
    FUZZ_CHECK(fromMemory != nullptr);
    shape = WalkLibrary(fromMemory, probe);
    FUZZ_CHECK(fromMemory->Release() == 0);
  } else {
    FUZZ_CHECK(fromMemory == nullptr);
  }
  if (mode & 2) {
    // O_TRUNC matters because all inputs share one path: a short library must not keep the tail of
    // a longer one.
    int fd = open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
    std::u16string path(g_file.begin(), g_file.end());
    ITypeLib* fromFile = nullptr;
    HRESULT file = LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(path.c_str()), REGKIND_NONE, &fromFile);
    FUZZ_NOTE("memory 0x%08X, file 0x%08X", static_cast<unsigned>(memory), static_cast<unsigned>(file));
    // Success is compared, not the code, so the two ways may refuse with different errors.
    FUZZ_CHECK(SUCCEEDED(file) == SUCCEEDED(memory));
    if (SUCCEEDED(file)) {
      FUZZ_CHECK(WalkLibrary(fromFile, probe) == shape);
      FUZZ_CHECK(fromFile->Release() == 0);
    }
  }
  return 0;
}
