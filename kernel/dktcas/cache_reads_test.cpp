// Tests of reading through the transaction cache: the visibility rule for readers that
// began before and after a commit, a transaction's own statements, uncommitted and
// obsolete entries, the merged next and previous reads over several keys, the pending
// check of one key, dkvtt1, the transaction lookups, and counters across the wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dktcas/transaction_test_support.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::testing {
namespace {

using namespace txn;

class CacheReadTest : public TransactionTest {};

TEST_F(CacheReadTest, AReaderThatBeganBeforeACommitDoesNotSeeIt) {
  const std::int32_t early = begin();
  const std::int32_t t = begin();
  const Bytes inserted = record_of(1, record_length);
  const Bytes before = record_of(2, record_length);
  Bytes updated(record_length, 0x5A);
  std::copy(before.begin(), before.begin() + key_length, updated.begin());
  record(t, op::insert, 1, inserted);
  record(t, op::update, 1, updated, before);
  record(t, op::erase, 1, record_of(3, record_length));
  // Not committed: nobody else sees anything.
  for (std::int32_t key : {1, 2, 3}) EXPECT_EQ(read(early, key).status, read_status::nothing);
  secure(t);
  const std::int32_t late = begin();
  // The early reader sees the state before T; the insert reads as deleted, so that it
  // stays unseen once the base table holds it.
  EXPECT_EQ(read(early, 1).status, read_status::deleted);
  ASSERT_EQ(apply_insert(inserted), 0);
  EXPECT_EQ(read(early, 1).status, read_status::deleted);
  const auto old_image = read(early, 2);
  EXPECT_EQ(old_image.status, read_status::image);
  EXPECT_EQ(old_image.record, before);
  const auto deleted = read(early, 3);
  EXPECT_EQ(deleted.status, read_status::image);
  EXPECT_EQ(deleted.record, record_of(3, record_length));
  // A reader that began after T was secured sees T's changes before the base holds them.
  EXPECT_EQ(read(late, 1).status, read_status::image);
  const auto new_image = read(late, 2);
  EXPECT_EQ(new_image.status, read_status::image);
  EXPECT_EQ(new_image.record, updated);
  EXPECT_EQ(read(late, 3).status, read_status::deleted);
  // So does a read outside any transaction.
  EXPECT_EQ(read(0, 2).record, updated);
}

TEST_F(CacheReadTest, ATransactionSeesItsEarlierStatements) {
  const std::int32_t t = begin();
  const auto done = record(t, op::insert, 5, record_of(1, record_length));
  const auto earlier = read(t, 1, read_mode::next_key, 6);
  EXPECT_EQ(earlier.status, read_status::image);
  EXPECT_EQ(earlier.statement, 5);
  EXPECT_EQ(earlier.page, done.page);
  // The statement's own changes are passed over, or, with a negative sibling link,
  // seen undone.
  EXPECT_EQ(read(t, 1, read_mode::next_key, 5).status, read_status::nothing);
  state_word(t, state_entry::sibling) = -1;
  EXPECT_EQ(read(t, 1, read_mode::next_key, 5).status, read_status::deleted);
}

// A key that several statements of T changed is seen, by a reader that must see those
// changes undone, as it stood before the first of them: a sibling of T (a held cursor)
// reading at a statement before them, and a reader that began before T was secured.
TEST_F(CacheReadTest, ChangesSeenUndoneAreUndoneBackToTheFirstOfThem) {
  const std::int32_t early = begin();
  const std::int32_t t = begin();
  const auto changed = [](const Bytes& row, std::uint8_t fill) {
    Bytes b(record_length, fill);
    std::copy(row.begin(), row.begin() + key_length, b.begin());
    return b;
  };
  const Bytes inserted = record_of(1, record_length);
  const Bytes inserted_then_updated = changed(inserted, 0x5A);
  const Bytes committed = record_of(2, record_length);
  const Bytes updated = changed(committed, 0x6B);
  record(t, op::insert, 2, inserted);
  record(t, op::update, 3, inserted_then_updated, inserted);
  record(t, op::update, 2, updated, committed);
  record(t, op::erase, 3, updated);  // the delete's image is the row it deleted
  state_word(t, state_entry::sibling) = -1;
  const Bytes gone;
  struct Case {
    std::int32_t statement;
    Bytes key1, key2;  // empty: deleted
  };
  for (const Case& c :
       {Case{2, gone, committed}, Case{3, inserted, updated}, Case{4, inserted_then_updated, gone}}) {
    for (auto* routine : {dkfnt1, dkfpt1}) {
      SCOPED_TRACE(::testing::Message()
                   << "statement " << c.statement << (routine == dkfnt1 ? " next" : " previous"));
      for (const auto& [key, expected] : {std::pair{1, c.key1}, std::pair{2, c.key2}}) {
        const auto r =
            read(t, key, routine == dkfnt1 ? read_mode::next_key : read_mode::next_at, c.statement, routine);
        EXPECT_EQ(r.status, expected.empty() ? read_status::deleted : read_status::image) << key;
        if (!expected.empty()) {
          EXPECT_EQ(r.record, expected) << key;
        }
      }
    }
  }
  state_word(t, state_entry::sibling) = 0;
  secure(t);
  EXPECT_EQ(read(early, 1).status, read_status::deleted) << "inserted after the reader began";
  const auto before = read(early, 2);
  EXPECT_EQ(before.status, read_status::image);
  EXPECT_EQ(before.record, committed);
}

TEST_F(CacheReadTest, EntriesOfAnUnknownTransactionAreDeletedByTheFirstRead) {
  const std::int32_t t = begin();
  const std::int32_t reader = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  record(t, op::insert, 1, record_of(2, record_length));
  release_state_entry(t);
  EXPECT_EQ(cache_records(), 2);
  EXPECT_EQ(read(reader, 0, read_mode::next_at).status, read_status::nothing);
  EXPECT_EQ(cache_records(), 0);
}

TEST_F(CacheReadTest, MergedReadsWalkKeysInBothDirections) {
  const std::int32_t t = begin();
  const std::int32_t other = begin();
  for (std::int32_t key : {10, 20, 30}) record(t, op::insert, 1, record_of(key, record_length));
  record(other, op::insert, 1, record_of(25, record_length));  // never seen: not committed
  struct Case {
    std::int32_t mode;
    std::int32_t key;
    void (*routine)(std::int32_t*);
    std::int32_t found;  // 0: status 4
  };
  const Case cases[] = {
      {read_mode::next_at, 15, dkfnt1, 20},  {read_mode::next_at, 20, dkfnt1, 20},
      {read_mode::after, 20, dkfnt1, 30},    {read_mode::after, 30, dkfnt1, 0},
      {read_mode::next_key, 15, dkfnt1, 0},  {read_mode::next_at, 26, dkfpt1, 20},
      {read_mode::next_at, 20, dkfpt1, 20},  {read_mode::after, 20, dkfpt1, 10},
      {read_mode::after, 10, dkfpt1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " key " << c.key);
    const auto r = read(t, c.key, c.mode, 2, c.routine);
    if (c.found == 0) {
      EXPECT_EQ(r.status, read_status::nothing);
    } else {
      EXPECT_EQ(r.status, read_status::image);
      EXPECT_EQ(r.record, record_of(c.found, record_length));
    }
  }
  EXPECT_EQ(read(t, 20, 3).status, err::invalid_function_code);
  EXPECT_EQ(read(t, 20, read_mode::next_at, 2, dkfpt1).status, read_status::image);
}

TEST_F(CacheReadTest, PendingCheckAnswersForExactlyTheKey) {
  const std::int32_t t = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  record(t, op::erase, 1, record_of(2, record_length));
  const auto check = [&](std::int32_t key) { return read(t, key, read_mode::pending_check, 2, dkcht1); };
  const auto image = check(1);
  EXPECT_EQ(image.status, check_status::image);
  EXPECT_EQ(image.statement, 1);
  EXPECT_EQ(check(2).status, check_status::deleted);
  EXPECT_EQ(check(3).status, check_status::nothing);
  EXPECT_EQ(read(t, 1, read_mode::next_key, 2, dkcht1).status, err::invalid_function_code);
}

// Exact-key reads and pending checks of a key that has no entry answer without the
// tree; every key that has one is still found, also after the cache was emptied and
// filled with other keys.
TEST_F(CacheReadTest, ExactKeyReadsFindEveryRecordedKeyAcrossEmptyings) {
  constexpr std::int32_t keys = 300;
  for (const std::int32_t phase : {0, 1}) {
    const std::int32_t t = begin();
    for (std::int32_t key = phase; key < keys; key += 3) {
      record(t, op::insert, 1, record_of(key, record_length));
    }
    for (std::int32_t key = 0; key < keys; ++key) {
      const bool recorded = key % 3 == phase;
      const auto r = read(t, key, read_mode::next_key, 2);
      EXPECT_EQ(r.status, recorded ? read_status::image : read_status::nothing)
          << "phase " << phase << " key " << key;
      if (recorded) {
        EXPECT_EQ(r.record, record_of(key, record_length));
      }
      EXPECT_EQ(read(t, key, read_mode::pending_check, 2, dkcht1).status,
                recorded ? check_status::image : check_status::nothing)
          << "phase " << phase << " key " << key;
    }
    // Every transaction ends: the next change empties the cache first.
    release_state_entry(t);
  }
}

// Readers answer from the stamp of a cache once found empty; a writer's open moves the
// stamp, so its change is read at once, and the next emptying is found again.
TEST_F(CacheReadTest, ACacheFoundEmptyAnswersReadersUntilAWriterOpensIt) {
  const std::int32_t first = begin();
  record(first, op::insert, 1, record_of(1, record_length));
  release_state_entry(first);
  for (const std::int32_t key : {1, 2}) {
    const std::int32_t reader = begin();
    // Nobody needs the entries of the ended transactions: the first read stamps the cache
    // empty, and the next ones answer from the stamp.
    for (const std::int32_t mode : {read_mode::next_at, read_mode::next_key, read_mode::after}) {
      EXPECT_EQ(read(reader, key, mode, 2).status, read_status::nothing) << "key " << key << " mode " << mode;
    }
    EXPECT_EQ(read(reader, key, read_mode::pending_check, 2, dkcht1).status, check_status::nothing);
    const std::int32_t writer = begin();
    record(writer, op::insert, 1, record_of(key, record_length));
    const auto own = read(writer, key, read_mode::next_at, 2);
    EXPECT_EQ(own.status, read_status::image) << "key " << key;
    EXPECT_EQ(own.record, record_of(key, record_length));
    EXPECT_EQ(read(writer, key, read_mode::pending_check, 2, dkcht1).status, check_status::image);
    release_state_entry(reader);
    release_state_entry(writer);
  }
}

// An answer from the stamp comes only after the checks of the caller's handle and state, and
// notes the secured count as a walk does: dkvtt1 then finds a commit secured after it.
TEST_F(CacheReadTest, AnAnswerFromTheStampChecksTheBlockAndNotesTheSecuredCount) {
  const std::int32_t first = begin();
  record(first, op::insert, 1, record_of(1, record_length));
  release_state_entry(first);
  const std::int32_t reader = begin();
  struct Case {
    void (*routine)(std::int32_t*);
    std::int32_t mode;
    std::int32_t nothing;
  };
  for (const Case c : {Case{dkfnt1, read_mode::after, read_status::nothing},
                       Case{dkfpt1, read_mode::after, read_status::nothing},
                       Case{dkcht1, read_mode::pending_check, check_status::nothing}}) {
    auto b = cache_block(reader, c.mode, 2, record_of(1, record_length));
    b[cache_block::secured_count] = -1;
    c.routine(b.data());
    EXPECT_EQ(b[cache_block::mode], c.nothing) << "mode " << c.mode;
    EXPECT_EQ(b[cache_block::secured_count], kw(area_txn::secured_count)) << "mode " << c.mode;
    dkvtt1(b.data());
    EXPECT_EQ(b[cache_block::mode], 0) << "mode " << c.mode;

    auto bad_handle = cache_block(reader, c.mode, 2, record_of(1, record_length));
    bad_handle[cache_block::check] = base_check() + 1;
    c.routine(bad_handle.data());
    EXPECT_EQ(bad_handle[cache_block::mode], err::invalid_table_id) << "mode " << c.mode;

    auto bad_tss = cache_block(reader + 1, c.mode, 2, record_of(1, record_length));
    c.routine(bad_tss.data());
    EXPECT_EQ(bad_tss[cache_block::mode], err::invalid_state_id) << "mode " << c.mode;
  }
  auto b = cache_block(reader, read_mode::after, 2, record_of(1, record_length));
  dkfnt1(b.data());
  ASSERT_EQ(b[cache_block::mode], read_status::nothing);
  secure(begin());
  dkvtt1(b.data());
  EXPECT_EQ(b[cache_block::mode], read_stale);
  release_state_entry(reader);
}

TEST_F(CacheReadTest, ReadsAreStaleOnceACommitIsSecured) {
  const std::int32_t t = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  auto b = cache_block(t, read_mode::next_key, 2, record_of(1, record_length));
  dkfnt1(b.data());
  EXPECT_EQ(b[cache_block::secured_count], kw(area_txn::secured_count));
  dkvtt1(b.data());
  EXPECT_EQ(b[cache_block::mode], 0);
  secure(begin());
  dkvtt1(b.data());
  EXPECT_EQ(b[cache_block::mode], read_stale);
  EXPECT_EQ(kw(area_txn::cache_changes_seen), 1);
}

TEST_F(CacheReadTest, LookupsGiveTheNumbersOfKnownTransactions) {
  const std::int32_t t = begin();
  std::int32_t secured = 0;
  std::int32_t commit = 0;
  std::int32_t state = 0;
  dklts0_c(number(t), &secured, &commit, &state);
  EXPECT_EQ(secured, 0);
  EXPECT_EQ(state, state::active_zero);
  state_word(t, state_entry::commit) = 9;
  secure(t);
  dklts0_c(number(t), &secured, &commit, &state);
  EXPECT_EQ(secured, kw(area_txn::secured_count));
  EXPECT_EQ(commit, 9);
  EXPECT_EQ(state, state::committed);
  dklts1_c(number(t) + 1, &secured, &commit);
  EXPECT_EQ(secured, -1);
  EXPECT_EQ(commit, 0);

  // Given up early, the entry is found in the transaction table up to its highest number.
  kw(area_sysdb::work_table) = create_table(11, transaction_table::key_bytes, transaction_table::record_bytes);
  std::int32_t status = -1;
  dkits1_c(&status, t);
  EXPECT_EQ(status, 0);
  dkits1_c(&status, t);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kw(area_txn::table_records), 2);
  const std::int32_t n = number(t);
  const std::int32_t expected = state_word(t, state_entry::secured);
  release_state_entry(t);
  dklts0_c(n, &secured, &commit, &state);
  EXPECT_EQ(secured, -1);
  kw(area_txn::table_highest) = n;
  dklts0_c(n, &secured, &commit, &state);
  EXPECT_EQ(secured, expected);
  EXPECT_EQ(commit, 9);
  EXPECT_EQ(state, state::committed);
}

