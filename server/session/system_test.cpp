/*
 * Starts a system on a test database named SALES and checks what the start, the end, the thread
 * calls, the login mode call and the database name call leave behind. Most checks compare words of
 * the system record, read with sys(), and of the thread record, read with word(), with expected
 * values; the calls' own statuses are checked beside them. Both records exist only between a begin
 * and dsess3, so cases assert that the begin worked before they read any word. Several cases run
 * their steps in order on one system, each step building on the state the last one left.
 */
#include "server/session/system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "server/session/session_test_support.h"
#include "types/escape/callbacks.h"

namespace tavik::server::session {
namespace {

namespace sy = exec::sys;
namespace th = exec::thr;
namespace en = services::engine;

class SystemBeginTest : public testing::SystemTest {};

TEST_F(SystemBeginTest, BeginRecordsTheDatabaseAndTheThread) {
  struct Case {
    std::int32_t mode, recorded;
  };
  for (const Case k : {Case{0, en::start_mode::normal}, Case{en::start_mode::generator_new, en::start_mode::generator_new}}) {
    SCOPED_TRACE(k.mode);
    const bool generator = k.mode == en::start_mode::generator_new;
    // On a new SYSDB only the generator's start finds the catalog rows its database work
    // reads; the normal start gets as far as that.
    const std::int32_t status = begin(k.mode);
    // The record must exist even where the normal start answers an error, since the sys() checks
    // below read it for both modes.
    ASSERT_NE(system(), 0);
    EXPECT_EQ(sys(sy::mode), k.recorded);
    if (generator) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(sys(sy::system_status), en::system_status::running);
      EXPECT_EQ(sys(sy::gbs_action), 1);
    }
    EXPECT_EQ(sys(sy::threads_server), 1);
    const std::string& home = sysdb_->folder();
    EXPECT_EQ(sys(sy::mlen), static_cast<std::int32_t>(home.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sys(sy::multidir)), home.size()), home);
    EXPECT_EQ(sys(sy::dlen), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sys(sy::database)), 5), "SALES");

    const std::int32_t thr = thread_record();
    ASSERT_NE(thr, 0);
    EXPECT_EQ(sys(sy::thr), thr);
    EXPECT_EQ(sys(sy::thr_count), 1);
    // The session and level blocks lie inside the thread record itself, so their indexes are the
    // record's index plus a fixed start.
    EXPECT_EQ(word(thr + th::usr_start, exec::usr_block::usr), thr + th::usr_start);
    EXPECT_EQ(word(thr + th::usr_start, exec::usr_block::lvl), thr + th::lvl_start);
    EXPECT_EQ(word(thr, th::cditcb_size), thread_work_area_bytes);
    EXPECT_NE(word(thr, th::cditcb), 0);
    // The generator's start opens TABLEX alone and keeps the others loaded; the normal
    // start opens all eight, and on a new SYSDB the catalog statements cannot open: they
    // are released again.
    for (std::int32_t field = th::stm_mos_databank; field <= th::stm_mos_sequence; ++field) {
      EXPECT_EQ(word(thr, field) != 0, generator || field == th::stm_mos_tablex) << field;
    }
    std::int32_t s[2] = {};
    dsess3(s);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(system(), 0);
    EXPECT_EQ(thread_record(), 0);
    // Both modes run within one test, so the row access layer goes before the next pass begins a
    // system again.
    exec::remove_row_access_layer();
  }
}

TEST_F(SystemBeginTest, EndWithoutASystem) {
  ASSERT_EQ(begin(), 0);
  std::int32_t s[2] = {};
  dsess3(s);
  EXPECT_EQ(s[0], 0);
  dsess3(s);
  EXPECT_EQ(s[0], code::system_closed);
}

TEST_F(SystemBeginTest, RefusedBeforeAnythingIsAllocated) {
  struct Case {
    std::int32_t home, name;
  };
  // Each case breaks one length and keeps the other in range; 501 is one more than home_bytes.
  for (const Case k : {Case{501, 5}, Case{10, 129}, Case{-1, 5}, Case{10, -3}}) {
    SCOPED_TRACE(std::to_string(k.home) + " " + std::to_string(k.name));
    // The texts are longer than any length claimed below, so only the length words are at fault.
    auto r = testing::begin_system_record(1, std::string(600, 'h'), std::string(200, 'N'));
    r[begin_record::home_length] = k.home;
    r[begin_record::name_length] = k.name;
    dsbss3(r.data());
    EXPECT_EQ(r[0], code::invalid_parameter);
    EXPECT_EQ(system(), 0);
  }
}

