// Declaration and statement brackets of the stored-routine compiler: the action routines
// that open and close declarations and statements (parse categories 9, 10, 7 and 8).
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

TAVIK_API void sphsd3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);
TAVIK_API void sphed3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser);
TAVIK_API void sphss3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser);
TAVIK_API void sphes3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text);

}  // namespace tavik::psm
