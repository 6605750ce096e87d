// Test support of the table and fetch routines: a kernel area with pools and an SQL
// pool, a databank file with its bitmap and header page (and a shadow when asked for),
// tables created through dkcrt1,
// and trees of any height built straight from the page format, so that the read side is
// tested without the change routines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/files/compress.h"
#include "runtime/files/io_faults.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t bank_id = databank_id::first_user;

// The big-endian bytes of a 32-bit value.
inline Bytes be_bytes(std::int32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A record of `length` bytes with the 4-byte big-endian key v and filler bytes from v.
inline Bytes record_of(std::int32_t v, std::int32_t length) {
  Bytes r(static_cast<std::size_t>(length));
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(v + static_cast<std::int32_t>(i) / 8);
  const Bytes key = be_bytes(v);
  std::copy(key.begin(), key.end(), r.begin());
  return r;
}

// A fetch-style block of words with a byte area from word `area`.
class Block {
 public:
  explicit Block(std::int32_t area, std::int32_t bytes = 256)
      : words_(static_cast<std::size_t>(area + (bytes + 3) / 4 + 1)), area_(area) {}
  std::int32_t& operator[](std::int32_t w) { return words_[static_cast<std::size_t>(w)]; }
  std::int32_t* data() { return words_.data(); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words_.data() + area_); }
  void set_bytes(const Bytes& b) { std::memcpy(bytes(), b.data(), b.size()); }
  Bytes get_bytes(std::size_t n) { return {bytes(), bytes() + n}; }

 private:
  std::vector<std::int32_t> words_;
  std::int32_t area_;
};

// A kernel area with 2K and 16K pools, the SQL pool, and one databank of 400 pages with
// its bitmap and header page; the event log captured.
class BtreeTest : public KernelLogTest {
 protected:
  void SetUp() override {
    begin_file_writes(stop_drops_unsynced_writes_);
    KernelLogTest::SetUp();
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    area_ = std::make_unique<fixture::PoolArea>(fixture::PoolSizes{96, 12, 0}, build_, "BTREE");
    ASSERT_TRUE(area_->ok());
    bank_ = std::make_unique<fixture::PoolDatabank>(bank_pages, bank_id);
    ASSERT_TRUE(bank_->ok());
    format(*bank_);
  }
  void TearDown() override {
    shadow_.reset();
    bank_.reset();
    area_.reset();
    dbdyn2 = saved_pool_;
    end_file_writes(stop_drops_unsynced_writes_);
    KernelLogTest::TearDown();
  }

  // Set before SetUp by a fixture that stops as a machine stop would: the databank file
  // syncs its writes, and what went to it unforced since its last sync can be dropped at
  // the stop (drop_unsynced_writes).
  bool stop_drops_unsynced_writes_ = false;

  std::int32_t databank() const { return bank_->entry(); }

  // A shadow of the databank: a second file whose control entry follows the databank's.
  std::int32_t add_shadow() {
    shadow_ = std::make_unique<fixture::PoolDatabank>(bank_pages, shadow_hash_id);
    EXPECT_TRUE(shadow_->ok());
    format(*shadow_);
    kw(databank() + dbce::next_copy) = shadow_->entry();
    kw(shadow_->entry() + dbce::kind) = kind_shadow;
    return shadow_->entry();
  }

  // Bitmap page and header page of a new databank file.
  static void format(const fixture::PoolDatabank& bank) {
    Bytes page(databank_page_bytes, 0);
    format_bitmap_page(page, 0, bank_pages - 1);
    write_file_page(bank, 0, page);
    std::fill(page.begin(), page.end(), 0);
    set_page_field(page, header::mark, databank_mark);
    set_page_field(page, header::structure_level, structure_level_current);
    set_page_field(page, header::databank_id, bank_id);
    write_file_page(bank, header_page_id, page);
  }

