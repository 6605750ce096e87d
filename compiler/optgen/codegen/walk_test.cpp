// The code generator's entry and walk: the program of a root, its storage image with the
// constant 1, the prologue's user values and national-parameter checks, the program exits,
// the walk's errors, and the programs run on the MAE as the statement services run them.
#include "compiler/optgen/codegen/walk.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/instruction_emit.h"
#include "compiler/optgen/codegen/prologue.h"
#include "compiler/optgen/codegen/storage.h"
#include "exec/da2/mae_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::testing {
namespace {

namespace sd = exec::section_descriptor;
namespace rw = stmt::root;
using Words = std::vector<std::int32_t>;

using opcode::beg;
using opcode::end;
constexpr std::int32_t exi = exec::op::exi;
using opcode::uop;
using opcode::vdt;

class WalkTest : public CodegenTest {
 protected:
  // A root over a statement node of the given kind, with the given root words set. A query
  // is a SELECT of a query without tables and select list: the program delivers one empty row.
  std::int32_t root(std::int32_t kind, std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    const std::int32_t r = blank_node(stmt::size_words);
    const std::int32_t statement = blank_node(stmt::size_words);
    set_word(c, statement, stmt::kind, kind);
    if (kind == stmt::kind_code::cursor_spec) {
      const std::int32_t query = blank_node(stmt::size_words);
      set_word(c, query, stmt::kind, stmt::kind_code::query_spec);
      set_word(c, statement, stmt::cursor_spec::query, query);
    }
    set_word(c, r, stmt::kind, stmt::kind_code::root);
    set_word(c, r, rw::statement, statement);
    for (const auto& [w, v] : words) set_word(c, r, w, v);
    return r;
  }

  // A parameter marker of a type.
  std::int32_t parameter(std::int32_t code, std::int32_t length) {
    const std::int32_t type = blank_node(data_type::size_words);
    set_word(c, type, data_type::code, code);
    set_word(c, type, data_type::length, length);
    set_word(c, type, data_type::scale, -1);
    const std::int32_t p = blank_node(expr::size_words);
    set_word(c, p, expr::kind, expr::kind_code::host_variable);
    set_word(c, p, expr::data_type, type);
    return p;
  }

  // Generates the program of the root; the code block's words from the SECTION DESCRIPTOR on.
  Words generate(std::int32_t r) {
    std::int32_t area = 0;
    qqbeag(&c, r, &area);
    EXPECT_EQ(area, w().block.code_area);
    const std::int32_t words = (area_word(c, area, ws::header_used) - area_word(c, area, ws::header_user)) / 4;
    return block(0, words);
  }

  Words block(std::int32_t from, std::int32_t n) {
    Words out;
    for (std::int32_t i = 0; i < n; ++i) out.push_back(codegen::block_word(c, from + i));
    return out;
  }

  // The instructions of a generated block: SECTION DESCRIPTOR word 2 up to the storage image.
  static Words program_of(const Words& b) {
    return {b.begin() + b[sd::program_start], b.begin() + b[sd::storage_offset]};
  }

