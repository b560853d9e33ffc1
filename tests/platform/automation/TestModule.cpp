// A module that carries the test library as its TYPELIB resource 1, the way the component
// carries its own. The table is written out here so that the test depends only on the
// resource lookup, not on how a build embeds files.
#include "Platform.h"

#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)

asm(".section .rodata\n"
    ".balign 8\n"
    "test_typelib_data:\n"
    ".incbin " STRINGIFY(TEST_TYPELIB_FILE) "\n"
    "test_typelib_end:\n"
    ".balign 4\n"
    "test_typelib_size:\n"
    ".long test_typelib_end - test_typelib_data\n"
    ".previous\n");

extern "C" const unsigned char test_typelib_data[];
extern "C" const DWORD test_typelib_size;

namespace {
// The size is known only when the module is linked, so this entry is built at load.
const PLATFORM_RESOURCE kEntries[] = {
    {u"TYPELIB", 0, nullptr, 1, 0, test_typelib_data, test_typelib_size},
};
}  // namespace

extern "C" PLATFORM_API const PLATFORM_RESOURCE_TABLE PlatformModuleResources = {PLATFORM_RESOURCE_TABLE_VERSION, 1,
                                                                                 kEntries};
