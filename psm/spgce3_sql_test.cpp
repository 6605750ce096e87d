/*
 * Generates code for one SQL statement node at a time and checks what comes out: the instruction
 * sequence, the descriptor words written into the program, the data-area words that the
 * instructions name, and the message logged when a node is refused. A test builds symbols and a
 * node, hangs references and a statement record on it, notes the next code position and the next
 * descriptor position, runs gen and reads back from those two positions. Both positions live in
 * the control block and move on as statements are generated, so they have to be read before gen.
 * The base fixture serves plain statements; one fixture derived from it adds called routines,
 * another adds declared cursors.
 */
#include "psm/spgce3.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "exec/records/call_status_layout.h"
#include "exec/records/called_object_layout.h"
#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spcal3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spics3.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::psm {
namespace {

// Descriptors start at word 180 and list entries at 236. The 56 words between hold six descriptors
// of nine words (54); a test that generates more statements than that would write descriptors into
// the list entries.
constexpr std::int32_t sqlt_descriptors = 180;  // program words the frame would lay out
// Word 84 of the control block holds the position of the next free list entry. An entry is three
// words: link, offset, length.
constexpr std::int32_t sqlt_entries = 236;

// Sets the descriptor and list positions that a statement needs, and gives helpers that dress up
// nodes and read descriptors back. As the tests read a descriptor at p, word p tells the kind of
// request, p + 2 is the head of the input list and p + 3 the head of the output list, with -1 for
// an empty list.
class SqlStatementCode : public testing::CodeGenTest {
 protected:
  // The two positions are stored after the base setup, so nothing it puts into the control block
  // can replace them.
  void SetUp() override {
    CodeGenTest::SetUp();
    set(ccb_, called::call_status_area, sqlt_descriptors);
    set(ccb_, 84, sqlt_entries);
  }
  // Generation registers statements in a chain of pool records that starts at called::head. They
  // are freed here, before the base teardown, because the walk still reads the control block and
  // the pool.
  void TearDown() override {
    for (std::int32_t r = get(ccb_, called::head); r != 0;) {
      // The link lies inside the record, so it is read before the record goes back to the pool.
      const std::int32_t next = pool_record(r)[exec::called_object::next];
      pool_free(r);
      r = next;
    }
    CodeGenTest::TearDown();
  }
  // A reference to the symbol on the node's attributes, with its role.
  void refer(std::int32_t node, std::int32_t symbol, std::int32_t role) {
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, node, attribute::reference, symbol);
    // A failed assertion leaves only this helper, not the test that called it; the role then stays
    // unset.
    ASSERT_EQ(status, 0);
    // The role goes on the last attribute of the chain, which relies on sppta3_c having appended
    // the reference there. References therefore stand in the order of the refer calls, and the
    // input lists are expected to keep that order.
    std::int32_t a = get(node, node::attributes);
    while (get(a, attribute::next) != 0) a = get(a, attribute::next);
    set(a, attribute::role, role);
  }
  // A statement node with its statement record.
  std::int32_t statement(std::int32_t kind) {
    const std::int32_t n = op(kind);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, attribute::sql_statement, 0);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(status, 0);
    return n;
  }
  std::int32_t record_of(std::int32_t node) {
    std::int32_t x = 0;
    spgpa3_c(&pool_, node, attribute::sql_statement, &x);
    return x;
  }
  // A result description of INTEGER columns.
  void integer_columns(std::int32_t node, std::int32_t count) {
    // Thirteen words come before the columns and each column has three, so two columns need 19
    // words, or 76 bytes. The description stays attached to the statement record; the tests that
    // use it set the field back to 0 at their end, and a new one should do the same.
    const std::int32_t d = new_record(&pool_, 4 * (13 + 3 * count));
    set(d, 5, 4);
    set(d, 6, 3);
    set(d, 12, count);
    // Column i starts at word 13 + 3 * i: its type goes there and its length into the next word.
    // The third word is left as new_record made it.
    for (std::int32_t i = 0; i < count; ++i) {
      set(d, 13 + 3 * i, spdtt3_c(psm_type::integer, 2));
      set(d, 14 + 3 * i, 10);
    }
    set(record_of(node), embedded::descriptor, d);
  }
  // The SQLSTATE whose integer form the data-area word holds.
  std::string state_at_word(std::int32_t word) {
    // The text has room for the five characters of an SQLSTATE and a terminator. The status starts
    // at -1, so a conversion that never sets it shows as "bad -1" and can't be taken for a state.
    std::array<char, 6> text{};
    std::array<std::int32_t, 2> status{-1, 0};
    lrintsqlstate2_c(status.data(), text.data(), 0, get(get(ccb_, emit::data), word));
    return status[0] == 0 ? std::string(text.data(), 5) : std::string("bad ") + std::to_string(status[0]);
  }
  std::int32_t word(std::int32_t position) { return get(program_, position); }
  std::int32_t called_count() {
    std::int32_t count = 0;
    // This chain ends with 0, unlike the descriptor's lists, which end with -1.
    for (std::int32_t r = get(ccb_, called::head); r != 0; r = pool_record(r)[exec::called_object::next]) ++count;
    return count;
  }
  // The entries of the list from `q`: {offset, length} each.
  std::vector<std::array<std::int32_t, 2>> list(std::int32_t q) {
    // The first word of an entry is the position of the next one. The limit of 10 entries stops a
    // list whose links run in a circle; a longer list comes back cut to 10, so a test that expects
    // more has to raise the limit.
    std::vector<std::array<std::int32_t, 2>> out;
    for (; q != -1 && out.size() < 10; q = word(q)) out.push_back({word(q + 1), word(q + 2)});
    return out;
  }
};

