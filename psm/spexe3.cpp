/*
 * Flattens an expression tree into a chain of nodes that run one after another: computed values go
 * through temporaries, and conditions become jumps to labels. Linearizer::run walks the tree with
 * stacks kept in the CCB instead of recursion; finish handles a node once its operands are done,
 * and take_item receives the finished items of lists, CASE and calls in order. The labels of the
 * open condition live in the Linearizer, its depth counters and the pending jumps in the CCB, so
 * pushes and pops must match exactly. The tree is changed in place, and nodes move from it to the
 * chain. spgol3_c prepares the left operand of a subquery predicate for its query.
 */
#include "psm/spexe3.h"

#include <array>
#include <cstring>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spgst3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm {

namespace exe3 {

namespace nk = node_kind;
namespace ak = attribute_kind;
namespace oc = operand_class;

// Words of the embedded-SQL statement attribute the subquery rewrite fills.
constexpr std::int32_t query_span_start = 7;
// Start and length cover the source text of a predicate's left operand. EXISTS and a scalar
// subquery do not go through spgol3_c and keep zeros in both.
constexpr std::int32_t query_span_length = 8;
// Receives the kind of the subquery node, which is itself overwritten with single_row_query; 0
// stands for a scalar subquery.
constexpr std::int32_t query_predicate = 14;
// Words of the item-count attribute.
constexpr std::int32_t items_count = 3;
// The index of the item now being walked, from 0. take_item raises it after the item is used, so 0
// still means the first item while that one is being finished.
constexpr std::int32_t items_next = 4;
// Reference roles.
constexpr std::int32_t role_result = 2;
// The anonymous row of a ROW value constructor.
constexpr std::int32_t row_symbol_type = 15;
constexpr std::int32_t type_usage = 4;
constexpr std::int32_t row_usage = 6;
// Walk tags of the linearizer's stack.
constexpr std::int32_t tag_bottom = 0;
// A tag lies above the parent it belongs to: a pop yields the tag and a second pop the parent
// whose operand was just finished. tag_bottom has no parent under it and ends the walk.
constexpr std::int32_t tag_first = 1;
constexpr std::int32_t tag_second = 2;
constexpr std::int32_t tag_item = 3;

// The kinds are paired, so negating twice gives the first kind back, and a kind without a partner
// is returned unchanged. In SQL x < 5 and x >= 5 are both unknown for a null x, so the swap agrees
// with NOT there too.
std::int32_t negated(std::int32_t kind) {
  switch (kind) {
    case nk::less: return nk::greater_equal;
    case nk::greater_equal: return nk::less;
    case nk::less_equal: return nk::greater;
    case nk::greater: return nk::less_equal;
    case nk::equal: return nk::not_equal;
    case nk::not_equal: return nk::equal;
    case nk::is_null: return nk::is_not_null;
    case nk::is_not_null: return nk::is_null;
    case nk::like_test: return nk::not_like_test;
    case nk::not_like_test: return nk::like_test;
    case nk::overlaps: return nk::not_overlaps;
    case nk::not_overlaps: return nk::overlaps;
    case nk::jump_if_false: return nk::jump_if_true;
    case nk::jump_if_true: return nk::jump_if_false;
    default: return kind;
  }
}

// One linearization. Holds only words: an exhausted compile pool leaves through its trap,
// so no frame here may own anything with a destructor.
struct Linearizer {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t head = 0;  // the chain `out`
  // Has a meaning only while head is not 0.
  std::int32_t tail = 0;
  // The label that jumps on a false outcome aim at, shared by the comparisons of a condition; 0
  // while none is open. The CCB's false_level holds the value of logic_depth when the label was
  // made.
  std::int32_t false_label = 0;  // F
  // The same for the true outcome; logic opens it when the left operand alone can decide the
  // result.
  std::int32_t true_label = 0;   // T

  // After a failure push, pop, append, make and temporary do nothing, so a rewrite can run through
  // several of them and test once. A bare wr does not look at the status, which is why ok() is
  // asked before such writes.
  bool ok() const { return *status == 0; }
  std::int32_t get(std::int32_t r, std::int32_t k) const { return rd(pool, r, k); }
  void put(std::int32_t r, std::int32_t k, std::int32_t v) {
    if (ok() && wr(pool, r, k, v) != 0) {
      internal_error("SPEXE3: Invalid PTE entry");
      *status = status_internal;
    }
  }
  std::int32_t field(std::int32_t k) const { return get(ccb, k); }
  void set_field(std::int32_t k, std::int32_t v) { wr(pool, ccb, k, v); }
  void add_field(std::int32_t k, std::int32_t d) { set_field(k, field(k) + d); }

  // The stack is anchored in a word of the CCB, hence the sum of the two.
  void push(std::int32_t stack, std::int32_t v) {
    if (ok()) sppus3_c(status, pool, ccb + stack, v);
  }
  // A pop of an empty stack is a tree the parse actions did not shape as promised.
  std::int32_t pop(std::int32_t stack) {
    if (!ok()) return 0;
    if (spsiz3_c(pool, ccb + stack) <= 0) {
      internal_error("SPEXE3: Stack empty", stack);
      *status = status_internal;
      return 0;
    }
    return sppop3_c(pool, ccb + stack);
  }
  // Index 0 is the topmost entry and -1 the one below it. Unlike pop this does not look for an
  // empty stack, so something must have been pushed before.
  std::int32_t top(std::int32_t stack) const { return sprop3_c(pool, ccb + stack, 0); }

  // The node's own link is cut first, so that what followed it in the tree is not drawn into the
  // chain. A 0 is ignored, which lets the result of a failed make be passed straight on.
  void append(std::int32_t n) {
    if (!ok() || n == 0) return;
    wr(pool, n, node::next, 0);
    if (head == 0) {
      head = n;
    } else {
      wr(pool, tail, node::next, n);
    }
    tail = n;
  }

