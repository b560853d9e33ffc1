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
#include "VariantText.h"

namespace {

using automation::DecimalSeparator;
using automation::EqualsNoCase;
using automation::Locale;
using automation::MakeText;
using automation::Number;
using automation::ParseNumber;
using automation::RealText;
using automation::ScannedText;
using automation::ScanNumber;
using automation::Trim;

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
    case VT_UINT: return true;
    default: return false;
  }
}

// Whether a variant may hold this type: VT_VARIANT only by reference, VT_EMPTY and VT_NULL
// never (a reference to no value has nothing to read), arrays of element types, nothing
// else outside the known set.
bool IsValidType(VARTYPE vt) {
  // Refuses modifier bits other than by-reference and array, such as VT_VECTOR, before the base
  // type is looked at.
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

struct IntRange {
  // Two's complement limits of an integer type. The upper one is unsigned so that UINT64_MAX fits,
  // which is why a signed value is compared with it only after it is known not to be negative.
  int64_t min;
  uint64_t max;
  int bits;
  bool isSigned;
};

// Fills in the limits for the ten integer types and returns false for the rest, leaving *r alone.
// Convert uses that answer to tell integer targets from the others.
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
  // On success both results carry the same 64 bits, one read as signed and one as unsigned, so the
  // caller can take whichever suits its field. On overflow neither is written.
  switch (n.kind) {
    case Number::Signed:
      // For an unsigned target min is 0, so -1 is refused by the first test; the cast in the
      // second never sees a negative value, which it would turn into a huge one.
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
      // Hexadecimal digits must fit the width: for 8 bits 0x1FF leaves 1 after the shift and
      // overflows. The test for 64 comes first because shifting a 64-bit value by 64 is undefined.
      if (r.bits < 64 && n.u >> r.bits) return DISP_E_OVERFLOW;
      uint64_t v = n.u;
      // Extends the sign bit to 64 bits: 0xFF for VT_I1 has bit 7 set and becomes -1, while 0x7F
      // stays 127. With 64 bits the cast below does the same without help.
      if (r.isSigned && r.bits < 64 && (v >> (r.bits - 1))) v |= ~uint64_t{0} << r.bits;
      *s = static_cast<int64_t>(v);
      *u = v;
      return S_OK;
    }
    case Number::Real: {
      // Infinity and NaN have to leave here, since converting them to an integer is undefined.
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      double rounded = std::nearbyint(n.d);  // the default rounding mode: half to even
      // Range is tested after rounding, so for VT_UI1 254.5 gives 254 and 255.5 rounds to 256 and
      // overflows. -0.5 rounds to negative zero, which is not below 0, and so becomes 0 even for
      // an unsigned target.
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

// Hexadecimal text counts as unsigned here, as there is no integer width to take a sign from:
// 0xFFFFFFFF is 4294967295, not -1. Beyond 2^53 the nearest double is given.
double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.s);
    case Number::Unsigned:
    case Number::Hex: return static_cast<double>(n.u);
    case Number::Real: return n.d;
  }
  return 0;
}

// Negative zero counts as zero. NaN does not, so ToBoolType has to rule it out before it asks.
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
// Reading a source

// A source value seen without its reference: `v` borrows any BSTR it holds.
HRESULT Dereference(const VARIANT* source, VARIANT* v) {
  // Leaves *v empty if the source turns out to be invalid.
  VariantInit(v);
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;
  if (!(source->vt & VT_BYREF)) {
    // A shallow copy: strings, arrays and interfaces still belong to the source, so *v must not be
    // cleared and must not outlive it.
    std::memcpy(static_cast<void*>(v), source, sizeof(VARIANT));
    return S_OK;
  }
  VARTYPE base = source->vt & ~VT_BYREF;
  if (!source->byref) return base == VT_VARIANT ? DISP_E_TYPEMISMATCH : E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    // A variant reference may lead to one more reference, such as one to a VT_I4, but not to
    // another variant reference. That limits the recursion to a single further call and keeps a
    // variant that refers to itself from looping.
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
    return Dereference(inner, v);
  }
  v->vt = base;
  if (base & VT_ARRAY)
    v->parray = *source->pparray;
  else if (base == VT_DECIMAL) {
    // The DECIMAL covers the whole variant including the type field, so the type has to be set
    // again after the copy.
    v->decVal = *source->pdecVal;
    v->vt = VT_DECIMAL;
  } else
    std::memcpy(&v->llVal, source->byref, automation::ValueSize(base));
  return S_OK;
}

