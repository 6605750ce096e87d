// The expression generator's framework (expressions.h).
#include "compiler/optgen/codegen/expressions.h"

#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/conditions.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/forward_stubs.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen {
namespace {

namespace nw = node_word;


// Kinds that the families generate; every other kind reaching the generator is an error.
constexpr std::array<bool, 102> expressions_generated_kinds = [] {
  // The array covers kinds 0 to 101 and starts all false, so a kind not named below stays refused.
  // It is filled during constant evaluation, where a write past index 101 does not compile; a
  // higher kind needs a larger array.
  std::array<bool, 102> k{};
  // Both ends are included. The gaps between the calls are deliberate refusals: 24, 25, 28, 33, 45
  // to 47, 55 to 60, 79, 96, 97, 99 and 100.
  const auto range = [&](int first, int last) {
    for (int i = first; i <= last; ++i) k[static_cast<std::size_t>(i)] = true;
  };
  range(0, 23);    // assignment, arithmetic, AND, OR, comparisons, set functions, LIKE, EXISTS, IS NULL
  range(26, 27);   // scalar subquery, column
  range(29, 32);   // literal, parameter, USER family, NULL
  range(34, 44);   // value reference, CAST, CASE, WHEN, datetime values, LOWER, UPPER, SUBSTRING, TRIM
  range(48, 54);   // string functions
  range(61, 78);   // CHAR_LENGTH, EXTRACT, POSITION, numeric functions, sequence value
  range(80, 95);   // floating-point functions
  k[98] = true;    // routine call
  k[101] = true;   // copy of its operand
  return k;
}();

Location expressions_location(CompileContext& c, std::int32_t node) {
  return {get_word(c, node, nw::value), get_word(c, node, nw::length_slot), get_word(c, node, nw::length)};
}

// The target is overwritten as a whole, its fifth word with 0, so nothing of the previous
// operand's target survives; a caller that still needs that one must have saved it.
void expressions_set_target(CompileContext& c, const Location& at, std::int32_t flag) {
  work_area(c).target = {at.value, at.length_slot, at.length, flag, 0};
}

}  // namespace

std::int32_t exop(std::int32_t kind) {
  // Indexed directly by kind, so the order of the entries matters. Codes repeat between groups:
  // kinds 12 and 16 both give 5, and the caller has to know which group its kind belongs to before
  // it reads the result.
  static constexpr std::array<std::int32_t, 21> table = {0, 33, 34, 35, 36, 0, 0, 0, 0, 0, 1,
                                                         6, 5,  4,  3,  2, 5, 4, 3, 1, 2};
  return kind >= 0 && kind < static_cast<std::int32_t>(table.size()) ? table[static_cast<std::size_t>(kind)] : 0;
}

bool generated_kind(std::int32_t kind) {
  return kind >= 0 && kind < static_cast<std::int32_t>(expressions_generated_kinds.size()) &&
         expressions_generated_kinds[static_cast<std::size_t>(kind)];
}

bool computed_in_target_row(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  // Both tests are needed: the item's operands run under the same query words and differ from it
  // only by node number.
  return w.q(2) == 4 && node == w.gen.target_row_item;
}

Location place_result(CompileContext& c, std::int32_t node) {
  namespace dt = data_type;
  WorkArea& w = work_area(c);
  // Only -1 means unplaced. A node word left at 0 would pass as a place at offset 0, so new nodes
  // must be given -1 before they come here.
  if (get_word(c, node, nw::value) == -1) {
    const std::int32_t type = get_word(c, node, expr::data_type);
    const std::int32_t code = get_word(c, type, dt::code);
    Location at{};
    if (computed_in_target_row(c, node)) {
      // Computed straight into the row of the target table.
      const std::int32_t row = 4 * (qbgttd(&c, w.q(6)) - 1) + tda_header_bytes;
      // The three target_row words are the value's offset in the row, its length slot's offset and
      // its length. With {8, 30, 12} a varying value lies at row + 8, its slot at row + 30, and
      // its length is 12 whatever the node's own type says.
      at.value = row + w.gen.target_row[0];
      at.length_slot = type_code::varying(code) ? row + w.gen.target_row[1] : -1;
      at.length = w.gen.target_row[2];
    } else {
      // A fresh place is sized from the node's type, first the value and then, for a varying type,
      // the length slot. A VARCHAR(20) takes 21 bytes and then 3 for the slot.
      const std::int32_t length = get_word(c, type, dt::length);
      at.value = qbsbal(&c, qqxwdt(code, length, get_word(c, type, dt::scale)));
      at.length_slot = type_code::varying(code) ? qbsbal(&c, qqlwdt(length)) : -1;
      at.length = length;
    }
    // Stored in the node before the location is read back below, so a first placement and a
    // repeated one leave the same target, and a repeated one reserves no storage.
    set_word(c, node, nw::value, at.value);
    set_word(c, node, nw::length_slot, at.length_slot);
    set_word(c, node, nw::length, at.length);
  }
  const Location at = expressions_location(c, node);
  expressions_set_target(c, at, target_flag::in_place);
  return at;
}

