// XA branches through the transaction context, the row layer and the real kernel: refusals
// of the lookup, the branch's life from start to commit, read-only prepares, finished
// branches, session end and the recovery scan.
#include "server/requests/xa_branches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/records/xa_layout.h"
#include "exec/rowlayer/row_test_support.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::testing {
namespace {

namespace xub = exec::usr_block;
namespace xe = exec::xaent;
namespace xst = exec::xa_state;
namespace xop = tavik::xa::op;
namespace xbp = tavik::xa::branch_payload;
namespace xrp = tavik::xa::recover_payload;
namespace xcode = server::requests::xa::code;

constexpr std::int32_t xa_table = 760;

// An identifier: format id, global part and branch qualifier.
struct Xid {
  std::int32_t format = 7;
  std::string gtrid;
  std::string bqual;
};

struct XaAnswer {
  std::int32_t status = 0;
  std::int32_t xa = 0;
};

class XaBranchesTest : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    sys(exec::sys::mode) = 1;
    define_table(TableSpec(xa_table));
    t_ = open_table(xa_table);
  }
  void TearDown() override {
    if (!t_.tda.empty()) close(t_);
    RowTest::TearDown();
  }

  static std::int32_t usr_of(const std::int32_t* s) { return static_cast<std::int32_t>(s - dbdyn2) + 1 - xub::trv_cond; }

  // The payload of request 114 for `x`, its used words as the lengths ask.
  static std::vector<std::int32_t> payload(const Xid& x, std::int32_t flags = 0) {
    std::vector<std::int32_t> p(xbp::xid + tavik::xa::xid::words + 16, 0);
    const auto g = static_cast<std::int32_t>(x.gtrid.size());
    const auto b = static_cast<std::int32_t>(x.bqual.size());
    p[xbp::used] = xbp::xid + tavik::xa::xid::data + (g + b + 3) / 4;
    p[xbp::flags] = flags;
    p[xbp::xid + tavik::xa::xid::format_id] = x.format;
    p[xbp::xid + tavik::xa::xid::gtrid_length] = g;
    p[xbp::xid + tavik::xa::xid::bqual_length] = b;
    std::string data = x.gtrid + x.bqual;
    data.resize(p.size() * 4 - 4 * (xbp::xid + tavik::xa::xid::data), '\0');
    std::memcpy(&p[xbp::xid + tavik::xa::xid::data], data.data(),
                std::min<std::size_t>(data.size(), 4 * (p.size() - xbp::xid - tavik::xa::xid::data)));
    return p;
  }
  // Request 114 from block word 2 on.
  XaAnswer xa(std::int32_t operation, const Xid& x, std::int32_t usr = 0, std::int32_t flags = 0) {
    const std::vector<std::int32_t> p = payload(x, flags);
    std::vector<std::int32_t> r(4 + p.size(), 0);
    r[0] = operation;
    r[1] = usr != 0 ? usr : usr_;
    std::copy(p.begin(), p.end(), r.begin() + 4);
    dsxat3(r.data());
    return {r[0], r[2]};
  }
  // The session's use of the test bank as changed, as the statement open marks it.
  void uses_bank(std::int32_t usr) {
    const std::int32_t dcb = exec::rowlayer::find_dcb(kernel::testing::bank);
    word(dcb, exec::dcb::trans_mode) = 2;  // no LOGDB in the test kernel
    std::int32_t e = word(usr, xub::trs);
    if (e == 0) {
      e = alloc(exec::trs::words);
      word(e, exec::trs::dcb) = dcb;
      word(usr, xub::trs) = e;
    }
    word(e, exec::trs::status) = 3;
  }
  std::int32_t branch_insert(Row row) {
    uses_bank(usr_);
    statement();
    return insert(t_, row);
  }
  std::int32_t entries() const {
    std::int32_t n = 0;
    for (std::int32_t e = sys(exec::sys::first_xaent); e != 0; e = word(e, xe::next)) ++n;
    return n;
  }
  // A recovery scan call with room for `room` entries from cursor `cursor`: the reply's kinds
  // and global ids; the cursor and the upper number come back through the arguments.
  std::vector<std::string> scan(std::int32_t room, std::int32_t& cursor, std::int32_t& highest) {
    std::vector<std::int32_t> r(4 + xrp::first_entry + room * xrp::room_words, 0);
    r[0] = cursor;
    r[1] = usr_;
    r[3] = highest;
    r[4 + xrp::capacity] = xrp::first_entry + room * xrp::room_words;
    dsxar3(r.data());
    EXPECT_EQ(r[2], tavik::xa::xa_ok);
    cursor = r[0];
    highest = r[3];
    const std::int32_t* p = &r[4];
    std::vector<std::string> out;
    const std::int32_t k = (p[xrp::text] - xrp::first_entry) / xrp::entry_words;
    const auto* text = reinterpret_cast<const char*>(&p[p[xrp::text]]);
    for (std::int32_t i = 0; i < k; ++i) {
      const std::int32_t* entry = &p[xrp::first_entry + xrp::entry_words * i];
      out.push_back(std::to_string(entry[0]) + ":" + std::string(text, static_cast<std::size_t>(entry[2])));
      text += entry[2] + entry[3];
    }
    return out;
  }
  // A branch started, given one row and ended, idle.
  void idle_branch(const Xid& x, std::int32_t key) {
    ASSERT_EQ(xa(xop::start, x).xa, tavik::xa::xa_ok);
    ASSERT_EQ(branch_insert({key, key}), 0);
    ASSERT_EQ(xa(xop::end, x).xa, tavik::xa::xa_ok);
  }

  TableAccess t_;
};