HRESULT ReadDecimal(const VARIANT& v, const Locale& locale, automation::DecimalNumber* out);

// Reads a dereferenced source into the form closest to its own: signed, unsigned, hexadecimal or
// real. Range checks are left to the target's converter. Null, dates, error codes, objects and
// arrays are a mismatch.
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
      // ReadDecimal and ReadNumber call each other, but this ends: ReadDecimal handles currency
      // and decimal itself and comes back here only for other types.
      HRESULT hr = ReadDecimal(v, locale, &exact);
      if (FAILED(hr)) return hr;
      // Stays an integer when the decimal can be given as one, so large whole amounts keep their
      // digits; otherwise it becomes a real. The sign then decides which of the two integer fields
      // counts.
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
      // Fewer digits for VT_R4 hide the noise of widening: 0.1f is about 0.10000000149 as a
      // double, and 7 digits bring it back to 0.1.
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
    // Reals, text, currency and decimals are handled above, so what ReadNumber accepts here is an
    // integer, a boolean or empty, and only the signed and unsigned kinds can come back.
    default: {
      Number n;
      HRESULT hr = ReadNumber(v, locale, &n);
      if (FAILED(hr)) return hr;
      *out = n.kind == Number::Signed ? DecimalNumber::FromSigned(n.s) : DecimalNumber::FromUnsigned(n.u);
      return S_OK;
    }
  }
}

// A source for an integer target: currency, decimal values and decimal text rounded half to
// even as they stand, not through a binary real, which past 2^53 has lost the digits that
// decide it (and cannot tell -2^63 from one below).
HRESULT ReadInteger(const VARIANT& v, const Locale& locale, Number* n) {
  // Reals also go this way and are rounded later in ToInteger; currency, decimals and text arrive
  // there already whole.
  if (v.vt != VT_CY && v.vt != VT_DECIMAL && v.vt != VT_BSTR) return ReadNumber(v, locale, n);
  automation::DecimalNumber exact;
  if (v.vt == VT_BSTR) {
    ScannedText scanned;
    HRESULT hr = ScanNumber(v.bstrVal, locale, &scanned);
    if (FAILED(hr)) return hr;
    if (scanned.radix) {  // two's complement of the target's width, as ParseNumber reads it
      *n = {Number::Hex, 0, scanned.value, 0};
      return S_OK;
    }
    exact = automation::DecimalNumber::FromAscii(scanned.ascii);
  } else {
    // The value is exact at this point, so currency 2.5 becomes 2 and 3.5 becomes 4 with no binary
    // rounding before it.
    HRESULT hr = ReadDecimal(v, locale, &exact);
    if (FAILED(hr)) return hr;
  }
  if (!exact.ToRoundedInteger(&n->s, &n->u)) return DISP_E_OVERFLOW;  // beyond every integer type
  n->kind = exact.negative ? Number::Signed : Number::Unsigned;
  return S_OK;
}

// Writes the plain ASCII form and puts the locale's separator in place of the point. The locale is
// asked only when there is a point, so a whole number does not depend on that lookup.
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

