// Checks of the semantic pass that compare a routine's variables with what the SQL front
// end described of an embedded statement: the INTO list of SELECT INTO and of FETCH
// against the result descriptor (or a result-set procedure's result types), the fetch
// orientation against the cursor, and the cursor of a positioned UPDATE or DELETE.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Words of the result descriptor the checks read: the item size (words) at +4, the
// number of result items at +12; items (type, length, scale, ...) follow the header.
namespace result_items {
inline constexpr std::int32_t item_words = 4;
inline constexpr std::int32_t count = 12;
inline constexpr std::int32_t first = 17;
inline constexpr std::int32_t type = 0;  // a front-end type code, negative when nullable
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t scale = 2;
}  // namespace result_items

// The INTO list from `first_target` on against the descriptor; node kind 137 or 138 a
// SELECT INTO, 139 a FETCH from a select cursor.
TAVIK_API void spsis2_c(MemPool* pool, std::int32_t ccb, std::int32_t descriptor, std::int32_t first_target,
                        std::int32_t node);
// The same, driven from the node's statement record and its first INTO target.
TAVIK_API void spsis3_c(MemPool* pool, std::int32_t ccb, std::int32_t node);
// A FETCH, from its node's attribute chain.
TAVIK_API void spsfs3_c(MemPool* pool, std::int32_t ccb, std::int32_t chain);
// The cursor of a positioned UPDATE (node kind 143) or DELETE (144).
TAVIK_API void spudc3_c(MemPool* pool, std::int32_t ccb, std::int32_t node);

}  // namespace tavik::psm
