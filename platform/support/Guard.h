// The boundary between the platform's C++ code and its C callers: every entry point that
// can allocate runs its body here, so that no exception reaches a caller. A failed
// allocation becomes the entry point's documented failure; anything else, the failure that
// a fault of the platform's own gives.
#pragma once

#include <new>

#include "Platform.h"

namespace support {

// Runs body; an exception out of it gives fail(true) for a failed allocation and
// fail(false) for anything else.
template <class Body, class Fail>
auto Guard(Body&& body, Fail&& fail) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail(true);
  } catch (...) {
    return fail(false);
  }
}

// Entry points and interface methods that answer an HRESULT.
template <class Body>
HRESULT GuardResult(Body&& body) noexcept {
  return Guard(body, [](bool memory) -> HRESULT { return memory ? E_OUTOFMEMORY : E_UNEXPECTED; });
}

// Entry points that answer a Win32 status code (the registry's).
template <class Body>
LONG GuardStatus(Body&& body) noexcept {
  return Guard(body, [](bool memory) -> LONG { return memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNAL_ERROR; });
}

// Entry points that report through the thread's last error: `failure`, with the error set.
template <class Result, class Body>
Result GuardLastError(Result failure, Body&& body) noexcept {
  return Guard(body, [failure](bool memory) -> Result {
    SetLastError(memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNAL_ERROR);
    return failure;
  });
}

// Entry points whose failure is a value alone (a null string, a fallback answer).
template <class Result, class Body>
Result GuardValue(Result failure, Body&& body) noexcept {
  return Guard(body, [failure](bool) -> Result { return failure; });
}

// Entry points with no result to fail with: the work is left undone.
template <class Body>
void GuardVoid(Body&& body) noexcept {
  Guard(body, [](bool) {});
}

}  // namespace support
