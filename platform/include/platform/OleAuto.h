// Automation services: BSTR, SAFEARRAY, VARIANT and their coercions, IDispatch, and type
// libraries with their type information.
//
// Layouts are those of 64-bit Windows: a VARIANT is 24 bytes, a SAFEARRAY header 24 bytes
// plus one 8-byte bound per dimension. A BSTR points at UTF-16 text preceded by its byte
// length (a 32-bit count) and followed by a zero character; whoever receives one frees it.
#pragma once

#include "ComBase.h"
#include "Types.h"

// Declares the data and calling conventions of automation: strings, arrays and tagged values, the
// calls that create, copy and free them, and the interfaces that invoke and describe objects. A
// caller turns a member name into an identifier with IDispatch::GetIDsOfNames, packs the arguments
// as VARIANTs in a DISPPARAMS and passes both to Invoke, which answers a VARIANT or fills an
// EXCEPINFO. An ITypeLib hands out ITypeInfo objects that describe the same members through the
// descriptor structs. C++ sees the interfaces as abstract structs whose declaration order is their
// binary method order, while C sees only opaque names.
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef float FLOAT;
typedef double DOUBLE;
typedef int8_t CHAR_I1;

// True has all 16 bits set (0xFFFF), so a bitwise not of it gives VARIANT_FALSE. A test against 1
// or TRUE misses it; compare with VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// A currency amount is a 64-bit integer counting ten-thousandths, so 12.34 is stored as 123400.
// The halves overlay int64 with the low one first, which fits a little-endian machine; only Hi
// carries the sign.
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY;

// The value is the 96-bit integer Hi32:Lo64 divided by ten to the power of scale, with the sign
// held apart: 1.25 is Lo64 = 125 with scale = 2. The leading wReserved lies over the type tag when
// the number sits in a VARIANT.
typedef struct tagDEC {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
} DECIMAL;

// The low twelve bits name a base type and the high bits modify it, so an array of VT_I4 is 0x2003
// and masking with VT_TYPEMASK gives 3 back. A by-reference BSTR is 0x4008. The numbers are part
// of the binary contract with other modules and must not shift.
enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF
};

// HRESULTs of the automation services.
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
// By automation convention, an optional argument left out of a call is passed as a VT_ERROR
// variant holding this code, so it is also an argument value and not only a failure.
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000C)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000F)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010)
#define TYPE_E_INVDATAREAD ((HRESULT)0x80028018)
#define TYPE_E_UNSUPFORMAT ((HRESULT)0x80028019)
#define TYPE_E_REGISTRYACCESS ((HRESULT)0x8002801C)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801D)
#define TYPE_E_WRONGTYPEKIND ((HRESULT)0x8002802A)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802B)
#define TYPE_E_BADMODULEKIND ((HRESULT)0x800288BD)
#define TYPE_E_IOERROR ((HRESULT)0x80028CA2)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4A)

// ---------------------------------------------------------------------------------------
// BSTR

PLATFORM_BEGIN_DECLS
PLATFORM_API BSTR WINAPI SysAllocString(const OLECHAR* text);
// The length counts characters, not bytes, and the text may contain zero characters, since the
// stored prefix and not the terminator decides the length.
PLATFORM_API BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length);
// Here the length counts bytes, so a BSTR can carry binary data, even an odd number of bytes.
PLATFORM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR bytes, UINT length);
// Replaces the string held in *target, so copies of the old pointer must not be used after a
// successful call. The result is a success flag, not an HRESULT.
PLATFORM_API INT WINAPI SysReAllocString(BSTR* target, const OLECHAR* text);
PLATFORM_API INT WINAPI SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Counts characters, half the byte prefix: for "abc" the prefix and SysStringByteLen give 6 and
// this gives 3.
PLATFORM_API UINT WINAPI SysStringLen(BSTR text);
PLATFORM_API UINT WINAPI SysStringByteLen(BSTR text);
// Strings from the Sys functions must be freed here and not with free or HeapFree, because the
// pointer lies past the length prefix and is not the start of the allocation.
PLATFORM_API void WINAPI SysFreeString(BSTR text);
PLATFORM_END_DECLS

// ---------------------------------------------------------------------------------------
// SAFEARRAY

typedef struct tagSAFEARRAYBOUND {
  // An element count, not an upper bound: the last index is lLbound + cElements - 1. Five elements
  // from 1 end at 5, and an empty dimension from 0 ends at -1.
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// A descriptor of variable length: the one declared bound is followed in memory by the others,
// cDims in all. Three dimensions take 24 + 3 * 8 = 48 bytes while sizeof gives 32, so plain
// assignment would cut off bounds and share pvData; duplicate with SafeArrayCopy.
typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  // Counts outstanding locks, so each SafeArrayLock or SafeArrayAccessData needs its matching
  // unlock.
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];  // stored rightmost dimension first
} SAFEARRAY, *LPSAFEARRAY;

