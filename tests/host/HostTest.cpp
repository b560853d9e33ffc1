// The host as a user runs it: the built program spawned with a registry of its own, on
// real locales, at a chosen moment (--at, or a fixed clock) where samples are compared.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Json.h"
#include "Platform.h"
#include "Schema.h"

// Spawns the built program as a child process and checks its exit status, its two output streams
// and the registry files it leaves. The Host fixture gives a test a temporary folder and an
// environment map, env_, which RunProgram hands to the child; a change to env_ therefore reaches
// the runs that follow it and not the test process. Run and RunJson build on RunProgram, adding
// the chosen moment and the parsing of the JSON document, and ExpectRefusal checks a failed run.
// Tests that edit or read a registry in-process set the real environment for that stretch and put
// it back or clear it afterwards.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The moment of the tests that compare samples, in UTC (the tests run with TZ=UTC): given
// with --at, or as the fixed clock of faketime.
constexpr char kMoment[] = "2026-03-14 15:09:26";
// The same instant as kMoment in the form the document prints. The two must change together, and
// with them the dates and times written out in the tests below.
constexpr char kMomentUtc[] = "2026-03-14T15:09:26Z";

// The outcome of one child process. The status stays -1 when nothing was started, is the exit code
// after a normal end, and 128 plus the signal number after a signal.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Returns the bytes unchanged. A file that cannot be opened reads as an empty string, so a check
// that some text is absent also holds when the file does not exist.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole content of an existing file. The parent folder has to exist already, which is
// why some tests create it first.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// An empty part is found in any text, so a test that passes a value from the document learns
// nothing from it if that value is empty.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A final newline adds no empty line: "a\nb\n" gives two lines, "a\nb" gives the same two, and an
// empty text gives none. The counts of stderr lines in the tests rest on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes the first match in the order of PATH, read from the test's own environment and not from
// env_. Gives an empty string when no folder holds an executable of that name. The full path is
// needed because posix_spawn, unlike posix_spawnp, does not search PATH.
std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Keeps each test apart from the account's real registry: both registry paths lie in a fresh
// temporary folder. The folder is made in SetUp and removed in TearDown, so paths built from dir_
// are good only within one test.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/substitutions-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Only the path is set here. No registry file exists until a command writes one, and several
    // tests check that a refused command has not created it.
    registry_ = dir_ / "registry";
    env_["PLATFORM_REGISTRY"] = registry_;
    // Lies in a subfolder that is not created here, so a machine-wide registration starts without
    // its folder, and a test that writes this file directly has to create the folder first.
    machine_ = dir_ / "machine" / "registry";
    env_["PLATFORM_MACHINE_REGISTRY"] = machine_;
    env_["TZ"] = "UTC";
    // LC_ALL outranks the other locale variables, so settings inherited from the developer's shell
    // do not decide which locale is shown.
    env_["LC_ALL"] = "en_US.UTF-8";
    env_["LANG"] = "en_US.UTF-8";
    // An inherited code page would change what the child works with; the one test that wants a
    // legacy code page sets it itself.
    env_.erase("PLATFORM_ACP");
  }
  void TearDown() override {
    // The overloads that take an error code do not throw, so a folder that is already gone does
    // not turn cleanup into a failure.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::remove(dir_.string() + ".lock", ignored);  // the folder itself served as a registry file
  }

  // Runs `program` with `args` in the fixture's environment; `clock` puts it under faketime.
  Result RunProgram(const std::string& program, const std::vector<std::string>& args, bool clock = false) {
    std::vector<std::string> argv;
    // A copy, so that the sanitizer option added for faketime does not leak into later runs of the
    // same test.
    std::map<std::string, std::string> env = env_;
    if (clock) {
      const std::string faketime = FindProgram("faketime");
      if (faketime.empty()) {
        ADD_FAILURE() << "faketime is not installed (Debian package faketime; ./scripts/test.sh installs it)";
        return Result();
      }
      // The command becomes faketime -f "2026-03-14 15:09:26" program args. The text carries no
      // zone, so it means UTC only while TZ in env_ is UTC.
      argv = {faketime, "-f", kMoment};
      // The preloaded clock comes before the sanitizer runtime in the library list.
      std::string asan = env.count("ASAN_OPTIONS") ? env["ASAN_OPTIONS"] + ":" : "";
      // Options already set are kept in front: "detect_leaks=0" becomes
      // "detect_leaks=0:verify_asan_link_order=0".
      env["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0";
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<std::string> envText;
    for (const auto& [key, value] : env) envText.push_back(key + "=" + value);
    // These arrays point into the strings of argv and envText, so neither vector may grow or
    // change from here until the spawn. Both arrays must end with a null pointer, which is how
    // posix_spawn finds their length.
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Files instead of pipes: the child can write any amount to both streams while the test simply
    // waits, with no full pipe to block it.
    const fs::path outPath = dir_ / "stdout", errPath = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so a child that tried to read could not
    // hang on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Result result;
    // posix_spawn returns the error number itself and does not report through errno; zero means
    // the child was started and has to be waited for.
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argp[0];
      return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 11 gives 139, so a crash cannot be mistaken for the statuses 0, 1
    // and 2 that the tests expect.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
  }

  // `at` shows the tests' moment.
  Result Run(const std::vector<std::string>& args, bool at = false) {
    std::vector<std::string> all = args;
    // Goes after the caller's arguments. A caller that passes its own --at must leave `at` false,
    // because the program refuses the option when it is given twice.
    if (at) all.insert(all.end(), {"--at", kMoment});
    return RunProgram(HOST_PROGRAM, all);
  }

  // Unlike Run, it fixes the moment by default. It demands status 0 and an empty stderr, so tests
  // that expect a warning or a failed item call Run and parse the output themselves.
  // --list-locales needs `at` false, since it accepts no moment.
  json::Value RunJson(const std::vector<std::string>& args, bool at = true) {
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    Result result = Run(withJson, at);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The checks here do not stop the test: after a failure the caller still receives a value,
    // perhaps an empty one, which is why callers test sizes before they index.
    json::Value value;
    std::string error;
    EXPECT_TRUE(json::Parse(result.out, &value, &error)) << error << "\n" << result.out;
    return value;
  }

  // Checks the one-line refusal: message on stderr, nothing on stdout, the status.
  void ExpectRefusal(const Result& result, int status, const std::string& message) {
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = Lines(result.err);
    // Ends this helper when the count is wrong, before lines[0] is touched; the calling test goes
    // on.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // A search from position 0 backwards can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(lines[0].rfind("substitutions: ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[0], message)) << lines[0];
  }

  fs::path dir_;
  fs::path registry_;
  fs::path machine_;
  // Starts as a copy of the test process's environment, so the child keeps PATH and the sanitizer
  // settings; SetUp then overrides what must be fixed. An entry is split at its first equals sign:
  // "A=b=c" becomes A with the value "b=c".
  std::map<std::string, std::string> env_ = [] {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
  }();
};

// Order and repetition are lost on purpose: two pictures that render alike give one text, so a
// count is either 0 or 1 and two lists compare equal whatever their order.
std::set<std::string> SampleTexts(const json::Value& list) {
  std::set<std::string> texts;
  for (const json::Value& item : list.items) texts.insert(item["sample"].text);
  return texts;
}

// At a chosen moment every locale's lists hold a known picture with its known sample,
// and every picture that asks for the four-digit year shows 2026.
TEST_F(Host, ShowsEachPictureWithItsSampleAtAChosenMoment) {
  // The expected texts all show kMoment, 14 March 2026 at 15:09:26, as one of the samples in the
  // locale's list.
  struct Case {
    const char* locale;
    const char* name;
    unsigned id;
    const char* shortDate;
    const char* longDate;
    const char* time;
    const char* number;
  } cases[] = {
      {"en-US", "en-US", 0x0409, "3/14/2026", "Saturday, March 14, 2026", "3:09:26 PM", "1,234,567.89"},
      {"de-DE", "de-DE", 0x0407, "14.03.2026", "Samstag, 14. März 2026", "15:09:26", "1.234.567,89"},
      {"ja-JP", "ja-JP", 0x0411, "2026/03/14", "2026年3月14日", "15:09:26", "1,234,567.89"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    json::Value report = RunJson({c.locale});
    EXPECT_EQ(report["locale"]["name"].text, c.name);
    EXPECT_EQ(report["locale"]["id"].number, c.id);
    EXPECT_EQ(report["calendar"]["rendered"].text, "default");
    for (const char* list : {"shortDate", "longDate", "time"}) {
      SCOPED_TRACE(list);
      // Stops before the loop below, which would pass without checking anything if the list were
      // missing.
      ASSERT_EQ(report[list].kind, json::Value::Array);
      EXPECT_GT(report[list].size(), 0u);
      for (const json::Value& item : report[list].items) {
        EXPECT_FALSE(item["picture"].text.empty());
        EXPECT_FALSE(item["sample"].text.empty()) << item["picture"].text;
        if (Contains(item["picture"].text, "yyyy")) {
          EXPECT_TRUE(Contains(item["sample"].text, "2026")) << item["picture"].text;
        }
      }
    }
    // A count of 1 means that some picture in the list gives this text; it does not say which one,
    // nor where it stands.
    EXPECT_EQ(SampleTexts(report["shortDate"]).count(c.shortDate), 1u);
    EXPECT_EQ(SampleTexts(report["longDate"]).count(c.longDate), 1u);
    EXPECT_EQ(SampleTexts(report["time"]).count(c.time), 1u);
    EXPECT_EQ(report["number"]["sample"].text, c.number);
    EXPECT_FALSE(report["calendarNames"]["default"].text.empty());
    // The fixture's registry files do not exist yet, so the program has to take its own module
    // instead of a registered one.
    EXPECT_EQ(report["module"]["origin"].text, "module");
  }
}

// The lists and the number follow Windows' own data: de-DE begins with its 24-hour default
// and offers no 12-hour picture (its designators are empty); fr-FR groups with a no-break
// space.
TEST_F(Host, ShowsWindowsDefaultsAndSeparators) {
  json::Value german = RunJson({"de-DE"});
  // Needed before items[0] is read on the next line.
  ASSERT_GT(german["time"].size(), 0u);
  EXPECT_EQ(german["time"].items[0]["picture"].text, "HH:mm:ss");
  for (const json::Value& item : german["time"].items) {
    EXPECT_FALSE(Contains(item["picture"].text, "tt")) << item["picture"].text;
    EXPECT_FALSE(Contains(item["sample"].text, "PM")) << item["sample"].text;
  }
  json::Value french = RunJson({"fr-FR"});
  // The JSON carries the separator itself, while the table further down names it by code point, as
  // U+00A0, because it could not be told from a plain space.
  EXPECT_EQ(french["number"]["grouping"].text, "\u00A0");
  EXPECT_EQ(french["number"]["sample"].text, "1\u00A0234\u00A0567,89");
  Result table = Run({"fr-FR"}, true);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(Contains(table.out, "grouping U+00A0")) << table.out;
}

// The table shows the same answers as the JSON document, one picture beside its sample.
TEST_F(Host, TableSetsEachSampleBesideItsPicture) {
  json::Value report = RunJson({"de-DE"});
  Result table = Run({"de-DE"}, true);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_FALSE(lines.empty());
  // The heading gives the identifier in both notations: 0x0407 is 1031.
  EXPECT_TRUE(Contains(lines[0], "de-DE") && Contains(lines[0], "0x0407") && Contains(lines[0], "1031")) << lines[0];
  for (const char* list : {"shortDate", "longDate", "time"}) {
    for (const json::Value& item : report[list].items) {
      bool found = false;
      for (const std::string& line : lines) {
        // The two spaces on either side make the match a whole column, so "dd.MM.yy" is not found
        // inside "dd.MM.yyyy".
        const size_t picture = line.find("  " + item["picture"].text + "  ");
        // The size is compared first because line.size() minus a longer sample would wrap round,
        // and compare would then throw. The sample has to be the very end of the line.
        if (picture != std::string::npos && line.size() >= item["sample"].text.size() &&
            line.compare(line.size() - item["sample"].text.size(), std::string::npos, item["sample"].text) == 0)
          found = true;
      }
      EXPECT_TRUE(found) << item["picture"].text << " / " << item["sample"].text << "\n" << table.out;
    }
  }
  EXPECT_TRUE(Contains(table.out, "1.234.567,89"));
  EXPECT_TRUE(Contains(table.out, report["calendarNames"]["default"].text));
}

// 1031, 0x0407, de-DE and the user's locale de_DE name the same locale: the same document.
TEST_F(Host, LocaleByIdentifierNameOrEnvironment) {
  // The raw output is compared, not the parsed value, so the documents must agree byte for byte.
  // That works because --at gives them all the same moment.
  const std::string byName = Run({"de-DE", "--json"}, true).out;
  // Without this, runs that all failed with empty output would count as equal.
  ASSERT_FALSE(byName.empty());
  EXPECT_EQ(Run({"1031", "--json"}, true).out, byName);
  EXPECT_EQ(Run({"0x0407", "--json"}, true).out, byName);
  // An upper-case prefix and a missing leading zero are accepted.
  EXPECT_EQ(Run({"0X407", "--json"}, true).out, byName);
  // POSIX names too, as the environment holds them.
  for (const char* name : {"de_DE", "de_DE.UTF-8", "de_DE.utf8", "de_DE@euro", "de_DE.ISO-8859-15@euro"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run({name, "--json"}, true).out, byName);
  }
  // Here the part after @ is not dropped as @euro is: latin picks the script and valencia the
  // variant of the locale name.
  EXPECT_EQ(RunJson({"sr_RS@latin"})["locale"]["name"].text, "sr-Latn-RS");
  EXPECT_EQ(RunJson({"ca_ES@valencia"})["locale"]["name"].text, "ca-ES-valencia");
  // Only the environment changes from here on, and the program is run without a locale argument.
  env_["LC_ALL"] = "de_DE.UTF-8";
  env_["LANG"] = "de_DE.UTF-8";
  EXPECT_EQ(Run({"--json"}, true).out, byName);
}

// Without a locale argument: LC_ALL, then LC_TIME, then LANG, an empty one counting as
// unset and LC_MESSAGES deciding nothing; one that names no locale is named in a warning.
TEST_F(Host, LocaleFromTheEnvironmentAsPosixOrdersIt) {
  // A null pointer means that the variable is removed and "" that it is set but empty. A null
  // warning means that stderr must stay empty.
  struct Case {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* lcMessages;
    const char* shown;
    const char* warning;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", "fr_FR.UTF-8", "en-US", nullptr},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", nullptr, "de-DE", nullptr},
      {"", "de_DE.UTF-8", "en_US.UTF-8", nullptr, "de-DE", nullptr},
      {"ja_JP.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", nullptr, "ja-JP", nullptr},
      {nullptr, "", "fr_FR.UTF-8", nullptr, "fr-FR", nullptr},
      {nullptr, nullptr, "C", nullptr, "en-US", nullptr},
      {nullptr, nullptr, "C.UTF-8", "de_DE.UTF-8", "en-US", nullptr},
      {nullptr, nullptr, nullptr, nullptr, "en-US", nullptr},
      {nullptr, nullptr, "xx_YY.UTF-8", nullptr, "en-US",
       "LANG=xx_YY.UTF-8 names no locale the platform knows; using en-US"},
      {"bogus", nullptr, "de_DE.UTF-8", nullptr, "de-DE",
       "LC_ALL=bogus names no locale the platform knows; using de-DE from LANG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + (c.warning ? c.warning : ""));
    const std::pair<const char*, const char*> settings[] = {
        {"LC_ALL", c.lcAll}, {"LC_TIME", c.lcTime}, {"LANG", c.lang}, {"LC_MESSAGES", c.lcMessages}};
    // All four variables are set or erased in every case, so nothing remains from SetUp or from
    // the case before.
    for (const auto& [name, value] : settings) {
      if (value)
        env_[name] = value;
      else
        env_.erase(name);
    }
    // Run and not RunJson, because a warning on stderr is expected in some cases while the status
    // is still 0.
    Result result = Run({"--json"}, true);
    EXPECT_EQ(result.status, 0) << result.err;
    json::Value report;
    ASSERT_TRUE(json::Parse(result.out, &report, nullptr)) << result.out;
    EXPECT_EQ(report["locale"]["name"].text, c.shown);
    // Compares the whole of stderr. With LC_ALL=bogus and LANG=de_DE.UTF-8 the one line must name
    // both the rejected setting and the one used instead.
    EXPECT_EQ(result.err, c.warning ? std::string("substitutions: ") + c.warning + "\n" : std::string());
  }
}

// --at renders the moment it names in every sample, in the zone TZ says, and the document
// names it; a zone or offset in the text stands for itself.
TEST_F(Host, RendersTheChosenMomentInTheZoneInEffect) {
  // For example 15:04 with the offset +05:30 is 09:34 in UTC, and 15:04:05 without an offset in
  // Berlin is 14:04:05 UTC in January but 13:04:05 in July. The rows for 1970 and 2038 are the
  // first and last seconds accepted; the seconds just outside are among the refused command lines
  // below.
  struct Case {
    const char* at;
    const char* zone;
    const char* utc;
    const char* local;
    const char* time;  // the de-DE sample of HH:mm:ss
  } cases[] = {
      {"2027-01-03T15:04:05", "Europe/Berlin", "2027-01-03T14:04:05Z", "2027-01-03T15:04:05+01:00", "15:04:05"},
      {"2027-07-03T15:04:05", "Europe/Berlin", "2027-07-03T13:04:05Z", "2027-07-03T15:04:05+02:00", "15:04:05"},
      {"2027-01-03T15:04:05Z", "America/New_York", "2027-01-03T15:04:05Z", "2027-01-03T10:04:05-05:00", "10:04:05"},
      {"2027-01-03 15:04+05:30", "UTC", "2027-01-03T09:34:00Z", "2027-01-03T09:34:00+00:00", "09:34:00"},
      {"1970-01-01T00:00:00Z", "UTC", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00", "00:00:00"},
      {"2038-01-19T03:14:07Z", "UTC", "2038-01-19T03:14:07Z", "2038-01-19T03:14:07+00:00", "03:14:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    env_["TZ"] = c.zone;
    // Passes false because the arguments already hold an --at of their own.
    json::Value report = RunJson({"de-DE", "--at", c.at}, false);
    EXPECT_EQ(report["moment"]["utc"].text, c.utc);
    EXPECT_EQ(report["moment"]["local"].text, c.local);
    EXPECT_TRUE(report["moment"]["fixed"].boolean);
    // Stays false when the list has no picture HH:mm:ss at all, so a missing picture fails like a
    // wrong sample.
    bool found = false;
    for (const json::Value& item : report["time"].items)
      if (item["picture"].text == "HH:mm:ss") found = item["sample"].text == c.time;
    EXPECT_TRUE(found) << c.time;
  }
  // Clocks in Berlin jump from 02:00 to 03:00 on 28 March 2027, so 02:30 does not occur on that
  // day and has to be refused instead of moved.
  env_["TZ"] = "Europe/Berlin";
  ExpectRefusal(Run({"de-DE", "--at", "2027-03-28T02:30"}), 2, "--at '2027-03-28T02:30' is no local time in this zone");
}

// Without --at every sample shows the one moment the document names, the system's now.
TEST_F(Host, CurrentMomentIsTheSystemClocksAndOneForAllSamples) {
  // The one run under faketime: the program asks the system for the time and gets the tests'
  // moment.
  Result result = RunProgram(HOST_PROGRAM, {"en-US", "--json"}, true);
  ASSERT_EQ(result.status, 0) << result.err;
  json::Value report;
  ASSERT_TRUE(json::Parse(result.out, &report, nullptr)) << result.out;
  EXPECT_EQ(report["moment"]["utc"].text, kMomentUtc);
  EXPECT_EQ(report["formatVersion"].number, 2);
  json::Value at = RunJson({"en-US"});
  // The frozen clock and --at must lead to the same second and the same samples, which ties the
  // tests that use --at to what a user sees without it.
  EXPECT_EQ(at["moment"]["seconds"].number, report["moment"]["seconds"].number);
  EXPECT_EQ(SampleTexts(at["shortDate"]), SampleTexts(report["shortDate"]));
  EXPECT_EQ(SampleTexts(at["time"]), SampleTexts(report["time"]));
}

// A schema that does not parse is reported here, but the value is still returned, so validation
// failures that follow may be a mere consequence.
json::Value LoadSchema() {
  json::Value schema;
  std::string error;
  EXPECT_TRUE(json::Parse(ReadFile(SCHEMA_FILE), &schema, &error)) << error;
  return schema;
}

// The shipped schema describes what --json prints, and a document it does not describe fails.
TEST_F(Host, DocumentsFitTheShippedSchema) {
  const json::Value schema = LoadSchema();
  // Covers a calendar request that is met, one that the locale cannot meet, and a locale given by
  // identifier, so that the optional parts of the document take different forms.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"de-DE"}, {"ja-JP", "--calendar", "alt"}, {"de-DE", "--calendar", "alt"}, {"ar-SA"}, {"0x0439"}}) {
    SCOPED_TRACE(args[0]);
    const json::Value report = RunJson(args);
    EXPECT_EQ(json::Validate(schema, report), std::vector<std::string>());
  }
  // The list is a different document, checked against the definition localeList inside the same
  // schema. It is run without a moment because --list-locales refuses one.
  const json::Value list = RunJson({"--list-locales"}, false);
  EXPECT_EQ(json::ValidateDefinition(schema, "localeList", list), std::vector<std::string>());

  // Changed documents fail where they were changed.
  struct Change {
    // The member is replaced by the parsed json text, or added when the document has none of that
    // name, as with "extra". The failure is the path of the bad value followed by the reason.
    const char* member;
    const char* json;
    const char* failure;
  } changes[] = {
      {"formatVersion", "1", "/formatVersion: not the constant value"},
      {"calendar", "\"alternative\"", "/calendar: a string where the type is not one"},
      {"moment", "{\"seconds\": 1.5, \"utc\": \"now\", \"local\": null, \"fixed\": true}",
       "/moment/seconds: a number where the type is not one"},
      {"extra", "0", "/: the member extra is not described"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.member);
    // A new document for each change, so that one damaged member does not show up in the next
    // case.
    json::Value report = RunJson({"de-DE"});
    ASSERT_TRUE(json::Parse(change.json, &report.members[change.member], nullptr));
    const std::vector<std::string> failures = json::Validate(schema, report);
    ASSERT_FALSE(failures.empty());
    // Only the first failure is compared; the changed moment holds further values that may fail as
    // well.
    EXPECT_EQ(failures[0], change.failure);
  }
  json::Value report = RunJson({"de-DE"});
  report.members.erase("module");
  // Compares the whole list: taking out one member must give exactly one failure.
  EXPECT_EQ(json::Validate(schema, report), std::vector<std::string>{"/: the member module is missing"});
}

// The alternative calendar changes the date samples only; ja-JP has one, de-DE none.
TEST_F(Host, AlternativeCalendarChangesOnlyTheDateSamples) {
  json::Value plain = RunJson({"ja-JP"});
  json::Value alt = RunJson({"ja-JP", "--calendar", "alt"});
  EXPECT_EQ(alt["calendar"]["requested"].text, "alternative");
  EXPECT_EQ(alt["calendar"]["rendered"].text, "alternative");
  // The note is null when the request was met and holds a reason when it was not, as for de-DE
  // below.
  EXPECT_EQ(alt["calendar"]["note"].kind, json::Value::Null);
  EXPECT_EQ(plain["calendar"]["rendered"].text, "default");
  EXPECT_FALSE(alt["calendarNames"]["alternative"].text.empty());
  // Both names are reported whichever calendar is rendered, so the two documents must agree on
  // them.
  EXPECT_EQ(alt["calendarNames"]["default"].text, plain["calendarNames"]["default"].text);
  EXPECT_EQ(alt["calendarNames"]["alternative"].text, plain["calendarNames"]["alternative"].text);
  EXPECT_EQ(alt["number"]["sample"].text, plain["number"]["sample"].text);
  EXPECT_EQ(SampleTexts(alt["time"]), SampleTexts(plain["time"]));
  // The sets only have to differ somewhere; that the new samples really use the Japanese era is
  // checked next.
  EXPECT_NE(SampleTexts(alt["longDate"]), SampleTexts(plain["longDate"]));
  // The Japanese calendar counts 2026 as Reiwa 8.
  bool reiwa = false;
  for (const std::string& sample : SampleTexts(alt["longDate"])) reiwa = reiwa || Contains(sample, "令和");
  EXPECT_TRUE(reiwa);

  // A locale without one says so, in the document and in the table, and renders the default.
  json::Value german = RunJson({"de-DE", "--calendar=alt"});
  EXPECT_EQ(german["calendarNames"]["alternative"].text, "");
  // The request changes nothing but the report about it: the dates are the same as without the
  // option.
  EXPECT_EQ(SampleTexts(german["longDate"]), SampleTexts(RunJson({"de-DE"})["longDate"]));
  EXPECT_EQ(german["calendar"]["requested"].text, "alternative");
  EXPECT_EQ(german["calendar"]["rendered"].text, "default");
  EXPECT_TRUE(Contains(german["calendar"]["note"].text, "de-DE has no alternative calendar"));
  Result table = Run({"de-DE", "--calendar", "alt"}, true);
  EXPECT_EQ(table.status, 0);
  EXPECT_TRUE(Contains(table.out, "Calendar      default (de-DE has no alternative calendar")) << table.out;
  EXPECT_TRUE(Contains(Run({"ja-JP", "--calendar", "alt"}, true).out, "Calendar      alternative\n"));
}

// With a legacy ANSI code page the narrow paths carry German text unchanged.
TEST_F(Host, LegacyCodePageKeepsTheLocaleText) {
  const std::string utf8 = Run({"de-DE", "--json"}, true).out;
  // The sample "14. März 2026" holds a letter outside ASCII, which takes one byte in code page
  // 1252 and two in UTF-8. The output must remain UTF-8 in either case.
  env_["PLATFORM_ACP"] = "1252";
  EXPECT_EQ(Run({"de-DE", "--json"}, true).out, utf8);
}

// Checks the table and the JSON list against each other: one line per entry with no heading line,
// identifiers in strictly rising order, and a name for every entry but the invariant locale.
TEST_F(Host, ListsThePlatformLocales) {
  Result table = Run({"--list-locales"});
  ASSERT_EQ(table.status, 0) << table.err;
  bool german = false;
  for (const std::string& line : Lines(table.out))
    german = german || (line.rfind("0x0407", 0) == 0 && Contains(line, "de-DE") && Contains(line, "German"));
  EXPECT_TRUE(german);

  json::Value list = RunJson({"--list-locales"}, false);
  ASSERT_EQ(list.kind, json::Value::Array);
  EXPECT_GT(list.size(), 100u);
  EXPECT_EQ(list.size(), Lines(table.out).size());
  // Lower than any identifier, so the first entry passes. Because the comparison is strict, a
  // repeated identifier fails too.
  double previous = -1;
  std::set<std::string> names;
  for (const json::Value& entry : list.items) {
    EXPECT_GT(entry["id"].number, previous);
    previous = entry["id"].number;
    // The invariant locale alone has an empty name.
    if (entry["id"].number != 0x7F) {
      EXPECT_FALSE(entry["name"].text.empty()) << entry["id"].number;
    }
    names.insert(entry["name"].text);
  }
  EXPECT_EQ(names.count("en-US"), 1u);
  EXPECT_EQ(names.count("ja-JP"), 1u);
}

// Across the platform's locales, scripts and separators of every kind, the document always
// parses, and an item that a method failed on is marked there and named on stderr.
TEST_F(Host, EveryLocaleGivesAValidDocument) {
  json::Value list = RunJson({"--list-locales"}, false);
  // Ensures that the step of nine below adds at least a dozen locales to the fixed ones.
  ASSERT_GT(list.size(), 100u);
  std::vector<std::string> locales = {"ar-SA", "he-IL", "th-TH", "hi-IN", "zh-TW", "ko-KR", "fr-FR", "de-CH"};
  // Takes entries 0, 9, 18 and so on. The number is cast to unsigned before it becomes text, since
  // a double would be written as "1031.000000" and refused as an identifier.
  for (size_t i = 0; i < list.size(); i += 9)
    locales.push_back(std::to_string(static_cast<unsigned>(list[i]["id"].number)));
  for (const std::string& locale : locales) {
    SCOPED_TRACE(locale);
    Result result = Run({locale, "--json"});
    // Status 1 is allowed here: the document is still printed when single items fail, and the end
    // of the loop ties the status to the marked errors.
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
    json::Value report;
    std::string error;
    ASSERT_TRUE(json::Parse(result.out, &report, &error)) << error << "\n" << result.out;
    // Collected in the order shortDate, longDate, time, number, calendarNames. The comparison with
    // stderr is of vectors, so the program must report its errors in this same order.
    std::vector<std::string> errors;
    for (const char* name : {"shortDate", "longDate", "time"})
      for (const json::Value& item : report[name].items)
        if (item["error"].kind == json::Value::String) errors.push_back(item["error"].text);
    for (const char* name : {"number", "calendarNames"})
      if (report[name]["error"].kind == json::Value::String) errors.push_back(report[name]["error"].text);
    std::vector<std::string> stderrLines;
    // Cuts off the prefix. sizeof counts the terminating null of the literal, hence the minus one:
    // 15 characters are dropped.
    for (const std::string& line : Lines(result.err)) stderrLines.push_back(line.substr(sizeof "substitutions: " - 1));
    EXPECT_EQ(stderrLines, errors);
    // The status says whether any item failed, so a caller need not search the document for
    // errors.
    EXPECT_EQ(result.status, errors.empty() ? 0 : 1);
    if (errors.empty()) {
      EXPECT_FALSE(report["number"]["sample"].text.empty());
    }
  }
}

// register writes the class into the registry file, activation then goes through it, and
// unregister takes it out again.
TEST_F(Host, RegisterActivateUnregister) {
  // --user is explicit because a plain register goes to the machine's file when the tests run as
  // root.
  Result registered = Run({"register", "--user"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_TRUE(Contains(registered.out, "Registered ")) << registered.out;
  ASSERT_TRUE(fs::exists(registry_));
  EXPECT_TRUE(Contains(ReadFile(registry_), "Substitutions.ISubstitution"));

  json::Value viaRegistry = RunJson({"de-DE"});
  EXPECT_EQ(viaRegistry["module"]["origin"].text, "registered");
  // Asks whether both paths lead to the same file, so links or a different spelling of the path do
  // not matter.
  EXPECT_TRUE(fs::equivalent(viaRegistry["module"]["path"].text, MODULE_FILE));
  EXPECT_EQ(viaRegistry["number"]["sample"].text, "1.234.567,89");

  Result unregistered = Run({"unregister", "--user"});
  ASSERT_EQ(unregistered.status, 0) << unregistered.err;
  EXPECT_TRUE(
      Contains(unregistered.out, "Unregistered " + viaRegistry["module"]["path"].text + " from " + registry_.string()))
      << unregistered.out;
  // Holds whether unregister leaves the file without the class or removes the file.
  EXPECT_FALSE(Contains(ReadFile(registry_), "Substitutions.ISubstitution"));
  EXPECT_EQ(RunJson({"de-DE"})["module"]["origin"].text, "module");
  // Unregistering twice is no error in the output: the second run says that there is nothing to
  // remove.
  EXPECT_TRUE(Contains(Run({"unregister", "--user"}).out, "Nothing is registered"));
  EXPECT_FALSE(fs::exists(machine_));
}

// Registered for the whole machine: readable by everyone, seen through the merged classes,
// and removed from the machine's file only. As root a plain 'register' is for the machine.
TEST_F(Host, MachineWideRegistrationServesEveryUserAndGoesWhereItWasWritten) {
  Result registered = Run({"register", "--system"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_TRUE(Contains(registered.out, " in " + machine_.string())) << registered.out;
  EXPECT_TRUE(Contains(ReadFile(machine_), "Substitutions.ISubstitution"));
  // The permissions must be exactly 0644: other accounts can read the registration, but only the
  // owner can change it.
  EXPECT_EQ(fs::status(machine_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(registry_));
  EXPECT_EQ(RunJson({"de-DE"})["module"]["origin"].text, "registered");

  // The user's command must not touch the machine's file; it names the registration that stays and
  // the option that removes it. The next line confirms that the class is still found.
  EXPECT_EQ(Run({"unregister", "--user"}).out, "Nothing is registered in " + registry_.string() +
                                                   "; the registration in " + machine_.string() +
                                                   " stays (unregister --system removes it)\n");
  EXPECT_EQ(RunJson({"de-DE"})["module"]["origin"].text, "registered");
  Result unregistered = Run({"unregister", "--system"});
  ASSERT_EQ(unregistered.status, 0) << unregistered.err;
  EXPECT_TRUE(Contains(unregistered.out, " from " + machine_.string())) << unregistered.out;
  EXPECT_FALSE(Contains(ReadFile(machine_), "Substitutions.ISubstitution"));
  EXPECT_EQ(RunJson({"de-DE"})["module"]["origin"].text, "module");

  ASSERT_EQ(Run({"register"}).status, 0);
  // Depends on who runs the tests: root registers for the machine, anyone else in their own file.
  const fs::path expected = geteuid() == 0 ? machine_ : registry_;
  EXPECT_TRUE(Contains(ReadFile(expected), "Substitutions.ISubstitution")) << expected;
}

// A registration whose module was deleted: the host says so and serves with its own module;
// unregistering names the module whose registration it removes.
TEST_F(Host, MissingRegisteredModuleFallsBackToTheOwnOne) {
  ASSERT_EQ(Run({"register", "--user"}).status, 0);
  // Neither the folder nor the file is created, so the path is certain to lead nowhere.
  const fs::path gone = dir_ / "gone" / "libSubstitutions.so";
  // The registry calls below run in the test process, which does not see env_; without this they
  // would work on another registry than the child's. It is unset again once the key is closed.
  setenv("PLATFORM_REGISTRY", registry_.c_str(), 1);
  HKEY key = nullptr;
  // Opens without creating, so it also proves that register wrote this key. The unnamed value of
  // InprocServer32 holds the module's path.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}\\InprocServer32", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  std::u16string path;
  // Widens byte by byte, which suits the plain ASCII path of the temporary folder.
  for (char c : gone.string()) path += static_cast<char16_t>(c);
  // The size is in bytes and includes the terminating null: a path of 30 characters is passed as
  // 62 bytes.
  EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  unsetenv("PLATFORM_REGISTRY");

  // Run and not RunJson, because the warning about the missing module goes to stderr although the
  // command succeeds.
  Result shown = Run({"de-DE", "--json"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(Lines(shown.err).size(), 1u) << shown.err;
  EXPECT_TRUE(Contains(shown.err, "substitutions: the registered module " + gone.string() + " is missing"))
      << shown.err;
  json::Value report;
  ASSERT_TRUE(json::Parse(shown.out, &report, nullptr)) << shown.out;
  EXPECT_EQ(report["module"]["origin"].text, "module");
  EXPECT_TRUE(fs::equivalent(report["module"]["path"].text, MODULE_FILE));

  // unregister takes the path from the registration and does not need the module to exist.
  EXPECT_EQ(Run({"unregister", "--user"}).out, "Unregistered " + gone.string() + " from " + registry_.string() + "\n");
  EXPECT_FALSE(Contains(ReadFile(registry_), "Substitutions.ISubstitution"));
}

// Checks that the help names the environment variables and options users rely on, and that
// --version prints exactly one line with the version the build defines.
TEST_F(Host, HelpAndVersion) {
  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "Usage: substitutions [LOCALE]"));
  for (const char* setting : {"LC_ALL", "LC_TIME", "LANG", "TZ", "PLATFORM_REGISTRY", "PLATFORM_MACHINE_REGISTRY",
                              "PLATFORM_ACP", "--at MOMENT", "--system"})
    EXPECT_TRUE(Contains(help.out, setting)) << setting;
  Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "substitutions " HOST_VERSION "\n");
}

// Every refusal is one line naming the problem, a non-zero status, and no registry file.
TEST_F(Host, RefusesBadCommandLines) {
  // The message is a part of the expected line. An identifier is reported in hexadecimal even when
  // it was typed in decimal, as 99999999 becomes 0x5F5E0FF; 4294967296 is one more than 32 bits
  // can hold and is refused as a number.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"xx-NOPE"}, "unknown locale name 'xx-NOPE'"},
      {{"de_NOWHERE"}, "unknown locale name 'de_NOWHERE'"},
      {{"0x7F7F"}, "the platform does not know the locale identifier 0x7F7F (32639)"},
      {{"99999999"}, "does not know the locale identifier 0x5F5E0FF"},
      {{"0"}, "does not know the locale identifier 0x0000"},
      {{"12ab"}, "'12ab' is not a locale identifier"},
      {{"0x"}, "'0x' is not a locale identifier"},
      {{"4294967296"}, "'4294967296' is not a locale identifier"},
      {{""}, "the locale argument is empty"},
      {{"de-DE", "--calendar", "lunar"}, "unknown calendar mode 'lunar'"},
      {{"de-DE", "--calendar"}, "--calendar needs 'default' or 'alt'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"de-DE", "fr-FR"}, "one locale at a time"},
      {{"register", "de-DE"}, "'register' takes no other arguments"},
      {{"register", "--system", "--user"}, "one of --system and --user"},
      {{"de-DE", "--system"}, "--system and --user go with 'register' and 'unregister'"},
      {{"--list-locales", "de-DE"}, "--list-locales takes no locale"},
      {{"--list-locales", "--at", "2027-01-03T15:04:05"}, "--list-locales takes no locale, no calendar and no moment"},
      {{"register", "--at", "2027-01-03T15:04:05"}, "'register' takes no other arguments"},
      {{"de-DE", "--at"}, "--at needs a moment"},
      {{"de-DE", "--at", "tomorrow"}, "--at 'tomorrow' is not a moment such as 2027-01-03T15:04:05"},
      {{"de-DE", "--at=2027-01-03"}, "--at '2027-01-03' is not a moment"},
      {{"de-DE", "--at", "2027-01-03T15:04:05+25:00"}, "is not a moment"},
      {{"de-DE", "--at", "2027-02-29T00:00"}, "--at '2027-02-29T00:00' names no such day or time"},
      {{"de-DE", "--at", "2027-01-03T24:00"}, "names no such day or time"},
      {{"de-DE", "--at", "2038-01-19T03:14:08Z"}, "is outside the moments the component renders"},
      {{"de-DE", "--at", "1969-12-31T23:59:59Z"}, "is outside the moments the component renders"},
      {{"de-DE", "--at", "2027-01-03T15:04", "--at", "2027-01-03T15:04"}, "--at is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Status 2 stands for a command line that cannot be used; failures while a valid command runs
    // give 1, as the next tests show.
    ExpectRefusal(Run(c.args), 2, c.message);
  }
  // Checked after all the cases, among them the register commands with bad arguments: none may
  // have got as far as writing.
  EXPECT_FALSE(fs::exists(registry_));
}

// A damaged registry file stops every command that reads it, and stays as it was.
TEST_F(Host, RefusesARegistryItCannotUse) {
  const std::string damaged = "this is not a registry\n{{{\n";
  WriteFile(registry_, damaged);
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"de-DE"}, {"register", "--user"}, {"unregister", "--user"}}) {
    SCOPED_TRACE(command[0]);
    ExpectRefusal(Run(command), 1, "the registry file " + registry_.string() + " is damaged");
  }
  // A damaged file may still hold something the user wants to recover, so no command may rewrite
  // it, and no lock file may be left beside it.
  EXPECT_EQ(ReadFile(registry_), damaged);
  EXPECT_FALSE(fs::exists(registry_.string() + ".lock"));

  // A folder where the file should be cannot be read; nowhere to write cannot be written.
  env_["PLATFORM_REGISTRY"] = dir_.string();
  ExpectRefusal(Run({"de-DE"}), 1, "the registry file " + dir_.string() + " cannot be read: Is a directory");
  // Nobody can create folders under /proc, not even root, so the write fails whoever runs the
  // tests.
  env_["PLATFORM_REGISTRY"] = "/proc/no-such-folder/registry";
  ExpectRefusal(Run({"register", "--user"}), 1, "in /proc/no-such-folder/registry failed");
  // The system's reason, for a registry whose folder is a file.
  WriteFile(dir_ / "plain", "a file\n");
  // "plain" is a file, so a path that goes through it fails with a reason of its own, different
  // from that of a file that is merely absent.
  env_["PLATFORM_MACHINE_REGISTRY"] = (dir_ / "plain" / "registry").string();
  for (const char* command : {"register", "unregister"}) {
    SCOPED_TRACE(command);
    ExpectRefusal(Run({command, "--system"}), 1,
                  "the registry file " + (dir_ / "plain" / "registry").string() + " cannot be read: Not a directory");
  }
  // Put back, since the cases below need the machine's file at its usual place.
  env_["PLATFORM_MACHINE_REGISTRY"] = machine_.string();

  // Behind the user's classes the machine's: a damaged one is named when it is read.
  env_["PLATFORM_REGISTRY"] = registry_.string() + "-fresh";
  // The user's registry now points at a file that does not exist, so reading passes on to the
  // machine's file, which is written damaged here.
  fs::create_directories(machine_.parent_path());
  WriteFile(machine_, damaged);
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"de-DE"}, {"register", "--system"}}) {
    SCOPED_TRACE(command[0]);
    ExpectRefusal(Run(command), 1, "the registry file " + machine_.string() + " is damaged");
  }
  EXPECT_EQ(ReadFile(machine_), damaged);
}

// Without PLATFORM_REGISTRY the messages name the file the platform takes: under HOME, and
// without HOME under the account's home, which the test only reads (a registration found
// there is left alone, and the case skipped).
TEST_F(Host, NamesTheRegistryFileThePlatformTakes) {
  // XDG_DATA_HOME has to go as well, so that HOME alone decides the path.
  env_.erase("PLATFORM_REGISTRY");
  env_.erase("XDG_DATA_HOME");
  env_["HOME"] = dir_.string();
  const fs::path underHome = dir_ / ".local/share/substitutions/registry";
  fs::create_directories(underHome.parent_path());
  // The damaged content serves as a probe: the refusal names the file, which shows where the
  // program looked.
  WriteFile(underHome, "this is not a registry\n");
  ExpectRefusal(Run({"de-DE"}), 1, "the registry file " + underHome.string() + " is damaged");

  env_.erase("HOME");
  // The platform is now asked inside the test process, so the same variables must be absent here
  // too. Their values are kept to be restored.
  std::map<std::string, std::string> saved;
  for (const char* name : {"PLATFORM_REGISTRY", "XDG_DATA_HOME", "HOME"}) {
    if (const char* value = getenv(name)) saved[name] = value;
    unsetenv(name);
  }
  char file[1024];
  const DWORD length = PlatformRegistryFile(file, sizeof file);
  HKEY key = nullptr;
  const LONG registered = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Substitutions.ISubstitution", 0, KEY_READ, &key);
  if (registered == ERROR_SUCCESS) RegCloseKey(key);
  // Restored before the first ASSERT that could end the test, so a failure does not leave later
  // tests with a changed environment.
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  // A length below the buffer size means that the path fitted; it does not count the terminating
  // null.
  ASSERT_LT(length, sizeof file);
  const std::string account = getpwuid(getuid())->pw_dir;
  EXPECT_EQ(std::string(file, length), account + "/.local/share/substitutions/registry");
  // Goes on only when the class is definitely not there; any other answer, a failed read included,
  // skips the part that runs unregister on the account's real registry.
  if (registered != ERROR_FILE_NOT_FOUND) GTEST_SKIP() << "the account's registry holds a registration: " << file;
  Result unregistered = Run({"unregister", "--user"});
  EXPECT_EQ(unregistered.status, 0) << unregistered.err;
  EXPECT_EQ(unregistered.out, "Nothing is registered in " + std::string(file, length) + "\n");
}

// A registration whose server is a file but no module: the refusal names the file.
TEST_F(Host, NamesARegisteredServerThatIsNoModule) {
  ASSERT_EQ(Run({"register", "--user"}).status, 0);
  // This file exists, unlike the missing module tested earlier, so the program does not fall back
  // on its own module but stops with an error.
  const fs::path bogus = dir_ / "not-a-module.so";
  WriteFile(bogus, "plain text\n");
  setenv("PLATFORM_REGISTRY", registry_.c_str(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{FFA23B4C-21D1-4F2E-8626-1846CD33F1AA}\\InprocServer32", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  std::u16string path;
  for (char c : bogus.string()) path += static_cast<char16_t>(c);
  EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  unsetenv("PLATFORM_REGISTRY");
  // Read after the edit above, so that the last check compares with the state the failing command
  // found.
  const std::string registration = ReadFile(registry_);
  ExpectRefusal(Run({"de-DE"}), 1, "the registered Substitution class cannot be created from " + bogus.string());
  EXPECT_EQ(ReadFile(registry_), registration);
}

// An installed host runs the module beside it; a module that is gone is named.
TEST_F(Host, InstalledHostFindsItsModuleAndNamesAMissingOne) {
  const fs::path prefix = dir_ / "prefix";
  // Installs the finished build into the temporary folder, so the test needs a complete build tree
  // but changes nothing outside dir_.
  Result install = RunProgram(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const fs::path host = prefix / "bin" / "substitutions";
  const fs::path module = prefix / INSTALL_MODULEDIR / "libSubstitutions.so.1";
  ASSERT_TRUE(fs::exists(host));
  ASSERT_TRUE(fs::exists(module));
  // What a host that binds early compiles against: the interface header with the platform's
  // entry header it includes, and the type library.
  const fs::path include = prefix / "include" / "substitutions";
  EXPECT_NE(ReadFile(include / "Substitutions.h").find("struct ISubstitution"), std::string::npos);
  EXPECT_TRUE(fs::exists(include / "Platform.h"));
  EXPECT_TRUE(fs::exists(include / "platform" / "ModuleServices.h"));
  // file_size throws when the file is missing, so absence fails the test as well as an empty file.
  EXPECT_GT(fs::file_size(prefix / INSTALL_LIBDIR / "Substitutions.tlb"), 0u);

  Result direct = RunProgram(host, {"en-US", "--json"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  json::Value report;
  ASSERT_TRUE(json::Parse(direct.out, &report, nullptr));
  EXPECT_EQ(report["module"]["origin"].text, "module");
  // Compared with the installed copy and not with MODULE_FILE: the program must take the module
  // from its own prefix, not from the build tree.
  EXPECT_TRUE(fs::equivalent(report["module"]["path"].text, module));
  EXPECT_EQ(report["number"]["sample"].text, "1,234,567.89");

  // Registered from the prefix, then the module removed: the registration names it.
  ASSERT_EQ(RunProgram(host, {"register", "--user"}).status, 0);
  // Kept to show at the end that a failing run leaves the registration alone.
  const std::string registration = ReadFile(registry_);
  Result registered = RunProgram(host, {"en-US", "--json"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  ASSERT_TRUE(json::Parse(registered.out, &report, nullptr));
  EXPECT_EQ(report["module"]["origin"].text, "registered");
  EXPECT_TRUE(fs::equivalent(report["module"]["path"].text, module));
  fs::remove(module);
  // The registered module was this installation's own: nothing is left to fall back on.
  Result stale = RunProgram(host, {"en-US"});
  // Not checked by ExpectRefusal, which allows one line: here the missing registered module is
  // named first, then the missing one of the installation.
  EXPECT_EQ(stale.status, 1);
  const std::vector<std::string> lines = Lines(stale.err);
  ASSERT_EQ(lines.size(), 2u) << stale.err;
  EXPECT_TRUE(Contains(lines[0], "the registered module " + module.string() + " is missing")) << lines[0];
  EXPECT_TRUE(Contains(lines[1], "the module libSubstitutions.so.1 is missing")) << lines[1];
  EXPECT_EQ(ReadFile(registry_), registration);

  // Nothing registered and nothing beside the program.
  fs::remove(registry_);
  // The lock file is removed too, so that its absence after the last two commands shows that they
  // did not create one.
  fs::remove(registry_.string() + ".lock");
  ExpectRefusal(RunProgram(host, {"en-US"}), 1, "the module libSubstitutions.so.1 is missing");
  // register has to find the module before it writes; otherwise it would leave a registration that
  // leads nowhere.
  ExpectRefusal(RunProgram(host, {"register", "--user"}), 1, "the module libSubstitutions.so.1 is missing");
  EXPECT_FALSE(fs::exists(registry_));
  EXPECT_FALSE(fs::exists(registry_.string() + ".lock"));
}

}  // namespace
