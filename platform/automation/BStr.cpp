// BSTR storage: an 8-byte header whose last four bytes hold the byte length, the text,
// then two zero bytes (three when the byte length is odd, so the text stays terminated
// as 16-bit units). Memory comes from the process heap.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Platform.h"

namespace {
constexpr size_t kHeader = 8;
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BSTR AllocateBytes(const void* source, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  size_t total = kHeader + bytes + 3;
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, total));
  if (!block) return nullptr;
  std::memset(block, 0, kHeader);
  std::memcpy(block + kHeader - 4, &bytes, 4);
  char* text = block + kHeader;
  if (source)
    std::memmove(text, source, bytes);
  else
    std::memset(text, 0, bytes);
  std::memset(text + bytes, 0, 3);
  return reinterpret_cast<BSTR>(text);
}

size_t Length(const OLECHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}
}  // namespace

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t n = Length(text);
  if (n > kMaxBytes / 2) return nullptr;
  return AllocateBytes(text, static_cast<UINT>(n * 2));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxBytes / 2) return nullptr;
  return AllocateBytes(text, length * 2);
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR bytes, UINT length) { return AllocateBytes(bytes, length); }

INT WINAPI SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  // The new text may lie inside the old string, so copy before freeing; and a length past
  // the old string's end takes the old text and zeros, not what lies beyond the old block.
  const BSTR old = *target;
  const auto at = reinterpret_cast<uintptr_t>(text), begin = reinterpret_cast<uintptr_t>(old);
  const uintptr_t end = begin + size_t{SysStringLen(old)} * sizeof(OLECHAR);
  BSTR fresh;
  if (text && old && at >= begin && at <= end) {
    fresh = SysAllocStringLen(nullptr, length);
    if (fresh) std::memcpy(fresh, text, std::min<size_t>(end - at, size_t{length} * sizeof(OLECHAR)));
  } else {
    fresh = SysAllocStringLen(text, length);
  }
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

INT WINAPI SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocString(text);
  if (text && !fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

UINT WINAPI SysStringByteLen(BSTR text) {
  if (!text) return 0;
  UINT bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
  return bytes;
}

UINT WINAPI SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

void WINAPI SysFreeString(BSTR text) {
  if (text) HeapFree(GetProcessHeap(), 0, reinterpret_cast<char*>(text) - kHeader);
}

}  // extern "C"
