#include "services/databanks/databanks.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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
#include "kernel/dkbtrs/table_handle.h"
#include "services/databanks/databanks_test_support.h"
#include "services/messages/messages.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {
namespace {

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
  // A re-reading open that made the block gives its reference back when it fails.
  rows({bad_option});
  EXPECT_EQ(open(db::open_mode::reread)[ob::mode], db::code::bad_catalog_row);
  EXPECT_EQ(uses(), 0);
  EXPECT_EQ(open(db::open_mode::look_up)[ob::mode], db::open_mode::look_up);
  // Mode 7 opens a databank that is marked offline.
  rows({offline});
  EXPECT_EQ(open(db::open_mode::exclusive_offline)[ob::mode], 0);
}

TEST_F(DatabanksTest, AShadowThatCannotOpenWarnsWhileTheDatabankOpens) {
  // A shadow flagged "Y" opens with option code 6, which the kernel keeps without a file.
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged);
    db::CatalogRow shadow = master();
    shadow.option = 'S';
    shadow.seqno = 1;
    shadow.file_name = path("NO-SHADOW");
    shadow.shadow_in_use = flagged;
    rows({shadow, master()});
    const Block b = open(db::open_mode::shared);
    EXPECT_EQ(b[ob::mode], 0);
    EXPECT_GT(b[ob::did], 0);
    if (flagged) {
      EXPECT_EQ(b[ob::shadow_warning], 0);
      EXPECT_EQ(b[ob::files_opened], 2);
    } else {
      EXPECT_LT(b[ob::shadow_warning], -16140);
      EXPECT_EQ(b[ob::failed_seqno], 1);
      EXPECT_EQ(b[ob::failed_option], 5);
      EXPECT_EQ(b[ob::files_opened], 1);
    }
    EXPECT_EQ(close(), 0);
  }
}

// The thread's catalog statement is asked for the LID, and for the master's sequence
// number only by an open that re-reads the catalog.
TEST_F(DatabanksTest, TheCatalogStatementIsAskedForTheLidAndOnRereadForTheMaster) {
  namespace cs = catalog_statement;
  const std::uint8_t* parameters = data_of(word(current_thread(), exec::thr::stm_mos_databank)) + cs::parameters_at;
  const auto number = [](const std::uint8_t* at) {
    const std::int32_t desc[3] = {0, cs::number_precision, 0};
    std::int32_t status = 0;
    std::int32_t value = -1;
    mdrcix(&status, &value, at, desc);
    EXPECT_EQ(status, 0);
    return value;
  };
  const Block first = open(db::open_mode::shared);
  ASSERT_EQ(first[ob::mode], 0);
  EXPECT_EQ(number(parameters), lid);
  EXPECT_EQ(parameters[cs::number_bytes], exec::indicator_null);
  word(first[ob::dcb], exec::dcb::master_seqno) = 7;
  EXPECT_EQ(open(db::open_mode::reread)[ob::mode], 0);
  EXPECT_EQ(number(parameters), lid);
  EXPECT_EQ(number(parameters + cs::number_bytes), 7);
  EXPECT_EQ(word(first[ob::dcb], exec::dcb::master_seqno), 0) << "the master row's";
}

// What goes wrong with the catalog statement ends the open and leaves no block.
TEST_F(DatabanksTest, ACatalogStatementThatFailsEndsTheOpen) {
  namespace cs = catalog_statement;
  const std::int32_t thr = current_thread();
  std::int32_t& field = word(thr, exec::thr::stm_mos_databank);
  const std::int32_t s = field;
  const auto expect_refused = [this](std::int32_t error) {
    EXPECT_EQ(open(db::open_mode::shared)[ob::mode], error);
    EXPECT_EQ(uses(), 0);
    EXPECT_EQ(open(db::open_mode::look_up)[ob::mode], db::open_mode::look_up);
  };
  {
    SCOPED_TRACE("the thread has not loaded the statement");
    field = 0;
    expect_refused(services::code::invalid_statement);
    field = s;
  }
  {
    SCOPED_TRACE("a row without its sequence number");
    cs::put_number(data_of(s) + cs::row_at(0) + cs::number_bytes + cs::result_offset(6), std::nullopt);
    expect_refused(db::code::bad_catalog_row);
    rows({master()});
  }
  {
    SCOPED_TRACE("a program that its check refuses");
    std::int32_t& first_instruction = word(word(s, exec::stm::pgm), 1);
    const std::int32_t kept = first_instruction;
    first_instruction = 0;
    std::int32_t& error = word(thr + exec::thr::usr_start, exec::usr_block::rvec_rcode);
    error = 0;
    const Block b = open(db::open_mode::shared);
    EXPECT_LT(b[ob::mode], 0);
    EXPECT_EQ(b[ob::mode], error) << "the run's error, kept in the thread's session";
    EXPECT_EQ(uses(), 0);
    first_instruction = kept;
  }
  EXPECT_EQ(open(db::open_mode::shared)[ob::mode], 0);
}

