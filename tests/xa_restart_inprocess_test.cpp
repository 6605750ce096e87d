// Prepared XA branches survive an engine that dies: a child process starts the engine on a
// database the database generator made, prepares branches that inserted rows and ends
// without stopping anything; the engine started again on the same home brings the branches
// back, the recovery scan lists them, and a commit or a rollback from a new session settles
// each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/dispatcher.h"
#include "client/hli/state.h"
#include "client/request/request_block.h"
#include "client/request/transport.h"
#include "exec/records/xa_layout.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "tests/hli_database_test_support.h"

namespace tavik::testing {
namespace {

namespace xa_restart_br = tavik::xa::branch_request;
namespace xa_restart_bp = tavik::xa::branch_payload;
namespace xa_restart_rr = tavik::xa::recover_request;
namespace xa_restart_rp = tavik::xa::recover_payload;
namespace xa_restart_id = tavik::xa::xid;

constexpr std::int32_t xa_restart_format = 7;

struct XaRestartAnswer {
  std::int32_t status = -1;
  std::int32_t xa = -1;
};

// Request 114 for the branch with global id `gtrid` on the connection's session.
XaRestartAnswer xa_restart_branch(std::int32_t operation, std::string_view gtrid) {
  std::int32_t* b = client::request_area();
  const std::int32_t used = xa_restart_bp::xid + xa_restart_id::words;
  std::fill_n(b, xa_restart_br::payload + used, 0);
  b[client::request::length] = xa_restart_br::payload + used;
  b[client::request::code] = 114;
  b[xa_restart_br::operation] = operation;
  b[xa_restart_br::session] = hli::decom3().user_session;
  std::int32_t* p = b + xa_restart_br::payload;
  p[xa_restart_bp::used] = used;
  p[xa_restart_bp::xid + xa_restart_id::format_id] = xa_restart_format;
  p[xa_restart_bp::xid + xa_restart_id::gtrid_length] = static_cast<std::int32_t>(gtrid.size());
  std::memcpy(&p[xa_restart_bp::xid + xa_restart_id::data], gtrid.data(), gtrid.size());
  dsnet4(b);
  return {b[xa_restart_br::operation], b[xa_restart_br::xa_code]};
}

// The global ids of the branches of `kind` (prepared, or heuristically completed) that one
// recovery scan from the start lists (room for eight), or a failure mark.
std::vector<std::string> xa_restart_prepared(std::int32_t kind = xa_restart_rp::kind_prepared) {
  std::int32_t* b = client::request_area();
  constexpr std::int32_t room = xa_restart_rp::first_entry + 8 * xa_restart_rp::room_words;
  std::fill_n(b, xa_restart_rr::payload + room, 0);
  b[client::request::length] = xa_restart_rr::payload + xa_restart_rp::first_entry;
  b[client::request::code] = 113;
  b[xa_restart_rr::session] = hli::decom3().user_session;
  std::int32_t* p = b + xa_restart_rr::payload;
  p[xa_restart_rp::used] = xa_restart_rp::first_entry;
  p[xa_restart_rp::capacity] = room;
  dsnet4(b);
  if (b[xa_restart_rr::xa_code] != tavik::xa::xa_ok) {
    return {"scan failed: " + std::to_string(b[xa_restart_rr::xa_code])};
  }
  std::vector<std::string> ids;
  const std::int32_t entries = (p[xa_restart_rp::text] - xa_restart_rp::first_entry) / xa_restart_rp::entry_words;
  const auto* text = reinterpret_cast<const char*>(&p[p[xa_restart_rp::text]]);
  for (std::int32_t i = 0; i < entries; ++i) {
    const std::int32_t* e = &p[xa_restart_rp::first_entry + xa_restart_rp::entry_words * i];
    if (e[0] == kind && e[1] == xa_restart_format) {
      ids.emplace_back(text, static_cast<std::size_t>(e[2]));
    }
    text += e[2] + e[3];
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The database generator's home for the suite; every engine start happens in a test, the
// first one in the child that dies, so that the test process holds no engine state at the fork.
class XaRestartInProcess : public HliDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty()) << "no database";
    ckutl0_c(0);
  }
  void TearDown() override {}
};

// What the child does, step by step; the first step that fails is its answer.
std::int32_t xa_restart_prepare_and_die() {
  if (connect_sysadm(0) != 0) return 1;
  if (execute_immediate("CREATE TABLE xa_kept (a INTEGER NOT NULL PRIMARY KEY, b INTEGER)") != 0) return 2;
  if (execute_immediate("COMMIT") != 0) return 3;
  const struct {
    std::string_view gtrid;
    const char* inserts;
  } branches[] = {
      {"to-commit", "INSERT INTO xa_kept VALUES (1, 10); INSERT INTO xa_kept VALUES (2, 20)"},
      {"to-roll-back", "INSERT INTO xa_kept VALUES (3, 30)"},
  };
  std::int32_t step = 10;
  for (const auto& br : branches) {
    if (xa_restart_branch(tavik::xa::op::start, br.gtrid).xa != tavik::xa::xa_ok) return step + 1;
    if (execute_immediate(br.inserts) != 0) return step + 2;
    if (xa_restart_branch(tavik::xa::op::end, br.gtrid).xa != tavik::xa::xa_ok) return step + 3;
    if (xa_restart_branch(tavik::xa::op::prepare, br.gtrid).xa != tavik::xa::xa_ok) return step + 4;
    step += 10;
  }
  return 0;
}

TEST_F(XaRestartInProcess, PreparedBranchesComeBackAfterTheEngineDied) {
  // The child ends at once after its answer: no disconnect, no engine or kernel stop.
  ASSERT_EQ(kernel::testing::code_in_child(xa_restart_prepare_and_die, 120), 0);

  ASSERT_EQ(connect_sysadm(), 0);
  EXPECT_EQ(xa_restart_prepared(), (std::vector<std::string>{"to-commit", "to-roll-back"}));
  // Nothing of the prepared branches is visible before they are settled.
  EXPECT_EQ(execute_immediate("DELETE FROM xa_kept WHERE a = 3"), 100);
  EXPECT_EQ(execute_immediate("ROLLBACK"), 0);

  const XaRestartAnswer commit = xa_restart_branch(tavik::xa::op::commit, "to-commit");
  EXPECT_EQ(commit.status, 0);
  EXPECT_EQ(commit.xa, tavik::xa::xa_ok);
  const XaRestartAnswer rollback = xa_restart_branch(tavik::xa::op::rollback, "to-roll-back");
  EXPECT_EQ(rollback.status, 0);
  EXPECT_EQ(rollback.xa, tavik::xa::xa_ok);
  EXPECT_TRUE(xa_restart_prepared().empty());

  // The committed branch's rows are there, the rolled-back one's are not.
  const struct {
    const char* text;
    std::int32_t status;
  } checks[] = {
      {"UPDATE xa_kept SET b = b WHERE a = 1 AND b = 10", 0},
      {"UPDATE xa_kept SET b = b WHERE a = 2 AND b = 20", 0},
      {"UPDATE xa_kept SET b = b WHERE a = 3", 100},
  };
  for (const auto& c : checks) EXPECT_EQ(execute_immediate(c.text), c.status) << c.text;
  EXPECT_EQ(execute_immediate("ROLLBACK"), 0);
  EXPECT_EQ(disconnect_all(), 0);
}

// Connects `user` with `password` as the default connection; the connect's status.
std::int32_t xa_restart_connect(std::string_view user, std::string_view password) {
  std::int32_t status = -1;
  const std::int32_t start_type = 1;
  const auto user_length = static_cast<std::int32_t>(user.size());
  const auto password_length = static_cast<std::int32_t>(password.size());
  const auto database_length = static_cast<std::int32_t>(hli_database_name.size());
  const std::int32_t name_length = 0;
  decon4(&status, &start_type, user.data(), &user_length, password.data(), &password_length,
         hli_database_name.data(), &database_length, "", &name_length);
  return status;
}

// An administrator settles prepared branches heuristically: the outcome is kept (the scan
// lists it by its kind, a commit meets it) until it is forgotten, and the rows follow it. A
// user without the administration privilege is refused with "No privilege".
TEST_F(XaRestartInProcess, HeuristicOutcomesOnlyByAnAdministrator) {
  ASSERT_EQ(connect_sysadm(0), 0);
  ASSERT_EQ(execute_immediate("CREATE IDENT XAUSER AS USER USING 'pear'"), 0);
  ASSERT_EQ(execute_immediate("CREATE TABLE xa_settled (a INTEGER NOT NULL PRIMARY KEY)"), 0);
  ASSERT_EQ(execute_immediate("COMMIT"), 0);
  for (const auto& [gtrid, insert] : {std::pair{"h-commit", "INSERT INTO xa_settled VALUES (1)"},
                                      std::pair{"h-rollback", "INSERT INTO xa_settled VALUES (2)"}}) {
    SCOPED_TRACE(gtrid);
    ASSERT_EQ(xa_restart_branch(tavik::xa::op::start, gtrid).xa, tavik::xa::xa_ok);
    ASSERT_EQ(execute_immediate(insert), 0);
    ASSERT_EQ(xa_restart_branch(tavik::xa::op::end, gtrid).xa, tavik::xa::xa_ok);
    ASSERT_EQ(xa_restart_branch(tavik::xa::op::prepare, gtrid).xa, tavik::xa::xa_ok);
  }
  EXPECT_EQ(disconnect_all(), 0);

  ASSERT_EQ(xa_restart_connect("XAUSER", "pear"), 0);
  for (const std::int32_t operation : {tavik::xa::op::heuristic_commit, tavik::xa::op::heuristic_rollback}) {
    const XaRestartAnswer refused = xa_restart_branch(operation, "h-commit");
    EXPECT_EQ(refused.status, -12506) << operation;
    EXPECT_EQ(refused.xa, tavik::xa::xaer_rmerr) << operation;
  }
  EXPECT_EQ(disconnect_all(), 0);

  ASSERT_EQ(connect_sysadm(0), 0);
  EXPECT_EQ(xa_restart_prepared(), (std::vector<std::string>{"h-commit", "h-rollback"}))
      << "both still prepared";
  const XaRestartAnswer committed = xa_restart_branch(tavik::xa::op::heuristic_commit, "h-commit");
  EXPECT_EQ(committed.status, 0);
  EXPECT_EQ(committed.xa, tavik::xa::xa_ok);
  const XaRestartAnswer rolled_back = xa_restart_branch(tavik::xa::op::heuristic_rollback, "h-rollback");
  EXPECT_EQ(rolled_back.status, 0);
  EXPECT_EQ(rolled_back.xa, tavik::xa::xa_ok);
  EXPECT_TRUE(xa_restart_prepared().empty());
  EXPECT_EQ(xa_restart_prepared(xa_restart_rp::kind_heuristic_commit),
            (std::vector<std::string>{"h-commit"}));
  EXPECT_EQ(xa_restart_prepared(xa_restart_rp::kind_heuristic_rollback),
            (std::vector<std::string>{"h-rollback"}));
  // The transaction manager's late commit and rollback learn the outcome.
  EXPECT_EQ(xa_restart_branch(tavik::xa::op::commit, "h-rollback").xa, tavik::xa::xa_heurrb);
  EXPECT_EQ(xa_restart_branch(tavik::xa::op::rollback, "h-commit").xa, tavik::xa::xa_heurcom);
  // A second heuristic decision finds the branch no longer prepared.
  EXPECT_EQ(xa_restart_branch(tavik::xa::op::heuristic_rollback, "h-commit").xa, tavik::xa::xaer_proto);
  for (const char* gtrid : {"h-commit", "h-rollback"}) {
    EXPECT_EQ(xa_restart_branch(tavik::xa::op::forget, gtrid).xa, tavik::xa::xa_ok) << gtrid;
  }
  EXPECT_EQ(xa_restart_prepared(xa_restart_rp::kind_heuristic_commit), std::vector<std::string>{});
  EXPECT_EQ(xa_restart_prepared(xa_restart_rp::kind_heuristic_rollback), std::vector<std::string>{});
  EXPECT_EQ(disconnect_all(), 0);

  // The committed branch's row is there, the rolled-back one's is not.
  ASSERT_EQ(connect_sysadm(), 0);
  EXPECT_EQ(execute_immediate("UPDATE xa_settled SET a = a WHERE a = 1"), 0);
  EXPECT_EQ(execute_immediate("UPDATE xa_settled SET a = a WHERE a = 2"), 100);
  EXPECT_EQ(execute_immediate("ROLLBACK"), 0);
  EXPECT_EQ(disconnect_all(), 0);
}

}  // namespace
}  // namespace tavik::testing
