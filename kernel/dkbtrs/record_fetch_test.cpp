// Tests of record fetch on trees of one to four levels built from the page format, in
// both page formats: by key in every mode, forward and backward scans (from the still
// buffered page and through new descents), storage order, the existence check,
// generated keys, table status, and damaged pages refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "types/decimal/decimal_text.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t k = 4;
constexpr std::int32_t r = 40;
// Records of the one-page shapes.
constexpr std::int32_t s_records = 7;

// Shapes: records, records a leaf, entries an index page, compression method.
struct Shape {
  const char* name;
  std::int32_t records;
  std::int32_t per_leaf;
  std::int32_t per_index;
  std::int32_t method;
};
constexpr Shape shapes[] = {
    {"one fixed page", 7, 10, 4, 0},
    {"two levels, fixed", 23, 5, 8, 0},
    {"four levels, fixed", 61, 3, 4, 0},
    {"one compressed page", 7, 10, 4, 2},
    {"four levels, compressed (RLE)", 50, 4, 3, 1},
    {"four levels, compressed", 61, 3, 4, 2},
    {"three levels, fixed", 30, 4, 3, 0},
};

class FetchTest : public BtreeTest {
 protected:
  // A table with records 10, 20, ... built in the shape; its handle.
  void build(const Shape& s) {
    entry_ = create_table(100, k, r, s.method);
    keys_.clear();
    std::vector<Bytes> records;
    for (std::int32_t i = 1; i <= s.records; ++i) {
      keys_.push_back(10 * i);
      records.push_back(record_of(10 * i, r));
    }
    tree_ = build_tree(entry_, records, s.per_leaf, s.per_index);
  }
  Block fetch_block(std::int32_t mode, std::int32_t key) {
    Block b(fetch_block::key);
    b[fetch_block::mode] = mode;
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = 100;
    b[fetch_block::key_length] = k;
    b[fetch_block::record_bytes] = r;
    b.set_bytes(be_bytes(key));
    return b;
  }
  // dkfet1 or dkfep1 with a key: the result and the key of the record returned (-1 none).
  std::pair<std::int32_t, std::int32_t> fetch(bool forward, std::int32_t mode, std::int32_t key) {
    Block b = fetch_block(mode, key);
    forward ? dkfet1(b.data()) : dkfep1(b.data());
    if (b[fetch_block::mode] != 0) return {b[fetch_block::mode], -1};
    EXPECT_EQ(b.get_bytes(r), record_of(key_of(b), r));
    return {0, key_of(b)};
  }
  static std::int32_t key_of(Block& b) {
    const Bytes key = b.get_bytes(k);
    return key[0] << 24 | key[1] << 16 | key[2] << 8 | key[3];
  }
  // The keys of a whole scan started with (mode, key) and continued in mode 0.
  std::vector<std::int32_t> scan(bool forward, std::int32_t mode, std::int32_t key, bool force_descent,
                                 std::int32_t prefetch = 0) {
    std::vector<std::int32_t> seen;
    Block b = fetch_block(mode, key);
    b[fetch_block::prefetch] = prefetch;
    for (std::size_t guard = 0; guard < keys_.size() + 2; ++guard) {
      forward ? dkfet1(b.data()) : dkfep1(b.data());
      if (b[fetch_block::mode] != 0) {
        EXPECT_EQ(b[fetch_block::mode], fetch_not_found);
        break;
      }
      seen.push_back(key_of(b));
      b[fetch_block::mode] = 0;
      if (force_descent) b[fetch_block::change_count] = -7;
    }
    return seen;
  }

  // Two data pages change places in the file's image: each stays sound and in order.
  void swap_pages(std::int32_t a, std::int32_t b) {
    // The pages' bytes after the buffer pool's word, which is the frame's own.
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    const auto stored = [](std::span<std::uint8_t> p) { return p.subspan(btree_page::entry_length); };
    edit_page(a, 2048, [&](std::span<std::uint8_t> p) { first.assign(stored(p).begin(), stored(p).end()); });
    edit_page(b, 2048, [&](std::span<std::uint8_t> p) {
      second.assign(stored(p).begin(), stored(p).end());
      std::copy(first.begin(), first.end(), stored(p).begin());
    });
    edit_page(a, 2048,
              [&](std::span<std::uint8_t> p) { std::copy(second.begin(), second.end(), stored(p).begin()); });
  }

  std::int32_t entry_ = 0;
  std::vector<std::int32_t> keys_;
  Tree tree_;
};