  // Runs a generated block on the MAE as the statement services do: the program loaded over
  // its declared storage, the data area a copy of the storage image. `prepare` fills the
  // session and the parameters, `check` reads the data area after the run; returns the
  // result code of END.
  template <class Prepare, class Check>
  std::optional<std::int32_t> run(const Words& b, Prepare prepare, Check check) {
    tavik::testing::MaeRun mae;
    tavik::testing::Assembler code;
    code.code() = program_of(b);
    const std::int32_t storage_words = b[sd::storage_size];
    EXPECT_LE(storage_words, tavik::testing::MaeRun::data_words);
    mae.load(code, 1);
    if (::testing::Test::HasFatalFailure()) return std::nullopt;
    std::memcpy(mae.data(), b.data() + b[sd::storage_offset], 4 * static_cast<std::size_t>(storage_words));
    prepare(mae);
    for (std::int32_t pc = mae.run(); mae.status(exec::rvec::action) == exec::action::suspend;) pc = mae.run(pc);
    check(mae);
    if (mae.status(exec::rvec::action) != exec::action::end) return std::nullopt;
    return mae.rvec(exec::rvec::rcode);
  }
};

TEST_F(WalkTest, AnEmptyStatementIsACompleteProgramWithTheConstantOne) {
  c.statement_type = 1;
  const Words b = generate(root(stmt::kind_code::cursor_spec));
  // 48 bytes of the machine, 2 of the root's own and the decimal 1: 52 bytes.
  EXPECT_EQ(b[sd::section_id], 1);
  EXPECT_EQ(b[sd::program_type], 1);
  EXPECT_EQ(b[sd::constant_size], 13);
  EXPECT_EQ(b[sd::storage_size], 13);
  EXPECT_EQ(b[sd::permanent_size], 0);
  EXPECT_EQ(b[b[sd::permanent_start]], -1);
  for (std::int32_t i = sd::compound_stack; i <= sd::current_user; ++i) EXPECT_EQ(b[static_cast<std::size_t>(i)], -1);
  EXPECT_EQ(program_of(b), (Words{beg, exi, 2, end, 1}));
  std::uint8_t one[2] = {};
  std::int32_t status = 0;
  const std::uint8_t text[] = {'1'};
  qqmcxc(&status, one, 1, text, 0, 1, 0);
  const auto* image = reinterpret_cast<const std::uint8_t*>(b.data() + b[sd::storage_offset]);
  EXPECT_EQ(image[48], one[0]);
  EXPECT_EQ(image[49], one[1]);
  const auto nothing = [](tavik::testing::MaeRun&) {};
  EXPECT_EQ(run(b, nothing, nothing), 1);
}

TEST_F(WalkTest, UserValuesAreFetchedOnceIntoTheirSlots) {
  const Words b = generate(root(stmt::kind_code::cursor_spec, {{rw::session_user_mark, 1}}));
  const Words program = program_of(b);
  ASSERT_EQ(program.size(), 1u + 5u + 2u + 2u);
  EXPECT_EQ((Words{program[0], program[1], program[2], program[4]}), (Words{beg, uop, 2, 128}));
  // A second reference to the same value finds its slot reserved.
  const codegen::UserValueSlot slot = w().gen.user_values[1];
  codegen::reserve_user_value(c, 2);
  EXPECT_EQ(w().gen.user_values[1].value, slot.value);
  EXPECT_EQ(program[3], slot.value);
  EXPECT_EQ(program[5], slot.length_slot);

  const auto session = [](tavik::testing::MaeRun& mae) {
    mae.records().usr(exec::usr::current_connected_ident_length) = 5;
    std::memcpy(&mae.records().usr(exec::usr::current_connected_ident), "carol", 5);
  };
  const auto filled = [&](tavik::testing::MaeRun& mae) {
    EXPECT_EQ(mae.text_at(slot.value + 1, 6), "carol ");
    EXPECT_EQ(tavik::testing::number_at(mae.data(), slot.length_slot, qqlsiz(codegen::user_value_length)), 5);
  };
  EXPECT_EQ(run(b, session, filled), 1);
}

TEST_F(WalkTest, NationalParametersAreCheckedInTheirOwnSlots) {
  c.statement_type = 57;  // a cursor read by row number: its row number leads the input list
  const std::int32_t list = new_cell(c, parameter(35, 4), new_cell(c, parameter(4, 3), new_cell(c, parameter(34, 2), 0)));
  const Words b = generate(root(stmt::kind_code::cursor_spec, {{rw::host_variables, list}}));
  ASSERT_EQ(b[sd::input_size], 4);
  const std::size_t entries = static_cast<std::size_t>(b[sd::input_start]);
  const std::int32_t nvarchar = b[entries + 2];
  const std::int32_t nchar = b[entries + 6];
  EXPECT_EQ(b[entries + 3], 13 + 2);  // 3 x 4 + 1 and the length slot of one digit
  const Words program = program_of(b);
  EXPECT_EQ(program, (Words{beg, vdt, 35, nvarchar, 4, nvarchar + 13, vdt, 34, nchar, 2, -1, exi, 2, end, 1}));
}

TEST_F(WalkTest, ProgramExitsFollowTheEndAtTheirLabels) {
  qbmemi(&c);
  qbopsd(&c);
  qbopst(&c, 2);
  qboppg(&c);
  w().gen.domain_check_flag = 1;
  w().gen.domain_check_label = qbglno(&c);
  w().gen.type_check_flag = 0;
  const std::int32_t duplicate = qbglno(&c);
  codegen::program_exits(c, 1, duplicate);
  EXPECT_EQ(program(), (Words{end, 1, end, -19269, end, -10102}));
  EXPECT_EQ(w().labels[static_cast<std::size_t>(duplicate)], 2);
  EXPECT_EQ(w().labels[static_cast<std::size_t>(w().gen.domain_check_label)], 4);
}

TEST_F(WalkTest, TheWalkIgnoresActionsItDoesNotKnowAndStopsAtItsLimits) {
  // The trees first: the tree's area takes no nodes once a code block is open.
  const std::int32_t ddl = root(stmt::kind_code::create_table);
  std::int32_t list = 0;
  const std::int32_t value = parameter(1, 5);
  for (std::int32_t i = 0; i < traversal_entries; ++i) list = new_cell(c, value, list);
  const std::int32_t deep = root(stmt::kind_code::cursor_spec, {{rw::prepared, list}});

  // Unknown actions are popped without effect, down to the end entry.
  traversal_push(c, codegen::action::end, 0, 0);
  for (const std::int32_t action : {3, 43, 99}) traversal_push(c, action, 0, 0);
  EXPECT_EQ(exit_code([&] { qbtrav(&c, 0); }), 0);
  EXPECT_EQ(c.traversal_depth, 0);

  std::int32_t area = 0;
  EXPECT_EQ(exit_code([&] { qqbeag(&c, ddl, &area); }), codegen::err::statement_kind);
  // A dynamic list longer than the traversal stack.
  c.traversal_depth = 0;
  qqwswb(&c, w().block.tree_area);
  EXPECT_EQ(exit_code([&] { qqbeag(&c, deep, &area); }), codegen::err::traversal_stack);
}

// The handlers copy a list before walking it backwards. The copy owns no memory, since the
// phase trap's longjmp skips destructors, and a list longer than the traversal stack ends the
// compilation as a push past the stack would.
TEST_F(WalkTest, ListCopiesKeepTheOrderAndStopAtTheTraversalStackSize) {
  std::int32_t list = 0;
  for (const std::int32_t v : {4, 3, 2, 1}) list = new_cell(c, v, list);
  codegen::ListElements e = codegen::list_elements(c, list);
  EXPECT_EQ(Words(e.rbegin(), e.rend()), (Words{4, 3, 2, 1}));
  e.append(c, list);
  e.erase_if([](std::int32_t v) { return v % 2 == 0; });
  EXPECT_EQ(Words(e.begin(), e.end()), (Words{1, 3, 1, 3}));

  std::int32_t longest = 0;
  for (std::size_t i = 0; i < codegen::ListElements::capacity; ++i) longest = new_cell(c, 7, longest);
  EXPECT_EQ(exit_code([&] {
              EXPECT_EQ(codegen::list_elements(c, longest).size(), codegen::ListElements::capacity);
            }),
            0);
  const std::int32_t too_long = new_cell(c, 7, longest);
  EXPECT_EQ(exit_code([&] { codegen::list_elements(c, too_long); }), codegen::err::traversal_stack);
}

}  // namespace
}  // namespace tavik::compiler::testing
