/*
 * Provides the groundwork the compile steps share: lists, growable stacks, the walk over symbols,
 * attributes and tree nodes, diagnostics, deletion and name comparison. Records are named by their
 * position in a MemPool, and list records link through word 0. sptra3_c keeps its pending items on
 * the control block's walk stack as pairs of item and kind and marks visited symbols with a stamp
 * from a counter. Deletion is such a walk whose caller frees what is reported, which works because
 * an item's successors are pushed before it is reported. Diagnostics are gathered by spbed3_c,
 * completed by spped3_c and sent by spced3_c; spcle3_c gives back what the control block still
 * holds.
 */
#include "psm/spgen3.h"

#include <algorithm>
#include <array>

#include "psm/ccb_layout.h"
#include "psm/diagnostics_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/sptra3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "services/messages/messages.h"

namespace tavik::psm {

namespace {

// Items added at each growth. The first block thus has room for 100 items and takes (100 + 2) * 4
// = 408 bytes with its two header words.
constexpr std::int32_t gen_stack_step = 100;
constexpr std::int32_t gen_stack_capacity = 0;
constexpr std::int32_t gen_stack_count = 1;
constexpr std::int32_t gen_stack_items = 2;  // item i at +(i + 1)

// Walk-only item kind: a node whose subtrees have been visited (post-order).
constexpr std::int32_t gen_walk_node_after = 4;

// Attribute words the walker reads.
constexpr std::int32_t gen_attribute_kind = 1;
// For an attribute of kind 9: the first node of the tree it carries.
constexpr std::int32_t gen_attribute_subtree = 3;
constexpr std::int32_t gen_attribute_role = 4;
constexpr std::int32_t gen_attribute_symbol = 7;
constexpr std::int32_t gen_kind_reference = 2;
constexpr std::int32_t gen_kind_subtree = 9;
// A mode 3 walk goes on only into symbols referred to with this role.
constexpr std::int32_t gen_role_own = 1;
// Tree node words the walker reads.
constexpr std::int32_t gen_node_first = 1;
constexpr std::int32_t gen_node_second = 2;
constexpr std::int32_t gen_node_attributes = 4;
// Source position of a reference; spbqd3_c uses it for the diagnostic when it is above 0.
constexpr std::int32_t gen_attribute_source = 2;

// A stack's block grown by a step, its items copied and the old block freed; 0 when the pool
// is exhausted. Kept out of the push, which the compile makes for nearly every node and
// symbol it walks: in line it made every push save the registers the growth needs.
[[gnu::noinline]] std::int32_t gen_grown_stack(MemPool* pool, std::int32_t pair, std::int32_t block,
                                               std::int32_t capacity, std::int32_t count) {
  const std::int32_t grown = capacity + gen_stack_step;
  // The new block is made before the old one is given up, so an exhausted pool leaves the stack as
  // it was.
  const std::int32_t fresh = new_record(pool, (grown + gen_stack_items) * 4);
  if (fresh == 0) return 0;
  if (block != 0) {
    const std::int32_t* from = address(pool, block, 0);
    // Copies the two header words and the items in use. A full stack of 100 items moves 102 words;
    // the count comes along, and the capacity is then overwritten with 200.
    std::copy(from, from + gen_stack_items + count, address(pool, fresh, 0));
    free_record(pool, block);
  }
  wr(pool, fresh, gen_stack_capacity, grown);
  wr(pool, pair, 0, fresh);
  // The pair is a control block slot: its type word tells gen_free_slot that a block must be freed
  // and lets sprsp3_c reset the stack.
  wr(pool, pair, 1, ccb::slot_stack);
  return fresh;
}

}  // namespace

// Links e, with whatever already hangs on it, behind the last record of list h. An empty e changes
// nothing, and an empty h is an error because there is no record to link to. The list is checked
// for loops on the way, since a loop would keep the search for its end running for ever.
void spale3_c(MemPool* pool, std::int32_t h, std::int32_t e) {
  if (e == 0) return;
  if (h == 0) {
    internal_error("PTR mismatch SPALE3");
    return;
  }
  // A second cursor at half speed meets the first on any loop, also one that does not
  // pass through a self-linked record or e.
  std::int32_t slow = h;
  std::int32_t tail = h;
  for (std::int32_t steps = 1;; ++steps) {
    const std::int32_t next = rd(pool, tail, 0);
    if (next == 0) break;
    // The cheap checks catch a record linked to itself, a loop back to the head and an e that is
    // already in the list.
    if (next == tail || next == e || next == h) {
      internal_error("Circular list SPALE3");
      return;
    }
    tail = next;
    // The slow cursor moves at each second step. In a list A, B, C, D whose D links back to B, the
    // fast cursor reaches C, D, B, C at steps 2 to 5 and the slow one stands on C from step 4, so
    // step 5 finds the loop.
    if (steps % 2 == 0) slow = rd(pool, slow, 0);
    if (slow == tail) {
      internal_error("Circular list SPALE3");
      return;
    }
  }
  // Reached when h and e are the same single record; linking it would make it point to itself.
  if (tail == e) {
    internal_error("Circular list SPALE3");
    return;
  }
  wr(pool, tail, 0, e);
}

// Pushes one value; the pair's word 0 names the block and may be 0 for a stack not used yet. The
// capacity and count are read before that is tested, which relies on position 0 reading as zeros.
// On failure the stack keeps its content.
void sppus3_c(std::int32_t* status, MemPool* pool, std::int32_t pair, std::int32_t value) {
  std::int32_t block = rd(pool, pair, 0);
  const std::int32_t capacity = rd(pool, block, gen_stack_capacity);
  const std::int32_t count = rd(pool, block, gen_stack_count);
  if (block == 0 || count >= capacity) [[unlikely]] {
    block = gen_grown_stack(pool, pair, block, capacity, count);
    if (block == 0) {
      *status = status_out_of_memory;
      return;
    }
  }
  wr(pool, block, gen_stack_items + count, value);
  wr(pool, block, gen_stack_count, count + 1);
  *status = 0;
}

// An empty stack answers 0, the same as a stored 0, so a caller whose stack may hold zeros must
// ask spsiz3_c first, as spcle3_c does. The block keeps its size.
std::int32_t sppop3_c(MemPool* pool, std::int32_t pair) {
  const std::int32_t block = rd(pool, pair, 0);
  const std::int32_t count = rd(pool, block, gen_stack_count);
  if (count <= 0) return 0;
  wr(pool, block, gen_stack_count, count - 1);
  return rd(pool, block, gen_stack_items + count - 1);
}

// Reads an item without removing it. A positive i counts from the bottom, and 0 or less from the
// top: with three items, 1 is the bottom, 0 the top (item 3), -1 is item 2, and -3 lies outside
// and answers 0.
std::int32_t sprop3_c(MemPool* pool, std::int32_t pair, std::int32_t i) {
  const std::int32_t block = rd(pool, pair, 0);
  const std::int32_t count = rd(pool, block, gen_stack_count);
  const std::int32_t position = i > 0 ? i : count + i;  // 1-based from the bottom
  if (position < 1 || position > count) return 0;
  return rd(pool, block, gen_stack_items + position - 1);
}

// A stack without a block counts as empty, since its count is then read at position 0.
std::int32_t spsiz3_c(MemPool* pool, std::int32_t pair) { return rd(pool, rd(pool, pair, 0), gen_stack_count); }

// Empties the stack but keeps its block for the next use. A slot not yet typed as a stack is left
// alone.
void sprsp3_c(MemPool* pool, std::int32_t pair) {
  const std::int32_t block = rd(pool, pair, 0);
  if (rd(pool, pair, 1) == ccb::slot_stack && block != 0) wr(pool, block, gen_stack_count, 0);
}

// Adds one and answers the new value. Starting from 0 the first answer is 1, which keeps a stamp
// apart from the 0 that tells sptra3_c to begin a walk.
std::int32_t spico3_c(MemPool* pool, std::int32_t w) {
  const std::int32_t value = rd(pool, w, 0) + 1;
  wr(pool, w, 0, value);
  return value;
}

namespace {

struct gen_WalkStep {
  std::int32_t* status;
  MemPool* pool;
  // Position of the stack's pair in the control block, not of its block, so that a growth in the
  // middle of a walk is seen by the next push or pop.
  std::int32_t stack;
  // Decides what is followed and reported. 1: attributes, nodes and symbols, a symbol's attributes
  // on its first visit. 2: symbols alone, once each. 3: references and symbols, once for a symbol,
  // going on through role 1. 4: as 1, but taking each symbol's attribute list off it. 5: nodes
  // after their operands, without node attributes. 6: as 1, but entering only symbols without
  // uses.
  std::int32_t mode;
  // A symbol that carries this number has been visited by the present walk, so no pass is needed
  // to clear marks between walks.
  std::int32_t stamp;
};

// A walk pushes and pops an item with its kind several times a node: while the stack's
// block has room they go in and out in place, and only a push that needs a bigger block
// goes through sppus3_c.
bool gen_push_two(std::int32_t* status, MemPool* pool, std::int32_t pair, std::int32_t first,
                  std::int32_t second) {
  if (const std::int32_t block = rd(pool, pair, 0); block != 0) {
    std::int32_t* stack = address(pool, block, 0);
    const std::int32_t count = stack[gen_stack_count];
    // Both words must fit. With 99 of 100 places taken the slower way below is used: the first
    // push fills the last place and the second grows the block.
    if (stack[gen_stack_capacity] - count >= 2) {
      stack[gen_stack_items + count] = first;
      stack[gen_stack_items + count + 1] = second;
      stack[gen_stack_count] = count + 2;
      return true;
    }
  }
  sppus3_c(status, pool, pair, first);
  if (*status == 0) sppus3_c(status, pool, pair, second);
  return *status == 0;
}

// Pops the kind and then the item beneath it, as two sppop3_c would: 0 for each the stack
// does not hold.
void gen_pop_two(MemPool* pool, std::int32_t pair, std::int32_t* item, std::int32_t* kind) {
  *item = *kind = 0;
  const std::int32_t block = rd(pool, pair, 0);
  if (block == 0) return;
  std::int32_t* stack = address(pool, block, 0);
  std::int32_t count = stack[gen_stack_count];
  if (count <= 0) return;
  *kind = stack[gen_stack_items + --count];
  if (count > 0) *item = stack[gen_stack_items + --count];
  stack[gen_stack_count] = count;
}

// Pushes a successor (item, then kind); a zero item is not pushed. False when the push
// failed (the status is set).
bool gen_walk_push(const gen_WalkStep& w, std::int32_t item, std::int32_t kind) {
  // Skipping zero is more than a saving: a popped item of 0 is what ends a walk, so a pushed zero
  // would cut it short.
  return item == 0 || gen_push_two(w.status, w.pool, w.stack, item, kind);
}

// Pushes successors in their order as gen_walk_push does one by one, with one look at the
// stack's block when it has room for them all. False when a push failed.
template <std::size_t N>
bool gen_walk_push_all(const gen_WalkStep& w, const std::array<std::array<std::int32_t, 2>, N>& successors) {
  if (const std::int32_t block = rd(w.pool, w.stack, 0); block != 0) {
    std::int32_t* stack = address(w.pool, block, 0);
    std::int32_t count = stack[gen_stack_count];
    // The room is checked for all N pairs, although empty ones are then skipped: four successors
    // need eight free words. Nothing is allocated inside the loop, so the stack pointer stays
    // valid.
    if (stack[gen_stack_capacity] - count >= static_cast<std::int32_t>(2 * N)) {
      for (const auto& [item, kind] : successors) {
        if (item == 0) continue;
        stack[gen_stack_items + count] = item;
        stack[gen_stack_items + count + 1] = kind;
        count += 2;
      }
      stack[gen_stack_count] = count;
      return true;
    }
  }
  for (const auto& [item, kind] : successors) {
    if (!gen_walk_push(w, item, kind)) return false;
  }
  return true;
}

// Pushes the successors of an item; answers whether it is reported, or -1 when a push
// failed.
std::int32_t gen_walk_visit(const gen_WalkStep& w, std::int32_t item, std::int32_t kind) {
  MemPool* pool = w.pool;
  switch (kind) {
    case item_attribute: {
      const std::int32_t kind_word = rd(pool, item, gen_attribute_kind);
      // The next attribute goes in first and so comes out last, after whatever the symbol or
      // subtree of this one leads to.
      if (!gen_walk_push(w, rd(pool, item, 0), item_attribute)) return -1;
      if (kind_word == gen_kind_reference && (w.mode != 3 || rd(pool, item, gen_attribute_role) == gen_role_own)) {
        if (!gen_walk_push(w, rd(pool, item, gen_attribute_symbol), item_symbol)) return -1;
      } else if (kind_word == gen_kind_subtree) {
        if (!gen_walk_push(w, rd(pool, item, gen_attribute_subtree), item_node)) return -1;
      }
      if (w.mode == 2) return 0;
      if (w.mode == 3) return kind_word == gen_kind_reference ? 1 : 0;
      return 1;
    }
    case item_node: {
      // Modes 2 and 3 are after symbols, so an expression tree ends there.
      if (w.mode == 2 || w.mode == 3) return 0;
      // The links are read before the node is reported, because the caller may free it as soon as
      // it has it.
      const std::int32_t next = rd(pool, item, 0);
      const std::int32_t second = rd(pool, item, gen_node_second);
      const std::int32_t first = rd(pool, item, gen_node_first);
      // The last pair pushed is popped first. For a node N with operands A and B and a next node
      // M, the walk reports A, B, N, M.
      if (w.mode == 5) {
        // The node comes back once its operands are walked.
        const std::array<std::array<std::int32_t, 2>, 4> successors{
            {{next, item_node}, {item, gen_walk_node_after}, {second, item_node}, {first, item_node}}};
        // Answers 0 because the node is not due yet; its second entry, gen_walk_node_after,
        // reports it.
        return gen_walk_push_all(w, successors) ? 0 : -1;
      }
      const std::array<std::array<std::int32_t, 2>, 4> successors{
          {{next, item_node},
           {second, item_node},
           {first, item_node},
           {rd(pool, item, gen_node_attributes), item_attribute}}};
      return gen_walk_push_all(w, successors) ? 1 : -1;
    }
    case item_symbol: {
      // The old stamp must be read before the new one is written, or each symbol would look
      // visited.
      const bool stamped = rd(pool, item, symbol::stamp) == w.stamp;
      wr(pool, item, symbol::stamp, w.stamp);
      const std::int32_t list = rd(pool, item, symbol::attributes);
      bool follow = false;
      switch (w.mode) {
        case 1:
          // A repeated visit still reports the symbol but does not enter its attributes again,
          // which ends loops between symbols.
          follow = !stamped;
          break;
        case 2:
        case 3:
          if (stamped) return 0;
          follow = true;
          break;
        case 4:
          follow = true;
          // With the list taken off the symbol, a second reference to it finds nothing more to
          // follow, so each attribute is handed out for deletion once. The list was read above and
          // is still pushed below.
          wr(pool, item, symbol::attributes, 0);
          break;
        case 6:
          // The reference that led here was reported earlier, and its deletion has lowered the
          // count. So this tests the uses that remain: a symbol still used elsewhere keeps its
          // attributes.
          follow = rd(pool, item, symbol::uses) == 0;
          break;
        default:
          break;
      }
      if (follow && !gen_walk_push(w, list, item_attribute)) return -1;
      return 1;
    }
    case gen_walk_node_after:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void sptra3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* item, std::int32_t* kind,
              std::int32_t mode, std::int32_t* stamp) {
  *status = 0;
  // One call answers one item. A caller starts with a stamp of 0 and repeats the call with the
  // same mode and stamp until the item comes back as 0. Walks may nest, because each one stops at
  // its own mark, but an inner walk must be run to its end before the outer one goes on.
  gen_WalkStep w{status, pool, ccb + ccb::walk_stack, mode, *stamp};
  std::int32_t current = 0;
  std::int32_t current_kind = 0;
  if (*stamp == 0) {
    *stamp = spico3_c(pool, ccb + ccb::walk_counter);
    w.stamp = *stamp;
    // Nothing to walk: no mark has been pushed, so the stack needs no clearing.
    if (*item == 0) return;
    // The walk's bottom mark: popping it ends this walk and leaves the stack as it was.
    if (!gen_push_two(status, pool, w.stack, 0, 0)) {
      *item = 0;
      return;
    }
    current = *item;
    current_kind = *kind;
  } else {
    gen_pop_two(pool, w.stack, &current, &current_kind);
  }
  // Items that are only passed through answer 0, and the loop goes on to the next. It ends at the
  // walk's mark, whose item is 0, or at an empty stack.
  while (current != 0) {
    const std::int32_t reported = gen_walk_visit(w, current, current_kind);
    if (reported < 0) {
      *item = 0;
      return;
    }
    if (reported > 0) {
      *item = current;
      *kind = current_kind == gen_walk_node_after ? item_node : current_kind;
      return;
    }
    gen_pop_two(pool, w.stack, &current, &current_kind);
  }
  *item = 0;
  *kind = 0;
}

}  // namespace tavik::psm

// --- Identifier parts and diagnostics ------------------------------------------------------

namespace tavik::psm {

namespace {
namespace gen_dl = diagnostic_list;

// Identifier part: +1 text length, +3 source position, text bytes from +4.
constexpr std::int32_t gen_part_length = 1;
constexpr std::int32_t gen_part_position = 3;
constexpr std::int32_t gen_part_text = 4;
// Longest dotted name that a diagnostic carries; spbcd3_c leaves off the parts that would go
// beyond it.
constexpr std::int32_t gen_dotted_name_bytes = 384;

std::uint8_t* gen_diagnostics_bytes(MemPool* pool, std::int32_t r) {
  return reinterpret_cast<std::uint8_t*>(address(pool, r, 0));
}
std::uint8_t* gen_diagnostics_text_area(MemPool* pool, std::int32_t list) {
  // The text area's place is kept in words, while the text offsets in the entries are bytes from
  // its start. Adding an entry moves the area but leaves those offsets valid.
  return gen_diagnostics_bytes(pool, list) + 4 * rd(pool, list, gen_dl::text_word);
}
}  // namespace

// Finds part n, counted from 1. It answers 0 for n below 1 or beyond the last part.
std::int32_t spgid3_c(MemPool* pool, std::int32_t ccb, std::int32_t n) {
  std::int32_t part = rd(pool, ccb, ccb::identifier_parts);
  for (std::int32_t i = 1; i < n && part != 0; ++i) part = rd(pool, part, 0);
  return n >= 1 ? part : 0;
}

void sprid3_c(MemPool* pool, std::int32_t ccb) {
  // free_record's answer serves as the next part, so no link is read from a record already given
  // back.
  for (std::int32_t part = rd(pool, ccb, ccb::identifier_parts); part != 0;) part = free_record(pool, part);
  wr(pool, ccb, ccb::identifier_parts, 0);
  wr(pool, ccb, ccb::identifier_part_count, 0);
  wr(pool, ccb, ccb::row_name_parts, 0);
}

// Adds a diagnostic by building a larger record: the old entries with the new one put in its place
// by source position, the end mark, the old texts and the new text behind them. A length above 0
// copies that text; a negative one reserves room for an excerpt of the source, which spped3_c
// fills in later.
void spbed3_c(MemPool* pool, std::int32_t ccb, std::int32_t code, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t kind) {
  const std::int32_t old = rd(pool, ccb, ccb::diagnostics);
  const std::int32_t position = rd(pool, ccb, ccb::error_position) + 1;
  // A length of -20 asks for an excerpt of 20 characters, cut to excerpt_limit when that is
  // smaller.
  const std::int32_t n = length >= 0 ? length : std::min(-length, gen_dl::excerpt_limit);
  const std::int32_t old_size = old != 0 ? rd(pool, old, gen_dl::size_bytes) : gen_dl::empty_bytes;
  const std::int32_t size = old_size + gen_dl::entry_bytes + n;
  const std::int32_t list = new_record(pool, size);
  // With the pool exhausted nothing is added, and the earlier list stays in its slot.
  if (list == 0) return;
  std::int32_t entry = gen_dl::first_entry;
  std::int32_t text_offset = 0;
  if (old == 0) {
    // The first list is one entry, one word for the end mark, and then the text.
    wr(pool, list, gen_dl::text_word, gen_dl::first_entry + gen_dl::entry_words + 1);
    wr(pool, list, gen_dl::first_entry + gen_dl::entry_words, gen_dl::end_mark);
  } else {
    std::int32_t k = 0;
    // Finds how many entries stay in front. Equal positions are passed over, so diagnostics at one
    // place keep the order in which they came: with 5, 9, 9, 12 in the list, a new 9 gets k = 3.
    for (std::int32_t e = gen_dl::first_entry; rd(pool, old, e) != gen_dl::end_mark && rd(pool, old, e + gen_dl::position) <= position;
         e += gen_dl::entry_words) {
      ++k;
    }
    const std::int32_t front = gen_dl::header_bytes + gen_dl::entry_bytes * k;
    const std::uint8_t* from = gen_diagnostics_bytes(pool, old);
    std::uint8_t* to = gen_diagnostics_bytes(pool, list);
    std::copy(from, from + front, to);
    // The remaining entries, the end mark and the texts move back by one entry, which opens the
    // gap for the new one.
    std::copy(from + front, from + old_size, to + front + gen_dl::entry_bytes);
    // The new text goes behind the old texts, so its offset is their total size: an old record of
    // 60 bytes whose text starts at word 10 gives 60 - 40 = 20. It must be worked out before the
    // old record is freed.
    text_offset = old_size - 4 * rd(pool, old, gen_dl::text_word);
    free_record(pool, old);
    wr(pool, list, gen_dl::text_word, rd(pool, list, gen_dl::text_word) + gen_dl::entry_words);
    entry = gen_dl::first_entry + gen_dl::entry_words * k;
  }
  wr(pool, list, gen_dl::size_bytes, size);
  wr(pool, list, gen_dl::size_copy, size);
  wr(pool, ccb, ccb::diagnostics, list);
  // Typing the slot as a block is what makes the clean-up free the list.
  wr(pool, ccb, ccb::slot_type(ccb::diagnostics / 2), ccb::slot_block);
  wr(pool, list, entry + gen_dl::code, code);
  wr(pool, list, entry + gen_dl::position, position);
  wr(pool, list, entry + gen_dl::text_offset, text_offset);
  // A negative length marks an excerpt still to be filled, and spped3_c looks for that sign. Zero
  // means no text.
  wr(pool, list, entry + gen_dl::text_length, length >= 1 ? n : -n);
  if (length < 1) return;
  std::uint8_t* target = gen_diagnostics_text_area(pool, list) + text_offset;
  if (kind == 3) {
    // Text of this kind has three bytes a character, so length characters are 3 * length bytes of
    // input for n bytes of output.
    mdrmtn_c(target, 0, n, 1, text, offset, 3 * length);
  } else {
    std::copy(text + offset, text + offset + n, target);
  }
}

// Reports a code with the current identifier, its parts joined by dots, at the place of its first
// part. The parts counted in row_name_parts are left out: with 2 there, the name begins at part 3.
void spbcd3_c(MemPool* pool, std::int32_t ccb, std::int32_t code) {
  const std::int32_t skip = rd(pool, ccb, ccb::row_name_parts);
  std::int32_t part = spgid3_c(pool, ccb, skip != 0 ? skip + 1 : 1);
  std::array<std::uint8_t, gen_dotted_name_bytes> name{};
  std::int32_t fill = 0;
  const std::int32_t saved = rd(pool, ccb, ccb::error_position);
  // spbed3_c takes its position from the control block, so the word is changed for this one call
  // and put back at the end.
  if (part != 0) wr(pool, ccb, ccb::error_position, rd(pool, part, gen_part_position));
  for (; part != 0; part = rd(pool, part, 0)) {
    const std::int32_t length = rd(pool, part, gen_part_length);
    const std::int32_t separator = fill > 0 ? 1 : 0;
    // Parts are taken whole or not at all. With 380 bytes filled, a part of 10 would need 380 + 1
    // + 10 = 391 bytes, so the name ends before its dot.
    if (length < 0 || fill + separator + length > gen_dotted_name_bytes) break;
    if (separator != 0) name[fill++] = '.';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address(pool, part, gen_part_text));
    std::copy(bytes, bytes + length, name.begin() + fill);
    fill += length;
  }
  spbed3_c(pool, ccb, code, name.data(), 0, fill, 1);
  wr(pool, ccb, ccb::error_position, saved);
}

// Fills the excerpts that spbed3_c reserved, from a source of three bytes a character.
void spped3_c(MemPool* pool, std::int32_t ccb, const std::uint8_t* source, std::int32_t characters) {
  const std::int32_t list = rd(pool, ccb, ccb::diagnostics);
  if (list == 0) return;
  for (std::int32_t e = gen_dl::first_entry; rd(pool, list, e) != gen_dl::end_mark; e += gen_dl::entry_words) {
    // Entries with text of their own have a positive length and are passed over. A filled excerpt
    // gets a positive length too, so a second call would not touch it.
    const std::int32_t m = -rd(pool, list, e + gen_dl::text_length);
    if (m <= 0) continue;
    // The position counts characters from 1: the excerpt starts at character position - 1.
    const std::int32_t start = std::clamp(rd(pool, list, e + gen_dl::position) - 1, 0, std::max(characters, 0));
    // Limits the excerpt to what the source still holds: position 8 in a source of 10 characters
    // starts at 7, so of 20 reserved characters 3 are taken, which is 9 bytes from byte 21.
    const std::int32_t available = std::min(m, std::max(characters, 0) - start);
    mdrmtn_c(gen_diagnostics_text_area(pool, list) + rd(pool, list, e + gen_dl::text_offset), 0, m, 1, source, 3 * start,
             3 * available);
    wr(pool, list, e + gen_dl::text_length, m);
  }
}

// Sends the entries in list order, which is source order, and stops at the first that dsrep2_c
// refuses, with its code as the status. The list itself stays in place.
void spced3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  *status = 0;
  const std::int32_t list = rd(pool, ccb, ccb::diagnostics);
  if (list == 0) return;
  const std::uint8_t* area = gen_diagnostics_text_area(pool, list);
  for (std::int32_t e = gen_dl::first_entry; rd(pool, list, e) != gen_dl::end_mark; e += gen_dl::entry_words) {
    std::array<std::int32_t, 2> pair{0, rd(pool, ccb, ccb::session)};
    // An excerpt that was not filled still has a negative length and goes out without text.
    dsrep2_c(pair.data(), rd(pool, list, e + gen_dl::position), rd(pool, list, e + gen_dl::code), 3, area,
             rd(pool, list, e + gen_dl::text_offset), std::max(rd(pool, list, e + gen_dl::text_length), 0));
    if (pair[0] < 0) {
      *status = pair[0];
      return;
    }
  }
}

}  // namespace tavik::psm

