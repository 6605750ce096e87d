#include "services/engine/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "dictionary/readers/package_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/table_calls.h"
#include "kernel/dktras/transaction_test_support.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log_test_support.h"
#include "services/engine/engine_support.h"
#include "services/engine/engine_test_support.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;
namespace en = services::engine;
using en::pw;

constexpr std::int32_t sysdb = 1;

// A kernel with TRANSDB, and in the test's own folder (the working folder while the test
// runs) a SYSDB "sysdb92.dbf" with the six bootstrap tables and their indexes, closed
// again; the test drives the start and stop as the request layer orders them.
class EngineStartTest : public kernel::testing::TransactionTest {
 protected:
  void SetUp() override {
    TransactionTest::SetUp();
    if (HasFatalFailure()) return;
    saved_folder_ = std::filesystem::current_path();
    char folder[] = "/tmp/tavik-engine-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_here_ = folder;
    std::filesystem::current_path(folder_here_);
    // SYSDB is named by its file alone, as the start opens it.
    auto r = request(-2, "sysdb92.dbf", sysdb, 200);
    auto* name = reinterpret_cast<char*>(&r[kernel::open_request::file_name]);
    std::fill_n(name, kernel::open_request::file_name_bytes, ' ');
    std::memcpy(name, "sysdb92.dbf", 11);
    dkcrd1(r.data());
    ASSERT_EQ(r[kernel::open_request::mode], 0);
    // The kernel opens SYSDB's collation table with the databank.
    create_closed(kernel::table_calls::collation_table_id, 11, 14, 2446);
    for (std::size_t k = 0; k < en::bootstrap_table_count(); ++k) create_tables(en::bootstrap_definition(k));
    ASSERT_EQ(close_databank(sysdb), 0);
    pool_level_ = dgsta2_c(dbdyn2, 31);
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& line : text_lines()) std::fprintf(stderr, "%s\n", line.c_str());
    }
    stop_engine();
    std::filesystem::current_path(saved_folder_);
    if (!folder_here_.empty()) std::filesystem::remove_all(folder_here_);
    TransactionTest::TearDown();
  }

  static std::int32_t system() { return sql_pool_system_record(dbdyn2); }

  // Creates the kernel tables of a bootstrap definition record, closed again.
  static void create_tables(const std::vector<std::int32_t>& d) {
    create_closed(d[tdef::tname], 11, d[tdef::keylen], d[tdef::reclen]);
    for (std::size_t e = tdef::first_entry; d[e] != tdef::end; e += d[e + tdef::index_xd] + tdef::index_xd) {
      create_closed(d[e + tdef::index_tname], 21, d[e + tdef::index_keylen], d[e + tdef::index_reclen]);
    }
  }
  static void create_closed(std::int32_t tname, std::int32_t type, std::int32_t key, std::int32_t record) {
    const std::int32_t entry = create_table(sysdb, type, tname, key, record);
    ASSERT_GT(entry, 0) << "table " << tname;
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::databank_id] = sysdb;
    c[kernel::close_block::entry] = entry;
    c[kernel::close_block::check] = tname;
    dkclt1(c.data());
    ASSERT_EQ(c[kernel::close_block::mode], 0);
  }

  // The begin-system order up to dsosy2 (the kernel is laid out by the fixture) with a
  // server thread record as thread variable 1: dsosy2's status.
  std::int32_t start(std::int32_t mode) {
    std::int32_t s[2] = {};
    dsics2(s);
    EXPECT_EQ(s[0], 0);
    s[0] = mode;
    dsini2(s);
    EXPECT_EQ(s[0], 0);
    thread_ = attach_engine_thread();
    s[0] = 0;
    dsosy2(s);
    return s[0];
  }

  static std::int32_t tcb_of(std::int32_t tname) {
    rowlayer::Hold hold(rowlayer::bucket_lock_of_tname(tname));
    return rowlayer::find_tcb(tname);
  }

  std::filesystem::path saved_folder_;
  std::filesystem::path folder_here_;
  std::int64_t pool_level_ = 0;
  std::int32_t thread_ = 0;
};

