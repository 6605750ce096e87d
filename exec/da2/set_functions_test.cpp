// Set functions and grouping: aggregates over a few rows run as one program (begin, a
// handle for every row with SIV counting the non-NULL ones, end), MIN and MAX over varying
// and collated strings, and AGH's group changes on a real table through the fixture row
// layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exec/da2/function_test_support.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/row_layer_test_support.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "runtime/pool/sql_pool_layout.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::Decimal;
using testing::MaeRun;

constexpr std::int32_t count_off = 400, acc_off = 440, rows_off = 500;
constexpr std::int32_t count_p = 5, p = 7, acc_p = 15;
constexpr std::int32_t max = 1, min = 2, sum = 3, avg = 4, count = 5;

// The rows' values lie 20 bytes apart from rows_off.
std::int32_t row_at(std::size_t i) { return rows_off + 20 * static_cast<std::int32_t>(i); }

TEST(SetFunctions, FixedValuesOverRowsWithNulls) {
  struct Case {
    std::string_view name;
    std::int32_t kind;
    std::vector<Decimal> rows;
    Decimal expected;
    std::int32_t sum_digits = acc_p;  // SUM's and AVG's accumulator
  };
  const Decimal null = Decimal::null();
  const Case cases[] = {
      {"SUM", sum, {{"1.5"}, null, {"2.25"}}, {"3.75"}},
      {"AVG divides by the count", avg, {{"1"}, null, {"2"}}, {"1.5"}},
      {"MAX", max, {{"-3"}, {"7"}, null, {"0.5"}}, {"7"}},
      {"MIN", min, {{"-3"}, {"7"}, null, {"0.5"}}, {"-3"}},
      {"COUNT", count, {{"1"}, null, {"2"}}, {"2"}},
      {"SUM of NULLs", sum, {null, null}, null},
      // A wide running sum takes its steps in place while they keep its exponent and sign.
      {"SUM, wide", sum, {{"1.5"}, null, {"2.25"}, {"-0.75"}}, {"3"}, 31},
      {"SUM, wide, carried past its first digit", sum, {{"9.5"}, {"0.75"}}, {"10.25"}, 31},
      {"SUM, wide, through zero", sum, {{"1.5"}, {"-4"}, {"2.5"}}, {"0"}, 31},
      {"MAX of no rows", max, {}, null},
      {"AVG of no rows", avg, {}, null},
      {"COUNT of no rows", count, {}, {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // MIN and MAX keep the byte-comparable stored form of its length; SUM and AVG a number.
    const bool by_bytes = c.kind == max || c.kind == min;
    const std::int32_t acc = by_bytes ? stored_length(p) : c.sum_digits;
    Assembler a;
    a.add("SFB", {c.kind, count_off, count_p, acc_off, acc});
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      a.add("SFH", {c.kind, count_off, count_p, acc_off, acc, row_at(i), by_bytes ? stored_length(p) : p});
      // The code generator counts only the rows that are not NULL.
      if (!c.rows[i].is_null()) a.add("SIV", {count_off, count_p});
    }
    a.add("SFE", {c.kind, count_off, count_p, acc_off, c.kind == count ? acc_p : acc});
    a.add("END", {0});
    MaeRun run;
    run.load(a);
    for (std::size_t i = 0; i < c.rows.size(); ++i) c.rows[i].put(run.bytes(), row_at(i), p);
    run.run();
    ASSERT_EQ(run.status(rvec::rcode), 0);
    c.expected.expect_at(run.bytes(), acc_off, by_bytes ? p : acc);
  }
}

// MIN and MAX of VARCHAR(3) values: byte by byte (SV*) and by characters under no collation
// (SBX, SHX, SEX: CHAR compares blank padded).
TEST(SetFunctions, VaryingAndCollatedStrings) {
  struct Case {
    bool collated;
    std::int32_t kind;
    std::vector<std::string_view> rows;  // "" stands for NULL
    std::string_view expected;           // "" NULL
  };
  const Case cases[] = {
      {false, max, {"ab", "abc"}, "abc"}, {false, max, {"ab", "ac"}, "ac"}, {false, min, {"ab", "", "abc"}, "ab"},
      {true, max, {"ab", "abc"}, "abc"},  {true, max, {"ac", "ab"}, "ac"},  {true, min, {"b", "", "ab"}, "ab"},
      {false, max, {"", ""}, ""},         {true, min, {}, ""},
  };
  constexpr std::int32_t n = 3, acc_lf = 460, lf_gap = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.collated ? "collated " : "varying ") << "kind " << c.kind << " " << c.rows.size() << " rows");
    Assembler a;
    if (c.collated) {
      a.add("SBX", {c.kind, count_off, count_p, acc_off, n, acc_lf, 1});
    } else {
      a.add("SVB", {c.kind, count_off, count_p, acc_off, n, acc_lf});
    }
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::int32_t v = row_at(i), lf = v + lf_gap;
      if (c.collated) {
        a.add("SHX", {c.kind, count_off, count_p, acc_off, n, acc_lf, v, n, lf, 1, 0});
      } else {
        a.add("SVH", {c.kind, count_off, count_p, acc_off, n, acc_lf, v, n, lf});
      }
      if (!c.rows[i].empty()) a.add("SIV", {count_off, count_p});
    }
    if (c.collated) {
      a.add("SEX", {c.kind, count_off, count_p, acc_off, n, acc_lf, 0});
    } else {
      a.add("SVE", {c.kind, count_off, count_p, acc_off, n, acc_lf});
    }
    a.add("END", {0});
    MaeRun run;
    run.load(a);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::int32_t v = row_at(i);
      if (c.rows[i].empty()) {
        run.bytes()[v] = indicator_null;
        continue;
      }
      run.put_text(v, c.rows[i]);
      std::memset(run.bytes() + v + 1 + c.rows[i].size(), ' ', n - c.rows[i].size());
      const std::int32_t desc[2] = {n, v + lf_gap};
      ASSERT_EQ(dascl1_c(run.data(), desc, static_cast<std::int32_t>(c.rows[i].size())), 0);
    }
    run.run();
    ASSERT_EQ(run.status(rvec::rcode), 0);
    if (c.expected.empty()) {
      EXPECT_EQ(run.bytes()[acc_off], indicator_null);
      EXPECT_EQ(run.bytes()[acc_lf], 0xFF);
      continue;
    }
    const std::int32_t desc[2] = {n, acc_lf};
    const std::int32_t length = dagcl1(run.data(), desc);
    EXPECT_EQ(run.bytes()[acc_off], indicator_present);
    EXPECT_EQ(run.text_at(acc_off + 1, length), c.expected);
  }
}

