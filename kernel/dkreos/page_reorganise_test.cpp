// Tests of page split and merge through the change routines: a full root leaf split
// under a new root, entries given to a neighbour instead of a split, a merge and the
// removal of a root with one entry, each under the work and the careful protocol, and
// the careful protocol's order of writes at a leaf split and at index levels.
#include "kernel/dkreos/page_reorganise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/test_support.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t page = 2048;
constexpr std::int32_t e = 100;  // record length of the tables here; keys of 8 bytes
constexpr std::int32_t header = btree_page::header_bytes;

class ReorganiseTest : public TableTest {
 protected:
  void next_case(bool first) {
    if (first) return;
    TearDown();
    SetUp();
  }

  // Keys 10, 20, ..., 200: one full leaf (20 records of 100 bytes), then key 5, which
  // splits it under a new root.
  void two_leaves(std::int32_t kind) {
    ASSERT_NO_FATAL_FAILURE(make_table({.kind = kind}));
    for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k)), 0);
    ASSERT_EQ(page_field(read_pool_page(bank_, read_directory(entry_).root, page), btree_page::fill),
              header + 20 * e);
    ASSERT_EQ(insert(record(5)), 0);
  }

  // The root index page's entries: key (as its last byte pair) and child.
  struct Entry {
    Bytes key;
    std::int32_t child;
  };
  std::vector<Entry> root_entries() const {
    const Bytes root = read_pool_page(bank_, read_directory(entry_).root, page);
    std::vector<Entry> out;
    const std::int32_t ep = btree_page::index_entry_length(shape_.key_length);
    for (std::int32_t at = header; at < page_field(root, btree_page::fill); at += ep) {
      out.push_back({Bytes(root.begin() + at, root.begin() + at + shape_.key_length),
                     page_field(root, static_cast<std::size_t>(at + shape_.key_length))});
    }
    return out;
  }
  Bytes key_of(std::uint64_t k) const {
    const Bytes r = record(k);
    return {r.begin(), r.begin() + shape_.key_length};
  }
  std::int32_t fill_of(std::int32_t id) const {
    return page_field(read_pool_page(bank_, id, page), btree_page::fill);
  }
  std::int32_t careful_count() const { return kw(area::careful_reorganisations); }
};

constexpr std::int32_t careful = 0;
constexpr std::int32_t work = databank_kind::work;

TEST_F(ReorganiseTest, FullRootLeafSplitsInHalvesUnderANewRoot) {
  bool first = true;
  for (const std::int32_t kind : {careful, work}) {
    SCOPED_TRACE(kind);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(make_table({.kind = kind}));
    for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k)), 0);
    const std::int32_t old_root = read_directory(entry_).root;
    const std::int32_t blocks = blocks_in_use(bank_);
    ASSERT_EQ(insert(record(5)), 0);

    EXPECT_EQ(read_directory(entry_).height, 2);
    const std::vector<Entry> entries = root_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, key_of(100));     // the last key of the left half
    EXPECT_EQ(entries[1].key, Bytes(8, 0xFF));  // the high key
    // The right page takes e * ((P - 16) / (2e)) bytes: 10 records.
    EXPECT_EQ(fill_of(entries[1].child), header + 1000);
    EXPECT_EQ(fill_of(entries[0].child), header + 1100);  // 10 records and key 5
    if (kind == work) {
      EXPECT_EQ(entries[0].child, old_root);  // split in place
      EXPECT_EQ(blocks_in_use(bank_), blocks + 2);
    } else {
      // The left half moved to a new id; the old one waits for the new root's write.
      EXPECT_NE(entries[0].child, old_root);
      EXPECT_EQ(blocks_in_use(bank_), blocks + 3);
      // On disk: the new root with its single entry (the high key over the old root).
      const Page on_disk = file_page("BANK", read_directory(entry_).root);
      EXPECT_EQ(page_field(on_disk, btree_page::fill), header + 12);
      EXPECT_EQ(page_field(on_disk, header + 8), old_root);
      // The two halves are not written yet: the root's buffer waits for them.
      EXPECT_EQ(page_field(file_page("BANK", entries[0].child), btree_page::fill), 0);
      EXPECT_EQ(page_field(file_page("BANK", entries[1].child), btree_page::fill), 0);
    }
    const TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records.size(), 21u);
  }
}

TEST_F(ReorganiseTest, FullPageGivesEntriesToItsRightNeighbourInsteadOfSplitting) {
  bool first = true;
  for (const std::int32_t kind : {careful, work}) {
    SCOPED_TRACE(kind);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(two_leaves(kind));
    for (std::uint64_t k = 11; k <= 19; ++k) ASSERT_EQ(insert(record(k)), 0);  // the left leaf is full
    const std::int32_t tree_pages = static_cast<std::int32_t>(walk_tree(entry_).pages.size());
    ASSERT_EQ(insert(record(21)), 0);

    const std::vector<Entry> entries = root_entries();
    ASSERT_EQ(entries.size(), 2u);  // no page was added
    EXPECT_EQ(static_cast<std::int32_t>(walk_tree(entry_).pages.size()), tree_pages);
    // Five records (60 to 100) moved right; the parent's key for the left page follows.
    EXPECT_EQ(entries[0].key, key_of(50));
    EXPECT_EQ(fill_of(entries[0].child), header + 16 * e);
    EXPECT_EQ(fill_of(entries[1].child), header + 15 * e);
    const TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records.size(), 31u);
  }
}

TEST_F(ReorganiseTest, MergeFreesOnePageAndARootWithOneEntryGoesAtTheNextDelete) {
  bool first = true;
  for (const std::int32_t kind : {careful, work}) {
    SCOPED_TRACE(kind);
    next_case(std::exchange(first, false));
    ASSERT_NO_FATAL_FAILURE(two_leaves(kind));  // left 5, 10..100; right 110..200
    ASSERT_EQ(remove(record(5)), 0);
    ASSERT_EQ(remove(record(10)), 0);
    const std::int32_t blocks = blocks_in_use(bank_);
    // The left page (9 records after this delete) is merged with the right one.
    ASSERT_EQ(remove(record(20)), 0);
    std::vector<Entry> entries = root_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, Bytes(8, 0xFF));  // the surviving entry keeps the upper key
    EXPECT_EQ(fill_of(entries[0].child), header + 18 * e);
    EXPECT_EQ(walk_tree(entry_).pages.size(), 2u);
    if (kind == work) {
      EXPECT_EQ(blocks_in_use(bank_), blocks - 1);
    }

    ASSERT_EQ(remove(record(30)), 0);
    const Directory d = read_directory(entry_);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.root, entries[0].child);
    if (kind == work) {
      EXPECT_EQ(blocks_in_use(bank_), blocks - 2);
    }
    const TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records.size(), 17u);
    // A root that is a leaf stays, however empty.
    for (std::uint64_t k = 40; k <= 190; k += 10) ASSERT_EQ(remove(record(k)), 0);
    EXPECT_EQ(read_directory(entry_).height, 1);
  }
}

TEST_F(ReorganiseTest, WithoutReleaseRecordsALeafSplitIsWrittenAtOnce) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k)), 0);
  const std::int32_t old_root = read_directory(entry_).root;
  const std::int32_t blocks = blocks_in_use(bank_);
  // Every free entry of the open-table area is taken: no release record is left.
  std::vector<std::int32_t> taken;
  for (std::int32_t r = dkhma0_c(kw(area::table_hash)); r != 0; r = dkhma0_c(kw(area::table_hash))) {
    taken.push_back(r);
  }
  ASSERT_EQ(insert(record(5)), 0);
  for (const std::int32_t r : taken) dkhmp0_c(kw(area::table_hash), r);

  const std::vector<Entry> entries = root_entries();
  ASSERT_EQ(entries.size(), 2u);
  // Both halves and the root are on disk, and the old id is free again.
  // The left half is on disk as the split left it, before key 5 went in.
  EXPECT_EQ(page_field(file_page("BANK", entries[0].child), btree_page::fill), header + 1000);
  EXPECT_EQ(page_field(file_page("BANK", entries[1].child), btree_page::fill), header + 1000);
  EXPECT_EQ(page_field(file_page("BANK", read_directory(entry_).root), btree_page::fill), header + 24);
  EXPECT_NE(entries[0].child, old_root);
  EXPECT_EQ(blocks_in_use(bank_), blocks + 2);
  EXPECT_EQ(walk_tree(entry_).fault, "");
}

