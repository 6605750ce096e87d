// Collation of string operations.
#include "compiler/front/values/operation_collation.h"

#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
namespace op = collation_operation;

constexpr std::int32_t different_collations = -12637;  // "Expressions with different collating sequences can not be compared"
constexpr std::int32_t order_by_collation = -12638;    // "Collation specified in ORDER BY must be the same as" ...
constexpr std::int32_t unknown_operation = -19257;     // "QME: qmcoll"

struct Collation {
  std::int32_t coercibility;
  std::int32_t id;
};

Collation collation_of(CompileContext& c, std::int32_t node) {
  if (node == 0) return {coercibility::none, 0};
  return {get_word(c, node, expr::coercibility), get_word(c, node, expr::collation)};
}

void set_collation(CompileContext& c, std::int32_t node, Collation k) {
  set_word(c, node, expr::coercibility, k.coercibility);
  set_word(c, node, expr::collation, k.id);
}

}  // namespace

void qmcoll(CompileContext* ctx, std::int32_t result, std::int32_t operation, std::int32_t first,
            std::int32_t second) {
  CompileContext& c = *ctx;
  const Collation a = collation_of(c, first);
  switch (operation) {
    case op::concat:
    case op::paste: {
      if (get_word(c, result, expr::coercibility) != coercibility::none) return;
      const Collation b = collation_of(c, second);
      if (a.coercibility != b.coercibility) {
        set_collation(c, result, a.coercibility > b.coercibility ? a : b);
      } else {
        // Equal strengths: the same collation carries over, different ones cancel out.
        set_collation(c, result, a.id == b.id ? b : Collation{coercibility::none, 0});
      }
      return;
    }
    case op::max_min:
    case op::case_change:
    case op::repeat:
    case op::tail:
      if (get_word(c, result, expr::coercibility) == coercibility::none) set_collation(c, result, a);
      return;
    case op::compare:
    case op::like:
    case op::order_by: {
      const Collation b = collation_of(c, second);
      if (a.coercibility != b.coercibility) {
        set_collation(c, result, a.coercibility > b.coercibility ? a : b);
      } else if (a.id == b.id) {
        set_collation(c, result, a);
      } else {
        const std::array<std::int32_t, 2> position = {get_word(c, result, expr::position),
                                                      get_word(c, result, expr::position + 1)};
        report(c, position.data(), "QME", operation == op::order_by ? order_by_collation : different_collations,
               severity_error);
      }
      return;
    }
    default:
      internal_error(c, "QME: qmcoll", unknown_operation);
  }
}