TEST_F(XaBranchesTest, StartRefusesBadIdentifiersAndMixedUse) {
  const Xid known{7, "known", "b"};
  ASSERT_EQ(xa(xop::start, known).xa, tavik::xa::xa_ok);
  std::int32_t* other = other_session();
  const std::int32_t second = usr_of(other);
  struct Case {
    const char* what;
    Xid x;
    std::int32_t usr;
    std::int32_t status;
    std::int32_t xa_code;
  };
  const Case cases[] = {
      {"known identifier", known, second, xcode::duplicate, tavik::xa::xaer_dupid},
      {"65-byte global id", {7, std::string(65, 'g'), ""}, second, xcode::invalid_descriptor, tavik::xa::xaer_inval},
      {"65-byte qualifier", {7, "g", std::string(65, 'q')}, second, xcode::invalid_descriptor, tavik::xa::xaer_inval},
      {"empty global id", {7, "", "q"}, second, xcode::invalid_descriptor, tavik::xa::xaer_inval},
      {"null identifier", {-1, "g", ""}, second, xcode::invalid_descriptor, tavik::xa::xaer_inval},
      {"session already associated", {7, "new", ""}, 0, xcode::already_associated, tavik::xa::xaer_proto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const XaAnswer a = xa(xop::start, c.x, c.usr);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.xa, c.xa_code);
    EXPECT_EQ(word(c.usr != 0 ? c.usr : usr_, xub::rvec_rcode), c.status);
  }
  EXPECT_EQ(entries(), 1);
  // A session in a local transaction cannot start a branch.
  begin(other);
  const XaAnswer mixed = xa(xop::start, {7, "mixed", ""}, second);
  EXPECT_EQ(mixed.status, xcode::mixed);
  EXPECT_EQ(mixed.xa, tavik::xa::xaer_outside);
  EXPECT_EQ(entries(), 1);
}

TEST_F(XaBranchesTest, APreparedBranchCommitsItsRowsFromAnotherSession) {
  const Xid x{7, "global", "branch"};
  ASSERT_EQ(xa(xop::start, x).xa, tavik::xa::xa_ok);
  EXPECT_EQ(dsxaistransxa2_c(usr_), 4) << "an attached, active branch";
  ASSERT_EQ(branch_insert({1, 10}), 0);
  ASSERT_EQ(xa(xop::end, x).xa, tavik::xa::xa_ok);
  EXPECT_EQ(word(usr_, xub::xaent), 0);
  EXPECT_EQ(dsxaistransxa2_c(usr_), 1) << "the branch left with its context";
  // The session is free for local work while the branch waits.
  begin();
  end(1, false);
  const std::int32_t second = usr_of(other_session());
  EXPECT_EQ(xa(xop::commit, x, second).xa, tavik::xa::xa_ok);
  EXPECT_EQ(committed(t_), (std::vector<Row>{{1, 10}})) << "one-phase commit of an idle branch";
  EXPECT_EQ(entries(), 0);

  const Xid y{7, "global", "second"};
  idle_branch(y, 2);
  const XaAnswer prepared = xa(xop::prepare, y, second);
  EXPECT_EQ(prepared.status, 0);
  EXPECT_EQ(prepared.xa, tavik::xa::xa_ok);
  EXPECT_EQ(committed(t_), (std::vector<Row>{{1, 10}})) << "prepared, not yet committed";
  EXPECT_EQ(xa(xop::prepare, y, second).status, xcode::invalid_state) << "prepared once";
  const XaAnswer commit = xa(xop::commit, y);
  EXPECT_EQ(commit.status, 0);
  EXPECT_EQ(commit.xa, tavik::xa::xa_ok);
  EXPECT_EQ(committed(t_), (std::vector<Row>{{1, 10}, {2, 2}}));
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(xa(xop::commit, y).xa, tavik::xa::xaer_nota) << "gone after its commit";
}

