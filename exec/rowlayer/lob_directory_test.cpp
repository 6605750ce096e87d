#include "exec/rowlayer/lob_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exec/da2/function_handlers.h"
#include "exec/da2/row_access_layer.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/install.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/row_update.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/table_handle.h"

namespace tavik::testing::lob_directory_tests {
namespace {

namespace rl = exec::rowlayer;
namespace le = exec::lob_entry;
namespace lp = exec::lob_part;
using exec::tda::status;

constexpr std::int32_t directory_tname = 900;
constexpr std::int32_t table = 800;
constexpr std::int32_t other_table = 801;
constexpr std::int32_t master_seqno = 7;
// A row: 4-byte key, then the LOB value (12-byte id, a 4-byte length whose first byte is
// the NULL indicator).
constexpr std::int32_t lob_at = 4;
constexpr std::int32_t row_bytes = 20;
constexpr std::int32_t page_bytes = 2048;
constexpr std::int32_t plain_update = 51;

using LobId = std::array<std::int32_t, 3>;
using Entry = std::array<std::int32_t, le::words>;

class LobDirectoryTest : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    bank_entry_ = kernel::kw(base_ + kernel::table_entry::databank);
    for (const std::int32_t tname : {table, other_table}) define_table(TableSpec(tname).record(row_bytes));
  }
  void TearDown() override {
    if (directory_.control[exec::ocr::state] != 0) close(directory_);
    RowTest::TearDown();
  }

