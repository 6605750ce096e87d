#include "psm/spgen3.h"

#include <algorithm>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t stack_step = 100;
constexpr std::int32_t stack_capacity = 0;
constexpr std::int32_t stack_count = 1;
constexpr std::int32_t stack_items = 2;  // item i at +(i + 1)

// Walk-only item kind: a node whose subtrees have been visited (post-order).
constexpr std::int32_t walk_node_after = 4;

// Attribute words the walker reads.
constexpr std::int32_t attribute_kind = 1;
constexpr std::int32_t attribute_subtree = 3;
constexpr std::int32_t attribute_role = 4;
constexpr std::int32_t attribute_symbol = 7;
constexpr std::int32_t kind_reference = 2;
constexpr std::int32_t kind_subtree = 9;
constexpr std::int32_t role_own = 1;
// Tree node and symbol words the walker reads.
constexpr std::int32_t node_first = 1;
constexpr std::int32_t node_second = 2;
constexpr std::int32_t node_attributes = 4;
constexpr std::int32_t symbol_uses = 2;
constexpr std::int32_t symbol_stamp = 3;
constexpr std::int32_t symbol_attributes = 7;

}  // namespace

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
    if (next == tail || next == e || next == h) {
      internal_error("Circular list SPALE3");
      return;
    }
    tail = next;
    if (steps % 2 == 0) slow = rd(pool, slow, 0);
    if (slow == tail) {
      internal_error("Circular list SPALE3");
      return;
    }
  }
  if (tail == e) {
    internal_error("Circular list SPALE3");
    return;
  }
  wr(pool, tail, 0, e);
}

void sppus3_c(std::int32_t* status, MemPool* pool, std::int32_t pair, std::int32_t value) {
  std::int32_t block = rd(pool, pair, 0);
  const std::int32_t capacity = rd(pool, block, stack_capacity);
  const std::int32_t count = rd(pool, block, stack_count);
  if (block == 0 || count >= capacity) {
    const std::int32_t grown = capacity + stack_step;
    const std::int32_t fresh = new_record(pool, (grown + stack_items) * 4);
    if (fresh == 0) {
      *status = status_out_of_memory;
      return;
    }
    if (block != 0) {
      const std::int32_t* from = address(pool, block, 0);
      std::copy(from, from + stack_items + count, address(pool, fresh, 0));
      free_record(pool, block);
    }
    wr(pool, fresh, stack_capacity, grown);
    block = fresh;
    wr(pool, pair, 0, block);
    wr(pool, pair, 1, ccb::slot_stack);
  }
  wr(pool, block, stack_items + count, value);
  wr(pool, block, stack_count, count + 1);
  *status = 0;
}

std::int32_t sppop3_c(MemPool* pool, std::int32_t pair) {
  const std::int32_t block = rd(pool, pair, 0);
  const std::int32_t count = rd(pool, block, stack_count);
  if (count <= 0) return 0;
  wr(pool, block, stack_count, count - 1);
  return rd(pool, block, stack_items + count - 1);
}

std::int32_t sprop3_c(MemPool* pool, std::int32_t pair, std::int32_t i) {
  const std::int32_t block = rd(pool, pair, 0);
  const std::int32_t count = rd(pool, block, stack_count);
  const std::int32_t position = i > 0 ? i : count + i;  // 1-based from the bottom
  if (position < 1 || position > count) return 0;
  return rd(pool, block, stack_items + position - 1);
}

std::int32_t spsiz3_c(MemPool* pool, std::int32_t pair) { return rd(pool, rd(pool, pair, 0), stack_count); }

void sprsp3_c(MemPool* pool, std::int32_t pair) {
  const std::int32_t block = rd(pool, pair, 0);
  if (rd(pool, pair, 1) == ccb::slot_stack && block != 0) wr(pool, block, stack_count, 0);
}

std::int32_t spico3_c(MemPool* pool, std::int32_t w) {
  const std::int32_t value = rd(pool, w, 0) + 1;
  wr(pool, w, 0, value);
  return value;
}

