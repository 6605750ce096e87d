// Registration of a compiled definition in the catalog: the module, its procedures and
// functions with their parameters and result columns, or the trigger, and every object each
// of them uses, all through the dictionary's creators inside one dictionary transaction.
// With a dictionary handle from the caller only the uses of the first routine or trigger
// are recorded against that handle, inside the caller's transaction.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// `text` is the compiled national text (three bytes a character), `length` characters.
// Status 0 when everything was stored; else the first failure, which without a handle has
// been rolled back and recorded as a diagnostic.
TAVIK_API void spsso3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                        std::int32_t length, std::int32_t handle);

}  // namespace tavik::psm
