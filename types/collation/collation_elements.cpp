// Collation elements of a string: table lookups (tailoring, then the default table),
// canonical decomposition of the input, contractions, expansions, prevowels, implicit
// weights and numeric runs, and the primary step of the comparison.
//
// Everything lives in the iterator on the comparison's stack; only a value with more
// elements than the fixed element buffer holds takes heap storage for them.
#include <algorithm>

#include "types/collation/collation_internal.h"
#include "types/collation/ducet_tables.h"
#include "types/unicode/normalize.h"
#include "types/unicode/unicode_db.h"

using tavik::CollationIterator;
using tavik::CollationTableSet;
using namespace tavik::collation;

namespace {

// Doubles as "not a digit" in decimal_value. getInput turns it into 0 for its callers.
constexpr std::uint32_t kNoInput = 0xFFFFFFFF;
constexpr std::uint32_t kLastUndecomposed = 0xBF;  // Latin-1 characters are taken as they are
constexpr std::uint32_t kLargestNchar = 0xFFFFFF;
// Primary 0xFFFE with no lower weights, one above kBeyondUnicodePrimary, so the largest NCHAR
// value sorts after the other values beyond Unicode.
constexpr std::uint32_t kLargestNcharElement = 0xFFFE0000;
constexpr std::uint32_t kLargestCodePoint = 0x10FFFF;
constexpr std::uint32_t kBeyondUnicodePrimary = 0xFFFD;  // NCHAR values that are no code points
constexpr std::uint32_t kCommonLower = 0xA2;             // secondary 2, tertiary 0x22
constexpr std::int32_t kNumericDigits = 9;               // v < 10^9 fits the two 15-bit halves

const CollationTableSet kDefaultSet = {tavik::ducet::expansion, tavik::ducet::contraction, tavik::ducet::match};

// Elements are only ever appended, which keeps ElementBuffer::store's rule that k is at most the
// count stored so far.
void emit(CollationIterator* it, std::uint32_t element) { it->elements.store(it->element_write++, element); }

void emit_implicit(CollationIterator* it, std::uint32_t cp, std::uint32_t value) {
  if (cp > kLargestCodePoint) {
    // Not a code point: above all of Unicode, below the largest NCHAR value, in code order.
    emit(it, kBeyondUnicodePrimary << 16 | kCommonLower);
    // Bits 9 and up go into this primary and the low 9 bits into the next. 0x110000 gives
    // 0x88800000, then 0x80000000. The top bit keeps both primaries non-zero, so neither is passed
    // over as ignorable.
    emit(it, 0x80000000u | (cp >> 9) << 16);
    emit(it, 0x80000000u | (cp & 0x1FF) << 16);
    return;
  }
  // cp >> 14 is at most 0x43, so the three ranges cannot overlap: 0xFE80..0xFEC3, 0xFF00..0xFF43,
  // 0xFF80..0xFFC3. All of them stay below kBeyondUnicodePrimary. U+4E00 with kImplicitCore gives
  // 0xFE8100A2, then 0x9C000000.
  const std::uint32_t base = value == kImplicitCore ? 0xFE80 : value == kImplicitOther ? 0xFF00 : 0xFF80;
  emit(it, ((cp >> 14) + base) << 16 | kCommonLower);
  emit(it, 0x80000000u | (cp & 0x3FFF) << 17);
}

bool skipped(std::uint32_t cp, std::uint32_t value) {
  return value == kIgnorable || (value == kNotInTable && unichrIsIgnorable(cp) != 0);
}

std::uint32_t lookup(const CollationIterator* it, std::uint32_t cp, const CollationTableSet** set) {
  return table_value(it->tailoring, cp, set);
}

// Reordered marks can leave an earlier character unread behind a later one, hence the minimum
// rather than the first position. With marks of characters 1 and 2 swapped, taking the one from 2
// still leaves committed at 1.
void update_committed(CollationIterator* it) {
  if (it->pending_read >= it->pending_end) {
    it->committed = it->read;
    return;
  }
  it->committed = *std::min_element(it->pending_position + it->pending_read, it->pending_position + it->pending_end);
}

// Needs an unread pending code point; callers check pending_read or call input(it, 0) first.
std::uint32_t take_pending(CollationIterator* it) {
  const std::uint32_t cp = it->pending[it->pending_read];
  it->last_position = it->pending_position[it->pending_read];
  ++it->pending_read;
  update_committed(it);
  return cp;
}

// Takes out the k-th unread code point and closes the gap in both parallel arrays, so the marks
// before it stay pending in their order.
void remove_pending(CollationIterator* it, std::int32_t k) {
  const std::int32_t at = it->pending_read + k;
  std::copy(it->pending + at + 1, it->pending + it->pending_end, it->pending + at);
  std::copy(it->pending_position + at + 1, it->pending_position + it->pending_end, it->pending_position + at);
  --it->pending_end;
  update_committed(it);
}

// Marks of the pending code points from `from` on, stably into canonical order.
void order_marks(CollationIterator* it, std::int32_t from) {
  // Insertion sort that never moves a starter. Class 0 is never greater than cc, so no mark
  // crosses a starter either, and the strict comparison keeps marks of equal class in input order.
  // Classes 0, 230, 220 become 0, 220, 230.
  for (std::int32_t i = from + 1; i < it->pending_end; ++i) {
    const std::uint32_t cp = it->pending[i];
    const std::int32_t pos = it->pending_position[i];
    const std::int32_t cc = unichrCombiningClass(cp);
    if (cc == 0) continue;
    std::int32_t j = i;
    for (; j > from && unichrCombiningClass(it->pending[j - 1]) > cc; --j) {
      it->pending[j] = it->pending[j - 1];
      it->pending_position[j] = it->pending_position[j - 1];
    }
    it->pending[j] = cp;
    it->pending_position[j] = pos;
  }
}

// Reads the next character and the following ones with a non-zero combining class into
// the pending buffer, decomposed; false when nothing was read.
bool read_decomposed(CollationIterator* it) {
  // Moves the unread code points to the front, so that only they count against kPendingSize.
  // Offsets relative to pending_read, such as k in input, remain valid.
  if (it->pending_read > 0) {
    std::copy(it->pending + it->pending_read, it->pending + it->pending_end, it->pending);
    std::copy(it->pending_position + it->pending_read, it->pending_position + it->pending_end, it->pending_position);
    it->pending_end -= it->pending_read;
    it->pending_read = 0;
  }
  const std::int32_t first_new = it->pending_end;
  std::int32_t chars = 0;
  // The first character is read without a length check, so callers must make sure that read <
  // length.
  do {
    const std::uint32_t c = it->method->get_char(it->string, it->read);
    std::uint32_t parts[4] = {c, 0, 0, 0};
    const std::int32_t n = c > kLastUndecomposed ? unichrDecompose(parts, c) : 1;
    // A decomposition is stored whole or not at all. read has not moved yet, so the character is
    // not lost; if it was the first of this call, the result is false and input reports kNoInput.
    if (it->pending_end + n > kPendingSize) break;  // left for a later call
    for (std::int32_t i = 0; i < n; ++i) {
      it->pending[it->pending_end] = parts[i];
      // Every part of a decomposition carries its source character's index, so committed cannot
      // pass that character until all its parts are taken.
      it->pending_position[it->pending_end] = it->read;
      ++it->pending_end;
    }
    ++it->read;
    ++chars;
  } while (it->read < it->length && unichrCombiningClass(it->method->get_char(it->string, it->read)) != 0);
  // A single character keeps the order unichrDecompose gave it; sorting matters only once marks of
  // several characters meet.
  if (chars > 1) order_marks(it, first_new);
  update_committed(it);
  return chars > 0;
}

// Looks k code points past the next unread one without taking any, reading more as needed.
// kNoInput means the end of the string or a full pending buffer.
std::uint32_t input(CollationIterator* it, std::int32_t k) {
  while (it->pending_read + k >= it->pending_end) {
    if (it->read >= it->length || !read_decomposed(it)) return kNoInput;
  }
  return it->pending[it->pending_read + k];
}

std::uint32_t decimal_value(std::uint32_t c) {
  const std::int32_t d = unichrDecimalDigit(c);
  return d == 0 ? kNoInput : static_cast<std::uint32_t>(d - '0');
}

// A run of decimal digits collates as '0' followed by its value: first the high bits with
// the count of significant digits' complement as secondary, then the low bits.
void numeric_run(CollationIterator* it) {
  // Reads the string directly, so the pending buffer must be empty. A run longer than nine digits
  // is split: the next call starts a new group with its own '0' element.
  std::uint32_t v = 0;
  std::uint32_t zeros = 0;
  for (std::int32_t i = 0; i < kNumericDigits && it->read < it->length; ++i) {
    const std::uint32_t d = decimal_value(it->method->get_char(it->string, it->read));
    if (d == kNoInput) break;
    // Counts leading zeros only, since v stays 0 until the first other digit. "007" gives zeros =
    // 2 and v = 7.
    if (v == 0 && d == 0) ++zeros;
    v = v * 10 + d;
    it->last_position = it->read;
    ++it->read;
  }
  update_committed(it);
  const CollationTableSet* set = nullptr;
  // The value of '0' comes from the tailoring first, so numbers move along with a tailored digit
  // zero.
  const std::uint32_t zero = lookup(it, '0', &set);
  it->set = set;
  processCollationElement(it, zero);
  // Bits 15..29 of v become the primary. For 100000 it is 0x8003, and the next element has 0x86A0
  // (3 * 32768 + 1696). The secondary is 10 for "7" and 8 for "007"; with at most nine zeros it
  // never reaches 0.
  emit(it, 0x80000000u | (v & 0x3FFF8000u) << 1 | (10 - zeros) << 6);
  // Bit 15 of v lands on the top bit, which is set anyway, and higher bits are shifted out, so
  // just the low 15 bits count.
  emit(it, 0x80000000u | v << 16);
}

bool produce(CollationIterator* it, std::uint32_t cp) {
  if (cp == kLargestNchar) {
    emit(it, kLargestNcharElement);
    return true;
  }
  const CollationTableSet* set = nullptr;
  const std::uint32_t value = lookup(it, cp, &set);
  if (skipped(cp, value)) return false;
  // Ignorables are gone by now, so the values left here are 1, 2 and 3: the implicit weights.
  if (value <= kNotInTable) {
    emit_implicit(it, cp, value);
    return true;
  }
  // A value can produce nothing, for instance a contraction whose result is ignorable. Returning
  // false makes getNextCollationElement go on to the next code point.
  const std::int32_t before = it->element_write;
  it->set = set;
  processCollationElement(it, value);
  return it->element_write > before;
}

void contraction(CollationIterator* it, std::uint32_t value) {
  const CollationTableSet* set = it->set;
  const std::uint32_t start = list_start(value);
  const std::uint32_t count = list_count(value);
  // Ignorable code points between the start of a contraction and its continuation are dropped, so
  // they do not prevent a match.
  for (;;) {
    const std::uint32_t c = input(it, 0);
    const CollationTableSet* unused = nullptr;
    if (c == kNoInput || !skipped(c, lookup(it, c, &unused))) break;
    take_pending(it);
  }
  // The slot after the count entries holds the result for the case that nothing continues the
  // contraction.
  std::uint32_t result = set->contraction[start + count];
  std::int32_t previous = -1;
  for (std::int32_t k = 0;; ++k) {
    const std::uint32_t c = input(it, k);
    if (c == kNoInput) break;
    const std::int32_t cc = unichrCombiningClass(c);
    // A mark is blocked unless its class is higher than that of the mark skipped before it. After
    // a skipped 220 a 230 is still tried; after a skipped 230 another 230 is not.
    if (k > 0 && cc <= previous) break;
    std::uint32_t j = start;
    while (set->match[j] < c) ++j;  // the list ends in kEndOfList
    if (set->match[j] == c) {
      result = set->contraction[j];
      // Only the matching code point goes. Marks skipped on the way stay pending and get their own
      // elements later.
      remove_pending(it, k);
      break;
    }
    if (cc == 0) break;  // a starter that does not continue the contraction ends it
    previous = cc;
  }
  it->set = set;
  // The result may itself be tagged as a contraction, which then tries the next code point; longer
  // sequences match one step at a time.
  processCollationElement(it, result);
}

}  // namespace

