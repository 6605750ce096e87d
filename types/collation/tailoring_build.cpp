// The rule compiler's back: merging rules with the same reset, the sparse index of the
// tailored code points, the weights of each difference relative to its reset, and
// contractions for tailored strings of several code points.
//
// Exhausted memory leaves through the memory handle's recovery point: no routine here has
// a non-trivial local object.
#include <algorithm>
#include <cstring>

#include "types/collation/collation_internal.h"
#include "types/collation/ducet_tables.h"
#include "types/collation/rule_compiler.h"

using tavik::CollationDifference;
using tavik::CollationRule;
using tavik::CompiledCollation;
using tavik::Tailoring;
using tavik::WorkString;
using namespace tavik::collation;

namespace {

// Bounds the local element arrays and is passed to getKey as their capacity, so raising it also
// raises the stack use of generateRule and addContraction.
constexpr std::int32_t kMaxElements = 32;
constexpr std::int32_t kExpansionStep = 256;
constexpr std::int32_t kContractionStep = 128;
constexpr std::int32_t kSlotExtra = 160;
// Tied to the shifts by 5, the masks with 31 and the 32-bit marks in makeIndex; it cannot change
// alone.
constexpr std::int32_t kBlockSize = 32;
constexpr std::uint32_t kTertiaryField = 0x3F;
constexpr std::uint32_t kLastEmptyResetPrimary = 0xFE7F;  // just below the implicit weights
enum Relation : std::int32_t { kPrimary = 1, kSecondary = 2, kTertiary = 3, kIdentical = 4 };

// Allocates a new table, copies the entries that fit and frees the old one, so pointers into the
// old table die here. Entries past the copied ones are not set, and a count of 0 still allocates
// one entry. T must be copyable with memcpy.
template <typename T>
T* resized(CompiledCollation& c, T* old, std::int32_t old_count, std::int32_t count) {
  auto* fresh = static_cast<T*>(memoryNew(c.handle, std::max(count, 1) * static_cast<std::int32_t>(sizeof(T))));
  if (old_count > 0) std::memcpy(fresh, old, static_cast<std::size_t>(std::min(old_count, count)) * sizeof(T));
  memoryDelete(c.handle, old);
  return fresh;
}

Tailoring& tailoring(CompiledCollation& c) { return *c.tailoring; }

// Has to run after every reallocation of one of these three tables, or t.set would keep naming
// freed memory. The slot tables, check and value, are not part of it.
void refresh_set(Tailoring& t) { t.set = {t.expansion, t.contraction, t.match}; }

bool equal(const WorkString* a, const WorkString* b) {
  return a->count == b->count && std::equal(a->code_points, a->code_points + a->count, b->code_points);
}

std::uint32_t primary(std::uint32_t e) { return e >> 16; }

// Moves every element's missing field (mask) from the next element that has one.
void pull_missing(std::uint32_t* e, std::int32_t n, std::uint32_t mask) {
  // Closes gaps in one field while keeping its order: primaries {0, P, Q} become {P, 0, Q} and
  // then {P, Q, 0}. The other fields of each element stay where they are.
  for (std::int32_t i = 0; i < n; ++i) {
    if ((e[i] & mask) != 0) continue;
    for (std::int32_t j = i + 1; j < n; ++j) {
      if ((e[j] & mask) == 0) continue;
      e[i] |= e[j] & mask;
      e[j] &= ~mask;
      break;
    }
  }
}

// The value of a list of elements: nothing, one element, or an expansion.
std::uint32_t elements_value(CompiledCollation& c, const std::uint32_t* e, std::int32_t n) {
  if (n == 0) return kIgnorable;
  // A single element still goes through element_value, because its bits could read as a list value
  // or a slot marker.
  if (n == 1) return element_value(c, e[0]);
  return list_value(static_cast<std::uint32_t>(add_expansion(c, e, n)), static_cast<std::uint32_t>(n), kTagExpansion);
}

// The elements a plain (non-contraction) value stands for.
std::int32_t value_elements(const CompiledCollation& c, std::uint32_t value, std::uint32_t* out) {
  if (value == kIgnorable) return 0;
  if (tag_of(value) != kTagExpansion) {
    out[0] = value;
    return 1;
  }
  // Cuts the list to what the caller's array holds for one value.
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::uint32_t>(list_count(value), kMaxElements));
  std::copy(c.tailoring->expansion + list_start(value), c.tailoring->expansion + list_start(value) + n, out);
  return n;
}

