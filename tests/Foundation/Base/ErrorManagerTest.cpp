/*
 * Checks how failures are recorded per thread: a report takes the thread's last error code, makes
 * a record with a message on the first failure and adds a file and line on later ones. Records and
 * locations come from pools of fixed size, given to the CT_ErrorManager constructor, and tests
 * with small pools show what happens when they run out. Some tests use the process-wide manager,
 * others one of their own. SetLastError must come right before the report on the same thread,
 * since the code travels through that thread's state.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <string>
#include <thread>
#include <vector>

#include "ErrorManager.h"
#include "Platform.h"
#include "Probe.h"

namespace {

// Widens each char by itself without decoding, which is right only for ASCII text.
std::basic_string<WCHAR> Wide(const std::string& s) { return std::basic_string<WCHAR>(s.begin(), s.end()); }

// The system's message for a code, as a record holds it: this platform's are the project's own
// words (given here), Windows has texts of its own, read back with the line end taken off.
std::basic_string<WCHAR> Message(DWORD n_Code, const char* qccz_Ours) {
#ifdef _WIN32
  // If the system has no text, FormatMessageW returns 0, the trimming loop does not run and the
  // result is empty.
  WCHAR au_Text[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, n_Code, 0, au_Text, 512,
                           nullptr);
  while (n > 0 && (au_Text[n - 1] == '\r' || au_Text[n - 1] == '\n' || au_Text[n - 1] == ' ')) --n;
  return std::basic_string<WCHAR>(au_Text, n);
#else
  return Wide(qccz_Ours);
#endif
}

// Follows the list from the first report to the latest. The file names are copied into strings, so
// comparisons go by text, not by pointer.
std::vector<std::pair<std::string, int>> Locations(const st_error* pso) {
  std::vector<std::pair<std::string, int>> v;
  for (const st_location* p = pso->pso_FirstLocation; p; p = p->pso_Next) v.emplace_back(p->qccz_File, p->n_Line);
  return v;
}

// Records keep the pointer to the file name, so these names have static storage and outlive any
// record made from them.
const char kFileA[] = "s:\\32\\Source\\Sample\\A";
const char kFileB[] = "s:\\32\\Source\\Sample\\B";

// Each case runs on a thread of its own, so the thread starts without a record.
template <typename F>
void OnNewThread(F f) {
  // Joining at once keeps the steps in order and lets the function refer to the caller's locals. A
  // failed ASSERT inside it ends only that function, not the test.
  std::thread(f).join();
}

TEST(ErrorManager, ExistsAfterStartUp) {
  ASSERT_NE(CT_ErrorManager::spco_Get(), nullptr);
  EXPECT_FALSE(CT_ErrorManager::spco_Get()->b_GetInterruptOnError());
  EXPECT_TRUE(CT_ErrorManager::spco_Get()->b_GetDebugMessageOnError());
}

TEST(ErrorManager, FirstFailureMakesTheRecordLaterOnesAddLocations) {
  OnNewThread([] {
    CT_ErrorManager* pco = CT_ErrorManager::spco_Get();
    EXPECT_FALSE(pco->b_IsSetError());
    SetLastError(ERROR_FILE_NOT_FOUND);
    sv_ReportFailure(kFileA, 350);
    // Reporting uses up the code, so an old error cannot be reported again by mistake.
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_TRUE(pco->b_IsSetError());
    const st_error* pso = pco->pcso_GetError();
    EXPECT_EQ(pso->n_Code, 2u);
    EXPECT_EQ(pso->n_Thread, GetCurrentThreadId());
    EXPECT_EQ(std::basic_string<WCHAR>(pso->au_Text),
              Wide("(2): ") + Message(2, "No file was found at the path given."));
    EXPECT_EQ(pso->n_Locations, 1u);

    // The second code is different on purpose: the record must keep the first failure's code and
    // text, and only the location list grows.
    SetLastError(ERROR_ACCESS_DENIED);
    sv_ReportFailure(kFileB, 198);
    EXPECT_EQ(pso->n_Code, 2u);
    EXPECT_EQ(std::basic_string<WCHAR>(pso->au_Text),
              Wide("(2): ") + Message(2, "No file was found at the path given."));
    EXPECT_EQ(pso->n_Locations, 2u);
    EXPECT_EQ(Locations(pso), (std::vector<std::pair<std::string, int>>{{kFileA, 350}, {kFileB, 198}}));
    EXPECT_EQ(pso->pso_LastLocation->qccz_File, kFileB);  // the text is kept by pointer
  });
}

// The text shows the code as a signed 32-bit number: 0x80070005 is 2147942405, and less 4294967296
// that is -2147024891. The n_Code field keeps the unsigned value.
TEST(ErrorManager, CodesWithTheTopBitAreNegative) {
  CT_ErrorManager co(2, 4);
  SetLastError(0x80070005);
  co.v_ReportFailure(kFileA, 1);
  EXPECT_EQ(std::basic_string<WCHAR>(co.pcso_GetError()->au_Text),
            Wide("(-2147024891): ") + Message(0x80070005, "The caller may not do this to the object it names."));
  EXPECT_EQ(co.pcso_GetError()->n_Code, 0x80070005u);
}

TEST(ErrorManager, ACodeWithoutMessageStillGetsARecord) {
  CT_ErrorManager co(2, 4);
  SetLastError(123456);
  co.v_ReportFailure(kFileA, 1);
  ASSERT_TRUE(co.b_IsSetError());
  // The number and separator are written even when no message follows, so the text ends in a
  // space.
  EXPECT_EQ(std::basic_string<WCHAR>(co.pcso_GetError()->au_Text), Wide("(123456): "));
}

TEST(ErrorManager, NarrowMessagesOnOlderPlatforms) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  PlatformSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  // The probe must run after the version is set, as the family checked next comes from it.
  sv_ProbePlatform();
  ASSERT_EQ(sn_GetPlatformFamily(), 4);
  CT_ErrorManager co(2, 4);
  SetLastError(ERROR_INVALID_PARAMETER);
  co.v_ReportFailure(kFileA, 1);
  // Restored before the comparison, so later tests see the real platform; the record already holds
  // its finished text.
  PlatformResetVersion();
  sv_ProbePlatform();
  EXPECT_EQ(std::basic_string<WCHAR>(co.pcso_GetError()->au_Text),
            Wide("(87): One of the arguments given is not valid."));
}

// A run of line-end characters becomes one space, or nothing when a space stands before it, and a
// run at the end is dropped. Spaces already there are kept: "a  \r\n\r\nb" keeps its two. A text
// of line ends alone becomes a single space.
TEST(ErrorManager, TidyTextJoinsLines) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"first\r\nsecond\r\n", "first second"}, Case{"first \r\nsecond\r\n", "first second"},
                        Case{"a\nb\rc", "a b c"}, Case{"one line", "one line"}, Case{"\r\n", " "},
                        Case{"x\r\n\r\n", "x"}, Case{"a  \r\n\r\nb", "a  b"}, Case{"", ""}}) {
    std::basic_string<WCHAR> text = Wide(c.in);
    // The text is changed in place and may get shorter, so the result is read through c_str up to
    // the first zero.
    text.push_back(0);
    CT_ErrorManager::v_TidyText(text.data());
    EXPECT_EQ(std::basic_string<WCHAR>(text.c_str()), Wide(c.out)) << c.in;
  }
}

TEST(ErrorManager, LocationsRunOutQuietly) {
  // Room for three records and five locations, so the locations run out first.
  CT_ErrorManager co(3, 5);
  OnNewThread([&] {
    for (int n = 0; n < 3; ++n) co.v_ReportFailure(kFileA, n);
    EXPECT_EQ(co.pcso_GetError()->n_Locations, 3u);
  });
  OnNewThread([&] {
    // The first thread has ended, but its three locations stay taken, so two are left. Reports 0
    // and 1 get them; 2 and 3 are dropped without harming the record.
    for (int n = 0; n < 4; ++n) co.v_ReportFailure(kFileB, n);
    EXPECT_EQ(co.pcso_GetError()->n_Locations, 2u);  // the pool held 5 in all
    EXPECT_EQ(co.pcso_GetError()->pso_LastLocation->n_Line, 1);
  });
}

TEST(ErrorManager, ThirtyTwoThreadsTwentyRecords) {
  CT_ErrorManager co(20, 100);
  constexpr int kThreads = 32;
  std::vector<std::thread> threads;
  // Vectors of int, not bool: vector<bool> packs its flags into shared words, and threads writing
  // neighbouring ones would race.
  std::vector<int> b_Recorded(kThreads), n_Locations(kThreads), n_Codes(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < 3; ++r) {
        SetLastError(DWORD(1000 + t));
        co.v_ReportFailure(kFileA, t * 10 + r);
      }
      b_Recorded[t] = co.b_IsSetError();
      // Twelve of the 32 threads find no record left and get null here. Which ones they are
      // depends on timing, so only totals are checked.
      if (const st_error* pso = co.pcso_GetError()) {
        n_Codes[t] = int(pso->n_Code);
        int n = 0;
        for (const st_location* p = pso->pso_FirstLocation; p; p = p->pso_Next, ++n)
          EXPECT_EQ(p->n_Line / 10, t);  // no location of another thread
        n_Locations[t] = n;
        EXPECT_EQ(uint32_t(n), pso->n_Locations);
      }
    });
  }
  for (auto& th : threads) th.join();
  int n_Records = 0, n_AllLocations = 0;
  for (int t = 0; t < kThreads; ++t) {
    if (!b_Recorded[t]) continue;
    ++n_Records;
    n_AllLocations += n_Locations[t];
    EXPECT_EQ(n_Codes[t], 1000 + t);
  }
  EXPECT_EQ(n_Records, 20);
  // Twenty records with three reports each need 60 locations, well within the pool of 100, so none
  // may be missing.
  EXPECT_EQ(n_AllLocations, 60);
}

}  // namespace
