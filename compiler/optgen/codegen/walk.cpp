// The code generator's entry and walk (walk.h).
#include "compiler/optgen/codegen/walk.h"

#include <array>
#include <cstring>
#include <new>

#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/data_changes.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/queries.h"
#include "compiler/optgen/codegen/scans.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::codegen {
namespace {

namespace sdw = exec::section_descriptor;
namespace rw = stmt::root;

constexpr std::int32_t end_op = exec::op::end;
// Start value of the second key_compare word, set by qqbeag for each program.
constexpr std::int32_t no_key_compare = -90'000;
// This and the two codes below are the result codes of the failure exits, each the operand of an
// END.
constexpr std::int32_t duplicate_row = -19'269;
constexpr std::int32_t domain_violation = -10'102;
constexpr std::int32_t type_violation = -10'109;
// Statement types whose first table's read-set id the program copies.
constexpr std::int32_t type_select_update = 2;
constexpr std::int32_t type_row_number_update = 58;

// Binds the label to the address of the next instruction and then emits the END there, so a jump
// to the label ends the program with the code. Binding after the emit would send the jump past the
// END.
void walk_bind_end(CompileContext& c, std::int32_t label, std::int32_t code) {
  qbptla(&c, label, qbgnia(&c));
  qbemt2(&c, end_op, code);
}

// A data change's triggers join the statement's routine calls: a trigger node is laid out
// as a routine-call record (program id, time, granularity, transition references, the CSD
// word), so the descriptors and the CAL of each trigger come from the one chain. Appended
// after the calls the query's functions make; a chain handed over once stays.
void walk_chain_triggers(CompileContext& c) {
  // The two layouts are declared apart but read through the same word numbers. Moving a field in
  // one of them stops the build here instead of making the call code read the wrong trigger word.
  static_assert(compiler::trigger::size_words == compiler::routine_call::size_words);
  static_assert(compiler::trigger::description == call_word::program &&
                compiler::trigger::time == call_word::kind &&
                compiler::trigger::granularity == call_word::granularity);
  static_assert(compiler::trigger::old_table == call_word::old_table &&
                compiler::trigger::new_table == call_word::new_table &&
                compiler::trigger::old_row == call_word::old_row &&
                compiler::trigger::new_row == call_word::new_row);
  if (c.trigger_chain == 0) return;
  if (c.routine_calls == 0) {
    c.routine_calls = c.trigger_chain;
    return;
  }
  std::int32_t last = c.routine_calls;
  for (;;) {
    // Meeting the first trigger means the chain was joined before. Going on to the tail and
    // linking it again would close the list into a ring, and later walks over it would not end.
    if (last == c.trigger_chain) return;
    const std::int32_t next = get_word(c, last, call_word::next);
    if (next == 0) break;
    last = next;
  }
  // Calls A, B and triggers T1, T2 become A, B, T1, T2.
  set_word(c, last, call_word::next, c.trigger_chain);
}

// The stored form of the constant 1, the same in every program: converted once.
struct WalkConstantOne {
  std::array<std::uint8_t, 32> value{};
  // The conversion's status is kept with the value, because the conversion runs once while
  // walk_root has to report a failure for each compilation.
  std::int32_t status = 0;
};
const WalkConstantOne& walk_constant_one() {
  // A local static is initialised once, even when several threads compile at the same time, and is
  // read-only afterwards.
  static const WalkConstantOne one = [] {
    WalkConstantOne o;
    static constexpr std::uint8_t text[] = {'1'};
    qqmcxc(&o.status, o.value.data(), 1, text, 0, 1, 0);
    return o;
  }();
  return one;
}

// The statement's root: stacks, SECTION DESCRIPTOR, storage image with the constant 1, the
// descriptor lists, then the statement itself.
void walk_root(CompileContext& c, std::int32_t root) {
  WorkArea& w = work_area(c);
  qbqini(&c);
  qbsini(&c);
  qbgini(&c);
  w.condition_top = -1;
  w.q(1) = 0;
  for (std::int32_t k = 0; k < 4; ++k) w.gen.user_value_flags[static_cast<std::size_t>(k)] = get_word(c, root, rw::user_mark + k);
  w.gen.dynamic_list = get_word(c, root, rw::prepared);
  w.gen.cleared_area_size = get_word(c, root, rw::typed_null_length);
  w.gen.input_parameters = get_word(c, root, rw::host_variables);

  qbopsd(&c);
  // The size asked for is the constant area plus 2 bytes, and 2 more for each element of the
  // dynamic list: three elements add 2 + 2 * 3 = 8 bytes.
  qbopst(&c, get_word(c, root, rw::constant_area) + 2 + 2 * qqlcnt(&c, w.gen.dynamic_list));
  // The constant 1 of the single-value and DISTINCT tests: always the first constant.
  const std::int32_t one_bytes = qqnwdt(1);
  const std::int32_t one = qbcsal(&c, one_bytes);
  const WalkConstantOne& constant_one = walk_constant_one();
  // The size check guards the copy below, which would otherwise read past the 32 bytes of the
  // converted value.
  if (constant_one.status != 0 || one_bytes > static_cast<std::int32_t>(constant_one.value.size()))
    internal_error(c, "QBE: qbtrav", err::constant_conversion);
  std::memcpy(qbstad(&c, one), constant_one.value.data(), static_cast<std::size_t>(one_bytes));

  // The triggers must join the chain before routine_calls is tested below; a statement with
  // triggers but no routine calls would otherwise get no descriptors for them.
  walk_chain_triggers(c);
  const std::int32_t permanent = qqrevl(&c, get_word(c, root, rw::table_references));
  // The head changes with the reversal, so it is stored back and later readers of the root see the
  // same order as the descriptors.
  set_word(c, root, rw::table_references, permanent);
  const std::int32_t temporary = get_word(c, root, rw::temporary_references);
  qbctdl(&c, permanent, temporary);
  qbclpl(&c, w.gen.dynamic_list);
  qbcinp(&c, w.gen.input_parameters);
  if (c.routine_calls != 0) qbccsd(&c);

  std::int32_t read_set = 0;
  // Other statement types, and statements without a table, keep a read-set offset of 0. A
  // temporary table takes precedence over a permanent one.
  if ((c.statement_type == type_select_update || c.statement_type == type_row_number_update) &&
      (permanent != 0 || temporary != 0)) {
    if (temporary == 0) {
      // The factor 4 turns a word number into a byte offset: if qbgttd gives 20, the result is 4 *
      // 29 = 116.
      read_set = 4 * (qbgttd(&c, get_word(c, permanent, ws::cell_element)) + 9);
    } else {
      const std::int32_t first = get_word(c, temporary, ws::cell_element);
      read_set = 4 * (qbgttd(&c, first) - 1) + tda_header_bytes + get_word(c, first, sco_word::extra_offset);
    }
  }
  set_descriptor_word(c, sdw::read_set_offset, read_set);
  // Without a typed null the offset keeps the -1 that qqbeag gave it.
  if (get_word(c, root, rw::typed_null) != 0) w.gen.cleared_area_offset = qbsbal(&c, w.gen.cleared_area_size);
  // The statement is not generated here but pushed, so qbtrav takes it up after this handler
  // returns, when the storage image and the descriptor lists are in place.
  traversal_push(c, action::statement, 0, get_word(c, root, rw::statement));
}

void walk_statement(CompileContext& c, std::int32_t root, std::int32_t sub_action, std::int32_t node) {
  namespace kc = stmt::kind_code;
  // The kind picks the handler. The data changes are recognised as a range, so their kind codes
  // must stay contiguous; a kind outside these cases, such as CREATE TABLE, ends in the internal
  // error.
  const std::int32_t kind = get_word(c, node, stmt::kind);
  if (kind == kc::root) {
    walk_root(c, node);
  } else if (kind == kc::cursor_spec) {
    select_statement(c, root, sub_action, node);
  } else if (kind == kc::query_spec) {
    query_specification(c, root, sub_action, node);
  } else if (kind == kc::query_expression) {
    set_operation(c, sub_action, node);
  } else if (kind >= kc::delete_searched && kind <= kc::insert) {
    data_change(c, root, sub_action, node);
  } else {
    internal_error(c, "QBE: qbtrav", err::statement_kind);
  }
}

}  // namespace

