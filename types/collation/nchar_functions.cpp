// NCHAR normalisation, case folding and concatenation, and CHAR case folding, in the
// caller's field with fixed work buffers: segment by segment, each rewritten into a work
// buffer of 32 code points and written back where it fits.
#include "types/collation/nchar_functions.h"

#include <algorithm>
#include <cstring>

#include "types/unicode/case_map.h"
#include "types/unicode/normalize.h"
#include "types/unicode/unicode_db.h"

namespace {

constexpr std::int32_t kUnit = 3;
constexpr std::int32_t kSegmentMax = 15;
constexpr std::int32_t kWorkSize = 32;
constexpr std::uint32_t kBlank = 0x20;
constexpr std::uint32_t kLastTakenAsIs = 0x9F;
constexpr std::uint32_t kIota = 0x3B9;
constexpr std::uint8_t kSharpS = 0xDF, kMicro = 0xB5, kYDiaeresis = 0xFF;

std::uint32_t get(const std::uint8_t* b, std::int32_t k) {
  const std::uint8_t* p = b + kUnit * static_cast<std::ptrdiff_t>(k);
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

void put(std::uint8_t* b, std::int32_t k, std::uint32_t cp) {
  std::uint8_t* p = b + kUnit * static_cast<std::ptrdiff_t>(k);
  p[0] = static_cast<std::uint8_t>(cp >> 16);
  p[1] = static_cast<std::uint8_t>(cp >> 8);
  p[2] = static_cast<std::uint8_t>(cp);
}

void fill_blanks(std::uint8_t* b, std::int32_t from, std::int32_t to) {
  for (std::int32_t k = from; k < to; ++k) put(b, k, kBlank);
}

// The first character is taken untested, so a segment is never empty and pass moves forward even
// on a value that starts with a mark. A run longer than 15 is split, and each part is rewritten by
// itself.
std::int32_t segment_length(const std::uint8_t* b, std::int32_t at, std::int32_t end) {
  std::int32_t n = 1;
  while (n < kSegmentMax && at + n < end && unichrMaybeNFC(get(b, at + n)) != 0) ++n;
  return n;
}

// What a segment becomes: in work (at most kWorkSize code points); returns the count, or
// -1 when the segment stays as it is.
using Rewrite = std::int32_t (*)(const std::uint8_t* segment, std::int32_t n, std::uint32_t* work, NcharMapping mapping);

// For a lone character the quick check decides: 0 leaves it alone, and 1 means the replacement is
// already in work. Other results, and longer segments, are decomposed and composed again.
std::int32_t rewrite_nfc(const std::uint8_t* segment, std::int32_t n, std::uint32_t* work, NcharMapping) {
  if (n == 1) {
    const std::int32_t q = unichrCheckNFC(work, get(segment, 0));
    if (q == 0) return -1;
    if (q == 1) return 1;
  }
  // decompose also counts what it could not store, so its result is cut to the buffer size before
  // it serves as a length.
  const std::int32_t k = std::min(decompose(work, kWorkSize, segment, n), kWorkSize);
  return std::min(unichrNormalizeToNFC(work, kWorkSize, work, k), kWorkSize);
}

// Only the first character is mapped; the rest is copied and composed with the result:
// upper-casing a, U+0301 gives A, U+0301 and then U+00C1.
std::int32_t rewrite_fold(const std::uint8_t* segment, std::int32_t n, std::uint32_t* work, NcharMapping mapping) {
  std::int32_t k = mapping(get(segment, 0), work);
  for (std::int32_t i = 1; i < n && k < kWorkSize; ++i) work[k++] = get(segment, i);
  if (k > 1) k = std::min(unichrNormalizeToNFC(work, kWorkSize, work, k), kWorkSize);
  return k;
}

// The segment-wise pass shared by normalize and fold.
std::int32_t pass(Rewrite rewrite, NcharMapping mapping, bool check_noncharacters, std::uint8_t* b,
                  std::int32_t capacity, std::int32_t length, bool grow) {
  // out, the next position written, never passes src, the next one read: a result is written only
  // where it ends within the consumed segment, or after the unread rest has moved right. This lets
  // one field be both input and output.
  std::int32_t out = 0;
  std::int32_t src = 0;
  std::int32_t end = std::max(length, 0);
  bool unchanged = false;
  std::int32_t dropped = 0;  // characters pushed past the capacity, counted in the result
  std::uint32_t work[kWorkSize];
  while (src < end) {
    if (check_noncharacters && unichrIsNonCharacter(get(b, src)) != 0) return kNcharNoncharacter;
    const std::int32_t n = segment_length(b, src, end);
    std::int32_t k = rewrite(b + kUnit * static_cast<std::ptrdiff_t>(src), n, work, mapping);
    if (k < 0) {  // stays: moved only when the output lags behind
      for (std::int32_t i = 0; i < n; ++i) {
        if (out + i != src + i && out + i < capacity) put(b, out + i, get(b, src + i));
      }
      out += n;
      src += n;
      continue;
    }
    const std::int32_t room = src + n - out;
    if (k > room) {
      // The segment is kept and the final result turns negative to ask for a grow pass. Later
      // segments are still rewritten, and the space they free is there for that pass.
      if (!grow) {
        for (std::int32_t i = 0; i < n; ++i) {
          if (out + i != src + i) put(b, out + i, get(b, src + i));
        }
        out += n;
        src += n;
        unchanged = true;
        continue;
      }
      // Make room: the rest of the value moves towards the end of the capacity (what
      // passes the capacity is dropped).
      const std::int32_t shift = std::max(k - room, capacity - end);
      // With U+0958, a in a field of 3, k is 2 and room is 1, so shift is max(1, 3 - 2) = 1: the a
      // moves from position 1 to 2, and the two new code points take 0 and 1.
      const std::int32_t rest = src + n;
      // Runs downwards because source and target overlap; ascending order would overwrite
      // characters not yet moved.
      for (std::int32_t i = end - 1; i >= rest; --i) {
        if (i + shift < capacity) put(b, i + shift, get(b, i));
      }
      // Upper-casing stra, U+00DF, e in a field of 6 pushes the last letter to position 6, outside
      // the field. It is dropped but counted, so the result is 6 + 1 = 7.
      dropped += std::max(0, std::min(end - rest, end + shift - capacity));
      end = capacity;
      src = rest + shift;
    } else {
      src += n;
    }
    for (std::int32_t i = 0; i < k; ++i) {
      if (out + i < capacity) put(b, out + i, work[i]);
    }
    out += k;
  }
  if (out < end) fill_blanks(b, out, end);
  out += dropped;
  return unchanged ? -out : out;
}

// Stops at one character, so a value of blanks only is handled as a single blank and the others
// count as stripped.
std::int32_t trimmed(const std::uint8_t* b, std::int32_t n) {
  while (n > 1 && get(b, n - 1) == kBlank) --n;
  return n;
}

// The shared frame of ncharnormalize_c and ncharfold_c.
std::int32_t in_field(Rewrite rewrite, NcharMapping mapping, bool check, std::uint8_t* b, std::int32_t capacity,
                      std::int32_t* length, bool restore_blanks) {
  const std::int32_t given = *length;
  if (given < 1 || capacity < 1) return 0;
  const std::int32_t n = trimmed(b, given);
  const std::int32_t stripped = given - n;
  const bool padded = get(b, capacity - 1) == kBlank;
  std::int32_t r = pass(rewrite, mapping, check, b, capacity, n, false);
  // Tested before the sign, because kNcharNoncharacter is negative too and would otherwise be
  // taken for a length.
  if (r == kNcharNoncharacter) {
    *length = -1;
    return -2;
  }
  if (r < 0) r = pass(rewrite, mapping, check, b, capacity, -r, true);
  *length = r;
  if (r > capacity) return 1;
  // A blank at the field's end before the passes is taken to mean that the field was blank from n
  // on, so only positions up to the old end are refilled; otherwise everything behind the value
  // is.
  fill_blanks(b, r, padded ? std::max(n, r) : capacity);
  // For e, U+0301 and a blank in a field of 3, n is 2 and stripped is 1; normalising gives r = 1,
  // so the length becomes 2.
  if (restore_blanks) *length = std::min(r + stripped, capacity);
  return 0;
}

}  // namespace

std::int32_t decompose(std::uint32_t* out, std::int32_t capacity, const std::uint8_t* source, std::int32_t n) {
  std::int32_t k = 0;
  std::int32_t run = 0;  // first position after the last starter
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint32_t c = get(source, i);
    std::uint32_t parts[4] = {c, 0, 0, 0};
    const std::int32_t m = c > kLastTakenAsIs ? unichrDecompose(parts, c) : 1;
    for (std::int32_t j = 0; j < m; ++j) {
      // U+1E69, U+0301 becomes s, U+0323, U+0307, U+0301: the last two share class 230 and so keep
      // their order. The s has class 0 and ends the run, so no later mark moves in front of it.
      const std::int32_t cc = unichrCombiningClass(parts[j]);
      if (k < capacity) {
        // Stable insertion by combining class, never before a starter.
        std::int32_t at = k;
        while (cc != 0 && at > run && unichrCombiningClass(out[at - 1]) > cc) --at;
        std::copy_backward(out + at, out + k, out + k + 1);
        out[at] = parts[j];
      }
      ++k;
      if (cc == 0) run = std::min(k, capacity);
    }
  }
  return k;
}

