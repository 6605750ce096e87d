// RESTORE of a databank: the databank file in place is brought up to date from one
// incremental backup file or from the log, the latter optionally within a time range. After a
// restore from the log the databank's shadows are made again from the restored master; after
// a time-bounded one its index, unique and foreign-key constraints are marked not consistent.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::restore {
inline constexpr std::int32_t no_databank = 1;
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t not_implemented = -19901;  // "Function not yet implemented"
inline constexpr std::int32_t wrong_sequence = -18008;   // "Restore in wrong sequence attempted"

// A time bound YYYY-MM-DD HH:MM:SS.ff as the 16 digits of a backup mark; the digits that the
// text does not give are `fill` ("0" for a lower bound, "9" for an upper one).
std::array<std::uint8_t, 16> bound_digits(std::string_view text, char fill);
}  // namespace tavik::dictionary::executors::restore

// Status {result, session}; the bounds are time-stamp texts YYYY-MM-DD HH:MM:SS.ff; a length
// of 0 means not given.
TAVIK_API void v82_ddres3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* incremental_file, const std::int32_t* incremental_length,
                          const std::uint8_t* lower, const std::int32_t* lower_length, const std::uint8_t* upper,
                          const std::int32_t* upper_length);
