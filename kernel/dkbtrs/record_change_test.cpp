// Tests of record insert, update and delete: the one-page tree, existing and missing
// keys, record lengths, compressed records moved in place, updates where a fetch found
// the record with the table changed in between or not, equal-key fetches answered from
// the leaf of the last one, and a long random run against a model under each write
// protocol, checked after the databank is closed and reopened.
#include "kernel/dkbtrs/record_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::testing {
namespace {

// Write modes and databank kinds a change runs under.
struct Protocol {
  const char* name;
  std::int32_t mode;  // of the changes
  std::int32_t kind;  // of the databank
};
constexpr Protocol careful_plain{"careful, mode 0", 0, 0};
constexpr Protocol careful_synchronous{"careful, mode -2", change_mode::synchronous, 0};
constexpr Protocol careful_group{"careful, commit group 7", 7, 0};
constexpr Protocol work{"work databank", 0, databank_kind::work};

class RecordChangeTest : public TableTest {
 protected:
  // A fresh area and databank for the next case of a table-driven test.
  void next_case(bool first) {
    if (first) return;
    TearDown();
    SetUp();
  }
};

TEST_F(RecordChangeTest, FirstInsertBuildsOnePageTreeAndLastDeleteFreesIt) {
  bool first = true;
  for (const Protocol& p : {careful_plain, careful_synchronous, careful_group, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({.kind = p.kind}));
    const std::int32_t before = blocks_in_use(bank_);
    ASSERT_EQ(insert(record(1), p.mode), 0);
    Directory d = read_directory(entry_);
    EXPECT_EQ(d.height, 1);
    EXPECT_NE(d.root, 0);
    EXPECT_EQ(blocks_in_use(bank_), before + 1);
    if (p.mode > 0) {
      // Both changed pages joined the commit group.
      for (const std::int32_t id : {d.root, header_page_id}) {
        std::array<std::int32_t, request::words> b{};
        b[request::databank] = bank_;
        b[request::page_id] = id;
        b[request::page_bytes] = databank_page_bytes;
        const std::int32_t buffer = dkget0_c(b.data(), get_mode::read_if_held);
        ASSERT_GT(buffer, 0);
        EXPECT_EQ(kw(kw(buffer) + bcb::group_state), group_state::commit);
        EXPECT_EQ(kw(kw(buffer) + bcb::group_sequence), p.mode);
        dkput0_c(put_mode::read_release, buffer);
      }
    }
    TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records, std::vector<Bytes>{record(1)});

    ASSERT_EQ(remove(record(1), p.mode), 0);
    d = read_directory(entry_);
    EXPECT_EQ(d.height, 0);
    EXPECT_EQ(d.root, 0);
    // The page was never written (the root page still waited for it): freed at once.
    EXPECT_EQ(blocks_in_use(bank_), before);
  }
}

TEST_F(RecordChangeTest, LastPageOnDiskIsFreedOnlyAfterTheRootPageIsWritten) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  const std::int32_t before = blocks_in_use(bank_);
  ASSERT_EQ(insert(record(1)), 0);
  std::array<std::int32_t, request::words> flush{};
  flush[request::databank] = bank_;
  ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);  // the tree is on disk
  ASSERT_EQ(remove(record(1)), 0);
  EXPECT_EQ(read_directory(entry_).height, 0);
  EXPECT_EQ(blocks_in_use(bank_), before + 1);
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_EQ(read_directory(entry_).height, 0);
  EXPECT_EQ(blocks_in_use(bank_), before);
}

TEST_F(RecordChangeTest, SynchronousFirstInsertWritesTheDataPageBeforeTheRootPage) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  ASSERT_EQ(insert(record(3), change_mode::synchronous), 0);
  // Both are on disk: the file holds the directory record naming the page and the page.
  const Page root = file_page("BANK", header_page_id);
  const std::int32_t word = kw(entry_ + table_entry::directory_word);
  const std::int32_t leaf = page_field(root, static_cast<std::size_t>(word) * 4 + tdr::root_page);
  EXPECT_EQ(page_field(root, static_cast<std::size_t>(word) * 4 + tdr::height), 1);
  const Page data = file_page("BANK", leaf);
  EXPECT_EQ(page_field(data, btree_page::fill), btree_page::empty_fill + shape_.record_length);
  EXPECT_EQ(0, std::memcmp(data.data() + btree_page::first_entry, record(3).data(), record(3).size()));
}

TEST_F(RecordChangeTest, ExistingKeyChangesNothingAndInsertOrGetReturnsTheStoredRecord) {
  bool first = true;
  for (const std::int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({.compression = method}));
    ASSERT_EQ(insert(record(5, 1)), 0);
    ASSERT_EQ(insert(record(6, 1)), 0);
    EXPECT_EQ(insert(record(5, 2)), change_key_exists);
    auto b = block_for(record(5, 2), 0);
    dkind1(b.data());
    EXPECT_EQ(b[change_block::mode], change_key_exists);
    EXPECT_EQ(0, std::memcmp(&b[change_block::record], record(5, 1).data(), record(5, 1).size()));
    auto fresh = block_for(record(7, 1), 0);
    dkind1(fresh.data());
    EXPECT_EQ(fresh[change_block::mode], 0);
    EXPECT_EQ(walk_tree(entry_).records, (std::vector<Bytes>{record(5, 1), record(6, 1), record(7, 1)}));
  }
}

TEST_F(RecordChangeTest, MissingKeyAnswersFiveOnUpdateAndDelete) {
  ASSERT_NO_FATAL_FAILURE(make_table({.compression = 2}));
  EXPECT_EQ(update(record(9), 0), change_no_record);  // empty table
  EXPECT_EQ(remove(record(9)), change_no_record);
  ASSERT_EQ(insert(record(8)), 0);
  ASSERT_EQ(insert(record(10)), 0);
  EXPECT_EQ(update(record(9), stored_length(record(9))), change_no_record);
  EXPECT_EQ(remove(record(9)), change_no_record);
  EXPECT_EQ(walk_tree(entry_).records, (std::vector<Bytes>{record(8), record(10)}));
}

TEST_F(RecordChangeTest, RecordLengthMustBeTheTables) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  Bytes short_record = record(4);
  short_record.pop_back();
  EXPECT_EQ(insert(short_record), err::record_length_invalid);
  EXPECT_EQ(insert(short_record, change_mode::quiet), 0);
  EXPECT_EQ(update(short_record, 0), err::record_length_invalid);
  EXPECT_EQ(remove(short_record), err::record_length_invalid);
  EXPECT_EQ(read_directory(entry_).height, 0);
  EXPECT_TRUE(lines().empty());  // returned to the caller only, without a commit group

  ASSERT_EQ(insert(record(4)), 0);
  EXPECT_EQ(update(record(4), shape_.record_length + compress_room + 1), err::before_length_invalid);
  auto b = block_for(record(4), 0);
  b[change_block::check] = table_id + 1;
  dkins1(b.data());
  EXPECT_EQ(b[change_block::mode], err::invalid_table_id);
}

