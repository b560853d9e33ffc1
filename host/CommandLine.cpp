// The host's command line: what each argument means and what a command prints.
#include "CommandLine.h"

#include <cstdio>
#include <optional>

#include "Activation.h"
#include "Environment.h"
#include "Failure.h"
#include "FileSystem.h"
#include "Locale.h"
#include "Moment.h"
#include "Report.h"

namespace host {
namespace {

// Run joins this text, SystemHelp() and kClosing in that order, so the options of the system in
// use are listed between the two halves.
constexpr char kOptions[] =
    "Usage: substitutions [LOCALE] [--calendar default|alt] [--json]\n"
    "       substitutions --list-locales [--json]\n"
    "       substitutions register | unregister [--system | --user]\n"
    "       substitutions --help | --version\n"
    "\n"
    "Shows the short-date, long-date and time pictures of LOCALE, each with a sample of\n"
    "the current moment, the number sample with the locale's separators and the names of\n"
    "its default and alternative calendars.\n"
    "\n"
    "  LOCALE             an identifier (1031, 0x0407) or a name (de-DE); the user's\n"
    "                     locale when none is given\n"
    "  --calendar alt     render the date samples with the locale's alternative calendar\n"
    "  --json             print one JSON document instead of the table\n"
    "  --list-locales     list the locales of the platform, with identifier and name\n"
    "  register           register the module of this installation\n"
    "  unregister         remove the module's registration, naming the module\n";

constexpr char kClosing[] =
    "\n"
    "The class is taken from the registry when it is registered, else from the module\n"
    "of this installation.\n"
    "Exit status: 0 done; 1 a set-up failure (module, registry) or an item that failed;\n"
    "2 a bad command line.\n";

// Show is the default and also means that no command has been chosen yet; Parse relies on this
// when it refuses a second command.
enum class Command { Show, ListLocales, Register, Unregister, Help, Version };

// The optional members keep "not given" apart from every given value, so Parse can refuse repeats
// and Run can fill in defaults.
struct Options {
  Command command = Command::Show;
  std::optional<std::string> locale;
  bool json = false;
  bool alternativeCalendar = false;
  std::optional<bool> machine;  // --system or --user
  std::optional<int64_t> at;
};

// Carries kExitUsage, which RunCommandLine passes on as the exit status.
Failure Usage(const std::string& message) { return Failure{message + "; see 'substitutions --help'", kExitUsage}; }

// Goes through the words once, collecting those that are not options, and only then decides what
// they mean and which options fit together. Options may therefore stand before or after LOCALE,
// register or unregister.
Options Parse(const std::vector<std::string>& arguments) {
  Options options;
  bool calendarGiven = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      // Help ends the parsing at once: later words are not looked at, while a bad word before it
      // has already thrown.
      options.command = Command::Help;
      return options;
    } else if (argument == "--version") {
      options.command = Command::Version;
      return options;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--list-locales") {
      if (options.command == Command::ListLocales) throw Usage("--list-locales is given twice");
      options.command = Command::ListLocales;
    } else if (argument == "--calendar" || argument.rfind("--calendar=", 0) == 0) {
      std::string mode;
      if (argument == "--calendar") {
        if (i + 1 == arguments.size()) throw Usage("--calendar needs 'default' or 'alt'");
        // Steps over the value so that the loop does not take it for a locale.
        mode = arguments[++i];
      } else {
        // sizeof counts the terminating zero, hence the 1 taken off: 12 - 1 = 11 characters are
        // dropped, and "--calendar=alt" leaves "alt".
        mode = argument.substr(sizeof "--calendar=" - 1);
      }
      if (mode == "alt" || mode == "alternative")
        options.alternativeCalendar = true;
      else if (mode == "default")
        options.alternativeCalendar = false;
      else
        throw Usage("unknown calendar mode '" + mode + "' (use 'default' or 'alt')");
      // Set for 'default' too, which leaves no other trace, so that commands without a calendar
      // can refuse it. Of repeated modes the last one counts.
      calendarGiven = true;
    } else if (argument == "--at" || argument.rfind("--at=", 0) == 0) {
      if (options.at) throw Usage("--at is given twice");
      if (argument == "--at" && i + 1 == arguments.size()) throw Usage("--at needs a moment, e.g. 2027-01-03T15:04:05");
      options.at = ParseMoment(argument == "--at" ? arguments[++i] : argument.substr(sizeof "--at=" - 1));
    } else if (argument == "--system" || argument == "--user") {
      // Repeating the same option is refused as well as giving both.
      if (options.machine) throw Usage("one of --system and --user, once");
      options.machine = argument == "--system";
    } else if (argument == "--") {
      // Everything after "--" is positional, even with a leading dash; the + 1 leaves out "--"
      // itself, and the range is empty when it comes last.
      positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw Usage("unknown option '" + argument + "'");
    } else {
      // A lone "-" and an empty word also end up here.
      positional.push_back(argument);
    }
  }

