/*
 * Runs tables through opening, sharing and closing and reads the shared blocks directly to see
 * what was left behind. A test defines a table, gets a TDA and an open control record for it, and
 * lets the open tie the TDA to a TCB; use counts, chain links and status words are then compared
 * between the steps. A failed open is followed by a close as well, since a refused block can still
 * be waiting in the hash table. Many tests end by looking for an empty TCB list, so a use that is
 * not given back shows up there.
 */
#include "exec/rowlayer/control_blocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "exec/rowlayer/engine_fixture.h"
#include "runtime/platform/fatal.h"
#include "runtime/pool/sql_pool_layout.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;

constexpr std::int32_t parent = 610;
constexpr std::int32_t child = 620;
constexpr std::int32_t child_fk = 621;
constexpr std::int32_t self_ref = 630;
constexpr std::int32_t self_fk = 631;
constexpr std::int32_t plain = 640;
// Differs from the test databank, 5, so a table placed here needs a second DCB to be opened.
constexpr std::int32_t other_bank = 6;

// A child row: its key, then the parent's key at byte 4.
IndexSpec foreign_key(std::int32_t tname, std::int32_t parent_tname) {
  // The index key starts with the four bytes at row offset 4, the reference to the parent, and
  // goes on with the row's own key at offset 0, marked as base key. Entries with the same parent
  // key therefore stay distinct.
  return {icb::kind_foreign_key, tname, parent_tname, parent_tname, {{4, 4, 0}, {0, 4, xd::kind_base_key}}};
}

// Adds one plain table and the definitions of linked tables to the engine fixture. The linked pair
// is defined on request, because its parent may lie in another databank.
class ControlBlocksTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this one has to
    // stop by itself before it defines a table in an engine that did not start.
    if (HasFatalFailure()) return;
    define_table(TableSpec(plain));
  }
  void define_parent_and_child(std::int32_t parent_lid) {
    // The two definitions point at each other: the parent lists the child's index as a reference
    // to it, and the child describes that index with the parent's TNAME. Opening one of them thus
    // leads to the other.
    define_table(TableSpec(parent).in(parent_lid).referenced({child_fk, child, parent}));
    define_table(TableSpec(child).record(12).index(foreign_key(child_fk, parent)));
  }
  // Searches the TCB anew on each call, so the table must have a block at that moment; a reference
  // kept past the last close would point into a removed block.
  static std::int32_t& tcb_word(std::int32_t tname, std::int32_t k) { return word(tcb_of(tname), k); }
  // An access to an unnamed work table of the test databank.
  static TableAccess work_table_access() {
    TableAccess a;
    // The TDA has to reach past its fixed words, because the key area begins at tda::key_area; 16
    // more words leave room for keys.
    a.tda.assign(tda::key_area + 16, 0);
    a.tda[tda::access_mode] = 3;
    a.tda[tda::lid] = kernel::testing::bank;
    a.tda[tda::table_kind] = 13;
    a.tda[tda::handle_second] = tcb::unnamed;
    a.tda[tda::key_length] = 4;
    a.tda[tda::record_length] = 8;
    return a;
  }
};

TEST_F(ControlBlocksTest, TwoSharedOpensShareOneBlockAndTheLastCloseRemovesIt) {
  TableAccess a = access(plain, 3);
  TableAccess b = access(plain, 3);
  ASSERT_EQ(open(a), 0);
  ASSERT_EQ(open(b), 0);
  const std::int32_t t = tcb_of(plain);
  ASSERT_NE(t, 0);
  EXPECT_EQ(a.tda[tda::control_record], t);
  EXPECT_EQ(b.tda[tda::control_record], t);
  EXPECT_EQ(word(t, tcb::usecount), 2);
  EXPECT_NE(word(t, tcb::tbl), 0);
  EXPECT_EQ(a.tda[tda::handle], word(t, tcb::tbl));
  EXPECT_EQ(a.tda[tda::row_buffer_words], tda::row_buffer_size(8));
  EXPECT_EQ(a.tda[tda::transaction_flag], 2);       // bank 5 runs under transaction control
  EXPECT_EQ(bank_opens(kernel::testing::bank), 1);  // the second open found the block open

  EXPECT_EQ(close(a), 0);
  // A LID of 0 after the close tells the caller that there is no databank to give back. Only the
  // second close, which removes the block, names the databank, and so the databank is closed once
  // for the two opens.
  EXPECT_EQ(a.control[ocr::lid], 0);
  EXPECT_EQ(word(t, tcb::usecount), 1);
  EXPECT_EQ(close(b), 0);
  EXPECT_EQ(b.control[ocr::lid], kernel::testing::bank);
  EXPECT_EQ(tcb_of(plain), 0);
  EXPECT_EQ(bank_closes(kernel::testing::bank), 1);
}

