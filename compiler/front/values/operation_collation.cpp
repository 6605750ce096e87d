// Collation of string operations, class compatibility and column identity.
#include "compiler/front/values/operation_collation.h"

#include <array>
#include <cstring>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
namespace op = collation_operation;

constexpr std::int32_t different_collations = -12637;  // "Expressions with different collating sequences can not be compared"
constexpr std::int32_t order_by_collation = -12638;    // "Collation specified in ORDER BY must be the same as" ...
constexpr std::int32_t unknown_operation = -19257;     // "QME: qmcoll"

// Strength and identifier travel as a pair, so a result never mixes the strength of one operand
// with the collation of the other.
struct Collation {
  std::int32_t coercibility;
  std::int32_t id;
};

// An absent operand reads as {0, 0} and therefore loses to an operand of strength 2 or 3.
Collation collation_of(CompileContext& c, std::int32_t node) {
  if (node == 0) return {coercibility::none, 0};
  return {get_word(c, node, expr::coercibility), get_word(c, node, expr::collation)};
}

void set_collation(CompileContext& c, std::int32_t node, Collation k) {
  set_word(c, node, expr::coercibility, k.coercibility);
  set_word(c, node, expr::collation, k.id);
}

constexpr bool large_object(std::int32_t type_class) {
  return type_class == tclass::blob || type_class == tclass::clob || type_class == tclass::nclob;
}

// The text of a name part as the parser stored it, cut as messages show it.
using NameText = std::array<char, name_max_chars + 1>;

// The buffer holds name_max_chars characters and the closing zero that strcmp in the callers
// relies on.
void identifier_text(CompileContext* ctx, std::int32_t identifier, NameText& text) {
  qmrnms(ctx, name_mode::identifier, identifier, text.data(), static_cast<std::int32_t>(text.size()));
}

// The column name node of a column reference; 0 for any other expression (its word 22 is
// an operand, not a name).
std::int32_t column_name_of(CompileContext& c, std::int32_t expression) {
  if (expression == 0 || get_word(c, expression, expr::kind) != expr::kind_code::column) return 0;
  return get_word(c, expression, expr::column::name);
}

}  // namespace

// The result node is input as well as output: the concatenation and monadic groups fill it only
// while its strength is none, whereas the comparison group overwrites what is there. Operands are
// read before the result is written.
void qmcoll(CompileContext* ctx, std::int32_t result, std::int32_t operation, std::int32_t first,
            std::int32_t second) {
  CompileContext& c = *ctx;
  const Collation a = collation_of(c, first);
  switch (operation) {
    case op::concat:
    case op::paste: {
      // A result that already has a strength stays as it is, even against stronger operands: {2,
      // x} survives the concatenation of two {3, y} values.
      if (get_word(c, result, expr::coercibility) != coercibility::none) return;
      const Collation b = collation_of(c, second);
      // The stronger operand wins with its own collation: {2, x} and {3, y} give {3, y}.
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
      // The second operand is not looked at in this group, so callers may pass 0 for it.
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
        // The position comes from the result node, not from an operand. This branch leaves the
        // result's collation words as they were.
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

std::int32_t qmcoty(std::int32_t a, std::int32_t b) {
  // Large objects are ruled out before the equality test, so CLOB with CLOB gives 0, and so does
  // BLOB with class none.
  if (large_object(a) || large_object(b)) return 0;
  return a == tclass::none || b == tclass::none || a == b ? 1 : 0;
}

std::int32_t qmcaty(std::int32_t target, std::int32_t source) {
  // Unlike in qmcoty, equal classes and none pass first here, so a CLOB may be assigned to a CLOB.
  if (target == tclass::none || source == tclass::none || target == source) return 1;
  // Besides equal classes: strings into the large objects of their kind, and character and
  // national character into each other. Codes 8, 30 and 35 stand for their classes here.
  struct Pair {
    std::int32_t target;
    std::int32_t source;
  };
  // Each pair holds in one direction only: BLOB takes binary, but binary does not take BLOB.
  // Character and national are therefore listed both ways round, while CLOB has no entry for a
  // national source.
  static constexpr std::array<Pair, 10> allowed = {{
      {tclass::blob, tclass::binary},
      {tclass::blob, ctype::varbinary},
      {tclass::clob, tclass::character},
      {tclass::clob, ctype::varchar},
      {tclass::nclob, tclass::national},
      {tclass::nclob, ctype::nvarchar},
      {tclass::nclob, tclass::character},
      {tclass::nclob, ctype::varchar},
      {tclass::character, tclass::national},
      {tclass::national, tclass::character},
  }};
  for (const Pair& p : allowed) {
    if (p.target == target && p.source == source) return 1;
  }
  return 0;
}

// Table references are compared as node numbers, so the two sides of a self-join differ although
// both columns are called A. The written qualifier plays no part: A and T.A match when bound to
// the same reference, and two columns whose reference is still 0 match by name.
std::int32_t qmeqcl(CompileContext* ctx, std::int32_t a, std::int32_t b) {
  CompileContext& c = *ctx;
  const std::int32_t name_a = column_name_of(c, a);
  const std::int32_t name_b = column_name_of(c, b);
  // A missing name on either side means no match, even when a and b are the same node.
  if (name_a == 0 || name_b == 0) return 0;
  if (get_word(c, a, expr::column::table_reference) != get_word(c, b, expr::column::table_reference)) return 0;
  NameText text_a;
  NameText text_b;
  identifier_text(ctx, get_word(c, name_a, column_name::column), text_a);
  identifier_text(ctx, get_word(c, name_b, column_name::column), text_b);
  return std::strcmp(text_a.data(), text_b.data()) == 0 ? 1 : 0;
}

std::int32_t qmicol(CompileContext* ctx, std::int32_t list, std::int32_t stop, std::int32_t column) {
  CompileContext& c = *ctx;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t element = get_word(c, cell, ws::cell_element);
    // The stop element is recognised by its node number and tested before the names, so it never
    // counts as a match itself: in the list (B, A) with stop B, a search for A gives 0. A stop
    // that is not in the list leaves the whole list to be searched.
    if (stop != 0 && element == stop) return 0;
    if (qmeqcl(ctx, element, column) != 0) return 1;
  }
  return 0;
}

std::int32_t qmecen(CompileContext* ctx, std::int32_t expression, std::int32_t item) {
  CompileContext& c = *ctx;
  const std::int32_t name = column_name_of(c, expression);
  // A qualified reference such as T.TOTAL names a table's column and cannot mean an alias.
  if (name == 0 || get_word(c, name, column_name::table) != 0) return 0;
  NameText column;
  identifier_text(ctx, get_word(c, name, column_name::column), column);
  NameText alias;
  // The alias word holds a string node rather than an identifier node, hence qqrstr here and not
  // identifier_text.
  qqrstr(ctx, alias.data(), static_cast<std::int32_t>(alias.size()), get_word(c, item, select_item::alias));
  // The test for an empty alias is needed because an item without one would otherwise equal a
  // column whose name is empty.
  return alias[0] != '\0' && std::strcmp(column.data(), alias.data()) == 0 ? 1 : 0;
}