// --- AGH on a real table --------------------------------------------------------------------------
class GroupChange : public kernel::testing::TableTest {
 protected:
  static constexpr std::int32_t t = 100, slot = 300;

  void SetUp() override {
    TableTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 8, .record_length = record_length, .pages = 400}));
    word(tda::handle) = entry_;
    word(tda::handle_second) = check_;
    word(tda::key_length) = 8;
    word(tda::record_length) = record_length;
    Assembler a;
    const std::int32_t agh = a.add("AGH", {slot, 0});
    a.add("END", {0});
    a.branch(agh, 2, a.add("END", {1}));
    agh_.code() = a.code();
    age_.add("AGE", {slot});
    age_.add("END", {0});
  }
  // The record: an 8-byte key and a count of the group's rows behind it, which the test
  // advances as a set function's handle would.
  static constexpr std::int32_t record_length = 12;
  std::uint8_t* record() { return run_.bytes() + 4 * tda::word_of(t, tda::key_area); }
  std::uint32_t rows() {
    std::uint32_t n;
    std::memcpy(&n, record() + 8, sizeof n);
    return n;
  }
  void set_rows(std::uint32_t n) { std::memcpy(record() + 8, &n, sizeof n); }
  // AGH for a row of `key` (big-endian, as TableTest's keys), then the count: 1 for a new
  // group, one more in the current one. AGH's result (0 a new group, 1 a group going on, or
  // the error code).
  std::int32_t row(std::uint64_t key) {
    for (std::int32_t i = 0; i < 8; ++i) record()[i] = static_cast<std::uint8_t>(key >> (8 * (7 - i)));
    run_.load(agh_);
    run_.run();
    const std::int32_t r = run_.status(rvec::rcode);
    if (r >= 0) set_rows(r == 0 ? 1 : rows() + 1);
    return r;
  }
  void start(std::int32_t mode) {
    Assembler agb;
    agb.add("AGB", {t, slot, mode});
    agb.add("END", {0});
    run_.load(agb);
    run_.run();
    ASSERT_EQ(run_.status(rvec::rcode), 0);
  }
  // AGE's error code (0 when the groups went out).
  std::int32_t finish() {
    run_.load(age_);
    run_.run();
    return run_.status(rvec::rcode);
  }
  // The count the work table holds for `key` (0 when it holds no such group).
  std::uint32_t rows_stored(std::uint64_t key) const {
    kernel::testing::Bytes found;
    if (fetch_by_key(key, &found) != 0) return 0;
    std::uint32_t n;
    std::memcpy(&n, found.data() + 8, sizeof n);
    return n;
  }
  std::int32_t buffer_words() { return sql_pool_record_words(dbdyn2, run_.data()[slot - 1]); }
  // Runs `step` while the pool refuses every record of the size AGB first makes a buffer of
  // an 8-byte key, so that a grown buffer cannot be made small again.
  template <typename Step>
  void with_short_pool(Step step) {
    std::int32_t& budget = dbdyn2[sql_pool::at_budget];
    const std::int32_t saved = budget;
    budget = 0;
    std::vector<std::int32_t> fillers;
    for (std::int32_t r = 0; dgspa2_c(dbdyn2, &r, group_buffer::bytes(8)) != 0; r = 0) fillers.push_back(r);
    step();
    for (const std::int32_t r : fillers) pool_free(r);
    budget = saved;
  }
  std::int32_t count_of(std::string_view routine) const {
    std::int32_t n = 0;
    for (const testing::RowCall& c : layer_.calls()) n += c.routine == routine ? 1 : 0;
    return n;
  }
  std::int32_t& word(std::int32_t k) { return run_.data()[tda::word_of(t, k)]; }
  std::int32_t* buffer() { return dbdyn2 + (run_.data()[slot - 1] - 1); }

  std::vector<std::string_view> routines() const {
    std::vector<std::string_view> r;
    for (const testing::RowCall& c : layer_.calls()) r.push_back(c.routine);
    return r;
  }

  MaeRun run_;  // made before the kernel fixture sets up: its pool is the process's
  testing::FixtureRowLayer layer_;
  Assembler agh_, age_;
};