// A split leaves both leaves registered under the parent, which waits for them; the left one
// then reaches the disk alone (written out of the pool's way, as any page that waits for
// nothing may be), the right one stays registered. Once the release records run
// out, a merge that absorbs that leaf writes X and the parent at once and keeps the emptied
// leaf held until the parent is on disk; the parent's write must not wait for that leaf
// (a wait for the hold the merge itself keeps: a fatal stop of the single-user build, a hang
// of the multi-user build). Its id is new, so nothing on the disk names it: it is freed
// unwritten, and the tree in the file is the merged one.
TEST_F(ReorganiseTest, AMergeWithoutReleaseRecordsFreesTheEmptiedLeafItsParentWaitedFor) {
  constexpr std::int32_t synchronous = change_mode::synchronous;
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k), synchronous), 0);
  ASSERT_EQ(insert(record(5)), 0);  // left 5, 10..100; right 110..200
  ASSERT_EQ(remove(record(5)), 0);
  ASSERT_EQ(remove(record(10)), 0);
  const std::vector<Entry> split = root_entries();
  ASSERT_EQ(split.size(), 2u);
  auto page_block = [&](std::int32_t id) {
    return std::array<std::int32_t, request::words>{bank_, id, page};
  };
  auto left = page_block(split[0].child);
  const std::int32_t left_buffer = dkget0_c(left.data(), get_mode::change);
  ASSERT_GT(left_buffer, 0);
  ASSERT_EQ(dkwrp0_c(left.data(), write_mode::through, left_buffer), 0);
  auto right = page_block(split[1].child);
  const std::int32_t right_buffer = dkget0_c(right.data(), get_mode::read_if_held);
  ASSERT_GT(right_buffer, 0);
  EXPECT_NE(dkgpa0_c(bcb_field_code::write_dependency, right_buffer), 0);  // the parent waits for it
  dkput0_c(put_mode::read_release, right_buffer);
  // The root's release record, which holds the old id of the split leaf, is filled up with
  // pages as eleven more moves would have left there: the next id needs a record of its own.
  auto root = page_block(read_directory(entry_).root);
  const std::int32_t root_buffer = dkget0_c(root.data(), get_mode::change);
  ASSERT_GT(root_buffer, 0);
  for (std::int32_t i = 1; i < release_record::slots; ++i) {
    auto taken = page_block(0);
    ASSERT_EQ(dkhld0_c(taken.data(), allocate_only), 0);
    ASSERT_EQ(dkrpl0_c(root_buffer, taken[request::page_id], page), 0);
  }
  dkput0_c(put_mode::change_release, root_buffer);
  const std::int32_t blocks = blocks_in_use(bank_);
  {
    const NoReleaseRecords none;
    // The left leaf (9 records after this delete) absorbs the right one.
    ASSERT_EQ(code_in_child([&] { return remove(record(20), synchronous); }), 0);
    ASSERT_EQ(remove(record(20), synchronous), 0);
  }
  const std::vector<Entry> merged = root_entries();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(fill_of(merged[0].child), header + 18 * e);
  // The left leaf took a new id; its old one and the emptied leaf's are free, and so are the
  // twelve ids of the root's list, the root being on the disk.
  EXPECT_EQ(blocks_in_use(bank_), blocks + 1 - 2 - release_record::slots);
  ASSERT_NO_FATAL_FAILURE(reopen());
  const TreeWalk w = walk_tree(entry_);
  EXPECT_EQ(w.fault, "");
  EXPECT_EQ(w.records.size(), 18u);
}

// A change of mode -2 (synchronous) is on the disk when it returns: every page it changed
// is written, children before the pages that name them. A leaf that a reorganisation moved
// or made (the careful protocol gives it a new id) is named by its parent in the pool only
// until that parent is written; a change written to such a leaf alone would leave the
// parent on the disk naming the leaf's old copy, and a stop right after the change (the
// pool lost) would bring back the tree without it. The leaf may be reorganised by the
// change itself or by an earlier change whose pages still wait in the pool, and reached by
// a descent or by an update in the leaf of the last fetch. Such a leaf may also have
// reached the disk alone since (written out of the pool's way, which ends its wait): the
// parent in the pool still names its new id, the parent on the disk its old copy.
TEST_F(ReorganiseTest, ASynchronousChangeInALeafWithANewIdIsOnTheDiskWhenItReturns) {
  constexpr std::int32_t synchronous = change_mode::synchronous;
  enum class Change { insert, remove, update_after_fetch };
  struct Case {
    const char* what;
    bool two_leaves;                   // else one full root leaf, keys 10..200
    std::vector<std::uint64_t> added;  // plain inserts after that
    bool on_disk;                      // the tree flushed before the change
    Change change;
    std::uint64_t key;
    std::uint64_t written_alone = 0;  // the leaf of this key written alone before the change
  };
  const std::vector<std::uint64_t> left_full = {11, 12, 13, 14, 15, 16, 17, 18, 19};
  std::vector<std::uint64_t> both_full = left_full;
  for (const std::uint64_t k : left_full) both_full.push_back(k + 100);
  const Case cases[] = {
      {"a full root leaf splits under a new root", false, {}, true, Change::insert, 5},
      {"a full leaf gives records to its neighbour", true, left_full, true, Change::insert, 21},
      {"a full leaf splits under the root", true, both_full, true, Change::insert, 21},
      {"a leaf merges with its neighbour", true, {}, true, Change::remove, 20},
      {"an insert in a leaf an earlier split left in the pool", true, {}, false, Change::insert, 25},
      {"an update where the last fetch found its record", true, {}, false, Change::update_after_fetch, 150},
      {"an insert in a leaf split earlier, written since", true, {}, false, Change::insert, 25, 20},
      {"an update after a fetch, its leaf written", true, {}, false, Change::update_after_fetch, 150, 150},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case(std::exchange(first, false));
    if (c.two_leaves) {
      ASSERT_NO_FATAL_FAILURE(two_leaves(careful));  // left 5, 10..100; right 110..200
      if (c.change == Change::remove) {
        ASSERT_EQ(remove(record(5)), 0);
        ASSERT_EQ(remove(record(10)), 0);
      }
    } else {
      ASSERT_NO_FATAL_FAILURE(make_table({}));
      for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k)), 0);
    }
    for (const std::uint64_t k : c.added) ASSERT_EQ(insert(record(k)), 0);
    if (c.on_disk) {
      ASSERT_NO_FATAL_FAILURE(flush_and_forget());
    }
    if (c.written_alone != 0) {
      std::array<std::int32_t, request::words> leaf{bank_, 0, page};
      ASSERT_EQ(fetch_by_key(c.written_alone, nullptr, &leaf[request::page_id]), 0);
      const std::int32_t buffer = dkget0_c(leaf.data(), get_mode::change);
      ASSERT_GT(buffer, 0);
      ASSERT_NE(dkgpa0_c(bcb_field_code::write_dependency, buffer), 0) << "the parent waits for the leaf";
      ASSERT_EQ(dkwrp0_c(leaf.data(), write_mode::through, buffer), 0);
    }
    const std::int32_t reorganisations = careful_count();
    switch (c.change) {
      case Change::insert:
        ASSERT_EQ(insert(record(c.key), synchronous), 0);
        break;
      case Change::remove:
        ASSERT_EQ(remove(record(c.key), synchronous), 0);
        break;
      case Change::update_after_fetch:
        ASSERT_EQ(fetch_by_key(c.key), 0);
        ASSERT_EQ(update(record(c.key, 1), e, synchronous), 0);
        break;
    }
    if (c.on_disk) {
      ASSERT_GT(careful_count(), reorganisations) << "the change reorganised a leaf";
    }
    const std::vector<Bytes> in_pool = walk_tree(entry_).records;
    const Bytes changed = c.change == Change::update_after_fetch ? record(c.key, 1) : record(c.key);
    ASSERT_EQ(std::count(in_pool.begin(), in_pool.end(), changed), c.change == Change::remove ? 0 : 1);
    // A stop: nothing the pool holds of the bank reaches the disk any more.
    std::array<std::int32_t, request::words> forget{};
    forget[request::databank] = bank_;
    ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
    const TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_TRUE(w.records == in_pool)
        << w.records.size() << " records on the disk, " << in_pool.size() << " in the pool before the stop";
  }
}

