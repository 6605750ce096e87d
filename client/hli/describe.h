// DESCRIBE into an SQLDA and the input type lists of the host-language interface. DESCRIBE
// turns the output or input entries of a prepared statement's descriptor into the program's
// SQLDA (SQL type, length, name); the input type list goes the other way before a statement
// with input host variables is compiled: it tells the engine the types of the values that
// will come, taken from the host variables of the parameter list or from an SQLDA.
//
// The SQLDA is the program's storage in the layout of sqlda.h; every routine here runs under
// the interface lock of the entry that called it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Status codes of DESCRIBE and the input type lists.
namespace describe_code {
inline constexpr std::int32_t not_prepared = -14031;
inline constexpr std::int32_t type_unsupported = -10250;
inline constexpr std::int32_t store_failed = -19004;
inline constexpr std::int32_t statement_in_use = -19058;
inline constexpr std::int32_t no_server_type = -14321;
}  // namespace describe_code

// Filters of dedes3_c: every entry, the entries that carry input, the entries that carry
// output (entries that are no parameter pass every filter).
namespace describe_filter {
inline constexpr std::int32_t all = 1;
inline constexpr std::int32_t input = 2;
inline constexpr std::int32_t output = 3;
}  // namespace describe_filter

// The statement types whose result columns, or whose input values, DESCRIBE shows (into an
// SQLDA or a descriptor area); a statement of another type describes no item.
constexpr bool describes_outputs(std::int32_t type) {
  return type == 1 || type == 2 || type == 16 || (type >= 57 && type <= 59) || type == 77 || type == 84 ||
         type == 85;
}
constexpr bool describes_inputs(std::int32_t type) {
  return type != 11 && (type < 17 || type > 56 || type == 42);
}

// The statement type of a prepared statement and whether DESCRIBE INPUT can show it an item
// (a call shows every parameter, so it always can); type 0 when there is no such statement.
struct StatementShape {
  std::int32_t type = 0;
  bool inputs = true;
};
// The shape of the statement with the identifier on the current connection record.
StatementShape statement_shape(std::int32_t identifier);

}  // namespace tavik::hli

// DESCRIBE [OUTPUT] and DESCRIBE INPUT of the statement the call names into the SQLDA; the
// status goes to the control record.
TAVIK_API void dedsl3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                      void* sqlda);
TAVIK_API void deduv3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                      void* sqlda);
// Fills the SQLDA's entries from its first one with `count` consecutive descriptor entries
// from `first_entry` that pass the filter.
TAVIK_API void dedes3_c(std::int32_t* status, std::int32_t count, std::int32_t descriptor, std::int32_t first_entry,
                        void* sqlda, std::int32_t filter);
// The input type list of a statement with input host variables, or of one whose parameter
// list names an SQLDA (then dewdi3 builds it from the SQLDA).
TAVIK_API void dewdh3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
TAVIK_API void dewdi3(std::int32_t* control, std::int32_t* area, const void* sqlda);
