#include "services/databanks/databanks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/engine_fixture.h"
#include "services/databanks/databank_seams.h"
#include "services/messages/messages.h"

namespace tavik::testing {
namespace {

namespace db = services::databanks;
namespace ob = db::open_block;
using Block = std::array<std::int32_t, ob::words>;

constexpr std::int32_t lid = 6;

class DatabanksTest : public EngineTest {
 protected:
  DatabanksTest() { build_ = kernel::build_multi_user; }

  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(create_databank("BANK6", lid, 20), 0);
    ASSERT_EQ(close_databank(lid), 0);
    rows({master()});
  }
  void TearDown() override {
    if (system_ != 0) {
      std::array<std::int32_t, db::close_block::words> all{2, 0, -1};
      dscdb2(all.data());
      close_databank(lid);
    }
    db::register_catalog_rows(lid, {});
    EngineTest::TearDown();
  }

  db::CatalogRow master() const { return {"BANK6", path("BANK6"), 'L', 0}; }
  // The file name the fixture gives `file` in its folder.
  std::string path(const std::string& file) const {
    const auto r = request(0, file, lid, 0);
    const char* name = reinterpret_cast<const char*>(&r[kernel::open_request::file_name]);
    return {name, strnlen(name, kernel::open_request::file_name_bytes)};
  }
  static void rows(std::vector<db::CatalogRow> list) { db::register_catalog_rows(lid, std::move(list)); }

  static Block open(std::int32_t mode, std::int32_t bank = lid) {
    Block b{};
    b[ob::mode] = mode;
    b[ob::lid] = bank;
    dsodl2(b.data());
    return b;
  }
  static std::int32_t close(std::int32_t mode = 0, std::int32_t bank = lid) {
    std::array<std::int32_t, db::close_block::words> c{mode, bank, db::close_block::release_one};
    dscdb2(c.data());
    return c[db::close_block::mode];
  }
  static std::int32_t uses(std::int32_t bank = lid) {
    std::int32_t n = 0;
    dsdcbuc2_c(&n, bank);
    return n;
  }
  static void connection(std::int32_t cha) {
    std::int32_t s[2] = {};
    mdrths_c(s, cha, 2);
  }
};

TEST_F(DatabanksTest, SharedOpensShareOneBlockUntilTheLastClose) {
  const Block first = open(db::open_mode::shared);
  ASSERT_EQ(first[ob::mode], 0);
  EXPECT_GT(first[ob::did], 0);
  EXPECT_EQ(first[ob::files_opened], 1);
  const std::int32_t d = first[ob::dcb];
  EXPECT_EQ(word(d, exec::dcb::access_mode), 3);
  EXPECT_EQ(word(d, exec::dcb::trans_mode), 3);  // 'L'
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&word(d, exec::dcb::dname)), 6), "BANK6 ");

  const Block second = open(db::open_mode::shared_4);
  EXPECT_EQ(second[ob::mode], 0);
  EXPECT_EQ(second[ob::did], first[ob::did]);
  EXPECT_EQ(second[ob::dcb], d);
  EXPECT_EQ(uses(), 2);

  // Two closes releasing one reference each: the block goes only with the second.
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(uses(), 1);
  EXPECT_EQ(open(db::open_mode::look_up)[ob::dcb], d);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(uses(), 0);
  const Block gone = open(db::open_mode::look_up);
  EXPECT_EQ(gone[ob::mode], db::open_mode::look_up);
  EXPECT_EQ(gone[ob::dcb], 0);
  EXPECT_EQ(close(), db::code::no_dcb);
}