  std::int32_t make(std::int32_t kind, std::int32_t first = 0, std::int32_t second = 0, std::int32_t source = 0) {
    if (!ok()) return 0;
    std::int32_t n = 0;
    spasn2_c(status, pool, ccb, source, &n, kind, first, second, 0, 0);
    return ok() ? n : 0;
  }
  // The label is an attribute of the node, so label_jump can point a jump elsewhere after it is on
  // the chain.
  std::int32_t make_labelled(std::int32_t kind, std::int32_t first, std::int32_t label) {
    if (!ok()) return 0;
    std::int32_t n = 0;
    spasn2_c(status, pool, ccb, 0, &n, kind, first, 0, ak::label, label);
    return ok() ? n : 0;
  }
  std::int32_t new_label() { return spico3_c(pool, ccb + ccb::label_counter); }
  void append_label(std::int32_t label) { append(make_labelled(nk::label, 0, label)); }

  std::int32_t reference(std::int32_t s, std::int32_t source = 0) {
    if (!ok()) return 0;
    return reference_node(status, pool, ccb, s, source);
  }
  // A new reference to the value of node v, its reference at the position of v's.
  std::int32_t reference_to(std::int32_t v) {
    // A node that is not a plain value, such as a null, has no symbol to refer to; a bare node of
    // the same kind takes the place of the reference.
    if (get(v, node::kind) != nk::value) return make(get(v, node::kind));
    const std::int32_t r = reference(node_symbol(pool, v));
    if (ok()) spcof3_c(pool, v, r);
    return r;
  }
  // The target of an assignment to temporary t, marked for the typing of assignment groups.
  std::int32_t target(std::int32_t t, std::int32_t group) {
    // Group 1 marks the first assignment that types a shared result and 2 the last one; 0 is one
    // in between or one that stands alone.
    const std::int32_t r = reference(t);
    if (ok()) sppta3_c(status, pool, 0, r, ak::assignment_group, group);
    return r;
  }
  std::int32_t assign(std::int32_t to, std::int32_t from) { return make(nk::assignment, to, from); }

  // A new temporary: a symbol of type 1 named "_" and the next number of CCB +101.
  std::int32_t temporary() {
    if (!ok()) return 0;
    std::int32_t s = 0;
    spgtv3_c(status, pool, ccb, &s);
    return ok() ? s : 0;
  }

  // The node becomes a reference to symbol s: kind 1, no children, one reference.
  void become_reference(std::int32_t n, std::int32_t s, std::int32_t source) {
    // The node keeps its index, so a parent or caller that holds it sees the result without being
    // told. The children are only unlinked, not deleted: the caller must have moved them first.
    std::int32_t r = 0;
    if (ok()) spbat3_c(status, pool, source, attribute::reference, &r, s);
    if (!ok()) return;
    drop_attributes(n, ak::item_count);
    const std::int32_t rest = get(n, node::attributes);
    wr(pool, r, attribute::next, rest);
    put(n, node::attributes, r);
    put(n, node::kind, nk::value);
    put(n, node::first, 0);
    put(n, node::second, 0);
  }

  // Takes every attribute of the kind off the node's list and deletes it.
  void drop_attributes(std::int32_t n, std::int32_t kind) {
    // The node's attribute word is treated as if it were a preceding attribute, whose link is its
    // word 0, so the first entry is taken off like the others.
    std::int32_t before = n + node::attributes;
    while (get(before, attribute::next) != 0) {
      std::int32_t a = get(before, attribute::next);
      if (get(a, attribute::kind) != kind) {
        before = a;
        continue;
      }
      wr(pool, before, attribute::next, get(a, attribute::next));
      // The link is cleared before the delete, so the record handed over no longer leads into the
      // node's list.
      wr(pool, a, attribute::next, 0);
      spdat3_c(pool, ccb, &a);
    }
  }
  bool has_attribute(std::int32_t n, std::int32_t kind) const {
    std::int32_t a = 0;
    spgpa3_c(pool, n, kind, &a);
    return a != 0;
  }
  std::int32_t attribute_of(std::int32_t n, std::int32_t kind) const {
    std::int32_t a = 0;
    spgpa3_c(pool, n, kind, &a);
    return a;
  }
  void delete_tree(std::int32_t n) {
    if (n == 0) return;
    // Cleaning up reports into a scratch word, so it cannot overwrite the status of the walk.
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, n, item_node, 0);
  }
  // Copies the collation reference of node `from`, when it has one, onto node `to`.
  void copy_collation(std::int32_t from, std::int32_t to) {
    std::int32_t c = 0;
    spsymboltype3_c(pool, get(from, node::attributes), symbol_type::collation, &c);
    if (c != 0 && ok()) sppta3_c(status, pool, get(c, attribute::source), to, attribute::reference, get(c, attribute::symbol));
  }

  void run(std::int32_t root);
  void plain_call(std::int32_t root);
  std::int32_t finish(std::int32_t n, std::int32_t c1);
  std::int32_t copy_operand(std::int32_t n, bool opens_group);
  std::int32_t subquery(std::int32_t n);
  std::int32_t comparison(std::int32_t n);
  std::int32_t arithmetic(std::int32_t n, std::int32_t c1);
  std::int32_t fold_sign(std::int32_t n, std::int32_t literal);
  std::int32_t logic(std::int32_t n);
  std::int32_t call(std::int32_t n);
  std::int32_t rewrite(std::int32_t n);
  void in_list(std::int32_t n);
  void between(std::int32_t n);
  void like(std::int32_t n);
  void null_if(std::int32_t n);
  void coalesce(std::int32_t n);
  void case_end(std::int32_t n);
  void row(std::int32_t n);
  void take_item(std::int32_t parent, std::int32_t v);
};

// The shortcuts of assignments that need no walk: a plain value, and target := target op
// x, the two-address form itself (x op target for the commutative + and x).
bool exe3_needs_no_walk(MemPool* pool, std::int32_t root) {
  // True means that the root can stand as it is. The run then adds nothing to the chain but a
  // possible date_snapshot node.
  if (rd(pool, root, node::kind) != nk::assignment) return false;
  const std::int32_t source = rd(pool, root, node::second);
  const std::int32_t kind = rd(pool, source, node::kind);
  if (source == 0) return false;
  if (kind == nk::value) return rd(pool, source, node::first) == 0 && rd(pool, source, node::second) == 0;
  // The walk gives a concatenation a temporary of its own even where other operators reuse the
  // left operand's.
  if (kind == nk::concatenation) return false;
  const std::int32_t a = rd(pool, source, node::first);
  const std::int32_t b = rd(pool, source, node::second);
  // Only plain values qualify; a larger expression among the operands must be computed by the
  // walk.
  for (std::int32_t operand : {a, b}) {
    const std::int32_t c = spcno3_c(pool, operand);
    if (c != oc::value && c != oc::absent) return false;
  }
  const std::int32_t target = node_symbol(pool, rd(pool, root, node::first));
  if (target == 0) return false;
  if (a != 0 && node_symbol(pool, a) == target) return true;
  // total := 1 + total is turned into total := total + 1. For total := 1 - total the exchange
  // would change the result, so it takes the walk: t := 1, t := t - total, and the root assigns t.
  if (b != 0 && node_symbol(pool, b) == target && (kind == nk::plus || kind == nk::times)) {
    wr(pool, source, node::first, b);
    wr(pool, source, node::second, a);
    return true;
  }
  return false;
}