namespace {

struct WalkStep {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t stack;
  std::int32_t mode;
  std::int32_t stamp;
};

// Pushes a successor (item, then kind); a zero item is not pushed. False when the push
// failed (the status is set).
bool walk_push(const WalkStep& w, std::int32_t item, std::int32_t kind) {
  if (item == 0) return true;
  sppus3_c(w.status, w.pool, w.stack, item);
  if (*w.status == 0) sppus3_c(w.status, w.pool, w.stack, kind);
  return *w.status == 0;
}

// Pushes the successors of an item; answers whether it is reported, or -1 when a push
// failed.
std::int32_t walk_visit(const WalkStep& w, std::int32_t item, std::int32_t kind) {
  MemPool* pool = w.pool;
  switch (kind) {
    case item_attribute: {
      const std::int32_t kind_word = rd(pool, item, attribute_kind);
      if (!walk_push(w, rd(pool, item, 0), item_attribute)) return -1;
      if (kind_word == kind_reference && (w.mode != 3 || rd(pool, item, attribute_role) == role_own)) {
        if (!walk_push(w, rd(pool, item, attribute_symbol), item_symbol)) return -1;
      } else if (kind_word == kind_subtree) {
        if (!walk_push(w, rd(pool, item, attribute_subtree), item_node)) return -1;
      }
      if (w.mode == 2) return 0;
      if (w.mode == 3) return kind_word == kind_reference ? 1 : 0;
      return 1;
    }
    case item_node: {
      if (w.mode == 2 || w.mode == 3) return 0;
      if (!walk_push(w, rd(pool, item, 0), item_node)) return -1;
      if (w.mode == 5 && !walk_push(w, item, walk_node_after)) return -1;
      if (!walk_push(w, rd(pool, item, node_second), item_node)) return -1;
      if (!walk_push(w, rd(pool, item, node_first), item_node)) return -1;
      if (w.mode != 5 && !walk_push(w, rd(pool, item, node_attributes), item_attribute)) return -1;
      return w.mode == 5 ? 0 : 1;
    }
    case item_symbol: {
      const bool stamped = rd(pool, item, symbol_stamp) == w.stamp;
      wr(pool, item, symbol_stamp, w.stamp);
      const std::int32_t list = rd(pool, item, symbol_attributes);
      bool follow = false;
      switch (w.mode) {
        case 1:
          follow = !stamped;
          break;
        case 2:
        case 3:
          if (stamped) return 0;
          follow = true;
          break;
        case 4:
          follow = true;
          wr(pool, item, symbol_attributes, 0);
          break;
        case 6:
          follow = rd(pool, item, symbol_uses) == 0;
          break;
        default:
          break;
      }
      if (follow && !walk_push(w, list, item_attribute)) return -1;
      return 1;
    }
    case walk_node_after:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void sptra3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* item, std::int32_t* kind,
              std::int32_t mode, std::int32_t* stamp) {
  *status = 0;
  WalkStep w{status, pool, ccb + ccb::walk_stack, mode, *stamp};
  std::int32_t current = 0;
  std::int32_t current_kind = 0;
  if (*stamp == 0) {
    *stamp = spico3_c(pool, ccb + ccb::walk_counter);
    w.stamp = *stamp;
    if (*item == 0) return;
    // The walk's bottom mark: popping it ends this walk and leaves the stack as it was.
    sppus3_c(status, pool, w.stack, 0);
    if (*status == 0) sppus3_c(status, pool, w.stack, 0);
    if (*status != 0) {
      *item = 0;
      return;
    }
    current = *item;
    current_kind = *kind;
  } else {
    current_kind = sppop3_c(pool, w.stack);
    current = sppop3_c(pool, w.stack);
  }
  while (current != 0) {
    const std::int32_t reported = walk_visit(w, current, current_kind);
    if (reported < 0) {
      *item = 0;
      return;
    }
    if (reported > 0) {
      *item = current;
      *kind = current_kind == walk_node_after ? item_node : current_kind;
      return;
    }
    current_kind = sppop3_c(pool, w.stack);
    current = sppop3_c(pool, w.stack);
  }
  *item = 0;
  *kind = 0;
}

}  // namespace tavik::psm