TEST_F(FetchTest, ByKeyInEveryMode) {
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    const std::int32_t last = keys_.back();
    struct Case {
      bool forward;
      std::int32_t mode;
      std::int32_t key;
      std::int32_t result;
      std::int32_t found;
    };
    const Case cases[] = {
        {true, fetch_mode::equal, 30, 0, 30},
        {true, fetch_mode::equal, 35, fetch_not_found, -1},
        {true, fetch_mode::at_or_after, 35, 0, 40},
        {true, fetch_mode::at_or_after, 40, 0, 40},
        {true, fetch_mode::at_or_after, 0, 0, 10},
        {true, fetch_mode::after, 40, 0, 50},
        {true, fetch_mode::after, 45, 0, 50},
        {true, fetch_mode::after, last, fetch_not_found, -1},
        {true, fetch_mode::at_or_after_near, 45, 0, 50},
        // Above every key: modes 1 and 2 find nothing.
        {true, fetch_mode::at_or_after, last + 1, fetch_not_found, -1},
        {true, fetch_mode::equal, last + 1, fetch_not_found, -1},
        {false, fetch_back_mode::at_or_before, 40, 0, 40},
        {false, fetch_back_mode::at_or_before, 45, 0, 40},
        {false, fetch_back_mode::at_or_before, last + 100, 0, last},
        {false, fetch_back_mode::at_or_before, 5, fetch_not_found, -1},
        {false, 2, 40, 0, 30},
        {false, 2, 10, fetch_not_found, -1},
        {false, fetch_back_mode::before_near, 45, 0, 40},
    };
    for (const Case& c : cases) {
      const auto [result, found] = fetch(c.forward, c.mode, c.key);
      EXPECT_EQ(result, c.result) << (c.forward ? "dkfet1" : "dkfep1") << " mode " << c.mode << " key " << c.key;
      EXPECT_EQ(found, c.found) << (c.forward ? "dkfet1" : "dkfep1") << " mode " << c.mode << " key " << c.key;
    }
    // Every key of every leaf, each boundary included.
    for (const std::int32_t key : keys_) EXPECT_EQ(fetch(true, fetch_mode::equal, key).second, key);
  }
}

// A fetch that asks for prefetching prefetches the leaves below the last index level, except
// an equal-key fetch with the whole key: it reads at most one record, in the leaf it holds
// at once.
TEST_F(FetchTest, AnEqualFetchOfTheWholeKeyPrefetchesNothing) {
  build(shapes[2]);  // four levels
  struct Case {
    std::int32_t mode;
    std::int32_t key_length;
    std::int32_t key;
    bool prefetches;
  };
  const Case cases[] = {
      {fetch_mode::equal, k, 30, false},
      {fetch_mode::equal, k, 35, false},                // not found
      {fetch_mode::equal, k, keys_.back() + 1, false},  // above every key
      {fetch_mode::equal, k - 1, 30, true},             // a leading part: more records may follow
      {fetch_mode::at_or_after, k, 30, true},
      {fetch_mode::after, k, 30, true},
  };
  // The prefetch requests the pools have counted.
  const auto requests = [] {
    std::int32_t n = 0;
    for (const std::int32_t bytes : {2048, 16384}) n += kw(pool_of_size(bytes) + pool::prefetch_requests);
    return n;
  };
  for (const Case& c : cases) {
    Block b = fetch_block(c.mode, c.key);
    b[fetch_block::prefetch] = 3;
    b[fetch_block::key_length] = c.key_length;
    const std::int32_t before = requests();
    dkfet1(b.data());
    EXPECT_EQ(requests() > before, c.prefetches)
        << "mode " << c.mode << " key " << c.key << " of " << c.key_length << " bytes";
  }
}

TEST_F(FetchTest, ScansReturnEveryRecordOnceInOrder) {
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    std::vector<std::int32_t> reversed(keys_.rbegin(), keys_.rend());
    for (const bool force : {false, true}) {
      EXPECT_EQ(scan(true, fetch_mode::at_or_after, 0, force, 1), keys_) << "descent forced " << force;
      EXPECT_EQ(scan(false, fetch_back_mode::at_or_before, 0x7FFFFFFF, force), reversed) << "descent forced " << force;
    }
    // From the middle, and the ends of the table.
    EXPECT_EQ(scan(true, fetch_mode::after, keys_.back() - 10, false),
              std::vector<std::int32_t>{keys_.back()});
    EXPECT_TRUE(scan(false, 2, 10, false).empty());
  }
}

// A scan whose page changed goes on after the last record returned, not with a record
// inserted before it.
TEST_F(FetchTest, ScanOverAChangedPageContinuesAfterTheLastRecord) {
  build(shapes[0]);
  Block b = fetch_block(fetch_mode::at_or_after, 30);
  dkfet1(b.data());
  ASSERT_EQ(key_of(b), 30);
  // Insert 15 into the page by hand: every later record moves one entry on.
  edit_page(b[fetch_block::page_id], 2048, [&](std::span<std::uint8_t> p) {
    const std::int32_t fill = page_field(p, btree_page::fill);
    std::copy_backward(p.begin() + 16 + r, p.begin() + fill, p.begin() + fill + r);
    const Bytes added = record_of(15, r);
    std::copy(added.begin(), added.end(), p.begin() + 16 + r);
    set_page_field(p, btree_page::fill, fill + r);
  });
  b[fetch_block::mode] = fetch_mode::next;
  dkfet1(b.data());
  ASSERT_EQ(b[fetch_block::mode], 0);
  EXPECT_EQ(key_of(b), 40);
}

