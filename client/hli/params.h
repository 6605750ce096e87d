// Parameter access of the host-language interface: finding an entry of a statement's
// parameter list, reading names and integers from the host variables behind it, writing
// integers and texts back, and the small value routines the operations share (numeric range
// checks, hexadecimal text, value sizes, the inquiry flags).
//
// A parameter list is word 0 the entry count, then four words per entry (kind, host data
// type, length, fourth word); the k-th entry whose data type is not 0 uses the k-th address of
// the program's address list. Positions and address indexes are 1-based.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of a parameter entry.
namespace param {
inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t length = 2;
inline constexpr std::int32_t fourth = 3;
inline constexpr std::int32_t words = 4;
}  // namespace param

// Host data types.
namespace host_type {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t fixed = 1;
inline constexpr std::int32_t terminated = -1;
inline constexpr std::int32_t bounded = -3;
inline constexpr std::int32_t unbounded = -4;
inline constexpr std::int32_t national = -8;
inline constexpr std::int32_t national_stop = -9;
}  // namespace host_type

// Status codes of the parameter access.
namespace param_code {
inline constexpr std::int32_t null_address = -14303;
inline constexpr std::int32_t no_terminator = -14316;
inline constexpr std::int32_t bad_host_type = -14321;
inline constexpr std::int32_t national_in = -10401;
inline constexpr std::int32_t national_out = -10402;
inline constexpr std::int32_t descriptor_name_long = -14641;
inline constexpr std::int32_t statement_name_long = -14631;
inline constexpr std::int32_t cursor_name_long = -14623;
inline constexpr std::int32_t name_long = -10311;
inline constexpr std::int32_t too_large = -10204;
inline constexpr std::int32_t too_small = -10203;
inline constexpr std::int32_t invalid = -10201;
inline constexpr std::int32_t bad_data = -10200;
inline constexpr std::int32_t underflow = -10205;
inline constexpr std::int32_t null_operand = -10207;
}  // namespace param_code

// The first word of the entry at `position` (1-based).
inline const std::int32_t* param_entry(const std::int32_t* params, std::int32_t position) {
  return params + 1 + param::words * (position - 1);
}

// The search of deppi2_c below, in line for the interface's own searches: a fetch and the
// read of its values search the call's list a few times.
inline std::int32_t find_param(const std::int32_t* params, std::int32_t kind, std::int32_t occurrence,
                               std::int32_t* address_index) {
  std::int32_t seen = 0;
  for (std::int32_t position = 1; position <= params[0]; ++position) {
    const std::int32_t* e = param_entry(params, position);
    if (e[param::kind] != kind || ++seen != occurrence) continue;
    // The entries with an address are counted only for the entry found: most searches find
    // none, for a kind the statement does not use.
    std::int32_t with_address = 0;
    for (std::int32_t before = 1; before <= position; ++before) {
      if (param_entry(params, before)[param::type] != host_type::none) ++with_address;
    }
    *address_index = e[param::type] == host_type::none ? 0 : with_address;
    return position;
  }
  *address_index = -1;
  return -1;
}

}  // namespace tavik::hli

// Finding the n-th entry of a kind: its position (-1 when none) and, in *address_index, its
// address index (0 for an entry without host variable, -1 when none).
TAVIK_API std::int32_t deppi2_c(const std::int32_t* params, void* const* addresses, std::int32_t kind,
                                std::int32_t occurrence, std::int32_t* address_index);
// The name held by the first entry of the kind, blank-padded into the buffer; *length holds
// the buffer's size and receives the name's length.
TAVIK_API void degdn2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t kind,
                        char* buffer, std::int32_t* length);
// Reading and writing the integer of an entry.
TAVIK_API std::int32_t degiv2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses,
                                std::int32_t position, std::int32_t address_index);
TAVIK_API void desiv2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses,
                        std::int32_t position, std::int32_t address_index, std::int32_t value);
// Writes a text into an entry's host variable; status 1 when it was cut.
TAVIK_API void dewst2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses,
                        std::int32_t position, std::int32_t address_index, const char* text, std::int32_t offset,
                        std::int32_t length);
// Range check of an internal decimal value before its conversion to a host number.
TAVIK_API void decof2_c(std::int32_t* status, const std::uint8_t* value, std::int32_t position,
                        std::int32_t precision, std::int32_t sql_type);
// Bytes as upper-case hexadecimal text; *overflow 1 when the target was too short.
TAVIK_API void debth1_c(std::int32_t* overflow, char* target, std::int32_t target_offset, std::int32_t target_length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length);
// Words a value of the SQL type needs.
TAVIK_API std::int32_t desiz2_c(std::int32_t sql_type, std::int32_t length, std::int32_t precision,
                                std::int32_t datetime_code, std::int32_t second_precision);
// 1 when the user-state reply word of inquiry item 5, 6 or 7 differs from its expected value.
TAVIK_API std::int32_t dbinq4_check_c(const std::int32_t* reply, std::int32_t item);