// Single-row queries: the first row is fetched, a missing one is "no data" only for SELECT
// INTO (kind 137), and a second row is "more than one row".
TEST_F(SqlStatementCode, SingleRowQueriesFetchTwiceAndRaiseTheirConditions) {
  struct Case {
    std::int32_t kind;
    std::string_view code;
  };
  // The two sequences differ in one place: after the first CBF, kind 137 has a SEE that raises "no
  // data" before the JMP to the close, while 138 jumps without raising anything. From the second
  // CBF on they are the same.
  const Case cases[] = {
      {137, "OPN CAL CBF SEE JMP CBF CAL CBT MVB CLO SEE JMP MVB MVB CLO"},
      {138, "OPN CAL CBF JMP CBF CAL CBT MVB CLO SEE JMP MVB MVB CLO"},
  };
  const std::int32_t a = typed("a", psm_type::integer, 10);
  const std::int32_t k = typed("k", psm_type::integer, 10);
  for (const Case& c : cases) {
    const std::int32_t from = get(ccb_, emit::next_position);
    const std::int32_t p = get(ccb_, called::call_status_area);
    const std::int32_t n = statement(c.kind);
    // The two roles decide the list: k, a value read, becomes the input entry, and a, the INTO
    // target, the output entry.
    refer(n, k, reference_value);
    refer(n, a, reference_into);
    integer_columns(n, 1);
    ASSERT_EQ(gen(n), 0) << c.kind;
    EXPECT_EQ(mnemonics(from), c.code) << c.kind;
    const auto ins = code(from);
    // The first word tells the kind of request. Queries and result-set procedure calls get 1, data
    // changes and plain CALLs 3, and the query of a held cursor 6.
    EXPECT_EQ(word(p), 1);
    EXPECT_EQ(ins.front().operands[0], word(p + 1)) << "OPN of the work block";
    EXPECT_EQ(ins.back().operands[0], word(p + 1)) << "CLO of the work block";
    // The block's position counts data-area words, so its word 6 is reached by plain addition,
    // without scaling by 4.
    EXPECT_EQ(data_word(word(p + 1) + 6), 3);
    // Words 8 and 9 of a symbol are the offset and length of its storage, the same pair that a
    // list entry carries.
    EXPECT_EQ((list(word(p + 2))), (std::vector<std::array<std::int32_t, 2>>{{get(k, 8), get(k, 9)}}));
    EXPECT_EQ(list(word(p + 3)).size(), 1U);
    EXPECT_EQ(word(p + 4), -1);
    // A descriptor takes nine words. The first case gets position 180 and the second 189.
    EXPECT_EQ(get(ccb_, called::call_status_area), p + 9);
    // The "no data" JMP lands on the CLO. A second row closes the query before it raises
    // 21000 (an EXIT handler does not come back) and jumps past the CLO; the second fetch
    // without a row goes on to the moves.
    const std::size_t last = ins.size() - 1;
    // CLO is two words long, its opcode and one operand, so the code after the statement begins at
    // its position plus 2.
    const std::int32_t end = ins.back().position + 2;
    std::vector<std::int32_t> jumps;
    for (const auto& i : ins) {
      // A jump's operand is a distance from the jump's own position, so the target is the sum of
      // the two.
      if (i.mnemonic == "JMP") jumps.push_back(i.position + i.operands[0]);
      if (i.mnemonic == "SEE") {
        // This accepts either state for either kind. Which SEE raises what follows from the
        // mnemonics compared above and from the check for 21000 below.
        const std::string state = state_at_word(i.operands[1]);
        EXPECT_TRUE(state == "02000" || state == "21000") << state;
      }
    }
    EXPECT_EQ(jumps, (std::vector<std::int32_t>{ins[last].position, end})) << c.kind;
    // Counting from the end suits both kinds, as they differ only near the front. For 137 there
    // are 15 instructions and last is 14: last - 4 is the SEE at 10, last - 5 the CLO at 9, last -
    // 7 the CBT at 7, and last - 2 the first of the two closing MVBs at 12.
    EXPECT_EQ(state_at_word(ins[last - 4].operands[1]), "21000");
    EXPECT_EQ(ins[last - 5].mnemonic, "CLO");
    const auto& second_fetch = ins[last - 7];
    ASSERT_EQ(second_fetch.mnemonic, "CBT");
    // The branch distance of a CBT is its fifth operand, counted from the CBT itself. No second
    // row is the good outcome, so the branch skips the close and the raise and lands on the moves.
    EXPECT_EQ(second_fetch.position + second_fetch.operands[4], ins[last - 2].position) << c.kind;
    set(record_of(n), embedded::descriptor, 0);
  }
  EXPECT_EQ(load_check().code, 0) << load_check().position;
  EXPECT_NE(get(ccb_, called::head), 0) << "the statements are registered";
}

// A row target takes one entry per field, in the row's storage one after the other.
TEST_F(SqlStatementCode, ARowTargetTakesOneEntryPerField) {
  // A single target symbol stands for two columns here, so the output entries have to come from
  // the row's fields and not from the number of references.
  const std::int32_t r = typed_as("r", row({type(psm_type::integer, 10), type(psm_type::integer, 10)}));
  const std::int32_t n = statement(138);
  refer(n, r, reference_into);
  integer_columns(n, 2);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(n), 0);
  const auto outputs = list(word(p + 3));
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0][0], get(r, 8));
  // The fields adjoin: the second starts where the first ends, and the two lengths add up to the
  // size of the whole row, which leaves no room for padding.
  EXPECT_EQ(outputs[1][0], get(r, 8) + outputs[0][1]);
  EXPECT_EQ(outputs[0][1] + outputs[1][1], get(r, 9));
  set(record_of(n), embedded::descriptor, 0);
}

// Two INTO targets stand against one column. The node is refused with the internal status and a
// message, whereas the row test above accepts one target for two columns because the row has two
// fields.
TEST_F(SqlStatementCode, SelectIntoWithMoreTargetsThanColumnsIsAnInternalError) {
  const std::int32_t n = statement(137);
  refer(n, typed("a", psm_type::integer, 10), reference_into);
  refer(n, typed("b", psm_type::integer, 10), reference_into);
  integer_columns(n, 1);
  EXPECT_EQ(gen(n), status_internal);
  EXPECT_TRUE(logged("SPGCE3: PTE_DML_SELECT_INTO, out parameter mismatch"));
  set(record_of(n), embedded::descriptor, 0);
}

