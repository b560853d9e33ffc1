/*
 * Renders a wide printf-style format into a bounded UTF-16 buffer. Plain units are copied straight
 * through, while each directive after a '%' is parsed into a small record that also builds an
 * equivalent narrow format. Numbers and pointers are printed by snprintf from that narrow format
 * and widened; characters and text are padded here instead. Parser and writers share one argument
 * list through a pointer, so arguments must be taken strictly in format order: star width, star
 * precision, then the value.
 */
#include "WideFormat.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "StringConvert.h"
#include "UString.h"

namespace {
// The destination, filled up to one unit before its end; the rest of the output is dropped.
class CT_WideOut {
 public:
  // Needs n_Size of at least 1, since 0 would wrap n_Room to the largest uint32_t. One unit is
  // held back for the terminator: a size of 10 leaves room for 9 units.
  CT_WideOut(WCHAR* qu, uint32_t n_Size) : qu_Dest(qu), n_Room(n_Size - 1), n_Used(0) {}
  void v_Put(WCHAR u) {
    if (n_Used < n_Room) qu_Dest[n_Used++] = u;
  }
  void v_Put(const WCHAR* qcu, uint32_t n) {
    for (uint32_t k = 0; k < n && n_Used < n_Room; ++k) qu_Dest[n_Used++] = qcu[k];
  }
  void v_Pad(uint32_t n) {
    while (n-- && n_Used < n_Room) qu_Dest[n_Used++] = u' ';
  }
  // Number text from the C library: ASCII, one unit a byte.
  void v_PutNarrow(const char* qcc, size_t n) {
    for (size_t k = 0; k < n && n_Used < n_Room; ++k) qu_Dest[n_Used++] = WCHAR(static_cast<unsigned char>(qcc[k]));
  }
  // Text padded to the width, on the left unless b_Left.
  void v_PutField(const WCHAR* qcu, uint32_t n, int n_Width, bool b_Left) {
    // A negative width, the mark for none given, pads nothing, and text longer than the width is
    // not cut. Width 5 with 3 units gives 2 spaces.
    const uint32_t n_Pad = n_Width > 0 && uint32_t(n_Width) > n ? uint32_t(n_Width) - n : 0;
    if (!b_Left) v_Pad(n_Pad);
    v_Put(qcu, n);
    if (b_Left) v_Pad(n_Pad);
  }
  uint32_t n_End() {
    // n_Used never exceeds n_Room, so this index is still inside the buffer even when output was
    // dropped.
    qu_Dest[n_Used] = 0;
    return n_Used;
  }

 private:
  WCHAR* qu_Dest;
  uint32_t n_Room;
  uint32_t n_Used;
};

// The length prefix decides which type is pulled from the argument list. For c and s only k_Short
// matters: it selects narrow input.
enum class e_Size { k_None, k_Char, k_Short, k_Long, k_LongLong, k_LongDouble, k_Size, k_Max, k_Diff };

// One conversion rendered by the C library with a narrow conversion built from the wide
// one; a result too long for the stack goes through the heap.
template <class V>
void v_Narrow(CT_WideOut* pco_Out, const char* qcc_Spec, int n_Width, int n_Precision, V o_Value) {
  // The argument shape must match the stars in qcc_Spec: a width or precision of -1 means its star
  // was not appended. The value is already out of the argument list, so printing twice is
  // possible.
  auto n_Print = [&](char* qc, size_t n_Size) {
    if (n_Width >= 0 && n_Precision >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Width, n_Precision, o_Value);
    if (n_Width >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Width, o_Value);
    if (n_Precision >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Precision, o_Value);
    return snprintf(qc, n_Size, qcc_Spec, o_Value);
  };
  char ac[256];
  const int n = n_Print(ac, sizeof ac);
  if (n < 0) return;
  // snprintf returns the full length needed, without the terminator. A width of 300 returns 300,
  // which does not fit 256 bytes and takes the heap route with 301.
  if (size_t(n) < sizeof ac) {
    pco_Out->v_PutNarrow(ac, size_t(n));
    return;
  }
  char* qc = new (std::nothrow) char[size_t(n) + 1];
  if (!qc) {
    // Without heap memory the first 255 characters, already in the stack buffer, are still
    // written.
    pco_Out->v_PutNarrow(ac, sizeof ac - 1);
    return;
  }
  n_Print(qc, size_t(n) + 1);
  pco_Out->v_PutNarrow(qc, size_t(n));
  delete[] qc;
}

bool b_Digit(WCHAR u) { return u >= u'0' && u <= u'9'; }

// Reads digits, stopping the value at a bound that no output can reach.
int n_ReadNumber(const WCHAR** pqcu) {
  // Further digits are consumed but no longer counted, so the value stays at or below 999999999
  // and cannot overflow an int: 12345678901 reads as 123456789. No digits at all gives 0.
  int n = 0;
  for (; b_Digit(**pqcu); ++*pqcu)
    if (n < 100000000) n = n * 10 + (**pqcu - u'0');
  return n;
}
// One conversion as read from the format: the narrow form handed to the C library (flags,
// then "*" for a width and ".*" for a precision; the conversion is appended by its writer).
struct st_Directive {
  // The longest form is '%', seven flags, "*.*" and a four-byte tail with its zero, 15 bytes in
  // all.
  char ac_Narrow[24] = "%";
  size_t n_Narrow = 1;
  bool b_Left = false;
  int n_Width = -1;
  int n_Precision = -1;
  e_Size e = e_Size::k_None;
  WCHAR u_Conversion = 0;