TEST_F(ControlBlocksTest, FurtherUsesOfAnOpenTableAreGivenBackByTheirCloses) {
  define_table(TableSpec(680).record(12).index({icb::kind_index, 681, 0, 0, {{4, 4, 0}, {0, 4, xd::kind_base_key}}}));
  TableAccess a = access(680, 3);
  ASSERT_EQ(open(a), 0);
  const std::int32_t t = tcb_of(680);

  // Extended cursors: the flag decides TDA word 6 as the open control record's does.
  struct Cursor {
    std::int32_t flag;
    std::int32_t transaction_flag;
  };
  std::vector<TableAccess> further;
  for (const Cursor c : {Cursor{0, 2}, Cursor{1, -1}}) {
    TableAccess x = access(680, 4);
    // The value 99 stands in the words beforehand, so that the checks below prove duostx1_c sets
    // them itself and does not rely on a cleared TDA.
    for (const std::int32_t k : {tda::get_function, tda::row_buffer_words, tda::cache_block}) x.tda[k] = 99;
    duostx1_c(x.t(), c.flag, t);
    EXPECT_EQ(x.tda[tda::status], 0);
    EXPECT_EQ(x.tda[tda::control_record], t);
    EXPECT_EQ(x.tda[tda::handle], word(t, tcb::tbl));
    EXPECT_EQ(x.tda[tda::transaction_flag], c.transaction_flag) << c.flag;
    EXPECT_EQ(x.tda[tda::row_buffer_words], tda::row_buffer_size(12));
    EXPECT_EQ(x.tda[tda::get_function], 0);
    EXPECT_EQ(x.tda[tda::cache_block], 0);
    further.push_back(std::move(x));
  }
  // One use from the open and one from each of the two cursors make 3.
  EXPECT_EQ(word(t, tcb::usecount), 3);

  // duoth1 takes a use for the TDA's table, also through an index; dugtd1_c binds a TDA
  // to it, whose close gives it back.
  TableAccess index = access(680, 3);
  // For an access through an index, the base table goes into base_tname and the index's own number
  // into handle_second. The open then leaves the ICB in control_record, not the TCB, and duoth1
  // has to find its way from there to the table.
  index.tda[tda::base_tname] = 680;
  index.tda[tda::table_kind] = icb::index_type;
  index.tda[tda::handle_second] = 681;
  ASSERT_EQ(open(index), 0);
  EXPECT_EQ(index.tda[tda::control_record], word(t, tcb::icb));
  for (TableAccess* from : {&a, &index}) {
    std::int32_t s = -1;
    std::int32_t got = 0;
    duoth1(&s, &got, from->t());
    EXPECT_EQ(s, 0);
    EXPECT_EQ(got, t);
    TableAccess bound;
    bound.tda.assign(tda::key_area, 0);
    bound.tda[tda::status] = -1;
    dugtd1_c(bound.t(), got);
    EXPECT_EQ(bound.tda[tda::status], 0);
    EXPECT_EQ(bound.tda[tda::control_record], t);
    EXPECT_EQ(bound.tda[tda::handle_second], 680);
    further.push_back(std::move(bound));
  }
  // The 3 uses from before, one for the index open and two taken by duoth1 make 6. dugtd1_c adds
  // none: it passes the use that duoth1 took on to the bound TDA.
  EXPECT_EQ(word(t, tcb::usecount), 6);
  TableAccess empty = access(680, 3);
  std::int32_t s = 0;
  std::int32_t got = -1;
  duoth1(&s, &got, empty.t());
  // A TDA that was never opened has no control record to start from. Both routines refuse with
  // -19077, and the count stays at 6.
  EXPECT_EQ(s, -19077);
  dugtd1_c(empty.t(), 0);
  EXPECT_EQ(empty.tda[tda::status], -19077);
  EXPECT_EQ(word(t, tcb::usecount), 6);

  further.push_back(std::move(index));
  further.push_back(std::move(a));
  // Six accesses hold the six uses. The block is looked up before each close, so it has to survive
  // until the last of them, whatever kind of access gives its use back.
  for (TableAccess& x : further) {
    EXPECT_EQ(tcb_of(680), t);
    EXPECT_EQ(close(x), 0);
  }
  EXPECT_EQ(tcb_of(680), 0);
}

