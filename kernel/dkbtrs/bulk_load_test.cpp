// Tests of the bulk load: sorted runs by replacement selection, their merge into a leaf
// chain (equal keys dropped and counted, multi-step merges with dummy runs), the build of
// the index levels over the chain, and the discards that give every page back.
#include "kernel/dkbtrs/bulk_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/files/io_faults.h"

namespace tavik::kernel::testing {
namespace {

class BulkLoadTest : public TableTest {
 protected:
  std::vector<std::int32_t> block() const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(load_block::words + shape_.record_length / 4 + 1));
    b[load_block::entry] = entry_;
    b[load_block::check] = check_;
    b[load_block::key_length] = shape_.key_length;
    b[load_block::record_length] = shape_.record_length;
    return b;
  }
  // Adds the records in this order: 0 or the first failure.
  std::int32_t add(std::vector<std::int32_t>& b, const std::vector<Bytes>& records) const {
    for (const Bytes& r : records) {
      b[load_block::mode] = load_mode::add;
      std::memcpy(&b[load_block::record], r.data(), r.size());
      dkloa1(b.data());
      if (b[load_block::mode] != 0) return b[load_block::mode];
    }
    return 0;
  }
  // The sorted runs after the drain.
  std::int32_t runs(const std::vector<std::int32_t>& b) const {
    const Bytes page = read_pool_page(bank_, b[load_block::page], selection_page::bytes);
    return page_field(page, static_cast<std::size_t>(selection_page::run) * 4);
  }
  // Loads, drains, merges and builds; the number of runs and the merge's result.
  void load(const std::vector<Bytes>& records, std::int32_t& run_count, std::int32_t& merged) {
    auto b = block();
    ASSERT_EQ(add(b, records), 0);
    b[load_block::mode] = load_mode::drain;
    dkloa1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    run_count = runs(b);
    b[load_block::mode] = 0;
    dkmrg1(b.data());
    merged = b[load_block::mode];
    ASSERT_GE(merged, 0);
    b[load_block::mode] = build_mode::root_only;
    dkbin1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
  }
  // The records in key order with one per key: what the tree must hold.
  std::vector<Bytes> model(const std::vector<Bytes>& records) const {
    std::map<Bytes, Bytes> by_key;
    for (const Bytes& r : records) {
      by_key.emplace(Bytes(r.begin(), r.begin() + shape_.key_length), r);
    }
    std::vector<Bytes> out;
    for (auto& [key, r] : by_key) out.push_back(r);
    return out;
  }
  std::vector<Bytes> records(const std::vector<std::uint64_t>& keys) const {
    std::vector<Bytes> out;
    for (const std::uint64_t k : keys) out.push_back(record(k));
    return out;
  }
  // Keys n, n - 1, ..., 1: a run of the load's N records each.
  static std::vector<std::uint64_t> descending_keys(std::size_t n) {
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = n - i;
    return keys;
  }
  // A table of 16K data pages with room for ten runs (163 records each), and the records
  // that make them.
  std::vector<Bytes> make_ten_run_table() {
    TableShape shape;
    shape.data_page_bytes = 16384;
    shape.pages = 2000;
    make_table(shape);
    return records(descending_keys(163 * 10));
  }
};

TEST(MergePlan, FanInDummiesAndSteps) {
  struct Case {
    std::int32_t runs, limit;
    MergePlan plan;
  };
  const Case cases[] = {
      {10, 3, {3, 1, 5}},   // three passes; the first step merges 2 runs
      {5, 8, {5, 0, 1}},    // everything in one step
      {9, 3, {3, 0, 4}},    // two full passes, no dummy
      {10, 4, {4, 0, 3}},   // two passes need fan-in 4: 16 >= 10
      {2, 1, {2, 0, 1}},    // a limit below two still merges
      {100, 1023, {100, 0, 1}},
  };
  for (const Case& c : cases) {
    const MergePlan p = merge_plan(c.runs, c.limit);
    EXPECT_EQ(p.fan_in, c.plan.fan_in) << c.runs << "/" << c.limit;
    EXPECT_EQ(p.dummies, c.plan.dummies) << c.runs << "/" << c.limit;
    EXPECT_EQ(p.steps, c.plan.steps) << c.runs << "/" << c.limit;
  }
}