// Bits that combine: the low ones tell how the storage was obtained, the next what extra type data
// is recorded, and those from FADF_BSTR up which elements own something to be released.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

PLATFORM_BEGIN_DECLS
// Element types: the integer and floating types, VT_CY, VT_DATE, VT_ERROR, VT_BOOL,
// VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH and VT_DECIMAL. Index vectors follow the
// order of the bounds given to SafeArrayCreate, and the first index varies fastest.
// Putting a BSTR, VT_UNKNOWN or VT_DISPATCH element takes the value itself, others a
// pointer to it; the array stores its own copy (a reference for interfaces).
PLATFORM_API SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
PLATFORM_API SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
PLATFORM_API HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* array);
PLATFORM_API HRESULT WINAPI SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// Takes one index per dimension, each within its own bounds. For bounds of 2 and 3 elements from
// 0, indices {1, 2} select element 1 + 2 * 2 = 5, at byte 20 when cbElements is 4.
PLATFORM_API HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
// The value argument points at the caller's storage for one element; a BSTR or interface fetched
// this way belongs to the caller, who must free or release it.
PLATFORM_API HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
// Dimensions are numbered from 1 in creation order, whereas rgsabound is reversed: dimension d is
// rgsabound[cDims - d], so dimension 1 of two is rgsabound[1].
PLATFORM_API HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
// The bound is inclusive, so loops run up to and including it; for an empty dimension it is one
// less than the lower bound.
PLATFORM_API HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_API UINT WINAPI SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_API UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* array);
PLATFORM_API HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
PLATFORM_API HRESULT WINAPI SafeArrayLock(SAFEARRAY* array);
PLATFORM_API HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and answers its data pointer in one step. The pointer is for use only until the
// matching SafeArrayUnaccessData.
PLATFORM_API HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* array);
PLATFORM_END_DECLS

// ---------------------------------------------------------------------------------------
// VARIANT

#ifdef __cplusplus
struct IDispatch;
#else
typedef struct IDispatch IDispatch;
#endif

typedef struct tagVARIANT VARIANT;
// A tag and an eight-byte-aligned payload. Assigning the struct copies pointers without
// duplicating what they own, and clearing both copies would free it twice; use VariantCopy for an
// independent value.
struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      // Only the member that vt selects is meaningful. Storing lVal writes four of the payload's
      // bytes, so reading llVal afterwards picks up stale ones.
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        // The pointer members from here serve VT_BYREF values. They refer to storage that belongs
        // to someone else and must outlive the variant.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        // A variant cannot contain itself by value, so a nested one is reached through this
        // pointer, with vt set to VT_BYREF | VT_VARIANT.
        VARIANT* pvarVal;
        PVOID byref;
        int8_t cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        int8_t* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        // This pair of pointers makes the payload 16 bytes, and so the whole variant 24 instead of
        // 16; array strides and calls between modules depend on that size.
        struct {
          PVOID pvRecord;
          PVOID pRecInfo;
        };
      };
    };
    // Overlays the whole header, so storing a DECIMAL writes wReserved over vt. Assign the number
    // first and set vt to VT_DECIMAL afterwards.
    DECIMAL decVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// These macros take a pointer and can be assigned through. They neither check the tag nor release
// the old contents, so set V_VT along with the value.
#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
// Answers the masked bit, 0x2000 or 0, so test it for nonzero and not for equality with TRUE.
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_ERROR(v) ((v)->scode)

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
// Makes a boolean turn into words rather than the numbers -1 and 0.
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

PLATFORM_BEGIN_DECLS
PLATFORM_API void WINAPI VariantInit(VARIANTARG* value);
// Reads vt to decide what to release, so the variant must have been initialised. Storage behind a
// VT_BYREF pointer is not freed. VariantInit, by contrast, releases nothing and would leak a live
// value.
PLATFORM_API HRESULT WINAPI VariantClear(VARIANTARG* value);
PLATFORM_API HRESULT WINAPI VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// Coerces between VT_EMPTY, VT_NULL, the integer types, VT_R4, VT_R8, VT_BOOL and VT_BSTR
// (a by-reference source is read through its pointer). Numbers to integers round half to
// even; text uses the decimal separator of the locale (LOCALE_USER_DEFAULT without Ex).
PLATFORM_API HRESULT WINAPI VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt);
// Half-to-even rounding makes 2.5 become 2 and 3.5 become 4. Text meant to be read back elsewhere
// needs a fixed locale here, as the separator would otherwise follow the user's settings.
PLATFORM_API HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID locale, USHORT flags,
                                                VARTYPE vt);
PLATFORM_END_DECLS