// A searched data change that touches no row is "no data"; a positioned one is not, and
// names its cursor's block.
TEST_F(SqlStatementCode, DataChangesRaiseNoDataOnlyWhenSearched) {
  const std::int32_t cursor = variable("c1", symbol_type::cursor);
  const std::int32_t v = typed("v", psm_type::integer, 10);
  struct Case {
    std::int32_t kind;
    bool with_cursor;
    std::string_view code;
  };
  // Kinds 140 to 142 name no cursor and test the outcome after the CAL. Kinds 143 and 144 change
  // the row a cursor stands on and have no such test; 144 adds a move into the cursor's block.
  const Case cases[] = {{140, false, "CAL CBF SEE"},
                        {141, false, "CAL CBF SEE"},
                        {142, false, "CAL CBF SEE"},
                        {143, true, "CAL"},
                        {144, true, "CAL MVB"}};
  for (const Case& c : cases) {
    const std::int32_t from = get(ccb_, emit::next_position);
    const std::int32_t p = get(ccb_, called::call_status_area);
    const std::int32_t n = statement(c.kind);
    refer(n, v, reference_value);
    // The cursor is referred to with the same role as the value, yet it must not turn into an
    // input entry: the check of the input list below expects one entry with or without it.
    if (c.with_cursor) refer(n, cursor, reference_value);
    ASSERT_EQ(gen(n), 0) << c.kind;
    EXPECT_EQ(mnemonics(from), c.code) << c.kind;
    EXPECT_EQ(word(p), 3);
    EXPECT_EQ(word(p + 3), -1);
    // The symbol keeps its block's offset in bytes and the descriptor wants words, so a block at
    // byte 400 would appear as 100. The offset is read after gen because a cursor gets its block
    // on first use.
    EXPECT_EQ(word(p + 4), c.with_cursor ? get(cursor, 8) / 4 : -1) << c.kind;
    EXPECT_EQ(word(p + exec::csd::where_current), c.with_cursor ? get(cursor, 8) / 4 : -1)
        << c.kind << ": the statement machine positions the change on this cursor's row";
    EXPECT_EQ(list(word(p + 2)).size(), 1U);
    const auto ins = code(from);
    EXPECT_EQ(ins[0].operands[0], p) << "CAL of the descriptor";
    if (!c.with_cursor) {
      // In CAL CBF SEE the SEE has index 2. Its second operand is the data-area word that holds
      // the state in integer form.
      EXPECT_EQ(state_at_word(ins[2].operands[1]), "02000");
    }
    if (c.kind == 144) {
      // A move addresses bytes. The symbol's offset is in bytes already, while rows is a word
      // index within the block and has to be multiplied by 4.
      EXPECT_EQ(ins[1].operands[0], get(cursor, 8) + 4 * exec::csdstg::rows)
          << "the cursor no longer stands on a row after its row was deleted";
    }
  }
  EXPECT_EQ(load_check().code, 0) << load_check().position;

  // A positioned change without any cursor reference has no row to work on and must be refused.
  const std::int32_t lost = statement(143);
  EXPECT_EQ(gen(lost), status_internal);
  EXPECT_TRUE(logged("SPGCE3: PTE_DML_X_CURRENT, cursor symbol not found"));
}

// The trigger's row areas come first in the input list; only values read are passed, and
// the list's links end with -1.
TEST_F(SqlStatementCode, InputListsPassTriggerRowsThenTheValuesRead) {
  const std::int32_t a = typed("a", psm_type::integer, 10);
  const std::int32_t b = typed("b", psm_type::smallint, 5);
  const std::int32_t into = typed("into", psm_type::integer, 10);
  set(ccb_, ccb::old_table_used, 200);
  set(ccb_, ccb::new_table_used, 316);
  const std::int32_t n = statement(141);
  set(record_of(n), embedded::old_table, 1);
  set(record_of(n), embedded::new_table, 1);
  // The INTO reference is placed between the two values read, so the test also shows that skipping
  // it does not break the link from a to b.
  refer(n, a, reference_value);
  refer(n, into, reference_into);
  refer(n, b, reference_value);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(n), 0);
  // The first two offsets are the ones stored in the control block above, old rows before new
  // rows. Both areas are 116 bytes long and adjoin, as 200 + 116 = 316. The values follow in the
  // order of their references.
  const std::vector<std::array<std::int32_t, 2>> expected = {
      {200, 116}, {316, 116}, {get(a, 8), get(a, 9)}, {get(b, 8), get(b, 9)}};
  EXPECT_EQ(list(word(p + 2)), expected);
  // Four entries of three words move the next free position from 236 to 248, so the skipped INTO
  // reference took no entry.
  EXPECT_EQ(get(ccb_, 84), sqlt_entries + 3 * 4);
}