// Shifts the contraction values that start at or after `at`, where one entry is inserted.
void adjust_contractions(Tailoring& t, std::uint32_t at) {
  // Three cases: a list starting at the insertion point keeps its start and grows by one, a later
  // list moves up by one, and an earlier list stays as it is. If the new entry lands inside an
  // earlier list, addContraction raises that list's count itself.
  const auto adjust = [at](std::uint32_t& v) {
    // The two slot markers are ruled out before the tag is looked at, so neither is ever rewritten
    // as a list.
    if (v == kFreeSlot || v == kReservedSlot || tag_of(v) != kTagContraction) return;
    if (list_start(v) == at) {
      v = list_value(list_start(v), list_count(v) + 1, kTagContraction);
    } else if (list_start(v) > at) {
      v = list_value(list_start(v) + 1, list_count(v), kTagContraction);
    }
  };
  // List values live in the slots for first code points and in the contraction table for longer
  // strings, so both have to be walked.
  for (std::int32_t i = 0; i < t.slots_used; ++i) adjust(t.value[i]);
  for (std::int32_t i = 0; i < t.contraction_used; ++i) adjust(t.contraction[i]);
}

void reserve_contractions(CompiledCollation& c, std::int32_t more) {
  Tailoring& t = tailoring(c);
  // One step is enough because the callers ask for one or two entries at a time.
  if (t.contraction_used + more <= t.contraction_allocated) return;
  const std::int32_t n = t.contraction_allocated + kContractionStep;
  t.contraction = resized(c, t.contraction, t.contraction_used, n);
  t.match = resized(c, t.match, t.contraction_used, n);
  t.contraction_allocated = n;
  refresh_set(t);
}

// Splices the differences of later rules into the earlier rule that holds their reset
// string (the last such string), and drops the merged rules.
void merge_rules(CollationRule* rules) {
  // `before` is the last rule known to stay. It advances only when the rule after it is kept;
  // after a merge the same `before` meets its new successor.
  for (CollationRule* before = rules; before != nullptr && before->next != nullptr;) {
    CollationRule* r = before->next;
    CollationRule* owner = nullptr;
    CollationDifference* at = nullptr;  // null: at the head of the owner's differences
    // Scans all the earlier rules without stopping, so a later match overrides an earlier one.
    // Within a rule the reset is tested first, so a difference with the same string wins over it.
    for (CollationRule* q = rules; q != r; q = q->next) {
      if (equal(q->reset, r->reset)) {
        owner = q;
        at = nullptr;
      }
      for (CollationDifference* d = q->differences; d != nullptr; d = d->next) {
        if (equal(d->string, r->reset)) {
          owner = q;
          at = d;
        }
      }
    }
    if (owner == nullptr || r->differences == nullptr) {
      before = r;
      continue;
    }
    const std::int32_t relation = r->differences->relation;
    // Skips the differences weaker than the first one to be spliced in, so they stay attached to
    // the string they follow. With a <<< A < b, adding a << x skips A (3 > 2), stops at b (1) and
    // gives A, x, b.
    CollationDifference** link = at == nullptr ? &owner->differences : &at->next;
    while (*link != nullptr && (*link)->relation > relation) link = &(*link)->next;
    CollationDifference* last = r->differences;
    while (last->next != nullptr) last = last->next;
    // The whole chain is linked in by its last node; no difference is copied.
    last->next = *link;
    *link = r->differences;
    before->next = r->next;
  }
}

}  // namespace