// A synchronous change whose leaf waits for its parent writes the leaf, then the parent.
// When the parent's write fails, the change answers the parent's I/O error, and the disk
// holds the tree as it was, whole: the leaf's new copy is there, but nothing on the disk
// names it. The pool keeps the change, the parent marked failed, and the next use of the
// parent writes it first: the next synchronous change through it answers 0 only with both on
// the disk.
TEST_F(ReorganiseTest, ASynchronousChangeWhoseParentsWriteFailsLeavesTheOldTreeOnTheDisk) {
  constexpr std::int32_t synchronous = change_mode::synchronous;
  ASSERT_NO_FATAL_FAILURE(two_leaves(careful));  // left 5, 10..100; right 110..200, in the pool
  const auto stop_and_walk = [&] {
    std::array<std::int32_t, request::words> forget{};
    forget[request::databank] = bank_;
    EXPECT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
    return walk_tree(entry_);
  };
  std::vector<Bytes> before;
  for (std::uint64_t k = 10; k <= 200; k += 10) before.push_back(record(k));
  // The writes of the change: the leaf, the right leaf (which the parent also waits for),
  // the parent.
  // (Nothing reads the tree through the pool before the stop: a read of the parent would
  // write it first.)
  arm_io_failure(IoKind::write, 3, EIO);
  EXPECT_EQ(insert(record(25), synchronous), err::index_io_undefined);
  disarm_io_faults();
  {
    const TreeWalk w = stop_and_walk();
    EXPECT_EQ(w.fault, "");
    EXPECT_TRUE(w.records == before) << w.records.size() << " records on the disk";
  }

  ASSERT_NO_FATAL_FAILURE(next_case(false));
  ASSERT_NO_FATAL_FAILURE(two_leaves(careful));
  arm_io_failure(IoKind::write, 3, EIO);
  EXPECT_EQ(insert(record(25), synchronous), err::index_io_undefined);
  disarm_io_faults();
  ASSERT_EQ(insert(record(26), synchronous), 0);
  const std::vector<Bytes> in_pool = walk_tree(entry_).records;
  ASSERT_EQ(in_pool.size(), 23u);
  const TreeWalk w = stop_and_walk();
  EXPECT_EQ(w.fault, "");
  EXPECT_TRUE(w.records == in_pool) << w.records.size() << " records on the disk";
}

// With the disk full a split is given up: the descent goes on, and the insert fails only
// because the leaf itself has no room. Nothing is lost and the tree stays sound.
TEST_F(ReorganiseTest, SplitWithTheDiskFullIsGivenUp) {
  bool first = true;
  for (const std::int32_t kind : {careful, work}) {
    SCOPED_TRACE(kind);
    next_case(std::exchange(first, false));
    // The bitmap page, the header page and room for two more pages.
    ASSERT_NO_FATAL_FAILURE(make_table({.kind = kind, .pages = 4}));
    for (std::uint64_t k = 10; k <= 200; k += 10) ASSERT_EQ(insert(record(k)), 0);
    arm_io_failure(IoKind::extend, 1, ENOSPC);
    EXPECT_EQ(insert(record(5)), err::disk_full_21);  // the new root fits, the split's page not
    disarm_io_faults();
    TreeWalk w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records.size(), 20u);
    ASSERT_EQ(insert(record(5)), 0);
    w = walk_tree(entry_);
    EXPECT_EQ(w.fault, "");
    EXPECT_EQ(w.records.size(), 21u);
  }
}

// A full index page below the root cannot be split for want of a page;
// the split is given up and the insert still succeeds in the leaf below, which has room.
TEST_F(ReorganiseTest, FullIndexPageStaysWhenNoPageIsLeftAndTheLeafTakesTheRecord) {
  // Keys and records of 400 bytes: five records a leaf, five entries an index page.
  ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 400, .record_length = 400, .pages = 4}));
  const std::int32_t ep = btree_page::index_entry_length(400);
  auto number = [](const Bytes& p, std::int32_t at) {
    std::uint64_t v = 0;
    for (std::int32_t i = 392; i < 400; ++i) v = v << 8 | p[static_cast<std::size_t>(at + i)];
    return v;
  };
  // Ascending keys until the last index page of level 2 is full while its first leaf is
  // not and the root has room.
  std::uint64_t target = 0;
  std::int32_t full_index = 0;
  for (std::uint64_t k = 10; target == 0 && k < 5000; k += 10) {
    ASSERT_EQ(insert(record(k)), 0);
    const Directory d = read_directory(entry_);
    if (d.height != 3) continue;
    const Bytes root = read_pool_page(bank_, d.root, page);
    const std::int32_t root_fill = page_field(root, btree_page::fill);
    if (root_fill + ep > page) continue;
    const std::int32_t last = page_field(root, static_cast<std::size_t>(root_fill - 4));
    const Bytes index = read_pool_page(bank_, last, page);
    if (page_field(index, btree_page::fill) + ep <= page) continue;
    const Bytes leaf = read_pool_page(bank_, page_field(index, header + 400), page);
    if (page_field(leaf, btree_page::fill) + 400 > page) continue;
    target = number(leaf, header) + 1;
    full_index = last;
  }
  ASSERT_NE(target, 0u);
  // Every page the file holds is taken (the careful moves freed some, and the file grows
  // by more than a page at a time): the next allocation has to extend the file.
  auto last_page = [&] { return page_field(read_pool_page(bank_, 0, page), bitmap::next); };
  while (blocks_in_use(bank_) <= last_page()) {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank_;
    b[request::page_bytes] = page;
    ASSERT_GT(dkhld0_c(b.data(), allocate_only), -1);
  }
  const Bytes before = read_pool_page(bank_, full_index, page);
  arm_io_failure(IoKind::extend, 1, ENOSPC);
  EXPECT_EQ(insert(record(target)), 0);
  disarm_io_faults();
  EXPECT_EQ(read_pool_page(bank_, full_index, page), before);
  EXPECT_EQ(walk_tree(entry_).fault, "");
}

TEST_F(ReorganiseTest, EachCallCountsUnderItsProtocol) {
  ASSERT_NO_FATAL_FAILURE(make_table({}));
  const std::int32_t before = careful_count();
  const std::int32_t work_before = kw(area::work_reorganisations);
  for (std::uint64_t k = 10; k <= 210; k += 10) ASSERT_EQ(insert(record(k)), 0);
  EXPECT_EQ(careful_count(), before + 1);
  EXPECT_EQ(kw(area::work_reorganisations), work_before);
}

