// Method 1 of the compressed records: the run-length coder.
//
// The stream is a sequence of items (literal runs and repeats of the last expanded
// byte); see compress_format.h. Streams are not trusted: a stream that would make the
// expansion or a comparison read outside its span (an item cut off, a repeat with no
// byte before it, the never-written control 11xxxxxx) is reported as corrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavik {

// Compresses `in` into `out`; the compressed length, or nothing when it does not fit.
std::optional<std::size_t> rle_zip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Expands `in` until `out` is full or the stream ends cleanly: the bytes produced, or
// nothing for a corrupt stream (`out` may then hold part of the expansion).
std::optional<std::size_t> rle_unzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Compares the expansion of `in` with `plain` over plain.size() bytes: 0 when equal, else
// a value with the sign of (expanded byte - plain byte) at the first difference (-1 or 1
// inside a literal run, the byte difference inside a repeat). Nothing for a stream that
// is corrupt or ends before the last byte compared.
std::optional<int> rle_compare(std::span<const std::uint8_t> in, std::span<const std::uint8_t> plain);

// Compares the expansions of two streams over n bytes, with the sign of a - b.
std::optional<int> rle_compare2(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                std::size_t n);

}  // namespace tavik