TEST_F(DatabanksTest, ConcurrentSharedOpenersWaitForTheFirstAndGetItsFile) {
  constexpr int threads = 6;
  std::vector<Block> answers(threads);
  std::vector<std::thread> workers;
  for (int k = 0; k < threads; ++k) {
    workers.emplace_back([&, k] {
      attach_thread();
      answers[static_cast<std::size_t>(k)] = open(db::open_mode::shared);
      detach_thread();
    });
  }
  for (std::thread& t : workers) t.join();
  for (const Block& b : answers) {
    EXPECT_EQ(b[ob::mode], 0);
    EXPECT_EQ(b[ob::did], answers[0][ob::did]);
    EXPECT_EQ(b[ob::dcb], answers[0][ob::dcb]);
  }
  EXPECT_EQ(uses(), threads);
  EXPECT_EQ(word(answers[0][ob::dcb], exec::dcb::access_mode), 3);
}

TEST_F(DatabanksTest, AnExclusiveHolderMayOpenAgainAndOthersAreLockedOut) {
  connection(41);
  const Block held = open(db::open_mode::exclusive);
  ASSERT_EQ(held[ob::mode], 0);
  EXPECT_EQ(word(held[ob::dcb], exec::dcb::exclusive_cha), 41);
  EXPECT_EQ(open(db::open_mode::exclusive)[ob::mode], 0);
  EXPECT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  connection(42);
  EXPECT_EQ(open(db::open_mode::exclusive)[ob::mode], db::code::databank_locked);
  EXPECT_EQ(open(db::open_mode::shared)[ob::mode], db::code::databank_locked);
  EXPECT_EQ(uses(), 3);
  connection(0);
}