// --- Deletion and clean-up -----------------------------------------------------------------

namespace tavik::psm {

namespace {
// The word behind the last entry is -1, and word 1 of an entry names the program record.
constexpr std::int32_t gen_program_entries = 2;  // list record of 4-word entries from +2
constexpr std::int32_t gen_program_entry_words = 4;
constexpr std::int32_t gen_program_data_area = 3;  // a program record's data-area record

// Gives up one holder's use of a symbol and deletes what that leaves unused. The count is lowered
// first, because spdal3_c frees a symbol only when its count is below 1.
void gen_release_symbol(MemPool* pool, std::int32_t ccb, std::int32_t s) {
  if (s == 0) return;
  wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
  std::int32_t status = 0;
  spdal3_c(&status, pool, ccb, s, item_symbol, 1);
}

void gen_release_stack(MemPool* pool, std::int32_t ccb, std::int32_t pair) {
  while (spsiz3_c(pool, pair) > 0) gen_release_symbol(pool, ccb, sppop3_c(pool, pair));
}

// Gives back what slot j holds, in the way its type word asks for; a slot of another type is left
// untouched.
void gen_free_slot(MemPool* pool, std::int32_t ccb, std::int32_t j) {
  const std::int32_t value_word = ccb::slot_value(j);
  std::int32_t value = rd(pool, ccb, value_word);
  switch (rd(pool, ccb, ccb::slot_type(j))) {
    case ccb::slot_symbol_table:
      // spdst3_c works on a copy of the slot's value, which is then stored back as the call left
      // it.
      spdst3_c(pool, ccb, &value);
      wr(pool, ccb, value_word, value);
      break;
    case ccb::slot_chain:
      for (std::int32_t b = value; b != 0;) b = free_record(pool, b);
      break;
    case ccb::slot_attribute_list: {
      // The status is dropped: a clean-up goes on whatever one deletion answers.
      std::int32_t status = 0;
      spdal3_c(&status, pool, ccb, value, item_attribute, 1);
      wr(pool, ccb, value_word, 0);
      break;
    }
    case ccb::slot_block:
    case ccb::slot_stack:
      // A program and its data area are blocks of the SQL pool, as the emitter grows them.
      if (value_word == emit::program || value_word == emit::data) {
        pool_free(value);
      } else {
        free_record(pool, value);
      }
      wr(pool, ccb, value_word, 0);
      break;
    case ccb::slot_program_list:
      if (value != 0) {
        for (std::int32_t e = gen_program_entries; rd(pool, value, e) != -1; e += gen_program_entry_words) {
          const std::int32_t program = rd(pool, value, e + 1);
          if (program == 0) continue;
          // The data area is named inside the program record, so it is read before that record is
          // freed.
          const std::int32_t data = rd(pool, program, gen_program_data_area);
          // A program still being generated is also named by the control block's slots.
          if (rd(pool, ccb, emit::program) == program) wr(pool, ccb, emit::program, 0);
          // Left in place, these two slots would have the same blocks freed again when the
          // clean-up comes to them.
          if (rd(pool, ccb, emit::data) == data) wr(pool, ccb, emit::data, 0);
          pool_free(data);
          pool_free(program);
        }
        free_record(pool, value);
      }
      wr(pool, ccb, value_word, 0);
      break;
    default:
      break;
  }
}
}  // namespace

NodesAfterOperands::NodesAfterOperands(MemPool* pool, std::int32_t ccb, std::int32_t first) : pool_(pool) {
  // Takes a number it has no use for, so the counter moves on just as for one sptra3_c walk.
  spico3_c(pool, ccb + ccb::walk_counter);
  // A statement's tree is a few levels deep: the stack seldom grows.
  constexpr std::size_t usual_depth = 32;
  pending_.reserve(usual_depth);
  if (first != 0) pending_.push_back(first);
}

// Answers the next node with its operands before it, or 0 at the end: the order of a mode 5 walk,
// but kept on a stack of its own, so the control block's walk stack is not touched. A negative
// entry is a node whose operands are done. Node 40 over 10 and 20 pushes -40, 20, 10 and so gives
// 10, 20, 40.
std::int32_t NodesAfterOperands::next() {
  while (!pending_.empty()) {
    const std::int32_t n = pending_.back();
    pending_.pop_back();
    if (n < 0) return -n;
    // Pushed in reverse of the order they are reached, as sptra3_c pushes them.
    const std::int32_t link = rd(pool_, n, 0);
    const std::int32_t second = rd(pool_, n, gen_node_second);
    const std::int32_t first = rd(pool_, n, gen_node_first);
    if (link != 0) pending_.push_back(link);
    pending_.push_back(-n);
    if (second != 0) pending_.push_back(second);
    if (first != 0) pending_.push_back(first);
  }
  return 0;
}

namespace {

// Whether deleting attribute a walks only a and its symbol: a reference with nothing after it
// to a symbol that other uses keep or that has no attributes, on a walk stack with room for
// the walk's bottom mark (so that the walk would allocate nothing either).
bool gen_lone_reference(MemPool* pool, std::int32_t ccb, std::int32_t a) {
  if (a == 0 || rd(pool, a, 0) != 0 || rd(pool, a, gen_attribute_kind) != gen_kind_reference) return false;
  const std::int32_t s = rd(pool, a, gen_attribute_symbol);
  if (s == 0 || rd(pool, s, symbol::uses) < 1) return false;
  // When the last use goes, the symbol's attributes would have to be walked as well, so this case
  // is left to the full walk. With two uses the symbol simply stays.
  if (rd(pool, s, symbol::uses) == 1 && rd(pool, s, symbol::attributes) != 0) return false;
  const std::int32_t block = rd(pool, ccb + ccb::walk_stack, 0);
  // Two words are what the bottom mark takes: 98 of 100 places used will do, 99 will not.
  return block != 0 && rd(pool, block, gen_stack_capacity) - rd(pool, block, gen_stack_count) >= 2;
}

}  // namespace

// Deletes an item and what becomes unused with it. With full = 1 everything reachable is walked
// and symbols lose their attribute lists (mode 4). Otherwise a symbol is entered only when its
// last use has gone (mode 6).
void spdal3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t item, std::int32_t kind,
              std::int32_t full) {
  *status = 0;
  if (full != 1 && kind == item_attribute && gen_lone_reference(pool, ccb, item)) {
    // What the walk would do: report the reference, deleted with one use of its symbol, then
    // stamp the symbol, which goes when no use is left.
    const std::int32_t s = rd(pool, item, gen_attribute_symbol);
    // The number is drawn before the deletion, as at the start of a walk, and s was read above
    // because the attribute that names it is about to go.
    const std::int32_t walk_stamp = spico3_c(pool, ccb + ccb::walk_counter);
    spdat3_c(pool, ccb, &item);
    wr(pool, s, symbol::stamp, walk_stamp);
    if (rd(pool, s, symbol::uses) < 1) free_record(pool, s);
    return;
  }
  std::int32_t stamp = 0;
  for (;;) {
    // The successors of the item are already on the walk stack when it is reported, so it can be
    // freed at once. For a symbol with one use, the reference comes first and its deletion lowers
    // the count to 0; then the symbol is reported and freed.
    sptra3_c(status, pool, ccb, &item, &kind, full == 1 ? 4 : 6, &stamp);
    if (*status != 0 || item == 0) return;
    if (kind == item_attribute) {
      std::int32_t a = item;
      spdat3_c(pool, ccb, &a);
    } else if (kind == item_symbol) {
      // A symbol that other references still use is reported too, but must stay.
      if (rd(pool, item, symbol::uses) < 1) free_record(pool, item);
    } else {
      spdtr3_c(pool, item);
    }
  }
}

