/*
 * Runs the variant functions (VariantChangeTypeEx, VariantChangeType, VariantCopy and
 * VariantClear) against fixed expectations and compares the results as text. The wide table of
 * conversions starts from Source rows, which Build turns into variants and Show turns into
 * strings, so one string comparison covers both type and value. A second table holds ready-made
 * variants and uses ShowExact, for values that a double would round. The remaining tests are
 * written out by hand and cover round trips, by-reference sources, byte arrays, in-place
 * conversion and deep copies. Variants made inside a test body are Var objects that release their
 * contents at scope end, while the variants in the second table are plain and the loop clears them
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "Platform.h"

namespace {

// The type word and three reserved words take 8 bytes, and the widest member of the union, a pair
// of pointers, takes the other 16.
static_assert(sizeof(VARIANT) == 24, "the 64-bit layout");
static_assert(offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, lVal) == 8, "the value follows four words");

// The locale decides how separators in text are read: 1234.5 is "1,234.5" in English, "1.234,5" in
// German and "1 234,5" in French.
constexpr LCID kEnglish = 0x0409;
constexpr LCID kGerman = 0x0407;
constexpr LCID kFrench = 0x040C;

// A variant that frees itself.
struct Var : VARIANT {
  // The destructor reads vt, so it has to be valid from the start.
  Var() { VariantInit(this); }
  // The result is ignored. A test that gives vt a value VariantClear refuses puts VT_EMPTY back
  // before the scope ends. By-reference variants may stay as they are, since clearing one does not
  // free what it points to.
  ~Var() { VariantClear(this); }
  // A copied Var would share its string or array with the original, and both destructors would
  // free it.
  Var(const Var&) = delete;
};

// Overwrites the variant without clearing it, so the caller passes one that owns nothing, such as
// a fresh Var. The variant owns the new string.
void Set(VARIANT* v, const char16_t* text) {
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocString(text);
}

// What a table row starts from.
struct Source {
  // Selects which of the other fields Build reads; for VT_EMPTY and VT_NULL it reads none of them.
  VARTYPE vt;
  double number;  // I2, I4, R8, BOOL; CY in units of 1/10000; DECIMAL's signed mantissa
  // Points to a literal and is not owned, so rows can be copied freely; the BSTR is allocated only
  // in Build.
  const char16_t* text;
  // The value is the mantissa divided by 10 to this power: mantissa 12345 with scale 1 is 1234.5.
  BYTE scale = 0;  // DECIMAL
};

Source Null() { return {VT_NULL, 0, nullptr}; }
Source Empty() { return {VT_EMPTY, 0, nullptr}; }
Source I2(SHORT n) { return {VT_I2, double(n), nullptr}; }
Source I4(LONG n) { return {VT_I4, double(n), nullptr}; }
Source R8(double n) { return {VT_R8, n, nullptr}; }
// True is stored as -1, the value of VARIANT_TRUE, with all bits of the 16-bit word set.
Source Bool(bool b) { return {VT_BOOL, b ? -1.0 : 0.0, nullptr}; }
Source Text(const char16_t* t) { return {VT_BSTR, 0, t}; }
Source UI1(BYTE n) { return {VT_UI1, double(n), nullptr}; }
Source I8(double n) { return {VT_I8, n, nullptr}; }
Source R4(float n) { return {VT_R4, n, nullptr}; }
// Stores the number as it is, for booleans that are neither 0 nor -1: BoolValue(2) converts to
// currency as 2.0000, which is 20000 units.
Source BoolValue(SHORT n) { return {VT_BOOL, double(n), nullptr}; }
// Takes ten-thousandths, so Cy(25000) is 2.5 and converts to the integer 2, the even neighbour.
Source Cy(double units) { return {VT_CY, units, nullptr}; }
Source Dec(double mantissa, BYTE scale) { return {VT_DECIMAL, mantissa, nullptr, scale}; }
Source Date(double days) { return {VT_DATE, days, nullptr}; }

// Fills a variant from a table row. Earlier contents are overwritten, not freed, so the variant
// must own nothing on entry; afterwards the caller owns any string in it. A type without a case
// gets its vt and no value.
void Build(const Source& s, VARIANT* v) {
  VariantInit(v);
  v->vt = s.vt;
  switch (s.vt) {
    case VT_I2: v->iVal = static_cast<SHORT>(s.number); break;
    case VT_I4: v->lVal = static_cast<LONG>(s.number); break;
    case VT_R8: v->dblVal = s.number; break;
    case VT_DATE: v->date = s.number; break;
    case VT_BOOL: v->boolVal = static_cast<VARIANT_BOOL>(s.number); break;
    case VT_CY: v->cyVal.int64 = static_cast<LONGLONG>(s.number); break;
    case VT_DECIMAL:
      // A DECIMAL keeps its sign apart from its magnitude: Dec(-150, 2) becomes Lo64 150, scale 2
      // and sign 0x80, which is -1.50.
      v->decVal.Lo64 = static_cast<ULONGLONG>(std::fabs(s.number));
      v->decVal.scale = s.scale;
      v->decVal.sign = s.number < 0 ? 0x80 : 0;
      // The DECIMAL lies over the whole variant and its first word shares storage with vt, so the
      // type is written once more after the value.
      v->vt = VT_DECIMAL;
      break;
    case VT_BSTR: v->bstrVal = SysAllocString(s.text); break;
    case VT_UI1: v->bVal = static_cast<BYTE>(s.number); break;
    case VT_I8: v->llVal = static_cast<LONGLONG>(s.number); break;
    case VT_R4: v->fltVal = static_cast<float>(s.number); break;
  }
}

// Writes the type name in front of the value, so that I4 2 and R8 2 compare as different. Reals go
// through std::to_string and show six decimals; rows that need every bit use ShowExact.
std::string Show(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_R8: return "R8 " + std::to_string(v.dblVal);
    case VT_DATE: return "DATE " + std::to_string(v.date);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_UI1: return "UI1 " + std::to_string(v.bVal);
    case VT_I8: return "I8 " + std::to_string(v.llVal);
    case VT_R4: return "R4 " + std::to_string(v.fltVal);
    case VT_CY: return "CY " + std::to_string(v.cyVal.int64);
    case VT_DECIMAL:
      // Shows the parts as stored, so equal values with different scales differ: 1.5 may be "DEC
      // 0:15e-1" or "DEC 0:150e-2". The tables therefore also pin down the scale a conversion
      // chooses.
      return "DEC " + std::string(v.decVal.sign ? "-" : "") + std::to_string(v.decVal.Hi32) + ":" +
             std::to_string(v.decVal.Lo64) + "e-" + std::to_string(v.decVal.scale);
    case VT_BSTR: {
      std::string s = "BSTR \"";
      // Each character is cut to one byte, which is enough for the ASCII texts the tables expect.
      // The loop stops at the first zero character, and a null BSTR shows as empty text.
      for (const OLECHAR* c = v.bstrVal; c && *c; ++c) s += static_cast<char>(*c);
      return s + "\"";
    }
    // Types without a case, arrays among them, show only their number, so two of them compare
    // equal whatever they hold.
    default: return "vt " + std::to_string(v.vt);
  }
}

// One conversion and its outcome. Rows that expect an error give {} as the expected value, which
// is never built.
struct Case {
  Source from;
  VARTYPE to;
  USHORT flags;
  LCID locale;
  HRESULT hr;
  Source expected;  // compared when hr is S_OK
};

// GoogleTest finds this overload through the type's namespace and uses it to describe a row;
// without it the row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  Var v;
  Build(c.from, &v);
  *os << Show(v) << " to vt " << c.to;
}

class ChangeType : public ::testing::TestWithParam<Case> {};

// Converts one row into an empty target. On an expected error the target must still be empty; on
// success the expected Source is built as a variant too, and both are compared through Show.
TEST_P(ChangeType, GivesTheWindowsResult) {
  const Case& c = GetParam();
  Var source, target, expected;
  Build(c.from, &source);
  // Taken before the conversion, so that a failure message describes the input as it was.
  std::string from = Show(source);
  // Stops the test when the result code is wrong, because the checks below depend on which outcome
  // the row expects.
  ASSERT_EQ(VariantChangeTypeEx(&target, &source, c.locale, c.flags, c.to), c.hr) << from << " -> vt " << c.to;
  if (c.hr != S_OK) {
    EXPECT_EQ(target.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
    return;
  }
  Build(c.expected, &expected);
  EXPECT_EQ(Show(target), Show(expected)) << from;
}

// The nearest double to one third, written with 15 significant digits, gives the fifteen threes
// its row expects.
const double kThird = 1.0 / 3.0;

// Some rows sit right at a limit. 32767.5 rounds to the even 32768 and overflows an I2, while
// -32768.5 rounds to -32768 and fits. As currency, "0.00015" is 1.5 units and becomes 2, while
// "0.00005" is half a unit and becomes 0. Hexadecimal text gives the bits of the target's width:
// "&HFFFF" is -1 as an I2 but 65535 as an I4, and "&H10000" no longer fits an I2. GoogleTest
// numbers the tests by position, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeType,
    ::testing::Values(
        // Reals to integers round half to even; out of range overflows.
        Case{R8(2.5), VT_I4, 0, kEnglish, S_OK, I4(2)}, Case{R8(3.5), VT_I4, 0, kEnglish, S_OK, I4(4)},
        Case{R8(-2.5), VT_I4, 0, kEnglish, S_OK, I4(-2)}, Case{R8(-3.5), VT_I4, 0, kEnglish, S_OK, I4(-4)},
        Case{R8(2.4999), VT_I2, 0, kEnglish, S_OK, I2(2)}, Case{R8(32766.5), VT_I2, 0, kEnglish, S_OK, I2(32766)},
        Case{R8(32767.5), VT_I2, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R8(-32768.5), VT_I2, 0, kEnglish, S_OK, I2(-32768)},
        Case{R8(-32769), VT_I2, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R8(2147483647.5), VT_I4, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R8(-2147483648.4), VT_I4, 0, kEnglish, S_OK, I4(-2147483647 - 1)},
        Case{R8(1e300), VT_I4, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{I4(40000), VT_I2, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{I4(-40000), VT_I2, 0, kEnglish, DISP_E_OVERFLOW, {}}, Case{I2(-5), VT_I4, 0, kEnglish, S_OK, I4(-5)},
        Case{I4(7), VT_R8, 0, kEnglish, S_OK, R8(7)},
        // Text to numbers.
        Case{Text(u"  42  "), VT_I4, 0, kEnglish, S_OK, I4(42)}, Case{Text(u"+7"), VT_I4, 0, kEnglish, S_OK, I4(7)},
        Case{Text(u"-7"), VT_I2, 0, kEnglish, S_OK, I2(-7)}, Case{Text(u"1.5E3"), VT_I4, 0, kEnglish, S_OK, I4(1500)},
        Case{Text(u"25e-1"), VT_I4, 0, kEnglish, S_OK, I4(2)}, Case{Text(u"3.5"), VT_I4, 0, kEnglish, S_OK, I4(4)},
        Case{Text(u"-.25"), VT_R8, 0, kEnglish, S_OK, R8(-0.25)},
        Case{Text(u"&HFF"), VT_I4, 0, kEnglish, S_OK, I4(255)}, Case{Text(u"&hffff"), VT_I2, 0, kEnglish, S_OK, I2(-1)},
        Case{Text(u"&HFFFF"), VT_I4, 0, kEnglish, S_OK, I4(65535)},
        Case{Text(u"&HFFFFFFFF"), VT_I4, 0, kEnglish, S_OK, I4(-1)},
        Case{Text(u"&H10000"), VT_I2, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{Text(u"&O17"), VT_I4, 0, kEnglish, S_OK, I4(15)},
        Case{Text(u"99999999999"), VT_I4, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{Text(u"1e400"), VT_R8, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{Text(u""), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"   "), VT_R8, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"0x10"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"12abc"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1e"), VT_R8, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"&H"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"--1"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        // The locale's decimal separator.
        Case{Text(u"1,5"), VT_R8, 0, kGerman, S_OK, R8(1.5)},
        Case{Text(u"1.5"), VT_R8, 0, kGerman, S_OK, R8(15)},  // the thousands separator, not a decimal one
        Case{R8(-1.5), VT_BSTR, 0, kGerman, S_OK, Text(u"-1,5")},
        Case{R8(-1.5), VT_BSTR, VARIANT_NOUSEROVERRIDE, kGerman, S_OK, Text(u"-1,5")},
        Case{R8(1.5), VT_BSTR, 0, 0x12345678, DISP_E_UNKNOWNLCID, {}},
        // Grouped digits and the currency symbol, as each locale writes them.
        Case{Text(u"1,234"), VT_I4, 0, kEnglish, S_OK, I4(1234)},
        Case{Text(u"1,234"), VT_I2, 0, kEnglish, S_OK, I2(1234)},
        Case{Text(u"1,234,567.5"), VT_R8, 0, kEnglish, S_OK, R8(1234567.5)},
        Case{Text(u"$1,234"), VT_I4, 0, kEnglish, S_OK, I4(1234)},
        Case{Text(u"-$1,234.50"), VT_CY, 0, kEnglish, S_OK, Cy(-12345000)},
        Case{Text(u"1,234.5 $"), VT_DECIMAL, 0, kEnglish, S_OK, Dec(12345, 1)},
        Case{Text(u",123"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1,,234"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1,234,"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1.5,5"), VT_R8, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"$$1"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"$1$"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"$"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1 234"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"1.234"), VT_I4, 0, kGerman, S_OK, I4(1234)},
        Case{Text(u"1.234"), VT_I2, 0, kGerman, S_OK, I2(1234)},
        Case{Text(u"1.234,5"), VT_R8, 0, kGerman, S_OK, R8(1234.5)},
        Case{Text(u"1.234,56 \u20AC"), VT_CY, 0, kGerman, S_OK, Cy(12345600)},
        Case{Text(u"1.234,5"), VT_DECIMAL, 0, kGerman, S_OK, Dec(12345, 1)},
        Case{Text(u"1,6"), VT_I4, 0, kGerman, S_OK, I4(2)}, Case{Text(u"1 234"), VT_I4, 0, kFrench, S_OK, I4(1234)},
        Case{Text(u"1\u00A0234"), VT_I4, 0, kFrench, S_OK, I4(1234)},
        Case{Text(u"1\u202F234"), VT_I2, 0, kFrench, S_OK, I2(1234)},
        Case{Text(u"1 234,5"), VT_R8, 0, kFrench, S_OK, R8(1234.5)},
        Case{Text(u"1 234 \u20AC"), VT_I4, 0, kFrench, S_OK, I4(1234)},
        Case{Text(u"1 234,50 \u20AC"), VT_CY, 0, kFrench, S_OK, Cy(12345000)},
        Case{Text(u"12 345 678"), VT_DECIMAL, 0, kFrench, S_OK, Dec(12345678, 0)},
        Case{Text(u"1.234"), VT_I4, 0, kFrench, DISP_E_TYPEMISMATCH, {}},
        // Currency and decimal values keep their places; they round half to even.
        Case{Text(u"0.00005"), VT_CY, 0, kEnglish, S_OK, Cy(0)},
        Case{Text(u"0.00015"), VT_CY, 0, kEnglish, S_OK, Cy(2)},
        Case{Text(u"922337203685477.5808"), VT_CY, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R8(0.1), VT_DECIMAL, 0, kEnglish, S_OK, Dec(1, 1)},
        Case{R8(1.0 / 3.0), VT_CY, 0, kEnglish, S_OK, Cy(3333)}, Case{Cy(25000), VT_I4, 0, kEnglish, S_OK, I4(2)},
        Case{Cy(35000), VT_I4, 0, kEnglish, S_OK, I4(4)}, Case{Cy(-12345), VT_BSTR, 0, kGerman, S_OK, Text(u"-1,2345")},
        Case{Cy(15000), VT_BSTR, 0, kEnglish, S_OK, Text(u"1.5")},
        Case{Dec(-150, 2), VT_BSTR, 0, kEnglish, S_OK, Text(u"-1.5")},
        Case{Dec(5, 3), VT_BSTR, 0, kEnglish, S_OK, Text(u"0.005")},
        Case{Dec(12345, 2), VT_CY, 0, kEnglish, S_OK, Cy(1234500)}, Case{Dec(25, 1), VT_I2, 0, kEnglish, S_OK, I2(2)},
        Case{Dec(15, 1), VT_R8, 0, kEnglish, S_OK, R8(1.5)},
        // Empty and null.
        Case{Empty(), VT_I4, 0, kEnglish, S_OK, I4(0)}, Case{Empty(), VT_BSTR, 0, kEnglish, S_OK, Text(u"")},
        Case{Empty(), VT_BOOL, 0, kEnglish, S_OK, Bool(false)},
        Case{Null(), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Null(), VT_BSTR, 0, kEnglish, DISP_E_TYPEMISMATCH, {}}, Case{Null(), VT_NULL, 0, kEnglish, S_OK, Null()},
        Case{I4(1), VT_EMPTY, 0, kEnglish, S_OK, Empty()},
        // Booleans.
        Case{Bool(true), VT_BSTR, 0, kEnglish, S_OK, Text(u"-1")},
        Case{Bool(false), VT_BSTR, 0, kEnglish, S_OK, Text(u"0")},
        Case{Bool(true), VT_BSTR, VARIANT_ALPHABOOL, kEnglish, S_OK, Text(u"True")},
        Case{Bool(false), VT_BSTR, VARIANT_ALPHABOOL, kEnglish, S_OK, Text(u"False")},
        Case{Bool(true), VT_I4, 0, kEnglish, S_OK, I4(-1)}, Case{I4(5), VT_BOOL, 0, kEnglish, S_OK, Bool(true)},
        Case{R8(0.0), VT_BOOL, 0, kEnglish, S_OK, Bool(false)},
        Case{Text(u" true "), VT_BOOL, 0, kEnglish, S_OK, Bool(true)},
        Case{Text(u"FALSE"), VT_BOOL, 0, kEnglish, S_OK, Bool(false)},
        Case{Text(u"0"), VT_BOOL, 0, kEnglish, S_OK, Bool(false)},
        Case{Text(u"yes"), VT_BOOL, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"#TRUE#"), VT_BOOL, 0, kEnglish, S_OK, Bool(true)},
        Case{Text(u" #False# "), VT_BOOL, 0, kEnglish, S_OK, Bool(false)},
        Case{Text(u"#yes#"), VT_BOOL, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        Case{Text(u"#TRUE#"), VT_I4, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        // A boolean holding neither 0 nor -1 converts as its value.
        Case{BoolValue(1), VT_I4, 0, kEnglish, S_OK, I4(1)}, Case{BoolValue(1), VT_R8, 0, kEnglish, S_OK, R8(1)},
        Case{BoolValue(1), VT_BSTR, 0, kEnglish, S_OK, Text(u"1")},
        Case{BoolValue(1), VT_BSTR, VARIANT_ALPHABOOL, kEnglish, S_OK, Text(u"True")},
        Case{BoolValue(2), VT_CY, 0, kEnglish, S_OK, Cy(20000)},
        // Numbers to text: up to 15 significant digits.
        Case{I4(-123), VT_BSTR, 0, kEnglish, S_OK, Text(u"-123")},
        Case{R8(1.5), VT_BSTR, 0, kEnglish, S_OK, Text(u"1.5")},
        Case{R8(0.1 + 0.2), VT_BSTR, 0, kEnglish, S_OK, Text(u"0.3")},
        Case{R8(kThird), VT_BSTR, 0, kEnglish, S_OK, Text(u"0.333333333333333")},
        Case{R8(1e20), VT_BSTR, 0, kEnglish, S_OK, Text(u"1E+20")},
        Case{R8(123456789012345678.0), VT_BSTR, 0, kEnglish, S_OK, Text(u"1.23456789012346E+17")},
        Case{R8(100000000000000.0), VT_BSTR, 0, kEnglish, S_OK, Text(u"100000000000000")},
        Case{R8(0.00001), VT_BSTR, 0, kEnglish, S_OK, Text(u"1E-05")},
        Case{R8(-0.0), VT_BSTR, 0, kEnglish, S_OK, Text(u"0")},
        // The other widths follow the same rules.
        Case{R8(254.5), VT_UI1, 0, kEnglish, S_OK, UI1(254)}, Case{R8(255.5), VT_UI1, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{I4(-1), VT_UI1, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{Text(u"&HFF"), VT_UI1, 0, kEnglish, S_OK, UI1(255)},
        Case{Text(u"-9000000000"), VT_I8, 0, kEnglish, S_OK, I8(-9000000000.0)},
        Case{R8(1e40), VT_R4, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R4(0.1f), VT_BSTR, 0, kEnglish, S_OK, Text(u"0.1")},
        // Numbers are days as dates, from 1 January 100 to 31 December 9999.
        Case{Empty(), VT_DATE, 0, kEnglish, S_OK, Date(0)}, Case{I4(36526), VT_DATE, 0, kEnglish, S_OK, Date(36526)},
        Case{R8(-657434), VT_DATE, 0, kEnglish, S_OK, Date(-657434)},
        Case{R8(2958465.5), VT_DATE, 0, kEnglish, S_OK, Date(2958465.5)},
        Case{R8(2958466), VT_DATE, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{R8(-657435), VT_DATE, 0, kEnglish, DISP_E_OVERFLOW, {}},
        Case{Bool(true), VT_DATE, 0, kEnglish, S_OK, Date(-1)},
        Case{Null(), VT_DATE, 0, kEnglish, DISP_E_TYPEMISMATCH, {}},
        // Types a variant cannot take.
        Case{I4(1), static_cast<VARTYPE>(VT_BYREF | VT_I4), 0, kEnglish, DISP_E_BADVARTYPE, {}},
        Case{I4(1), 0x0FFF, 0, kEnglish, DISP_E_BADVARTYPE, {}},
        Case{Text(u"x"), VT_DISPATCH, 0, kEnglish, DISP_E_TYPEMISMATCH, {}}));

// Values of every width built bit for bit, and shown so: a table for the types and values that
// a real (a double) cannot carry, and for the rules that hold for particular types.
VARIANT Of(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // Clears the eight value bytes first, because the helpers below may set only one or two of them,
  // and a row made by Of alone then has a definite value as well.
  v.llVal = 0;
  // Returned as a plain VARIANT without a destructor, so whoever receives one that holds a string
  // has to clear it.
  return v;
}
VARIANT I1v(signed char n) {
  VARIANT v = Of(VT_I1);
  v.cVal = n;
  return v;
}
VARIANT I2v(SHORT n) {
  VARIANT v = Of(VT_I2);
  v.iVal = n;
  return v;
}
VARIANT I4v(LONG n) {
  VARIANT v = Of(VT_I4);
  v.lVal = n;
  return v;
}
VARIANT I8v(LONGLONG n) {
  VARIANT v = Of(VT_I8);
  v.llVal = n;
  return v;
}
VARIANT UI1v(BYTE n) {
  VARIANT v = Of(VT_UI1);
  v.bVal = n;
  return v;
}
VARIANT UI2v(USHORT n) {
  VARIANT v = Of(VT_UI2);
  v.uiVal = n;
  return v;
}
VARIANT UI4v(ULONG n) {
  VARIANT v = Of(VT_UI4);
  v.ulVal = n;
  return v;
}
VARIANT UI8v(ULONGLONG n) {
  VARIANT v = Of(VT_UI8);
  v.ullVal = n;
  return v;
}
VARIANT UINTv(UINT n) {
  VARIANT v = Of(VT_UINT);
  v.uintVal = n;
  return v;
}
VARIANT R4v(float n) {
  VARIANT v = Of(VT_R4);
  v.fltVal = n;
  return v;
}
VARIANT R8v(double n) {
  VARIANT v = Of(VT_R8);
  v.dblVal = n;
  return v;
}
VARIANT BOOLv(bool b) {
  VARIANT v = Of(VT_BOOL);
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// Counts ten-thousandths, so CYv(1000) is 0.1.
VARIANT CYv(LONGLONG units) {
  VARIANT v = Of(VT_CY);
  v.cyVal.int64 = units;
  return v;
}
VARIANT ERRORv(SCODE code) {
  VARIANT v = Of(VT_ERROR);
  v.scode = code;
  return v;
}
// The mantissa has 96 bits, with hi above the 64 bits of lo. DECv(false, 1, 0, 0) is therefore
// 2^64, one more than the largest UI8, and its rows expect an overflow.
VARIANT DECv(bool negative, ULONG hi, ULONGLONG lo, BYTE scale) {
  VARIANT v;
  VariantInit(&v);
  v.decVal.Hi32 = hi;
  v.decVal.Lo64 = lo;
  v.decVal.scale = scale;
  v.decVal.sign = negative ? 0x80 : 0;
  // Set after the value, because vt shares storage with the first word of the DECIMAL.
  v.vt = VT_DECIMAL;
  return v;
}
// Allocates a string that nothing frees by itself; the loop over the table clears it.
VARIANT BSTRv(const char16_t* text) {
  VARIANT v = Of(VT_BSTR);
  v.bstrVal = SysAllocString(text);
  return v;
}

// Adds the types that Show has no name for and writes reals so that no bit is lost. Other types
// fall through to Show, whose integer and decimal forms are already exact.
std::string ShowExact(const VARIANT& v) {
  char number[64];
  switch (v.vt) {
    // std::to_string promotes the character type to int, so this prints a number and not a
    // character.
    case VT_I1: return "I1 " + std::to_string(v.cVal);
    case VT_UI2: return "UI2 " + std::to_string(v.uiVal);
    case VT_UI4: return "UI4 " + std::to_string(v.ulVal);
    case VT_UI8: return "UI8 " + std::to_string(v.ullVal);
    case VT_UINT: return "UINT " + std::to_string(v.uintVal);
    case VT_INT: return "INT " + std::to_string(v.intVal);
    case VT_ERROR: return "ERROR " + std::to_string(v.scode);
    // The %a format writes the binary fraction in hexadecimal. It separates double(0.1f) from 0.1,
    // which six decimals would show alike, and widening the float to a double changes nothing.
    case VT_R4: std::snprintf(number, sizeof number, "R4 %a", double(v.fltVal)); return number;
    case VT_R8: std::snprintf(number, sizeof number, "R8 %a", v.dblVal); return number;
    default: return Show(v);
  }
}

// A row with its variants already built. They may own strings, so the array is not const and each
// row is cleared after use. All rows run with the English locale and no flags.
struct ExactTypeCase {
  VARIANT from;
  VARTYPE to;
  HRESULT hr;
  VARIANT expected;  // compared when hr is S_OK
};

// Written as a subtraction because 9223372036854775808 without its sign does not fit a signed
// 64-bit literal.
constexpr LONGLONG kI8Min = -9223372036854775807LL - 1;
// A conversion that passed through a double would turn this into 9007199254740992, so the rows
// using it show whether every digit is kept.
constexpr ULONGLONG kTwo53Plus1 = 9007199254740993ull;  // the first integer a double cannot hold

// The limits are checked on exact values, after rounding half to even. 922337203685477 as currency
// is 9223372036854770000 units and fits, while one more gives 9223372036854780000, above 2^63-1.
// "18446744073709551615.5" rounds to 2^64 and overflows a UI8, while "18446744073709551614.5"
// rounds down to the even 18446744073709551614. Currency of 9223372036854765000 units is a tie and
// gives 922337203685476; a single unit more gives 922337203685477.
TEST(Variant, ChangeTypeOfEveryWidthIsExact) {
  ExactTypeCase cases[] = {
      // Signed bytes.
      {I1v(-128), VT_I2, S_OK, I2v(-128)},
      {I1v(-128), VT_R8, S_OK, R8v(-128)},
      {I1v(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {I1v(-1), VT_UI4, DISP_E_OVERFLOW, {}},
      {I1v(-5), VT_BSTR, S_OK, BSTRv(u"-5")},
      {I1v(100), VT_BOOL, S_OK, BOOLv(true)},
      {I2v(-129), VT_I1, DISP_E_OVERFLOW, {}},
      {BSTRv(u"-128"), VT_I1, S_OK, I1v(-128)},
      // 64-bit integers keep every digit.
      {I8v(kI8Min), VT_BSTR, S_OK, BSTRv(u"-9223372036854775808")},
      {I8v(kTwo53Plus1), VT_BSTR, S_OK, BSTRv(u"9007199254740993")},
      {I8v(kTwo53Plus1), VT_DECIMAL, S_OK, DECv(false, 0, kTwo53Plus1, 0)},
      {I8v(kI8Min), VT_DECIMAL, S_OK, DECv(true, 0, 9223372036854775808ull, 0)},
      {I8v(kTwo53Plus1), VT_UI8, S_OK, UI8v(kTwo53Plus1)},
      {I8v(-1), VT_UI8, DISP_E_OVERFLOW, {}},
      {I8v(2147483648LL), VT_I4, DISP_E_OVERFLOW, {}},
      {I8v(-2147483648LL), VT_I4, S_OK, I4v(-2147483647 - 1)},
      {I8v(922337203685477LL), VT_CY, S_OK, CYv(9223372036854770000LL)},
      {I8v(922337203685478LL), VT_CY, DISP_E_OVERFLOW, {}},
      {I8v(-922337203685478LL), VT_CY, DISP_E_OVERFLOW, {}},
      {BSTRv(u"9007199254740993"), VT_I8, S_OK, I8v(kTwo53Plus1)},
      {BSTRv(u"9007199254740993.4"), VT_I8, S_OK, I8v(kTwo53Plus1)},
      {BSTRv(u"-9223372036854775808"), VT_I8, S_OK, I8v(kI8Min)},
      {BSTRv(u"-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, {}},
      {BSTRv(u"-9223372036854775808.5"), VT_I8, S_OK, I8v(kI8Min)},
      {BSTRv(u"18446744073709551614.5"), VT_UI8, S_OK, UI8v(18446744073709551614ull)},
      {BSTRv(u"18446744073709551615.5"), VT_UI8, DISP_E_OVERFLOW, {}},
      {BSTRv(u"922337203685476.5001"), VT_I8, S_OK, I8v(922337203685477LL)},
      {BSTRv(u"&HFFFFFFFFFFFFFFFF"), VT_I8, S_OK, I8v(-1)},
      {BSTRv(u"1e-400"), VT_I4, S_OK, I4v(0)},
      {BSTRv(u"1e400"), VT_I4, DISP_E_OVERFLOW, {}},
      // The unsigned types.
      {UI1v(255), VT_I1, DISP_E_OVERFLOW, {}},
      {UI1v(200), VT_I2, S_OK, I2v(200)},
      {UI2v(65535), VT_I2, DISP_E_OVERFLOW, {}},
      {UI2v(65535), VT_BSTR, S_OK, BSTRv(u"65535")},
      {UI4v(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, {}},
      {UI4v(0xFFFFFFFFu), VT_I8, S_OK, I8v(4294967295LL)},
      {UI8v(~0ull), VT_BSTR, S_OK, BSTRv(u"18446744073709551615")},
      {UI8v(~0ull), VT_I8, DISP_E_OVERFLOW, {}},
      {UI8v(9223372036854775808ull), VT_DECIMAL, S_OK, DECv(false, 0, 9223372036854775808ull, 0)},
      {UI8v(~0ull), VT_R8, S_OK, R8v(18446744073709551616.0)},
      {UI8v(922337203685478ull), VT_CY, DISP_E_OVERFLOW, {}},
      {UINTv(0xFFFFFFFFu), VT_UI4, S_OK, UI4v(0xFFFFFFFFu)},
      {UINTv(0xFFFFFFFFu), VT_I8, S_OK, I8v(4294967295LL)},
      {UINTv(7), VT_BSTR, S_OK, BSTRv(u"7")},
      // Windows copies a UINT's bits into an I4 without a range check.
      {UINTv(0xFFFFFFFFu), VT_I4, S_OK, I4v(-1)},
      {UINTv(0x80000000u), VT_I4, S_OK, I4v(-2147483647 - 1)},
      // Single-precision reals: half to even, seven digits for the exact types.
      {R4v(1.5f), VT_I4, S_OK, I4v(2)},
      {R4v(2.5f), VT_I2, S_OK, I2v(2)},
      {R4v(-0.5f), VT_I4, S_OK, I4v(0)},
      {R4v(1e10f), VT_I4, DISP_E_OVERFLOW, {}},
      {R4v(-1.0f), VT_UI2, DISP_E_OVERFLOW, {}},
      {R4v(0.1f), VT_R8, S_OK, R8v(double(0.1f))},
      {R4v(3.4e38f), VT_R8, S_OK, R8v(double(3.4e38f))},
      {R4v(0.1f), VT_DECIMAL, S_OK, DECv(false, 0, 1, 1)},
      {R4v(0.1f), VT_CY, S_OK, CYv(1000)},
      {R4v(16777216.0f), VT_I8, S_OK, I8v(16777216)},
      {R4v(0.0f), VT_BOOL, S_OK, BOOLv(false)},
      // Decimals to integers, rounded as they stand: 9007199254740993.4 is 993, not a
      // neighbour that a double holds.
      {DECv(false, 0, 90071992547409934ull, 1), VT_I8, S_OK, I8v(kTwo53Plus1)},
      {DECv(false, 0, 90071992547409935ull, 1), VT_I8, S_OK, I8v(9007199254740994LL)},
      {DECv(false, 0, 90071992547409925ull, 1), VT_UI8, S_OK, UI8v(9007199254740992ull)},
      {DECv(false, 0, kTwo53Plus1, 0), VT_BSTR, S_OK, BSTRv(u"9007199254740993")},
      {DECv(true, 0, 9223372036854775808ull, 0), VT_I8, S_OK, I8v(kI8Min)},
      {DECv(true, 0, 9223372036854775809ull, 0), VT_I8, DISP_E_OVERFLOW, {}},
      {DECv(false, 0, 9223372036854775808ull, 0), VT_I8, DISP_E_OVERFLOW, {}},
      {DECv(false, 0, 9223372036854775808ull, 0), VT_UI8, S_OK, UI8v(9223372036854775808ull)},
      {DECv(false, 1, 0, 0), VT_UI8, DISP_E_OVERFLOW, {}},
      {DECv(false, 1, 0, 0), VT_I1, DISP_E_OVERFLOW, {}},
      {DECv(true, 0, 4, 1), VT_I4, S_OK, I4v(0)},
      {DECv(false, 0, 9223372036854775808ull, 4), VT_CY, DISP_E_OVERFLOW, {}},
      {DECv(true, 0, 9223372036854775808ull, 4), VT_CY, S_OK, CYv(kI8Min)},
      // Currency to integers and text, also at -2^63 units.
      {CYv(kI8Min), VT_BSTR, S_OK, BSTRv(u"-922337203685477.5808")},
      {CYv(kI8Min), VT_I8, S_OK, I8v(-922337203685478LL)},
      {CYv(kI8Min), VT_DECIMAL, S_OK, DECv(true, 0, 9223372036854775808ull, 4)},
      {CYv(9223372036854765001LL), VT_I8, S_OK, I8v(922337203685477LL)},
      {CYv(9223372036854765000LL), VT_I8, S_OK, I8v(922337203685476LL)},
      {CYv(90071992547409934LL), VT_BSTR, S_OK, BSTRv(u"9007199254740.9934")},
      {CYv(kI8Min), VT_I4, DISP_E_OVERFLOW, {}},
      {CYv(-5000), VT_I4, S_OK, I4v(0)},
      {CYv(-15000), VT_I4, S_OK, I4v(-2)},
      // No value, null and error codes: no type takes them as none, nor into a holder type.
      {ERRORv(DISP_E_PARAMNOTFOUND), VT_EMPTY, DISP_E_TYPEMISMATCH, {}},
      {Of(VT_NULL), VT_EMPTY, DISP_E_TYPEMISMATCH, {}},
      {Of(VT_EMPTY), VT_EMPTY, S_OK, Of(VT_EMPTY)},
      {I8v(5), VT_EMPTY, S_OK, Of(VT_EMPTY)},
      {Of(VT_EMPTY), VT_VARIANT, DISP_E_TYPEMISMATCH, {}},
      {Of(VT_NULL), VT_VARIANT, DISP_E_TYPEMISMATCH, {}},
      {ERRORv(0), VT_VARIANT, DISP_E_TYPEMISMATCH, {}},
      {Of(VT_EMPTY), VT_RECORD, DISP_E_TYPEMISMATCH, {}},
      {Of(VT_NULL), VT_RECORD, DISP_E_TYPEMISMATCH, {}},
      {ERRORv(0), VT_RECORD, DISP_E_TYPEMISMATCH, {}},
      {ERRORv(DISP_E_PARAMNOTFOUND), VT_ERROR, S_OK, ERRORv(DISP_E_PARAMNOTFOUND)},
      {ERRORv(0), VT_I4, DISP_E_TYPEMISMATCH, {}},
  };
  for (ExactTypeCase& c : cases) {
    // Names the row in a failure message; the text is made before the conversion runs.
    SCOPED_TRACE(ShowExact(c.from) + " to vt " + std::to_string(c.to));
    Var target;
    // An EXPECT and not an ASSERT, so that a wrong row still reaches the clearing below and the
    // later rows still run.
    EXPECT_EQ(VariantChangeTypeEx(&target, &c.from, kEnglish, 0, c.to), c.hr);
    if (c.hr == S_OK)
      EXPECT_EQ(ShowExact(target), ShowExact(c.expected));
    else
      EXPECT_EQ(target.vt, VT_EMPTY);
    // The row's variants have no destructor, so their strings are freed here, after the last
    // comparison that reads them. Clearing an empty expected value does nothing.
    VariantClear(&c.from);
    VariantClear(&c.expected);
  }
}

// A round trip: the text is converted to the type in through and then back to text. Rows that
// expect an error have a null back.
struct ExactCase {
  const char16_t* text;
  VARTYPE through;
  HRESULT hr;
  const char16_t* back;  // the value written as text again
};

// Checks the ends of the two ranges and the rounding just inside them. The largest mantissa is
// 2^96-1, or 79228162514264337593543950335, so one more overflows. A DECIMAL holds at most 28
// decimal places, so the text with 31 is rounded at the 28th, and its last kept digits 5678 become
// 5679. 7922816251426433759354395033.46 keeps one place because .5 gives exactly the largest
// mantissa.
TEST(Variant, CurrencyAndDecimalKeepEveryDigitTheyHold) {
  const ExactCase rows[] = {
      {u"922337203685477.5807", VT_CY, S_OK, u"922337203685477.5807"},
      {u"-922337203685477.5808", VT_CY, S_OK, u"-922337203685477.5808"},
      {u"79228162514264337593543950335", VT_DECIMAL, S_OK, u"79228162514264337593543950335"},
      {u"79228162514264337593543950336", VT_DECIMAL, DISP_E_OVERFLOW, nullptr},
      {u"-0.1234567890123456789012345678901", VT_DECIMAL, S_OK, u"-0.1234567890123456789012345679"},
      {u"7922816251426433759354395033.46", VT_DECIMAL, S_OK, u"7922816251426433759354395033.5"},
      {u"7922816251426433759354395033.56", VT_DECIMAL, S_OK, u"7922816251426433759354395034"},  // .6 would not fit
      {u"1e-30", VT_DECIMAL, S_OK, u"0"},
      {u"1.5e3", VT_DECIMAL, S_OK, u"1500"},
      {u"1e400", VT_DECIMAL, DISP_E_OVERFLOW, nullptr},
  };
  for (const ExactCase& row : rows) {
    // The trace names the row by the length of its text, 20 for the first one. Lengths can repeat:
    // both 79228162514264337593543950335 and its successor have 29.
    SCOPED_TRACE(std::u16string(row.text).size());
    Var text, exact, back;
    Set(&text, row.text);
    ASSERT_EQ(VariantChangeTypeEx(&exact, &text, kEnglish, 0, row.through), row.hr);
    // There is no value to convert back, and the null back must not reach the string comparison.
    if (row.hr != S_OK) continue;
    ASSERT_EQ(VariantChangeTypeEx(&back, &exact, kEnglish, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(back.bstrVal), row.back);
  }
}

TEST(Variant, ByReferenceSourcesAreReadThroughTheirPointer) {
  LONG number = 7;
  Var ref, out;
  ref.vt = VT_BYREF | VT_I4;
  // Points at a local variable, which the variant does not own; the destructor must leave it
  // alone.
  ref.plVal = &number;
  ASSERT_EQ(VariantChangeTypeEx(&out, &ref, kEnglish, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"7");

  Var text, inner, outer, number2;
  Set(&text, u"12");
  inner.vt = VT_BYREF | VT_BSTR;
  // Points at the string slot inside text, which remains the owner, so the string is freed once.
  inner.pbstrVal = &text.bstrVal;
  ASSERT_EQ(VariantChangeTypeEx(&number2, &inner, kEnglish, 0, VT_I4), S_OK);
  EXPECT_EQ(number2.lVal, 12);
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &text;
  // The I4 held by number2 is replaced by an R8. The failing calls below use that R8 to show that
  // they leave their target alone.
  ASSERT_EQ(VariantChangeTypeEx(&number2, &outer, kEnglish, 0, VT_R8), S_OK);
  EXPECT_EQ(number2.dblVal, 12.0);

  Var broken;
  broken.vt = VT_BYREF | VT_I4;
  broken.plVal = nullptr;
  // A null pointer to a plain value is an invalid argument, unlike the null pointer to a variant
  // further down.
  EXPECT_EQ(VariantChangeTypeEx(&number2, &broken, kEnglish, 0, VT_I2), E_INVALIDARG);
  EXPECT_EQ(number2.vt, VT_R8);
  // A reference to a variant that is not there is a mismatch, as Windows answers it.
  broken.vt = VT_BYREF | VT_VARIANT;
  broken.pvarVal = nullptr;
  EXPECT_EQ(VariantChangeTypeEx(&number2, &broken, kEnglish, 0, VT_I2), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeTypeEx(&number2, &broken, kEnglish, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  // A by-reference target type gives DISP_E_BADVARTYPE for an ordinary source, as the table shows.
  // Here the mismatch is answered instead, so the missing source variant is noticed before the
  // target type is judged.
  EXPECT_EQ(VariantChangeTypeEx(&number2, &broken, kEnglish, 0, VT_BYREF | VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(number2.vt, VT_R8);
  // Leaves the destructor nothing to examine.
  broken.vt = VT_EMPTY;

  // A reference to "no value" is no type at all; nothing behind the pointer is read.
  auto small = std::make_unique<SHORT>(3);
  for (VARTYPE base : {VT_EMPTY, VT_NULL}) {
    Var nothing;
    nothing.vt = static_cast<VARTYPE>(VT_BYREF | base);
    // Only two bytes are allocated, so reading an I4 or a whole variant through this pointer would
    // run past the block, where a memory checker can see it.
    nothing.piVal = small.get();
    EXPECT_EQ(VariantChangeTypeEx(&number2, &nothing, kEnglish, 0, VT_I4), DISP_E_BADVARTYPE) << base;
    // A copy refuses the type as well, and does so before it clears the target, as the check after
    // the loop confirms.
    EXPECT_EQ(VariantCopy(&number2, &nothing), DISP_E_BADVARTYPE) << base;
    // Reset before the scope ends, because the type is one the variant functions refuse.
    nothing.vt = VT_EMPTY;
  }
  EXPECT_EQ(number2.vt, VT_R8);
}

// A vector of bytes and a string carry the same bytes, an odd number of them too.
TEST(Variant, ByteArraysAndTextHoldTheSameBytes) {
  Var bytes, text;
  bytes.vt = VT_ARRAY | VT_UI1;
  // The lower bound is 1 on purpose: the array converted back starts at 0, which shows that the
  // bounds do not travel with the text.
  bytes.parray = SafeArrayCreateVector(VT_UI1, 1, 5);
  ASSERT_NE(bytes.parray, nullptr);
  // The literal contains zero bytes, so the five bytes are copied by count and not as a C string.
  std::memcpy(bytes.parray->pvData, "a\0b\0c", 5);
  ASSERT_EQ(VariantChangeTypeEx(&text, &bytes, kEnglish, 0, VT_BSTR), S_OK);
  ASSERT_EQ(text.vt, VT_BSTR);
  // The length is kept in bytes, so the odd fifth byte is not lost or padded to a full character.
  EXPECT_EQ(SysStringByteLen(text.bstrVal), 5u);
  // On a little-endian machine the first four bytes, a 0 b 0, form the two characters of "ab". The
  // count is given because the string holds only two whole characters.
  EXPECT_EQ(std::u16string(text.bstrVal, 2), u"ab");
  // The fifth byte lies behind the two whole characters and can only be reached bytewise.
  EXPECT_EQ(reinterpret_cast<const char*>(text.bstrVal)[4], 'c');

  Var back;
  ASSERT_EQ(VariantChangeTypeEx(&back, &text, kEnglish, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(back.vt, VT_ARRAY | VT_UI1);
  // Both start at -1, a value that neither check accepts, so a bound that is not written fails the
  // test.
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(back.parray, 1, &lower);
  SafeArrayGetUBound(back.parray, 1, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 4);
  EXPECT_EQ(std::memcmp(back.parray->pvData, "a\0b\0c", 5), 0);

  Var empty, none;
  Set(&empty, u"");
  ASSERT_EQ(VariantChangeTypeEx(&none, &empty, kEnglish, 0, VT_ARRAY | VT_UI1), S_OK);
  // Empty text gives a real array with no elements, not a null array pointer.
  EXPECT_EQ(none.parray->rgsabound[0].cElements, 0u);

  // Only a vector of bytes is text; no array is nothing.
  Var words, target;
  words.vt = VT_ARRAY | VT_I2;
  words.parray = SafeArrayCreateVector(VT_I2, 0, 2);
  EXPECT_EQ(VariantChangeTypeEx(&target, &words, kEnglish, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  // Two dimensions of two bytes each: the element type is right, but the array is not a vector.
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  Var grid;
  grid.vt = VT_ARRAY | VT_UI1;
  grid.parray = SafeArrayCreate(VT_UI1, 2, square);
  EXPECT_EQ(VariantChangeTypeEx(&target, &grid, kEnglish, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  // A number converts to VT_EMPTY without complaint, as the tables show, but an array does not,
  // whether it holds bytes or words.
  for (VARIANT* array : {static_cast<VARIANT*>(&bytes), static_cast<VARIANT*>(&words)})
    EXPECT_EQ(VariantChangeTypeEx(&target, array, kEnglish, 0, VT_EMPTY), DISP_E_TYPEMISMATCH);
  // None of the four refused conversions wrote to the shared target.
  EXPECT_EQ(target.vt, VT_EMPTY);
}

TEST(Variant, ConvertsInPlaceAndKeepsTheTargetOnFailure) {
  Var v;
  Set(&v, u"250");
  // Source and target are the same variant, so the number has to be read from the text before the
  // text is freed.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);  // frees the text
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 250);

  Var target, bad;
  Set(&target, u"keep");
  Set(&bad, u"abc");
  EXPECT_EQ(VariantChangeType(&target, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // The old string must still be there and readable, so the target may only be cleared once the
  // conversion has succeeded.
  EXPECT_EQ(std::u16string(target.bstrVal), u"keep");
}

TEST(Variant, WithoutExUsesTheUserLocale) {
  // The suite runs with an English user locale.
  Var v, out;
  v.vt = VT_R8;
  // Exact in binary, so only the separator can vary: a German locale would write 2,25.
  v.dblVal = 2.25;
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"2.25");
}

TEST(Variant, CopyIsDeepAndClearReleasesEverything) {
  Var array, copy;
  array.vt = VT_ARRAY | VT_BSTR;
  // Two elements with lower bound 0. Only element 1 is filled, so the copy also meets a null
  // string in element 0.
  SAFEARRAYBOUND bound = {2, 0};
  array.parray = SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG one = 1;
  BSTR item = SysAllocString(u"item");
  // Putting an element stores a copy of the string, so the test still owns item and frees it
  // itself.
  SafeArrayPutElement(array.parray, &one, item);
  SysFreeString(item);
  Set(&copy, u"overwritten and freed");
  ASSERT_EQ(VariantCopy(&copy, &array), S_OK);
  // Different arrays, so clearing one variant cannot free what the other uses.
  EXPECT_NE(copy.parray, array.parray);
  BSTR out;
  // Returns a fresh copy of the string, which the caller frees.
  SafeArrayGetElement(copy.parray, &one, &out);
  EXPECT_EQ(std::u16string(out), u"item");
  SysFreeString(out);

  Var text, same;
  Set(&text, u"abc");
  ASSERT_EQ(VariantCopy(&same, &text), S_OK);
  EXPECT_NE(same.bstrVal, text.bstrVal);
  // Copying a variant onto itself succeeds; clearing the target first would destroy the source.
  EXPECT_EQ(VariantCopy(&same, &same), S_OK);

  Var garbage;
  garbage.vt = 0x0FFF;
  EXPECT_EQ(VariantCopy(&same, &garbage), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&garbage), DISP_E_BADVARTYPE);
  // The refused clear leaves the unknown type in place, so it is replaced before the destructor
  // runs.
  garbage.vt = VT_EMPTY;
}

}  // namespace
