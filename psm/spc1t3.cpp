/*
 * Turns one parser action of a stored routine into linear statement nodes and splices them into
 * the list under construction. spc1t3_c clears the status and picks a case by operation, while a
 * Builder gathers the new nodes in a private chain. If the case ends with status zero, finish
 * links that chain behind the position held in latest_statement; on failure the chain is deleted
 * instead. Labels, operands and pending jumps travel from one call to a later one through stacks
 * in the ccb, so the operations must arrive in the nesting order of the source.
 */
#include "psm/spc1t3.h"

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spdlk3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spiex3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {

namespace c1t3 {

namespace nk = node_kind;
namespace ak = attribute_kind;

constexpr std::int32_t signal_item_kind = 22;
constexpr std::int32_t type_usage = 4;
constexpr std::int32_t first_variable_usage = 4;
// Still negative, so call() looks the procedure up again when the same symbol is called later.
constexpr std::int32_t unknown_procedure = -2;
constexpr std::int32_t items_count = 3;
// SQLSTATE of a RESIGNAL with no handler to resignal from.
constexpr std::string_view no_active_handler = "'0K000'";
constexpr std::int32_t constant_literal = 14;

// One operation. Holds only words: an exhausted compile pool leaves through its trap.
struct Builder {
  // Owned by the caller; once it is nonzero, add, linearize, make and push do nothing.
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  Parser* parser;
  std::int32_t head = 0;  // the chain R
  // Last node of the chain that starts at head; both are 0 while the chain is empty.
  std::int32_t tail = 0;

  bool ok() const { return *status == 0; }
  std::int32_t get(std::int32_t r, std::int32_t k) const { return rd(pool, r, k); }
  std::int32_t field(std::int32_t k) const { return get(ccb, k); }
  std::int32_t value(std::int32_t k) const { return static_cast<std::int32_t>(grgva3_c(parser, k)); }

  // Appends a node or a chain of nodes to R.
  void add(std::int32_t n) {
    if (!ok() || n == 0) return;
    if (head == 0) {
      head = n;
    } else {
      wr(pool, tail, node::next, n);
    }
    // The argument may itself be a chain: adding A, B, C to an empty chain leaves head at A, and
    // the loop moves tail to C.
    tail = n;
    while (get(tail, node::next) != 0) tail = get(tail, node::next);
  }
  // The linearization of the tree, appended to R.
  void linearize(std::int32_t tree) {
    if (!ok() || tree == 0) return;
    std::int32_t out = 0;
    spexe3_c(status, pool, ccb, tree, &out);
    add(out);
  }
  // Returns 0 on failure, which add ignores, so the two can be nested without a check between
  // them.
  std::int32_t make(std::int32_t kind, std::int32_t source = 0, std::int32_t attribute_kind = 0,
                    std::int32_t attribute_value = 0) {
    if (!ok()) return 0;
    std::int32_t n = 0;
    spasn2_c(status, pool, ccb, source, &n, kind, 0, 0, attribute_kind, attribute_value);
    return ok() ? n : 0;
  }
  std::int32_t label(std::int32_t l) { return make(nk::label, 0, ak::label, l); }
  std::int32_t jump(std::int32_t l) { return make(nk::jump, 0, ak::label, l); }
  std::int32_t new_label() { return spico3_c(pool, ccb + ccb::label_counter); }
  void push(std::int32_t stack, std::int32_t v) {
    if (ok()) sppus3_c(status, pool, ccb + stack, v);
  }

  void initialisation(std::int32_t action);
  void call();
  void resignal_outside_handler();
  void signal_item();
  bool tail_is_jump() const;
  void finish(std::int32_t operation);
};

// Lets branch_end leave out a second jump when the branch already ends in one.
bool Builder::tail_is_jump() const {
  const std::int32_t t = field(ccb::latest_statement);
  if (t == 0) return false;
  // A list just started has the pseudo-position of its subtree attribute as tail, which
  // is no node.
  const std::int32_t attribute_start = t - attribute::value;
  if (get(attribute_start, attribute::kind) == ak::item && get(attribute_start, attribute::value) == 0) return false;
  return get(t, node::kind) == nk::jump;
}

void Builder::initialisation(std::int32_t action) {
  const std::int32_t bracket = sprop3_c(pool, ccb + ccb::open_declaration_stack, 0);
  const bool handled = field(ccb::continue_handler) > 0;
  if (handled) add(make(nk::handler_statement_begin));
  // An action that maps to the null node stands for a declaration without DEFAULT, whose variables
  // are set to null.
  const bool with_default = sptpp3_c(action) != nk::null;
  std::int32_t d = 0;
  if (with_default) {
    d = value(1);
    // Linearized once, ahead of the loop, so several variables share one evaluation of the
    // DEFAULT.
    linearize(d);
  }
  bool first = true;
  for (std::int32_t a = get(bracket, symbol::attributes); a != 0 && ok(); a = get(a, attribute::next)) {
    if (get(a, attribute::kind) != attribute::reference) continue;
    const std::int32_t v = get(a, attribute::symbol);
    std::int32_t type = 0;
    spgsa3_c(pool, v, attribute::data_type, &type);
    const bool row = get(type, attribute::type_code) == attribute::row_type_code;
    if (row) add(make(nk::row_initialisation, 0, attribute::reference, v));
    // Without a DEFAULT the row node is the whole initialisation. The flag first stays set, since
    // no assignment has been made yet.
    if (row && !with_default) continue;
    const std::int32_t position = get(a, attribute::source);
    const std::int32_t target = make(nk::value, position, attribute::reference, v);
    std::int32_t source = 0;
    if (first) {
      // The first assignment takes the DEFAULT tree itself; later ones need nodes of their own,
      // because one node cannot hang under two parents.
      source = with_default ? d : make(nk::null, field(ccb::token_offset));
      if (type != 0) wr(pool, type, type_usage, first_variable_usage);
    } else if (!with_default) {
      source = make(nk::null);
    } else if (get(d, node::kind) == nk::value) {
      // With variables a and b and a value node d, a is assigned d itself and b a fresh value node
      // that refers to the symbol of d.
      source = make(nk::value, 0, attribute::reference, node_symbol(pool, d));
    } else {
      source = make(get(d, node::kind));
    }
    // Leaving without the closing handler node is harmless here, as the nonzero status makes
    // spc1t3_c drop the chain.
    if (!ok()) return;
    std::int32_t assignment = 0;
    spasn2_c(status, pool, ccb, 0, &assignment, nk::assignment, target, source, 0, 0);
    add(assignment);
    first = false;
  }
  // A DEFAULT with no variable to take it would otherwise be lost.
  if (first && d != 0) {
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, d, item_node, 0);
  }
  if (handled) add(make(nk::handler_statement_end));
}

void Builder::call() {
  const std::int32_t arguments = sppop3_c(pool, ccb + ccb::saved_attribute_stack);
  const std::int32_t c = make(nk::call, field(ccb::token_offset), 0, arguments);
  // The nodes that compute the arguments must precede the call node in the chain.
  linearize(c);
  add(c);
  if (!ok()) return;
  std::int32_t reference = 0;
  spsymbolref3_c(pool, field(ccb::object_attributes), 1, &reference);
  const std::int32_t procedure = get(reference, attribute::symbol);
  // A routine number of zero or more means the procedure is already bound and needs no lookup.
  if (procedure == 0 || get(procedure, symbol::routine) >= 0) return;
  std::int32_t count = 0;
  for (std::int32_t a = arguments; a != 0; a = get(a, attribute::next)) {
    if (get(a, attribute::kind) == ak::item_count) {
      count = get(a, items_count);
      break;
    }
  }
  spbdo3_c(status, pool, ccb, procedure, count);
  // Only a negative status ends the CALL. A positive one is cleared, and whether the lookup
  // succeeded is judged by the routine number below.
  if (*status < 0) return;
  *status = 0;
  if (get(procedure, symbol::routine) < 0) {
    // The missing procedure is reported while the status stays 0, so the call node is kept and
    // compilation goes on.
    spbqd3_c(pool, ccb, status_no_procedure, reference);
    wr(pool, procedure, symbol::routine, unknown_procedure);
  }
}

// RESIGNAL outside every handler has no condition to resignal: it signals '0K000', and
// its own items are dropped.
void Builder::resignal_outside_handler() {
  std::int32_t scratch = 0;
  spdal3_c(&scratch, pool, ccb, field(ccb::object_attributes), item_attribute, 0);
  // Cleared at once, so the ccb does not keep pointing at deleted attributes if building the
  // literal fails.
  wr(pool, ccb, ccb::object_attributes, 0);
  std::int32_t literal = 0;
  // The quotes are part of the literal, so the length passed is 7.
  spili2_c(status, pool, ccb, reinterpret_cast<const std::uint8_t*>(no_active_handler.data()), 0,
           static_cast<std::int32_t>(no_active_handler.size()), constant_literal, &literal, 1);
  std::int32_t reference = 0;
  if (ok()) spbat3_c(status, pool, field(ccb::token_offset), attribute::reference, &reference, literal);
  if (ok()) wr(pool, ccb, ccb::object_attributes, reference);
}

void Builder::signal_item() {
  const std::int32_t v = value(2);
  const std::int32_t s = value(1);
  std::int32_t item = 0;
  spgat3_c(pool, ccb + ccb::object_attributes, signal_item_kind, &item, 1, 1);
  if (item != 0) {
    // Cuts the item off from its former successors, which would otherwise be appended to s along
    // with it.
    wr(pool, item, attribute::next, 0);
    spale3_c(pool, s + node::attributes, item);
  }
  wr(pool, s, node::second, v);
  // The value is linearized before s is added, so it is computed by the time s uses it.
  linearize(v);
  add(s);
}

void Builder::finish(std::int32_t operation) {
  if (operation == build::initialisation) {
    // Initialisations go to the position saved on node_stack, not to wherever the last statement
    // ended.
    wr(pool, ccb, ccb::latest_statement, sprop3_c(pool, ccb + ccb::node_stack, 0));
  }
  if (field(ccb::latest_statement) == 0) {
    std::int32_t owner = 0;
    if (operation == build::initialisation) {
      // Entry 0 is the declaration being initialised, as read in initialisation(), so the list
      // belongs to entry 1.
      owner = sprop3_c(pool, ccb + ccb::open_declaration_stack, 1);
    } else if (field(ccb::implicit_routine) != 0) {
      owner = field(ccb::routine_symbol);
    } else {
      owner = sprop3_c(pool, ccb + ccb::open_declaration_stack, 0);
    }
    if (owner == 0) {
      internal_error("SPC1T3: No declaration for the statement list");
      *status = status_internal;
      return;
    }
    std::int32_t list = 0;
    spbat3_c(status, pool, 0, ak::item, &list, 0);
    if (!ok()) return;
    spale3_c(pool, owner + symbol::attributes, list);
    // The value word of the attribute poses as a node: linking the first statement through
    // node::next fills in the list. This relies on next being the first word of a node.
    wr(pool, ccb, ccb::latest_statement, list + attribute::value);
    if (operation == build::initialisation) {
      // The top entry was 0. Replacing it with the new position lets the next initialisation
      // append to this list instead of starting another.
      sppop3_c(pool, ccb + ccb::node_stack);
      push(ccb::node_stack, list + attribute::value);
      if (!ok()) return;
    }
  }
  if (head != 0) {
    // The stored position need not be the end of the list, because some operations link nodes
    // without advancing it; hence the walk.
    std::int32_t end = field(ccb::latest_statement);
    while (get(end, node::next) != 0) end = get(end, node::next);
    wr(pool, end, node::next, head);
    std::int32_t nodes = 0;
    for (std::int32_t n = head; n != 0; n = get(n, node::next)) ++nodes;
    // Grows by 8 for each node, so a chain of three adds 24.
    wr(pool, ccb, ccb::statement_count, field(ccb::statement_count) + 8 * nodes);
    if (operation != build::condition && operation != build::until_condition && operation != build::handled_end) {
      wr(pool, ccb, ccb::latest_statement, tail);
    }
  }
  if (operation == build::initialisation) wr(pool, ccb, ccb::latest_statement, 0);
}

}  // namespace c1t3

