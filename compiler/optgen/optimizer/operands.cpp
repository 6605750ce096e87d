// The operand stack and the predicate groups (operands.h).
#include "compiler/optgen/optimizer/operands.h"

#include <algorithm>
#include <limits>

#include "compiler/front/workspace/diagnostics.h"
#include "compiler/optgen/optimizer/bit_sets.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;

namespace {

// Every access by group number comes through here when the caller cannot be sure the group is
// live; the tag names the routine reported in the internal error.
opt::PredicateGroup& operands_group_in_use(CompileContext* c, std::int32_t g, std::string_view tag) {
  opt::WorkArea& w = opt::work_area(*c);
  opt::PredicateGroup& group = w.groups[static_cast<std::size_t>(g)];
  // The first test is needed because qoingp only resets the reach and leaves old keys in the
  // slots, so a key beyond the reach proves nothing.
  if (g >= w.groups_reached || group.key1 <= opt::group_key_free) {
    tavik::compiler::internal_error(*c, tag, opt::err::group_free);
  }
  return group;
}

// A fresh group holding a copy of g; its number is added to the result set.
void operands_copy_group(CompileContext* c, const opt::PredicateGroup& g, std::uint8_t* result) {
  const std::int32_t fresh = qoaggp(c);
  // qoaggp has already reserved the slot, so the copy just replaces its defaults, key included.
  opt::work_area(*c).groups[static_cast<std::size_t>(fresh)] = g;
  qoamse(c, result, fresh);
}

}  // namespace

void qospsh(CompileContext* c, const opt::OperandEntry* entry) {
  opt::WorkArea& w = opt::work_area(*c);
  if (w.operand_depth >= opt::operand_limit) tavik::compiler::limit_exceeded(*c, opt::err::operand_stack_full);
  // The depth is both the entry count and the next slot to fill: a push at depth 2 writes slot 2
  // and leaves depth 3, and qospop then steps back to 2 and reads that slot.
  w.operands[static_cast<std::size_t>(w.operand_depth++)] = *entry;
}

void qospop(CompileContext* c, opt::OperandEntry* entry) {
  opt::WorkArea& w = opt::work_area(*c);
  if (w.operand_depth <= 0) tavik::compiler::internal_error(*c, "QOP: qospop", opt::err::operand_stack_empty);
  *entry = w.operands[static_cast<std::size_t>(--w.operand_depth)];
}

// Every group beyond the ones reached reads as free, so marking them all free is forgetting
// how far the groups were reached.
void qoingp(CompileContext* c) { opt::work_area(*c).groups_reached = 0; }

// With three groups reached and group 1 freed, this returns 1 and the reach stays 3; with none
// freed it returns 3 and the reach becomes 4.
std::int32_t qoaggp(CompileContext* c) {
  opt::WorkArea& w = opt::work_area(*c);
  auto& groups = w.groups;
  const auto reached = groups.begin() + w.groups_reached;
  // The lowest free group: a freed one among those reached, else the next one not reached.
  auto free = std::find_if(groups.begin(), reached,
                           [](const opt::PredicateGroup& g) { return g.key1 <= opt::group_key_free; });
  if (free == reached) {
    if (reached == groups.end()) tavik::compiler::limit_exceeded(*c, opt::err::too_many_groups);
    ++w.groups_reached;
  }
  // This key takes the group out of the free state while tying it to no column, so it is never
  // merged with another until a caller sets a key.
  free->key1 = opt::group_key_none;
  free->key2 = -1;
  qoinse(c, free->members.data(), opt::member_set_bytes);
  free->lower = 1.0F;
  free->upper = 1.0F;
  free->cost = 0.0F;
  return static_cast<std::int32_t>(free - groups.begin());
}

// Only the key changes and the reach does not shrink; freeing the same group twice ends in the
// internal error.
void qodggp(CompileContext* c, std::int32_t g) { operands_group_in_use(c, g, "QOP: qodggp").key1 = opt::group_key_free; }

void qodsgp(CompileContext* c, const std::uint8_t* groups) {
  opt::for_each_member(*c, groups, [&](std::int32_t g) { qodggp(c, g); });
}