// Index-level reorganisations under the careful protocol, with a write failing at each
// point in turn (a crash there): the tree in the file stays sound, whether the stop keeps
// every write that went to the file or, as a machine stop, loses those no sync has made
// durable. Two hazards: an index
// page that absorbs its right neighbour must not reach the disk before the leaves it
// takes over (split or moved under the neighbour, not written yet); and a moved index
// page's old copy stays on disk until the parent is written, so the leaves that copy
// names must stay allocated until then, or the other page's move takes one of their ids
// and overwrites it.
class CarefulIndexLevelTest : public BtreeTest {
 protected:
  // `group`: the change's mode, a commit group above 0.
  std::int32_t change(void (*routine)(std::int32_t*), std::int32_t entry, std::int32_t v,
                      std::int32_t group = change_mode::plain) {
    std::vector<std::int32_t> b(change_block::record + record_length / 4 + 1);
    b[change_block::mode] = group;
    b[change_block::entry] = entry;
    b[change_block::check] = table;
    b[change_block::record_length] = record_length;
    const Bytes r = record_of(v, record_length);
    std::memcpy(&b[change_block::record], r.data(), r.size());
    routine(b.data());
    return b[change_block::mode];
  }
  // A machine stop that keeps the unsynced pages `seed` chooses (every one lost for 0),
  // then the restart's open of the file: a failed sync does not outlive the stop.
  void stop_and_reopen(std::uint32_t seed) {
    const std::int32_t slot = kw(databank() + dbce::file_slot);
    drop_unsynced_writes(slot, seed);
    std::array<std::int32_t, request::words> forget{};
    forget[request::databank] = databank();
    ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
    std::array<std::int32_t, fcb::words> file{};
    file[fcb::slot] = slot;
    mdrdsc(file.data());
    ASSERT_EQ(file[fcb::status], 0);
    file = {};
    file[fcb::status] = open_mode::read_write + open_mode::as_given_offset;
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(bank_->path().size());
    mdrdso(file.data(), reinterpret_cast<const std::uint8_t*>(bank_->path().data()), &offset, &length);
    ASSERT_EQ(file[fcb::status], 0);
    ASSERT_EQ(file[fcb::slot], slot);
  }
  // Takes the free pages within the file: every later allocation extends it.
  void take_free_pages() {
    std::array<std::int32_t, request::words> taken{};
    taken[request::databank] = databank();
    taken[request::page_bytes] = databank_page_bytes;
    do {
      ASSERT_EQ(dkhld0_c(taken.data(), allocate_only), 0);
    } while (taken[request::page_id] < bank_pages - 1);
  }

  // Starts the next case on a fresh databank, unless it is the first and the fixture's
  // stop already drops (or keeps) unsynced writes as the case needs.
  void fresh_case(bool& first, bool drops_unsynced_writes) {
    if (!std::exchange(first, false) || drops_unsynced_writes != stop_drops_unsynced_writes_) {
      TearDown();
      stop_drops_unsynced_writes_ = drops_unsynced_writes;
      SetUp();
    }
  }
  // A table of `leaves` full leaves of keys 10, 20, ... under index pages of `per_index`
  // entries, built with `levels` levels and flushed to the file: its entry.
  std::int32_t flushed_tree(std::int32_t leaves, std::int32_t per_index, std::size_t levels = 3) {
    const std::int32_t entry = create_table(table, key_length, record_length);
    std::vector<Bytes> records;
    for (std::int32_t v = 1; v <= 10 * leaves; ++v) records.push_back(record_of(v * 10, record_length));
    EXPECT_EQ(build_tree(entry, records, 10, per_index).levels.size(), levels);
    EXPECT_EQ(flush_databank(), 0);
    return entry;
  }
  // The tree of 18 leaves under I1 (15 entries) and I2 (3): 1515 splits the first leaf under
  // I2, the free pages are taken, and deleting 1800 moves I2 alone (it takes the one page the
  // file grows by; I1's move finds the disk full). The table's entry.
  std::int32_t right_index_page_moved_alone() {
    const std::int32_t entry = flushed_tree(18, 15);
    EXPECT_EQ(change(dkins1, entry, 1515), 0);
    take_free_pages();
    if (HasFatalFailure()) return entry;
    arm_io_failure(IoKind::extend, 2, ENOSPC);
    EXPECT_EQ(change(dkdel1, entry, 1800), 0);
    disarm_io_faults();
    return entry;
  }
  std::int32_t flush_databank(std::int32_t mode = flush_mode::databank) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = databank();
    return dkpag0_c(flush.data(), mode);
  }
  // The values of `expected` whose records the walk did not reach.
  static std::vector<std::int32_t> missing_from(const TreeWalk& walk,
                                                const std::vector<std::int32_t>& expected) {
    std::vector<std::int32_t> missing;
    for (const std::int32_t v : expected) {
      if (std::find(walk.records.begin(), walk.records.end(), record_of(v, record_length)) ==
          walk.records.end())
        missing.push_back(v);
    }
    return missing;
  }

  static constexpr std::int32_t table = 901;
  static constexpr std::int32_t key_length = 100;
  static constexpr std::int32_t record_length = 200;  // ten records fill a leaf
};

TEST_F(CarefulIndexLevelTest, TreeInTheFileIsSoundWhicheverWriteFails) {
  struct Case {
    const char* what;
    std::int32_t leaves;     // full leaves of keys 10, 20, ...
    std::int32_t per_index;  // entries of the level-2 pages I1, I2
    std::int32_t split;      // inserted: splits the first leaf of I2 (registered under I2)
    std::int32_t removed;    // deleted: reorganises I1 and I2
  };
  const Case cases[] = {
      {"I1 (3 entries) absorbs I2 (4)", 6, 3, 315, 10},
      {"I2 (4 entries, the last) takes entries from I1 (15): both move", 18, 15, 1515, 1800},
  };
  // A stop of the process keeps every write; a machine stop (seed 0) loses the unforced
  // ones, or (seeds above 0) the disk wrote some unsynced pages and not others.
  struct Stop {
    bool machine = false;
    std::uint32_t seed = 0;
  };
  bool first = true;
  for (const Stop stop : {Stop{}, Stop{true, 0}, Stop{true, 1}, Stop{true, 2}}) {
    const bool machine_stop = stop.machine;
    for (const Case& c : cases) {
      for (std::uint32_t failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE(::testing::Message()
                     << c.what << ", write " << failing << " fails"
                     << (machine_stop ? ", unsynced writes lost, seed " : ", every write kept")
                     << (machine_stop ? std::to_string(stop.seed) : ""));
        fresh_case(first, machine_stop);
        const std::int32_t entry = flushed_tree(c.leaves, c.per_index);
        ASSERT_EQ(change(dkins1, entry, c.split), 0);
        arm_io_failure(IoKind::write, failing, EIO);
        change(dkdel1, entry, c.removed);
        disarm_io_faults();
        // A machine stop loses what no sync has made durable, the children written unforced
        // among it; a stop of the process alone keeps it.
        if (machine_stop) drop_unsynced_writes(kw(databank() + dbce::file_slot), stop.seed);
        ASSERT_EQ(flush_databank(flush_mode::forget), 0);
        EXPECT_EQ(walk_tree(entry).fault, "");
      }
    }
  }
}

// A moved index page keeps, until its parent is written, the ids of the leaves its old
// copy names (the pages its release list took back); once the reorganisation is done they
// are free again: the table's space is its tree's pages and nothing more.
TEST_F(CarefulIndexLevelTest, LeavesTheOldCopyOfAMovedIndexPageNamesAreFreedAfterItsParent) {
  struct Case {
    const char* what;
    std::int32_t leaves;
    std::int32_t per_index;
    std::int32_t split;
    std::int32_t removed;
  };
  const Case cases[] = {
      {"I1 (3 entries) absorbs I2 (4)", 6, 3, 315, 10},
      {"I2 (4 entries, the last) takes entries from I1 (15): both move", 18, 15, 1515, 1800},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_case(first, stop_drops_unsynced_writes_);
    const std::int32_t entry = flushed_tree(c.leaves, c.per_index);
    const std::int32_t outside_tree = blocks_in_use(databank()) - walk_tree(entry).blocks;
    ASSERT_EQ(change(dkins1, entry, c.split), 0);
    ASSERT_EQ(change(dkdel1, entry, c.removed), 0);
    // Pages let go by a write that a flush completes are freed at the next allocation.
    ASSERT_EQ(flush_databank(), 0);
    std::array<std::int32_t, request::words> taken{};
    taken[request::databank] = databank();
    taken[request::page_bytes] = databank_page_bytes;
    ASSERT_EQ(dkhld0_c(taken.data(), allocate_only), 0);
    ASSERT_EQ(dkfre0_c(taken.data(), 0), 0);
    ASSERT_EQ(flush_databank(), 0);
    const TreeWalk walk = walk_tree(entry);
    ASSERT_EQ(walk.fault, "");
    EXPECT_EQ(walk.records.size(), static_cast<std::size_t>(10 * c.leaves));
    EXPECT_EQ(blocks_in_use(databank()) - walk.blocks, outside_tree);
  }
}

