// What the host shows for one locale, asked of a Substitution object, and its two forms:
// the readable table and the JSON document.
#pragma once

#include <string>
#include <vector>

#include "Activation.h"
#include "Locale.h"

namespace host {

// A method that fails on one item leaves its error there; the rest of the report stands.
struct Sample {
  std::string picture;
  std::string text;
  std::string error;
};

struct Report {
  LCID locale = 0;
  std::string name;
  std::string displayName;
  bool alternativeCalendar = false;
  std::vector<Sample> shortDates;
  std::vector<Sample> longDates;
  std::vector<Sample> times;
  std::string grouping;
  std::string decimal;
  std::string number;
  std::string numberError;
  std::string defaultCalendarName;
  std::string alternativeCalendarName;
  std::string calendarNamesError;
  std::string origin;
  std::string module;
  int64_t moment = 0;       // the moment the samples show, in seconds since 1970 UTC
  bool momentHeld = false;  // every sample read it; else each read the running clock
};

// The version of the JSON document's layout, raised when a member changes its meaning.
constexpr int kJsonFormatVersion = 2;

// The calendar the date samples were rendered with: the alternative one only where the
// locale has one.
bool RendersAlternative(const Report& report);

// The errors of the items that failed, one line each.
std::vector<std::string> Failures(const Report& report);

Report Collect(const Substitution& server, LCID locale, bool alternativeCalendar);

std::string FormatTable(const Report& report);
std::string FormatJson(const Report& report);

std::string FormatLocaleTable(const std::vector<LocaleEntry>& locales);
std::string FormatLocaleJson(const std::vector<LocaleEntry>& locales);

}  // namespace host