// Gives back what a compile still holds, also one that failed half way. The objects go before the
// slots, because releasing them pops and walks stacks whose blocks the slot pass frees.
void spcle3_c(MemPool* pool, std::int32_t ccb) {
  for (;;) {
    std::int32_t status = 0;
    spdal3_c(&status, pool, ccb, rd(pool, ccb, ccb::object_attributes), item_attribute, 1);
    wr(pool, ccb, ccb::object_attributes, 0);
    // The stack's size ends the loop, not a popped 0, because a saved attribute list may itself be
    // empty.
    if (spsiz3_c(pool, ccb + ccb::saved_attribute_stack) == 0) break;
    wr(pool, ccb, ccb::object_attributes, sppop3_c(pool, ccb + ccb::saved_attribute_stack));
  }
  gen_release_stack(pool, ccb, ccb + ccb::open_declaration_stack);
  gen_release_stack(pool, ccb, ccb + ccb::scope_stack);
  gen_release_symbol(pool, ccb, rd(pool, ccb, ccb::root_symbol));
  wr(pool, ccb, ccb::root_symbol, 0);
  for (std::int32_t j = ccb::first_slot; j <= ccb::last_slot; ++j) gen_free_slot(pool, ccb, j);
}

// Frees only the blocks that lie in the SQL pool: the programs and data areas, whether named by
// the program list or by the emit slots. Other slots are left as they are.
void free_outside_blocks(MemPool* pool, std::int32_t ccb) {
  // Only the program list's slot is ever typed as one, and the emitted blocks have slots
  // of their own: the slots between them are all that can hold a block outside the pool,
  // so the others are not read at every compile's end.
  constexpr std::int32_t first = std::min({ccb::program_list, emit::program, emit::data}) / 2;
  constexpr std::int32_t last = std::max({ccb::program_list, emit::program, emit::data}) / 2;
  // A slot's value is in an even word with its type behind it, so the word halved is the slot
  // number: word 20 is slot 10. The check keeps the narrowed range valid if the layout changes.
  static_assert(ccb::program_list % 2 == 0 && emit::program % 2 == 0 && emit::data % 2 == 0 &&
                first >= ccb::first_slot && last <= ccb::last_slot);
  for (std::int32_t j = first; j <= last; ++j) {
    const std::int32_t type = rd(pool, ccb, ccb::slot_type(j));
    const std::int32_t value_word = ccb::slot_value(j);
    const bool emitted = (type == ccb::slot_block || type == ccb::slot_stack) &&
                         (value_word == emit::program || value_word == emit::data);
    if (emitted || type == ccb::slot_program_list) gen_free_slot(pool, ccb, j);
  }
}

}  // namespace tavik::psm