TEST_F(FetchTest, ContinuingWithAnImpossiblePositionIsRefused) {
  build(shapes[1]);
  Block b = fetch_block(fetch_mode::at_or_after, 0);
  dkfet1(b.data());
  b[fetch_block::mode] = fetch_mode::next;
  b[fetch_block::position] = 9;
  dkfet1(b.data());
  EXPECT_EQ(b[fetch_block::mode], err::bad_parameter);
  b[fetch_block::mode] = fetch_mode::next;
  b[fetch_block::check] = 101;
  dkfet1(b.data());
  EXPECT_EQ(b[fetch_block::mode], err::invalid_table_id);
  EXPECT_TRUE(text_lines().empty());
}

TEST_F(FetchTest, StorageOrderFollowsTheLeafChain) {
  for (const Shape& s : {shapes[2], shapes[5]}) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    Block b(storage_block::record);
    b[storage_block::entry] = entry_;
    b[storage_block::check] = 100;
    b[storage_block::record_bytes] = r;
    b[storage_block::data_page_bytes] = 2048;
    dkfms1(b.data());
    EXPECT_EQ(b[storage_block::result], fetch_not_found);  // no chain
    b[storage_block::first_page] = tree_.levels.back().front();
    std::vector<std::int32_t> seen;
    for (dkfms1(b.data()); b[storage_block::result] == 0; dkfms1(b.data())) {
      const Bytes rec = b.get_bytes(r);
      seen.push_back(rec[0] << 24 | rec[1] << 16 | rec[2] << 8 | rec[3]);
    }
    EXPECT_EQ(b[storage_block::result], fetch_not_found);
    EXPECT_EQ(seen, keys_);
  }
}

// A leaf chain that loops back (a damaged next-page link) ends the storage-order scan
// with -42, logged, once it would go back in key order, instead of going round for ever.
// The scan is bounded, so that a regression fails.
TEST_F(FetchTest, StorageOrderOverALoopingLeafChainEnds) {
  for (const Shape& s : {shapes[1], shapes[5]}) {
    for (const std::size_t from : {std::size_t{1}, std::size_t{4}}) {  // the leaf whose link goes back
      SCOPED_TRACE(std::string(s.name) + ", leaf " + std::to_string(from));
      TearDown();
      SetUp();
      build(s);
      const std::vector<std::int32_t>& leaves = tree_.levels.back();
      ASSERT_GT(leaves.size(), from);
      edit_page(leaves[from], 2048,
                [&](std::span<std::uint8_t> p) { set_page_field(p, btree_page::next_page, leaves.front()); });
      lines().clear();
      Block b(storage_block::record);
      b[storage_block::entry] = entry_;
      b[storage_block::check] = 100;
      b[storage_block::record_bytes] = r;
      b[storage_block::data_page_bytes] = 2048;
      b[storage_block::first_page] = leaves.front();
      std::vector<std::int32_t> seen;
      for (dkfms1(b.data()); b[storage_block::result] == 0 && seen.size() <= keys_.size(); dkfms1(b.data())) {
        const Bytes rec = b.get_bytes(r);
        seen.push_back(rec[0] << 24 | rec[1] << 16 | rec[2] << 8 | rec[3]);
      }
      EXPECT_EQ(b[storage_block::result], err::corrupt);
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
      EXPECT_FALSE(text_lines().empty());
    }
  }
}

TEST_F(FetchTest, ExistenceCheck) {
  for (const Shape& s : {shapes[2], shapes[5]}) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    struct Case {
      std::int32_t mode;
      Bytes record;
      std::int32_t result;
    };
    Bytes changed = record_of(40, r);
    changed[r - 1] ^= 1;
    const Case cases[] = {
        {check_mode::same_record, record_of(40, r), 0},
        {check_mode::same_record, changed, fetch_not_found},  // differs in a non-key byte
        {check_mode::same_record, record_of(45, r), fetch_not_found},
        {1, record_of(40, r), fetch_not_found},  // exists
        {1, record_of(45, r), 0},
        {check_mode::same_prefix, record_of(40, r), fetch_not_found},
        {check_mode::same_prefix, record_of(45, r), 0},
    };
    for (const Case& c : cases) {
      Block b(check_block::record);
      b[check_block::mode] = c.mode;
      b[check_block::entry] = entry_;
      b[check_block::check] = 100;
      b[check_block::prefix_length] = 8;
      b[check_block::compare_length] = r;
      b.set_bytes(c.record);
      dkchk1(b.data());
      EXPECT_EQ(b[check_block::mode], c.result) << "mode " << c.mode;
    }
  }
}

