#include "Messages.h"

#include <algorithm>
#include <iterator>

namespace {
struct Message {
  DWORD code;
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
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The module holds no resource data.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The module holds no resource of that type.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The module holds no resource of that name.\r\n"},
};
}  // namespace

const char* PlatformMessageText(DWORD code) {
  static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                               [](const Message& a, const Message& b) { return a.code < b.code; }),
                "the message table must stay sorted by code");
  const Message* found = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                          [](const Message& m, DWORD c) { return m.code < c; });
  return found != std::end(kMessages) && found->code == code ? found->text : nullptr;
}