  // Creates and opens the databank's LOB directory; its TCB goes into the DCB.
  void open_directory() {
    const std::int32_t entry = create_table(kernel::testing::bank, le::kd::table_type * 10 + 1,
                                            directory_tname, le::key_bytes, le::bytes);
    ASSERT_GT(entry, 0);
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::databank_id] = kernel::testing::bank;
    c[kernel::close_block::entry] = entry;
    c[kernel::close_block::check] = directory_tname;
    dkclt1(c.data());
    ASSERT_EQ(c[kernel::close_block::mode], 0);
    const std::int32_t dcb = open_dcb(kernel::testing::bank);
    word(dcb, exec::dcb::master_seqno) = master_seqno;
    directory_.tda.assign(exec::tda::key_area + le::words + 4, 0);
    directory_.tda[exec::tda::access_mode] = 3;
    directory_.tda[exec::tda::lid] = kernel::testing::bank;
    directory_.tda[exec::tda::table_kind] = le::kd::table_type;
    directory_.tda[exec::tda::handle_second] = directory_tname;
    directory_.tda[exec::tda::key_length] = le::key_bytes;
    directory_.tda[exec::tda::record_length] = le::bytes;
    directory_.control[exec::ocr::state] = exec::ocr::at_once;
    directory_.control[exec::ocr::trans_mode] = word(dcb, exec::dcb::trans_mode);
    directory_.control[exec::ocr::dcb] = dcb;
    duopt1(directory_.t(), directory_.r());
    ASSERT_EQ(directory_.tda[status], 0);
    word(dcb, exec::dcb::lobdir_tcb) = directory_.tda[exec::tda::control_record];
    // The test kernel has no generated-values table to start the directory's key generator
    // from: it starts at a base of its own.
    kernel::kw(directory_.tda[exec::tda::handle] + kernel::table_entry::generated_base) = 1;
  }

  // Opens a table with a LOB column, its changes in the transaction or at once.
  TableAccess open_lob_table(std::int32_t tname, bool transactional) {
    TableAccess a = open_table(tname);
    std::int32_t& list = word(a.tda[exec::tda::control_record], exec::tcb::lobcols);
    if (list == 0) {
      list = alloc(2);
      word(list, exec::lob_columns::count) = 1;
      word(list, exec::lob_columns::first) = lob_at;
    }
    a.tda[exec::tda::transaction_flag] = transactional ? 2 : 0;
    return a;
  }

  // A new object of `runs` runs of `pages` 2K pages each, allocated in the databank: its id.
  LobId store(TableAccess& a, std::int32_t runs, std::int32_t pages = 1) {
    LobId id{};
    std::array<std::int32_t, 2> s{};
    dugetlobid1(s.data(), id.data(), a.t());
    EXPECT_EQ(s[0], 0);
    for (std::int32_t k = 1; k <= runs; ++k) {
      std::array<std::int32_t, lp::words> part{};
      std::copy(id.begin(), id.end(), part.begin() + lp::id);
      part[lp::part] = k;
      std::int32_t free_runs = 0;
      part[lp::first_page] = dkalc0_c(bank_entry_, page_bytes, pages, &free_runs);
      EXPECT_GT(part[lp::first_page], 0);
      part[lp::piece_bytes] = page_bytes;
      part[lp::pieces] = pages;
      duinslobdir1_c(s.data(), a.t(), s_, rl::current_thread_record(), part.data());
      EXPECT_EQ(s[0], 0);
    }
    return id;
  }

  static void put_value(std::uint8_t* row, const LobId& id, bool null = false) {
    std::memcpy(row + lob_at, id.data(), sizeof id);
    std::memset(row + lob_at + 12, null ? 0xFF : 0, 4);
  }
  std::int32_t insert_row(TableAccess& a, std::int32_t key, const LobId& id, bool null = false) {
    std::uint8_t* r = rl::row_of(a.t());
    std::memset(r, 0, row_bytes);
    put_key(r, key);
    put_value(r, id, null);
    duins1_c(a.t(), s_, 1);
    return a.tda[status];
  }
  std::int32_t delete_row(TableAccess& a, std::int32_t key, const LobId& id) {
    std::uint8_t* r = rl::row_of(a.t());
    std::memset(r, 0, row_bytes);
    put_key(r, key);
    put_value(r, id);
    dudel1_c(a.t(), s_, 1);
    return a.tda[status];
  }

  // The committed entries of the directory in key order, read in the kernel; each entry's
  // words as the header's byte orders give them.
  std::vector<Entry> entries() {
    rl::AccessArea area(directory_.tda[exec::tda::control_record], 0);
    std::memset(area.row(), 0, le::key_bytes);
    area[status] = kernel::fetch_mode::at_or_after;
    std::vector<Entry> out;
    for (;;) {
      dkfet1(area.data() + exec::tda::kernel_block);
      if (area[status] != 0) break;
      Entry e{};
      for (std::int32_t w = 0; w < le::key_words; ++w) e[w] = le::key_word(area.row(), w);
      for (std::int32_t w = le::key_words; w < le::words; ++w) e[w] = le::field(area.row(), w);
      out.push_back(e);
      area[status] = kernel::fetch_mode::after;
    }
    return out;
  }
  std::vector<Entry> entries_of(const LobId& id) {
    std::vector<Entry> all = entries();
    std::erase_if(all, [&](const Entry& e) { return !std::equal(id.begin(), id.end(), e.begin()); });
    return all;
  }
  // The pages of the object's runs that the databank's bitmap has in use.
  std::int32_t pages_in_use(const std::vector<Entry>& runs) const {
    const kernel::testing::Bytes bitmap =
        kernel::testing::read_pool_page(bank_entry_, 0, kernel::databank_page_bytes);
    std::int32_t used = 0;
    for (const Entry& e : runs) {
      for (std::int32_t k = 0; k < e[le::pieces]; ++k) {
        const std::int32_t page = e[le::first_page] + k * e[le::piece_bytes] / page_bytes;
        if ((bitmap[kernel::bitmap_byte(page)] & kernel::bitmap_mask(page)) != 0) ++used;
      }
    }
    return used;
  }

  TableAccess directory_;
  std::int32_t bank_entry_ = 0;
};