namespace tavik::collation {

// Only grows, and leaves the new slots unset; makeIndex fills them as it raises slots_used. No
// refresh_set is needed, since t.set does not hold these tables.
void grow_slots(CompiledCollation& c, std::int32_t slots) {
  Tailoring& t = tailoring(c);
  if (slots <= t.slots_allocated) return;
  t.check = resized(c, t.check, t.slots_used, slots);
  t.value = resized(c, t.value, t.slots_used, slots);
  t.slots_allocated = slots;
}

// Returns an index instead of a pointer because the table may move at the next call. The elements
// must not lie inside t.expansion itself, as growing frees the old table before they are copied.
std::int32_t add_expansion(CompiledCollation& c, const std::uint32_t* elements, std::int32_t n) {
  Tailoring& t = tailoring(c);
  if (t.expansion_used + n > t.expansion_allocated) {
    // Growing by at least n makes one enlargement enough for a list of whatever length.
    const std::int32_t size = t.expansion_allocated + std::max(kExpansionStep, n);
    t.expansion = resized(c, t.expansion, t.expansion_used, size);
    t.expansion_allocated = size;
    refresh_set(t);
  }
  const std::int32_t start = t.expansion_used;
  std::memcpy(t.expansion + start, elements, static_cast<std::size_t>(n) * 4);
  t.expansion_used += n;
  return start;
}

std::uint32_t element_value(CompiledCollation& c, std::uint32_t element) {
  // An element can serve as its own value only if its tag is above kTagExpansion and it equals
  // neither slot marker. Any other is wrapped in an expansion of length one, so that readers of
  // the value do not take it for something else.
  if (tag_of(element) > kTagExpansion && element != kFreeSlot && element != kReservedSlot) return element;
  return list_value(static_cast<std::uint32_t>(add_expansion(c, &element, 1)), 1, kTagExpansion);
}

// Cuts each table to its used length once all rules are in. Indexes stay valid, since only the
// addresses change, and t.set is rebuilt last from the final ones.
void shrink_tailoring(CompiledCollation& c) {
  Tailoring& t = tailoring(c);
  t.expansion = resized(c, t.expansion, t.expansion_used, t.expansion_used);
  t.expansion_allocated = t.expansion_used;
  t.contraction = resized(c, t.contraction, t.contraction_used, t.contraction_used);
  t.match = resized(c, t.match, t.contraction_used, t.contraction_used);
  t.contraction_allocated = t.contraction_used;
  t.check = resized(c, t.check, t.slots_used, t.slots_used);
  t.value = resized(c, t.value, t.slots_used, t.slots_used);
  t.slots_allocated = t.slots_used;
  refresh_set(t);
}

}  // namespace tavik::collation

void generateDelta(CompiledCollation* c, CollationRule* rules) {
  merge_rules(rules);
  // Without rules or differences no Tailoring is allocated and c->tailoring is left as it was.
  // merge_rules accepts a null list, so it may run before this test.
  if (rules == nullptr || c->differences == 0) return;
  auto* t = static_cast<Tailoring*>(memoryNew(c->handle, sizeof(Tailoring)));
  // Zeroing sets the used and allocated counts to 0, which the growth routines rely on for their
  // first call.
  std::memset(static_cast<void*>(t), 0, sizeof(Tailoring));
  c->tailoring = t;
  // Must precede generateRule, which finds its slots through t.base and expects them to be
  // reserved.
  makeIndex(c, rules);
  for (CollationRule* r = rules; r != nullptr; r = r->next) generateRule(c, r);
  shrink_tailoring(*c);
  c->high_char = 181;
  c->high_char = highest_char(*c);
}