// The same with a sync failing in turn as well as a write, and with index-level splits
// (of a page below the root, and of the root): a forced write whose own sync fails has
// reached the file, while the unforced writes no sync completed are lost at the stop.
TEST_F(CarefulIndexLevelTest, TreeInTheFileIsSoundWhicheverWriteOrSyncFails) {
  struct Case {
    const char* what;
    std::int32_t leaves;
    std::int32_t per_index;
    std::size_t levels;
    std::int32_t prepared;  // inserted first (0: none)
    std::int32_t value;     // then inserted or deleted, with the fault armed
    bool insert;
  };
  const Case cases[] = {
      {"I1 (3 entries) absorbs I2 (4)", 6, 3, 3, 315, 10, false},
      {"I2 (4 entries, the last) takes entries from I1 (15): both move", 18, 15, 3, 1515, 1800, false},
      {"I2 (19 entries, full, as is I1) splits", 38, 19, 3, 0, 2015, true},
      {"the root (19 entries, full) splits", 19, 19, 2, 0, 1015, true},
  };
  bool first = true;
  // When the file grows, every page the change allocates lies past the file's end: the
  // file is extended by one page and the bitmap page written without syncing first the
  // pages that went unforced before it. Every page of the tree then lies within the end
  // that the bitmap page on disk tells.
  struct Run {
    bool grows = false;
    std::uint32_t seed = 0;  // the stop's choice of unsynced pages kept
  };
  for (const Run run :
       {Run{false, 0}, Run{false, 1}, Run{false, 2}, Run{true, 0}, Run{true, 1}, Run{true, 2}}) {
    const auto [grows, seed] = run;
    const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", grows ? "1" : nullptr);
    for (const IoKind kind : {IoKind::write, IoKind::sync}) {
      for (const Case& c : cases) {
        for (std::uint32_t failing = 1; failing <= 8; ++failing) {
          SCOPED_TRACE(::testing::Message()
                       << c.what << ", " << (kind == IoKind::sync ? "sync " : "write ") << failing
                       << " fails, seed " << seed << (grows ? ", the file grows" : ""));
          // Files with synchronous writes, whose unsynced pages the stop can lose: on files
          // without them no sync is made that could fail.
          fresh_case(first, true);
          const std::int32_t entry = flushed_tree(c.leaves, c.per_index, c.levels);
          if (c.prepared != 0) {
            ASSERT_EQ(change(dkins1, entry, c.prepared), 0);
          }
          if (grows) {
            ASSERT_NO_FATAL_FAILURE(take_free_pages());
            ASSERT_EQ(flush_databank(), 0);
          }
          arm_io_failure(kind, failing, EIO);
          change(c.insert ? dkins1 : dkdel1, entry, c.value);
          disarm_io_faults();
          const std::int32_t slot = kw(databank() + dbce::file_slot);
          ASSERT_NO_FATAL_FAILURE(stop_and_reopen(seed));
          const TreeWalk walk = walk_tree(entry);
          EXPECT_EQ(walk.fault, "");
          if (!walk.pages.empty()) {
            std::vector<std::uint8_t> bitmap(databank_page_bytes);
            std::array<std::int32_t, fcb::words> read{0, -1, slot, 0, databank_page_bytes};
            mdrdsr(read.data(), bitmap.data());
            ASSERT_EQ(read[fcb::status], 1);
            EXPECT_LE(*walk.pages.rbegin(), page_field(bitmap, bitmap::next));
          }
        }
      }
    }
  }
}

// An index-level reorganisation that writes the children of the pages it moves and then
// finds no page to move them to is given up: the index page stays where it is, naming
// children that went to the file unforced. Its later write, by a flush, must not reach
// the disk without them, whichever sync fails and whichever unsynced pages a machine
// stop keeps.
TEST_F(CarefulIndexLevelTest, AnIndexPageLeftInPlaceReachesTheFileAfterTheChildrenItsMoveWrote) {
  struct Case {
    const char* what;
    std::int32_t leaves;
    std::int32_t per_index;
    std::int32_t split;  // inserted first: a leaf split under I2 gives I2 two children to write
    std::int32_t removed;
  };
  const Case cases[] = {
      // I1 would move and take I2's entries; I2's children go to the file before.
      {"I1 (3 entries) would absorb I2 (4)", 6, 3, 315, 10},
      {"I2 (4 entries, the last) would take entries from I1 (15), both moving", 18, 15, 1515, 1800},
  };
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  for (const Case& c : cases) {
    for (std::uint32_t seed = 0; seed <= 3; ++seed) {
      for (std::uint32_t failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(::testing::Message()
                     << c.what << ", sync " << failing << " of the flush fails, seed " << seed);
        fresh_case(first, true);
        const std::int32_t entry = flushed_tree(c.leaves, c.per_index);
        ASSERT_EQ(change(dkins1, entry, c.split), 0);
        ASSERT_NO_FATAL_FAILURE(take_free_pages());
        const std::int32_t writes_before = kw(area::pages_written);
        arm_io_failure(IoKind::extend, 1, ENOSPC);
        EXPECT_EQ(change(dkdel1, entry, c.removed), 0);  // the reorganisation given up, the delete done
        disarm_io_faults();
        ASSERT_GT(kw(area::pages_written), writes_before);  // the children were written
        arm_io_failure(IoKind::sync, failing, EIO);
        flush_databank();
        disarm_io_faults();
        ASSERT_NO_FATAL_FAILURE(stop_and_reopen(seed));
        EXPECT_EQ(walk_tree(entry).fault, "");
      }
    }
  }
}

// A shift at an index level moves the right page first; should the left page then find no
// page to move to, the right page's move is completed alone: its new copy written, the
// parent made to name it. A write or sync failing there must not take the right page's
// changes (the leaves split or moved under it since it was last written) out of the tree
// while the change goes on as if only given up: whatever the change answers, every record
// but the one it deleted is still reached, and the tree in the file stays sound.
TEST_F(CarefulIndexLevelTest, ARightPageMovedAloneKeepsItsChangesWhicheverWriteOrSyncFails) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  for (const IoKind kind : {IoKind::write, IoKind::sync}) {
    for (std::uint32_t failing = 0; failing <= 8; ++failing) {
      SCOPED_TRACE(::testing::Message()
                   << (kind == IoKind::sync ? "sync " : "write ") << failing << " fails");
      fresh_case(first, true);
      // I2 (4 entries, the last) takes entries from I1 (15), both moving; the leaf split
      // under I2 leaves it changed, with two children and a release list. The free pages
      // taken, I2's move takes the one page the file grows by and I1's finds the disk full.
      const std::int32_t entry = flushed_tree(18, 15);
      ASSERT_EQ(change(dkins1, entry, 1515), 0);
      ASSERT_NO_FATAL_FAILURE(take_free_pages());
      arm_io_failure(IoKind::extend, 2, ENOSPC);
      if (failing != 0) arm_io_failure(kind, failing, EIO);
      const std::int32_t answer = change(dkdel1, entry, 1800);
      disarm_io_faults();
      // The values the tree must still hold: every one, 1515 among them, but 1800 once deleted.
      std::vector<std::int32_t> expected{1515};
      for (std::int32_t v = 10; v <= 1800; v += 10) {
        if (v != 1800 || answer != 0) expected.push_back(v);
      }
      // A page whose write failed, and fails again when it is read (the file's sync has
      // failed), is not read: its readers get the error rather than another tree.
      const TreeWalk walk = walk_tree(entry);
      if (!walk.fault.starts_with("page unreadable")) {
        EXPECT_EQ(walk.fault, "");
        EXPECT_EQ(missing_from(walk, expected), std::vector<std::int32_t>{})
            << "the change answered " << answer;
        EXPECT_EQ(walk.records.size(), expected.size());
      }
      flush_databank();
      ASSERT_NO_FATAL_FAILURE(stop_and_reopen(1));
      EXPECT_EQ(walk_tree(entry).fault, "");
    }
  }
}