  static void write_file_page(const fixture::PoolDatabank& bank, std::int32_t page, const Bytes& bytes) {
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = bank.slot();
    request[fcb::page] = page;
    request[fcb::bytes] = static_cast<std::int32_t>(bytes.size());
    mdrdsw(request.data(), bytes.data());
    ASSERT_EQ(request[fcb::status], 1);
  }

  // Creates a table (left open by the create): its entry.
  std::int32_t create_table(std::int32_t table_id, std::int32_t key_length, std::int32_t record_length,
                            std::int32_t compression = 0, std::int32_t index_bytes = 2048,
                            std::int32_t data_bytes = 2048) {
    std::array<std::int32_t, create_block::words> b{};
    b[create_block::databank_id] = bank_id;
    b[create_block::type_status] = 11;
    b[create_block::table_id] = table_id;
    b[create_block::key_length] = key_length;
    b[create_block::record_length] = record_length;
    b[create_block::index_page_bytes] = index_bytes;
    b[create_block::data_page_bytes] = data_bytes;
    b[create_block::compression] = compression;
    dkcrt1(b.data());
    EXPECT_EQ(b[create_block::mode], 0);
    return b[create_block::entry];
  }

  // The fields of a table's directory record.
  std::int32_t directory_field(std::int32_t entry, std::size_t field) {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = kw(entry + table_entry::databank);
    b[request::page_id] = kw(entry + table_entry::root_page);
    b[request::page_bytes] = databank_page_bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::read);
    EXPECT_GT(buffer, 0);
    const std::int32_t v = kw(buffer + kw(entry + table_entry::directory_word) + static_cast<std::int32_t>(field / 4));
    dkput0_c(put_mode::read_release, buffer);
    return v;
  }
  void set_directory_field(std::int32_t entry, std::size_t field, std::int32_t value) {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = kw(entry + table_entry::databank);
    b[request::page_id] = kw(entry + table_entry::root_page);
    b[request::page_bytes] = databank_page_bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    kw(buffer + kw(entry + table_entry::directory_word) + static_cast<std::int32_t>(field / 4)) = value;
    dkput0_c(put_mode::changed, buffer);
  }

  // The bytes of a buffered page, held for change while `edit` runs.
  template <typename Edit>
  void edit_page(std::int32_t page, std::int32_t bytes, Edit edit, std::int32_t bank = 0) {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = bank != 0 ? bank : databank();
    b[request::page_id] = page;
    b[request::page_bytes] = bytes;
    const std::int32_t buffer = dkget0_c(b.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    edit(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(bytes)));
    dkput0_c(put_mode::changed, buffer);
  }

  // Shape of a tree built by build_tree.
  struct Tree {
    std::vector<std::vector<std::int32_t>> levels;  // page ids by level, root first
    std::int32_t pages() const {
      std::int32_t n = 0;
      for (const auto& l : levels) n += static_cast<std::int32_t>(l.size());
      return n;
    }
  };

  // Builds the table's tree from records in key order: `per_leaf` records a leaf,
  // `per_index` entries an index page; the leaves chained in storage order, each index
  // level ending with the high key. Sets the directory record's root and height.
  Tree build_tree(std::int32_t entry, const std::vector<Bytes>& records, std::int32_t per_leaf,
                  std::int32_t per_index) {
    const std::int32_t k = directory_field(entry, tdr::key_length);
    const std::int32_t r = directory_field(entry, tdr::record_length);
    const std::int32_t index_bytes = directory_field(entry, tdr::index_page_bytes);
    const std::int32_t data_bytes = directory_field(entry, tdr::data_page_bytes);
    const std::int32_t method = directory_field(entry, tdr::compression);
    building_ = kw(entry + table_entry::databank);
    Tree tree;
    if (records.empty()) return tree;
    struct Node {
      std::int32_t page;
      Bytes upper;
    };
    std::vector<Node> nodes;
    std::vector<std::int32_t> leaves;
    for (std::size_t first = 0; first < records.size(); first += static_cast<std::size_t>(per_leaf)) {
      const std::size_t last = std::min(records.size(), first + static_cast<std::size_t>(per_leaf));
      const std::int32_t page = new_page(data_bytes, [&](std::span<std::uint8_t> p) {
        set_page_field(p, btree_page::entry_length, r);
        std::int32_t fill = btree_page::empty_fill;
        for (std::size_t i = first; i < last; ++i) {
          if (method == 0) {
            std::copy(records[i].begin(), records[i].end(), p.begin() + fill);
            fill += r;
          } else {
            std::int32_t room = data_bytes - fill - 64;
            lrzip1_c(p.data(), fill, &room, records[i].data(), 0, r, method);
            set_page_field(p, btree_page::slot_offset(data_bytes, static_cast<std::int32_t>(i - first) + 1), fill);
            fill += room;
          }
        }
        if (method != 0) {
          set_page_field(p, btree_page::record_count_offset(data_bytes), static_cast<std::int32_t>(last - first));
        }
        set_page_field(p, btree_page::fill, fill);
      });
      nodes.push_back({page, Bytes(records[last - 1].begin(), records[last - 1].begin() + k)});
      leaves.push_back(page);
    }
    for (std::size_t i = 0; i + 1 < leaves.size(); ++i) {
      edit_page(
          leaves[i], data_bytes,
          [&](std::span<std::uint8_t> p) { set_page_field(p, btree_page::next_page, leaves[i + 1]); }, building_);
    }
    tree.levels.insert(tree.levels.begin(), leaves);
    nodes.back().upper.assign(static_cast<std::size_t>(k), 0xFF);
    while (nodes.size() > 1) {
      std::vector<Node> above;
      std::vector<std::int32_t> ids;
      for (std::size_t first = 0; first < nodes.size(); first += static_cast<std::size_t>(per_index)) {
        const std::size_t last = std::min(nodes.size(), first + static_cast<std::size_t>(per_index));
        const std::int32_t page = new_page(index_bytes, [&](std::span<std::uint8_t> p) {
          const std::int32_t e = k + 4;
          set_page_field(p, btree_page::entry_length, e);
          std::int32_t fill = btree_page::empty_fill;
          for (std::size_t i = first; i < last; ++i) {
            std::copy(nodes[i].upper.begin(), nodes[i].upper.end(), p.begin() + fill);
            set_page_field(p, static_cast<std::size_t>(fill + k), nodes[i].page);
            fill += e;
          }
          set_page_field(p, btree_page::fill, fill);
        });
        above.push_back({page, nodes[last - 1].upper});
        ids.push_back(page);
      }
      tree.levels.insert(tree.levels.begin(), ids);
      nodes = above;
    }
    set_directory_field(entry, tdr::root_page, nodes.front().page);
    set_directory_field(entry, tdr::height, static_cast<std::int32_t>(tree.levels.size()));
    return tree;
  }

  template <typename Fill>
  std::int32_t new_page(std::int32_t bytes, Fill fill) {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = building_ != 0 ? building_ : databank();
    b[request::page_bytes] = bytes;
    const std::int32_t buffer = dkhld0_c(b.data(), allocate_with_buffer);
    EXPECT_GT(buffer, 0);
    fill(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(bytes)));
    dkput0_c(put_mode::changed, buffer);
    return b[request::page_id];
  }

  static constexpr std::int32_t bank_pages = 400;
  static constexpr std::int32_t shadow_hash_id = 99;  // the shadow's own hash key, never looked up
  tavik::testing::Pool sql_pool_{1 << 18};
  std::int32_t* saved_pool_ = nullptr;
  std::unique_ptr<fixture::PoolArea> area_;
  std::unique_ptr<fixture::PoolDatabank> bank_;
  std::unique_ptr<fixture::PoolDatabank> shadow_;
  std::int32_t building_ = 0;  // databank of the tree build_tree builds
  std::int32_t build_ = build_single_user;  // a derived fixture may ask for the multi-user build
};

}  // namespace tavik::kernel::testing