// A CALL whose arguments are all plain values (a name, a marker, a literal: no operand to
// walk into), the usual client CALL: the walk would only take each argument in turn.
bool exe3_is_plain_call(MemPool* pool, std::int32_t root) {
  if (rd(pool, root, node::kind) != nk::call || rd(pool, root, node::first) != 0 ||
      rd(pool, root, node::second) != 0) {
    return false;
  }
  for (std::int32_t a = rd(pool, root, node::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) != ak::item) continue;
    // The tests follow the ways in which the walk could go deeper: the two operands and the items
    // of the argument itself. A missing argument is excluded too, since take_item has to make an
    // empty node for it.
    const std::int32_t v = rd(pool, a, attribute::value);
    if (v == 0 || rd(pool, v, node::kind) != nk::value || rd(pool, v, node::first) != 0 ||
        rd(pool, v, node::second) != 0 || node_attribute_of_kind(pool, v, ak::item) != 0) {
      return false;
    }
  }
  return true;
}

void Linearizer::run(std::int32_t root) {
  // Appended before anything else, so it comes first on the chain, also when the root needs no
  // walk.
  if (field(ccb::date_snapshot) != 0) append(make(nk::date_snapshot));
  if (!ok() || exe3_needs_no_walk(pool, root)) return;
  // These counters live in the CCB and outlast this object, so what an earlier walk left must not
  // reach this condition.
  for (std::int32_t k : {ccb::logic_depth, ccb::logic_level, ccb::negations, ccb::false_level, ccb::true_level}) {
    set_field(k, 0);
  }
  false_label = true_label = 0;
  if (exe3_is_plain_call(pool, root)) {
    plain_call(root);
    return;
  }
  push(ccb::walk_stack, tag_bottom);
  std::int32_t cur = root;
  while (ok()) {
    // Operand classes up to oc::absent, a value and a temporary among them, need no work; one
    // above it is an expression to go into. The loop visits a node again after each operand, and
    // with one less to compute it comes at last to finish.
    const std::int32_t kind = get(cur, node::kind);
    const std::int32_t c1 = spcno3_c(pool, get(cur, node::first));
    const std::int32_t c2 = spcno3_c(pool, get(cur, node::second));
    const std::int32_t item = attribute_of(cur, ak::item);
    // The items of IN are not walked here. Its left operand is computed first, then in_list turns
    // the items into comparisons, and these are walked like others.
    if (item != 0 && kind != nk::in_list && kind != nk::not_in_list) {
      const std::int32_t index = get(attribute_of(cur, ak::item_count), items_next);
      // Saved once, before the first WHEN. The values lie under what take_item pushes for this
      // CASE, and finish takes them back after case_end has removed its own entries.
      if (kind == nk::searched_case && index == 0) {
        // Each WHEN condition is a fresh condition: the enclosing one's state waits on +54.
        for (std::int32_t v : {field(ccb::logic_depth), field(ccb::logic_level), false_label, true_label,
                               field(ccb::false_level), field(ccb::true_level), field(ccb::negations)}) {
          push(ccb::operand_stack, v);
        }
        for (std::int32_t k : {ccb::logic_depth, ccb::logic_level, ccb::negations, ccb::false_level, ccb::true_level}) {
          set_field(k, 0);
        }
        false_label = true_label = 0;
      }
      push(ccb::walk_stack, cur);
      push(ccb::walk_stack, tag_item);
      cur = get(item, attribute::value);
      continue;
    }
    if (c1 > oc::absent) {
      push(ccb::walk_stack, cur);
      push(ccb::walk_stack, tag_first);
      // logic_depth is not lowered again within a condition, so it numbers the AND and OR nodes as
      // they are entered; logic_level starts from it and falls as they are finished. Comparing the
      // level with false_level or true_level tells whether a label was opened deeper than the
      // present operator.
      if (kind == nk::logical_and || kind == nk::logical_or) {
        add_field(ccb::logic_depth, 1);
        set_field(ccb::logic_level, field(ccb::logic_depth));
      } else if (kind == nk::logical_not) {
        // Counts the NOTs around the operand: an odd number inverts the comparisons below and
        // exchanges the parts of AND and OR.
        add_field(ccb::negations, 1);
      }
      cur = get(cur, node::first);
      continue;
    }
    if (c2 > oc::absent) {
      // The false exit of OR's left operand goes on with the right one, and the true exit
      // of AND's left operand likewise.
      if (kind == nk::logical_or && false_label != 0 && field(ccb::logic_level) < field(ccb::false_level)) {
        // In (a AND b) OR c the label is opened at depth 2 and the level is back at 1 here, so the
        // place where a jumps when false is just before c. Clearing it makes c open a label of its
        // own.
        append_label(false_label);
        false_label = 0;
      } else if (kind == nk::logical_and && true_label != 0 && field(ccb::logic_level) < field(ccb::true_level)) {
        append_label(true_label);
        true_label = 0;
      }
      push(ccb::walk_stack, cur);
      push(ccb::walk_stack, tag_second);
      cur = get(cur, node::second);
      continue;
    }
    // LIKE becomes a like_test whose operands are finished, so it goes straight through finish
    // again, now as a comparison.
    do {
      cur = finish(cur, c1);
    } while (ok() && cur != 0 &&
             (get(cur, node::kind) == nk::like_test || get(cur, node::kind) == nk::not_like_test));
    if (!ok()) return;
    // IN and BETWEEN come back as AND or OR over new comparisons. The same node is then walked
    // once more before its parent hears of it.
    if (cur != 0 && (spcno3_c(pool, get(cur, node::first)) > oc::absent ||
                     spcno3_c(pool, get(cur, node::second)) > oc::absent)) {
      continue;
    }
    const std::int32_t tag = pop(ccb::walk_stack);
    if (!ok()) return;
    if (tag == tag_bottom) {
      // The true exit goes on with whatever follows the chain, so its label is the last node. The
      // false label is not placed: its number replaces the jump on the stack and is left there
      // after the walk.
      if (true_label > 0) append_label(true_label);
      if (false_label > 0) {
        pop(ccb::false_label_stack);
        push(ccb::false_label_stack, false_label);
      }
      return;
    }
    const std::int32_t parent = pop(ccb::walk_stack);
    // A condition hands back 0, its jumps being on the chain already, so the parent sees the
    // operand as absent.
    if (tag == tag_first) {
      put(parent, node::first, cur);
    } else if (tag == tag_second) {
      put(parent, node::second, cur);
    } else {
      const std::int32_t parent_kind = get(parent, node::kind);
      // Read before take_item, which raises the index.
      const bool first = get(attribute_of(parent, ak::item_count), items_next) == 0;
      if (parent_kind == nk::coalesce || (parent_kind == nk::null_if && first)) {
        cur = copy_operand(cur, parent_kind == nk::coalesce && first);
      }
      take_item(parent, cur);
    }
    cur = parent;
  }
}

