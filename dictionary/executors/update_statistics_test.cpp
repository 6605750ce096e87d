#include "dictionary/executors/update_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/create_index.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/primitives/objects.h"
#include "exec/rowlayer/constraint_checks.h"
#include "kernel/dkbtrs/record_change.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::testing::update_statistics_test {
namespace {

namespace st = dictionary::executors::statistics;
namespace cs = dictionary::executors::column_statistics;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;

// The hash is the same for the same bytes, and differs for bytes that differ in one place.
TEST(ValueHash, FollowsTheBytes) {
  const auto hash = [](std::string_view text) {
    std::int32_t h = 0;
    const std::int32_t n = length_of(text);
    ddhcv2(&h, bytes_of(text), &n);
    return h;
  };
  EXPECT_EQ(hash("ABCD"), hash("ABCD"));
  EXPECT_NE(hash("ABCD"), hash("ABCE"));
  EXPECT_NE(hash("ABCD"), hash("BBCD"));
  EXPECT_NE(hash(""), hash(" "));
}

class UpdateStatistics : public DefinitionTest {
 protected:
  // Tables are found through their synonyms as well.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    ids.push_back(sysid_of("SYNONYMS"));
    return ids;
  }
  // UPDATE STATISTICS as the DDL executor calls it: its result.
  std::int32_t update(std::string_view ident, std::string_view table, std::int32_t option = st::no_index_work,
                      std::int32_t mode = st::gather) {
    next_statement();
    auto s = status();
    s[0] = mode;
    const std::array<std::int32_t, 2> n{length_of(ident), length_of(table)};
    v82_ddust3(s.data(), bytes_of(ident), &n[0], bytes_of(table), &n[1], &option);
    return s[0];
  }
  // A committed table of CHARACTER columns of one width with its rows.
  std::int32_t table_with(std::string_view name, std::int32_t width, const std::vector<std::vector<std::string>>& rows,
                          std::int32_t columns = 2) {
    std::vector<Column> c;
    for (std::int32_t k = 0; k < columns; ++k) c.push_back({std::string(1, static_cast<char>('A' + k)), tc::character, width});
    const std::int32_t t = create_table(name, c, 1);
    end_work(false);
    if (!rows.empty()) {
      for (const std::int32_t s : insert_rows(t, rows, width)) EXPECT_EQ(s, 0);
    }
    work_as("ADAM");
    return t;
  }
  std::vector<Value> column_figures(std::int32_t table, std::string_view column) {
    return seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(column)}},
                {{"COLUMN_CARD", std::int32_t{0}},
                 {"COLUMN_CARD_NONULL", std::int32_t{0}},
                 {"COLUMN_LOW_VALUE", std::string()},
                 {"COLUMN_HIGH_VALUE", std::string()}})
        .value_or(std::vector<Value>{});
  }
  Value table_card(std::int32_t table) {
    return seen("TABLES", {{"TABLE_SYSID", table}}, {{"TABLE_CARD", std::int32_t{0}}})
        .value_or(std::vector<Value>{Value{}})
        .front();
  }
  std::int32_t& system_word(std::int32_t k) const { return pw(services::stmtpool::system_record(), k); }
};

// The sample of one column record of the SQL pool, fed values one by one.
class ColumnSample : public UpdateStatistics {
 protected:
  void SetUp() override {
    UpdateStatistics::SetUp();
    if (HasFatalFailure()) return;
    column_ = services::stmtpool::allocate_bytes(4 * cs::words);
    ASSERT_NE(column_, 0);
    word(cs::kind) = cs::string_kind;
    word(cs::internal_length) = 9;
    word(cs::comparison_length) = 8;
  }
  void TearDown() override {
    services::stmtpool::free_record(word(cs::sample));
    services::stmtpool::free_record(column_);
    UpdateStatistics::TearDown();
  }
  std::int32_t& word(std::int32_t k) { return services::stmtpool::w(column_, k); }
  void restart() {
    services::stmtpool::free_record(word(cs::sample));
    for (const std::int32_t k : {cs::sample_count, cs::level, cs::pattern}) word(k) = 0;
    word(cs::sample) = services::stmtpool::allocate_bytes(4 * cs::sample_words);
    ASSERT_NE(word(cs::sample), 0);
  }
  void feed(std::int32_t value) {
    std::array<std::uint8_t, 9> row{};
    const std::string text = std::to_string(100000000 + value).substr(1);
    std::memcpy(row.data() + 1, text.data(), 8);
    ddccc2(&column_, row.data());
  }
  std::int64_t estimate() { return static_cast<std::int64_t>(word(cs::sample_count)) << word(cs::level); }

