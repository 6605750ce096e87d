#include "exec/rowlayer/row_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/write_set_layout.h"
#include "types/collation/collation_interface.h"
#include "types/collation/collation_pool.h"
#include "types/collation/collation_test_support.h"

namespace tavik::testing {
namespace {

using exec::tda::status;
namespace rl = exec::rowlayer;
namespace ws = kernel::ws;
namespace seq = kernel::seq;

constexpr std::int32_t table = 700;
constexpr std::int32_t by_value = 701;  // value, then the key, then `extra` as a non-key item
constexpr std::int32_t by_extra = 702;
constexpr std::int32_t keyed = 710;     // generated row identifiers
constexpr std::int32_t plain_update = 51;
constexpr std::int32_t own_row_update = 151;
constexpr std::int32_t no_update = 251;

// A 12-byte row: key, value, extra (big-endian words).
struct Row3 {
  std::int32_t key = 0;
  std::int32_t value = 0;
  std::int32_t extra = 0;
};

class RowUpdateTest : public RowTest {
 protected:
  void define(std::int32_t tname = table, std::int32_t kind = exec::tcb::primary_key) {
    IndexSpec value;
    value.tname = tname + 1;
    value.items = {{4, 4, 0}, {0, 4, 1}, {8, 4, 2}};
    IndexSpec extra;
    extra.tname = tname + 2;
    extra.items = {{8, 4, 0}, {0, 4, 1}};
    TableSpec spec(tname);
    spec.record(12).index(value).index(extra);
    spec.kind = kind;
    define_table(spec);
  }
  static void put(std::uint8_t* at, Row3 r) {
    put_key(at, r.key);
    put_key(at + 4, r.value);
    put_key(at + 8, r.extra);
  }
  std::int32_t insert3(TableAccess& a, Row3 r) {
    put(rl::row_of(a.t()), r);
    duins1_c(a.t(), s_, 1);
    return a.tda[status];
  }
  // The row the session reads under `key` now; key -1 when there is none.
  Row3 read(TableAccess& a, std::int32_t key) {
    put_key(rl::row_of(a.t()), key);
    dugur1(a.t(), s_);
    if (a.tda[status] != 0) return {-1, 0, 0};
    const std::uint8_t* r = rl::row_of(a.t());
    return {get_key(r), get_key(r + 4), get_key(r + 8)};
  }
  // UPD of `before` to `after` with update operation u: the old row in the scratch area.
  std::int32_t update(TableAccess& a, Row3 before, Row3 after, std::int32_t u = plain_update,
                      std::int32_t marker = 0) {
    if (s_[exec::usr::pfurec] == 0) s_[exec::usr::pfurec] = alloc(exec::tda::key_area + 8);
    put(reinterpret_cast<std::uint8_t*>(&word(s_[exec::usr::pfurec], exec::tda::key_area)), before);
    put(rl::row_of(a.t()), after);
    a.tda[exec::tda::get_function] = u;
    a.tda[status] = marker;
    duupd1_c(a.t(), s_, rl::current_thread_record());
    return a.tda[status];
  }
  // The queued records of a queue of the transaction, oldest first.
  std::vector<std::vector<std::int32_t>> records(std::int32_t queue) { return queued_records(tp(), queue); }
  // {TNAME, function} of every change of the write set (marks left out).
  std::vector<std::array<std::int32_t, 2>> changes(std::int32_t queue = exec::tp::ws_queue) {
    std::vector<std::array<std::int32_t, 2>> out;
    for (const auto& r : records(queue)) {
      if (r.size() > ws::record::check && r[ws::record::code] >= ws::code::insert &&
          r[ws::record::code] <= ws::code::erase) {
        out.push_back({r[ws::record::check], r[ws::record::code]});
      }
    }
    return out;
  }
  // Loads a case-insensitive collation into the engine's collation pool (dropped with the
  // fixture) and answers its id.
  std::int32_t case_insensitive_collation() {
    EXPECT_EQ(tavik::collation_pool::create_pool(), 0);  // the collation pool of the engine's start
    pool_ = true;
    CompiledCollation* collation = nullptr;
    const auto rules = collation_test::nchar(U"[Level 2]");
    EXPECT_EQ(csploadcollation_c(&collation, rules.data(), 9), 0);
    constexpr std::int32_t id = 77;
    std::array<std::int32_t, 2> inserted{};
    cspinsert1_c(inserted.data(), &collation, id);
    EXPECT_EQ(inserted[0], 0);
    return id;
  }
  // Gives the kernel table behind TDA-shaped `area` the key description `description`.
  std::int32_t describe_key(const std::vector<std::int32_t>& area, const std::int32_t* description) {
    const std::int32_t in_pool = alloc(static_cast<std::int32_t>(area.size()));
    std::copy(area.begin(), area.end(), &word(in_pool, 0));
    std::int32_t st = -1;
    duatc1_c(&st, in_pool, description);
    return st;
  }
  void TearDown() override {
    if (pool_) tavik::collation_pool::drop_pool();
    RowTest::TearDown();
  }
  bool pool_ = false;

