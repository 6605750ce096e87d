// Tests of databank create, open and close: the formatted file, the header checks and
// the open state they leave, open-mode conflicts, use counts, the check flag a close
// writes, extension, and tables found again after a reopen; each in both builds of the
// kernel area, with the data-page check the multi-user build hands to a background thread.
#include "kernel/dkdbfs/databank_test_support.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/page_alloc.h"

namespace tavik::kernel::testing {
namespace {

class DatabankOpenTest : public InBothBuilds<DatabankTest> {};
INSTANTIATE_TEST_SUITE_P(Builds, DatabankOpenTest, both_builds(), build_name);

TEST_P(DatabankOpenTest, CreateWritesOneBitmapPagePer16256Pages) {
  struct Case {
    std::int32_t pages;
    std::vector<std::pair<std::int32_t, std::int32_t>> bitmaps;  // page, bytes 12-15
  };
  const Case cases[] = {
      {100, {{0, 99}}},
      {16256, {{0, 16255}}},
      {16257, {{0, 16256}, {16256, 16256}}},
  };
  for (const Case& c : cases) {
    const std::string file = "B" + std::to_string(c.pages);
    ASSERT_EQ(create(file, 5, c.pages), 0) << c.pages;
    EXPECT_EQ(file_pages(file), c.pages);
    for (const auto& [n, next] : c.bitmaps) {
      const Page page = file_page(file, n);
      EXPECT_EQ(page_field(page, bitmap::next), next) << c.pages << " page " << n;
      EXPECT_EQ(page_field(page, bitmap::free_count), n == 0 ? 16254 : 16255);
    }
    const Page header = file_page(file, header_page_id);
    EXPECT_EQ(page_field(header, header::mark), databank_mark);
    EXPECT_EQ(page_field(header, header::created_release), databank_release);
    EXPECT_EQ(page_field(header, header::structure_level), structure_level_current);
    EXPECT_EQ(page_field(header, header::system_stamp), test_stamp);
    EXPECT_EQ(page_field(header, header::databank_id), 5);
    const std::size_t key = directory_record_offset(key_table::slot);
    EXPECT_EQ(page_field(header, key + tdr::table_id), key_table::table_id);
    EXPECT_EQ(page_field(header, key + tdr::type_digit), key_table::type_digit);
    EXPECT_EQ(page_field(header, key + tdr::key_length), key_table::key_length);
    EXPECT_EQ(page_field(header, key + tdr::record_length), key_table::record_length);
    EXPECT_EQ(page_field(header, key + tdr::data_page_bytes), databank_page_bytes);
    ASSERT_EQ(close(5), 0);
  }
}

TEST_P(DatabankOpenTest, BadHeadersFailTheOpenAndLeaveItFailed) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::int32_t value;
    std::int32_t sequence;  // asked for
    std::int32_t code;
  };
  const Case cases[] = {
      {"mark", header::mark, 7, -1, err::not_a_databank},
      {"level", header::structure_level, 9, -1, err::incompatible_version},
      {"stamp", header::system_stamp, test_stamp + 1, -1, err::other_system_databank},
      {"identifier", header::databank_id, 6, -1, err::other_system_databank},
      {"sequence", header::sequence, 3, 0, err::invalid_sequence},
      {"mark beats level", header::mark, 0, 5, err::not_a_databank},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(create("BANK", 5, 20), 0);
    ASSERT_EQ(close(5), 0);
    put_file_field("BANK", header_page_id, c.offset, c.value);
    if (c.offset == header::mark && c.sequence == 5)
      put_file_field("BANK", header_page_id, header::structure_level, 9);
    const Page before = file_page("BANK", header_page_id);
    std::int32_t e = 0;
    EXPECT_EQ(open("BANK", 5, 1, &e, c.sequence), c.code) << c.what;
    ASSERT_GT(e, 0);
    EXPECT_EQ(open_state(e), open_state::failed) << c.what;
    EXPECT_EQ(word(e, dbce::error), c.code) << c.what;
    EXPECT_EQ(file_page("BANK", header_page_id), before) << c.what << ": a failing header stays as it is";
    // The databank has no usable copy: a second open fails at once with the same code.
    std::int32_t again = 0;
    EXPECT_EQ(open("BANK", 5, 5, &again, c.sequence), c.code) << c.what;
    EXPECT_EQ(word(e, dbce::use_count), 1) << c.what;
    ASSERT_EQ(close(5), 0);
    EXPECT_EQ(databank_detail::head_entry(5), 0);
  }
}