TEST_F(FetchTest, GeneratedKeysOfAnEmptyTableStartAtTwo) {
  entry_ = create_table(100, 12, 20);
  Block b(fetch_block::key);
  b[fetch_block::entry] = entry_;
  b[fetch_block::check] = 100;
  for (const std::int32_t counter : {0, 1, 2}) {
    dkggk1(b.data());
    EXPECT_EQ(b[fetch_block::mode], 0);
    EXPECT_EQ(b[fetch_block::generated_base], 2);
    EXPECT_EQ(b[fetch_block::generated_counter], counter);
  }
  b[fetch_block::check] = 99;
  dkggk1(b.data());
  EXPECT_EQ(b[fetch_block::mode], err::invalid_table_id);
}

// The base of a numeric key is the first ten of its twenty digits, plus one.
TEST_F(FetchTest, GeneratedKeysContinueFromTheLastKey) {
  struct Case {
    const char* last_key;
    std::int32_t result;
    std::int32_t base;
  };
  for (const Case& c : {Case{"30000000005", 0, 4}, Case{"1234567890123456789", 0, 123456790},
                        Case{nullptr, err::no_unique_value, 0}}) {
    SCOPED_TRACE(c.last_key != nullptr ? c.last_key : "NULL key");
    TearDown();
    SetUp();
    entry_ = create_table(100, 12, 20);
    Bytes record(20, 0xFF);  // NULL in every byte unless a number is given
    if (c.last_key != nullptr) {
      const std::array<std::int32_t, 3> descriptor{0, 20, 0};
      std::int32_t status = 0;
      mdrcxc_c(&status, record.data(), descriptor.data(), reinterpret_cast<const std::uint8_t*>(c.last_key), 0,
               static_cast<std::int32_t>(std::strlen(c.last_key)));
      ASSERT_EQ(status, 0);
    }
    build_tree(entry_, {record}, 4, 4);
    Block b(fetch_block::key);
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = 100;
    dkggk1(b.data());
    EXPECT_EQ(b[fetch_block::mode], c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(b[fetch_block::generated_base], c.base);
    EXPECT_EQ(b[fetch_block::generated_counter], 0);
    dkggk1(b.data());
    EXPECT_EQ(b[fetch_block::generated_counter], 1);
  }
}

// Key kind 6: two big-endian words, continued from the table or from table 240,
// whichever is ahead.
TEST_F(FetchTest, GeneratedKeysOfKindSixWeighTable240) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> own;      // first two words of the table's last key, empty: none
    std::vector<std::int32_t> logged;   // of table 240's
    std::int32_t base;
    std::int32_t counter;
  };
  const Case cases[] = {
      {"both empty", {}, {}, 2, 0},
      {"table ahead", {50, 3}, {40, 9}, 51, 0},
      {"table equal", {40, 3}, {40, 3}, 41, 0},
      {"table 240 ahead", {30, 3}, {40, 9}, 40, 10},
      {"only table 240", {}, {40, 9}, 40, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    kw(area::logdb_entry) = databank();
    const auto key = [](const std::vector<std::int32_t>& words, std::int32_t length) {
      Bytes r(static_cast<std::size_t>(length), 0);
      for (std::size_t i = 0; i < words.size(); ++i) {
        const Bytes w = be_bytes(words[i]);
        std::copy(w.begin(), w.end(), r.begin() + static_cast<std::ptrdiff_t>(4 * i));
      }
      return r;
    };
    const std::int32_t values = create_table(240, 20, 24);
    if (!c.logged.empty()) build_tree(values, {key(c.logged, 24)}, 4, 4);
    entry_ = create_table(100, 8, 16);
    if (!c.own.empty()) build_tree(entry_, {key(c.own, 16)}, 4, 4);
    Block b(fetch_block::key);
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = 100;
    b[fetch_block::key_kind] = key_kind_two_words;
    dkggk1(b.data());
    EXPECT_EQ(b[fetch_block::mode], 0);
    EXPECT_EQ(b[fetch_block::generated_base], c.base);
    EXPECT_EQ(b[fetch_block::generated_counter], c.counter);
  }
}

TEST_F(FetchTest, TableStatus) {
  build(shapes[2]);
  Block b(status_block::words);
  b[status_block::databank_id] = bank_id;
  b[status_block::table_id] = 100;
  b[status_block::type] = 1;
  dkgts1(b.data());
  EXPECT_EQ(b[status_block::result], 0);
  EXPECT_EQ(b[status_block::type], 1);
  EXPECT_EQ(b[status_block::key_length], k);
  EXPECT_EQ(b[status_block::record_length], r);
  EXPECT_EQ(b[status_block::height], static_cast<std::int32_t>(tree_.levels.size()));
  EXPECT_EQ(b[status_block::root_entries], static_cast<std::int32_t>(tree_.levels[1].size()));
  b[status_block::table_id] = 101;
  dkgts1(b.data());
  EXPECT_EQ(b[status_block::result], err::root_entry_missing);
}

