// Canonical decomposition, composition and ordering: table reads plus the arithmetic of
// the Hangul syllables, which the tables leave out.
#include "types/unicode/canonical.h"

#include <algorithm>

#include "types/unicode/properties.h"

namespace tavik::unicode {
namespace {

namespace ud = unidata;

// Hangul syllables are L V or L V T jamo sequences numbered in order.
constexpr std::uint32_t kSyllableBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr std::uint32_t kLeadCount = 19, kVowelCount = 21, kTrailCount = 28;
constexpr std::uint32_t kSyllableCount = kLeadCount * kVowelCount * kTrailCount;  // 11,172

}  // namespace

std::size_t decompose(std::uint32_t cp, std::uint32_t* out) {
  if (cp - kSyllableBase < kSyllableCount) {
    const auto index = cp - kSyllableBase;
    out[0] = kLeadBase + index / (kVowelCount * kTrailCount);
    out[1] = kVowelBase + index % (kVowelCount * kTrailCount) / kTrailCount;
    if (index % kTrailCount == 0) return 2;
    out[2] = kTrailBase + index % kTrailCount;
    return 3;
  }
  const auto entry = decomposition_entry(cp);
  if (entry == 0) {
    out[0] = cp;
    return 1;
  }
  if (entry < ud::kSingletonLimit) return decompose(entry, out);
  // A pair; only its first part decomposes further (checked when the tables are made).
  const std::uint32_t plane = cp > 0xFFFF ? 0x10000 : 0;
  const auto n = decompose((entry >> 16) + plane, out);
  out[n] = (entry & 0xFFFF) + plane;
  return n + 1;
}

std::uint32_t compose_pair(std::uint32_t first, std::uint32_t second) {
  if (first - kLeadBase < kLeadCount && second - kVowelBase < kVowelCount) {
    return kSyllableBase + ((first - kLeadBase) * kVowelCount + (second - kVowelBase)) * kTrailCount;
  }
  if (first - kSyllableBase < kSyllableCount && (first - kSyllableBase) % kTrailCount == 0 &&
      second - kTrailBase - 1 < kTrailCount - 1) {
    return first + (second - kTrailBase);
  }
  const auto row = unidata::trie_lookup(ud::composition_top, ud::composition_mid, ud::composition_leaf,
                                        ud::kCompositionLimit, first) >> ud::kColumnBits;
  const auto column = unidata::trie_lookup(ud::composition_top, ud::composition_mid, ud::composition_leaf,
                                           ud::kCompositionLimit, second) & ud::kColumnMask;
  if (row == 0 || column == 0) return 0;
  const std::size_t slot = ud::composition_base[row - 1] + column - 1u;
  return slot < ud::kCompositionSlots && ud::composition_owner[slot] == row ? ud::composition_value[slot] : 0;
}

std::size_t compose(std::uint32_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t starter = 0;
  std::size_t written = 1;
  std::uint32_t last = 0;  // class of the code point written last since the starter
  for (std::size_t i = 1; i < size; ++i) {
    const auto cp = data[i];
    const auto cc = combining_class(cp);
    const bool blocked = last != 0 && last >= cc;
    if (!blocked) {
      if (const auto composite = compose_pair(data[starter], cp); composite != 0) {
        data[starter] = composite;
        continue;
      }
    }
    data[written++] = cp;
    last = cc;
    if (cc == 0) starter = written - 1;
  }
  return written;
}

void CanonicalWriter::put(std::uint32_t cp) {
  const auto cc = combining_class(cp);
  const auto stored = std::min(count_, capacity_);
  if (cc == 0) {
    if (count_ < capacity_) out_[count_] = cp;
    run_start_ = ++count_;
    lowest_dropped_ = kNoClass;
    return;
  }
  ++count_;
  // A mark goes after every mark of its class or lower; if an unstored one is among
  // them, its place is past the capacity too.
  if (lowest_dropped_ <= cc) return;
  auto pos = stored;
  while (pos > run_start_ && combining_class(out_[pos - 1]) > cc) --pos;
  if (pos >= capacity_) {
    lowest_dropped_ = cc;
    return;
  }
  auto end = stored;
  if (stored == capacity_) {  // the last stored mark is pushed out
    lowest_dropped_ = std::min(lowest_dropped_, combining_class(out_[capacity_ - 1]));
    --end;
  }
  std::copy_backward(out_ + pos, out_ + end, out_ + end + 1);
  out_[pos] = cp;
}

void CanonicalWriter::put_decomposed(std::uint32_t cp) {
  std::uint32_t parts[kMaxDecomposition];
  const auto n = decompose(cp, parts);
  for (std::size_t i = 0; i < n; ++i) put(parts[i]);
}

}  // namespace tavik::unicode
