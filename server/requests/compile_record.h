// The compile record a client sends and the reply it gets back, in 32-bit words counted
// from each record's first word. Both are exchanged with the client library, so every
// reader and writer (the compile requests, the compile driver and their tests) names the
// words through this header and the descriptor header it includes.
#pragma once

#include <cstdint>

#include "types/cast/statement_descriptor.h"

namespace tavik::server::requests::compile_record {

// --- The compile record ----------------------------------------------------------------------
inline constexpr std::int32_t length = 0;         // words of the record
inline constexpr std::int32_t text_offset = 1;    // words from the record's start to the text
inline constexpr std::int32_t text_length = 2;    // characters, three bytes each (national form)
inline constexpr std::int32_t options = 4;        // option (mod 128), escape bit, restriction mode
inline constexpr std::int32_t statement = 5;      // -1 a new statement; -4 the same after ending it
inline constexpr std::int32_t flag = 6;           // 0 or 1, for the compilers
inline constexpr std::int32_t scroll = 7;         // 1 a scrollable stored statement
inline constexpr std::int32_t compiler_word_8 = 8;
inline constexpr std::int32_t compiler_word_9 = 9;
inline constexpr std::int32_t trailing = 10;      // 2: trailing blanks and one ";" are cut off
inline constexpr std::int32_t compiler_word_11 = 11;  // in and out
inline constexpr std::int32_t header_words = 12;

inline constexpr std::int32_t option_modulus = 128;
inline constexpr std::int32_t escape_bit = 128;
inline constexpr std::int32_t restriction_divisor = 256;
inline constexpr std::int32_t restriction_modes = 4;
constexpr std::int32_t option_of(std::int32_t options_word) { return options_word % option_modulus; }
constexpr std::int32_t restriction_of(std::int32_t options_word) {
  return options_word / restriction_divisor % restriction_modes;
}

}  // namespace tavik::server::requests::compile_record

// --- The reply of a compile: a statement descriptor (types/cast/statement_descriptor.h names
// its words; the client reads it through the same header) in the client's reply area, whose
// word 2 holds the area's capacity in words on the way in.
namespace tavik::server::requests::compile_reply {

namespace sd = tavik::statement_descriptor;

inline constexpr std::int32_t capacity = sd::at_size_again;
inline constexpr std::int32_t cleared_first = 7;   // words 7 and 8 are sent as 0
inline constexpr std::int32_t cleared_last = 8;

// The descriptor written when the compile produced none: one section without entries whose
// words 1 and 2 are the start and end of the compiled part of the text.
inline constexpr std::int32_t default_words = 17;
inline constexpr std::int32_t section_start = sd::at_zero;
inline constexpr std::int32_t section_end = sd::at_second_value;

}  // namespace tavik::server::requests::compile_reply