TEST_P(DatabankOpenTest, OpenModesConflictWhenTheySumBelowSix) {
  ASSERT_EQ(create("BANK", 5, 20), 0);
  ASSERT_EQ(close(5), 0);
  struct Case {
    std::int32_t first, second, result;
  };
  const Case cases[] = {{1, 4, databank_in_use}, {4, 1, databank_in_use}, {5, 1, 0}, {1, 5, 0}, {3, 3, 0}};
  for (const Case& c : cases) {
    std::int32_t e = 0;
    ASSERT_EQ(open("BANK", 5, c.first, &e), 0);
    std::int32_t again = 0;
    EXPECT_EQ(open("BANK", 5, c.second, &again), c.result) << c.first << "+" << c.second;
    if (c.result == 0) {
      EXPECT_EQ(again, e);
      EXPECT_EQ(word(e, dbce::use_count), 2);
      EXPECT_EQ(word(e, dbce::access_state), std::min(c.first, c.second));
      // Another user still holds it: the close only lowers the use count.
      ASSERT_EQ(close(5), 0);
      EXPECT_EQ(databank_detail::head_entry(5), e);
      EXPECT_EQ(word(e, dbce::use_count), 1);
    }
    ASSERT_EQ(close(5), 0);
    EXPECT_EQ(databank_detail::head_entry(5), 0);
  }
}

TEST_P(DatabankOpenTest, CloseWritesTheCheckFlagAndAReopenSkipsTheCheck) {
  ASSERT_EQ(create("BANK", 5, 20), 0);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag), check_flag::open);
  ASSERT_EQ(close(5), 0);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag), check_flag::closed);
  const std::int32_t checks = kw(area::verifications);
  std::int32_t e = 0;
  ASSERT_EQ(open("BANK", 5, 1, &e), 0);
  EXPECT_EQ(open_state(e), open_state::open);
  EXPECT_EQ(kw(area::verifications), checks);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag), check_flag::open);
  // Not closed properly: the next open checks the databank.
  ASSERT_EQ(close(5, databank_close::clear_error, 0), 0);
  word(e, dbce::use_count) = 0;
  ASSERT_EQ(close(5), 0);
  put_file_field("BANK", header_page_id, header::check_flag, check_flag::open);
  ASSERT_EQ(open("BANK", 5, 1, &e), 0);
  EXPECT_EQ(kw(area::verifications), checks + 1);
}

// A databank closed with its data pages unchecked runs the data-page check at open; the
// multi-user build hands it to a background thread and opens at once in open state 16.
// Closed before any thread took it, the flag on disk still asks for the check.
TEST_P(DatabankOpenTest, DataPagesUncheckedAtClose) {
  const bool multi = GetParam() == build_multi_user;
  ASSERT_EQ(create("BANK", 5, 20), 0);
  ASSERT_EQ(close(5), 0);
  put_file_field("BANK", header_page_id, header::check_flag, check_flag::check_data);
  const std::int32_t checks = kw(area::verifications);
  std::int32_t e = 0;
  ASSERT_EQ(open("BANK", 5, 3, &e), 0);
  EXPECT_EQ(open_state(e), multi ? open_state::check_in_background : open_state::open);
  EXPECT_EQ(kw(area::verifications), checks + 1);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag), check_flag::open);
  // The databank is usable meanwhile, and a second open joins it.
  std::array<std::int32_t, size_request::words> size{0, 5, -1};
  dksiz1(size.data());
  EXPECT_EQ(size[size_request::status], 0);
  ASSERT_EQ(open("BANK", 5, 3), 0);
  EXPECT_EQ(word(e, dbce::use_count), 2);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(close(5), 0);
  EXPECT_EQ(databank_detail::head_entry(5), 0);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag),
            multi ? check_flag::check_data : check_flag::closed);
}

