// Segment-wise rewriting, out of place and in place.
//
// In place the result is the one the separate-area form gives, stored in the area of the
// larger of the capacity and the input length: segments are rewritten left to right while
// each result fits the room its input leaves. At the first that does not, the rest of the
// text is planned without writing, and the part whose output starts below the capacity is
// moved right by just the room its growth needs, then rewritten; its last segment is kept
// aside meanwhile, as its result may pass the end of the area. When even that room is
// lacking (growth early, shrinking later, a tight area), segments that do not fit are
// first left as they are, tagged, while the others shrink; then only growth remains and
// one move makes room for all of it. (Values above 0x3FFFFFFF, which are no code points,
// cannot carry the tags: in a text holding one, such segments stay unexpanded there,
// still canonically equivalent.)
#include "types/unicode/segments.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "types/unicode/canonical.h"
#include "types/unicode/properties.h"

namespace tavik::unicode {
namespace {

// A code point whose decomposition starts with a mark belongs with what precedes it, as
// its marks are ordered among the preceding ones (U+0F73 and its like).
bool follows(std::uint32_t cp) {
  if (may_combine(cp)) return true;
  if (quick_check_no(cp) < 2) return false;
  std::uint32_t parts[kMaxDecomposition];
  decompose(cp, parts);
  return combining_class(parts[0]) != 0;
}

void store(std::uint32_t* out, std::size_t capacity, std::size_t at, const Work& w) {
  if (at >= capacity) return;
  const auto n = std::min(w.size, capacity - at);
  std::copy_n(w.cp.begin(), n, out + at);
}

// Tags of the segments left as they are while the rest of an in-place text shrinks: the
// first code point carries both bits, the following ones the high bit only. Tagging is
// used only when every code point concerned fits below the tag bits.
constexpr std::uint32_t kTagged = 0x80000000u, kTagStart = 0x40000000u, kTagBits = kTagged | kTagStart;

// Units of a text being rewritten: segments of the original text, or in the tagged text
// the tagged segments and single untagged code points, which are final already.
struct SegmentUnits {
  SegmentRewrite rewrite;
  std::size_t length(std::span<const std::uint32_t> text) const { return segment_length(text); }
  void apply(std::span<const std::uint32_t> unit, Work& w) const { rewrite(unit, w); }
};

struct TaggedUnits {
  SegmentRewrite rewrite;
  std::size_t length(std::span<const std::uint32_t> text) const {
    if ((text[0] & kTagBits) != kTagBits) return 1;
    std::size_t n = 1;
    while (n < text.size() && (text[n] & kTagBits) == kTagged) ++n;
    return n;
  }
  void apply(std::span<const std::uint32_t> unit, Work& w) const {
    if ((unit[0] & kTagBits) != kTagBits) {
      w.cp[0] = unit[0];
      w.size = 1;
      return;
    }
    std::uint32_t plain[kSegmentMax];
    for (std::size_t i = 0; i < unit.size(); ++i) plain[i] = unit[i] & ~kTagBits;
    rewrite({plain, unit.size()}, w);
  }
};

// What rewriting the units of [begin, end) with output from `out` on will take.
struct Plan {
  std::size_t total = 0;        // output position after all units
  bool has_last = false;        // some unit's output starts below the capacity
  std::size_t last_begin = 0;   // the last such unit ...
  std::size_t last_end = 0;
  std::size_t after_last = 0;   // ... and the output position after it
  std::size_t shift = 0;        // room the units before it need to be rewritten in order
  bool taggable = true;         // every code point before it fits below the tag bits
};

template <typename Units>
Plan plan_units(const Units& units, const std::uint32_t* buf, std::size_t capacity, std::size_t begin,
                std::size_t end, std::size_t out) {
  Plan plan;
  Work w;
  std::size_t pending = 0;  // room the current unit needs unless it turns out the last
  for (auto at = begin; at < end;) {
    const auto n = units.length({buf + at, end - at});
    units.apply({buf + at, n}, w);
    if (out < capacity) {
      if (plan.has_last) {
        // The previous unit is not the last, so it is rewritten in the area: the output
        // before it must not reach its input, which the shift moves right.
        plan.shift = std::max(plan.shift, pending);
        plan.taggable = plan.taggable && std::all_of(buf + plan.last_begin, buf + plan.last_end,
                                                     [](std::uint32_t cp) { return cp < kTagStart; });
      }
      pending = out > at ? out - at : 0;
      plan.has_last = true;
      plan.last_begin = at;
      plan.last_end = at + n;
      plan.after_last = out + w.size;
    }
    out += w.size;
    at += n;
  }
  plan.total = out;
  return plan;
}

struct Area {
  std::uint32_t* buf;
  std::size_t capacity;
  std::size_t size;  // the larger of the capacity and the input length
};

// Rewrites the planned units of [begin, plan.last_end) with output from `out`; needs
// plan.last_begin + plan.shift <= area.size.
template <typename Units>
void rewrite_planned(const Units& units, const Area& area, std::size_t begin, const Plan& plan, std::size_t out) {
  std::uint32_t last[kSegmentMax];
  const auto last_size = plan.last_end - plan.last_begin;
  std::copy(area.buf + plan.last_begin, area.buf + plan.last_end, last);
  std::memmove(area.buf + begin + plan.shift, area.buf + begin, (plan.last_begin - begin) * sizeof(std::uint32_t));
  Work w;
  const auto end = plan.last_begin + plan.shift;
  for (auto at = begin + plan.shift; at < end;) {
    const auto n = units.length({area.buf + at, end - at});
    units.apply({area.buf + at, n}, w);
    store(area.buf, area.capacity, out, w);
    out += w.size;
    at += n;
  }
  units.apply({last, last_size}, w);
  store(area.buf, area.capacity, out, w);
}

std::size_t rewrite_in_place(SegmentRewrite rewrite, const Area& area, std::size_t length) {
  const SegmentUnits segments{rewrite};
  Work w;
  std::size_t out = 0;
  std::size_t at = 0;
  while (at < length && out < area.capacity) {
    const auto n = segment_length({area.buf + at, length - at});
    rewrite({area.buf + at, n}, w);
    if (out + w.size > at + n) break;
    store(area.buf, area.capacity, out, w);
    out += w.size;
    at += n;
  }
  if (at == length) return out;

  const auto plan = plan_units(segments, area.buf, area.capacity, at, length, out);
  if (!plan.has_last) return plan.total;
  if (plan.last_begin + plan.shift <= area.size) {
    rewrite_planned(segments, area, at, plan, out);
    return plan.total;
  }

  // Too little room: shrink first, leaving growing segments tagged (or, for values that
  // cannot be tagged, unexpanded), then make room for the growth in one move.
  std::uint32_t last[kSegmentMax];
  const auto last_size = plan.last_end - plan.last_begin;
  std::copy(area.buf + plan.last_begin, area.buf + plan.last_end, last);
  const auto first_pass_begin = out;
  while (at < plan.last_begin) {
    const auto n = segment_length({area.buf + at, plan.last_begin - at});
    rewrite({area.buf + at, n}, w);
    if (out + w.size <= at + n) {
      store(area.buf, area.capacity, out, w);
      out += w.size;
    } else {
      std::memmove(area.buf + out, area.buf + at, n * sizeof(std::uint32_t));
      if (plan.taggable) {
        area.buf[out] |= kTagBits;
        for (std::size_t i = 1; i < n; ++i) area.buf[out + i] |= kTagged;
      }
      out += n;
    }
    at += n;
  }
  if (plan.taggable) {
    const TaggedUnits tagged{rewrite};
    const auto grown = plan_units(tagged, area.buf, area.capacity, first_pass_begin, out, first_pass_begin);
    // Every unit now keeps its length or grows, so the room the last one's start needs
    // covers all the others, and it is below the capacity.
    if (grown.has_last) rewrite_planned(tagged, area, first_pass_begin, grown, first_pass_begin);
    out = grown.total;
  }
  segments.apply({last, last_size}, w);
  store(area.buf, area.capacity, out, w);
  return plan.taggable ? plan.total : out + w.size + (plan.total - plan.after_last);
}

}  // namespace

void compose_normalized(std::span<const std::uint32_t> text, Work& result) {
  CanonicalWriter writer(result.cp.data(), kWorkSize);
  for (auto cp : text) writer.put_decomposed(cp);
  result.size = compose(result.cp.data(), std::min(writer.count(), kWorkSize));
}

std::size_t segment_length(std::span<const std::uint32_t> text) {
  std::size_t n = 1;
  while (n < text.size() && n < kSegmentMax && follows(text[n])) ++n;
  return n;
}

bool areas_overlap(const std::uint32_t* a, std::size_t a_size, const std::uint32_t* b, std::size_t b_size) {
  if (a_size == 0 || b_size == 0) return false;
  const std::less<const std::uint32_t*> before;
  return before(a, b + b_size) && before(b, a + a_size);
}

std::int32_t result_word(std::size_t n) {
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t rewrite_segments(SegmentRewrite rewrite, std::uint32_t* output, std::int32_t capacity,
                              const std::uint32_t* input, std::int32_t length) {
  const auto cap = count_of(capacity);
  const auto len = count_of(length);
  if (output == input) return result_word(rewrite_in_place(rewrite, {output, cap, std::max(cap, len)}, len));
  if (areas_overlap(output, cap, input, len)) return -1;
  Work w;
  std::size_t out = 0;
  for (std::size_t at = 0; at < len;) {
    const auto n = segment_length({input + at, len - at});
    rewrite({input + at, n}, w);
    store(output, cap, out, w);
    out += w.size;
    at += n;
  }
  return result_word(out);
}

}  // namespace tavik::unicode
