// VARIANT lifetime and coercion. A conversion is computed into a temporary first, so a
// failing one leaves the target as it was.
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "DecimalNumber.h"
#include "Guard.h"
#include "Platform.h"
#include "VarType.h"

namespace {

bool IsKnownBase(VARTYPE base) {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Whether a variant may hold this type: VT_VARIANT only by reference, VT_EMPTY and VT_NULL
// never (a reference to no value has nothing to read), arrays of element types, nothing
// else outside the known set.
bool IsValidType(VARTYPE vt) {
  if (vt & ~(VT_BYREF | VT_ARRAY | VT_TYPEMASK)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!IsKnownBase(base)) return false;
  if (base == VT_EMPTY || base == VT_NULL) return !(vt & (VT_BYREF | VT_ARRAY));
  if (vt & VT_ARRAY) return true;
  if (base == VT_VARIANT) return (vt & VT_BYREF) != 0;
  return true;
}

// ---------------------------------------------------------------------------------------
// Numbers

struct Number {
  enum Kind { Signed, Unsigned, Real, Hex } kind;
  int64_t s;
  uint64_t u;  // Unsigned and Hex
  double d;
};

struct IntRange {
  int64_t min;
  uint64_t max;
  int bits;
  bool isSigned;
};

bool IntegerTarget(VARTYPE vt, IntRange* r) {
  switch (vt) {
    case VT_I1: *r = {INT8_MIN, INT8_MAX, 8, true}; return true;
    case VT_UI1: *r = {0, UINT8_MAX, 8, false}; return true;
    case VT_I2: *r = {INT16_MIN, INT16_MAX, 16, true}; return true;
    case VT_UI2: *r = {0, UINT16_MAX, 16, false}; return true;
    case VT_I4:
    case VT_INT: *r = {INT32_MIN, INT32_MAX, 32, true}; return true;
    case VT_UI4:
    case VT_UINT: *r = {0, UINT32_MAX, 32, false}; return true;
    case VT_I8: *r = {INT64_MIN, INT64_MAX, 64, true}; return true;
    case VT_UI8: *r = {0, UINT64_MAX, 64, false}; return true;
    default: return false;
  }
}

// The integer for a range, by round half to even for reals and two's complement of the
// target's width for hexadecimal text.
HRESULT ToInteger(const Number& n, const IntRange& r, int64_t* s, uint64_t* u) {
  switch (n.kind) {
    case Number::Signed:
      if (n.s < r.min || (n.s >= 0 && static_cast<uint64_t>(n.s) > r.max)) return DISP_E_OVERFLOW;
      *s = n.s;
      *u = static_cast<uint64_t>(n.s);
      return S_OK;
    case Number::Unsigned:
      if (n.u > r.max) return DISP_E_OVERFLOW;
      *s = static_cast<int64_t>(n.u);
      *u = n.u;
      return S_OK;
    case Number::Hex: {
      if (r.bits < 64 && n.u >> r.bits) return DISP_E_OVERFLOW;
      uint64_t v = n.u;
      if (r.isSigned && r.bits < 64 && (v >> (r.bits - 1))) v |= ~uint64_t{0} << r.bits;
      *s = static_cast<int64_t>(v);
      *u = v;
      return S_OK;
    }
    case Number::Real: {
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      double rounded = std::nearbyint(n.d);  // the default rounding mode: half to even
      if (rounded < 0) {
        if (rounded < static_cast<double>(r.min)) return DISP_E_OVERFLOW;
        *s = static_cast<int64_t>(rounded);
        *u = static_cast<uint64_t>(*s);
      } else {
        // 2^bits as a double is exact; anything at or above it does not fit.
        double limit = std::ldexp(1.0, r.isSigned ? r.bits - 1 : r.bits);
        if (rounded >= limit) return DISP_E_OVERFLOW;
        *u = static_cast<uint64_t>(rounded);
        *s = static_cast<int64_t>(*u);
      }
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.s);
    case Number::Unsigned:
    case Number::Hex: return static_cast<double>(n.u);
    case Number::Real: return n.d;
  }
  return 0;
}

bool IsZero(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return n.s == 0;
    case Number::Unsigned:
    case Number::Hex: return n.u == 0;
    case Number::Real: return n.d == 0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Text

// The locale of a conversion, and whether its user settings are bypassed.
struct Locale {
  LCID id;
  LCTYPE override;
};

HRESULT DecimalSeparator(const Locale& locale, std::u16string* separator) {
  WCHAR buffer[8];
  int n = GetLocaleInfoW(locale.id, LOCALE_SDECIMAL | locale.override, buffer, 8);
  if (n <= 1) return DISP_E_UNKNOWNLCID;
  separator->assign(buffer, n - 1);
  return S_OK;
}

bool IsSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000; }
bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }
bool IsNoBreakSpace(WCHAR c) { return c == 0xA0 || c == 0x202F; }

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

// What number text holds: a radix number (&H, &O) or a decimal one in the plain form
// "[-]digits[.digits][e[+|-]digits]".
struct ScannedText {
  bool radix;
  uint64_t value;
  std::string ascii;
  bool integral;
};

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

// Up to `digits` significant digits, exponent form as "1E+20", the locale's separator.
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

// ---------------------------------------------------------------------------------------
// Reading a source

// A source value seen without its reference: `v` borrows any BSTR it holds.
HRESULT Dereference(const VARIANT* source, VARIANT* v) {
  VariantInit(v);
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;
  if (!(source->vt & VT_BYREF)) {
    std::memcpy(static_cast<void*>(v), source, sizeof(VARIANT));
    return S_OK;
  }
  if (!source->byref) return E_INVALIDARG;
  VARTYPE base = source->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
    return Dereference(inner, v);
  }
  v->vt = base;
  if (base & VT_ARRAY)
    v->parray = *source->pparray;
  else if (base == VT_DECIMAL) {
    v->decVal = *source->pdecVal;
    v->vt = VT_DECIMAL;
  } else
    std::memcpy(&v->llVal, source->byref, automation::ValueSize(base));
  return S_OK;
}