// A page whose release waits on the databank (the page that stopped naming it is on disk):
// the close frees it, and the freed bit must reach the disk.
TEST_P(DatabankOpenTest, PagesReleasedWhileClosingStayFree) {
  std::int32_t e = 0;
  ASSERT_EQ(create("BANK", 5, 20, &e), 0);
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = e;
  block[request::page_bytes] = databank_page_bytes;
  ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
  const std::int32_t released = block[request::page_id];
  ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  ASSERT_EQ(dkrpl0_c(buffer, released, databank_page_bytes), 0);
  // Its first write fails; the flush that writes it again leaves the release pending on
  // the databank, for the close to carry out.
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(block.data(), write_mode::through, buffer), err::io_error);
  disarm_io_faults();
  std::array<std::int32_t, request::words> flush{};
  flush[request::databank] = e;
  ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  ASSERT_NE(word(e, dbce::pending_release), 0);
  ASSERT_EQ(close(5), 0);
  const Page bitmap_page = file_page("BANK", 0);
  EXPECT_EQ(bitmap_page[bitmap_byte(released)] & bitmap_mask(released), 0);
  EXPECT_EQ(page_field(bitmap_page, bitmap::free_count), bitmap::first_new_free_count - 1);
}

// A close whose pages fail to reach the disk says so (its entry is freed all the same) and
// leaves the check flag open, for the next open to check the databank. The kernel stop
// goes on from the freed entry's bucket and closes the databank that shares it.
TEST_P(DatabankOpenTest, ACloseWhosePagesFailToReachTheDiskSaysSo) {
  const bool multi = GetParam() == build_multi_user;
  const std::int32_t buckets = kw(kw(area::databank_hash) + hash::bucket_count);
  for (const bool at_stop : {false, true}) {
    if (at_stop && multi) continue;  // the multi-user stop leaves the databanks open
    SCOPED_TRACE(at_stop);
    const std::int32_t neighbour = 5 + buckets;  // hangs in BANK's bucket, after it
    ASSERT_EQ(create(at_stop ? "NEXT2" : "NEXT", neighbour, 20), 0);
    const std::string bank = at_stop ? "BANK2" : "BANK";
    std::int32_t e = 0;
    ASSERT_EQ(create(bank, 5, 20, &e), 0);
    ASSERT_EQ(kw(kw(area::databank_hash) + hash::first_bucket + 5 % buckets), e);
    std::array<std::int32_t, request::words> block{};
    block[request::databank] = e;
    block[request::page_bytes] = databank_page_bytes;
    ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    dkput0_c(put_mode::changed, buffer);
    arm_io_failure(IoKind::write, 1, EIO);
    if (at_stop) {
      dkend1();
    } else {
      EXPECT_EQ(close(5), err::io_error);
      EXPECT_EQ(close(neighbour), 0);
    }
    disarm_io_faults();
    EXPECT_EQ(databank_detail::head_entry(5), 0);
    EXPECT_EQ(databank_detail::head_entry(neighbour), 0);
    EXPECT_EQ(dkhmu0_c(kw(area::databank_hash)), 0);
    EXPECT_EQ(page_field(file_page(bank, header_page_id), header::check_flag), check_flag::open);
    EXPECT_EQ(page_field(file_page(at_stop ? "NEXT2" : "NEXT", header_page_id), header::check_flag),
              check_flag::closed);
  }
}

// The request's file name ends at its first blank or zero byte: what follows is not read.
TEST_P(DatabankOpenTest, TheFileNameEndsAtItsFirstBlank) {
  ASSERT_EQ(create("BANK", 5, 20), 0);
  ASSERT_EQ(close(5), 0);
  Request r = request(1, "BANK", 5);
  const std::string rest = " left over";
  std::memcpy(reinterpret_cast<char*>(&r[open_request::file_name]) + path("BANK").size(), rest.data(),
              rest.size());
  dkopd1(r.data());
  EXPECT_EQ(r[open_request::mode], 0);
}

