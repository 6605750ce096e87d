// The SQLSTATE table format and its writer (inside this module).
//
// An SQLSTATE table maps native codes to five-character states. It is one array of
// signed 32-bit words, part of the exchanged format (the drivers load tables built by
// other releases):
//   word 0 the total number of words; word 1 t, the first word of the text area; word 2
//   the total again; words 3 .. t-1 records; from word t the text area as bytes, read
//   from word t's address on.
// Text area: the origins, each written '!' origin '|', then every state once, five
// characters each, without separators, blank-padded to a whole word. Offsets in records
// count bytes from the start of the text area: an origin offset names the character after
// its '!' (0 or less: no origin), a state offset the first of its five characters.
// Records:
//   code record, 4 words: code, qualifier (0x7FFFFFFF in ordinary records), origin
//     offset, state offset;
//   range record, 5 words: -9000004, lowest code, highest code, origin offset, state
//     offset;
//   default record, 4 words: -9000001 (negative codes) or -9000005 (codes of 0 or more),
//     1, state offset, 0.
//
// TableWriter builds a table in that format, at compile time for the static tables and
// at run time for the message batches; run without storage it only counts the words.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavik::sqlstate_table {

inline constexpr int at_total = 0;
inline constexpr int at_text = 1;
inline constexpr int at_total_again = 2;
inline constexpr int first_record = 3;

inline constexpr std::int32_t range_kind = -9000004;
inline constexpr std::int32_t negative_default_kind = -9000001;
inline constexpr std::int32_t nonnegative_default_kind = -9000005;
inline constexpr std::int32_t ordinary_qualifier = 0x7FFFFFFF;

inline constexpr int code_record_words = 4;
inline constexpr int range_record_words = 5;
inline constexpr int default_record_words = 4;

inline constexpr int state_length = 5;
inline constexpr char origin_start = '!';
inline constexpr char origin_end = '|';
inline constexpr char text_pad = ' ';

// Stops a compile-time build whose text area would overflow (a run-time build is bounded
// by its callers).
constexpr void require(bool ok) {
  if (!ok) throw "SQLSTATE table text area too small";
}

class TableWriter {
 public:
  static constexpr int max_text = 1024;

  constexpr TableWriter() = default;
  constexpr explicit TableWriter(std::span<std::int32_t> words) : words_(words) {}

  // Adds an origin (all origins come before the first state); returns its offset.
  constexpr std::int32_t origin(std::string_view name) {
    add_text(std::string_view(&origin_start, 1));
    const std::int32_t at = text_length_;
    add_text(name);
    add_text(std::string_view(&origin_end, 1));
    states_from_ = text_length_;
    return at;
  }
  // The offset of a state, added once.
  constexpr std::int32_t state(std::string_view s) {
    require(s.size() == state_length);
    for (std::int32_t at = states_from_; at + state_length <= text_length_; at += state_length) {
      if (std::string_view(text_.data() + at, state_length) == s) return at;
    }
    const std::int32_t at = text_length_;
    add_text(s);
    return at;
  }
  constexpr void code(std::int32_t code, std::int32_t qualifier, std::int32_t origin_offset,
                      std::int32_t state_offset) {
    put(code);
    put(qualifier);
    put(origin_offset);
    put(state_offset);
  }
  constexpr void range(std::int32_t lowest, std::int32_t highest, std::int32_t origin_offset,
                       std::int32_t state_offset) {
    put(range_kind);
    put(lowest);
    put(highest);
    put(origin_offset);
    put(state_offset);
  }
  constexpr void default_state(std::int32_t kind, std::int32_t state_offset) {
    put(kind);
    put(1);
    put(state_offset);
    put(0);
  }
  // Lays out the text area after the records and fills the header; returns the total
  // number of words.
  constexpr std::int32_t finish() {
    const std::int32_t text_word = next_;
    while (text_length_ % 4 != 0) add_text(std::string_view(&text_pad, 1));
    for (std::int32_t i = 0; i < text_length_; i += 4) put(pack(i));
    if (!words_.empty()) {
      words_[at_total] = next_;
      words_[at_text] = text_word;
      words_[at_total_again] = next_;
    }
    return next_;
  }

 private:
  constexpr void put(std::int32_t word) {
    if (!words_.empty()) words_[static_cast<std::size_t>(next_)] = word;
    ++next_;
  }
  constexpr void add_text(std::string_view s) {
    require(text_length_ + static_cast<std::int32_t>(s.size()) <= max_text);
    for (const char c : s) text_[static_cast<std::size_t>(text_length_++)] = c;
  }
  // Four text bytes as the word whose memory holds them in this order.
  constexpr std::int32_t pack(std::int32_t at) const {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      const auto byte = static_cast<std::uint8_t>(text_[static_cast<std::size_t>(at + k)]);
      const int shift = std::endian::native == std::endian::little ? 8 * k : 8 * (3 - k);
      word |= std::uint32_t{byte} << shift;
    }
    return static_cast<std::int32_t>(word);
  }

  std::span<std::int32_t> words_;
  std::int32_t next_ = first_record;
  std::array<char, max_text> text_{};
  std::int32_t text_length_ = 0;
  std::int32_t states_from_ = 0;
};

}  // namespace tavik::sqlstate_table
