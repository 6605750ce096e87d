// The compiled edit mask: its byte layout, written by the mask compiler and read by the
// formatting routines, and the process-wide current mask.
//
// The layout is part of an exchanged format: application programs keep compiled masks
// in their own buffers and hand them back. Offsets count from the mask's first byte;
// 16-bit numbers are signed little-endian; counts and text lengths are signed bytes.
// Module-internal header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavik::edit_mask {

// Header bytes.
inline constexpr std::int32_t kTypeByte = 0;
inline constexpr std::int32_t kDigitsByte = 1;    // digit positions (exponent: n; free: 6)
inline constexpr std::int32_t kDecimalsByte = 2;  // free format: 6
inline constexpr std::int32_t kNinesByte = 3;
inline constexpr std::int32_t kCodesOffsetWord = 4;
inline constexpr std::int32_t kCodesLengthByte = 6;
inline constexpr std::int32_t kFillByte = 7;
inline constexpr std::int32_t kSubstituteByte = 8;  // 0: none
inline constexpr std::int32_t kTrimByte = 9;        // 0: none
inline constexpr std::int32_t kOverflowByte = 10;   // 1: a number that does not fit shows the error text
inline constexpr std::int32_t kJustifyByte = 11;
inline constexpr std::int32_t kSignPositionByte = 27;  // 1: the picture has a sign position
inline constexpr std::int32_t kDefaultTexts = 28;      // "*+-"
inline constexpr std::int32_t kHeaderSize = 31;        // the switch texts follow, then the codes

// Texts: each a 16-bit offset and a length byte, in this order from byte 12 on.
enum class Text { zero, error, prefix, negative, positive };
inline constexpr std::int32_t kTextCount = 5;
inline constexpr std::int32_t text_entry(Text t) { return 12 + 3 * static_cast<std::int32_t>(t); }
inline constexpr std::uint8_t kDefaultTextBytes[3] = {'*', '+', '-'};
inline constexpr std::int32_t kDefaultError = kDefaultTexts;
inline constexpr std::int32_t kDefaultPositive = kDefaultTexts + 1;
inline constexpr std::int32_t kDefaultNegative = kDefaultTexts + 2;

// Mask types as stored in byte 0.
enum Type : std::uint8_t { numeric = 0, free_format = 1, exponent = 2, character = 3, date = 4 };
// Mask types as the compile status reports them (numeric pictures and exponent notation
// alike as 2).
inline constexpr std::int32_t reported_free = 1;
inline constexpr std::int32_t reported_number = 2;
inline constexpr std::int32_t reported_character = 3;
inline constexpr std::int32_t reported_date = 4;
inline constexpr std::int32_t reported(Type t) { return t == numeric ? reported_number : static_cast<std::int32_t>(t); }
// Justification byte.
enum Justify : std::uint8_t { unjustified = 0, right = 1, left = 2 };

// Position codes, one byte per position in picture order; a literal is three bytes
// kLiteral, the character, kLiteral. The letters run parallel to the picture's meaning
// characters "*E!Z09-+?V%XxYMD" and the double quote.
inline constexpr std::string_view kMeaningCharacters = "*E!Z09-+?V%XxYMD\"";
inline constexpr std::uint8_t code_of(char meaning) {
  return static_cast<std::uint8_t>('A' + kMeaningCharacters.find(meaning));
}
inline constexpr std::uint8_t kLiteral = 'A';
inline constexpr std::uint8_t kDigitZ = code_of('Z');
inline constexpr std::uint8_t kDigit0 = code_of('0');
inline constexpr std::uint8_t kDigit9 = code_of('9');
inline constexpr std::uint8_t kMinus = code_of('-');
inline constexpr std::uint8_t kPlus = code_of('+');
inline constexpr std::uint8_t kEitherSign = code_of('?');
inline constexpr std::uint8_t kCharacter = code_of('%');
inline constexpr std::uint8_t kUpper = code_of('X');
inline constexpr std::uint8_t kLower = code_of('x');
inline constexpr std::uint8_t kYear = code_of('Y');
inline constexpr std::uint8_t kMonth = code_of('M');
inline constexpr std::uint8_t kDay = code_of('D');
inline constexpr std::uint8_t kQuote = code_of('"');

// Counts are signed bytes: at most 127 bytes of codes, texts of at most 127 bytes.
inline constexpr std::int32_t kMaxCount = 127;
// Offsets are signed 16-bit numbers: a mask never uses more than this many bytes.
inline constexpr std::int32_t kMaxMaskSize = 32767;

inline std::int32_t read16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void write16(std::uint8_t* p, std::int32_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
inline std::int32_t count_byte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

// The process-wide current mask (not locked: formatting calls of different threads must
// not overlap). `type` is the compile status, 1..4.
struct CurrentMask {
  std::array<std::uint8_t, 256> bytes{};
  std::int32_t type = 0;
  bool valid = false;
};
CurrentMask& current_mask();

}  // namespace tavik::edit_mask
