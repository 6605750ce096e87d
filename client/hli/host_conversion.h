// Host-variable conversion: every value that crosses between an application's host variable
// and the engine's value area passes through decvp3_c. Host to server it reads the host
// variable (and its indicator) and writes the value's wire form at the running offset of the
// value area; server to host it reads one value of a reply into the host variable and sets
// the indicator and the truncation flag. A matrix of host type against the class of the
// server type chooses the conversion.
//
// The value area is the parameter area's data in DYNDE3; the running offset is the common
// block's assembled input length. Both belong to the interface, so every routine here runs
// under the interface lock of the entry that calls it.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of the value descriptor that describes one server value.
namespace value_desc {
inline constexpr std::int32_t offset = 0;       // byte offset in the value area (written by decvp3_c)
inline constexpr std::int32_t length = 1;       // characters, bytes or precision
inline constexpr std::int32_t scale = 2;        // LOB types: high word of the maximum length
inline constexpr std::int32_t storage = 3;      // bytes the value occupies (written by decvp3_c)
inline constexpr std::int32_t server_type = 4;  // negative when the value may be NULL
inline constexpr std::int32_t lob_number = 5;
inline constexpr std::int32_t char_width = 6;  // 1, 2 or 4, for the wide host types
inline constexpr std::int32_t words = 7;
}  // namespace value_desc

// Words of the conversion status.
namespace conv_status {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t direction = 1;  // to_host, anything else host to server
inline constexpr std::int32_t truncated = 2;  // -1 when a value did not fit its host variable
inline constexpr std::int32_t note = 3;       // written by the drivers over many values
inline constexpr std::int32_t words = 4;
inline constexpr std::int32_t to_host = 2;
}  // namespace conv_status

// Host type codes; a code above with_indicator says an indicator variable comes along.
namespace host_var {
inline constexpr std::int32_t int32 = 1;
inline constexpr std::int32_t floating = 2;
inline constexpr std::int32_t chars = 3;
inline constexpr std::int32_t chars_any = 4;  // as chars, and accepted for CLOB, NCHAR, NCLOB
inline constexpr std::int32_t varying = 5;    // 16-bit length word, then the characters
inline constexpr std::int32_t packed = 6;     // host length: precision + 256 x scale
inline constexpr std::int32_t int16 = 7;
inline constexpr std::int32_t c_padded = 8;
inline constexpr std::int32_t reserved = 9;
inline constexpr std::int32_t int32_second = 10;
inline constexpr std::int32_t c_string = 11;
inline constexpr std::int32_t chars_trimmed = 12;  // trailing blanks not significant
inline constexpr std::int32_t binary = 13;
inline constexpr std::int32_t wide_string = 14;
inline constexpr std::int32_t wide_padded = 15;
inline constexpr std::int32_t clob_narrow = 16;
inline constexpr std::int32_t clob_wide = 17;
inline constexpr std::int32_t int64 = 18;
inline constexpr std::int32_t last = 20;
inline constexpr std::int32_t with_indicator = 20;
}  // namespace host_var

// Classes of the server types: the columns of the conversion matrix.
namespace server_class {
inline constexpr std::int32_t character = 0;
inline constexpr std::int32_t number = 20;
inline constexpr std::int32_t varchar = 40;
inline constexpr std::int32_t datetime = 60;
inline constexpr std::int32_t binary = 80;
inline constexpr std::int32_t varbinary = 100;
inline constexpr std::int32_t blob = 120;
inline constexpr std::int32_t clob = 140;
inline constexpr std::int32_t nchar = 160;
inline constexpr std::int32_t nvarchar = 180;
inline constexpr std::int32_t nclob = 200;
inline constexpr std::int32_t unknown = -1;
}  // namespace server_class

// Conversion codes.
namespace conv_code {
inline constexpr std::int32_t length_error = -10201;
inline constexpr std::int32_t positive_overflow = -10204;
inline constexpr std::int32_t negative_overflow = -10203;
inline constexpr std::int32_t restricted = -10208;
inline constexpr std::int32_t null_without_indicator = -10221;
inline constexpr std::int32_t type_unsupported = -10250;
inline constexpr std::int32_t not_a_number = -10310;
inline constexpr std::int32_t string_truncated = -10311;
inline constexpr std::int32_t unrepresentable = -10401;
inline constexpr std::int32_t wide_conversion = -10350;  // plus the conversion's status
inline constexpr std::int32_t bad_address = -14301;
inline constexpr std::int32_t null_address = -14303;
inline constexpr std::int32_t too_long = -14312;
inline constexpr std::int32_t pattern_too_long = -14313;
inline constexpr std::int32_t float_length = -14315;
inline constexpr std::int32_t unterminated = -14316;
inline constexpr std::int32_t pattern_host_type = -14322;
inline constexpr std::int32_t internal_truncation = -19119;
}  // namespace conv_code

// The class of a server type code (its absolute value is taken).
std::int32_t server_type_class(std::int32_t server_type);