TEST_F(ControlBlocksTest, ExtendedCursorThatDoesNotFitItsTableStopsTheEngine) {
  TableAccess a = access(plain, 3);
  ASSERT_EQ(open(a), 0);
  struct Case {
    std::int32_t word;
    std::int32_t value;
    const char* event;
  };
  const Case cases[] = {
      {tda::access_mode, 1, "DUOSTX1: Invalid function code"},
      {tda::record_length, 12, "DUOSTX1: Invalid parameter"},
      {tda::lid, 6, "DUOSTX1: Invalid parameter"},
      {tda::key_length, 8, "DUOSTX1: Invalid parameter"},
      {tda::handle_second, plain + 1, "DUOSTX1: Invalid table name"},
  };
  // Each case spoils one word of an access that otherwise fits, so the event can be traced to that
  // word.
  for (const Case& c : cases) {
    TableAccess x = access(plain, 3);
    x.tda[c.word] = c.value;
    EXPECT_DEATH(
        {
          // The stop's dump hook shows the event log, which the test captures.
          mdrtcp_setup(+[] {
            // EXPECT_DEATH matches its pattern against stderr, so the captured log lines are
            // copied there before the process ends.
            for (const std::string& line : lines()) std::fprintf(stderr, "%s\n", line.c_str());
          });
          duostx1_c(x.t(), 0, a.tda[tda::control_record]);
        },
        c.event);
  }
  // The death statements run in child processes, so nothing they did to the block is visible here
  // and the count is still that of the first open.
  EXPECT_EQ(word(tcb_of(plain), tcb::usecount), 1);
  EXPECT_EQ(close(a), 0);
}

TEST_F(ControlBlocksTest, UnnamedWorkTableIsCreatedInItsOwnBucketAndDroppedAtItsClose) {
  TableAccess a = work_table_access();
  a.control[ocr::flag_named] = 1;
  ASSERT_EQ(open(a), 0);
  // The block comes from the TDA, because unnamed tables share one TNAME and cannot be told apart
  // by it.
  const std::int32_t t = a.tda[tda::control_record];
  ASSERT_NE(t, 0);
  EXPECT_EQ(word(t, tcb::tname), tcb::unnamed);
  EXPECT_EQ(word(t, tcb::open_status), 1);
  EXPECT_NE(word(t, tcb::tbl), 0);
  EXPECT_EQ(a.tda[tda::handle], word(t, tcb::tbl));
  EXPECT_EQ(a.tda[tda::transaction_flag], 0);  // the flag of the control record, for an unnamed table
  const std::int32_t list = rowlayer::tcb_list();
  std::int32_t in_bucket = 0;
  for (std::int32_t b = 0; b < hash_list::tcb_buckets; ++b) {
    for (std::int32_t x = word(list, hash_list::head_of(hash_list::tcb_stride, b)); x != 0; x = word(x, tcb::next)) {
      if (x == t) in_bucket = b;
    }
  }
  // The hash key of an unnamed table is its own block index divided by 4: a block at 4000 is
  // hashed as 1000. Hashing the common TNAME would put such tables into one bucket, and a wrong
  // bucket here would mean a wrong bucket lock as well.
  EXPECT_EQ(in_bucket, hash_list::bucket_of(t / 4, hash_list::tcb_buckets));

  // A second work table is a table of its own.
  TableAccess b = work_table_access();
  ASSERT_EQ(open(b), 0);
  EXPECT_NE(b.tda[tda::control_record], t);
  EXPECT_NE(b.tda[tda::handle], a.tda[tda::handle]);
  EXPECT_EQ(b.tda[tda::transaction_flag], 2);

  // An extended cursor on it names it by a positive number, which becomes -1.
  TableAccess x = work_table_access();
  x.tda[tda::handle_second] = 12345;
  duostx1_c(x.t(), 1, t);
  EXPECT_EQ(x.tda[tda::status], 0);
  EXPECT_EQ(x.tda[tda::handle_second], tcb::unnamed);
  // The same flag 1 gives -1 on a named table, as the cursors on table 680 show; an unnamed table
  // gets 0.
  EXPECT_EQ(x.tda[tda::transaction_flag], 0);
  EXPECT_EQ(word(t, tcb::usecount), 2);
  // The cursor held the second of two uses, so its ordinary close leaves the table to its creator,
  // whose close below discards it.
  EXPECT_EQ(close(x), 0);

  EXPECT_EQ(close(a, ocr::close_discard), 0);
  EXPECT_EQ(close(b, ocr::close_discard), 0);
  EXPECT_EQ(tcb_count(), 0);
}