TEST_F(EngineStartTest, GeneratorStartBootsSysdbStopsAndStartsAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(start(en::start_mode::generator_new), 0);
    const std::int32_t system_record = system();
    EXPECT_EQ(pw(system_record, sys::id), 921);
    EXPECT_EQ(pw(system_record, sys::system_status), en::system_status::starting);
    // Each table with its indexes, open in the kernel.
    const std::map<std::int32_t, std::vector<std::int32_t>> booted = {
        {44, {}}, {16, {70}}, {18, {73}}, {19, {75}}, {20, {77}}, {22, {81, 80}}};
    for (const auto& [tname, indexes] : booted) {
      const std::int32_t t = tcb_of(tname);
      ASSERT_NE(t, 0) << tname;
      EXPECT_NE(pw(t, tcb::tbl), 0);
      std::vector<std::int32_t> found;
      for (std::int32_t i = pw(t, tcb::icb); i != 0; i = pw(i, icb::next)) {
        found.push_back(pw(i, icb::tname));
        EXPECT_NE(pw(i, icb::tbl), 0);
      }
      std::sort(found.begin(), found.end());
      std::vector<std::int32_t> expected = indexes;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(found, expected) << tname;
    }
    const std::int32_t d = rowlayer::find_dcb(sysdb);
    ASSERT_NE(d, 0);
    EXPECT_EQ(pw(d, dcb::trans_mode), 2);
    EXPECT_EQ(pw(d, dcb::refcount), 2);
    EXPECT_NE(pw(system_record, sys::cip_list), 0);  // the collation pool's list
    EXPECT_EQ(pw(system_record, sys::logdb_safe_lobid_majorid + 1), 0);
    std::int32_t s[2] = {};
    dsbeg2_c(s, en::start_mode::generator_new);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(pw(d, dcb::trans_mode), 1);
    std::array<std::int32_t, recovery::words> action{};
    pw(system_record, sys::system_status) = en::system_status::running;
    dsgbs2(s, action.data());
    EXPECT_EQ(action[recovery::action], 1);
    EXPECT_EQ(action[recovery::kind], recovery::kind_running);
    stop_engine();
    EXPECT_EQ(dgsta2_c(dbdyn2, 31), pool_level_);
  }
}

// The stop frees the descriptor caches with what their packages own: a view package's
// cached syntax tree and its name index entry.
TEST_F(EngineStartTest, StopFreesTheDescriptorCachesWithWhatTheyOwn) {
  namespace pk = tavik::dictionary;
  ASSERT_EQ(start(en::start_mode::generator_new), 0);
  const std::int32_t system_record = system();
  const std::int32_t view = en::allocate(pk::tip::header_words + pk::tipvie::words);
  pw(view, pk::tip::tabid) = 5;
  pw(view, pk::tip::type) = pk::tip::type_view;
  pw(view, pk::tip::tipvie_wo) = pk::tip::header_words;
  pw(view, pk::tip::header_words + pk::tipvie::ast) = en::allocate(8);
  pw(view, pk::tip::read_s) = 1;
  pw(pw(system_record, sys::tip_list), hash_list::head_of(1, 5)) = view;
  const std::int32_t name = en::allocate(pk::tix::fixed_bytes / 4);
  pw(name, pk::tix::objid) = 5;
  pw(name, pk::tix::type) = pk::tix::kind_table;
  pw(pw(system_record, sys::tix_list), hash_list::head_of(1, 0)) = name;
  stop_engine();
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), pool_level_);
}

