// The code generation pass of a compile: the module's program list, the program of the
// routine (its frame and body), the exception handler descriptors with each handler's
// code behind the body, the forward branches and the program's close.
//
// The instruction stream ends with a word -1 after the last instruction. The program's
// byte count (control block +145) is left to count the words up to the last instruction,
// so that the copy handed to the request layer, whose load span ends where that count
// ends, leaves the -1 out: the machine's load check refuses it.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// The whole pass over the compile control block's unit. Status 0; -19290 when the
// program list cannot be allocated; -19301 on an internal inconsistency (logged); or the
// status of a called routine. The programs stay in the program list (control block +20).
TAVIK_API void spgen3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);

}  // namespace tavik::psm