// The walk's outcome for a plain CALL, in one pass over its attributes: each argument, in
// order, becomes an argument node on the chain, and its item attribute is counted, taken
// off the node and deleted, as take_item does it.
void Linearizer::plain_call(std::int32_t root) {
  const std::int32_t counter = attribute_of(root, ak::item_count);
  std::int32_t before = root + node::attributes;
  for (std::int32_t item = get(before, attribute::next); ok() && item != 0;
       item = get(before, attribute::next)) {
    // Other attributes stay on the node; only behind them does the position of the unlinking move
    // on.
    if (get(item, attribute::kind) != ak::item) {
      before = item;
      continue;
    }
    const std::int32_t v = get(item, attribute::value);
    put(v, node::kind, nk::argument);
    append(v);
    put(counter, items_next, get(counter, items_next) + 1);
    if (!ok()) return;
    wr(pool, before, attribute::next, get(item, attribute::next));
    wr(pool, item, attribute::next, 0);
    // The argument node belongs to the chain now. Clearing the item's value keeps the delete away
    // from it.
    put(item, attribute::value, 0);
    spdat3_c(pool, ccb, &item);
  }
}

// Called when the operands of n need no more work. The result takes n's place in the parent; 0
// means that n has become jumps and leaves no value.
std::int32_t Linearizer::finish(std::int32_t n, std::int32_t c1) {
  switch (spcno3_c(pool, n)) {
    case oc::value:
      return n;
    case oc::subquery:
      return subquery(n);
    case oc::comparison:
      return comparison(n);
    case oc::arithmetic:
      return arithmetic(n, c1);
    case oc::logic:
      return logic(n);
    case oc::call:
      return call(n);
    case oc::rewritten: {
      const std::int32_t kind = get(n, node::kind);
      const std::int32_t result = rewrite(n);
      if (kind == nk::searched_case && ok()) {
        // Popped in exactly the reverse of the order in which run pushed them before the first
        // WHEN.
        set_field(ccb::negations, pop(ccb::operand_stack));
        set_field(ccb::true_level, pop(ccb::operand_stack));
        set_field(ccb::false_level, pop(ccb::operand_stack));
        true_label = pop(ccb::operand_stack);
        false_label = pop(ccb::operand_stack);
        set_field(ccb::logic_level, pop(ccb::operand_stack));
        set_field(ccb::logic_depth, pop(ccb::operand_stack));
      }
      return result;
    }
    default:
      return n;
  }
}

// The value of an operand of COALESCE, or of NULLIF's first, once its whole expression is
// computed, is copied into a temporary of its own, so that the rewrite never assigns to the
// user's variable. The copy of COALESCE's first operand opens the group of assignments that
// types the result, so it is made even of a temporary that the expression left.
std::int32_t Linearizer::copy_operand(std::int32_t n, bool opens_group) {
  // A null, for example, is not copied, as it is no variable that a later assignment could change.
  const std::int32_t c = spcno3_c(pool, n);
  if (c != oc::value && !(opens_group && c == oc::temporary)) return n;
  const std::int32_t t = temporary();
  const std::int32_t to = target(t, opens_group ? 1 : 0);
  const std::int32_t from = reference_to(n);
  append(assign(to, from));
  std::int32_t r = 0;
  spsymbolref3_c(pool, get(n, node::attributes), 1, &r);
  if (!ok() || r == 0) return n;
  const std::int32_t old = get(r, attribute::symbol);
  // The node's own reference is turned from the old symbol to the temporary, and one use is moved
  // with it. The right side of the assignment holds a separate reference to the old symbol. For
  // COALESCE(a, b) this gives t := a, and from then on the operand is t.
  wr(pool, old, symbol::uses, get(old, symbol::uses) - 1);
  wr(pool, t, symbol::uses, get(t, symbol::uses) + 1);
  wr(pool, r, attribute::symbol, t);
  return n;
}

