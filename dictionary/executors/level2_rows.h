// Rows that continue an object under definition in the same dictionary work: the Level-2
// descriptions of a domain or view being created (the restrictions of its values, the tables
// a view reads), the Level-2 column definition, and the parameters, result and EXECUTE
// privilege of a routine the stored-routine compiler registers.
//
// The object continued is the one the session's work area holds (the domain, the view, or
// the routine just registered); each call checks that it is. Restriction rows are numbered
// 1, 2, ... per domain or view by the counters of the work area, which the domain's and the
// view's begin clear. Status records are {result, session}; results 0, a small positive
// refusal (below) or a negative error, -19075 without a work area.
//
// A restriction term: a logical kind (how it joins the previous term), a relational
// operator, and a value of at most 64 bytes, or the length -1 for NULL (-2 for the user's
// name, which the Level-2 reader supplies). The kinds and operators are stored as the
// Level-2 reader's codes (restriction_codes below).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dictionary/executors/routines.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// Logical kinds and relational operators of a restriction term as the compiler passes them.
namespace restriction_term {
inline constexpr std::int32_t and_kind = 1;
inline constexpr std::int32_t or_kind = 2;
inline constexpr std::int32_t equal = 1;
inline constexpr std::int32_t not_equal = 2;
inline constexpr std::int32_t less = 3;
inline constexpr std::int32_t less_equal = 4;
inline constexpr std::int32_t greater_equal = 5;
inline constexpr std::int32_t greater = 6;
// 7..10: LIKE with a pattern of the first kind, NOT LIKE with it, LIKE with a pattern of the
// second kind, NOT LIKE with it.
inline constexpr std::int32_t last_given = 10;
// What a NULL value makes of the operator: IS NULL for "=", IS NOT NULL for any other.
inline constexpr std::int32_t is_null = 11;
inline constexpr std::int32_t is_not_null = 12;
inline constexpr std::int32_t null_length = -1;
inline constexpr std::int32_t user_length = -2;
inline constexpr std::int32_t value_bytes = 64;
}  // namespace restriction_term

// The LOGOP and RELOP texts of the Level-2 restriction rows, which the Level-2 reader of the
// client library decodes: part of the stored catalog, they cannot change without a
// compatibility break. Entry k - 1 is the code of kind or operator k.
namespace restriction_codes {
inline constexpr std::array<std::string_view, 2> logical{"AND", "OR "};
inline constexpr std::array<std::string_view, 12> relational{"EQ", "NE", "LT", "LE", "GE", "GT",
                                                             "L4", "N4", "L5", "N5", "NU", "NN"};
}  // namespace restriction_codes

// The parameter description of ddcpa3_c and ddcrc3_c: ordinal position, mode (1 IN, 2 INOUT,
// 3 OUT; a result is OUT whatever it says), and the type specification (code, length or
// precision, scale).
namespace routine_parameter {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t mode = 1;
inline constexpr std::int32_t type = 2;
inline constexpr std::int32_t length = 3;
inline constexpr std::int32_t scale = 4;
inline constexpr std::int32_t words = 5;
inline constexpr std::int32_t in = 1;
inline constexpr std::int32_t out = 3;
}  // namespace routine_parameter

// Refusals.
namespace domain_restriction {
inline constexpr std::int32_t not_restrictable = 3;  // the domain keeps no restriction list
inline constexpr std::int32_t out_of_range = 4;      // the kind or the operator
inline constexpr std::int32_t too_long = 5;
inline constexpr std::int32_t duplicate = 1;
}  // namespace domain_restriction
namespace view_restriction {
inline constexpr std::int32_t out_of_range = 3;
inline constexpr std::int32_t too_long = 4;
}  // namespace view_restriction
namespace parameter_refusal {
inline constexpr std::int32_t duplicate = 1;  // the routine has a parameter of that position
inline constexpr std::int32_t other_routine = 2;
inline constexpr std::int32_t bad_type = 3;
inline constexpr std::int32_t bad_mode = 4;
}  // namespace parameter_refusal
namespace routine_end {
inline constexpr std::int32_t other_routine = 1;
// "All privileges used in a trigger must be" / "held with grant option"
inline constexpr std::int32_t trigger_not_grantable = -12833;
}  // namespace routine_end
namespace level2_sum {
inline constexpr std::int32_t no_object = 1;
}  // namespace level2_sum

}  // namespace tavik::dictionary::executors

// --- Level-2 descriptions of a domain or view being created ----------------------------------
// One restriction term of the domain under definition.
TAVIK_API void ddrst3(std::int32_t* status, const std::int32_t* domain_id, const std::int32_t* logical_kind,
                      const std::int32_t* relational_operator, const std::int32_t* value_length,
                      const std::uint8_t* value);
// One restriction term of the view under definition on column `base_column` of its base
// table `base_table`; nothing is stored (result 0) once the view can keep no restrictions.
TAVIK_API void ddvwr3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* logical_kind,
                      const std::int32_t* base_table, const std::int32_t* base_column,
                      const std::int32_t* relational_operator, const std::int32_t* value_length,
                      const std::uint8_t* value);
// The view under definition reads the table or view `used_id`: the use is recorded, and a
// used object that is not Level-2 approved leaves the view without restrictions.
TAVIK_API void ddcvu3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* used_id);
// A column of the Level-2 table definition: ddctc3 without a collation.
TAVIK_API void v82_ddctc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* column, const std::uint8_t* default_text,
                          const std::int32_t* default_length, const std::uint8_t* domain_schema,
                          const std::int32_t* domain_schema_length, const std::uint8_t* domain_name,
                          const std::int32_t* domain_name_length);

// --- Parameters, result and privilege of a routine being registered --------------------------
// One parameter (`name` 128 bytes, blank-padded; `description` routine_parameter).
TAVIK_API void ddcpa3_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        const std::int32_t* description);
// The function's result (mode OUT whatever the description says).
TAVIK_API void ddcrc3_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        const std::int32_t* description);
// The end of a routine's registration: its creator's EXECUTE on it, grantable when every
// object it uses is held with grant option; a trigger gets no privilege but needs them all.
TAVIK_API void dderd3(std::int32_t* status, const std::int32_t* routine_id, const std::int32_t* kind);

// --- Record length of a Level-2 object -------------------------------------------------------
// ddx3r1_c for a positive table or constraint id: *sum its length sum; 1 for any other id.
TAVIK_API void ddx3l3(std::int32_t* status, const std::int32_t* id, std::int32_t* sum);
