// Reading through the transaction cache: the visibility rule that picks, for one key,
// the cache entry a reader sees; the merged next and previous reads; the checks of
// pending changes of a key and of the reader's current statement; and the test whether
// a merged read is still current.
#include <array>
#include <cstdint>
#include <cstring>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktcas/transaction_layout.h"

using namespace tavik::kernel;
using namespace tavik::kernel::txn;
using namespace tavik::kernel::txn::detail;

namespace {

// dkfep1 mode for the last record below the key.
constexpr std::int32_t fetch_before = -2;

// The operation an entry stands for when the reader must see the state before it:
// 0 for an update's new image, which then says nothing.
constexpr std::int32_t inverted(std::int32_t operation) {
  switch (operation) {
    case op::insert: return op::erase;
    case op::old_image: return op::update;
    case op::erase: return op::insert;
    default: return 0;
  }
}

// Who reads: the transaction (none for tss 0), its current statement and its view.
struct Reader {
  std::int32_t tss = 0;
  std::int32_t number = 0;
  std::int32_t statement = 0;
  std::int32_t view = 0;
  bool sees_own_statement = false;  // a negative sibling link: the current statement's changes count, undone

  explicit Reader(const std::int32_t* block)
      : tss(block[cache_block::tss]), statement(block[cache_block::statement]) {
    if (tss == 0) return;
    number = state_word(tss, state_entry::number);
    view = state_word(tss, state_entry::view);
    sees_own_statement = state_word(tss, state_entry::sibling) < 0;
  }
};

// The entry chosen for a key.
struct Choice {
  bool set = false;
  bool own = false;          // the reader's own entry
  bool after_view = false;   // secured after the reader began
  std::int32_t operation = 0;  // as the reader sees it
  std::int32_t secured = 0;
  Tag tag;
  tavik::SmallBuffer<std::uint8_t, 256> record;  // the cache record
};

enum class Step { go_on, answer, obsolete };

// The visibility rule over the entries of one key, met in cache order.
class Visibility {
 public:
  explicit Visibility(const Reader& reader) : reader_(reader) {}

  void reset() { choice_.set = false; }
  const Choice& choice() const { return choice_; }

  Step offer(const Cache& c) {
    const Tag t = c.tag();
    const std::int32_t low = kw(area_txn::low_limit_start);
    if (low != 0 && counter_less(t.transaction, low)) return Step::obsolete;
    // Changes to undo are undone back to the first of them: a key's entries come newest
    // statement first, so each later-met one replaces the candidate, and the image the
    // reader gets is the one before the earliest change it must not see. Undoing only the
    // newest would show a row deleted after an update with the delete's image, which is
    // the updated row.
    if (reader_.tss != 0 && t.transaction == reader_.number) {
      if (t.statement < reader_.statement) return take(c, t, t.operation, true, false, 0), Step::answer;
      if (!reader_.sees_own_statement) return Step::go_on;
      const std::int32_t o = inverted(t.operation);
      if (o != 0) take(c, t, o, true, false, 0);
      return Step::go_on;
    }
    if (t.transaction != run_transaction_ || !run_known_) {
      run_transaction_ = t.transaction;
      run_secured_ = secured_number(t.transaction);
      run_known_ = true;
    }
    const std::int32_t s = run_secured_;
    if (s == -1) return Step::obsolete;
    // The reader's own changes undone give the key as its transaction saw it then.
    if (s == 0 || (choice_.set && choice_.own)) return Step::go_on;
    if (reader_.tss != 0 && counter_less(reader_.view, s)) {
      // Secured after the reader began: it may be in the base table already; undo it.
      const std::int32_t o = inverted(t.operation);
      if (o == 0) return Step::go_on;
      if (choice_.set && choice_.after_view &&
          (counter_less(choice_.secured, s) || (choice_.secured == s && choice_.tag.statement < t.statement))) {
        return Step::go_on;
      }
      take(c, t, o, false, true, s);
      return Step::go_on;
    }
    if (choice_.set && counter_less_equal(s, choice_.secured)) return Step::go_on;
    take(c, t, t.operation, false, false, s);
    return Step::go_on;
  }

