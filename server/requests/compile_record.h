// The compile record a client sends and the statement descriptor it gets back, in 32-bit
// words counted from each record's first word. Both are exchanged with the client library,
// so every reader and writer (the compile requests, the compile driver and their tests)
// names the words through this header only.
#pragma once

#include <cstdint>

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

namespace tavik::server::requests::statement_descriptor {

// --- The statement descriptor (the reply of a compile) ---------------------------------------
inline constexpr std::int32_t length = 0;          // words in all, data part included
inline constexpr std::int32_t header_length = 1;   // words before the data part
inline constexpr std::int32_t capacity = 2;        // words the reply area holds; never overwritten
inline constexpr std::int32_t statements = 3;      // statements described
inline constexpr std::int32_t class_index = 4;     // index of the class word
inline constexpr std::int32_t entry_offset = 5;    // first entry: class index + 1 + this
inline constexpr std::int32_t entry_step = 6;      // words of one parameter entry
inline constexpr std::int32_t cleared_7 = 7;
inline constexpr std::int32_t cleared_8 = 8;
inline constexpr std::int32_t fixed_words = 9;     // words before the class word's own part

// Words relative to the class word.
namespace from_class {
inline constexpr std::int32_t start = 1;           // start of the compiled part of the text
inline constexpr std::int32_t end = 2;             // its end
inline constexpr std::int32_t inputs = 3;          // parameter entries: input ones
inline constexpr std::int32_t outputs = 4;         // and output ones
inline constexpr std::int32_t byte_position = 5;   // a data byte position, used when `byte_length` > 0
inline constexpr std::int32_t byte_length = 6;
}  // namespace from_class

// A parameter (column) entry of nine words.
namespace entry {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t byte_position = 3;   // a data byte position, used when `byte_length` > 0
inline constexpr std::int32_t byte_length = 4;
inline constexpr std::int32_t words = 9;
}  // namespace entry

// The descriptor written when the compile produced none.
inline constexpr std::int32_t default_words = 17;
inline constexpr std::int32_t default_class_index = 9;
inline constexpr std::int32_t default_entry_offset = 8;

}  // namespace tavik::server::requests::statement_descriptor