// Cursor statements name the cursor for diagnostics around OPN and CLO; the cursor gets its
// block, with its name at byte 32, on first use.
TEST_F(SqlStatementCode, CursorStatementsUseTheCursorsBlock) {
  const std::int32_t cursor = variable("cur", symbol_type::cursor);
  // The close is the first statement to name this cursor, so it is the one that lays out the
  // cursor's block.
  const std::int32_t close = op(149);
  refer(close, cursor, reference_value);
  ASSERT_EQ(gen(close), 0);
  const std::int32_t offset = get(cursor, 8);
  ASSERT_GT(offset, 0);
  EXPECT_EQ(offset % 4, 0);
  const auto* bytes = reinterpret_cast<const char*>(address(&pool_, get(ccb_, emit::data), 0));
  EXPECT_EQ(std::string_view(bytes + offset + 32, 3), "cur");
  auto ins = code();
  ASSERT_EQ(mnemonics(), "SDC CLO SDC");
  // The first SDC carries the byte offset and the length of the name, 3 for "cur". The last one
  // carries zeros, which ends the naming once the CLO is done.
  EXPECT_EQ(ins[0].operands, (std::vector<std::int32_t>{10, offset + 32, 3}));
  EXPECT_EQ(ins[1].operands[0], offset / 4);
  EXPECT_EQ(ins[2].operands, (std::vector<std::int32_t>{10, 0, 0}));
  EXPECT_EQ(get(ccb_, 171), cursor);

  // The cursor has its block by now but no access description, and an open can't do without one.
  // The same cursor is opened again below, after the description has been added.
  const std::int32_t open = op(147);
  refer(open, cursor, reference_value);
  EXPECT_EQ(gen(open), status_internal) << "no access description";
  EXPECT_TRUE(logged("SPGCE3: PTE_OPEN, invalid ACU"));

  std::int32_t status = 0;
  std::int32_t access = 0;
  // Each new attribute goes to the front of the cursor's chain: it takes the current head as its
  // next, and then the symbol is pointed at it. In the other order the rest of the chain would be
  // lost.
  spbat3_c(&status, &pool_, 0, 6, &access, 0);
  set(access, 10, 77);
  set(access, attribute::next, get(cursor, symbol::attributes));
  set(cursor, symbol::attributes, access);
  std::int32_t tree = 0;
  spbat3_c(&status, &pool_, 0, attribute::subtree, &tree, 555);
  set(tree, attribute::next, get(cursor, symbol::attributes));
  set(cursor, symbol::attributes, tree);
  ASSERT_EQ(status, 0);
  const std::int32_t from = get(ccb_, emit::next_position);
  const std::int32_t again = op(147);
  refer(again, cursor, reference_value);
  ASSERT_EQ(gen(again), 0);
  EXPECT_EQ(mnemonics(from), "SDC OPN SDC");
  EXPECT_EQ(get(cursor, 8), offset) << "one block per cursor";
  // The 77 written into word 10 of the access description is expected in word 6 of the cursor's
  // block. The offset is in bytes, hence the division before the word index is added.
  EXPECT_EQ(data_word(offset / 4 + 6), 77);
  // The open leaves its context in the control block: the access description, the subtree's 555 in
  // word 167, the kind of statement and its node. Later statements depend on it; word 167, for
  // instance, makes a CALL refuse output parameters.
  EXPECT_EQ(get(ccb_, ccb::latest_cursor), access);
  EXPECT_EQ(get(ccb_, 167), 555);
  EXPECT_EQ(get(ccb_, ccb::cursor_statement), 147);
  EXPECT_EQ(get(ccb_, ccb::latest_statement), again);

  const std::int32_t fetch_from = get(ccb_, emit::next_position);
  // A FETCH node only records itself in the control block. The query node generated after it turns
  // into the instructions, as the cursor fetch tests show.
  const std::int32_t fetch = op(148);
  refer(fetch, cursor, reference_value);
  ASSERT_EQ(gen(fetch), 0);
  EXPECT_EQ(mnemonics(fetch_from), "") << "the fetch comes with the cursor's query";
  EXPECT_EQ(get(ccb_, ccb::cursor_statement), 148);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// RETURN stores the value into the routine's output slot and leaves: a function ends (after
// LEA when it keeps a condition stack), a procedure exits.
TEST_F(SqlStatementCode, ReturnStoresTheResultAndLeaves) {
  struct Case {
    std::int32_t routine_type;
    std::int32_t condition_stack;
    std::string_view tail;
  };
  // The way out depends on the routine symbol's type and on program word 17, which the loop sets
  // from condition_stack before each RETURN.
  const Case cases[] = {{symbol_type::function, 0, "END"},
                        {symbol_type::function, 3, "LEA END"},
                        {symbol_type::procedure, 0, "EXI"}};
  const std::int32_t x = typed("x", psm_type::integer, 10);
  std::int32_t slot = 0;
  std::int32_t status = 0;
  // The slot gets as many bytes as x has, and its position comes back as a byte offset. Program
  // word 14 then points to the entry at 280, which holds that offset and, in the next word, the
  // length. RETURN has to find its target by this route.
  spall3_c(&status, &pool_, ccb_, &program_, &slot, get(x, 9), emit::data_area, emit::bytes_mode);
  ASSERT_EQ(status, 0);
  set(program_, 14, 280);
  set(program_, 280, slot);
  set(program_, 281, get(x, 9));
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "r" + std::to_string(i++);
    const std::int32_t routine = variable(name, c.routine_type);
    // RETURN is generated for the routine named in the control block, so that routine needs a
    // result type at the front of its attributes.
    const std::int32_t result = type(psm_type::integer, 10);
    set(result, attribute::next, get(routine, symbol::attributes));
    set(routine, symbol::attributes, result);
    set(ccb_, ccb::routine_symbol, routine);
    set(program_, 17, c.condition_stack);
    const std::int32_t from = get(ccb_, emit::next_position);
    std::int32_t reference = 0;
    // RETURN takes its value from the operand stack. The reference to x is pushed by hand in place
    // of the expression that would have left it there.
    spbat3_c(&status, &pool_, 0, attribute::reference, &reference, x);
    sppus3_c(&status, &pool_, ccb_ + ccb::operand_stack, reference);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(gen(op(136)), 0);
    const auto ins = code(from);
    // The store into the output slot, then the way out.
    std::size_t store = ins.size();
    // Finds the last move whose target is the slot. If there is none, store stays at the size of
    // the sequence and the assertion below stops the test before the tail is built.
    for (std::size_t k = 0; k < ins.size(); ++k) {
      if (ins[k].mnemonic.starts_with("MV") && ins[k].operands[0] == slot) store = k;
    }
    ASSERT_LT(store, ins.size()) << name;
    std::string tail;
    // Only what follows the store is compared, so the moves needed to bring the value there may
    // change without touching the expected tails.
    for (std::size_t k = store + 1; k < ins.size(); ++k) tail += (k > store + 1 ? " " : "") + ins[k].mnemonic;
    EXPECT_EQ(tail, c.tail) << name;
    if (c.routine_type == symbol_type::procedure) {
      // The distance counts from the EXI itself, so the exit points two words on. A result-set
      // RETURN points back instead.
      EXPECT_EQ(ins.back().operands[0], 2);
    }
  }
}

