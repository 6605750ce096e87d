#include "kernel/dkonls/databank_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/files/compress_format.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t bank = 11;
constexpr std::int32_t keyed_table = 703;
constexpr std::int32_t other_table = 704;
constexpr std::int32_t sequential_table = 300;
constexpr std::int32_t lob_table = 600;
constexpr std::int32_t mark = 77;

using Record = std::array<std::int32_t, lob_directory::record_bytes / 4>;

Bytes be_bytes(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u)};
}
// A record of `length` bytes: the big-endian key v, then bytes made from v.
Bytes record_of(std::int32_t v, std::int32_t length) {
  Bytes r(static_cast<std::size_t>(length));
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(v + static_cast<std::int32_t>(i) / 8);
  const Bytes key = be_bytes(v);
  std::copy(key.begin(), key.end(), r.begin());
  return r;
}

// A LOB directory record of run 1 of LOB (0, 0, lob) over `count` 2K pages from `first`.
Record lob_record(std::int32_t lob, std::int32_t databank_sequence, std::int32_t first, std::int32_t count) {
  Record r{};
  auto* p = reinterpret_cast<std::uint8_t*>(r.data());
  const Bytes id = be_bytes(lob);
  std::copy(id.begin(), id.end(), p + lob_directory::lob_id + 8);
  const Bytes sequence = be_bytes(databank_sequence);
  std::copy(sequence.begin(), sequence.end(), p + lob_directory::databank_sequence);
  const Bytes run = be_bytes(1);
  std::copy(run.begin(), run.end(), p + lob_directory::run_sequence);
  const std::span<std::uint8_t> bytes(p, sizeof(Record));
  set_page_field(bytes, lob_directory::first_page, first);
  set_page_field(bytes, lob_directory::page_bytes, 2048);
  set_page_field(bytes, lob_directory::page_count, count);
  set_page_field(bytes, lob_directory::use_count, 1);
  return r;
}

// A databank and the file of a copy of it (sequence number 1), both made through the
// kernel's routines; the copy joins the databank as a shadow when a test asks for it.
class CopyTest : public DatabankTest {
 protected:
  void SetUp() override {
    DatabankTest::SetUp();
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    ASSERT_EQ(create("SHADOW", bank, 400, nullptr, 1), 0);
    ASSERT_EQ(close(bank), 0);
    ASSERT_EQ(create("BANK", bank, 400, &bank_, 0), 0);
  }
  void TearDown() override {
    DatabankTest::TearDown();
    dbdyn2 = saved_pool_;
  }

  void attach_shadow() { ASSERT_EQ(open("SHADOW", bank, 5, &shadow_, 1, kind_shadow), 0); }

  static std::int32_t create_table(std::int32_t id, std::int32_t type, std::int32_t key, std::int32_t length,
                                   std::int32_t compression = 0) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = change_mode::synchronous;
    c[create_block::databank_id] = bank;
    c[create_block::type_status] = type * 10 + 1;
    c[create_block::table_id] = id;
    c[create_block::key_length] = key;
    c[create_block::record_length] = length;
    c[create_block::compression] = compression;
    dkcrt1(c.data());
    EXPECT_EQ(c[create_block::mode], 0);
    return c[create_block::entry];
  }

  static std::int32_t insert(std::int32_t entry, std::int32_t table, const Bytes& record) {
    std::vector<std::int32_t> b(change_block::record + record.size() / 4 + 1);
    b[change_block::mode] = change_mode::synchronous;
    b[change_block::entry] = entry;
    b[change_block::check] = table;
    b[change_block::record_length] = static_cast<std::int32_t>(record.size());
    std::memcpy(&b[change_block::record], record.data(), record.size());
    dkins1(b.data());
    return b[change_block::mode];
  }
  static Bytes bytes_of(const Record& r) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(r.data());
    return {p, p + sizeof(Record)};
  }

  // The entry of a table's chain on the shadow.
  std::int32_t on_shadow(std::int32_t entry) const {
    for (std::int32_t e = entry; e > 0; e = kw(e + table_entry::next_copy)) {
      if (kw(e + table_entry::databank) == shadow_) return e;
    }
    return 0;
  }

  std::int32_t copy_databank(std::int32_t count = 1) {
    std::array<std::int32_t, copy_block::ids + 1> b{mark, count, 1, bank};
    dkocd1(b.data());
    return b[copy_block::status];
  }

  // A LOB of `count` 2K pages in the databank, written with `data`: its first page.
  static std::int32_t write_lob(std::int32_t lob, std::int32_t count, const Bytes& data) {
    std::int32_t free_runs = 0;
    const std::int32_t first = dkalc0_c(databank_detail::head_entry(bank), 2048, count, &free_runs);
    EXPECT_GT(first, header_page_id);
    std::int32_t list = 0;
    EXPECT_EQ(dkelc0_c(&list, first, 2048, count), 0);
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = bank;
    b[lob_block::page_list] = list + counted_list::list;
    b[lob_block::lob_id + 2] = lob;
    b[lob_block::position_low] = 1;
    b[lob_block::byte_count] = static_cast<std::int32_t>(data.size());
    dkplo1(b.data(), data.data());
    EXPECT_EQ(b[lob_block::status], 0);
    dgspc2_c(dbdyn2, &list, 0);
    return first;
  }
  // The LOB bytes held by the 2K pages of the run a directory record names, read from the
  // shadow's pages.
  Bytes read_from_shadow(const Record& r) const {
    const auto record = std::span(reinterpret_cast<const std::uint8_t*>(r.data()), sizeof(Record));
    Bytes out;
    for (std::int32_t i = 0; i < page_field(record, lob_directory::page_count); ++i) {
      const Bytes page = read_pool_page(shadow_, page_field(record, lob_directory::first_page) + i, 2048);
      const std::int32_t n = page_field(page, lob_page::byte_count);
      out.insert(out.end(), page.begin() + lob_page::data, page.begin() + lob_page::data + n);
    }
    return out;
  }

  tavik::testing::Pool sql_pool_{1 << 20};
  std::int32_t* saved_pool_ = nullptr;
  std::int32_t bank_ = 0;
  std::int32_t shadow_ = 0;
};