HRESULT ReadDecimal(const VARIANT& v, const Locale& locale, automation::DecimalNumber* out);

HRESULT ReadNumber(const VARIANT& v, const Locale& locale, Number* n) {
  switch (v.vt) {
    case VT_EMPTY: *n = {Number::Signed, 0, 0, 0}; return S_OK;
    case VT_I1: *n = {Number::Signed, v.cVal, 0, 0}; return S_OK;
    case VT_I2: *n = {Number::Signed, v.iVal, 0, 0}; return S_OK;
    case VT_I4: *n = {Number::Signed, v.lVal, 0, 0}; return S_OK;
    case VT_INT: *n = {Number::Signed, v.intVal, 0, 0}; return S_OK;
    case VT_I8: *n = {Number::Signed, v.llVal, 0, 0}; return S_OK;
    case VT_BOOL: *n = {Number::Signed, v.boolVal, 0, 0}; return S_OK;  // 1 stays 1, as Windows reads it
    case VT_UI1: *n = {Number::Unsigned, 0, v.bVal, 0}; return S_OK;
    case VT_UI2: *n = {Number::Unsigned, 0, v.uiVal, 0}; return S_OK;
    case VT_UI4: *n = {Number::Unsigned, 0, v.ulVal, 0}; return S_OK;
    case VT_UINT: *n = {Number::Unsigned, 0, v.uintVal, 0}; return S_OK;
    case VT_UI8: *n = {Number::Unsigned, 0, v.ullVal, 0}; return S_OK;
    case VT_R4: *n = {Number::Real, 0, 0, v.fltVal}; return S_OK;
    case VT_R8: *n = {Number::Real, 0, 0, v.dblVal}; return S_OK;
    case VT_BSTR: return ParseNumber(v.bstrVal, locale, n);
    case VT_CY:
    case VT_DECIMAL: {
      automation::DecimalNumber exact;
      HRESULT hr = ReadDecimal(v, locale, &exact);
      if (FAILED(hr)) return hr;
      if (exact.ToInteger(&n->s, &n->u))
        n->kind = exact.negative ? Number::Signed : Number::Unsigned;
      else
        *n = {Number::Real, 0, 0, exact.ToReal()};
      return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// A source as an exact decimal, for the targets that keep decimal places: reals by their
// significant digits (15 for VT_R8, 7 for VT_R4), text without a binary detour.
HRESULT ReadDecimal(const VARIANT& v, const Locale& locale, automation::DecimalNumber* out) {
  using automation::DecimalNumber;
  switch (v.vt) {
    case VT_CY: *out = DecimalNumber::FromCurrency(v.cyVal.int64); return S_OK;
    case VT_DECIMAL: return DecimalNumber::FromDecimal(v.decVal, out) ? S_OK : E_INVALIDARG;
    case VT_R4:
    case VT_R8: {
      double d = v.vt == VT_R8 ? v.dblVal : v.fltVal;
      if (!std::isfinite(d)) return DISP_E_OVERFLOW;
      *out = DecimalNumber::FromReal(d, v.vt == VT_R8 ? 15 : 7);
      return S_OK;
    }
    case VT_BSTR: {
      ScannedText scanned;
      HRESULT hr = ScanNumber(v.bstrVal, locale, &scanned);
      if (FAILED(hr)) return hr;
      *out = scanned.radix ? DecimalNumber::FromUnsigned(scanned.value) : DecimalNumber::FromAscii(scanned.ascii);
      return S_OK;
    }
    default: {
      Number n;
      HRESULT hr = ReadNumber(v, locale, &n);
      if (FAILED(hr)) return hr;
      *out = n.kind == Number::Signed ? DecimalNumber::FromSigned(n.s) : DecimalNumber::FromUnsigned(n.u);
      return S_OK;
    }
  }
}

HRESULT DecimalText(const automation::DecimalNumber& value, const Locale& locale, BSTR* out) {
  std::string ascii = value.ToAscii();
  std::u16string text;
  for (char c : ascii) {
    if (c == '.') {
      std::u16string separator;
      HRESULT hr = DecimalSeparator(locale, &separator);
      if (FAILED(hr)) return hr;
      text += separator;
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return MakeText(text, out);
}

HRESULT Convert(const VARIANT& v, const Locale& locale, USHORT flags, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  if (vt == VT_EMPTY) return S_OK;
  if (v.vt == vt) return VariantCopy(out, &v);
  if (vt == VT_NULL) {
    if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  if (v.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN && v.vt == VT_DISPATCH) {
    out->punkVal = v.pdispVal;
    if (out->punkVal) out->punkVal->AddRef();
    out->vt = VT_UNKNOWN;
    return S_OK;
  }

  IntRange range;
  if (IntegerTarget(vt, &range)) {
    Number n;
    HRESULT hr = ReadNumber(v, locale, &n);
    if (FAILED(hr)) return hr;
    int64_t s;
    uint64_t u;
    hr = ToInteger(n, range, &s, &u);
    if (FAILED(hr)) return hr;
    switch (vt) {
      case VT_I1: out->cVal = static_cast<int8_t>(s); break;
      case VT_UI1: out->bVal = static_cast<BYTE>(u); break;
      case VT_I2: out->iVal = static_cast<SHORT>(s); break;
      case VT_UI2: out->uiVal = static_cast<USHORT>(u); break;
      case VT_I4: out->lVal = static_cast<LONG>(s); break;
      case VT_INT: out->intVal = static_cast<INT>(s); break;
      case VT_UI4: out->ulVal = static_cast<ULONG>(u); break;
      case VT_UINT: out->uintVal = static_cast<UINT>(u); break;
      case VT_I8: out->llVal = s; break;
      case VT_UI8: out->ullVal = u; break;
    }
    out->vt = vt;
    return S_OK;
  }

  switch (vt) {
    case VT_R8:
    case VT_R4: {
      Number n;
      HRESULT hr = ReadNumber(v, locale, &n);
      if (FAILED(hr)) return hr;
      double d = ToReal(n);
      if (vt == VT_R8) {
        out->dblVal = d;
      } else {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(d);
      }
      out->vt = vt;
      return S_OK;
    }
    case VT_CY: {
      automation::DecimalNumber exact;
      HRESULT hr = ReadDecimal(v, locale, &exact);
      if (SUCCEEDED(hr)) hr = exact.ToCurrency(&out->cyVal.int64);
      if (FAILED(hr)) return hr;
      out->vt = VT_CY;
      return S_OK;
    }
    case VT_DECIMAL: {
      automation::DecimalNumber exact;
      HRESULT hr = ReadDecimal(v, locale, &exact);
      DECIMAL value;
      if (SUCCEEDED(hr)) hr = exact.ToDecimal(&value);
      if (FAILED(hr)) return hr;
      out->decVal = value;
      out->vt = VT_DECIMAL;  // after the value, whose first field shares the type's place
      return S_OK;
    }
    case VT_BOOL: {
      if (v.vt == VT_BSTR) {
        const WCHAR* p = v.bstrVal;
        const WCHAR* end = p ? p + SysStringLen(v.bstrVal) : p;
        Trim(p, end);
        // The plain names, and the literal forms "#TRUE#" and "#FALSE#" that files write.
        size_t length = end - p;
        if (length >= 2 && p[0] == '#' && p[length - 1] == '#') {
          ++p;
          --end;
          length -= 2;
          if (!EqualsNoCase(p, length, "true") && !EqualsNoCase(p, length, "false")) return DISP_E_TYPEMISMATCH;
        }
        if (EqualsNoCase(p, length, "true") || EqualsNoCase(p, length, "false")) {
          out->boolVal = (*p == 't' || *p == 'T') ? VARIANT_TRUE : VARIANT_FALSE;
          out->vt = VT_BOOL;
          return S_OK;
        }
      }
      Number n;
      HRESULT hr = ReadNumber(v, locale, &n);
      if (FAILED(hr)) return hr;
      if (n.kind == Number::Real && std::isnan(n.d)) return DISP_E_TYPEMISMATCH;
      out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
      out->vt = VT_BOOL;
      return S_OK;
    }
    case VT_BSTR: {
      HRESULT hr;
      char digits[32];
      switch (v.vt) {
        case VT_EMPTY: hr = MakeText("", &out->bstrVal); break;
        case VT_BOOL:
          if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
            hr = MakeText(v.boolVal ? "True" : "False", &out->bstrVal);
          } else {
            auto r = std::to_chars(digits, digits + 31, v.boolVal);  // 1 is "1", as Windows writes it
            *r.ptr = 0;
            hr = MakeText(digits, &out->bstrVal);
          }
          break;
        case VT_CY:
        case VT_DECIMAL: {
          automation::DecimalNumber exact;
          hr = ReadDecimal(v, locale, &exact);
          if (SUCCEEDED(hr)) hr = DecimalText(exact, locale, &out->bstrVal);
          break;
        }
        case VT_R8: hr = RealText(v.dblVal, 15, locale, &out->bstrVal); break;
        case VT_R4: hr = RealText(v.fltVal, 7, locale, &out->bstrVal); break;
        default: {
          Number n;
          hr = ReadNumber(v, locale, &n);
          if (FAILED(hr)) return hr;
          auto r = n.kind == Number::Signed ? std::to_chars(digits, digits + 31, n.s)
                                            : std::to_chars(digits, digits + 31, n.u);
          *r.ptr = 0;
          hr = MakeText(digits, &out->bstrVal);
        }
      }
      if (FAILED(hr)) return hr;
      out->vt = VT_BSTR;
      return S_OK;
    }
    default:
      return IsValidType(vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
  }
}

}  // namespace

extern "C" {

void WINAPI VariantInit(VARIANTARG* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
}

HRESULT WINAPI VariantClear(VARIANTARG* value) {
  if (!value) return E_INVALIDARG;
  VARTYPE vt = value->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(value->parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && value->punkVal) {
      value->punkVal->Release();
    }
  }
  VariantInit(value);
  value->llVal = 0;
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* target, const VARIANTARG* source) {
  if (!target || !source) return E_INVALIDARG;
  if (target == source) return S_OK;
  VARTYPE vt = source->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  std::memcpy(static_cast<void*>(&copy), source, sizeof copy);
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR && source->bstrVal) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal), SysStringByteLen(source->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  std::memcpy(static_cast<void*>(target), &copy, sizeof copy);
  return S_OK;
}

HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID locale, USHORT flags,
                                   VARTYPE vt) {
  if (!target || !source) return E_INVALIDARG;
  if (vt & VT_BYREF || !IsValidType(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  HRESULT hr = Dereference(source, &value);
  if (FAILED(hr)) return hr;
  VARIANT result;
  const Locale context = {locale, (flags & VARIANT_NOUSEROVERRIDE) ? LOCALE_NOUSEROVERRIDE : 0};
  hr = support::GuardResult([&] { return Convert(value, context, flags, vt, &result); });
  if (FAILED(hr)) return hr;
  hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  std::memcpy(static_cast<void*>(target), &result, sizeof result);
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(target, source, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
