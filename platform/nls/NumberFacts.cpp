// The number and currency facts of a locale, read from ICU's symbols and from amounts that
// ICU formats, since CLDR keeps no Windows codes for their order.
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/ulocdata.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Icu.h"
#include "IntegerText.h"
#include "LocaleBuild.h"

namespace nls {
namespace {

bool IsBidiMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }
bool IsSpace(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }
bool IsMinus(char16_t c) { return c == u'-' || c == 0x2212 || c == 0x2013; }

// Shape would take a direction mark for symbol text: a U+200E before "-1.1" would turn "-N" into
// "S-N", which matches no number order.
std::u16string StripMarks(const std::u16string& text) {
  std::u16string result;
  for (char16_t c : text)
    if (!IsBidiMark(c)) result += c;
  return result;
}

// The shape of a formatted amount: N number, S currency symbol, '-' the sign, ' ' a space,
// and parentheses.
std::string Shape(const std::u16string& text, const std::u16string& symbol) {
  std::string shape;
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    // The symbol is tried before digits and spaces, so one that contains a full stop is taken
    // whole as a single S. The check for an empty symbol is needed because an empty match would
    // never advance i, and FillNumberOrder does pass one.
    if (!symbol.empty() && text.compare(i, symbol.size(), symbol) == 0) {
      shape += 'S';
      i += symbol.size();
    } else if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',') {
      // Digits and separators collapse into one N, so "1,234.50" and "1.1" have the same shape.
      // Only ASCII digits are recognised, which is why the amounts are formatted with Latin
      // digits.
      if (shape.empty() || shape.back() != 'N') shape += 'N';
      ++i;
    } else if (IsMinus(c)) {
      shape += '-';
      ++i;
    } else if (IsSpace(c)) {
      if (shape.empty() || shape.back() != ' ') shape += ' ';
      ++i;
    } else if (c == u'(' || c == u')') {
      shape += static_cast<char>(c);
      ++i;
    } else {
      // Any other text is part of the symbol as this locale writes it.
      if (shape.empty() || shape.back() != 'S') shape += 'S';
      ++i;
    }
  }
  return shape;
}

// Writes group sizes from the right, with a final 0 meaning that the last size repeats. Sizes 3
// and 3 give "3;0"; a primary 3 with a secondary 2 gives "3;2;0", as in 12,34,567. No grouping
// gives "0", and a missing format falls back to "3;0".
std::u16string Grouping(const icu::DecimalFormat* format) {
  if (!format) return u"3;0";
  int primary = format->getGroupingSize();
  int secondary = format->getSecondaryGroupingSize();
  if (primary <= 0) return u"0";
  std::u16string result = support::DecimalText(primary);
  if (secondary > 0 && secondary != primary) result += u";" + support::DecimalText(secondary);
  return result + u";0";
}

using Info = std::map<LCTYPE, std::u16string>;

// The separators and signs; gives the currency symbol, which the currency order is read by.
std::u16string FillSymbols(const icu::Locale& latin, Info& info) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(latin, status);
  using DFS = icu::DecimalFormatSymbols;
  std::u16string decimal = support::FromIcu(symbols.getSymbol(DFS::kDecimalSeparatorSymbol));
  info[LOCALE_SDECIMAL] = decimal;
  info[LOCALE_STHOUSAND] = support::FromIcu(symbols.getSymbol(DFS::kGroupingSeparatorSymbol));
  info[LOCALE_SMONDECIMALSEP] = support::FromIcu(symbols.getSymbol(DFS::kMonetarySeparatorSymbol));
  info[LOCALE_SMONTHOUSANDSEP] = support::FromIcu(symbols.getSymbol(DFS::kMonetaryGroupingSeparatorSymbol));
  // Windows writes the hyphen-minus where CLDR has the minus sign U+2212, and no positive sign.
  std::u16string minus = StripMarks(support::FromIcu(symbols.getSymbol(DFS::kMinusSignSymbol)));
  std::replace(minus.begin(), minus.end(), u'\u2212', u'-');
  info[LOCALE_SNEGATIVESIGN] = minus;
  info[LOCALE_SPOSITIVESIGN] = u"";
  info[LOCALE_SPERCENT] = StripMarks(support::FromIcu(symbols.getSymbol(DFS::kPercentSymbol)));
  info[LOCALE_SPERMILLE] = support::FromIcu(symbols.getSymbol(DFS::kPerMillSymbol));
  info[LOCALE_SNAN] = support::FromIcu(symbols.getSymbol(DFS::kNaNSymbol));
  info[LOCALE_SPOSINFINITY] = support::FromIcu(symbols.getSymbol(DFS::kInfinitySymbol));
  // Built from the stored negative sign, so it has to follow the replacement of U+2212 above.
  info[LOCALE_SNEGINFINITY] = info[LOCALE_SNEGATIVESIGN] + support::FromIcu(symbols.getSymbol(DFS::kInfinitySymbol));
  // A comma that already serves as the decimal separator cannot also part the items of a list, so
  // the semicolon takes over.
  info[LOCALE_SLIST] = decimal == u"," ? u";" : u",";
  std::u16string symbol = support::FromIcu(symbols.getSymbol(DFS::kCurrencySymbol));
  info[LOCALE_SCURRENCY] = symbol;
  info[LOCALE_SINTLSYMBOL] = support::FromIcu(symbols.getSymbol(DFS::kIntlCurrencySymbol));
  return symbol;
}