  std::int32_t column_ = 0;
};

// Fewer than 100 distinct values are counted exactly, however often each comes; more are
// estimated from a thinned sample that never holds more than 100 values.
TEST_F(ColumnSample, EstimatesDistinctValues) {
  struct Case {
    std::int32_t distinct, repeats;
    std::int64_t low, high;
  };
  for (const Case c : {Case{1, 5, 1, 1}, Case{37, 3, 37, 37}, Case{99, 2, 99, 99}, Case{2000, 1, 1000, 4000},
                       Case{20000, 2, 10000, 40000}}) {
    ASSERT_NO_FATAL_FAILURE(restart());
    for (std::int32_t r = 0; r < c.repeats; ++r) {
      for (std::int32_t v = 0; v < c.distinct; ++v) feed(v);
    }
    EXPECT_LE(word(cs::sample_count), cs::sample_words) << c.distinct;
    EXPECT_GE(estimate(), c.low) << c.distinct;
    EXPECT_LE(estimate(), c.high) << c.distinct;
  }
}

// The figures of a table: its row count, and per column the distinct values (exact below
// 100), the non-NULL values and the extremes as 16 characters; a new run raises the shared
// pool's time stamp.
TEST_F(UpdateStatistics, GathersTheFiguresOfATable) {
  std::vector<std::vector<std::string>> rows;
  for (std::int32_t k = 0; k < 150; ++k) {
    rows.push_back({"k" + std::to_string(1000 + k).substr(1), "v0" + std::to_string(k % 7)});
  }
  const std::int32_t t = table_with("T", 4, rows);
  const std::int32_t stamp = system_word(exec::sys::shp_timestamp);
  ASSERT_EQ(update("ADAM", "T"), 0);
  EXPECT_EQ(system_word(exec::sys::shp_timestamp), stamp + 1);
  EXPECT_EQ(table_card(t), Value{std::int32_t{150}});
  const std::vector<Value> b = column_figures(t, "B");
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0], Value{std::int32_t{7}});
  EXPECT_EQ(b[1], Value{std::int32_t{150}});
  EXPECT_EQ(b[2], Value{std::string("v00")});
  EXPECT_EQ(b[3], Value{std::string("v06")});
}

// A string column longer than 16 bytes keeps the first 16 of its extremes; an empty table
// gets a row count of 0 and no column figures; without gathering every figure is NULL.
TEST_F(UpdateStatistics, ExtremesEmptyTablesAndNullFigures) {
  const std::int32_t wide =
      table_with("W", 20, {{"k1", "mmmmmmmmmmmmmmmmmmmz"}, {"k2", "abcdefghijklmnopqrst"}, {"k3", "zyxwvutsrqponmlkjihg"}});
  const std::int32_t empty = table_with("E", 4, {});
  ASSERT_EQ(update("ADAM", "W"), 0);
  EXPECT_EQ(column_figures(wide, "B"),
            (std::vector<Value>{3, 3, std::string("abcdefghijklmnop"), std::string("zyxwvutsrqponmlk")}));
  ASSERT_EQ(update("ADAM", "E"), 0);
  EXPECT_EQ(table_card(empty), Value{0});
  EXPECT_EQ(column_figures(empty, "A"), (std::vector<Value>{Null{}, Null{}, Null{}, Null{}}));
  ASSERT_EQ(update("ADAM", "W", st::no_index_work, 1), 0);
  EXPECT_EQ(table_card(wide), Value{Null{}});
  EXPECT_EQ(column_figures(wide, "B"), (std::vector<Value>{Null{}, Null{}, Null{}, Null{}}));
}