TEST_P(DatabankOpenTest, UnknownDatabanksAndBadModesAreRefused) {
  EXPECT_EQ(close(9), err::invalid_databank_id);
  Request r = request(-3, "BANK", 5, 20);
  dkcrd1(r.data());
  EXPECT_EQ(r[open_request::mode], err::bad_parameter);
  r = request(-5, "BANK", 5, 20, 0, databank_kind::new_copy);
  dkcrd1(r.data());
  EXPECT_EQ(r[open_request::mode], err::bad_parameter);
  // A failed open leaves its entry failed until the databank is closed.
  EXPECT_EQ(open("MISSING", 5), err::file_not_found);
  EXPECT_EQ(open_state(databank_detail::head_entry(5)), open_state::failed);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(create("BANK", 5, 20), 0);
  EXPECT_EQ(create("BANK", 5, 20), databank_in_use);
}

TEST_P(DatabankOpenTest, ExtensionAddsBitmapPagesAsTheFileGrows) {
  ASSERT_EQ(create("BANK", 5, 100), 0);
  ASSERT_EQ(close(5), 0);
  Request r = request(3, "BANK", 5, 16200);
  dkcrd1(r.data());
  ASSERT_EQ(r[open_request::mode], 0);
  EXPECT_EQ(page_field(file_page("BANK", 0), bitmap::next), 16256);
  const Page second = file_page("BANK", 16256);
  EXPECT_EQ(page_field(second, bitmap::next), 16299);
  EXPECT_EQ(page_field(second, bitmap::free_count), 16255);
  std::array<std::int32_t, size_request::words> size{0, 5, -1};
  dksiz1(size.data());
  EXPECT_EQ(size[size_request::status], 0);
  EXPECT_EQ(size[size_request::pages_in_use], 3);
  EXPECT_EQ(size[size_request::pages_in_file], 16300);
  EXPECT_EQ(size[size_request::highest_in_use], 16256);
}

// The page after the last one of a range is the next bitmap page, whatever the file's
// size before: growing by one page to it, or to just before it.
TEST_P(DatabankOpenTest, ExtensionAtTheEndOfABitmapRange) {
  struct Case {
    std::int32_t pages, added, bitmaps, next_of_first;
  };
  const Case cases[] = {{16256, 1, 2, 16256}, {16255, 1, 1, 16255}, {16256, 16256, 2, 16256}};
  for (const Case& c : cases) {
    const std::string file = "BANK" + std::to_string(c.pages) + "_" + std::to_string(c.added);
    ASSERT_EQ(create(file, 5, c.pages), 0);
    ASSERT_EQ(close(5), 0);
    Request r = request(3, file, 5, c.added);
    dkcrd1(r.data());
    ASSERT_EQ(r[open_request::mode], 0);
    const std::int32_t last = c.pages + c.added - 1;
    EXPECT_EQ(page_field(file_page(file, 0), bitmap::next), c.next_of_first) << file;
    if (c.bitmaps == 2) {
      EXPECT_EQ(page_field(file_page(file, 16256), bitmap::next), last) << file;
    }
    std::array<std::int32_t, size_request::words> size{0, 5, -1};
    dksiz1(size.data());
    EXPECT_EQ(size[size_request::pages_in_use], c.bitmaps + 1) << file;
    EXPECT_EQ(size[size_request::pages_in_file], last + 1) << file;
    ASSERT_EQ(close(5), 0);
  }
}

// Page ids are words: an extension past the largest one is refused before the file grows.
TEST_P(DatabankOpenTest, AnExtensionBeyondTheLargestPageIdIsRefused) {
  ASSERT_EQ(create("BANK", 5, 100), 0);
  ASSERT_EQ(close(5), 0);
  Request r = request(3, "BANK", 5, std::numeric_limits<std::int32_t>::max());
  dkcrd1(r.data());
  EXPECT_EQ(r[open_request::mode], err::disk_full_21);
  EXPECT_EQ(databank_detail::head_entry(5), 0);
  EXPECT_EQ(file_pages("BANK"), 100);
  EXPECT_EQ(page_field(file_page("BANK", 0), bitmap::next), 99);
}

