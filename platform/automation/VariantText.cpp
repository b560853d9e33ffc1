/*
 * Converts between BSTR text and numbers under a locale's symbols. Reading goes in two stages:
 * ScanNumber trims the text and hands &H and &O forms to ScanRadix and the rest to DecimalScan,
 * which rewrites it as locale-free ASCII; ParseNumber then turns that ASCII into a 64-bit integer
 * where it fits and a double otherwise. Writing runs the other way: RealText formats in ASCII and
 * puts in the locale's separator, and MakeText allocates the BSTR, which the caller then owns.
 * Failures travel up as HRESULTs, with the output left for the caller to ignore.
 */
#include "VariantText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace automation {
namespace {

bool IsSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000; }
bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }
bool IsNoBreakSpace(WCHAR c) { return c == 0xA0 || c == 0x202F; }

// The locale's number symbols, read the first time the text needs one, so that plain digits
// convert whatever the locale.
class NumberSymbols {
 public:
  explicit NumberSymbols(const Locale& locale) : locale_(locale) {}

  HRESULT Load() {
    if (loaded_) return S_OK;
    // The decimal separator is required, while a thousands or currency lookup that yields nothing
    // leaves an empty string, which Match never finds. loaded_ is set last, so a failed load is
    // tried again at the next need.
    HRESULT hr = DecimalSeparator(locale_, &decimal_);
    if (FAILED(hr)) return hr;
    WCHAR buffer[16];
    int n = GetLocaleInfoW(locale_.id, LOCALE_STHOUSAND | locale_.override, buffer, 16);
    // The count includes the terminating null, so 1 means an empty symbol and n - 1 is the length.
    if (n > 1) thousands_.assign(buffer, n - 1);
    n = GetLocaleInfoW(locale_.id, LOCALE_SCURRENCY | locale_.override, buffer, 16);
    if (n > 1) currency_.assign(buffer, n - 1);
    loaded_ = true;
    return S_OK;
  }

  size_t Decimal(const WCHAR* p, const WCHAR* end) const { return Match(p, end, decimal_); }
  size_t Currency(const WCHAR* p, const WCHAR* end) const { return Match(p, end, currency_); }
  // Where the separator is a no-break space, a plain space stands for it too.
  size_t Thousands(const WCHAR* p, const WCHAR* end) const {
    if (p < end && thousands_.size() == 1 && IsNoBreakSpace(thousands_[0]) && (*p == ' ' || IsNoBreakSpace(*p)))
      return 1;
    return Match(p, end, thousands_);
  }

 private:
  static size_t Match(const WCHAR* p, const WCHAR* end, const std::u16string& symbol) {
    if (symbol.empty() || static_cast<size_t>(end - p) < symbol.size()) return 0;
    return std::char_traits<char16_t>::compare(p, symbol.data(), symbol.size()) == 0 ? symbol.size() : 0;
  }

  // Held by reference, so the caller's Locale must outlive the scan.
  const Locale& locale_;
  bool loaded_ = false;
  std::u16string decimal_;
  std::u16string thousands_;
  std::u16string currency_;
};

}  // namespace

HRESULT DecimalSeparator(const Locale& locale, std::u16string* separator) {
  WCHAR buffer[8];
  int n = GetLocaleInfoW(locale.id, LOCALE_SDECIMAL | locale.override, buffer, 8);
  if (n <= 1) return DISP_E_UNKNOWNLCID;
  separator->assign(buffer, n - 1);
  return S_OK;
}