// Ascending input makes one run, descending input runs of N records; random input is
// merged; every tree is sound and holds exactly the model's records.
TEST_F(BulkLoadTest, LoadsInAnyOrderIntoASoundTree) {
  struct Case {
    const char* name;
    std::int32_t data_page_bytes;
    std::int32_t count;
    int order;  // 0 ascending, 1 descending, 2 random
    std::int32_t runs;  // expected, 0: any
    std::int32_t compression = 0;
  };
  // Slots in the tree: (16384 - 16) / 100 = 163.
  const Case cases[] = {
      {"ascending", 2048, 2000, 0, 1},
      {"descending", 2048, 163 * 3, 1, 3},
      {"random", 2048, 3000, 2, 0},
      // Ten runs of 16K pages, whose pool allows a fan-in of 3: five merge steps.
      {"ten runs", 16384, 163 * 10, 1, 10},
      // Compressed runs: records packed with a slot directory, merged without expanding.
      {"compressed, random", 2048, 3000, 2, 0, 2},
      {"compressed, ten runs", 16384, 163 * 10, 1, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableShape shape;
    shape.data_page_bytes = c.data_page_bytes;
    shape.pages = 4000;
    shape.compression = c.compression;
    make_table(shape);
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = c.order == 1 ? keys.size() - i : i + 1;
    if (c.order == 2) std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    const auto input = records(keys);
    const std::int32_t before = blocks_in_use(bank_);
    std::int32_t run_count = 0;
    std::int32_t merged = -1;
    load(input, run_count, merged);
    if (c.runs != 0) {
      EXPECT_EQ(run_count, c.runs);
    }
    EXPECT_EQ(merged, 0);
    const TreeWalk walk = walk_tree(entry_);
    EXPECT_EQ(walk.fault, "");
    EXPECT_TRUE(walk.records == model(input));
    // Nothing but the tree's pages stays allocated.
    EXPECT_EQ(blocks_in_use(bank_) - before, walk.blocks);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

// Equal keys leave one record and are counted, whether they meet in the selection tree
// or in the merge (a record equal to the last one written starts the next run).
TEST_F(BulkLoadTest, EqualKeysLeaveOneRecordAndAreCounted) {
  make_table({});
  Bytes a = record(5, 1);
  Bytes b = record(5, 2);
  std::vector<Bytes> input{record(1), a, b};
  // 170 records fill the tree past its 163 slots, so that the next 5 meets 5 written.
  for (std::uint64_t k = 10; k < 180; ++k) input.push_back(record(k));
  input.push_back(record(5, 3));
  std::int32_t run_count = 0;
  std::int32_t merged = -1;
  load(input, run_count, merged);
  EXPECT_EQ(run_count, 2);
  EXPECT_EQ(merged, 2);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records.size(), model(input).size());
}

TEST_F(BulkLoadTest, OneLeafBecomesATreeOfHeightOne) {
  make_table({});
  const auto input = records({3, 1, 2});
  std::int32_t run_count = 0;
  std::int32_t merged = -1;
  load(input, run_count, merged);
  const Directory d = read_directory(entry_);
  EXPECT_EQ(d.height, 1);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records, model(input));
}

// A discard before the merge, and one of the leaf chain after it, give every page back;
// a discard of a load that never started only answers 0.
TEST_F(BulkLoadTest, DiscardsFreeEveryPage) {
  TableShape shape;
  shape.pages = 2000;
  make_table(shape);
  const std::int32_t before = blocks_in_use(bank_);
  auto b = block();
  b[load_block::mode] = load_mode::discard;
  dkloa1(b.data());
  EXPECT_EQ(b[load_block::mode], 0);

  std::vector<std::uint64_t> keys(1000);
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = (i * 7919) % 1000;
  for (const std::size_t n : {std::size_t{1}, keys.size()}) {
    b = block();
    ASSERT_EQ(add(b, records(std::vector<std::uint64_t>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n)))),
              0);
    EXPECT_GT(blocks_in_use(bank_), before);
    b[load_block::mode] = load_mode::discard;
    dkloa1(b.data());
    EXPECT_EQ(b[load_block::mode], 0);
    EXPECT_EQ(b[load_block::page], 0);
    EXPECT_EQ(blocks_in_use(bank_), before) << n;
  }

  b = block();
  ASSERT_EQ(add(b, records(keys)), 0);
  b[load_block::mode] = load_mode::drain;
  dkloa1(b.data());
  b[load_block::mode] = 0;
  dkmrg1(b.data());
  ASSERT_EQ(b[load_block::mode], 0);
  b[load_block::mode] = -1;
  dkmrg1(b.data());
  EXPECT_EQ(b[load_block::mode], 0);
  EXPECT_EQ(b[load_block::page], 0);
  EXPECT_EQ(blocks_in_use(bank_), before);
}