// A last key too short for its number, or a number at the top of the word range, gives
// no generated value; so does a counter that cannot go on.
TEST_F(FetchTest, GeneratedKeysThatCannotBeFormedAreRefused) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::int32_t key_length;
    Bytes key;
    bool logged;  // table 240 has a record to weigh the key against
  };
  Bytes top(20, 0);  // 21474836470000000000: its first ten digits are the largest word
  {
    const std::array<std::int32_t, 3> descriptor{0, 20, 0};
    std::int32_t status = 0;
    const std::string digits = "21474836470000000000";
    mdrcxc_c(&status, top.data(), descriptor.data(), reinterpret_cast<const std::uint8_t*>(digits.data()), 0,
             static_cast<std::int32_t>(digits.size()));
    ASSERT_EQ(status, 0);
  }
  Bytes top_words = be_bytes(0x7FFFFFFF);
  top_words.resize(16, 0);
  const Case cases[] = {
      {"4-byte key, number wanted", 0, 4, record_of(7, 8), false},
      {"4-byte key weighed against table 240", key_kind_two_words, 4, record_of(7, 8), true},
      {"number at the top", 0, 12, top, false},
      {"first word at the top", key_kind_two_words, 8, top_words, false},
      {"table 240's counter at the top", key_kind_two_words, 8, record_of(7, 16), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    kw(area::logdb_entry) = databank();
    const std::int32_t values = create_table(240, 20, 24);
    if (c.logged) {
      Bytes logged = be_bytes(100);
      const Bytes counter = be_bytes(0x7FFFFFFF);
      logged.insert(logged.end(), counter.begin(), counter.end());
      logged.resize(24, 0);
      build_tree(values, {logged}, 4, 4);
    }
    entry_ = create_table(100, c.key_length, static_cast<std::int32_t>(c.key.size()));
    build_tree(entry_, {c.key}, 4, 4);
    Block b(fetch_block::key);
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = 100;
    b[fetch_block::key_kind] = c.kind;
    dkggk1(b.data());
    EXPECT_EQ(b[fetch_block::mode], err::no_unique_value);
  }
  TearDown();
  SetUp();
  entry_ = create_table(100, 12, 20);
  kw(entry_ + table_entry::generated_base) = 5;
  kw(entry_ + table_entry::generated_counter) = 0x7FFFFFFF;
  Block b(fetch_block::key);
  b[fetch_block::entry] = entry_;
  b[fetch_block::check] = 100;
  dkggk1(b.data());
  EXPECT_EQ(b[fetch_block::mode], err::no_unique_value);
  EXPECT_EQ(kw(entry_ + table_entry::generated_counter), 0x7FFFFFFF);
}

// A compressed record that expands to fewer bytes than the table's records have is
// damaged: refused and logged, never returned with stale bytes behind it.
TEST_F(FetchTest, ShortCompressedRecordsAreRefused) {
  build(shapes[3]);
  const std::int32_t page = tree_.levels.back().front();
  edit_page(page, 2048, [&](std::span<std::uint8_t> p) {
    // The last record keeps only its first stored bytes.
    const std::int32_t last = page_field(p, btree_page::slot_offset(2048, s_records));
    set_page_field(p, btree_page::fill, last + 5);
  });
  lines().clear();
  Block b(storage_block::record);
  b[storage_block::entry] = entry_;
  b[storage_block::check] = 100;
  b[storage_block::record_bytes] = r;
  b[storage_block::data_page_bytes] = 2048;
  b[storage_block::first_page] = page;
  std::int32_t returned = 0;
  for (dkfms1(b.data()); b[storage_block::result] == 0; dkfms1(b.data())) ++returned;
  EXPECT_EQ(returned, s_records - 1);
  EXPECT_EQ(b[storage_block::result], err::corrupt);
  EXPECT_FALSE(text_lines().empty());
  // Its key still compares, but the existence checks that weigh the whole record refuse it.
  for (const std::int32_t mode : {check_mode::same_record, check_mode::same_prefix}) {
    lines().clear();
    Block c(check_block::record);
    c[check_block::mode] = mode;
    c[check_block::entry] = entry_;
    c[check_block::check] = 100;
    c[check_block::prefix_length] = r;
    c[check_block::compare_length] = r;
    c.set_bytes(record_of(10 * s_records, r));
    dkchk1(c.data());
    EXPECT_EQ(c[check_block::mode], err::corrupt) << "mode " << mode;
    EXPECT_FALSE(text_lines().empty());
  }
}

