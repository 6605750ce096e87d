// LOB descriptors: allocation in a word space, and the filling and draining of the data
// area, one piece per call, in the application's character format.
//
// The piece count in header word 9 may come back from the engine in a reply, so the
// drains check it against the data area before reading; the fills take no more than the
// data area holds.
#include "types/cast/lob_descriptor.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "runtime/platform/word_space.h"
#include "runtime/text/encodings.h"
#include "types/cast/hex_literal.h"
#include "types/decimal/int64_values.h"

namespace {

namespace ld = tavik::lob_descriptor;

// Results of a transfer that cannot run: an unsupported format or width (as the character
// moves report a bad format), and a piece count that does not fit the data area.
constexpr std::int32_t kUnsupported = -4;
constexpr std::int32_t kBadPieceCount = -5;
// lrcch2_c's code for a width its narrowing move does not know.
constexpr std::int32_t kBadHexWidth = kUnsupported - 10;

std::int32_t* header(std::int32_t* space, std::int32_t index) { return space + (std::ptrdiff_t{index} - 1); }
const std::int32_t* header(const std::int32_t* space, std::int32_t index) {
  return space + (std::ptrdiff_t{index} - 1);
}

std::uint8_t* data_area(std::int32_t* h) { return reinterpret_cast<std::uint8_t*>(h + ld::at_data); }

std::int32_t data_bytes(const std::int32_t* h) {
  const std::int64_t words = std::int64_t{h[ld::at_size]} - ld::header_words;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(words * 4, 0, INT32_MAX));
}

// A 64-bit value as two words, high word first.
void put_pair(std::int32_t* w, std::int64_t v) { mdr32from64(w, &v); }

// Positions move with wrapping arithmetic: a wild caller value must not be undefined.
std::int64_t advanced(std::int64_t position, std::int64_t by) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(by));
}

void show_position(std::int32_t* h, std::int64_t position) {
  put_pair(h + ld::at_position, advanced(position, 1));
}

// Width of an application character format: its number, 1 for bytes (0) and skip (-1).
std::int32_t format_width(std::int32_t format) { return format <= 0 ? 1 : format; }

enum class Direction : bool { fill, drain };

// The pairs of LOB width and application format that a transfer supports: bytes only
// with an 8-bit LOB; the national form with a national LOB, and out of a character LOB.
bool supported(std::int32_t lob_width, std::int32_t format, Direction direction) {
  switch (format) {
    case -1:
    case 1:
    case 2:
    case 4:
      return lob_width == 1 || lob_width == 3;
    case 0:
      return lob_width == 1;
    case 3:
      return lob_width == 3 || (lob_width == 1 && direction == Direction::drain);
    default:
      return false;
  }
}

// The piece count of header word 9, or -1 when it does not fit the data area.
std::int32_t piece_bytes(const std::int32_t* h) {
  const std::int32_t m = h[ld::at_piece_bytes + 1];
  return m >= 0 && m <= data_bytes(h) ? m : -1;
}

void set_piece_bytes(std::int32_t* h, std::int32_t m) { put_pair(h + ld::at_piece_bytes, m); }

// Widens the n 8-bit characters at the start of buf in place to units of the width
// (national form most significant byte first, the others in host order), last first so
// that no character is overwritten before it is read.
void widen_in_place(std::uint8_t* buf, std::int32_t n, std::int32_t width) {
  const auto order = width == 3 ? tavik::ByteOrder::big : tavik::host_order;
  for (std::int32_t i = n - 1; i >= 0; --i)
    tavik::store_unit(buf + std::ptrdiff_t{i} * width, width, buf[i], order);
}

}  // namespace

TAVIK_API void lrlobdscinit1_c(std::int32_t* space, std::int32_t index, std::int64_t lob_length,
                               std::int32_t column, std::int64_t position) {
  std::int32_t* h = header(space, index);
  put_pair(h + ld::at_length, lob_length);
  h[ld::at_column] = column;
  show_position(h, position);
}