void program_exits(CompileContext& c, std::int32_t code, std::int32_t duplicate_label) {
  // The regular END comes first so that a normal run stops before the failure exits. With code 1,
  // a duplicate label and a used domain check the words are END 1, END -19269, END -10102, and the
  // two labels are bound to 2 and 4.
  qbemt2(&c, end_op, code);
  if (duplicate_label != 0) walk_bind_end(c, duplicate_label, duplicate_row);
  check_exits(c);
}

void check_exits(CompileContext& c) {
  // The flag decides, not the label: qbtrav clears the flags but not the labels, so a label has a
  // meaning only while its flag is set.
  const GeneratorWords& g = work_area(c).gen;
  if (g.domain_check_flag != 0) walk_bind_end(c, g.domain_check_label, domain_violation);
  if (g.type_check_flag != 0) walk_bind_end(c, g.type_check_label, type_violation);
}

}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
namespace cg = tavik::compiler::codegen;

void qqbeag(CompileContext* context, std::int32_t root, std::int32_t* program_area) {
  tavik::compiler::stubs::run_code_generator_hook(*context);
  // The work area's words are set before they are read: no clearing of its 150 KB.
  cg::WorkArea& w = *::new (context->phase_work_area) cg::WorkArea;
  // Pushed first, the end entry lies below all work of this walk. Popping it stops qbtrav, and
  // entries already on the stack stay untouched.
  tavik::compiler::traversal_push(*context, cg::action::end, 0, 0);
  qbmemi(context);
  cg::GeneratorWords& g = w.gen;
  // From here on -1 stands for an offset or slot not reserved yet, while labels start at 0, which
  // means none. A new word that is read before it is written needs its start value here too.
  g.expression_start = {-1, -1, -1};
  for (cg::UserValueSlot& slot : g.user_values) slot = {-1, 0, -1};
  g.time_stamp_offset = -1;
  g.time_stamp_length = 0;
  g.row_number_parameter = -1;
  g.row_number_slot = -1;
  g.row_counter = -1;
  g.duplicate_row_label = 0;
  g.row_number_read = 0;
  g.fill_loop = 0;
  g.fill_table = 0;
  g.row_number_exit_label = 0;
  g.row_number_exit_bound = 0;
  g.cleared_area_offset = -1;
  g.header_templates = {-1, -1};
  w.key_compare[0] = 0;
  w.key_compare[1] = cg::no_key_compare;
  g.expression_end = {0, 0};
  w.q(9) = 0;
  w.q(10) = 0;
  // This entry lies above the end entry and is popped first; its node is the root, which leads to
  // walk_root.
  tavik::compiler::traversal_push(*context, cg::action::statement, 0, root);
  qbtrav(context, root);
  // Reached after the walk has come to its end entry, so an internal error on the way leaves
  // without closing the block.
  qbmemc(context, program_area);
}

