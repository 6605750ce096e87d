// Tests of index creation from a base table: the index records formed from key parts
// (descending parts complemented), a tree found sound and equal to a model, duplicate
// index keys counted for the caller, an empty base table, and repeated application.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t index_id = 4001;

class IndexBuildTest : public TableTest {
 protected:
  struct KeyPart {
    std::int32_t offset, length, order;
  };
  std::vector<std::int32_t> block(const std::vector<KeyPart>& parts, std::int32_t key_length,
                                  std::int32_t mode = 0) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(create_index_block::first_part) + 3 * parts.size());
    std::int32_t length = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      b[create_index_block::first_part + 3 * i + key_part::offset] = parts[i].offset;
      b[create_index_block::first_part + 3 * i + key_part::length] = parts[i].length;
      b[create_index_block::first_part + 3 * i + key_part::order] = parts[i].order;
      length += parts[i].length;
    }
    b[create_index_block::mode] = mode;
    b[create_index_block::create_mode] = change_mode::synchronous;
    b[create_index_block::kind] = 2;
    b[create_index_block::entry] = entry_;
    b[create_index_block::check] = check_;
    b[create_index_block::base_key_length] = shape_.key_length;
    b[create_index_block::base_record_length] = shape_.record_length;
    b[create_index_block::table_id] = index_id;
    b[create_index_block::key_length] = key_length;
    b[create_index_block::record_length] = length;
    b[create_index_block::part_count] = static_cast<std::int32_t>(parts.size());
    return b;
  }
  // Opens the index table; its entry.
  std::int32_t open_index(std::int32_t key_length, std::int32_t record_length, std::int32_t id = index_id) {
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = bank_id;
    o[open_block::type] = open_any_type;
    o[open_block::table_id] = id;
    o[open_block::key_length] = key_length;
    o[open_block::record_length] = record_length;
    dkopt1(o.data());
    EXPECT_EQ(o[open_block::mode], 0);
    return o[open_block::entry];
  }
  // The index records the parts make of the rows, one per index key.
  static std::vector<Bytes> model(const std::vector<Bytes>& rows, const std::vector<KeyPart>& parts,
                                  std::int32_t key_length) {
    std::map<Bytes, Bytes> by_key;
    for (const Bytes& r : rows) {
      Bytes x;
      for (const KeyPart& p : parts) {
        for (std::int32_t i = 0; i < p.length; ++i) {
          const std::uint8_t b = r[static_cast<std::size_t>(p.offset + i)];
          x.push_back(p.order == key_part::descending ? static_cast<std::uint8_t>(b ^ 0xFF) : b);
        }
      }
      by_key.emplace(Bytes(x.begin(), x.begin() + key_length), x);
    }
    std::vector<Bytes> out;
    for (auto& [k, x] : by_key) out.push_back(x);
    return out;
  }
};

// An index over random rows: sound, equal to the model, with a descending part; an index
// whose key repeats counts the rows it dropped.
TEST_F(IndexBuildTest, BuildsIndexesFromRandomRows) {
  struct Case {
    const char* name;
    std::vector<KeyPart> parts;
    std::int32_t key_length;
  };
  const Case cases[] = {
      {"descending part then the base key", {{20, 4, key_part::descending}, {0, 8, 1}}, 12},
      {"a repeating key", {{20, 2, 1}, {40, 6, 1}}, 2},
  };
  TableShape shape;
  shape.pages = 3000;
  make_table(shape);
  std::mt19937 random(11);
  std::vector<Bytes> rows;
  for (int i = 0; i < 3000; ++i) {
    Bytes r = record(random() % 1000000);
    if (insert(r) == 0) rows.push_back(r);
  }
  std::int32_t id = index_id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    auto b = block(c.parts, c.key_length);
    b[create_index_block::table_id] = id;
    dkcrx1(b.data());
    ASSERT_EQ(b[create_index_block::mode], 0);
    const auto expected = model(rows, c.parts, c.key_length);
    EXPECT_EQ(b[create_index_block::duplicates], static_cast<std::int32_t>(rows.size() - expected.size()));
    const std::int32_t index = open_index(c.key_length, b[create_index_block::record_length], id);
    ASSERT_GT(index, 0);
    const TreeWalk walk = walk_tree(index);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.records, expected);
    EXPECT_GE(walk.height, 2);
    // Applied again at restart, the build sees the index's root and does nothing.
    const std::int32_t root = read_directory(index).root;
    b = block(c.parts, c.key_length, replay_mode);
    b[create_index_block::table_id] = id;
    dkcrx1(b.data());
    EXPECT_EQ(b[create_index_block::mode], 0);
    EXPECT_EQ(read_directory(index).root, root);
    EXPECT_EQ(walk_tree(index).records, expected);
  }
}

