// Test support of the B-tree change routines: a table on a fresh databank created
// through the kernel's own routines, record changes by name, and a walk of a table's
// tree that checks its structure (key order inside and across pages, page bounds, every
// leaf at the tree's height, index keys that bound their subtrees, the high key at the
// right edge of every level, no page named twice) and returns its records in key order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkreos/page_reorganise.h"
#include "runtime/files/compress.h"

namespace tavik::kernel::testing {

using Bytes = std::vector<std::uint8_t>;

// The table's directory record, read through its open-table entry.
struct Directory {
  std::int32_t root = 0;
  std::int32_t height = 0;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t data_page_bytes = 0;
  std::int32_t index_page_bytes = 0;
  std::int32_t compression = 0;
  std::int32_t key_description = 0;
};

inline Directory read_directory(std::int32_t entry) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = kw(entry + table_entry::databank);
  block[request::page_id] = kw(entry + table_entry::root_page);
  block[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  EXPECT_GT(buffer, 0);
  if (buffer <= 0) return {};
  const std::int32_t word = buffer + kw(entry + table_entry::directory_word);
  auto field = [&](std::size_t offset) { return kw(word + static_cast<std::int32_t>(offset / 4)); };
  Directory d{field(tdr::root_page),       field(tdr::height),
              field(tdr::key_length),      field(tdr::record_length),
              field(tdr::data_page_bytes), field(tdr::index_page_bytes),
              field(tdr::compression),     kw(entry + table_entry::key_description)};
  dkput0_c(put_mode::read_release, buffer);
  return d;
}

// A copy of a page of a databank, read through the pool (empty when unreadable).
inline Bytes read_pool_page(std::int32_t databank, std::int32_t page, std::int32_t bytes) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = databank;
  block[request::page_id] = page;
  block[request::page_bytes] = bytes;
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  if (buffer <= 0) return {};
  const auto* start = reinterpret_cast<const std::uint8_t*>(&kw(buffer));
  Bytes out(start, start + bytes);
  dkput0_c(put_mode::read_release, buffer);
  return out;
}

// The pages asked of the pools so far.
inline std::int64_t page_requests() {
  std::int64_t n = 0;
  for (std::int32_t p = kw(area::first_pool); p != 0; p = kw(p + pool::next))
    n += kw(p + pool::page_requests);
  return n;
}

// The outcome of a tree walk: `fault` names the first structural fault found (empty when
// the tree is sound).
struct TreeWalk {
  std::string fault;
  std::int32_t height = 0;
  std::vector<Bytes> records;    // in key order
  std::set<std::int32_t> pages;  // ids of the tree's pages
  std::int32_t index_pages = 0;
  std::int32_t blocks = 0;  // 2048-byte blocks the tree's pages cover
};

class TreeWalker {
 public:
  explicit TreeWalker(std::int32_t entry)
      : databank_(kw(entry + table_entry::databank)), dir_(read_directory(entry)) {}

  TreeWalk walk() {
    out_.height = dir_.height;
    if (dir_.height == 0) {
      if (dir_.root != 0) out_.fault = "empty table with a root page";
      return out_;
    }
    Bytes high(static_cast<std::size_t>(dir_.key_length), 0);
    dkigr0_c(key_fill_high, dir_.key_description, high.data(), 0, 0, dir_.key_length);
    visit(dir_.root, 1, std::nullopt, high);
    return out_;
  }

 private:
  std::int32_t compare(const Bytes& a, const Bytes& b) const {
    return compare_keys(a.data(), b.data(), dir_.key_length, key_description_words(dir_.key_description));
  }
  void fail(const std::string& what, std::int32_t page) {
    if (out_.fault.empty()) out_.fault = what + " in page " + std::to_string(page);
  }