// RETURN of a scrollable result-set procedure numbers the row, appends it to the routine's
// temporary table and leaves with it only when it is the row asked for.
TEST_F(SqlStatementCode, AResultSetReturnAppendsTheRowAndDeliversTheOneAskedFor) {
  const std::int32_t x = typed("x", psm_type::integer, 10);
  const std::int32_t routine = variable("rsp", symbol_type::procedure);
  const std::int32_t result = type(psm_type::integer, 10);
  set(routine, symbol::attributes, result);
  set(ccb_, ccb::routine_symbol, routine);
  set(ccb_, ccb::scroll_form, 16);
  // Generated before the table, the cursor block and the program's entries exist: the RETURN has
  // to be refused and not build code on missing positions.
  EXPECT_EQ(gen(op(136)), status_internal);
  EXPECT_TRUE(logged("SPGCE3: No CSDSTG at PTE_RETURN"));

  std::int32_t status = 0;
  std::int32_t table = 0, block = 0, slot = 0, requested = 0;
  // The table and the block are laid out in words mode and come back as word positions, the slot
  // and the requested row number in bytes mode as byte offsets. That is why the checks below use 4
  // * table but compare slot and requested as they are.
  spall3_c(&status, &pool_, ccb_, &program_, &table, 160, emit::data_area, emit::words_mode);
  spall3_c(&status, &pool_, ccb_, &program_, &block, 32, emit::data_area, emit::words_mode);
  spall3_c(&status, &pool_, ccb_, &program_, &slot, get(x, 9), emit::data_area, emit::bytes_mode);
  spall3_c(&status, &pool_, ccb_, &program_, &requested, 7, emit::data_area, emit::bytes_mode);
  // The words that follow stand in for the frame. Program words 8, 12 and 14 point to the entries
  // at 284, 286 and 288, which describe the table, the number of the row asked for and the output
  // slot. Word 85 of the control block names the cursor block and word 175 the place the exit
  // returns to.
  ASSERT_EQ(status, 0);
  set(get(ccb_, emit::data), table + 25, 7);
  set(ccb_, 85, block);
  set(ccb_, 175, begin_);
  set(program_, 8, 284);
  set(program_, 284, table);
  set(program_, 12, 286);
  set(program_, 286, requested);
  set(program_, 14, 288);
  set(program_, 288, slot);
  set(program_, 289, get(x, 9));
  std::int32_t reference = 0;
  spbat3_c(&status, &pool_, 0, attribute::reference, &reference, x);
  sppus3_c(&status, &pool_, ccb_ + ccb::operand_stack, reference);
  const std::int32_t from = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(op(136)), 0);
  const auto ins = code(from);
  std::string names;
  for (const auto& i : ins) names += (names.empty() ? "" : " ") + i.mnemonic;
  // Only the two ends of the sequence are fixed. The part between them is searched for the
  // instructions that matter.
  ASSERT_TRUE(names.starts_with("CIN SIV CNI MVB CIN ")) << names;
  ASSERT_TRUE(names.ends_with(" SCA EXI SEE")) << names;
  // Index 0 doubles as "not found", which works because the first instruction is known to be a
  // CIN. The comparison wanted is the first CNF after the INS.
  std::size_t insert = 0, compare = 0;
  for (std::size_t k = 0; k < ins.size(); ++k) {
    if (ins[k].mnemonic == "INS") insert = k;
    if (ins[k].mnemonic == "CNF" && insert != 0 && compare == 0) compare = k;
  }
  ASSERT_GT(insert, 0U);
  ASSERT_EQ(compare, insert + 1);
  // The SEE stands behind the EXI, so the normal path leaves before reaching it; the branch of the
  // INS leads there.
  const auto& see = ins.back();
  EXPECT_EQ(ins[insert].operands[0], table + 1);
  EXPECT_EQ(ins[insert].position + ins[insert].operands[1], see.position) << "a failed insert raises";
  EXPECT_EQ(ins[compare].operands[1], requested);
  // The row image begins at byte 116 of the table's block and opens with the row number, which is
  // what gets compared with the number asked for.
  EXPECT_EQ(ins[compare].operands[3], 4 * table + 116);
  // When the numbers differ, the branch goes past the SEE to the end of the statement, so the
  // routine carries on to its next row without leaving.
  EXPECT_EQ(ins[compare].position + ins[compare].operands[5], get(ccb_, emit::next_position));
  EXPECT_EQ(data_word(see.operands[1]), -19629);
  // The value goes to the row image after its row number, and to the output slot.
  bool in_row = false;
  // The row number takes the first 7 bytes of the image, so with a table at word 100 the value
  // would go to 400 + 116 + 7 = 523. The search skips the five fixed instructions at the front and
  // stops at the INS, because a later move would miss the inserted row.
  for (std::size_t k = 5; k < insert; ++k) in_row = in_row || (ins[k].mnemonic.starts_with("MV") && ins[k].operands[0] == 4 * table + 116 + 7);
  EXPECT_TRUE(in_row) << "the row image after its row number";
  bool stored = false;
  // The slot has to be filled after the comparison, on the path taken by the requested row; a
  // store before it would not count here.
  for (std::size_t k = compare + 1; k < ins.size(); ++k) stored = stored || (ins[k].mnemonic.starts_with("MV") && ins[k].operands[0] == slot);
  EXPECT_TRUE(stored) << "the output slot";
  const auto& exi = ins[ins.size() - 2];
  EXPECT_EQ(exi.position + exi.operands[0], begin_);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// A called routine with its parameters, each of the given mode, all INTEGER.
struct SqltRoutine {
  std::int32_t symbol = 0;
  // Words 5 and 6 of the description hold the declared numbers of outputs and inputs. The record
  // is kept at hand so that a test can make those counts disagree with the parameters.
  std::int32_t description = 0;
};

// Builds routines whose parameters and description agree, and call nodes whose arguments already
// lie on the operand stack. Parameter mode 1 is IN, 2 is INOUT and 3 is OUT.
class CallCode : public SqlStatementCode {
 protected:
  SqltRoutine routine(std::string_view name, std::int32_t type, const std::vector<std::int32_t>& modes) {
    SqltRoutine r;
    r.symbol = variable(name, type);
    std::int32_t status = 0;
    spbat3_c(&status, &pool_, 0, attribute::routine, &r.description, 0);
    std::int32_t ins = 0, outs = 0;
    std::int32_t tail = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const std::int32_t p = typed(std::string(name) + "_p" + std::to_string(i), psm_type::integer, 10);
      set(p, symbol::type, symbol_type::parameter);
      std::int32_t mode = 0;
      spbat3_c(&status, &pool_, 0, attribute::parameter_mode, &mode, modes[i]);
      set(mode, attribute::next, get(p, symbol::attributes));
      set(p, symbol::attributes, mode);
      std::int32_t reference = 0;
      spbat3_c(&status, &pool_, 0, attribute::reference, &reference, p);
      // The first parameter's reference becomes the head of the routine's attributes and the later
      // ones go in behind the previous one. This keeps them in declaration order; putting each at
      // the front would reverse them.
      if (tail == 0) {
        set(reference, attribute::next, get(r.symbol, symbol::attributes));
        set(r.symbol, symbol::attributes, reference);
      } else {
        set(reference, attribute::next, get(tail, attribute::next));
        set(tail, attribute::next, reference);
      }
      tail = reference;
      // INOUT counts on both sides: modes 1, 2 and 3 together give two inputs and two outputs.
      ins += modes[i] != 3 ? 1 : 0;
      outs += modes[i] != 1 ? 1 : 0;
    }
    EXPECT_EQ(status, 0);
    set(r.description, 6, ins);
    set(r.description, 5, outs);
    set(r.description, attribute::next, get(r.symbol, symbol::attributes));
    set(r.symbol, symbol::attributes, r.description);
    return r;
  }
  // The call node of the routine with the arguments pushed as the argument nodes push them.
  std::int32_t call(std::int32_t kind, const SqltRoutine& r, const std::vector<std::int32_t>& arguments) {
    std::int32_t status = 0;
    // Arguments are pushed from left to right, so the last one ends up on top of the stack.
    for (const std::int32_t a : arguments) {
      std::int32_t reference = 0;
      spbat3_c(&status, &pool_, 0, attribute::reference, &reference, a);
      sppus3_c(&status, &pool_, ccb_ + ccb::operand_stack, reference);
    }
    const std::int32_t n = op(kind);
    // The node carries the number of arguments, because the stack itself does not show where this
    // call's entries begin.
    sppta3_c(&status, &pool_, 0, n, attribute_kind::item_count, static_cast<std::int32_t>(arguments.size()));
    EXPECT_EQ(status, 0);
    refer(n, r.symbol, 1);
    return n;
  }
};

