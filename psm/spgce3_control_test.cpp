/*
 * Checks the code generated for transaction and session statements, SIGNAL and RESIGNAL, compound
 * brackets, condition checks, status resets and row initialisation, by generating small hand-built
 * nodes and decoding the instructions that come out. The fixture first lays out a compound table
 * and a condition-stack word; its helpers then make symbols and attributes in the shared pool and
 * hang them on nodes. A test passes a node to gen and compares the decoded operands, the data area
 * and the control-block words with what it expects. Code accumulates within a test, so begin
 * brackets must be generated before their ends.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "exec/records/handler_tables_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgce3.h"
#include "psm/spgis3.h"
#include "psm/spgpg3.h"
#include "psm/spsem3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::psm {
namespace {

// Attribute kind under which compound() creates its record; the words set there belong to this
// kind's layout.
constexpr std::int32_t ctl_compound_kind = 17;

class ControlCode : public testing::CodeGenTest {
 protected:
  // The base set-up has to run first, because the words written here go into the program and
  // control block it prepares. The program start is the word before begin_, and jump targets
  // counted from the code start are measured from it.
  void SetUp() override {
    CodeGenTest::SetUp();
    // The frame's compound hierarchy: room for four entries, then the end.
    set(program_, exec::section_descriptor::compound_hierarchy, ctl_table);
    set(program_, ctl_table + 4 * exec::csh::words, exec::csh::end);
    set(ccb_, ccb::next_compound_entry, ctl_table);
    set(ccb_, ccb::condition_stack, ctl_stack_word);
    set(program_, exec::section_descriptor::program_start, begin_ - 1);
  }

  // A node of the kind with a reference to symbol s.
  std::int32_t referring(std::int32_t kind, std::int32_t s) {
    std::int32_t status = 0;
    std::int32_t n = 0;
    // The node is created with its reference attribute in one call, so the symbol is already
    // attached when gen sees it.
    spasn2_c(&status, &pool_, ccb_, 0, &n, kind, 0, 0, attribute::reference, s);
    EXPECT_EQ(status, 0);
    return n;
  }
  // The label travels as a number in a label attribute, not as a name; the LEA generated from this
  // node carries that number as its operand.
  std::int32_t labelled_leave(std::int32_t label) {
    const std::int32_t n = op(178);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, labels::label_kind, label);
    EXPECT_EQ(status, 0);
    return n;
  }
  // Stores the text exactly as given. A character literal therefore needs its quotes inside the
  // text, as in "'45000'", while an integer literal is bare digits.
  std::int32_t stored(std::string_view text, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, testing::text_bytes(text), testing::text_size(text), 0, 0, type);
    EXPECT_EQ(status, 0);
    return s;
  }
  // A declared condition, with the SQLSTATE literal when one is given.
  std::int32_t condition(std::string_view name, std::string_view sqlstate = {}) {
    // Without a SQLSTATE the symbol has no reference attribute, and the signal tests expect such a
    // condition to be raised by its key instead of by a state.
    const std::int32_t s = stored(name, symbol_type::condition);
    if (!sqlstate.empty()) {
      std::int32_t status = 0;
      std::int32_t reference = 0;
      spbat3_c(&status, &pool_, 0, attribute::reference, &reference, stored(sqlstate, symbol_type::constant));
      EXPECT_EQ(status, 0);
      set(s, symbol::attributes, reference);
    }
    return s;
  }
  // A compound bracket node (173, 174) carrying the compound attribute h.
  std::int32_t bracket(std::int32_t kind, std::int32_t h) {
    // The attribute goes to the front of the new node's list, and its link is rewritten on each
    // call. That lets one compound record serve the begin node (173) and later the end node (174),
    // provided the begin has been generated before the end is built.
    const std::int32_t n = op(kind);
    set(h, attribute::next, get(n, node::attributes));
    set(n, node::attributes, h);
    return n;
  }
  // Word 10 is left for the generator, which stores there the position of the compound's table
  // entry; the nesting test reads it back.
  std::int32_t compound(std::int32_t id, std::int32_t owner, std::int32_t type, std::int32_t mark) {
    std::int32_t status = 0;
    std::int32_t h = 0;
    spbat3_c(&status, &pool_, 0, ctl_compound_kind, &h, 0);
    EXPECT_EQ(status, 0);
    set(h, 3, id);
    set(h, 4, owner);
    set(h, 5, type);
    set(h, 11, mark);
    return h;
  }
  // The offset counts bytes from the start of the data area. The length must be passed, as the
  // text there is not read up to a terminator.
  std::string data_text(std::int32_t offset, std::int32_t length) {
    const auto* bytes = reinterpret_cast<const char*>(address(&pool_, get(ccb_, emit::data), 0));
    return {bytes + offset, static_cast<std::size_t>(length)};
  }
  // Takes the state without quotes, unlike the stored literal, and gives the integer expected in
  // the data word a SEE points to.
  static std::int32_t packed(const char* state) {
    std::array<std::int32_t, 2> st{};
    std::int32_t value = 0;
    lrsqlstateint2_c(st.data(), &value, state, 0);
    return value;
  }

  static constexpr std::int32_t ctl_table = 40;  // program word of the first CSH entry
  // SetUp stores this number in the control block, and the tests expect it back as the first
  // operand of BCS and SCA.
  static constexpr std::int32_t ctl_stack_word = 30;
};

TEST_F(ControlCode, TheseKindsHaveTheirGeneratorInTheTable) {
  const auto pending = node_kinds_still_to_generate();
  for (std::int32_t kind = 150; kind <= 184; ++kind) {
    // These four kinds are passed over, so the test says nothing about whether they have a
    // generator.
    if (kind == 177 || kind == 180 || kind == 181 || kind == 182) continue;
    EXPECT_EQ(std::ranges::find(pending, kind), pending.end()) << kind;
  }
}

// Each transaction or session statement is one instruction with the executor's code.
TEST_F(ControlCode, TransactionAndSessionStatementsAreOneInstruction) {
  namespace sc = exec::stm_code;
  const struct {
    std::int32_t kind;
    std::string_view mnemonic;
    std::vector<std::int32_t> operands;
  } cases[] = {
      {150, "STM", {sc::transaction_view_2, 0}},  {151, "STM", {sc::transaction_view_3, 0}},
      {152, "STM", {sc::transaction_start_2, 0}}, {153, "STM", {sc::transaction_start_1, 0}},
      {154, "STM", {7, 0}},                       {157, "STM", {10, 0}},
      {158, "STM", {sc::next_read_write_31, 0}},  {159, "STM", {sc::next_read_write_0, 0}},
      {161, "STM", {13, 0}},                      {164, "STM", {16, 0}},
      {165, "STM", {11, 0}},                      {166, "STM", {12, 0}},
      {168, "ETR", {exec::etr_code::commit}},     {169, "ETR", {exec::etr_code::rollback}},
      {170, "STR", {}},
  };
  for (const auto& c : cases) {
    // Taken before generating, so that code(from) decodes this case's instructions and not those
    // of the cases before it.
    const std::int32_t from = get(ccb_, emit::next_position);
    ASSERT_EQ(gen(op(c.kind)), 0) << c.kind;
    const auto emitted = code(from);
    // An assertion that stops the test, since the next lines index the first instruction.
    ASSERT_EQ(emitted.size(), 1u) << c.kind;
    EXPECT_EQ(emitted[0].mnemonic, c.mnemonic) << c.kind;
    EXPECT_EQ(emitted[0].operands, c.operands) << c.kind;
  }
  // The diagnostics sizes carry the number written.
  const std::int32_t size = stored("25", symbol_type::integer_literal);
  // Both kinds refer to the same literal "25", and the number itself is expected as the second
  // operand, not the address of a constant.
  for (const auto& [kind, stm] : {std::pair{160, sc::transaction_diagnostics_size},
                                  std::pair{167, sc::session_diagnostics_size}}) {
    const std::int32_t from = get(ccb_, emit::next_position);
    ASSERT_EQ(gen(referring(kind, size)), 0) << kind;
    const auto emitted = code(from);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].operands, (std::vector<std::int32_t>{stm, 25})) << kind;
  }
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// A routine stored without a check reaches its code generation with the size as written: one
// the semantic pass refuses (a variable, 0, a negative number, one beyond the integer range)
// ends the generation with the pass's diagnostics-size status, not as an internal error, and
// emits nothing.
TEST_F(ControlCode, ADiagnosticsSizeTheCheckRefusesEndsTheGenerationWithItsStatus) {
  // The symbol's text stays the positive "5"; the sign sits in its data-type attribute, so a check
  // that read the text alone would accept it.
  const std::int32_t negative = stored("5", symbol_type::integer_literal);
  std::int32_t status = 0;
  std::int32_t type = 0;
  spbat3_c(&status, &pool_, 0, attribute::data_type, &type, psm_type::integer);
  ASSERT_EQ(status, 0);
  set(type, 5, 1);  // the literal's minus sign
  set(negative, symbol::attributes, type);
  // The last size is one more than 2147483647, the largest signed 32-bit value, so it cannot be
  // held in the operand.
  for (const std::int32_t size :
       {stored("A", symbol_type::variable), stored("0", symbol_type::integer_literal), negative,
        stored("2147483648", symbol_type::integer_literal)}) {
    const std::int32_t from = get(ccb_, emit::next_position);
    EXPECT_EQ(gen(referring(160, size)), status_diagnostics_size) << get(size, symbol::type);
    EXPECT_TRUE(code(from).empty());
  }
}

// SIGNAL and RESIGNAL: what the SEE raises, and around it the name of a declared condition
// set for the diagnostics and cleared again.
TEST_F(ControlCode, SignalsRaiseTheirConditionWithTheExecutorsKinds) {
  namespace sk = exec::see_kind;
  const std::int32_t state = stored("'45000'", symbol_type::constant);
  const std::int32_t with_state = condition("DIVIDE", "'22012'");
  const std::int32_t keyed = condition("OOPS");
  const struct {
    std::int32_t kind;
    std::int32_t symbol;
    std::int32_t see;
    std::int32_t value;  // in the SEE's word
    std::string_view name;
  } cases[] = {
      {171, state, sk::sqlstate, packed("45000"), ""},
      {171, with_state, sk::sqlstate, packed("22012"), "DIVIDE"},
      {171, keyed, sk::condition_key, condition_key(&pool_, keyed), "OOPS"},
      {172, state, sk::resignal_sqlstate, packed("45000"), ""},
      {172, keyed, sk::resignal_condition_key, condition_key(&pool_, keyed), "OOPS"},
  };
  for (const auto& c : cases) {
    const std::int32_t from = get(ccb_, emit::next_position);
    ASSERT_EQ(gen(referring(c.kind, c.symbol)), 0) << c.kind << " " << c.value;
    const auto emitted = code(from);
    std::string shape;
    for (const auto& i : emitted) shape += (shape.empty() ? "" : " ") + i.mnemonic;
    // An empty name marks a bare SQLSTATE: there is no condition name to record, hence a lone SEE
    // with no SDC around it.
    if (c.name.empty()) {
      ASSERT_EQ(shape, "SEE") << c.value;
    } else {
      ASSERT_EQ(shape, "SDC SEE SDC") << c.name;
      EXPECT_EQ(emitted[0].operands[0], 9);
      // The SDC operands after the item number are a byte offset and a length in the data area;
      // for DIVIDE the length is 6.
      EXPECT_EQ(data_text(emitted[0].operands[1], emitted[0].operands[2]), c.name);
      EXPECT_EQ(emitted[2].operands, (std::vector<std::int32_t>{9, 0, 0}));
    }
    // The SEE is the first instruction when it stands alone and the second when an SDC comes
    // before it.
    const auto& see = emitted[c.name.empty() ? 0 : 1];
    EXPECT_EQ(see.operands[0], c.see) << c.name << c.value;
    // The second operand is a word number in the data area, so the value is looked up there before
    // comparing.
    EXPECT_EQ(data_word(see.operands[1]), c.value) << c.name << c.value;
  }
  // The key is the handler's: the symbol's pool index would mean nothing to another compile.
  EXPECT_NE(condition_key(&pool_, keyed), keyed);

  const std::int32_t from = get(ccb_, emit::next_position);
  // With no symbol attached, the node re-raises the current condition: one SEE whose second
  // operand is 0, as there is no value to point to.
  ASSERT_EQ(gen(op(172)), 0);
  const auto bare = code(from);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].mnemonic, "SEE");
  EXPECT_EQ(bare[0].operands, (std::vector<std::int32_t>{sk::resignal_current, 0}));
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// Nested compounds: their table entries, the mark of a compound that keeps one, the end
// positions, and the current compound restored in reverse order.
TEST_F(ControlCode, NestedCompoundsWriteTheirEntriesAndRestoreTheCurrentOne) {
  const std::int32_t outer = compound(1, 0, 0, 0);
  // The second compound names the first as its owner and asks for a mark, which is why one SMK
  // follows the two BCS.
  const std::int32_t inner = compound(2, 1, 1, 1);
  set(ccb_, ccb::compound, 0);
  ASSERT_EQ(gen(bracket(173, outer)), 0);
  ASSERT_EQ(gen(bracket(173, inner)), 0);
  EXPECT_EQ(get(ccb_, ccb::compound), inner);
  EXPECT_EQ(mnemonics(), "BCS BCS SMK");
  const auto begun = code();
  EXPECT_EQ(begun[0].operands, (std::vector<std::int32_t>{ctl_stack_word, 1, 0}));
  EXPECT_EQ(begun[1].operands, (std::vector<std::int32_t>{ctl_stack_word, 2, 1}));

  const std::int32_t first = ctl_table;
  const std::int32_t second = ctl_table + exec::csh::words;
  // The entries are handed out in order from the start of the table, and each compound record
  // remembers the position of its own.
  EXPECT_EQ(get(outer, 10), first);
  EXPECT_EQ(get(inner, 10), second);
  EXPECT_EQ(get(ccb_, ccb::next_compound_entry), second + exec::csh::words);
  const auto entry = [&](std::int32_t k) {
    std::vector<std::int32_t> words;
    for (std::int32_t i = 0; i < 4; ++i) words.push_back(get(program_, k + i));
    return words;
  };
  EXPECT_EQ(entry(first), (std::vector<std::int32_t>{1, 1, -1, -1}));
  // The third word links to the owner's table position, 40 here, not to the owner's number 1; the
  // outermost compound has -1 in its place.
  EXPECT_EQ(entry(second), (std::vector<std::int32_t>{2, 2, first, -1}));
  EXPECT_EQ(get(program_, second + exec::csh::mark_word), begun[2].operands[0]) << "SMK's word";

  // Read before the end bracket is generated, so the expected end position is that of the ECS
  // itself and not of the instruction after it.
  const std::int32_t inner_end = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(bracket(174, inner)), 0);
  EXPECT_EQ(get(ccb_, ccb::compound), outer);
  const std::int32_t outer_end = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(bracket(174, outer)), 0);
  EXPECT_EQ(get(ccb_, ccb::compound), 0);
  EXPECT_EQ(get(program_, second + exec::csh::end_position), inner_end);
  EXPECT_EQ(get(program_, first + exec::csh::end_position), outer_end);
  EXPECT_EQ(mnemonics(), "BCS BCS SMK ECS ECS");

  // Inside the handler, the rollback goes to the mark of its entry.
  set(ccb_, ccb::current_handler_entry, second);
  const std::int32_t from = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(op(184)), 0);
  const auto rollback = code(from);
  ASSERT_EQ(rollback.size(), 1u);
  EXPECT_EQ(rollback[0].mnemonic, "RMK");
  // SMK, the table entry and RMK have to agree on one word, otherwise the rollback would go to a
  // mark that was not set for this compound.
  EXPECT_EQ(rollback[0].operands[0], begun[2].operands[0]);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

TEST_F(ControlCode, CompoundBeginsThatContradictTheTableFail) {
  const struct {
    std::int32_t owner, type;
    std::string_view name;
  } cases[] = {
      {7, 0, "SPGCE3: CSH owner not found"},
      {0, -1, "SPGCE3: Unexpected ACH_HANDLER value"},
  };
  for (const auto& c : cases) {
    // The first case names an owner, 7, that has no entry in the table; the second has no owner
    // but a type of -1. Both must end with the internal status and log their message.
    EXPECT_EQ(gen(bracket(173, compound(3, c.owner, c.type, 0))), status_internal) << c.name;
    EXPECT_TRUE(logged(c.name)) << c.name;
  }
  EXPECT_EQ(get(ccb_, ccb::next_compound_entry), ctl_table) << "no entry written";
}

// The condition-stack check jumps to where the code goes on after it, counted from the
// start of the code.
TEST_F(ControlCode, ConditionCheckTargetsItsEndFromTheCodeStart) {
  ASSERT_EQ(gen(op(175)), 0);
  ASSERT_EQ(gen(labelled_leave(4)), 0);
  // Node 176 emits nothing of its own and only closes the check, so the position noted here is
  // where the jump has to land.
  const std::int32_t after = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(op(176)), 0);
  const auto emitted = code();
  ASSERT_EQ(mnemonics(), "SCA LEA");
  EXPECT_EQ(emitted[0].operands[0], ctl_stack_word);
  // If begin_ were 100 and the code went on at 106, the operand would be 106 - 99 = 7: the first
  // code word counts as 1.
  EXPECT_EQ(emitted[0].operands[1], after - (begin_ - 1));
  EXPECT_EQ(emitted[1].operands[0], 4) << "LEAVE names its label";
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

// The status reset moves "0" into the return status and the word before it.
TEST_F(ControlCode, StatusResetAndRowInitialisation) {
  ASSERT_EQ(gen(op(179)), 0);
  const auto reset = code();
  ASSERT_EQ(mnemonics(), "MVB MVB");
  // MVB addresses bytes, so the word numbers of the status fields are multiplied by 4.
  EXPECT_EQ(reset[0].operands[0], 4 * exec::rvec::return_status);
  EXPECT_EQ(reset[1].operands[0], 4 * exec::rvec::reserved);
  EXPECT_EQ(reset[0].operands[1], reset[1].operands[1]) << "one shared literal";

  // A row of INTEGER and CHAR(3): one block, nulled, then shared out field by field.
  const std::int32_t r = row({type(psm_type::integer, 10), type(psm_type::character, 3)});
  const std::int32_t v = typed_as("R", r);
  const std::int32_t from = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(referring(183, v)), 0);
  const auto init = code(from);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].mnemonic, "SNV");
  // Offset and size are read after generation, because the SNV operands must match the storage the
  // variable holds by then.
  const std::int32_t at = get(v, storage_word::offset);
  const std::int32_t size = get(v, storage_word::size);
  EXPECT_EQ(init[0].operands, (std::vector<std::int32_t>{at, size}));
  EXPECT_EQ(get(r, attribute::type_length), size);
  // Walks the fields in declaration order, each expected to start where the previous one ended.
  // Ending exactly at the row's offset plus its size shows that there is neither a gap nor an
  // overlap.
  std::int32_t next = at;
  for (std::int32_t ref = get(r, attribute::type_fields); ref != 0; ref = get(ref, attribute::next)) {
    const std::int32_t field = get(ref, attribute::symbol);
    EXPECT_EQ(get(field, storage_word::offset), next);
    next += get(field, storage_word::size);
  }
  EXPECT_EQ(next, at + size);
  EXPECT_EQ(load_check().code, 0) << load_check().position;
}

}  // namespace
}  // namespace tavik::psm
