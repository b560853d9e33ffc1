// Windows' recorded locale facts: the generated tables and the search over them.
#include "RecordedLocales.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace nls {
namespace {

#include "WindowsLocaleTables.inc"

// A text runs from its own start to the start of the next one, so the start table needs one entry
// more than there are texts. The view points into the static table and carries its length; index
// must be a real one, not kRecordedNone.
std::u16string_view Text(uint16_t index) {
  return std::u16string_view(kRecordedText + kRecordedTextStart[index],
                             kRecordedTextStart[index + 1] - kRecordedTextStart[index]);
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Negative, zero or positive as a sorts before, with or after b, ignoring ASCII case.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Where one name begins the other, the shorter sorts first: "de" comes before "de-DE".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

const RecordedLocale* FindRecordedLocale(std::u16string_view name) {
  const RecordedLocale* end = std::end(kRecordedLocales);
  auto before = [](const RecordedLocale& locale, std::u16string_view wanted) {
    return CompareNames(Text(locale.name), wanted) < 0;
  };
  // The search holds only while the generated table is sorted in the order of CompareNames. It
  // yields the first name not before the wanted one, which may be a different name, hence the
  // equality test below.
  const RecordedLocale* found = std::lower_bound(std::begin(kRecordedLocales), end, name, before);
  return found != end && CompareNames(Text(found->name), name) == 0 ? found : nullptr;
}

bool RecordedText(const RecordedLocale& locale, int slot, std::u16string_view* text) {
  const uint16_t index = locale.values[slot];
  // *text keeps its old content here, so callers must look at the result first.
  if (index == kRecordedNone) return false;
  *text = Text(index);
  return true;
}

std::u16string_view RecordedName(const RecordedLocale& locale) { return Text(locale.name); }

size_t RecordedLocaleCount() { return std::size(kRecordedLocales); }

const RecordedLocale& RecordedLocaleAt(size_t index) { return kRecordedLocales[index]; }

}  // namespace nls