// A published program's section descriptor is one record whose word 0 is the section
// identifier (for a routine, its id), not a link; so is its statement descriptor, whose
// word 0 is its size.
TEST_F(EngineStartTest, StopFreesAPublishedProgramWithItsDescriptorAndNames) {
  namespace sd = section_descriptor;
  ASSERT_EQ(start(en::start_mode::generator_new), 0);
  constexpr std::int32_t routine = 4711;
  const std::int32_t entry = en::allocate(shp::words + 1);
  const std::int32_t descriptor = en::allocate(sd::image_words);
  pw(descriptor, sd::section_id) = routine;
  pw(descriptor, sd::program_type) = 3;
  constexpr std::int32_t descriptor_words = 17;
  const std::int32_t names = en::allocate(descriptor_words);
  pw(names, 0) = descriptor_words;
  pw(entry, shp::sd) = descriptor;
  pw(entry, shp::snd) = names;
  pw(entry, shp::cbkey) = routine;
  pw(entry, shp::access_mode) = shp::psm_published;
  const std::int32_t list = pw(system(), sys::shp_psm_list);
  std::int32_t& head =
      pw(list, hash_list::head_of(pw(list, hash_list::head_stride),
                                  hash_list::bucket_of(routine, pw(list, hash_list::bucket_count))));
  pw(entry, shp::next) = head;
  head = entry;
  stop_engine();
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), pool_level_);
}

TEST_F(EngineStartTest, MissingSysdbChoosesActionFour) {
  std::filesystem::remove("sysdb92.dbf");
  EXPECT_EQ(start(en::start_mode::normal), -16142);
  const std::int32_t system_record = system();
  EXPECT_EQ(pw(system_record, sys::rvec), -16142);
  EXPECT_EQ(pw(system_record, sys::rvec_lid), 1);
  EXPECT_EQ(pw(system_record, sys::rvec_attribute), 3);
  EXPECT_EQ(rowlayer::find_dcb(sysdb), 0);
  std::int32_t s[2] = {};
  std::array<std::int32_t, recovery::words> action{};
  dsgbs2(s, action.data());
  EXPECT_EQ(action[recovery::action], 4);
  EXPECT_EQ(action[recovery::kind], recovery::kind_start_status);
  EXPECT_EQ(s[0], en::system_status::start_failed);
  EXPECT_EQ(pw(system_record, sys::system_status), -2);
  EXPECT_EQ(pw(system_record, sys::gbs_action), 4);
  dsbeg2_c(s, en::start_mode::normal);
  EXPECT_EQ(s[0], services::code::invalid_system);
}

// A TRANSDB that cannot be opened ends the normal start with its error recorded for the
// recovery choice.
TEST_F(EngineStartTest, FailedTransdbOpenIsRecorded) {
  ASSERT_EQ(start(en::start_mode::normal), 0);
  const std::int32_t system_record = system();
  std::int32_t s[2] = {};
  dsbeg2_c(s, en::start_mode::normal);
  ASSERT_LT(s[0], 0);
  EXPECT_EQ(pw(system_record, sys::rvec), s[0]);
  EXPECT_EQ(pw(system_record, sys::rvec_lid), 2);
  EXPECT_EQ(pw(system_record, sys::rvec_bitvec), dscsu2[su::class_4]);
  EXPECT_EQ(pw(system_record, sys::transdb_did), 0);
}

// A begin that fails before any databank step still leaves its error for the recovery
// choice, which must not declare the system running.
TEST_F(EngineStartTest, BeginWithoutSysdbLeavesItsErrorForTheRecoveryChoice) {
  std::int32_t s[2] = {};
  dsics2(s);
  s[0] = en::start_mode::normal;
  dsini2(s);
  ASSERT_EQ(s[0], 0);
  thread_ = attach_engine_thread();
  const std::int32_t system_record = system();
  dsbeg2_c(s, en::start_mode::normal);
  EXPECT_EQ(s[0], services::code::invalid_system);
  EXPECT_EQ(pw(system_record, sys::rvec), services::code::invalid_system);
  std::array<std::int32_t, recovery::words> action{};
  dsgbs2(s, action.data());
  EXPECT_EQ(action[recovery::action], 4);
  EXPECT_EQ(s[0], en::system_status::start_failed);
}

