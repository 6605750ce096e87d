// Emitting instructions by operand list (instruction_emit.h).
#include "compiler/optgen/codegen/instruction_emit.h"

#include <array>
#include <span>

#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen {

std::int32_t emit(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                  std::int32_t label) {
  // The longest instruction an emitter takes has 14 operands.
  constexpr std::size_t most_operands = 14;
  // Checked before anything is written, so an oversized list ends as an internal error with no
  // part of the instruction emitted.
  if (operands.size() > most_operands) internal_error(c, "QBE: qbemit", err::switch_case);
  const std::int32_t* a = operands.begin();
  std::int32_t at = 0;
  // Only the emitters of two to four operands can merge or turn a move into another; the
  // others append the instruction as it is, which emit_unmerged does without their copies.
  switch (operands.size()) {
    case 2: at = qbemt3(&c, op, a[0], a[1]); break;
    case 3: at = qbemt4(&c, op, a[0], a[1], a[2]); break;
    case 4: at = qbemt5(&c, op, a[0], a[1], a[2], a[3]); break;
    default:
      at = emit_unmerged(c, op, std::span(a, operands.size()));
      break;
  }
  // The branch position is looked up in the instruction table only for a nonzero label, so an op
  // without a branch operand must be passed with label 0.
  if (label != 0) qbptpa(&c, label, at, exec::instruction_info(op).branch);
  return at;
}

std::int32_t emit_to(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                     std::int32_t index) {
  // No label goes to emit here, because the target index is already known and the distance can be
  // written at once.
  const std::int32_t at = emit(c, op, operands);
  const std::int32_t position = exec::instruction_info(op).branch;
  // The distance counts from the instruction's own index and replaces whatever the caller passed
  // in that operand. An instruction at 120 that loops back to 100 gets -20; one that reaches 130
  // gets 10.
  set_block_word(c, work_area(c).block.program_start + at + position, index - at);
  return at;
}

void bind_label_here(CompileContext& c, std::int32_t label, std::int32_t back) {
  // With the next instruction at 200 and a back of 3, the label is bound to 197.
  qbptla(&c, label, qbgnia(&c) - back);
}

void ListElements::append(CompileContext& c, std::int32_t list) {
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    // The test precedes the store, so exactly capacity elements fit. count_ carries over from
    // earlier appends, which makes the limit one on their total.
    if (count_ == capacity) limit_exceeded(c, err::traversal_stack);
    elements_[count_++] = get_word(c, cell, ws::cell_element);
  }
}

ListElements list_elements(CompileContext& c, std::int32_t list) {
  ListElements out;
  out.append(c, list);
  return out;
}

void save_condition(CompileContext& c) {
  WorkArea& w = work_area(c);
  // The traversal stack fills first: every saved context waits for at least two entries.
  if (w.condition_top + 1 >= condition_stack_limit) internal_error(c, "QBE: qbeexp", err::switch_case);
  // condition_top is the index of the last saved context, -1 when there is none, hence the
  // increment before the store. w.condition itself keeps its values.
  w.condition_stack[static_cast<std::size_t>(++w.condition_top)] = w.condition;
}

// Contexts come back last saved first, so each restore must pair with an earlier save.
void restore_condition(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.condition_top < 0) internal_error(c, "QBE: qbeexp", err::switch_case);
  w.condition = w.condition_stack[static_cast<std::size_t>(w.condition_top--)];
}

void statement_values(CompileContext& c, std::int32_t root) {
  namespace rw = stmt::root;
  constexpr std::int32_t time_stamp_length = 26;
  GeneratorWords& g = work_area(c).gen;
  if (get_word(c, root, rw::date_needed) != 0) {
    // The slot is shared with the current date and time leaves, which test for the same -1;
    // whichever comes first reserves it and the other reuses it.
    if (g.time_stamp_offset == -1) {
      g.time_stamp_offset = qbsbal(&c, qqcwdt(time_stamp_length));
      g.time_stamp_length = time_stamp_length;
    }
    qbemt3(&c, op::sdt, g.time_stamp_offset, g.time_stamp_length);
  }
  // Unlike the time stamp, the cleared area is not reserved here: its offset and size must be set
  // before this call.
  if (get_word(c, root, rw::typed_null) != 0) qbemt3(&c, op::snv, g.cleared_area_offset, g.cleared_area_size);
}

}  // namespace tavik::compiler::codegen