// In any mode other than these two the result is false and neither the node nor the target
// changes, so the family goes on to generate the value. The reuse branch does not place anything:
// it expects an earlier pass to have done so, since an unplaced node would put -1 into the target.
bool value_first_visit(CompileContext& c, std::int32_t node) {
  const std::int32_t m = work_area(c).q(1);
  if (m == mode::allocate) {
    place_result(c, node);
    return true;
  }
  if (m == mode::reuse) {
    expressions_set_target(c, expressions_location(c, node), target_flag::in_place);
    return true;
  }
  return false;
}

void move_value(CompileContext& c, std::int32_t type, const Location& destination, const Location& source) {
  namespace tc = type_code;
  // Relies on the codes from blob to nclob being consecutive. These types move as one block whose
  // width comes from the destination's length alone, and the length slots take no part.
  if (type >= tc::blob && type <= tc::nclob) {
    qbemt4(&c, op::mvb, destination.value, source.value, qqxwdt(type, destination.length, 0));
    return;
  }
  // Character, binary and national types each have their own move; every remaining type, not just
  // the plain numbers, goes through mvn with the two lengths as precisions.
  const std::int32_t op = type == tc::character || type == tc::varchar  ? op::mvc
                          : type == tc::binary || type == tc::varbinary ? op::mvp
                          : type == tc::nchar || type == tc::nvarchar   ? op::muc
                                                                        : op::mvn;
  qbemt5(&c, op, destination.value, destination.length, source.value, source.length);
  if (!tc::varying(type)) return;
  // The length travels as a number whose precision qqlsiz derives from the maximum length on each
  // side. The destination must have a slot here, because its offset is used without a test for -1.
  const std::int32_t source_slot = source.length_slot != -1 ? source.length_slot : qbccvc(&c, source.length);
  qbemt5(&c, op::mvn, destination.length_slot, qqlsiz(destination.length), source_slot,
         qqlsiz(source.length));
}

void push_expression(CompileContext& c, std::int32_t sub, std::int32_t node) {
  traversal_push(c, action::expression, sub, node);
}

}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
namespace cg = tavik::compiler::codegen;

void qbeexp(CompileContext* context, std::int32_t node, std::int32_t sub) {
  const std::int32_t kind = get_word(*context, node, tavik::compiler::expr::kind);
  // Checked before any dispatch, so a refused kind reaches neither the conditions nor a family.
  if (!cg::generated_kind(kind)) tavik::compiler::internal_error(*context, "QBE: qbeexp", cg::err::switch_case);
  CompileContext& c = *context;
  if (cg::condition_kind(kind)) {
    cg::generate_condition(c, node, sub);
    return;
  }
  // Each family returns true when it has taken the node, and the short circuit then keeps the
  // later ones from seeing it. At most one family therefore emits code for a visit.
  if (cg::generate_leaf(c, kind, node, sub) || cg::generate_set_function(c, kind, node, sub) ||
      cg::generate_arithmetic(c, kind, node, sub) || cg::generate_string_function(c, kind, node, sub) || cg::generate_cast_case(c, kind, node, sub)) {
    return;
  }
  cg::stubs::family(c, node, sub);
}

