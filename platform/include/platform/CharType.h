// Character-type queries: the classes a UTF-16 unit belongs to, from the Unicode character
// properties.
#pragma once

#include "Types.h"

typedef WORD* LPWORD;

#define CT_CTYPE1 0x00000001
#define CT_CTYPE3 0x00000004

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

// CT_CTYPE3 classes, for text processing; 0 where none applies.
#define C3_NOTAPPLICABLE 0x0000
#define C3_NONSPACING 0x0001
#define C3_DIACRITIC 0x0002
#define C3_VOWELMARK 0x0004
#define C3_SYMBOL 0x0008
#define C3_KATAKANA 0x0010
#define C3_HIRAGANA 0x0020
#define C3_HALFWIDTH 0x0040
#define C3_FULLWIDTH 0x0080
#define C3_IDEOGRAPH 0x0100
#define C3_KASHIDA 0x0200
#define C3_LEXICAL 0x0400
#define C3_HIGHSURROGATE 0x0800
#define C3_LOWSURROGATE 0x1000
#define C3_ALPHA 0x8000

PLATFORM_BEGIN_DECLS

// One word of class bits per unit of the source, count units (-1: up to and including the
// zero). A surrogate pair gives both its units the classes of the character it encodes (and,
// for CT_CTYPE3, each unit its surrogate class). CT_CTYPE1 and CT_CTYPE3 are answered; other
// types fail with ERROR_INVALID_FLAGS, a null argument or a count of 0 with
// ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL WINAPI GetStringTypeW(DWORD infoType, LPCWSTR source, INT count, LPWORD charTypes);

PLATFORM_END_DECLS