// The entry's key words are stored most significant byte first, so that the kernel orders
// them as numbers; its other words are little-endian.
TEST_F(LobDirectoryTest, EntriesAreStoredInTheirByteOrders) {
  open_directory();
  TableAccess a = open_lob_table(table, false);
  const LobId id = store(a, 1);
  rl::AccessArea area(directory_.tda[exec::tda::control_record], 0);
  std::memset(area.row(), 0, le::key_bytes);
  area[status] = kernel::fetch_mode::at_or_after;
  dkfet1(area.data() + exec::tda::kernel_block);
  ASSERT_EQ(area[status], 0);
  const std::uint8_t* e = area.row();
  EXPECT_EQ(std::vector<std::uint8_t>(e + 4 * le::id_tname, e + 4 * le::id_tname + 4),
            (std::vector<std::uint8_t>{0, 0, table >> 8, table & 0xFF}));
  EXPECT_EQ(std::vector<std::uint8_t>(e + 4 * le::part, e + 4 * le::part + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<std::uint8_t>(e + 4 * le::piece_bytes, e + 4 * le::piece_bytes + 4),
            (std::vector<std::uint8_t>{0, page_bytes >> 8, 0, 0}));
  EXPECT_EQ(id[2], table);
  EXPECT_EQ(close(a), 0);
}

// A run entered twice is the caller's inconsistency: the insert's answer comes back (and is
// logged) while the engine goes on.
TEST_F(LobDirectoryTest, ARunEnteredTwiceIsAnswered) {
  open_directory();
  TableAccess a = open_lob_table(table, false);
  const LobId id = store(a, 1);
  std::array<std::int32_t, lp::words> part{};
  std::copy(id.begin(), id.end(), part.begin() + lp::id);
  part[lp::part] = 1;
  std::array<std::int32_t, 2> s{};
  duinslobdir1_c(s.data(), a.t(), s_, rl::current_thread_record(), part.data());
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(entries_of(id).size(), 1u);
  EXPECT_EQ(insert_row(a, 1, id), 0);
  EXPECT_EQ(close(a), 0);
}

// Three runs are parts 1, 2 and 3 with no reference yet; a reference raises the count of
// all three, at once or in the transaction. A run is read back by its part number.
TEST_F(LobDirectoryTest, AReferenceIsCountedInEveryRunOfTheObject) {
  open_directory();
  for (const bool transactional : {false, true}) {
    SCOPED_TRACE(transactional);
    TableAccess a = open_lob_table(table, transactional);
    if (transactional) begin();
    const LobId id = store(a, 3);
    ASSERT_EQ(insert_row(a, transactional ? 2 : 1, id), 0);
    if (transactional) {
      ASSERT_EQ(end(), 0);
    }
    const std::vector<Entry> runs = entries_of(id);
    ASSERT_EQ(runs.size(), 3u);
    for (std::int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(runs[k][le::master_seqno], master_seqno);
      EXPECT_EQ(runs[k][le::part], k + 1);
      EXPECT_EQ(runs[k][le::piece_bytes], page_bytes);
      EXPECT_EQ(runs[k][le::references], 1);
      EXPECT_EQ(runs[k][le::kernel_word], 0);
    }
    if (transactional) begin();
    std::array<std::int32_t, lp::words> part{};
    std::copy(id.begin(), id.end(), part.begin() + lp::id);
    std::array<std::int32_t, 2> s{};
    for (const auto& [number, answer] : {std::pair{2, 0}, {4, 100}}) {
      part[lp::part] = number;
      dugetlobdir1(s.data(), a.t(), s_, part.data());
      EXPECT_EQ(s[0], answer) << number;
    }
    part[lp::part] = 2;
    dugetlobdir1(s.data(), a.t(), s_, part.data());
    EXPECT_EQ(part[lp::first_page], runs[1][le::first_page]);
    EXPECT_EQ(part[lp::pieces], 1);
    if (transactional) {
      EXPECT_EQ(end(1), 0);
    }
    EXPECT_EQ(close(a), 0);
  }
}

// A row of a later transaction that refers to a committed object counts it in its own
// transaction: a rollback leaves the count as it was, a commit raises it.
TEST_F(LobDirectoryTest, ACommittedObjectIsCountedAgainInALaterTransaction) {
  open_directory();
  TableAccess a = open_lob_table(table, true);
  begin();
  const LobId id = store(a, 2);
  ASSERT_EQ(insert_row(a, 1, id), 0);
  ASSERT_EQ(end(), 0);
  for (const bool rollback : {true, false}) {
    SCOPED_TRACE(rollback);
    begin();
    ASSERT_EQ(insert_row(a, 2, id), 0);
    statement();
    ASSERT_EQ(insert_row(a, 3, id), 0) << "a second reference of the transaction adds to the first";
    ASSERT_EQ(end(rollback ? 1 : 0), 0);
    const std::vector<Entry> runs = entries_of(id);
    ASSERT_EQ(runs.size(), 2u);
    for (const Entry& e : runs) EXPECT_EQ(e[le::references], rollback ? 1 : 3);
  }
  EXPECT_EQ(close(a), 0);
}

// A NULL value and an empty value (id 0, 0, 0) have no object: nothing is counted.
TEST_F(LobDirectoryTest, NullAndEmptyValuesNeedNoDirectoryWork) {
  open_directory();
  TableAccess a = open_lob_table(table, false);
  const LobId id = store(a, 1);
  for (const auto& [value, null] : {std::pair{id, true}, {LobId{}, false}}) {
    std::array<std::int32_t, 2> s{-1, 0};
    put_value(rl::row_of(a.t()), value, null);
    duupdlobdir1_c(s.data(), a.t(), s_, lob_at);
    EXPECT_EQ(s[0], 0);
  }
  ASSERT_EQ(entries_of(id).size(), 1u);
  EXPECT_EQ(entries_of(id)[0][le::references], 0);
  EXPECT_EQ(close(a), 0);
}

// Without a transaction the last reference deletes the entries and returns their pages at
// once; in a transaction the entries are deleted with it and the pages are left to the
// kernel's handling of the committed delete. A reference that is not the last only lowers
// the counts.
TEST_F(LobDirectoryTest, TheLastReferenceDeletesTheObjectsEntries) {
  open_directory();
  for (const bool transactional : {false, true}) {
    SCOPED_TRACE(transactional);
    TableAccess a = open_lob_table(table, transactional);
    if (transactional) begin();
    const LobId id = store(a, 2, 3);
    ASSERT_EQ(insert_row(a, 1, id), 0);
    ASSERT_EQ(insert_row(a, 2, id), 0);
    if (transactional) {
      ASSERT_EQ(end(), 0);
    }
    const std::vector<Entry> stored = entries_of(id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(pages_in_use(stored), 6);
    EXPECT_EQ(entries_of(id)[1][le::references], 2);

    for (const auto& [key, references] : {std::pair{1, 1}, {2, 0}}) {
      if (transactional) begin();
      ASSERT_EQ(delete_row(a, key, id), 0);
      if (transactional) {
        ASSERT_EQ(end(), 0);
      }
      const std::vector<Entry> left = entries_of(id);
      ASSERT_EQ(left.size(), references > 0 ? 2u : 0u) << key;
      for (const Entry& e : left) EXPECT_EQ(e[le::references], references);
    }
    EXPECT_EQ(pages_in_use(stored), transactional ? 6 : 0);
    EXPECT_EQ(close(a), 0);
  }
}

// The drop of a table removes the entries made for it whose kernel word is 0 and returns
// their pages; the entries of another table and those the kernel still holds stay.
TEST_F(LobDirectoryTest, ADropRemovesOnlyTheDroppedTablesFreeEntries) {
  open_directory();
  TableAccess dropped = open_lob_table(table, false);
  TableAccess other = open_lob_table(other_table, false);
  const LobId gone = store(dropped, 2);
  const LobId held = store(dropped, 1);
  const LobId kept = store(other, 1);
  // The kernel's word of one entry of the dropped table is set.
  rl::AccessArea area(directory_.tda[exec::tda::control_record], 0);
  for (std::int32_t w = 0; w < 3; ++w) le::set_key_word(area.row(), w, held[w]);
  le::set_key_word(area.row(), le::master_seqno, master_seqno);
  le::set_key_word(area.row(), le::part, 1);
  area[status] = kernel::fetch_mode::equal;
  dkfet1(area.data() + exec::tda::kernel_block);
  ASSERT_EQ(area[status], 0);
  le::set_field(area.row(), le::kernel_word, 1);
  area[status] = 0;
  dkpfu1(area.data() + status);
  ASSERT_EQ(area[status], 0);
  ASSERT_EQ(rl::change_at_once(area.data(), kernel::change_mode::synchronous, dkupd1), 0);

  const std::vector<Entry> gone_runs = entries_of(gone);
  const std::vector<Entry> held_runs = entries_of(held);
  std::array<std::int32_t, 2> s{-1, 0};
  dudroplobdir1_c(s.data(), dropped.t(), s_, rl::current_thread_record());
  EXPECT_EQ(s[0], 0);
  EXPECT_TRUE(entries_of(gone).empty());
  EXPECT_EQ(entries_of(held).size(), 1u);
  EXPECT_EQ(entries_of(kept).size(), 1u);
  EXPECT_EQ(pages_in_use(gone_runs), 0);
  EXPECT_EQ(pages_in_use(held_runs), 1);
  EXPECT_EQ(close(dropped), 0);
  EXPECT_EQ(close(other), 0);
}

// The directory's scans share the thread's entry: each starts afresh at its object's key,
// whatever the scan before it left there. A statement that gives one row a new value and
// deletes another reaches both rows' objects.
TEST_F(LobDirectoryTest, EachChangeOfAStatementReachesItsObject) {
  open_directory();
  TableAccess a = open_lob_table(table, true);
  begin();
  const LobId shared = store(a, 1);
  const LobId own = store(a, 1);
  for (const auto& [key, id] : {std::pair{1, shared}, {2, own}, {3, shared}}) ASSERT_EQ(insert_row(a, key, id), 0);
  ASSERT_EQ(end(), 0);

  begin();
  const LobId replacement = store(a, 1);
  put_key(rl::row_of(a.t()), 2);
  dugur1(a.t(), s_);
  ASSERT_EQ(a.tda[status], 0);
  a.tda[exec::tda::get_function] = 1;
  dupfu1(a.t(), s_);
  ASSERT_EQ(a.tda[status], 0);
  put_value(rl::row_of(a.t()), replacement);
  a.tda[status] = 0;
  duupd1_c(a.t(), s_, rl::current_thread_record());
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(delete_row(a, 3, shared), 0);
  ASSERT_EQ(end(), 0);

  EXPECT_TRUE(entries_of(own).empty());
  for (const LobId& id : {shared, replacement}) {
    ASSERT_EQ(entries_of(id).size(), 1u);
    EXPECT_EQ(entries_of(id)[0][le::references], 1);
  }
  EXPECT_EQ(close(a), 0);
}

// A databank without a LOB directory: each routine's answer.
TEST_F(LobDirectoryTest, WithoutADirectory) {
  TableAccess a = open_lob_table(table, false);
  const LobId id{1, 2, table};
  std::array<std::int32_t, lp::words> part{};
  std::copy(id.begin(), id.end(), part.begin() + lp::id);
  put_value(rl::row_of(a.t()), id);
  std::intptr_t thread = rl::current_thread_record();
  const auto answer = [](auto call) {
    std::array<std::int32_t, 2> s{};
    call(s.data());
    return s[0];
  };
  LobId out{};
  EXPECT_EQ(answer([&](std::int32_t* s) { dugetlobid1(s, out.data(), a.t()); }), rl::code::no_internal_key);
  EXPECT_EQ(answer([&](std::int32_t* s) { duinslobdir1_c(s, a.t(), s_, thread, part.data()); }),
            rl::code::no_internal_key);
  EXPECT_EQ(answer([&](std::int32_t* s) { dugetlobdir1(s, a.t(), s_, part.data()); }),
            rl::code::invalid_parameter);
  EXPECT_EQ(answer([&](std::int32_t* s) { duupdlobdir1_c(s, a.t(), s_, lob_at); }),
            rl::code::invalid_parameter);
  EXPECT_EQ(answer([&](std::int32_t* s) { dudellobdir1(s, a.t(), s_, &thread, id.data()); }),
            rl::code::no_internal_key);
  EXPECT_EQ(answer([&](std::int32_t* s) { dudroplobdir1_c(s, a.t(), s_, thread); }), 1);
  EXPECT_EQ(close(a), 0);
}

// The values of a dropped LOB column become NULL and their objects lose the reference; a
// table without rows has nothing to release.
TEST_F(LobDirectoryTest, DroppingALobColumnReleasesItsValues) {
  open_directory();
  // The old record is the key and the LOB value; the new one the key only.
  std::vector<std::int32_t> d(3000, 0);
  d[exec::conversion::old_record_length] = row_bytes;
  d[exec::conversion::new_record_length] = lob_at;
  const std::int32_t first = exec::conversion::first_entry_base;
  d[first + exec::conversion::entry_kind] = 10;
  d[first + exec::conversion::entry_length] = lob_at;
  d[first + exec::conversion::entry_words + exec::conversion::entry_kind] = exec::conversion::entry_end;
  for (const std::int32_t rows : {0, 2}) {
    SCOPED_TRACE(rows);
    TableAccess a = open_lob_table(table, false);
    LobId id{};
    if (rows > 0) {
      id = store(a, 1);
      for (std::int32_t key = 1; key <= rows; ++key) ASSERT_EQ(insert_row(a, key, id), 0);
      ASSERT_EQ(entries_of(id)[0][le::references], rows);
    }
    // The table's own list is not needed: the column's offset comes from the descriptor.
    word(a.tda[exec::tda::control_record], exec::tcb::lobcols) = 0;
    a.tda[status] = -1;
    dudroplobcolumn0(a.t(), s_, d.data());
    EXPECT_EQ(a.tda[status], 0);
    EXPECT_EQ(word(a.tda[exec::tda::control_record], exec::tcb::lobcols), 0) << "the temporary list is gone";
    if (rows > 0) {
      EXPECT_TRUE(entries_of(id).empty());
    }
    for (std::int32_t key = 1; key <= rows; ++key) {
      put_key(rl::row_of(a.t()), key);
      dugur1(a.t(), s_);
      ASSERT_EQ(a.tda[status], 0);
      EXPECT_EQ(rl::row_of(a.t())[lob_at + 12], 0xFF) << key;
      dudel1_c(a.t(), s_, 1);
    }
    EXPECT_EQ(close(a), 0);
  }
}

// An ALTER TABLE that drops the LOB column releases the column's values before the rows
// are converted without it.
TEST_F(LobDirectoryTest, AnAlterDroppingTheLobColumnReleasesItsValuesFirst) {
  namespace ad = exec::alter_descriptor;
  constexpr std::int32_t work_id = -400;
  constexpr std::int32_t character_lob = 32;
  open_directory();
  begin();
  TableAccess a = open_lob_table(table, false);
  const LobId id = store(a, 1);
  for (std::int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert_row(a, key, id), 0);
  const std::int32_t work = create_table(kernel::testing::bank, 13, work_id, lob_at, lob_at);
  ASSERT_GT(work, 0);
  std::vector<std::int32_t> d(ad::standard_capacity, 0);
  d[ad::capacity] = ad::standard_capacity;
  std::copy_n(a.t() + exec::tda::lid, ad::table_words, d.begin() + ad::old_table);
  const std::vector<std::int32_t> new_table{kernel::testing::bank, 1, work, work_id, lob_at, lob_at};
  std::copy(new_table.begin(), new_table.end(), d.begin() + ad::new_table);
  std::int32_t s = -5;
  dualrdropcolumn1_c(&s, d.data(), lob_at, row_bytes - lob_at, 0, 0, character_lob);
  ASSERT_EQ(s, 0);
  EXPECT_EQ(d[ad::operation], ad::op::drop_lob_column);
  a.tda[status] = exec::storage_op::op::alter_conversion;
  dulpo1(a.t(), s_, d.data());
  EXPECT_EQ(a.tda[status], 0);
  EXPECT_TRUE(entries_of(id).empty());
  const auto records = queued_records(tp(), exec::tp::ws_queue);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0][exec::alter_block::kind], ad::op::drop_column);
  // The new table holds the keys alone.
  rl::AccessArea converted(a.tda[exec::tda::control_record], 0);
  converted[exec::tda::handle] = work;
  converted[exec::tda::handle_second] = work_id;
  converted[exec::tda::key_length] = lob_at;
  converted[exec::tda::record_length] = lob_at;
  std::memset(converted.row(), 0, lob_at);
  converted[status] = kernel::fetch_mode::at_or_after;
  std::vector<std::int32_t> keys;
  for (;;) {
    dkfet1(converted.data() + exec::tda::kernel_block);
    if (converted[status] != 0) break;
    keys.push_back(get_key(converted.row()));
    converted[status] = kernel::fetch_mode::after;
  }
  EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
  std::array<std::int32_t, kernel::close_block::words> c{};
  c[kernel::close_block::mode] = kernel::table_close_remove;
  c[kernel::close_block::entry] = work;
  c[kernel::close_block::check] = work_id;
  dkclt1(c.data());
  EXPECT_EQ(c[kernel::close_block::mode], 0);
}