std::int32_t Linearizer::subquery(std::int32_t n) {
  const std::int32_t kind = get(n, node::kind);
  const std::int32_t t = temporary();
  // The temporary starts as null and the predicate is later tested as t IS NOT NULL, so a query
  // that puts nothing into it makes the predicate false.
  append(assign(target(t, 0), make(nk::null)));
  const std::int32_t q = attribute_of(n, attribute::sql_statement);
  if (!ok()) return 0;
  if (q == 0) {
    internal_error("SPEXE3: Subquery without query", kind);
    *status = status_internal;
    return 0;
  }
  put(q, query_predicate, kind == nk::scalar_subquery ? 0 : kind);
  put(q, query_span_start, 0);
  put(q, query_span_length, 0);
  if (kind != nk::exists && kind != nk::scalar_subquery) {
    // The left operand hangs on the node's next link. spgol3_c takes what the query needs from it
    // and deletes the tree, so the link is cleared right after; left in place it would point to
    // deleted nodes.
    spgol3_c(status, pool, ccb, get(n, node::next), kind, q);
    put(n, node::next, 0);
  }
  std::int32_t r = 0;
  if (ok()) spbat3_c(status, pool, 0, attribute::reference, &r, t);
  if (!ok()) return 0;
  // The reference with the result role goes directly behind the query attribute and tells where
  // the query's value is to be put.
  wr(pool, r, attribute::role, role_result);
  wr(pool, r, attribute::next, get(q, attribute::next));
  wr(pool, q, attribute::next, r);
  wr(pool, q, attribute::source, get(n, node::source));
  if (field(ccb::first_subquery) == 0) set_field(ccb::first_subquery, n);
  // The node itself goes on the chain as the query, so a scalar subquery hands its parent a new
  // reference to the temporary instead.
  put(n, node::kind, nk::single_row_query);
  append(n);
  if (kind == nk::scalar_subquery) return reference(t, get(n, node::source));
  if (false_label == 0) {
    false_label = new_label();
    set_field(ccb::false_level, field(ccb::logic_depth));
  }
  const std::int32_t test = make(nk::is_not_null, reference(t));
  // Under an odd number of NOTs the jump is inverted rather than the test. That is exact here,
  // because IS NOT NULL is true or false but not unknown.
  const std::int32_t sense = field(ccb::negations) % 2 == 0 ? nk::jump_if_false : nk::jump_if_true;
  const std::int32_t j = make_labelled(sense, test, false_label);
  push(ccb::false_label_stack, j);
  append(j);
  return 0;
}

std::int32_t Linearizer::comparison(std::int32_t n) {
  // An open label is reused: in x < 1 AND y < 2 both comparisons jump to the same one.
  if (false_label == 0) {
    false_label = new_label();
    set_field(ccb::false_level, field(ccb::logic_depth));
  }
  // NOT x < 5 is tested as x >= 5 and still leaves on false, so logic finds the same kind of jump
  // whether or not a NOT surrounds the operand.
  if (field(ccb::negations) % 2 != 0) put(n, node::kind, negated(get(n, node::kind)));
  const std::int32_t j = make_labelled(nk::jump_if_false, n, false_label);
  // The jump, not its label, is pushed, since logic may have to turn it round and send it
  // elsewhere.
  push(ccb::false_label_stack, j);
  append(j);
  return 0;
}

// A sign on a numeric literal is folded into the literal: -5 is the literal "-5".
std::int32_t Linearizer::fold_sign(std::int32_t n, std::int32_t literal) {
  // A plus changes nothing, so the literal is only moved up into the sign's node.
  if (get(n, node::kind) == nk::unary_minus) {
    std::int32_t r = 0;
    spsymbolref3_c(pool, get(literal, node::attributes), 1, &r);
    const std::int32_t s = get(r, attribute::symbol);
    const std::int32_t length = get(s, symbol::name_length);
    const auto* name = reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name));
    std::array<std::uint8_t, symbol_table::hashed_bytes + 1> text{};
    std::int32_t size = 0;
    // A minus on a literal that already has one takes it off: "-5" becomes "5" with size 1, and
    // "5" becomes "-5" with size 2.
    if (length > 0 && name[0] == '-') {
      size = length - 1;
      std::memcpy(text.data(), name + 1, static_cast<std::size_t>(size));
    } else {
      size = std::min<std::int32_t>(length, symbol_table::hashed_bytes);
      text[0] = '-';
      std::memcpy(text.data() + 1, name, static_cast<std::size_t>(size));
      ++size;
    }
    std::int32_t folded = 0;
    // The offset is set to the sign's position only while the literal symbol is made, and it is
    // put back whether or not that succeeds.
    const std::int32_t saved = field(ccb::token_offset);
    set_field(ccb::token_offset, get(n, node::source));
    spili2_c(status, pool, ccb, text.data(), 0, size, get(s, symbol::type), &folded, 1);
    set_field(ccb::token_offset, saved);
    std::int32_t fresh = 0;
    if (ok()) spbat3_c(status, pool, get(r, attribute::source), attribute::reference, &fresh, folded);
    if (!ok()) return 0;
    // The new reference takes over the old one's place in the list, and the old one is cut loose
    // before it is deleted.
    wr(pool, fresh, attribute::value, get(r, attribute::value));
    wr(pool, fresh, attribute::next, get(r, attribute::next));
    wr(pool, literal, node::attributes, fresh);
    wr(pool, r, attribute::next, 0);
    spdat3_c(pool, ccb, &r);
  }
  // The sign's node becomes the literal, not the other way round: a tree linearized
  // without a parent (a DEFAULT, a CASE operand) is still held by its caller at its root.
  for (std::int32_t k : {node::first, node::second, node::kind, node::attributes, node::source, node::line}) {
    put(n, k, get(literal, k));
  }
  spdtr3_c(pool, literal);
  return n;
}

std::int32_t Linearizer::arithmetic(std::int32_t n, std::int32_t c1) {
  const std::int32_t kind = get(n, node::kind);
  const std::int32_t a = get(n, node::first);
  if (kind == nk::unary_plus || kind == nk::unary_minus) {
    const std::int32_t literal_type = get(node_symbol(pool, a), symbol::type);
    if (get(a, node::kind) == nk::value && literal_type >= symbol_type::integer_literal &&
        literal_type <= symbol_type::float_literal) {
      return fold_sign(n, a);
    }
  }
  std::int32_t t = 0;
  // A left operand that is already a temporary is computed in place. For (a + b) * c the chain is
  // t := a, t := t + b, t := t * c, with one temporary for the whole.
  if (c1 == oc::temporary && kind != nk::concatenation) {
    t = node_symbol(pool, a);
  } else {
    t = temporary();
    append(assign(target(t, 0), a));
    // The old operand has moved into the assignment, so the operator needs a reference of its own
    // to the temporary.
    put(n, node::first, reference(t));
  }
  // The operation moves to a copy with the operands and attributes, because n must stay where the
  // parent holds it and becomes the reference to the result.
  const std::int32_t copy = make(kind, get(n, node::first), get(n, node::second), get(n, node::source));
  if (!ok()) return 0;
  wr(pool, copy, node::attributes, get(n, node::attributes));
  wr(pool, n, node::attributes, 0);
  append(assign(reference(t), copy));
  become_reference(n, t, 0);
  return n;
}

