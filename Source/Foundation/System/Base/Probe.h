#pragma once

#include <stdint.h>

// The platform family code, fixed once at start-up: 7 or more is the NT family, whose
// users take the UTF-16 forms of the platform services.
void sv_ProbePlatform();
int32_t sn_GetPlatformFamily();
