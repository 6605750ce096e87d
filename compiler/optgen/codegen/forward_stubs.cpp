// Forward stubs of the code generator (forward_stubs.h).
#include "compiler/optgen/codegen/forward_stubs.h"

#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/prologue.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen::stubs {
namespace {

constexpr std::int32_t time_stamp_length = 26;

}  // namespace

void statement(CompileContext& c, std::int32_t root, std::int32_t sub_action, std::int32_t node) {
  namespace rw = stmt::root;
  if (sub_action == final_visit) {
    program_exits(c, 0, 0);
    return;
  }
  // The start of the program.
  GeneratorWords& g = work_area(c).gen;
  begin(&c, root);
  qbemsu(&c);
  if (get_word(c, root, rw::date_needed) != 0) {
    if (g.time_stamp_offset == -1) {
      g.time_stamp_offset = qbsbal(&c, qqcwdt(time_stamp_length));
      g.time_stamp_length = time_stamp_length;
    }
    qbemt3(&c, op::sdt, g.time_stamp_offset, g.time_stamp_length);
  }
  if (get_word(c, root, rw::typed_null) != 0) qbemt3(&c, op::snv, g.cleared_area_offset, g.cleared_area_size);
  traversal_push(c, action::statement, final_visit, node);
  std::int32_t count = 0;
  if (g.dynamic_list != 0) qqxlps(&c, action::expression, 0, g.dynamic_list, &count);
}

void family(CompileContext& c, std::int32_t node, std::int32_t) { place_result(c, node); }

}  // namespace tavik::compiler::codegen::stubs
