// Tests of index creation from a base table: the index records formed from key parts
// (descending parts complemented), a tree found sound and equal to a model, duplicate
// index keys counted for the caller, an empty base table, and repeated application.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/tree_load.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "types/collation/collation_pool.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t index_id = 4001;
// The key parts of a create block follow its count.
constexpr std::int32_t first_part = create_index_block::part_count + 1;

class IndexBuildTest : public TableTest {
 protected:
  struct KeyPart {
    std::int32_t offset, length, order;
  };
  std::vector<std::int32_t> block(const std::vector<KeyPart>& parts, std::int32_t key_length,
                                  std::int32_t mode = 0) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(create_index_block::words) + 3 * parts.size());
    std::int32_t length = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      b[first_part + 3 * i + key_part::offset] = parts[i].offset;
      b[first_part + 3 * i + key_part::length] = parts[i].length;
      b[first_part + 3 * i + key_part::order] = parts[i].order;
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
  // Inserts `count` rows of the keys base + a draw below 1000000 (a key drawn again is
  // refused); the rows stored go into `rows`, by key.
  void insert_random(std::mt19937& random, int count, std::map<Bytes, Bytes>& rows, std::uint64_t base = 0) {
    for (int i = 0; i < count; ++i) {
      Bytes r = record(base + random() % 1000000);
      if (insert(r) == 0) rows.emplace(Bytes(r.begin(), r.begin() + shape_.key_length), r);
    }
  }
  // A table of `pages` pages holding `count` rows drawn by insert_random: the rows stored.
  std::map<Bytes, Bytes> make_random_table(std::int32_t pages, std::mt19937& random, int count) {
    TableShape shape;
    shape.pages = pages;
    make_table(shape);
    std::map<Bytes, Bytes> rows;
    insert_random(random, count, rows);
    return rows;
  }
  // An ordinary table of `count` rows with the keys step, 2 step, ...: the rows.
  std::vector<Bytes> make_rows(std::uint64_t count, std::uint64_t step) {
    make_table({});
    std::vector<Bytes> rows;
    for (std::uint64_t k = 1; k <= count; ++k) {
      rows.push_back(record(k * step));
      EXPECT_EQ(insert(rows.back()), 0);
    }
    return rows;
  }
  // Creates the index of the parts (key length 12): the build's result.
  std::int32_t create_index(const std::vector<KeyPart>& parts) {
    auto b = block(parts, 12);
    dkcrx1(b.data());
    return b[create_index_block::mode];
  }
  // A rebuild block: the parts in the block, or (with types) the parts and the type
  // description in the lists after it.
  std::vector<std::int32_t> rebuild_block(const std::vector<KeyPart>& parts, std::int32_t key_length,
                                          std::int32_t mode = 0, const std::vector<std::int32_t>& types = {}) const {
    namespace rx = rebuild_index_block;
    const auto old = block(parts, key_length, mode);
    std::vector<std::int32_t> b(rx::words + 1 + 3 * parts.size() + types.size());
    std::copy(old.begin(), old.begin() + create_index_block::compression, b.begin());
    b[create_index_block::part_count] = 0;
    std::vector<std::int32_t> list{static_cast<std::int32_t>(parts.size())};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      list.insert(list.end(), old.begin() + first_part + 3 * static_cast<std::ptrdiff_t>(i),
                  old.begin() + first_part + 3 * static_cast<std::ptrdiff_t>(i) + 3);
    }
    if (types.empty()) {
      b[rx::part_count] = list[0];
      std::copy(list.begin() + 1, list.end(), b.begin() + rx::part_count + 1);
      return b;
    }
    b[rx::parts_at] = rx::words - rx::part_count;
    b[rx::types_at] = b[rx::parts_at] + static_cast<std::int32_t>(list.size());
    b[rx::type_words] = static_cast<std::int32_t>(types.size());
    std::copy(list.begin(), list.end(), b.begin() + rx::words);
    std::copy(types.begin(), types.end(), b.begin() + rx::words + static_cast<std::ptrdiff_t>(list.size()));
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
  std::mt19937 random(11);
  std::vector<Bytes> rows;
  for (auto& [k, r] : make_random_table(3000, random, 3000)) rows.push_back(r);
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