// Lengths near the largest word are refused, not computed with.
TEST_F(RecordChangeTest, StoredLengthRefusesAnyRecordLengthBeyondTheLargest) {
  ASSERT_NO_FATAL_FAILURE(make_table({.compression = 2}));
  for (const std::int32_t length : {0, max_record_bytes + 1, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(length);
    auto b = block_for(record(4), 0);
    b[change_block::record_length] = length;
    dkpfu1(b.data());
    EXPECT_EQ(b[change_block::mode], err::record_length_invalid);
  }
}

// A record length beyond any record in the table's directory record is damage, whatever
// length the caller claims to match it.
TEST_F(RecordChangeTest, DirectoryRecordLengthBeyondAnyRecordIsDamage) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  constexpr std::int32_t bogus = std::numeric_limits<std::int32_t>::max() - 3;
  std::array<std::int32_t, request::words> b{};
  b[request::databank] = bank_;
  b[request::page_id] = header_page_id;
  b[request::page_bytes] = databank_page_bytes;
  const std::int32_t root = dkget0_c(b.data(), get_mode::change);
  ASSERT_GT(root, 0);
  kw(root + kw(entry_ + table_entry::directory_word) + static_cast<std::int32_t>(tdr::record_length / 4)) =
      bogus;
  dkput0_c(put_mode::changed, root);
  auto c = block_for(record(1), 0);
  c[change_block::record_length] = bogus;
  dkins1(c.data());
  EXPECT_EQ(c[change_block::mode], err::corrupt);
  c[change_block::mode] = 0;
  dkupd1(c.data());
  EXPECT_EQ(c[change_block::mode], err::corrupt);
  EXPECT_EQ(read_directory(entry_).height, 0);
}

TEST_F(RecordChangeTest, CompressedUpdatesMoveTheFollowingRecords) {
  ASSERT_NO_FATAL_FAILURE(make_table({.compression = 2}));
  for (std::uint64_t k = 1; k <= 5; ++k) ASSERT_EQ(insert(record(k)), 0);
  const std::int32_t fill =
      page_field(read_pool_page(bank_, read_directory(entry_).root, 2048), btree_page::fill);
  // A record that compresses much shorter: the records after it move down.
  Bytes plain = record(3);
  std::fill(plain.begin() + shape_.key_length, plain.end(), std::uint8_t{0});
  ASSERT_LT(stored_length(plain), stored_length(record(3)));
  ASSERT_EQ(update(plain, stored_length(record(3))), 0);
  const Bytes page = read_pool_page(bank_, read_directory(entry_).root, 2048);
  EXPECT_EQ(page_field(page, btree_page::fill), fill - (stored_length(record(3)) - stored_length(plain)));
  EXPECT_EQ(walk_tree(entry_).records,
            (std::vector<Bytes>{record(1), record(2), plain, record(4), record(5)}));
  // Back to the long form, given a stale stored length: the leaf finds the true one.
  ASSERT_EQ(update(record(3, 9), 0), 0);
  EXPECT_EQ(walk_tree(entry_).records,
            (std::vector<Bytes>{record(1), record(2), record(3, 9), record(4), record(5)}));
}

// A leaf whose figures lie outside the page is reported damaged (-42, logged) and left as
// it was, whatever the change.
TEST_F(RecordChangeTest, DamagedLeafIsReportedAndLeftAlone) {
  struct Damage {
    const char* what;
    std::int32_t compression;
    std::size_t offset;  // of the page word to spoil; from the page's end when `from_end`
    bool from_end;
    std::int32_t value;
  };
  const Damage cases[] = {
      {"fill beyond the page", 0, btree_page::fill, false, 4000},
      {"fill inside an entry", 0, btree_page::fill, false, btree_page::empty_fill + 150},
      {"record count beyond the slot room", 2, 4, true, 5000},
      {"slot outside the records", 2, 12, true, 3000},
  };
  bool first = true;
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({.compression = c.compression}));
    for (std::uint64_t k = 1; k <= 3; ++k) ASSERT_EQ(insert(record(k)), 0);
    const std::int32_t leaf = read_directory(entry_).root;
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank_;
    b[request::page_id] = leaf;
    b[request::page_bytes] = shape_.data_page_bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    auto page = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)),
                                        static_cast<std::size_t>(shape_.data_page_bytes));
    set_page_field(page, c.from_end ? page.size() - c.offset : c.offset, c.value);
    const Bytes before(page.begin(), page.end());
    dkput0_c(put_mode::changed, buffer);
    lines().clear();
    EXPECT_EQ(insert(record(9)), err::corrupt);
    EXPECT_EQ(remove(record(2)), err::corrupt);
    EXPECT_EQ(read_pool_page(bank_, leaf, shape_.data_page_bytes), before);
    const std::vector<std::string> logged = text_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Databank BANK corrupt"), 2);
  }
}

// A page id taken from a page that names a page the descent already holds (the page
// itself, the databank root page, or the page beside a neighbour) is damage: reported,
// never held a second time.
TEST_F(RecordChangeTest, ChildNamingAHeldPageIsDamage) {
  struct Case {
    const char* what;
    std::int32_t entry;  // of the root index page whose child is spoiled
    bool root_itself;    // it names the root index page (else the databank root page)
    std::int32_t insert_result;
  };
  const Case cases[] = {
      {"the descent's child is the page itself", 0, true, err::corrupt},
      {"the descent's child is the databank root page", 0, false, err::corrupt},
      {"the neighbour of an underfull leaf is the parent", 1, true, 0},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({}));
    for (std::uint64_t k = 1; k <= 21; ++k) ASSERT_EQ(insert(record(k)), 0);
    const Directory d = read_directory(entry_);
    ASSERT_EQ(d.height, 2);  // leaves of 1..10 and 11..21
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank_;
    b[request::page_id] = d.root;
    b[request::page_bytes] = d.index_page_bytes;
    const std::int32_t root = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(root, 0);
    auto page = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(root)),
                                        static_cast<std::size_t>(d.index_page_bytes));
    const std::int32_t ep = btree_page::index_entry_length(d.key_length);
    const auto child = static_cast<std::size_t>(btree_page::first_entry + c.entry * ep + d.key_length);
    set_page_field(page, child, c.root_itself ? d.root : header_page_id);
    dkput0_c(put_mode::changed, root);
    lines().clear();
    EXPECT_EQ(insert(record(0)), c.insert_result);
    EXPECT_EQ(remove(record(1)), err::corrupt);  // the first leaf is less than half full
    const std::vector<std::string> logged = text_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Databank BANK corrupt"),
              c.insert_result == 0 ? 1 : 2);
  }
}