namespace tavik::collation {

void ElementBuffer::grow() {
  std::vector<std::uint32_t> larger(2 * static_cast<std::size_t>(capacity_));
  // data_ may point into heap_, so the copy must come before the assignment that releases the old
  // storage.
  std::copy(data_, data_ + capacity_, larger.begin());
  heap_ = std::move(larger);
  data_ = heap_.data();
  capacity_ = static_cast<std::int32_t>(heap_.size());
}

const CollationTableSet& default_set() { return kDefaultSet; }

std::uint32_t table_value(const Tailoring* t, std::uint32_t cp, const CollationTableSet** set) {
  if (t != nullptr && cp < t->limit) {
    // Blocks of 32 code points may overlap in the slot array, so check must confirm the owner.
    // 0x61 is block 3, offset 1: slot base[3] + 1 counts only if its check is 3. Free and reserved
    // slots fall through to the default table.
    const std::int32_t slot = t->base[cp >> 5] + static_cast<std::int32_t>(cp & 31);
    const std::uint32_t v = t->value[slot];
    if (t->check[slot] == (cp >> 5) && v != kFreeSlot && v != kReservedSlot) {
      *set = &t->set;
      return v;
    }
  }
  *set = &kDefaultSet;
  return cp < ducet::kTableLimit ? ducet::lookup(cp) : kNotInTable;
}

// length is the end index in the string, not a count from start. The buffers are not cleared,
// because the zeroed counters make their old contents unreachable.
void start_iterator(CollationIteratorState& it, const CollationMethod* method, std::int32_t numeric,
                    const Tailoring* tailoring, const void* string, std::int32_t start, std::int32_t length) {
  it.method = method;
  it.numeric = numeric;
  it.tailoring = tailoring;
  it.set = &kDefaultSet;
  it.string = string;
  it.committed = it.read = it.last_position = start;
  it.length = length;
  it.pending_read = it.pending_end = 0;
  it.element_read = it.element_write = 0;
}

}  // namespace tavik::collation