// Damaged pages end the fetch with the page's error, logged for the databank.
TEST_F(FetchTest, DamagedPagesAreRefusedAndLogged) {
  struct Case {
    const char* what;
    bool leaf;
    std::size_t offset;
    std::int32_t value;
    std::int32_t code;
  };
  const Case cases[] = {
      {"leaf fill past the page", true, btree_page::fill, 5000, err::corrupt},
      {"leaf entry length below the key", true, btree_page::entry_length, 2, err::corrupt_data_page},
      {"index fill not a whole entry", false, btree_page::fill, 16 + 8 * 2 + 3, err::corrupt},
      {"index entry length below the key", false, btree_page::entry_length, 3, err::corrupt_index_page},
      {"index entry length not key + 4", false, btree_page::entry_length, 10, err::corrupt_index_page},
      {"leaf entry length not the record length", true, btree_page::entry_length, 50, err::corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build(shapes[1]);
    const std::int32_t page = c.leaf ? tree_.levels.back()[1] : tree_.levels.front()[0];
    edit_page(page, 2048, [&](std::span<std::uint8_t> p) { set_page_field(p, c.offset, c.value); });
    lines().clear();
    EXPECT_EQ(fetch(true, fetch_mode::equal, 60).first, c.code);
    EXPECT_FALSE(text_lines().empty());
    EXPECT_EQ(kw(databank() + dbce::error), c.code);
  }
  // A height one short makes the root index page a leaf: its entries are no records.
  TearDown();
  SetUp();
  build(shapes[1]);
  set_directory_field(entry_, tdr::height, 1);
  lines().clear();
  EXPECT_EQ(fetch(true, fetch_mode::at_or_after, 30).first, err::corrupt);
  EXPECT_FALSE(text_lines().empty());
  // A root that names itself is refused, not held twice (which would stop the process);
  // under a height no tree reaches it is refused at the root, before a level is walked.
  edit_page(tree_.levels.front()[0], 2048, [&](std::span<std::uint8_t> p) {
    for (std::int32_t at = 16; at < page_field(p, btree_page::fill); at += k + 4) {
      set_page_field(p, static_cast<std::size_t>(at + k), tree_.levels.front()[0]);
    }
  });
  set_directory_field(entry_, tdr::height, 2);
  EXPECT_EQ(fetch(true, fetch_mode::at_or_after, 30).first, err::corrupt_index_page);
  set_directory_field(entry_, tdr::height, 1000);
  EXPECT_EQ(fetch(true, fetch_mode::at_or_after, 30).first, err::corrupt_root_page);
  Block status(status_block::words);
  status[status_block::databank_id] = bank_id;
  status[status_block::table_id] = 100;
  status[status_block::type] = 1;
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = table_close_remove;
  c[close_block::entry] = entry_;
  c[close_block::check] = 100;
  dkclt1(c.data());  // not open: dkgts1 reads the directory itself
  dkgts1(status.data());
  EXPECT_EQ(status[status_block::result], err::corrupt_root_page);
}

// One damaged key byte puts a leaf out of order, which no page check sees. A scan never
// goes back to a key not after (backward: not before) the last one it delivered: it ends
// with -42, logged, instead of descending after the out-of-order key to where it has
// been and going round for ever. The scans are bounded, so that a regression fails.
TEST_F(FetchTest, ScanOverALeafOutOfOrderEnds) {
  struct Case {
    const char* name;
    std::int32_t entry;  // of the second leaf (keys 60 to 100)
    std::int32_t key;
    bool forward;
  };
  const Case cases[] = {
      {"forward, the leaf's last key low", 4, 5, true},
      {"backward, the leaf's first key high", 0, 999, false},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? ", every step a descent" : ""));
      TearDown();
      SetUp();
      build(shapes[1]);
      edit_page(tree_.levels.back()[1], 2048, [&](std::span<std::uint8_t> p) {
        const Bytes key = be_bytes(c.key);
        std::copy(key.begin(), key.end(), p.begin() + 16 + c.entry * r);
      });
      lines().clear();
      Block b = fetch_block(c.forward ? fetch_mode::at_or_after : fetch_back_mode::at_or_before,
                            c.forward ? 0 : 0x7FFFFFFF);
      std::vector<std::int32_t> seen;
      std::int32_t result = 0;
      for (std::size_t calls = 0; calls < 4 * keys_.size() && result == 0; ++calls) {
        c.forward ? dkfet1(b.data()) : dkfep1(b.data());
        result = b[fetch_block::mode];
        if (result != 0) break;
        seen.push_back(key_of(b));
        b[fetch_block::mode] = 0;
        if (force) b[fetch_block::change_count] = -7;
      }
      EXPECT_TRUE(result == err::corrupt || result == fetch_not_found) << result;
      for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i] > seen[i - 1], c.forward) << seen[i - 1] << " then " << seen[i];
      }
      if (result == err::corrupt) {
        EXPECT_FALSE(text_lines().empty());
      }
      if (!force) {
        EXPECT_EQ(result, err::corrupt);
      }
    }
  }
}

