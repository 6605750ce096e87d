/*
 * Builds two databanks with a LOB directory each and drives runs, page lists, page copies and
 * logged directory operations through the kernel's exported routines. The tests take runs from the
 * allocator or write them by hand, store them as directory records, fill the log's pages, copy or
 * replay them into the target, and read the result back through the target's own directory.
 * SQL-pool lists are shared by index through the global dbdyn2, which the fixture swaps for its
 * own pool, so it must be set before a list is made. Most kernel blocks return their result in the
 * word that carried the request, so that word is set again before a block is reused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {
namespace {

using Record = std::array<std::int32_t, lob_directory::record_bytes / 4>;

constexpr std::int32_t target_id = 11;
constexpr std::int32_t log_id = 12;
constexpr std::int32_t target_table = 700;
// The words go into the key one after another, each big-endian, ahead of the databank and run
// sequence numbers.
constexpr std::array<std::int32_t, 3> lob_id{0, 7, 42};

// The same seed gives the same bytes on each run, so a failing comparison can be repeated.
Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::mt19937 random(seed);
  for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
  return b;
}

// Key words are stored high byte first, whatever the machine's order, because the directory code
// reads the run number that way: a run number of 2 becomes the bytes 0, 0, 0, 2.
void put_be(Record& r, std::size_t offset, std::int32_t v) {
  auto* p = reinterpret_cast<std::uint8_t*>(r.data()) + offset;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (24 - 8 * i));
}
// Fields behind the key go through the page field accessors that the kernel code uses too, not
// through put_be; mixing the two would misread the value.
std::int32_t field(const Record& r, std::size_t offset) {
  return page_field(std::span(reinterpret_cast<const std::uint8_t*>(r.data()), sizeof(Record)), offset);
}
void set_field(Record& r, std::size_t offset, std::int32_t v) {
  set_page_field(std::span(reinterpret_cast<std::uint8_t*>(r.data()), sizeof(Record)), offset, v);
}

// The directory record of run `sequence` of the test LOB.
Record directory_record(std::int32_t databank_sequence, std::int32_t sequence, std::int32_t first, std::int32_t bytes,
                        std::int32_t count) {
  // Fields that are not set below, the applied flag among them, stay zero, so two records made
  // from the same arguments are equal byte for byte.
  Record r{};
  for (std::size_t i = 0; i < lob_id.size(); ++i) put_be(r, lob_directory::lob_id + 4 * i, lob_id[i]);
  put_be(r, lob_directory::databank_sequence, databank_sequence);
  put_be(r, lob_directory::run_sequence, sequence);
  set_field(r, lob_directory::first_page, first);
  set_field(r, lob_directory::page_bytes, bytes);
  set_field(r, lob_directory::page_count, count);
  // A replayed record is compared with the stored one by use count and applied flag, so a record
  // made here and replayed twice counts as unchanged.
  set_field(r, lob_directory::use_count, 1);
  return r;
}

// Two databanks made through the kernel's routines, each with a LOB directory table: the
// target of copies and replays, and a "log" whose table 240 holds the log's LOB copies.
class LobCopyTest : public DatabankTest {
 protected:
  void SetUp() override {
    DatabankTest::SetUp();
    saved_pool_ = dbdyn2;
    // The list routines refuse to work while dbdyn2 is null, and the pool indexes the tests hold
    // have meaning only against this pool.
    dbdyn2 = sql_pool_.p();
    ASSERT_EQ(create("TARGET", target_id, 400, &target_), 0);
    ASSERT_EQ(create("LOG", log_id, 400, &log_), 0);
    target_dir_ = directory(target_id, target_table);
    log_dir_ = directory(log_id, replay_work::log_directory_table);
  }
  void TearDown() override {
    // The base class is torn down while the test's pool is still in place; the old pointer comes
    // back last.
    DatabankTest::TearDown();
    dbdyn2 = saved_pool_;
  }

  static std::int32_t directory(std::int32_t id, std::int32_t table) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = change_mode::synchronous;
    c[create_block::databank_id] = id;
    // Type and status share one decimal number, the status in the last digit: a type of 3 with
    // status 1 would give 31.
    c[create_block::type_status] = lob_directory::table_type * 10 + 1;
    c[create_block::table_id] = table;
    c[create_block::key_length] = lob_directory::key_bytes;
    c[create_block::record_length] = lob_directory::record_bytes;
    dkcrt1(c.data());
    // The create call overwrites the mode word with its result, so 0 here means success and not a
    // mode.
    EXPECT_EQ(c[create_block::mode], 0);
    return c[create_block::entry];
  }

  // Goes straight to the record insert, without the replay's checks on runs, which lets a test
  // store a damaged run. The table number serves as the check word of the handle.
  static std::int32_t insert(std::int32_t entry, std::int32_t table, const Record& r) {
    std::array<std::int32_t, change_block::record + sizeof(Record) / 4> b{};
    b[change_block::mode] = change_mode::synchronous;
    b[change_block::entry] = entry;
    b[change_block::check] = table;
    b[change_block::record_length] = lob_directory::record_bytes;
    std::copy(r.begin(), r.end(), b.begin() + change_block::record);
    dkins1(b.data());
    return b[change_block::mode];
  }

  // The records of a LOB directory in key order.
  static std::vector<Record> records(std::int32_t entry, std::int32_t table) {
    std::vector<Record> out;
    std::array<std::int32_t, fetch_block::key + sizeof(Record) / 4> f{};
    f[fetch_block::mode] = fetch_mode::at_or_after;
    f[fetch_block::entry] = entry;
    f[fetch_block::check] = table;
    f[fetch_block::key_length] = lob_directory::key_bytes;
    f[fetch_block::record_bytes] = lob_directory::record_bytes;
    // The mode word is the request before a fetch and the result after it, so each pass must set
    // it to next; otherwise the following fetch would run with the 0 left by the last one.
    for (dkfet1(f.data()); f[fetch_block::mode] == 0; dkfet1(f.data())) {
      Record r{};
      std::copy_n(f.begin() + fetch_block::key, r.size(), r.begin());
      out.push_back(r);
      f[fetch_block::mode] = fetch_mode::next;
    }
    // The loop stops on any nonzero result; this tells the normal end of the directory from a
    // fetch error.
    EXPECT_EQ(f[fetch_block::mode], fetch_not_found);
    return out;
  }

  // Writes bytes through the page list (SQL-pool index) of databank `id` from position 1.
  static std::int32_t write(std::int32_t id, std::int32_t list, const Bytes& bytes) {
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = id;
    // The block takes the index of the first page pair, not of the counted list, so callers add
    // counted_list::list to step over the words in front of the pairs.
    b[lob_block::page_list] = list;
    std::copy(lob_id.begin(), lob_id.end(), b.begin() + lob_block::lob_id);
    b[lob_block::position_low] = 1;
    b[lob_block::byte_count] = static_cast<std::int32_t>(bytes.size());
    dkplo1(b.data(), bytes.data());
    return b[lob_block::status];
  }
  struct Read {
    std::int32_t status = 0;
    Bytes bytes;
  };
  static Read read(std::int32_t id, std::int32_t list, std::int32_t count) {
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = id;
    b[lob_block::page_list] = list;
    std::copy(lob_id.begin(), lob_id.end(), b.begin() + lob_block::lob_id);
    b[lob_block::position_low] = 1;
    b[lob_block::byte_count] = count;
    Bytes out(static_cast<std::size_t>(count));
    dkglo1(b.data(), out.data());
    // The byte count comes back as the number of bytes delivered: asking for 6024 bytes of a
    // 6019-byte LOB leaves 6019. The lower bound of 0 keeps a negative count from turning into a
    // huge size.
    out.resize(static_cast<std::size_t>(std::max(b[lob_block::byte_count], 0)));
    return {b[lob_block::status], out};
  }

  // The LOB as the target directory names it: its runs, expanded into a page list, read.
  Read read_target(std::int32_t count) {
    // Only the LOB id and databank sequence of this record are used for the search; dkflc0_c
    // starts at run 1 by itself, and the zero page fields are ignored.
    Record key = directory_record(0, 1, 0, 0, 0);
    std::int32_t runs = 0;
    EXPECT_EQ(dkflc0_c(&runs, target_dir_, target_table, key.data()), 0);
    std::int32_t list = 0;
    for (std::int32_t i = 0; i < dbdyn2[runs - 1 + run_list::count]; ++i) {
      const std::int32_t* run = dbdyn2 + runs - 1 + run_list::runs + i * lob_run::words;
      // The list is passed by address because a full one is replaced by a larger one at a new
      // index.
      EXPECT_EQ(dkelc0_c(&list, run[lob_run::first_page], run[lob_run::page_bytes], run[lob_run::page_count]), 0);
    }
    // A LOB without runs never gets a list and reads as status 0 with no bytes.
    const Read r = list == 0 ? Read{} : read(target_id, list + counted_list::list, count);
    dgspc2_c(dbdyn2, &runs, 0);
    if (list != 0) dgspc2_c(dbdyn2, &list, 0);
    return r;
  }

  // As a member, the pool outlives TearDown, so dbdyn2 no longer points to it when it is
  // destroyed.
  tavik::testing::Pool sql_pool_{1 << 20};
  std::int32_t* saved_pool_ = nullptr;
  // The index that allocation and copy calls take for a databank; the LOB read and write blocks
  // take its id, target_id, instead.
  std::int32_t target_ = 0;
  std::int32_t log_ = 0;
  // Only valid together with the table number, which each call passes as the check word.
  std::int32_t target_dir_ = 0;
  std::int32_t log_dir_ = 0;
};

// Pool indexes count from 1: word 0 of index 1 is dbdyn2[0].
std::int32_t pool_word(std::int32_t index, std::int32_t word) { return dbdyn2[index - 1 + word]; }

// A run expanded into a counted list grows it by half when full; a page size that LOB
// pages never have is refused.
TEST_F(LobCopyTest, RunsExpandIntoCountedLists) {
  std::int32_t list = 0;
  // A new list gets room for the larger of the run and the initial capacity, so 60 pages still
  // make a list of 100.
  ASSERT_EQ(dkelc0_c(&list, 100, 2048, 60), 0);
  EXPECT_EQ(pool_word(list, counted_list::capacity), counted_list::initial_capacity);
  // 60 + 50 = 110 pages do not fit in 100, and the larger of 100 + 50 and 110 gives 150. The first
  // 60 pairs must survive the move to the new list.
  ASSERT_EQ(dkelc0_c(&list, 296, 16384, 50), 0);
  EXPECT_EQ(pool_word(list, counted_list::capacity), 150);
  const auto pair = [&](std::int32_t i, std::int32_t w) {
    return pool_word(list, counted_list::list + i * page_list::pair_words + w);
  };
  EXPECT_EQ(pair(59, page_list::page), 159);
  EXPECT_EQ(pair(60, page_list::page), 296);
  // Page ids count 2K units, so consecutive 16K pages are 16384 / 2048 = 8 apart: 296, then 304.
  EXPECT_EQ(pair(61, page_list::page), 304);
  EXPECT_EQ(pair(109, page_list::page_bytes), 16384);
  EXPECT_EQ(pair(110, page_list::page), page_list::end_page);
  EXPECT_EQ(dkelc0_c(&list, 500, 4096, 1), err::block_size_unsupported);
  dgspc2_c(dbdyn2, &list, 0);

  std::int32_t runs = 0;
  Record key = directory_record(0, 1, 0, 0, 0);
  // A directory without the LOB is no error: the call succeeds and leaves an allocated, empty run
  // list.
  ASSERT_EQ(dkflc0_c(&runs, target_dir_, target_table, key.data()), 0);
  EXPECT_EQ(pool_word(runs, run_list::count), 0);
  // Doubling copies the used words and the zero that ends the list, so it works on an empty list
  // as well. The index in runs changes, and the old record is freed.
  ASSERT_EQ(dkllc0(&runs), 0);
  EXPECT_EQ(pool_word(runs, run_list::capacity), 2 * run_list::initial_capacity);
  dgspc2_c(dbdyn2, &runs, 0);
}

// A page list becomes one directory record per run of consecutive pages of one size, and
// the runs come back in order; a missing run number ends the collection.
TEST_F(LobCopyTest, PageListsBecomeRunsAndBack) {
  const std::vector<std::array<std::int32_t, 2>> pages{
      {40, 2048}, {41, 2048}, {42, 2048}, {48, 16384}, {56, 16384}, {60, 2048}, {90, 2048}};
  std::int32_t list = 0;
  // Allocates a bare list of pairs without the capacity word of a counted list, which is the form
  // dkilc0_c reads. A result of 0 would mean the pool had no room.
  ASSERT_NE(dgspc2_c(dbdyn2, &list, 4 * page_list::words(static_cast<std::int32_t>(pages.size()))), 0);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    dbdyn2[list - 1 + static_cast<std::int32_t>(2 * i)] = pages[i][0];
    // The size word is one after the page word; its + 1 cancels the - 1 of the 1-based index.
    dbdyn2[list + static_cast<std::int32_t>(2 * i)] = pages[i][1];
  }
  Record key = directory_record(0, 1, 0, 0, 0);
  // The run number in the key does not matter here, since dkilc0_c numbers the records itself from
  // 1.
  ASSERT_EQ(dkilc0_c(target_dir_, target_table, change_mode::synchronous, key.data(), list), 0);
  dgspc2_c(dbdyn2, &list, 0);

  std::int32_t runs = 0;
  ASSERT_EQ(dkflc0_c(&runs, target_dir_, target_table, key.data()), 0);
  // Pages 40 to 42 form one run. 48 starts another because the size changes, and 56 = 48 + 8
  // continues it. 60 changes the size again, and 90 is not 61, so each of these stands alone.
  const std::vector<std::array<std::int32_t, 3>> expected{{40, 2048, 3}, {48, 16384, 2}, {60, 2048, 1}, {90, 2048, 1}};
  ASSERT_EQ(pool_word(runs, run_list::count), static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::int32_t at = run_list::runs + static_cast<std::int32_t>(i) * lob_run::words;
    EXPECT_EQ(pool_word(runs, at + lob_run::first_page), expected[i][0]);
    EXPECT_EQ(pool_word(runs, at + lob_run::page_bytes), expected[i][1]);
    EXPECT_EQ(pool_word(runs, at + lob_run::page_count), expected[i][2]);
  }
  // The word after the fourth run holds the zero that ends the list.
  EXPECT_EQ(pool_word(runs, run_list::runs + 4 * lob_run::words), 0);

  // Without run 2 the LOB's runs end after run 1.
  std::array<std::int32_t, change_block::record + sizeof(Record) / 4> erase{};
  erase[change_block::mode] = change_mode::synchronous;
  erase[change_block::entry] = target_dir_;
  erase[change_block::check] = target_table;
  erase[change_block::record_length] = lob_directory::record_bytes;
  // The page fields are zero, unlike those of the stored run 2; the key alone has to find the
  // record.
  const Record second = directory_record(0, 2, 0, 0, 0);
  std::copy(second.begin(), second.end(), erase.begin() + change_block::record);
  dkdel1(erase.data());
  ASSERT_EQ(erase[change_block::mode], 0);
  // dkflc0_c appends to a list it is given. Without this reset the count would go from 4 to 5
  // instead of ending at 1.
  dbdyn2[runs - 1 + run_list::count] = 0;
  // After run 1 the next record found is run 3 where 2 is expected, which ends the collection
  // without an error.
  ASSERT_EQ(dkflc0_c(&runs, target_dir_, target_table, key.data()), 0);
  EXPECT_EQ(pool_word(runs, run_list::count), 1);
  dgspc2_c(dbdyn2, &runs, 0);
}

// A run's pages go straight into the other databank's file; a copy of a target page that
// the pool held before is not served afterwards. Lists of unequal capacity are refused.
TEST_F(LobCopyTest, RunsCopiedBetweenDatabanks) {
  std::int32_t free_runs = 0;
  const std::int32_t source_first = dkalc0_c(log_, 2048, 3, &free_runs);
  const std::int32_t target_first = dkalc0_c(target_, 2048, 3, &free_runs);
  ASSERT_GT(source_first, header_page_id);
  ASSERT_GT(target_first, header_page_id);
  // Zero means that the allocation left no unusable runs to give back.
  ASSERT_EQ(free_runs, 0);
  std::int32_t source_list = 0;
  std::int32_t target_list = 0;
  ASSERT_EQ(dkelc0_c(&source_list, source_first, 2048, 3), 0);
  ASSERT_EQ(dkelc0_c(&target_list, target_first, 2048, 3), 0);
  // Three 2K pages hold 3 * 2008 = 6024 bytes; 6019 leave the last page partly filled, so the copy
  // must carry its true length too.
  const Bytes data = pattern(3 * 2008 - 5, 3);
  ASSERT_EQ(write(log_id, source_list + counted_list::list, data), 0);
  // The target's first page is in the pool, with other bytes.
  ASSERT_EQ(write(target_id, target_list + counted_list::list, Bytes(10, 0xAB)), 0);

  std::int32_t s = 0;
  std::int32_t t = 0;
  EXPECT_EQ(dkclp1_c(log_, target_, source_first, target_first, 2048, 3, &s, &t), 0);
  // dkclp1_c sizes its lists to the run, 3 pages, where dkelc0_c would have made a new list of
  // 100. Equal capacities are what dkclp0_c demands of the two lists.
  EXPECT_EQ(pool_word(s, counted_list::capacity), 3);
  const Read back = read(target_id, target_list + counted_list::list, 3 * 2008);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.bytes, data);

  EXPECT_EQ(dkclp0_c(log_, target_, &source_list, &s), err::bad_parameter);  // capacities 100 and 3
  EXPECT_EQ(dkclp1_c(log_, target_, source_first, target_first, 4096, 1, &s, &t), err::block_size_unsupported);
  // The refused calls returned before touching s and t, so both still name the lists of the first
  // copy and are freed here.
  for (std::int32_t* list : {&s, &t, &source_list, &target_list}) dgspc2_c(dbdyn2, list, 0);
}

// A logged LOB with three runs is replayed into the target run by run: its pages are
// copied from the log's copy when the third run is inserted. Replays of a record already
// there change its use only; a delete frees its run.
TEST_F(LobCopyTest, ReplayCopiesTheLobWhenAllItsRunsAreKnown) {
  // Neighbouring runs differ in page size, so the copy has to take the size from each pair and not
  // once for the whole LOB. The runs add up to 2 + 1 + 3 = 6 pages.
  const std::vector<std::array<std::int32_t, 2>> shape{{2048, 2}, {16384, 1}, {2048, 3}};
  std::int32_t list = 0;
  std::vector<Record> logged;
  std::int32_t free_runs = 0;
  std::int32_t capacity = 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const auto [bytes, count] = shape[i];
    const std::int32_t first = dkalc0_c(log_, bytes, count, &free_runs);
    ASSERT_GT(first, header_page_id);
    ASSERT_EQ(dkelc0_c(&list, first, bytes, count), 0);
    logged.push_back(directory_record(0, static_cast<std::int32_t>(i) + 1, first, bytes, count));
    // The log's directory gets all three records before the replay starts; the replay compares its
    // page total with the target's to know whether more runs are to come.
    ASSERT_EQ(insert(log_dir_, replay_work::log_directory_table, logged.back()), 0);
    capacity += count * lob_page::capacity(bytes);
  }
  // With a page count of 0 this frees no run of its own and only hands back what the allocations
  // could not use.
  dkdlc0_c(log_, 0, 1, 0, &free_runs);
  const Bytes data = pattern(static_cast<std::size_t>(capacity - 100), 5);
  ASSERT_EQ(write(log_id, list + counted_list::list, data), 0);
  dgspc2_c(dbdyn2, &list, 0);

  // One work area serves all the replays: the list indexes start at 0, are filled on first need
  // and are reused until release_lists.
  std::array<std::int32_t, replay_work::words> work{};
  work[replay_work::log_directory] = log_dir_;
  const auto replay = [&](std::int32_t operation, const Record& r) {
    std::array<std::int32_t, logged_directory::words> b{};
    b[logged_directory::operation] = operation;
    b[logged_directory::entry] = target_dir_;
    b[logged_directory::check] = target_table;
    std::copy(r.begin(), r.end(), b.begin() + logged_directory::record);
    dkclo1(b.data(), work.data());
    // The operation word now holds the result, which is why each replay builds a new block.
    return b[logged_directory::operation];
  };
  const std::int32_t blocks = blocks_in_use(target_);
  // After this insert the target has 2 pages and after the next one 3, against 6 in the log, so
  // both succeed without copying. The third brings the target to 6 and starts the copy.
  ASSERT_EQ(replay(replay_operation::insert, logged[0]), 0);
  ASSERT_EQ(replay(replay_operation::insert, logged[1]), 0);
  EXPECT_EQ(read_target(10).status, err::internal_inconsistency);  // nothing copied yet
  ASSERT_EQ(replay(replay_operation::insert, logged[2]), 0);
  // The directory's first data page, and the three runs.
  EXPECT_EQ(blocks_in_use(target_), blocks + 1 + 2 + 8 + 3);
  const Read back = read_target(capacity);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.bytes, data);

  std::vector<Record> stored = records(target_dir_, target_table);
  ASSERT_EQ(stored.size(), 3u);
  // The record is found with the same use count and applied flag, so nothing is written and no
  // second run is allocated.
  EXPECT_EQ(replay(replay_operation::insert, logged[0]), 0);
  Record used = logged[1];
  set_field(used, lob_directory::use_count, 5);
  EXPECT_EQ(replay(replay_operation::update, used), 0);
  const std::vector<Record> after = records(target_dir_, target_table);
  EXPECT_EQ(after[0], stored[0]);
  EXPECT_EQ(field(after[1], lob_directory::use_count), 5);
  // The logged record names the log's page, but the update starts from the stored record and
  // changes only its use fields. Taking over the logged page would point the target's directory at
  // the wrong place.
  EXPECT_EQ(field(after[1], lob_directory::first_page), field(stored[1], lob_directory::first_page));

  EXPECT_EQ(replay(replay_operation::erase, logged[2]), 0);
  EXPECT_EQ(records(target_dir_, target_table).size(), 2u);
  // The 3 blocks of the last run are free again, 14 - 3 = 11 remain, and the directory page stays
  // in use.
  EXPECT_EQ(blocks_in_use(target_), blocks + 1 + 2 + 8);
  EXPECT_EQ(replay(replay_operation::erase, logged[2]), 0);  // gone already

  // Databank sequence 9 is not the target's own, so the record is refused before the directory is
  // searched.
  EXPECT_EQ(replay(replay_operation::insert, directory_record(9, 1, 50, 2048, 1)), err::bad_parameter);
  EXPECT_EQ(replay(replay_operation::release_lists, logged[0]), 0);
  // The OR is zero only if all three list indexes are zero.
  EXPECT_EQ(work[replay_work::source_list] | work[replay_work::target_list] | work[replay_work::run_list], 0);
}

// The log's copy of a LOB shorter than the runs the logged records name in the target
// is damage of a directory: the replay of the record ends with -42, logged, instead of
// stopping the restart.
TEST_F(LobCopyTest, ALogCopyShorterThanTheTargetsRunsIsDamage) {
  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(log_, 2048, 2, &free_runs);
  ASSERT_GT(first, header_page_id);
  dkdlc0_c(log_, 0, 1, 0, &free_runs);
  // The log's directory gives the run 2 pages, while the record replayed below claims 3 for the
  // same run.
  ASSERT_EQ(insert(log_dir_, replay_work::log_directory_table, directory_record(0, 1, first, 2048, 2)), 0);
  std::array<std::int32_t, replay_work::words> work{};
  work[replay_work::log_directory] = log_dir_;
  const auto replay = [&] {
    std::array<std::int32_t, logged_directory::words> b{};
    b[logged_directory::operation] = replay_operation::insert;
    b[logged_directory::entry] = target_dir_;
    b[logged_directory::check] = target_table;
    const Record three_pages = directory_record(0, 1, first, 2048, 3);
    std::copy(three_pages.begin(), three_pages.end(), b.begin() + logged_directory::record);
    dkclo1(b.data(), work.data());
    return b[logged_directory::operation];
  };
  // A failed insert frees its new run and stores no record, so the replay below meets the same
  // state and takes the same path.
  ASSERT_EQ(code_in_child(replay), err::corrupt);
  // Emptied first, so that a line found afterwards comes from the second replay.
  lines().clear();
  EXPECT_EQ(replay(), err::corrupt);
  EXPECT_FALSE(lines().empty());
}

}  // namespace
}  // namespace tavik::kernel::testing

namespace tavik::kernel::testing {
namespace {

// Runs from directory records on disk and from callers steer page lists and writes past
// the pool: a run over the header page, a page not where allocation puts one, or a page
// count no list can hold is refused before any list is sized or any page written.
TEST_F(LobCopyTest, DamagedRunsAreRefusedBeforeUse) {
  std::int32_t free_runs = 0;
  const std::int32_t log_first = dkalc0_c(log_, 2048, 2, &free_runs);
  ASSERT_GT(log_first, header_page_id);
  std::int32_t list = 0;
  ASSERT_EQ(dkelc0_c(&list, log_first, 2048, 2), 0);
  ASSERT_EQ(write(log_id, list + counted_list::list, pattern(2 * 2008, 8)), 0);
  dgspc2_c(dbdyn2, &list, 0);
  // The two log pages are recorded as two runs of one page, so that the replay of run 2 has to
  // read run 1 from the target's directory.
  ASSERT_EQ(insert(log_dir_, replay_work::log_directory_table, directory_record(0, 1, log_first, 2048, 1)), 0);
  const Record logged_second = directory_record(0, 2, log_first + 1, 2048, 1);
  ASSERT_EQ(insert(log_dir_, replay_work::log_directory_table, logged_second), 0);

  struct Case {
    std::int32_t first;
    std::int32_t bytes;
    std::int32_t count;
  };
  // The second case fails because 44 is not a multiple of 8, the step of 16K pages. In the third,
  // 2^29 pairs of 8 bytes would need 2^32 bytes, more than a 32-bit size can express.
  for (const Case& c : {Case{header_page_id, 2048, 1}, Case{44, 16384, 1}, Case{40, 2048, 1 << 29}}) {
    SCOPED_TRACE(c.count);
    // Run 1 of the target's directory is damaged; the replay of run 2 lists both.
    const Record damaged = directory_record(0, 1, c.first, c.bytes, c.count);
    ASSERT_EQ(insert(target_dir_, target_table, damaged), 0);
    std::array<std::int32_t, replay_work::words> work{};
    work[replay_work::log_directory] = log_dir_;
    std::array<std::int32_t, logged_directory::words> b{};
    b[logged_directory::operation] = replay_operation::insert;
    b[logged_directory::entry] = target_dir_;
    b[logged_directory::check] = target_table;
    std::copy(logged_second.begin(), logged_second.end(), b.begin() + logged_directory::record);
    dkclo1(b.data(), work.data());
    EXPECT_EQ(b[logged_directory::operation], err::corrupt);
    // Only the damaged run 1 is there: the replay stopped while collecting runs, so run 2 was not
    // inserted.
    EXPECT_EQ(records(target_dir_, target_table).size(), 1u);
    // The word holds the error code of the replay and must be set again. The failed replay leaves
    // its run list in the work area, and this frees it before the next case starts with a new one.
    b[logged_directory::operation] = replay_operation::release_lists;
    dkclo1(b.data(), work.data());

    std::int32_t s = 0;
    std::int32_t t = 0;
    // The page sizes are valid ones, so the refusal concerns the run itself and comes as
    // bad_parameter, before a list is allocated.
    EXPECT_EQ(dkclp1_c(log_, target_, log_first, c.first, c.bytes, c.count, &s, &t), err::bad_parameter);
    EXPECT_EQ(dkelc0_c(&t, c.first, c.bytes, c.count), err::bad_parameter);
    for (std::int32_t* l : {&s, &t}) {
      // Refused calls leave the indexes at 0, and there is nothing to free then.
      if (*l != 0) dgspc2_c(dbdyn2, l, 0);
    }
    std::array<std::int32_t, change_block::record + sizeof(Record) / 4> erase{};
    erase[change_block::mode] = change_mode::synchronous;
    erase[change_block::entry] = target_dir_;
    erase[change_block::check] = target_table;
    erase[change_block::record_length] = lob_directory::record_bytes;
    std::copy(damaged.begin(), damaged.end(), erase.begin() + change_block::record);
    // The next case stores its own run 1 under the same key, so this one has to go first.
    dkdel1(erase.data());
    ASSERT_EQ(erase[change_block::mode], 0);
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