  // The count n must include the terminating zero. n_Narrow does not move, so this is the last
  // step before printing.
  void v_Append(const char* qcc_Tail, size_t n) { memcpy(ac_Narrow + n_Narrow, qcc_Tail, n); }
};

void v_ReadFlags(const WCHAR** pqcu, st_Directive* pst) {
  for (;; ++*pqcu) {
    const WCHAR u = **pqcu;
    // A leading 0 is taken as a flag here, so "%08d" leaves 8 as the width.
    if (u != u'-' && u != u'+' && u != u' ' && u != u'#' && u != u'0') break;
    if (u == u'-') pst->b_Left = true;
    if (pst->n_Narrow < 8) pst->ac_Narrow[pst->n_Narrow++] = char(u);
  }
}

// The width and precision, each given in the format or taken from the arguments.
void v_ReadWidthAndPrecision(const WCHAR** pqcu, va_list* pao, st_Directive* pst) {
  // A reference to the caller's cursor, so each step here also advances it there.
  const WCHAR*& qcu = *pqcu;
  if (*qcu == u'*') {
    ++qcu;
    pst->n_Width = va_arg(*pao, int);
    if (pst->n_Width < 0) {
      pst->b_Left = true;
      // A negative star width means left-aligned with its magnitude. INT32_MIN has no positive
      // counterpart in an int, so a large fixed width replaces it.
      pst->n_Width = pst->n_Width == INT32_MIN ? 100000000 : -pst->n_Width;
      if (pst->n_Narrow < 8) pst->ac_Narrow[pst->n_Narrow++] = '-';
    }
  } else if (b_Digit(*qcu)) {
    pst->n_Width = n_ReadNumber(&qcu);
  }
  if (*qcu == u'.') {
    ++qcu;
    if (*qcu == u'*') {
      ++qcu;
      pst->n_Precision = va_arg(*pao, int);
      // A negative star precision counts as none given, whereas a bare '.' reads as precision 0.
      if (pst->n_Precision < 0) pst->n_Precision = -1;
    } else {
      pst->n_Precision = n_ReadNumber(&qcu);
    }
  }
  // The stars are added only after both values are read, because a negative width may still add a
  // '-' that has to stand before them.
  if (pst->n_Width >= 0) pst->ac_Narrow[pst->n_Narrow++] = '*';
  if (pst->n_Precision >= 0) {
    pst->ac_Narrow[pst->n_Narrow++] = '.';
    pst->ac_Narrow[pst->n_Narrow++] = '*';
  }
}

e_Size e_ReadSize(const WCHAR** pqcu) {
  const WCHAR*& qcu = *pqcu;
  switch (*qcu) {
    case u'h':
      ++qcu;
      if (*qcu != u'h') return e_Size::k_Short;
      ++qcu;
      return e_Size::k_Char;
    case u'l':
      ++qcu;
      if (*qcu != u'l') return e_Size::k_Long;
      ++qcu;
      return e_Size::k_LongLong;
    case u'L': ++qcu; return e_Size::k_LongDouble;
    case u'z': ++qcu; return e_Size::k_Size;
    case u'j': ++qcu; return e_Size::k_Max;
    case u't': ++qcu; return e_Size::k_Diff;
    default: return e_Size::k_None;
  }
}

// Reads one directive after its '%'; false when the format ends before its conversion.
bool b_ReadDirective(const WCHAR** pqcu, va_list* pao, st_Directive* pst) {
  v_ReadFlags(pqcu, pst);
  v_ReadWidthAndPrecision(pqcu, pao, pst);
  pst->e = e_ReadSize(pqcu);
  pst->u_Conversion = **pqcu;
  if (pst->u_Conversion == 0) return false;
  ++*pqcu;
  return true;
}

void v_PutSigned(CT_WideOut* pco_Out, st_Directive* pst, va_list* pao) {
  long long n;
  // Types narrower than int arrive promoted and are cut back here: 300 under hh becomes 44.
  // Widening everything to long long lets one "lld" tail serve all sizes.
  switch (pst->e) {
    case e_Size::k_Char: n = static_cast<signed char>(va_arg(*pao, int)); break;
    case e_Size::k_Short: n = static_cast<short>(va_arg(*pao, int)); break;
    case e_Size::k_Long: n = va_arg(*pao, long); break;
    case e_Size::k_LongLong: n = va_arg(*pao, long long); break;
    case e_Size::k_Size: n = va_arg(*pao, ptrdiff_t); break;
    case e_Size::k_Max: n = va_arg(*pao, intmax_t); break;
    case e_Size::k_Diff: n = va_arg(*pao, ptrdiff_t); break;
    default: n = va_arg(*pao, int); break;
  }
  pst->v_Append("lld", 4);
  v_Narrow(pco_Out, pst->ac_Narrow, pst->n_Width, pst->n_Precision, n);
}

void v_PutUnsigned(CT_WideOut* pco_Out, st_Directive* pst, va_list* pao) {
  unsigned long long n;
  // Cutting back before widening keeps the sign bits out: -1 under h prints with x as ffff.
  switch (pst->e) {
    case e_Size::k_Char: n = static_cast<unsigned char>(va_arg(*pao, unsigned)); break;
    case e_Size::k_Short: n = static_cast<unsigned short>(va_arg(*pao, unsigned)); break;
    case e_Size::k_Long: n = va_arg(*pao, unsigned long); break;
    case e_Size::k_LongLong: n = va_arg(*pao, unsigned long long); break;
    case e_Size::k_Size: n = va_arg(*pao, size_t); break;
    case e_Size::k_Max: n = va_arg(*pao, uintmax_t); break;
    case e_Size::k_Diff: n = static_cast<unsigned long long>(va_arg(*pao, ptrdiff_t)); break;
    default: n = va_arg(*pao, unsigned); break;
  }
  const char ac_Tail[4] = {'l', 'l', char(pst->u_Conversion), 0};
  pst->v_Append(ac_Tail, 4);
  v_Narrow(pco_Out, pst->ac_Narrow, pst->n_Width, pst->n_Precision, n);
}

void v_PutReal(CT_WideOut* pco_Out, st_Directive* pst, va_list* pao) {
  // Only L reads a long double; every other prefix reads a double, which is also what a float is
  // promoted to.
  if (pst->e == e_Size::k_LongDouble) {
    const char ac_Tail[3] = {'L', char(pst->u_Conversion), 0};
    pst->v_Append(ac_Tail, 3);
    v_Narrow(pco_Out, pst->ac_Narrow, pst->n_Width, pst->n_Precision, va_arg(*pao, long double));
  } else {
    const char ac_Tail[2] = {char(pst->u_Conversion), 0};
    pst->v_Append(ac_Tail, 2);
    v_Narrow(pco_Out, pst->ac_Narrow, pst->n_Width, pst->n_Precision, va_arg(*pao, double));
  }
}

void v_PutPointer(CT_WideOut* pco_Out, st_Directive* pst, va_list* pao) {
  pst->v_Append("p", 2);
  v_Narrow(pco_Out, pst->ac_Narrow, pst->n_Width, pst->n_Precision, va_arg(*pao, void*));
}

void v_PutChar(CT_WideOut* pco_Out, const st_Directive& st, va_list* pao) {
  const int n = va_arg(*pao, int);
  // Only h converts a narrow character; otherwise the low 16 bits of the int are the unit.
  const WCHAR u = st.e == e_Size::k_Short ? CT_StringConvert::su_ToUnicode(char(n), 0) : WCHAR(n);
  pco_Out->v_PutField(&u, 1, st.n_Width, st.b_Left);
}

void v_PutText(CT_WideOut* pco_Out, const st_Directive& st, va_list* pao) {
  static const WCHAR kau_Null[] = OLESTR("(null)");
  if (st.e == e_Size::k_Short) {
    const char* qcc = va_arg(*pao, const char*);
    if (!qcc) {
      pco_Out->v_PutField(kau_Null, 6, st.n_Width, st.b_Left);
      return;
    }
    // The precision bounds the bytes read, as for narrow text.
    uint32_t n_Bytes = 0;
    while ((st.n_Precision < 0 || n_Bytes < uint32_t(st.n_Precision)) && qcc[n_Bytes]) ++n_Bytes;
    // Converted before padding, so the width is measured against the wide text and not the bytes
    // read.
    const CT_UString co_Text(qcc, n_Bytes, 0);
    pco_Out->v_PutField(co_Text.qcuz_Get(), co_Text.vn_GetLength(), st.n_Width, st.b_Left);
  } else {
    const WCHAR* qcu_Text = va_arg(*pao, const WCHAR*);
    // The substitute goes through the precision like other text: "%.3s" gives "(nu".
    if (!qcu_Text) qcu_Text = kau_Null;
    uint32_t n = 0;
    while ((st.n_Precision < 0 || n < uint32_t(st.n_Precision)) && qcu_Text[n]) ++n;
    pco_Out->v_PutField(qcu_Text, n, st.n_Width, st.b_Left);
  }
}

// Writes one conversion; false for a conversion this formatter does not know.
bool b_PutConversion(CT_WideOut* pco_Out, st_Directive* pst, va_list* pao) {
  switch (pst->u_Conversion) {
    // Takes no value from the arguments and ignores width and flags.
    case u'%': pco_Out->v_Put(u'%'); return true;
    case u'd':
    case u'i': v_PutSigned(pco_Out, pst, pao); return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X': v_PutUnsigned(pco_Out, pst, pao); return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A': v_PutReal(pco_Out, pst, pao); return true;
    case u'p': v_PutPointer(pco_Out, pst, pao); return true;
    case u'c': v_PutChar(pco_Out, *pst, pao); return true;
    case u's': v_PutText(pco_Out, *pst, pao); return true;
    default: return false;
  }
}
}  // namespace

