/*
 * Boots new SYSDB files in temporary folders and checks what is left behind: the table directory,
 * the identity in the header, the file size and the status word. Failure cases put refusing
 * routines in place of the kernel's through set_kernel_routines, and the fixture restores the real
 * ones. Pool, kernel area and routines belong to the process, so one BootedSysdb lives at a time,
 * and a second boot inside a test comes after dkend1 has ended the first. The last case goes on to
 * start the engine on a booted SYSDB.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "dictionary/boot/boot.h"
#include "dictionary/boot/boot_layout.h"
#include "dictionary/boot/boot_seams.h"
#include "dictionary/boot/boot_test_support.h"
#include "dictionary/boot/generator_start_test_support.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/term/engine_seed.h"
#include "system_catalog.h"

namespace tavik::testing {
namespace {

namespace bt = dictionary::boot;

// directory_of fills this by position in one braced list, so the field order here must match the
// order there.
struct DirectoryRecord {
  std::int32_t kind, table, key_length, record_length, key_page, leaf_page, compression;
};

// Opens the booted SYSDB and lists its table directory in directory order.
std::vector<DirectoryRecord> directory_of() {
  std::array<std::int32_t, kernel::open_request::words> r{};
  // The mode word carries the request in and the result out: 1 asks for the open, and 0 must come
  // back.
  r[kernel::open_request::mode] = 1;
  r[kernel::open_request::id] = bt::databank_request::sysdb_id;
  r[kernel::open_request::sequence] = -1;
  const auto name = file_name_field(sysdb_file);
  std::copy(name.begin(), name.end(), reinterpret_cast<std::uint8_t*>(&r[kernel::open_request::file_name]));
  dkopd1(r.data());
  EXPECT_EQ(r[kernel::open_request::mode], 0);
  std::vector<DirectoryRecord> found;
  // The walk needs the entry that the open has just written into the request; after that dknte1
  // moves the position on by itself.
  std::array<std::int32_t, kernel::directory_position::words> position{
      r[kernel::open_request::entry], 0, kernel::directory_position::start_offset};
  for (;;) {
    std::array<std::int32_t, kernel::next_table_block::words> t{};
    dknte1(t.data(), position.data());
    // An error ends the walk just as the end of the directory does; a list cut short shows up in
    // the caller's count of 75.
    if (t[kernel::next_table_block::result] != 0) break;
    if (t[kernel::next_table_block::table_id] < 0) continue;  // the kernel's key-description table
    namespace nt = kernel::next_table_block;
    found.push_back({t[nt::type_status], t[nt::table_id], t[nt::key_length], t[nt::record_length],
                     t[nt::index_page_bytes], t[nt::data_page_bytes], t[nt::compression]});
  }
  return found;
}

TEST(Boot, DirectoryHoldsEveryCatalogTableInCreationOrder) {
  const BootedSysdb sysdb;
  ASSERT_TRUE(sysdb.booted()) << sysdb.status();
  const std::vector<DirectoryRecord> directory = directory_of();
  ASSERT_EQ(directory.size(), 75u);
  // Counts the base tables met so far and so also gives the position the next one must have.
  std::size_t bases = 0;
  for (const DirectoryRecord& d : directory) {
    SCOPED_TRACE(d.table);
    // The catalog arrays start at sysid 1, so table 16 is entry 15.
    const auto entry = static_cast<std::size_t>(d.table - 1);
    EXPECT_EQ(d.key_length, cat::kBootKeyLengths[entry]);
    EXPECT_EQ(d.record_length, cat::kBootRecordLengths[entry]);
    // 11 to 58 are 48 tables and 148 to 152 are 5, together 53; the other 22 of the 75 are index
    // tables.
    const bool base = (d.table >= 11 && d.table <= 58) || (d.table >= 148 && d.table <= 152);
    const bool large = d.record_length >= 255;
    // A base table with a record of 1078 bytes gives 111, an index table with one of 153 bytes
    // gives 21.
    EXPECT_EQ(d.kind, (base ? 11 : 21) + (large ? 100 : 0));
    EXPECT_EQ(d.leaf_page, large ? 16384 : 2048);
    EXPECT_EQ(d.compression, large ? 2 : 0);
    EXPECT_EQ(d.key_page, d.key_length >= 255 ? 16384 : 2048);
    if (base) {
      // Position and count agree only while no index table has come before this entry.
      EXPECT_EQ(bases++, &d - directory.data()) << "a base table after an index table";
    }
  }
  EXPECT_EQ(bases, 53u);
  // The last base table is 152 and the last entry of all is 110, so creation order is not the
  // order of ids.
  EXPECT_EQ(directory[bases - 1].table, 152);
  EXPECT_EQ(directory.back().table, 110);
  // The small and the long-keyed tables of the storage rules.
  for (const DirectoryRecord& d : directory) {
    if (d.table == 57 || d.table == 58) {
      EXPECT_EQ(d.leaf_page, 2048);
      EXPECT_EQ(d.key_page, 2048);
      EXPECT_EQ(d.compression, 0);
    }
    if (d.table == 44) {
      EXPECT_EQ(d.key_page, 16384);
    }
  }
}

TEST(Boot, IdentityGoesIntoTheDatabankHeader) {
  // 4711 must be stored as given, while 0 must come out as some positive stamp.
  for (const std::int32_t identity : {4711, 0}) {
    const BootedSysdb sysdb(identity);
    ASSERT_TRUE(sysdb.booted()) << sysdb.status();
    // Cleared so that the value read below can only come from the open, not from the boot before
    // it.
    kernel::kw(kernel::area::system_stamp) = 0;
    directory_of();  // the open of SYSDB takes the stamp from the header
    const std::int32_t stamp = kernel::kw(kernel::area::system_stamp);
    if (identity != 0) {
      EXPECT_EQ(stamp, identity);
    } else {
      EXPECT_GT(stamp, 0);  // the generator's state is never 0
    }
  }
}

TEST(Boot, OneSeedOneIdentity) {
  std::array<std::int32_t, 2> drawn{};
  for (std::int32_t& identity : drawn) {
    const std::int32_t seed = 1234;
    // Seeding again in each round puts the generator back to the same state, so both draws must
    // agree.
    mdrrst(&seed);
    identity = bt::draw_identity();
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  EXPECT_GE(drawn[0], 0);
}

TEST(Boot, SmallSizesBecomeFourPages) {
  std::vector<std::uintmax_t> sizes;
  // 0 and 3 must give the same file size as 4; 400 shows that the size asked for does count above
  // that.
  for (const std::int32_t pages : {0, 3, 4, 400}) {
    BootedSysdb sysdb(4711, pages);
    ASSERT_TRUE(sysdb.booted()) << "size " << pages << ": " << sysdb.status();
    sizes.push_back(std::filesystem::file_size(sysdb.path()));
  }
  EXPECT_EQ(sizes[0], sizes[2]);
  EXPECT_EQ(sizes[1], sizes[2]);
  EXPECT_GT(sizes[3], sizes[2]);
}

TEST(Boot, EmptyHomeIsTheCurrentFolder) {
  BootedSysdb sysdb(4711);
  ASSERT_TRUE(sysdb.booted());
  // Ends the kernel but leaves the pool and kernel area of the set-up in place for the boots
  // below.
  dkend1();
  const auto saved = std::filesystem::current_path();
  const std::filesystem::path here = sysdb.path("here");
  std::filesystem::create_directory(here);
  std::filesystem::current_path(here);
  const auto name = file_name_field("again.dbf");
  // Zero and negative lengths both mean no home. The home pointer is null here, so the boot must
  // go by the length alone.
  for (const std::int32_t length : {0, -3}) {
    std::int32_t s[2] = {-1, -1};
    ugboo3_c(s, 10, 1, name.data(), 0, nullptr, 0, length);
    EXPECT_EQ(s[0], 0);
    EXPECT_TRUE(std::filesystem::exists(here / "again.dbf"));
    dkend1();
    // The next round boots the same name and would otherwise be refused because the file exists.
    std::filesystem::remove(here / "again.dbf");
  }
  // Must come before sysdb goes, which removes the folder the process is standing in.
  std::filesystem::current_path(saved);
}

// Kernel routines that refuse, for the failure cases.
struct Refusals {
  // The routines are plain function pointers without a context argument, so their settings and
  // counter are static.
  static inline std::int32_t create_calls = 0;
  static inline std::int32_t refuse_create_at = 0;  // the nth create refuses (0 never)
  static inline std::int32_t create_result = -76;
  static void size(std::int32_t* status, std::int32_t* figures, const std::int32_t*, const std::int32_t*) {
    status[0] = -5;
    figures[0] = 0;
  }
  static void reject_home(std::int32_t* start) { start[0] = -6; }
  static void other_start_error(std::int32_t* start) { start[0] = -74; }
  static void create(std::int32_t* block) {
    // Counting starts at 1, so 0 never matches; with 60 the first 59 creates go through to the
    // kernel.
    if (++create_calls == refuse_create_at) {
      block[0] = create_result;
      return;
    }
    dkcrt1(block);
  }
};

class BootFailure : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so refusing routines don't reach the next test.
  void TearDown() override { bt::set_kernel_routines(bt::kernel_routines()); }
  static std::int32_t boot_with(const bt::KernelRoutines& routines, BootedSysdb& sysdb) {
    bt::set_kernel_routines(routines);
    Refusals::create_calls = 0;
    return sysdb.boot(4711, 20, "failed.dbf");
  }
};

TEST_F(BootFailure, RefusedSizingMarksStatusWordOne) {
  bt::set_kernel_routines({Refusals::size, dkbeg1, dkcrt1});
  std::int32_t s[2] = {-9, -9};
  ugmpo3(s);
  // Both words start at -9, so a word the set-up left unwritten would show.
  EXPECT_NE(s[0], 0);
  EXPECT_EQ(s[1], -1);
  bt::set_kernel_routines(bt::kernel_routines());
  ugmpo3(s);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);
  // No BootedSysdb owns the set-up here, so the test gives back the area and the pool itself.
  kernel::release_kernel_area();
  bt::release_sql_pool();
}

TEST_F(BootFailure, ResultsAndNoFileLeftBehind) {
  struct Case {
    const char* what;
    bt::KernelRoutines routines;
    std::int32_t refuse_create_at;
    std::int32_t create_result;
    std::int32_t expected;
  };
  // A start result of -6 becomes -18906 and other start errors pass unchanged. Negative create
  // results are moved by -16140, so -76 gives -16216; a positive one gives the fixed -16195.
  // Create 60 lies past the 53 base tables and so hits an index table.
  const Case cases[] = {
      {"home rejected", {dksiz9, Refusals::reject_home, dkcrt1}, 0, 0, -18906},
      {"other start error", {dksiz9, Refusals::other_start_error, dkcrt1}, 0, 0, -74},
      {"first table create", {dksiz9, dkbeg1, Refusals::create}, 1, -76, -76 - 16140},
      {"an index table create", {dksiz9, dkbeg1, Refusals::create}, 60, -45, -45 - 16140},
      {"positive create result", {dksiz9, dkbeg1, Refusals::create}, 10, 3, -16195},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootedSysdb sysdb;
    ASSERT_TRUE(sysdb.booted());
    dkend1();
    Refusals::refuse_create_at = c.refuse_create_at;
    Refusals::create_result = c.create_result;
    EXPECT_EQ(boot_with(c.routines, sysdb), c.expected);
    EXPECT_FALSE(std::filesystem::exists(sysdb.path("failed.dbf")));
    // The next case's BootedSysdb boots in its constructor and needs the real routines.
    bt::set_kernel_routines(bt::kernel_routines());
  }
}

TEST_F(BootFailure, AnExistingFileIsNeverTouched) {
  BootedSysdb sysdb;
  ASSERT_TRUE(sysdb.booted());
  dkend1();
  const auto size = std::filesystem::file_size(sysdb.path());
  EXPECT_EQ(sysdb.boot(4711, 20), -3 - 16140);  // the kernel's "file exists"
  EXPECT_TRUE(std::filesystem::exists(sysdb.path()));
  EXPECT_EQ(std::filesystem::file_size(sysdb.path()), size);
}

// The engine's generator start on a SYSDB fresh from the boot: the system databank opens
// and the row layer boots its six bootstrap tables from the boot's B-trees.
TEST_F(GeneratorStartTest, BootstrapTablesOpenOnTheBootedSysdb) {
  for (const std::int32_t tname : {16, 18, 19, 20, 22, 44}) {
    // The lock of the table's bucket is held while its control block is looked up and read.
    exec::rowlayer::Hold hold(exec::rowlayer::bucket_lock_of_tname(tname));
    const std::int32_t t = exec::rowlayer::find_tcb(tname);
    ASSERT_NE(t, 0) << tname;
    EXPECT_NE(services::engine::pw(t, exec::tcb::tbl), 0) << tname;
  }
}

}  // namespace
}  // namespace tavik::testing
