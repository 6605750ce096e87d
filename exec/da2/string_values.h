// What the string handlers share: character values addressed by instruction operands, the
// two ends of a handler (continue, stop with an error, stop with a warning), NULL results,
// current lengths and integer arguments.
//
// A character value is its indicator byte followed by exactly its maximum number of
// characters: one byte each for CHAR and binary values, three (the big-endian code point)
// for NCHAR values. Its operands are the value's byte offset followed by its length
// descriptor (maximum, length-field offset or -1), so that the descriptor can be read in
// place from the instruction (interpreter.h, dagcl1 and dascl1_c).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavik::exec::str {

inline constexpr std::int32_t char_unit = 1;   // bytes of a CHAR character
inline constexpr std::int32_t nchar_unit = 3;  // bytes of an NCHAR character
inline constexpr std::uint8_t blank = 0x20;
inline constexpr std::uint8_t zero_byte = 0x00;
inline constexpr std::uint32_t nchar_blank = 0x20;  // U+0020, the NCHAR padding
// No result of a string function is longer than this many bytes.
inline constexpr std::int32_t longest_result = 15000;

// Error numbers of the string handlers beyond those of mae_codes.h.
inline constexpr std::int32_t err_too_long = -10201;          // "Length error or incorrect value found during data type conversion"
inline constexpr std::int32_t err_assignment = -10210;        // "Error in assignment"
inline constexpr std::int32_t err_unequal_binary = -10307;    // "The binary strings are of unequal length"
inline constexpr std::int32_t err_cast_text = -10310;         // "Invalid character value for CAST"
inline constexpr std::int32_t err_negative_length = -10313;   // "Illegal (negative) substring length"
inline constexpr std::int32_t err_escape_length = -10315;     // "Length of like pattern escape character is not equal to 1"
inline constexpr std::int32_t err_unicode_char = -10403;      // "The argument to the UNICODE_CHAR function is an invalid UNICODE value"
inline constexpr std::int32_t err_trim_length = -12219;       // "The length of a trim character expression may not exceed 1"
inline constexpr std::int32_t err_missing_compile = -19019;   // "Missing IMC instruction"
inline constexpr std::int32_t err_bad_function = -19020;      // "Invalid function code passed to instruction <%>"
inline constexpr std::int32_t err_corrupt_pattern = -19051;   // "Compiled LIKE pattern corrupt"
// Warning: zero bits were added to a binary string.
inline constexpr std::int32_t warning_zero_bits = 58;

// A character value named by the instruction word at `at` (its offset) and the two words
// after it (its length descriptor).
struct Value {
  std::int32_t offset;
  const std::int32_t* descriptor;

  std::int32_t maximum() const { return descriptor[0]; }
  std::int32_t length_field() const { return descriptor[1]; }
};

// One call of a string handler: its instruction, the data area and the program counter.
class Call {
 public:
  Call(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc)
      : ins_(instruction), words_(data_area), bytes_(reinterpret_cast<std::uint8_t*>(data_area)), pc_(pc) {}

  std::int32_t operand(std::int32_t k) const { return ins_[k]; }
  Value value(std::int32_t k) const { return {ins_[k], ins_ + k + 1}; }
  std::uint8_t* bytes() const { return bytes_; }
  std::int32_t* words() const { return words_; }
  const std::int32_t* instruction() const { return ins_; }
  std::int32_t* pc() const { return pc_; }

  bool is_null(std::int32_t offset) const;
  bool is_null(const Value& v) const { return is_null(v.offset); }

  // Ends of the handler.
  void next() const;
  void fail(std::int32_t code) const;
  // The instruction's work is complete: posts the warning, resuming after the instruction.
  void warn(std::int32_t code) const;
  // A failed collation routine: -10361 asks the caller to load the collation.
  void collation_failure(std::int32_t status, std::int32_t collation) const;

  // The value (indicator byte and `unit` bytes a character) and its length field become
  // NULL; then next().
  void null_result(const Value& v, std::int32_t unit) const;
  // The number (offset, precision) becomes NULL; then next().
  void null_number(std::int32_t offset, std::int32_t precision) const;

  // The current length, or nothing after recording its error.
  std::optional<std::int32_t> length(const Value& v) const;
  // Stores a current length; false after recording its error.
  bool set_length(const Value& v, std::int32_t length) const;
  // The integer (offset, precision) at operands k and k + 1, or nothing after recording
  // the error of its conversion. A NULL number must have been tested before.
  std::optional<std::int32_t> integer(std::int32_t k) const;
  // Stores an integer into the number (offset, precision); false after recording the error.
  bool set_integer(std::int32_t offset, std::int32_t precision, std::int32_t value) const;

  // Fills `count` characters from character `from` of the value with the padding of its
  // kind (blank, U+0020 or the zero byte when `binary`).
  void pad(const Value& v, std::int32_t from, std::int32_t unit, bool binary = false) const;
  // Marks the value present and stores its length; false after recording the error.
  bool finish(const Value& v, std::int32_t length) const;

 private:
  const std::int32_t* ins_;
  std::int32_t* words_;
  std::uint8_t* bytes_;
  std::int32_t* pc_;
};

// Byte offset of character `position` (1-based) of a value.
inline std::int32_t character_at(const Value& v, std::int32_t position, std::int32_t unit) {
  return v.offset + 1 + (position - 1) * unit;
}

// The source (operand 3) of a function of its first character with its number result at
// operands 1 and 2: the value when it holds a character, else nothing after the NULL
// result (a NULL or empty source) or the recorded error.
std::optional<Value> first_character_source(const Call& c);
// The code (operand 4) of a function that makes one character of it in the result at
// operand 1: the code, else nothing after the NULL result (a NULL code) or the recorded
// error.
std::optional<std::int32_t> character_code(const Call& c, std::int32_t unit);

// The character size of a type or character-size operand: 1 for CHAR (1), else 3.
inline std::int32_t unit_of_type(std::int32_t type) { return type == char_unit ? char_unit : nchar_unit; }

// The functions that CHAR and NCHAR values share, for `unit` bytes a character
// (string_functions.cpp).
void substring(const Call& c, std::int32_t unit);
void overlay(const Call& c, std::int32_t unit);
void repeat(const Call& c, std::int32_t unit);
void right(const Call& c, std::int32_t unit);
void char_length(const Call& c);

// Moves `count` characters from byte `from` into the value, padded to its maximum; the
// NCHAR move checks every code point (-10210). True when done, else the error was recorded.
bool move_characters(const Call& c, const Value& to, std::int32_t from, std::int32_t count, std::int32_t unit);
// Places assembled characters into the result, pads it, normalises an NCHAR result, checks
// the 15000-byte limit once assembled when `limit_after` and sets the length; then next().
void place_result(const Call& c, const Value& result, std::span<const std::uint8_t> text, std::int32_t unit,
                  bool limit_after);

// RMC and IMC (which keeps a slot already set) as the interpreter runs them: the pattern's
// length prefix is data the program can change, so the pattern and the escape character are
// held to the data area's first `data_bytes` bytes; beyond them the run stops with -19017
// (collation_strings.cpp).
void compile_prefixed_pattern(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                              std::int64_t data_bytes);

// Normalises the first `length` characters of an NCHAR value to NFC within its maximum;
// the positions after them must hold U+0020 and freed positions get U+0020. The new
// length, or nothing after recording the error (nchar_functions.cpp).
std::optional<std::int32_t> normalize(const Call& c, const Value& v, std::int32_t length);

}  // namespace tavik::exec::str