// An insert-mode grouping keeps its groups in memory: a new key is looked up once in the
// work table (which has none of this run's groups yet), a key met again is found in memory,
// and every group reaches the work table at AGE with the count it ended with.
TEST_F(GroupChange, GroupsMetAgainAreKeptInMemoryUntilTheEnd) {
  start(group_buffer::write_insert);
  const std::int32_t empty = buffer_words();
  std::vector<std::int32_t> results;
  for (const std::uint64_t key : {1, 1, 2, 1, 3, 2, 2, 1}) results.push_back(row(key));
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(routines(), (std::vector<std::string_view>{"dugnr1_c", "dugnr1_c"}));
  EXPECT_EQ(rows(), 4u);  // the current group's row stays in the record buffer
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(count_of("duins1_c"), 3);
  EXPECT_EQ(rows_stored(1), 4u);
  EXPECT_EQ(rows_stored(2), 3u);
  EXPECT_EQ(rows_stored(3), 1u);
  EXPECT_EQ(rows(), 4u);
  EXPECT_EQ(buffer()[group_buffer::pending], group_buffer::written);
  // The buffer gave its room back.
  EXPECT_EQ(buffer_words(), empty);
}

// Past the memory's limit a new group goes through the work table as every group did before:
// written when the group changes, looked up and continued in update mode when met again.
TEST_F(GroupChange, GroupsBeyondTheLimitGoThroughTheWorkTable) {
  constexpr std::uint64_t limit = group_buffer::memory_group_limit;
  start(group_buffer::write_insert);
  for (std::uint64_t key = 1; key <= limit; ++key) ASSERT_EQ(row(key), 0);
  EXPECT_EQ(count_of("duins1_c"), 0);
  const std::uint64_t beyond = limit + 1;
  EXPECT_EQ(row(beyond), 0);  // no room: insert mode
  EXPECT_EQ(row(1), 1);       // in memory; the group beyond is inserted
  EXPECT_EQ(count_of("duins1_c"), 1);
  EXPECT_EQ(row(beyond), 1);  // found in the work table: update mode
  EXPECT_EQ(buffer()[group_buffer::mode], group_buffer::write_update);
  EXPECT_EQ(row(2), 1);
  EXPECT_EQ(count_of("duupd1_c"), 1);
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(count_of("duins1_c"), static_cast<std::int32_t>(limit) + 1);
  EXPECT_EQ(rows_stored(1), 2u);
  EXPECT_EQ(rows_stored(2), 2u);
  EXPECT_EQ(rows_stored(3), 1u);
  EXPECT_EQ(rows_stored(limit), 1u);
  EXPECT_EQ(rows_stored(beyond), 2u);
}