// The scope: one table, every table of an ident, every table. A view, a table that does not
// exist, and another ident's tables without the STATISTICS privilege are refused; an ident
// that does not exist only once the privilege is held.
TEST_F(UpdateStatistics, ScopesAndRefusals) {
  const std::int32_t t = table_with("T", 4, {{"k1", "a"}, {"k2", "b"}});
  const std::int32_t u = table_with("U", 4, {{"k1", "a"}});
  end_work(false);
  work_as("EVE");
  create_table("F", {{"A", tc::character, 4}}, 1);
  end_work(false);
  work_as("ADAM");
  for (const auto& [name, id] : {std::pair{"ADAM", 7001}, std::pair{"EVE", 7002}}) {
    put("USERS", {{"USER_NAME", name}, {"USER_SYSID", id}, {"USER_TYPE", "USER"}});
  }
  put("OBJECTS", {{"OBJECT_SYSID", 9001}, {"OBJECT_TYPE", "VIEW"}, {"OBJECT_SCHEMA", "ADAM"}, {"OBJECT_NAME", "V"}});
  put("TABLES", {{"TABLE_SYSID", 9001}, {"TABLE_TYPE", "VIEW"}, {"TABLE_NOCOLS", 1}, {"TABLE_RECLEN", 5}});
  struct Case {
    const char* ident;
    const char* table;
    std::int32_t expected;
  };
  for (const Case c : {Case{"ADAM", "NONE", st::missing}, Case{"NOBODY", "", st::no_privilege},
                       Case{"ADAM", "V", st::view}, Case{"EVE", "F", st::no_privilege},
                       Case{"EVE", "", st::no_privilege}, Case{"", "", st::no_privilege}}) {
    EXPECT_EQ(update(c.ident, c.table), c.expected) << c.ident << "." << c.table;
  }
  ASSERT_EQ(update("ADAM", ""), 0);
  EXPECT_EQ(table_card(t), Value{2});
  EXPECT_EQ(table_card(u), Value{1});
  usage_row(0, "STATISTICS", "ADAM");
  EXPECT_EQ(update("EVE", "F"), 0);
  EXPECT_EQ(update("NOBODY", ""), st::missing);
  EXPECT_EQ(update("", ""), 0);
}

// A cancel of the request ends the scan and is counted.
TEST_F(UpdateStatistics, ACancelEndsTheScan) {
  table_with("T", 4, {{"k1", "a"}});
  const std::int32_t connection = services::stmtpool::allocate_bytes(4 * exec::cha::words);
  ASSERT_NE(connection, 0);
  pw(connection, exec::cha::reqno) = 7;
  pw(connection, exec::cha::reqno_cancel) = 7;
  std::int32_t& cha = pw(usr_, usr_block::cha);
  const std::int32_t kept = cha;
  cha = connection;
  const std::int32_t cancels = system_word(exec::sys::st_cancel_count);
  EXPECT_EQ(update("ADAM", "T"), st::cancelled);
  EXPECT_EQ(system_word(exec::sys::st_cancel_count), cancels + 1);
  cha = kept;
  services::stmtpool::free_record(connection);
}

// The index check, on a table of CHARACTER(4) columns A (the key) and B with an index on B.
class IndexCheck : public UpdateStatistics {
 protected:
  static constexpr std::int32_t record_length = 2 * char4_bytes;
  using Entries = std::vector<std::string>;

