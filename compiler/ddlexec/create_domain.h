// CREATE DOMAIN: the domain row with its type, default and collation, the statement's
// source, its check constraints with their trees and object references, and the Level-2
// restriction list of a domain whose check allows one. In private recompilation only the
// rebuilt trees of the stored checks are stored again.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qrecdm(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
