// Tests of the ALTER TABLE conversion: rows converted by a conversion descriptor (the
// fixture builds it as the row access layer does), swapped into the table and the old
// tree freed; a conversion applied again changes nothing; an empty table; generated row
// keys; a row that cannot be converted.
#include "kernel/dkalrs/alter_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/tree_load.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "types/cast/record_conversion.h"

namespace tavik::kernel::testing {
namespace {

namespace al = tavik::alter;
namespace cb = conversion_block;

constexpr std::int32_t work_id = -7;
constexpr std::int32_t header_words = 30;

struct Step {
  std::int32_t kind, old_offset, length;
};

class AlterConversionTest : public TableTest {
 protected:
  // The conversion block: the descriptor's header with the kernel's words, the steps,
  // the end step.
  // With a type description for the new key the header carries its place.
  std::vector<std::int32_t> conversion(std::int32_t mode, const std::vector<Step>& steps,
                                       std::int32_t new_key, std::int32_t new_length,
                                       const std::vector<std::int32_t>& types = {}) const {
    const std::int32_t header = types.empty() ? header_words : cb::types_header;
    std::vector<std::int32_t> b(static_cast<std::size_t>(header), 0);
    b[cb::mode] = mode;
    b[cb::entry] = entry_;
    b[cb::check] = check_;
    b[cb::key_length] = shape_.key_length;
    b[cb::record_length] = shape_.record_length;
    b[cb::header_words] = header;
    b[al::first_step] = header;
    b[cb::new_type] = -1;
    b[cb::work_check] = work_id;
    b[cb::new_key_length] = new_key;
    b[cb::new_record_length] = new_length;
    for (const Step& s : steps) {
      std::vector<std::int32_t> w(al::step_words, 0);
      w[al::step_kind] = s.kind;
      w[al::step_old_offset] = s.old_offset;
      w[al::step_length] = s.length;
      b.insert(b.end(), w.begin(), w.end());
    }
    std::vector<std::int32_t> end(al::step_words, 0);
    end[al::step_kind] = al::kind_end;
    b.insert(b.end(), end.begin(), end.end());
    b[al::default_area] = static_cast<std::int32_t>(b.size());
    if (!types.empty()) {
      b[cb::types_at] = static_cast<std::int32_t>(b.size());
      b.insert(b.end(), types.begin(), types.end());
    }
    return b;
  }
  static std::int32_t run(std::vector<std::int32_t>& b) {
    dkalr1(b.data());
    return b[cb::mode];
  }
  std::map<Bytes, Bytes> fill(int count) {
    std::map<Bytes, Bytes> rows;
    std::mt19937 random(13);
    for (int i = 0; i < count; ++i) {
      Bytes r = record(random() % 1000000);
      if (insert(r) == 0) rows.emplace(Bytes(r.begin(), r.begin() + 8), r);
    }
    return rows;
  }
};

// The key and a column move into a shorter record: every row converted, the old tree
// freed; applied again in every mode that accepts it, nothing changes.
TEST_F(AlterConversionTest, ConvertsEveryRowAndSwapsTheTree) {
  TableShape shape;
  shape.pages = 2000;
  make_table(shape);
  const auto rows = fill(900);
  flush_and_forget();
  const std::int32_t before = blocks_in_use(bank_);
  const std::int32_t old_blocks = walk_tree(entry_).blocks;
  const std::vector<Step> steps{{al::kind_copy_key, 0, 8}, {al::kind_copy, 50, 30}};
  auto b = conversion(conversion_mode::build, steps, 8, 38);
  ASSERT_EQ(run(b), 0);
  const Directory d = read_directory(entry_);
  EXPECT_EQ(d.record_length, 38);
  EXPECT_EQ(d.key_length, 8);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  std::vector<Bytes> expected;
  for (auto& [k, r] : rows) {
    Bytes x(r.begin(), r.begin() + 8);
    x.insert(x.end(), r.begin() + 50, r.begin() + 80);
    expected.push_back(x);
  }
  EXPECT_EQ(walk.records.size(), expected.size());
  EXPECT_TRUE(walk.records == expected);
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), before - old_blocks + walk.blocks);

  for (const std::int32_t mode : {conversion_mode::build, conversion_mode::check}) {
    b = conversion(mode, steps, 8, 38);
    b[cb::work_entry] = find_open_table(bank_, work_id);
    EXPECT_EQ(run(b), 0) << mode;
    EXPECT_EQ(read_directory(entry_).root, d.root);
  }
  b = conversion(5, steps, 8, 38);
  b[cb::work_entry] = find_open_table(bank_, work_id);
  EXPECT_EQ(run(b), err::record_length_invalid);
  EXPECT_EQ(read_directory(entry_).root, d.root);
}