// A leaf reached through an index entry holds that entry's range. Two leaves whose child
// ids changed places in the root index page are each sound, but a change reaching one
// would put its record in the wrong place or answer "no record": that is damage (-42,
// logged) and nothing is changed. So is a neighbour of another range that an underfull
// leaf would be merged with or refilled from.
TEST_F(RecordChangeTest, ALeafOfAnotherEntrysRangeIsDamage) {
  struct Case {
    const char* what;
    std::int32_t compression;
    bool swapped;  // children 0 and 1 swapped; else child 1 names leaf 3, the neighbour of leaf 1
  };
  const Case cases[] = {
      {"fixed, two leaves swapped", 0, true},
      {"compressed, two leaves swapped", 2, true},
      {"fixed, the neighbour of an underfull leaf from another range", 0, false},
      {"compressed, the neighbour of an underfull leaf from another range", 2, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({.compression = c.compression}));
    // Ascending keys until the root index page leads to three leaves at least.
    Directory d;
    Bytes root;
    std::uint64_t n = 0;
    const auto entries = [&] {
      return (page_field(root, btree_page::fill) - btree_page::empty_fill) /
             btree_page::index_entry_length(d.key_length);
    };
    do {
      ASSERT_LT(n, 5000U);
      ASSERT_EQ(insert(record(++n)), 0);
      d = read_directory(entry_);
      if (d.height == 2) root = read_pool_page(bank_, d.root, d.index_page_bytes);
    } while (d.height != 2 || entries() < 3);
    ASSERT_EQ(d.height, 2);
    const std::int32_t ep = btree_page::index_entry_length(d.key_length);
    const auto child_at = [&](std::int32_t i) {
      return static_cast<std::size_t>(btree_page::first_entry + i * ep + d.key_length);
    };
    const auto key_at = [&](std::int32_t i) {
      std::uint64_t key = 0;
      for (std::int32_t b = 0; b < 8; ++b) key = key << 8 | root[btree_page::first_entry + i * ep + b];
      return key;
    };
    const std::int32_t leaf[3] = {page_field(root, child_at(0)), page_field(root, child_at(1)),
                                  page_field(root, child_at(2))};
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank_;
    b[request::page_id] = d.root;
    b[request::page_bytes] = d.index_page_bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    auto page = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)),
                                        static_cast<std::size_t>(d.index_page_bytes));
    set_page_field(page, child_at(1), c.swapped ? leaf[0] : leaf[2]);
    if (c.swapped) set_page_field(page, child_at(0), leaf[1]);
    dkput0_c(put_mode::changed, buffer);
    Bytes before[3];
    for (std::int32_t i = 0; i < 3; ++i) before[i] = read_pool_page(bank_, leaf[i], d.data_page_bytes);
    lines().clear();
    if (c.swapped) {
      // A key of the second leaf's range, stored there, reaches the first leaf; the first
      // key reaches the second.
      EXPECT_EQ(insert(record(key_at(0) + 1)), err::corrupt);
      EXPECT_EQ(remove(record(1)), err::corrupt);
    } else {
      // The first leaf is emptied until it is underfull and takes its neighbour.
      std::int32_t rc = 0;
      for (std::uint64_t key = 1; key <= key_at(0) && rc == 0; ++key) rc = remove(record(key));
      EXPECT_EQ(rc, err::corrupt);
    }
    for (std::int32_t i = c.swapped ? 0 : 1; i < 3; ++i) {
      EXPECT_EQ(read_pool_page(bank_, leaf[i], d.data_page_bytes), before[i]) << "leaf " << i + 1;
    }
    const std::vector<std::string> logged = text_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Databank BANK corrupt"), c.swapped ? 2 : 1);
  }
}

// Below an inner index page the bound from beneath comes from that page when the chosen
// entry has one before it, and from the root when it is the page's first. A child id
// changed to name the leaf before its own holds keys all at most the chosen entry's, so
// only that bound tells it. Damage (-42, logged) either way, and nothing is changed.
TEST_F(RecordChangeTest, ALeafOfTheRangeBeforeIsDamageUnderEveryIndexEntry) {
  struct Case {
    const char* what;
    std::int32_t compression;
    bool first;  // the first entry of the root's second index page; else its second entry
  };
  const Case cases[] = {
      {"fixed, first entry: the bound from the root", 0, true},
      {"compressed, first entry: the bound from the root", 2, true},
      {"fixed, second entry: the bound from its own index page", 0, false},
  };
  bool first_case = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case(std::exchange(first_case, false));
    // Long keys make narrow index pages: a few thousand records give three levels.
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 32, .compression = c.compression, .pages = 2000}));
    const std::int32_t k = shape_.key_length;
    const std::int32_t ep = btree_page::index_entry_length(k);
    Directory d;
    std::uint64_t n = 0;
    do {
      ASSERT_LT(n, 20000U);
      ASSERT_EQ(insert(record(++n)), 0);
      d = read_directory(entry_);
    } while (d.height < 3);
    ASSERT_EQ(d.height, 3);
    const auto child_at = [&](std::int32_t i) {
      return static_cast<std::size_t>(btree_page::first_entry + i * ep + k);
    };
    // The key number of entry i: its last 8 bytes, big-endian.
    const auto key_at = [&](const Bytes& page, std::int32_t i) {
      std::uint64_t key = 0;
      for (std::int32_t b = k - 8; b < k; ++b) key = key << 8 | page[btree_page::first_entry + i * ep + b];
      return key;
    };
    const auto entries = [&](const Bytes& page) {
      return (page_field(page, btree_page::fill) - btree_page::empty_fill) / ep;
    };
    const Bytes root = read_pool_page(bank_, d.root, d.index_page_bytes);
    ASSERT_GE(entries(root), 2);
    const Bytes left = read_pool_page(bank_, page_field(root, child_at(0)), d.index_page_bytes);
    const std::int32_t inner = page_field(root, child_at(1));
    const Bytes right = read_pool_page(bank_, inner, d.index_page_bytes);
    ASSERT_GE(entries(right), 2);
    // The entry changed, the leaf it names now, and a stored key of its own range.
    const std::int32_t target = c.first ? 0 : 1;
    const std::int32_t before =
        c.first ? page_field(left, child_at(entries(left) - 1)) : page_field(right, child_at(0));
    const std::int32_t own = page_field(right, child_at(target));
    const std::uint64_t key = (c.first ? key_at(root, 0) : key_at(right, 0)) + 1;
    ASSERT_LE(key, key_at(right, target));

    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank_;
    b[request::page_id] = inner;
    b[request::page_bytes] = d.index_page_bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    set_page_field(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)),
                                           static_cast<std::size_t>(d.index_page_bytes)),
                   child_at(target), before);
    dkput0_c(put_mode::changed, buffer);
    const Bytes was[2] = {read_pool_page(bank_, before, d.data_page_bytes),
                          read_pool_page(bank_, own, d.data_page_bytes)};
    lines().clear();
    // Unchecked, the insert would store the key a second time, in the leaf before.
    EXPECT_EQ(insert(record(key)), err::corrupt);
    EXPECT_EQ(remove(record(key)), err::corrupt);
    EXPECT_EQ(read_pool_page(bank_, before, d.data_page_bytes), was[0]);
    EXPECT_EQ(read_pool_page(bank_, own, d.data_page_bytes), was[1]);
    const std::vector<std::string> logged = text_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Databank BANK corrupt"), 2);
  }
}

// The careful protocol never overwrites a page that the tree on disk refers to and writes
// children before their parents: whatever the pool has written when its pages are lost,
// the tree in the file is sound.
TEST_F(RecordChangeTest, CarefulTreeInTheFileIsSoundWhenThePoolIsLost) {
  ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 32, .pages = 4000}));
  std::mt19937_64 random(7);
  for (std::int32_t op = 0; op < 20000; ++op) {
    const std::uint64_t key = random() % 3000;
    const std::int32_t rc = op % 3 == 2 ? remove(record(key)) : insert(record(key));
    ASSERT_TRUE(rc == 0 || rc == change_key_exists || rc == change_no_record) << rc;
  }
  ASSERT_GE(read_directory(entry_).height, 3);
  std::array<std::int32_t, request::words> forget{};
  forget[request::databank] = bank_;
  ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
  const TreeWalk w = walk_tree(entry_);
  EXPECT_EQ(w.fault, "");
  EXPECT_GE(w.height, 2);
}