TEST_F(ControlBlocksTest, ExclusiveOpenIsRefusedWhileTheTableIsInUseOrItsDatabankLocked) {
  TableAccess shared = access(plain, 3);
  ASSERT_EQ(open(shared), 0);
  TableAccess exclusive = access(plain, 1);
  // Mode 1 asks for the table exclusively, mode 3 shares it. The refusal leaves control_record at
  // 0, so the close that follows has no use to give back and the count stays at 1.
  EXPECT_EQ(open(exclusive), -16002);
  EXPECT_EQ(exclusive.tda[tda::control_record], 0);
  EXPECT_EQ(close(exclusive, 0, true), 0);
  EXPECT_EQ(word(tcb_of(plain), tcb::usecount), 1);
  ASSERT_EQ(close(shared), 0);

  // Locked databank: the open builds the block, fails, and its close removes it again.
  const std::int32_t d = open_dcb(kernel::testing::bank);
  // The first word is request and answer in one: 1 takes the lock, 0 releases it, and the status
  // comes back in the same place. It must be set again before each call, hence the separate
  // arrays.
  std::int32_t lock[2] = {1, 0};
  dulat1_c(lock, d);
  ASSERT_EQ(lock[0], 0);
  // One word serves two purposes: -1 means the databank is locked, a positive number counts its
  // exclusively opened tables, and 0 means neither. Lock and exclusive open therefore shut each
  // other out.
  EXPECT_EQ(word(d, dcb::exclusive_tables), -1);
  EXPECT_EQ(open(exclusive), -16001);
  EXPECT_EQ(word(tcb_of(plain), tcb::open_status), tcb::status_failed);
  EXPECT_EQ(close(exclusive, 0, true), 0);
  EXPECT_EQ(tcb_of(plain), 0);
  std::int32_t again[2] = {1, 0};
  dulat1_c(again, d);
  EXPECT_EQ(again[0], -16172);
  std::int32_t release[2] = {0, 0};
  dulat1_c(release, d);
  EXPECT_EQ(word(d, dcb::exclusive_tables), 0);

  // An exclusive open counts in its databank, which then cannot be locked.
  ASSERT_EQ(open(exclusive), 0);
  EXPECT_EQ(word(d, dcb::exclusive_tables), 1);
  std::int32_t refused[2] = {1, 0};
  dulat1_c(refused, d);
  EXPECT_EQ(refused[0], -16001);
  // The second word names the table that stands in the way of the lock.
  EXPECT_EQ(refused[1], plain);
  EXPECT_EQ(open(shared), -16002);
  EXPECT_EQ(close(exclusive), 0);
  EXPECT_EQ(word(d, dcb::exclusive_tables), 0);
}

TEST_F(ControlBlocksTest, ForeignKeyOnItsOwnTableIsLinkedAtOnceAndOpensNoPartner) {
  define_table(TableSpec(self_ref)
                   .record(12)
                   .index(foreign_key(self_fk, self_ref))
                   .referenced({self_fk, self_ref, self_ref}));
  TableAccess a = access(self_ref, 3);
  ASSERT_EQ(open(a), 0);
  const std::int32_t t = tcb_of(self_ref);
  const std::int32_t f = word(t, tcb::ficb);
  const std::int32_t i = word(t, tcb::icb);
  ASSERT_NE(f, 0);
  EXPECT_EQ(word(f, ficb::icb), i);
  EXPECT_EQ(word(i, icb::refcb), t);
  EXPECT_EQ(word(t, tcb::fk_access_mode), tcb::in_constraint);
  // The table takes no reference use on itself, so the close of its one user is enough to remove
  // it.
  EXPECT_EQ(word(t, tcb::reference_usecount), 0);
  EXPECT_EQ(bank_opens(kernel::testing::bank), 1);
  EXPECT_EQ(tcb_count(), 1);
  EXPECT_EQ(close(a), 0);
  EXPECT_EQ(tcb_count(), 0);
}

