// The name tables of statement codes and statement types: the name text the interface reports
// for statements ("!" before each name), the name of each statement code, and for each
// statement type its class, the type shown to the program and its name. The tables and the
// positions in the name text are part of what programs see through GET DIAGNOSTICS and the
// SQLCA.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::hli {

// The name text; a name is known by the 0-based position of the "!" before it. Position 0 is
// a name (ALLOCATE CURSOR); a negative position names nothing.
std::string_view name_text();
// The name at a position of the name text.
std::string_view name_at(std::int32_t position);

// Modes of demaf3_c.
namespace maf_mode {
inline constexpr std::int32_t type_class = 1;
inline constexpr std::int32_t code_name = 32;
inline constexpr std::int32_t dynamic_name = 33;
inline constexpr std::int32_t shown_type = 34;
}  // namespace maf_mode

}  // namespace tavik::hli

// Names and classes of statement codes and types by mode (1 class, 32 code name, 33 name of
// the prepared type, 34 type shown to the program).
TAVIK_API void demaf3_c(std::int32_t* out, std::int32_t mode, std::int32_t code, std::int32_t type);