// Packs blocks of 32 code points into one shared slot array. Blocks may overlap as long as their
// marked positions do not, and t.base holds the offset chosen for each block.
void makeIndex(CompiledCollation* c, CollationRule* rules) {
  Tailoring& t = tailoring(*c);
  t.limit = c->largest_first + 1;
  // With a largest first code point of 233 the limit is 234, and 234 >> 5 is 7, which gives blocks
  // 0 to 7.
  t.blocks = static_cast<std::int32_t>(t.limit >> 5) + 1;
  t.base = static_cast<std::int32_t*>(memoryNew(c->handle, 4 * t.blocks));
  // The marked code points of each block as a 32-bit mask.
  auto* marks = static_cast<std::uint32_t*>(memoryNew(c->handle, 4 * t.blocks));
  std::memset(marks, 0, static_cast<std::size_t>(t.blocks) * 4);
  for (CollationRule* r = rules; r != nullptr; r = r->next) {
    for (CollationDifference* d = r->differences; d != nullptr; d = d->next) {
      // Only the first code point takes a slot; the rest of a longer string goes into the
      // contraction table.
      const std::uint32_t cp = d->string->code_points[0];
      marks[cp >> 5] |= 1u << (cp & 31);
    }
  }
  for (std::int32_t block = 0; block < t.blocks; ++block) {
    std::int32_t b = 0;
    // Tries offsets from 0 upwards. If slots 1 and 3 are taken, a block with marks 1 and 2 fails
    // at 0, 1 and 2 and fits at 3, using slots 4 and 5. Positions from slots_used on count as
    // free, so the search ends there at the latest.
    for (;; ++b) {
      bool fits = true;
      for (std::int32_t k = 0; k < kBlockSize && fits; ++k) {
        if ((marks[block] & (1u << k)) != 0 && b + k < t.slots_used) fits = t.value[b + k] == kFreeSlot;
      }
      if (fits) break;
    }
    if (b + kBlockSize > t.slots_allocated) {
      // The first allocation guesses two slots per difference; if that is too small, the block
      // gets its 32 slots and 128 spare ones.
      std::int32_t size = std::max(t.slots_allocated, 2 * c->differences);
      if (b + kBlockSize > size) size = b + kSlotExtra;
      grow_slots(*c, size);
    }
    for (; t.slots_used < b + kBlockSize; ++t.slots_used) {
      // t.blocks is one more than the last block number, so an unowned slot matches no block.
      t.check[t.slots_used] = static_cast<std::uint16_t>(t.blocks);
      t.value[t.slots_used] = kFreeSlot;
    }
    for (std::int32_t k = 0; k < kBlockSize; ++k) {
      if ((marks[block] & (1u << k)) == 0) continue;
      // Records the owner, because the 32-slot range of another block can cover this slot too. The
      // 16 bits suffice: code point 0x10FFFF lies in block 0x87FF.
      t.check[b + k] = static_cast<std::uint16_t>(block);
      // Keeps later blocks off the slot, and tells addContraction that the code point has no
      // tailored value yet.
      t.value[b + k] = kReservedSlot;
    }
    t.base[block] = b;
  }
  memoryDelete(c->handle, marks);
}

