// Multi-level comparison of two strings under a compiled collation, prefix matching, the
// access tables of the three string forms, keys and the highest CHAR character.
//
// The iterators live on the stack of one comparison; the collation is only read.
#include <algorithm>

#include "types/collation/collation_internal.h"
#include "types/unicode/unicode_db.h"

using tavik::CollationIterator;
using tavik::CollationMethod;
using tavik::CompiledCollation;
using namespace tavik::collation;

namespace {

constexpr std::uint32_t kBlank = 0x20;
constexpr std::uint32_t kKanaSmall = 15, kKanaNormal = 17;

std::int32_t first_difference(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2,
                              std::uint32_t (*get)(const void*, std::int32_t)) {
  // Only the common length is read; "ab" against "abc" finds no difference there and gives 2, the
  // shorter length.
  const std::int32_t n = std::min(n1, n2);
  for (std::int32_t k = 0; k < n; ++k) {
    if (get(s1, k) != get(s2, k)) return k;
  }
  return n1 == n2 ? -1 : n;
}

std::int32_t sign(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Compares the fields (by `field`, 0 = not compared) of the elements of two buffers in
// order; a buffer that runs out gives 0.
template <typename Field>
std::int32_t compare_fields(const CollationIterator& a, const CollationIterator& b, bool backward, Field field) {
  // Backward order starts at each buffer's own last element, so buffers of different lengths are
  // aligned at their ends. An empty buffer starts at -1 and yields 0 at once.
  std::int32_t i = backward ? a.element_write - 1 : 0;
  std::int32_t j = backward ? b.element_write - 1 : 0;
  const std::int32_t step = backward ? -1 : 1;
  // Zero fields are passed over, so an element ignorable at this level does not shift the pairing:
  // fields 0, 5 and a lone 5 compare equal. The index is left behind the returned element for the
  // next round.
  const auto next = [&](const CollationIterator& it, std::int32_t& k) -> std::uint32_t {
    for (; k >= 0 && k < it.element_write; k += step) {
      const std::uint32_t f = field(it.elements[k]);
      if (f != 0) {
        k += step;
        return f;
      }
    }
    return 0;
  };
  for (;;) {
    const std::uint32_t fa = next(a, i);
    const std::uint32_t fb = next(b, j);
    // An exhausted buffer gives 0, which is below every real field, so the string with fewer
    // fields sorts first.
    if (fa != fb) return fa < fb ? -1 : 1;
    // Both values are 0 here, which means both buffers have run out without a difference.
    if (fa == 0) return 0;
  }
}

std::uint32_t kana_class(std::uint32_t t) {
  // Tertiary values 13, 15 and 16 fall together as 15, and 14, 17 and 18 as 17, so level 3 does
  // not see the differences within a group; other values pass unchanged.
  if (t == 13 || t == 15 || t == 16) return kKanaSmall;
  if (t == 14 || t == 17 || t == 18) return kKanaNormal;
  return t;
}

void merge_narrow_kana(CollationIterator& it) {
  for (std::int32_t k = 0; k < it.element_write; ++k) {
    const std::uint32_t t = it.elements[k] & 0x1F;
    // This rewrites the buffered element itself, 16 to 15 and 18 to 17, so the later level 4 pass
    // no longer sees those two differences either. Values 13 and 14 are kept, which leaves 13
    // against 15 to be decided at level 4.
    if (t == 16 || t == 18) it.elements[k] = (it.elements[k] & ~kTertiaryMask) | (t == 16 ? kKanaSmall : kKanaNormal);
  }
}

std::int32_t lower_levels(const CompiledCollation& c, CollationIterator& a, CollationIterator& b) {
  // Called once the primaries have proved equal; each level is looked at only when the ones before
  // it tie and the strength reaches it.
  if (c.strength < 2) return 0;
  std::int32_t r = compare_fields(a, b, c.accent_order == 1, [](std::uint32_t e) { return (e & kSecondaryMask) >> 6; });
  if (r != 0 || c.strength < 3) return r;
  const bool kana = c.hiragana != 0 && c.case_first == 0;
  if (kana) {
    merge_narrow_kana(a);
    merge_narrow_kana(b);
  }
  // With upper case first, bit 0x20 takes part in the comparison as well; otherwise only the low
  // five bits count.
  const std::uint32_t mask = c.case_first != 0 ? 0x3F : 0x1F;
  r = compare_fields(a, b, false, [&](std::uint32_t e) {
    if ((e & kTertiaryMask) == 0) return 0u;
    return kana ? kana_class(e & 0x1F) : (e & mask);
  });
  if (r != 0 || c.strength < 4) return r;
  if (c.hiragana != 0) {
    // Here the values are compared without kana_class, so the 13 and 15 that level 3 treated as
    // equal now differ.
    r = compare_fields(a, b, false, [](std::uint32_t e) { return e & 0x1F; });
    if (r != 0) return r;
  }
  // The last tie-break compares the upper halves of the elements as they stand in the buffers
  // after the level 1 pass.
  if (c.alternate != 0) return compare_fields(a, b, false, [](std::uint32_t e) { return e >> 16; });
  return 0;
}

// The level-1 weight an unread buffered element will give.
bool has_level1_weight(const CompiledCollation& c, std::uint32_t e) {
  const std::uint32_t p = e >> 16;
  // With alternate handling on, primaries up to kLastVariablePrimary count as having no weight at
  // level 1.
  return p != 0 && !(c.alternate != 0 && p <= kLastVariablePrimary);
}

// The pattern has ended: the subject must be at the end of a character (with its
// following marks) whose remaining elements carry no primary. Returns the matched length,
// or -1 when the pattern ends inside a character of the subject.
std::int32_t match_end(const CompiledCollation& c, CollationIterator& s) {
  // Elements already produced but not yet read belong to a character the pattern has covered only
  // in part; one with a weight means the pattern ended inside it.
  for (std::int32_t k = s.element_read; k < s.element_write; ++k) {
    if (has_level1_weight(c, s.elements[k])) return -1;
  }
  for (;;) {
    bool more = false;
    // Pending code points come before the rest of the string. One is still part of the match if it
    // has the position of the last character read or is a combining mark.
    if (s.pending_read < s.pending_end) {
      more = s.pending_position[s.pending_read] == s.last_position ||
             unichrCombiningClass(s.pending[s.pending_read]) != 0;
    } else if (s.read < s.length) {
      // With nothing pending, the next character is only looked at, so a character that starts a
      // new match position is not consumed.
      more = unichrCombiningClass(s.method->get_char(s.string, s.read)) != 0;
    }
    if (!more) return s.committed;
    const std::int32_t before = s.element_write;
    getNextCollationElement(&s);
    // Only the elements added by this step are checked. They stay in the buffer, so lower_levels
    // compares the marks too: a pattern without an accent fails at level 2 if a following mark has
    // a secondary weight.
    for (std::int32_t k = before; k < s.element_write; ++k) {
      if (has_level1_weight(c, s.elements[k])) return -1;
    }
  }
}

// Where both strings start: near the first difference, but early enough that every
// contraction, combining sequence and digit run around it is read whole.
std::int32_t start_position(const CompiledCollation& c, const CollationMethod* m, const void* s, std::int32_t d) {
  // A backward accent comparison can run on into the common prefix when one side has fewer accents
  // behind it, so the whole strings are needed.
  if (d <= c.longest || c.accent_order == 1) return 0;
  // A contraction can begin before the difference, hence the step back: with longest 2 and d 10
  // the start is 8. All positions examined from here down lie in the common prefix, so the result
  // holds for both strings.
  std::int32_t start = d - c.longest;
  while (start > 0 && unichrCombiningClass(m->get_char(s, start)) != 0) --start;
  // A digit run is weighed as a whole, so starting in its middle would lose its leading digits.
  if (c.numeric != 0) {
    while (start > 0 && unichrDecimalDigit(m->get_char(s, start - 1)) != 0) --start;
  }
  return start;
}

std::uint32_t code_point_at(const void* base, std::int32_t k) { return static_cast<const std::uint32_t*>(base)[k]; }
std::uint32_t nchar_at(const void* base, std::int32_t k) {
  // Three bytes per character, most significant first: 01 02 03 gives 0x010203. The offset is
  // widened before the multiplication so that it cannot overflow 32 bits.
  const auto* p = static_cast<const std::uint8_t*>(base) + 3 * static_cast<std::ptrdiff_t>(k);
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}
std::uint32_t byte_at(const void* base, std::int32_t k) { return static_cast<const std::uint8_t*>(base)[k]; }

// The length without trailing blanks.
std::int32_t trimmed(const CollationMethod& m, const void* s, std::int32_t n) {
  while (n > 0 && m.get_char(s, n - 1) == kBlank) --n;
  // An all-blank string gives 0; a negative length comes back unchanged, and compare_strings
  // raises it to 0.
  return n;
}

}  // namespace

namespace tavik::collation {

// The initializers follow the field order of CollationMethod: character, address, binary
// comparison.
const CollationMethod code_point_method = {getChar, getRef, compareBinary};
const CollationMethod nchar_method = {getCharNCHAR, getRefNCHAR, compareBinaryNCHAR};
const CollationMethod char_method = {getCharCHAR, getRefCHAR, compareBinaryCHAR};

// A null match selects a full comparison; otherwise s1 is a pattern for the beginning of s2, and
// *match receives the matched length or a negative skip on every return path.
std::int32_t compare_strings(const CompiledCollation& c, const CollationMethod* m, const void* s1, std::int32_t n1,
                             const void* s2, std::int32_t n2, std::int32_t* match) {
  n1 = std::max(n1, 0);
  n2 = std::max(n2, 0);
  std::int32_t start = 0;
  if (match == nullptr) {
    const std::int32_t d = m->compare_binary(s1, n1, s2, n2);
    // Identical strings need no elements. Matching does not take this shortcut, since it has to
    // report a length.
    if (d < 0) return 0;
    start = start_position(c, m, s1, d);
  }
  const std::int32_t numeric = match == nullptr ? c.numeric : 0;
  CollationIterator a;
  CollationIterator b;
  start_iterator(a, m, numeric, c.tailoring, s1, start, n1);
  start_iterator(b, m, numeric, c.tailoring, s2, start, n2);
  // Stays -1 if the pattern has no primary at all and match_end fails in the first round.
  std::int32_t skip = -1;
  std::int32_t matched = 0;
  for (bool first = true;; first = false) {
    const std::uint32_t p1 = getPrimaryOrder(&a, &c);
    // The pattern's end is tested before the subject is read again, so the subject is not advanced
    // past the match.
    if (match != nullptr && p1 == 0) {
      matched = match_end(c, b);
      if (matched < 0) {
        *match = skip;
        return 1;
      }
      break;
    }
    const std::uint32_t p2 = getPrimaryOrder(&b, &c);
    // The first subject primary fixes the skip: with 3 characters committed it is -3. The minimum
    // of 1 keeps a failure negative, distinct from an empty match of 0, and makes a caller's
    // search advance.
    if (match != nullptr && first) skip = -std::max(1, b.committed);
    // A subject that ends first gives p2 = 0 against a non-zero p1, so this also ends a failed
    // match.
    if (p1 != p2) {
      if (match != nullptr) *match = skip;
      return sign(p1, p2);
    }
    if (p1 == 0) break;
  }
  // Both buffers still hold the elements read from the start position on, which the lower levels
  // now go through again.
  const std::int32_t r = lower_levels(c, a, b);
  if (match != nullptr) *match = r == 0 ? matched : skip;
  return r;
}

std::int32_t highest_char(const CompiledCollation& c) {
  std::uint8_t high = static_cast<std::uint8_t>(c.high_char);
  for (std::int32_t b = 255; b >= 1; --b) {
    const auto candidate = static_cast<std::uint8_t>(b);
    // The comparison is strict, so among bytes that sort equal the one already held stays. The
    // single bytes are passed untrimmed, so a blank competes as a character.
    if (compare_strings(c, &char_method, &candidate, 1, &high, 1, nullptr) > 0) high = candidate;
  }
  return high;
}

}  // namespace tavik::collation

std::uint32_t getChar(const void* base, std::int32_t k) { return code_point_at(base, k); }
const void* getRef(const void* base, std::int32_t k) { return static_cast<const std::uint32_t*>(base) + k; }
std::int32_t compareBinary(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2) {
  return first_difference(s1, n1, s2, n2, code_point_at);
}
std::uint32_t getCharNCHAR(const void* base, std::int32_t k) { return nchar_at(base, k); }
const void* getRefNCHAR(const void* base, std::int32_t k) {
  return static_cast<const std::uint8_t*>(base) + 3 * static_cast<std::ptrdiff_t>(k);
}
std::int32_t compareBinaryNCHAR(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2) {
  return first_difference(s1, n1, s2, n2, nchar_at);
}
std::uint32_t getCharCHAR(const void* base, std::int32_t k) { return byte_at(base, k); }
const void* getRefCHAR(const void* base, std::int32_t k) { return static_cast<const std::uint8_t*>(base) + k; }
std::int32_t compareBinaryCHAR(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2) {
  return first_difference(s1, n1, s2, n2, byte_at);
}

std::int32_t compare(CompiledCollation* c, const void* s1, std::int32_t n1, const void* s2, std::int32_t n2) {
  // A collation without an access table is compared as code points.
  const CollationMethod* m = c->method != nullptr ? c->method : &code_point_method;
  // The match result stays with this call: other threads compare with the same collation.
  std::int32_t match = 0;
  return compare_strings(*c, m, s1, n1, s2, n2, c->match_flag != 0 ? &match : nullptr);
}

std::int32_t collatorCompare(const CompiledCollation* c, const tavik::UnicodeString* u1, const tavik::UnicodeString* u2) {
  return compare_strings(*c, &code_point_method, u1->value, u1->length, u2->value, u2->length, nullptr);
}

std::int32_t collatorCompareNCHAR(const CompiledCollation* c, const std::uint8_t* s1, std::int32_t n1,
                                  const std::uint8_t* s2, std::int32_t n2) {
  // Trimming comes before the binary comparison, so "a" and "a" with trailing blanks are already
  // identical there.
  return compare_strings(*c, &nchar_method, s1, trimmed(nchar_method, s1, n1), s2, trimmed(nchar_method, s2, n2),
                         nullptr);
}

std::int32_t collatorCompareCHAR(const CompiledCollation* c, const std::uint8_t* s1, std::int32_t n1,
                                 const std::uint8_t* s2, std::int32_t n2) {
  return compare_strings(*c, &char_method, s1, trimmed(char_method, s1, n1), s2, trimmed(char_method, s2, n2), nullptr);
}

std::int32_t collatorMatch(const CompiledCollation* c, const tavik::UnicodeString* pattern,
                           const tavik::UnicodeString* subject) {
  std::int32_t result = 0;
  // The order returned is dropped: result alone tells a match (0 or more) from a failure
  // (negative).
  compare_strings(*c, &code_point_method, pattern->value, pattern->length, subject->value, subject->length, &result);
  return result;
}

std::int32_t collatorMatchNCHAR(const CompiledCollation* c, const std::uint8_t* pattern, std::int32_t pattern_length,
                                const std::uint8_t* subject, std::int32_t subject_length) {
  std::int32_t result = 0;
  compare_strings(*c, &nchar_method, pattern, pattern_length, subject, subject_length, &result);
  return result;
}

std::int32_t collatorMatchCHAR(const CompiledCollation* c, const std::uint8_t* pattern, std::int32_t pattern_length,
                               const std::uint8_t* subject, std::int32_t subject_length) {
  std::int32_t result = 0;
  compare_strings(*c, &char_method, pattern, pattern_length, subject, subject_length, &result);
  return result;
}

std::int32_t getKey(const CompiledCollation* c, std::uint32_t* buffer, std::int32_t capacity, const std::uint32_t* string,
                    std::int32_t length) {
  CollationIterator it;
  // The collation's numeric setting applies here, unlike in matching, while strength and alternate
  // are not consulted.
  start_iterator(it, &code_point_method, c->numeric, c->tailoring, string, 0, std::max(length, 0));
  // Each character's elements go to the caller's buffer at once and the iterator's buffer
  // starts over: producing elements never looks back at earlier ones, and a long string
  // thus needs no more than the fixed buffer.
  std::int32_t n = 0;
  while (n < capacity && getNextCollationElement(&it) != 0) {
    // A character's elements may be cut off at the end of the buffer: with capacity 4 and 3
    // stored, only the first of two is copied. The loop then stops because n equals capacity.
    const std::int32_t k = std::min(it.element_write, capacity - n);
    std::copy(it.elements.data(), it.elements.data() + k, buffer + n);
    n += k;
    it.element_write = 0;
  }
  return n;
}

std::int32_t collatorGetKey(const CompiledCollation* c, std::uint32_t* buffer, std::int32_t capacity,
                            const tavik::UnicodeString* string) {
  return getKey(c, buffer, capacity, string->value, string->length);
}

// Returns the stored field; highest_char is not run here.
std::int32_t collatorHighCHAR(const CompiledCollation* c) { return c->high_char; }
