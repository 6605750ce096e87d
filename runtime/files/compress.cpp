// Compressed records: method dispatch and the word interface of the record coders.
//
// Turns base/offset/length words into spans for the coders in rle.cpp and lzm.cpp and
// their results into length words, state words and comparison results. The comparisons
// work on spans (compare_compressed); the exported ones get no compressed length from
// their callers and pass spans of stream_reach(n), the most any walk over n expanded
// bytes can read.
#include "runtime/files/compress.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "runtime/files/codec_io.h"
#include "runtime/files/compress_format.h"
#include "runtime/files/lzm.h"
#include "runtime/files/rle.h"
#include "runtime/platform/fatal.h"

namespace tavik {
namespace {

using namespace compress_format;

// Only the two known formats may be read or written; anything else is a broken table.
bool is_rle(std::int32_t method) {
  constexpr std::int32_t fatal_status = 4;
  if (method != method_rle && method != method_lzm) mdrtcp_c(fatal_status);
  return method == method_rle;
}

std::size_t count(std::int32_t words) { return words > 0 ? static_cast<std::size_t>(words) : 0; }

std::span<const std::uint8_t> bytes(const std::uint8_t* base, std::int32_t offset, std::size_t n) {
  return {base + offset, n};
}

std::span<std::uint8_t> bytes(std::uint8_t* base, std::int32_t offset, std::size_t n) {
  return {base + offset, n};
}

std::int32_t order_word(std::optional<int> order) { return order ? *order : compress_corrupt_order; }

using Coder = std::optional<std::size_t> (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

// Compression and one-step expansion alike: the length word holds the room at the
// destination on entry and the coder's result on return.
void run_coder(Coder coder, std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
               const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length) {
  const auto in = bytes(source, source_offset, count(source_length));
  const auto out = bytes(destination, destination_offset, count(*length));
  const std::optional<std::size_t> result = coder(in, out);
  *length = result ? static_cast<std::int32_t>(*result) : compress_corrupt_length;
}

void store_state(std::int32_t* state, const LzmCursor& cursor) {
  state[state_produced] = static_cast<std::int32_t>(cursor.produced);
  state[state_input] = static_cast<std::int32_t>(cursor.input);
  state[state_literals] = static_cast<std::int32_t>(cursor.literals);
  state[state_match_from] = static_cast<std::int32_t>(cursor.match_from);
  state[state_match_left] = static_cast<std::int32_t>(cursor.match_left);
}

void store_corrupt_state(std::int32_t* state) {
  std::fill_n(state, state_words, 0);
  state[state_produced] = compress_corrupt_length;
}

}  // namespace
}  // namespace tavik

using namespace tavik;
using namespace tavik::compress_format;

std::optional<std::size_t> tavik::compress_record(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                                  std::int32_t method) {
  return is_rle(method) ? rle_zip(in, out) : lzm_zip(in, out);
}

TAVIK_API void lrzip1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method) {
  const Coder coder = is_rle(method) ? rle_zip : lzm_zip;
  run_coder(coder, destination, destination_offset, length, source, source_offset, source_length);
}

TAVIK_API void lrzun1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method) {
  const Coder coder = is_rle(method) ? rle_unzip : lzm_unzip;
  run_coder(coder, destination, destination_offset, length, source, source_offset, source_length);
}

TAVIK_API void lrzub1_c(std::int32_t* state, const std::uint8_t* source, std::int32_t source_offset) {
  // The caller passes no length: the header is read as far as it goes, at most its
  // longest form; lrzum1_c checks it against the record's length.
  constexpr std::size_t longest_header = 1 + varint_max_bytes;
  LzmCursor cursor;
  if (lzm_begin(bytes(source, source_offset, longest_header), cursor)) {
    store_state(state, cursor);
  } else {
    store_corrupt_state(state);
  }
}

TAVIK_API void lrzum1_c(std::int32_t* state, std::uint8_t* output, std::int32_t output_offset,
                        std::int32_t limit, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t source_length) {
  // A failed state stays failed, even against an empty record (which resets a cursor).
  if (state[state_produced] == compress_corrupt_length) return;
  LzmCursor cursor;
  cursor.produced = state[state_produced];
  cursor.input = state[state_input];
  cursor.literals = state[state_literals];
  cursor.match_from = state[state_match_from];
  cursor.match_left = state[state_match_left];
  if (lzm_unzip_more(cursor, bytes(output, output_offset, count(limit)),
                     bytes(source, source_offset, count(source_length)))) {
    store_state(state, cursor);
  } else {
    store_corrupt_state(state);
  }
}

std::int32_t tavik::compare_compressed(std::span<const std::uint8_t> record,
                                       std::span<const std::uint8_t> plain, std::int32_t method) {
  return order_word(is_rle(method) ? rle_compare(record, plain) : lzm_cmpzt(record, plain));
}

std::int32_t tavik::compare_compressed(std::span<const std::uint8_t> record1,
                                       std::span<const std::uint8_t> record2, std::size_t length,
                                       std::int32_t method) {
  if (is_rle(method)) return order_word(rle_compare2(record1, record2, length));
  if (length > lzm_compare_work) return compress_corrupt_order;
  std::array<std::uint8_t, lzm_compare_work> work;
  const auto expanded = std::span(work).first(length);
  if (lzm_unzip(record2, expanded) != length) return compress_corrupt_order;
  return order_word(lzm_cmpzt(record1, expanded));
}

TAVIK_API std::int32_t lrzct1_c(const std::uint8_t* compressed, std::int32_t compressed_offset,
                                const std::uint8_t* plain, std::int32_t plain_offset, std::int32_t length,
                                std::int32_t method) {
  const std::size_t n = count(length);
  return compare_compressed(bytes(compressed, compressed_offset, stream_reach(n)),
                            bytes(plain, plain_offset, n), method);
}

TAVIK_API std::int32_t lrzcz1_c(const std::uint8_t* compressed1, std::int32_t offset1,
                                const std::uint8_t* compressed2, std::int32_t offset2, std::int32_t length,
                                std::int32_t method) {
  const std::size_t n = count(length);
  return compare_compressed(bytes(compressed1, offset1, stream_reach(n)),
                            bytes(compressed2, offset2, stream_reach(n)), n, method);
}