// A right page moved alone is registered with its parent and written with it at once,
// its new copy first: should the copy's write fail, the parent waits in the pool for a
// later flush to write the copy and then it, and the parent on disk names the old copy,
// whose leaves stay allocated until then. Whichever write or sync of the change, of a
// later change under the new copy and of that flush fails, pages allocated and written
// after it never land on a page the tree in the file names, whichever unsynced pages a
// machine stop keeps.
TEST_F(CarefulIndexLevelTest, ARightPageMovedAloneReachesTheFileAfterItsNewCopyAndItsOldLeavesStayUntilThen) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  for (const IoKind kind : {IoKind::write, IoKind::sync}) {
    for (std::uint32_t failing = 0; failing <= 8; ++failing) {
      for (std::uint32_t flush_failing = 0; flush_failing <= 2; ++flush_failing) {
        SCOPED_TRACE(::testing::Message() << (kind == IoKind::sync ? "sync " : "write ") << failing
                                          << " fails, then write " << flush_failing << " of the flush");
        fresh_case(first, true);
        // As above: I2 moves alone, I1 finding the disk full. Then 1615 goes into the full
        // leaf under I2 that follows 1515's split, which gives entries to its left
        // neighbour: both leaves move, registered with I2's new copy.
        const std::int32_t entry = flushed_tree(18, 15);
        ASSERT_EQ(change(dkins1, entry, 1515), 0);
        ASSERT_NO_FATAL_FAILURE(take_free_pages());
        arm_io_failure(IoKind::extend, 2, ENOSPC);
        if (failing != 0) arm_io_failure(kind, failing, EIO);
        change(dkdel1, entry, 1800);
        change(dkins1, entry, 1615);
        disarm_io_faults();
        if (flush_failing != 0) arm_io_failure(IoKind::write, flush_failing, EIO);
        flush_databank();
        disarm_io_faults();
        // Pages of something else, zeros, taken from the lowest free ids on, written by a
        // flush whose sync fails: the stop keeps some of them and not others.
        for (std::int32_t n = 0; n < 8; ++n) {
          std::array<std::int32_t, request::words> taken{};
          taken[request::databank] = databank();
          taken[request::page_bytes] = databank_page_bytes;
          const std::int32_t buffer = dkhld0_c(taken.data(), allocate_with_buffer);
          if (buffer <= 0) break;  // the file refuses what a failed sync should have forced
          dkput0_c(put_mode::changed, buffer);
        }
        arm_io_failure(IoKind::sync, 1, EIO);
        flush_databank();
        disarm_io_faults();
        ASSERT_NO_FATAL_FAILURE(stop_and_reopen(1));
        EXPECT_EQ(walk_tree(entry).fault, "");
      }
    }
  }
}

// An index page moved alone is on the disk, and named there, before leaves move under it:
// a copy that nothing on disk named would free at its own write the old ids of those
// leaves, which its old copy, still named, names. Here the new copy is written alone, as
// to make room in the pool, and pages allocated after take the lowest free ids.
TEST_F(CarefulIndexLevelTest, ARightPageMovedAloneIsNamedOnTheDiskBeforeLeavesMoveUnderIt) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  fresh_case(first, true);
  // As above: I2 moves alone; then leaves move under its new copy.
  const std::int32_t entry = right_index_page_moved_alone();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(change(dkins1, entry, 1615), 0);
  // The new copy of I2, the root's last child, written alone.
  const Bytes root = read_pool_page(databank(), read_directory(entry).root, databank_page_bytes);
  std::array<std::int32_t, request::words> i2{};
  i2[request::databank] = databank();
  i2[request::page_id] = page_field(root, static_cast<std::size_t>(page_field(root, btree_page::fill) - 4));
  i2[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(i2.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  ASSERT_EQ(dkwrp0_c(i2.data(), write_mode::through, buffer), 0);
  // Pages of something else, zeros, taken from the lowest free ids on and written.
  for (std::int32_t n = 0; n < 8; ++n) {
    std::array<std::int32_t, request::words> taken{};
    taken[request::databank] = databank();
    taken[request::page_bytes] = databank_page_bytes;
    const std::int32_t zeros = dkhld0_c(taken.data(), allocate_with_buffer);
    ASSERT_GT(zeros, 0);
    ASSERT_EQ(dkwrp0_c(taken.data(), write_mode::through, zeros), 0);
  }
  ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
  EXPECT_EQ(walk_tree(entry).fault, "");
}

// A right page moved alone at an index level is reachable on disk only through its parent,
// which names its old copy there until written. A change in a commit group that moves
// leaves under the new copy is on the disk once its group's flush succeeds; and the leaves
// the old copy names stay allocated while the parent on disk names it, however often the
// new copy is written meanwhile, so pages of something else written later never land on
// them.
TEST_F(CarefulIndexLevelTest, GroupsFlushedUnderARightPageMovedAloneReachTheFileThroughItsParent) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  const auto flush_group = [](std::int32_t group) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = group;
    return dkpag0_c(flush.data(), flush_mode::group);
  };
  bool first = true;
  for (const bool second_group : {false, true}) {
    SCOPED_TRACE(second_group ? "two groups flushed, then pages of something else written"
                              : "one group flushed");
    fresh_case(first, true);
    // As above: I2 moves alone, I1 finding the disk full, outside any group.
    const std::int32_t entry = right_index_page_moved_alone();
    ASSERT_FALSE(HasFailure());
    // Group 1 moves the two leaves after 1515's split under I2's new copy; group 2 fills
    // the last leaf, which then moves.
    std::vector<std::int32_t> committed{1615};
    ASSERT_EQ(change(dkins1, entry, 1615, 1), 0);
    ASSERT_EQ(flush_group(1), 0);
    if (second_group) {
      for (const std::int32_t v : {1795, 1796}) {
        ASSERT_EQ(change(dkins1, entry, v, 2), 0);
        committed.push_back(v);
      }
      ASSERT_EQ(flush_group(2), 0);
      for (std::int32_t n = 0; n < 8; ++n) {
        std::array<std::int32_t, request::words> taken{};
        taken[request::databank] = databank();
        taken[request::page_bytes] = databank_page_bytes;
        const std::int32_t zeros = dkhld0_c(taken.data(), allocate_with_buffer);
        ASSERT_GT(zeros, 0);
        ASSERT_EQ(dkwrp0_c(taken.data(), write_mode::through, zeros), 0);
      }
    }
    ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
    const TreeWalk walk = walk_tree(entry);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(missing_from(walk, committed), std::vector<std::int32_t>{});
  }
}

// The same after a failed write of an index-level shift, which leaves the parent naming
// the new copies in the pool and waiting for them: an ordinary shift moving both pages, or
// I2's move completed alone without a release record, which writes the new copy and the
// parent at once. While the databank stays in use, commit groups flushed under a new copy
// are on the disk, and pages written later never land on the tree in the file. (A
// databank stopped by the failure promises nothing more than a sound tree in the file.)
TEST_F(CarefulIndexLevelTest, GroupsFlushedUnderIndexPagesWhoseWriteFailedReachTheFileThroughTheirParent) {
  const auto flush_group = [](std::int32_t group) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = group;
    return dkpag0_c(flush.data(), flush_mode::group);
  };
  bool first = true;
  for (const bool alone : {false, true}) {
    for (std::uint32_t failing = 1; failing <= 6; ++failing) {
      SCOPED_TRACE(::testing::Message() << (alone ? "I2 moved alone without a release record, " : "")
                                        << "write " << failing << " fails");
      fresh_case(first, true);
      std::optional<tavik::testing::ScopedEnv> one_page;
      if (alone) one_page.emplace("TAVIK_EXTEND", "1");
      // I2 (4 entries, the last) takes entries from I1 (15), both moving, or I2 alone, I1
      // finding the disk full; one write fails.
      const std::int32_t entry = flushed_tree(18, 15);
      ASSERT_EQ(change(dkins1, entry, 1515), 0);
      if (alone) {
        ASSERT_NO_FATAL_FAILURE(take_free_pages());
        arm_io_failure(IoKind::extend, 2, ENOSPC);
      }
      arm_io_failure(IoKind::write, failing, EIO);
      {
        std::optional<NoReleaseRecords> none;
        if (alone) none.emplace();
        change(dkdel1, entry, 1800);
      }
      disarm_io_faults();
      if (kw(databank() + dbce::error) == 0) {
        // Group 1 moves leaves under I2's new copy; group 2 fills the last leaf, which moves.
        std::vector<std::int32_t> committed;
        for (const std::int32_t group : {1, 2}) {
          for (const std::int32_t v :
               group == 1 ? std::vector<std::int32_t>{1615} : std::vector<std::int32_t>{1795, 1796}) {
            ASSERT_EQ(change(dkins1, entry, v, group), 0);
            committed.push_back(v);
          }
          ASSERT_EQ(flush_group(group), 0);
        }
        for (std::int32_t n = 0; n < 8; ++n) {
          std::array<std::int32_t, request::words> taken{};
          taken[request::databank] = databank();
          taken[request::page_bytes] = databank_page_bytes;
          const std::int32_t zeros = dkhld0_c(taken.data(), allocate_with_buffer);
          ASSERT_GT(zeros, 0);
          ASSERT_EQ(dkwrp0_c(taken.data(), write_mode::through, zeros), 0);
        }
        ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
        const TreeWalk walk = walk_tree(entry);
        EXPECT_EQ(walk.fault, "");
        EXPECT_EQ(missing_from(walk, committed), std::vector<std::int32_t>{});
      } else {
        ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
        EXPECT_EQ(walk_tree(entry).fault, "");
      }
    }
  }
}

