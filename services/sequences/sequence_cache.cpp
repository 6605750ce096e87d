// The engine's sequence cache (see the header): entries found or made under their bucket's
// lock, blocks of values reserved in the catalog, NEXT VALUE and CURRENT VALUE.
//
// Choices:
// - IS_UNIQUE "YES" in the catalog row means the values never repeat; any other value lets
//   the sequence wrap at its limit.
// - A sequence without its catalog rows (SEQUENCES and OBJECTS) gives -19007: the compiler
//   only names sequences the catalog holds, so such a reference is an inconsistency.
// - A count above 1 for a user sequence is refused before the entry is made, so a refused
//   call reserves nothing.
// - An entry made for an ALTER (mode 3) starts with no values left in its block, since that
//   mode reads the catalog row without reserving a block there.
// - The save runs with the session's autocommit word at 0 and ATOMIC cleared, both put back
//   on every way out.
#include <algorithm>
#include <array>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/sequences/sequences.h"
#include "services/transactions/transactions.h"
#include "types/sqlsupport/sequence_value.h"

namespace tavik::services::sequences {
namespace {

namespace ub = exec::usr_block;
namespace hl = exec::hash_list;
namespace tx = transactions;

// The sequence record of dsseq2 (sequences.h).
namespace definition {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t unique = 1;
inline constexpr std::int32_t initial = 2;
inline constexpr std::int32_t current = 3;
inline constexpr std::int32_t limit = 4;
inline constexpr std::int32_t increment = 5;
inline constexpr std::int32_t has_value = 6;
inline constexpr std::int32_t exhausted = 7;
inline constexpr std::int32_t cycle_count = 8;
}  // namespace definition

// lrsequencevalue1_c's state word.
constexpr std::int32_t no_value_yet = -1;
constexpr std::int32_t active = 0;


std::int32_t allocate(std::int32_t words) {
  std::int32_t r = 0;
  dgspc2_c(dbdyn2, &r, 4 * words);
  return r;
}
void release(std::int32_t record) {
  if (record != 0) dgspc2_c(dbdyn2, &record, 0);
}

std::int32_t fail(std::int32_t usr, std::int32_t error) {
  if (std::int32_t* u = pool_record(usr); u != nullptr && error < 0) u[ub::rvec_rcode] = error;
  return error;
}

// Sets a session word for the lifetime of the object and puts it back afterwards.
class SessionWord {
 public:
  SessionWord(std::int32_t usr, std::int32_t field, std::int32_t value) : word_(pool_record(usr)[field]), kept_(word_) {
    word_ = value;
  }
  ~SessionWord() { word_ = kept_; }
  SessionWord(const SessionWord&) = delete;
  SessionWord& operator=(const SessionWord&) = delete;