// An update that moves a row to a new key and gives it a new object drops the old
// object's reference and counts the new one.
TEST_F(LobDirectoryTest, AKeyChangingUpdateMovesTheReferenceToTheNewObject) {
  open_directory();
  TableAccess a = open_lob_table(table, true);
  begin();
  const LobId old_id = store(a, 1);
  ASSERT_EQ(insert_row(a, 1, old_id), 0);
  ASSERT_EQ(end(), 0);

  begin();
  const LobId new_id = store(a, 2);
  put_key(rl::row_of(a.t()), 1);
  dugur1(a.t(), s_);
  ASSERT_EQ(a.tda[status], 0);
  a.tda[exec::tda::get_function] = 1;
  dupfu1(a.t(), s_);
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(a.tda[exec::tda::get_function], plain_update);
  put_key(rl::row_of(a.t()), 5);
  put_value(rl::row_of(a.t()), new_id);
  a.tda[status] = 0;
  duupd1_c(a.t(), s_, rl::current_thread_record());
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(end(), 0);

  EXPECT_TRUE(entries_of(old_id).empty());
  const std::vector<Entry> runs = entries_of(new_id);
  ASSERT_EQ(runs.size(), 2u);
  for (const Entry& e : runs) EXPECT_EQ(e[le::references], 1);
  EXPECT_EQ(close(a), 0);
}

