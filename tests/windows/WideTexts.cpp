// Writes what the platform's wide calls give for a few locales, as the script suite Text.vbs
// expects the object to hand it: per locale its line "locale<TAB>id", then each picture of
// the short-date, long-date and time lists in the order enumerated, each date picture with
// its sample of today, and the default calendar's name. UTF-16 with a byte-order mark, lines
// ended by CR LF, into the file named first; prints the system's ANSI code page.
#include <stdio.h>

#include <string>
#include <vector>

#include "Platform.h"

namespace {

std::vector<std::wstring>* g_texts;
BOOL CALLBACK Collect(LPWSTR text) {
  g_texts->push_back(text);
  return TRUE;
}

std::vector<std::wstring> Pictures(LCID locale, int kind) {
  std::vector<std::wstring> pictures;
  g_texts = &pictures;
  if (kind == 2)
    EnumTimeFormatsW(Collect, locale, 0);
  else
    EnumDateFormatsW(Collect, locale, kind == 0 ? DATE_SHORTDATE : DATE_LONGDATE);
  g_texts = nullptr;
  return pictures;
}

std::wstring Sample(LCID locale, const std::wstring& picture) {
  wchar_t out[256];
  const int units = GetDateFormatW(locale, 0, nullptr, picture.c_str(), out, 256);
  return units > 0 ? std::wstring(out, units - 1) : std::wstring();
}

std::wstring CalendarName(LCID locale) {
  wchar_t type[8] = {};
  GetLocaleInfoW(locale, LOCALE_ICALENDARTYPE, type, 8);
  std::vector<std::wstring> names;
  g_texts = &names;
  EnumCalendarInfoW(Collect, locale, static_cast<CALID>(_wtoi(type)), CAL_SCALNAME);
  g_texts = nullptr;
  return names.empty() ? std::wstring() : names.front();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wide_texts FILE\n");
    return 2;
  }
  const LCID locales[] = {1041, 2052, 1049, 1032, 1081};  // ja-JP, zh-CN, ru-RU, el-GR, hi-IN
  const wchar_t* kinds[] = {L"short", L"long", L"time"};
  std::wstring text = L"\uFEFF";
  for (LCID locale : locales) {
    text += L"locale\t" + std::to_wstring(locale) + L"\r\n";
    for (int kind = 0; kind < 3; ++kind) {
      for (const std::wstring& picture : Pictures(locale, kind)) {
        text += std::wstring(kinds[kind]) + L"\t" + picture;
        if (kind != 2) text += L"\t" + Sample(locale, picture);
        text += L"\r\n";
      }
    }
    text += L"calendar\t" + CalendarName(locale) + L"\r\n";
  }
  FILE* file = fopen(argv[1], "wb");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  const bool written = fwrite(text.data(), sizeof(wchar_t), text.size(), file) == text.size();
  if (fclose(file) != 0 || !written) return 1;
  printf("system code page %u\n", GetACP());
  return 0;
}