// ---------------------------------------------------------------------------------------
// Dispatch

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define MEMBERID_NIL DISPID_UNKNOWN

typedef struct tagDISPPARAMS {
  // Parameter i, counted from 0, is at rgvarg[cArgs - 1 - i]: for f(a, b, c), rgvarg[0] is c and
  // rgvarg[2] is a.
  VARIANTARG* rgvarg;  // arguments in reverse order: the last one first
  // Entry i names the argument in rgvarg[i], so named arguments come before the positional ones. A
  // property put passes the new value in rgvarg[0] with DISPID_PROPERTYPUT as its name.
  DISPID* rgdispidNamedArgs;
  // Counts all arguments, the named ones included, so it is never below cNamedArgs in a valid
  // call.
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO EXCEPINFO;
// Carries the failure's details when Invoke answers DISP_E_EXCEPTION. The error is in either wCode
// or scode, and the caller frees the three strings.
struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When not null, the caller must run this on the record before reading the strings, which the
  // callee has put off building.
  HRESULT(WINAPI* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

// ---------------------------------------------------------------------------------------
// Type information

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  // One past the last kind (8), for range checks; it is not a kind itself.
  TKIND_MAX
} TYPEKIND;

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 } SYSKIND;

typedef enum tagFUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH } FUNCKIND;

// The values equal the DISPATCH_ flags, so the two can be compared directly. A property's getter
// and setter share one memid and differ only in this kind.
typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_PASCAL = 2, CC_STDCALL = 4, CC_SYSCALL = 6 } CALLCONV;

typedef enum tagREGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER, REGKIND_NONE } REGKIND;

#define TYPEFLAG_FAPPOBJECT 0x0001
#define TYPEFLAG_FCANCREATE 0x0002
#define TYPEFLAG_FLICENSED 0x0004
#define TYPEFLAG_FPREDECLID 0x0008
#define TYPEFLAG_FHIDDEN 0x0010
#define TYPEFLAG_FCONTROL 0x0020
#define TYPEFLAG_FDUAL 0x0040
#define TYPEFLAG_FNONEXTENSIBLE 0x0080
#define TYPEFLAG_FOLEAUTOMATION 0x0100
#define TYPEFLAG_FRESTRICTED 0x0200
#define TYPEFLAG_FDISPATCHABLE 0x1000

// On a coclass, default and source together (3) mark the default event interface, the one the
// object calls rather than implements.
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4

// Flags combine: an [out, retval] parameter is 0x0A and an optional input is 0x11.
#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define FUNCFLAG_FRESTRICTED 0x0001
#define FUNCFLAG_FHIDDEN 0x0040

#define LIBFLAG_FRESTRICTED 0x01
#define LIBFLAG_FCONTROL 0x02
#define LIBFLAG_FHIDDEN 0x04
#define LIBFLAG_FHASDISKIMAGE 0x08

typedef struct tagTYPEDESC TYPEDESC;
// Types nest through lptdesc, and vt tells which union member to read. A BSTR* is VT_PTR whose
// lptdesc leads to a second record with VT_BSTR; simple types use no union member.
struct tagTYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY
    PVOID lpadesc;      // VT_CARRAY (not produced here)
    // A handle that has meaning only to the ITypeInfo that gave it; resolve it with that object's
    // GetRefTypeInfo.
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESC {
  PVOID pparamdescex;
  USHORT wParamFlags;
} PARAMDESC;

// Both union views hold a pointer-sized field and then a 16-bit one, so wIDLFlags and wParamFlags
// are the same bits.
typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

// The c-counts bound the index arguments of ITypeInfo: GetFuncDesc takes 0 to cFuncs - 1 and
// GetRefTypeOfImplType 0 to cImplTypes - 1. The record is returned with ReleaseTypeAttr on the
// object that gave it.
typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Meaningful only for TKIND_ALIAS, where it is the type the alias stands for.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

// Describes one callable form of a member. lprgelemdescParam has cParams entries in declaration
// order, the reverse of rgvarg, and elemdescFunc holds the return type.
typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // With eight-byte pointers, the first method after IDispatch's seven is at 7 * 8 = 56.
  SHORT oVft;  // byte offset of the method in the virtual table
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC, *LPFUNCDESC;

// The guid, version and lcid together identify a registered library, matching the arguments of
// LoadRegTypeLib and UnRegisterTypeLib.
typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

typedef struct tagCUSTDATAITEM {
  GUID guid;
  VARIANTARG varValue;
} CUSTDATAITEM;

typedef struct tagCUSTDATA {
  DWORD cCustData;
  CUSTDATAITEM* prgCustData;
} CUSTDATA;

#ifdef __cplusplus
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;
// Stays an incomplete type, so callers can pass pointers to it but cannot read its fields.
struct VARDESC;  // type libraries here describe no variables