 private:
  std::int32_t& word_;
  std::int32_t kept_;
};

std::int32_t begin_own_transaction(std::int32_t usr) {
  std::array<std::int32_t, exec::handler::words> b{tx::nested_begin, usr, 0, 0};
  dsbtr3(b.data());
  return b[exec::handler::status];
}
std::int32_t end_own_transaction(std::int32_t usr, bool commit) {
  std::array<std::int32_t, exec::handler::words> e{commit ? tx::end_kind::commit_request : tx::end_kind::rollback,
                                                   usr, 0, 0};
  dstpendtrans2(e.data());
  return e[exec::handler::status];
}

// Conflicting commits retried before giving up: the caller holds the entry's bucket
// semaphore, so an endless retry would stall every other session of that bucket.
constexpr std::int32_t conflict_rounds = 1000;

// Runs `work` in transactions of their own until the commit meets no conflicting
// transaction, at most conflict_rounds times; a failure of the work rolls its transaction
// back. 0 or the error (the conflict when every round met one).
template <typename Work>
std::int32_t in_own_transactions(std::int32_t usr, Work work) {
  const SessionWord atomic(usr, ub::atomic, 0);
  for (std::int32_t round = 0; round < conflict_rounds; ++round) {
    if (const std::int32_t r = begin_own_transaction(usr); r != 0) return r;
    if (const std::int32_t r = work(round == 0); r != 0) {
      end_own_transaction(usr, false);
      return r;
    }
    const std::int32_t r = end_own_transaction(usr, true);
    if (r != code::conflict) return r;
  }
  return code::conflict;
}

// The sequence's catalog row into `d`; false when it has none.
bool read_definition(std::int32_t usr, std::int32_t id, std::array<std::int32_t, record_words>& d) {
  std::array<std::uint8_t, name_buffer_bytes> names{};
  d = {};
  d[definition::id] = id;
  std::array<std::int32_t, 2> status{0, usr};
  dsseq2(status.data(), names.data(), d.data());
  // Every sequence has a name: blank names are the NULL results of a missing row.
  return std::ranges::any_of(names, [](std::uint8_t b) { return b != ' '; });
}

struct Position {
  std::int32_t value;
  std::int32_t state;
  std::int32_t cycle_count;
};

// The position `steps` values after `p` (the same position when the sequence is used up).
Position advanced(Position p, bool cycles, std::int32_t initial, std::int32_t increment, std::int32_t limit,
                  std::int32_t steps) {
  lrsequencevalue1_c(&p.value, cycles ? 0 : 1, &p.state, initial, increment, limit, &p.cycle_count, steps);
  return p;
}

Position catalog_position(const std::array<std::int32_t, record_words>& d) {
  return {d[definition::has_value] != 0 ? d[definition::current] : d[definition::initial],
          d[definition::exhausted] != 0 ? 1 : (d[definition::has_value] != 0 ? active : no_value_yet),
          d[definition::cycle_count]};
}

// Writes the sequence row's state; a sequence without its row is an inconsistency.
std::int32_t store(std::int32_t usr, std::int32_t id, std::int32_t value, std::int32_t exhausted,
                   std::int32_t cycle_count) {
  std::array<std::int32_t, 3> status{0, usr, 0};
  dsusq2_c(status.data(), id, value, exhausted, cycle_count);
  return status[0] > 0 ? code::missing_row : status[0];
}

// Reads the definition in transactions of its own and writes the end of the first block
// into the catalog. 0 or the error.
std::int32_t reserve_first_block(std::int32_t usr, std::int32_t id, std::array<std::int32_t, record_words>& d) {
  Position ahead{};
  return in_own_transactions(usr, [&](bool first) {
    if (!read_definition(usr, id, d)) return code::missing_row;
    if (first) {
      ahead = advanced(catalog_position(d), d[definition::unique] == 0, d[definition::initial],
                       d[definition::increment], d[definition::limit], block_values);
    }
    return store(usr, id, ahead.value, 0, ahead.cycle_count);
  });
}

void fill_entry(std::int32_t* e, std::int32_t id, const std::array<std::int32_t, record_words>& d) {
  e[entry::id] = id;
  e[entry::id_again] = id;
  e[entry::cycles] = d[definition::unique] == 0 ? 1 : 0;
  e[entry::cycle_count] = d[definition::cycle_count];
  e[entry::initial] = d[definition::initial];
  e[entry::initial_read] = d[definition::initial];
  e[entry::limit] = d[definition::limit];
  std::int32_t increment = d[definition::increment];
  const std::int64_t range =
      (d[definition::limit] > d[definition::initial] ? std::int64_t{d[definition::limit]} - d[definition::initial]
                                                      : std::int64_t{d[definition::initial]} - d[definition::limit]) +
      1;
  const std::int64_t magnitude = increment < 0 ? -std::int64_t{increment} : increment;
  if (magnitude > range) {
    const auto reduced = static_cast<std::int32_t>(magnitude % range);
    increment = increment < 0 ? -reduced : reduced;
  }
  e[entry::increment] = increment;
  e[entry::has_value] = d[definition::has_value] != 0 ? 1 : 0;
  e[entry::current] = e[entry::has_value] != 0 ? d[definition::current] : d[definition::initial];
  e[entry::exhausted] = d[definition::exhausted];
  e[entry::left] = block_values;
  e[entry::use_count] = 1;
}

std::int32_t find_session_entry(std::int32_t usr, std::int32_t id) {
  for (std::int32_t s = pool_record(usr)[ub::sequence_lcb]; s != 0; s = pool_record(s)[session_entry::next]) {
    if (pool_record(s)[session_entry::id] == id) return s;
  }
  return 0;
}

Position position_of(const std::int32_t* e) {
  return {e[entry::current],
          e[entry::exhausted] != 0 ? 1 : (e[entry::has_value] != 0 ? active : no_value_yet),
          e[entry::cycle_count]};
}

std::int32_t next_values(std::int32_t usr, std::int32_t id, std::int32_t count, std::int32_t* value) {
  if (count > 1 && id != sysid_sequence) return code::several_values;
  std::array<std::int32_t, 2> init{mode::next_value, usr};
  std::int32_t e_index = 0;
  std::int32_t s_index = 0;
  std::int32_t bucket = 0;
  std::int32_t lock = 0;
  dssequenceinit3_c(init.data(), id, &e_index, &s_index, &bucket, &lock);
  if (init[0] != 0) return init[0];
  std::int32_t* e = pool_record(e_index);
  const auto finish = [lock](std::int32_t result) {
    mdrdeq(pool_record(lock));
    return result;
  };
  if (e[entry::exhausted] != 0 || (e[entry::increment] == 0 && e[entry::cycles] != 0)) {
    e[entry::exhausted] = 1;
    return finish(code::no_further_value);
  }
  if (e[entry::left] < count && e[entry::increment] != 0) {
    const Position ahead = advanced(position_of(e), e[entry::cycles] != 0, e[entry::initial], e[entry::increment],
                                    e[entry::limit], std::max(count, block_values));
    std::array<std::int32_t, 2> save{0, usr};
    dssequencesave3_c(save.data(), id, ahead.value, 0, ahead.cycle_count);
    if (save[0] != 0) return finish(save[0]);
    e[entry::left] = block_values;
  }
  const Position now = advanced(position_of(e), e[entry::cycles] != 0, e[entry::initial], e[entry::increment],
                                e[entry::limit], count);
  e[entry::cycle_count] = now.cycle_count;
  if (now.state > active) {
    e[entry::exhausted] = 1;
    return finish(code::no_further_value);
  }
  e[entry::current] = now.value;
  e[entry::has_value] = 1;
  e[entry::left] += block_values * (count / block_values) - count;
  *value = now.value - (count - 1);
  pool_record(s_index)[session_entry::value] = *value;
  pool_record(s_index)[session_entry::present] = 1;
  return finish(0);
}

}  // namespace
}  // namespace tavik::services::sequences

