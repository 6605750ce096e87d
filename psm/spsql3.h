// Subqueries in routine expressions: the text of ( query ) is kept on its statement
// attribute for the SQL compiler, and its names are matched.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Closes the subquery the action at CCB +123 ends: 216 ( query ) of EXISTS, IN and the
// quantified comparisons, whose text includes the closing parenthesis; 240 ( query ) as a
// value, whose text does not. Its node becomes the rule's value. Status 0, -19301 when no
// statement attribute was opened, or the failure of the name matching.
TAVIK_API void spsql3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser,
                        const std::uint8_t* text);

}  // namespace tavik::psm
