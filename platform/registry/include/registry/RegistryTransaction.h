// One registry transaction around the changes of the module services and the registrar.
// This platform's registry has them (PlatformRegBeginTransaction); Windows' registry has none
// for these keys, so there the changes are made one by one, and a failing one ends the run
// where it stands.
#pragma once

#include "Platform.h"

namespace support {

inline LONG BeginRegistryTransaction() {
#ifdef _WIN32
  return ERROR_SUCCESS;
#else
  return PlatformRegBeginTransaction();
#endif
}

inline LONG EndRegistryTransaction(BOOL commit) {
#ifdef _WIN32
  (void)commit;
  return ERROR_SUCCESS;
#else
  return PlatformRegEndTransaction(commit);
#endif
}

}  // namespace support
