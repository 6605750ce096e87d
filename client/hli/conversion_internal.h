// What the two halves of the host-variable conversion share inside the interface: one server
// value seen in the value area, the status mapping of the number and datetime routines, the
// character-family helpers and the static work buffer. Everything here runs under the
// interface lock; the work buffer is shared by every conversion for that reason.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "client/hli/host_conversion.h"

namespace tavik::hli::conv {

// One server value in the value area.
struct Value {
  std::int32_t type = 0;    // absolute server type code
  std::int32_t cls = 0;     // server_class
  std::int32_t length = 0;  // declared length or precision
  std::int32_t scale = 0;
  std::int32_t width = 1;   // the host variable's character width
  std::uint8_t* at = nullptr;  // the value's first byte
  // What the LOB steps need besides: the value area the descriptor's offset counts in, the
  // value descriptor and the connection word of the conversion.
  std::uint8_t* area = nullptr;
  const std::int32_t* descriptor = nullptr;
  std::int32_t connection = 0;
  // A varying value's length once read and checked on its way to the host, so that the steps
  // after the check do not read its length number again; -1 while unread.
  std::int32_t known_length = -1;
};

// Bytes of an internal decimal number of up to 45 digits.
inline constexpr std::int32_t number_bytes = 24;
using Number = std::array<std::uint8_t, number_bytes>;
using NumberDesc = std::array<std::int32_t, 3>;
using DateDesc = std::array<std::int32_t, 4>;

// The work buffer of the conversions: 16,004 words.
inline constexpr std::int32_t work_bytes = 16004 * 4;
std::span<std::uint8_t, work_bytes> work();

// The code of a failing number, integer or character step: -(10206 + k), or "not a number"
// for k = 1 when `text_source` says that the number came from text.
std::int32_t number_code(std::int32_t k, bool text_source);
// The code of a failing datetime step of a value of server type `type`.
std::int32_t datetime_code(std::int32_t k, std::int32_t type);

// Datetime type code (1 DATE .. 16 MINUTE TO SECOND) of a server type of the datetime class.
constexpr std::int32_t datetime_type(std::int32_t type) { return type - 11; }
// The single-field intervals: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND.
constexpr bool single_field_interval(std::int32_t type) {
  return datetime_type(type) >= 4 && datetime_type(type) <= 9;
}
// The float server types (exponent form in text).
constexpr bool float_type(std::int32_t type) { return type == 4 || (type >= 8 && type <= 10); }
// The integer server types (no decimal point in text).
constexpr bool integer_type(std::int32_t type) {
  return type == 3 || type == 6 || type == 7 || (type >= 28 && type <= 30) || type == 32 || type == 33;
}

// Descriptors of the value itself (base 0 at the value's first byte).
NumberDesc number_desc(const Value& v);
DateDesc date_desc(const Value& v);

// Character families: the bytes of one character in the value (3 for national values).
constexpr std::int32_t unit_of(std::int32_t cls) { return cls >= 160 ? 3 : 1; }
constexpr bool varying_class(std::int32_t cls) { return cls == 40 || cls == 100 || cls == 180; }
constexpr bool text_class(std::int32_t cls) { return cls == 0 || cls == 40 || cls == 160 || cls == 180; }

// The length number of a varying value: read (status 0 or a numeric status) and written.
std::int32_t varying_length(const Value& v, std::int32_t& status);
void set_varying_length(const Value& v, std::int32_t length);

// Puts `count` characters of format 1..4 into a CHARACTER, VARCHAR, NCHAR or NCHAR VARYING
// value, blank padded. The length number of a varying value is `varying` when it is 0 or
// more, else min(declared length, count).
std::int32_t put_text(const Value& v, const std::uint8_t* text, std::int32_t count, std::int32_t format,
                      std::int32_t varying = -1);
// The 8-bit text of a character-family value (national values converted into the work buffer
// at `work_offset`, at most `capacity` characters, leading blanks skipped).
std::int32_t text_of(const Value& v, std::span<const std::uint8_t>& text, std::int32_t work_offset,
                     std::int32_t capacity);

// The text of a number, right-aligned in `length` characters (length at most 60), in the form
// of its server type; `needed` receives the width the type's text needs. Returns 0, or the
// numeric status when the text could not be written at all.
std::int32_t number_text(const Value& v, std::uint8_t* out, std::int32_t length, std::int32_t& needed);

// The LOB classes of character data.
constexpr bool char_lob(std::int32_t cls) { return cls == server_class::clob || cls == server_class::nclob; }

// The LOB steps of the matrix: `bytes` host bytes in host character mode `mode` written as the
// value's LOB; at most max_bytes of the value's LOB read into buffer + start (`full` the LOB's
// whole length in host bytes); the 8-bit text of a CLOB or NCLOB in the work buffer, at most
// `capacity` characters, leading blanks skipped.
std::int32_t lob_put(const Value& v, const std::uint8_t* data, std::int32_t bytes, std::int32_t mode);
std::int32_t lob_read(const Value& v, std::uint8_t* buffer, std::int32_t start, std::int32_t max_bytes,
                      std::int32_t mode, std::int32_t flags, std::int32_t& full);
std::int32_t lob_text(const Value& v, std::span<const std::uint8_t>& text, std::int32_t capacity);

}  // namespace tavik::hli::conv

namespace tavik::hli {
// The host-to-server half of the matrix: reads the host variable into the value.
std::int32_t convert_to_server(const conv::Value& v, const std::uint8_t* host, std::int32_t host_type,
                               std::int32_t host_length, std::int32_t connection);
}  // namespace tavik::hli