TEST_F(DatabanksTest, BadCatalogRowsEndTheOpenAndLeaveNoBlock) {
  struct Case {
    const char* what;
    std::vector<db::CatalogRow> rows;
    std::int32_t mode;
    std::int32_t status;
    std::int32_t failed_option;
  };
  db::CatalogRow bad_option = master();
  bad_option.option = 'X';
  db::CatalogRow offline = master();
  offline.offline = true;
  db::CatalogRow missing = master();
  missing.file_name = path("MISSING");
  db::CatalogRow shadow_only = master();
  shadow_only.option = 'S';
  const std::vector<Case> cases = {
      {"option outside NTLWS", {bad_option}, db::open_mode::shared, db::code::bad_catalog_row, 0},
      {"offline user databank", {offline}, db::open_mode::exclusive_2, db::code::databank_offline, 0},
      {"master file missing", {missing}, db::open_mode::shared, -16140 + kernel::err::file_not_found, 3},
      {"only a shadow row", {shadow_only}, db::open_mode::shared, db::code::started_from_shadow, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rows(c.rows);
    const Block b = open(c.mode);
    EXPECT_EQ(b[ob::mode], c.status);
    EXPECT_EQ(b[ob::failed_option], c.failed_option);
    EXPECT_EQ(uses(), 0);
    EXPECT_EQ(open(db::open_mode::look_up)[ob::mode], db::open_mode::look_up);
    close_databank(lid);
  }
  // Mode 7 opens a databank that is marked offline.
  rows({offline});
  EXPECT_EQ(open(db::open_mode::exclusive_offline)[ob::mode], 0);
}

TEST_F(DatabanksTest, AShadowThatCannotOpenWarnsWhileTheDatabankOpens) {
  db::CatalogRow shadow = master();
  shadow.option = 'S';
  shadow.seqno = 1;
  shadow.file_name = path("NO-SHADOW");
  rows({shadow, master()});
  const Block b = open(db::open_mode::shared);
  EXPECT_EQ(b[ob::mode], 0);
  EXPECT_LT(b[ob::shadow_warning], -16140);
  EXPECT_EQ(b[ob::failed_seqno], 1);
  EXPECT_EQ(b[ob::failed_option], 5);
  EXPECT_GT(b[ob::did], 0);
}

TEST_F(DatabanksTest, CloseModesAndMissingRecords) {
  EXPECT_EQ(close(4), db::code::bad_close_mode);
  EXPECT_EQ(close(0, 77), db::code::no_dcb);
  // Mode 1 releases and discards even while further opens remain.
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  EXPECT_EQ(close(1), 0);
  EXPECT_EQ(uses(), 0);
  // The offline switch needs exclusive access and leaves the databank as it was without.
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  EXPECT_EQ(close(3), db::code::exclusive_required);
  EXPECT_EQ(uses(), 1);
  // Mode 2 closes every databank.
  std::array<std::int32_t, db::close_block::words> all{2, 0, -1};
  dscdb2(all.data());
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(uses(), 0);
  // Without the list every service answers -19040.
  const std::int32_t list = sys(exec::sys::dcb_list);
  sys(exec::sys::dcb_list) = 0;
  EXPECT_EQ(open(db::open_mode::shared)[ob::mode], services::code::invalid_system);
  EXPECT_EQ(close(), services::code::invalid_system);
  EXPECT_EQ(uses(), services::code::invalid_system);
  sys(exec::sys::dcb_list) = list;
}

TEST_F(DatabanksTest, AnExclusiveOpenNeedsTheThreadRecord) {
  detach_thread();
  Block b{db::open_mode::exclusive, lid};
  dsodb2(b.data());
  EXPECT_EQ(b[ob::mode], db::code::no_thread_variable);
  EXPECT_EQ(b[ob::failed_seqno], -1);
  attach_thread();
  b = Block{db::open_mode::exclusive, lid};
  dsodb2(b.data());
  EXPECT_EQ(b[ob::mode], 0);
}

// A prepared transaction's table at start: its handle holds a placeholder DCB that an
// exclusive open may not join and the first shared open turns into the open databank.
TEST_F(DatabanksTest, APreparedTablesHandleHoldsAPlaceholderUntilItEnds) {
  std::int32_t handler[2] = {0, new_session()};
  std::int32_t handle = 0;
  dspth2_c(handler, &handle, 900, lid, 3);
  ASSERT_EQ(handler[0], 0);
  ASSERT_NE(handle, 0);
  ASSERT_EQ(word(handle, exec::rath::kind), exec::rath::table_handle_kind);
  const std::int32_t d = word(handle, exec::rath::next);
  ASSERT_NE(d, 0);
  EXPECT_EQ(word(d, exec::dcb::access_mode), db::open_mode::placeholder);
  EXPECT_EQ(word(d, exec::dcb::did), 0);
  EXPECT_EQ(uses(), 1);

  EXPECT_EQ(open(db::open_mode::exclusive)[ob::mode], db::code::databank_locked);
  const Block shared = open(db::open_mode::shared);
  ASSERT_EQ(shared[ob::mode], 0);
  EXPECT_EQ(shared[ob::dcb], d);
  EXPECT_GT(shared[ob::did], 0);
  EXPECT_EQ(word(d, exec::dcb::access_mode), 3);
  EXPECT_EQ(close(), 0);

  // The handle's end gives its databank use back: the block goes with it.
  dscth2(handler, &handle);
  EXPECT_EQ(handler[0], 0);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(uses(), 0);
}

// Eleven tables of an XA branch take two TRB records; a table met twice keeps one slot.
TEST_F(DatabanksTest, TouchedTablesFillTrbSlotsInOrder) {
  constexpr std::int32_t tables = 11;
  constexpr std::int32_t tda_words = exec::tda::header_words + 8;
  const std::int32_t usr = new_session();
  word(usr, exec::usr_block::tp) = alloc(exec::tp::words);
  // One section whose list names the eleven tables and the first once more.
  const std::int32_t stm = alloc(exec::stm::words);
  const std::int32_t sd = alloc(32);
  const std::int32_t stg = alloc(tda_words * tables);
  namespace sdl = exec::section_descriptor;
  word(sd, sdl::permanent_start) = 12;
  word(sd, sdl::permanent_size) = tables + 1;
  for (std::int32_t k = 0; k < tables; ++k) {
    std::int32_t status = 0;
    std::int32_t h = 0;
    dupth1_c(&status, &h, 1000 + k, lid, 3);
    ASSERT_EQ(status, 1);
    const std::int32_t tcb = word(h, exec::rath::tcb);
    // The handle itself is not wanted here, only its table.
    std::int32_t next = 0;
    std::int32_t ignored = 0;
    dueth1(&status, &h, &next, &ignored);
    word(stg, k * tda_words + exec::tda::control_record) = tcb;
    word(stg, k * tda_words + exec::tda::handle_second) = 1000 + k;
    word(sd, 12 + k) = k * tda_words;
  }
  word(sd, 12 + tables) = 0;  // the first table again
  word(sd, 13 + tables) = -1;
  word(stm, exec::stm::sd) = sd;
  word(stm, exec::stm::stg) = stg;

  std::int32_t result = 1;
  dstpmarktrb2_c(&result, stm, usr);
  ASSERT_EQ(result, 0);
  dstpmarktrb2_c(&result, stm, usr);  // a second statement on the same tables takes nothing
  ASSERT_EQ(result, 0);
  const std::int32_t first = word(word(usr, exec::usr_block::tp), exec::tp::trb);
  ASSERT_NE(first, 0);
  const std::int32_t second = word(first, exec::trb::next);
  ASSERT_NE(second, 0);
  EXPECT_EQ(word(second, exec::trb::next), 0);
  for (std::int32_t k = 0; k < exec::trb::slots; ++k) {
    EXPECT_EQ(word(first, exec::trb::key(k)), 1000 + k);
    EXPECT_EQ(word(first, exec::trb::handle(k)), word(stg, k * tda_words + exec::tda::control_record));
  }
  EXPECT_EQ(word(second, exec::trb::key(0)), 1000 + tables - 1);
  EXPECT_EQ(word(second, exec::trb::key(1)), 0);

  std::int32_t handler[2] = {0, usr};
  dstpfreetrb2(handler);
  EXPECT_EQ(handler[0], 0);
  EXPECT_EQ(word(word(usr, exec::usr_block::tp), exec::tp::trb), 0);
}

// Closing a statement's permanent tables closes every one, the failing one included, and
// answers the first error.
TEST_F(DatabanksTest, ClosingAStatementsTablesClosesEveryOne) {
  constexpr std::int32_t tables = 3;
  constexpr std::int32_t tda_words = exec::tda::header_words + 8;
  const std::int32_t usr = new_session();
  const std::int32_t sd = alloc(16);
  const std::int32_t stg = alloc(tda_words * tables);
  namespace sdl = exec::section_descriptor;
  word(sd, sdl::permanent_start) = 10;
  word(sd, sdl::permanent_size) = tables;
  std::array<std::int32_t, tables> tcbs{};
  for (std::int32_t k = 0; k < tables; ++k) {
    std::int32_t status = 0;
    std::int32_t h = 0;
    dupth1_c(&status, &h, 2000 + k, lid, 3);
    ASSERT_EQ(status, 1);
    tcbs[static_cast<std::size_t>(k)] = word(h, exec::rath::tcb);
    // The statement's open of the table stands in the use the handle took.
    word(stg, k * tda_words + exec::tda::control_record) = tcbs[static_cast<std::size_t>(k)];
    word(stg, k * tda_words + exec::tda::handle_second) = 2000 + k;
    word(sd, 10 + k) = k * tda_words;
    std::int32_t next = 0;
    std::int32_t ignored = 0;
    dueth1(&status, &h, &next, &ignored);
  }
  word(sd, 10 + tables) = -1;
  // The second table's databank has no DCB: the release after its close fails.
  word(tcbs[1], exec::tcb::lid) = 77;
  std::int32_t handler[2] = {0, usr};
  dscsd2_c(handler, 0, sd, stg);
  EXPECT_EQ(handler[0], db::code::no_dcb);
  EXPECT_EQ(word(usr, exec::usr_block::rvec_rcode), db::code::no_dcb);
  for (std::int32_t k = 0; k < tables; ++k) EXPECT_EQ(word(stg, k * tda_words + exec::tda::control_record), 0) << k;
}

}  // namespace
}  // namespace tavik::testing