void generateRule(CompiledCollation* c, CollationRule* rule) {
  Tailoring& t = tailoring(*c);
  std::uint32_t reset[kMaxElements];
  std::int32_t n_reset = 0;
  std::uint32_t w = 0;
  const bool empty_reset = rule->reset->count == 0;
  if (empty_reset) {
    // An empty reset places its strings after the largest primary of the table; w then carries the
    // running weight from one difference to the next.
    w = (tavik::ducet::largest_primary + 2) << 16;
  } else {
    n_reset = getKey(c, reset, kMaxElements, rule->reset->code_points, rule->reset->count);
  }
  // Last reset elements with a primary and with a secondary; whether all primaries are
  // variable.
  const auto scan_reset = [&](std::int32_t& p, std::int32_t& s, bool& variable) {
    p = s = -1;
    // Stays true when the reset has no primary at all.
    variable = true;
    for (std::int32_t i = 0; i < n_reset; ++i) {
      if (primary(reset[i]) != 0) p = i;
      if ((reset[i] & kSecondaryMask) != 0) s = i;
      if (primary(reset[i]) > kLastVariablePrimary) variable = false;
    }
  };
  std::int32_t p = -1;
  std::int32_t s = -1;
  bool variable = true;
  scan_reset(p, s, variable);

  // The short form needs a reset of one element, a first difference that is primary or secondary,
  // and only tertiary or identical ones after it. One fixed step then serves the whole rule, and
  // only the tertiary varies.
  bool simple = n_reset == 1 && rule->differences != nullptr && rule->differences->relation <= kSecondary;
  for (CollationDifference* d = rule->differences ? rule->differences->next : nullptr; simple && d != nullptr; d = d->next) {
    std::uint32_t e[kMaxElements];
    const std::int32_t n = getKey(c, e, kMaxElements, d->string->code_points, d->string->count);
    simple = d->relation >= kTertiary && std::none_of(e + std::min(n, 1), e + n, [](std::uint32_t x) { return primary(x) > kLastVariablePrimary; });
  }
  // 0x10000 adds one to the primary, 0x40 one to the secondary, which sits just above the six
  // tertiary bits.
  const std::uint32_t simple_step = simple && rule->differences->relation == kPrimary ? 0x10000 : 0x40;

  bool empty_mode = empty_reset;
  std::uint32_t floor = 0;
  // A tertiary difference whose string has the tertiary of the one before it (or of the
  // reset) would compare equal to it: it gets the next tertiary weight instead.
  std::uint32_t previous_tertiary = n_reset > 0 ? reset[0] & kTertiaryField : 0;
  for (CollationDifference* d = rule->differences; d != nullptr; d = d->next) {
    std::uint32_t e[kMaxElements];
    const std::int32_t n = getKey(c, e, kMaxElements, d->string->code_points, d->string->count);
    // Counts the code points after the first, and is only ever raised.
    c->longest = std::max(c->longest, d->string->count - 1);
    std::uint32_t first_tertiary = n > 0 ? e[0] & kTertiaryField : 0;
    // The 0x1F test stops the increment before it would carry into the next bit.
    if (d->relation == kTertiary && first_tertiary == previous_tertiary && (first_tertiary & 0x1F) < 0x1F) {
      first_tertiary += 1;
    }
    previous_tertiary = first_tertiary;
    std::uint32_t value = 0;
    if (empty_mode) {
      // Each level steps its own field and resets the ones below: 0x00500000 becomes 0x005100A2 on
      // a primary, then 0x00510122 on a secondary and 0x00510123 on a tertiary. An identical
      // difference leaves w alone.
      if (d->relation == kPrimary) w = (w & kPrimaryMask) + 0x100A2;
      if (d->relation == kSecondary) w = (w & ~kTertiaryField) + 0xA2;
      if (d->relation == kTertiary) w += 1;
      value = element_value(*c, w);
      if (primary(w) >= kLastEmptyResetPrimary) {
        // Continue below the implicit weights as if w were the reset.
        empty_mode = false;
        reset[0] = w;
        n_reset = 1;
        scan_reset(p, s, variable);
        w = 0;
      }
    } else if (simple) {
      // For reset 0x1C470082 and a first tertiary of 2, a primary step gives 0x1C480082.
      value = element_value(*c, ((reset[0] & ~kTertiaryField) | first_tertiary) + simple_step);
    } else {
      std::int32_t relation = d->relation;
      // With no primary in the reset there is nothing to step at that level, so the next weaker
      // relation is used.
      if (relation == kPrimary && p < 0) relation = kSecondary;
      // Changes the rule's own copy of the reset, so the following differences build on it too.
      // Being an OR, it takes primary 0x1C46 to 0x1C47 once and leaves it there when repeated.
      if (relation == kPrimary) reset[p] |= 0x10000;
      if (relation == kSecondary && s >= 0) reset[s] |= 0x40;
      // Has room for up to 32 reset elements, the distinguishing element and the 31 further
      // elements of the string.
      std::uint32_t out[2 * kMaxElements + 1];
      std::int32_t k = 0;
      // An identical difference keeps the reset's own tertiaries, so it compares equal to
      // the reset at every level.
      const std::uint32_t keep = relation == kIdentical ? ~0u : ~kTertiaryField;
      for (std::int32_t i = 0; i < n_reset; ++i) out[k++] = reset[i] & keep;
      if (p >= 0 || s >= 0) {
        if (relation == kPrimary) {
          // floor remembers the strongest relation seen so far in the rule (63, then 0xFFC0, then
          // the two primary values). w restarts only when a stronger one first appears; weaker
          // differences after it keep counting from the current w.
          if (floor <= 0x1FFEFFFF) {
            floor = variable ? 0x1FFF0000 : 0xFFFF0000;
            w = variable ? 0 : 0x20000000;
          }
          // After a reset that is not variable, two primaries give 0x20010040 and 0x20020040; a
          // secondary after them gives 0x20020080.
          w = (w & kPrimaryMask) + 0x10040;
        } else if (relation == kSecondary) {
          if (floor <= 0xFFBF) {
            floor = 0xFFC0;
            w = 0;
          }
          w = (w & ~kTertiaryField) + 0x40;
        } else if (relation == kTertiary && floor < 63) {
          floor = 63;
          w = 0;
        }
        // floor is still 0 only while the rule has had nothing but identical differences, and
        // those need no distinguishing element.
        if (floor != 0) out[k++] = first_tertiary | w;
        if (std::any_of(e + std::min(n, 1), e + n, [](std::uint32_t x) { return primary(x) > kLastVariablePrimary; })) {
          // The further elements of the string give only their tertiaries, so its case and variant
          // marks still count at the third level.
          for (std::int32_t i = 1; i < n; ++i) out[k++] = e[i] & kTertiaryField;
        }
        // Each field is closed up on its own. {0x1C470080, 0x20010042} becomes {0x1C470082,
        // 0x20010040}: the string's tertiary moves into the first element, whose own was cleared
        // above.
        pull_missing(out, k, kPrimaryMask);
        pull_missing(out, k, kSecondaryMask);
        pull_missing(out, k, kTertiaryField);
        while (k > 0 && out[k - 1] == 0) --k;
      }
      value = k == 0 ? kIgnorable
                     : list_value(static_cast<std::uint32_t>(add_expansion(*c, out, k)), static_cast<std::uint32_t>(k),
                                  kTagExpansion);
    }
    const std::uint32_t cp = d->string->code_points[0];
    const std::int32_t slot = t.base[cp >> 5] + static_cast<std::int32_t>(cp & 31);
    // The current value is passed by copy and the result stored afterwards, which also replaces
    // whatever adjust_contractions did to this slot meanwhile.
    t.value[slot] = addContraction(c, t.value[slot], value, kNoPrefix, d->string->code_points, d->string->count);
  }
}