// A read error that ends the walk of a discard, or of the drop of a tree, leaves pages
// allocated: the databank is marked for the verification that takes them back.
TEST_F(BulkLoadTest, AnInterruptedFreeingWalkLeavesTheCheckPending) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop of a tree" : "discard of a load");
    TableShape shape;
    shape.pages = 2000;
    make_table(shape);
    const std::int32_t before = blocks_in_use(bank_);
    const auto keys = descending_keys(1000);
    auto b = block();
    if (drop) {
      std::int32_t run_count = 0;
      std::int32_t merged = -1;
      load(records(keys), run_count, merged);
    } else {
      ASSERT_EQ(add(b, records(keys)), 0);
    }
    flush_and_forget();
    kw(bank_ + dbce::check_pending) = 0;
    arm_io_failure(IoKind::read, drop ? 3 : 5, EIO);
    std::int32_t result = 0;
    if (drop) {
      std::array<std::int32_t, drop_block::words> d{};
      d[drop_block::entry] = entry_;
      d[drop_block::check] = check_;
      dkdrp1(d.data());
      result = d[drop_block::mode];
    } else {
      b[load_block::mode] = load_mode::discard;
      dkloa1(b.data());
      result = b[load_block::mode];
      EXPECT_EQ(b[load_block::page], 0);
    }
    disarm_io_faults();
    EXPECT_EQ(result, err::io_error);
    EXPECT_EQ(kw(bank_ + dbce::check_pending), 1);
    EXPECT_GT(blocks_in_use(bank_), before);
    close_table();
    close(bank_id);
    std::filesystem::remove(path("BANK"));
  }
}