std::int32_t normalize(std::uint8_t* output, std::int32_t capacity, std::uint8_t* source, std::int32_t length,
                       std::int32_t grow) {
  (void)output;  // the same field as source
  return pass(rewrite_nfc, nullptr, true, source, capacity, length, grow != 0);
}

std::int32_t fold(NcharMapping mapping, std::uint8_t* output, std::int32_t capacity, std::uint8_t* source,
                  std::int32_t length, std::int32_t grow) {
  (void)output;
  return pass(rewrite_fold, mapping, false, source, capacity, length, grow != 0);
}

std::int32_t upper(std::uint32_t cp, std::uint32_t* out) {
  const std::int32_t n = unichrToSpecialUpperCase(out, cp);
  if (n > 0) return n;
  // Going through lower case first also covers title-case letters: U+01C5 goes to U+01C6 and from
  // there to U+01C4.
  out[0] = unichrToUpperCase(unichrToLowerCase(cp));
  return 1;
}

std::int32_t lower(std::uint32_t cp, std::uint32_t* out) {
  std::uint32_t special[3] = {0, 0, 0};
  const std::int32_t n = unichrToSpecialLowerCase(special, cp);
  if (n == 0) {
    out[0] = unichrToLowerCase(unichrToUpperCase(cp));
    return 1;
  }
  if (unichrCombiningClass(special[n - 1]) != 0) {
    out[0] = cp;  // a mapping that ends in a mark would leave it dangling
    return 1;
  }
  // A mapping to U+03B1, U+0342, U+03B9 is shortened here: the first two compose to U+1FB6, so the
  // result is U+1FB6, U+03B9.
  if (n == 3 && special[2] == kIota) {
    if (const std::uint32_t composite = unichrCompose(special[0], special[1]); composite != 0) {
      out[0] = composite;
      out[1] = kIota;
      return 2;
    }
  }
  std::copy(special, special + n, out);
  return n;
}