  // Table T (or another name) with the rows {k1, b1}, {k2, b2}, {k3, b3} and its index X
  // on B, committed: the ids of the table and the index.
  std::pair<std::int32_t, std::int32_t> indexed_table(std::string_view table = "T",
                                                      std::string_view index = "X") {
    const std::int32_t t = table_with(table, 4, {{"k1", "b1"}, {"k2", "b2"}, {"k3", "b3"}});
    next_statement();
    auto s = status();
    const std::int32_t unique = 0, count = 1, b = 1;
    std::int32_t words = 0;
    const std::array<std::int32_t, 4> n{0, length_of(index), 0, length_of(table)};
    std::int32_t x = 0;
    v82_ddcix3(s.data(), &x, &unique, nullptr, &n[0], bytes_of(index), &n[1], nullptr, &n[2], bytes_of(table),
               &n[3], &count, bytes_of("B"), &b, &words);
    EXPECT_EQ(s[0], 0);
    end_work(false);
    work_as("ADAM");
    return {t, x};
  }
  // Runs `use` on the table's access block and the ICB of its index.
  template <class Use>
  void with_index(std::int32_t table, const Use& use) {
    std::int32_t opened = 0;
    std::vector<std::int32_t> t = open_rows(table, char4_bytes, record_length, read_access, &opened);
    ASSERT_EQ(opened, 0);
    const std::int32_t icb = pw(t[exec::tda::control_record], exec::tcb::icb);
    ASSERT_NE(icb, 0);
    use(t, icb);
    EXPECT_EQ(close_rows(t), 0);
  }
  // Row {a, b} in the access block's row buffer.
  static void fill(std::vector<std::int32_t>& t, std::string_view a, std::string_view b) {
    std::uint8_t* row = exec::rowlayer::row_of(t.data());
    std::memset(row, 0, record_length);
    std::memset(row + 1, ' ', 4);
    std::memset(row + 1 + char4_bytes, ' ', 4);
    std::memcpy(row + 1, a.data(), a.size());
    std::memcpy(row + 1 + char4_bytes, b.data(), b.size());
  }
  // The entry of row {a, b} put into or taken out of the B-tree behind the row layer's back.
  static void damage(std::vector<std::int32_t>& t, std::int32_t icb, std::string_view a, std::string_view b,
                     void (*routine)(std::int32_t*)) {
    fill(t, a, b);
    exec::rowlayer::AccessArea area = exec::rowlayer::index_record_area(t.data(), icb, false);
    ASSERT_EQ(exec::rowlayer::change_at_once(area.data(), 0, routine), 0);
  }
  // The entries of the index's B-tree in key order.
  static Entries entries(std::int32_t icb) {
    namespace fb = kernel::fetch_block;
    const std::int32_t* id = &pw(icb, exec::icb::lid);
    std::vector<std::int32_t> f(static_cast<std::size_t>(fb::key + (std::max(id[4], id[5]) + 3) / 4 + 1), 0);
    f[fb::entry] = id[2];
    f[fb::check] = id[3];
    f[fb::key_length] = id[4];
    f[fb::record_bytes] = id[5];
    Entries out;
    for (std::int32_t mode = kernel::fetch_mode::at_or_after;; mode = kernel::fetch_mode::next) {
      f[fb::mode] = mode;
      dkfet1(f.data());
      if (f[fb::mode] != 0) break;
      const auto* b = reinterpret_cast<const std::uint8_t*>(f.data() + fb::key);
      out.emplace_back(b, b + id[5]);
    }
    return out;
  }
  // Every index of the system databank marked not consistent, as a time-bounded restore
  // leaves them.
  void mark_all_not_consistent() {
    next_statement();
    auto s = status();
    ddutl1_c(s.data(), sysdb);
    ASSERT_EQ(s[0], 0);
    end_work(false);
    work_as("ADAM");
  }
  Value consistent(std::int32_t table, std::int32_t index) {
    return seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", "INDEX"}, {"CONSTRAINT_SYSID", index}},
                {{"IS_CONSISTENT", std::string()}})
        .value_or(std::vector<Value>{Value{}})
        .front();
  }
};

// An index whose tree agrees with the rows comes out of the check unchanged and consistent.
TEST_F(IndexCheck, AConsistentIndexIsMarkedConsistent) {
  const auto [t, x] = indexed_table();
  Entries before;
  with_index(t, [&](std::vector<std::int32_t>&, std::int32_t icb) { before = entries(icb); });
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(update("ADAM", "T", 1), 0);
  EXPECT_EQ(consistent(t, x), Value{std::string("YES")});
  with_index(t, [&](std::vector<std::int32_t>&, std::int32_t icb) {
    EXPECT_EQ(entries(icb), before);
    EXPECT_EQ(pw(icb, exec::icb::dirty), 0);
  });
}

// A damaged index that lost the entry of one row and holds an entry without
// its row gets the missing entry back and loses the stale one, and is then consistent.
TEST_F(IndexCheck, ADamagedIndexIsRepaired) {
  const auto [t, x] = indexed_table();
  Entries sound;
  with_index(t, [&](std::vector<std::int32_t>& tda, std::int32_t icb) {
    sound = entries(icb);
    damage(tda, icb, "k2", "b2", dkdel1);
    damage(tda, icb, "k9", "zz", dkins1);
    EXPECT_EQ(entries(icb).size(), 3u);
    EXPECT_NE(entries(icb), sound);
  });
  ASSERT_EQ(update("ADAM", "T", 1), 0);
  EXPECT_EQ(consistent(t, x), Value{std::string("YES")});
  with_index(t, [&](std::vector<std::int32_t>&, std::int32_t icb) {
    EXPECT_EQ(entries(icb), sound);
    EXPECT_EQ(pw(icb, exec::icb::dirty), 0);
  });
  EXPECT_EQ(table_card(t), Value{3});
}

