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
    HRESULT hr = DecimalSeparator(locale_, &decimal_);
    if (FAILED(hr)) return hr;
    WCHAR buffer[16];
    int n = GetLocaleInfoW(locale_.id, LOCALE_STHOUSAND | locale_.override, buffer, 16);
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

// &H hexadecimal, &O octal, or a decimal number: a sign, the locale's currency symbol before
// or after the number, the locale's thousands separator between digits of the integer part,
// its decimal separator, an exponent. Empty text, stray characters and C-style prefixes are
// not numbers.
HRESULT ScanNumber(BSTR text, const Locale& locale, ScannedText* out) {
  const WCHAR* p = text;
  const WCHAR* end = text ? text + SysStringLen(text) : text;
  Trim(p, end);
  if (p == end) return DISP_E_TYPEMISMATCH;

  if (end - p >= 2 && p[0] == '&' && (p[1] == 'H' || p[1] == 'h' || p[1] == 'O' || p[1] == 'o')) {
    int shift = (p[1] == 'H' || p[1] == 'h') ? 4 : 3;
    p += 2;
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
      if (shift == 3 && digit > 7) return DISP_E_TYPEMISMATCH;
      if (value >> (64 - shift)) return DISP_E_OVERFLOW;
      value = (value << shift) | static_cast<uint64_t>(digit);
    }
    out->radix = true;
    out->value = value;
    return S_OK;
  }

  NumberSymbols symbols(locale);
  std::string& ascii = out->ascii;
  bool sign = false;
  bool currency = false;
  auto takeSign = [&] {
    if (sign || p == end || (*p != '+' && *p != '-')) return;
    if (*p == '-') ascii += '-';
    sign = true;
    ++p;
  };
  auto takeCurrency = [&]() -> HRESULT {
    if (currency || p == end || IsDigit(*p)) return S_OK;
    HRESULT hr = symbols.Load();
    if (FAILED(hr)) return hr;
    if (size_t n = symbols.Currency(p, end)) {
      currency = true;
      p += n;
      while (p < end && IsSpace(*p)) ++p;
    }
    return S_OK;
  };
  takeSign();
  HRESULT hr = takeCurrency();
  if (FAILED(hr)) return hr;
  takeSign();

  size_t digits = 0;
  bool integral = true;
  while (p < end) {
    if (IsDigit(*p)) {
      ascii += static_cast<char>(*p++);
      ++digits;
      continue;
    }
    if (digits == 0 || *p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') break;
    hr = symbols.Load();
    if (FAILED(hr)) return hr;
    if (symbols.Decimal(p, end)) break;
    size_t n = symbols.Thousands(p, end);
    if (n == 0 || p + n == end || !IsDigit(p[n])) break;
    p += n;
  }
  if (p < end && !IsDigit(*p) && *p != 'e' && *p != 'E' && *p != 'd' && *p != 'D') {
    hr = symbols.Load();
    if (FAILED(hr)) return hr;
    if (size_t n = symbols.Decimal(p, end)) {
      p += n;
      ascii += '.';
      integral = false;
      while (p < end && IsDigit(*p)) ascii += static_cast<char>(*p++), ++digits;
    }
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    ++p;
    ascii += 'e';
    integral = false;
    if (p < end && (*p == '+' || *p == '-')) ascii += static_cast<char>(*p++);
    size_t exponentDigits = 0;
    while (p < end && IsDigit(*p)) ascii += static_cast<char>(*p++), ++exponentDigits;
    if (exponentDigits == 0) return DISP_E_TYPEMISMATCH;
  }
  if (!currency && p < end) {
    while (p < end && IsSpace(*p)) ++p;
    hr = takeCurrency();
    if (FAILED(hr)) return hr;
  }
  if (p != end) return DISP_E_TYPEMISMATCH;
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
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeText(const char* ascii, BSTR* out) {
  std::u16string wide;
  for (const char* c = ascii; *c; ++c) wide += static_cast<char16_t>(*c);
  return MakeText(wide, out);
}

HRESULT RealText(double value, int digits, const Locale& locale, BSTR* out) {
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  if (value == 0) return MakeText("0", out);
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, digits);
  *r.ptr = 0;
  std::u16string text;
  for (const char* c = buffer; *c; ++c) {
    if (*c == '.') {
      std::u16string separator;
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