// Returns the value to store where `current` came from. A list has its next code points in
// ascending order in match, their values beside them in contraction, and a kEndOfList entry with
// the value of the starter alone. Each recursion consumes one code point.
std::uint32_t addContraction(CompiledCollation* c, std::uint32_t current, std::uint32_t value, std::uint32_t prefix,
                             const std::uint32_t* cps, std::int32_t count) {
  const bool is_contraction =
      current != kFreeSlot && current != kReservedSlot && tag_of(current) == kTagContraction;
  if (count <= 1) {
    if (!is_contraction) return value;
    // The starter already has a list, so only its end entry, just past the counted ones, changes;
    // the longer strings survive.
    tailoring(*c).contraction[list_start(current) + list_count(current)] = value;
    return current;
  }
  if (is_contraction) {
    Tailoring& t = tailoring(*c);
    const std::uint32_t start = list_start(current);
    std::uint32_t n = list_count(current);
    std::uint32_t at = start;
    while (at < start + n && t.match[at] < cps[1]) ++at;
    if (at == start + n || t.match[at] != cps[1]) {
      reserve_contractions(*c, 1);
      // Runs before the entries move, while contraction_used still counts exactly the old ones.
      adjust_contractions(t, at);
      const auto moved = static_cast<std::size_t>(t.contraction_used) - at;
      std::memmove(t.match + at + 1, t.match + at, moved * 4);
      std::memmove(t.contraction + at + 1, t.contraction + at, moved * 4);
      t.match[at] = cps[1];
      t.contraction[at] = kReservedSlot;
      ++t.contraction_used;
      ++n;
      // `current` is a local copy that the adjustment did not reach, so it is rebuilt with the new
      // count.
      current = list_value(start, n, kTagContraction);
    }
    const std::uint32_t alone = t.contraction[start + n];
    // The value of the string so far goes along as prefix, in case the next code point needs a
    // default of its own.
    const std::uint32_t next = addContraction(c, t.contraction[at], value, alone, cps + 1, count - 1);
    // The recursion may have reallocated the table, so it is fetched again. The index still holds,
    // because a nested list is appended behind the list that refers to it.
    tailoring(*c).contraction[at] = next;
    return current;
  }
  // The starter on its own: its tailored value, or its elements so far; after a prefix
  // (the code points before it in a longer contraction) the prefix's elements come first.
  std::uint32_t alone = current;
  if (current == kFreeSlot || current == kReservedSlot) {
    // Sized for the prefix's elements followed by those of one code point, up to 32 each.
    std::uint32_t e[2 * kMaxElements];
    std::int32_t k = prefix != kNoPrefix ? value_elements(*c, prefix, e) : 0;
    k += getKey(c, e + k, kMaxElements, cps, 1);
    alone = elements_value(*c, e, k);
  }
  reserve_contractions(*c, 2);
  Tailoring& t = tailoring(*c);
  const auto at = static_cast<std::uint32_t>(t.contraction_used);
  t.match[at] = cps[1];
  t.contraction[at] = kReservedSlot;
  t.match[at + 1] = kEndOfList;
  t.contraction[at + 1] = alone;
  t.contraction_used += 2;
  // For a string abc the list of a takes entries 0 and 1 (b, end), and this call adds entries 2
  // and 3 (c, end). Entry 0 then refers to the list at 2, and entry 3 holds the elements of ab.
  const std::uint32_t next = addContraction(c, kReservedSlot, value, alone, cps + 1, count - 1);
  tailoring(*c).contraction[at] = next;
  // The count leaves out the end entry.
  return list_value(at, 1, kTagContraction);
}