TEST_F(IndexBuildTest, EmptyBaseAndChangedBase) {
  make_table({});
  auto b = block({{0, 8, 1}}, 8);
  dkcrx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], 0);
  EXPECT_EQ(read_directory(open_index(8, 8)).height, 0);
  // A base table whose record length differs from the write set's: refused, except at
  // restart, where the build is skipped.
  b = block({{0, 8, 1}}, 8);
  b[create_index_block::base_record_length] = shape_.record_length + 4;
  dkcrx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], err::record_length_invalid);
  b[create_index_block::mode] = replay_mode;
  dkcrx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], 0);
}

TEST_F(IndexBuildTest, InconsistentBlocksAreRefused) {
  make_table({});
  struct Case {
    const char* name;
    std::int32_t word, value;
    std::int32_t code;
  };
  const Case cases[] = {
      {"kind", create_index_block::kind, 3, err::invalid_function_code},
      {"record length", create_index_block::record_length, 9, err::bad_parameter},
      {"part beyond the row", create_index_block::first_part + key_part::offset, 95, err::bad_parameter},
      {"handle", create_index_block::check, table_id + 9, err::invalid_table_id},
  };
  for (const Case& c : cases) {
    auto b = block({{0, 8, 1}}, 8);
    b[static_cast<std::size_t>(c.word)] = c.value;
    dkcrx1(b.data());
    EXPECT_EQ(b[create_index_block::mode], c.code) << c.name;
  }
}

using TableRewriteTest = TableTest;

std::vector<std::int32_t> add_column(std::int32_t entry, std::int32_t check, std::int32_t mode) {
  std::vector<std::int32_t> b(add_column_block::bytes + 1);
  b[add_column_block::mode] = mode;
  b[add_column_block::entry] = entry;
  b[add_column_block::check] = check;
  b[add_column_block::key_length] = 8;
  b[add_column_block::record_length] = 100;
  b[add_column_block::offset] = 50;
  b[add_column_block::new_key_length] = 8;
  b[add_column_block::new_record_length] = 104;
  std::memcpy(&b[add_column_block::bytes], "WXYZ", 4);
  return b;
}

// Every row gets the new bytes at the offset, the tree is rebuilt sound and the old tree
// freed; applied again the rewrite sees the new length and changes nothing.
TEST_F(TableRewriteTest, AddedColumnRewritesEveryRow) {
  TableShape shape;
  shape.pages = 3000;
  make_table(shape);
  std::mt19937 random(5);
  std::map<Bytes, Bytes> expected;
  for (int i = 0; i < 2000; ++i) {
    Bytes r = record(random() % 1000000);
    if (insert(r) != 0) continue;
    Bytes wide(r.begin(), r.begin() + 50);
    wide.insert(wide.end(), {'W', 'X', 'Y', 'Z'});
    wide.insert(wide.end(), r.begin() + 50, r.end());
    expected.emplace(Bytes(r.begin(), r.begin() + 8), wide);
  }
  // Pages given up by the inserts' splits are freed once their pages are written.
  flush_and_forget();
  const std::int32_t before = blocks_in_use(bank_);
  const std::int32_t old_tree = walk_tree(entry_).blocks;
  auto b = add_column(entry_, check_, 0);
  dkact1(b.data());
  ASSERT_EQ(b[add_column_block::mode], 0);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  std::vector<Bytes> rows;
  for (auto& [k, r] : expected) rows.push_back(r);
  EXPECT_EQ(walk.records, rows);
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), before - old_tree + walk.blocks);
  const std::int32_t root = read_directory(entry_).root;
  for (const std::int32_t mode : {0, replay_mode}) {
    b = add_column(entry_, check_, mode);
    dkact1(b.data());
    EXPECT_EQ(b[add_column_block::mode], 0);
    EXPECT_EQ(read_directory(entry_).root, root);
  }
  b = add_column(entry_, check_, 5);
  dkact1(b.data());
  EXPECT_EQ(b[add_column_block::mode], err::record_length_invalid);
}

TEST_F(TableRewriteTest, AnEmptyTableChangesOnlyItsDirectory) {
  make_table({});
  auto b = add_column(entry_, check_, 0);
  dkact1(b.data());
  ASSERT_EQ(b[add_column_block::mode], 0);
  const Directory d = read_directory(entry_);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.record_length, 104);
}

}  // namespace
}  // namespace tavik::kernel::testing
