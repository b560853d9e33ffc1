// Many threads loading and using locales at once get the answers one thread gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

// Mostly locales that no other test of this program loads, so that the threads race to
// load them; the last two bring in calendars of ICU's own.
const char* const kLocales[] = {"fi-FI", "nb-NO", "cs-CZ", "hu-HU", "uk-UA", "id-ID", "sv-SE", "da-DK",
                                "pt-BR", "it-IT", "ro-RO", "bg-BG", "ar-EG", "fa-IR", "ja-JP", "he-IL"};

thread_local std::u16string t_Pictures;

BOOL CALLBACK Append(LPWSTR picture) {
  t_Pictures += picture;
  t_Pictures += u'|';
  return TRUE;
}

std::string Everything(LCID locale, const SYSTEMTIME& when) {
  std::string text = Date(locale, DATE_LONGDATE, when, nullptr) + "/" +
                     Date(locale, DATE_USE_ALT_CALENDAR, when, "gg yyyy MMMM d dddd") + "/" +
                     TimeText(locale, 0, when, nullptr) + "/" + Info(locale, LOCALE_SNATIVELANGNAME) + "/" +
                     Info(locale, LOCALE_INEGCURR) + "/";
  t_Pictures.clear();
  EnumDateFormatsW(Append, locale, DATE_SHORTDATE);
  EnumTimeFormatsW(Append, locale, 0);
  EnumCalendarInfoW(Append, locale, ENUM_ALL_CALENDARS, CAL_SCALNAME);
  return text + U8(t_Pictures);
}

TEST(Concurrency, ThreadsAgreeWhileLoadingLocales) {
  constexpr int kThreads = 8;
  const SYSTEMTIME when = Time(2027, 3, 23, 21, 30, 0);
  std::vector<std::vector<std::string>> results(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 20; ++round) {
        // Each thread walks the locales in its own order, and through its thread locale.
        for (size_t i = 0; i < std::size(kLocales); ++i) {
          const char* name = kLocales[(i + static_cast<size_t>(t) * 3) % std::size(kLocales)];
          LCID locale = Lcid(name);
          if (round % 2) {
            ASSERT_TRUE(SetThreadLocale(locale));
            locale = GetThreadLocale();
          }
          std::string all = std::string(name) + ":" + Everything(locale, when);
          if (round == 0)
            results[t].push_back(all);
          else if (std::find(results[t].begin(), results[t].end(), all) == results[t].end())
            results[t].push_back(all);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::string> expected;
  for (const char* name : kLocales) expected.push_back(std::string(name) + ":" + Everything(Lcid(name), when));
  std::sort(expected.begin(), expected.end());
  for (int t = 0; t < kThreads; ++t) {
    std::sort(results[t].begin(), results[t].end());
    EXPECT_EQ(results[t], expected) << "thread " << t;
  }
  for (const auto& text : expected) EXPECT_EQ(text.find("error"), std::string::npos) << text;
}

}  // namespace