TEST(TransactionCounters, CompareAcrossTheWrap) {
  EXPECT_TRUE(counter_less(INT_MAX, INT_MIN));
  EXPECT_FALSE(counter_less(INT_MIN, INT_MAX));
  EXPECT_TRUE(counter_less(-5, 3));
  EXPECT_TRUE(counter_less_equal(7, 7));
  EXPECT_EQ(counter_next(INT_MAX), INT_MIN);
  EXPECT_EQ(counter_next(-2), 1);
}

TEST_F(CacheReadTest, VisibilityHoldsAcrossTheWrapOfTheSecuredCount) {
  kw(area_txn::secured_count) = INT_MAX - 1;
  kw(area_txn::transaction_counter) = INT_MAX - 1;
  const std::int32_t early = begin();
  const std::int32_t t = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  secure(t);
  secure(begin());  // the secured count passes the wrap
  ASSERT_LT(kw(area_txn::secured_count), 0);
  const std::int32_t late = begin();
  EXPECT_EQ(read(early, 1).status, read_status::deleted);
  EXPECT_EQ(read(late, 1).status, read_status::image);
}

// Cache order follows the tag bytes; past 2^32 a newer transaction's entries sort after
// an older one's. The statement check steps through them in that order and ends.
TEST_F(CacheReadTest, StatementCheckEndsAcrossTheWrapOfTransactionNumbers) {
  kw(area_txn::transaction_counter) = -3;
  const std::int32_t reader = begin();
  const std::int32_t newer = begin();
  ASSERT_TRUE(counter_less(number(reader), number(newer)));
  ASSERT_LT(static_cast<std::uint32_t>(number(newer)), static_cast<std::uint32_t>(number(reader)));
  record(reader, op::insert, 3, record_of(1, record_length));
  record(newer, op::insert, 1, record_of(1, record_length));
  const auto check = [&](std::int32_t mode) {
    auto c = cursor(reader);
    const auto r = change(0, 3, record_of(1, record_length));
    std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
    c[cursor_block::check_mode] = mode;
    dkccs1(c.data());
    return c[seq::block::mode];
  };
  EXPECT_EQ(check(statement_check::deleted), statement_check::not_satisfied);
  EXPECT_EQ(check(statement_check::inserted), statement_check::satisfied);
}