// A right page moved alone at an index level can be the page its left neighbour absorbs
// next, once deletes under that neighbour have merged enough of its leaves. The merge
// writes the parent, which no longer names the absorbed page; the deletes all succeed and
// every other record is reached, in the pool and on the disk after a flush and a stop.
TEST_F(CarefulIndexLevelTest, ARightPageMovedAloneIsAbsorbedByItsLeftNeighbourLater) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  fresh_case(first, true);
  // As above: I2 moves alone, I1 finding the disk full.
  const std::int32_t entry = right_index_page_moved_alone();
  ASSERT_FALSE(HasFailure());
  // Leaves under I1 emptied from the left until I1, underfull, absorbs I2's new copy.
  const std::int32_t root_fill = page_field(
      read_pool_page(databank(), read_directory(entry).root, databank_page_bytes), btree_page::fill);
  std::vector<std::int32_t> expected{1515};
  for (std::int32_t v = 10; v < 1800; v += 10) {
    if (v > 530) expected.push_back(v);
  }
  for (std::int32_t v = 10; v <= 530; v += 10) ASSERT_EQ(change(dkdel1, entry, v), 0) << v;
  ASSERT_LT(page_field(read_pool_page(databank(), read_directory(entry).root, databank_page_bytes),
                       btree_page::fill),
            root_fill);  // the merge happened
  const TreeWalk walk = walk_tree(entry);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(missing_from(walk, expected), std::vector<std::int32_t>{});
  EXPECT_EQ(walk.records.size(), expected.size());
  ASSERT_EQ(flush_databank(), 0);
  ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
  const TreeWalk after = walk_tree(entry);
  EXPECT_EQ(after.fault, "");
  EXPECT_EQ(missing_from(after, expected), std::vector<std::int32_t>{});
  EXPECT_EQ(after.records.size(), expected.size());
}

// A write of an index-level reorganisation failing (a new copy's, or the parent's) ends
// the change with the error, but what the pool holds stays the tree: the parent keeps
// naming the new copies, changed, and waits for them. Once a later flush has written them
// and then it, nothing the pages held before is lost, whether or not the change was made;
// should a write of that flush fail as well, the tree in the file stays sound whichever
// unsynced pages a machine stop keeps.
TEST_F(CarefulIndexLevelTest, AFailedWriteLeavesTheParentNamingTheNewCopiesUntilItIsWritten) {
  struct Case {
    const char* what;
    std::int32_t leaves;
    std::int32_t per_index;
    std::int32_t split;
    std::int32_t removed;
  };
  const Case cases[] = {
      {"I1 (3 entries) absorbs I2 (4)", 6, 3, 315, 10},
      {"I2 (4 entries, the last) takes entries from I1 (15): both move", 18, 15, 1515, 1800},
  };
  bool first = true;
  for (const Case& c : cases) {
    for (std::uint32_t failing = 1; failing <= 6; ++failing) {
      for (std::uint32_t flush_failing = 0; flush_failing <= 2; ++flush_failing) {
        {
          SCOPED_TRACE(::testing::Message() << c.what << ", write " << failing << " fails, then write "
                                            << flush_failing << " of the flush");
          fresh_case(first, true);
          const std::int32_t entry = flushed_tree(c.leaves, c.per_index);
          ASSERT_EQ(change(dkins1, entry, c.split), 0);
          arm_io_failure(IoKind::write, failing, EIO);
          const std::int32_t answer = change(dkdel1, entry, c.removed);
          disarm_io_faults();
          std::vector<std::int32_t> expected{c.split};
          for (std::int32_t v = 10; v <= 10 * 10 * c.leaves; v += 10) {
            if (v != c.removed || answer != 0) expected.push_back(v);
          }
          if (flush_failing != 0) arm_io_failure(IoKind::write, flush_failing, EIO);
          const std::int32_t flushed = flush_databank();
          disarm_io_faults();
          ASSERT_NO_FATAL_FAILURE(stop_and_reopen(1));
          const TreeWalk walk = walk_tree(entry);
          EXPECT_EQ(walk.fault, "");
          if (flushed == 0) {
            EXPECT_EQ(missing_from(walk, expected), std::vector<std::int32_t>{})
                << "the change answered " << answer;
            EXPECT_EQ(walk.records.size(), expected.size()) << "the change answered " << answer;
          }
        }
      }
    }
  }
}

// When a write of the reorganisation fails (the moved copies', or the parent's), the
// parent on the disk may still name the moved page's old copy, and through it the leaves
// that copy names: those ids stay allocated. Pages allocated after the failure, and
// written by a flush whose sync fails, must never land on them, whichever unsynced pages
// a machine stop keeps.
TEST_F(CarefulIndexLevelTest, AFailedWriteKeepsTheLeavesTheMovedPagesOldCopyNamesAllocated) {
  struct Case {
    const char* what;
    std::int32_t leaves;
    std::int32_t per_index;
    std::int32_t under_i1;  // inserted: splits I1's first leaf, giving I1 a release list
    std::int32_t split;
    std::int32_t removed;
  };
  const Case cases[] = {
      {"I1 (3 entries) absorbs I2 (4)", 6, 3, 15, 315, 10},
      {"I2 (4 entries, the last) takes entries from I1 (15): both move", 18, 15, 15, 1515, 1800},
  };
  bool first = true;
  for (const Case& c : cases) {
    for (std::uint32_t failing = 1; failing <= 6; ++failing) {
      for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << c.what << ", write " << failing << " fails, seed " << seed);
        fresh_case(first, true);
        const std::int32_t entry = flushed_tree(c.leaves, c.per_index);
        ASSERT_EQ(change(dkins1, entry, c.under_i1), 0);
        ASSERT_EQ(change(dkins1, entry, c.split), 0);
        arm_io_failure(IoKind::write, failing, EIO);
        change(dkdel1, entry, c.removed);
        disarm_io_faults();
        // Pages of something else, zeros, taken from the lowest free ids on.
        for (std::int32_t n = 0; n < 8; ++n) {
          std::array<std::int32_t, request::words> taken{};
          taken[request::databank] = databank();
          taken[request::page_bytes] = databank_page_bytes;
          const std::int32_t buffer = dkhld0_c(taken.data(), allocate_with_buffer);
          ASSERT_GT(buffer, 0);
          dkput0_c(put_mode::changed, buffer);
        }
        arm_io_failure(IoKind::sync, 1, EIO);
        flush_databank();
        disarm_io_faults();
        ASSERT_NO_FATAL_FAILURE(stop_and_reopen(seed));
        EXPECT_EQ(walk_tree(entry).fault, "");
      }
    }
  }
}