// One function per kind of target; each sets out->vt only once the value is in place.
HRESULT ToIntegerType(const VARIANT& v, const Locale& locale, VARTYPE vt, const IntRange& range, VARIANT* out) {
  // vt and range must belong together, as IntegerTarget pairs them: the range check in ToInteger
  // is what makes the narrowing casts below lose nothing.
  Number n;
  HRESULT hr = ReadInteger(v, locale, &n);
  if (FAILED(hr)) return hr;
  int64_t s;
  uint64_t u;
  hr = ToInteger(n, range, &s, &u);
  if (FAILED(hr)) return hr;
  // Signed fields take s and unsigned ones u. No default is needed, because IntegerTarget accepts
  // just these ten types.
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

HRESULT ToRealType(const VARIANT& v, const Locale& locale, VARTYPE vt, VARIANT* out) {
  Number n;
  HRESULT hr = ReadNumber(v, locale, &n);
  if (FAILED(hr)) return hr;
  double d = ToReal(n);
  if (vt == VT_R8) {
    out->dblVal = d;
  } else {
    // A finite value too large for a float, such as 1e39, is an overflow, whereas an infinity or
    // NaN in the source is passed on as it is.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out->fltVal = static_cast<float>(d);
  }
  out->vt = vt;
  return S_OK;
}

// A date is a count of days from 30 December 1899; Windows takes 1 January 100 to the
// last moment of 31 December 9999.
HRESULT ToDateType(const VARIANT& v, const Locale& locale, VARIANT* out) {
  // Text would be read as a date, which is not a number's reading.
  if (v.vt == VT_BSTR) return DISP_E_TYPEMISMATCH;
  Number n;
  HRESULT hr = ReadNumber(v, locale, &n);
  if (FAILED(hr)) return hr;
  const double d = ToReal(n);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // upper bound is exclusive: 2958465.75 is still 31 December 9999, 2958466 is the day after.
  if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
  out->date = d;
  out->vt = VT_DATE;
  return S_OK;
}

// A one-dimensional array of bytes and a string hold the same bytes: the array's bytes are
// the string's content, whatever their number, and the string's bytes the array's elements.
HRESULT TextFromBytes(SAFEARRAY* bytes, VARIANT* out) {
  if (!bytes) return E_INVALIDARG;
  // Both tests are needed: the byte count below is taken from the first dimension alone and is
  // right only for elements of one byte.
  if (bytes->cDims != 1 || bytes->cbElements != 1) return DISP_E_TYPEMISMATCH;
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(bytes, &data);
  if (FAILED(hr)) return hr;
  // The length is in bytes and nothing is converted, so three bytes give a string whose byte
  // length is 3, not a whole number of characters. The array stays locked during the copy and is
  // unlocked before the result is tested, so that running out of memory does not leave it locked.
  out->bstrVal = SysAllocStringByteLen(static_cast<LPCSTR>(data), bytes->rgsabound[0].cElements);
  SafeArrayUnaccessData(bytes);
  if (!out->bstrVal) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT BytesFromText(BSTR text, VARIANT* out) {
  // A null string has length 0 and gives an empty array, not an error. Characters are not
  // converted: a text of two gives four bytes.
  const UINT length = SysStringByteLen(text);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, length);
  if (!bytes) return E_OUTOFMEMORY;
  // memcpy must not be given a null pointer even for zero bytes, and text may be null here.
  if (length != 0) std::memcpy(bytes->pvData, text, length);
  out->parray = bytes;
  out->vt = VT_ARRAY | VT_UI1;
  return S_OK;
}

HRESULT ToCurrencyType(const VARIANT& v, const Locale& locale, VARIANT* out) {
  automation::DecimalNumber exact;
  HRESULT hr = ReadDecimal(v, locale, &exact);
  // A failure here may leave something in the value field, but the type stays VT_EMPTY, so the
  // result owns nothing.
  if (SUCCEEDED(hr)) hr = exact.ToCurrency(&out->cyVal.int64);
  if (FAILED(hr)) return hr;
  out->vt = VT_CY;
  return S_OK;
}

HRESULT ToDecimalType(const VARIANT& v, const Locale& locale, VARIANT* out) {
  automation::DecimalNumber exact;
  HRESULT hr = ReadDecimal(v, locale, &exact);
  // Kept apart from *out until it is complete, because writing a DECIMAL into the variant also
  // overwrites the type.
  DECIMAL value;
  if (SUCCEEDED(hr)) hr = exact.ToDecimal(&value);
  if (FAILED(hr)) return hr;
  out->decVal = value;
  out->vt = VT_DECIMAL;  // after the value, whose first field shares the type's place
  return S_OK;
}

// "true" and "false" in any case, and the literal forms "#TRUE#" and "#FALSE#" that files
// write. S_FALSE when the text is neither, for the number rules to read.
HRESULT BoolName(BSTR text, VARIANT_BOOL* out) {
  // The length comes from the string itself, not from a terminator, so an embedded zero character
  // is part of the text and prevents a match.
  const WCHAR* p = text;
  const WCHAR* end = p ? p + SysStringLen(text) : p;
  Trim(p, end);
  size_t length = end - p;
  // At least two characters are required so that a lone # is not taken as both the opening and the
  // closing mark.
  if (length >= 2 && p[0] == '#' && p[length - 1] == '#') {
    ++p;
    --end;
    length -= 2;
    // Between the marks only the two words are allowed. "#1#" is an error at once and is not
    // handed on to the number rules as a plain "1" would be.
    if (!EqualsNoCase(p, length, "true") && !EqualsNoCase(p, length, "false")) return DISP_E_TYPEMISMATCH;
  }
  if (!EqualsNoCase(p, length, "true") && !EqualsNoCase(p, length, "false")) return S_FALSE;
  *out = (*p == 't' || *p == 'T') ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToBoolType(const VARIANT& v, const Locale& locale, VARIANT* out) {
  if (v.vt == VT_BSTR) {
    VARIANT_BOOL named;
    HRESULT hr = BoolName(v.bstrVal, &named);
    if (FAILED(hr)) return hr;
    // S_FALSE is a success code as well, so FAILED does not catch it; text such as "2" falls
    // through and is read as a number, here giving true.
    if (hr == S_OK) {
      out->boolVal = named;
      out->vt = VT_BOOL;
      return S_OK;
    }
  }
  Number n;
  HRESULT hr = ReadNumber(v, locale, &n);
  if (FAILED(hr)) return hr;
  // NaN does not compare equal to zero and would otherwise come out as true.
  if (n.kind == Number::Real && std::isnan(n.d)) return DISP_E_TYPEMISMATCH;
  out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
  out->vt = VT_BOOL;
  return S_OK;
}

// Builds the text in out->bstrVal and sets the type at the end, once for all cases. A text source
// does not come here, since Convert copies equal types.
HRESULT ToTextType(const VARIANT& v, const Locale& locale, USHORT flags, VARIANT* out) {
  HRESULT hr;
  // The longest number, -9223372036854775808, takes 20 characters; to_chars is limited to 31 so
  // that the terminator it does not write has room.
  char digits[32];
  switch (v.vt) {
    case VT_EMPTY: hr = MakeText("", &out->bstrVal); break;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        hr = MakeText(v.boolVal ? "True" : "False", &out->bstrVal);
      } else {
        // Without either flag the stored number is written, so VARIANT_TRUE gives "-1".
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
      // Reals and decimals have their own cases, so only integers are left to print; a type
      // ReadNumber refuses, such as an object, ends here as a mismatch.
      Number n;
      hr = ReadNumber(v, locale, &n);
      if (FAILED(hr)) return hr;
      auto r =
          n.kind == Number::Signed ? std::to_chars(digits, digits + 31, n.s) : std::to_chars(digits, digits + 31, n.u);
      *r.ptr = 0;
      hr = MakeText(digits, &out->bstrVal);
    }
  }
  if (FAILED(hr)) return hr;
  out->vt = VT_BSTR;
  return S_OK;
}

// Expects a source that has been through Dereference and returns a result that owns its contents.
// The order matters: equal types and the special pairs come before the general converters, which
// would refuse them or read them differently.
HRESULT Convert(const VARIANT& v, const Locale& locale, USHORT flags, VARTYPE vt, VARIANT* out) {
  // Has to come first: VariantCopy clears its target, and out is uninitialised storage until now.
  // It also means that a failed conversion leaves an empty result.
  VariantInit(out);
  // Success needs no more work, as out is already empty.
  if (vt == VT_EMPTY) return v.vt == VT_NULL || v.vt == VT_ERROR || (v.vt & VT_ARRAY) ? DISP_E_TYPEMISMATCH : S_OK;
  if (v.vt == vt) return VariantCopy(out, &v);
  // The same width, so Windows copies the bits: 0xFFFFFFFF is -1.
  if (v.vt == VT_UINT && vt == VT_I4) {
    out->lVal = static_cast<LONG>(v.uintVal);
    out->vt = VT_I4;
    return S_OK;
  }
  if (vt == VT_NULL) {
    if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  // Null to null was answered by the copy above, so null has no other conversion left.
  if (v.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN && v.vt == VT_DISPATCH) {
    out->punkVal = v.pdispVal;
    // The result holds its own reference, because the caller may clear the source's variant before
    // storing this one. A null object stays null.
    if (out->punkVal) out->punkVal->AddRef();
    out->vt = VT_UNKNOWN;
    return S_OK;
  }
  if (vt == VT_BSTR && v.vt == (VT_ARRAY | VT_UI1)) return TextFromBytes(v.parray, out);
  if (vt == (VT_ARRAY | VT_UI1) && v.vt == VT_BSTR) return BytesFromText(v.bstrVal, out);

  IntRange range;
  // Covers all integer targets at once; the switch below deals with the rest, and known types
  // without a converter, such as VT_ERROR, end in a mismatch.
  if (IntegerTarget(vt, &range)) return ToIntegerType(v, locale, vt, range, out);
  switch (vt) {
    case VT_R8:
    case VT_R4: return ToRealType(v, locale, vt, out);
    case VT_CY: return ToCurrencyType(v, locale, out);
    case VT_DECIMAL: return ToDecimalType(v, locale, out);
    case VT_BOOL: return ToBoolType(v, locale, out);
    case VT_DATE: return ToDateType(v, locale, out);
    case VT_BSTR: return ToTextType(v, locale, flags, out);
    default: return IsValidType(vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
  }
}

}  // namespace

extern "C" {

// Sets the header only and releases nothing, so on a variant that still owns a string, array or
// object it would leak it. The value itself keeps its old bits.
void WINAPI VariantInit(VARIANTARG* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
}

HRESULT WINAPI VariantClear(VARIANTARG* value) {
  if (!value) return E_INVALIDARG;
  VARTYPE vt = value->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  // A reference does not own what it points to, so for one only the variant itself is reset.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      // If the array cannot be destroyed, for instance because it is locked, the variant is left
      // untouched and still owns it.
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
  // Without this, a variant copied to itself would be needlessly duplicated and its original
  // contents released.
  if (target == source) return S_OK;
  VARTYPE vt = source->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  // The duplicate is finished before the target is touched. A failed copy thus leaves the target
  // as it was, and a source that lives inside the target's own array has been read before that
  // array goes.
  VARIANT copy;
  std::memcpy(static_cast<void*>(&copy), source, sizeof copy);
  // A by-reference source is copied as the bare pointer, so both variants then refer to the same
  // storage.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR && source->bstrVal) {
      copy.bstrVal =
          SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal), SysStringByteLen(source->bstrVal));
      // A null string is skipped above and stays null, so null here can only mean that memory ran
      // out.
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(target);
  if (FAILED(hr)) {
    // The target kept its contents, so the duplicate has no owner and is released here.
    VariantClear(&copy);
    return hr;
  }
  std::memcpy(static_cast<void*>(target), &copy, sizeof copy);
  return S_OK;
}

HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID locale, USHORT flags,
                                   VARTYPE vt) {
  if (!target || !source) return E_INVALIDARG;
  // A reference to a variant that is not there is a mismatch, whatever the target.
  if (source->vt == (VT_BYREF | VT_VARIANT) && !source->pvarVal) return DISP_E_TYPEMISMATCH;
  // These two targets are let past the type check so that a faulty source is reported first; they
  // are refused below, once the source has been read.
  const bool holder = vt == VT_VARIANT || vt == VT_RECORD;
  if (!holder && (vt & VT_BYREF || !IsValidType(vt))) return DISP_E_BADVARTYPE;
  // Borrows from the source and is never cleared; clearing it would free what the source still
  // owns.
  VARIANT value;
  HRESULT hr = Dereference(source, &value);
  if (FAILED(hr)) return hr;
  // No value, null and an error code are a mismatch for the holder types, as Windows answers.
  if (holder)
    return value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_ERROR ? DISP_E_TYPEMISMATCH
                                                                               : DISP_E_BADVARTYPE;
  VARIANT result;
  const Locale context = {locale, (flags & VARIANT_NOUSEROVERRIDE) ? LOCALE_NOUSEROVERRIDE : 0};
  // The conversion builds standard strings, which can throw, and this function has C linkage, so
  // it runs inside GuardResult.
  hr = support::GuardResult([&] { return Convert(value, context, flags, vt, &result); });
  if (FAILED(hr)) return hr;
  // Done only after the result is complete and independent of the source, which allows target and
  // source to be the same variant.
  hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  // Moves ownership to the target; result must not be cleared after this.
  std::memcpy(static_cast<void*>(target), &result, sizeof result);
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(target, source, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
