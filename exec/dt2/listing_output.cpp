// Listing lines and their output: the event log or a listing output descriptor.
#include "exec/dt2/listing_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "exec/dt2/dump_layout.h"
#include "runtime/text/event_log.h"

namespace tavik::exec {
namespace {

// The event log takes lines of at most 80 characters.
inline constexpr std::int32_t log_line_width = 80;

inline constexpr std::string_view header_first = "                          DTX        CBO CPR   WBO WBL  BPC";
inline constexpr std::string_view header_second = "  PC  Instr Code Optype   TDA  EIP   1BO 1BL   2BO 2BL  IDA";

// Decimal digits of a number (at most 20 characters).
std::string_view decimal(std::int64_t value, std::array<char, 24>& buffer) {
  // The longest int64 text, -9223372036854775808, has 20 characters, so the 24-byte buffer holds
  // every value and error needs no check. The view points into the caller's buffer and is valid as
  // long as that buffer is.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

// Words of a record whose text is `bytes` long, header included.
std::int64_t words_for(std::int64_t bytes) { return listing::header_words + (bytes + 3) / 4; }

}  // namespace

void format_right(char* out, std::int32_t width, std::int64_t value) {
  std::array<char, 24> buffer;
  const std::string_view digits = decimal(value, buffer);
  // The sign counts as a digit: -12 in width 2 becomes "**". Stars are used because a cut number
  // would read as a different value.
  if (static_cast<std::int32_t>(digits.size()) > width) {
    std::fill_n(out, width, '*');
    return;
  }
  const std::int32_t pad = width - static_cast<std::int32_t>(digits.size());
  std::fill_n(out, pad, ' ');
  std::copy(digits.begin(), digits.end(), out + pad);
}

void ListingLine::start(std::string_view text) {
  length_ = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), size));
  std::copy_n(text.begin(), length_, chars_.begin());
}

void ListingLine::widen(std::int32_t end) {
  if (end > length_) {
    // Characters past length_ may be zero bytes or left from a longer earlier line, so the gap is
    // blanked before it becomes part of the text.
    std::fill(chars_.begin() + length_, chars_.begin() + end, ' ');
    length_ = end;
  }
}

bool ListingLine::inside(std::int32_t column, std::int32_t width) {
  // The sum is taken in 64 bits so that a huge column cannot overflow and pass. Column 150 with
  // width 10 is accepted, with width 11 refused.
  return column >= 0 && width >= 0 && static_cast<std::int64_t>(column) + width <= size;
}

void ListingLine::put_text(std::int32_t column, std::int32_t width, std::string_view text) {
  if (!inside(column, width)) return;
  widen(column + width);
  const std::int32_t n = std::min(width, static_cast<std::int32_t>(text.size()));
  std::copy_n(text.begin(), n, chars_.begin() + column);
  // Blanks the rest of the field, which may still hold characters of the template.
  std::fill(chars_.begin() + column + n, chars_.begin() + column + width, ' ');
}

void ListingLine::put_number(std::int32_t column, std::int32_t width, std::int64_t value) {
  if (!inside(column, width)) return;
  widen(column + width);
  format_right(chars_.data() + column, width, value);
}

void ListingLine::append(std::string_view text) {
  const std::int32_t n = std::min(size - length_, static_cast<std::int32_t>(text.size()));
  std::copy_n(text.begin(), n, chars_.begin() + length_);
  length_ += n;
}

void ListingLine::append_number(std::int64_t value) {
  std::array<char, 24> buffer;
  const std::string_view digits = decimal(value, buffer);
  // All or nothing: with 158 characters used, 123 is left out, since "12" would look like a valid
  // number.
  if (static_cast<std::int32_t>(digits.size()) <= size - length_) append(digits);
}

void ListingLine::append_field(std::int64_t value, std::int32_t width) {
  std::array<char, 24> field;
  // The width is held to 0..24 because format_right writes exactly that many characters into the
  // local field.
  width = std::clamp(width, 0, static_cast<std::int32_t>(field.size()));
  format_right(field.data(), width, value);
  append({field.data(), static_cast<std::size_t>(width)});
}

void write_line(std::string_view text, std::int32_t* output) {
  const std::int32_t capacity = output[listing::capacity];
  if (capacity == 0) {
    // Longer lines (a user name, a record trace header) go to the log in pieces.
    do {
      // The loop body runs once even for empty text, so an empty line still reaches the log. A
      // line of 100 characters goes out as 80 and 20.
      const std::size_t n = std::min<std::size_t>(text.size(), log_line_width);
      dgwol1_c(text.data(), static_cast<std::int32_t>(n));
      text.remove_prefix(n);
    } while (!text.empty());
    return;
  }
  const std::int64_t position = output[listing::position];
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  // A line is stored whole or not at all. With capacity 5 there are 2 words, or 8 bytes, of text:
  // 7 characters and the end byte fit at position 0, 8 characters do not. A negative capacity
  // stores nothing but still counts.
  if (position >= 0 && words_for(position + length + 1) <= capacity) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(output) + listing::text_offset_bytes + position;
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = listing::line_end;
  }
  // Advancing past a line that was not stored also keeps later, shorter lines out, so the stored
  // text has no gaps.
  output[listing::position] = static_cast<std::int32_t>(position + length + 1);
}

}  // namespace tavik::exec

using namespace tavik::exec;

TAVIK_API void dtwol1_c(const char* text, std::int32_t length, std::int32_t* output) {
  // A negative length becomes an empty line; cast directly to size_t it would be enormous.
  write_line({text, static_cast<std::size_t>(std::max(length, 0))}, output);
}

TAVIK_API void dtini(std::int32_t* output) {
  if (output[listing::capacity] <= 0) return;
  output[listing::text_offset] = listing::text_offset_bytes;
  // write_line adds at this position, so the reset has to come before the first line of a listing.
  output[listing::position] = 0;
}

TAVIK_API void dtend(std::int32_t* output) {
  if (output[listing::capacity] <= 0) return;
  const std::int32_t position = output[listing::position];
  output[listing::text_offset] = listing::header_words;
  // Changes the position from bytes to words: 10 text bytes give 3 + 3 = 6, an empty listing gives
  // 4. After this, write_line must not be used on the record until dtini resets it.
  output[listing::position] =
      position <= 0 ? listing::header_words + 1 : static_cast<std::int32_t>(words_for(position));
}

TAVIK_API void dthea2(std::int32_t* output) {
  write_line(header_first, output);
  write_line(header_second, output);
}

TAVIK_API void dtlsd2_c(const std::int32_t* pool, std::int32_t index, std::int32_t* output, std::int32_t n) {
  ListingLine line;
  line.start(std::string(static_cast<std::size_t>(std::clamp(n, 0, ListingLine::size)), '-'));
  // An index below 1 leaves just the dashes. With n at 160 the line is already full and the number
  // is cut away.
  if (index >= 1) line.append_field(pool[index - 1], 6);
  write_line(line.text(), output);
}
