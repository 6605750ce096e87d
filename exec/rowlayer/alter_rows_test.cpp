// Tests of the ALTER TABLE row conversion through the kernel and the row layer: the
// descriptor run as the storage operation of the write set converts every committed row
// into the new table; the commit swaps the new rows in, a rollback leaves the old table as
// it was; the row faults of the conversion (NULL or equal new keys) refuse it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {
namespace alter_rows_tests {

namespace ad = exec::alter_descriptor;
namespace tda = exec::tda;
namespace kt = kernel::testing;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::int32_t>;

constexpr std::int32_t character = 1;
constexpr std::int32_t integer = 7;
// A kernel table of type 1 marked dropped: the new table of a conversion, whose storage
// goes when it is closed.
constexpr std::int32_t work_type_status = 13;

// Rows of the tests: a key of `key` bytes, then the bytes of the row's number n in each
// 4-byte column: one byte 0 (the NULL indicator) and three bytes 'a' + n.
Bytes row_bytes(std::int32_t n, std::int32_t key, std::int32_t length) {
  Bytes r(static_cast<std::size_t>(length), static_cast<std::uint8_t>('a' + n % 26));
  const auto u = static_cast<std::uint32_t>(n + 1);
  std::fill(r.begin(), r.begin() + key, 0);
  for (std::int32_t b = 0; b < 4 && b < key; ++b) r[static_cast<std::size_t>(key - 1 - b)] = static_cast<std::uint8_t>(u >> (8 * b));
  for (std::int32_t i = key; i < length; i += 4) r[static_cast<std::size_t>(i)] = 0;
  return r;
}

class AlterRowsTest : public RowTest {
 protected:
  void TearDown() override {
    for (const auto& [entry, id] : work_tables_) kt::close_table(entry, id, kernel::table_close_remove);
    RowTest::TearDown();
  }

  static std::vector<Bytes> numbered(std::int32_t count, std::int32_t key, std::int32_t length) {
    std::vector<Bytes> rows;
    for (std::int32_t n = 0; n < count; ++n) rows.push_back(row_bytes(n, key, length));
    return rows;
  }