// A cache on a databank whose copy keeps caches deletes nothing: the walks step past the
// entries they would delete.
TEST_F(CacheReadTest, AKeptCacheIsWalkedPastItsObsoleteEntries) {
  kw(databank() + dbce::sequence) = kept_cache_sequence;
  const std::int32_t gone = begin();
  const std::int32_t t = begin();
  record(gone, op::insert, 1, record_of(1, record_length));
  record(gone, op::insert, 1, record_of(2, record_length));
  release_state_entry(gone);
  EXPECT_EQ(read(t, 0, read_mode::next_at).status, read_status::nothing);
  EXPECT_EQ(read(t, 2, read_mode::next_at, 100, dkfpt1).status, read_status::nothing);
  EXPECT_EQ(read(t, 1, read_mode::pending_check, 100, dkcht1).status, check_status::nothing);
  EXPECT_EQ(cache_records(), 2);

  // The statement check meets entries below the low limit.
  record(t, op::insert, 3, record_of(1, record_length));
  kw(area_txn::low_limit_start) = number(t);
  auto c = cursor(t);
  const auto r = change(0, 3, record_of(1, record_length));
  std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
  c[cursor_block::check_mode] = statement_check::inserted;
  dkccs1(c.data());
  EXPECT_EQ(c[seq::block::mode], statement_check::satisfied);
  kw(area_txn::low_limit_start) = 0;

  // A roll-back to a mark leaves the statement's entries where they are.
  mark(7);
  record(t, op::insert, 4, record_of(5, record_length));
  auto back = cursor(t);
  back[seq::block::mode] = 7;
  dkrcm1(back.data());
  EXPECT_EQ(back[seq::block::mode], 0);
  EXPECT_EQ(cache_records(), 4);
}

