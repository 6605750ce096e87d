// Method 2 of the compressed records: the LZ77-type coder with a hashed match search.
//
// The stream is a first literal run, then literal-run and match tokens; see
// compress_format.h. Expansion can stop at any output length and resume later from a
// cursor of five numbers, which callers keep as words between calls. Streams are not
// trusted: a token or literal cut off by the end of the stream, a match reaching back
// before the start of the output, a malformed length field or a length no record can
// have is reported as corrupt, never read or written out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavik {

// Where an expansion stands: output bytes produced, stream position, literals still
// to copy (they follow at the stream position), the output position of the next match
// byte and the match bytes still to copy. Pending match bytes come before pending
// literals, since the literals carried by a match token follow the match.
struct LzmCursor {
  std::int64_t produced = 0;
  std::int64_t input = 0;
  std::int64_t literals = 0;
  std::int64_t match_from = 0;
  std::int64_t match_left = 0;
};

// Compresses `in` into `out`; the compressed length, or nothing when it does not fit.
// An empty input gives an empty stream. A short record that begins as the last one the
// thread compressed takes up that one's encoding where the two part; the stream is the
// same as lzm_zip_afresh makes.
std::optional<std::size_t> lzm_zip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
// Compresses `in` into `out` from its first byte, whatever came before.
std::optional<std::size_t> lzm_zip_afresh(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Reads the first-run header at the start of `in` into a fresh cursor; false when the
// stream ends inside the header. Reads only the header's own bytes (1..6).
bool lzm_begin(std::span<const std::uint8_t> in, LzmCursor& cursor);

// Continues the expansion into `out`, which starts at the record's first byte and ends
// at the limit, until the limit or the clean end of the stream. False for a corrupt
// stream or a cursor that does not fit the stream and output.
bool lzm_unzip_more(LzmCursor& cursor, std::span<std::uint8_t> out, std::span<const std::uint8_t> in);

// Expands a whole stream until `out` is full: the bytes produced, or nothing when the
// stream is corrupt (`out` may then hold part of the expansion). An empty stream
// expands to nothing.
std::optional<std::size_t> lzm_unzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Compares the expansion of `in` with `plain` over plain.size() bytes: -1, 0 or 1 as the
// expansion sorts before, equal to or after it; nothing for a stream that is corrupt or
// ends before the last byte compared.
std::optional<int> lzm_cmpzt(std::span<const std::uint8_t> in, std::span<const std::uint8_t> plain);

}  // namespace tavik