// A databank whose only table is empty: the copy gets the table, without pages. Starting
// the creation takes the copy out of ordinary writes; a wrong sequence number is refused.
TEST_F(CopyTest, DatabankWithOneEmptyTable) {
  const std::int32_t entry = create_table(keyed_table, 1, 4, 20);
  attach_shadow();
  const std::int32_t shadow_blocks = blocks_in_use(shadow_);
  std::array<std::int32_t, creation_block::words> start{0, 0, bank, 1};
  dksdc1(start.data());
  ASSERT_EQ(start[creation_block::status], 0);
  EXPECT_EQ(kw(shadow_ + dbce::offline), offline_shadow_unused);
  start = {0, 0, bank, 7};
  dksdc1(start.data());
  EXPECT_EQ(start[creation_block::status], err::invalid_sequence);

  ASSERT_EQ(copy_databank(), mark);
  const std::int32_t copy = on_shadow(entry);
  ASSERT_GT(copy, 0);
  const Directory d = read_directory(copy);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.root, 0);
  EXPECT_EQ(d.key_length, 4);
  EXPECT_EQ(d.record_length, 20);
  EXPECT_EQ(blocks_in_use(shadow_), shadow_blocks);
}

// Every kind of table reaches the copy: a B-tree of several leaf pages page by page, a
// sequential table, and the LOB directory with the pages of the databank's own LOBs (a
// record of another databank's sequence number goes over as it is).
TEST_F(CopyTest, TablesOfEveryKindReachTheCopy) {
  const std::int32_t keyed = create_table(keyed_table, 1, 4, 60);
  std::vector<Bytes> records;
  for (std::int32_t i = 0; i < 300; ++i) {
    records.push_back(record_of(i * 3, 60));
    ASSERT_EQ(insert(keyed, keyed_table, records.back()), 0);
  }
  const std::int32_t sequential = create_table(sequential_table, seq::table_type, 0, 0);
  for (std::int32_t i = 0; i < 50; ++i) {
    std::vector<std::int32_t> b(seq::block::data + 40, 0);
    b[seq::block::entry] = sequential;
    b[seq::block::check] = sequential_table;
    b[seq::block::length] = 40;
    std::fill(b.begin() + seq::block::data, b.end(), i);
    dkaps1(b.data());
    ASSERT_EQ(b[seq::block::mode], 0);
  }
  const std::int32_t lobs = create_table(lob_table, lob_directory::table_type, lob_directory::key_bytes,
                                         lob_directory::record_bytes);
  Bytes data(3 * 2008 - 17);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const Record own = lob_record(1, 0, write_lob(1, 3, data), 3);
  const Record foreign = lob_record(2, 9, 123, 2);
  ASSERT_EQ(insert(lobs, lob_table, bytes_of(own)), 0);
  ASSERT_EQ(insert(lobs, lob_table, bytes_of(foreign)), 0);
  attach_shadow();

  ASSERT_EQ(copy_databank(), mark);
  const TreeWalk walk = walk_tree(on_shadow(keyed));
  EXPECT_EQ(walk.fault, "");
  EXPECT_GT(walk.height, 1);
  EXPECT_TRUE(walk.records == records) << walk.records.size();

  std::vector<std::int32_t> b(seq::block::data + 40, 0);
  b[seq::block::entry] = on_shadow(sequential);
  b[seq::block::check] = sequential_table;
  std::int32_t read = 0;
  for (dkgxn0(b.data()); b[seq::block::mode] == 0; dkgxn0(b.data())) {
    EXPECT_EQ(b[seq::block::data], read++);
    b[seq::block::mode] = seq::read_advance;
  }
  EXPECT_EQ(read, 50);

  const TreeWalk directory = walk_tree(on_shadow(lobs));
  ASSERT_EQ(directory.records.size(), 2u);
  Record copied{};
  std::memcpy(copied.data(), directory.records[0].data(), sizeof(Record));
  EXPECT_EQ(read_from_shadow(copied), data);
  EXPECT_EQ(directory.records[1], bytes_of(foreign));
}

