// Forward stubs (forward_stubs.h).
#include "kernel/dktras/forward_stubs.h"

#include "kernel/dkhmrs/kernel_errors.h"

using namespace tavik::kernel;

TAVIK_API void dkeid1(std::int32_t* end_block, std::int32_t*) { end_block[0] = err::internal_inconsistency; }
// Only word 0 changes; the result block keeps whatever the caller left in it.
TAVIK_API void dkcxp1(std::int32_t* end_block, std::int32_t*, std::int32_t*) {
  end_block[0] = err::internal_inconsistency;
}
// Unlike the two ends above, this answers 0, and marks no segments.
TAVIK_API void dktsc1(std::int32_t* block) { block[0] = 0; }