TEST_F(ControlBlocksTest, ForeignKeyIntoAClosedDatabankBuildsThePartnerAfterTheCallerOpensIt) {
  create_bank(other_bank);
  define_parent_and_child(other_bank);
  TableAccess a = access(child, 3);
  a.control[ocr::state] = ocr::stepwise;
  std::int32_t* t = a.t();
  std::int32_t* r = a.r();
  duopt1(t, r);
  // Status 1 means the open is not finished: the caller supplies what the control record lacks,
  // here the definition and the DCB, and calls duopf1 to go on.
  ASSERT_EQ(t[tda::status], 1);
  r[ocr::definition] = definition(child);
  r[ocr::dcb] = open_dcb(kernel::testing::bank);
  r[ocr::trans_mode] = 3;
  duopf1(t, r);
  ASSERT_EQ(t[tda::status], 1);
  // The control record now describes the parent instead of the child. Its DCB is 0 because that
  // databank is not open yet, and partner_pending makes the next call continue with the partner.
  EXPECT_EQ(r[ocr::tname], parent);
  EXPECT_EQ(r[ocr::dcb], 0);
  EXPECT_EQ(r[ocr::state], ocr::partner_pending);
  const std::int32_t p = tcb_of(parent);
  ASSERT_NE(p, 0);
  // The parent's block exists before its B-tree does. The reference use is taken already at this
  // stage, which keeps the block in place while the caller opens the databank.
  EXPECT_EQ(word(p, tcb::reference_usecount), 1);
  EXPECT_EQ(word(p, tcb::usecount), 0);
  EXPECT_EQ(word(p, tcb::tbl), 0);

  r[ocr::definition] = definition(parent);
  r[ocr::lid] = other_bank;
  r[ocr::type] = 1;
  r[ocr::keylen] = 4;
  r[ocr::reclen] = 8;
  r[ocr::dcb] = open_dcb(other_bank);
  duopf1(t, r);
  ASSERT_EQ(t[tda::status], 0);
  EXPECT_EQ(word(p, tcb::open_status), 4);
  EXPECT_EQ(word(p, tcb::outer_access_mode), 4);
  EXPECT_NE(word(p, tcb::tbl), 0);
  const std::int32_t fk = word(tcb_of(child), tcb::icb);
  EXPECT_EQ(word(fk, icb::fk_open_status), icb::fk_linked);
  EXPECT_EQ(word(fk, icb::refcb), p);
  // The link runs both ways: the child's ICB leads to the parent's TCB, and the parent's FICB
  // leads back to that ICB.
  EXPECT_EQ(word(word(p, tcb::ficb), ficb::icb), fk);

  // The close releases the partner in a step of its own, then the table.
  a.control[ocr::state] = ocr::close;
  duclt1(t, r);
  // Status 1 again asks for another call. Before making it, the caller finds in the LID the
  // databank of the partner just released; the final step then names the child's own databank.
  EXPECT_EQ(t[tda::status], 1);
  EXPECT_EQ(r[ocr::lid], other_bank);
  EXPECT_EQ(tcb_of(parent), 0);
  duclt1(t, r);
  EXPECT_EQ(t[tda::status], 0);
  EXPECT_EQ(r[ocr::lid], kernel::testing::bank);
  EXPECT_EQ(tcb_count(), 0);
}

TEST_F(ControlBlocksTest, ParentAndChildOpenedTogetherKeepEachOtherUntilBothClose) {
  define_parent_and_child(kernel::testing::bank);
  TableAccess c = access(child, 3);
  TableAccess p = access(parent, 3);
  ASSERT_EQ(open(c), 0);
  ASSERT_EQ(open(p), 0);
  EXPECT_EQ(tcb_word(parent, tcb::usecount), 1);
  EXPECT_EQ(tcb_word(parent, tcb::reference_usecount), 1);
  // The parent has a user of its own here and shows 3, while the test above, which reached it only
  // as a partner, saw 4.
  EXPECT_EQ(tcb_word(parent, tcb::open_status), 3);
  EXPECT_EQ(tcb_word(child, tcb::reference_usecount), 1);
  EXPECT_EQ(close(p), 0);
  // The child's open still refers to the parent, so the parent's block outlives its last direct
  // user, and the pair goes together at the child's close.
  EXPECT_EQ(tcb_count(), 2);
  EXPECT_EQ(close(c), 0);
  EXPECT_EQ(tcb_count(), 0);
}