// The multi-user build takes the area's semaphores around lookups and cache creation.
class MultiUserCacheTest : public TransactionTest {
 protected:
  MultiUserCacheTest() { build_ = build_multi_user; }
};

// Runs `work(i, start)` on `threads` threads, thread i on ENQ/DEQ slot i + 1. Each calls
// `start()` once prepared, which returns when all have, so that they meet the cache at
// once. The statuses `work` returns, by thread.
template <typename Work>
std::vector<std::int32_t> run_together(std::int32_t threads, Work work) {
  std::vector<std::int32_t> statuses(static_cast<std::size_t>(threads), -1);
  std::atomic<std::int32_t> ready{0};
  const auto start = [&] {
    ++ready;
    while (ready < threads) std::this_thread::yield();
  };
  std::vector<std::thread> workers;
  for (std::int32_t i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      enqdeq_attach(nullptr, i + 1);
      statuses[static_cast<std::size_t>(i)] = work(i, start);
    });
  }
  for (auto& w : workers) w.join();
  return statuses;
}

TEST_F(MultiUserCacheTest, ChangesAndReadsRunUnderTheSemaphores) {
  const std::int32_t early = begin();
  const std::int32_t t = begin();
  for (std::int32_t key : {1, 2}) {
    auto b = cache_block(t, op::insert, 1, record_of(key, record_length));
    dkint1(b.data());
    ASSERT_EQ(b[cache_block::mode], 0);
  }
  EXPECT_EQ(read(t, 1, read_mode::next_key, 3).status, read_status::image);
  secure(t);
  EXPECT_EQ(read(early, 2).status, read_status::deleted);
  EXPECT_EQ(read(begin(), 2).status, read_status::image);
  release_state_entry(t);
  EXPECT_EQ(read(early, 1, read_mode::next_at).status, read_status::nothing);
  EXPECT_EQ(cache_records(), 0);
}

