// Column defaults: the expression that stands for a column's default when an INSERT leaves
// the column out or names DEFAULT, or an UPDATE sets it to DEFAULT. The expression is
// built unanalysed; the walk analyses it like a written one.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The default expression of the column (a column description of qqddca): the column's
// own default, else its domain's; 0 when neither has one. A failed domain read ends the
// compilation.
TAVIK_API std::int32_t qmcdef(tavik::compiler::CompileContext* context, const std::int32_t* description);
// The sequence node (1 NEXT_VALUE, 2 CURRENT_VALUE) of a stored sequence default: the text
// names the schema and the sequence, each in double quotes with inner quotes doubled, joined
// by a dot. The text ends at its length or at a zero byte.
TAVIK_API std::int32_t seqnod(tavik::compiler::CompileContext* context, std::int32_t which,
                              const std::uint8_t* text, std::int32_t offset, std::int32_t length);
