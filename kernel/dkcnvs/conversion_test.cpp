/*
 * Exercises the three conversion calls on real databank files and judges them by the pages found
 * on disk afterwards. A test creates a small file, usually overwrites its directory with one of a
 * chosen structure level, sometimes spoils a field, and then converts or shifts it through an open
 * control entry. The file is closed before its pages are read back and compared. Successful runs
 * are checked for the new records, identifiers and free page count, refused runs for the error
 * code and for pages left as they were.
 */
#include "kernel/dkcnvs/conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/dkcnvs/conversion_test_support.h"
#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::kernel::testing {
namespace {

using ConversionRequest = std::array<std::int32_t, conversion_request::words>;

constexpr std::int32_t user_id = 7;
// Small enough that page numbers just past the end are easy to form: the damage cases use 40 + 5 =
// 45 as a link that no page of the file can satisfy.
constexpr std::int32_t pages_of_file = 40;

// Holds the one file name the tests share, so a test that needs several databanks works through
// them one after another. The helpers split the life of a file into create, open and close,
// because the directory pages are written directly into the file while no databank is open on it.
class ConversionTest : public DatabankTest {
 protected:
  // Creates a databank file and closes it again, ready for an old directory.
  void make_file(std::int32_t id) {
    // A failing ASSERT leaves only this helper, not the calling test, and it compiles here because
    // the function returns void.
    ASSERT_EQ(create(file_, id, pages_of_file), 0);
    ASSERT_EQ(close(id), 0);
  }
  // Opens the file as the upgrade does (create-or-open accepting older levels): the entry.
  std::int32_t open_for_conversion(std::int32_t id) {
    // The mode slot goes in as the open mode and is read back after the call as the status, hence
    // the comparison with 0. The returned entry is valid until the databank is closed, so a caller
    // must pair this with close.
    Request r = request(1, file_, id);
    dkcrd1(r.data());
    EXPECT_EQ(r[open_request::mode], 0);
    return r[open_request::entry];
  }
  // Converts the databank (opened and closed around the call): dkcnv1's status.
  std::int32_t convert(std::int32_t id) {
    // The zeroed record also hands check mode 0 to dkcnv1, since the status slot is an input
    // there. The close comes before the return, and on failed conversions too, so the caller can
    // read the file's pages straight away.
    ConversionRequest r{};
    r[conversion_request::entry] = open_for_conversion(id);
    dkcnv1(r.data());
    EXPECT_EQ(close(id), 0);
    return r[conversion_request::status];
  }
  std::string file() const { return path(file_); }
  FilePage header_page() const { return read_file_page(file(), header_page_id); }

