// Result codes of the MAE interpreter and its instruction handlers, and the bands into
// which they re-base the statuses of the routines below them.
//
// The codes reach RVEC_RCODE, the server's error reports and the clients: they are part
// of the exchanged format and keep their values.
#pragma once

#include <cstdint>

namespace tavik::exec::err {

// -19018 "Invalid operation code <%> at PC=<%>", for an unknown or refused opcode and for a
// program the load-time check refuses, is err_invalid_program (exec/datop2/program_check.h).
inline constexpr std::int32_t invalid_program = -19017;    // "Invalid MAE program"
inline constexpr std::int32_t thread_init = -19080;        // "Thread initialization failure"
inline constexpr std::int32_t not_implemented = -19901;    // "Function not yet implemented"
inline constexpr std::int32_t cancel = -16229;             // "Cancel requested"
inline constexpr std::int32_t yield = -16234;              // "Execution interrupted by scheduler"
inline constexpr std::int32_t string_truncated = -10311;   // "String data truncated"
inline constexpr std::int32_t out_of_range = -10312;       // "Numeric value out of range"
inline constexpr std::int32_t bad_decimal = -10305;        // a bad precision
// "PRIMARY KEY constraint violation, attempt to insert duplicate value"
inline constexpr std::int32_t primary_key_violation = -10101;
// "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t duplicate_key = -10105;
inline constexpr std::int32_t duplicate_index_key = -10106;
inline constexpr std::int32_t collation_not_loaded = -10361;

// Positive warning with a resume point: characters were cut.
inline constexpr std::int32_t warning_truncated = 54;

// Bands: a status s of a lower routine becomes band + s.
inline constexpr std::int32_t decimal_band = -10300;
inline constexpr std::int32_t datetime_band = -10320;
inline constexpr std::int32_t interval_band = -10330;
inline constexpr std::int32_t nchar_band = -10350;
inline constexpr std::int32_t length_field_band = -19060;
inline constexpr std::int32_t kernel_band = -16140;

}  // namespace tavik::exec::err
