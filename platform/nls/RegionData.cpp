// Locale facts that CLDR does not carry: the legacy code pages of a language and the
// international dialling code of a region.
#include <cstring>

#include "LocaleData.h"

namespace nls {
namespace {

// A row answers for a language as a whole or, where script is set, for that language in that
// script alone. LegacyCodePages reads these rows before it looks at kScripts.
struct LanguagePages {
  const char* language;
  const char* script;  // null: any script
  UINT ansi, oem, mac;
};

// Languages whose pages are not those of their script. Unicode-only languages have 0.
constexpr LanguagePages kLanguages[] = {
    {"cs", nullptr, 1250, 852, 10029}, {"hu", nullptr, 1250, 852, 10029},  {"pl", nullptr, 1250, 852, 10029},
    {"ro", nullptr, 1250, 852, 10029}, {"hr", nullptr, 1250, 852, 10082},  {"sk", nullptr, 1250, 852, 10029},
    {"sl", nullptr, 1250, 852, 10029}, {"sq", nullptr, 1250, 852, 10029},  {"bs", "Latn", 1250, 852, 10082},
    {"sr", "Latn", 1250, 852, 10082},  {"hsb", nullptr, 1250, 852, 10029}, {"dsb", nullptr, 1250, 852, 10029},
    {"tk", nullptr, 1250, 852, 10029}, {"tr", nullptr, 1254, 857, 10081},  {"az", "Latn", 1254, 857, 10081},
    {"uz", "Latn", 1254, 857, 10029},  {"et", nullptr, 1257, 775, 10029},  {"lv", nullptr, 1257, 775, 10029},
    {"lt", nullptr, 1257, 775, 10029}, {"vi", nullptr, 1258, 1258, 10000}, {"en", nullptr, 1252, 437, 10000},
    {"is", nullptr, 1252, 861, 10079}, {"pt", nullptr, 1252, 850, 10000},  {"fr", nullptr, 1252, 850, 10000},
    {"ha", nullptr, 1252, 437, 10000}, {"yo", nullptr, 1252, 437, 10000},  {"ig", nullptr, 1252, 437, 10000},
    {"ur", nullptr, 1256, 720, 10004}, {"fa", nullptr, 1256, 720, 10004},  {"ps", nullptr, 0, 1, 2},
    {"sd", "Arab", 1256, 720, 10004},  {"ug", nullptr, 1256, 720, 10004},  {"ku", "Arab", 1256, 720, 10004},
};

// The pages of a script, used for languages that no row of kLanguages answers for.
struct ScriptPages {
  const char* script;
  UINT ansi, oem, mac;
};

// Each script stands here once, so the order of the rows does not matter. A script that is not
// listed gets the Unicode-only values at the end of LegacyCodePages.
constexpr ScriptPages kScripts[] = {
    {"Latn", 1252, 850, 10000}, {"Cyrl", 1251, 866, 10007}, {"Grek", 1253, 737, 10006}, {"Hebr", 1255, 862, 10005},
    {"Arab", 1256, 720, 10004}, {"Thai", 874, 874, 10021},  {"Jpan", 932, 932, 10001},  {"Hans", 936, 936, 10008},
    {"Hant", 950, 950, 10002},  {"Kore", 949, 949, 10003},
};

// The null test comes first because comparing a std::string with a null pointer is undefined.
bool Same(const char* a, const std::string& b) { return a && b == a; }

// The region is two letters and the closing zero; the search compares the two letters only.
struct Calling {
  char region[3];
  int code;
};

// Sorted by region.
constexpr Calling kCalling[] = {
    {"AD", 376}, {"AE", 971}, {"AF", 93},  {"AL", 355}, {"AM", 374}, {"AO", 244}, {"AR", 54},  {"AT", 43},  {"AU", 61},
    {"AZ", 994}, {"BA", 387}, {"BD", 880}, {"BE", 32},  {"BF", 226}, {"BG", 359}, {"BH", 973}, {"BI", 257}, {"BJ", 229},
    {"BN", 673}, {"BO", 591}, {"BR", 55},  {"BT", 975}, {"BW", 267}, {"BY", 375}, {"BZ", 501}, {"CA", 1},   {"CD", 243},
    {"CF", 236}, {"CG", 242}, {"CH", 41},  {"CI", 225}, {"CL", 56},  {"CM", 237}, {"CN", 86},  {"CO", 57},  {"CR", 506},
    {"CU", 53},  {"CV", 238}, {"CY", 357}, {"CZ", 420}, {"DE", 49},  {"DJ", 253}, {"DK", 45},  {"DO", 1},   {"DZ", 213},
    {"EC", 593}, {"EE", 372}, {"EG", 20},  {"ER", 291}, {"ES", 34},  {"ET", 251}, {"FI", 358}, {"FO", 298}, {"FR", 33},
    {"GA", 241}, {"GB", 44},  {"GE", 995}, {"GH", 233}, {"GL", 299}, {"GM", 220}, {"GN", 224}, {"GQ", 240}, {"GR", 30},
    {"GT", 502}, {"GW", 245}, {"HK", 852}, {"HN", 504}, {"HR", 385}, {"HT", 509}, {"HU", 36},  {"ID", 62},  {"IE", 353},
    {"IL", 972}, {"IN", 91},  {"IQ", 964}, {"IR", 98},  {"IS", 354}, {"IT", 39},  {"JM", 1},   {"JO", 962}, {"JP", 81},
    {"KE", 254}, {"KG", 996}, {"KH", 855}, {"KR", 82},  {"KW", 965}, {"KZ", 7},   {"LA", 856}, {"LB", 961}, {"LI", 423},
    {"LK", 94},  {"LR", 231}, {"LS", 266}, {"LT", 370}, {"LU", 352}, {"LV", 371}, {"LY", 218}, {"MA", 212}, {"MC", 377},
    {"MD", 373}, {"ME", 382}, {"MG", 261}, {"MK", 389}, {"ML", 223}, {"MM", 95},  {"MN", 976}, {"MO", 853}, {"MR", 222},
    {"MT", 356}, {"MU", 230}, {"MV", 960}, {"MW", 265}, {"MX", 52},  {"MY", 60},  {"MZ", 258}, {"NA", 264}, {"NE", 227},
    {"NG", 234}, {"NI", 505}, {"NL", 31},  {"NO", 47},  {"NP", 977}, {"NZ", 64},  {"OM", 968}, {"PA", 507}, {"PE", 51},
    {"PH", 63},  {"PK", 92},  {"PL", 48},  {"PR", 1},   {"PT", 351}, {"PY", 595}, {"QA", 974}, {"RO", 40},  {"RS", 381},
    {"RU", 7},   {"RW", 250}, {"SA", 966}, {"SD", 249}, {"SE", 46},  {"SG", 65},  {"SI", 386}, {"SK", 421}, {"SL", 232},
    {"SN", 221}, {"SO", 252}, {"SV", 503}, {"SY", 963}, {"SZ", 268}, {"TD", 235}, {"TG", 228}, {"TH", 66},  {"TJ", 992},
    {"TM", 993}, {"TN", 216}, {"TR", 90},  {"TT", 1},   {"TW", 886}, {"TZ", 255}, {"UA", 380}, {"UG", 256}, {"US", 1},
    {"UY", 598}, {"UZ", 998}, {"VE", 58},  {"VN", 84},  {"YE", 967}, {"ZA", 27},  {"ZM", 260}, {"ZW", 263},
};

}  // namespace

// Looks for the language first, then for the script, and falls back to the Unicode-only values, so
// all three results are set on every path. Serbian shows the order: "sr" with "Latn" matches its
// own row and gets 1250, 852 and 10082, while "sr" with "Cyrl" passes that row by and gets 1251,
// 866 and 10007 from kScripts.
void LegacyCodePages(const std::string& language, const std::string& script, const std::string& region, UINT* ansi,
                     UINT* oem, UINT* mac) {
  for (const auto& row : kLanguages) {
    // A row with a script does not match when the caller passes an empty one: "az" without a
    // script goes on to the script table, finds nothing there and ends as Unicode-only.
    if (language == row.language && (!row.script || script == row.script)) {
      *ansi = row.ansi;
      *oem = row.oem;
      *mac = row.mac;
      // The row for English holds the OEM page of the United States. "US" and an empty region keep
      // 437, while a region such as "GB" gets 850; the ANSI and Mac pages stay as they are.
      if (language == "en" && !region.empty() && region != "US") *oem = 850;
      return;
    }
  }
  for (const auto& row : kScripts) {
    if (Same(row.script, script)) {
      *ansi = row.ansi;
      *oem = row.oem;
      *mac = row.mac;
      return;
    }
  }
  // A script without a legacy page: the locale is Unicode-only.
  *ansi = 0;
  *oem = 1;
  *mac = 2;
}

// A binary search over kCalling, which works only while the table stays sorted by region in byte
// order; a row added out of place could hide itself or others. The answer is 0 for a region that
// is not listed. Several regions may share a code, as "CA" and "US" share 1.
int CountryCallingCode(const std::string& region) {
  // The comparison below reads two characters only, so without this test "USA" would be taken for
  // "US".
  if (region.size() != 2) return 0;
  size_t low = 0, high = sizeof kCalling / sizeof kCalling[0];
  // The region, if listed, lies in the half-open range from low up to but not including high. A
  // middle row that sorts too early is left out with low = mid + 1, one that sorts too late with
  // high = mid, so the range shrinks in each round and the loop ends.
  while (low < high) {
    size_t mid = (low + high) / 2;
    // The case counts: the table is in capitals, and "us" finds nothing.
    int order = std::strncmp(kCalling[mid].region, region.c_str(), 2);
    if (order == 0) return kCalling[mid].code;
    if (order < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return 0;
}

}  // namespace nls