// Only text is folded, so ascii must be given in lower case: "TRUE" as text matches "true", but
// "TRUE" as ascii matches nothing.
bool EqualsNoCase(const WCHAR* text, size_t length, const char* ascii) {
  size_t n = std::strlen(ascii);
  if (n != length) return false;
  for (size_t i = 0; i < n; ++i) {
    WCHAR c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c + 32);
    if (c != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

void Trim(const WCHAR*& p, const WCHAR*& end) {
  while (p < end && IsSpace(*p)) ++p;
  while (end > p && IsSpace(end[-1])) --end;
}

namespace {

bool IsExponentMark(WCHAR c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The digits after &H (shift 4) or &O (shift 3).
HRESULT ScanRadix(const WCHAR* p, const WCHAR* end, int shift, ScannedText* out) {
  if (p == end) return DISP_E_TYPEMISMATCH;
  uint64_t value = 0;
  for (; p < end; ++p) {
    WCHAR c = *p;
    int digit;
    if (IsDigit(c))
      digit = c - '0';
    else if (shift == 4 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (shift == 4 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return DISP_E_TYPEMISMATCH;
    // IsDigit lets 8 and 9 through, so octal has to refuse them here.
    if (shift == 3 && digit > 7) return DISP_E_TYPEMISMATCH;
    // Tests the bits that the next shift would push out. Leading zeros are free, and sixteen
    // significant hex digits fit; in &H10000000000000000 the leading 1 has reached bit 60 when the
    // last digit comes, so that digit overflows.
    if (value >> (64 - shift)) return DISP_E_OVERFLOW;
    value = (value << shift) | static_cast<uint64_t>(digit);
  }
  out->radix = true;
  out->value = value;
  return S_OK;
}

// A decimal number read part by part into its ASCII form: each part advances over what it
// takes and leaves the rest for the next.
class DecimalScan {
 public:
  DecimalScan(const WCHAR* p, const WCHAR* end, const Locale& locale, std::string* ascii)
      : p_(p), end_(end), symbols_(locale), ascii_(*ascii) {}

  HRESULT Scan(bool* integral) {
    // The sign may stand on either side of a leading currency symbol, and sign_ allows just one in
    // total: with "$" as the symbol, "-$5" and "$-5" both give "-5", while "-$-5" is refused.
    TakeSign();
    HRESULT hr = TakeCurrency();
    if (FAILED(hr)) return hr;
    TakeSign();
    hr = TakeInteger();
    if (SUCCEEDED(hr)) hr = TakeFraction();
    if (FAILED(hr)) return hr;
    if (digits_ == 0) return DISP_E_TYPEMISMATCH;
    hr = TakeExponent();
    if (FAILED(hr)) return hr;
    // A symbol after the number is looked for only if none came before it, so "$5$" fails at the
    // end check below.
    if (!currency_ && p_ < end_) {
      while (p_ < end_ && IsSpace(*p_)) ++p_;
      hr = TakeCurrency();
      if (FAILED(hr)) return hr;
    }
    if (p_ != end_) return DISP_E_TYPEMISMATCH;
    *integral = integral_;
    return S_OK;
  }

 private:
  void TakeSign() {
    if (sign_ || p_ == end_ || (*p_ != '+' && *p_ != '-')) return;
    // A plus is consumed but not written, because std::from_chars accepts no leading plus.
    if (*p_ == '-') ascii_ += '-';
    sign_ = true;
    ++p_;
  }

  HRESULT TakeCurrency() {
    if (currency_ || p_ == end_ || IsDigit(*p_)) return S_OK;
    HRESULT hr = symbols_.Load();
    if (FAILED(hr)) return hr;
    if (size_t n = symbols_.Currency(p_, end_)) {
      currency_ = true;
      p_ += n;
      while (p_ < end_ && IsSpace(*p_)) ++p_;
    }
    return S_OK;
  }

  // Digits, with the thousands separator between them.
  HRESULT TakeInteger() {
    while (p_ < end_) {
      if (IsDigit(*p_)) {
        ascii_ += static_cast<char>(*p_++);
        ++digits_;
        continue;
      }
      // A separator cannot come before the first digit. The exponent mark is tested before Load,
      // so "1e5" needs no locale data.
      if (digits_ == 0 || IsExponentMark(*p_)) break;
      HRESULT hr = symbols_.Load();
      if (FAILED(hr)) return hr;
      // The decimal separator is tried first, so it wins where a locale uses one symbol for both.
      if (symbols_.Decimal(p_, end_)) break;
      size_t n = symbols_.Thousands(p_, end_);
      // A separator counts only with a digit right after it; group sizes are not checked, so with
      // "," both "1,234" and "12,34" read as 1234. Otherwise the symbol is left in place, and the
      // end check in Scan refuses it.
      if (n == 0 || p_ + n == end_ || !IsDigit(p_[n])) break;
      p_ += n;
    }
    return S_OK;
  }

  HRESULT TakeFraction() {
    if (p_ == end_ || IsDigit(*p_) || IsExponentMark(*p_)) return S_OK;
    HRESULT hr = symbols_.Load();
    if (FAILED(hr)) return hr;
    if (size_t n = symbols_.Decimal(p_, end_)) {
      p_ += n;
      ascii_ += '.';
      // The separator alone makes the number non-integral, so "5." is parsed as a double even with
      // no digits after it.
      integral_ = false;
      while (p_ < end_ && IsDigit(*p_)) ascii_ += static_cast<char>(*p_++), ++digits_;
    }
    return S_OK;
  }

  HRESULT TakeExponent() {
    if (p_ == end_ || !IsExponentMark(*p_)) return S_OK;
    ++p_;
    // All four marks become 'e', the one that std::from_chars reads: "1D3" gives "1e3".
    ascii_ += 'e';
    integral_ = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ascii_ += static_cast<char>(*p_++);
    size_t exponentDigits = 0;
    while (p_ < end_ && IsDigit(*p_)) ascii_ += static_cast<char>(*p_++), ++exponentDigits;
    return exponentDigits == 0 ? DISP_E_TYPEMISMATCH : S_OK;
  }

  const WCHAR* p_;
  const WCHAR* const end_;
  NumberSymbols symbols_;
  std::string& ascii_;
  bool sign_ = false;
  bool currency_ = false;
  bool integral_ = true;
  size_t digits_ = 0;
};

}  // namespace

// &H hexadecimal, &O octal, or a decimal number: a sign, the locale's currency symbol before
// or after the number, the locale's thousands separator between digits of the integer part,
// its decimal separator, an exponent. Empty text, stray characters and C-style prefixes are
// not numbers.
HRESULT ScanNumber(BSTR text, const Locale& locale, ScannedText* out) {
  const WCHAR* p = text;
  // A null BSTR becomes an empty range and fails as a type mismatch, like blank text.
  const WCHAR* end = text ? text + SysStringLen(text) : text;
  Trim(p, end);
  if (p == end) return DISP_E_TYPEMISMATCH;
  if (end - p >= 2 && p[0] == '&' && (p[1] == 'H' || p[1] == 'h' || p[1] == 'O' || p[1] == 'o'))
    return ScanRadix(p + 2, end, (p[1] == 'H' || p[1] == 'h') ? 4 : 3, out);

  bool integral = true;
  // DecimalScan appends to ascii without clearing it, so out must arrive with an empty string.
  HRESULT hr = DecimalScan(p, end, locale, &out->ascii).Scan(&integral);
  if (FAILED(hr)) return hr;
  out->radix = false;
  out->integral = integral;
  return S_OK;
}

HRESULT ParseNumber(BSTR text, const Locale& locale, Number* out) {
  ScannedText scanned;
  HRESULT hr = ScanNumber(text, locale, &scanned);
  if (FAILED(hr)) return hr;
  if (scanned.radix) {
    out->kind = Number::Hex;
    out->u = scanned.value;
    return S_OK;
  }
  const std::string& ascii = scanned.ascii;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (scanned.integral) {
    // The sign picks the integer type: "-5" is Signed, "5" is Unsigned. An integer too large for
    // its type falls through to the double below, so "18446744073709551616", one past the uint64_t
    // maximum, becomes Real.
    if (ascii[0] == '-') {
      int64_t v;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        out->kind = Number::Signed;
        out->s = v;
        return S_OK;
      }
    } else {
      uint64_t v;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        out->kind = Number::Unsigned;
        out->u = v;
        return S_OK;
      }
    }
  }
  double v;
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; only a magnitude too large is an overflow.
    if (std::strchr(ascii.c_str(), 'e') && std::strstr(ascii.c_str(), "e-")) {
      out->kind = Number::Real;
      out->d = 0;
      return S_OK;
    }
    return DISP_E_OVERFLOW;
  }
  if (r.ec != std::errc() || r.ptr != last) return DISP_E_TYPEMISMATCH;
  out->kind = Number::Real;
  out->d = v;
  return S_OK;
}

HRESULT MakeText(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // Empty text still gives a non-null BSTR, so null means that the allocation failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeText(const char* ascii, BSTR* out) {
  std::u16string wide;
  for (const char* c = ascii; *c; ++c) wide += static_cast<char16_t>(*c);
  return MakeText(wide, out);
}

HRESULT RealText(double value, int digits, const Locale& locale, BSTR* out) {
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  // Negative zero lands here too; std::to_chars would write it as "-0".
  if (value == 0) return MakeText("0", out);
  char buffer[64];
  // The last byte is kept back for the terminator. The general format drops trailing zeros and
  // picks fixed or exponent form by magnitude: at 15 digits 0.5 gives "0.5" and 1e20 gives
  // "1e+20".
  auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, digits);
  *r.ptr = 0;
  std::u16string text;
  for (const char* c = buffer; *c; ++c) {
    if (*c == '.') {
      std::u16string separator;
      // Looked up only when a point occurs, so whole numbers convert even if the locale has no
      // separator to give.
      HRESULT hr = DecimalSeparator(locale, &separator);
      if (FAILED(hr)) return hr;
      text += separator;
    } else {
      text += static_cast<char16_t>(*c == 'e' ? 'E' : *c);
    }
  }
  return MakeText(text, out);
}

}  // namespace automation