// ILB stores a value through the interpreter's table of the layer's routines: a new id
// from the directory, the object's pages written by the kernel, one entry per run in the
// table's databank, and no second copy for a databank without LOGDB.
TEST_F(LobDirectoryTest, TheInterpretersNewLobsEnterTheirRuns) {
  open_directory();
  exec::rowlayer::install_row_layer();
  TableAccess a = open_lob_table(table, true);
  const exec::RowAccessLayer& du = exec::row_access_layer();
  begin();
  LobId id{};
  std::array<std::int32_t, 2> s{};
  du.dugetlobid1(s.data(), id.data(), a.t());
  ASSERT_EQ(s[0], 0);
  const std::int32_t databank = du.lob_databank(a.t(), 0);
  EXPECT_EQ(databank, kernel::testing::bank);
  EXPECT_EQ(du.lob_databank(a.t(), 1), 0);
  const std::vector<std::uint8_t> value(5000, 'x');
  const std::int32_t list = alloc(kernel::page_list::words(4));
  dailb1_c(s.data(), a.t(), databank, id.data(), value.data(), static_cast<std::int32_t>(value.size()), list,
           s_, rl::current_thread_record());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(tp()[exec::tp::flush_lob_flag], 1);
  ASSERT_EQ(insert_row(a, 1, id), 0);
  ASSERT_EQ(end(), 0);
  exec::remove_row_access_layer();
  const std::vector<Entry> runs = entries_of(id);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][le::part], 1);
  EXPECT_EQ(runs[0][le::first_page], word(list, kernel::page_list::page));
  EXPECT_EQ(runs[0][le::piece_bytes], word(list, kernel::page_list::page_bytes));
  EXPECT_EQ(runs[0][le::references], 1);
  EXPECT_EQ(pages_in_use(runs), 1);
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing::lob_directory_tests
