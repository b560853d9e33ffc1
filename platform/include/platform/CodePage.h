// Code-page services: conversion between narrow text in a Windows code page and UTF-16,
// the validity of a code page, and the system's ANSI and OEM code pages.
#pragma once

#include "Types.h"

PLATFORM_BEGIN_DECLS

// Code pages with a meaning of their own.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

// MultiByteToWideChar flags.
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

// WideCharToMultiByte flags.
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

// A count of -1 means a zero-terminated input, terminator included. An output size of 0
// asks for the size needed. Failures return 0 and set the thread's last error.
PLATFORM_API INT WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, INT multiByteCount,
                                            LPWSTR wideCharStr, INT wideCharCount);
PLATFORM_API INT WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, INT wideCharCount,
                                            LPSTR multiByteStr, INT multiByteCount, LPCSTR defaultChar,
                                            LPBOOL usedDefaultChar);
PLATFORM_API BOOL WINAPI IsValidCodePage(UINT codePage);

// What a code page is: the most bytes a character takes, the default character written for
// what it lacks and read for what it leaves undefined, and its lead-byte ranges (first and
// last of each, ended by two zero bytes).
#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

typedef struct _cpinfoexA {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  CHAR CodePageName[MAX_PATH];
} CPINFOEXA, *LPCPINFOEXA;

typedef struct _cpinfoexW {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  WCHAR CodePageName[MAX_PATH];
} CPINFOEXW, *LPCPINFOEXW;

PLATFORM_API BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO cpInfo);
// flags must be 0.
PLATFORM_API BOOL WINAPI GetCPInfoExA(UINT codePage, DWORD flags, LPCPINFOEXA cpInfoEx);
PLATFORM_API BOOL WINAPI GetCPInfoExW(UINT codePage, DWORD flags, LPCPINFOEXW cpInfoEx);
// Whether the byte is a lead byte of a double-byte character in the page (0 to 3 resolved).
PLATFORM_API BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
PLATFORM_API BOOL WINAPI IsDBCSLeadByte(BYTE testChar);

// The system ANSI code page: 65001 unless the setting PLATFORM_ACP names another one.
PLATFORM_API UINT WINAPI GetACP(void);
// The OEM code page of the system locale (65001 while the ANSI code page is 65001).
PLATFORM_API UINT WINAPI GetOEMCP(void);

PLATFORM_END_DECLS
