// The thread's conversion buffers of Conversion.h.
#include "Conversion.h"

#include "PerThread.h"

namespace codepage {
namespace {

constinit thread_local support::PerThread<Buffers> t_Buffers;

}  // namespace

Buffers& ThreadBuffers() { return t_Buffers.Get(); }

}  // namespace codepage