  if (!positional.empty() && (positional[0] == "register" || positional[0] == "unregister")) {
    // options.machine is missing from this test because --system and --user belong to these two
    // commands.
    if (options.command != Command::Show || options.json || calendarGiven || options.at || positional.size() > 1)
      throw Usage("'" + positional[0] + "' takes no other arguments");
    options.command = positional[0] == "register" ? Command::Register : Command::Unregister;
    return options;
  }
  // Register and unregister have returned above, so a store option here has nothing to act on.
  if (options.machine) throw Usage("--system and --user go with 'register' and 'unregister'");
  if (options.command == Command::ListLocales && (!positional.empty() || calendarGiven || options.at))
    throw Usage("--list-locales takes no locale, no calendar and no moment");
  if (positional.size() > 1) throw Usage("one locale at a time, not '" + positional[1] + "' as well");
  if (!positional.empty()) options.locale = positional[0];
  return options;
}

// What a command prints, and the items that failed on the way (the rest still stands).
struct Outcome {
  std::string output;
  std::vector<std::string> failures;
};

// Failures that stop a command leave as exceptions for RunCommandLine; only Show returns failed
// items beside its output.
Outcome Run(const Options& options) {
  switch (options.command) {
    case Command::Help: return {kOptions + SystemHelp() + kClosing, {}};
    case Command::Version: return {"substitutions " SUBSTITUTIONS_VERSION "\n", {}};
    case Command::ListLocales: {
      std::vector<LocaleEntry> locales = SystemLocales();
      return {options.json ? FormatLocaleJson(locales) : FormatLocaleTable(locales), {}};
    }
    case Command::Register:
    case Command::Unregister: {
      // Comes before COM is started, so a missing module ends the command first.
      const std::string module = OwnModule();
      ComSession session;
      return {RegisterModule(module, options.command == Command::Register,
                             options.machine.value_or(MachineWideByDefault())),
              {}};
    }
    case Command::Show: break;
  }
  // The locale is checked before anything is loaded, so that a mistyped name costs nothing.
  const LCID locale = options.locale ? ParseLocale(*options.locale) : UserLocale();
  // Every sample shows the one moment the report names: the chosen one, or now.
  const int64_t moment = options.at.value_or(Now());
  // Must outlive Collect, since the samples are read there and the clock is held only while this
  // object exists.
  HeldMoment held(moment);
  // Without --at a running clock is acceptable and the report records it through momentHeld; a
  // chosen moment would give wrong samples, so it is refused.
  if (options.at && !held.Held()) throw Usage("--at needs a clock the host can hold, which this system lacks");
  // Declared before the Substitution object is created, so that the object is released before COM
  // is closed on this thread.
  ComSession session;
  Report report = Collect(Substitution::Create(), locale, options.alternativeCalendar);
  report.moment = moment;
  report.momentHeld = held.Held();
  return {options.json ? FormatJson(report) : FormatTable(report), Failures(report)};
}

}  // namespace

// Turns both endings into a Result: failed items keep the output and give kExitFailure, while a
// thrown Failure gives no output and its own status. Other exception types pass through.
Result RunCommandLine(const std::vector<std::string>& arguments) {
  try {
    Outcome outcome = Run(Parse(arguments));
    // The warnings are taken after Run has finished, so those raised on the way are included; the
    // branch below takes them too.
    return {outcome.output, outcome.failures, outcome.failures.empty() ? kExitOk : kExitFailure, TakeWarnings()};
  } catch (const Failure& failure) {
    return {std::string(), {failure.message}, failure.status, TakeWarnings()};
  }
}

}  // namespace host