// The action argument matters only to plain_statement, statement, initialisation and named_node;
// the other cases ignore it.
void spc1t3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t operation, Parser* parser,
              std::int32_t action) {
  namespace nk = node_kind;
  namespace ak = attribute_kind;
  *status = 0;
  c1t3::Builder b{status, pool, ccb, parser};
  const std::int32_t token = rd(pool, ccb, ccb::token_offset);
  switch (operation) {
    case build::condition:
      b.linearize(b.value(1));
      break;
    case build::until_condition: {
      std::int32_t n = 0;
      spasn2_c(status, pool, ccb, 0, &n, nk::logical_not, b.value(1), 0, 0, 0);
      b.linearize(n);
      // Returns to the label pushed by loop_start and takes it off the stack, since the loop
      // closes here.
      b.add(b.jump(sppop3_c(pool, ccb + ccb::loop_stack)));
      break;
    }
    case build::branch_end:
      if (b.tail_is_jump()) break;
      b.add(b.make(nk::jump));
      // The jump has no label yet; its node is kept on jump_stack for a later step.
      b.push(ccb::jump_stack, b.tail);
      break;
    case build::jump_back:
      b.add(b.jump(sppop3_c(pool, ccb + ccb::loop_stack)));
      break;
    case build::loop_end_label: {
      const std::int32_t l = sppop3_c(pool, ccb + ccb::jump_stack);
      // Nothing is pending, so there is no label to place and finish is skipped.
      if (l == 0) return;
      b.add(b.label(l));
      break;
    }
    case build::loop_start: {
      const std::int32_t l = b.new_label();
      // Taken off again by jump_back, until_condition or leave.
      b.push(ccb::loop_stack, l);
      b.add(b.label(l));
      break;
    }
    case build::false_label: {
      std::int32_t l = sppop3_c(pool, ccb + ccb::false_label_stack);
      if (l == 0) l = b.new_label();
      b.add(b.label(l));
      break;
    }
    case build::leave:
      b.add(b.make(nk::leave, 0, ak::label, sppop3_c(pool, ccb + ccb::loop_stack)));
      break;
    case build::plain_statement:
      b.add(b.make(sptpp3_c(action), token));
      break;
    case build::statement: {
      std::int32_t kind = sptpp3_c(action);
      if (kind == nk::resignal && rd(pool, ccb, ccb::open_handlers) == 0) {
        b.resignal_outside_handler();
        kind = nk::signal;
      }
      const std::int32_t n = b.make(kind, token, 0, rd(pool, ccb, ccb::object_attributes));
      // The attributes now belong to the node; clearing the field keeps the next statement from
      // picking them up too.
      if (*status == 0) wr(pool, ccb, ccb::object_attributes, 0);
      b.add(n);
      break;
    }
    case build::initialisation:
      b.initialisation(action);
      break;
    case build::set: {
      const std::int32_t a = b.value(2);
      wr(pool, a, node::first, b.value(1));
      wr(pool, a, node::second, b.value(3));
      // Both operands are attached first, so their nodes come out ahead of the assignment.
      b.linearize(a);
      b.add(a);
      break;
    }
    case build::cursor_specification:
      b.add(b.make(nk::select));
      break;
    case build::call:
      b.call();
      break;
    case build::return_value: {
      std::int32_t list = 0;
      sppar3_c(status, pool, 1, 1, 1, parser, &list);
      const std::int32_t n = b.make(nk::return_value, 0, 0, list);
      b.linearize(n);
      b.add(n);
      break;
    }
    case build::case_operand: {
      const std::int32_t v = b.value(1);
      b.linearize(v);
      grpva3_c(parser, 0, v);
      b.push(ccb::operand_stack, v);
      break;
    }
    case build::case_when: {
      // The operand is read without being popped, so every further WHEN of the same CASE can
      // compare against it.
      const std::int32_t o = sprop3_c(pool, ccb + ccb::operand_stack, 0);
      const std::int32_t r = b.make(nk::value, 0, attribute::reference, node_symbol(pool, o));
      if (*status == 0) spcof3_c(pool, o, r);
      const std::int32_t w = b.value(1);
      std::int32_t c = 0;
      if (*status == 0) spasn2_c(status, pool, ccb, 0, &c, nk::equal, r, w, 0, 0);
      const std::int32_t l = b.new_label();
      std::int32_t j = 0;
      if (*status == 0) spasn2_c(status, pool, ccb, 0, &j, nk::jump_if_false, c, 0, ak::label, l);
      // Only the WHEN value is linearized, as case_operand has already done the operand. The
      // comparison hangs under the jump: with label 7, the jump goes to 7 when r and w differ, and
      // false_label later places label 7.
      b.linearize(w);
      b.add(j);
      b.push(ccb::false_label_stack, l);
      break;
    }
    case build::get_diagnostics: {
      const std::int32_t a = b.value(1);
      wr(pool, a, node::first, b.value(0));
      wr(pool, a, node::second, b.value(2));
      b.add(a);
      break;
    }
    case build::signal_item:
      b.signal_item();
      break;
    case build::handled_begin:
      b.add(b.make(nk::handler_statement_begin));
      break;
    case build::handled_end:
      b.add(b.make(nk::handler_statement_end));
      break;
    case build::reset_diagnostics:
      b.add(b.make(nk::reset_diagnostics, token));
      break;
    case build::named_node:
      // Here the action is itself the node kind, whereas plain_statement translates it through
      // sptpp3_c.
      b.add(b.make(action));
      break;
    default:
      return;
  }
  if (*status == 0) b.finish(operation);
  if (*status != 0) {
    std::int32_t scratch = 0;
    // finish links the chain only after its last step that can fail, so on an error these nodes
    // are not yet in the statement list and can be deleted.
    if (b.head != 0) spdal3_c(&scratch, pool, ccb, b.head, item_node, 0);
    // Every failure other than an internal error reaches the caller as out of memory.
    if (*status != status_internal) *status = status_out_of_memory;
  }
}

}  // namespace tavik::psm