// --- Name comparisons and references ------------------------------------------------------

namespace tavik::psm {

namespace {
constexpr std::int32_t gen_type_alias = 36;
constexpr std::int32_t gen_type_correlation = 43;
constexpr std::int32_t gen_type_table_reference = 34;
constexpr std::int32_t gen_role_qualifier = 14;
constexpr std::int32_t gen_qualified_name_bytes = 386;

const std::uint8_t* gen_name_bytes(MemPool* pool, std::int32_t s) {
  return reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name));
}
// The symbol that the first attribute of symbol s refers to (0: none).
std::int32_t gen_first_referenced(MemPool* pool, std::int32_t s) {
  // A symbol without attributes answers 0, because the read then goes to position 0, which is
  // relied on to hold zeros.
  return rd(pool, rd(pool, s, symbol::attributes), gen_attribute_symbol);
}
std::int32_t gen_names_compare(MemPool* pool, std::int32_t a, std::int32_t b) {
  std::int32_t r = 0;
  spclb2_c(pool, a, b, &r);
  return r;
}
}  // namespace

// Answers 0 for equal names, and -1 or 1 by the first differing byte when the lengths are equal.
// Different lengths always give 1, whichever is longer, so AB against ABC gives 1 both ways and
// the result cannot be used for sorting.
void spclb2_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result) {
  const std::int32_t n = rd(pool, a, symbol::name_length);
  if (n != rd(pool, b, symbol::name_length)) {
    *result = 1;
    return;
  }
  const std::uint8_t* x = gen_name_bytes(pool, a);
  const std::uint8_t* y = gen_name_bytes(pool, b);
  const auto [px, py] = std::mismatch(x, x + std::max(n, 0), y);
  *result = px == x + std::max(n, 0) ? 0 : (*px < *py ? -1 : 1);
}