// A whole-tree load whose index levels cannot be built (an index page size no pool has)
// gives its merged leaf chain back: the table keeps no tree and no page of the load.
TEST_F(IndexBuildTest, ALoadWhoseLevelsAreRefusedGivesItsPagesBack) {
  TableShape shape;
  shape.pages = 2000;
  make_table(shape);
  flush_and_forget();
  const std::int32_t before = blocks_in_use(bank_);
  {
    tree_load::Load load(entry_, check_, shape_.key_length, shape_.record_length, shape_.data_page_bytes);
    std::mt19937 random(17);
    for (int i = 0; i < 600; ++i) {
      const Bytes r = record(random() % 100000);
      std::memcpy(load.record(), r.data(), r.size());
      ASSERT_EQ(load.add(), 0);
    }
    std::int32_t duplicates = 0;
    EXPECT_EQ(load.finish(build_mode::all_fields, 1000, duplicates), err::block_size_unsupported);
  }
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), before);
  EXPECT_EQ(read_directory(entry_).height, 0);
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
      {"part beyond the row", first_part + key_part::offset, 95, err::bad_parameter},
      {"handle", create_index_block::check, table_id + 9, err::invalid_table_id},
  };
  for (const Case& c : cases) {
    auto b = block({{0, 8, 1}}, 8);
    b[static_cast<std::size_t>(c.word)] = c.value;
    dkcrx1(b.data());
    EXPECT_EQ(b[create_index_block::mode], c.code) << c.name;
  }
}

using TableRewriteTest = IndexBuildTest;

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
  std::mt19937 random(5);
  auto expected = make_random_table(3000, random, 2000);
  for (auto& [k, r] : expected) r.insert(r.begin() + 50, {'W', 'X', 'Y', 'Z'});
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

// A rebuild over rows changed since the index was made holds the rows' keys now and
// frees the old tree; replayed, it changes nothing; over an empty base it leaves an index
// without pages but with its figures.
TEST_F(IndexBuildTest, RebuildReplacesTheTreeAndFreesTheOldOne) {
  const std::vector<KeyPart> parts{{20, 4, 1}, {0, 8, 1}};
  std::mt19937 random(3);
  auto rows = make_random_table(3000, random, 1500);
  auto b = block(parts, 12);
  dkcrx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  const std::int32_t index = open_index(12, 12);
  const std::int32_t old_blocks = walk_tree(index).blocks;
  // Half the rows go, new ones come.
  int n = 0;
  for (auto it = rows.begin(); it != rows.end();) {
    if (n++ % 2 == 0) {
      ASSERT_EQ(remove(it->second), 0);
      it = rows.erase(it);
    } else {
      ++it;
    }
  }
  insert_random(random, 300, rows, 2000000);
  std::vector<Bytes> now;
  for (auto& [k, r] : rows) now.push_back(r);
  flush_and_forget();
  const std::int32_t before = blocks_in_use(bank_);
  b = rebuild_block(parts, 12);
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  TreeWalk walk = walk_tree(index);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records, model(now, parts, 12));
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), before - old_blocks + walk.blocks);
  const std::int32_t root = read_directory(index).root;
  b = rebuild_block(parts, 12, replay_mode);
  dkrcx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], 0);
  EXPECT_EQ(read_directory(index).root, root);
  // Kind 12 rebuilds the index compressed.
  b = rebuild_block(parts, 12);
  b[create_index_block::kind] = 12;
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  EXPECT_EQ(read_directory(index).compression, 2);
  walk = walk_tree(index);
  EXPECT_EQ(walk.fault, "");
  EXPECT_TRUE(walk.records == model(now, parts, 12));

  for (const Bytes& r : now) ASSERT_EQ(remove(r), 0);
  b = rebuild_block(parts, 12);
  b[rebuild_index_block::data_page_bytes] = 16384;
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  const Directory d = read_directory(index);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.root, 0);
  EXPECT_EQ(d.record_length, 12);
  EXPECT_EQ(d.data_page_bytes, 16384);
}

// The list form whose type-description distance is 0 comes without a description: the
// rebuild keeps the plain byte order, as the part-count form does.
TEST_F(IndexBuildTest, ARebuildListWithoutTypeDescription) {
  namespace rx = rebuild_index_block;
  const std::vector<KeyPart> parts{{20, 4, 1}, {0, 8, 1}};
  const std::vector<Bytes> rows = make_rows(60, 13);
  ASSERT_EQ(create_index(parts), 0);
  const std::int32_t index = open_index(12, 12);
  std::vector<std::int32_t> b = rebuild_block(parts, 12);
  const std::vector<std::int32_t> list(b.begin() + rx::part_count,
                                       b.begin() + rx::part_count + 1 + 3 * static_cast<std::ptrdiff_t>(parts.size()));
  std::fill(b.begin() + rx::part_count, b.end(), 0);
  b.resize(rx::words + list.size());
  b[rx::parts_at] = rx::words - rx::part_count;
  std::ranges::copy(list, b.begin() + rx::words);
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  const TreeWalk walk = walk_tree(index);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records, model(rows, parts, 12));
}

