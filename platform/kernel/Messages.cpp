/*
 * Keeps the message texts in a constant table ordered by code and finds one by binary search.
 * PlatformMessageText hands out a pointer to a string literal, so the caller neither frees nor
 * changes it, and the pointer stays good for as long as the module holding this code is loaded. A
 * code without a row gives null, which Format turns into ERROR_MR_MID_NOT_FOUND. Nothing is
 * written at run time, so threads can search at the same time without a lock.
 */
#include "Messages.h"

#include <algorithm>
#include <iterator>

namespace {
// One row of the table. Win32 errors and HRESULTs share the same key, so a single search serves
// both. The members are constants of literal type, which is what lets the compiler build the table
// and check its order.
struct Message {
  // Unsigned, which decides the order: failure HRESULTs have the top bit set and so come after the
  // Win32 codes. E_NOTIMPL, 0x80004001, follows ERROR_RESOURCE_NAME_NOT_FOUND, 1814; compared as a
  // signed number it would be negative and belong before ERROR_SUCCESS. That is why those rows
  // cast to DWORD.
  DWORD code;
  // Must stay ASCII: Format widens each byte to one character for FormatMessageW, so a UTF-8
  // sequence of two bytes would come out as two wrong characters.
  const char* text;
};

// Sorted by code. Every error code that a platform function sets has a row here.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, "The operation finished without error.\r\n"},
    {ERROR_INVALID_FUNCTION, "The function asked for is not one this service offers.\r\n"},
    {ERROR_FILE_NOT_FOUND, "No file was found at the path given.\r\n"},
    {ERROR_PATH_NOT_FOUND, "A folder on the path given does not exist.\r\n"},
    {ERROR_ACCESS_DENIED, "The caller may not do this to the object it names.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle given does not refer to an open object.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory left to do this.\r\n"},
    {ERROR_INVALID_DATA, "The data given are not in the form expected.\r\n"},
    {ERROR_OUTOFMEMORY, "Memory ran out before the operation could finish.\r\n"},
    {ERROR_NOT_SUPPORTED, "This request is not supported here.\r\n"},
    {ERROR_INVALID_PARAMETER, "One of the arguments given is not valid.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not available on this platform.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer given is too small for the result.\r\n"},
    {ERROR_INVALID_NAME, "The name given is not written correctly.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The module asked for could not be found or loaded.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The module has no entry point of that name.\r\n"},
    {ERROR_BAD_PATHNAME, "The path given is not written correctly.\r\n"},
    {ERROR_ALREADY_EXISTS, "An object of that name exists already.\r\n"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a module that can be loaded here.\r\n"},
    {ERROR_MORE_DATA, "More data are available than the buffer could take.\r\n"},
    {ERROR_NO_MORE_ITEMS, "There are no more items to list.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, "No message text exists for this message number.\r\n"},
    {ERROR_INVALID_FLAGS, "The flags given are not valid for this call.\r\n"},
    {ERROR_BADDB, "The registry store is damaged and cannot be read.\r\n"},
    {ERROR_BADKEY, "The registry key is not valid.\r\n"},
    {ERROR_CANTOPEN, "The registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, "The registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, "The registry key could not be written.\r\n"},
    {ERROR_REGISTRY_CORRUPT, "The registry file is damaged; it was left as it is.\r\n"},
    {ERROR_KEY_DELETED, "The registry key has been marked for deletion.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, "The text holds a sequence that has no Unicode equivalent.\r\n"},
    {ERROR_DLL_INIT_FAILED, "The module's entry refused to start the module.\r\n"},
    {ERROR_INTERNAL_ERROR, "The operation stopped on a fault inside the platform.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The module holds no resource data.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The module holds no resource of that type.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The module holds no resource of that name.\r\n"},
    // Results of the automation and component services, in our own words too.
    {DWORD(E_NOTIMPL), "This operation is not implemented.\r\n"},
    {DWORD(E_NOINTERFACE), "The object does not offer the interface asked for.\r\n"},
    {DWORD(E_POINTER), "A pointer given is not valid.\r\n"},
    {DWORD(E_ABORT), "The operation was stopped.\r\n"},
    {DWORD(E_FAIL), "The operation failed for a reason not told more closely.\r\n"},
    {DWORD(E_UNEXPECTED), "Something happened that the caller could not expect.\r\n"},
    {DWORD(RPC_E_CHANGED_MODE), "The thread has already been set up for another concurrency model.\r\n"},
    {DWORD(DISP_E_UNKNOWNINTERFACE), "The interface identifier given is not known.\r\n"},
    {DWORD(DISP_E_MEMBERNOTFOUND), "The object has no member of that kind.\r\n"},
    {DWORD(DISP_E_PARAMNOTFOUND), "An argument is missing or does not match a parameter.\r\n"},
    {DWORD(DISP_E_TYPEMISMATCH), "An argument is of a type that cannot be converted to the parameter's type.\r\n"},
    {DWORD(DISP_E_UNKNOWNNAME), "The object has no member of that name.\r\n"},
    {DWORD(DISP_E_NONAMEDARGS), "This method takes no named arguments.\r\n"},
    {DWORD(DISP_E_BADVARTYPE), "A variant holds a type that is not valid here.\r\n"},
    {DWORD(DISP_E_EXCEPTION), "The method failed and described the failure in its exception record.\r\n"},
    {DWORD(DISP_E_OVERFLOW), "The value is out of range for the type it was converted to.\r\n"},
    {DWORD(DISP_E_BADINDEX), "The index is outside the array's bounds.\r\n"},
    {DWORD(DISP_E_UNKNOWNLCID), "The locale identifier given is not known.\r\n"},
    {DWORD(DISP_E_ARRAYISLOCKED), "The array is locked and cannot be changed or destroyed.\r\n"},
    {DWORD(DISP_E_BADPARAMCOUNT), "The method was called with the wrong number of arguments.\r\n"},
    {DWORD(DISP_E_PARAMNOTOPTIONAL), "A required argument was left out.\r\n"},
    {DWORD(DISP_E_BADCALLEE), "The method could not be called.\r\n"},
    {DWORD(TYPE_E_INVDATAREAD), "The type library holds data that cannot be read.\r\n"},
    {DWORD(TYPE_E_UNSUPFORMAT), "The type library is in a format that is not supported.\r\n"},
    {DWORD(TYPE_E_REGISTRYACCESS), "The type library's registration could not be read or written.\r\n"},
    {DWORD(TYPE_E_LIBNOTREGISTERED), "The type library is not registered.\r\n"},
    {DWORD(TYPE_E_WRONGTYPEKIND), "The type is not of the kind asked for.\r\n"},
    {DWORD(TYPE_E_ELEMENTNOTFOUND), "The type library holds no element of that name or identifier.\r\n"},
    {DWORD(TYPE_E_BADMODULEKIND), "The module is not of a kind that can hold a type library.\r\n"},
    {DWORD(TYPE_E_IOERROR), "The type library file could not be read.\r\n"},
    {DWORD(TYPE_E_CANTLOADLIBRARY), "The type library or the module holding it could not be loaded.\r\n"},
    {DWORD(CLASS_E_NOAGGREGATION), "This class cannot be created as part of an aggregate.\r\n"},
    {DWORD(CLASS_E_CLASSNOTAVAILABLE), "The module does not provide the class asked for.\r\n"},
    {DWORD(REGDB_E_READREGDB), "The registry could not be read.\r\n"},
    {DWORD(REGDB_E_WRITEREGDB), "The registry could not be written.\r\n"},
    {DWORD(REGDB_E_CLASSNOTREG), "The class is not registered.\r\n"},
    {DWORD(CO_E_NOTINITIALIZED), "The thread has not initialised the component library.\r\n"},
    {DWORD(CO_E_CLASSSTRING), "The class identifier or program identifier is not written correctly.\r\n"},
    {DWORD(CO_E_DLLNOTFOUND), "The server module registered for the class could not be found.\r\n"},
    {DWORD(CO_E_ERRORINDLL), "The server module registered for the class could not be loaded.\r\n"},
};
}  // namespace

// Matches the exact code only. A Win32 error wrapped in an HRESULT is not unwrapped here; Format
// does that before calling, so 5 finds its row while 0x80070005 passed directly gives null.
const char* PlatformMessageText(DWORD code) {
  // A binary search over unsorted rows would miss some of them, so a row put in the wrong place
  // stops the build instead of losing its message at run time. Equal neighbours still count as
  // sorted: a code listed twice compiles, and the search then finds the first of the two rows.
  static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                               [](const Message& a, const Message& b) { return a.code < b.code; }),
                "the message table must stay sorted by code");
  // Gives the first row whose code is not below the one sought. For 4, which has no row, that is
  // the row of ERROR_ACCESS_DENIED, 5.
  const Message* found = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                          [](const Message& m, DWORD c) { return m.code < c; });
  // The end is tested first because a code above the last row, such as 0xFFFFFFFF, leaves found
  // just past the array, where nothing may be read. The codes must then be equal, or the search
  // for 4 would return the text that belongs to 5.
  return found != std::end(kMessages) && found->code == code ? found->text : nullptr;
}