// Compares the names and, when they are equal, the names of the symbols their first attributes
// refer to. Two symbols without attributes count as equal; if just one has some, the result is 1.
void spclb3_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result) {
  spclb2_c(pool, a, b, result);
  if (*result != 0) return;
  const std::int32_t la = rd(pool, a, symbol::attributes);
  const std::int32_t lb = rd(pool, b, symbol::attributes);
  if (la == 0 && lb == 0) return;
  if (la == 0 || lb == 0) {
    *result = 1;
    return;
  }
  spclb2_c(pool, rd(pool, la, gen_attribute_symbol), rd(pool, lb, gen_attribute_symbol), result);
}

// Compares two references by role and by name. Equal ones answer 1, or 0 when b was reached
// through an alias; a different role or name answers -1.
void spclc3_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result) {
  if (rd(pool, a, gen_attribute_role) != rd(pool, b, gen_attribute_role)) {
    *result = -1;
    return;
  }
  // A correlation in a, and below an alias in b, is replaced by the first attribute of its symbol,
  // so the comparison is between what the two stand for.
  if (const std::int32_t s = rd(pool, a, gen_attribute_symbol); rd(pool, s, symbol::type) == gen_type_correlation) {
    a = rd(pool, s, symbol::attributes);
  }
  bool alias = false;
  if (const std::int32_t s = rd(pool, b, gen_attribute_symbol); rd(pool, s, symbol::type) == gen_type_alias) {
    alias = true;
    b = rd(pool, s, symbol::attributes);
  }
  if (a == 0 || b == 0) {
    *result = 1;
    return;
  }
  const std::int32_t sa = rd(pool, a, gen_attribute_symbol);
  const std::int32_t sb = rd(pool, b, gen_attribute_symbol);
  bool equal = gen_names_compare(pool, sa, sb) == 0;
  if (equal) {
    const std::int32_t fa = gen_first_referenced(pool, sa);
    const std::int32_t fb = gen_first_referenced(pool, sb);
    // Equal names are not enough: the symbols behind them must both be absent, or both be present
    // with equal names.
    equal = (fa == 0 && fb == 0) || (fa != 0 && fb != 0 && gen_names_compare(pool, fa, fb) == 0);
  }
  *result = !equal ? -1 : (alias ? 0 : 1);
}