// Finds the place of the minus sign by formatting -1.1 and reading the result's shape: "-1.1"
// gives "-N" and so 1, "1.1-" gives "N-" and so 3. A shape not listed keeps the default 1.
void FillNumberOrder(const icu::Locale& latin, Info& info) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(latin, status));
  auto* decimalFormat = dynamic_cast<icu::DecimalFormat*>(number.get());
  info[LOCALE_SGROUPING] = Grouping(decimalFormat);
  info[LOCALE_IDIGITS] = u"2";  // CLDR keeps no such preference; two is the common choice
  // A pattern that demands at least one integer digit writes 0.5 with its zero, hence 1.
  info[LOCALE_ILZERO] = support::DecimalText(number && number->getMinimumIntegerDigits() > 0 ? 1 : 0);
  int negNumber = 1;
  if (number) {
    icu::UnicodeString text;
    number->format(-1.1, text);
    std::string shape = Shape(StripMarks(support::FromIcu(text)), u"");
    if (shape == "(N)")
      negNumber = 0;
    else if (shape == "-N")
      negNumber = 1;
    else if (shape == "- N")
      negNumber = 2;
    else if (shape == "N-")
      negNumber = 3;
    else if (shape == "N -")
      negNumber = 4;
  }
  info[LOCALE_INEGNUMBER] = support::DecimalText(negNumber);
}

// Formats one positive and one negative amount and derives every order and spacing value from
// their two shapes. The symbol must be the one FillSymbols read for the same locale. Without a
// formatter the initial values stand, which describe "$1.1" and "-$1.1".
void FillCurrencyOrder(const icu::Locale& latin, const std::u16string& symbol, Info& info) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(latin, status));
  info[LOCALE_SMONGROUPING] = Grouping(dynamic_cast<icu::DecimalFormat*>(currency.get()));
  int posCurrency = 0, negCurrency = 1, posPrecedes = 1, posSpace = 0, negPrecedes = 1, negSpace = 0, negSign = 1;
  if (currency) {
    icu::UnicodeString positive, negative;
    currency->format(1.1, positive);
    currency->format(-1.1, negative);
    std::string pos = Shape(StripMarks(support::FromIcu(positive)), symbol);
    std::string neg = Shape(StripMarks(support::FromIcu(negative)), symbol);
    // A letter missing from the shape is found at npos, so an amount without a symbol counts as
    // number first.
    posPrecedes = pos.find('S') < pos.find('N');
    posSpace = pos.find(' ') != std::string::npos;
    // "1,10 €" has the shape "N S": the symbol does not precede and there is a space, which gives
    // 3. "$1.10" has the shape "SN" and gives 0.
    posCurrency = posPrecedes ? (posSpace ? 2 : 0) : (posSpace ? 3 : 1);
    // The index of each shape is the LOCALE_INEGCURR value itself, so the entries must keep their
    // order.
    static const char* const kNegative[16] = {"(SN)", "-SN",  "S-N",  "SN-",  "(NS)", "-NS",  "N-S",   "NS-",
                                              "-N S", "-S N", "N S-", "S N-", "S -N", "N- S", "(S N)", "(N S)"};
    // The fallback for a shape outside the table: a leading minus with the symbol and space placed
    // as in the positive amount. An "N S" positive gives 8, which is "-N S".
    negCurrency = posPrecedes ? (posSpace ? 9 : 1) : (posSpace ? 8 : 5);
    for (int i = 0; i < 16; ++i)
      if (neg == kNegative[i]) negCurrency = i;
    negPrecedes = neg.find('S') < neg.find('N');
    negSpace = neg.find(' ') != std::string::npos;
    size_t sign = neg.find('-');
    size_t sym = neg.find('S');
    // The order of these tests matters. "-SN" has its sign right before the symbol too, but counts
    // as leading (1); only a sign inside the amount reaches the last two tests, so "N-S" gives 3
    // and "S-N" gives 4.
    if (neg.find('(') != std::string::npos)
      negSign = 0;
    else if (sign == 0)
      negSign = 1;
    else if (sign == neg.size() - 1)
      negSign = 2;
    else if (sign + 1 == sym)
      negSign = 3;
    else if (sym != std::string::npos && sign == sym + 1)
      negSign = 4;
  }
  info[LOCALE_ICURRENCY] = support::DecimalText(posCurrency);
  info[LOCALE_INEGCURR] = support::DecimalText(negCurrency);
  info[LOCALE_IPOSSYMPRECEDES] = support::DecimalText(posPrecedes);
  info[LOCALE_IPOSSEPBYSPACE] = support::DecimalText(posSpace);
  info[LOCALE_INEGSYMPRECEDES] = support::DecimalText(negPrecedes);
  info[LOCALE_INEGSEPBYSPACE] = support::DecimalText(negSpace);
  info[LOCALE_INEGSIGNPOSN] = support::DecimalText(negSign);
  // Follows the negative position, except that parentheses (0) become 3, the sign right before the
  // symbol.
  info[LOCALE_IPOSSIGNPOSN] = support::DecimalText(negSign == 0 ? 3 : negSign);
}