TEST_F(ControlBlocksTest, BadDefinitionsAreRefusedAndLeaveNoChains) {
  struct Case {
    const char* name;
    std::int32_t tname;
    std::vector<std::int32_t> tail;  // after the header words
  };
  const Case cases[] = {
      {"entry of another kind", 650, {12, -1}},
      {"no end mark", 651, {9, 0, 0, 5}},
      {"key of a referenced-by entry missing", 652, {7, 1, 2, 999, -1}},
  };
  for (const Case& c : cases) {
    define_raw(c.tname, c.tail);
    TableAccess a = access(c.tname, 3);
    // Any negative status will do; what counts is the state left behind. The block stays until the
    // close, but its chains must be empty, or that close would walk half-built ICBs and FICBs.
    EXPECT_LT(open(a), 0) << c.name;
    const std::int32_t t = tcb_of(c.tname);
    ASSERT_NE(t, 0) << c.name;
    EXPECT_EQ(word(t, tcb::icb), 0) << c.name;
    EXPECT_EQ(word(t, tcb::ficb), 0) << c.name;
    EXPECT_EQ(close(a, 0, true), 0) << c.name;
    EXPECT_EQ(tcb_of(c.tname), 0) << c.name;
  }
}

// The LOB column list holds the values of the LOB-typed pairs only, and counts just those:
// a slot counted but not filled would be taken for a LOB column at the start of the row.
TEST_F(ControlBlocksTest, LobColumnListCountsOnlyTheLobColumnsItHolds) {
  // The pairs are (31, 4), (7, 6) and (33, 12), a type followed by an offset. Types 31 and 33 are
  // LOBs and contribute 4 and 12; type 7 is passed over, so the count is 2, not 3.
  define_raw(690, {tdef::lob_entry, 3, 3, 31, 4, 7, 6, 33, 12, tdef::end});
  TableAccess a = access(690, 3);
  ASSERT_EQ(open(a), 0);
  const std::int32_t list = tcb_word(690, tcb::lobcols);
  ASSERT_NE(list, 0);
  // The range is cut by the stored count, so the comparison tests count and values together: a
  // count of 3 would yield a third element and fail.
  const std::vector<std::int32_t> offsets(&word(list, lob_columns::first),
                                          &word(list, lob_columns::first) + word(list, lob_columns::count));
  EXPECT_EQ(offsets, (std::vector<std::int32_t>{4, 12}));
  EXPECT_EQ(close(a), 0);
}

TEST_F(ControlBlocksTest, ColumnPlaceInIndexes) {
  define_table(TableSpec(660)
                   .record(16)
                   .index({icb::kind_index, 661, 0, 0, {{8, 4, 0}, {4, 4, 0}, {0, 4, xd::kind_base_key}}})
                   .index({icb::kind_index, 662, 0, 0, {{4, 4, -1}, {0, 4, xd::kind_base_key}}}));
  TableAccess a = access(660, 3);
  ASSERT_EQ(open(a), 0);
  const std::int32_t t = tcb_of(660);
  std::int32_t tname = -1;
  std::int32_t offset = -1;
  // Byte 4 occurs in both indexes, at key offset 4 in 661 and at 0 in 662. The lowest offset wins,
  // so 662 is the answer.
  duidi1_c(&tname, &offset, t, 4);
  EXPECT_EQ(tname, 662);
  EXPECT_EQ(offset, 0);
  duidi1_c(&tname, &offset, t, 8);
  EXPECT_EQ(tname, 661);
  EXPECT_EQ(offset, 0);
  // No index holds byte 12. The TNAME of 0 says so, and the offset stays at the largest integer,
  // which loses against any real place.
  duidi1_c(&tname, &offset, t, 12);
  EXPECT_EQ(tname, 0);
  EXPECT_EQ(offset, INT_MAX);
  std::int32_t length = -1;
  duido1_c(&offset, &length, 661, t, 4);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(length, 4);
  duido1_c(&offset, &length, 661, t, 12);
  // Column 12 is not part of index 661. The offset is then the 8 bytes of the index's own two
  // columns plus the column's place in the row, 20 in all, and the length is 0.
  EXPECT_EQ(offset, 8 + 12);
  EXPECT_EQ(length, 0);
  // The index B-trees were opened with the lengths their descriptors give.
  std::int32_t cursor = 0;
  std::array<std::int32_t, ktb::words> block{};
  std::int32_t indexes = 0;
  // The cursor has to start at 0; each call moves it along the ICB chain, and a nonzero result
  // ends the walk. With two indexes, the third call ends it.
  for (dugetindexbtr1_c(block.data(), t, &cursor); block[ktb::result] == 0;
       dugetindexbtr1_c(block.data(), t, &cursor)) {
    ++indexes;
    EXPECT_NE(block[ktb::tbl], 0);
    EXPECT_EQ(block[ktb::type], icb::index_type);
  }
  EXPECT_EQ(indexes, 2);
  EXPECT_EQ(close(a), 0);

  define_table(TableSpec(663));
  TableAccess b = access(663, 3);
  ASSERT_EQ(open(b), 0);
  duidi1_c(&tname, &offset, tcb_of(663), 0);
  EXPECT_EQ(tname, 0);
  EXPECT_EQ(offset, 2147483647);
  EXPECT_EQ(close(b), 0);
}