  const std::string file_ = "old.dbf";
};

// Derives both lengths from the identifier, so neighbouring records differ and a record copied to
// the wrong place shows up. Table 106, for example, gets key length 8 + 106 % 5 = 9 and record
// length 146. Calling it twice with the same identifier gives the same lengths, which is how
// expected records are built.
DirectoryRecord table(std::int32_t id, std::int32_t type, std::int32_t compression = 0) {
  DirectoryRecord r;
  r.table_id = id;
  r.type = type;
  r.compression = compression;
  r.key_length = 8 + id % 5;
  r.record_length = 40 + id;
  return r;
}

// One old record of each kind: what it becomes at the current level (type -1: dropped).
struct RecordCase {
  // Selects the pass of the level loop that uses the case; cases of other levels are skipped in
  // that pass.
  std::int32_t level;
  std::int32_t type;
  std::int32_t compression;
  std::int32_t new_type;
  std::int32_t new_compression;
};

// Covers the mapping of types for the four old levels. A two-digit type 1x becomes type x with
// compression 1, so 12 turns into type 2, compression 1, while a single-digit type keeps the
// compression it had, as in 2 with compression 2. Types 3, 4, 13 and 14 leave no record behind.
TEST_F(ConversionTest, OldRecordsBecomeCurrentRecordsAndTheDatabankOpens) {
  const std::vector<RecordCase> cases = {
      {8, 1, 0, 1, 0},  {8, 2, 0, 2, 0},  {8, 11, 0, 1, 1}, {8, 12, 0, 2, 1},  {6, 12, 0, 2, 1},
      {7, 1, 0, 1, 0},  {9, 2, 2, 2, 2},  {9, 1, 0, 1, 0},  {9, 12, 0, 2, 1},  {9, 15, 0, 5, 1},
      {9, 6, 0, 6, 0},  {9, 3, 0, -1, 0}, {9, 4, 0, -1, 0}, {9, 13, 0, -1, 0}, {9, 14, 0, -1, 0},
  };
  for (std::int32_t level = 6; level <= 9; ++level) {
    SCOPED_TRACE(level);
    make_file(user_id);
    std::vector<DirectoryRecord> old;
    std::vector<DirectoryRecord> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].level != level) continue;
      // The identifier carries the index of the case, so a failure traced as table 109 points to
      // cases[9], the level 9 record of type 15.
      const std::int32_t id = 100 + static_cast<std::int32_t>(i);
      old.push_back(table(id, cases[i].type, cases[i].compression));
      if (i == 0) old.push_back(DirectoryRecord{});  // a free record is passed over
      // A dropped record is written to the old directory but not expected in the new one, so the
      // size comparison below fails if it survives.
      if (cases[i].new_type < 0) continue;
      expected.push_back(table(id, cases[i].new_type, cases[i].new_compression));
    }
    // Level 9 with check flag 1: no check runs (it would refuse types 3, 4, 13 and 14,
    // and empty sequential and LOB tables), and the rewrite drops the four.
    write_old_directory(file(), level, old, level == 9 ? check_flag::closed : check_flag::open);
    ASSERT_EQ(convert(user_id), 0);

    const FilePage header = header_page();
    EXPECT_EQ(page_field(header, header::structure_level), structure_level_current);
    EXPECT_EQ(page_field(header, header::converted_release), databank_release);
    EXPECT_EQ(page_field(header, header::check_flag), check_flag::closed);
    EXPECT_EQ(page_field(header, header::databank_id), user_id);
    // The key table's record has a fixed slot on the header page and is not among the records that
    // read_current_directory returns, so it needs a check of its own.
    EXPECT_EQ(page_field(header, directory_record_offset(key_table::slot) + tdr::table_id), key_table::table_id);
    const CurrentDirectory d = read_current_directory(file());
    // Must stop the test on a mismatch, because the loop indexes both vectors by the same
    // position. It also pins the order: surviving records keep their old sequence.
    ASSERT_EQ(d.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].table_id);
      EXPECT_EQ(d.records[i].table_id, expected[i].table_id);
      EXPECT_EQ(d.records[i].type, expected[i].type);
      EXPECT_EQ(d.records[i].compression, expected[i].compression);
      EXPECT_EQ(d.records[i].key_length, expected[i].key_length);
      EXPECT_EQ(d.records[i].record_length, expected[i].record_length);
    }
    // The converted file opens like any other.
    EXPECT_EQ(open(file_, user_id), 0);
    EXPECT_EQ(close(user_id), 0);
  }
}

// Shows that the directory can need more pages after conversion than before: 100 records fit on
// the header page and one continuation page at level 8, but take three pages at the current level.
TEST_F(ConversionTest, HundredTablesNeedThreeNewPagesAndTheOldContinuationIsFreed) {
  make_file(user_id);
  std::vector<DirectoryRecord> old;
  for (std::int32_t id = 1; id <= 100; ++id) old.push_back(table(id, 1));
  const std::vector<std::int32_t> old_pages = write_old_directory(file(), 8, old, check_flag::closed);
  ASSERT_EQ(old_pages.size(), 1U);
  const std::int32_t free_before = page_field(read_file_page(file(), 0), bitmap::free_count);
  ASSERT_EQ(convert(user_id), 0);

  const CurrentDirectory d = read_current_directory(file());
  // The header page also carries the key table's record and takes 44 tables against 45 on a full
  // continuation page, which leaves 100 - 44 - 45 = 11 for the last.
  EXPECT_EQ(d.per_page, (std::vector<std::int32_t>{44, 45, 11}));
  ASSERT_EQ(d.records.size(), 100U);
  for (std::int32_t i = 0; i < 100; ++i) EXPECT_EQ(d.records[static_cast<std::size_t>(i)].table_id, i + 1);
  // Starts at 1 because the first entry is the header page, which was not newly allocated.
  for (std::size_t i = 1; i < d.pages.size(); ++i) {
    EXPECT_TRUE(page_in_use(file(), d.pages[i]));
    EXPECT_EQ(page_field(read_file_page(file(), d.pages[i]), header::mark), databank_mark);
  }
  // Two new continuation pages in use; the old one and the new first page given back.
  EXPECT_FALSE(page_in_use(file(), old_pages[0]));
  // Three pages are taken during the rewrite and two given back, so the free count falls by 3 - 2
  // = 1.
  EXPECT_EQ(page_field(read_file_page(file(), 0), bitmap::free_count), free_before - 1);
  EXPECT_EQ(open(file_, user_id), 0);
}