// --- An update where the fetch before it found the record -----------------------------------------

class RememberedUpdateTest : public RecordChangeTest {
 protected:
  // The table of keys 10, 20, ... 2000, on disk (a careful change then moves the pages it
  // splits to new ids) and forgotten by the pool.
  void make_keys(const Protocol& p) {
    ASSERT_NO_FATAL_FAILURE(make_table({.kind = p.kind}));
    for (std::uint64_t k = 10; k <= 2000; k += 10) {
      ASSERT_EQ(insert(record(k), p.mode), 0);
      model_[k] = 0;
    }
    ASSERT_NO_FATAL_FAILURE(flush_and_forget());
  }
  void expect_model() {
    const TreeWalk w = walk_tree(entry_);
    ASSERT_EQ(w.fault, "");
    std::vector<Bytes> expected;
    for (const auto& [key, version] : model_) expected.push_back(record(key, version));
    EXPECT_EQ(w.records, expected);
  }

  std::map<std::uint64_t, std::uint32_t> model_;
};

// Right after the fetch of its key, and after its own update of the record found so, an
// update holds only the leaf the fetch found; after anything else (a fetch of another key,
// a commit group's mode, the synchronous mode, whose change may have to write the parent
// after the leaf) it descends from the root page as before. The records are the same
// either way.
TEST_F(RememberedUpdateTest, AnUpdateRightAfterTheFetchOfItsKeyHoldsOnlyTheLeaf) {
  bool first = true;
  for (const Protocol& p : {careful_plain, careful_synchronous, careful_group, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    model_.clear();
    ASSERT_NO_FATAL_FAILURE(make_keys(p));
    ASSERT_GE(read_directory(entry_).height, 2);
    struct Step {
      std::uint64_t fetched;  // 0: no fetch before the update
      std::uint64_t updated;
      bool leaf_only;
    };
    const bool leaf = p.mode == change_mode::plain;
    for (const Step& s : {Step{500, 500, leaf}, Step{0, 500, leaf}, Step{510, 500, false},
                          Step{1990, 1990, leaf}, Step{10, 10, leaf}}) {
      SCOPED_TRACE(s.updated);
      if (s.fetched != 0) {
        ASSERT_EQ(fetch_by_key(s.fetched), 0);
      }
      const std::int64_t before = page_requests();
      const std::uint32_t version = ++model_[s.updated];
      ASSERT_EQ(update(record(s.updated, version), shape_.record_length, p.mode), 0);
      if (s.leaf_only) {
        EXPECT_EQ(page_requests() - before, 1);
      } else {
        EXPECT_GE(page_requests() - before, 3);  // the root page, an index page, the leaf
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

// Whatever changes the table between the fetch and the update, on this thread or another,
// the update changes the record where it is then, or answers that it is gone. A careful
// split moves the leaf to new ids and leaves the old one, with the record in it on disk,
// for the release after the parent's write; the only record's delete leaves its page so
// too: an update there would be lost (the count of the table's changes is what tells).
TEST_F(RememberedUpdateTest, AChangeBetweenTheFetchAndTheUpdateSendsTheUpdateWhereTheRecordIs) {
  struct Case {
    const char* name;
    std::function<void(const Protocol&)> between;
    std::int32_t answer;
  };
  const auto split = [this](const Protocol& p) {
    for (std::uint64_t k = 491; k <= 509; ++k) {
      if (k % 10 == 0) continue;
      ASSERT_EQ(insert(record(k), p.mode), 0);
      model_[k] = 0;
    }
  };
  const std::vector<Case> cases = {
      {"a smaller key inserted into the leaf",
       [this](const Protocol& p) {
         ASSERT_EQ(insert(record(495), p.mode), 0);
         model_[495] = 0;
       },
       0},
      {"the leaf split", split, 0},
      {"the leaf split by another thread", [split](const Protocol& p) { std::thread(split, p).join(); }, 0},
      {"the record deleted",
       [this](const Protocol& p) {
         ASSERT_EQ(remove(record(500), p.mode), 0);
         model_.erase(500);
       },
       change_no_record},
      {"the record deleted and inserted again",
       [this](const Protocol& p) {
         ASSERT_EQ(remove(record(500), p.mode), 0);
         ASSERT_EQ(insert(record(500, 7), p.mode), 0);
         model_[500] = 7;
       },
       0},
      {"every other record deleted",
       [this](const Protocol& p) {
         for (std::uint64_t k = 10; k <= 2000; k += 10) {
           if (k == 500) continue;
           ASSERT_EQ(remove(record(k), p.mode), 0);
           model_.erase(k);
         }
       },
       0},
      {"every record deleted",
       [this](const Protocol& p) {
         for (std::uint64_t k = 10; k <= 2000; k += 10) ASSERT_EQ(remove(record(k), p.mode), 0);
         model_.clear();
       },
       change_no_record},
  };
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      next_case(std::exchange(first, false));
      model_.clear();
      ASSERT_NO_FATAL_FAILURE(make_keys(p));
      ASSERT_EQ(fetch_by_key(500), 0);
      ASSERT_NO_FATAL_FAILURE(c.between(p));
      ASSERT_EQ(update(record(500, 3), shape_.record_length, p.mode), c.answer);
      if (c.answer == 0) model_[500] = 3;
      ASSERT_NO_FATAL_FAILURE(expect_model());
    }
  }
}

// A fetch of a key in the leaf where the thread's last equal-key fetch of the table found
// its record holds only that leaf, also after the update made there; a key in another leaf,
// or absent beyond the leaf's first or last key, descends without asking for that leaf
// first. The answers are the tree's.
TEST_F(RememberedUpdateTest, AFetchInTheLeafTheLastFetchFoundHoldsOnlyThatLeaf) {
  struct Step {
    std::uint64_t key;
    bool update;  // the record updated after the fetch
    bool leaf_only;
  };
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    model_.clear();
    ASSERT_NO_FATAL_FAILURE(make_keys(p));
    // A descent asks for the root page and a page of each level.
    const std::int64_t descent = read_directory(entry_).height + 1;
    for (const Step& s :
         {Step{500, false, false}, Step{500, true, true}, Step{500, false, true}, Step{490, false, true},
          Step{495, false, true}, Step{10, false, false}, Step{5, false, false}, Step{10, true, true},
          Step{20, false, true}, Step{2005, false, false}}) {
      SCOPED_TRACE(s.key);
      const std::int64_t before = page_requests();
      Bytes found;
      const std::int32_t answer = fetch_by_key(s.key, &found);
      EXPECT_EQ(page_requests() - before, s.leaf_only ? 1 : descent);
      const auto known = model_.find(s.key);
      if (known == model_.end()) {
        EXPECT_EQ(answer, fetch_not_found);
        continue;
      }
      ASSERT_EQ(answer, 0);
      EXPECT_EQ(found, record(s.key, known->second));
      if (s.update) {
        ASSERT_EQ(update(record(s.key, ++known->second), shape_.record_length, p.mode), 0);
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

// Whatever changes the table between two fetches, on this thread or another, the second
// finds the record where it is then, or answers that it is gone: a careful split leaves the
// old leaf, with the records as they were, for the release after the parent's write, and the
// only record's delete leaves its page so too; only the count of the table's changes tells.
TEST_F(RememberedUpdateTest, AChangeBetweenTwoFetchesSendsTheSecondWhereTheRecordIs) {
  struct Case {
    const char* name;
    std::function<void(const Protocol&)> between;
    std::uint64_t fetched;  // by the second fetch
    // Before the first fetch.
    std::function<void(const Protocol&)> before = [](const Protocol&) {};
  };
  const auto all_but_500 = [this](const Protocol& p) {
    for (std::uint64_t k = 10; k <= 2000; k += 10) {
      if (k == 500) continue;
      ASSERT_EQ(remove(record(k), p.mode), 0);
      model_.erase(k);
    }
  };
  const auto split_and_update = [this](const Protocol& p) {
    for (std::uint64_t k = 491; k <= 509; ++k) {
      if (k % 10 == 0) continue;
      ASSERT_EQ(insert(record(k), p.mode), 0);
      model_[k] = 0;
    }
    ASSERT_EQ(update(record(500, 5), shape_.record_length, p.mode), 0);
    model_[500] = 5;
  };
  std::int32_t first_leaf = 0;  // where the first fetch found key 500
  const std::vector<Case> cases = {
      {"the leaf split and the record updated", split_and_update, 500},
      // Its id stays allocated until the parent's write: a reader that comes to it through
      // a page on the disk (a chain link, a scan) brings the old copy back into the pool.
      {"the leaf split, the record updated and the leaf's old copy read back",
       [&](const Protocol& p) {
         split_and_update(p);
         EXPECT_FALSE(read_pool_page(bank_, first_leaf, shape_.data_page_bytes).empty());
       },
       500},
      {"the leaf split by another thread, a key inserted there",
       [split_and_update](const Protocol& p) { std::thread(split_and_update, p).join(); }, 505},
      {"the record deleted",
       [this](const Protocol& p) {
         ASSERT_EQ(remove(record(500), p.mode), 0);
         model_.erase(500);
       },
       500},
      {"every record deleted",
       [this](const Protocol& p) {
         for (std::uint64_t k = 10; k <= 2000; k += 10) ASSERT_EQ(remove(record(k), p.mode), 0);
         model_.clear();
       },
       500},
      {"the only record deleted",
       [this](const Protocol& p) {
         ASSERT_EQ(remove(record(500), p.mode), 0);
         model_.clear();
       },
       500, all_but_500},
  };
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      next_case(std::exchange(first, false));
      model_.clear();
      ASSERT_NO_FATAL_FAILURE(make_keys(p));
      ASSERT_NO_FATAL_FAILURE(c.before(p));
      ASSERT_EQ(fetch_by_key(500, nullptr, &first_leaf), 0);
      ASSERT_NO_FATAL_FAILURE(c.between(p));
      Bytes found;
      const std::int32_t answer = fetch_by_key(c.fetched, &found);
      const auto known = model_.find(c.fetched);
      if (known == model_.end()) {
        EXPECT_EQ(answer, fetch_not_found);
      } else {
        ASSERT_EQ(answer, 0);
        EXPECT_EQ(found, record(c.fetched, known->second));
      }
      ASSERT_NO_FATAL_FAILURE(expect_model());
    }
  }
}

// An open-table entry given back and taken by another table of the same shape and keys
// keeps its change count: only the epoch the give-back moved tells that the leaf and the
// place the first table's fetch found are not the second table's. A fetch reads the second
// table, the update changes it, and the first keeps its record.
TEST_F(RememberedUpdateTest, AnEntryTakenByAnotherTableTakesNothingTheFirstTableFound) {
  constexpr std::int32_t other_id = table_id + 1;
  const auto close_removing = [](std::int32_t entry, std::int32_t check) {
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::mode] = table_close_remove;
    c[close_block::entry] = entry;
    c[close_block::check] = check;
    dkclt1(c.data());
    return c[close_block::mode];
  };
  const auto use_table = [this](std::int32_t entry, std::int32_t check) {
    entry_ = entry;
    check_ = check;
  };
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    model_.clear();
    ASSERT_NO_FATAL_FAILURE(make_keys(p));
    const std::int32_t first_entry = entry_;
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = change_mode::synchronous;
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = 11;
    c[create_block::table_id] = other_id;
    c[create_block::key_length] = shape_.key_length;
    c[create_block::record_length] = shape_.record_length;
    c[create_block::index_page_bytes] = shape_.index_page_bytes;
    c[create_block::data_page_bytes] = shape_.data_page_bytes;
    dkcrt1(c.data());
    ASSERT_EQ(c[create_block::mode], 0);
    use_table(c[create_block::entry], other_id);
    std::map<std::uint64_t, std::uint32_t> other_table = model_;
    for (auto& [key, version] : other_table) ASSERT_EQ(insert(record(key, ++version), p.mode), 0);

    use_table(first_entry, table_id);
    ASSERT_EQ(fetch_by_key(500), 0);
    // The first table's entry is given back last, so that the next open takes it.
    ASSERT_EQ(close_removing(c[create_block::entry], other_id), 0);
    ASSERT_EQ(close_removing(first_entry, table_id), 0);
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = bank_id;
    o[open_block::type] = open_any_type;
    o[open_block::table_id] = other_id;
    o[open_block::key_length] = shape_.key_length;
    o[open_block::record_length] = shape_.record_length;
    dkopt1(o.data());
    ASSERT_EQ(o[open_block::mode], 0);
    ASSERT_EQ(o[open_block::entry], first_entry);
    use_table(first_entry, other_id);
    ASSERT_EQ(update(record(500, 3), shape_.record_length, p.mode), 0);
    Bytes found;
    ASSERT_EQ(fetch_by_key(510, &found), 0);
    EXPECT_EQ(found, record(510, other_table[510]));
    std::map<std::uint64_t, std::uint32_t> fetched_table = model_;
    model_ = other_table;
    model_[500] = 3;
    ASSERT_NO_FATAL_FAILURE(expect_model());

    ASSERT_EQ(close_removing(first_entry, other_id), 0);
    ASSERT_NO_FATAL_FAILURE(open_table());
    model_ = std::move(fetched_table);
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

// The ENQ/DEQ area of the multi-user tests below: a slot for each thread they start.
class RememberedUpdateEnqArea {
 public:
  static constexpr std::int32_t slots = 8;
  RememberedUpdateEnqArea()
      : memory_((enqdeq_size(slots) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    EXPECT_EQ(enqdeq_init(memory_.data(), slots, nullptr, nullptr, 0), 0);
  }
  ~RememberedUpdateEnqArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }
  RememberedUpdateEnqArea(const RememberedUpdateEnqArea&) = delete;
  RememberedUpdateEnqArea& operator=(const RememberedUpdateEnqArea&) = delete;

 private:
  std::vector<std::max_align_t> memory_;
};

// A fixture of the multi-user build: its semaphore area, and a slot for each new thread.
template <typename Fixture>
class MultiUserRememberedTest : public Fixture {
 protected:
  MultiUserRememberedTest() { this->build_ = build_multi_user; }
  // A thread keeps its slot for good: each new thread takes the next one.
  std::int32_t take_slot() { return ++slots_taken_; }

  // A fresh table of the protocol's kind (and of `shape`, 4000 pages) holding keys 10, 20,
  // ... 2000 at version 0, in the model too.
  void make_table_of_tens(const Protocol& p, TableShape shape = {}) {
    this->model_.clear();
    shape.kind = p.kind;
    shape.pages = 4000;
    ASSERT_NO_FATAL_FAILURE(this->make_table(shape));
    for (std::uint64_t k = 10; k <= 2000; k += 10) {
      ASSERT_EQ(this->insert(this->record(k), p.mode), 0);
      this->model_[k] = 0;
    }
  }

  // Failures met on the test's threads: their count, the first one for the message.
  class Failures {
   public:
    void fail(const std::string& what) {
      ++count_;
      const std::scoped_lock hold(lock_);
      if (first_.empty()) first_ = what;
    }
    std::int32_t count() const { return count_.load(); }
    const std::string& first() const { return first_; }

   private:
    std::atomic<std::int32_t> count_{0};
    std::mutex lock_;
    std::string first_;
  };

  // The kernel's log, one line a line, to tell what the failing calls met.
  std::string kernel_log() {
    std::string log;
    for (const std::string& line : this->text_lines()) log += line + "\n";
    return log;
  }

  RememberedUpdateEnqArea enq_;
  std::int32_t slots_taken_ = 0;
};

class MultiUserRememberedUpdateTest : public MultiUserRememberedTest<RememberedUpdateTest> {};

// In the multi-user build, threads that fetch their own keys and update them right after
// run while another thread inserts keys between theirs and deletes them again (splits,
// merges and, under the careful protocol, leaves moved to new pages and freed): every fetch
// finds the version its thread wrote last, every update lands on its record, no page freed
// meanwhile is read back into the pool by a fetch or an update (the next allocation of it
// would take the databank for damaged and disable it), and the tree ends as the updaters
// left it.
TEST_F(MultiUserRememberedUpdateTest, UpdatesAfterFetchesWhileAnotherThreadSplitsAndMergesTheLeaves) {
  ASSERT_TRUE(multi_user());
  constexpr std::int32_t updaters = 2;
  constexpr std::int32_t rounds = 120;
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table_of_tens(p));
    Failures failures;
    std::atomic<bool> updating{true};
    const auto expect_done = [&](const char* call, std::uint64_t key, std::int32_t answer) {
      if (answer != 0)
        failures.fail(std::string(call) + " of key " + std::to_string(key) + ": " + std::to_string(answer));
    };
    std::vector<std::map<std::uint64_t, std::uint32_t>> versions(updaters);
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < updaters; ++t) {
      threads.emplace_back([&, t, slot = take_slot()] {
        expect_done("attach", 0, enqdeq_attach(nullptr, slot));
        // Keys 10 * (updaters * i + t + 1): each updater its own.
        for (std::uint32_t round = 1; round <= rounds; ++round) {
          std::map<std::uint64_t, std::uint32_t>& own = versions[static_cast<std::size_t>(t)];
          for (std::uint64_t k = 10 * static_cast<std::uint64_t>(t + 1); k <= 2000; k += 10 * updaters) {
            Bytes found;
            expect_done("fetch", k, fetch_by_key(k, &found));
            if (found != record(k, own[k])) expect_done("fetch (the record it found)", k, -1);
            expect_done("update", k, update(record(k, round), shape_.record_length, p.mode));
            own[k] = round;
          }
        }
      });
    }
    std::thread changer([&, slot = take_slot()] {
      expect_done("attach", 0, enqdeq_attach(nullptr, slot));
      // Three keys after each of a run of 20 records, then gone again: the leaves split and
      // merge under the updaters.
      for (std::uint64_t from = 10; updating.load(); from = from >= 1800 ? 10 : from + 200) {
        for (const bool in : {true, false}) {
          for (std::uint64_t k = from; k < from + 200; k += 10) {
            for (std::uint64_t d = 1; d <= 3; ++d) {
              expect_done(in ? "insert" : "delete", k + d,
                          in ? insert(record(k + d), p.mode) : remove(record(k + d), p.mode));
            }
          }
        }
      }
    });
    for (std::thread& t : threads) t.join();
    updating = false;
    changer.join();
    ASSERT_EQ(failures.count(), 0) << failures.first() << "\n" << kernel_log();
    for (const auto& own : versions) {
      for (const auto& [key, version] : own) model_[key] = version;
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

// Changes written through at once (mode -2) in the multi-user build: threads that fetch
// their own keys and update them, and threads that insert keys between theirs and delete
// them again (splits, merges, leaves moved to new ids and registered under their parent),
// on a tree of two levels and on one of three. A change of this mode writes its leaf, then
// the leaf's parent whenever the parent is changed in the pool, and a reorganisation writes
// its pages and the parent at once, the parent's write taking the holds of the pages that
// must precede it, while the other threads hold pages of the same tree and write their
// leaves through. No thread waits for
// ever (the test program stops after 30 s), no change fails, and the tree ends as the
// updaters left it.
TEST_F(MultiUserRememberedUpdateTest, ChangesWrittenThroughWhileOthersSplitAndMergeTheLeaves) {
  ASSERT_TRUE(multi_user());
  constexpr std::int32_t updaters = 2;
  constexpr std::int32_t changers = 2;
  constexpr std::uint32_t rounds = 60;
  const Protocol& p = careful_synchronous;
  // Keys and records of 200 and 300 bytes: six records a leaf, ten entries an index page.
  const TableShape shapes[] = {{}, {.key_length = 200, .record_length = 300}};
  bool first = true;
  for (const TableShape& shape : shapes) {
    SCOPED_TRACE(shape.key_length);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table_of_tens(p, shape));
    const NoReleaseRecords scarce(2);
    Failures failures;
    const auto expect_done = [&](const char* call, std::uint64_t key, std::int32_t answer) {
      if (answer != 0)
        failures.fail(std::string(call) + " of key " + std::to_string(key) + ": " + std::to_string(answer));
    };
    std::vector<std::map<std::uint64_t, std::uint32_t>> versions(updaters);
    std::atomic<std::int32_t> updating{updaters};
    std::atomic<std::int32_t> running{updaters + changers};
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < updaters; ++t) {
      threads.emplace_back([&, t, slot = take_slot()] {
        expect_done("attach", 0, enqdeq_attach(nullptr, slot));
        std::map<std::uint64_t, std::uint32_t>& own = versions[static_cast<std::size_t>(t)];
        for (std::uint32_t round = 1; round <= rounds; ++round) {
          for (std::uint64_t k = 10 * static_cast<std::uint64_t>(t + 1); k <= 2000; k += 10 * updaters) {
            expect_done("fetch", k, fetch_by_key(k));
            expect_done("update", k, update(record(k, round), shape_.record_length, p.mode));
            own[k] = round;
          }
        }
        --updating;
        --running;
      });
    }
    for (std::int32_t c = 0; c < changers; ++c) {
      threads.emplace_back([&, c, slot = take_slot()] {
        expect_done("attach", 0, enqdeq_attach(nullptr, slot));
        // Three keys of its own after each of a run of 20 records, then gone again.
        const auto first_key = static_cast<std::uint64_t>(1 + 3 * c);
        for (std::uint64_t from = 10 + 200 * static_cast<std::uint64_t>(c); updating.load() > 0;
             from = from >= 1800 ? 10 : from + 200) {
          for (const bool in : {true, false}) {
            for (std::uint64_t k = from; k < from + 200; k += 10) {
              for (std::uint64_t d = first_key; d < first_key + 3; ++d) {
                expect_done(in ? "insert" : "delete", k + d,
                            in ? insert(record(k + d), p.mode) : remove(record(k + d), p.mode));
              }
            }
          }
        }
        --running;
      });
    }
    wait_or_stop([&] { return running.load() == 0; }, "the end of the changes");
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(failures.count(), 0) << failures.first() << "\n" << kernel_log();
    for (const auto& own : versions) {
      for (const auto& [key, version] : own) model_[key] = version;
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

// --- The random run ------------------------------------------------------------------------------

struct RandomCase {
  Protocol protocol;
  std::int32_t compression;
};

class RandomChangeTest : public TableTest, public ::testing::WithParamInterface<RandomCase> {
 protected:
  void expect_model(const std::map<std::uint64_t, std::uint32_t>& model, const std::string& when) {
    SCOPED_TRACE(when);
    const TreeWalk w = walk_tree(entry_);
    ASSERT_EQ(w.fault, "");
    ASSERT_EQ(w.records.size(), model.size());
    std::size_t i = 0;
    for (const auto& [key, version] : model) {
      ASSERT_EQ(w.records[i], record(key, version)) << "key " << key;
      ++i;
    }
  }
};

// Inserts, updates and deletes against a std::map: the tree grows to several levels,
// shrinks again, and is checked against the model, then read back from disk.
TEST_P(RandomChangeTest, TreeEqualsTheModelAndIsSoundAfterReopen) {
  const RandomCase c = GetParam();
  // Longer keys make narrow index pages, so that a few thousand records give a deep tree.
  ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 32,
                                      .record_length = 100,
                                      .compression = c.compression,
                                      .kind = c.protocol.kind,
                                      .pages = 4000}));
  const std::int32_t mode = c.protocol.mode;
  std::map<std::uint64_t, std::uint32_t> model;
  std::mt19937_64 random(20261214);
  constexpr std::int32_t operations = 100000;
  constexpr std::uint64_t keys = 6000;
  std::int32_t highest = 0;
  for (std::int32_t op = 0; op < operations; ++op) {
    // Three phases: mostly inserts, a balanced middle, mostly deletes.
    const std::int32_t phase = op * 3 / operations;
    const std::uint64_t key = random() % keys;
    const std::uint32_t dice = static_cast<std::uint32_t>(random() % 10);
    const auto found = model.find(key);
    const std::uint32_t version = static_cast<std::uint32_t>(op);
    const bool add = phase == 0 ? dice < 7 : phase == 1 ? dice < 4 : dice < 2;
    const bool change = !add && dice % 2 == 0;
    if (add) {
      ASSERT_EQ(insert(record(key, version), mode), found == model.end() ? 0 : change_key_exists) << op;
      if (found == model.end()) model[key] = version;
    } else if (change) {
      // Now and then a stale stored length: the change finds the true one at the leaf.
      const bool stale = random() % 8 == 0;
      const std::int32_t before =
          found == model.end() || stale ? 0 : stored_length(record(key, found->second));
      // Every other update follows a fetch of its key, and may change the record where the
      // fetch found it.
      if (op % 2 == 0) {
        ASSERT_EQ(fetch_by_key(key), found == model.end() ? fetch_not_found : 0) << op;
      }
      ASSERT_EQ(update(record(key, version), before, mode), found == model.end() ? change_no_record : 0)
          << op;
      if (found != model.end()) found->second = version;
    } else {
      ASSERT_EQ(remove(record(key), mode), found == model.end() ? change_no_record : 0) << op;
      if (found != model.end()) model.erase(found);
    }
    highest = std::max(highest, read_directory(entry_).height);
    if (op % 25000 == 24999) expect_model(model, "during the run at " + std::to_string(op));
  }
  EXPECT_GE(highest, 3);
  expect_model(model, "at the end");

  if (c.protocol.kind == databank_kind::work) {
    // A work databank is emptied when it is opened: its pages are written and read back
    // from the file instead.
    ASSERT_NO_FATAL_FAILURE(flush_and_forget());
  } else {
    ASSERT_NO_FATAL_FAILURE(reopen());
  }
  expect_model(model, "after reopen");
  // Nothing leaked: the bitmap marks the bitmap page, the header page and the tree.
  EXPECT_EQ(blocks_in_use(bank_), 2 + walk_tree(entry_).blocks);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RandomChangeTest,
                         ::testing::Values(RandomCase{careful_plain, 0}, RandomCase{careful_synchronous, 0},
                                           RandomCase{work, 0}, RandomCase{careful_plain, 2},
                                           RandomCase{work, 2}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                           std::string name = info.param.protocol.kind != 0   ? "Work"
                                              : info.param.protocol.mode == 0 ? "Careful"
                                                                              : "Synchronous";
                           return name + (info.param.compression != 0 ? "Compressed" : "Fixed");
                         });

// --- Equal-key fetches answered from the leaf of the last one ----------------------------------------

// The tests of the fetch that looks in the leaf where the thread's last equal-key fetch of
// the table found its record (the keys of RememberedUpdateTest, of any key length).
class RememberedLeafFetchTest : public RememberedUpdateTest {
 protected:
  void make_keys_of(const Protocol& p, std::int32_t key_length) {
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = key_length, .kind = p.kind}));
    for (std::uint64_t k = 10; k <= 2000; k += 10) {
      ASSERT_EQ(insert(record(k), p.mode), 0);
      model_[k] = 0;
    }
    ASSERT_NO_FATAL_FAILURE(flush_and_forget());
  }
  // The number a record's key holds (in its last 8 bytes).
  std::uint64_t leaf_key_at(const Bytes& page, std::int32_t at) const {
    std::uint64_t key = 0;
    for (std::int32_t i = std::max(shape_.key_length - 8, 0); i < shape_.key_length; ++i) {
      key = key << 8 | page[static_cast<std::size_t>(at + i)];
    }
    return key;
  }
  // The fetch of `key` answers as the model does.
  void expect_fetched(std::uint64_t key) {
    Bytes found;
    const std::int32_t answer = fetch_by_key(key, &found);
    const auto known = model_.find(key);
    if (known == model_.end()) {
      EXPECT_EQ(answer, fetch_not_found);
    } else {
      ASSERT_EQ(answer, 0);
      EXPECT_EQ(found, record(key, known->second));
    }
  }
};