TAVIK_API void lrlobdscinit2_c(std::int32_t* index, std::int32_t* space, std::int32_t largest_bytes,
                               std::int32_t prefix, std::int64_t lob_length, std::int32_t column,
                               std::int64_t position) {
  *index = 0;
  if (prefix < 0) return;
  const std::int64_t data =
      std::clamp<std::int64_t>(std::min<std::int64_t>(largest_bytes, lob_length), 0, ld::largest_data_bytes);
  const std::int64_t bytes = data + 4 * std::int64_t{ld::header_words} + 4 * std::int64_t{prefix};
  std::int32_t record = 0;
  if (bytes > INT32_MAX || lrspc9_c(space, &record, static_cast<std::int32_t>(bytes)) == 0) return;

  const std::int32_t at = record + prefix;  // inside the allocation, so within 32-bit reach
  std::int32_t* h = header(space, at);
  std::fill_n(h, ld::header_words, 0);
  h[ld::at_header_words] = ld::header_words;
  h[ld::at_kind] = ld::kind_value;
  h[ld::at_size] = static_cast<std::int32_t>(ld::header_words + (data + 3) / 4);
  lrlobdscinit1_c(space, at, lob_length, column, position);
  *index = at;
}

TAVIK_API void lrlobdscdatasize1_c(std::int32_t* size, const std::int32_t* space, std::int32_t index) {
  *size = data_bytes(header(space, index));
}

TAVIK_API void lrlobdscfromchar1_c(std::int32_t* status, std::int32_t* space, std::int32_t index,
                                   std::int64_t* position, std::int32_t lob_width, const std::uint8_t* source,
                                   std::int32_t* source_offset, std::int32_t* remaining,
                                   std::int32_t source_format) {
  if (!supported(lob_width, source_format, Direction::fill)) {
    *status = kUnsupported;
    return;
  }
  std::int32_t* h = header(space, index);
  const std::int32_t width = format_width(source_format);
  const std::int64_t fits = std::int64_t{data_bytes(h)} * width / lob_width;
  const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(*remaining, 0, fits));
  const std::int32_t m = n / width * lob_width;
  show_position(h, *position);

  std::uint8_t* dst = data_area(h);
  const std::uint8_t* src = source + *source_offset;
  std::int32_t moved = 0;
  switch (source_format) {
    case 0:
    case 3:
      std::copy_n(src, n, dst);
      break;
    case 1:
    case 2:
    case 4:
      moved = lob_width == 1 ? mdrmct_c(dst, 0, m, src, 0, n, source_format)
                             : mdrmnt_c(dst, 0, m, src, 0, n, source_format);
      break;
    default:  // skip: nothing moves, the piece still counts
      break;
  }
  *status = moved;
  if (moved != 0) return;
  *source_offset += n;
  *remaining -= n;
  set_piece_bytes(h, m);
  *position = advanced(*position, m);
}

TAVIK_API void lrlobdscfromhex1_c(std::int32_t* status, std::int32_t* space, std::int32_t index,
                                  std::int64_t* position, const std::uint8_t* source,
                                  std::int32_t* source_offset, std::int32_t* remaining,
                                  std::int32_t source_width) {
  if (source_width < 1 || source_width > 4) {
    *status = kBadHexWidth;
    return;
  }
  std::int32_t* h = header(space, index);
  show_position(h, *position);
  const std::int32_t text = std::max(*remaining, 0);
  lrcch2_c(status, data_area(h), 0, data_bytes(h), source, *source_offset, text, source_width);
  if (*status != 0) return;
  const std::int32_t m = text / (2 * source_width);
  *source_offset += text;
  *remaining = 0;
  set_piece_bytes(h, m);
  *position = advanced(*position, m);
}

TAVIK_API void lrlobdsctochar1_c(std::int32_t* status, std::int64_t* position, std::int32_t lob_width,
                                 std::uint8_t* target, std::int32_t* target_offset, std::int32_t* room,
                                 std::int32_t target_format, std::int32_t* space, std::int32_t index) {
  if (!supported(lob_width, target_format, Direction::drain)) {
    *status = kUnsupported;
    return;
  }
  std::int32_t* h = header(space, index);
  const std::int32_t m = piece_bytes(h);
  if (m < 0) {
    *status = kBadPieceCount;
    return;
  }
  const std::int32_t width = format_width(target_format);
  const std::int64_t wanted = std::int64_t{m / lob_width} * width;
  const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(*room, 0, wanted));
  const std::int32_t taken = n / width * lob_width;  // LOB bytes behind the n target bytes

  const std::uint8_t* src = data_area(h);
  std::int32_t moved = 0;
  switch (target_format) {
    case 0:
      std::copy_n(src, n, target + *target_offset);
      break;
    case 1:
    case 2:
    case 4:
      moved = lob_width == 1 ? mdrmtc_c(target, *target_offset, n, target_format, src, 0, taken)
                             : mdrmtn_c(target, *target_offset, n, target_format, src, 0, taken);
      break;
    case 3:
      if (lob_width == 3) {
        std::copy_n(src, n, target + *target_offset);
      } else {
        moved = mdrmnt_c(target, *target_offset, n, src, 0, taken, 1);
      }
      break;
    default:  // skip: nothing moves, the piece counts as taken
      break;
  }
  *status = moved;
  if (moved != 0) return;
  *room -= n;
  *target_offset += n;
  *position = advanced(*position, taken);
  show_position(h, *position);
}