std::int32_t ncharnormalize_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity, std::int32_t* length) {
  return in_field(rewrite_nfc, nullptr, true, buffer + offset, capacity, length, true);
}

std::int32_t ncharfold_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity, std::int32_t* length,
                         std::int32_t mode) {
  // Must be read before in_field changes *length. A value that fills its field is returned without
  // its trailing blanks in the length: ab and a blank in a field of 3 give 2.
  const bool restore = *length != capacity;
  return in_field(rewrite_fold, mode == 1 ? upper : lower, false, buffer + offset, capacity, length, restore);
}

std::int32_t charfold_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity, std::int32_t* length,
                        std::int32_t mode) {
  std::uint8_t* b = buffer + offset;
  std::int32_t n = std::min(*length, capacity);
  if (n < 1) return 0;
  // Trailing blanks are set aside so that an expanding character can use their room. Trimming can
  // reach zero here; the loop is then skipped and the blanks are put back.
  const std::int32_t given = n;
  while (n > 0 && b[n - 1] == kBlank) --n;
  const std::int32_t stripped = given - n;
  std::int32_t lost = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t c = b[i];
    if (c == kSharpS) {
      // Two letters: the rest moves right by one within the capacity.
      if (n + 1 > capacity) ++lost;
      // At most capacity - 1 bytes still fit once one more is inserted. With 6 bytes in a field of
      // 7 and the sharp s at 4, kept is 6, the byte at 5 moves to 6, and n becomes 7.
      const std::int32_t kept = std::min(n, capacity - 1);
      if (kept > i + 1) std::memmove(b + i + 2, b + i + 1, static_cast<std::size_t>(kept - i - 1));
      n = kept + 1;
      b[i] = mode == 1 ? 'S' : 's';
      if (i + 1 < capacity) b[i + 1] = mode == 1 ? 'S' : 's';
      ++i;
      continue;
    }
    // Their upper-case forms, U+039C and U+0178, do not fit in one byte.
    if (c == kMicro || c == kYDiaeresis) continue;
    const std::uint32_t mapped = mode == 1 ? unichrToUpperCase(c) : unichrToLowerCase(c);
    if (mapped <= 0xFF) b[i] = static_cast<std::uint8_t>(mapped);
  }
  if (lost > 0) {
    *length = n + lost;
    return 1;
  }
  const std::int32_t with_blanks = std::min(n + stripped, capacity);
  std::memset(b + n, static_cast<int>(kBlank), static_cast<std::size_t>(with_blanks - n));
  *length = with_blanks;
  return 0;
}