std::int32_t getNextCollationElement(CollationIterator* it) {
  for (;;) {
    std::uint32_t cp = 0;
    // Pending code points precede everything at read, so they must be used up before the string is
    // touched again.
    if (it->pending_read < it->pending_end) {
      cp = take_pending(it);
    } else {
      if (it->read >= it->length) return 0;
      const std::uint32_t c = it->method->get_char(it->string, it->read);
      if (it->numeric != 0 && decimal_value(c) != kNoInput) {
        numeric_run(it);
        return 1;
      }
      // Characters up to 0xBF bypass the pending buffer. Marks after them are read by a later
      // call, or by contraction through input.
      if (c > kLastUndecomposed) {
        if (input(it, 0) == kNoInput) return 0;
        cp = take_pending(it);
      } else {
        cp = c;
        it->last_position = it->read;
        ++it->read;
        it->committed = it->read;
      }
    }
    if (produce(it, cp)) return 1;
  }
}

// it->set must already be the table set that value came from, since contractions and expansions
// index into it.
void processCollationElement(CollationIterator* it, std::uint32_t value) {
  if (value == kIgnorable) return;
  switch (tag_of(value)) {
    case kTagPrevowel:
      // The next character's elements are stored first, which swaps it with the prevowel. At the
      // end of the string nothing is added and the prevowel stands alone.
      getNextCollationElement(it);
      emit(it, (value & kPrimaryMask) | kCommonLower);
      return;
    case kTagContraction:
      contraction(it, value);
      return;
    case kTagExpansion: {
      // 0x01200306 has tag 6, count 3 and start 0x120, so it emits expansion[0x120] to
      // expansion[0x122].
      const std::uint32_t* e = it->set->expansion + list_start(value);
      for (std::uint32_t i = 0; i < list_count(value); ++i) emit(it, e[i]);
      return;
    }
    default:
      emit(it, value);
  }
}