TEST_P(DatabankOpenTest, AFailedCreateOrExtensionGivesItsEntryBack) {
  // A full disk while the file grows.
  ASSERT_EQ(create("BANK", 5, 100), 0);
  ASSERT_EQ(close(5), 0);
  arm_io_failure(IoKind::extend, 1, ENOSPC);
  Request r = request(3, "BANK", 5, 500);
  dkcrd1(r.data());
  EXPECT_EQ(r[open_request::mode], err::disk_full_21);
  EXPECT_EQ(databank_detail::head_entry(5), 0);
  // The file was closed: it opens again, its bitmap unchanged.
  ASSERT_EQ(open("BANK", 5), 0);
  std::array<std::int32_t, size_request::words> size{0, 5, -1};
  dksiz1(size.data());
  EXPECT_EQ(size[size_request::pages_in_file], 100);
  ASSERT_EQ(close(5), 0);

  // A bitmap page that cannot be written while a new file is formatted.
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(create("OTHER", 6, 100), err::bitmap_io_undefined);
  EXPECT_EQ(databank_detail::head_entry(6), 0);
}

// A creation that fails after it made its file takes the file away again; a file that
// was there before the call stays, whatever the failure.
TEST_P(DatabankOpenTest, AFailedCreationLeavesNoFileItMade) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t pages;
    bool armed_write_failure;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"new file, bitmap write fails", -1, 100, true, err::bitmap_io_undefined},
      {"replaced file, bitmap write fails", -2, 100, true, err::bitmap_io_undefined},
      {"new file too small for its header", -1, 1, false, err::corrupt_bitmap},
  };
  for (const Case& c : cases) {
    if (c.armed_write_failure) arm_io_failure(IoKind::write, 1, EIO);
    Request r = request(c.mode, "NEW", 6, c.pages);
    dkcrd1(r.data());
    EXPECT_EQ(r[open_request::mode], c.expected) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path("NEW"))) << c.what;
    EXPECT_EQ(databank_detail::head_entry(6), 0) << c.what;
  }
  // A file that exists is not replaced by an exclusive creation, nor removed by its failure.
  ASSERT_EQ(create("OLD", 7, 20), 0);
  ASSERT_EQ(close(7), 0);
  Request r = request(-1, "OLD", 7, 20);
  dkcrd1(r.data());
  EXPECT_NE(r[open_request::mode], 0);
  EXPECT_EQ(file_pages("OLD"), 20);
  // Nor by a failed extension of it.
  arm_io_failure(IoKind::extend, 1, ENOSPC);
  r = request(3, "OLD", 7, 500);
  dkcrd1(r.data());
  EXPECT_EQ(r[open_request::mode], err::disk_full_21);
  EXPECT_EQ(file_pages("OLD"), 20);
}

// The single-user kernel stop closes every databank; the multi-user server closes them
// itself, and the stop leaves them open.
TEST_P(DatabankOpenTest, TheKernelStopClosesOpenDatabanks) {
  const bool multi = GetParam() == build_multi_user;
  ASSERT_EQ(create("BANK", 5, 20), 0);
  ASSERT_EQ(create("WORK", databank_id::sqldb, 20), 0);
  dkend1();
  EXPECT_EQ(databank_detail::head_entry(5) != 0, multi);
  EXPECT_EQ(databank_detail::head_entry(databank_id::sqldb) != 0, multi);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::check_flag),
            multi ? check_flag::open : check_flag::closed);
}

TEST_P(DatabankOpenTest, TablesAreFoundAgainAfterAReopen) {
  ASSERT_EQ(create("BANK", 5, 50), 0);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = 5;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = 700;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 100;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(open("BANK", 5), 0);
  std::array<std::int32_t, open_block::words> o{};
  o[open_block::mode] = 1;
  o[open_block::databank_id] = 5;
  o[open_block::type] = open_any_type;
  o[open_block::table_id] = 700;
  o[open_block::key_length] = 4;
  o[open_block::record_length] = 100;
  dkopt1(o.data());
  EXPECT_EQ(o[open_block::mode], 0);
  EXPECT_GT(o[open_block::entry], 0);
}