uint32_t sn_FormatWide(WCHAR* qu_Dest, uint32_t n_Size, const WCHAR* qcu_Format, va_list ao_Args) {
  if (!qu_Dest || n_Size == 0) return 0;
  CT_WideOut co_Out(qu_Dest, n_Size);
  if (!qcu_Format) return co_Out.n_End();
  va_list ao;
  // The copy leaves the caller's list where it was. It also gives a true va_list to point to:
  // where that type is an array, a parameter decays to a pointer and its address has another type.
  va_copy(ao, ao_Args);
  const WCHAR* qcu = qcu_Format;
  while (*qcu) {
    if (*qcu != u'%') {
      co_Out.v_Put(*qcu++);
      continue;
    }
    const WCHAR* qcu_Start = qcu++;
    st_Directive st;
    // A directive cut short by the end of the format, or of a kind unknown, stays as written.
    if (!b_ReadDirective(&qcu, &ao, &st)) {
      co_Out.v_Put(qcu_Start, uint32_t(qcu - qcu_Start));
      break;
    }
    // An unknown conversion takes no value, but any star width or precision before it has already
    // been consumed.
    if (!b_PutConversion(&co_Out, &st, &ao)) co_Out.v_Put(qcu_Start, uint32_t(qcu - qcu_Start));
  }
  va_end(ao);
  return co_Out.n_End();
}
