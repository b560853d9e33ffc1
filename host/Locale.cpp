/*
 * Turns the user's text into locale identifiers and identifiers back into names and display text.
 * A name is rewritten as a language tag by TagOfName and looked up, and it counts only if the
 * platform's own name for the result passes NamesAgree. FindLocaleName reports failure as 0 so
 * that a caller can try something else, while ParseLocale also takes numbers and throws a usage
 * Failure. SystemLocales gathers identifiers through a callback that shares the pointer
 * `enumerated` with it.
 */
#include "Locale.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Failure.h"
#include "Text.h"

namespace host {
namespace {

std::string HexId(LCID locale) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(locale));
  return text;
}

// Takes decimal or 0x-prefixed text, so "1031" and "0x0407" give the same identifier. `*locale` is
// written only on success.
bool ParseIdentifier(const std::string& text, LCID* locale) {
  // A bare "0x" is too short to count as hexadecimal and then fails the decimal check at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  // strtoull would accept leading blanks and a sign and stop quietly at other characters, so each
  // character is checked first.
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise be mistaken for a new one.
  errno = 0;
  unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || value > 0xFFFFFFFFull) return false;
  *locale = static_cast<LCID>(value);
  return true;
}

// The parts are kept in lower case so that they compare without regard to case. `variants` holds
// the remaining subtags, each with a leading dash.
struct Subtags {
  std::string language, script, region, variants;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Language, script, region and variants of a name such as "ca-ES-valencia"; extensions
// ("-u-…", "-x-…") are not compared.
Subtags Split(const std::string& name) {
  Subtags tags;
  size_t start = 0;
  // The bound includes name.size(), so an empty name or one ending in a dash still yields an empty
  // last subtag. After the last subtag, start is size + 1 and the loop ends.
  for (int index = 0; start <= name.size(); ++index) {
    size_t end = name.find('-', start);
    if (end == std::string::npos) end = name.size();
    const std::string tag = Lower(name.substr(start, end - start));
    start = end + 1;
    const bool alpha = std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalpha((unsigned char)c); });
    const bool digits = std::all_of(tag.begin(), tag.end(), [](char c) { return std::isdigit((unsigned char)c); });
    if (index == 0) {
      tags.language = tag;
    } else if (tag.size() == 1) {
      // A single character opens an extension, and what follows it is no part of the comparison.
      break;
    } else if (tags.script.empty() && tags.region.empty() && tags.variants.empty() && tag.size() == 4 && alpha) {
      // A script counts only before a region or variant. In "sr-Latn-RS", "latn" becomes the
      // script and "rs" the region; four letters after a region would go to the variants.
      tags.script = tag;
    } else if (tags.region.empty() && tags.variants.empty() &&
               ((tag.size() == 2 && alpha) || (tag.size() == 3 && digits))) {
      tags.region = tag;
    } else {
      tags.variants += "-" + tag;
    }
  }
  return tags;
}

// The platform maps a name it does not know in full onto a locale it has ("de-XX" onto the
// German neutral locale); only a locale whose own name agrees with what the request names
// counts. A bare language may stand for its default country, as on Windows.
bool NamesAgree(const std::string& requested, const std::string& found) {
  const Subtags want = Split(requested), got = Split(found);
  // Region and script are compared loosely, variants strictly. "de" accepts "de-DE" and "sr-RS"
  // accepts "sr-Latn-RS", but "de-XX" refuses "de" because the region asked for is missing, and
  // "ca-ES-valencia" refuses "ca-ES".
  return want.language == got.language && (want.region.empty() || want.region == got.region) &&
         (want.script.empty() || got.script.empty() || want.script == got.script) && want.variants == got.variants;
}

// The enumeration callback has no parameter for the caller's data, so the target list is passed
// through this pointer. It is set only while SystemLocales enumerates, and two enumerations must
// not overlap.
std::vector<LCID>* enumerated = nullptr;

BOOL CALLBACK CollectLocale(LPWSTR text) {
  // Each locale arrives as its identifier in eight hexadecimal digits.
  const std::string hex = ToUtf8(text);
  char* end = nullptr;
  unsigned long value = std::strtoul(hex.c_str(), &end, 16);
  // Text that is empty or has anything after the digits is skipped.
  if (end != hex.c_str() && *end == '\0') enumerated->push_back(static_cast<LCID>(value));
  // TRUE asks the system to go on with the next locale.
  return TRUE;
}