TEST_F(ControlBlocksTest, EndClosesWhatIsLeftAndAnswersOneWithoutATable) {
  TableAccess a = access(plain, 3);
  ASSERT_EQ(open(a), 0);
  // The table is still open on purpose. duend1 removes its block together with the hash table, so
  // this access must not be closed afterwards.
  std::int32_t s = -1;
  duend1(&s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(sys(sys::tcb_list), 0);
  duend1(&s);
  EXPECT_EQ(s, 1);
  std::int32_t count = 0;
  dutcbuc1_c(&count, plain);
  EXPECT_EQ(count, -19040);
  // The layer is begun again, because the end has taken the hash table away and lookups answer
  // -19040 without it.
  dubeg1(&s);
  EXPECT_EQ(s, 0);
}

TEST_F(ControlBlocksTest, PendingTransactionsShareOneTableHandle) {
  std::int32_t s = 0;
  std::int32_t first = 0;
  dupth1_c(&s, &first, plain, 77, 3);
  // A pending transaction that got its handle is reported with 1, not 0.
  EXPECT_EQ(s, 1);
  ASSERT_NE(first, 0);
  EXPECT_EQ(word(first, rath::kind), rath::table_handle_kind);
  std::int32_t second = 0;
  dupth1_c(&s, &second, plain, 78, 3);
  EXPECT_EQ(second, first);
  EXPECT_EQ(word(first, rath::users), 2);
  std::int32_t count = 0;
  // The use count comes back in the status word, so a positive value is a count and a negative one
  // an error.
  dutcbuc1_c(&count, plain);
  EXPECT_EQ(count, 2);
  std::int32_t next = -1;
  std::int32_t t = 0;
  dueth1(&s, &second, &next, &t);
  EXPECT_EQ(s, 0);
  // dueth1 clears the caller's handle word even though the handle itself lives on for the other
  // transaction; the TCB lets go of it with the last user.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(word(t, tcb::rath), first);
  dueth1(&s, &first, &next, &t);
  EXPECT_EQ(word(t, tcb::rath), 0);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(word(t, tcb::usecount), 2);  // the transactions' table uses stay until their close
}

TEST_F(ControlBlocksTest, PendingTransactionWithoutRoomForItsHandleGivesItsUseBack) {
  std::int32_t s = 0;
  std::int32_t handle = 0;
  dupth1_c(&s, &handle, plain, 77, 3);
  ASSERT_EQ(s, 1);
  std::int32_t next = 0;
  std::int32_t t = 0;
  dueth1(&s, &handle, &next, &t);
  ASSERT_EQ(word(t, tcb::usecount), 1);
  // The failing calls below must undo this count as well as the use count, so its value is kept
  // for comparison.
  const std::int32_t removal = word(t, tcb::removal_usecount);

  // No extension of the pool, and its class of small records full: a TCB still finds
  // room, a handle does not.
  const std::int32_t budget = dbdyn2[sql_pool::at_budget];
  dbdyn2[sql_pool::at_budget] = 0;
  std::vector<std::int32_t> filler;
  // The larger records go first, and single words then take up the remaining gaps, until alloc
  // answers 0 for both sizes.
  for (const std::int32_t words : {25, 1}) {
    for (std::int32_t r = alloc(words); r != 0; r = alloc(words)) filler.push_back(r);
  }
  std::int32_t result = -1;
  dupth1_c(&s, &result, plain, 78, 3);
  EXPECT_EQ(s, -11002);
  EXPECT_EQ(word(t, tcb::usecount), 1);
  EXPECT_EQ(word(t, tcb::removal_usecount), removal);
  dupth1_c(&s, &result, 645, 78, 3);
  EXPECT_EQ(s, -11002);
  EXPECT_EQ(tcb_of(645), 0);  // built for the call, and gone with it
  // An exclusive pending transaction on a block nobody uses any more (its last closer has
  // given its use back and not yet removed it): the access mode goes back with the use, or
  // every later open of the table would be refused.
  word(t, tcb::usecount) = 0;
  dupth1_c(&s, &result, plain, 79, 1);
  EXPECT_EQ(s, -11002);
  // 5 is the mode of a block without users. Had the exclusive mode 1 been left here, later opens
  // would be refused although nobody holds the table.
  EXPECT_EQ(word(t, tcb::outer_access_mode), 5);
  EXPECT_EQ(word(t, tcb::removal_usecount), removal);
  // The zero above was set by hand. The first transaction still holds its use, and its close below
  // needs the true count of 1.
  word(t, tcb::usecount) = 1;
  for (std::int32_t& r : filler) dgspc2_c(dbdyn2, &r, 0);
  dbdyn2[sql_pool::at_budget] = budget;

  // The first transaction's use is given back through a TDA bound to its table.
  TableAccess a;
  a.tda.assign(tda::key_area, 0);
  dugtd1_c(a.t(), t);
  EXPECT_EQ(close(a), 0);
  EXPECT_EQ(tcb_count(), 0);
}

TEST_F(ControlBlocksTest, BootedSystemTableIsOpenOnceUntilTheEnd) {
  const std::int32_t d = define_table(
      TableSpec(670).index({icb::kind_unique_constraint, 671, 0, 0, {{4, 4, 0}, {0, 4, xd::kind_base_key}}}));
  const std::int32_t bank_dcb = open_dcb(kernel::testing::bank);
  std::int32_t s = -1;
  duboot1(&s, &word(d, 0), &bank_dcb);
  ASSERT_EQ(s, 0);
  const std::int32_t t = tcb_of(670);
  EXPECT_EQ(word(t, tcb::open_status), 3);
  EXPECT_EQ(word(t, tcb::fk_access_mode), tcb::booted);
  EXPECT_NE(word(word(t, tcb::icb), icb::tbl), 0);
  duboot1(&s, &word(d, 0), &bank_dcb);
  // A repeated boot finds the block in place and answers 1; the use count of 2 further down shows
  // that it added no use.
  EXPECT_EQ(s, 1);
  // A statement's open shares the booted block.
  TableAccess a = access(670, 3);
  ASSERT_EQ(open(a), 0);
  // The boot itself holds one use and the statement the other. The statement's close brings the
  // count to 1, never to 0, and so the system table stays open.
  EXPECT_EQ(word(t, tcb::usecount), 2);
  EXPECT_EQ(close(a), 0);
  EXPECT_EQ(tcb_of(670), t);
}

TEST_F(ControlBlocksTest, ExclusiveLoadOpeningTakesTheTableAndItsPartners) {
  define_parent_and_child(kernel::testing::bank);
  TableAccess c = access(child, 3);
  // Opening the child builds the blocks of both tables, which the exclusive opening then marks.
  // The use held by this open does not prevent it.
  ASSERT_EQ(open(c), 0);
  const std::int32_t usr = new_session();
  const std::int32_t other = new_session();
  const std::int32_t t = tcb_of(child);
  std::int32_t s = -1;
  duexclopen1_c(&s, usr, t);
  ASSERT_EQ(s, 0);
  // Session and table record each other, and the parent is marked with the same session, so that a
  // load of the child has its partner to itself too.
  EXPECT_EQ(word(usr, usr_block::locked_tcb), t);
  EXPECT_EQ(word(t, tcb::locking_usr), usr);
  EXPECT_EQ(word(tcb_of(parent), tcb::locking_usr), usr);
  duexclopen1_c(&s, usr, t);
  EXPECT_EQ(s, -16002);  // a second exclusive opening of the session
  duexclopen1_c(&s, other, t);
  EXPECT_EQ(s, -16002);
  // The refused session must not be left with a locked table, and the mark of the first session
  // has to remain.
  EXPECT_EQ(word(other, usr_block::locked_tcb), 0);
  EXPECT_EQ(word(t, tcb::locking_usr), usr);
  duexclclose1_c(&s, usr, t);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(word(usr, usr_block::locked_tcb), 0);
  EXPECT_EQ(word(t, tcb::locking_usr), 0);
  EXPECT_EQ(word(tcb_of(parent), tcb::locking_usr), 0);
  EXPECT_EQ(close(c), 0);
}

}  // namespace
}  // namespace tavik::testing
