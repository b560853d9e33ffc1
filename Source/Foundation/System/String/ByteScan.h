#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Export.h"

// The first of the n bytes at pcc that is c or zero (pcc + n when there is
// none), found with the widest vectors the processor offers; null when none
// beyond SSE2 can serve (no such unit, or fewer than 32 bytes), which leaves
// the scan to the caller.
FOUNDATION_LOCAL const char *pcc_ScanByteOrZero(const char *pcc, size_t n, char c);

// For the tests: the widest vectors to use (0: SSE2 only, 1: AVX2, 2: AVX-512),
// never beyond what the processor has; answers the level in use before.
FOUNDATION_LOCAL int n_SetByteScanLevel(int n_Level);