// The locale's currency: its decimal places and its names in English and in its own language.
void FillCurrency(const std::string& icuName, Info& info) {
  // Room for a three-letter currency code and its terminator. The zeros let an empty code stand
  // for a locale without a currency.
  UChar code[4] = {0};
  UErrorCode status = U_ZERO_ERROR;
  ucurr_forLocale(icuName.c_str(), code, 4, &status);
  int digits = U_SUCCESS(status) && code[0] ? ucurr_getDefaultFractionDigits(code, &status) : 2;
  // Two places serve whenever the currency or its digits cannot be found.
  if (U_FAILURE(status) || digits < 0) digits = 2;
  info[LOCALE_ICURRDIGITS] = support::DecimalText(digits);
  info[LOCALE_IINTLCURRDIGITS] = support::DecimalText(digits);
  // Without a currency the two name entries are not set here.
  if (!code[0]) return;
  UBool isChoice = false;
  int32_t length = 0;
  status = U_ZERO_ERROR;
  const UChar* english = ucurr_getName(code, "en", UCURR_LONG_NAME, &isChoice, &length, &status);
  // The text belongs to ICU, so it is copied, by the length ICU reports.
  if (U_SUCCESS(status) && english) info[LOCALE_SENGCURRNAME] = std::u16string(english, english + length);
  // ICU functions do nothing when handed a failed status, so a failed English lookup must not
  // carry over into this one.
  status = U_ZERO_ERROR;
  const UChar* native = ucurr_getName(code, icuName.c_str(), UCURR_LONG_NAME, &isChoice, &length, &status);
  if (U_SUCCESS(status) && native) info[LOCALE_SNATIVECURRNAME] = std::u16string(native, native + length);
}

void FillDigits(const std::string& icuName, Info& info) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> numbering(
      icu::NumberingSystem::createInstance(icu::Locale(icuName.c_str()), status));
  // Stays true for algorithmic systems and those not in base ten, as they have no ten digits to
  // substitute.
  bool latinDigits = true;
  if (numbering && !numbering->isAlgorithmic() && numbering->getRadix() == 10)
    latinDigits = std::string(numbering->getName()) == "latn";
  // The native digits are the locale's own decimal digits, also where it writes Latin ones
  // by default (th-TH, hi-IN); ideographs that count (Chinese) are no digits.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> native(
      icu::NumberingSystem::createInstance(icu::Locale((icuName + "@numbers=native").c_str()), status));
  std::u16string nativeDigits = u"0123456789";
  if (native && !native->isAlgorithmic() && native->getRadix() == 10) {
    std::u16string description = support::FromIcu(native->getDescription());
    // The description of a decimal system lists its digits from 0 to 9. Digits outside the BMP
    // take two units each, so their description has 20 units and the ASCII digits stay.
    bool decimal = description.size() == 10 && std::all_of(description.begin(), description.end(), [](char16_t c) {
                     return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
                   });
    if (decimal) nativeDigits = description;
  }
  info[LOCALE_SNATIVEDIGITS] = nativeDigits;
  // 1 means no substitution and 2 means native digits. This depends on the locale's default
  // system, not on the native digits found above.
  info[LOCALE_IDIGITSUBSTITUTION] = latinDigits ? u"1" : u"2";
}

void FillMeasures(const std::string& icuName, Info& info) {
  UErrorCode status = U_ZERO_ERROR;
  UMeasurementSystem measure = ulocdata_getMeasurementSystem(icuName.c_str(), &status);
  // Only the US system gives 1; the UK system and a failed lookup count as metric.
  info[LOCALE_IMEASURE] = U_SUCCESS(status) && measure == UMS_US ? u"1" : u"0";
  int32_t height = 0, width = 0;
  status = U_ZERO_ERROR;
  ulocdata_getPaperSize(icuName.c_str(), &height, &width, &status);
  // The height alone, in millimetres, decides; any other height or a failed call gives 9.
  info[LOCALE_IPAPERSIZE] = U_SUCCESS(status) && height == 279 ? u"1" : u"9";
}

}  // namespace

// Expects an icuName without keywords of its own, since "@numbers=" is appended to it here and in
// FillDigits.
void FillNumberInfo(LocaleData* data) {
  // Digits are written in ASCII everywhere, so the separators are those of Latin digits.
  const icu::Locale latin((data->icuName + "@numbers=latn").c_str());
  // FillSymbols must run before FillCurrencyOrder, which needs its symbol. The last three calls
  // get the plain name: with the Latin keyword, FillDigits would find "latn" for every locale and
  // never report substitution.
  const std::u16string symbol = FillSymbols(latin, data->info);
  FillNumberOrder(latin, data->info);
  FillCurrencyOrder(latin, symbol, data->info);
  FillCurrency(data->icuName, data->info);
  FillDigits(data->icuName, data->info);
  FillMeasures(data->icuName, data->info);
}

}  // namespace nls