// A POSIX locale name (language[_territory][.codeset][@modifier]) as a language tag:
// de_DE.UTF-8 is de-DE, sr_RS@latin sr-Latn-RS, ca_ES@valencia ca-ES-valencia. The codeset
// and a currency modifier (@euro) say nothing of how dates are written.
std::string TagOfName(const std::string& name) {
  std::string tag = name, modifier;
  const size_t at = tag.find('@');
  if (at != std::string::npos) {
    modifier = Lower(tag.substr(at + 1));
    tag.erase(at);
  }
  const size_t dot = tag.find('.');
  if (dot != std::string::npos) tag.erase(dot);
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (modifier == "latin" || modifier == "cyrillic") {
    const size_t dash = tag.find('-');
    const std::string script = modifier == "latin" ? "Latn" : "Cyrl";
    // The script belongs straight after the language: "sr-RS" is split at its first dash into "sr"
    // and "-RS" and becomes "sr-Latn-RS". Without a territory it is simply appended.
    tag = dash == std::string::npos ? tag + "-" + script : tag.substr(0, dash) + "-" + script + tag.substr(dash);
  } else if (!modifier.empty() && modifier != "euro") {
    // Another modifier is treated as a variant, and NamesAgree then demands that the locale found
    // has it too.
    tag += "-" + modifier;
  }
  return tag;
}

}  // namespace

LCID FindLocaleName(const std::string& name) {
  const std::string tag = TagOfName(name);
  // Names such as ".UTF-8" or "@euro" leave nothing once the codeset and modifier are cut off.
  if (tag.empty()) return 0;
  const LCID locale = LocaleNameToLCID(ToUtf16(tag).c_str(), 0);
  // LocaleNameToLCID may answer with a near match, so the identifier is turned back into a name
  // and compared with the request.
  if (locale == 0 || !IsValidLocale(locale, LCID_SUPPORTED) || !NamesAgree(tag, LocaleName(locale))) return 0;
  return locale;
}

LCID ParseLocale(const std::string& argument) {
  if (argument.empty()) throw Failure{"the locale argument is empty", kExitUsage};
  LCID locale = 0;
  // The first character decides: a digit means an identifier, with no second try as a name.
  if (std::isdigit(static_cast<unsigned char>(argument[0]))) {
    if (!ParseIdentifier(argument, &locale))
      throw Failure{"'" + argument + "' is not a locale identifier (1031, 0x0407) or name (de-DE)", kExitUsage};
    // The special identifiers (0, user and system default) name no locale of their own.
    if (locale == 0 || locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
        !IsValidLocale(locale, LCID_SUPPORTED))
      throw Failure{
          "the platform does not know the locale identifier " + HexId(locale) + " (" + std::to_string(locale) + ")",
          kExitUsage};
    return locale;
  }
  locale = FindLocaleName(argument);
  if (locale == 0) throw Failure{"unknown locale name '" + argument + "'", kExitUsage};
  return locale;
}

std::string LocaleName(LCID locale) {
  WCHAR name[LOCALE_NAME_MAX_LENGTH];
  INT length = LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0);
  // The length returned includes the terminating null, which must not end up in the string.
  return length > 0 ? ToUtf8(WideView(name, static_cast<size_t>(length - 1))) : std::string();
}

std::string LocaleInfo(LCID locale, LCTYPE type) {
  // The first call asks only for the size, terminating null included; the second fills the buffer,
  // and the null is cut off afterwards.
  INT size = GetLocaleInfoW(locale, type, nullptr, 0);
  if (size <= 0) return std::string();
  WideString text(static_cast<size_t>(size), OLESTR('\0'));
  size = GetLocaleInfoW(locale, type, text.data(), size);
  if (size <= 0) return std::string();
  text.resize(static_cast<size_t>(size - 1));
  return ToUtf8(text);
}

std::string LocaleDisplayName(LCID locale) { return LocaleInfo(locale, LOCALE_SENGLISHDISPLAYNAME); }

std::vector<LocaleEntry> SystemLocales() {
  std::vector<LCID> ids;
  enumerated = &ids;
  BOOL done = EnumSystemLocalesW(CollectLocale, LCID_SUPPORTED);
  // Cleared before any throw, so that the pointer does not outlive the local list.
  enumerated = nullptr;
  if (!done)
    throw Failure{"the platform cannot list its locales: " + DescribeResult(HRESULT_FROM_WIN32(GetLastError()))};
  std::sort(ids.begin(), ids.end());
  // unique removes only neighbouring duplicates, so it depends on the sort above.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<LocaleEntry> entries;
  entries.reserve(ids.size());
  for (LCID id : ids) entries.push_back({id, LocaleName(id), LocaleDisplayName(id)});
  return entries;
}

}  // namespace host