TEST_F(MultiUserCacheTest, ThreadsRecordingTheirFirstChangesShareOneCache) {
  constexpr std::int32_t threads = 4;
  constexpr std::int32_t changes = 40;
  // The ENQ/DEQ area the threads wait in, a slot each.
  std::vector<std::max_align_t> enq((enqdeq_size(threads + 1) + sizeof(std::max_align_t) - 1) /
                                    sizeof(std::max_align_t));
  ASSERT_EQ(enqdeq_init(enq.data(), threads + 1, nullptr, nullptr, 0), 0);
  std::vector<std::int32_t> transactions;
  for (std::int32_t i = 0; i < threads; ++i) transactions.push_back(begin());
  std::vector<std::thread> workers;
  std::atomic<std::int32_t> failures{0};
  for (std::int32_t i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      if (enqdeq_attach(nullptr, i + 1) != 0) ++failures;
      for (std::int32_t k = 0; k < changes; ++k) {
        auto b = cache_block(transactions[static_cast<std::size_t>(i)], op::insert, 1,
                             record_of(i * changes + k, record_length));
        dkint1(b.data());
        if (b[cache_block::mode] != 0) ++failures;
      }
    });
  }
  for (auto& w : workers) w.join();
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(cache_records(), threads * changes);
  for (std::int32_t i = 0; i < threads; ++i) {
    EXPECT_EQ(read(transactions[static_cast<std::size_t>(i)], i * changes).status, read_status::image);
  }
}