// Adds four slots after IUnknown's three; moving or inserting a method would send existing callers
// to the wrong one.
struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  // The first name is the member and the rest are its parameter names, with ids answered in the
  // same order; those ids go to Invoke and rgdispidNamedArgs.
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                                  DISPID* ids) = 0;
  // On a bad argument, argError receives its index in rgvarg, which counts from the last argument.
  // The riid is reserved and is passed as IID_NULL.
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                           VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;
};

struct ITypeInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) = 0;
  // The member's own name comes first, then its parameters'. The caller frees the strings, as many
  // as count reports.
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  // Calls through the instance's method table, so the instance must be a pointer to the very
  // interface described here, not to another interface of the object.
  virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argError) = 0;
  // MEMBERID_NIL asks about the type itself instead of a member.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                                     BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name, WORD* ordinal) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID* address) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, PVOID* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID id, BSTR* mops) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  // Descriptors go back through these calls to the object that produced them, while it is still
  // referenced; they are not the caller's to free directly.
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) = 0;
};

// Its methods follow all of ITypeInfo's, so a pointer to it also works wherever an ITypeInfo is
// expected.
struct ITypeInfo2 : public ITypeInfo {
  virtual HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeFlags(ULONG* flags) = 0;
  // The kind is needed because the accessors of one property share an identifier.
  virtual HRESULT STDMETHODCALLTYPE GetFuncIndexOfMemId(MEMBERID id, INVOKEKIND kind, UINT* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarIndexOfMemId(MEMBERID id, UINT* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCustData(REFGUID guid, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncCustData(UINT index, REFGUID guid, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamCustData(UINT function, UINT param, REFGUID guid, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarCustData(UINT index, REFGUID guid, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeCustData(UINT index, REFGUID guid, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation2(MEMBERID id, LCID locale, BSTR* helpString, DWORD* helpContext,
                                                      BSTR* helpDll) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllCustData(CUSTDATA* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllFuncCustData(UINT index, CUSTDATA* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllParamCustData(UINT function, UINT param, CUSTDATA* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllVarCustData(UINT index, CUSTDATA* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllImplTypeCustData(UINT index, CUSTDATA* data) = 0;
};

struct ITypeLib : public IUnknown {
  // Answers the count itself, unlike IDispatch's method of the same name, which answers an HRESULT
  // and writes the count through a pointer.
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) = 0;
  // An index of -1 asks for the library's own documentation.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                                     BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  // On entry *found holds the capacity of both arrays, and on return the number of matches
  // written.
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids,
                                             USHORT* found) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) = 0;
};

// Error information: whether an interface of the object reports rich errors.
struct ISupportErrorInfo : public IUnknown {
  // Answers S_OK for yes and S_FALSE for no. Both count as success codes, so compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// A failure's description, as a method leaves it for its caller's thread (SetErrorInfo).
struct IErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;
};

// How the method fills one in, from CreateErrorInfo.
struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;
};
#else
typedef struct ITypeInfo ITypeInfo;
typedef struct ITypeInfo2 ITypeInfo2;
typedef struct ITypeLib ITypeLib;
typedef struct ISupportErrorInfo ISupportErrorInfo;
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
#endif

typedef IDispatch* LPDISPATCH;
typedef ITypeInfo* LPTYPEINFO;
typedef ITypeLib* LPTYPELIB;

PLATFORM_BEGIN_DECLS
// A type library file of the project's format, or a module whose TYPELIB resource 1 holds one.
PLATFORM_API HRESULT WINAPI LoadTypeLib(LPCOLESTR path, ITypeLib** lib);
PLATFORM_API HRESULT WINAPI LoadTypeLibEx(LPCOLESTR path, REGKIND kind, ITypeLib** lib);
// The library registered under HKEY_CLASSES_ROOT\TypeLib\{libid}\major.minor\lcid.
PLATFORM_API HRESULT WINAPI LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** lib);
// A type library held in memory; the bytes are copied.
PLATFORM_API HRESULT WINAPI PlatformLoadTypeLibFromMemory(const void* data, DWORD size, ITypeLib** lib);
PLATFORM_API HRESULT WINAPI RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
PLATFORM_API HRESULT WINAPI UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, SYSKIND syskind);

// The calling thread's error information: one object at a time. SetErrorInfo replaces it
// (null clears it) and takes a reference; GetErrorInfo hands it over and clears it, S_FALSE
// with a null result when there is none. The reserved arguments must be 0.
PLATFORM_API HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** info);
// CreateErrorInfo hands out an ICreateErrorInfo, so the method fills that in and then queries it
// for IErrorInfo to pass here. It still releases its own references afterwards.
PLATFORM_API HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo* info);
PLATFORM_API HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo** info);
PLATFORM_END_DECLS