TEST_F(SystemBeginTest, KernelStartFailure) {
  // Without its area the kernel refuses to start (-43).
  std::int32_t* const area = kernel::dkshr1;
  kernel::dkshr1 = nullptr;
  const std::int32_t status = begin();
  // Restored before the first check, because a failing ASSERT leaves the test at once and would
  // keep the area null for later ones.
  kernel::dkshr1 = area;
  // -43 - 18900 = -18943, which the error vector must repeat.
  EXPECT_EQ(status, -43 + code::kernel_base);
  ASSERT_NE(system(), 0);
  EXPECT_EQ(sys(sy::system_status), en::system_status::start_failed);
  EXPECT_EQ(sys(sy::rvec), -43 + code::kernel_base);
  // The system's own session behind the error vector is left alone.
  EXPECT_EQ(sys(sy::usr_start), 0);
  EXPECT_EQ(sys(sy::usr_start + 1), 0);
}

TEST_F(SystemBeginTest, LoginMode) {
  ASSERT_EQ(begin(), 0);
  struct Case {
    std::int32_t mode, status, login_mode;
  };
  // The order matters: 1 sets the mode, -1 reads it back, 2 is refused and leaves 1, 0 clears it,
  // and -2 is refused and leaves 0.
  const Case cases[] = {{-1, 0, 0}, {1, 1, 1}, {-1, 1, 1}, {2, code::invalid_parameter, 1}, {0, 0, 0}, {-2, code::invalid_parameter, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    std::int32_t s[2] = {};
    dsulm3_c(s, k.mode);
    EXPECT_EQ(s[0], k.status);
    EXPECT_EQ(sys(sy::login_mode), k.login_mode);
  }
}

TEST_F(SystemBeginTest, ThreadRecords) {
  ASSERT_EQ(begin(), 0);
  const std::int32_t first = thread_record();
  std::int32_t s[2] = {};
  std::int32_t second = 0;
  // This thread already has a record; the second becomes its current one and heads the chain, with
  // the first behind it.
  dsbth3(s, &second);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(thread_record(), second);
  EXPECT_EQ(sys(sy::thr), second);
  EXPECT_EQ(word(second, th::next), first);
  EXPECT_EQ(sys(sy::thr_count), 2);
  dseth3(s);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(sys(sy::thr), first);
  EXPECT_EQ(sys(sy::thr_count), 1);
  // This thread has no record any more.
  dseth3(s);
  EXPECT_EQ(s[0], code::thread_inconsistent);
  std::int32_t set[2] = {};
  // Makes the first record, still chained in the system record, the calling thread's own again
  // through thread variable 1.
  mdrths_c(set, first, 1);
}

TEST_F(SystemBeginTest, DatabaseNameForTheEscapeClauses) {
  ASSERT_EQ(begin(), 0);
  struct Case {
    std::int32_t width, capacity, status, written, length;
    std::vector<std::uint8_t> bytes;
  };
  // The length reports the whole name even when it is cut: at width 3 that is 5 * 3 = 15 bytes,
  // while capacity 9 takes three characters, each with its value in the last byte.
  const Case cases[] = {
      {1, 10, 0, 5, 5, {'S', 'A', 'L', 'E', 'S'}},
      {1, 3, nas_name_cut, 3, 5, {'S', 'A', 'L'}},
      {3, 9, nas_name_cut, 9, 15, {0, 0, 'S', 0, 0, 'A', 0, 0, 'L'}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + " " + std::to_string(k.capacity));
    // Four bytes precede the start position, and the 0xEE fill shows up any expected byte that was
    // not written.
    std::vector<std::uint8_t> buffer(4 + static_cast<std::size_t>(k.capacity), 0xEE);
    std::int32_t status = 99;
    std::int32_t position = 4;
    std::int32_t length = -1;
    lrnasgetdatabasename1_c(&status, buffer.data(), &position, k.capacity, &length, 0, k.width);
    EXPECT_EQ(status, k.status);
    EXPECT_EQ(position, 4 + k.written);
    EXPECT_EQ(length, k.length);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 4, buffer.begin() + 4 + k.written), k.bytes);
  }
}

}  // namespace
}  // namespace tavik::server::session
