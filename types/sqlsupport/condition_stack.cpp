// Condition stack accessors over the word-space layout described in the header.
#include "types/sqlsupport/condition_stack.h"

#include <span>

namespace {

// Keeps a stack of five-word entries in word memory owned by the caller, with the entry count in
// the word just before the area's index. The routines view that memory through Stack and change it
// in place, so nothing is held here between calls. lrcssinit1 has to run first, because push, pop,
// poll, poke and search all rely on the count it sets. Push fills the slot above the top and then
// raises the count; pop copies the top out and lowers it; polls and pokes share top_word.
constexpr std::int32_t entry_words = 5;
// Word positions inside an entry.
constexpr int at_condition_id = 0;
constexpr int at_item_pointer = 1;
constexpr int at_sqlstate = 2;
constexpr int at_atomic = 3;
constexpr int at_sql_condition_id = 4;

constexpr std::int32_t ok = 0;
constexpr std::int32_t empty = -1;
constexpr std::int32_t no_match = -2;

// A view that owns nothing: it pairs the word space with the area's index. Its methods are const
// yet give write access, since only the pointer is const and not the words behind it.
struct Stack {
  std::int32_t* space;
  std::int32_t area;

  // Returned by reference, so assigning to it or stepping it changes the stored count itself.
  std::int32_t& count() const { return space[area - 1]; }
  // k is taken as given, with no check against the count. With area 4, entry 1 covers words 9 to
  // 13.
  std::span<std::int32_t, entry_words> entry(std::int32_t k) const {
    return std::span<std::int32_t, entry_words>(space + area + entry_words * k, entry_words);
  }
  // Needs a count of at least 1: at 0 it would give entry -1, which lies before the area. Callers
  // test the count first.
  std::span<std::int32_t, entry_words> top() const { return entry(count() - 1); }
};

// Reads (or, with a value, writes) one word of the top entry.
void top_word(std::int32_t* status, const Stack& s, int word, std::int32_t* read, const std::int32_t* write) {
  // A negative count is treated as empty too. The early return leaves both the output and the
  // stack as they were.
  if (s.count() <= 0) {
    *status = empty;
    return;
  }
  // The polls pass only read and the pokes only write, so one call does one of the two.
  if (read != nullptr) *read = s.top()[word];
  if (write != nullptr) s.top()[word] = *write;
  *status = ok;
}

}  // namespace

// The extra word is the count, which sits first, at word area - 1. Three entries need 16 words.
std::int32_t lrcsssize1_c(std::int32_t entries) { return entry_words * entries + 1; }
std::int32_t lrcsssize1(const std::int32_t* entries) { return lrcsssize1_c(*entries); }

void lrcssinit1(std::int32_t* status, std::int32_t* space, const std::int32_t* area) {
  // Only the count is cleared. Old entry words stay but are out of reach, and a push overwrites
  // all five of its slot.
  Stack{space, *area}.count() = 0;
  *status = ok;
}

void lrcsspush1_c(std::int32_t* status, std::int32_t* space, std::int32_t area, std::int32_t condition_id,
                  std::int32_t item_pointer, std::int32_t sqlstate, std::int32_t atomic,
                  std::int32_t sql_condition_id) {
  const Stack s{space, area};
  // The count is also the number of the first free slot: with area 4 and two entries, the new one
  // goes to words 14 to 18.
  const auto e = s.entry(s.count());
  e[at_condition_id] = condition_id;
  e[at_item_pointer] = item_pointer;
  e[at_sqlstate] = sqlstate;
  e[at_atomic] = atomic;
  e[at_sql_condition_id] = sql_condition_id;
  ++s.count();
  *status = ok;
}

void lrcsspush1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, const std::int32_t* condition_id,
                const std::int32_t* item_pointer, const std::int32_t* sqlstate, const std::int32_t* atomic,
                const std::int32_t* sql_condition_id) {
  lrcsspush1_c(status, space, *area, *condition_id, *item_pointer, *sqlstate, *atomic, *sql_condition_id);
}

void lrcsspop1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, std::int32_t* condition_id,
               std::int32_t* item_pointer, std::int32_t* sqlstate, std::int32_t* atomic,
               std::int32_t* sql_condition_id) {
  const Stack s{space, *area};
  if (s.count() <= 0) {
    *status = empty;
    return;
  }
  const auto e = s.top();
  *condition_id = e[at_condition_id];
  *item_pointer = e[at_item_pointer];
  *sqlstate = e[at_sqlstate];
  *atomic = e[at_atomic];
  *sql_condition_id = e[at_sql_condition_id];
  // Lowered after the copy. The entry's words stay in the area until the next push overwrites
  // them.
  --s.count();
  *status = ok;
}

void lrcsspollcid1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, std::int32_t* condition_id) {
  top_word(status, Stack{space, *area}, at_condition_id, condition_id, nullptr);
}

void lrcsspollcip1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, std::int32_t* item_pointer) {
  top_word(status, Stack{space, *area}, at_item_pointer, item_pointer, nullptr);
}

void lrcsspollsqlsta1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, std::int32_t* sqlstate) {
  top_word(status, Stack{space, *area}, at_sqlstate, sqlstate, nullptr);
}

void lrcsspollatomic1(std::int32_t* status, std::int32_t* space, const std::int32_t* area, std::int32_t* atomic) {
  top_word(status, Stack{space, *area}, at_atomic, atomic, nullptr);
}

void lrcsspokecip1_c(std::int32_t* status, std::int32_t* space, std::int32_t area, std::int32_t item_pointer) {
  top_word(status, Stack{space, area}, at_item_pointer, nullptr, &item_pointer);
}

void lrcsspokecip1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                   const std::int32_t* item_pointer) {
  lrcsspokecip1_c(status, space, *area, *item_pointer);
}

void lrcsspokesqlsta1_c(std::int32_t* status, std::int32_t* space, std::int32_t area, std::int32_t sqlstate) {
  top_word(status, Stack{space, area}, at_sqlstate, nullptr, &sqlstate);
}

void lrcsspokesqlsta1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                      const std::int32_t* sqlstate) {
  lrcsspokesqlsta1_c(status, space, *area, *sqlstate);
}

void lrcsspollsqlcid1_c(std::int32_t* status, std::int32_t* space, std::int32_t area, std::int32_t condition_id,
                        std::int32_t* sqlstate, std::int32_t* sql_condition_id) {
  const Stack s{space, area};
  // Without this test an empty stack would skip the loop and report -2 instead of -1.
  if (s.count() <= 0) {
    *status = empty;
    return;
  }
  // Going from the top down makes the newest of several equal ids win: with ids 7, 8, 7 a search
  // for 7 stops at k = 2. The outputs are written on a match only.
  for (std::int32_t k = s.count() - 1; k >= 0; --k) {
    const auto e = s.entry(k);
    if (e[at_condition_id] == condition_id) {
      *sqlstate = e[at_sqlstate];
      *sql_condition_id = e[at_sql_condition_id];
      *status = ok;
      return;
    }
  }
  *status = no_match;
}

void lrcsspollsqlcid1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                      const std::int32_t* condition_id, std::int32_t* sqlstate, std::int32_t* sql_condition_id) {
  lrcsspollsqlcid1_c(status, space, *area, *condition_id, sqlstate, sql_condition_id);
}