// One table into an empty one of the same databank (a LOAD's start), then that one into
// its copy on the shadow; nothing is copied while a copy of the databank is out of use.
TEST_F(CopyTest, TableCopiedIntoAnEmptyTableAndIntoItsShadow) {
  attach_shadow();
  const std::int32_t source = create_table(keyed_table, 1, 4, 120);
  const std::int32_t target = create_table(other_table, 1, 4, 120);
  std::vector<Bytes> records;
  for (std::int32_t i = 0; i < 100; ++i) {
    records.push_back(record_of(i, 120));
    ASSERT_EQ(insert(source, keyed_table, records.back()), 0);
  }
  // The shadow got every record too; its copy of the target table is what mode 1 fills.
  std::array<std::int32_t, handle_block::words> from{table_copy_mode::load, 0, bank, 0, source, keyed_table};
  std::array<std::int32_t, handle_block::words> to{0, 0, bank, 0, target, other_table};
  kw(shadow_ + dbce::offline) = offline_shadow_unused;
  dkcpl1(from.data(), to.data());
  EXPECT_EQ(from[handle_block::mode], table_copy_refused);
  kw(shadow_ + dbce::offline) = offline_accessible;

  from[handle_block::mode] = table_copy_mode::load;
  dkcpl1(from.data(), to.data());
  ASSERT_EQ(from[handle_block::mode], 0);
  EXPECT_TRUE(walk_tree(target).records == records) << walk_tree(target).records.size();
  EXPECT_EQ(walk_tree(on_shadow(target)).height, 0);

  from[handle_block::mode] = table_copy_mode::shadows;
  dkcpl1(from.data(), to.data());
  ASSERT_EQ(from[handle_block::mode], 0);
  const TreeWalk walk = walk_tree(on_shadow(target));
  EXPECT_EQ(walk.fault, "");
  EXPECT_TRUE(walk.records == records) << walk.records.size();

  from[handle_block::mode] = 5;
  EXPECT_DEATH(dkcpl1(from.data(), to.data()), "");
}