TEST_F(XaBranchesTest, SuspendResumeJoinAndWrongOwners) {
  const Xid x{3, "suspended", ""};
  ASSERT_EQ(xa(xop::start, x).xa, tavik::xa::xa_ok);
  ASSERT_EQ(branch_insert({5, 50}), 0);
  const std::int32_t second = usr_of(other_session());
  EXPECT_EQ(xa(xop::end, x, second).status, xcode::not_owner) << "attached to the first session";
  EXPECT_EQ(xa(xop::prepare, x, second).status, xcode::not_owner);
  ASSERT_EQ(xa(xop::end, x, 0, tavik::xa::flag::tmsuspend).xa, tavik::xa::xa_ok);
  EXPECT_EQ(word(sys(exec::sys::first_xaent), xe::state), xst::suspended);
  EXPECT_EQ(xa(xop::join, x, second).status, xcode::invalid_state) << "a suspended branch is resumed";
  ASSERT_EQ(xa(xop::resume, x, second).xa, tavik::xa::xa_ok);
  EXPECT_EQ(word(second, xub::xaent), sys(exec::sys::first_xaent));
  ASSERT_EQ(xa(xop::end, x, second).xa, tavik::xa::xa_ok);
  ASSERT_EQ(xa(xop::join, x).xa, tavik::xa::xa_ok);
  ASSERT_EQ(xa(xop::end, x).xa, tavik::xa::xa_ok);
  EXPECT_EQ(xa(xop::prepare, x, second).xa, tavik::xa::xa_ok);
  EXPECT_EQ(xa(xop::rollback, x).xa, tavik::xa::xa_ok);
  EXPECT_TRUE(committed(t_).empty()) << "rolled back after its prepare";
  EXPECT_EQ(entries(), 0);
}

TEST_F(XaBranchesTest, APrepareThatChangedNothingIsReadOnlyAndTheBranchGoes) {
  const Xid x{7, "reader", ""};
  ASSERT_EQ(xa(xop::start, x).xa, tavik::xa::xa_ok);
  ASSERT_EQ(xa(xop::end, x).xa, tavik::xa::xa_ok);
  const XaAnswer a = xa(xop::prepare, x);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.xa, tavik::xa::xa_rdonly);
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(xa(xop::commit, x).xa, tavik::xa::xaer_nota);
}

// A rollback that waited while another holder finished the branch finds it finished and
// answers XA_OK; the entry goes with the last holder.
TEST_F(XaBranchesTest, RollbackOfAFinishedBranchIsOk) {
  const Xid x{7, "raced", ""};
  idle_branch(x, 9);
  const std::vector<std::int32_t> p = payload(x);
  std::int32_t look[3] = {xop::rollback, usr_, 0};
  const std::int32_t e = dsxal2(look, p.data());
  ASSERT_NE(e, 0);
  const std::int32_t second = usr_of(other_session());
  ASSERT_EQ(xa(xop::commit, x, second).xa, tavik::xa::xa_ok);
  EXPECT_EQ(word(e, xe::state), xst::finished);
  EXPECT_EQ(entries(), 1) << "kept alive by the waiting rollback";
  std::int32_t r[3] = {xop::rollback, usr_, -1};
  server::requests::xa::perform(r, p.data(), e);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[2], tavik::xa::xa_ok);
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(committed(t_), (std::vector<Row>{{9, 9}})) << "the commit stands";
}