// Without DCB_LIST SYSDB has no control block to live in: the kernel keeps no use of it.
TEST_F(EngineStartTest, SysdbWithoutTheDatabankListKeepsNoKernelUse) {
  std::int32_t s[2] = {};
  dsics2(s);
  s[0] = en::start_mode::normal;
  dsini2(s);
  ASSERT_EQ(s[0], 0);
  const std::int32_t system_record = system();
  const std::int32_t list = std::exchange(pw(system_record, sys::dcb_list), 0);
  dsosy2(s);
  EXPECT_EQ(s[0], services::code::invalid_system);
  EXPECT_EQ(pw(system_record, sys::rvec), services::code::invalid_system);
  pw(system_record, sys::dcb_list) = list;
  namespace kd = kernel::databank_detail;
  const std::int32_t entry = kd::head_entry(sysdb);
  ASSERT_NE(entry, 0);
  EXPECT_EQ(kd::dbw(entry, kernel::dbce::use_count), 0);
}

// Without the thread's internal statements the catalog steps cannot run.
TEST_F(EngineStartTest, ThreadWithoutItsStatementsCannotLogIn) {
  ASSERT_EQ(start(en::start_mode::normal), 0);
  const std::int32_t session = thread_ + exec::thr::usr_start;
  std::array<std::int32_t, 2> block{0, session};
  dscup2(block.data());
  EXPECT_EQ(block[0], en::code::sysdb_initialization);
  EXPECT_EQ(pw(session, usr_block::rvec_rcode), en::code::sysdb_initialization);
}

// The recovery action of dsgbs2 by the error of the start; rows run in order, so that the
// LOGDB rows see the alternation that the rows before them left.
TEST_F(EngineStartTest, RecoveryActions) {
  ASSERT_EQ(start(en::start_mode::normal), 0);
  const std::int32_t system_record = system();
  struct Case {
    std::int32_t code, lid, attribute, counter, action, status;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1, 0},           {-16150, 1, 5, 0, 3, -1},     {-16160, 1, 3, 0, 4, -2},
      {-18013, 0, 0, 0, 8, -1},     {-16144, 3, 4, 0, 4, -2},     {-16159, 1, 5, 0, 3, -1},
      {-16159, 1, 3, 0, 7, -1},     {-16142, 1, 6, 0, 3, -1},     {-16142, 1, 3, 0, 4, -2},
      {-18012, 2, 3, 0, 9, -1},     {-16143, 2, 5, 0, 3, -1},     {-16147, 4, 0, 0, 5, -1},
      {-16148, 7, 0, 0, 1, 0},      {-12345, 1, 0, 0, 4, -2},     {-16142, 3, 3, 0, 5, -1},
      {-16142, 3, 3, 2, 8, -1},     {-16142, 3, 3, 2, 3, -1},     {-16142, 3, 3, 2, 8, -1},
      {-16142, 3, 5, 2, 3, -1},     {-16142, 3, 3, 2, 8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " lid " << c.lid << " attribute " << c.attribute);
    pw(system_record, sys::system_status) = en::system_status::start_failed;
    pw(system_record, sys::rvec) = c.code;
    pw(system_record, sys::rvec_lid) = c.lid;
    pw(system_record, sys::rvec_attribute) = c.attribute;
    pw(system_record, sys::rvec_counter) = c.counter;
    std::int32_t s[2] = {};
    std::array<std::int32_t, recovery::words> action{};
    dsgbs2(s, action.data());
    EXPECT_EQ(action[recovery::action], c.action);
    EXPECT_EQ(s[0], c.status);
    EXPECT_EQ(action[recovery::rvec], c.code);
  }
}