// A LOB directory record replayed into the copy: one of the databank's own gets a new run
// there with the LOB's pages; another databank's goes over as it is; a record already
// there takes the new use only. Neither the databank's own directory nor another
// databank's is a copy.
TEST_F(CopyTest, DirectoryRecordsReplayedIntoTheCopy) {
  attach_shadow();
  const std::int32_t lobs = create_table(lob_table, lob_directory::table_type, lob_directory::key_bytes,
                                         lob_directory::record_bytes);
  const Bytes data(2 * 2008, 0x5A);
  const Record own = lob_record(1, 0, write_lob(1, 2, data), 2);
  const Record foreign = lob_record(2, 9, 77, 4);
  const auto replay = [&](const Record& r, std::int32_t entry) {
    std::array<std::int32_t, logged_directory::words> b{};
    b[logged_directory::operation] = 3;
    b[logged_directory::databank_id] = bank;
    b[logged_directory::entry] = entry;
    b[logged_directory::check] = lob_table;
    std::copy(r.begin(), r.end(), b.begin() + logged_directory::record);
    dkubl0(b.data());
    return b[logged_directory::operation];
  };
  const std::int32_t copy = on_shadow(lobs);
  EXPECT_EQ(replay(own, copy), 3);
  EXPECT_EQ(replay(foreign, copy), 3);
  Record used = own;
  set_page_field(std::span(reinterpret_cast<std::uint8_t*>(used.data()), sizeof(Record)), lob_directory::use_count, 4);
  EXPECT_EQ(replay(used, copy), 3);
  EXPECT_EQ(replay(own, lobs), err::invalid_databank_id);
  // Nor is the directory of another databank.
  constexpr std::int32_t other_bank = 12;
  ASSERT_EQ(create("OTHER", other_bank, 400), 0);
  std::array<std::int32_t, create_block::words> other{};
  other[create_block::mode] = change_mode::synchronous;
  other[create_block::databank_id] = other_bank;
  other[create_block::type_status] = lob_directory::table_type * 10 + 1;
  other[create_block::table_id] = lob_table;
  other[create_block::key_length] = lob_directory::key_bytes;
  other[create_block::record_length] = lob_directory::record_bytes;
  dkcrt1(other.data());
  ASSERT_EQ(other[create_block::mode], 0);
  EXPECT_EQ(replay(own, other[create_block::entry]), err::invalid_databank_id);

  const TreeWalk walk = walk_tree(copy);
  ASSERT_EQ(walk.records.size(), 2u);
  Record copied{};
  std::memcpy(copied.data(), walk.records[0].data(), sizeof(Record));
  EXPECT_EQ(page_field(walk.records[0], lob_directory::use_count), 4);
  EXPECT_EQ(read_from_shadow(copied), data);
  EXPECT_EQ(walk.records[1], bytes_of(foreign));
}

// The end of a copy's creation brings it back into use, then marks it created.
TEST_F(CopyTest, CreationStartsAndEnds) {
  attach_shadow();
  std::array<std::int32_t, creation_block::words> b{0, 0, bank, 1};
  dksdc1(b.data());
  ASSERT_EQ(b[creation_block::status], 0);
  b = {0, 0, bank, 1, 0, 0};
  dkedc1(b.data());
  EXPECT_EQ(b[creation_block::status], 0);
  EXPECT_EQ(kw(shadow_ + dbce::check_pending), 0);
  EXPECT_EQ(kw(shadow_ + dbce::offline), offline_being_created);
  b = {0, 0, bank, 7, 0, 0};
  dkedc1(b.data());
  EXPECT_EQ(b[creation_block::status], err::invalid_sequence);
}

// A creation that fails at its end leaves the copy as its start marked it: out of ordinary
// writes, its check pending, not created, so a half-filled copy never looks complete.
TEST_F(CopyTest, FailedEndLeavesTheCopyMarked) {
  attach_shadow();
  std::array<std::int32_t, creation_block::words> b{0, 0, bank, 1};
  dksdc1(b.data());
  ASSERT_EQ(b[creation_block::status], 0);
  // The copy's root page can be neither read nor written.
  std::array<std::int32_t, request::words> pages{};
  pages[request::databank] = shadow_;
  ASSERT_EQ(dkpag0_c(pages.data(), flush_mode::databank), 0);
  ASSERT_EQ(dkpag0_c(pages.data(), flush_mode::forget), 0);
  const std::int32_t slot = kw(shadow_ + dbce::file_slot);
  kw(shadow_ + dbce::file_slot) = 5000;
  b = {0, 0, bank, 1, 0, 0};
  dkedc1(b.data());
  kw(shadow_ + dbce::file_slot) = slot;
  EXPECT_LT(b[creation_block::status], 0);
  EXPECT_EQ(kw(shadow_ + dbce::offline), offline_shadow_unused);
  EXPECT_EQ(kw(shadow_ + dbce::check_pending), 1);
}

