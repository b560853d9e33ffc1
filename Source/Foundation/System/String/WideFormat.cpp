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
    const uint32_t n_Pad = n_Width > 0 && uint32_t(n_Width) > n ? uint32_t(n_Width) - n : 0;
    if (!b_Left) v_Pad(n_Pad);
    v_Put(qcu, n);
    if (b_Left) v_Pad(n_Pad);
  }
  uint32_t n_End() {
    qu_Dest[n_Used] = 0;
    return n_Used;
  }

 private:
  WCHAR* qu_Dest;
  uint32_t n_Room;
  uint32_t n_Used;
};

enum class e_Size { k_None, k_Char, k_Short, k_Long, k_LongLong, k_LongDouble, k_Size, k_Max, k_Diff };

// One conversion rendered by the C library with a narrow conversion built from the wide
// one; a result too long for the stack goes through the heap.
template <class V>
void v_Narrow(CT_WideOut* pco_Out, const char* qcc_Spec, int n_Width, int n_Precision, V o_Value) {
  auto n_Print = [&](char* qc, size_t n_Size) {
    if (n_Width >= 0 && n_Precision >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Width, n_Precision, o_Value);
    if (n_Width >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Width, o_Value);
    if (n_Precision >= 0) return snprintf(qc, n_Size, qcc_Spec, n_Precision, o_Value);
    return snprintf(qc, n_Size, qcc_Spec, o_Value);
  };
  char ac[256];
  const int n = n_Print(ac, sizeof ac);
  if (n < 0) return;
  if (size_t(n) < sizeof ac) {
    pco_Out->v_PutNarrow(ac, size_t(n));
    return;
  }
  char* qc = new (std::nothrow) char[size_t(n) + 1];
  if (!qc) {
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
  int n = 0;
  for (; b_Digit(**pqcu); ++*pqcu)
    if (n < 100000000) n = n * 10 + (**pqcu - u'0');
  return n;
}
}  // namespace

