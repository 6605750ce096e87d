// UTF-8 encoding and decoding, one character at a time; the terminal reader and writer
// and the text files all go through it. Internal.
//
// Readers differ in two points only, so these are the decoder's rules: how much of a
// sequence a byte that breaks it takes along, and whether overlong forms count. Which
// decoded values are acceptable (surrogates, noncharacters, values above U+10FFFF) is the
// caller's test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavik::utf8 {

inline constexpr std::size_t max_bytes = 4;

// What a sequence consumes when one of its continuation bytes lies outside 0x80..0xBF.
enum class OnBreak : std::uint8_t {
  whole_sequence,  // every byte its lead announces, the breaking one included
  breaking_byte,   // the bytes up to and including the one that breaks it
};

struct Rules {
  OnBreak on_break;
  bool reject_overlong;  // a value encoded in more bytes than it needs is invalid
};

struct Decoded {
  enum Kind : std::uint8_t {
    character,   // cp holds the value
    invalid,     // a malformed sequence, consumed as the rules say
    incomplete,  // the bytes ran out inside a sequence
    end,         // no byte at all
  } kind;
  std::uint32_t cp = 0;
};

// Continuation bytes announced by a lead byte; -1 for a byte that cannot begin a
// sequence (0x80..0xBF and 0xF8..0xFF).
constexpr int continuations(std::uint8_t lead) {
  if (lead < 0x80) return 0;
  if (lead < 0xC0) return -1;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  return lead < 0xF8 ? 3 : -1;
}

constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the next character of a byte source: `next(byte)` stores the next byte and
// returns true, or returns false when there are no more. A byte that cannot begin a
// sequence is invalid alone. No byte is taken beyond the character's own.
template <typename Next>
constexpr Decoded decode(Next&& next, Rules rules) {
  // Per continuation count: the value bits of the lead byte and the smallest value that
  // is not overlong.
  constexpr std::array<std::uint8_t, 4> lead_bits = {0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::array<std::uint32_t, 4> shortest = {0, 0x80, 0x800, 0x10000};
  std::uint8_t lead = 0;
  if (!next(lead)) return {Decoded::end};
  const int k = continuations(lead);
  if (k < 0) return {Decoded::invalid};
  std::uint32_t value = lead & lead_bits[static_cast<std::size_t>(k)];
  bool broken = false;
  for (int i = 0; i < k; ++i) {
    std::uint8_t b = 0;
    if (!next(b)) return {Decoded::incomplete};
    if (!is_continuation(b)) {
      if (rules.on_break == OnBreak::breaking_byte) return {Decoded::invalid};
      broken = true;
    }
    value = value << 6 | (b & 0x3Fu);
  }
  if (broken || (rules.reject_overlong && value < shortest[static_cast<std::size_t>(k)])) {
    return {Decoded::invalid};
  }
  return {Decoded::character, value};
}

// Writes the code point in 1 to 4 bytes and returns their number. A value that is not a
// Unicode scalar value (a surrogate, or above U+10FFFF) is written as U+FFFD.
std::size_t encode(std::uint32_t cp, std::span<std::uint8_t, max_bytes> out);

}  // namespace tavik::utf8