// The multi-user build rebuilds under the open-table semaphores and leaves them free.
class MultiUserIndexBuildTest : public IndexBuildTest {
 protected:
  MultiUserIndexBuildTest() { build_ = build_multi_user; }
};

TEST_F(MultiUserIndexBuildTest, RebuildsUnderTheOpenTableSemaphores) {
  const std::vector<KeyPart> parts{{20, 4, 1}, {0, 8, 1}};
  const auto rows = make_rows(200, 31);
  ASSERT_EQ(create_index(parts), 0);
  auto b = rebuild_block(parts, 12);
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  const TreeWalk walk = walk_tree(open_index(12, 12));
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records, model(rows, parts, 12));
  EXPECT_EQ(kw(area::table_entry_semaphore), 1);
  EXPECT_EQ(kw(area::table_hash_semaphore), 1);
}

// A table with the SQL pool and a collation pool that holds collation 5.
class KeyedIndexTest : public IndexBuildTest {
 protected:
  static constexpr std::int32_t collation_id = 5;
  void SetUp() override {
    saved_ = dbdyn2;
    dbdyn2 = pool_.p();
    set_sql_pool_system_record(dbdyn2, pool_.alloc(4 * 800));
    ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
    // b sorts before a; three bytes a character.
    const std::u32string rules = U"& b < a";
    Bytes text(3 * rules.size(), 0);
    for (std::size_t i = 0; i < rules.size(); ++i) text[3 * i + 2] = static_cast<std::uint8_t>(rules[i]);
    ASSERT_EQ(cspload2_c(collation_id, text.data(), static_cast<std::int32_t>(rules.size())), 0);
    IndexBuildTest::SetUp();
  }
  void TearDown() override {
    IndexBuildTest::TearDown();
    tavik::collation_pool::drop_pool();
    dbdyn2 = saved_;
  }
  // A type description of a byte segment and a character segment under `collation`.
  static std::vector<std::int32_t> types(std::int32_t collation, std::int32_t value = 3) {
    return {2, value, key_desc::kind_bytes, 4, 0, 0, key_desc::kind_char, 7, collation, 0, key_desc::end_mark};
  }
  tavik::testing::Pool pool_{1 << 18};
  std::int32_t* saved_ = nullptr;
};

// The rebuild of an index whose key names a collation that cannot be found fails with
// the lookup's status and leaves the index as it was; with a known collation the key
// description is stored, attached and the collation value raised.
TEST_F(KeyedIndexTest, ARebuildNeedsItsCollations) {
  const std::vector<KeyPart> parts{{0, 4, 1}, {20, 8, 1}};
  const auto rows = make_rows(300, 977);
  ASSERT_EQ(create_index(parts), 0);
  const std::int32_t index = open_index(12, 12);
  const TreeWalk before = walk_tree(index);
  ASSERT_EQ(before.fault, "");
  const std::int32_t root = read_directory(index).root;

  auto b = rebuild_block(parts, 12, 0, types(77));
  dkrcx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], -10361);
  EXPECT_EQ(read_directory(index).root, root);
  EXPECT_EQ(walk_tree(index).records, before.records);
  EXPECT_EQ(kw(index + table_entry::key_description), 0);

  b = rebuild_block(parts, 12, 0, types(collation_id));
  dkrcx1(b.data());
  ASSERT_EQ(b[create_index_block::mode], 0);
  const TreeWalk after = walk_tree(index);
  EXPECT_EQ(after.fault, "");
  EXPECT_EQ(static_cast<std::int32_t>(after.records.size()) + b[create_index_block::duplicates],
            static_cast<std::int32_t>(rows.size()));
  const std::int32_t* d = key_description_words(kw(index + table_entry::key_description));
  ASSERT_NE(d, nullptr);
  EXPECT_GT(d[key_desc::segment_word(1) + key_desc::collation_handle], 0);
  // Replayed, the build with collated segments still knows it is a replay and keeps the
  // tree it made.
  const std::int32_t rebuilt_root = read_directory(index).root;
  b = rebuild_block(parts, 12, replay_mode, types(collation_id));
  dkrcx1(b.data());
  EXPECT_EQ(b[create_index_block::mode], 0);
  EXPECT_EQ(read_directory(index).root, rebuilt_root);
  // The rows stored for the index give the same description back.
  std::int32_t loaded = 0;
  dkltc0_c(&loaded, bank_, index_id, 3);
  ASSERT_NE(loaded, 0);
  EXPECT_EQ(key_description_words(loaded)[key_desc::segment_word(1) + key_desc::collation_id], collation_id);
  dgspc2_c(dbdyn2, &loaded, 0);
}

