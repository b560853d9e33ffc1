// Character-type queries: the classes a UTF-16 unit belongs to, from the Unicode character
// properties.
#pragma once

#include "Types.h"

typedef WORD* LPWORD;

#define CT_CTYPE1 0x00000001

// CT_CTYPE1 classes; a unit may belong to several.
#define C1_UPPER 0x0001
#define C1_LOWER 0x0002
#define C1_DIGIT 0x0004
#define C1_SPACE 0x0008
#define C1_PUNCT 0x0010
#define C1_CNTRL 0x0020
#define C1_BLANK 0x0040
#define C1_XDIGIT 0x0080
#define C1_ALPHA 0x0100
#define C1_DEFINED 0x0200

PLATFORM_BEGIN_DECLS

// One word of class bits per unit of the source, count units (-1: up to and including the
// zero). A surrogate pair gives both its units the classes of the character it encodes. Only
// CT_CTYPE1 is answered; other types fail with ERROR_INVALID_FLAGS, a null argument or a
// count of 0 with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL WINAPI GetStringTypeW(DWORD infoType, LPCWSTR source, INT count, LPWORD charTypes);

PLATFORM_END_DECLS
