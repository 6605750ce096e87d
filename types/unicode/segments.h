// Segment-wise rewriting of code-point sequences, shared by NFC and the two case foldings
// (internal to the module).
//
// A segment is a code point and the code points after it that may change under
// composition with what precedes them, at most kSegmentMax in all; longer runs of marks
// start new segments. Each segment is rewritten on its own into a work buffer of
// kWorkSize code points, which the table generator's bounds make sufficient: a lead of at
// most 4 code points once decomposed and 14 followers of at most 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavik::unicode {

constexpr std::size_t kSegmentMax = 15;
constexpr std::size_t kWorkSize = 32;

struct Work {
  std::array<std::uint32_t, kWorkSize> cp;
  std::size_t size = 0;
};

// Rewrites one segment into the work buffer.
using SegmentRewrite = void (*)(std::span<const std::uint32_t> segment, Work& result);

// NFC of a short sequence into the work buffer: canonical decomposition, canonical order
// and composition.
void compose_normalized(std::span<const std::uint32_t> text, Work& result);

// The length of the segment at the start of text (1..kSegmentMax; text is not empty).
std::size_t segment_length(std::span<const std::uint32_t> text);

// Rewrites the input segment by segment into the output and returns the length of the
// whole result, storing only what fits the capacity; a negative length or capacity
// counts as 0. The output may be the input itself (in place, within the larger of the
// capacity and the input length); any other overlap returns -1 and writes nothing.
std::int32_t rewrite_segments(SegmentRewrite rewrite, std::uint32_t* output, std::int32_t capacity,
                              const std::uint32_t* input, std::int32_t length);

// True when two code-point areas share memory (empty areas share none).
bool areas_overlap(const std::uint32_t* a, std::size_t a_size, const std::uint32_t* b, std::size_t b_size);

// A length or capacity word as a count: negative counts as 0.
inline std::size_t count_of(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// A count as a result word; results beyond the 32-bit range saturate.
std::int32_t result_word(std::size_t n);

}  // namespace tavik::unicode