uint32_t sn_FormatWide(WCHAR* qu_Dest, uint32_t n_Size, const WCHAR* qcu_Format, va_list ao_Args) {
  if (!qu_Dest || n_Size == 0) return 0;
  CT_WideOut co_Out(qu_Dest, n_Size);
  if (!qcu_Format) return co_Out.n_End();
  va_list ao;
  va_copy(ao, ao_Args);
  const WCHAR* qcu = qcu_Format;
  while (*qcu) {
    if (*qcu != u'%') {
      co_Out.v_Put(*qcu++);
      continue;
    }
    const WCHAR* qcu_Start = qcu++;

    char ac_Spec[24] = "%";
    size_t n_Spec = 1;
    bool b_Left = false;
    for (;; ++qcu) {
      const WCHAR u = *qcu;
      if (u != u'-' && u != u'+' && u != u' ' && u != u'#' && u != u'0') break;
      if (u == u'-') b_Left = true;
      if (n_Spec < 8) ac_Spec[n_Spec++] = char(u);
    }
    int n_Width = -1;
    if (*qcu == u'*') {
      ++qcu;
      n_Width = va_arg(ao, int);
      if (n_Width < 0) {
        b_Left = true;
        n_Width = n_Width == INT32_MIN ? 100000000 : -n_Width;
        if (n_Spec < 8) ac_Spec[n_Spec++] = '-';
      }
    } else if (b_Digit(*qcu)) {
      n_Width = n_ReadNumber(&qcu);
    }
    int n_Precision = -1;
    if (*qcu == u'.') {
      ++qcu;
      if (*qcu == u'*') {
        ++qcu;
        n_Precision = va_arg(ao, int);
        if (n_Precision < 0) n_Precision = -1;
      } else {
        n_Precision = n_ReadNumber(&qcu);
      }
    }
    if (n_Width >= 0) ac_Spec[n_Spec++] = '*';
    if (n_Precision >= 0) {
      ac_Spec[n_Spec++] = '.';
      ac_Spec[n_Spec++] = '*';
    }

    e_Size e = e_Size::k_None;
    if (*qcu == u'h') {
      ++qcu;
      e = e_Size::k_Short;
      if (*qcu == u'h') {
        ++qcu;
        e = e_Size::k_Char;
      }
    } else if (*qcu == u'l') {
      ++qcu;
      e = e_Size::k_Long;
      if (*qcu == u'l') {
        ++qcu;
        e = e_Size::k_LongLong;
      }
    } else if (*qcu == u'L') {
      ++qcu;
      e = e_Size::k_LongDouble;
    } else if (*qcu == u'z') {
      ++qcu;
      e = e_Size::k_Size;
    } else if (*qcu == u'j') {
      ++qcu;
      e = e_Size::k_Max;
    } else if (*qcu == u't') {
      ++qcu;
      e = e_Size::k_Diff;
    }

    const WCHAR u_Conversion = *qcu;
    if (u_Conversion == 0) {
      co_Out.v_Put(qcu_Start, uint32_t(qcu - qcu_Start));
      break;
    }
    ++qcu;
    switch (u_Conversion) {
      case u'%':
        co_Out.v_Put(u'%');
        break;
      case u'd':
      case u'i': {
        long long n;
        switch (e) {
          case e_Size::k_Char: n = static_cast<signed char>(va_arg(ao, int)); break;
          case e_Size::k_Short: n = static_cast<short>(va_arg(ao, int)); break;
          case e_Size::k_Long: n = va_arg(ao, long); break;
          case e_Size::k_LongLong: n = va_arg(ao, long long); break;
          case e_Size::k_Size: n = va_arg(ao, ptrdiff_t); break;
          case e_Size::k_Max: n = va_arg(ao, intmax_t); break;
          case e_Size::k_Diff: n = va_arg(ao, ptrdiff_t); break;
          default: n = va_arg(ao, int); break;
        }
        memcpy(ac_Spec + n_Spec, "lld", 4);
        v_Narrow(&co_Out, ac_Spec, n_Width, n_Precision, n);
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        unsigned long long n;
        switch (e) {
          case e_Size::k_Char: n = static_cast<unsigned char>(va_arg(ao, unsigned)); break;
          case e_Size::k_Short: n = static_cast<unsigned short>(va_arg(ao, unsigned)); break;
          case e_Size::k_Long: n = va_arg(ao, unsigned long); break;
          case e_Size::k_LongLong: n = va_arg(ao, unsigned long long); break;
          case e_Size::k_Size: n = va_arg(ao, size_t); break;
          case e_Size::k_Max: n = va_arg(ao, uintmax_t); break;
          case e_Size::k_Diff: n = static_cast<unsigned long long>(va_arg(ao, ptrdiff_t)); break;
          default: n = va_arg(ao, unsigned); break;
        }
        const char ac_Tail[4] = {'l', 'l', char(u_Conversion), 0};
        memcpy(ac_Spec + n_Spec, ac_Tail, 4);
        v_Narrow(&co_Out, ac_Spec, n_Width, n_Precision, n);
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        if (e == e_Size::k_LongDouble) {
          const char ac_Tail[3] = {'L', char(u_Conversion), 0};
          memcpy(ac_Spec + n_Spec, ac_Tail, 3);
          v_Narrow(&co_Out, ac_Spec, n_Width, n_Precision, va_arg(ao, long double));
        } else {
          const char ac_Tail[2] = {char(u_Conversion), 0};
          memcpy(ac_Spec + n_Spec, ac_Tail, 2);
          v_Narrow(&co_Out, ac_Spec, n_Width, n_Precision, va_arg(ao, double));
        }
        break;
      }
      case u'p':
        memcpy(ac_Spec + n_Spec, "p", 2);
        v_Narrow(&co_Out, ac_Spec, n_Width, n_Precision, va_arg(ao, void*));
        break;
      case u'c': {
        const int n = va_arg(ao, int);
        const WCHAR u = e == e_Size::k_Short ? CT_StringConvert::su_ToUnicode(char(n), 0) : WCHAR(n);
        co_Out.v_PutField(&u, 1, n_Width, b_Left);
        break;
      }
      case u's': {
        static const WCHAR kau_Null[] = OLESTR("(null)");
        if (e == e_Size::k_Short) {
          const char* qcc = va_arg(ao, const char*);
          if (!qcc) {
            co_Out.v_PutField(kau_Null, 6, n_Width, b_Left);
            break;
          }
          // The precision bounds the bytes read, as for narrow text.
          uint32_t n_Bytes = 0;
          while ((n_Precision < 0 || n_Bytes < uint32_t(n_Precision)) && qcc[n_Bytes]) ++n_Bytes;
          const CT_UString co_Text(qcc, n_Bytes, 0);
          co_Out.v_PutField(co_Text.qcuz_Get(), co_Text.vn_GetLength(), n_Width, b_Left);
        } else {
          const WCHAR* qcu_Text = va_arg(ao, const WCHAR*);
          if (!qcu_Text) qcu_Text = kau_Null;
          uint32_t n = 0;
          while ((n_Precision < 0 || n < uint32_t(n_Precision)) && qcu_Text[n]) ++n;
          co_Out.v_PutField(qcu_Text, n, n_Width, b_Left);
        }
        break;
      }
      default:
        co_Out.v_Put(qcu_Start, uint32_t(qcu - qcu_Start));
        break;
    }
  }
  va_end(ao);
  return co_Out.n_End();
}