std::uint32_t getInput(CollationIterator* it, std::int32_t k) {
  const std::uint32_t c = input(it, k);
  return c == kNoInput ? 0 : c;
}

// Returns the next non-zero primary in the upper 16 bits, or 0 at the end. Elements passed over
// stay in the buffer for the lower levels.
std::uint32_t getPrimaryOrder(CollationIterator* it, const tavik::CompiledCollation* collation) {
  for (;;) {
    if (it->element_read >= it->element_write) {
      const std::int32_t start = it->element_write;
      if (getNextCollationElement(it) == 0) return 0;
      // All pending marks are turned into elements first, so that the whole step is reversed at
      // once: secondaries 2, 5, 7 become 7, 5, 2, while primaries and tertiaries stay in place.
      if (collation->strength >= 2 && collation->accent_order == 1) {
        while (it->pending_read < it->pending_end) getNextCollationElement(it);
        // Secondaries of this step's elements in reverse order.
        for (std::int32_t i = start, j = it->element_write - 1; i < j; ++i, --j) {
          const std::uint32_t a = it->elements[i] & kSecondaryMask;
          const std::uint32_t b = it->elements[j] & kSecondaryMask;
          it->elements[i] = (it->elements[i] & ~kSecondaryMask) | b;
          it->elements[j] = (it->elements[j] & ~kSecondaryMask) | a;
        }
      }
      if (it->element_read >= it->element_write) continue;
    }
    // A reference, because the changes below must stay in the buffer for the later levels.
    std::uint32_t& e = it->elements[it->element_read++];
    const std::uint32_t p = e >> 16;
    if (collation->alternate != 0) {
      if (p >= 1 && p <= kLastVariablePrimary) {
        e &= kPrimaryMask;  // only the quaternary weight is left
        continue;
      }
      if (p != 0) {
        // The primary is returned from p, and its place in the element is reused: with alternate
        // 1, 0x234500A2 becomes 0xFFFF00A2 and 0x23450000 is returned.
        e = (collation->alternate == 1 ? kPrimaryMask : 0) | (e & ~kPrimaryMask);
        return p << 16;
      }
      // An ignorable after a variable element is ignored at every level.
      for (std::int32_t j = it->element_read - 2; j >= 0; --j) {
        const std::uint32_t q = it->elements[j] >> 16;
        if (q == 0) continue;
        if (q < 0xFFFF) e = 0;
        break;
      }
      continue;
    }
    if (p != 0) return p << 16;
  }
}