TEST_F(GroupChange, LoadModeWritesWithoutLookingBack) {
  start(group_buffer::write_load);
  EXPECT_EQ(row(1), 0);
  EXPECT_EQ(row(2), 0);
  EXPECT_EQ(row(2), 1);
  EXPECT_EQ(routines(), (std::vector<std::string_view>{"duloa1"}));
}

// A write that fails, at a change of group or when the groups are handed over at the end,
// stops the run with its error; the next run's AGB gives the room of the groups back.
TEST_F(GroupChange, AFailedWriteStops) {
  start(group_buffer::write_insert);
  const std::int32_t empty = buffer_words();
  row(1);
  row(2);
  layer_.script(1);  // from here the row layer reports a duplicate
  EXPECT_EQ(finish(), err::primary_key_violation);
  EXPECT_EQ(buffer()[group_buffer::pending], group_buffer::waiting);
  EXPECT_GT(buffer_words(), empty);
  start(group_buffer::write_load);
  EXPECT_EQ(buffer_words(), empty);
  EXPECT_EQ(row(1), 0);
  EXPECT_EQ(row(2), err::primary_key_violation);
}

// A run that stops before AGE (an error on the way) leaves its groups in the buffer. The next
// run's AGB empties it even when the pool has no record for the smaller buffer and the grown
// one stays: no group of the run before is found again, and the counts start afresh.
TEST_F(GroupChange, ANextRunFindsNoGroupOfTheRunBeforeWhenThePoolIsShort) {
  start(group_buffer::write_insert);
  for (std::uint64_t key = 1; key <= 20; ++key) ASSERT_EQ(row(key), 0);
  const std::int32_t grown = buffer_words();
  with_short_pool([&] { start(group_buffer::write_insert); });
  ASSERT_EQ(buffer_words(), grown);
  std::vector<std::int32_t> results;
  for (const std::uint64_t key : {1, 2, 3, 2, 1}) results.push_back(row(key));
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, 0, 1, 1}));
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(rows_stored(1), 2u);
  EXPECT_EQ(rows_stored(2), 2u);
  EXPECT_EQ(rows_stored(3), 1u);
  EXPECT_EQ(rows_stored(4), 0u);
}