// Finds the reference with role r in the list that means symbol s, and answers the attribute, or
// 0. Identity is not enough for aliases and table references, so either side may first be followed
// to the symbol it refers to.
std::int32_t spcol3_c(MemPool* pool, std::int32_t s, std::int32_t list, std::int32_t r) {
  const bool s_table_reference = rd(pool, s, symbol::type) == gen_type_table_reference;
  for (std::int32_t a = list; a != 0; a = rd(pool, a, 0)) {
    if (rd(pool, a, gen_attribute_kind) != gen_kind_reference || rd(pool, a, gen_attribute_role) != r) continue;
    const std::int32_t t = rd(pool, a, gen_attribute_symbol);
    const std::int32_t t_type = rd(pool, t, symbol::type);
    bool match = false;
    if (s_table_reference) {
      // s is itself a table reference, so an alias in the list is followed to its first referenced
      // symbol before the two are compared.
      match = (t_type == gen_type_alias ? gen_first_referenced(pool, t) : t) == s;
    } else if (t_type == gen_type_alias) {
      // Two aliases also match as separate symbols, provided that both their names and the symbols
      // behind them agree.
      match = t == s || (gen_names_compare(pool, t, s) == 0 && gen_first_referenced(pool, t) == gen_first_referenced(pool, s));
    } else if (t_type == gen_type_table_reference) {
      match = t == gen_first_referenced(pool, s);
    } else {
      match = t == s;
    }
    if (match) return a;
  }
  return 0;
}