  // Forgets the secured number of the last run (after a restart).
  void forget_run() { run_known_ = false; }

 private:
  void take(const Cache& c, const Tag& t, std::int32_t operation, bool own, bool after_view, std::int32_t secured) {
    choice_.set = true;
    choice_.own = own;
    choice_.after_view = after_view;
    choice_.operation = operation;
    choice_.secured = secured;
    choice_.tag = t;
    choice_.record.copy(c.area(), static_cast<std::size_t>(c.record_length()));
  }

  const Reader& reader_;
  Choice choice_;
  std::int32_t run_transaction_ = 0;
  std::int32_t run_secured_ = 0;
  bool run_known_ = false;
};

// How the walk of one key ended.
struct Group {
  std::int32_t result = 0;  // 0, or an error
  bool chosen = false;      // the visibility rule chose an entry (Visibility::choice)
  bool restart = false;     // the chosen transaction vanished: read again
  std::int32_t next = 0;    // after a walk without choice: the fetch that left the key (0 or fetch_not_found)
};

// Walks the entries of the key of the current cache record (the first of its key), with
// the rule, deleting obsolete entries on the way.
Group walk_key(Cache& c, Visibility& v) {
  Group g;
  v.reset();
  c.hold_key();
  std::int32_t r = 0;
  for (;;) {
    const Step step = v.offer(c);
    if (step == Step::answer) break;
    r = step == Step::obsolete ? c.erase_and_step() : c.forward(fetch_mode::next);
    if (r < 0) return g.result = r, g;
    if (r == fetch_not_found || !c.on_held_key()) break;
  }
  const Choice& chosen = v.choice();
  if (!chosen.set) {
    g.next = r;
    return g;
  }
  g.chosen = true;
  if (!chosen.own && !chosen.after_view && secured_number(chosen.tag.transaction) == -1) {
    add_counter(area_txn::cache_retries, 1);
    v.forget_run();
    g.restart = true;
  }
  return g;
}

// Status of a chosen entry; the image goes into the block.
std::int32_t answer(std::int32_t function, std::int32_t* block, const Cache& c, const Choice& chosen) {
  const std::int32_t status = chosen.operation == op::insert || chosen.operation == op::update ? read_status::image
                              : chosen.operation == op::erase                                   ? read_status::deleted
                                                                                                : -1;
  if (status < 0) return fail(function, err::write_set_corrupt, chosen.operation, databank_of(c.entry()));
  const std::int32_t k = c.base_key_length();
  auto* out = reinterpret_cast<std::uint8_t*>(block + cache_block::key);
  std::memcpy(out, chosen.record.data(), static_cast<std::size_t>(k));
  std::memcpy(out + k, chosen.record.data() + k + tag::bytes, static_cast<std::size_t>(c.base_record_length() - k));
  const bool own = chosen.own;
  block[cache_block::position] = own ? chosen.tag.page : 0;
  block[cache_block::position + 1] = own ? chosen.tag.position : 0;
  block[cache_block::found_statement] = own ? chosen.tag.statement : 0;
  return status;
}

// The common start of the reads: the secured count, the handle and TSS checks, and the
// answer of a cache known to be empty. 0 when the cache is to be opened for a walk,
// cache_empty, or an error.
std::int32_t check_read(std::int32_t function, std::int32_t* block) {
  block[cache_block::secured_count] = secured_count_now();
  const std::int32_t base = block[cache_block::entry];
  if (!valid_table_handle(base, block[cache_block::check])) {
    return fail(function, err::invalid_table_id, block[cache_block::check]);
  }
  const std::int32_t tss = block[cache_block::tss];
  if (tss != 0 && !valid_tss(tss, true)) return fail(function, err::invalid_state_id, tss);
  // A merged scan asks again at every run of its program, mostly of a cache with nothing in
  // it: such a cache answers before the walk over it is set up. Anything else, lengths the
  // open refuses among it, goes through the open as before.
  if (cache_lengths_ok(block[cache_block::key_length], block[cache_block::record_length]) &&
      known_empty(base)) {
    return cache_empty;
  }
  return 0;
}

// Opens the cache of the block's base table for a walk after check_read: 0 with the cache
// opened, cache_empty, or an error.
std::int32_t open_read(const std::int32_t* block, Cache& c) {
  return c.open(block[cache_block::entry], block[cache_block::check], block[cache_block::key_length],
                block[cache_block::record_length], false, false);
}

// The prefix length of modes 4 and -4: the block word after the key bytes.
std::int32_t prefix_of(const std::int32_t* block) {
  const std::int32_t k = block[cache_block::key_length];
  const std::int32_t p = block[cache_block::key + (k + 3) / 4];
  return p < 0 ? 0 : (p > k ? k : p);
}

std::int32_t walk_next(std::int32_t* block, std::int32_t mode, std::int32_t prefix, std::uint8_t pad,
                       std::int32_t fetch);

std::int32_t read_next(std::int32_t* block) {
  const std::int32_t mode = block[cache_block::mode];
  std::int32_t prefix = 0;
  std::uint8_t pad = 0;
  std::int32_t fetch = fetch_mode::at_or_after;
  switch (mode) {
    case read_mode::next_at: break;
    case read_mode::next_key: prefix = block[cache_block::key_length]; break;
    case read_mode::next_prefix: prefix = prefix_of(block); break;
    case read_mode::after: pad = 0xFF, fetch = fetch_mode::after; break;
    case read_mode::after_prefix: prefix = prefix_of(block), pad = 0xFF, fetch = fetch_mode::after; break;
    default: return fail(fn::dkfnt1, err::invalid_function_code, mode);
  }
  if (const std::int32_t r = check_read(fn::dkfnt1, block); r != 0) return r;
  return walk_next(block, mode, prefix, pad, fetch);
}

// The walk of read_next over an opened cache. Out of line: the answers before it, the usual
// ones of a merged scan, need none of its frame.
[[gnu::noinline]] std::int32_t walk_next(std::int32_t* block, std::int32_t mode, std::int32_t prefix,
                                         std::uint8_t pad, std::int32_t fetch) {
  Cache c;
  if (const std::int32_t r = open_read(block, c); r != 0) return r;
  const auto* key = reinterpret_cast<const std::uint8_t*>(block + cache_block::key);
  // Entries of exactly this key only: none when the cache never held the key.
  if (mode == read_mode::next_key && !may_hold_key(c.entry(), key, prefix)) return read_status::nothing;
  const Reader reader(block);
  Visibility v(reader);
  for (;;) {
    c.search(key, block[cache_block::key_length], pad);
    std::int32_t r = c.forward(fetch);
    bool again = false;
    while (r == 0) {
      if (prefix > 0 && c.compare_key(key, prefix) != 0) return read_status::nothing;
      const Group g = walk_key(c, v);
      if (g.result != 0) return g.result;
      if (g.restart) {
        again = true;
        break;
      }
      if (g.chosen) return answer(fn::dkfnt1, block, c, v.choice());
      r = g.next;
    }
    if (!again) return r == fetch_not_found ? read_status::nothing : r;
  }
}

std::int32_t walk_previous(std::int32_t* block, std::uint8_t pad, std::int32_t fetch);

std::int32_t read_previous(std::int32_t* block) {
  const std::int32_t mode = block[cache_block::mode];
  std::uint8_t pad = 0;
  std::int32_t fetch = 0;
  switch (mode) {
    case read_mode::next_at: pad = 0xFF, fetch = fetch_back_mode::at_or_before; break;
    case read_mode::after: fetch = fetch_before; break;
    default: return fail(fn::dkfpt1, err::invalid_function_code, mode);
  }
  if (const std::int32_t r = check_read(fn::dkfpt1, block); r != 0) return r;
  return walk_previous(block, pad, fetch);
}

// The walk of read_previous over an opened cache, out of line as walk_next.
[[gnu::noinline]] std::int32_t walk_previous(std::int32_t* block, std::uint8_t pad, std::int32_t fetch) {
  Cache c;
  if (const std::int32_t r = open_read(block, c); r != 0) return r;
  const auto* key = reinterpret_cast<const std::uint8_t*>(block + cache_block::key);
  const Reader reader(block);
  Visibility v(reader);
  for (;;) {
    c.search(key, block[cache_block::key_length], pad);
    std::int32_t r = c.backward(fetch);
    bool again = false;
    while (r == 0) {
      // Met backwards, a key's entries come oldest first: walk the key forwards from its
      // newest entry with the one rule, then step before the key.
      c.hold_key();
      c.search(c.held_key(), c.base_key_length(), 0);
      // A key whose entries another thread deleted meanwhile is simply passed.
      if (r = c.forward(fetch_mode::at_or_after); r < 0) break;
      if (r == 0 && c.on_held_key()) {
        const Group g = walk_key(c, v);
        if (g.result != 0) return g.result;
        if (g.restart) {
          again = true;
          break;
        }
        if (g.chosen) return answer(fn::dkfpt1, block, c, v.choice());
      }
      c.search(c.held_key(), c.base_key_length(), 0);
      r = c.backward(fetch_before);
    }
    if (!again) return r == fetch_not_found ? read_status::nothing : r;
  }
}

std::int32_t walk_pending(std::int32_t* block);

std::int32_t check_pending(std::int32_t* block) {
  if (block[cache_block::mode] != read_mode::pending_check) {
    return fail(fn::dkcht1, err::invalid_function_code, block[cache_block::mode]);
  }
  if (const std::int32_t r = check_read(fn::dkcht1, block); r != 0) {
    return r == cache_empty ? check_status::nothing : r;
  }
  return walk_pending(block);
}

// The walk of check_pending over an opened cache, out of line as walk_next.
[[gnu::noinline]] std::int32_t walk_pending(std::int32_t* block) {
  Cache c;
  if (const std::int32_t r = open_read(block, c); r != 0) {
    return r == cache_empty ? check_status::nothing : r;
  }
  const auto* key = reinterpret_cast<const std::uint8_t*>(block + cache_block::key);
  const Reader reader(block);
  Visibility v(reader);
  // A key the cache never held has nothing pending.
  for (bool held = may_hold_key(c.entry(), key, block[cache_block::key_length]); held;) {
    c.search(key, block[cache_block::key_length], 0);
    const std::int32_t r = c.forward(fetch_mode::at_or_after);
    if (r == fetch_not_found) break;
    if (r != 0) return r;
    if (c.compare_key(key) != 0) break;
    const Group g = walk_key(c, v);
    if (g.result != 0) return g.result;
    if (g.restart) continue;
    if (!g.chosen) break;
    const Choice& chosen = v.choice();
    // Only the reader's own entry of an earlier statement tells where it lies.
    const bool at_once = chosen.own && chosen.operation == chosen.tag.operation && chosen.tag.statement < reader.statement;
    block[cache_block::position] = at_once ? chosen.tag.page : 0;
    block[cache_block::position + 1] = at_once ? chosen.tag.position : 0;
    block[cache_block::found_statement] = at_once ? chosen.tag.statement : 0;
    switch (chosen.operation) {
      case op::insert:
      case op::update: return check_status::image;
      case op::erase: return check_status::deleted;
      default: return fail(fn::dkcht1, err::write_set_corrupt, chosen.operation, databank_of(c.entry()));
    }
  }
  block[cache_block::position] = 0;
  block[cache_block::position + 1] = 0;
  block[cache_block::found_statement] = 0;
  return check_status::nothing;
}

// --- Statement check (dkccs1) -------------------------------------------------------------------

std::int32_t check_statement(std::int32_t* cursor) {
  const std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t mode = cursor[cursor_block::check_mode];
  if (mode != statement_check::inserted && mode != statement_check::deleted && mode != statement_check::both) {
    return fail(fn::dkccs1, err::invalid_function_code, mode);
  }
  const std::int32_t base = rec[ws::record::entry];
  const std::int32_t check = rec[ws::record::check];
  if (!valid_table_handle(base, check)) return fail(fn::dkccs1, err::invalid_table_id, check);
  const std::int32_t tss = cursor[ws::cursor::tss];
  if (!valid_tss(tss, true)) return fail(fn::dkccs1, err::invalid_state_id, tss);
  Cache c;
  const std::int32_t k = rec[ws::record::key_length];
  const std::int32_t opened = c.open(base, check, k, rec[ws::record::record_length], false, false);
  if (!c.opened() || opened == cache_empty) return opened == cache_empty ? statement_check::not_satisfied : opened;
  std::int32_t prefix = k;
  if (mode == statement_check::both ||
      (mode == statement_check::inserted && cursor[cursor_block::prefix_kind] == cursor_block::prefix_from_block)) {
    const std::int32_t p = rec[ws::record::key + (k + 3) / 4];
    prefix = p < 0 ? 0 : (p > k ? k : p);
  }
  const std::int32_t number = state_word(tss, state_entry::number);
  const std::int32_t statement = rec[ws::record::statement];
  const auto* key = reinterpret_cast<const std::uint8_t*>(rec + ws::record::key);
  const std::int32_t low = kw(area_txn::low_limit_start);
  bool changed = false;   // mode -10: an insert or new image seen
  bool removed = false;   // mode -10: a delete or old image seen
  c.search(key, prefix, 0);
  std::int32_t r = c.forward(fetch_mode::at_or_after);
  while (r == 0) {
    const Tag t = c.tag();
    const bool obsolete = low != 0 && counter_less(t.transaction, low);
    if (c.compare_key(key, prefix) != 0) {
      if (obsolete) c.erase();
      break;
    }
    if (obsolete) {
      r = c.erase_and_step();
      continue;
    }
    if (t.transaction == number && t.statement == statement) {
      if (mode == statement_check::inserted && t.operation == op::insert) return statement_check::satisfied;
      if (mode == statement_check::deleted && t.operation == op::erase) return statement_check::satisfied;
      if (mode == statement_check::both) {
        const bool is_change = t.operation == op::insert || t.operation == op::update;
        bool& seen = is_change ? changed : removed;
        if (seen) return statement_check::not_satisfied;
        seen = true;
      }
      r = c.forward(fetch_mode::next);
      continue;
    }
    c.hold_key();
    // Where the entry lies against the reader's own decides the jump: cache order, which
    // follows the tag bytes (unsigned, newest first), not counter order, which differs
    // from it past 2^32; a jump by counter order could lead back to where it started.
    const bool after_readers = static_cast<std::uint32_t>(t.transaction) <= static_cast<std::uint32_t>(number);
    if (after_readers && !(t.transaction == number && t.statement > statement)) {
      // A transaction at or below the reader's: past the rest of its entries of the key.
      c.search_tagged(c.held_key(), t.transaction, nullptr, 0xFF);
      r = c.forward(fetch_mode::after);
    } else {
      c.search_tagged(c.held_key(), number, &statement, 0);
      r = c.forward(fetch_mode::at_or_after);
    }
  }
  if (r < 0) return r;
  return mode == statement_check::both && changed && removed ? statement_check::satisfied
                                                             : statement_check::not_satisfied;
}

}  // namespace

TAVIK_API void dkfnt1(std::int32_t* block) { block[cache_block::mode] = read_next(block); }

TAVIK_API void dkfpt1(std::int32_t* block) { block[cache_block::mode] = read_previous(block); }

TAVIK_API void dkcht1(std::int32_t* block) { block[cache_block::mode] = check_pending(block); }

TAVIK_API void dkccs1(std::int32_t* cursor) { cursor[seq::block::mode] = check_statement(cursor); }

TAVIK_API void dkvtt1(std::int32_t* block) {
  if (block[cache_block::secured_count] != secured_count_now()) {
    add_counter(area_txn::cache_changes_seen, 1);
    block[cache_block::mode] = read_stale;
    return;
  }
  block[cache_block::mode] = 0;
}
