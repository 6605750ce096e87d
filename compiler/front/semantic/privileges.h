// The table privilege checks of analysis: the lookup of privileges through the dictionary
// and the two reports it leads to. Shared by the check of every table reference (qmaacc)
// and the LOAD statements.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::privileges {

inline constexpr std::int32_t not_held = -12270;  // "<%> does not have <%> privilege on object <%>"

// Reports not_held at the position with the items I (the current ident), M (the privilege
// text) and A (the object name).
void report_not_held(CompileContext& c, const std::int32_t* position, std::string_view privilege,
                     std::string_view object);

}  // namespace tavik::compiler::privileges