void qbtrav(CompileContext* context, std::int32_t root) {
  namespace act = cg::action;
  CompileContext& c = *context;
  cg::WorkArea& w = cg::work_area(c);
  // Both flags must be 0 before the first handler runs, since check_exits emits an exit for each
  // one that is set.
  w.gen.domain_check_flag = 0;
  w.gen.type_check_flag = 0;
  w.gen.or_bookkeeping.fill(0);
  w.gen.walk_flag = 0;
  w.condition = {0, 0, 0};
  w.target = {};
  tavik::compiler::TraversalEntry e{};
  while (tavik::compiler::traversal_pop(c, e)) {
    switch (e.action) {
      case act::end:
        return;
      case act::expression:
        // qbeexp takes the node before the sub-action, the reverse of the other handlers.
        qbeexp(context, e.node, e.sub_action);
        break;
      case act::expression_list:
      case act::expression_list_too: {
        // qqxlps needs a place for its count, but the walk has no use for it: the elements come
        // back as expression entries of their own.
        std::int32_t count = 0;
        qqxlps(context, act::expression, 0, e.node, &count);
        break;
      }
      case act::statement:
        cg::walk_statement(c, root, e.sub_action, e.node);
        break;
      case act::select_item:
        cg::select_item(c, e.sub_action, e.node);
        break;
      case act::select_list:
        cg::select_list(c, e.sub_action, e.node);
        break;
      case act::from_element:
        cg::from_element(c, e.sub_action, e.node);
        break;
      case act::from_list:
        cg::from_list(c, e.node);
        break;
      case act::table_scan:
        cg::table_scan(c, e.sub_action, e.node);
        break;
      case act::subquery:
        cg::kept_subquery(c, e.sub_action, e.node);
        break;
      case act::outer_join:
        cg::outer_join(c, e.sub_action, e.node);
        break;
      case act::check_item:
        // Here the entry's sub-action and node are the two operands of the instruction and not a
        // step and a tree node. Because the check waits on the stack, it is emitted after the
        // entries pushed above it.
        qbemt3(context, cg::op::sdi, e.sub_action, e.node);
        break;
      default:
        break;  // not an action of this walk
    }
  }
}
