/*
 * Fills CCB slots with records of different kinds, runs spcle3_c and compares the pool's live
 * records with a count taken before anything was built, so a single forgotten record shows up as a
 * difference. The first case frees slots by the type stored in the word after the slot index. The
 * second covers symbols and attribute lists reached through stacks and through slots for which the
 * test stores no type.
 */
#include <gtest/gtest.h>

#include "psm/forward_stubs.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/sptra3.h"
#include "runtime/pool/sql_pool.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

using CleanUp = testing::CompilePoolTest;

TEST_F(CleanUp, FreesEverySlotByItsTypeAndLeavesUntypedSlotsAlone) {
  const std::int32_t at_start = live();
  std::int32_t status = 0;
  spcst3_c(&status, &pool_, ccb_);
  // A symbol in the table with a data type, referenced from the attribute-list slot +28
  // and from a node hanging on the open object's chain +96.
  std::int32_t s = 0;
  const std::uint8_t name[] = {'X'};
  spcsy2_c(&status, &pool_, &s, name, 0, 1, 1, 1, 3, 1);
  // The symbol is now reachable from the table as well as from the two references built below, so
  // the cleanup meets it on three paths and has to free it exactly once.
  spisy2_c(&pool_, ccb_, s);
  std::int32_t type = 0;
  spbat3_c(&status, &pool_, 0, attribute::data_type, &type, 4);
  set(s, symbol::attributes, type);
  std::int32_t reference = 0;
  spbat3_c(&status, &pool_, 0, attribute::reference, &reference, s);
  set(ccb_, ccb::table_references, reference);
  set(ccb_, ccb::table_references + 1, ccb::slot_attribute_list);
  std::int32_t tree = 0;
  spasn2_c(&status, &pool_, ccb_, 0, &tree, 1, 0, 0, attribute::reference, s);
  std::int32_t holder = 0;
  spbat3_c(&status, &pool_, 0, attribute::subtree, &holder, tree);
  set(ccb_, ccb::object_attributes, holder);
  // A stack, single blocks, a chain of blocks and a program list.
  sppus3_c(&status, &pool_, ccb_ + ccb::scope_stack, 0);
  for (std::int32_t slot : {ccb::message_scratch, ccb::statement_holder}) {
    set(ccb_, slot, new_record(&pool_, 40));
    set(ccb_, slot + 1, ccb::slot_block);
  }
  // Word 0 of the slot's record links to this one, so freeing the head alone would leave a live
  // record over.
  const std::int32_t second = new_record(&pool_, 8);
  set(ccb_, 8, record(2, {second}));
  set(ccb_, 9, ccb::slot_chain);
  // The program and its data area are SQL-pool blocks, as the emitter grows them.
  const std::int64_t sql_records = dgsta2_c(dbdyn2, 48) - dgsta2_c(dbdyn2, 49);
  const std::int32_t program = pool_allocate(4);
  // The data area is reachable only through word 3 of the program block, so that word must be read
  // before the program itself is freed.
  pool_record(program)[3] = pool_allocate(3);
  set(ccb_, ccb::program_list, record(10, {0, 0, 1, program, 0, 0, -1}));
  set(ccb_, ccb::program_list + 1, ccb::slot_program_list);
  ASSERT_EQ(status, 0);
  // An untyped slot keeps its record.
  const std::int32_t kept = record(2);
  set(ccb_, 6, kept);

  spcle3_c(&pool_, ccb_);
  EXPECT_EQ(live(), at_start + 1) << "only the untyped slot's record remains";
  EXPECT_EQ(dgsta2_c(dbdyn2, 48) - dgsta2_c(dbdyn2, 49), sql_records) << "the program and its data area";
  EXPECT_EQ(get(ccb_, 6), kept);
  EXPECT_EQ(get(ccb_, ccb::symbol_table), 0);
  EXPECT_EQ(get(ccb_, ccb::program_list), 0);
  EXPECT_EQ(get(ccb_, ccb::object_attributes), 0);
}

TEST_F(CleanUp, ReleasesSavedChainsOpenDeclarationsAndTheRootSymbol) {
  const std::int32_t at_start = live();
  std::int32_t status = 0;
  const std::uint8_t name[] = {'P'};
  // These symbols are not entered in a symbol table, so the stack entries are what leads to them.
  // The 0 pushed on top makes the cleanup go past an empty entry to reach the symbol below it.
  for (std::int32_t stack : {ccb::open_declaration_stack, ccb::scope_stack}) {
    std::int32_t s = 0;
    spcsy2_c(&status, &pool_, &s, name, 0, 1, 1, 1, 24, 1);
    set(s, symbol::uses, 1);
    sppus3_c(&status, &pool_, ccb_ + stack, s);
    sppus3_c(&status, &pool_, ccb_ + stack, 0);
  }
  std::int32_t root = 0;
  spcsy2_c(&status, &pool_, &root, name, 0, 1, 1, 1, 24, 1);
  set(root, symbol::uses, 1);
  set(ccb_, ccb::root_symbol, root);
  // With two saved lists, releasing just the top entry would leave a record behind.
  for (std::int32_t i = 0; i < 2; ++i) {
    std::int32_t saved = 0;
    spbat3_c(&status, &pool_, 0, 13, &saved, 0);
    sppus3_c(&status, &pool_, ccb_ + ccb::saved_attribute_stack, saved);
  }
  std::int32_t open = 0;
  spbat3_c(&status, &pool_, 0, 3, &open, 0);
  set(ccb_, ccb::object_attributes, open);
  ASSERT_EQ(status, 0);

  spcle3_c(&pool_, ccb_);
  EXPECT_EQ(live(), at_start);
  EXPECT_EQ(get(ccb_, ccb::root_symbol), 0);
}

}  // namespace
}  // namespace tavik::psm