// The levels over leaf chains whose sizes sit on the boundaries: with 100-byte keys an
// index page takes 18 entries and a 2K leaf 20 records.
TEST_F(BulkLoadTest, LevelsOverChainsOfBoundarySizes) {
  struct Case {
    std::int32_t records;
    std::int32_t height;
  };
  const Case cases[] = {
      {1, 1},   {20, 1},        // one leaf
      {21, 2},  {18 * 20, 2},   // two leaves; a full index page
      {18 * 20 + 1, 3},         // one more leaf: a second index page
      {18 * 18 * 20, 3},        // a full second level
      {18 * 18 * 20 + 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    TableShape shape;
    shape.key_length = 100;
    shape.pages = 4000;
    make_table(shape);
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(c.records));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i + 1;
    const auto input = records(keys);
    const std::int32_t before = blocks_in_use(bank_);
    std::int32_t run_count = 0;
    std::int32_t merged = -1;
    load(input, run_count, merged);
    const TreeWalk walk = walk_tree(entry_);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.height, c.height);
    EXPECT_EQ(walk.records, input);
    EXPECT_EQ(blocks_in_use(bank_) - before, walk.blocks);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

// Merges of many runs with a small fan-in, with keys repeating within and across runs:
// every tree is sound, holds one record per key, counts the rest, and keeps no other page.
TEST_F(BulkLoadTest, ManyRunMergesWithRepeatedKeys) {
  for (const std::int32_t signed_count : {163 * 8 + 1, 163 * 14, 163 * 22 + 5, 163 * 40, -163 * 22}) {
    SCOPED_TRACE(signed_count);
    TableShape shape;
    // A negative count: a compressed table.
    shape.compression = signed_count < 0 ? 2 : 0;
    const std::int32_t count = std::abs(signed_count);
    shape.data_page_bytes = 16384;
    shape.pages = 4000;
    make_table(shape);
    std::mt19937 random(static_cast<std::uint32_t>(count));
    std::vector<Bytes> input;
    for (std::int32_t i = 0; i < count; ++i) {
      input.push_back(record(random() % static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(i)));
    }
    const std::int32_t before = blocks_in_use(bank_);
    std::int32_t run_count = 0;
    std::int32_t merged = -1;
    load(input, run_count, merged);
    const auto expected = model(input);
    EXPECT_GT(run_count, 3);
    EXPECT_EQ(merged, count - static_cast<std::int32_t>(expected.size()));
    const TreeWalk walk = walk_tree(entry_);
    EXPECT_EQ(walk.fault, "");
    ASSERT_EQ(walk.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(std::equal(expected[i].begin(), expected[i].begin() + shape.key_length, walk.records[i].begin()))
          << i;
    }
    EXPECT_EQ(blocks_in_use(bank_) - before, walk.blocks);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

// The levels' build fails, with an index page of the first level and one above it held:
// the disk fills, or a leaf cannot be read; or the flush before the root page is written
// fails. Every page of the load goes back and the table keeps no root.
TEST_F(BulkLoadTest, AFailedLevelBuildFreesEveryPage) {
  auto request_for = [this](std::int32_t id) {
    std::array<std::int32_t, request::words> rq{};
    rq[request::databank] = bank_;
    rq[request::page_id] = id;
    rq[request::page_bytes] = 2048;
    return rq;
  };
  for (const char* failure : {"read error", "disk full", "flush error"}) {
    SCOPED_TRACE(failure);
    const std::string_view f = failure;
    const bool disk_full = f == "disk full";
    TableShape shape;
    shape.key_length = 100;
    make_table(shape);
    const std::int32_t before = blocks_in_use(bank_);
    // 20 leaves: a full index page, then a second one and the level above.
    std::vector<std::uint64_t> keys(18 * 20 + 40);
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i + 1;
    auto b = block();
    ASSERT_EQ(add(b, records(keys)), 0);
    b[load_block::mode] = load_mode::drain;
    dkloa1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    b[load_block::mode] = 0;
    dkmrg1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    std::vector<std::int32_t> taken;
    if (disk_full) {
      // Everything but two blocks is taken, and the file cannot grow.
      arm_io_failure(IoKind::extend, 1, ENOSPC);
      for (;;) {
        auto rq = request_for(0);
        if (dkhld0_c(rq.data(), allocate_only) < 0) break;
        taken.push_back(rq[request::page_id]);
      }
      ASSERT_GE(taken.size(), 2u);
      for (int i = 0; i < 2; ++i) {
        auto rq = request_for(taken.back());
        ASSERT_EQ(dkfre0_c(rq.data(), 0), 0);
        taken.pop_back();
      }
      arm_io_failure(IoKind::extend, 1, ENOSPC);
    } else if (f == "read error") {
      flush_and_forget();
      arm_io_failure(IoKind::read, 4, EIO);
    } else {
      // Every page is built; the flush that comes before the root page is written fails.
      flush_and_forget();
      arm_io_failure(IoKind::write, 1, EIO);
    }
    b[load_block::mode] = build_mode::root_only;
    dkbin1(b.data());
    disarm_io_faults();
    if (disk_full) {
      EXPECT_LT(b[load_block::mode], 0);
    } else {
      EXPECT_EQ(b[load_block::mode], err::io_error);
    }
    EXPECT_EQ(b[load_block::page], 0);
    EXPECT_EQ(read_directory(entry_).height, 0);
    for (const std::int32_t id : taken) {
      auto rq = request_for(id);
      ASSERT_EQ(dkfre0_c(rq.data(), 0), 0);
    }
    flush_and_forget();
    EXPECT_EQ(blocks_in_use(bank_), before);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

// What a running load reads back from its selection page is checked before it indexes
// with it, and a record that fits no run page is refused before anything is written.
TEST_F(BulkLoadTest, DamagedLoadPagesAndOversizedRecordsAreRefused) {
  struct Case {
    const char* name;
    std::int32_t word, value;
  };
  const Case cases[] = {
      {"tree size", selection_page::leaves, 1 << 20},
      {"free slot", selection_page::free_slot, 4000},
      {"negative free slot", selection_page::free_slot, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_table({});
    auto b = block();
    ASSERT_EQ(add(b, records({7, 3, 9})), 0);
    flush_and_forget();
    put_file_field("BANK", b[load_block::page], static_cast<std::size_t>(c.word) * 4, c.value);
    EXPECT_EQ(add(b, records({5})), err::corrupt);
    b[load_block::mode] = 0;
    dkmrg1(b.data());
    EXPECT_EQ(b[load_block::mode], err::corrupt);
    close_table();
    close(bank_id);
    std::filesystem::remove(path("BANK"));
  }
  make_table({});
  std::vector<std::int32_t> b(static_cast<std::size_t>(load_block::words + 2040 / 4));
  b[load_block::entry] = entry_;
  b[load_block::check] = check_;
  b[load_block::key_length] = 8;
  b[load_block::record_length] = 2040;  // beyond what a 2K run page holds
  dkloa1(b.data());
  EXPECT_EQ(b[load_block::mode], err::record_length_invalid);
  EXPECT_EQ(b[load_block::page], 0);
}

// Past the first output a record climbs the loser tree kept on the selection page and is
// compared with the last record of the page being written: a node naming a slot outside
// the record area, or a page being written that holds no record, is refused before
// anything is read through it.
TEST_F(BulkLoadTest, DamagedTreeNodesAndOutputPagesAreRefused) {
  struct Case {
    const char* name;
    bool output;  // the damaged page: the page being written, else the selection page
    std::size_t offset;
    std::int32_t value;
  };
  const Case cases[] = {
      {"node slot", false, static_cast<std::size_t>(selection_page::node_slot(1)) * 4, 1 << 28},
      {"negative node slot", false, static_cast<std::size_t>(selection_page::node_slot(1)) * 4, -3},
      {"output page without records", true, btree_page::fill, btree_page::empty_fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_table({});
    std::vector<std::uint64_t> keys(200);  // past the 163 slots: the first run is being written
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = 2 * i + 10;
    auto b = block();
    ASSERT_EQ(add(b, records(keys)), 0);
    flush_and_forget();
    const std::int32_t selection = b[load_block::page];
    const std::int32_t output = page_field(file_page("BANK", selection), selection_page::output * 4);
    ASSERT_NE(output, 0);
    put_file_field("BANK", c.output ? output : selection, c.offset, c.value);
    EXPECT_EQ(add(b, records({1000})), err::corrupt);
    close_table();
    close(bank_id);
    std::filesystem::remove(path("BANK"));
  }
}

// A read error in the middle of a merge leaves the load's pages to the next verification:
// the leak is marked and the block names no load, so no later discard misreads it.
TEST_F(BulkLoadTest, AFailedMergeMarksItsPagesForTheVerification) {
  const auto input = make_ten_run_table();
  auto b = block();
  ASSERT_EQ(add(b, input), 0);
  b[load_block::mode] = load_mode::drain;
  dkloa1(b.data());
  ASSERT_EQ(b[load_block::mode], 0);
  flush_and_forget();
  kw(bank_ + dbce::check_pending) = 0;
  arm_io_failure(IoKind::read, 6, EIO);
  b[load_block::mode] = 0;
  dkmrg1(b.data());
  disarm_io_faults();
  EXPECT_EQ(b[load_block::mode], err::io_error);
  EXPECT_EQ(b[load_block::page], 0);
  EXPECT_EQ(kw(bank_ + dbce::check_pending), 1);
  b[load_block::mode] = -1;
  dkmrg1(b.data());
  EXPECT_EQ(b[load_block::mode], 0);
}

// A damaged leaf met while the levels are built: the index pages built so far go back,
// the chain (whose links are no longer trusted) stays for the verification.
TEST_F(BulkLoadTest, ADamagedLeafStopsTheLevelBuild) {
  make_table({});
  std::vector<std::uint64_t> keys(60);  // three leaves
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i + 1;
  auto b = block();
  ASSERT_EQ(add(b, records(keys)), 0);
  b[load_block::mode] = load_mode::drain;
  dkloa1(b.data());
  b[load_block::mode] = 0;
  dkmrg1(b.data());
  ASSERT_EQ(b[load_block::mode], 0);
  flush_and_forget();
  const std::int32_t second = page_field(file_page("BANK", b[load_block::page]), btree_page::next_page);
  const std::int32_t third = page_field(file_page("BANK", second), btree_page::next_page);
  ASSERT_NE(third, 0);
  put_file_field("BANK", third, btree_page::fill, 7);
  kw(bank_ + dbce::check_pending) = 0;
  const std::int32_t before = blocks_in_use(bank_);
  b[load_block::mode] = build_mode::root_only;
  dkbin1(b.data());
  EXPECT_EQ(b[load_block::mode], err::corrupt_data_page);
  EXPECT_EQ(b[load_block::page], 0);
  EXPECT_EQ(kw(bank_ + dbce::check_pending), 1);
  flush_and_forget();
  EXPECT_EQ(blocks_in_use(bank_), before);
  EXPECT_EQ(read_directory(entry_).height, 0);
}

TEST_F(BulkLoadTest, InvalidHandleIsRefused) {
  make_table({});
  auto b = block();
  b[load_block::check] = check_ + 1;
  dkloa1(b.data());
  EXPECT_EQ(b[load_block::mode], err::invalid_table_id);
  b[load_block::mode] = 0;
  dkmrg1(b.data());
  EXPECT_EQ(b[load_block::mode], err::invalid_table_id);
  b[load_block::mode] = 0;
  dkbin1(b.data());
  EXPECT_EQ(b[load_block::mode], err::invalid_table_id);
}

// The multi-user build merges under its pool's sort semaphore, which is free again after.
class MultiUserBulkLoadTest : public BulkLoadTest {
 protected:
  MultiUserBulkLoadTest() { build_ = build_multi_user; }
};

TEST_F(MultiUserBulkLoadTest, MergesUnderTheSortSemaphore) {
  const auto input = make_ten_run_table();
  std::int32_t run_count = 0;
  std::int32_t merged = -1;
  load(input, run_count, merged);
  EXPECT_EQ(run_count, 10);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  EXPECT_TRUE(walk.records == model(input));
  EXPECT_EQ(kw(pool_of_size(16384) + pool_mu::sort_semaphore), 1);
}

}  // namespace
}  // namespace tavik::kernel::testing