  // A committed row to update.
  TableAccess committed(Row3 r) {
    define();
    TableAccess a = open_table(table);
    begin();
    EXPECT_EQ(insert3(a, r), 0);
    EXPECT_EQ(end(), 0);
    return a;
  }
};

TEST_F(RowUpdateTest, IndexChangeFlags) {
  define();
  TableAccess a = open_table(table);
  struct Case {
    Row3 after;
    std::array<std::int32_t, 2> flags;
  };
  const Row3 before{1, 10, 100};
  for (const Case& c : {Case{{1, 10, 100}, {0, 0}}, Case{{1, 10, 101}, {2, 1}}, Case{{1, 11, 100}, {1, 0}},
                        Case{{2, 10, 100}, {0, 0}}}) {
    std::array<std::uint8_t, 12> now{};
    std::array<std::uint8_t, 12> old{};
    put(now.data(), c.after);
    put(old.data(), before);
    std::array<std::int32_t, 2> in_chain{-1, -1};
    std::int32_t st = -1;
    ducmx0_c(&st, a.tda[exec::tda::control_record], now.data(), old.data(), in_chain.data());
    EXPECT_EQ(st, 0);
    // The chain holds the indexes newest first.
    const bool value_first = word(first_icb(a), exec::icb::tname) == by_value;
    const std::array<std::int32_t, 2> flags =
        value_first ? in_chain : std::array<std::int32_t, 2>{in_chain[1], in_chain[0]};
    EXPECT_EQ(flags, c.flags) << c.after.key << " " << c.after.value << " " << c.after.extra;
  }
  EXPECT_EQ(close(a), 0);
}

// A collated item behind another item of the index key: 'abc' and 'Abc' are equal under
// the case-insensitive collation of the index, so the entry stays where it is.
TEST_F(RowUpdateTest, IndexChangeFlagsOfACollatedItemAfterTheFirst) {
  constexpr std::int32_t named = 740;
  constexpr std::int32_t collated_kind = 3;
  IndexSpec by_name;
  by_name.tname = named + 1;
  by_name.items = {{4, 4, 0}, {8, 4, collated_kind}, {0, 4, 1}};
  define_table(TableSpec(named).record(12).index(by_name));
  TableAccess a = open_table(named);
  const std::int32_t case_insensitive = case_insensitive_collation();
  namespace kd = kernel::key_desc;
  const std::array<std::int32_t, kd::record_words(3)> description{
      3, 0, kd::kind_bytes, 4, 0, 0, kd::kind_char, 3, case_insensitive, 0, kd::kind_bytes, 4, 0, 0, kd::end_mark};
  ASSERT_EQ(describe_key(index_access(a, first_icb(a)), description.data()), 0);
  const auto row = [](std::int32_t value, const char* name) {
    std::array<std::uint8_t, 12> r{};
    put_key(r.data(), 1);
    put_key(r.data() + 4, value);
    std::memcpy(r.data() + 9, name, 3);
    return r;
  };
  struct Case {
    std::int32_t value;
    const char* name;
    std::int32_t flag;
  };
  const auto old = row(10, "abc");
  for (const Case& c : {Case{10, "Abc", rl::index_change::in_place}, Case{10, "abd", rl::index_change::moved},
                        Case{11, "abc", rl::index_change::moved}}) {
    const auto now = row(c.value, c.name);
    std::int32_t flag = -1;
    std::int32_t st = -1;
    ducmx0_c(&st, a.tda[exec::tda::control_record], now.data(), old.data(), &flag);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(flag, c.flag) << c.value << " " << c.name;
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowUpdateTest, AnUpdateThatChangesNothingWritesNothing) {
  TableAccess a = committed({1, 10, 100});
  begin();
  EXPECT_EQ(update(a, {1, 10, 100}, {1, 10, 100}), 0);
  EXPECT_TRUE(changes().empty());
  EXPECT_TRUE(changes(exec::tp::rs_queue).empty());
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// Which index entries move and which are updated in place, seen in the write set, and the
// rows after the commit.
TEST_F(RowUpdateTest, NonKeyItemsAreUpdatedInPlaceAndChangedKeysMove) {
  TableAccess a = committed({1, 10, 100});
  begin();
  ASSERT_EQ(update(a, {1, 10, 100}, {1, 10, 101}), 0);
  using C = std::array<std::int32_t, 2>;
  // Index entries in chain order (newest index first), then the row, then the moved entries' deletes.
  EXPECT_EQ(changes(), (std::vector<C>{{by_extra, ws::code::insert},
                                       {by_value, ws::code::old_image},
                                       {by_value, ws::code::update},
                                       {table, ws::code::update},
                                       {by_extra, ws::code::erase}}));
  EXPECT_EQ(changes(exec::tp::rs_queue), (std::vector<C>{{table, ws::code::old_image}}));
  statement();
  EXPECT_EQ(read(a, 1).extra, 101) << "the transaction sees its change";
  ASSERT_EQ(end(), 0);
  begin();
  EXPECT_EQ(read(a, 1).extra, 101);
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// The cursor read the row from the committed table before the update, as UPD always
// follows a read: the update's write-set record must still apply at the commit.
TEST_F(RowUpdateTest, ARowReadFromTheCommittedTableIsUpdatedAtTheCommit) {
  TableAccess a = committed({1, 10, 100});
  for (const std::int32_t extra : {101, 102}) {
    begin();
    const Row3 before = read(a, 1);
    ASSERT_EQ(before.key, 1);
    ASSERT_EQ(update(a, before, {1, before.value + 1, extra}), 0);
    ASSERT_EQ(end(), 0);
    begin();
    const Row3 now = read(a, 1);
    EXPECT_EQ(now.value, before.value + 1);
    EXPECT_EQ(now.extra, extra);
    EXPECT_EQ(end(1), 0);
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowUpdateTest, AKeyChangeMovesTheRowAndLeavesTheOldKeyInTheTda) {
  TableAccess a = committed({1, 10, 100});
  begin();
  ASSERT_EQ(update(a, {1, 10, 100}, {5, 10, 100}), 0);
  EXPECT_EQ(get_key(rl::row_of(a.t())), 1) << "the cursor stays at the old position";
  EXPECT_EQ(get_key(rl::row_of(a.t()) + 4), 10);
  ASSERT_EQ(end(), 0);
  begin();
  EXPECT_EQ(read(a, 1).key, -1);
  const Row3 moved = read(a, 5);
  EXPECT_EQ(moved.value, 10);
  EXPECT_EQ(moved.extra, 100);
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// 'abc' to 'Abc' under a case-insensitive collation of the key: the row keeps its place and
// is updated in place, and every index entry is rewritten with the new key bytes.
TEST_F(RowUpdateTest, AKeyEqualUnderItsCollationKeepsItsPlaceAndRewritesEveryIndex) {
  constexpr std::int32_t named = 730;
  IndexSpec extra;
  extra.tname = named + 2;
  extra.items = {{8, 4, 0}, {0, 4, 1}};
  define_table(TableSpec(named).record(12).index(extra));
  TableAccess a = open_table(named);
  const std::int32_t case_insensitive = case_insensitive_collation();
  namespace kd = kernel::key_desc;
  const std::array<std::int32_t, kd::record_words(1)> description{1, 0, kd::kind_char, 3, case_insensitive, 0,
                                                                  kd::end_mark};
  ASSERT_EQ(describe_key(a.tda, description.data()), 0);
  const auto row = [](const char* key, std::int32_t value, std::int32_t extra_value) {
    std::array<std::uint8_t, 12> r{};
    std::memcpy(r.data() + 1, key, 3);
    put_key(r.data() + 4, value);
    put_key(r.data() + 8, extra_value);
    return r;
  };
  begin();
  std::memcpy(rl::row_of(a.t()), row("abc", 1, 2).data(), 12);
  duins1_c(a.t(), s_, 1);
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(end(), 0);
  begin();
  s_[exec::usr::pfurec] = alloc(exec::tda::key_area + 8);
  std::memcpy(&word(s_[exec::usr::pfurec], exec::tda::key_area), row("abc", 1, 2).data(), 12);
  std::memcpy(rl::row_of(a.t()), row("Abc", 1, 2).data(), 12);
  a.tda[exec::tda::get_function] = plain_update;
  a.tda[status] = 0;
  duupd1_c(a.t(), s_, rl::current_thread_record());
  EXPECT_EQ(a.tda[status], 0);
  using C = std::array<std::int32_t, 2>;
  EXPECT_EQ(changes(), (std::vector<C>{{named + 2, ws::code::old_image},
                                       {named + 2, ws::code::update},
                                       {named, ws::code::update}}));
  EXPECT_EQ(std::memcmp(rl::row_of(a.t()) + 1, "abc", 3), 0) << "the cursor keeps the old key";
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowUpdateTest, AKeyOfARowOfTheSameStatementCollides) {
  TableAccess a = committed({1, 10, 100});
  begin();
  ASSERT_EQ(insert3(a, {2, 20, 200}), 0);
  EXPECT_EQ(update(a, {1, 10, 100}, {2, 10, 100}), rl::code::primary_key_violation);
  EXPECT_EQ(s_[exec::usr::current_table_sysid], table);
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// Own rows of the statement (150..249): the old row leaves the cache only.
TEST_F(RowUpdateTest, AKeyChangeOfARowTheStatementInsertedChangesTheCacheOnly) {
  define();
  TableAccess a = open_table(table);
  begin();
  ASSERT_EQ(insert3(a, {1, 10, 100}), 0);
  statement();
  ASSERT_EQ(update(a, {1, 10, 100}, {3, 10, 100}, own_row_update), 0);
  statement();
  EXPECT_EQ(read(a, 1).key, -1);
  EXPECT_EQ(read(a, 3).value, 10);
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// With LOB columns, an own row is read again after the change to compare its LOB values;
// the cursor must still end at the old key.
TEST_F(RowUpdateTest, AKeyChangeOfAnOwnRowWithLobColumnsLeavesTheOldKey) {
  constexpr std::int32_t named = 750;
  constexpr std::int32_t lob_at = 4;
  constexpr std::int32_t bytes = 20;
  define_table(TableSpec(named).record(bytes));
  TableAccess a = open_table(named);
  const std::int32_t lobs = alloc(2);
  word(lobs, exec::lob_columns::count) = 1;
  word(lobs, exec::lob_columns::first) = lob_at;
  word(a.tda[exec::tda::control_record], exec::tcb::lobcols) = lobs;
  const auto put_row = [](std::uint8_t* at, std::int32_t key) {
    std::memset(at, 0, bytes);
    put_key(at, key);
    at[lob_at + 12] = 0xFF;  // a NULL LOB value
  };
  begin();
  put_row(rl::row_of(a.t()), 1);
  duins1_c(a.t(), s_, 1);
  ASSERT_EQ(a.tda[status], 0);
  statement();
  s_[exec::usr::pfurec] = alloc(exec::tda::key_area + bytes / 4);
  put_row(reinterpret_cast<std::uint8_t*>(&word(s_[exec::usr::pfurec], exec::tda::key_area)), 1);
  put_row(rl::row_of(a.t()), 3);
  a.tda[exec::tda::get_function] = own_row_update;
  a.tda[status] = 0;
  duupd1_c(a.t(), s_, rl::current_thread_record());
  EXPECT_EQ(a.tda[status], 0);
  EXPECT_EQ(get_key(rl::row_of(a.t())), 1);
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// PFU keeps the current row as the old row of the UPD that follows and marks the get
// function with what the row is to the transaction; its sign stays.
TEST_F(RowUpdateTest, UpdatePreparationMarksTheRowAndKeepsItForTheUpdate) {
  TableAccess a = committed({1, 10, 100});
  constexpr std::int32_t hidden = 3;  // the transaction's own changes are not seen
  constexpr std::int32_t seen = 2;
  const auto prepare = [&](std::int32_t function) {
    a.tda[exec::tda::get_function] = function;
    a.tda[status] = -1;
    dupfu1(a.t(), s_);
    EXPECT_EQ(a.tda[status], 0);
    return a.tda[exec::tda::get_function];
  };
  const auto kept = [&] {
    const auto* r = reinterpret_cast<const std::uint8_t*>(&word(s_[exec::usr::pfurec], exec::tda::key_area));
    return Row3{get_key(r), get_key(r + 4), get_key(r + 8)};
  };

  // A committed row: kept as read; 1..50 (also a function prepared before) become 51..100.
  begin();
  ASSERT_EQ(read(a, 1).key, 1);
  EXPECT_EQ(prepare(1), 51);
  EXPECT_EQ(prepare(-2), -52);
  EXPECT_EQ(prepare(-52), -52);
  EXPECT_EQ(kept().extra, 100);
  put(rl::row_of(a.t()), {1, 10, 200});
  duupd1_c(a.t(), s_, rl::current_thread_record());
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(end(), 0);

  // Rows the transaction changed, looked up in its cache while its changes are hidden from
  // the reads: the live image of this cursor's change (3, +100), of an earlier statement's
  // (4 for a backward read), and a deleted row (+200).
  begin();
  ASSERT_EQ(read(a, 1).extra, 200);
  ASSERT_EQ(update(a, {1, 10, 200}, {1, 10, 300}), 0);
  s_[exec::usr::transaction_view] = hidden;
  put(rl::row_of(a.t()), {1, 10, 200});
  EXPECT_EQ(prepare(1), 153);
  EXPECT_EQ(kept().extra, 300) << "the live image, not the stale row read";
  statement();
  EXPECT_EQ(prepare(2), 54);
  s_[exec::usr::transaction_view] = seen;
  ASSERT_EQ(read(a, 1).extra, 300);
  dudel1_c(a.t(), s_, rl::current_thread_record());
  ASSERT_EQ(a.tda[status], 0);
  statement();
  s_[exec::usr::transaction_view] = hidden;
  put(rl::row_of(a.t()), {1, 10, 200});
  EXPECT_EQ(prepare(1), 251);
  s_[exec::usr::transaction_view] = seen;
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// A scan outside transaction control updates the rows it stands on one by one: each update
// must leave the scan able to read on.
TEST_F(RowUpdateTest, AScanWithoutTransactionControlReadsOnAfterUpdatingItsRow) {
  define();
  TableAccess a = open_table(table);
  a.tda[exec::tda::transaction_flag] = 0;
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(insert3(a, {k, 10 * k, 100 * k}), 0);
  const std::int32_t e = entry(9);
  std::int32_t* t = a.t();
  t[exec::tda::get_function] = 1;
  t[status] = 1;
  put(rl::row_of(t), {0, 0, 0});
  std::vector<std::int32_t> keys;
  for (dugnr1_c(t, s_, e); t[status] == 0; dugnr1_c(t, s_, e)) {
    const std::uint8_t* r = rl::row_of(t);
    const Row3 now{get_key(r), get_key(r + 4), get_key(r + 8)};
    keys.push_back(now.key);
    dupfu1(t, s_);
    ASSERT_EQ(t[status], 0);
    put(rl::row_of(t), {now.key, now.value + 1, now.extra + 1});
    t[status] = 0;
    duupd1_c(t, s_, rl::current_thread_record());
    ASSERT_EQ(t[status], 0) << "update of row " << now.key;
  }
  EXPECT_EQ(t[status], rl::code::end_of_data) << "the scan ends at the end of the table";
  EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
  for (const std::int32_t k : {1, 2, 3}) {
    const Row3 r = read(a, k);
    EXPECT_EQ(r.value, 10 * k + 1) << k;
    EXPECT_EQ(r.extra, 100 * k + 1) << k;
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowUpdateTest, RefusedUpdates) {
  define();
  define(keyed, exec::tcb::generated_key);
  TableAccess a = open_table(table);
  TableAccess k = open_table(keyed);
  const std::int32_t transactional = a.tda[exec::tda::transaction_flag];
  struct Case {
    const char* what;
    bool in_transaction;
    bool on_keyed;
    std::int32_t flag;  // TDA word 6
    std::int32_t u;
    std::int32_t marker;
    std::int32_t new_key;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"no transaction", false, false, transactional, plain_update, 0, 1, rl::code::transaction_required},
      {"operation not prepared", true, false, transactional, 10, 0, 1, rl::code::update_not_prepared},
      {"operation above 400", true, false, transactional, 401, 0, 1, rl::code::update_not_prepared},
      {"nothing to do", true, false, transactional, no_update, 0, 2, 0},
      {"Level-2 key change", true, false, transactional, plain_update, rl::level2_marker, 2,
       rl::code::key_update_level2},
      {"row identifier", true, true, transactional, plain_update, 0, 2, rl::code::rowid_update},
      {"key change outside a transaction", true, false, 0, plain_update, 0, 2,
       rl::code::key_update_outside_transaction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.in_transaction) begin();
    TableAccess& t = c.on_keyed ? k : a;
    t.tda[exec::tda::transaction_flag] = c.flag;
    EXPECT_EQ(update(t, {1, 10, 100}, {c.new_key, 10, 100}, c.u, c.marker), c.expected);
    t.tda[exec::tda::transaction_flag] = transactional;
    if (c.in_transaction) {
      EXPECT_TRUE(changes().empty());
      EXPECT_EQ(end(1), 0);
    }
  }
  EXPECT_EQ(close(k), 0);
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
