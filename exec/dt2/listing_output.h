// The output side of the machine's listings: one listing line of at most 160 characters
// and where finished lines go - the event log, or the text area of a listing output
// descriptor (dump_layout.h) that a caller shows or sends to a client.
//
// A full output record keeps counting what did not fit, so `dtend` tells the caller the
// record size the whole listing needs; nothing here ever fails.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::exec {

// One line under construction. Fixed columns are written into a template; texts and
// numbers appended after it make the line grow, never past its 160 characters.
class ListingLine {
 public:
  static constexpr std::int32_t size = 160;

  // Starts the line as `text` (cut at 160).
  void start(std::string_view text);
  // Fixed columns: a field that does not lie within the 160 characters is not written.
  // Text left-aligned in columns [column, column + width), blank-padded and cut to width.
  void put_text(std::int32_t column, std::int32_t width, std::string_view text);
  // Number right-aligned in [column, column + width); '*' over the field when it does not fit.
  void put_number(std::int32_t column, std::int32_t width, std::int64_t value);
  // Appended text, cut at 160.
  void append(std::string_view text);
  // Appended decimal number without blanks; left out entirely when it does not fit.
  void append_number(std::int64_t value);
  // Appended number right-aligned in `width` characters ('*' when too wide), cut at 160.
  void append_field(std::int64_t value, std::int32_t width);

  std::string_view text() const { return {chars_.data(), static_cast<std::size_t>(length_)}; }
  std::int32_t length() const { return length_; }

 private:
  static bool inside(std::int32_t column, std::int32_t width);
  void widen(std::int32_t end);  // blank-fills up to `end` when the line is shorter
  std::array<char, size> chars_{};
  std::int32_t length_ = 0;
};

// The number right-aligned in exactly `width` characters, '*' over all of them when it
// does not fit; `out` must hold `width` characters.
void format_right(char* out, std::int32_t width, std::int64_t value);

// Writes one line to `output` (a listing output descriptor): see dtwol1_c.
void write_line(std::string_view text, std::int32_t* output);

}  // namespace tavik::exec

// --- Output of listing lines ---------------------------------------------------------
// With capacity (word 2) 0 the line goes to the event log; otherwise it is stored with its
// 0xFF end when the record holds it, and the position grows by length + 1 either way.
TAVIK_API void dtwol1_c(const char* text, std::int32_t length, std::int32_t* output);
// Start and end of a listing into a record (capacity > 0 only): dtini sets the text offset
// to 12 bytes and the position to 0; dtend turns them into 3 words and the words used.
TAVIK_API void dtini(std::int32_t* output);
TAVIK_API void dtend(std::int32_t* output);
// The two column header lines of a program listing.
TAVIK_API void dthea2(std::int32_t* output);
// A separator of n dashes (at most 160) and pool word `index` right-aligned in 6.
TAVIK_API void dtlsd2_c(const std::int32_t* pool, std::int32_t index, std::int32_t* output, std::int32_t n);