// Adds a reference to s to the list headed by h, with a role chosen by the type of s: 24 and 25
// give 8, 32 and 33 give 7, 45 gives 21, and others 0. A reference with the same role and symbol
// is not added twice.
void spalc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t h, std::int32_t s) {
  std::int32_t role = 0;
  switch (rd(pool, s, symbol::type)) {
    case 24:
    case 25:
      role = 8;
      break;
    case 32:
    case 33:
      role = 7;
      break;
    case 45:
      role = 21;
      break;
    default:
      break;
  }
  *status = 0;
  // The search starts behind h, which is the head record and not an entry itself. That is also why
  // an empty list can be appended to.
  for (std::int32_t a = rd(pool, h, 0); a != 0; a = rd(pool, a, 0)) {
    if (rd(pool, a, gen_attribute_kind) == gen_kind_reference && rd(pool, a, gen_attribute_role) == role &&
        rd(pool, a, gen_attribute_symbol) == s) {
      return;
    }
  }
  std::int32_t a = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), gen_kind_reference, &a, s);
  if (*status != 0) return;
  spale3_c(pool, h, a);
  wr(pool, a, gen_attribute_role, role);
}

// Reports a code with the full name of a reference, built from the right end of the buffer because
// the qualifiers are found from the inside out. For C in T, C goes to byte 385, the dot to 384 and
// T to 383, so the text starts at 383 and is 3 bytes long.
void spbqd3_c(MemPool* pool, std::int32_t ccb, std::int32_t code, std::int32_t reference) {
  std::array<std::uint8_t, gen_qualified_name_bytes> name{};
  std::int32_t start = gen_qualified_name_bytes;  // the first filled byte
  std::int32_t position = -1;
  for (std::int32_t a = reference; a != 0;) {
    // A later positive position replaces the earlier one, so the diagnostic points to the
    // outermost qualifier that has a source position.
    if (rd(pool, a, gen_attribute_source) > 0) position = rd(pool, a, gen_attribute_source);
    const std::int32_t s = rd(pool, a, gen_attribute_symbol);
    const std::int32_t n = std::max(rd(pool, s, symbol::name_length), 0);
    if (n > start) {
      // The qualifier does not fit, so the dot written for it is taken off again and the name
      // starts with a whole part.
      if (start < gen_qualified_name_bytes && name[static_cast<std::size_t>(start)] == '.') ++start;
      break;
    }
    start -= n;
    std::copy_n(gen_name_bytes(pool, s), n, name.begin() + start);
    std::int32_t qualifier = 0;
    spsymbolref3_c(pool, rd(pool, s, symbol::attributes), gen_role_qualifier, &qualifier);
    // Stops at the last qualifier, or when not even the dot would fit.
    if (qualifier == 0 || start == 0) break;
    name[static_cast<std::size_t>(--start)] = '.';
    a = qualifier;
  }
  const std::int32_t saved = rd(pool, ccb, ccb::error_position);
  // Without any source position the control block's own one is used. Either way the old value is
  // put back after the call.
  if (position >= 0) wr(pool, ccb, ccb::error_position, position);
  spbed3_c(pool, ccb, code, name.data(), start, gen_qualified_name_bytes - start, 1);
  wr(pool, ccb, ccb::error_position, saved);
}

}  // namespace tavik::psm