// A type description the key-description rows could not hold (a character segment
// without a collation, a byte segment with one) is refused before anything is built: the
// index keeps its tree, its description and every page.
TEST_F(KeyedIndexTest, ARebuildRefusesADescriptionItCouldNotStore) {
  const std::vector<KeyPart> parts{{0, 4, 1}, {20, 8, 1}};
  make_rows(300, 977);
  ASSERT_EQ(create_index(parts), 0);
  const std::int32_t index = open_index(12, 12);
  const TreeWalk before = walk_tree(index);
  const std::int32_t root = read_directory(index).root;
  flush_and_forget();
  const std::int32_t blocks = blocks_in_use(bank_);
  auto bytes_with_collation = types(collation_id);
  bytes_with_collation[4] = collation_id;
  for (const auto& list : {types(0), bytes_with_collation}) {
    auto b = rebuild_block(parts, 12, 0, list);
    dkrcx1(b.data());
    EXPECT_EQ(b[create_index_block::mode], err::bad_parameter);
    EXPECT_EQ(read_directory(index).root, root);
    EXPECT_EQ(walk_tree(index).records, before.records);
    EXPECT_EQ(kw(index + table_entry::key_description), 0);
    flush_and_forget();
    EXPECT_EQ(blocks_in_use(bank_), blocks);
  }
}

// Key-description rows: stored, refused when they do not describe the key, removed; the
// collation value only rises; a description attached and detached.
TEST_F(KeyedIndexTest, KeyDescriptionServices) {
  make_table({});
  const auto store = [&](std::vector<std::int32_t> list, std::int32_t width, std::int32_t collation) {
    std::vector<std::int32_t> b(store_keys_block::count);
    b[store_keys_block::entry] = entry_;
    b[store_keys_block::check] = check_;
    b[store_keys_block::key_width] = width;
    if (list.empty()) list = {0, collation};
    list[1] = collation;
    b.insert(b.end(), list.begin(), list.end());
    dkmtc1(b.data());
    return b[store_keys_block::mode];
  };
  const auto described = [&](std::int32_t collation) {
    std::int32_t d = 0;
    dkltc0_c(&d, bank_, table_id, collation);
    const bool found = d != 0;
    if (found) dgspc2_c(dbdyn2, &d, 0);
    return found;
  };
  const auto good = types(collation_id);
  EXPECT_EQ(store(good, 12, 3), 0);
  EXPECT_TRUE(described(3));
  struct Case {
    const char* name;
    std::size_t word;
    std::int32_t value;
  };
  for (const Case& c : {Case{"width", 4, 5}, Case{"bytes with a collation", 4, 1}, Case{"char without one", 8, 0},
                        Case{"no end mark", 10, 0}, Case{"zero length", 3, 0}}) {
    auto bad = good;
    if (std::string(c.name) == "bytes with a collation") {
      bad[4] = 9;
    } else {
      bad[c.word] = c.value;
    }
    EXPECT_EQ(store(bad, 12, 4), err::bad_parameter) << c.name;
  }
  EXPECT_FALSE(described(4));
  EXPECT_EQ(store({}, 0, 3), 0);
  EXPECT_FALSE(described(3));

  const auto raise = [&](std::int32_t value, std::int32_t mode) {
    std::vector<std::int32_t> b(collation_block::collation + 1);
    b[collation_block::mode] = mode;
    b[collation_block::entry] = entry_;
    b[collation_block::check] = check_;
    b[collation_block::collation] = value;
    dkscv1(b.data());
    return b[collation_block::mode];
  };
  const auto collation_value = [&] {
    return page_field(read_pool_page(bank_, kw(entry_ + table_entry::root_page), 2048),
                      static_cast<std::size_t>(kw(entry_ + table_entry::directory_word)) * 4 + tdr::collation);
  };
  EXPECT_EQ(raise(3, change_mode::synchronous), 0);
  EXPECT_EQ(raise(2, 0), 0);
  EXPECT_EQ(collation_value(), 3);
  EXPECT_EQ(raise(0, 0), err::bad_parameter);

  std::vector<std::int32_t> a(attach_keys_block::description);
  a[attach_keys_block::entry] = entry_;
  a[attach_keys_block::check] = check_;
  a.insert(a.end(), good.begin(), good.end());
  dkatc1(a.data());
  ASSERT_EQ(a[attach_keys_block::result], 0);
  EXPECT_NE(kw(entry_ + table_entry::key_description), 0);
  a = std::vector<std::int32_t>(attach_keys_block::description + 3);
  a[attach_keys_block::entry] = entry_;
  a[attach_keys_block::check] = check_;
  dkatc1(a.data());
  EXPECT_EQ(a[attach_keys_block::result], 0);
  EXPECT_EQ(kw(entry_ + table_entry::key_description), 0);
}