  // A descriptor for the open table `a` converted into a new work table of the lengths.
  Words descriptor(TableAccess& a, std::int32_t new_key, std::int32_t new_length) {
    const std::int32_t id = next_work_id_--;
    const kt::TableCall made = kt::create_table(kt::bank, work_type_status, id, new_key, new_length);
    EXPECT_EQ(made.status, 0);
    work_tables_.push_back({made.entry, id});
    Words d(ad::standard_capacity, 0);
    d[ad::capacity] = ad::standard_capacity;
    std::copy_n(a.t() + tda::lid, ad::table_words, d.begin() + ad::old_table);
    d[ad::new_table] = kt::bank;
    d[ad::new_table + 1] = 1;
    d[ad::new_tbl] = made.entry;
    d[ad::new_tname] = id;
    d[ad::new_key_length] = new_key;
    d[ad::new_record_length] = new_length;
    return d;
  }
  // `count` numbered rows committed in table `tname`, the table opened in a new transaction,
  // and a descriptor converting it into a new table of the lengths.
  struct Prepared {
    TableAccess a;
    Words d;
  };
  Prepared prepared(std::int32_t tname, std::int32_t count, std::int32_t new_key, std::int32_t new_length) {
    TableAccess a = committed_table(tname, 4, 12, numbered(count, 4, 12));
    begin();
    Words d = descriptor(a, new_key, new_length);
    return {std::move(a), std::move(d)};
  }
  // Rolls the transaction back and closes the table.
  void roll_back(TableAccess& a) {
    EXPECT_EQ(end(1), 0);
    EXPECT_EQ(close(a), 0);
  }
  // Runs the descriptor as the storage operation of the write set: TDA word 19.
  std::int32_t run(TableAccess& a, Words& d) {
    a.tda[tda::status] = exec::storage_op::op::alter_conversion;
    dulpo1(a.t(), s_, d.data());
    return a.tda[tda::status];
  }
  // The rows of a work table in key order, read from the kernel.
  static std::vector<Bytes> work_rows(std::int32_t entry, std::int32_t id, std::int32_t key, std::int32_t length) {
    namespace fb = kernel::fetch_block;
    std::vector<Bytes> rows;
    Words f(static_cast<std::size_t>(fb::key + (length + 3) / 4 + 4), 0);
    f[fb::entry] = entry;
    f[fb::check] = id;
    f[fb::key_length] = key;
    f[fb::record_bytes] = length;
    f[fb::mode] = kernel::fetch_mode::at_or_after;
    for (;;) {
      dkfet1(f.data());
      if (f[fb::mode] != 0) break;
      const auto* at = reinterpret_cast<const std::uint8_t*>(f.data() + fb::key);
      rows.emplace_back(at, at + length);
      f[fb::mode] = kernel::fetch_mode::after;
    }
    return rows;
  }
  // The table's rows through the row layer, opened with the definition's lengths.
  std::vector<Bytes> table_rows(std::int32_t tname) {
    begin();
    TableAccess a = open_table(tname);
    std::int32_t* t = a.t();
    const std::int32_t e = entry(7);
    std::memset(exec::rowlayer::row_of(t), 0, static_cast<std::size_t>(t[tda::key_length]));
    t[tda::get_function] = 1;
    t[tda::status] = 1;
    std::vector<Bytes> rows;
    for (;;) {
      dugnr1_c(t, s_, e);
      if (t[tda::status] != 0) break;
      rows.emplace_back(exec::rowlayer::row_of(t), exec::rowlayer::row_of(t) + t[tda::record_length]);
    }
    EXPECT_EQ(t[tda::status], exec::rowlayer::code::end_of_data);
    roll_back(a);
    return rows;
  }
  void new_lengths(std::int32_t tname, std::int32_t key, std::int32_t length) {
    word(definition(tname), exec::tdef::keylen) = key;
    word(definition(tname), exec::tdef::reclen) = length;
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> work_tables_;
  std::int32_t next_work_id_ = -300;
};

// Old rows: key 4 bytes, then two 4-byte columns (NULL indicator and three characters).
TEST_F(AlterRowsTest, EachChangeConvertsEveryRow) {
  constexpr std::int32_t rows = 40;
  const Bytes defaults{0, 'd', 'e', 'f'};
  struct Case {
    std::string name;
    std::int32_t new_length;
    std::function<std::int32_t(std::int32_t*, TableAccess&)> build;  // status of the builder
    std::function<Bytes(const Bytes&)> expected;
  };
  // ADD COLUMN at an offset: the default image in the row buffer, the rows with it there.
  const auto add_column_at = [&](std::int32_t offset) {
    return [&defaults, offset](std::int32_t* d, TableAccess& a) {
      d[ad::insert_offset] = offset;
      std::memcpy(exec::rowlayer::row_of(a.t()), defaults.data(), defaults.size());
      std::int32_t s = -5;
      dualraddcolumn1(&s, d);
      return s;
    };
  };
  const auto with_defaults_at = [&](std::int32_t offset) {
    return [&defaults, offset](const Bytes& r) {
      Bytes x = r;
      x.insert(x.begin() + offset, defaults.begin(), defaults.end());
      return x;
    };
  };
  const std::vector<Case> cases{
      {"ADD COLUMN with a default", 16, add_column_at(12), with_defaults_at(12)},
      {"ADD COLUMN between the columns", 16, add_column_at(8), with_defaults_at(8)},
      {"CHARACTER(3) to CHARACTER(5)", 14,
       [](std::int32_t* d, TableAccess&) {
         std::int32_t s = -5;
         dualrconvert1_c(&s, d, 4, 4, 0, character, 3, 0, 6, character, 5, 0);
         return s;
       },
       [](const Bytes& r) {
         Bytes x = r;
         x.insert(x.begin() + 8, {' ', ' '});
         return x;
       }},
      {"DROP COLUMN", 8,
       [](std::int32_t* d, TableAccess&) {
         std::int32_t s = -5;
         dualrdropcolumn1_c(&s, d, 4, 4, 0, 0, character);
         return s;
       },
       [](const Bytes& r) {
         Bytes x = r;
         x.erase(x.begin() + 4, x.begin() + 8);
         return x;
       }},
  };
  std::int32_t tname = 1200;
  for (const Case& c : cases) {
    ++tname;
    const std::vector<Bytes> old = numbered(rows, 4, 12);
    TableAccess a = committed_table(tname, 4, 12, old);
    begin();
    Words d = descriptor(a, 4, c.new_length);
    ASSERT_EQ(c.build(d.data(), a), 0) << c.name;
    ASSERT_EQ(run(a, d), 0) << c.name;
    std::vector<Bytes> expected;
    for (const Bytes& r : old) expected.push_back(c.expected(r));
    const auto& [entry, id] = work_tables_.back();
    EXPECT_EQ(work_rows(entry, id, 4, c.new_length), expected) << c.name;
    EXPECT_EQ(queued_records(tp(), exec::tp::ws_queue).size(), 1U) << c.name;
    EXPECT_EQ(end(), 0) << c.name;
    EXPECT_EQ(close(a), 0) << c.name;
    new_lengths(tname, 4, c.new_length);
    EXPECT_EQ(table_rows(tname), expected) << c.name;
  }
}

TEST_F(AlterRowsTest, ARollbackLeavesTheOldRows) {
  const std::vector<Bytes> old = numbered(10, 4, 12);
  TableAccess a = committed_table(1300, 4, 12, old);
  begin();
  Words d = descriptor(a, 4, 8);
  std::int32_t s = -5;
  dualrdropcolumn1_c(&s, d.data(), 4, 4, 0, 0, character);
  ASSERT_EQ(run(a, d), 0);
  roll_back(a);
  EXPECT_EQ(table_rows(1300), old);
}

// Old rows with a 12-byte key (the generated key) and a 4-byte column at 12.
TEST_F(AlterRowsTest, NewKeysMustBeSetAndDistinct) {
  const auto with_column = [](std::int32_t count, auto column_of) {
    std::vector<Bytes> rows;
    for (std::int32_t n = 0; n < count; ++n) {
      Bytes r = row_bytes(n, 12, 20);
      const Bytes c = column_of(n);
      std::copy(c.begin(), c.end(), r.begin() + 12);
      rows.push_back(r);
    }
    return rows;
  };
  const auto primary_key = [](std::int32_t* d) {
    std::int32_t s = -5;
    dualraddpkcon1(&s, d);
    if (s == 0) dualrsetpkcolumn1_c(&s, d, 12, 4, 0, 0);
    return s;
  };
  const auto key_column = [](std::int32_t* d) {
    std::int32_t s = -5;
    dualraddpkcolumn1(&s, d);
    return s;
  };
  struct Case {
    std::string name;
    std::vector<Bytes> rows;
    std::function<std::int32_t(std::int32_t*)> build;
    std::int32_t new_key;
    std::int32_t new_length;
    std::int32_t result;
  };
  const std::vector<Case> cases{
      {"PRIMARY KEY over distinct values",
       with_column(5, [](std::int32_t n) { return Bytes{0, 'k', 'e', static_cast<std::uint8_t>('a' + n)}; }),
       primary_key, 4, 8, 0},
      {"PRIMARY KEY over equal values", with_column(3, [](std::int32_t) { return Bytes{0, 'k', 'e', 'y'}; }),
       primary_key, 4, 8, exec::rowlayer::code::primary_key_violation},
      {"PRIMARY KEY over a NULL",
       with_column(3, [](std::int32_t n) { return n == 1 ? Bytes{0xFF, 0, 0, 0} : Bytes{0, 'k', 'e', 'y'}; }),
       primary_key, 4, 8, -10100},
      {"a new key column over one row", with_column(1, [](std::int32_t) { return Bytes{0, 'x', 'y', 'z'}; }),
       key_column, 7, 15, 0},
      {"a new key column over two rows", with_column(2, [](std::int32_t) { return Bytes{0, 'x', 'y', 'z'}; }),
       key_column, 7, 15, exec::rowlayer::code::primary_key_violation},
      {"no rows", {}, key_column, 7, 15, 0},
  };
  std::int32_t tname = 1400;
  for (const Case& c : cases) {
    ++tname;
    TableAccess a = committed_table(tname, 12, 20, c.rows);
    begin();
    Words d = descriptor(a, c.new_key, c.new_length);
    ASSERT_EQ(c.build(d.data()), 0) << c.name;
    EXPECT_EQ(run(a, d), c.result) << c.name;
    EXPECT_EQ(queued_records(tp(), exec::tp::ws_queue).size(), c.result == 0 ? 1U : 0U) << c.name;
    EXPECT_EQ(end(1), 0) << c.name;
    EXPECT_EQ(close(a), 0) << c.name;
  }
}

TEST_F(AlterRowsTest, GeneratedKeysAndSequenceValuesDifferFromRowToRow) {
  constexpr std::int32_t rows = 30;
  // DROP PRIMARY KEY: each row gets a key of its own in front of the old record.
  {
    auto [a, d] = prepared(1500, rows, 12, 24);
    std::int32_t s = -5;
    dualrdroppkcon1(&s, d.data());
    ASSERT_EQ(s, 0);
    ASSERT_EQ(run(a, d), 0);
    const auto& [entry, id] = work_tables_.back();
    const std::vector<Bytes> converted = work_rows(entry, id, 12, 24);
    ASSERT_EQ(converted.size(), static_cast<std::size_t>(rows));
    std::vector<Bytes> tails;
    for (const Bytes& r : converted) tails.emplace_back(r.begin() + 12, r.end());
    std::sort(tails.begin(), tails.end());
    EXPECT_EQ(tails, numbered(rows, 4, 12));
    // Committed, the table holds the rows with their keys, compared byte by byte.
    EXPECT_EQ(end(), 0);
    EXPECT_EQ(close(a), 0);
    new_lengths(1500, 12, 24);
    EXPECT_EQ(table_rows(1500), converted);
  }
  // A column filled from a sequence: the rows in key order take 5, 7, 9, ...; the running
  // words come back into the descriptor.
  {
    auto [a, d] = prepared(1501, rows, 4, 19);
    d[ad::insert_offset] = 12;
    const std::int32_t sequence[ad::sequence_words] = {5, 1000000, 2, 1, -1, 0, 0};
    std::int32_t s = -5;
    dualraddcolseq1_c(&s, d.data(), 7, integer, 10, 0, sequence);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(run(a, d), 0);
    const auto& [entry, id] = work_tables_.back();
    const std::vector<Bytes> converted = work_rows(entry, id, 4, 19);
    ASSERT_EQ(converted.size(), static_cast<std::size_t>(rows));
    for (std::int32_t n = 0; n < rows; ++n) {
      Bytes value(7);
      const std::array<std::int32_t, 3> desc{0, 10, 0};
      std::int32_t st = 0;
      mdrcxi_c(&st, value.data(), desc.data(), 5 + 2 * n);
      EXPECT_EQ(Bytes(converted[static_cast<std::size_t>(n)].begin() + 12, converted[static_cast<std::size_t>(n)].end()),
                value)
          << n;
    }
    EXPECT_EQ(d[ad::sequence_running + 1], 5 + 2 * (rows - 1));
    roll_back(a);
  }
}

// The queued ALTER block: the descriptor's words at their places and the default bytes of
// the added column after them.
TEST_F(AlterRowsTest, TheQueuedBlockHoldsTheDescriptorsWords) {
  auto [a, d] = prepared(1600, 3, 4, 16);
  for (std::int32_t k = 0; k < 9; ++k) d[static_cast<std::size_t>(ad::sequence + k)] = 901 + k;
  d[ad::insert_offset] = 12;
  const Bytes defaults{0, 'd', 'e', 'f'};
  std::memcpy(exec::rowlayer::row_of(a.t()), defaults.data(), defaults.size());
  std::int32_t s = -5;
  dualraddcolumn1(&s, d.data());
  ASSERT_EQ(s, 0);
  ASSERT_EQ(run(a, d), 0);
  const std::int32_t n = d[ad::used];
  ASSERT_EQ(n, ad::reset_words + ad::entry::words);
  Words expected{exec::storage_op::op::alter_conversion, tp()[exec::tp::transaction_number]};
  expected.insert(expected.end(), d.begin() + 1, d.begin() + 7);
  expected.insert(expected.end(), {ad::op::add_columns, n + 3, 31, 14, n + 2});
  expected.insert(expected.end(), d.begin() + 13, d.begin() + 19);
  expected.insert(expected.end(), {0, 0});
  for (std::int32_t k = 0; k < 9; ++k) expected.push_back(901 + k);
  expected.push_back(0);
  expected.insert(expected.end(), d.begin() + ad::list_base, d.begin() + n);
  std::int32_t default_word = 0;
  std::memcpy(&default_word, defaults.data(), 4);
  expected.push_back(default_word);
  const auto records = queued_records(tp(), exec::tp::ws_queue);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0], expected);
  roll_back(a);
}