TEST_F(AlterConversionTest, AnEmptyTableGetsItsNewLengths) {
  make_table({});
  auto b = conversion(conversion_mode::build, {{al::kind_copy, 0, 8}, {al::kind_copy, 40, 20}}, 8, 28);
  ASSERT_EQ(run(b), 0);
  const Directory d = read_directory(entry_);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.root, 0);
  EXPECT_EQ(d.key_length, 8);
  EXPECT_EQ(d.record_length, 28);
}

// A conversion that asks for a generated key gets a decimal number of 20 digits in front
// of every row, one a row.
TEST_F(AlterConversionTest, GeneratedKeysNumberTheRows) {
  make_table({});
  const auto rows = fill(300);
  auto b = conversion(conversion_mode::build,
                      {{al::kind_generated_key, 0, row_number_bytes}, {al::kind_copy, 0, 100}},
                      row_number_bytes, row_number_bytes + 100);
  ASSERT_EQ(run(b), 0);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  ASSERT_EQ(walk.records.size(), rows.size());
  std::size_t i = 0;
  for (auto& [k, r] : rows) {
    EXPECT_TRUE(std::equal(r.begin(), r.end(), walk.records[i++].begin() + row_number_bytes));
  }
}

// A table that loses its key gets generated keys with an empty description for them: the
// new key compares byte by byte.
TEST_F(AlterConversionTest, AnEmptyDescriptionLeavesTheNewKeyPlain) {
  tavik::testing::Pool pool(1 << 16);
  std::int32_t* const saved = dbdyn2;
  dbdyn2 = pool.p();
  make_table({});
  const auto rows = fill(100);
  const std::vector<std::int32_t> empty{0, 0, key_desc::end_mark};
  auto b = conversion(conversion_mode::build,
                      {{al::kind_generated_key, 0, row_number_bytes}, {al::kind_copy, 0, 100}},
                      row_number_bytes, row_number_bytes + 100, empty);
  EXPECT_EQ(run(b), 0);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records.size(), rows.size());
  EXPECT_EQ(read_directory(entry_).key_length, row_number_bytes);
  close_table();
  close(bank_id);
  dbdyn2 = saved;
}

// A NULL value in a key column stops the conversion: the table keeps its tree and length.
TEST_F(AlterConversionTest, ARowThatCannotBeConvertedStopsIt) {
  make_table({});
  fill(50);
  Bytes bad = record(5000000);
  bad[30] = 0xFF;  // the NULL indicator of the column copied into the key
  ASSERT_EQ(insert(bad), 0);
  const Directory before = read_directory(entry_);
  auto b = conversion(conversion_mode::build, {{al::kind_copy_key, 30, 8}, {al::kind_copy, 0, 8}}, 8, 16);
  EXPECT_EQ(run(b), err::internal_inconsistency);
  const Directory after = read_directory(entry_);
  EXPECT_EQ(after.root, before.root);
  EXPECT_EQ(after.record_length, 100);
}

// Rows whose new keys collide cannot all be kept: the merge's duplicates fail the
// conversion with the positive status, the table stays as it was and usable.
TEST_F(AlterConversionTest, CollidingNewKeysFailTheConversion) {
  make_table({});
  fill(300);  // two bytes from one value: at most 256 different keys
  flush_and_forget();
  const std::int32_t blocks = blocks_in_use(bank_);
  const Directory before = read_directory(entry_);
  auto b = conversion(conversion_mode::build, {{al::kind_copy, 20, 2}, {al::kind_copy, 0, 8}}, 2, 10);
  EXPECT_EQ(run(b), tree_load::duplicate_status);
  EXPECT_EQ(read_directory(entry_).root, before.root);
  EXPECT_EQ(read_directory(entry_).record_length, 100);
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), blocks);
  EXPECT_EQ(insert(record(7777777)), 0);
}

// A type description for the new key that the key-description rows could not hold (a
// byte segment naming a collation) is refused before anything is built: the table keeps
// its tree and no page is left behind.
TEST_F(AlterConversionTest, ADescriptionTheRowsCannotHoldIsRefusedFirst) {
  tavik::testing::Pool pool(1 << 16);
  std::int32_t* const saved = dbdyn2;
  dbdyn2 = pool.p();
  make_table({});
  fill(200);
  flush_and_forget();
  const std::int32_t blocks = blocks_in_use(bank_);
  const Directory before = read_directory(entry_);
  const std::vector<std::int32_t> types{1, 3, key_desc::kind_bytes, 8, 1, 0, key_desc::end_mark};
  auto b = conversion(conversion_mode::build, {{al::kind_copy_key, 0, 8}, {al::kind_copy, 40, 20}}, 8, 28, types);
  EXPECT_EQ(run(b), err::bad_parameter);
  const Directory after = read_directory(entry_);
  EXPECT_EQ(after.root, before.root);
  EXPECT_EQ(after.record_length, 100);
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), blocks);
  close_table();
  close(bank_id);
  dbdyn2 = saved;
}

}  // namespace
}  // namespace tavik::kernel::testing
