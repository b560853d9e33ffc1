// GetCPInfo, GetCPInfoEx and IsDBCSLeadByte(Ex): what a page is, from Windows' own tables for
// its ANSI pages and from the converter for the others.
#include <cstdio>
#include <cstring>

#include "Conversion.h"
#include "Converters.h"
#include "Guard.h"
#include "Platform.h"
#include "TablePages.h"

namespace {

using codepage::Fail;

struct PageInfo {
  UINT maxCharSize = 1;
  BYTE defaultChar[MAX_DEFAULTCHAR] = {'?', 0};
  BYTE leadByte[MAX_LEADBYTES] = {};
  WCHAR unicodeDefault = u'?';
  char name[MAX_PATH] = {};
};

// False: the page is none the platform converts (0 to 3 resolved).
bool DescribePage(UINT cp, PageInfo& info) {
  if (const codepage::TablePage* page = codepage::FindTablePage(cp)) {
    info.maxCharSize = page->maxCharSize;
    info.defaultChar[0] = static_cast<BYTE>(page->defaultChar > 0xFF ? page->defaultChar >> 8 : page->defaultChar);
    info.defaultChar[1] = static_cast<BYTE>(page->defaultChar > 0xFF ? page->defaultChar & 0xFF : 0);
    std::memcpy(info.leadByte, page->leadRanges, MAX_LEADBYTES);
    info.unicodeDefault = static_cast<WCHAR>(page->unicodeDefault);
    std::snprintf(info.name, sizeof info.name, "%u  (%s)", cp, page->name);
    return true;
  }
  codepage::Converter* cnv = codepage::ThreadConverter(cp);
  if (!cnv) return false;
  // UTF-8 takes four bytes for a pair, UTF-7 up to five for a unit.
  info.maxCharSize = cp == CP_UTF8 ? 4 : cp == CP_UTF7 ? 5 : static_cast<UINT>(cnv->MaxCharSize());
  const std::string def = cp == CP_UTF8 || cp == CP_UTF7 ? std::string("?") : cnv->PageDefaultChar();
  for (size_t i = 0; i < def.size() && i < MAX_DEFAULTCHAR; ++i) info.defaultChar[i] = static_cast<BYTE>(def[i]);
  if (cp == CP_UTF8) info.unicodeDefault = 0xFFFD;
  if (cp == CP_UTF8 || cp == CP_UTF7)
    std::snprintf(info.name, sizeof info.name, "%u  (%s)", cp, cp == CP_UTF8 ? "UTF-8" : "UTF-7");
  else
    std::snprintf(info.name, sizeof info.name, "%u", cp);
  return true;
}

template <class Info>
void CopyCommon(const PageInfo& from, Info* to) {
  to->MaxCharSize = from.maxCharSize;
  std::memcpy(to->DefaultChar, from.defaultChar, MAX_DEFAULTCHAR);
  std::memcpy(to->LeadByte, from.leadByte, MAX_LEADBYTES);
}

// Fills the record through fill, or fails as Windows does for a page it has not.
template <class Fill>
BOOL Describe(UINT codePage, bool given, Fill fill) {
  if (!given) return Fail(ERROR_INVALID_PARAMETER);
  PageInfo info;
  const UINT cp = codepage::ResolvePage(codePage);
  if (!DescribePage(cp, info)) return Fail(ERROR_INVALID_PARAMETER);
  fill(cp, info);
  return TRUE;
}

// The names are ASCII, so the wide form takes each byte as a unit.
void CopyName(const PageInfo& info, CHAR* name) { std::memcpy(name, info.name, sizeof info.name); }
void CopyName(const PageInfo& info, WCHAR* name) {
  for (size_t i = 0; i < MAX_PATH; ++i) name[i] = static_cast<unsigned char>(info.name[i]);
}

// GetCPInfoExA and GetCPInfoExW, which differ in the name's characters alone.
template <class InfoEx>
BOOL DescribeEx(UINT codePage, DWORD flags, InfoEx* cpInfoEx) {
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  return Describe(codePage, cpInfoEx != nullptr, [&](UINT cp, const PageInfo& info) {
    CopyCommon(info, cpInfoEx);
    cpInfoEx->UnicodeDefaultChar = info.unicodeDefault;
    cpInfoEx->CodePage = cp;
    CopyName(info, cpInfoEx->CodePageName);
  });
}

}  // namespace

extern "C" {

BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO cpInfo) {
  return support::GuardLastError<BOOL>(FALSE, [&] {
    return Describe(codePage, cpInfo != nullptr, [&](UINT, const PageInfo& info) { CopyCommon(info, cpInfo); });
  });
}

BOOL WINAPI GetCPInfoExA(UINT codePage, DWORD flags, LPCPINFOEXA cpInfoEx) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return DescribeEx(codePage, flags, cpInfoEx); });
}

BOOL WINAPI GetCPInfoExW(UINT codePage, DWORD flags, LPCPINFOEXW cpInfoEx) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return DescribeEx(codePage, flags, cpInfoEx); });
}

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  return support::GuardLastError<BOOL>(FALSE, [&]() -> BOOL {
    PageInfo info;
    const UINT cp = codepage::ResolvePage(codePage);
    if (!DescribePage(cp, info)) return Fail(ERROR_INVALID_PARAMETER);
    for (size_t i = 0; i + 1 < MAX_LEADBYTES && info.leadByte[i] != 0; i += 2)
      if (testChar >= info.leadByte[i] && testChar <= info.leadByte[i + 1]) return TRUE;
    return FALSE;
  });
}

BOOL WINAPI IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

}  // extern "C"
