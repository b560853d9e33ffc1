#pragma once

#include <string.h>

#include <string>

#include "CString.h"
#include "UString.h"

// Builds strings of either class from ASCII and reads them back, so that one table of
// cases can run through the narrow and the wide class.
namespace kit {
constexpr uint32_t kAll = CT_String::kn_All;

inline std::basic_string<WCHAR> Wide(const char* qcc) { return std::basic_string<WCHAR>(qcc, qcc + strlen(qcc)); }

template <class S>
S Make(const char* qcc);
template <>
inline CT_CString Make<CT_CString>(const char* qcc) {
  return CT_CString(qcc, kAll, 0);
}
template <>
inline CT_UString Make<CT_UString>(const char* qcc) {
  const std::basic_string<WCHAR> u = Wide(qcc);
  return CT_UString(u.c_str(), kAll);
}

// The zero-terminated view, one char a unit (units above 127 show as '?').
inline std::string View(const CT_CString& co) { return co.qccz_Get(); }
inline std::string View(const CT_UString& co) {
  std::string s;
  for (const WCHAR* qcu = co.qcuz_Get(); *qcu; ++qcu) s += *qcu < 128 ? char(*qcu) : '?';
  return s;
}
inline std::basic_string<WCHAR> Units(const CT_UString& co) { return co.qcuz_Get(); }

inline bool HasBlock(const CT_String& co) { return co.pcco_GetBuffer()->qcv_Get() != nullptr; }
inline uint32_t UseCount(const CT_String& co) { return co.pcco_GetBuffer()->n_GetUseCount(); }

// A string of neither concrete class.
struct Plain : CT_String {};
}  // namespace kit