// A write of an index-level reorganisation that fails leaves the moved pages' new copies
// in the pool, with the parent naming them there; the old copies on the disk lack what
// changed in them since their last write (the leaves of a split under I1, of 1515's under
// I2). Such a failure either keeps the pool's tree reaching the disk whole, or leaves the
// databank disabled (a restart then brings back the changes since the last flush): a
// flush that succeeds after it, on a databank still in use, leaves no change out of the
// tree in the file.
TEST_F(CarefulIndexLevelTest, AFailedWriteOfAnIndexLevelMoveLeavesNoEarlierChangeOffTheDisk) {
  bool first = true;
  for (const bool under_i1 : {false, true}) {
    for (std::uint32_t failing = 1; failing <= 6; ++failing) {
      SCOPED_TRACE(::testing::Message()
                   << (under_i1 ? "a leaf of I1 split too, " : "") << "write " << failing << " fails");
      fresh_case(first, true);
      const std::int32_t entry = flushed_tree(18, 15);
      std::vector<std::int32_t> expected{1515};
      if (under_i1) {
        ASSERT_EQ(change(dkins1, entry, 15), 0);
        expected.push_back(15);
      }
      ASSERT_EQ(change(dkins1, entry, 1515), 0);
      arm_io_failure(IoKind::write, failing, EIO);
      const std::int32_t answer = change(dkdel1, entry, 1800);
      disarm_io_faults();
      for (std::int32_t v = 10; v < 1800; v += 10) expected.push_back(v);
      const std::int32_t flushed = flush_databank();
      const bool in_use = kw(databank() + dbce::error) == 0;
      ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
      const TreeWalk walk = walk_tree(entry);
      EXPECT_EQ(walk.fault, "");
      if (flushed == 0 && in_use) {
        EXPECT_EQ(missing_from(walk, expected), std::vector<std::int32_t>{})
            << "the change answered " << answer;
      }
    }
  }
}

// Leaf-level reorganisations under the careful protocol, on a tree of two levels.
class CarefulLeafLevelTest : public CarefulIndexLevelTest {};

// A shift at the leaf level moves the right leaf first, its buffer holding what changed in
// it since its last write; should the left leaf then find no page to move to, the right
// leaf's move is completed alone. A write or sync failing there or at the flush after must
// not take those changes out of the tree: records deleted from it must not come back, nor
// records inserted into it go, whatever the change answers; and the tree in the file stays
// sound whichever unsynced pages a machine stop keeps. The completion writes the leaf and
// the parent at once, with a release record for the old id or without one.
// Changes made in a commit group are on the disk once a flush of the group alone succeeds.
TEST_F(CarefulLeafLevelTest, ARightLeafMovedAloneKeepsItsChangesWhicheverWriteOrSyncFails) {
  struct Run {
    bool records_left;
    std::int32_t group;  // the changes' commit group, flushed alone (0: none, the databank flushed)
  };
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  bool first = true;
  for (const Run run : {Run{true, 0}, Run{false, 0}, Run{true, 1}}) {
    for (const IoKind kind : {IoKind::write, IoKind::sync}) {
      for (std::uint32_t failing = 0; failing <= 8; ++failing) {
        for (std::uint32_t seed = 0; seed <= 2; ++seed) {
          SCOPED_TRACE(::testing::Message()
                       << (run.records_left ? "" : "no release record, ") << "group " << run.group << ", "
                       << (kind == IoKind::sync ? "sync " : "write ") << failing << " fails, seed " << seed);
          fresh_case(first, true);
          // Leaves L1 (10-100), L2 (110-200), L3 (210-300), full and on disk. L2 loses
          // four records and gains one in the pool only; L1, full, then gives entries to
          // L2. The free pages taken, L2's move takes the one page the file grows by and
          // L1's finds the disk full.
          const std::int32_t entry = flushed_tree(3, 3, 2);
          for (const std::int32_t v : {110, 120, 130, 140}) ASSERT_EQ(change(dkdel1, entry, v, run.group), 0);
          ASSERT_EQ(change(dkins1, entry, 155, run.group), 0);
          ASSERT_NO_FATAL_FAILURE(take_free_pages());
          arm_io_failure(IoKind::extend, 2, ENOSPC);
          if (failing != 0) arm_io_failure(kind, failing, EIO);
          std::int32_t answer = 0;
          {
            std::optional<NoReleaseRecords> none;
            if (!run.records_left) none.emplace();
            answer = change(dkins1, entry, 15, run.group);
          }
          std::vector<std::int32_t> expected{155};
          if (answer == 0) expected.push_back(15);
          for (std::int32_t v = 10; v <= 300; v += 10) {
            if (v < 110 || v > 140) expected.push_back(v);
          }
          // A page whose write failed, and fails again when it is read (the file's sync
          // has failed), is not read: its readers get the error rather than another tree.
          const TreeWalk walk = walk_tree(entry);
          if (!walk.fault.starts_with("page unreadable")) {
            EXPECT_EQ(walk.fault, "");
            EXPECT_EQ(missing_from(walk, expected), std::vector<std::int32_t>{})
                << "the change answered " << answer;
            EXPECT_EQ(walk.records.size(), expected.size()) << "the change answered " << answer;
          }
          std::int32_t flushed = 0;
          if (run.group == 0) {
            flushed = flush_databank();
          } else {
            std::array<std::int32_t, request::words> flush{};
            flush[request::group] = run.group;
            flushed = dkpag0_c(flush.data(), flush_mode::group);
          }
          disarm_io_faults();
          ASSERT_NO_FATAL_FAILURE(stop_and_reopen(seed));
          const TreeWalk after = walk_tree(entry);
          EXPECT_EQ(after.fault, "");
          if (run.group != 0 && flushed == 0) {
            EXPECT_EQ(missing_from(after, expected), std::vector<std::int32_t>{}) << "after the stop";
            EXPECT_EQ(after.records.size(), expected.size()) << "after the stop";
          }
        }
      }
    }
  }
}

// A right leaf moved alone while the change goes on into the left leaf, which did not
// move: the parent waits for the new copy in the pool and is in no commit group (the right
// leaf was in none). Once the new copy has been written alone, as to make room, a commit
// group's change in it is on the disk when the group's flush succeeds: after a stop the
// record it deleted stays deleted.
TEST_F(CarefulLeafLevelTest, AGroupFlushedInARightLeafMovedAloneReachesTheFileThroughItsParent) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  const auto flush_group = [](std::int32_t group) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = group;
    return dkpag0_c(flush.data(), flush_mode::group);
  };
  bool first = true;
  fresh_case(first, true);
  // Leaves L1 (10-100), L2 (110-200), L3 (210-300), full and on disk. L1, down to six
  // records, takes entries from L2 at the next delete: L2 moves, and L1 finds the disk
  // full. The delete goes on in L1, in group 1.
  const std::int32_t entry = flushed_tree(3, 3, 2);
  // The root's child at entry n (0, 1, 2).
  const auto child = [&](std::int32_t n) {
    const Bytes root = read_pool_page(databank(), read_directory(entry).root, databank_page_bytes);
    const std::int32_t ep = btree_page::index_entry_length(key_length);
    return page_field(root, static_cast<std::size_t>(btree_page::header_bytes + n * ep + key_length));
  };
  for (const std::int32_t v : {10, 20, 30, 40}) ASSERT_EQ(change(dkdel1, entry, v), 0);
  const std::int32_t l1 = child(0);
  const std::int32_t l2_before = child(1);
  ASSERT_NO_FATAL_FAILURE(take_free_pages());
  arm_io_failure(IoKind::extend, 2, ENOSPC);
  ASSERT_EQ(change(dkdel1, entry, 50, 1), 0);
  disarm_io_faults();
  ASSERT_EQ(child(0), l1);
  ASSERT_NE(child(1), l2_before);  // L2 moved alone
  ASSERT_EQ(flush_group(1), 0);
  // L2's new copy written alone.
  std::array<std::int32_t, request::words> l2{};
  l2[request::databank] = databank();
  l2[request::page_id] = child(1);
  l2[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(l2.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  ASSERT_EQ(dkwrp0_c(l2.data(), write_mode::through, buffer), 0);
  // Group 2 deletes a record of L2.
  ASSERT_EQ(change(dkdel1, entry, 150, 2), 0);
  ASSERT_EQ(flush_group(2), 0);
  ASSERT_NO_FATAL_FAILURE(stop_and_reopen(0));
  const TreeWalk walk = walk_tree(entry);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(missing_from(walk, {150}), std::vector<std::int32_t>{150});  // deleted, not back
  EXPECT_EQ(missing_from(walk, {50}), std::vector<std::int32_t>{50});
}

}  // namespace
}  // namespace tavik::kernel::testing