// IN fills an input entry, OUT an output entry, INOUT one of each; the arguments are
// popped after the CAL.
TEST_F(CallCode, ParametersBindByTheirMode) {
  const SqltRoutine r = routine("proc", symbol_type::procedure, {1, 2, 3});
  const std::int32_t a = typed("a", psm_type::integer, 10);
  const std::int32_t b = typed("b", psm_type::integer, 10);
  const std::int32_t c = typed("c", psm_type::integer, 10);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(call(145, r, {a, b, c})), 0);
  EXPECT_EQ(mnemonics(), "CAL");
  EXPECT_EQ(word(p), 3);
  EXPECT_EQ(word(p + 4), 0);
  EXPECT_EQ(word(p + 5), -1);
  // b has mode 2 and stands in both lists with the same storage, so the value that comes back
  // overwrites the one passed in.
  const std::vector<std::array<std::int32_t, 2>> inputs = {{get(a, 8), get(a, 9)}, {get(b, 8), get(b, 9)}};
  const std::vector<std::array<std::int32_t, 2>> outputs = {{get(b, 8), get(b, 9)}, {get(c, 8), get(c, 9)}};
  EXPECT_EQ(list(word(p + 2)), inputs);
  EXPECT_EQ(list(word(p + 3)), outputs);
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::operand_stack), 0);
  EXPECT_EQ(get(ccb_, called::call_status_area), p + 9);
  EXPECT_NE(get(ccb_, called::head), 0);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

TEST_F(CallCode, ArgumentsBeyondTheDeclaredParametersAreInternalErrors) {
  struct Case {
    std::vector<std::int32_t> modes;
    std::int32_t declared_inputs;
    std::int32_t declared_outputs;
    bool in_cursor;
    std::string_view message;
  };
  // In the first two cases the description declares one parameter fewer than the routine has, and
  // the second argument exceeds it. In the third the counts are right, but a nonzero word 167
  // marks the call as a cursor's, where an output parameter is not accepted.
  const Case cases[] = {
      {{1, 1}, 1, 0, false, "SPGCE3: PTE_CALL, in-param mismatch"},
      {{3, 3}, 0, 1, false, "SPGCE3: PTE_CALL, out-param mismatch"},
      {{1, 2}, 2, 1, true, "SPGCE3: PTE_CALL, unexpected out parameter"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const SqltRoutine r = routine("r" + std::to_string(i++), symbol_type::procedure, c.modes);
    set(r.description, 6, c.declared_inputs);
    set(r.description, 5, c.declared_outputs);
    set(ccb_, 167, c.in_cursor ? 1 : 0);
    std::vector<std::int32_t> arguments;
    for (std::size_t k = 0; k < c.modes.size(); ++k) {
      arguments.push_back(typed("x" + std::to_string(i) + "_" + std::to_string(k), psm_type::integer, 10));
    }
    EXPECT_EQ(gen(call(145, r, arguments)), status_internal) << c.message;
    EXPECT_TRUE(logged(c.message)) << c.message;
    // The stack is reset so that arguments left by a refused call can't be taken for those of the
    // next case.
    sprsp3_c(&pool_, ccb_ + ccb::operand_stack);
  }
}

// A function used as a value: its result goes to the assignment's target, which the
// assignment then calls. Its slot, where the run-time keeps the function's statement, is a
// block of the data area of its own, not the descriptor's position in the program.
TEST_F(CallCode, AnExternalRoutineValueLeavesTheCallToTheAssignment) {
  const SqltRoutine r = routine("fn", symbol_type::function, {1});
  const std::int32_t result = type(psm_type::integer, 10);
  set(result, attribute::next, get(r.symbol, symbol::attributes));
  set(r.symbol, symbol::attributes, result);
  // One character is too small for an INTEGER result, so the target has to get a new type and new
  // storage. Its old offset is kept in order to recognise the released block later.
  const std::int32_t target = typed("t", psm_type::character, 1);
  const std::int32_t old_offset = get(target, 8);
  const std::int32_t a = typed("a", psm_type::integer, 10);
  set(ccb_, ccb::first_operand, target);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(call(35, r, {a})), 0);
  EXPECT_EQ(mnemonics(), "") << "the assignment emits the CAL";
  // The descriptor is complete, but the CAL is held back: its opcode and its operand p wait in the
  // control block for the assignment.
  EXPECT_EQ(get(ccb_, ccb::pending_opcode), exec::opcode_of("CAL"));
  EXPECT_EQ(get(ccb_, ccb::pending_operation), p);
  std::int32_t target_type = 0;
  spgsa3_c(&pool_, target, attribute::data_type, &target_type);
  EXPECT_EQ(get(target_type, attribute::type_code), psm_type::integer);
  EXPECT_EQ(list(word(p + 3)), (std::vector<std::array<std::int32_t, 2>>{{get(target, 8), get(target, 9)}}));
  // At least, not exactly, the size of the result type, since the storage may be larger than the
  // type needs.
  EXPECT_GE(get(target, 9), spgsd2(address(&pool_, result, 0)));
  EXPECT_EQ(list(word(p + 2)).size(), 1U);
  // The target's old storage went to the free chain.
  const std::int32_t freed = get(ccb_, ccb::free_temporaries);
  ASSERT_NE(freed, 0);
  EXPECT_EQ(get(freed, ccb::block_offset), old_offset);
  std::int32_t status = 0;
  std::int32_t next_free = 0;
  // Laying out one more block shows how far the data area is used. The slot's last word checked,
  // csdstg_recursive, has to lie below that position, or the new block would share it.
  spall3_c(&status, &pool_, ccb_, &program_, &next_free, 4, emit::data_area, emit::words_mode);
  EXPECT_NE(word(p + 1), p);
  EXPECT_GE(next_free, word(p + 1) + exec::csd::csdstg_recursive + 1) << "the slot lies inside the data area";
}