// Two leaves whose pages changed places are each sound and in order, but hold the range
// of another index entry. A descent reaching one refuses it (-42, logged) instead of
// finding "no key here" and passing over the leaf's records with no error.
TEST_F(FetchTest, ALeafHoldingAnotherEntrysRangeIsDamage) {
  for (const Shape& s : {shapes[1], shapes[5]}) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    const auto& leaves = tree_.levels.back();
    ASSERT_GE(leaves.size(), 4U);
    swap_pages(leaves[1], leaves[3]);
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      lines().clear();
      Block b = fetch_block(forward ? fetch_mode::at_or_after : fetch_back_mode::at_or_before,
                            forward ? 0 : 0x7FFFFFFF);
      std::int32_t result = 0;
      std::size_t delivered = 0;
      for (std::size_t calls = 0; calls <= keys_.size() && result == 0; ++calls) {
        forward ? dkfet1(b.data()) : dkfep1(b.data());
        result = b[fetch_block::mode];
        if (result == 0) ++delivered;
        b[fetch_block::mode] = 0;
      }
      EXPECT_EQ(result, err::corrupt) << delivered << " of " << keys_.size() << " records";
      EXPECT_FALSE(text_lines().empty());
    }
    EXPECT_EQ(fetch(true, fetch_mode::equal, keys_[s.per_leaf + 1]).first, err::corrupt);
  }
}

// The status of a compressed table counts its first leaf's records: a sound leaf of
// another range in the first leaf's place is damage, not another leaf's count. Checked
// for an open table and for one the status reads from its directory record.
TEST_F(FetchTest, TableStatusRefusesAFirstLeafOfAnotherRange) {
  for (const Shape& s : {shapes[4], shapes[5]}) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(s);
    swap_pages(tree_.levels.back()[0], tree_.levels.back()[2]);
    Block b(status_block::words);
    b[status_block::databank_id] = bank_id;
    b[status_block::table_id] = 100;
    b[status_block::type] = 1;
    dkgts1(b.data());
    EXPECT_EQ(b[status_block::result], err::corrupt);
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::mode] = table_close_remove;
    c[close_block::entry] = entry_;
    c[close_block::check] = 100;
    dkclt1(c.data());  // not open: the status reads the directory record itself
    b[status_block::type] = 1;
    dkgts1(b.data());
    EXPECT_EQ(b[status_block::result], err::corrupt);
  }
}

// A leaf's own order is checked once per load or change of its page, not per record:
// a page found sound by one scan is checked again once it changes, or once it is read
// again from the file, and the damage there ends the next scan with -42.
TEST_F(FetchTest, ALeafFoundInOrderIsCheckedAgainOnceItChangesOrIsReadAgain) {
  const auto damage = [](std::span<std::uint8_t> p) {
    const Bytes low = be_bytes(5);
    std::copy(low.begin(), low.end(), p.begin() + 16 + 2 * r);
  };
  struct Case {
    const char* name;
    bool on_disk;  // else changed in its buffer with a new change count
  };
  for (const Case c : {Case{"changed in the buffer", false}, Case{"read again from the file", true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(shapes[1]);
    const auto run_scan = [&](std::vector<std::int32_t>& seen) {
      Block b = fetch_block(fetch_mode::at_or_after, 0);
      for (std::size_t calls = 0; calls <= keys_.size(); ++calls) {
        dkfet1(b.data());
        if (b[fetch_block::mode] != 0) return b[fetch_block::mode];
        seen.push_back(key_of(b));
        b[fetch_block::mode] = 0;
      }
      return std::int32_t{0};
    };
    std::vector<std::int32_t> seen;
    ASSERT_EQ(run_scan(seen), fetch_not_found);
    ASSERT_EQ(seen, keys_);
    const std::int32_t leaf = tree_.levels.back()[1];
    if (!c.on_disk) {
      edit_page(leaf, 2048, damage);
    } else {
      // The damage reaches the file with no change the pool counts; the buffer is then
      // forgotten, so that the next get reads the page again.
      std::array<std::int32_t, request::words> rq{};
      rq[request::databank] = databank();
      rq[request::page_id] = leaf;
      rq[request::page_bytes] = 2048;
      const std::int32_t buffer = dkget0_c(rq.data(), get_mode::change);
      ASSERT_GT(buffer, 0);
      damage(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)), 2048));
      ASSERT_EQ(dkwrp0_c(rq.data(), write_mode::keep, buffer), 0);
      ASSERT_EQ(dkwrp0_c(rq.data(), write_mode::discard, buffer), 0);
    }
    lines().clear();
    seen.clear();
    EXPECT_EQ(run_scan(seen), err::corrupt);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_FALSE(text_lines().empty());
  }
}