TEST_F(DatabanksTest, CloseModesAndMissingRecords) {
  EXPECT_EQ(close(4), db::code::bad_close_mode);
  EXPECT_EQ(close(0, 77), db::code::no_dcb);
  // Mode 1 releases and discards the last open.
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  EXPECT_EQ(close(1), 0);
  EXPECT_EQ(uses(), 0);
  // Closing and deleting needs exclusive access and leaves the databank as it was without.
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

// A discarding close (release and discard, or close and delete) takes the block away
// only from a caller that is its last user, or whose connection holds it exclusively: an
// opener of another connection that counted its use keeps a valid block and its file.
TEST_F(DatabanksTest, ADiscardingCloseLeavesABlockThatAnotherConnectionUses) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t value;
  };
  for (const Case& k : {Case{"release and discard", 1, db::close_block::release_one},
                        Case{"deleting a shadow", 3, 0}}) {
    SCOPED_TRACE(k.what);
    connection(41);
    const Block first = open(db::open_mode::shared);
    ASSERT_EQ(first[ob::mode], 0);
    connection(42);
    ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
    std::array<std::int32_t, db::close_block::words> discard{k.mode, lid, k.value};
    dscdb2(discard.data());
    EXPECT_EQ(discard[db::close_block::mode], db::code::exclusive_required);
    EXPECT_EQ(uses(), 2) << "nothing changed";
    EXPECT_EQ(open(db::open_mode::look_up)[ob::did], first[ob::did]);
    EXPECT_EQ(close(), 0);
    connection(41);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(uses(), 0);
  }
  // Every use of a block held exclusively is its holder's: the holder may discard it, a
  // caller of another connection may not.
  connection(41);
  ASSERT_EQ(open(db::open_mode::exclusive)[ob::mode], 0);
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  connection(42);
  EXPECT_EQ(close(1), db::code::exclusive_required);
  EXPECT_EQ(open(db::open_mode::reread)[ob::mode], db::code::databank_locked) << "the holder's block";
  EXPECT_EQ(uses(), 2);
  connection(41);
  EXPECT_EQ(close(1), 0);
  EXPECT_EQ(uses(), 0);
  connection(0);
}