using namespace tavik::services::sequences;
using tavik::pool_record;

TAVIK_API void dssequenceinit3_c(std::int32_t* record, std::int32_t id, std::int32_t* entry_out,
                                 std::int32_t* session_out, std::int32_t* bucket_out, std::int32_t* lock_out) {
  const std::int32_t m = record[0];
  const std::int32_t usr = record[1];
  const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
  const std::int32_t list = system != 0 ? tavik::pool_record(system)[tavik::exec::sys::gseq_list] : 0;
  if (list == 0) {
    record[0] = fail(usr, code::invalid_system);
    return;
  }
  std::int32_t s = find_session_entry(usr, id);
  const std::int32_t* l = pool_record(list);
  const std::int32_t bucket = hl::bucket_of(id, l[hl::bucket_count]);
  const std::int32_t lock = list + hl::lock_of(l[hl::lock_stride], bucket);
  std::int32_t& head = pool_record(list)[hl::head_of(l[hl::head_stride], bucket)];
  mdrenq(pool_record(lock));
  const auto refuse = [&](std::int32_t error) {
    mdrdeq(pool_record(lock));
    record[0] = fail(usr, error);
  };
  std::int32_t e = head;
  while (e != 0 && pool_record(e)[entry::id] != id) e = pool_record(e)[entry::next];
  if (e != 0) {
    if ((pool_record(e)[entry::state] == mode::lock && m != mode::release) ||
        (s == 0 && (m == mode::lock || m == mode::alter))) {
      return refuse(code::locked);
    }
    if (s == 0) ++pool_record(e)[entry::use_count];
  } else {
    e = allocate(entry::words);
    if (e == 0) return refuse(code::pool_exhausted);
    std::array<std::int32_t, record_words> d{};
    std::int32_t r = 0;
    if (m == mode::alter) {
      if (!read_definition(usr, id, d)) r = code::missing_row;
    } else {
      r = reserve_first_block(usr, id, d);
    }
    if (r != 0) {
      release(e);
      return refuse(r);
    }
    fill_entry(pool_record(e), id, d);
    // An ALTER reserves no block: the first value after it reserves one.
    if (m == mode::alter) pool_record(e)[entry::left] = 0;
    pool_record(e)[entry::next] = head;
    head = e;
  }
  pool_record(e)[entry::state] = m == mode::alter ? mode::lock : m;
  if (s == 0) {
    s = allocate(session_entry::words);
    if (s == 0) return refuse(code::pool_exhausted);
    pool_record(s)[session_entry::id] = id;
    pool_record(s)[session_entry::next] = pool_record(usr)[tavik::exec::usr_block::sequence_lcb];
    pool_record(usr)[tavik::exec::usr_block::sequence_lcb] = s;
  }
  *entry_out = e;
  *session_out = s;
  *bucket_out = bucket;
  *lock_out = lock;
  record[0] = 0;
}

TAVIK_API void dssequencevalue3_c(std::int32_t* record, std::int32_t id, std::int32_t count, std::int32_t* value) {
  const std::int32_t usr = record[1];
  if (record[0] == current_value) {
    const std::int32_t s = find_session_entry(usr, id);
    if (s == 0 || pool_record(s)[session_entry::present] == 0) {
      record[0] = fail(usr, code::no_current_value);
      return;
    }
    *value = pool_record(s)[session_entry::value];
    record[0] = 0;
    return;
  }
  record[0] = fail(usr, next_values(usr, id, count, value));
}

TAVIK_API void dssequencesave3_c(std::int32_t* record, std::int32_t id, std::int32_t value, std::int32_t exhausted,
                                 std::int32_t cycle_count) {
  const std::int32_t usr = record[1];
  const SessionWord autocommit(usr, tavik::exec::usr_block::transaction_autocommit, 0);
  const std::int32_t r = in_own_transactions(usr, [&](bool) { return store(usr, id, value, exhausted, cycle_count); });
  record[0] = fail(usr, r);
}