std::int32_t ncharconcat_c(std::uint8_t* b1, std::int32_t o1, std::int32_t l1, const std::uint8_t* b2, std::int32_t o2,
                           std::int32_t l2) {
  std::uint8_t* v1 = b1 + o1;
  const std::uint8_t* v2 = b2 + o2;
  l1 = std::max(l1, 0);
  l2 = std::max(l2, 0);
  if (l2 == 0) return l1;
  std::int32_t run = 0;
  while (run < l2 && unichrMaybeNFC(get(v2, run)) != 0) ++run;
  if (l1 == 0 || run == 0) {
    std::memmove(v1 + kUnit * static_cast<std::ptrdiff_t>(l1), v2, static_cast<std::size_t>(kUnit) * l2);
    return l1 + l2;
  }
  // The seam: value 1 from its last starter, and the leading characters of value 2 that
  // may compose with it, normalised in place within their own length.
  std::memmove(v1 + kUnit * static_cast<std::ptrdiff_t>(l1), v2, static_cast<std::size_t>(kUnit) * run);
  std::int32_t seam = l1 - 1;
  while (seam > 0 && unichrCombiningClass(get(v1, seam)) != 0) --seam;
  std::uint8_t* s = v1 + kUnit * static_cast<std::ptrdiff_t>(seam);
  // For a, U+0316 joined with U+0301, b: run is 1, seam goes back to 0 and seam_length is 3.
  // Normalising gives U+00E1, U+0316, so total is 2, the b lands at position 2 and the result is
  // 3.
  const std::int32_t seam_length = l1 + run - seam;
  std::int32_t r = normalize(s, seam_length, s, seam_length, 0);
  if (r == kNcharNoncharacter) {
    r = seam_length;  // a noncharacter at the seam: the values are joined as they are
  } else if (r < 0) {
    r = normalize(s, seam_length, s, -r, 1);
  }
  // The grow pass also counts characters it dropped, but no more than seam_length are stored.
  r = std::min(r, seam_length);
  const std::int32_t total = seam + r;
  std::memmove(v1 + kUnit * static_cast<std::ptrdiff_t>(total), v2 + kUnit * static_cast<std::ptrdiff_t>(run),
               static_cast<std::size_t>(kUnit) * (l2 - run));
  return total + l2 - run;
}

// Runs the same two passes as ncharnormalize_c but leaves trailing blanks in the value. A result
// above capacity means that characters were dropped.
std::int32_t normalizeToNFC(std::uint8_t* nchar, std::int32_t capacity, std::int32_t length) {
  std::int32_t r = normalize(nchar, capacity, nchar, length, 0);
  if (r == kNcharNoncharacter) return -1;
  if (r < 0) r = normalize(nchar, capacity, nchar, -r, 1);
  return r;
}