TAVIK_API void lrlobdsctohex1_c(std::int32_t* status, std::int64_t* position, std::uint8_t* target,
                                std::int32_t* target_offset, std::int32_t* room, std::int32_t target_width,
                                std::int32_t* space, std::int32_t index) {
  if (target_width < 1 || target_width > 4) {
    *status = kUnsupported;
    return;
  }
  std::int32_t* h = header(space, index);
  const std::int32_t m = piece_bytes(h);
  if (m < 0) {
    *status = kBadPieceCount;
    return;
  }
  // Whole bytes only: a lone digit would be lost, as the position counts bytes.
  const std::int32_t bytes = std::min(m, std::max(*room, 0) / (2 * target_width));
  const std::int32_t n = 2 * target_width * bytes;
  std::uint8_t* dst = target + *target_offset;
  std::int32_t written = 0;
  lrchc1_c(dst, &written, 2 * bytes, data_area(h), 0, bytes);
  if (target_width > 1) widen_in_place(dst, written, target_width);
  *status = 0;
  *room -= n;
  *target_offset += n;
  *position = advanced(*position, bytes);
  show_position(h, *position);
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API void lrlobdscinit2(std::int32_t* index, std::int32_t* space, const std::int32_t* largest_bytes,
                             const std::int32_t* prefix, const std::int64_t* lob_length,
                             const std::int32_t* column, const std::int64_t* position) {
  lrlobdscinit2_c(index, space, *largest_bytes, *prefix, *lob_length, *column, *position);
}

TAVIK_API void lrlobdscinit1(std::int32_t* space, const std::int32_t* index, const std::int64_t* lob_length,
                             const std::int32_t* column, const std::int64_t* position) {
  lrlobdscinit1_c(space, *index, *lob_length, *column, *position);
}

TAVIK_API void lrlobdscdatasize1(std::int32_t* size, const std::int32_t* space, const std::int32_t* index) {
  lrlobdscdatasize1_c(size, space, *index);
}

TAVIK_API void lrlobdscfromchar1(std::int32_t* status, std::int32_t* space, const std::int32_t* index,
                                 std::int64_t* position, const std::int32_t* lob_width,
                                 const std::uint8_t* source, std::int32_t* source_offset,
                                 std::int32_t* remaining, const std::int32_t* source_format) {
  lrlobdscfromchar1_c(status, space, *index, position, *lob_width, source, source_offset, remaining,
                      *source_format);
}

TAVIK_API void lrlobdscfromhex1(std::int32_t* status, std::int32_t* space, const std::int32_t* index,
                                std::int64_t* position, const std::uint8_t* source,
                                std::int32_t* source_offset, std::int32_t* remaining,
                                const std::int32_t* source_width) {
  lrlobdscfromhex1_c(status, space, *index, position, source, source_offset, remaining, *source_width);
}

TAVIK_API void lrlobdsctochar1(std::int32_t* status, std::int64_t* position, const std::int32_t* lob_width,
                               std::uint8_t* target, std::int32_t* target_offset, std::int32_t* room,
                               const std::int32_t* target_format, std::int32_t* space,
                               const std::int32_t* index) {
  lrlobdsctochar1_c(status, position, *lob_width, target, target_offset, room, *target_format, space, *index);
}

TAVIK_API void lrlobdsctohex1(std::int32_t* status, std::int64_t* position, std::uint8_t* target,
                              std::int32_t* target_offset, std::int32_t* room,
                              const std::int32_t* target_width, std::int32_t* space,
                              const std::int32_t* index) {
  lrlobdsctohex1_c(status, position, target, target_offset, room, *target_width, space, *index);
}
