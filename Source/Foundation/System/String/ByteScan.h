#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Export.h"

// The first of the n bytes at pcc that is c or zero (pcc + n when there is
// none), found with vectors wider than SSE2 where the kernels' level has them
// (kernels::kAvx2 and up); null when none can serve (such a level not in use,
// or fewer than 32 bytes), which leaves the scan to the caller.
FOUNDATION_LOCAL const char *pcc_ScanByteOrZero(const char *pcc, size_t n, char c);

// Text search over short runs. The search text is the n_What bytes at pcc_What up to the
// first zero among them; the text, the n_Length bytes at pcc up to its first zero. The first
// place at or after n_Pos where the search text stands, none of its bytes zero; 0xFFFFFFFF
// when there is none; n_Pos for an empty search text. For short runs only: n_Pos <= n_Length,
// n_Length - n_Pos <= kn_ShortRun and n_What <= kn_ShortText. One pass looks for the first
// byte or a zero, as many bytes at a time as the vectors of the kernels' level hold
// (kernels::CurrentLevel; none at kernels::kPlain), and compares the candidates in line.
constexpr uint32_t kn_ShortText = 32;
constexpr uint32_t kn_ShortRun = 512;
FOUNDATION_LOCAL uint32_t n_FindShortText(const char *pcc, uint32_t n_Pos, uint32_t n_Length, const char *pcc_What,
                                          uint32_t n_What);