// A re-reading open counts a use while it waits on S and works on the block, so that the
// last user's close cannot take the block away under it; the use goes with the open.
TEST_F(DatabanksTest, AReReadingOpenKeepsTheBlockWhileItWaitsOnS) {
  const Block first = open(db::open_mode::shared);
  ASSERT_EQ(first[ob::mode], 0);
  const std::int32_t d = first[ob::dcb];
  mdrenq(&word(d, exec::dcb::s));  // an opener still at its files
  Block reread{};
  std::thread other([&] {
    attach_thread();
    reread = open(db::open_mode::reread);
    detach_thread();
  });
  for (int k = 0; k < 5000 && uses() < 2; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(uses(), 2) << "the waiting re-read counts";
  EXPECT_EQ(close(1), db::code::exclusive_required);
  EXPECT_EQ(close(), 0) << "the first user leaves";
  EXPECT_EQ(open(db::open_mode::look_up)[ob::dcb], d);
  mdrdeq(&word(d, exec::dcb::s));
  other.join();
  EXPECT_EQ(reread[ob::mode], 0);
  EXPECT_EQ(reread[ob::dcb], d);
  EXPECT_EQ(uses(), 0) << "the re-read was the last user";
  EXPECT_EQ(open(db::open_mode::look_up)[ob::dcb], 0);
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

// The queries of the DDL and utility requests on an open databank, and on one that is not.
TEST_F(DatabanksTest, QueriesFindTheOpenDatabankAndItsFile) {
  const std::int32_t usr = new_session();
  std::array<std::int32_t, 7> mark{0, usr, lid, 0, -1, 0, 5};
  dsmbc2(mark.data());
  EXPECT_EQ(mark[0], db::code::not_opened);
  EXPECT_EQ(word(usr, exec::usr_block::rvec_rcode), db::code::not_opened);
  EXPECT_EQ(word(usr, exec::usr_block::rvec_lid), lid);

  const Block b = open(db::open_mode::shared);
  ASSERT_EQ(b[ob::mode], 0);
  std::int32_t status[2] = {1, 0};
  std::int32_t out1 = -7;
  std::int32_t out2 = -7;
  const std::string name = "BANK6";
  const std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  dsidb2(status, &out1, &out2, bytes, &offset, &length);
  EXPECT_EQ(status[0], 0);
  EXPECT_NE(out1, -7);
  const std::string other = "BANK7";
  dsidb2(status, &out1, &out2, reinterpret_cast<const std::uint8_t*>(other.data()), &offset, &length);
  EXPECT_EQ(status[0], db::code::no_dcb);

  std::array<std::int32_t, 5> state{0, usr, lid, 0, 0};
  dsgds2(state.data());
  EXPECT_GE(state[0], 0);
  EXPECT_EQ(state[3], b[ob::did]);

  std::array<std::int32_t, 4> size{0, usr, lid, 0};
  std::int32_t in_use = 0;
  std::int32_t in_file = 0;
  dssiz2(size.data(), &in_use, &in_file);
  EXPECT_EQ(size[0], 0);
  EXPECT_GT(in_use, 0);
  EXPECT_GE(in_file, in_use);
  size = {0, usr, 77, 0};
  dssiz2(size.data(), &in_use, &in_file);
  EXPECT_LT(size[0], -16140);
  EXPECT_EQ(word(usr, exec::usr_block::rvec_rcode), size[0]);
}

// The databank's LOB directory table opens with the databank and closes with its last use;
// one that cannot be opened ends the databank's open.
TEST_F(DatabanksTest, TheLobDirectoryTableOpensAndClosesWithTheDatabank) {
  constexpr std::int32_t directory_table = 950;
  ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
  const std::int32_t entry = create_table(lid, 61, directory_table, 20, 44);
  ASSERT_GT(entry, 0);
  std::array<std::int32_t, kernel::close_block::words> c{};
  c[kernel::close_block::databank_id] = lid;
  c[kernel::close_block::entry] = entry;
  c[kernel::close_block::check] = directory_table;
  dkclt1(c.data());
  ASSERT_EQ(c[kernel::close_block::mode], 0);
  ASSERT_EQ(close(), 0);

  db::CatalogRow row = master();
  row.lobdir_tname = directory_table;
  rows({row});
  const Block opened = open(db::open_mode::shared);
  ASSERT_EQ(opened[ob::mode], 0);
  const std::int32_t directory = word(opened[ob::dcb], exec::dcb::lobdir_tcb);
  ASSERT_NE(directory, 0);
  EXPECT_EQ(word(directory, exec::tcb::tname), directory_table);
  EXPECT_EQ(word(directory, exec::tcb::type), 6);
  EXPECT_EQ(word(directory, exec::tcb::usecount), 1);
  EXPECT_EQ(close(), 0);
  const std::int32_t left = tcb_of(directory_table);
  EXPECT_TRUE(left == 0 || word(left, exec::tcb::usecount) == 0) << "closed with the databank";

  row.lobdir_tname = directory_table + 1;
  rows({row});
  EXPECT_LT(open(db::open_mode::shared)[ob::mode], 0);
  EXPECT_EQ(uses(), 0);
}

}  // namespace
}  // namespace tavik::testing