std::int32_t Linearizer::logic(std::int32_t n) {
  const std::int32_t kind = get(n, node::kind);
  const bool odd = field(ccb::negations) % 2 != 0;
  // NOT puts nothing on the chain: its operand was already built inverted, and here the count
  // returns to what it was outside.
  if (kind == nk::logical_not) {
    add_field(ccb::negations, -1);
  } else {
    // The two topmost jumps are the operands' exits; the later one stays the
    // condition's exit on the stack.
    const std::int32_t later = pop(ccb::false_label_stack);
    const std::int32_t earlier = pop(ccb::false_label_stack);
    push(ccb::false_label_stack, later);
    if (!ok()) return 0;
    // x < 1 OR y < 2 becomes: jump to T if x < 1, jump to F unless y < 2, T. NOT (x AND y) takes
    // the same way, since the inverted operands are then joined as by OR.
    if ((kind == nk::logical_or) != odd) {
      // Either operand decides: the left one jumps on true past the right one.
      put(earlier, node::kind, negated(get(earlier, node::kind)));
      if (true_label == 0) {
        true_label = new_label();
        set_field(ccb::true_level, field(ccb::logic_depth));
      }
      // The jump was built with the false label; once its sense is inverted it must aim at the
      // true one.
      label_jump(status, pool, earlier, true_label);
    }
    add_field(ccb::logic_level, -1);
  }
  // The operator's whole effect now lies in the jumps, so its node is dropped and the parent gets
  // 0.
  spdtr3_c(pool, n);
  return 0;
}

// The arguments were appended as their items were finished, so the chain has them before this
// assignment of the call to a temporary.
std::int32_t Linearizer::call(std::int32_t n) {
  const std::int32_t t = temporary();
  const std::int32_t copy = make(get(n, node::kind), get(n, node::first), get(n, node::second), get(n, node::source));
  if (!ok()) return 0;
  wr(pool, copy, node::attributes, get(n, node::attributes));
  wr(pool, n, node::attributes, 0);
  append(assign(target(t, 0), copy));
  become_reference(n, t, 0);
  return n;
}

std::int32_t Linearizer::rewrite(std::int32_t n) {
  switch (get(n, node::kind)) {
    case nk::in_list:
    case nk::not_in_list:
      in_list(n);
      break;
    case nk::between:
    case nk::not_between:
      between(n);
      break;
    case nk::like:
    case nk::not_like:
      like(n);
      break;
    case nk::null_if:
      null_if(n);
      break;
    case nk::coalesce:
      coalesce(n);
      break;
    case nk::searched_case:
    case nk::simple_case:
      case_end(n);
      break;
    case nk::row_constructor:
      row(n);
      break;
    default:  // RETURN and CALL: their arguments are already on out
      break;
  }
  // The node returned may have a new kind and new operands, so run looks at it again before it
  // goes to the parent.
  return ok() ? n : 0;
}

// x IN (a, b, c) becomes OR(x = c, OR(x = b, x = a)), whose walk compares from the last
// item to the first; NOT IN the same with <> and AND.
void Linearizer::in_list(std::int32_t n) {
  const bool in = get(n, node::kind) == nk::in_list;
  const std::int32_t compare = in ? nk::equal : nk::not_equal;
  const std::int32_t join = in ? nk::logical_or : nk::logical_and;
  const std::int32_t x = get(n, node::first);
  std::int32_t combined = 0;
  std::int32_t latest = 0;
  for (std::int32_t a = get(n, node::attributes); a != 0 && ok(); a = get(a, attribute::next)) {
    if (get(a, attribute::kind) != ak::item) continue;
    // The first comparison takes the node of x itself and the later ones new references, so x is
    // computed only once.
    const std::int32_t value = latest == 0 ? x : reference_to(x);
    const std::int32_t c = make(compare, value, get(a, attribute::value));
    put(a, attribute::value, 0);
    // Joining lags one item behind: after a and b, combined is x = a and latest x = b; after c,
    // combined is OR(x = b, x = a) and latest x = c.
    if (latest != 0) combined = combined == 0 ? latest : make(join, latest, combined);
    latest = c;
  }
  if (!ok()) return;
  put(n, node::kind, join);
  put(n, node::first, latest);
  put(n, node::second, combined);
  drop_attributes(n, ak::item_count);
  drop_attributes(n, ak::item);
}

void Linearizer::between(std::int32_t n) {
  // take_item pushed value, low and high in this order, so they come off in reverse.
  const std::int32_t high = pop(ccb::operand_stack);
  const std::int32_t low = pop(ccb::operand_stack);
  const std::int32_t x = pop(ccb::operand_stack);
  const bool in = get(n, node::kind) == nk::between;
  const std::int32_t again = reference_to(x);
  // x BETWEEN 1 AND 5 becomes x >= 1 AND x <= 5, and NOT BETWEEN becomes x < 1 OR x > 5. The NOT
  // is thus in the comparisons themselves and does not touch the count of negations.
  const std::int32_t lower = make(in ? nk::greater_equal : nk::less, x, low);
  const std::int32_t upper = make(in ? nk::less_equal : nk::greater, again, high);
  put(n, node::kind, in ? nk::logical_and : nk::logical_or);
  put(n, node::first, lower);
  put(n, node::second, upper);
  drop_attributes(n, ak::item_count);
}

// The pattern (and escape) are prepared once into a temporary, and the value is tested
// against the prepared pattern.
void Linearizer::like(std::int32_t n) {
  const std::int32_t count = get(attribute_of(n, ak::item_count), items_count);
  std::array<std::int32_t, 2> arguments{};
  // Of three items, value, pattern and escape, two are arguments; with no escape there is one. The
  // value lies under them on the stack and is popped last.
  const std::int32_t taken = std::min<std::int32_t>(count - 1, 2);
  for (std::int32_t i = taken - 1; i >= 0; --i) arguments[static_cast<std::size_t>(i)] = pop(ccb::operand_stack);
  const std::int32_t value = pop(ccb::operand_stack);
  for (std::int32_t i = 0; i < taken && ok(); ++i) {
    std::int32_t a = arguments[static_cast<std::size_t>(i)];
    if (a == 0) {
      a = make(nk::argument);
    } else {
      put(a, node::kind, nk::argument);
    }
    // The arguments go on the chain in written order, before the assignment that prepares the
    // pattern.
    append(a);
  }
  const std::int32_t t = temporary();
  const std::int32_t prepared = make(nk::like, 0, 0, get(n, node::source));
  if (!ok()) return;
  wr(pool, prepared, node::attributes, get(n, node::attributes));
  wr(pool, n, node::attributes, 0);
  append(assign(target(t, 0), prepared));
  // NOT LIKE prepares its pattern with the same like node; only the test that follows differs.
  put(n, node::kind, get(n, node::kind) == nk::like ? nk::like_test : nk::not_like_test);
  put(n, node::first, value);
  put(n, node::second, reference(t));
}

