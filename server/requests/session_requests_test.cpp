/*
 * Runs the session requests against session and level records built by hand in a shared pool. The
 * fixture prepares a session with one base level, and enter() puts further levels in front of it.
 * The tests pass a small array as the request record, then check the reply words and, for LEAVE,
 * the level chain too.
 */
#include "server/requests/session_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::session_requests {
namespace {

namespace ub = exec::usr_block;
namespace lv = exec::lvl;

class SessionRequestsTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
    // The base level gets the same ident below, which makes the requests treat it as the session's
    // own level and not as an ENTER.
    word(usr_, ub::id) = 5;
    base_ = word(usr_, ub::lvl);
    word(base_, lv::id) = 5;
    name(base_, "OWNER");
    std::memcpy(&word(usr_, ub::name), "OWNER", 5);
  }
  static void name(std::int32_t level, const std::string& text) {
    std::string padded = text;
    padded.resize(exec::name_bytes, ' ');
    std::memcpy(&word(level, lv::name), padded.data(), padded.size());
  }
  // An ENTER of ident `id`: a new current level in front of the chain.
  std::int32_t enter(std::int32_t id, const std::string& text) {
    const std::int32_t level = alloc(lv::words);
    word(level, lv::id) = id;
    word(level, lv::usr) = usr_;
    // The old current level is read before ub::lvl is overwritten below; the other way round the
    // new level would point at itself.
    word(level, lv::next) = word(usr_, ub::lvl);
    name(level, text);
    word(usr_, ub::lvl) = level;
    word(usr_, ub::progid) = id;
    return level;
  }
  std::string bytes(const std::int32_t* from, std::size_t n) { return {reinterpret_cast<const char*>(from), n}; }

  std::int32_t usr_ = 0;
  std::int32_t base_ = 0;
};

TEST_F(SessionRequestsTest, InquiryReportsStateAndNames) {
  std::array<std::int32_t, 16> b{};  // block words 2..17
  b[1] = usr_;
  word(usr_, ub::loadcb) = 9;
  word(usr_, ub::transaction_start) = 3;
  word(usr_, ub::transaction_view) = 2;
  // Block word n is b[n - 2], so state words 4 to 6 are b[2] to b[4], and the names at words 7 and
  // 12 start at b[5] and b[10].
  dsius3(b.data(), &b[2], &b[5], &b[10]);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[2], 1) << "a LOAD outside a transaction";
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(b[4], 2) << "start mode 3 is reported as 2";
  EXPECT_EQ(bytes(&b[5], 5), "OWNER");
  EXPECT_EQ(bytes(&b[10], 18), std::string(18, ' ')) << "no ENTER in force";

  enter(8, "CLERK");
  dsius3(b.data(), &b[2], &b[5], &b[10]);
  EXPECT_EQ(bytes(&b[10], 18), "CLERK" + std::string(13, ' '));
}

// LEAVE returns to the outer level; kept, the left level waits at the chain's end without
// its session; released, it is gone.
TEST_F(SessionRequestsTest, LeaveKeepsOrReleasesTheLevel) {
  std::array<std::int32_t, 3> none{1, usr_, 0};
  dslea3(none.data());
  EXPECT_EQ(none[0], code::no_enter);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::no_enter);

  const std::int32_t clerk = enter(8, "CLERK");
  std::array<std::int32_t, 3> keep{1, usr_, 0};
  dslea3(keep.data());
  EXPECT_EQ(keep[0], 0);
  EXPECT_EQ(keep[2], base_);
  EXPECT_EQ(word(usr_, ub::lvl), base_);
  EXPECT_EQ(word(base_, lv::next), clerk);
  EXPECT_EQ(word(clerk, lv::next), 0);
  EXPECT_EQ(word(clerk, lv::usr), 0);
  EXPECT_EQ(word(usr_, ub::progid), 0) << "back under the session's own ident";
  EXPECT_EQ(word(usr_, ub::current_user_length), 5);

  // Takes the kept level out of the chain, so that the base has no successor once the next level
  // is released.
  word(base_, lv::next) = 0;
  enter(9, "AUDITOR");
  std::array<std::int32_t, 3> release{0, usr_, 0};
  dslea3(release.data());
  EXPECT_EQ(release[0], 0);
  EXPECT_EQ(word(usr_, ub::lvl), base_);
  EXPECT_EQ(word(base_, lv::next), 0);
}

TEST_F(SessionRequestsTest, StatementCheckAnswersThreeAndThree) {
  // 12345 stands for a statement that is not the session's, hence the negative result. The reply
  // fills b[3] and b[4]; b[5] lies just behind it and must not change.
  std::array<std::int32_t, 6> b{7, usr_, 12345, 0, 0, 77};
  dsgvm3(b.data(), &b[3]);
  EXPECT_LT(b[0], 0);
  EXPECT_EQ(b[3], 3);
  EXPECT_EQ(b[4], 3);
  EXPECT_EQ(b[5], 77) << "word 7 travels back";
}

}  // namespace
}  // namespace tavik::server::requests::session_requests