std::int32_t qbcond(CompileContext* context, std::int32_t node) {
  namespace ek = tavik::compiler::expr::kind_code;
  namespace nw = cg::node_word;
  CompileContext& c = *context;
  if (node == 0) return 0;
  const std::int32_t annotation = get_word(c, node, nw::annotation);
  // The root's annotation decides the simple cases: 0 is accepted at once, a negative one refused.
  // A positive one only leads on to the checks below, which read the record from the leftmost
  // comparison and not from this node.
  if (annotation == 0) return 1;
  if (annotation < 0) return 0;
  std::int32_t n = node;
  // Follows first operands through AND and OR down to the leftmost term; the other branches are
  // not examined.
  for (std::int32_t k = get_word(c, n, tavik::compiler::expr::kind); k == ek::and_ || k == ek::or_;
       k = get_word(c, n, tavik::compiler::expr::kind)) {
    n = get_word(c, n, nw::first);
  }
  const std::int32_t kind = get_word(c, n, tavik::compiler::expr::kind);
  if (kind < ek::eq || kind > ek::ge) return 0;
  std::int32_t table = 0;
  // The first operand that is a column settles the table. When both sides are columns, the second
  // one's table is not considered.
  for (const std::int32_t w : {nw::first, nw::second}) {
    const std::int32_t operand = get_word(c, n, w);
    if (operand != 0 && get_word(c, operand, tavik::compiler::expr::kind) == ek::column) {
      table = get_word(c, operand, tavik::compiler::expr::column::table_reference);
      break;
    }
  }
  if (table == 0) return 0;
  const std::int32_t record = get_word(c, n, nw::annotation);
  if (record <= 0 || get_word(c, record, 0) != 1) return 0;
  constexpr std::int32_t first_part = 12;
  constexpr std::int32_t second_part = 13;
  constexpr std::int32_t part_table = 14;
  // One part is enough, but it must have 0 in its first word and name the same table. A part of
  // kind 1 for the right table is passed over, and the second part can still match.
  for (const std::int32_t w : {first_part, second_part}) {
    const std::int32_t part = get_word(c, record, w);
    if (part > 0 && get_word(c, part, 0) == 0 && get_word(c, part, part_table) == table) return 1;
  }
  return 0;
}

std::int32_t qblchk(CompileContext* context, std::int32_t query) {
  const cg::WorkArea& w = cg::work_area(*context);
  // Every level of the query stack and the current one, read where they lie: a copy of a
  // level for two of its words cost more than the whole test.
  const auto level_matches = [query](const cg::QueryRecord& level) {
    const std::int32_t result_mode = level[2];
    return result_mode >= 2 && result_mode <= 4 && level[25] == query;
  };
  // The top index is included, and a negative one skips the loop, leaving only the current level
  // to test.
  for (std::int32_t k = 0; k <= w.stacks.query_top; ++k) {
    if (level_matches(w.query_stack[static_cast<std::size_t>(k)])) return 1;
  }
  return level_matches(w.query) ? 1 : 0;
}

std::int32_t qbgixo(CompileContext* context, std::int32_t column, std::int32_t* flag) {
  namespace col = tavik::compiler::expr::column;
  constexpr std::int32_t key_columns = 162;   // ten slots of column numbers
  constexpr std::int32_t descending = 152;    // 1 for a descending key part
  constexpr std::int32_t key_offsets = 172;   // byte offsets in the key
  constexpr std::int32_t slots = 10;
  CompileContext& c = *context;
  const std::int32_t table = get_word(c, column, col::table_reference);
  const std::int32_t number = get_word(c, column, col::ordinal);
  for (std::int32_t i = 0; i < slots; ++i) {
    // The three arrays run in parallel: slot i of each describes the same key part. Column 23
    // found in slot 3 reads its direction from word 155 and its offset from word 175.
    if (get_word(c, table, key_columns + i) == number) {
      *flag = get_word(c, table, descending + i) == 1 ? 1 : 0;
      return get_word(c, table, key_offsets + i);
    }
  }
  // This 0 looks the same as the offset of a first key column, and *flag is left as it was. A
  // caller that must tell the two apart can preset the flag to a value other than 0 and 1.
  return 0;
}
