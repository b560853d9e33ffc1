// Internal: the boundary between the family's C++ code and its callers.
#pragma once

#include <new>

#include "Platform.h"

namespace automation {

// Runs `body`, turning a failed allocation inside it into E_OUTOFMEMORY: no exception
// leaves an interface method or a platform function.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace automation