// A root page id that names the directory page holding the record (page 1), or a bitmap
// page, is damage: the fetch refuses it, logged with the databank, instead of holding
// the directory page twice (a fatal stop), and the open refuses the table.
TEST_F(FetchTest, RootNamingTheDirectoryOrABitmapPageIsDamage) {
  for (const std::int32_t root : {header_page_id, 0, bitmap::pages_covered}) {
    SCOPED_TRACE(root);
    TearDown();
    SetUp();
    build(shapes[1]);
    set_directory_field(entry_, tdr::root_page, root);
    for (const bool forward : {true, false}) {
      ASSERT_EQ(code_in_child([&] { return fetch(forward, 1, 30).first; }), err::corrupt);
    }
    lines().clear();
    EXPECT_EQ(fetch(true, fetch_mode::at_or_after, 30).first, err::corrupt);
    EXPECT_FALSE(text_lines().empty());
    EXPECT_EQ(kw(databank() + dbce::error), err::corrupt);
    kw(databank() + dbce::error) = 0;
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::mode] = table_close_remove;
    c[close_block::entry] = entry_;
    c[close_block::check] = 100;
    dkclt1(c.data());
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = bank_id;
    o[open_block::type] = open_any_type;
    o[open_block::table_id] = 100;
    o[open_block::key_length] = k;
    o[open_block::record_length] = r;
    dkopt1(o.data());
    EXPECT_EQ(o[open_block::mode], err::corrupt);
  }
}

// Height 0 marks an empty table, which names no root page. Height 0 beside a kept root
// is damage wherever the directory record is read: a fetch and an insert refuse it
// (logged), where they would read the table as empty and build a second tree over pages
// still in use, and the open refuses the table.
TEST_F(FetchTest, HeightZeroBesideARootIsDamage) {
  build(shapes[1]);
  set_directory_field(entry_, tdr::height, 0);
  for (const bool forward : {true, false}) {
    lines().clear();
    EXPECT_EQ(fetch(forward, 1, 30).first, err::corrupt);
    EXPECT_FALSE(text_lines().empty());
    kw(databank() + dbce::error) = 0;
  }
  std::vector<std::int32_t> change(static_cast<std::size_t>(change_block::record) + r / 4, 0);
  change[change_block::entry] = entry_;
  change[change_block::check] = 100;
  change[change_block::record_length] = r;
  const Bytes record = record_of(5, r);
  std::memcpy(&change[change_block::record], record.data(), record.size());
  dkins1(change.data());
  EXPECT_EQ(change[change_block::mode], err::corrupt);
  kw(databank() + dbce::error) = 0;
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = table_close_remove;
  c[close_block::entry] = entry_;
  c[close_block::check] = 100;
  dkclt1(c.data());
  std::array<std::int32_t, open_block::words> o{};
  o[open_block::mode] = 1;
  o[open_block::databank_id] = bank_id;
  o[open_block::type] = open_any_type;
  o[open_block::table_id] = 100;
  o[open_block::key_length] = k;
  o[open_block::record_length] = r;
  dkopt1(o.data());
  EXPECT_EQ(o[open_block::mode], err::corrupt);
}

// The multi-user build takes the open-table area's semaphore around its entry work and
// never while it holds pages: open, scans, generated keys and close run through.
class MultiUserFetchTest : public FetchTest {
 protected:
  MultiUserFetchTest() { build_ = build_multi_user; }
};

TEST_F(MultiUserFetchTest, OpenScanGenerateAndClose) {
  ASSERT_TRUE(multi_user());
  build(shapes[5]);
  EXPECT_EQ(scan(true, fetch_mode::at_or_after, 0, false, 1), keys_);
  std::vector<std::int32_t> reversed(keys_.rbegin(), keys_.rend());
  EXPECT_EQ(scan(false, fetch_back_mode::at_or_before, 0x7FFFFFFF, true), reversed);
  Block g(fetch_block::key);
  g[fetch_block::entry] = entry_;
  g[fetch_block::check] = 100;
  g[fetch_block::key_kind] = key_kind_two_words;
  kw(area::logdb_entry) = databank();
  const std::int32_t values = create_table(240, 20, 24);
  dkggk1(g.data());
  EXPECT_EQ(g[fetch_block::mode], 0);
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = table_close_remove;
  c[close_block::entry] = values;
  c[close_block::check] = 240;
  dkclt1(c.data());
  EXPECT_EQ(c[close_block::mode], 0);
  c[close_block::entry] = entry_;
  c[close_block::check] = 100;
  dkclt1(c.data());
  EXPECT_EQ(c[close_block::mode], 0);
}

}  // namespace
}  // namespace tavik::kernel::testing