// Index option 2 checks only the indexes not marked consistent: a damaged index still
// marked consistent is left as it is; once its databank's indexes are marked not
// consistent, as a time-bounded restore leaves them, the check repairs it and marks it
// consistent again.
TEST_F(IndexCheck, OptionTwoChecksOnlyIndexesMarkedNotConsistent) {
  const auto [t, x] = indexed_table();
  Entries sound;
  Entries damaged;
  with_index(t, [&](std::vector<std::int32_t>& tda, std::int32_t icb) {
    sound = entries(icb);
    damage(tda, icb, "k2", "b2", dkdel1);
    damage(tda, icb, "k9", "zz", dkins1);
    damaged = entries(icb);
  });
  ASSERT_NE(damaged, sound);
  ASSERT_EQ(update("ADAM", "T", st::dirty_indexes), 0);
  EXPECT_EQ(consistent(t, x), Value{std::string("YES")});
  with_index(t, [&](std::vector<std::int32_t>&, std::int32_t icb) { EXPECT_EQ(entries(icb), damaged); });

  mark_all_not_consistent();
  ASSERT_EQ(consistent(t, x), Value{std::string("NO")});
  ASSERT_EQ(update("ADAM", "T", st::dirty_indexes), 0);
  EXPECT_EQ(consistent(t, x), Value{std::string("YES")});
  with_index(t, [&](std::vector<std::int32_t>&, std::int32_t icb) { EXPECT_EQ(entries(icb), sound); });
}

// The answers that stand in for the commits marking an index consistent, by constraint id,
// and the ids in the order the marks were tried.
struct RefusedConsistencyMarks {
  static inline std::vector<std::pair<std::int32_t, std::int32_t>> answers;
  static inline std::vector<std::int32_t> tried;
  static std::int32_t answer(std::int32_t constraint) {
    tried.push_back(constraint);
    for (const auto& [id, result] : answers) {
      if (id == constraint) return result;
    }
    return 0;
  }
  explicit RefusedConsistencyMarks(std::vector<std::pair<std::int32_t, std::int32_t>> refused) {
    answers = std::move(refused);
    tried.clear();
    dictionary::executors::statistics_seam::set_consistency_mark(&answer);
  }
  ~RefusedConsistencyMarks() {
    dictionary::executors::statistics_seam::set_consistency_mark(nullptr);
    answers.clear();
  }
  RefusedConsistencyMarks(const RefusedConsistencyMarks&) = delete;
  RefusedConsistencyMarks& operator=(const RefusedConsistencyMarks&) = delete;
  static std::int32_t times(std::int32_t constraint) {
    return static_cast<std::int32_t>(std::count(tried.begin(), tried.end(), constraint));
  }
};

// A write conflict that lasts is tried ten times and then leaves the index "NO"; another
// failure is not tried again. Neither stops the statement: every table still gets its
// figures and its check, and the statement ends with the first check's failure. Once the
// conflict is gone, the next run marks both indexes consistent.
TEST_F(IndexCheck, AFailedMarkKeepsTheIndexNotConsistentAndEndsTheStatementWithTheFirstFailure) {
  constexpr std::int32_t conflict = -10001;
  constexpr std::int32_t other_failure = -11002;
  const auto [t, x] = indexed_table("T", "X");
  const auto [u, y] = indexed_table("U", "Y");
  mark_all_not_consistent();
  put("USERS", {{"USER_NAME", "ADAM"}, {"USER_SYSID", 7001}, {"USER_TYPE", "USER"}});
  {
    const RefusedConsistencyMarks refused({{x, conflict}, {y, other_failure}});
    const std::int32_t result = update("ADAM", "", 1);
    EXPECT_EQ(RefusedConsistencyMarks::times(x), 10);
    EXPECT_EQ(RefusedConsistencyMarks::times(y), 1);
    ASSERT_FALSE(RefusedConsistencyMarks::tried.empty());
    EXPECT_EQ(result, RefusedConsistencyMarks::tried.front() == x ? conflict : other_failure);
  }
  EXPECT_EQ(consistent(t, x), Value{std::string("NO")});
  EXPECT_EQ(consistent(u, y), Value{std::string("NO")});
  EXPECT_EQ(table_card(t), Value{3});
  EXPECT_EQ(table_card(u), Value{3});

  ASSERT_EQ(update("ADAM", "", st::dirty_indexes), 0);
  EXPECT_EQ(consistent(t, x), Value{std::string("YES")});
  EXPECT_EQ(consistent(u, y), Value{std::string("YES")});
}

}  // namespace
}  // namespace tavik::testing::update_statistics_test
