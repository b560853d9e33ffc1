#include "Number.h"

#include "Platform.h"
#include "String.h"

namespace {
constexpr uint32_t kn_FreeWidth = CT_String::kn_All;
constexpr uint32_t kn_FreeFieldSize = 16;
}  // namespace

void sv_FormatNumber(CT_String* pco_Result, int32_t n_Value, uint32_t n_Width, char c_Group, char c_Decimal,
                     uint32_t n_Decimals) {
  // The magnitude's digits, most significant first; the sign is placed after them, so that
  // it never lands among the decimal places.
  char ac_Digits[16];
  uint32_t n_Digits = 0;
  uint32_t n_Magnitude = n_Value < 0 ? 0u - uint32_t(n_Value) : uint32_t(n_Value);
  do {
    ac_Digits[n_Digits++] = char('0' + n_Magnitude % 10);
    n_Magnitude /= 10;
  } while (n_Magnitude);
  for (uint32_t i = 0, j = n_Digits - 1; i < j; ++i, --j) {
    const char c = ac_Digits[i];
    ac_Digits[i] = ac_Digits[j];
    ac_Digits[j] = c;
  }

  const uint32_t n_Field = n_Width == kn_FreeWidth ? kn_FreeFieldSize : n_Width;
  char* qc_Field = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, SIZE_T(n_Field) + 1));
  if (!qc_Field) return;
  for (uint32_t n = 0; n < n_Field; ++n) qc_Field[n] = ' ';
  qc_Field[n_Field] = 0;

  // Positions move leftwards; `n_Write` and `n_Read` count the places still to the left.
  uint64_t n_Write = n_Field;
  uint32_t n_Read = n_Digits;
  const auto b_Put = [&](char c) {
    if (n_Write == 0) return false;
    qc_Field[--n_Write] = c;
    return true;
  };

  uint32_t n_Places = n_Decimals;
  bool b_Done = false;
  while (n_Places > 0 && !b_Done) {
    if (!b_Put(n_Read ? ac_Digits[--n_Read] : '0'))
      b_Done = true;
    else if (--n_Places == 0) {
      b_Put(c_Decimal);
      if (n_Read == 0) {
        b_Put('0');
        b_Done = true;
      }
    }
  }
  uint32_t n_Group = 0;
  while (!b_Done && n_Read > 0) {
    if (c_Group != 0 && n_Group == 3) {
      if (!b_Put(c_Group)) break;
      n_Group = 0;
    }
    if (!b_Put(ac_Digits[--n_Read])) break;
    ++n_Group;
  }
  // The field is full when anything is left unread, and the sign is dropped with the rest.
  if (n_Value < 0 && n_Read == 0) b_Put('-');

  const char* qccz_Text = n_Width == kn_FreeWidth ? qc_Field + n_Write : qc_Field;
  pco_Result->v_Set(qccz_Text, CT_String::kn_All, CT_String::kn_OwnCodePage);
  HeapFree(GetProcessHeap(), 0, qc_Field);
}