// What decvp3_c takes from a value descriptor and a host type alone: a caller that converts
// the values of one layout row after row works it out once. `code` is the refusal of a
// descriptor that cannot be converted, 0 otherwise.
struct ValuePlan {
  std::int32_t code = 0;
  std::int32_t host_type = 0;  // without with_indicator
  bool has_indicator = false;
  std::int32_t type = 0;  // the server type's absolute value
  std::int32_t cls = server_class::unknown;
  bool lob = false;
  std::int32_t storage = 0;
  std::int32_t width = 1;  // of a wide host type's characters
};
ValuePlan plan_value(const std::int32_t* descriptor, std::int32_t host_type);
// decvp3_c with the plan of its descriptor and host type.
void convert_planned(std::int32_t* status, const ValuePlan& plan, std::int32_t* descriptor,
                     void* const* host_address, std::int32_t host_length, void* const* indicator_address,
                     std::int32_t indicator_length, std::int32_t connection);

// The server-to-host step of decvp3_c into a cell of a listed row (UTF-32 characters) instead of
// a host variable: the cell shows the text that a wide string host variable of the cell's width
// (host_var::wide_string, four-byte characters: the plan's host type) would take, as that
// variable's text is shown, and NULL as `null_mark`. A cut value sets the truncation flag.
void convert_into_cell(std::int32_t* status, const ValuePlan& plan, std::int32_t* descriptor,
                       std::span<std::uint32_t> cell, bool right_aligned, std::uint32_t null_mark,
                       std::int32_t connection);

// Points decvp3_c at another value area while it lives: the values of descriptor items are
// held in the server form in memory of their own, and the same conversion reads and writes
// them. The running offset starts at 0 inside the area and is restored afterwards.
class ValueAreaScope {
 public:
  ValueAreaScope(std::uint8_t* area, std::int32_t bytes);
  ~ValueAreaScope();
  ValueAreaScope(const ValueAreaScope&) = delete;
  ValueAreaScope& operator=(const ValueAreaScope&) = delete;

 private:
  std::uint8_t* saved_area_;
  std::int32_t saved_bytes_;
  std::int32_t saved_offset_;
};

}  // namespace tavik::hli

// Converts one value in the direction of status word 2 and advances the running offset by the
// value's storage length. The host variable and indicator come by reference to their
// addresses, as the address lists hold them.
TAVIK_API void decvp3_c(std::int32_t* status, std::int32_t* descriptor, void* const* host_address,
                        std::int32_t host_type, std::int32_t host_length, void* const* indicator_address,
                        std::int32_t indicator_length, std::int32_t connection);

// Text in character format 1 (8-bit), 2 (UTF-16), 3 (3-byte national) or 4 (UCS-4) into a
// CHARACTER, CHARACTER VARYING, NCHAR or NCHAR VARYING value; `count` in characters.
TAVIK_API void decvptosrvchar1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                 std::uint8_t* area, std::int32_t connection, const std::uint8_t* text,
                                 std::int32_t start, std::int32_t count, std::int32_t format);
// A character, binary or national value into buf[start..] for at most `max_bytes` bytes in
// character width 1, 2 or 4; *full_length receives the value's whole length in bytes of that
// width.
TAVIK_API void decvpfromsrvchar1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                   const std::uint8_t* area, std::int32_t connection, std::uint8_t* buf,
                                   std::int32_t start, std::int32_t max_bytes, std::int32_t width,
                                   std::int32_t* full_length);
// An internal decimal number of the given precision and scale written as text into a
// character-family value (scale 0 in integer form, -1 in exponent form).
TAVIK_API void decvptosrvnum1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                std::uint8_t* area, std::int32_t connection, const std::uint8_t* number,
                                std::int32_t precision, std::int32_t scale);
// A character-family value parsed into an internal decimal number of the given precision and
// scale.
TAVIK_API void decvpfromsrvnum1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                  const std::uint8_t* area, std::int32_t connection, std::uint8_t* number,
                                  std::int32_t precision, std::int32_t scale);
// An integer of `digits` digits written as text into a character-family value.
TAVIK_API void decvptosrvint1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                std::uint8_t* area, std::int32_t connection, std::int64_t integer,
                                std::int32_t digits);
// A character-family value parsed as a number of `digits` digits, scale 0, made a 32-bit
// integer.
TAVIK_API void decvpfromsrvint1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                  const std::uint8_t* area, std::int32_t connection, std::int32_t* integer,
                                  std::int32_t digits);
// Finishes a string host variable: types 8 and 15 blank-filled up to the host length with a
// terminator there, types 11 and 14 a terminator after min(written, host length) characters.
TAVIK_API void decvpcharterminate2_c(std::uint8_t* const* host, std::int32_t host_length, std::int32_t width,
                                     std::int32_t written, std::int32_t host_type);
// Stores the value into the indicator: 32 bits when the length is 4, else 16 bits. A null
// address is status -1.
TAVIK_API void desetindicator2_c(std::int32_t* status, void* const* indicator, std::int32_t indicator_length,
                                 std::int32_t value);