// A copy gives back only the table handles it took: a table its user holds open keeps its
// use; one that the copy opened is closed again also when the copy fails on a damaged page.
TEST_F(CopyTest, CopyGivesBackOnlyTheHandlesItTook) {
  const std::int32_t keyed = create_table(keyed_table, 1, 4, 60);
  for (std::int32_t i = 0; i < 5; ++i) ASSERT_EQ(insert(keyed, keyed_table, record_of(i, 60)), 0);
  const Directory d = read_directory(keyed);
  ASSERT_EQ(d.height, 1);
  attach_shadow();
  const std::int32_t mode = kw(keyed + table_entry::access_mode);
  ASSERT_EQ(copy_databank(), mark);
  EXPECT_EQ(kw(keyed + table_entry::use_count), 1);
  EXPECT_EQ(kw(keyed + table_entry::access_mode), mode);

  std::array<std::int32_t, close_block::words> close{table_close_remove, 0, bank, 0, keyed, keyed_table};
  dkclt1(close.data());
  ASSERT_EQ(close[close_block::mode], 0);
  ASSERT_EQ(find_open_table(bank_, keyed_table), 0);
  std::array<std::int32_t, request::words> page{};
  page[request::databank] = bank_;
  page[request::page_id] = d.root;
  page[request::page_bytes] = d.data_page_bytes;
  const std::int32_t buffer = dkget0_c(page.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  kw(buffer + static_cast<std::int32_t>(btree_page::fill / 4)) = d.data_page_bytes + 4;
  dkput0_c(put_mode::changed, buffer);
  EXPECT_EQ(copy_databank(), err::corrupt);
  const std::int32_t left = find_open_table(bank_, keyed_table);
  EXPECT_TRUE(left == 0 || kw(left + table_entry::use_count) == 0);
}

// The lengths of a copy's directory record come from its file: lengths no record can have
// end the copy (-42) before they size anything.
TEST_F(CopyTest, DamagedLengthsOfTheCopysTableAreRefused) {
  const std::int32_t keyed = create_table(keyed_table, 1, 4, 60);
  for (std::int32_t i = 0; i < 5; ++i) ASSERT_EQ(insert(keyed, keyed_table, record_of(i, 60)), 0);
  attach_shadow();
  ASSERT_EQ(copy_databank(), mark);
  const std::int32_t copy = on_shadow(keyed);
  ASSERT_GT(copy, 0);
  std::array<std::int32_t, request::words> page{};
  page[request::databank] = shadow_;
  page[request::page_id] = kw(copy + table_entry::root_page);
  page[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(page.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  kw(buffer + kw(copy + table_entry::directory_word) + static_cast<std::int32_t>(tdr::key_length / 4)) = 20000;
  dkput0_c(put_mode::changed, buffer);
  EXPECT_EQ(copy_databank(), err::corrupt);
}

// A table open before its copy joined gets an entry there, unused and without a root page
// yet; a converting copy takes LZM where the table has RLE. A table with its entry there
// already gets no second one.
TEST_F(CopyTest, OpenTablesGetAnEntryInTheCopy) {
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = change_mode::synchronous;
  c[create_block::databank_id] = bank;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = keyed_table;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 120;
  c[create_block::compression] = compress_format::method_rle;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const std::int32_t entry = c[create_block::entry];
  attach_shadow();
  const std::int32_t later = create_table(other_table, 1, 4, 20);
  const std::int32_t later_copy = on_shadow(later);
  ASSERT_GT(later_copy, 0);
  ASSERT_EQ(on_shadow(entry), 0);

  std::array<std::int32_t, 2> status{-1, -1};
  dkota0_c(status.data(), shadow_);
  ASSERT_EQ(status[0], 0);
  const std::int32_t copy = on_shadow(entry);
  ASSERT_GT(copy, 0);
  EXPECT_EQ(kw(copy + table_entry::key), keyed_table);
  EXPECT_EQ(kw(copy + table_entry::use_count), 0);
  EXPECT_EQ(kw(copy + table_entry::access_mode), table_entry::unused_mode);
  EXPECT_EQ(kw(copy + table_entry::root_page), table_entry::root_not_found);
  EXPECT_EQ(kw(copy + table_entry::compression), compress_format::method_lzm);
  EXPECT_EQ(on_shadow(later), later_copy);
  EXPECT_EQ(kw(later_copy + table_entry::next_copy), 0);
}

// How the copy's tables are compressed, for tables the databank has open when the copy
// starts: a plain copy keeps each table's method; a converting copy (negative count) turns
// RLE into LZM, and on a copy of kind 8 (kept as 7) it also compresses records of 100 bytes
// or more with method 2 where the databank's table is not compressed.
struct Conversion {
  const char* name;
  std::int32_t kind;   // of the copy
  std::int32_t count;  // dkocd1's count word
  // In the copy: an RLE table of 20-byte records, plain tables of 120 and of 20 bytes.
  std::array<std::int32_t, 3> methods;
};
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }
class ConversionTest : public CopyTest, public ::testing::WithParamInterface<Conversion> {};

TEST_P(ConversionTest, CopysTablesTakeTheirCompressionMethod) {
  const Conversion& c = GetParam();
  const std::array<std::int32_t, 3> entries{create_table(keyed_table, 1, 4, 20, compress_format::method_rle),
                                            create_table(other_table, 1, 4, 120),
                                            create_table(other_table + 1, 1, 4, 20)};
  ASSERT_EQ(open("SHADOW", bank, 5, &shadow_, 1, c.kind), 0);
  ASSERT_EQ(copy_databank(c.count), mark);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const std::int32_t copy = on_shadow(entries[i]);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(kw(copy + table_entry::compression), c.methods[i]);
    EXPECT_EQ(read_directory(copy).compression, c.methods[i]);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Copies, ConversionTest,
    ::testing::Values(
        Conversion{"PlainShadow", kind_shadow, 1, {compress_format::method_rle, 0, 0}},
        Conversion{"PlainNewCopy", databank_kind::new_copy, 1, {compress_format::method_rle, 0, 0}},
        Conversion{"ConvertingShadow", kind_shadow, -1, {compress_format::method_lzm, 0, 0}},
        Conversion{"ConvertingNewCopy", databank_kind::new_copy, -1,
                   {compress_format::method_lzm, compress_format::method_lzm, 0}}),
    [](const ::testing::TestParamInfo<Conversion>& i) { return std::string(i.param.name); });

// The log databank's extra root pages reach the copy as a chain of new pages with the
// same contents; the copy's own chain goes.
TEST_F(CopyTest, ExtraRootPagesCopied) {
  attach_shadow();
  const auto chain = [](std::int32_t databank, std::int32_t pages, std::int32_t seed) {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < pages; ++i) {
      std::array<std::int32_t, request::words> a{};
      a[request::databank] = databank;
      a[request::page_bytes] = databank_page_bytes;
      EXPECT_GE(dkhld0_c(a.data(), 0), 0);
      ids.push_back(a[request::page_id]);
    }
    for (std::int32_t i = pages; i-- > 0;) {
      std::array<std::int32_t, request::words> a{};
      a[request::databank] = databank;
      a[request::page_id] = ids[static_cast<std::size_t>(i)];
      a[request::page_bytes] = databank_page_bytes;
      const std::int32_t buffer = dkget0_c(a.data(), get_mode::new_page);
      auto* page = reinterpret_cast<std::uint8_t*>(&kw(buffer));
      for (std::size_t b = extra_root::copied; b < databank_page_bytes; ++b) page[b] = static_cast<std::uint8_t>(b + seed + i);
      set_page_field(std::span(page, databank_page_bytes), extra_root::next,
                     i + 1 < pages ? ids[static_cast<std::size_t>(i) + 1] : 0);
      EXPECT_GE(dkwrp0_c(a.data(), write_mode::through, buffer), 0);
    }
    std::array<std::int32_t, request::words> h{};
    h[request::databank] = databank;
    h[request::page_id] = header_page_id;
    h[request::page_bytes] = databank_page_bytes;
    const std::int32_t buffer = dkget0_c(h.data(), get_mode::change);
    set_page_field(std::span(reinterpret_cast<std::uint8_t*>(&kw(buffer)), databank_page_bytes), extra_root::first,
                   ids.front());
    EXPECT_GE(dkwrp0_c(h.data(), write_mode::through, buffer), 0);
    return ids;
  };
  const std::vector<std::int32_t> source = chain(bank_, 2, 1);
  chain(shadow_, 3, 9);
  const std::int32_t blocks = blocks_in_use(shadow_);
  std::array<std::int32_t, 1> status{-1};
  dkctp0_c(status.data(), bank_, shadow_);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(blocks_in_use(shadow_), blocks - 1);

  std::int32_t copy = page_field(read_pool_page(shadow_, header_page_id, databank_page_bytes), extra_root::first);
  for (const std::int32_t id : source) {
    ASSERT_GT(copy, header_page_id);
    const Bytes original = read_pool_page(bank_, id, databank_page_bytes);
    const Bytes copied = read_pool_page(shadow_, copy, databank_page_bytes);
    EXPECT_TRUE(std::equal(original.begin() + extra_root::copied, original.end(), copied.begin() + extra_root::copied));
    copy = page_field(copied, extra_root::next);
  }
  EXPECT_EQ(copy, 0);
}

}  // namespace
}  // namespace tavik::kernel::testing