// NULLIF(a, b): a (already a copy) := NULL when a = b.
void Linearizer::null_if(std::int32_t n) {
  const std::int32_t b = pop(ccb::operand_stack);
  const std::int32_t a = pop(ccb::operand_stack);
  // The symbol and a second reference are taken before a is given away to the comparison below.
  const std::int32_t s = node_symbol(pool, a);
  const std::int32_t to = reference_to(a);
  const std::int32_t label = new_label();
  // NULLIF(a, b) becomes, after the copy t := a: jump to L unless t = b, t := NULL, L. The node is
  // then a reference to t.
  append(make_labelled(nk::jump_if_false, make(nk::equal, a, b), label));
  append(assign(to, make(nk::null, 0, 0, 0)));
  append_label(label);
  become_reference(n, s, get(get(to, node::attributes), attribute::source));
}

void Linearizer::coalesce(std::int32_t n) {
  // take_item pushed the result and above it the end label. The label is placed behind the last
  // assignment, where the jumps of the operands that were not null arrive.
  const std::int32_t label = pop(ccb::operand_stack);
  const std::int32_t result = pop(ccb::operand_stack);
  append_label(label);
  if (!ok()) return;
  become_reference(n, node_symbol(pool, result), get(get(result, node::attributes), attribute::source));
  // The assignments used references of their own, so the first operand's node is no longer needed.
  delete_tree(result);
}

void Linearizer::case_end(std::int32_t n) {
  const std::int32_t label = new_label();
  // The 0 pushed at the first item separates this CASE from one around it. The jumps above it, one
  // after each THEN value, are sent to the common end, and then the 0 is removed.
  while (ok() && spsiz3_c(pool, ccb + ccb::jump_stack) > 0 && top(ccb::jump_stack) != 0) {
    label_jump(status, pool, pop(ccb::jump_stack), label);
  }
  pop(ccb::jump_stack);
  append_label(label);
  const std::int32_t result = pop(ccb::operand_stack);
  if (!ok()) return;
  const bool simple = get(n, node::kind) == nk::simple_case;
  become_reference(n, result, 0);
  // The simple CASE's operand has served its comparisons.
  if (simple) delete_tree(pop(ccb::operand_stack));
}

void Linearizer::row(std::int32_t n) {
  // The first field's node has gathered the references of the other fields, so for ROW(a, b) the
  // list holds a and b and the count is 2.
  const std::int32_t fields = get(attribute_of(n, ak::item_count), items_count);
  const std::int32_t collected = pop(ccb::operand_stack);
  if (!ok()) return;
  const std::int32_t list = get(collected, node::attributes);
  // The list is taken off before the node is deleted, since it becomes the field list of the row's
  // type.
  wr(pool, collected, node::attributes, 0);
  spdtr3_c(pool, collected);
  std::int32_t s = 0;
  make_stored_symbol(status, pool, &s, nullptr, 0, field(ccb::current_routine), field(ccb::current_block),
                     row_symbol_type);
  std::int32_t type = 0;
  if (ok()) spbat3_c(status, pool, 0, attribute::data_type, &type, attribute::row_type_code);
  if (!ok()) return;
  wr(pool, type, attribute::type_fields, list);
  wr(pool, type, attribute::type_length, fields);
  wr(pool, type, type_usage, row_usage);
  wr(pool, s, symbol::attributes, type);
  become_reference(n, s, get(list, attribute::source));
}