// Tables 50 and 51 stand for old contents and must be gone afterwards. What remains is the fixed
// set for that databank, found at fixed slots; for SQLDB the set is empty, so the record count of
// 0 is the whole directory check.
TEST_F(ConversionTest, SystemDatabanksGetAFreshDirectory) {
  struct Fresh {
    std::int32_t id;
    std::int32_t level;
    std::int32_t flag_after;
    std::vector<std::array<std::int32_t, 3>> tables;  // table, type, slot
  };
  const std::vector<Fresh> cases = {
      {databank_id::transdb, 7, check_flag::rebuild_bitmap, {{10, 5, 1}, {5, 1, 2}}},
      {databank_id::logdb, 8, check_flag::rebuild_bitmap, {{8, 5, 1}, {240, 6, 2}}},
      {databank_id::sqldb, 6, check_flag::open, {}},
  };
  for (const Fresh& c : cases) {
    SCOPED_TRACE(c.id);
    make_file(c.id);
    write_old_directory(file(), c.level, {table(50, 1), table(51, 12)}, check_flag::open);
    ASSERT_EQ(convert(c.id), 0);
    const FilePage header = header_page();
    EXPECT_EQ(page_field(header, header::structure_level), structure_level_current);
    EXPECT_EQ(page_field(header, header::converted_release), databank_release);
    if (c.id != databank_id::sqldb) {
      EXPECT_EQ(page_field(header, header::check_flag), c.flag_after);
    }
    const CurrentDirectory d = read_current_directory(file());
    ASSERT_EQ(d.records.size(), c.tables.size());
    for (const auto& [id, type, slot] : c.tables) {
      const std::size_t at = directory_record_offset(slot);
      EXPECT_EQ(page_field(header, at + tdr::table_id), id);
      EXPECT_EQ(page_field(header, at + tdr::type_digit), type);
      EXPECT_EQ(page_field(header, at + tdr::status_digit), tdr::status_normal);
    }
    // The next case creates a different databank under the same file name, so the old file has to
    // go first.
    std::filesystem::remove(file());
  }
  // The fixed tables' byte places.
  EXPECT_EQ(directory_record_offset(1), 1960U);
  // A higher slot lies lower in the page, one record of 44 bytes per step: 1960 - 44 = 1916.
  EXPECT_EQ(directory_record_offset(2), 1916U);
}

TEST_F(ConversionTest, CurrentLogdbKeepsItsDirectoryAndLosesItsRegistryLink) {
  make_file(databank_id::logdb);
  write_old_directory(file(), structure_level_current, {table(8, 5), table(240, 6)}, check_flag::closed);
  FilePage header = header_page();
  // Plants a nonzero link, since a fresh zero could not show that the conversion cleared it.
  set_page_field(header, header::registry_page, 9);
  write_file_page(file(), header_page_id, header);
  ASSERT_EQ(convert(databank_id::logdb), 0);
  header = header_page();
  EXPECT_EQ(page_field(header, header::registry_page), 0);
  EXPECT_EQ(page_field(header, header::check_flag), check_flag::closed);
  EXPECT_EQ(read_current_directory(file()).records.size(), 2U);
}

// The file is left at the current level as create made it, so there is no old directory to
// rewrite. The conversion must pass the error on and leave the header page byte for byte the same.
TEST_F(ConversionTest, CurrentTransdbWithoutItsCommitSetEndsWithTheOpensCode) {
  make_file(databank_id::transdb);
  const FilePage before = header_page();
  const std::int32_t status = convert(databank_id::transdb);
  EXPECT_EQ(status, err::root_entry_missing);  // no directory record of table 10
  EXPECT_EQ(header_page(), before);
}