// Whatever the key length, a key between the remembered leaf's first and last keys, those
// two included, is answered by that leaf alone, found or not; a key beyond them (in the gap
// to the leaf before or after, or in that leaf) descends and is answered by the tree. Keys
// of up to 16 bytes keep the leaf's first and last keys with the finding and descend
// without asking for the leaf; longer keys ask for it and learn from its search that the
// key lies outside.
TEST_F(RememberedLeafFetchTest, TheRememberedLeafAnswersForItsOwnKeysAtEveryKeyLength) {
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    for (const std::int32_t key_length : {8, 16, 20}) {
      SCOPED_TRACE(std::string(p.name) + ", key of " + std::to_string(key_length) + " bytes");
      next_case(std::exchange(first, false));
      model_.clear();
      ASSERT_NO_FATAL_FAILURE(make_keys_of(p, key_length));
      std::int32_t leaf = 0;
      ASSERT_EQ(fetch_by_key(500, nullptr, &leaf), 0);
      const Bytes page = read_pool_page(bank_, leaf, shape_.data_page_bytes);
      const std::int32_t fill = page_field(page, btree_page::fill);
      const std::uint64_t low = leaf_key_at(page, btree_page::empty_fill);
      const std::uint64_t high = leaf_key_at(page, fill - shape_.record_length);
      ASSERT_GT(low, 10U);  // neither the first leaf nor the last
      ASSERT_LT(high, 2000U);
      ASSERT_GE(high - low, 20U);
      const std::int64_t descent = read_directory(entry_).height + 1;
      const std::int64_t outside = key_length <= 16 ? descent : descent + 1;
      struct Probe {
        std::uint64_t key;
        std::int64_t pages;
      };
      for (const Probe& probe :
           {Probe{low, 1}, Probe{high, 1}, Probe{low + 5, 1}, Probe{high - 5, 1}, Probe{low - 5, outside},
            Probe{high + 5, outside}, Probe{low - 10, outside}, Probe{high + 10, outside}}) {
        SCOPED_TRACE(probe.key);
        // The finding back on the leaf of key 500 (a probe found elsewhere moved it).
        ASSERT_EQ(fetch_by_key(500), 0);
        const std::int64_t before = page_requests();
        ASSERT_NO_FATAL_FAILURE(expect_fetched(probe.key));
        EXPECT_EQ(page_requests() - before, probe.pages);
      }
    }
  }
}