TEST_F(EngineStartTest, StopKeepsConnectionsAndThreadRecordsForARestart) {
  ASSERT_EQ(start(en::start_mode::normal), 0);
  const std::int32_t system_record = system();
  const std::int32_t other = attach_engine_thread();
  mdrths_c(std::array<std::int32_t, 2>{}.data(), thread_, 1);
  pw(other, exec::thr::stm_mos_object) = 77;
  const std::int32_t cha_list = pw(system_record, sys::cha_list);
  const std::int32_t connection = en::allocate(cha::words);
  const std::int32_t session = en::allocate(usr_block::words);
  pw(session, usr_block::lvl) = en::allocate(lvl::words);
  pw(connection, cha::usr) = session;
  pw(cha_list, hash_list::head_of(1, 3)) = connection;

  std::int32_t s[2] = {};
  dsend2_c(s, 1);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(pw(cha_list, hash_list::head_of(1, 3)), connection);
  EXPECT_EQ(pw(connection, cha::usr), 0);
  EXPECT_EQ(pw(system_record, sys::cha_list), cha_list);
  EXPECT_EQ(pw(system_record, sys::thr_count), 0);
  EXPECT_EQ(pw(other, exec::thr::stm_mos_object), 0);
  std::vector<std::int32_t> threads;
  for (std::int32_t t = pw(system_record, sys::thr); t != 0; t = pw(t, exec::thr::next)) threads.push_back(t);
  EXPECT_EQ(threads.size(), 2u);

  // The restart's own stop frees the connection; the end-system stop then frees the other
  // thread record and keeps only the current thread's.
  pw(cha_list, hash_list::head_of(1, 3)) = 0;
  en::free_record(connection);
  pw(system_record, sys::thr_count) = 2;
  dsend2_c(s, 0);
  EXPECT_EQ(pw(system_record, sys::thr), thread_);
  EXPECT_EQ(pw(thread_, exec::thr::next), 0);
  EXPECT_EQ(pw(system_record, sys::cha_list), 0);
}

class EngineCheck : public LogCapture {};

// An in-process start whose pool runs out after SYS exists gets the error back, with the
// code in RVEC; the process lives on.
TEST_F(EngineCheck, InProcessStartOutOfPoolReturnsTheError) {
  Pool pool(1 << 14, 2600);
  std::int32_t* const saved = dbdyn2;
  dbdyn2 = pool.p();
  std::int32_t s[2] = {en::start_mode::normal, 0};
  dsini2(s);
  EXPECT_EQ(s[0], services::code::pool_exhausted);
  const std::int32_t system_record = sql_pool_system_record(dbdyn2);
  ASSERT_NE(system_record, 0);
  EXPECT_EQ(pw(system_record, sys::rvec), services::code::pool_exhausted);
  EXPECT_EQ(pw(system_record, sys::system_status), en::system_status::start_failed);
  dbdyn2 = saved;
}

// Whichever record the pool runs out at, an in-process start either leaves a published SYS
// with the error in RVEC, or nothing at all: an unpublished SYS would be lost.
TEST_F(EngineCheck, FailedInProcessStartLeavesItsSystemRecordOrNothing) {
  std::int32_t* const saved = dbdyn2;
  bool before_publishing = false;
  bool after_publishing = false;
  for (std::int32_t budget = 700; budget <= 6000; budget += 25) {
    SCOPED_TRACE(budget);
    Pool pool(1 << 14, budget);
    dbdyn2 = pool.p();
    const std::int64_t level = dgsta2_c(dbdyn2, 31);
    std::int32_t s[2] = {en::start_mode::normal, 0};
    dsini2(s);
    const std::int32_t system_record = sql_pool_system_record(dbdyn2);
    if (s[0] == 0) break;
    EXPECT_EQ(s[0], services::code::pool_exhausted);
    if (system_record != 0) {
      after_publishing = true;
      EXPECT_EQ(pw(system_record, sys::rvec), s[0]);
    } else {
      before_publishing = true;
      EXPECT_EQ(dgsta2_c(dbdyn2, 31), level);
    }
  }
  dbdyn2 = saved;
  EXPECT_TRUE(before_publishing);
  EXPECT_TRUE(after_publishing);
}

TEST_F(EngineCheck, ServerBlockWithoutFourBytesAWordEndsTheProcess) {
  std::array<std::int32_t, sp::words> block = dscsp2;
  EXPECT_EQ(en::check_server_block(block), 0);
  block[sp::bytes_per_word] = 8;
  EXPECT_EXIT(en::check_server_block(block), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace tavik::testing
