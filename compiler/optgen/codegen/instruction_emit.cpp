// Emitting instructions by operand list (instruction_emit.h).
#include "compiler/optgen/codegen/instruction_emit.h"

#include <array>

#include "compiler/front/workspace/diagnostics.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen {

std::int32_t emit(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                  std::int32_t label) {
  std::array<std::int32_t, 14> a{};
  std::size_t n = 0;
  for (const std::int32_t v : operands) {
    if (n == a.size()) internal_error(c, "QBE: qbemit", err::switch_case);
    a[n++] = v;
  }
  std::int32_t at = 0;
  switch (n) {
    case 0: at = qbemt1(&c, op); break;
    case 1: at = qbemt2(&c, op, a[0]); break;
    case 2: at = qbemt3(&c, op, a[0], a[1]); break;
    case 3: at = qbemt4(&c, op, a[0], a[1], a[2]); break;
    case 4: at = qbemt5(&c, op, a[0], a[1], a[2], a[3]); break;
    case 5: at = qbemt6(&c, op, a[0], a[1], a[2], a[3], a[4]); break;
    case 6: at = qbemt7(&c, op, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: at = qbemt8(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
    case 8: at = qbemt9(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case 9: at = qbemta(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
    case 10: at = qbemtb(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]); break;
    case 11: at = qbemtc(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]); break;
    case 12: at = qbemtd(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]); break;
    case 13:
      at = qbemte(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
      break;
    default:
      at = qbemtf(&c, op, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13]);
      break;
  }
  if (label != 0) qbptpa(&c, label, at, exec::instruction_info(op).branch);
  return at;
}

std::int32_t emit_to(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                     std::int32_t index) {
  const std::int32_t at = emit(c, op, operands);
  const std::int32_t position = exec::instruction_info(op).branch;
  set_block_word(c, work_area(c).block.program_start + at + position, index - at);
  return at;
}

void bind_label_here(CompileContext& c, std::int32_t label, std::int32_t back) {
  qbptla(&c, label, qbgnia(&c) - back);
}

}  // namespace tavik::compiler::codegen
