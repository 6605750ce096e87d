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
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 8, .record_length = 8, .pages = 40}));
    word(tda::handle) = entry_;
    word(tda::handle_second) = check_;
    word(tda::key_length) = 8;
    word(tda::record_length) = 8;
    Assembler a;
    const std::int32_t agh = a.add("AGH", {slot, 0});
    a.add("END", {0});
    a.branch(agh, 2, a.add("END", {1}));
    agh_.code() = a.code();
  }
  std::int32_t& word(std::int32_t k) { return run_.data()[tda::word_of(t, k)]; }
  std::int32_t* buffer() { return dbdyn2 + (run_.data()[slot - 1] - 1); }

  // AGB with the write mode, then AGH for each row's key (eight equal letters); the runs'
  // results (0 a new group, 1 into the current one).
  std::vector<std::int32_t> group(std::int32_t mode, std::string_view keys) {
    Assembler agb;
    agb.add("AGB", {t, slot, mode});
    agb.add("END", {0});
    run_.load(agb);
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), 0);
    run_.load(agh_);
    std::vector<std::int32_t> results;
    for (const char k : keys) {
      std::memset(run_.bytes() + 4 * tda::word_of(t, tda::key_area), k, 8);
      run_.run();
      EXPECT_EQ(run_.status(rvec::action), action::end);
      results.push_back(run_.status(rvec::rcode));
    }
    return results;
  }
  std::vector<std::string_view> routines() const {
    std::vector<std::string_view> r;
    for (const testing::RowCall& c : layer_.calls()) r.push_back(c.routine);
    return r;
  }

  MaeRun run_;  // made before the kernel fixture sets up: its pool is the process's
  testing::FixtureRowLayer layer_;
  Assembler agh_;
};

TEST_F(GroupChange, KeysABAWriteAThenBAndContinueAInUpdateMode) {
  EXPECT_EQ(group(group_buffer::write_insert, "AABA"), (std::vector<std::int32_t>{0, 1, 0, 1}));
  // A written, B not found (insert mode); B written, A found again (update mode).
  EXPECT_EQ(routines(), (std::vector<std::string_view>{"duins1_c", "dugnr1_c", "duins1_c", "dugnr1_c"}));
  EXPECT_EQ(buffer()[group_buffer::mode], group_buffer::write_update);
  EXPECT_EQ(buffer()[group_buffer::pending], group_buffer::waiting);
  EXPECT_EQ(layer_.fetched(), (std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(8, 'A')}));
  // The current group's row stays in the record buffer for the aggregate code.
  EXPECT_EQ(run_.bytes()[4 * tda::word_of(t, tda::key_area)], 'A');
}

TEST_F(GroupChange, LoadModeWritesWithoutLookingBack) {
  EXPECT_EQ(group(group_buffer::write_load, "ABB"), (std::vector<std::int32_t>{0, 0, 1}));
  EXPECT_EQ(routines(), (std::vector<std::string_view>{"duloa1"}));
}

TEST_F(GroupChange, AFailedWriteStops) {
  layer_.script(1);  // the row layer reports a duplicate
  group(group_buffer::write_insert, "A");
  std::memset(run_.bytes() + 4 * tda::word_of(t, tda::key_area), 'B', 8);
  run_.run();
  EXPECT_EQ(run_.status(rvec::rcode), err::primary_key_violation);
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

}  // namespace
}  // namespace tavik::exec