// A CALL of a result-set procedure outside a cursor: every row it delivers leaves the
// routine; no row is "no data".
TEST_F(CallCode, AResultSetProcedureCallLeavesWithEachRow) {
  const SqltRoutine r = routine("rs", symbol_type::procedure, {});
  const std::int32_t item = type(psm_type::integer, 10);
  set(item, attribute::next, get(r.symbol, symbol::attributes));
  set(r.symbol, symbol::attributes, item);
  const std::int32_t into = typed("into", psm_type::integer, 10);
  const std::int32_t node = op(146);
  refer(node, r.symbol, 1);
  refer(node, into, reference_into);
  set(ccb_, ccb::latest_statement, node);
  set(ccb_, 85, 30);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(node), 0);
  EXPECT_EQ(mnemonics(), "CAL CBF SEE JMP EXI CLO");
  const auto ins = code();
  EXPECT_EQ(word(p), 1);
  // The call works on the block named by word 85 of the control block, set to 30 above, and does
  // not lay out one of its own.
  EXPECT_EQ(word(p + 1), 30);
  EXPECT_EQ(ins[4].position + ins[4].operands[0], ins[0].position) << "EXI back to the statement's start";
  // With no row the SEE raises first and then the JMP skips the EXI, so the routine is not left
  // and the CLO is reached.
  EXPECT_EQ(ins[3].position + ins[3].operands[0], ins[5].position);
  EXPECT_EQ(list(word(p + 3)), (std::vector<std::array<std::int32_t, 2>>{{get(into, 8), get(into, 9)}}));
}

// A client's CALL of a result-set procedure, which the implicit procedure wraps: its argument
// goes in as a CALL's does, and each row lands in the implicit procedure's own output list
// (the one its section descriptor names) and leaves the routine with it.
TEST_F(CallCode, ADirectResultSetProcedureCallFillsTheImplicitProceduresOutputList) {
  const SqltRoutine r = routine("rs", symbol_type::procedure, {1});
  const std::int32_t item = type(psm_type::integer, 10);
  set(item, attribute::next, get(r.symbol, symbol::attributes));
  set(r.symbol, symbol::attributes, item);
  constexpr std::int32_t outputs = 290;  // the output list: one entry, then its end
  set(program_, exec::section_descriptor::output_start, outputs);
  set(program_, outputs, 64);
  set(program_, outputs + 1, 10);
  set(program_, outputs + 2, -1);
  set(ccb_, ccb::implicit_routine, 1);
  set(ccb_, 85, 30);
  const std::int32_t a = typed("a", psm_type::integer, 10);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(call(146, r, {a})), 0);
  EXPECT_EQ(mnemonics(), "CAL CBF SEE JMP EXI CLO");
  const auto ins = code();
  EXPECT_EQ(word(p), 1);
  EXPECT_EQ(word(p + 1), 30);
  EXPECT_EQ(ins[4].position + ins[4].operands[0], ins[0].position) << "EXI back to the CAL";
  EXPECT_EQ(list(word(p + 2)), (std::vector<std::array<std::int32_t, 2>>{{get(a, 8), get(a, 9)}}));
  // The implicit procedure's list is a plain run of offset and length with -1 behind it, while a
  // descriptor's list puts a link first. The pair {64, 10} has to survive the change of form.
  EXPECT_EQ(list(word(p + 3)), (std::vector<std::array<std::int32_t, 2>>{{64, 10}}));
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::operand_stack), 0) << "the argument popped";
}

