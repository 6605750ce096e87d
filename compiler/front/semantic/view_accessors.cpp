// The view accessors of data-change analysis (view_accessors.h).
#include "compiler/front/semantic/view_accessors.h"

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

using namespace tavik::compiler;

namespace {

// The query of the view root that the reference stands for; 0 for a base table. A view
// defined by a query expression has no FROM list or check option of its own here.
std::int32_t view_query(CompileContext& c, std::int32_t reference) {
  const std::int32_t root = reference != 0 ? get_word(c, reference, table_ref::caller_word) : 0;
  const std::int32_t query = root != 0 ? get_word(c, root, stmt::root::statement) : 0;
  return query != 0 && get_word(c, query, stmt::kind) == stmt::kind_code::query_spec ? query : 0;
}

}  // namespace

std::int32_t qmgvbt(CompileContext* ctx, std::int32_t reference) {
  const std::int32_t query = view_query(*ctx, reference);
  return query != 0 ? get_word(*ctx, query, stmt::query_spec::from) : 0;
}

std::int32_t qmvwco(CompileContext* ctx, std::int32_t reference) {
  const std::int32_t query = view_query(*ctx, reference);
  return query != 0 ? get_word(*ctx, query, stmt::query_spec::check_condition) : 0;
}