TEST_F(ConversionTest, RefusesWhatItCannotConvert) {
  ConversionRequest r{};
  r[conversion_request::entry] = 12345;
  dkcnv1(r.data());
  EXPECT_EQ(r[conversion_request::status], err::invalid_databank_id);
  dkcvs1(r.data());
  EXPECT_EQ(r[conversion_request::status], err::invalid_databank_id);

  make_file(user_id);
  FilePage header = header_page();
  // Level 5 lies just below the oldest convertible level, 6, and is refused by all three calls.
  // The header is compared once after them, so a change by any one of them would show.
  set_page_field(header, header::structure_level, 5);
  write_file_page(file(), header_page_id, header);
  const FilePage before = header_page();
  EXPECT_EQ(convert(user_id), err::incompatible_version);
  r[conversion_request::entry] = open_for_conversion(user_id);
  dkcvs1(r.data());
  EXPECT_EQ(r[conversion_request::status], err::incompatible_version);
  dkcvr0(r.data());
  EXPECT_EQ(r[conversion_request::status], err::incompatible_version);
  EXPECT_EQ(close(user_id), 0);
  EXPECT_EQ(header_page(), before);
  std::filesystem::remove(file());

  // At levels 6 to 8 the check always runs, and it refuses a type that no longer exists.
  make_file(user_id);
  // The check flag is set to closed here on purpose: at level 9 that would skip the check and type
  // 3 would be dropped, while at level 8 the same type ends in an error.
  write_old_directory(file(), 8, {table(20, 1), table(21, 3)}, check_flag::closed);
  const FilePage old_header = header_page();
  EXPECT_EQ(convert(user_id), err::corrupt);
  EXPECT_EQ(header_page(), old_header);
}

// A damaged old directory is refused before anything is overwritten, and the pages the
// rewrite took are given back. Level 9 with check flag 1, so that no check runs before
// the rewrite and the rewrite meets the damage itself.
TEST_F(ConversionTest, DamagedOldDirectoryIsRefusedAndLeftAsItWas) {
  struct Damage {
    const char* what;
    std::size_t offset;  // the field of the continuation page that is spoilt
    // A placeholder is needed because the page's number is known only once write_old_directory has
    // allocated it.
    std::int32_t value;  // -1000: the continuation page's own id
    std::int32_t code;
  };
  const std::vector<Damage> cases = {
      {"link past the file", header::next_directory, pages_of_file + 5, err::corrupt},
      {"link back to the header", header::next_directory, header_page_id, err::corrupt},
      {"negative link", header::next_directory, -7, err::corrupt},
      {"link to itself", header::next_directory, -1000, err::corrupt},
      {"continuation without the mark", header::mark, 0, err::corrupt_root_page},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    make_file(user_id);
    std::vector<DirectoryRecord> old;
    // Sixty records are enough to spill over the header page at level 9, which gives the test a
    // continuation page to spoil.
    for (std::int32_t id = 1; id <= 60; ++id) old.push_back(table(id, 1));
    const std::vector<std::int32_t> pages = write_old_directory(file(), 9, old, check_flag::closed);
    ASSERT_EQ(pages.size(), 1U);
    FilePage continuation = read_file_page(file(), pages[0]);
    set_page_field(continuation, c.offset, c.value == -1000 ? pages[0] : c.value);
    write_file_page(file(), pages[0], continuation);
    const FilePage header_before = header_page();
    const std::int32_t free_before = page_field(read_file_page(file(), 0), bitmap::free_count);

    EXPECT_EQ(convert(user_id), c.code);
    EXPECT_EQ(header_page(), header_before);
    // An equal free count shows that pages taken before the damage was met went back to the
    // bitmap.
    EXPECT_EQ(page_field(read_file_page(file(), 0), bitmap::free_count), free_before);
    std::filesystem::remove(file());
  }
}

// A continuation page that links to itself is seen as soon as the walk comes back to it,
// not after copying its records once for every page of the file (a full continuation
// page copied 40 times would need more new pages than the file has free).
TEST_F(ConversionTest, DirectoryLoopIsRefusedOnItsFirstReturn) {
  make_file(user_id);
  std::vector<DirectoryRecord> old;
  // Fills the header page and the continuation page completely, so that repeated copying would
  // exhaust the file quickly and show as a different error or a larger file.
  for (std::int32_t id = 1; id <= 2 * old_directory::per_page(9); ++id) old.push_back(table(id, 1));
  const std::vector<std::int32_t> pages = write_old_directory(file(), 9, old, check_flag::closed);
  ASSERT_EQ(pages.size(), 1U);
  FilePage continuation = read_file_page(file(), pages[0]);
  set_page_field(continuation, header::next_directory, pages[0]);
  write_file_page(file(), pages[0], continuation);
  const FilePage header_before = header_page();
  const auto size_before = std::filesystem::file_size(file());

  EXPECT_EQ(convert(user_id), err::corrupt);
  EXPECT_EQ(header_page(), header_before);
  EXPECT_EQ(std::filesystem::file_size(file()), size_before);
}