TEST_P(DatabankOpenTest, OpeningTheWorkDatabankEmptiesItsDirectory) {
  ASSERT_EQ(create("WORK", databank_id::sqldb, 50), 0);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = databank_id::sqldb;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = 702;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 100;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  ASSERT_EQ(close(databank_id::sqldb), 0);
  std::int32_t e = 0;
  ASSERT_EQ(open("WORK", databank_id::sqldb, 1, &e), 0);
  EXPECT_EQ(kw(area::sqldb_entry), e);
  EXPECT_GT(kw(area_sysdb::work_table), 0);  // its table 11, created anew
  const Page header = file_page("WORK", header_page_id);
  for (std::int32_t i = 0; i < tdr::per_page; ++i) {
    EXPECT_NE(page_field(header, directory_record_offset(i) + tdr::table_id), 702) << i;
  }
  ASSERT_EQ(close(databank_id::sqldb), 0);
  EXPECT_EQ(kw(area_sysdb::work_table), 0);
}

// Whether each descriptor this process holds on `file` writes synchronously.
std::vector<bool> dbopen_sync_flags(const std::string& file) {
  std::vector<bool> flags;
  const std::filesystem::path wanted = std::filesystem::canonical(file);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) != wanted) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key;
    std::string value;
    while (info >> key >> value) {
      if (key == "flags:") flags.push_back((std::stoul(value, nullptr, 8) & O_DSYNC) != 0);
    }
  }
  return flags;
}

// System databanks open with their special tables (the system databank's table 152 is
// opened while its header page was just read), and the kernel words that name their
// control entries are cleared when they close: the entry goes back to the free list and
// the next databank may take it.
TEST_P(DatabankOpenTest, SystemDatabanksOpenAndCloseWithTheirKernelWords) {
  ASSERT_EQ(create("SYSTEM", databank_id::system, 50), 0);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = databank_id::system;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = 152;
  c[create_block::key_length] = 14;
  c[create_block::record_length] = 2446;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  ASSERT_EQ(close(databank_id::system), 0);
  ASSERT_EQ(create("WORK", databank_id::sqldb, 20), 0);
  ASSERT_EQ(close(databank_id::sqldb), 0);
  ASSERT_EQ(create("TRANS", databank_id::transdb, 20), 0);
  c[create_block::databank_id] = databank_id::transdb;
  c[create_block::type_status] = 51;
  c[create_block::table_id] = 10;
  c[create_block::key_length] = 0;
  c[create_block::record_length] = 0;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  ASSERT_EQ(close(databank_id::transdb), 0);
  struct Case {
    const char* file;
    std::int32_t id, word;
  };
  const Case cases[] = {{"SYSTEM", databank_id::system, area_sysdb::system_entry},
                        {"WORK", databank_id::sqldb, area::sqldb_entry},
                        {"TRANS", databank_id::transdb, area::transdb_entry}};
  // Durable writes are the default here (the fixture turns them off for speed); only the
  // work databank, emptied at every open, is written without them.
  ::unsetenv("TAVIK_BOOSTIO");
  for (const Case& k : cases) {
    std::int32_t e = 0;
    ASSERT_EQ(open(k.file, k.id, 1, &e), 0) << k.file;
    EXPECT_EQ(kw(k.word), e) << k.file;
    const std::vector<bool> synced = dbopen_sync_flags(path(k.file));
    ASSERT_FALSE(synced.empty()) << k.file;
    // The file's own descriptor writes synchronously (the threaded layer copies it); the
    // direct layer's page writes go through a second one and are synced at completion.
    EXPECT_EQ(std::ranges::count(synced, true), k.id != databank_id::sqldb ? 1 : 0) << k.file;
    ASSERT_EQ(close(k.id), 0);
    EXPECT_EQ(kw(k.word), 0) << k.file;
  }
  ::setenv("TAVIK_BOOSTIO", "1", 1);
}

TEST_P(DatabankOpenTest, TablesFoundDroppedAreRemovedAtOpen) {
  ASSERT_EQ(create("BANK", 5, 50), 0);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = 5;
  c[create_block::type_status] = 12;  // status 2: counts as dropped
  c[create_block::table_id] = 701;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 100;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  ASSERT_EQ(close(5), 0);
  const Page before = file_page("BANK", header_page_id);
  ASSERT_EQ(page_field(before, directory_record_offset(0) + tdr::table_id), 701);
  ASSERT_EQ(open("BANK", 5), 0);
  ASSERT_EQ(close(5), 0);
  EXPECT_TRUE(directory_record_free(file_page("BANK", header_page_id), 0));
}

}  // namespace
}  // namespace tavik::kernel::testing