// Readers that meet the same obsolete entries at once delete them once between them; an
// entry another reader deleted first is simply gone.
TEST_F(MultiUserCacheTest, ReadersDeletingTheSameObsoleteEntriesAllSeeNothing) {
  constexpr std::int32_t threads = 4;
  constexpr std::int32_t keys = 150;
  const std::int32_t gone = begin();
  std::vector<std::int32_t> readers;
  for (std::int32_t i = 0; i < threads; ++i) readers.push_back(begin());
  for (std::int32_t key = 0; key < keys; ++key) record(gone, op::insert, 1, record_of(key, record_length));
  release_state_entry(gone);
  std::vector<std::max_align_t> enq((enqdeq_size(threads + 1) + sizeof(std::max_align_t) - 1) /
                                    sizeof(std::max_align_t));
  ASSERT_EQ(enqdeq_init(enq.data(), threads + 1, nullptr, nullptr, 0), 0);
  const std::vector<std::int32_t> statuses = run_together(threads, [&](std::int32_t i, const auto& start) {
    start();
    return read(readers[static_cast<std::size_t>(i)], 0, read_mode::next_at).status;
  });
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(statuses, std::vector<std::int32_t>(threads, read_status::nothing));
  EXPECT_EQ(cache_records(), 0);
}

// A cache whose transactions have all ended is emptied by the next opening. Writers that
// open it at once must not lose a change to that drop, nor drop it twice.
TEST_F(MultiUserCacheTest, WritersMeetingAStaleCacheAtOnceKeepEveryChange) {
  constexpr std::int32_t threads = 4;
  std::vector<std::max_align_t> enq((enqdeq_size(threads + 1) + sizeof(std::max_align_t) - 1) /
                                    sizeof(std::max_align_t));
  for (std::int32_t round = 0; round < 12; ++round) {
    // A slot serves one thread: the area is registered afresh for each round's threads.
    ASSERT_EQ(enqdeq_init(enq.data(), threads + 1, nullptr, nullptr, 0), 0);
    std::vector<std::int32_t> writers;
    for (std::int32_t i = 0; i < threads; ++i) writers.push_back(begin());
    const std::vector<std::int32_t> statuses = run_together(threads, [&](std::int32_t i, const auto& start) {
      auto b = cache_block(writers[static_cast<std::size_t>(i)], op::insert, 1,
                           record_of(round * threads + i, record_length));
      start();
      dkint1(b.data());
      return b[cache_block::mode];
    });
    enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(statuses, std::vector<std::int32_t>(threads, 0)) << "round " << round;
    // The last round's entries went with the drop; this round's are all there.
    EXPECT_EQ(cache_records(), threads) << "round " << round;
    for (const std::int32_t w : writers) release_state_entry(w);
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