TEST_F(AlterRowsTest, ALoadGraftConvertsNoRows) {
  auto [a, d] = prepared(1610, 3, 4, 12);
  std::int32_t s = -5;
  dualrloadgraft1(&s, d.data());
  ASSERT_EQ(run(a, d), 0);
  const auto& [entry, id] = work_tables_.back();
  EXPECT_TRUE(work_rows(entry, id, 4, 12).empty());
  const auto records = queued_records(tp(), exec::tp::ws_queue);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0][exec::alter_block::kind], ad::op::load_graft);
  roll_back(a);
}

// A sequence value wider than its column refuses the conversion.
TEST_F(AlterRowsTest, ASequenceValueThatDoesNotFitRefusesTheConversion) {
  auto [a, d] = prepared(1620, 8, 4, 15);
  d[ad::insert_offset] = 12;
  const std::int32_t sequence[ad::sequence_words] = {1, 1000, 3, 1, -1, 0, 0};
  std::int32_t s = -5;
  dualraddcolseq1_c(&s, d.data(), 3, 3, 1, 0, sequence);
  ASSERT_EQ(s, 0);
  EXPECT_EQ(run(a, d), -10312);
  EXPECT_TRUE(queued_records(tp(), exec::tp::ws_queue).empty());
  roll_back(a);
}

}  // namespace alter_rows_tests
}  // namespace tavik::testing