TEST_F(CallCode, AResultProcedureIsCheckedAgainstItsDescription) {
  struct Case {
    std::vector<std::int32_t> modes;
    std::int32_t declared_inputs;
    std::int32_t items;
    std::int32_t targets;
    std::string_view message;
  };
  // One disagreement per case: an OUT parameter, two declared inputs for one parameter, two result
  // columns for one target, and one column for two targets. The other counts are kept in step so
  // that the expected message is the one logged.
  const Case cases[] = {
      {{3}, 0, 1, 1, "SPGCE3: PTE_RESULT_PROCEDURE, Unexpected out paramaters"},
      {{1}, 2, 1, 1, "SPGCE3: PTE_RESULT_PROCEDURE, inpar mismatch"},
      {{}, 0, 2, 1, "SPGCE3: PTE_RESULT_PROCEDURE, out-par mismatch"},
      {{}, 0, 1, 2, "SPGCE3: PTE_RESULT_PROCEDURE, unexpected out parameters"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "q" + std::to_string(i++);
    const SqltRoutine r = routine(name, symbol_type::procedure, c.modes);
    set(r.description, 6, c.declared_inputs);
    for (std::int32_t k = 0; k < c.items; ++k) {
      // Each type on the routine's attribute chain counts as one result column.
      const std::int32_t item = type(psm_type::integer, 10);
      set(item, attribute::next, get(r.symbol, symbol::attributes));
      set(r.symbol, symbol::attributes, item);
    }
    const std::int32_t node = op(146);
    refer(node, r.symbol, 1);
    for (std::int32_t k = 0; k < c.targets; ++k) {
      refer(node, typed(name + "_t" + std::to_string(k), psm_type::integer, 10), reference_into);
    }
    set(ccb_, ccb::latest_statement, node);
    EXPECT_EQ(gen(node), status_internal) << c.message;
    EXPECT_TRUE(logged(c.message)) << c.message;
  }
  // A node without any routine reference has nothing to call and is refused too.
  const std::int32_t bare = op(146);
  EXPECT_EQ(gen(bare), status_internal);
  EXPECT_TRUE(logged("SPGCE3: PTE_RESULT_PROCEDURE, Invalid ARO"));
}

// Adds cursors that carry an access description, whose hold word decides the kind of request the
// cursor's query gets.
class CursorFetchCode : public SqlStatementCode {
 protected:
  // A declared cursor with its access description, opened.
  std::int32_t declared_cursor(std::string_view name, std::int32_t scroll, std::int32_t hold) {
    const std::int32_t cursor = variable(name, symbol_type::cursor);
    std::int32_t status = 0;
    std::int32_t access = 0;
    spbat3_c(&status, &pool_, 0, access_word::kind, &access, 0);
    set(access, access_word::scroll, scroll);
    set(access, access_word::hold, hold);
    set(access, attribute::next, get(cursor, symbol::attributes));
    set(cursor, symbol::attributes, access);
    EXPECT_EQ(status, 0);
    return cursor;
  }
};

// A FETCH from a query cursor calls the cursor's statement between the naming of the cursor
// and tests the outcome; "no data" is raised and skips the moves.
TEST_F(CursorFetchCode, AFetchFromAQueryCursorTestsTheOutcome) {
  struct Case {
    std::int32_t hold;
    std::int32_t kind;
  };
  for (const Case c : {Case{0, 1}, Case{1, 6}}) {
    const std::string name = "k" + std::to_string(c.hold);
    const std::int32_t cursor = declared_cursor(name, 0, c.hold);
    const std::int32_t target = typed("t" + name, psm_type::integer, 10);
    const std::int32_t fetch = op(148);
    refer(fetch, cursor, reference_value);
    // The target is hung on the FETCH node, yet it has to show up in the output list of the query
    // generated after it.
    refer(fetch, target, reference_into);
    // The FETCH must come before the query: it leaves the cursor and the kind 148 in the control
    // block, and these make the query produce a fetch and not the open of an implicit cursor.
    ASSERT_EQ(gen(fetch), 0);
    const std::int32_t query = statement(139);
    set(record_of(query), embedded::outputs, 1);
    integer_columns(query, 1);
    const std::int32_t from = get(ccb_, emit::next_position);
    const std::int32_t p = get(ccb_, called::call_status_area);
    ASSERT_EQ(gen(query), 0);
    // The two SDCs enclose the CAL so that diagnostics name the cursor. Without a row the SEE at
    // index 6 raises and the JMP at 7 skips the moves at 8 and 9, so neither the target's
    // indicator words nor the row count is touched by them.
    EXPECT_EQ(mnemonics(from), "SDC CAL SDC CBT CBF MVB SEE JMP MVB MVB");
    EXPECT_EQ(word(p), c.kind);
    EXPECT_EQ(word(p + 1), get(cursor, 8) / 4);
    EXPECT_EQ(list(word(p + 3)), (std::vector<std::array<std::int32_t, 2>>{{get(target, 8), get(target, 9)}}));
    const auto ins = code(from);
    EXPECT_EQ(ins[1].operands[0], p);
    EXPECT_EQ(ins[7].position + ins[7].operands[0], get(ccb_, emit::next_position)) << "JMP to the end";
    EXPECT_EQ(state_at_word(ins[6].operands[1]), "02000");
    EXPECT_EQ(ins[9].operands[0], get(cursor, 8) + 4 * exec::csdstg::rows)
        << "a row fetched counts in the block's rows, which a positioned change asks for";
    // Each turn has its own cursor and query, so the chain holds one record after the first turn
    // and two after the second; hold, being 0 and then 1, serves as the turn's number.
    EXPECT_EQ(called_count(), c.hold + 1) << "the statement is registered at its first FETCH";
    set(record_of(query), embedded::descriptor, 0);
    set(ccb_, ccb::cursor_statement, 0);
  }
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// The control block says that a FETCH is under way although no FETCH has named a cursor, so the
// query has nothing to fetch from.
TEST_F(CursorFetchCode, AQueryWithoutACurrentCursorIsRefusedUnderFetch) {
  set(ccb_, ccb::cursor_statement, 148);
  EXPECT_EQ(gen(statement(139)), status_internal);
  EXPECT_TRUE(logged("SPGCE3: PTE_DML_SELECT, No current cursor"));
}

// A FOR loop: the query opens an implicit cursor before the loop, the loop head fetches
// into the loop variable's fields and leaves for the cursor's close when no row is left. A
// query that ended with its row marks its end in the cursor block, and the next turn leaves
// before fetching again.
TEST_F(CursorFetchCode, AForLoopFetchesAtItsHeadAndClosesAfterItsEnd) {
  const std::int32_t k = typed("k", psm_type::integer, 10);
  const std::int32_t loop_row = row({type(psm_type::integer, 10), type(psm_type::varchar, 20)});
  const std::int32_t r = typed_as("r", loop_row, symbol_type::loop_variable);
  // No FETCH came before this query, so it opens a cursor of its own and emits just the OPN; the
  // CAL follows at the loop head.
  const std::int32_t query = statement(139);
  refer(query, k, reference_value);
  integer_columns(query, 2);
  const std::int32_t p = get(ccb_, called::call_status_area);
  ASSERT_EQ(gen(query), 0);
  EXPECT_EQ(mnemonics(), "OPN");
  const std::int32_t head = op(188);
  refer(head, r, reference_value);
  const std::int32_t loop_from = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(head), 0);
  // Stands in for the loop body's jump back. The distance is worked out before the JMP is emitted,
  // so it counts from the JMP's own position and is negative.
  emit("JMP", {loop_from - get(ccb_, emit::next_position)});
  ASSERT_EQ(gen(op(189)), 0);
  const auto ins = code();
  ASSERT_EQ(mnemonics(), "OPN CBT CAL CBT CBF JMP MVB JMP CLO");
  EXPECT_EQ(ins[0].operands[0], word(p + 1));
  EXPECT_EQ(ins[8].operands[0], word(p + 1));
  // The block's position and the index of the end mark both count words, and a move or compare
  // addresses bytes, so both are multiplied by 4.
  const std::int32_t ended = 4 * word(p + 1) + 4 * exec::csdstg::end_of_query;
  EXPECT_EQ(ins[1].operands[1], ended);
  EXPECT_EQ(ins[1].position + ins[1].operands[4], ins[8].position) << "ended: to the close";
  // There are three ways out of the CAL at index 2. A last row branches from 3 to the MVB at 6,
  // which marks the end and runs on into the body at 7. No row branches from 4 to the CLO at 8. An
  // ordinary row falls through to the JMP at 5, which skips the mark and goes to 7.
  EXPECT_EQ(ins[3].position + ins[3].operands[4], ins[6].position) << "the last row: its end marked";
  EXPECT_EQ(ins[4].position + ins[4].operands[4], ins[8].position) << "no row: to the close";
  EXPECT_EQ(ins[5].position + ins[5].operands[0], ins[7].position) << "a row: to the body";
  EXPECT_EQ(ins[6].operands[0], ended);
  EXPECT_EQ(word(p), 1);
  EXPECT_EQ(list(word(p + 2)).size(), 1U);
  const auto outputs = list(word(p + 3));
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0][0], get(r, 8));
  EXPECT_EQ(outputs[1][0], get(r, 8) + outputs[0][1]);
  // The end of the loop has to take the loop off the control block again, or a later statement
  // would still appear to be inside it.
  EXPECT_EQ(get(ccb_, ccb::open_for_loops), 0);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
  set(record_of(query), embedded::descriptor, 0);
}

}  // namespace
}  // namespace tavik::psm
