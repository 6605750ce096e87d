// LOB transfer of the host-language interface: a LOB value never travels inside a statement's
// request. The host-variable conversion writes it with put requests (115) and reads it with
// get requests (116), one piece of at most 60,000 bytes at a time, through a LOB descriptor
// in the state area DYNDE3. The binary value holder is the host form of binary values and of
// the LOB host variables: a word 0, a 32-bit length, then the bytes from byte 8.
//
// Everything here runs under the interface lock of the entry that calls it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of the LOB value description that the conversion fills for one LOB value. It lives
// in the caller's memory only; 64-bit numbers are two words, high word first.
namespace lob_value {
inline constexpr std::int32_t statement = 0;   // identifier of the statement the value belongs to
inline constexpr std::int32_t parameter = 1;   // the value's number among the statement's values, from 1
inline constexpr std::int32_t maximum = 2;     // the column's maximum length
inline constexpr std::int32_t position = 4;    // bytes of the LOB already moved
inline constexpr std::int32_t total = 6;       // the length to write (put) or the LOB's length (get)
inline constexpr std::int32_t width_code = 8;  // lob_width below
inline constexpr std::int32_t words = 9;
}  // namespace lob_value

// Character width codes of a LOB on the engine.
namespace lob_width {
inline constexpr std::int32_t bytes = 0;     // BLOB
inline constexpr std::int32_t single = 1;    // CLOB
inline constexpr std::int32_t national = 3;  // NCLOB: 3 bytes a character
}  // namespace lob_width

// Host character modes: 0 bytes, 1 8-bit characters (for a BLOB: bytes shown as hexadecimal
// text), 2 to 4 host characters of that many bytes.
namespace lob_mode {
inline constexpr std::int32_t bytes = 0;
inline constexpr std::int32_t hex = 1;
inline constexpr std::int32_t narrow = 1;  // the same mode for a character LOB
}  // namespace lob_mode

// Flags of the LOB get.
namespace lob_get_flag {
inline constexpr std::int32_t skip_leading_blanks = 1;
inline constexpr std::int32_t stop_after_1024 = 2;
}  // namespace lob_get_flag

// Words of the LOB identity that names a LOB on the engine.
inline constexpr std::int32_t lob_identity_words = 3;
// The largest piece one request carries.
inline constexpr std::int32_t lob_piece_bytes = 60000;
// The holder's data begin after its two header words.
inline constexpr std::int32_t holder_header_bytes = 8;

namespace lob_code {
inline constexpr std::int32_t no_data = -10340;
inline constexpr std::int32_t no_room = -11001;
inline constexpr std::int32_t put_conversion = -10402;
inline constexpr std::int32_t put_hex = -10317;
inline constexpr std::int32_t get_conversion = -10401;
inline constexpr std::int32_t unknown_statement = -14032;
}  // namespace lob_code

// 64-bit fields of the LOB value description.
std::int64_t lob_word64(const std::int32_t* description, std::int32_t at);
void set_lob_word64(std::int32_t* description, std::int32_t at, std::int64_t value);

}  // namespace tavik::hli

// Writes `length` bytes of host data from data + offset as the LOB of the description; the
// identity is in/out (the engine names a new LOB in its answer to the first piece) and
// *sent receives the length in engine bytes.
TAVIK_API void delobput3_c(std::int32_t* status, std::int32_t* identity, std::int64_t* sent,
                           const std::int32_t* description, const std::uint8_t* data, std::int32_t offset,
                           std::int32_t length, std::int32_t mode);
// Reads the LOB of the description from its position into buffer + *offset while *free bytes
// remain; *remaining receives what was left of the LOB before the read, in host bytes.
TAVIK_API void delobget3_c(std::int32_t* status, std::int64_t* remaining, std::uint8_t* buffer, std::int32_t* offset,
                           std::int32_t* free, std::int32_t* description, const std::int32_t* identity,
                           std::int32_t mode, std::int32_t flags);

// The binary value holder.
TAVIK_API void debinsetlength1_c(std::uint8_t* holder, std::int32_t offset, std::int32_t ignored, std::int32_t length);
TAVIK_API void debingetlength1_c(std::int32_t* status, std::int32_t* length, const std::uint8_t* holder,
                                 std::int32_t offset);
TAVIK_API std::int32_t debingetdataoff1_c(std::int32_t ignored, std::int32_t offset);
TAVIK_API std::int32_t debinlobsize1_c(std::int32_t length);
TAVIK_API void debinto2_c(std::uint8_t* holder, std::int32_t offset, const std::uint8_t* source,
                          std::int32_t source_offset, std::int32_t count);
TAVIK_API void debinfrom2_c(std::uint8_t* target, std::int32_t target_offset, std::int32_t ignored,
                            const std::uint8_t* holder, std::int32_t offset);