  // Page `id` at `level`: every key above `low` (when given) and not above `high`; an
  // index page's last entry carries `high` exactly.
  void visit(std::int32_t id, std::int32_t level, const std::optional<Bytes>& low, const Bytes& high) {
    if (!out_.fault.empty()) return;
    const bool leaf = level == dir_.height;
    const std::int32_t size = leaf ? dir_.data_page_bytes : dir_.index_page_bytes;
    if (id <= header_page_id || is_bitmap_page(id) || !out_.pages.insert(id).second) {
      return fail("page id reserved or named twice", id);
    }
    out_.blocks += size / databank_page_bytes;
    const Bytes page = read_pool_page(databank_, id, size);
    if (page.empty()) return fail("page unreadable", id);
    const std::int32_t k = dir_.key_length;
    const std::int32_t e = page_field(page, btree_page::entry_length);
    const std::int32_t f = page_field(page, btree_page::fill);
    std::vector<Bytes> keys;
    std::vector<std::int32_t> children;
    if (leaf && dir_.compression != 0) {
      if (!compressed_page_sound(page) || e != dir_.record_length)
        return fail("compressed page out of bounds", id);
      const std::int32_t n = page_field(page, btree_page::record_count_offset(size));
      for (std::int32_t i = 1; i <= n; ++i) {
        std::int32_t start = 0;
        std::int32_t end = 0;
        compressed_record_bounds(page, n, f, i, start, end);
        Bytes record(static_cast<std::size_t>(dir_.record_length));
        std::int32_t length = dir_.record_length;
        lrzun1_c(record.data(), 0, &length, page.data(), start, end - start, dir_.compression);
        if (length != dir_.record_length) return fail("record does not expand", id);
        keys.emplace_back(record.begin(), record.begin() + k);
        out_.records.push_back(std::move(record));
      }
    } else {
      const std::int32_t expected = leaf ? dir_.record_length : btree_page::index_entry_length(k);
      if (!fixed_page_ok(size, k, e, f) || e != expected) return fail("fixed page out of bounds", id);
      for (std::int32_t at = btree_page::first_entry; at < f; at += e) {
        keys.emplace_back(page.begin() + at, page.begin() + at + k);
        if (leaf) {
          out_.records.emplace_back(page.begin() + at, page.begin() + at + e);
        } else {
          children.push_back(page_field(page, static_cast<std::size_t>(at + k)));
        }
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 && compare(keys[i - 1], keys[i]) >= 0) return fail("keys out of order", id);
      if (low && compare(*low, keys[i]) >= 0) return fail("key not above the left bound", id);
      if (compare(keys[i], high) > 0) return fail("key above its parent's key", id);
    }
    if (leaf) return;
    ++out_.index_pages;
    if (keys.empty()) return fail("index page without entries", id);
    if (compare(keys.back(), high) != 0) return fail("last index key differs from its bound", id);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      visit(children[i], level + 1, i == 0 ? low : std::optional<Bytes>(keys[i - 1]), keys[i]);
    }
  }

  std::int32_t databank_;
  Directory dir_;
  TreeWalk out_;
};

inline TreeWalk walk_tree(std::int32_t entry) { return TreeWalker(entry).walk(); }

// Blocks marked in use in the databank's first bitmap page.
inline std::int32_t blocks_in_use(std::int32_t databank) {
  const Bytes page = read_pool_page(databank, 0, databank_page_bytes);
  if (page.empty()) return -1;
  std::int32_t used = 0;
  for (std::int32_t k = 0; k < bitmap::pages_covered; ++k) {
    if ((page[bitmap_byte(k)] & bitmap_mask(k)) != 0) ++used;
  }
  return used;
}

// Takes the free entries of the open-table area while it lives, all but `left` of them:
// a careful move finds no release record (or only `left`) for the ids it lets go.
class NoReleaseRecords {
 public:
  explicit NoReleaseRecords(std::size_t left = 0) {
    for (std::int32_t r = dkhma0_c(kw(area::table_hash)); r != 0; r = dkhma0_c(kw(area::table_hash)))
      taken_.push_back(r);
    for (; left > 0 && !taken_.empty(); --left) {
      dkhmp0_c(kw(area::table_hash), taken_.back());
      taken_.pop_back();
    }
  }
  NoReleaseRecords(const NoReleaseRecords&) = delete;
  NoReleaseRecords& operator=(const NoReleaseRecords&) = delete;
  ~NoReleaseRecords() {
    for (const std::int32_t r : taken_) dkhmp0_c(kw(area::table_hash), r);
  }

 private:
  std::vector<std::int32_t> taken_;
};

// Shape of a test table.
struct TableShape {
  std::int32_t key_length = 8;
  std::int32_t record_length = 100;
  std::int32_t data_page_bytes = 2048;
  std::int32_t index_page_bytes = 2048;
  std::int32_t compression = 0;
  std::int32_t kind = 0;  // of the databank: databank_kind::work for a work databank
  std::int32_t pages = 600;
};

// A databank with one table, created (and so held open) through the kernel's routines,
// and its records changed by name.
class TableTest : public DatabankTest {
 protected:
  static constexpr std::int32_t bank_id = 11;
  static constexpr std::int32_t table_id = 4000;

  void make_table(const TableShape& shape) {
    shape_ = shape;
    ASSERT_EQ(create("BANK", bank_id, shape.pages, &bank_, 0, shape.kind), 0);
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = change_mode::synchronous;
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = 11;  // an ordinary table, status normal
    c[create_block::table_id] = table_id;
    c[create_block::key_length] = shape.key_length;
    c[create_block::record_length] = shape.record_length;
    c[create_block::index_page_bytes] = shape.index_page_bytes;
    c[create_block::data_page_bytes] = shape.data_page_bytes;
    c[create_block::compression] = shape.compression;
    dkcrt1(c.data());
    ASSERT_EQ(c[create_block::mode], 0);
    entry_ = c[create_block::entry];
    check_ = table_id;
  }

