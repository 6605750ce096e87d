// Tests of the appends to a leaf chain: records one by one and whole held pages (with
// the compression converted) make a chain the level build turns into a sound tree; a
// discarded chain gives every page back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::kernel::testing {
namespace {

class LeafChainTest : public TableTest {
 protected:
  std::vector<std::int32_t> chain_block(std::int32_t entry, std::int32_t check) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(load_block::words + shape_.record_length / 4 + 1));
    b[load_block::entry] = entry;
    b[load_block::check] = check;
    b[load_block::key_length] = shape_.key_length;
    b[load_block::record_length] = shape_.record_length;
    return b;
  }
  static std::int32_t run(std::vector<std::int32_t>& b, std::int32_t mode) {
    b[load_block::mode] = mode;
    dklos1(b.data());
    return b[load_block::mode];
  }
  // The leaves of a table's tree in key order.
  std::vector<std::int32_t> leaves(std::int32_t entry) const {
    const Directory d = read_directory(entry);
    std::vector<std::int32_t> level{d.root};
    for (std::int32_t h = 1; h < d.height; ++h) {
      std::vector<std::int32_t> below;
      for (const std::int32_t id : level) {
        const Bytes page = read_pool_page(bank_, id, d.index_page_bytes);
        const std::int32_t e = btree_page::index_entry_length(d.key_length);
        for (std::int32_t at = btree_page::first_entry; at < page_field(page, btree_page::fill); at += e) {
          below.push_back(page_field(page, static_cast<std::size_t>(at + d.key_length)));
        }
      }
      level = below;
    }
    return level;
  }
  // A second table of the databank, of the first's lengths.
  std::int32_t create_second(std::int32_t id, std::int32_t compression) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = change_mode::synchronous;
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = 11;
    c[create_block::table_id] = id;
    c[create_block::key_length] = shape_.key_length;
    c[create_block::record_length] = shape_.record_length;
    c[create_block::compression] = compression;
    dkcrt1(c.data());
    EXPECT_EQ(c[create_block::mode], 0);
    return c[create_block::entry];
  }
};

TEST_F(LeafChainTest, RecordsAppendedOneByOneBecomeATree) {
  for (const std::int32_t compression : {0, 2}) {
    SCOPED_TRACE(compression);
    TableShape shape;
    shape.compression = compression;
    make_table(shape);
    const std::int32_t before = blocks_in_use(bank_);
    // A discarded chain gives its pages back.
    auto b = chain_block(entry_, check_);
    for (std::uint64_t k = 1; k <= 150; ++k) {
      const Bytes r = record(k);
      std::memcpy(&b[load_block::record], r.data(), r.size());
      ASSERT_EQ(run(b, leaf_chain_mode::append), 0);
    }
    EXPECT_GT(blocks_in_use(bank_), before);
    EXPECT_EQ(run(b, leaf_chain_mode::discard), 0);
    EXPECT_EQ(b[load_block::page], 0);
    EXPECT_EQ(blocks_in_use(bank_), before);

    b = chain_block(entry_, check_);
    std::vector<Bytes> input;
    for (std::uint64_t k = 1; k <= 500; ++k) {
      input.push_back(record(k * 3));
      std::memcpy(&b[load_block::record], input.back().data(), input.back().size());
      ASSERT_EQ(run(b, leaf_chain_mode::append), 0);
    }
    ASSERT_EQ(run(b, leaf_chain_mode::close), 0);
    b[load_block::mode] = build_mode::root_only;
    dkbin1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    const TreeWalk walk = walk_tree(entry_);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.records.size(), input.size());
    EXPECT_TRUE(walk.records == input);
    EXPECT_EQ(blocks_in_use(bank_) - before, walk.blocks);
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

// The leaves of a table, each held in turn, copied into another table's chain: from
// compressed to plain records and back, and from a record in the middle of a page on.
TEST_F(LeafChainTest, HeldPagesAreCopiedWithTheirCompressionConverted) {
  for (const std::int32_t source_compression : {2, 0}) {
    SCOPED_TRACE(source_compression);
    TableShape shape;
    shape.compression = source_compression;
    make_table(shape);
    std::vector<Bytes> rows;
    for (std::uint64_t k = 1; k <= 400; ++k) {
      rows.push_back(record(k * 7));
      ASSERT_EQ(insert(rows.back()), 0);
    }
    const std::int32_t target = create_second(table_id + 1, 2 - source_compression);
    auto b = chain_block(target, table_id + 1);
    // From the second record of the first leaf on.
    b[leaf_chain_block::from] = source_compression == 0 ? btree_page::empty_fill + shape.record_length : 2;
    for (const std::int32_t leaf : leaves(entry_)) {
      std::array<std::int32_t, request::words> rq{};
      rq[request::databank] = bank_;
      rq[request::page_id] = leaf;
      rq[request::page_bytes] = shape.data_page_bytes;
      const std::int32_t buffer = dkget0_c(rq.data(), get_mode::read);
      ASSERT_GT(buffer, 0);
      b[load_block::mode] = leaf_chain_mode::append;
      dklos0_c(b.data(), buffer, shape.data_page_bytes, source_compression);
      dkput0_c(put_mode::read_release, buffer);
      ASSERT_EQ(b[load_block::mode], 0);
      b[leaf_chain_block::from] = 0;
    }
    b[load_block::mode] = leaf_chain_mode::close;
    dklos1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    b[load_block::mode] = build_mode::root_only;
    dkbin1(b.data());
    ASSERT_EQ(b[load_block::mode], 0);
    const TreeWalk walk = walk_tree(target);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.records.size() + 1, rows.size());
    EXPECT_TRUE(walk.records == std::vector<Bytes>(rows.begin() + 1, rows.end()));
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    std::filesystem::remove(path("BANK"));
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
