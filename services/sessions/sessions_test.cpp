// Debugger session records, the invalid-statement answer and the table-in-use question.
#include "services/sessions/sessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/messages/services_test_support.h"

namespace {

namespace ub = tavik::exec::usr_block;
namespace dbs = tavik::exec::dbs;
namespace fn = tavik::services::debugger;
using tavik::testing::ServicesTest;

// Checks the session services by calling them on a pool that ServicesTest provides and then
// reading status words, pool records and record counts. The Debugger tests send functions through
// call() and follow one debugger record through create, attach, detach and remove, so the order of
// calls within a test matters. The SessionServices tests hang hand-built statements on a session's
// levels and ask which tables are in use. Tests that clear the pool's system record index put it
// back before they end.
class Debugger : public ServicesTest {
 protected:
  // Function f for the session; answers the status word, v in and out through *v.
  std::int32_t call(std::int32_t session, std::int32_t f, std::int32_t* v) {
    // Word 0 starts at 99, a result no test expects, so a function that never writes its status
    // fails the comparison.
    std::array<std::int32_t, 2> status{99, session};
    dsdbg2_c(status.data(), f, v);
    return status[0];
  }
  std::int32_t call(std::int32_t session, std::int32_t f) {
    std::int32_t v = 0;
    return call(session, f, &v);
  }
  // The header has to equal a whole text line; a line that merely contains it does not count.
  bool posted(std::int32_t code) {
    const std::string header = "TAVIK/DB server error " + std::to_string(code) + " in function DSDBG2";
    const auto text = text_lines();
    return std::find(text.begin(), text.end(), header) != text.end();
  }
  std::int32_t connection_record(std::int32_t session) {
    return word(word(session, ub::cha), tavik::exec::cha::dbs);
  }
};

TEST_F(Debugger, DebuggeeAndDebuggerAttachAndDetach) {
  // All three sessions share ident 7, so the refusals of `other` below come from the state of the
  // record and not from the ident rule.
  const std::int32_t debuggee = new_session(7), debugger = new_session(7), other = new_session(7);
  ASSERT_EQ(call(0, fn::create_record), 0);
  std::int32_t r = 0;
  ASSERT_EQ(call(debuggee, fn::attach_debuggee, &r), 0);
  EXPECT_EQ(r, sys(tavik::exec::sys::dbs));
  EXPECT_EQ(word(r, dbs::usecount), 1);
  EXPECT_EQ(word(r, dbs::usr_debuggee), debuggee);
  EXPECT_EQ(word(r, dbs::e_s), 0);  // the signals start held
  EXPECT_EQ(connection_record(debuggee), r);
  std::int32_t none = 0;
  EXPECT_EQ(call(other, fn::attach_debuggee, &none), -18028);  // the one record is taken
  EXPECT_EQ(word(other, ub::rvec_rcode), -18028);
  EXPECT_EQ(call(debuggee, fn::attach_debuggee, &none), -19087);
  EXPECT_TRUE(posted(-19087));
  // The list holds a single record, so r + 1 cannot be the index of one.
  std::int32_t wrong = r + 1;
  EXPECT_EQ(call(debugger, fn::attach_debugger, &wrong), -19088);

  // The value word is both input and output, so each attach gets a fresh copy of r and r itself
  // stays usable for the checks.
  std::int32_t v = r;
  ASSERT_EQ(call(debugger, fn::attach_debugger, &v), 0);
  EXPECT_EQ(word(r, dbs::usecount), 2);
  EXPECT_EQ(word(r, dbs::usr_debugger), debugger);
  v = r;
  EXPECT_EQ(call(other, fn::attach_debugger, &v), -19078);  // a second debugger
  EXPECT_TRUE(posted(-19078));

  // The debugger leaves first: the debuggee stays attached; then the record is free.
  v = -1;
  // The result tells the two detaches apart: 1 while the partner is still attached, 0 for the side
  // that leaves last.
  EXPECT_EQ(call(debugger, fn::detach, &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(word(r, dbs::terminate_flag), 1);
  EXPECT_EQ(word(r, dbs::e_s), 1);  // the partner was woken
  EXPECT_EQ(connection_record(debugger), 0);
  word(r, dbs::bis) = alloc(4);  // a breakpoint record, freed with the record's release
  EXPECT_EQ(call(debuggee, fn::detach, &v), 0);
  // The debugger left first, yet the last detach still reports its session, so the first detach
  // must not lose that index.
  EXPECT_EQ(v, debugger);
  EXPECT_EQ(word(r, dbs::usecount), 0);
  EXPECT_EQ(word(r, dbs::usr_debuggee), 0);
  EXPECT_EQ(word(r, dbs::bis), 0);
  EXPECT_EQ(call(debuggee, fn::detach), -19078);  // nothing attached any more

  EXPECT_EQ(call(0, fn::remove_record), 0);
  EXPECT_EQ(sys(tavik::exec::sys::dbs), 0);
}

TEST_F(Debugger, OnlyTheDebuggeesOwnIdentMayDebugIt) {
  const std::int32_t debuggee = new_session(7), stranger = new_session(8);
  ASSERT_EQ(call(0, fn::create_record), 0);
  std::int32_t r = 0;
  ASSERT_EQ(call(debuggee, fn::attach_debuggee, &r), 0);
  std::int32_t v = r;
  EXPECT_EQ(call(stranger, fn::attach_debugger, &v), -19078);
  // A refused attach leaves no trace: the use count stays at the debuggee's 1, and neither the
  // record nor the stranger's connection is linked.
  EXPECT_EQ(word(r, dbs::usecount), 1);
  EXPECT_EQ(word(r, dbs::usr_debugger), 0);
  EXPECT_EQ(connection_record(stranger), 0);
  // Two sessions that are not connected share no ident.
  std::array<std::int32_t, 2> unconnected{new_session(-1), new_session(-1)};
  // The first record is still held by `debuggee`, so the unconnected pair needs a second one.
  ASSERT_EQ(call(0, fn::create_record), 0);
  ASSERT_EQ(call(unconnected[0], fn::attach_debuggee, &r), 0);
  v = r;
  // Both sides carry -1, so comparing the idents for equality alone would let this attach through.
  EXPECT_EQ(call(unconnected[1], fn::attach_debugger, &v), -19078);
}

TEST_F(Debugger, RefusedFunctionsAndStates) {
  const std::int32_t session = new_session();
  // 3 and 4 are gaps in the function numbers; 0 and 11 lie just outside the range 1 to 10.
  for (const std::int32_t f : {3, 4, 0, 11}) EXPECT_EQ(call(session, f), -19078) << f;
  sys(tavik::exec::sys::system_status) = 1;
  EXPECT_EQ(call(session, fn::attach_debuggee), -18903);
  EXPECT_TRUE(posted(-18903));
  // Reset first, so that the next refusal can come only from the absent system record.
  sys(tavik::exec::sys::system_status) = 0;
  tavik::set_sql_pool_system_record(dbdyn2, 0);
  EXPECT_EQ(call(session, fn::create_record), -19040);
  tavik::set_sql_pool_system_record(dbdyn2, system_);
}

TEST_F(Debugger, RecordsAndDebuggerInformationAreFreedWhole) {
  const std::int64_t before = records_in_use();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(call(0, fn::create_record), 0);
  EXPECT_EQ(call(0, fn::wake_all), 0);
  EXPECT_EQ(word(sys(tavik::exec::sys::dbs), dbs::ic_s), 1);
  // One of the three records goes here and remove_all takes the other two.
  EXPECT_EQ(call(0, fn::remove_record), 0);
  EXPECT_EQ(call(0, fn::remove_all), 0);
  EXPECT_EQ(sys(tavik::exec::sys::dbs), 0);
  EXPECT_EQ(records_in_use(), before);

  // Root {variable list, line table, watch list}; two trees: a -> (b, c -> d) and e; a line
  // table whose first words are addresses, not links; a watch list of two nodes.
  namespace di = tavik::exec::dbginf;
  const std::int32_t root = alloc(di::words), list = alloc(5);
  const std::int32_t a = alloc(3), b = alloc(3), c = alloc(3), d = alloc(3), e = alloc(3);
  word(root, di::variables) = list;
  // The list holds pairs of a number and a tree root, ended by -1: (1, a), (2, e), -1 fills its
  // five words.
  word(list, 0) = 1, word(list, 1) = a, word(list, 2) = 2, word(list, 3) = e, word(list, 4) = -1;
  // Word 2 leads down to a child and word 0 on to the next sibling. A walk along word 2 alone
  // would free a and b but leak c and d.
  word(a, 2) = b, word(b, 0) = c, word(c, 2) = d;
  const std::int32_t lines = alloc(3 * di::line_words);
  // Followed as links, the leading 2 and 5 would free foreign records. The nine values also limit
  // the copy loop to a line_words of at most 3.
  const std::int32_t entries[] = {2, 1, 0, 5, 2, 0, 0, 0, 0};
  for (std::int32_t k = 0; k < 3 * di::line_words; ++k) word(lines, k) = entries[k];
  word(root, di::lines) = lines;
  word(root, di::watches) = alloc(tavik::exec::watch_node::words);
  word(word(root, di::watches), tavik::exec::watch_node::next) = alloc(tavik::exec::watch_node::words);
  std::int32_t v = root;
  EXPECT_EQ(call(0, fn::free_information, &v), 0);
  EXPECT_EQ(v, 0);
  // Ten records were allocated for this structure: root, list, five tree nodes, line table and two
  // watch nodes. One missed by the walk keeps the count above `before`.
  EXPECT_EQ(records_in_use(), before);
}

// Builds statement records by hand, so that a test chooses level, chain, tables and state without
// running SQL.
class SessionServices : public ServicesTest {
 protected:
  // A statement on the chain `chain` of `level`, reading the tables of the TDAs {TNAME, TCB}.
  std::int32_t statement(std::int32_t level, std::int32_t chain,
                         std::initializer_list<std::array<std::int32_t, 2>> tables, std::int32_t state = 5) {
    namespace sd = tavik::exec::section_descriptor;
    namespace stm = tavik::exec::stm;
    const std::int32_t s = alloc(stm::words);
    const auto n = static_cast<std::int32_t>(tables.size());
    const std::int32_t descriptor = alloc(sd::image_words + n + 1);
    // Each table gets 30 words after a lead of 2. Two tables take 64 words, with TDAs at offsets 2
    // and 32.
    const std::int32_t data = alloc(30 * n + 4);
    word(descriptor, sd::permanent_start) = sd::image_words;
    // The size counts the closing -1 as well as the n offsets.
    word(descriptor, sd::permanent_size) = n + 1;
    std::int32_t i = 0;
    for (const auto& [tname, tcb] : tables) {
      const std::int32_t offset = 2 + 30 * i;  // word offset of the TDA in the data area
      word(descriptor, sd::image_words + i) = offset;
      word(data + offset, tavik::exec::tda::handle_second) = tname;
      word(data + offset, tavik::exec::tda::control_record) = tcb;
      ++i;
    }
    word(descriptor, sd::image_words + n) = -1;
    word(s, stm::status) = state;
    word(s, stm::sd) = descriptor;
    // One record serves as both section descriptor and program.
    word(s, stm::pgm) = descriptor;
    word(s, stm::stg) = data;
    // The old head must be saved before the next line replaces it; the newest statement comes
    // first on the chain.
    word(s, stm::next) = word(level, chain);
    word(level, chain) = s;
    return s;
  }
  std::int32_t use(std::int32_t session, std::int32_t tname, std::int32_t mode = 1) {
    std::array<std::int32_t, 2> status{99, session};
    dsuse2_c(status.data(), mode, tname);
    return status[0];
  }
};

TEST_F(SessionServices, TableInUseByTheSessionsOpenStatements) {
  namespace lvl = tavik::exec::lvl;
  const std::int32_t session = new_session();
  const std::int32_t outer = word(session, ub::lvl);
  // The new level goes in front of the old one, so tables 500 and 501 are found only by a search
  // that goes on from the current level to the outer one.
  const std::int32_t inner = alloc(lvl::words);
  word(inner, lvl::next) = outer;
  word(session, ub::lvl) = inner;
  // Table 600 in a referential constraint: its foreign-key index 601 refers to parent 602,
  // and its FICB names child table 900.
  const std::int32_t tcb = alloc(tavik::exec::tcb::words), ficb = alloc(tavik::exec::ficb::words);
  const std::int32_t icb = alloc(tavik::exec::icb::words);
  word(tcb, tavik::exec::tcb::fk_access_mode) = tavik::exec::tcb::in_constraint;
  word(tcb, tavik::exec::tcb::ficb) = ficb;
  word(tcb, tavik::exec::tcb::icb) = icb;
  word(icb, tavik::exec::icb::tname) = 601;
  word(icb, tavik::exec::icb::fk_tname) = 602;
  word(ficb, tavik::exec::ficb::fk_tname) = 900;
  // Table 800 in no constraint, open with its index 801.
  const std::int32_t plain = alloc(tavik::exec::tcb::words), plain_index = alloc(tavik::exec::icb::words);
  word(plain, tavik::exec::tcb::icb) = plain_index;
  word(plain_index, tavik::exec::icb::tname) = 801;
  // These TDAs have no control record, so they can match by their own table number only.
  statement(outer, lvl::stm, {{500, 0}, {501, 0}});
  // This statement hangs on the other chain, cucb, so a search of the stm chain alone would miss
  // it.
  statement(inner, lvl::cucb, {{600, tcb}});
  statement(inner, lvl::stm, {{700, 0}}, 6);  // closed
  statement(inner, lvl::stm, {{800, plain}});
  const struct {
    std::int32_t tname, result;
  } cases[] = {
      {501, 0}, {500, 0}, {600, 0}, {601, 0}, {602, 0}, {900, 0},
      {800, 0}, {801, 0}, {700, 1}, {502, 1}, {603, 1}, {802, 1},  // an index makes no other table used
  };
  for (const auto& c : cases) EXPECT_EQ(use(session, c.tname), c.result) << c.tname;
  // Table 500 is in use, yet mode 2 is refused: the mode decides before the table does.
  EXPECT_EQ(use(session, 500, 2), -19078);
  EXPECT_EQ(word(session, ub::rvec_rcode), -19078);
}

// A table found in use is "locked by another cursor" only when an open statement of the
// session itself uses it; otherwise another user holds it.
TEST_F(SessionServices, TableInUseIsTheSessionsCursorOrAnotherUser) {
  namespace sc = tavik::services::sessions::code;
  const std::int32_t session = new_session();
  statement(word(session, ub::lvl), tavik::exec::lvl::stm, {{500, 0}});
  // Only -16002 with a session leads to a lookup: 500 is found and stays -16002, 501 is not and
  // becomes -16001. Session 0 gets -16001 without a lookup, and the last two errors pass
  // unchanged.
  const struct {
    std::int32_t usr, error, tname, expected;
  } cases[] = {
      {session, sc::locked_by_cursor, 500, sc::locked_by_cursor},
      {session, sc::locked_by_cursor, 501, sc::locked_by_user},
      {0, sc::locked_by_cursor, 500, sc::locked_by_user},
      {session, sc::locked_by_user, 500, sc::locked_by_user},
      {session, -16172, 500, -16172},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavik::services::sessions::table_lock_error(c.usr, c.error, c.tname), c.expected)
        << c.usr << " " << c.error << " " << c.tname;
  }
}

TEST_F(SessionServices, InvalidStatementIdentifier) {
  const std::int32_t session = new_session();
  std::array<std::int32_t, 2> status{0, session};
  dssec2(status.data());
  EXPECT_EQ(status[0], -19039);
  EXPECT_EQ(word(session, ub::rvec_rcode), -19039);
  tavik::set_sql_pool_system_record(dbdyn2, 0);
  // Word 0 still holds -19039 from the first call, so -19040 shows that the status was written
  // anew.
  dssec2(status.data());
  EXPECT_EQ(status[0], -19040);
  tavik::set_sql_pool_system_record(dbdyn2, system_);
}

}  // namespace