// A tree dropped between two fetches and built again takes the freed pages again, the
// remembered leaf's id among them: the second fetch answers from the new tree.
TEST_F(RememberedLeafFetchTest, ATreeDroppedAndBuiltAgainBetweenTwoFetchesIsTheOneRead) {
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    model_.clear();
    ASSERT_NO_FATAL_FAILURE(make_keys_of(p, 8));
    std::int32_t leaf = 0;
    ASSERT_EQ(fetch_by_key(500, nullptr, &leaf), 0);
    std::array<std::int32_t, drop_block::words> d{};
    d[drop_block::mode] = 1;
    d[drop_block::databank_id] = bank_id;
    d[drop_block::entry] = entry_;
    d[drop_block::check] = check_;
    dkdrp1(d.data());
    ASSERT_EQ(d[drop_block::mode], 0);
    model_.clear();
    // Other keys, so that the old leaf's id holds other records.
    for (std::uint64_t k = 5; k <= 2005; k += 10) {
      ASSERT_EQ(insert(record(k, 1), p.mode), 0);
      model_[k] = 1;
    }
    std::set<std::int32_t> pages = walk_tree(entry_).pages;
    EXPECT_TRUE(pages.contains(leaf));
    for (const std::uint64_t key : {500, 505, 495}) {
      SCOPED_TRACE(key);
      ASSERT_NO_FATAL_FAILURE(expect_fetched(key));
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

class MultiUserRememberedLeafFetchTest : public MultiUserRememberedTest<RememberedLeafFetchTest> {};

// In the multi-user build, threads look up keys that another thread inserts and deletes
// between records that stay (the leaves split and merge, and under the careful protocol
// move to new pages), each lookup right after the fetch of a record that stays nearby,
// so that the leaf of that fetch answers it when nothing changed: a lookup made while its
// key was neither being inserted nor deleted answers as the key stood, found or absent.
TEST_F(MultiUserRememberedLeafFetchTest, ALookupAnswersAsItsKeyStoodWhileAnotherThreadInsertsAndDeletes) {
  ASSERT_TRUE(multi_user());
  constexpr std::int32_t readers = 2;
  constexpr std::int32_t lookups = 6000;
  // The keys that come and go: 401, 402, ... 599 but the tens, which stay.
  constexpr std::uint64_t from = 401;
  constexpr std::uint64_t to = 599;
  bool first = true;
  for (const Protocol& p : {careful_plain, work}) {
    SCOPED_TRACE(p.name);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table_of_tens(p));
    // Per key: moved as a change of it begins and again as it ends (odd while one runs); the
    // key is present after an odd number of changes (an insert first).
    std::vector<std::atomic<std::uint32_t>> stamps(to + 1);
    Failures failures;
    std::atomic<bool> reading{true};
    const auto fail = [&](const std::string& what) { failures.fail(what); };
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < readers; ++t) {
      threads.emplace_back([&, t, slot = take_slot()] {
        if (enqdeq_attach(nullptr, slot) != 0) fail("attach");
        std::mt19937 random(static_cast<std::uint32_t>(t + 1));
        for (std::int32_t i = 0; i < lookups; ++i) {
          const std::uint64_t key = from + random() % (to - from + 1);
          if (key % 10 == 0) continue;
          const std::uint64_t near = key - key % 10 + (random() % 2 == 0 ? 0 : 10);
          if (const std::int32_t r = fetch_by_key(near); r != 0) fail("fetch of " + std::to_string(near));
          const std::uint32_t before = stamps[key].load();
          Bytes found;
          const std::int32_t answer = fetch_by_key(key, &found);
          if (before % 2 == 1 || stamps[key].load() != before) continue;
          const bool present = before / 2 % 2 == 1;
          if (answer != (present ? 0 : fetch_not_found) || (present && found != record(key))) {
            fail("lookup of " + std::to_string(key) + (present ? " (present): " : " (absent): ") +
                 std::to_string(answer));
          }
        }
      });
    }
    std::thread changer([&, slot = take_slot()] {
      if (enqdeq_attach(nullptr, slot) != 0) fail("attach");
      std::mt19937 random(99);
      while (reading.load()) {
        const std::uint64_t key = from + random() % (to - from + 1);
        if (key % 10 == 0) continue;
        const bool insert_it = stamps[key].fetch_add(1) / 2 % 2 == 0;
        const std::int32_t r = insert_it ? insert(record(key), p.mode) : remove(record(key), p.mode);
        stamps[key].fetch_add(1);
        if (r != 0) fail(std::string(insert_it ? "insert" : "delete") + " of " + std::to_string(key));
      }
    });
    for (std::thread& t : threads) t.join();
    reading = false;
    changer.join();
    ASSERT_EQ(failures.count(), 0) << failures.first() << "\n" << kernel_log();
    for (std::uint64_t k = from; k <= to; ++k) {
      if (stamps[k].load() / 2 % 2 == 1) model_[k] = 0;
    }
    ASSERT_NO_FATAL_FAILURE(expect_model());
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
