/*
 * Exercises row insert, delete, delete all and emptying through the exported du… calls, against
 * small tables that each test defines itself. A helper writes the row into the TDA's row area, the
 * call runs for a session, and the answer is read from the TDA's status word. Transactional tests
 * go through begin, changes, statement boundaries and end, and read the outcome either at once or
 * at commit. Two sessions stand for competing transactions. The LOAD tests put two words into the
 * session first and must clear them again before the table is closed.
 */
#include "exec/rowlayer/row_changes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dklobs/lob_storage.h"
#include "types/decimal/decimal_text.h"

namespace tavik::testing {
namespace {

using exec::tda::status;
namespace code = exec::rowlayer::code;

// An index or constraint takes the number one above its table, or two above for the UNIQUE
// constraint the foreign key test adds to the parent. A new number must stay clear of these, of
// 500 and of the work tables from 900.
constexpr std::int32_t parent = 200;
constexpr std::int32_t child = 300;
constexpr std::int32_t child_fk = 301;
constexpr std::int32_t tree = 400;  // refers to itself
constexpr std::int32_t tree_fk = 401;
constexpr std::int32_t plain = 600;  // 500 is the kernel fixture's own table
constexpr std::int32_t plain_unique = 601;

// A 12-byte row of the referencing tables: key, value, the referenced key.
struct ChildRow {
  std::int32_t key = 0;
  // The translation to NULL happens in insert_child alone; erase_child writes the number as it is.
  std::int32_t ref = 0;  // -1: NULL
};

class RowChangesTest : public RowTest {
 protected:
  // The index record is the referenced key at byte 8 followed by the row's own key at byte 0, so
  // several children of one parent have distinct entries: rows 1 and 2 referring to 7 give (7, 1)
  // and (7, 2). The target defaults to the parent's primary key, which carries the table's own
  // number.
  static IndexSpec foreign_key(std::int32_t tname, std::int32_t to, std::int32_t kind = exec::icb::kind_foreign_key) {
    IndexSpec x;
    x.kind = kind;
    x.tname = tname;
    x.fk_tname = to;
    x.fk_xname = to;
    x.items = {{8, 4, 0}, {0, 4, 1}};
    return x;
  }
  // A parent with a child table referring to it, and a table referring to itself.
  void define_references(std::int32_t delete_rule_kind = exec::icb::kind_foreign_key) {
    // The reference is declared on both sides: the parent's entry leads a delete to the child's
    // index, the child's index leads an insert to the parent. The third number names the key
    // referred to.
    define_table(TableSpec(parent).referenced({child_fk, child, parent}));
    define_table(TableSpec(child).record(12).index(foreign_key(child_fk, parent, delete_rule_kind)));
    // Being parent and child at once, this table carries both declarations. It keeps the default
    // delete rule whatever the caller passes.
    define_table(TableSpec(tree).record(12).index(foreign_key(tree_fk, tree)).referenced({tree_fk, tree, tree}));
  }
  std::int32_t insert_child(TableAccess& a, ChildRow r) {
    set_row(a, {r.key, 0});
    std::uint8_t* ref = exec::rowlayer::row_of(a.t()) + 8;
    // NULL is four 0xFF bytes in the row.
    if (r.ref < 0) {
      std::memset(ref, 0xFF, 4);
    } else {
      put_key(ref, r.ref);
    }
    duins1_c(a.t(), s_, 1);
    return a.tda[status];
  }
  // The referenced key is written as well as the row's key, because the index entry to remove is
  // built from the row: for {1, 7} it is (7, 1).
  std::int32_t erase_child(TableAccess& a, ChildRow r) {
    set_row(a, {r.key, 0});
    put_key(exec::rowlayer::row_of(a.t()) + 8, r.ref);
    dudel1_c(a.t(), s_, 1);
    return a.tda[status];
  }
  // The value leads and the row key follows, so two rows with value 100 still have different index
  // records; a duplicate shows only in the leading item.
  static IndexSpec unique_on_value(std::int32_t kind, std::int32_t tname = plain_unique) {
    IndexSpec x;
    x.kind = kind;
    x.tname = tname;
    x.items = {{4, 4, 0}, {0, 4, 1}};
    return x;
  }
  // A LOAD of the table by the session: its work tables made and the table locked.
  void start_load(TableAccess& a) {
    // The control block is kept in a member since both the start and the end call take its
    // address. The session's two words are set before the start call.
    load_ = alloc(8);
    s_[exec::usr::loadcb] = load_;
    s_[exec::usr::locked_tcb] = a.tda[exec::tda::control_record];
    duloadstart1_c(a.t(), &load_, first_work_table);
    // A failed assertion here leaves this helper only; the calling test runs on.
    ASSERT_EQ(a.tda[status], 0);
  }
  void end_load(TableAccess& a) {
    duloadend1_c(a.t(), 0, &load_);
    s_[exec::usr::loadcb] = 0;
    // Cleared after the end call, so that later changes by the session are not taken for part of
    // the LOAD.
    s_[exec::usr::locked_tcb] = 0;
  }
  static constexpr std::int32_t first_work_table = 900;
  std::int32_t load_ = 0;
  // The check set down to the deferral mark: the session's result word.
  std::int32_t evaluate_check_set() {
    std::int32_t lid = 0;
    std::int32_t table = 0;
    // The two output words are dropped; the answer is taken from the session.
    duccs1_c(s_, 0, &lid, &table, -1);
    return s_[exec::usr::trv_cond];
  }
};

TEST_F(RowChangesTest, ForeignKeysAreCheckedAtInsertAndParentDelete) {
  define_references();
  TableAccess c = open_table(child);
  TableAccess p = open_table(parent);
  begin();
  ASSERT_EQ(insert(p, {7, 70}), 0);
  statement();
  EXPECT_EQ(insert_child(c, {1, 7}), 0);
  EXPECT_EQ(insert_child(c, {2, -1}), 0) << "a NULL foreign key needs no parent";
  // No parent row 8 exists, so the insert is refused, and the session then names the table
  // concerned.
  EXPECT_EQ(insert_child(c, {3, 8}), code::parent_missing);
  EXPECT_EQ(s_[exec::usr::current_table_sysid], child);
  statement();
  EXPECT_EQ(erase(p, 7), code::child_present);
  // The same flag makes a UNIQUE violation wait for the check set; here the delete must still
  // answer at once.
  s_[exec::usr::set_mark_flag] = -1;
  EXPECT_EQ(erase(p, 7), code::child_present) << "not deferred either";
  s_[exec::usr::set_mark_flag] = 0;
  // Removes the last child of 7; the NULL child of row 2 does not hold the parent back.
  EXPECT_EQ(erase_child(c, {1, 7}), 0);
  statement();
  EXPECT_EQ(erase(p, 7), 0);
  ASSERT_EQ(end(), 0);
  EXPECT_EQ(close(p), 0);
  EXPECT_EQ(close(c), 0);
}

// A delete refused for a child row relies on that child: the refusing transaction cannot
// commit once another one has removed it.
TEST_F(RowChangesTest, ARefusedParentDeleteReliesOnTheChildItFound) {
  define_references();
  TableAccess c = open_table(child);
  TableAccess p = open_table(parent);
  begin();
  ASSERT_EQ(insert(p, {7, 70}), 0);
  ASSERT_EQ(insert_child(c, {1, 7}), 0);
  ASSERT_EQ(end(), 0);
  std::int32_t* other = other_session();
  // Both transactions start before either changes anything, and the rows were committed earlier,
  // so both see the child.
  begin();
  begin(other);
  EXPECT_EQ(erase(p, 7), code::child_present);
  set_row(c, {1, 0});
  put_key(exec::rowlayer::row_of(c.t()) + 8, 7);
  dudel1_c(c.t(), other, 1);
  ASSERT_EQ(c.tda[status], 0);
  // The other transaction must commit first: the refused one then finds the row it relied on
  // changed, though it made no change itself.
  ASSERT_EQ(end(0, true, other), 0);
  EXPECT_GT(end(), 1) << "the child it relied on is gone";
  EXPECT_EQ(close(p), 0);
  EXPECT_EQ(close(c), 0);
}

TEST_F(RowChangesTest, ForeignKeysIntoAUniqueConstraint) {
  constexpr std::int32_t parent_unique = 202;
  IndexSpec unique;
  unique.kind = exec::icb::kind_unique_constraint;
  unique.tname = parent_unique;
  unique.items = {{4, 4, 0}, {0, 4, 1}};
  IndexSpec fk = foreign_key(child_fk, parent);
  // Points the foreign key at the constraint instead of the parent's primary key; the parent's
  // declaration below names the same number.
  fk.fk_xname = parent_unique;
  define_table(TableSpec(parent).index(unique).referenced({child_fk, child, parent_unique}));
  define_table(TableSpec(child).record(12).index(fk));
  TableAccess c = open_table(child);
  TableAccess p = open_table(parent);
  begin();
  ASSERT_EQ(insert(p, {1, 70}), 0);  // the referenced value is 70
  statement();
  EXPECT_EQ(insert_child(c, {1, 70}), 0);
  EXPECT_EQ(insert_child(c, {2, 1}), code::parent_missing) << "the parent's key is not the referenced one";
  statement();
  // The value is set too, since children are looked up by 70 and not by the parent's key 1.
  set_row(p, {1, 70});
  dudel1_c(p.t(), s_, 1);
  EXPECT_EQ(p.tda[status], code::child_present);
  ASSERT_EQ(end(), 0);
  EXPECT_EQ(close(p), 0);
  EXPECT_EQ(close(c), 0);
}

TEST_F(RowChangesTest, DeleteRuleNoActionIsNotCheckedAtTheDelete) {
  define_references(exec::icb::kind_foreign_key_no_action);
  TableAccess c = open_table(child);
  TableAccess p = open_table(parent);
  begin();
  ASSERT_EQ(insert(p, {7, 70}), 0);
  statement();
  ASSERT_EQ(insert_child(c, {1, 7}), 0);
  statement();
  // Child 1 still refers to 7, yet the delete itself answers 0.
  EXPECT_EQ(erase(p, 7), 0);
  // Ending with 1 discards the changes, so the orphaned child never reaches the table.
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(p), 0);
  EXPECT_EQ(close(c), 0);
}

TEST_F(RowChangesTest, RowsOfASelfReferencingTable) {
  define_references();
  TableAccess t = open_table(tree);
  begin();
  // No row 1 exists before this insert; the new row serves as its own parent.
  EXPECT_EQ(insert_child(t, {1, 1}), 0) << "a row that refers to itself";
  statement();
  EXPECT_EQ(insert_child(t, {2, 1}), 0);
  statement();
  // Rows 1 and 2 both refer to key 1. The row being deleted does not count against itself, so row
  // 2 is what refuses it.
  EXPECT_EQ(erase_child(t, {1, 1}), code::child_present) << "row 2 still refers to it";
  EXPECT_EQ(erase_child(t, {2, 1}), 0);
  statement();
  EXPECT_EQ(erase_child(t, {1, 1}), 0) << "only the row itself refers to it";
  ASSERT_EQ(end(), 0);
  EXPECT_EQ(close(t), 0);
}

TEST_F(RowChangesTest, PrimaryKeyDuplicates) {
  define_table(TableSpec(plain));
  TableAccess a = open_table(plain);
  begin();
  ASSERT_EQ(insert(a, {1, 0}), 0);
  ASSERT_EQ(end(), 0);
  begin();
  ASSERT_EQ(insert(a, {2, 0}), 0);
  // Answers 3 while the first insert belongs to the running statement; after the next statement()
  // the same insert answers 1.
  EXPECT_EQ(insert(a, {2, 0}), exec::rowlayer::key_same_statement);
  statement();
  EXPECT_EQ(insert(a, {2, 0}), exec::rowlayer::key_present);
  EXPECT_EQ(insert(a, {1, 0}), exec::rowlayer::key_present) << "committed";
  EXPECT_EQ(s_[exec::usr::current_table_sysid], plain);
  // IND delivers the existing row.
  set_row(a, {2, 0});
  duind1_c(a.t(), s_, 1);
  EXPECT_EQ(a.tda[status], 1);
  // Word 1 of the TDA now holds the continuation code for reading on from the delivered row.
  EXPECT_EQ(a.tda[exec::tda::get_function], 3);
  ASSERT_EQ(erase(a, 1), 0);
  statement();
  // The key is still in the committed table, but the transaction's own delete hides it from the
  // duplicate check.
  EXPECT_EQ(insert(a, {1, 5}), 0) << "deleted by the transaction before";
  ASSERT_EQ(end(), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowChangesTest, UniqueKeysAndNulls) {
  for (const std::int32_t kind : {exec::icb::kind_unique_constraint, exec::icb::kind_unique_index}) {
    SCOPED_TRACE(kind);
    // Each kind gets its own table number, so the second round does not meet the first round's
    // definitions or rows.
    const std::int32_t tname = plain + 10 * kind;
    define_table(TableSpec(tname).index(unique_on_value(kind, tname + 1)));
    TableAccess a = open_table(tname);
    begin();
    ASSERT_EQ(insert(a, {1, 100}), 0);
    statement();
    EXPECT_EQ(insert(a, {2, 100}), code::unique_violation);
    EXPECT_EQ(insert(a, {3, -1}), 0);
    statement();
    // The second NULL is where the kinds differ: the unique index treats two NULLs as equal.
    EXPECT_EQ(insert(a, {4, -1}), kind == exec::icb::kind_unique_constraint ? 0 : code::unique_violation)
        << "a UNIQUE constraint admits several NULLs";
    ASSERT_EQ(end(1), 0);
    EXPECT_EQ(close(a), 0);
  }
}

TEST_F(RowChangesTest, DeferredUniqueViolationPassesWhenTheOlderRowGoesInTheSameStatement) {
  define_table(TableSpec(plain).index(unique_on_value(exec::icb::kind_unique_constraint)));
  TableAccess a = open_table(plain);
  begin();
  ASSERT_EQ(insert(a, {1, 100}), 0);
  ASSERT_EQ(end(), 0);
  for (const bool delete_older : {true, false}) {
    SCOPED_TRACE(delete_older);
    begin();
    // With the flag at -1 the insert answers 0 despite the duplicate 100, and the violation is
    // left for the check set to decide.
    s_[exec::usr::set_mark_flag] = -1;
    EXPECT_EQ(insert(a, {2, 100}), 0);
    if (delete_older) {
      set_row(a, {1, 100});  // the whole row: its index entry goes too
      dudel1_c(a.t(), s_, 1);
      EXPECT_EQ(a.tda[status], 0);
    }
    // Evaluated after the delete: with row 1 gone only row 2 holds 100 and the result is 0;
    // otherwise both hold it and the violation stands.
    EXPECT_EQ(evaluate_check_set(), delete_older ? 0 : code::unique_violation);
    s_[exec::usr::set_mark_flag] = 0;
    // The round must be undone, because the next one inserts key 2 again and needs row 1 in place.
    ASSERT_EQ(end(1), 0);
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowChangesTest, TablesWithoutPrimaryKeyGetSuccessiveGeneratedKeys) {
  TableSpec spec(plain);
  spec.kind = exec::tcb::generated_key;
  spec.keylen = 12;
  spec.reclen = 16;
  define_table(spec);
  TableAccess a = open_table(plain);
  for (const bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "during a LOAD" : "in a transaction");
    loading ? start_load(a) : begin();
    std::vector<long long> keys;
    for (int i = 0; i < 3; ++i) {
      // Cleared for each insert, so the key read back can only be the one the insert generated.
      std::memset(exec::rowlayer::row_of(a.t()), 0, 16);
      duins1_c(a.t(), s_, 1);
      ASSERT_EQ(a.tda[status], 0);
      std::array<char, 21> text{};
      const std::array<std::int32_t, 3> descriptor{0, 20, 0};
      std::int32_t st = 0;
      mdrccx_c(&st, reinterpret_cast<std::uint8_t*>(text.data()), 0, 20, -2, exec::rowlayer::row_of(a.t()),
               descriptor.data());
      ASSERT_EQ(st, 0);
      // The text is the generator's high word and then its low word in ten digits: high 1 and low
      // 5 read as 10000000005. Leading blanks are skipped by the conversion.
      keys.push_back(std::stoll(std::string(text.data(), 20)));
    }
    EXPECT_EQ(keys[1], keys[0] + 1);
    EXPECT_EQ(keys[2], keys[1] + 1);
    if (loading) {
      end_load(a);
    } else {
      ASSERT_EQ(end(), 0);
    }
  }
  EXPECT_EQ(close(a), 0);
}

// A row of a LOB directory (kernel type 6) keeps its use count; only the applied flag,
// its last word, marks the transaction's new entry.
TEST_F(RowChangesTest, LobDirectoryInsertKeepsTheUseCount) {
  constexpr std::int32_t directory = 700;
  TableSpec spec(directory);
  spec.keylen = kernel::lob_directory::key_bytes;
  spec.reclen = kernel::lob_directory::record_bytes;
  define_table(spec);
  TableAccess a = open_table(directory);
  // Set on the opened TDA, since the table's definition here does not give the kind.
  a.tda[exec::tda::table_kind] = kernel::lob_directory::table_type;
  begin();
  std::uint8_t* row = exec::rowlayer::row_of(a.t());
  std::memset(row, 0, kernel::lob_directory::record_bytes);
  put_key(row, 9);
  put_key(row + kernel::lob_directory::use_count, 7);
  duins1_c(a.t(), s_, 1);
  ASSERT_EQ(a.tda[status], 0);
  EXPECT_EQ(get_key(row + kernel::lob_directory::use_count), 7) << "the caller's row";
  statement();
  // Everything but the key is wiped, so a use count of 7 afterwards must come from the read.
  std::memset(row, 0, kernel::lob_directory::record_bytes);
  put_key(row, 9);
  a.tda[exec::tda::get_function] = 1;
  a.tda[status] = 2;
  dugnr1_c(a.t(), s_, entry(8));
  ASSERT_EQ(a.tda[status], 0);
  EXPECT_EQ(get_key(row + kernel::lob_directory::use_count), 7) << "the cache entry";
  EXPECT_NE(get_key(row + kernel::lob_directory::applied_flag), 0);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// Inserts while the session's LOAD holds the table go into its work tables: the UNIQUE
// check looks there (rows copied at the start and rows loaded since), the blocks keep
// their words, and generated keys take the same form as outside a LOAD.
TEST_F(RowChangesTest, InsertsDuringLoadGoIntoTheWorkTables) {
  constexpr std::int32_t loaded = 610;
  define_table(TableSpec(loaded).record(24).index(unique_on_value(exec::icb::kind_unique_index, loaded + 1)));
  TableAccess a = open_table(loaded);
  begin();
  // Committed before the LOAD starts, so value 300 reaches the work tables by the copy and not by
  // a loaded row.
  ASSERT_EQ(insert(a, {9, 300}), 0);
  ASSERT_EQ(end(), 0);
  start_load(a);
  const std::int32_t index_block = word(load_, exec::loadcb::first_index_block);
  struct Case {
    Row row;
    std::int32_t status;
  };
  // Row 2 collides with row 1 loaded just before, row 4 with the copied row 9. The last row has a
  // fresh value, 500, so its status 1 comes from key 1 alone.
  for (const Case& c : std::vector<Case>{{{1, 100}, 0}, {{2, 100}, code::unique_violation}, {{3, 200}, 0},
                                         {{4, 300}, code::unique_violation}, {{1, 500}, 1}}) {
    EXPECT_EQ(insert(a, c.row), c.status) << c.row.key;
  }
  EXPECT_EQ(word(index_block, exec::ktb::index_page_size), loaded + 1) << "the index work block names its index";
  end_load(a);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowChangesTest, DeleteAllCountsTheRowsAndAnEmptyTableGives100) {
  define_table(TableSpec(plain));
  TableAccess a = open_table(plain);
  begin();
  // Starts at -1 so that the 0 expected below proves the call wrote it.
  std::int32_t count = -1;
  dudla1_c(a.t(), s_, &count, 1, entry(11));
  EXPECT_EQ(a.tda[status], code::end_of_data);
  EXPECT_EQ(count, 0);
  for (const std::int32_t k : {3, 1, 2}) ASSERT_EQ(insert(a, {k, k}), 0);
  ASSERT_EQ(end(), 0);
  begin();
  ASSERT_EQ(erase(a, 2), 0);
  // Committed rows 1 and 3 remain, 2 is deleted and inserted again, 0 and 4 are new: five rows,
  // with 2 counted once.
  for (const std::int32_t k : {0, 4, 2}) ASSERT_EQ(insert(a, {k, k}), 0);  // own rows around and between
  statement();
  dudla1_c(a.t(), s_, &count, 1, entry(11));
  EXPECT_EQ(a.tda[status], 0);
  EXPECT_EQ(count, 5);
  statement();
  EXPECT_TRUE(scan(a, true).empty());
  ASSERT_EQ(end(), 0);
  begin();
  EXPECT_TRUE(scan(a, true).empty()) << "committed";
  ASSERT_EQ(end(0, false), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowChangesTest, OfTwoTransactionsInsertingOneKeyTheSecondIsRefusedAtItsEnd) {
  define_table(TableSpec(plain));
  TableAccess a = open_table(plain);
  std::int32_t* other = other_session();
  begin();
  begin(other);
  ASSERT_EQ(insert(a, {9, 1}), 0);
  ASSERT_EQ(insert(a, {9, 2}, other), 0) << "each sees only its own changes";
  EXPECT_EQ(end(), 0);
  // The conflict surfaces only here, when the second write set meets the row committed in the
  // meantime; the first row's value 1 survives.
  EXPECT_GT(end(0, true, other), 1) << "the kernel's refusal";
  begin();
  EXPECT_EQ(scan(a, true), (std::vector<Row>{{9, 1}}));
  ASSERT_EQ(end(0, false), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowChangesTest, ChangesWithoutTransactionControlGoToTheBtreeAtOnce) {
  define_table(TableSpec(plain));
  TableAccess a = open_table(plain);
  // With the flag at 0 no begin() is needed, and each change shows in the next call.
  a.tda[exec::tda::transaction_flag] = 0;
  EXPECT_EQ(insert(a, {1, 10}), 0);
  // Answers 1 and not 3, although no statement boundary lies between the two inserts.
  EXPECT_EQ(insert(a, {1, 10}), 1);
  EXPECT_EQ(erase(a, 1), 0);
  EXPECT_EQ(erase(a, 1), code::record_gone);
  for (const std::int32_t k : {4, 5, 6}) ASSERT_EQ(insert(a, {k, k}), 0);
  dudrp1_c(a.t(), s_, 1, entry(12));
  EXPECT_EQ(a.tda[status], 0);
  EXPECT_TRUE(scan(a, true).empty()) << "emptied";
  // A positive flag demands a running transaction, and none was begun in this test.
  a.tda[exec::tda::transaction_flag] = 2;
  EXPECT_EQ(insert(a, {2, 0}), code::transaction_required);
  EXPECT_EQ(close(a), 0);
}

// Needs no fixture, as the call takes neither a TDA nor a session.
TEST(RowChangesInstallation, InstallationValuesComeFromTheKernel) {
  EXPECT_EQ(duipv1_c(99), -1);
}

}  // namespace
}  // namespace tavik::testing