std::vector<std::int32_t> drop_columns(std::int32_t entry, std::int32_t check, std::int32_t mode, bool numbered,
                                       std::int32_t new_key, std::int32_t new_length,
                                       std::array<std::int32_t, 4> cuts) {
  std::vector<std::int32_t> b(drop_column_block::words);
  b[add_column_block::mode] = mode;
  b[add_column_block::entry] = entry;
  b[add_column_block::check] = check;
  b[add_column_block::key_length] = 8;
  b[add_column_block::record_length] = 100;
  b[drop_column_block::number_rows] = numbered ? 1 : 0;
  b[add_column_block::new_key_length] = new_key;
  b[add_column_block::new_record_length] = new_length;
  std::copy(cuts.begin(), cuts.end(), b.begin() + drop_column_block::first_cut);
  return b;
}

// Ranges cut out of every row, or a row number put in front: the rows come out reshaped
// in a sound tree; applied again nothing changes; an empty table changes only its
// directory.
TEST_F(TableRewriteTest, DroppedColumnsRewriteEveryRow) {
  struct Case {
    const char* name;
    bool numbered;
    std::int32_t new_key, new_length;
    std::array<std::int32_t, 4> cuts;
    std::int32_t type = 0;
  };
  const Case cases[] = {
      {"two ranges", false, 8, 85, {10, 5, 50, 10}},
      {"numbered, one range", true, row_number_bytes, 100 - 4 + row_number_bytes, {8, 4, 0, 0}},
      // Type code 11: the rewritten table is compressed.
      {"compressed", false, 8, 90, {20, 10, 0, 0}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(9);
    const auto rows = make_random_table(2000, random, 800);
    auto b = drop_columns(entry_, check_, 0, c.numbered, c.new_key, c.new_length, c.cuts);
    b[add_column_block::type] = c.type;
    dkdct1(b.data());
    ASSERT_EQ(b[add_column_block::mode], 0);
    EXPECT_EQ(read_directory(entry_).compression, c.type == 0 ? 0 : 2);
    const TreeWalk walk = walk_tree(entry_);
    EXPECT_EQ(walk.fault, "");
    ASSERT_EQ(walk.records.size(), rows.size());
    std::size_t i = 0;
    for (auto& [k, r] : rows) {
      Bytes kept(r.begin(), r.begin() + c.cuts[0]);
      kept.insert(kept.end(), r.begin() + c.cuts[0] + c.cuts[1], c.cuts[3] == 0 ? r.end() : r.begin() + c.cuts[2]);
      if (c.cuts[3] != 0) kept.insert(kept.end(), r.begin() + c.cuts[2] + c.cuts[3], r.end());
      const Bytes& got = walk.records[i++];
      EXPECT_EQ(Bytes(got.begin() + (c.numbered ? c.new_key : 0), got.end()), kept);
    }
    const std::int32_t root = read_directory(entry_).root;
    b = drop_columns(entry_, check_, replay_mode, c.numbered, c.new_key, c.new_length, c.cuts);
    dkdct1(b.data());
    EXPECT_EQ(b[add_column_block::mode], 0);
    EXPECT_EQ(read_directory(entry_).root, root);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
  make_table({});
  auto b = drop_columns(entry_, check_, 0, false, 8, 85, {10, 5, 50, 10});
  b[add_column_block::type] = 3;
  dkdct1(b.data());
  ASSERT_EQ(b[add_column_block::mode], 0);
  const Directory d = read_directory(entry_);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.record_length, 85);
  EXPECT_EQ(kw(entry_ + table_entry::type_digit), 3);
  b = drop_columns(entry_, check_, 5, false, 8, 85, {10, 5, 50, 10});
  dkdct1(b.data());
  EXPECT_EQ(b[add_column_block::mode], err::record_length_invalid);
}

}  // namespace
}  // namespace tavik::kernel::testing
