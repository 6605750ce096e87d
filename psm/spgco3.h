// The OVERLAPS predicate of two periods in a routine's condition: each period's end is
// computed (an interval added to its start when it is given as one), each period is put
// into order in data-area temporaries, and a fixed series of compare-and-branch
// instructions decides, jumping to the condition's label or falling through.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Generates the test for the conditional jump `node` (131 jumps when false, 132 when true)
// on the periods in the control block's first (+152) and second (+153) operand; a negated
// OVERLAPS (+146 negative) inverts the jump. Status 0; -19301 when an operand is not a
// period of two datetime fields; -19290 when storage or the emitter fail.
TAVIK_API void spgco3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t node);

}  // namespace tavik::psm