  void open_table() {
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = bank_id;
    o[open_block::type] = open_any_type;
    o[open_block::table_id] = table_id;
    o[open_block::key_length] = shape_.key_length;
    o[open_block::record_length] = shape_.record_length;
    dkopt1(o.data());
    ASSERT_EQ(o[open_block::mode], 0);
    entry_ = o[open_block::entry];
    check_ = o[open_block::table_id];
  }

  void close_table() {
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::entry] = entry_;
    c[close_block::check] = check_;
    dkclt1(c.data());
    EXPECT_EQ(c[close_block::mode], 0);
  }

  // Closes the table and the databank and opens both again: every page is read from disk.
  void reopen() {
    close_table();
    ASSERT_EQ(close(bank_id), 0);
    ASSERT_EQ(open("BANK", bank_id, 1, &bank_), 0);
    open_table();
  }

  // Writes the databank's changed pages and forgets every page of it: later reads come
  // from the file.
  void flush_and_forget() const {
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = bank_;
    ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
    ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::forget), 0);
  }

  // The change block of a record (word 10 on).
  std::vector<std::int32_t> block_for(const Bytes& record, std::int32_t mode, std::int32_t stored = 0) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(change_block::record) + (record.size() + 3) / 4 + 1);
    b[change_block::mode] = mode;
    b[change_block::entry] = entry_;
    b[change_block::check] = check_;
    b[change_block::record_length] = static_cast<std::int32_t>(record.size());
    b[change_block::stored_length] = stored;
    std::memcpy(&b[change_block::record], record.data(), record.size());
    return b;
  }
  std::int32_t insert(const Bytes& record, std::int32_t mode = 0) {
    auto b = block_for(record, mode);
    dkins1(b.data());
    return b[change_block::mode];
  }
  // Fetches the record of `key` by its whole key (dkfet1, equal): the fetch's answer; the
  // record into `found` and its data page's id into `page` when given and found.
  std::int32_t fetch_by_key(std::uint64_t key, Bytes* found = nullptr, std::int32_t* page = nullptr) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(fetch_block::key + shape_.record_length / 4 + 1));
    b[fetch_block::mode] = fetch_mode::equal;
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = check_;
    b[fetch_block::key_length] = shape_.key_length;
    b[fetch_block::record_bytes] = shape_.record_length;
    std::memcpy(&b[fetch_block::key], record(key).data(), static_cast<std::size_t>(shape_.key_length));
    dkfet1(b.data());
    if (found != nullptr && b[fetch_block::mode] == 0) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&b[fetch_block::key]);
      found->assign(bytes, bytes + shape_.record_length);
    }
    if (page != nullptr) *page = b[fetch_block::page_id];
    return b[fetch_block::mode];
  }
  // The stored length of the record (dkpfu1).
  std::int32_t stored_length(const Bytes& record) {
    auto b = block_for(record, 0);
    dkpfu1(b.data());
    EXPECT_EQ(b[change_block::mode], 0);
    return b[change_block::stored_length];
  }
  std::int32_t update(const Bytes& record, std::int32_t before, std::int32_t mode = 0) {
    auto b = block_for(record, mode, before);
    dkupd1(b.data());
    return b[change_block::mode];
  }
  std::int32_t remove(const Bytes& record, std::int32_t mode = 0) {
    auto b = block_for(record, mode);
    dkdel1(b.data());
    return b[change_block::mode];
  }

  // A record of the table's length: the key as a big-endian number in its last 8 bytes
  // (plain byte order is number order), the rest made from the key and a version in runs
  // that compress.
  Bytes record(std::uint64_t key, std::uint32_t version = 0) const {
    Bytes r(static_cast<std::size_t>(shape_.record_length), 0);
    for (std::int32_t i = 0; i < shape_.key_length && i < 8; ++i) {
      r[static_cast<std::size_t>(shape_.key_length - 1 - i)] = static_cast<std::uint8_t>(key >> (8 * i));
    }
    for (std::size_t i = static_cast<std::size_t>(shape_.key_length); i < r.size(); ++i) {
      r[i] = static_cast<std::uint8_t>((key * 31 + version * 7 + i / 16) & 0xFF);
    }
    return r;
  }

  TableShape shape_;
  std::int32_t bank_ = 0;
  std::int32_t entry_ = 0;
  std::int32_t check_ = 0;
};

}  // namespace tavik::kernel::testing