// AGB keeps a slot's buffer when a later AGB names another table: AGH refuses a key longer
// than the buffer was made for, and a key buffer reaching past the data area, rather than
// copy it.
TEST_F(GroupChange, KeysBeyondTheBufferOrTheDataAreaAreRefused) {
  constexpr std::int32_t wide = 200;  // a TDA of 40-byte keys
  constexpr std::int32_t last_tda = MaeRun::data_words - tda::header_words + 1;  // its key buffer at the end
  run_.data()[tda::word_of(wide, tda::key_length)] = 40;
  run_.data()[tda::word_of(last_tda, tda::key_length)] = 8;
  const struct {
    std::string_view name;
    std::int32_t first, second;  // the TDAs of the two AGBs
  } cases[] = {{"a longer key than the buffer's", t, wide}, {"a key buffer past the data area", last_tda, last_tda}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_.data()[slot - 1] = 0;
    Assembler a;
    a.add("AGB", {c.first, slot, group_buffer::write_insert});
    a.add("AGB", {c.second, slot, group_buffer::write_insert});
    const std::int32_t agh = a.add("AGH", {slot, 0});
    a.add("END", {0});
    a.branch(agh, 2, a.add("END", {1}));
    run_.load(a);
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), err::invalid_program);
  }
}

// Once the pool refuses the buffer room for more groups, the run asks for none until its next
// AGB: one memory-error event however many new groups follow, and those groups go through
// the work table with the right counts. The next run keeps its groups in memory again.
TEST_F(GroupChange, ARunWhoseBufferThePoolRefusedStopsAskingForRoom) {
  constexpr std::uint64_t first_room = group_buffer::memory_first_room;
  start(group_buffer::write_insert);
  for (std::uint64_t key = 1; key <= first_room; ++key) ASSERT_EQ(row(key), 0);
  std::int32_t refusals = 0;
  with_short_pool([&] {
    lines().clear();  // the short pool logged its own refusal
    for (std::uint64_t key = first_room + 1; key <= first_room + 4; ++key) EXPECT_EQ(row(key), 0);
    EXPECT_EQ(row(first_room + 1), 1);  // found in the work table
    EXPECT_EQ(row(1), 1);               // found in memory
    for (const std::string& line : text_lines())
      refusals += line.starts_with("OS memory allocation error") ? 1 : 0;
  });
  EXPECT_EQ(refusals, 1);
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(rows_stored(1), 2u);
  EXPECT_EQ(rows_stored(first_room), 1u);
  EXPECT_EQ(rows_stored(first_room + 1), 2u);
  EXPECT_EQ(rows_stored(first_room + 4), 1u);
  start(group_buffer::write_insert);
  const std::int32_t inserts = count_of("duins1_c");
  for (std::uint64_t key = 101; key <= 100 + 2 * first_room; ++key) ASSERT_EQ(row(key), 0);
  EXPECT_EQ(count_of("duins1_c"), inserts);
}

// AGE hands the groups in memory over through the TDA's record and leaves the current
// group's record there as it was, also when that group went through the work table.
TEST_F(GroupChange, TheHandOverLeavesTheCurrentGroupInTheRecord) {
  start(group_buffer::write_insert);
  row(5);
  ASSERT_EQ(finish(), 0);
  start(group_buffer::write_insert);
  row(1);
  row(2);
  EXPECT_EQ(row(5), 1);  // the earlier group, found in the work table: update mode
  row(5);
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(record()[7], 5);
  EXPECT_EQ(rows(), 3u);
  EXPECT_EQ(rows_stored(1), 1u);
  EXPECT_EQ(rows_stored(2), 1u);
  EXPECT_EQ(rows_stored(5), 3u);
}

// A grown buffer that could not be made small again keeps its groups' room behind the save
// areas: a key longer than the buffer was made for is refused as before, not saved over it.
TEST_F(GroupChange, ALongerKeyIsRefusedByABufferThatStayedGrown) {
  constexpr std::int32_t wide = 200;  // a TDA of 40-byte keys
  run_.data()[tda::word_of(wide, tda::key_length)] = 40;
  start(group_buffer::write_insert);
  for (std::uint64_t key = 1; key <= 20; ++key) ASSERT_EQ(row(key), 0);
  Assembler a;
  a.add("AGB", {wide, slot, group_buffer::write_insert});
  const std::int32_t agh = a.add("AGH", {slot, 0});
  a.add("END", {0});
  a.branch(agh, 2, a.add("END", {1}));
  run_.load(a);
  with_short_pool([&] { run_.run(); });
  EXPECT_EQ(run_.status(rvec::rcode), err::invalid_program);
}

}  // namespace
}  // namespace tavik::exec