// Tests both edges of the shifted range on both directory pages. Table 255 becomes 2147400000 +
// 255 = 2147400255, still below the 32-bit limit of 2147483647, and 256 stays as it is. The record
// with identifier 0 is free and does not appear in the result, so seven written records give six.
TEST_F(ConversionTest, IdentifierShiftChangesOnlyTables1To255AndTheSystemDatabank) {
  make_file(databank_id::system);
  const std::vector<std::int32_t> ids = {1, 255, 256, 1, 255, 256, 0};
  std::vector<DirectoryRecord> records;
  for (const std::int32_t id : ids) records.push_back(table(id, 1));
  // Three on the header page, the rest on a continuation page.
  write_old_directory(file(), structure_level_current, records, check_flag::closed, 3);

  ConversionRequest r{};
  r[conversion_request::entry] = open_for_conversion(databank_id::system);
  dkcvs1(r.data());
  EXPECT_EQ(r[conversion_request::status], 0);
  EXPECT_EQ(r[conversion_request::stamp], test_stamp);
  EXPECT_EQ(close(databank_id::system), 0);

  EXPECT_EQ(page_field(header_page(), header::databank_id), shifted_id_base + 1);
  const CurrentDirectory d = read_current_directory(file());
  EXPECT_EQ(d.pages.size(), 2U);
  std::vector<std::int32_t> after;
  for (const DirectoryRecord& t : d.records) after.push_back(t.table_id);
  EXPECT_EQ(after, (std::vector<std::int32_t>{shifted_id_base + 1, shifted_id_base + 255, 256, shifted_id_base + 1,
                                              shifted_id_base + 255, 256}));
  // The key table's record sits in the same directory but must keep its identifier through the
  // shift.
  EXPECT_EQ(page_field(header_page(), directory_record_offset(key_table::slot) + tdr::table_id),
            key_table::table_id);
}

// The databank number 7 would fit the table range 1 to 255, yet it stays, because that range
// applies to table identifiers. Table 3 is still shifted, to 2147400003, and is the first record
// returned since the one with identifier 0 counts as free.
TEST_F(ConversionTest, IdentifierShiftLeavesOtherDatabanksIdentifier) {
  make_file(user_id);
  write_old_directory(file(), structure_level_current, {table(0, 1), table(3, 1)}, check_flag::closed);
  ConversionRequest r{};
  r[conversion_request::entry] = open_for_conversion(user_id);
  dkcvs1(r.data());
  EXPECT_EQ(r[conversion_request::status], 0);
  EXPECT_EQ(close(user_id), 0);
  EXPECT_EQ(page_field(header_page(), header::databank_id), user_id);
  EXPECT_EQ(read_current_directory(file()).records.at(0).table_id, shifted_id_base + 3);
}

// A damaged directory chain is found before any page is shifted: the shift is all or
// nothing.
TEST_F(ConversionTest, IdentifierShiftOnADamagedChainChangesNothing) {
  make_file(user_id);
  // With three records per page, five records put two on a continuation page. All have identifier
  // 3, so a shift of either page would alter it and be caught by the comparisons at the end.
  const std::vector<DirectoryRecord> records(5, table(3, 1));
  const std::vector<std::int32_t> pages =
      write_old_directory(file(), structure_level_current, records, check_flag::closed, 3);
  ASSERT_EQ(pages.size(), 1U);
  FilePage continuation = read_file_page(file(), pages[0]);
  set_page_field(continuation, header::next_directory, pages_of_file + 5);
  write_file_page(file(), pages[0], continuation);
  const FilePage header_before = header_page();

  ConversionRequest r{};
  r[conversion_request::entry] = open_for_conversion(user_id);
  dkcvs1(r.data());
  EXPECT_EQ(r[conversion_request::status], err::corrupt);
  EXPECT_EQ(close(user_id), 0);
  EXPECT_EQ(header_page(), header_before);
  EXPECT_EQ(read_file_page(file(), pages[0]), continuation);
}

}  // namespace
}  // namespace tavik::kernel::testing