float qosggp(CompileContext* c, std::int32_t g) {
  return opt::bound_selectivity(operands_group_in_use(c, g, "QOP: qosggp"));
}

// The sources stay untouched and the result names fresh copies, which the caller must release with
// qodsgp. The result is cleared before the groups are read, so the two sets must be distinct.
void qorsgp(CompileContext* c, const std::uint8_t* groups, std::uint8_t* result) {
  opt::WorkArea& w = opt::work_area(*c);
  qoinse(c, result, opt::group_set_bytes);
  opt::for_each_member(*c, groups, [&](std::int32_t g) {
    const opt::PredicateGroup& source = operands_group_in_use(c, g, "QOP: qorsgp");
    if (source.key1 == opt::group_key_none) {
      operands_copy_group(c, source, result);
      return;
    }
    // A keyed group joins the copies on the same column: the tighter bound of each side
    // holds for both, and the costs add up.
    bool merged = false;
    opt::for_each_member(*c, result, [&](std::int32_t r) {
      opt::PredicateGroup& target = w.groups[static_cast<std::size_t>(r)];
      if (target.key1 != source.key1 || target.key2 != source.key2) return;
      qoasse(c, target.members.data(), source.members.data());
      // Bounds 0.5 and 0.2 joined with 0.3 and 0.4 become lower 0.3 and upper 0.2.
      target.lower = std::min(target.lower, source.lower);
      target.upper = std::min(target.upper, source.upper);
      target.cost += source.cost;
      merged = true;
    });
    if (!merged) operands_copy_group(c, source, result);
  });
}

// Merges by the same rule as qorsgp but into the caller's fixed array, so no group numbers are
// used up. On false the array holds only part of the groups and must not be used.
bool opt::merge_groups(CompileContext& c, const std::uint8_t* groups, MergedGroups& merged) {
  merged.count = 0;
  bool fits = true;
  opt::for_each_member(c, groups, [&](std::int32_t g) {
    const opt::PredicateGroup& source = operands_group_in_use(&c, g, "QOP: qorsgp");
    // Returning leaves only this member's call, so later members still arrive here and are checked
    // for being in use.
    if (!fits) return;
    if (source.key1 != opt::group_key_none) {
      const auto end = merged.groups.begin() + merged.count;
      const auto target = std::find_if(merged.groups.begin(), end, [&](const opt::PredicateGroup& t) {
        return t.key1 == source.key1 && t.key2 == source.key2;
      });
      if (target != end) {
        qoasse(&c, target->members.data(), source.members.data());
        target->lower = std::min(target->lower, source.lower);
        target->upper = std::min(target->upper, source.upper);
        target->cost += source.cost;
        return;
      }
    }
    // Tested only when a new entry is needed, so a keyed group can still join an existing one in a
    // full array.
    if (merged.count == MergedGroups::capacity) {
      fits = false;
      return;
    }
    merged.groups[static_cast<std::size_t>(merged.count++)] = source;
  });
  return fits;
}

float opt::merged_selectivity(const MergedGroups& merged) {
  double product = 1.0;
  for (std::int32_t k = 0; k < merged.count; ++k)
    product *= bound_selectivity(merged.groups[static_cast<std::size_t>(k)]);
  // The product of no groups is 1. Tiny factors such as 1e-30 twice would turn into 0 as a float,
  // so the result is held at the smallest normal positive float.
  return std::max(static_cast<float>(product), std::numeric_limits<float>::min());
}

// The local array is tried first; numbered copies are made only when it overflows.
float qossgp(CompileContext* c, const std::uint8_t* groups) {
  opt::MergedGroups held;
  if (opt::merge_groups(*c, groups, held)) return opt::merged_selectivity(held);
  opt::GroupSet merged;
  qorsgp(c, groups, merged.data());
  const float product = opt::merged_selectivity(*c, merged.data());
  // The copies are freed only after the product is taken, since qosggp rejects a freed group.
  qodsgp(c, merged.data());
  return product;
}

float opt::merged_selectivity(CompileContext& c, const std::uint8_t* merged) {
  double product = 1.0;
  opt::for_each_member(c, merged, [&](std::int32_t g) { product *= qosggp(&c, g); });
  return std::max(static_cast<float>(product), std::numeric_limits<float>::min());
}
