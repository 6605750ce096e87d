// The optimizer's entry (optimizer.h): the work area, the access path records and the
// index set area of one call, and the two walks over the tree.
#include "compiler/optgen/optimizer/optimizer.h"

#include <new>

#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/optgen/optimizer/attributes.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/trace.h"
#include "compiler/optgen/optimizer/walk.h"
#include "compiler/optgen/optimizer/work_area.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;

namespace {

// The walks end at this entry.
void optimizer_push_sentinel(CompileContext* c) { tavik::compiler::traversal_push(*c, 0, 1, 0); }

}  // namespace

void qqopt(CompileContext* c, std::int32_t root) {
  if (tavik::compiler::stubs::run_optimizer_hook(*c)) return;
  opt::WorkArea& w = *::new (c->phase_work_area) opt::WorkArea;
  if (c->trace_flag != 0) qoopdu(c);

  // One spare record absorbs the shift of the array to an 8-byte boundary.
  const std::int32_t path_bytes = (c->access_path_limit + 1) * opt::access_path_words * 4;
  c->access_path_block = MemAlloc(&c->pool, nullptr, path_bytes);
  const auto address = reinterpret_cast<std::uintptr_t>(c->access_path_block);
  c->access_paths = reinterpret_cast<std::int32_t*>((address + 7) & ~std::uintptr_t{7});
  c->index_sets = static_cast<std::uint8_t*>(MemAlloc(&c->pool, nullptr, c->index_set_area));

  optimizer_push_sentinel(c);
  w.header.current_level = 0;
  w.header.scalar_subquery = 0;
  qoaatr(c, root);

  optimizer_push_sentinel(c);
  w.operand_depth = 0;
  w.header.current_level = 0;
  w.sco_count = 0;
  w.filling = -1;
  w.access_path_count = 0;
  w.header.solution_words[0] = 0;
  w.header.union_flag = 0;
  w.header.order_by_present = 0;
  w.costs_unused = 0;
  w.header.statement_kind = opt::statement_kind::select;
  w.header.temporary_tables = 0;
  qoingp(c);
  qotrav(c, root);

  if (c->trace_flag != 0) qocldu();
  MemFree(&c->pool, c->access_path_block);
  MemFree(&c->pool, c->index_sets);
  c->access_path_block = nullptr;
  c->access_paths = nullptr;
  c->index_sets = nullptr;
}
