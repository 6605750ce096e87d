// CREATE VIEW at catalog level, for a view the SQL compiler has analysed: the begin, then
// for each view column its COLUMNS row (v82_ddcvc3) and its privileges and Level-2 mapping
// from the column under it (ddvwc3), then the end with the TABLES and VIEWS rows and the
// creator's table privileges on the view. The calls keep the view under definition in the
// session's work area; a failed call leaves its rows to the rollback of the dictionary work.
//
// Status records are {result, session}; results 0, a small positive refusal (below) or a
// negative error. Names are a byte buffer and a byte length (a schema length of 0: the
// default schema); the view text is a national text in its stored form, three bytes a
// character, its length in characters.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The flags of ddcvb3.
namespace view_flags {
inline constexpr std::int32_t updatable = 0;
inline constexpr std::int32_t check_option = 1;
inline constexpr std::int32_t level2_approved = 2;
inline constexpr std::int32_t words = 3;
}  // namespace view_flags

// The column description of v82_ddcvc3: ordinal position, type specification (code, length
// or precision, scale), 1 when NULL is allowed, 1 when updatable, the collation's id (for
// character and character large-object types).
namespace view_column {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t length = 2;
inline constexpr std::int32_t scale = 3;
inline constexpr std::int32_t nullable = 4;
inline constexpr std::int32_t updatable = 5;
inline constexpr std::int32_t collation = 6;
inline constexpr std::int32_t words = 7;
}  // namespace view_column

// The most columns of a view.
inline constexpr std::int32_t max_view_columns = 252;

namespace view_begin {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t not_owner = 3;
}  // namespace view_begin
namespace view_column_refusal {
inline constexpr std::int32_t bad_type = 3;
inline constexpr std::int32_t too_many_columns = 5;
}  // namespace view_column_refusal
namespace view_privileges {
inline constexpr std::int32_t refused = 1;
inline constexpr std::int32_t no_column = 3;
inline constexpr std::int32_t no_select = 4;
}  // namespace view_privileges
namespace view_end {
inline constexpr std::int32_t duplicate_row = 1;
}  // namespace view_end

}  // namespace tavik::dictionary::executors

// CREATE VIEW begin: the view's OBJECTS row; *view_id its id. `flags` view_flags.
TAVIK_API void ddcvb3(std::int32_t* status, std::int32_t* view_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* flags);
// One view column (view_column) and the creator's SELECT on it.
TAVIK_API void v82_ddcvc3(std::int32_t* status, const std::int32_t* view_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* column);
// The view column numbered `view_column` shows column `under_column` of table or view
// `under_id`: its default, the creator's privileges on it, the Level-2 mapping.
TAVIK_API void ddvwc3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* view_column,
                      const std::int32_t* under_id, const std::int32_t* under_column);
// CREATE VIEW end, with the view's text.
TAVIK_API void ddcve3(std::int32_t* status, const std::int32_t* view_id, const std::uint8_t* text,
                      const std::int32_t* text_length);
