/*
 * Copies ICU's text, locale subtags and locale list into standard containers that no longer depend
 * on ICU's buffers.
 */
#include "Icu.h"

#include <unicode/uloc.h>

namespace support {

std::u16string FromIcu(const icu::UnicodeString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

std::string LocaleSubtag(const char* name, int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = get(name, buffer, sizeof buffer, &status);
  // A result that exactly fills the buffer is only a warning to ICU, so the length is tested too.
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

const std::set<std::string>& IcuAvailableLocales() {
  // Filled on the first call; concurrent first callers wait until it is complete.
  static const std::set<std::string> names = [] {
    std::set<std::string> result;
    int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) result.insert(uloc_getAvailable(i));
    return result;
  }();
  return names;
}

}  // namespace support