// Receives v, the finished value of item k, and does what the parent's kind needs at that
// position. Afterwards the item is removed, so that the next visit finds the following one first.
void Linearizer::take_item(std::int32_t parent, std::int32_t v) {
  const std::int32_t counter = attribute_of(parent, ak::item_count);
  const std::int32_t k = get(counter, items_next);
  const std::int32_t count = get(counter, items_count);
  const bool last = k == count - 1;
  switch (get(parent, node::kind)) {
    case nk::function_call:
    case nk::external_call:
    case nk::return_value:
    case nk::call:
      if (v == 0) {
        v = make(nk::argument);
      } else {
        put(v, node::kind, nk::argument);
      }
      append(v);
      break;
    case nk::searched_case: {
      // The result temporary and the 0 that bounds this CASE's jumps are set up once, before the
      // first condition is used.
      if (k == 0) {
        push(ccb::operand_stack, temporary());
        push(ccb::jump_stack, 0);
      }
      // Conditions are at even and THEN values at odd positions, and the last item is the ELSE.
      // With two WHENs the items are c1, a, c2, b, d: 0 and 2 are conditions, and the values 1, 3
      // and 4 get the groups 1, 0 and 2.
      const bool value = k % 2 == 1 || last;
      if (!value) {
        // The condition is already on the chain as jumps; its true exit must arrive just before
        // the THEN value.
        if (true_label != 0) append_label(true_label);
        true_label = 0;
        break;
      }
      const std::int32_t r = top(ccb::operand_stack);
      append(assign(target(r, last ? 2 : k == 1 ? 1 : 0), v));
      if (!last) {
        const std::int32_t j = make(nk::jump);
        push(ccb::jump_stack, j);
        append(j);
        // The false label follows the jump to the end, so a failed condition arrives at the next
        // WHEN or at the ELSE. The condition's own stack entry goes as well, and the next
        // condition opens a new label.
        if (false_label != 0) append_label(false_label);
        pop(ccb::false_label_stack);
        false_label = 0;
      }
      break;
    }
    case nk::simple_case: {
      if (k == 0) {
        push(ccb::operand_stack, v);
        push(ccb::operand_stack, temporary());
        push(ccb::jump_stack, 0);
        break;
      }
      // Item 0 is the operand, so WHEN values are at odd positions and THEN values at even ones;
      // the last item is the ELSE even at an odd position. CASE x WHEN 1 THEN a ELSE b END has the
      // items x, 1, a, b.
      if (k % 2 == 1 && !last) {
        const std::int32_t operand = sprop3_c(pool, ccb + ccb::operand_stack, -1);
        const std::int32_t r = reference_to(operand);
        copy_collation(operand, r);
        const std::int32_t label = new_label();
        append(make_labelled(nk::jump_if_false, make(nk::equal, r, v), label));
        // Here the label's number itself is pushed, not a jump. It is popped and placed after the
        // THEN value of the same WHEN.
        push(ccb::false_label_stack, label);
        break;
      }
      const std::int32_t r = top(ccb::operand_stack);
      append(assign(target(r, last ? 2 : k == 2 ? 1 : 0), v));
      if (!last) {
        const std::int32_t j = make(nk::jump);
        push(ccb::jump_stack, j);
        append(j);
        append_label(pop(ccb::false_label_stack));
      }
      break;
    }
    case nk::coalesce: {
      // COALESCE(a, b) gives, after the copy t := a: jump to the end unless t is null, t := b,
      // end.
      if (k == 0) {
        push(ccb::operand_stack, v);
        push(ccb::operand_stack, new_label());
      }
      const std::int32_t first = sprop3_c(pool, ccb + ccb::operand_stack, -1);
      const std::int32_t end = top(ccb::operand_stack);
      if (k > 0) {
        const std::int32_t to = reference_to(first);
        // Closes the group that the copy of the first operand opened.
        if (last && ok()) sppta3_c(status, pool, 0, to, ak::assignment_group, 2);
        copy_collation(first, to);
        append(assign(to, v));
      }
      // The last operand needs no test, since the end label follows its assignment directly.
      if (count - k >= 2) append(make_labelled(nk::jump_if_false, make(nk::is_null, reference_to(first)), end));
      break;
    }
    case nk::row_constructor: {
      // A field without attributes, such as a null, gets a reference to symbol 0, so that it still
      // has an entry in the list of fields.
      if (v != 0 && get(v, node::attributes) == 0 && ok()) sppta3_c(status, pool, 0, v, attribute::reference, 0);
      if (k == 0) {
        push(ccb::operand_stack, v);
        break;
      }
      const std::int32_t first = top(ccb::operand_stack);
      // The field's attributes move to the end of the first field's list and are taken off v
      // before v is deleted.
      spale3_c(pool, first + node::attributes, get(v, node::attributes));
      wr(pool, v, node::attributes, 0);
      spdtr3_c(pool, v);
      break;
    }
    default:
      // BETWEEN, LIKE and NULLIF need their operands together, so these wait on the stack until
      // the rewrite pops them.
      push(ccb::operand_stack, v);
      break;
  }
  if (!ok()) return;
  put(counter, items_next, k + 1);
  std::int32_t item = 0;
  spgat3_c(pool, parent + node::attributes, ak::item, &item, 1, 3);
  if (item != 0) {
    wr(pool, item, attribute::next, 0);
    // The value is on the chain, on a stack or already used up by now, so the item must let go of
    // it before it is deleted.
    put(item, attribute::value, 0);
    spdat3_c(pool, ccb, &item);
  }
}

}  // namespace exe3

void spexe3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t root, std::int32_t* out) {
  *status = 0;
  // The labels and the chain start empty for each call, while the stacks and counters belong to
  // the CCB.
  exe3::Linearizer l{status, pool, ccb};
  l.run(root);
  // On failure the chain built so far is deleted and the caller gets 0 for it. The deletion
  // reports into a scratch word, so the cause survives; a status other than status_internal is
  // passed on as status_out_of_memory.
  if (*status != 0) {
    std::int32_t scratch = 0;
    if (l.head != 0) spdal3_c(&scratch, pool, ccb, l.head, item_node, 0);
    if (*status != status_internal) *status = status_out_of_memory;
    *out = 0;
    return;
  }
  *out = l.head;
}

void spgol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t tree, std::int32_t kind,
              std::int32_t query) {
  *status = 0;
  const bool quantified = kind == node_kind::quantified_any || kind == node_kind::quantified_all;
  // For ANY and ALL the references are sought from the node after the tree's first one.
  const std::int32_t start = quantified ? rd(pool, tree, node::next) : tree;
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t last_end = 0;
  if (start != 0) {
    NodesAfterOperands walk(pool, ccb, start);
    for (std::int32_t item = walk.next(); item != 0; item = walk.next()) {
      if (rd(pool, item, node::kind) != node_kind::value) continue;
      std::int32_t r = 0;
      spsymbolref3_c(pool, rd(pool, item, node::attributes), 1, &r);
      if (r == 0) continue;
      const std::int32_t at = rd(pool, r, attribute::source);
      // A position of 0 means that none is known, and it does not become the start of the span.
      if (at != 0 && (first == 0 || at < first)) first = at;
      // The end comes from the reference that starts last. With references at 10, length 1, and at
      // 14, length 5, the span starts at 10 and has the length 14 + 5 - 10 = 9.
      if (at > last) {
        last = at;
        last_end = at + rd(pool, r, attribute::value);
      }
      const std::int32_t type = rd(pool, rd(pool, r, attribute::symbol), symbol::type);
      // Other symbols, such as columns, only widen the span; parameters and variables are handed
      // to the query.
      if (type != symbol_type::parameter && type != symbol_type::variable) continue;
      // Off the node, and into the query's chain in ascending order of position.
      std::int32_t before = item + node::attributes;
      while (rd(pool, before, 0) != r) before = rd(pool, before, 0);
      wr(pool, before, 0, rd(pool, r, attribute::next));
      std::int32_t after = query;
      while (rd(pool, after, attribute::next) != 0) {
        const std::int32_t a = rd(pool, after, attribute::next);
        // Only a greater position stops the search, so references at the same position stay in the
        // order in which they were found.
        if (rd(pool, a, attribute::kind) == attribute::reference && rd(pool, a, attribute::source) > at) break;
        after = a;
      }
      wr(pool, r, attribute::next, rd(pool, after, attribute::next));
      wr(pool, after, attribute::next, r);
    }
  }
  wr(pool, query, exe3::query_span_start, first);
  wr(pool, query, exe3::query_span_length, last_end > 0 ? last_end - first : 0);
  // The references moved to the query are off their nodes by now and outlive the tree.
  spdal3_c(status, pool, ccb, tree, item_node, 0);
}

}  // namespace tavik::psm