TEST_F(XaBranchesTest, ASessionEndingWhileAttachedRollsItsBranchBack) {
  const Xid x{7, "orphan", ""};
  ASSERT_EQ(xa(xop::start, x).xa, tavik::xa::xa_ok);
  ASSERT_EQ(branch_insert({4, 40}), 0);
  dsxac2_c(usr_);
  EXPECT_EQ(word(usr_, xub::xaent), 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_TRUE(committed(t_).empty());
  // An idle branch is not the ending session's: it stays for the transaction manager.
  idle_branch({7, "kept", ""}, 6);
  dsxac2_c(usr_);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(xa(xop::rollback, {7, "kept", ""}).xa, tavik::xa::xa_ok);
}

TEST_F(XaBranchesTest, RecoveryScanListsPreparedBranchesInOrder) {
  std::int32_t cursor = 0;
  std::int32_t highest = 0;
  EXPECT_TRUE(scan(1, cursor, highest).empty());
  EXPECT_EQ(cursor, 0);
  for (const char* id : {"first", "second", "third"}) {
    ASSERT_NO_FATAL_FAILURE(idle_branch({7, id, ""}, static_cast<std::int32_t>(id[0])));
    ASSERT_EQ(xa(xop::prepare, {7, id, ""}).xa, tavik::xa::xa_ok);
  }
  // Room for one: one per call in transaction-number order; the last call gives cursor 0.
  std::vector<std::string> one_by_one;
  cursor = 0;
  for (int call = 0; call < 3; ++call) {
    const auto got = scan(1, cursor, highest);
    ASSERT_EQ(got.size(), 1u);
    one_by_one.push_back(got[0]);
    EXPECT_EQ(cursor == 0, call == 2) << call;
  }
  EXPECT_EQ(one_by_one, (std::vector<std::string>{"1:first", "1:second", "1:third"}));
  // Room for more: everything at once with a cursor that then finds nothing.
  cursor = 0;
  EXPECT_EQ(scan(5, cursor, highest).size(), 3u);
  EXPECT_NE(cursor, 0);
  EXPECT_TRUE(scan(5, cursor, highest).empty());
  for (const char* id : {"first", "second", "third"}) EXPECT_EQ(xa(xop::commit, {7, id, ""}).xa, tavik::xa::xa_ok);
  EXPECT_EQ(committed(t_).size(), 3u);
}

// Heuristic outcomes are kept by the kernel: the start's recovery makes entries of them,
// which the scan lists after the prepared ones, a commit meets as heuristically completed
// and a forget removes for good.
TEST_F(XaBranchesTest, HeuristicOutcomesComeBackAtStartAndAreForgotten) {
  namespace h = kernel::ws::heuristic;
  const std::int32_t table =
      create_table(kernel::databank_id::transdb, h::table_type * 10 + 1, h::table_id, h::key_bytes, h::record_bytes);
  ASSERT_GT(table, 0);
  EXPECT_EQ(kernel::testing::close_table(table, kernel::kw(table + kernel::table_entry::key)), 0);
  const Xid committed_branch{4, "done", "c"};
  const Xid rolled_back_branch{4, "undone", ""};
  for (const auto& [x, outcome] : {std::pair{committed_branch, h::outcome_committed},
                                   std::pair{rolled_back_branch, h::outcome_rolled_back}}) {
    const std::vector<std::int32_t> p = payload(x);
    const std::int32_t e = alloc(xe::words);
    std::memcpy(&word(e, xe::xid), &p[xbp::xid], 4 * tavik::xa::xid::words);
    std::int32_t record[2] = {12, usr_};
    dsxah2_c(record, outcome, e);
    ASSERT_EQ(record[0], 0);
  }
  std::int32_t status[2] = {-1, 0};
  dsxab2(status);
  EXPECT_EQ(status[0], 0);
  ASSERT_EQ(entries(), 2);
  std::int32_t cursor = 0;
  std::int32_t highest = 0;
  std::vector<std::string> listed = scan(4, cursor, highest);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"2:undone", "3:done"}));
  const XaAnswer commit = xa(xop::commit, rolled_back_branch);
  EXPECT_EQ(commit.status, xcode::invalid_state);
  EXPECT_EQ(commit.xa, tavik::xa::xa_heurrb);
  EXPECT_EQ(xa(xop::forget, committed_branch).xa, tavik::xa::xa_ok);
  EXPECT_EQ(entries(), 1);
  // A second start finds the forgotten outcome gone and the other one known already.
  dsxab2(status);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(xa(xop::forget, rolled_back_branch).xa, tavik::xa::xa_ok);
  EXPECT_EQ(entries(), 0);
}

}  // namespace
}  // namespace tavik::testing
