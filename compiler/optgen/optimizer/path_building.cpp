// Building one access path at the current position of a join order.
#include "compiler/optgen/optimizer/path_building.h"

#include <algorithm>
#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;
namespace ex = tavik::compiler::expr;

namespace {

// An equality in a key slot: a column of an outer reference or of an outer join may not
// give unique rows, and a CAST or a NULL keeps the key from being fully equal.
bool building_slot_is_equal(CompileContext& c, std::int32_t condition) {
  using tavik::compiler::get_word;
  if (get_word(c, condition, ex::kind) != ex::kind_code::eq) return false;
  if (opt::equality_loses_unique_rows(c, condition)) opt::work_area(c).header.no_unique_rows = 1;
  const std::int32_t left = get_word(c, condition, ex::binary::left);
  const std::int32_t right = get_word(c, condition, ex::binary::right);
  const bool cast_first = left != 0 && get_word(c, left, ex::kind) == ex::kind_code::cast;
  const bool null_second = right != 0 && get_word(c, right, ex::kind) == ex::kind_code::null_value;
  return !cast_first && !null_second;
}

// A null test of an outer join's copy of an inner column: the copy is NULL on the row the
// join adds for no match, which the inner table's own rows never show, so the test cannot
// bound the inner scan's key and is left to the row after the join.
bool null_test_of_outer_join_copy(CompileContext& c, std::int32_t condition) {
  using tavik::compiler::get_word;
  if (get_word(c, condition, ex::kind) != ex::kind_code::eq) return false;
  const std::int32_t left = get_word(c, condition, ex::binary::left);
  const std::int32_t right = get_word(c, condition, ex::binary::right);
  const auto is = [&](std::int32_t node, std::int32_t kind) {
    return node != 0 && get_word(c, node, ex::kind) == kind;
  };
  const auto copy = [&](std::int32_t node) {
    return is(node, ex::kind_code::column) && get_word(c, node, ex::column::outer_join_copy) != 0;
  };
  return (is(right, ex::kind_code::null_value) && copy(left)) ||
         (is(left, ex::kind_code::null_value) && copy(right));
}

}  // namespace

bool opt::equality_loses_unique_rows(CompileContext& c, std::int32_t condition) {
  using tavik::compiler::get_word;
  if (get_word(c, condition, ex::kind) != ex::kind_code::eq) return false;
  for (const std::int32_t operand :
       {get_word(c, condition, ex::binary::left), get_word(c, condition, ex::binary::right)}) {
    if (operand == 0 || get_word(c, operand, ex::kind) != ex::kind_code::column) continue;
    if (get_word(c, operand, ex::column::outer_join_copy) != 0 ||
        get_word(c, operand, ex::table_expression) != 0) {
      return true;
    }
  }
  return false;
}

std::int32_t qogpth(CompileContext* c, std::int32_t sco, std::int32_t k, opt::SolutionEntry* entry,
                    std::int32_t read_order) {
  const std::int32_t record = qogidx(c, sco, k);
  if (record < 0) return 0;
  opt::WorkArea& w = opt::work_area(*c);
  entry->record = record;
  entry->read_order = read_order;
  for (opt::MemberSet* set : {&entry->applied, &entry->start, &entry->skip, &entry->scan}) {
    qoinse(c, set->data(), opt::member_set_bytes);
  }
  entry->unique_row = 0;
  qoamse(c, w.placed.data(), sco);

  const std::int32_t* path = opt::access_path_record(*c, record);
  const std::int32_t kind = path[ap::kind];
  const std::int32_t key_count = path[ap::key_count];
  const std::int32_t tested = std::clamp(key_count, 0, opt::key_slots);
  std::array<std::int32_t, opt::key_slots> slots{};
  slots.fill(-1);
  bool fully_equal = true;

  opt::for_each_member(*c, w.pending.data(), [&](std::int32_t p) {
    const opt::PredicateRecord& r = w.records[static_cast<std::size_t>(p)];
    if (qosise(c, w.placed.data(), r.referenced.data()) == 0) return;
    qoamse(c, entry->applied.data(), p);
    qoamse(c, entry->scan.data(), p);
    if (qomise(c, r.compared.data(), sco) == 0 || null_test_of_outer_join_copy(*c, r.condition)) return;
    const bool first_side = qonise(c, r.compared.data(), -1) == sco;
    const std::uint8_t* columns = first_side ? r.first_columns.data() : r.second_columns.data();
    const std::uint8_t* keys = opt::access_path_key_set(*c, record);
    if (qosise(c, keys, columns) == 0) return;
    const std::int32_t lowest = qonise(c, columns, -1);
    if (lowest < 0) return;
    const std::int32_t j = qogfld(c, record, lowest);
    if (j < 0) return;
    const std::int32_t collation = tavik::compiler::get_word(*c, r.condition, ex::collation);
    if (path[ap::collation + j] != collation) return;
    qormse(c, entry->scan.data(), p);
    qoamse(c, entry->skip.data(), p);
    const auto slot = static_cast<std::size_t>(j);
    if (qomise(c, r.lower_bound.data(), sco) == 0 || path[ap::descending + j] != read_order || slots[slot] >= 0) {
      return;
    }
    slots[slot] = p;
    if (!building_slot_is_equal(*c, r.condition)) fully_equal = false;
  });

  for (std::int32_t j = 0; j < opt::key_slots && slots[static_cast<std::size_t>(j)] >= 0; ++j) {
    qoamse(c, entry->start.data(), slots[static_cast<std::size_t>(j)]);
  }
  const bool all_slots =
      key_count <= opt::key_slots &&
      std::all_of(slots.begin(), slots.begin() + tested, [](std::int32_t p) { return p >= 0; });
  const bool unique_kind =
      kind == pk::primary || kind == pk::unique || kind == pk::alternate || kind == pk::internal_primary;
  if (unique_kind && fully_equal && w.header.no_unique_rows == 0 && all_slots) {
    entry->unique_row = 1;
    // One row at most: the entry tests are no cheaper than the row tests.
    opt::for_each_member(*c, entry->skip.data(), [&](std::int32_t p) {
      if (qomise(c, entry->start.data(), p) == 0) qoamse(c, entry->scan.data(), p);
    });
    qoinse(c, entry->skip.data(), opt::member_set_bytes);
  }
  qormse(c, w.placed.data(), sco);
  return 1;
}
