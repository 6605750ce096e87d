/*
 * Maps each numbered grammar action of a routine body to a short series of builder operations,
 * sent through spc1t3_c. Parts of a control statement are parsed by separate actions, so what they
 * must tell one another waits in words and stacks of the control block: end labels, pending jumps,
 * false exits, the enclosing compound. An opening rule therefore has to leave exactly the entries
 * its closing rule takes off. A FOR loop also turns the columns of its query into fields of the
 * loop variable. spcpa3_c works on the finished nodes and compiles the queries embedded in them.
 */
#include "psm/spcnt3.h"

#include <array>
#include <string_view>

#include "compiler/front/driver/compile_records.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spc1t3.h"
#include "psm/spcmp3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spgst3.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {

namespace cnt3 {

namespace ak = attribute_kind;

// Label attribute of a label symbol: the end of its statement and the start of its loop.
constexpr std::int32_t label_end = 3;
constexpr std::int32_t label_start = 4;
// Compound-statement attribute.
constexpr std::int32_t compound_kind = 17;
constexpr std::int32_t compound_block = 3;
constexpr std::int32_t compound_outer_block = 4;
constexpr std::int32_t compound_continue = 6;
// Filled from the enclosing compound: its own compound_continue if that is not 0, otherwise what
// it inherited itself. The value thus reaches compounds nested at any depth.
constexpr std::int32_t compound_inherited = 7;
// Trigger attribute: where its WHEN condition starts.
constexpr std::int32_t trigger_when_source = 18;
// Control-block words.
constexpr std::int32_t case_first_when = 125;
constexpr std::int32_t trigger_when = 185;
// Embedded statement attribute: compiled, and the counts that size its descriptor.
constexpr std::int32_t sql_compiled = 17;
// The four counts are added up, and a descriptor is reckoned as 9 words plus 3 for each counted
// entry: counts of 1, 2, 0 and 1 give 9 + 3 * 4 = 21 words.
constexpr std::array<std::int32_t, 4> sql_counts = {15, 16, 21, 22};
// The node of a cursor's query.
constexpr std::int32_t cursor_query_node = 139;

// A CASE without a matching WHEN raises this SQLSTATE.
constexpr std::string_view case_not_found = "'20000'";
constexpr std::int32_t constant_literal = 14;
// Equals the action number of a case in spcnt3_c. It is passed on when the rule for a missing ELSE
// has to build a statement under an action that is not its own.
constexpr std::int32_t signal_action = 112;

// The arguments of one rule call, with helpers that do nothing once the status is set. Operations
// and pushes can therefore follow each other unchecked, but plain reads and writes of the pool are
// not guarded and need an ok() test before them wherever they rely on an earlier step.
struct Rule {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t action;
  Parser* parser;

  bool ok() const { return *status == 0; }
  std::int32_t field(std::int32_t k) const { return rd(pool, ccb, k); }
  // The explicit action replaces the rule's own, which the builder would otherwise receive;
  // loop_head passes a node kind this way.
  void op(std::int32_t operation, std::int32_t with_action) {
    if (ok()) spc1t3_c(status, pool, ccb, operation, parser, with_action);
  }
  void op(std::int32_t operation) { op(operation, action); }
  // The handler brackets: only inside a compound statement that a CONTINUE handler covers.
  void bracket(std::int32_t operation) {
    if (field(ccb::continue_handler) > 0) op(operation);
  }
  // The stack is given as a word offset within the control block, not as a pool address.
  void push(std::int32_t stack, std::int32_t v) {
    if (ok()) sppus3_c(status, pool, ccb + stack, v);
  }
  // The label numbers of the waiting label (0 without one).
  std::int32_t waiting_label_number(std::int32_t word) const {
    const std::int32_t label = field(ccb::waiting_label);
    if (label == 0) return 0;
    std::int32_t numbers = 0;
    spgsa3_c(pool, label, ak::label, &numbers);
    return numbers == 0 ? 0 : rd(pool, numbers, word);
  }
  // Only looks at the top of the saved attribute stack, without popping it, and moves that
  // attribute's source position to the current token. An empty stack is left alone.
  void mark_statement_start() {
    const std::int32_t top = sprop3_c(pool, ccb + ccb::saved_attribute_stack, 0);
    if (top != 0) wr(pool, top, attribute::source, field(ccb::token_offset));
  }

  void begin();
  void branch(std::int32_t condition_operation);
  void case_without_else();
  void close_branches();
  void leave_or_iterate(bool iterate);
  void loop_head();
  void declare_loop_fields(std::int32_t query, std::int32_t fetch);
};

// Opens a compound statement: builds its node, hangs a compound attribute on it and makes that
// attribute the current compound, with the enclosing one saved.
void Rule::begin() {
  op(build::plain_statement);
  if (!ok()) return;
  // Has to be read before the waiting label is cleared below, or the number would come out as 0
  // and a LEAVE of this label would have no end to reach.
  const std::int32_t end = waiting_label_number(label_end);
  mark_statement_start();
  // Pushed even when it is 0, so that a compound without a label also leaves one entry for the
  // loop_end_label of action 55.
  push(ccb::jump_stack, end);
  if (!ok()) return;
  // Cleared so that the first labelled or looping statement inside the body does not take over
  // this compound's label.
  wr(pool, ccb, ccb::waiting_label, 0);
  std::int32_t a = 0;
  spbat3_c(status, pool, field(ccb::token_offset), compound_kind, &a, 0);
  if (!ok()) return;
  const std::int32_t outer = field(ccb::compound);
  if (outer != 0) {
    wr(pool, a, compound_outer_block, rd(pool, outer, compound_block));
    // With continue 5 in the enclosing compound the new one inherits 5; with continue 0 and
    // inherited 7 it inherits 7.
    const std::int32_t continues = rd(pool, outer, compound_continue);
    wr(pool, a, compound_inherited, continues != 0 ? continues : rd(pool, outer, compound_inherited));
  }
  wr(pool, a, compound_block, field(ccb::current_block));
  // Written straight into the head of the node's attribute list instead of being added to it, so
  // this relies on the plain_statement node just built having no other attributes.
  wr(pool, field(ccb::latest_statement), node::attributes, a);
  // Saves the enclosing compound, 0 at the outermost level, before the next line overwrites the
  // only word that holds it.
  push(ccb::scope_save_stack, outer);
  if (ok()) wr(pool, ccb, ccb::compound, a);
}

// A WHEN or ELSEIF: the previous branch jumps to the end, and its false exit follows;
// the first WHEN opens the list of branch ends instead.
void Rule::branch(std::int32_t condition_operation) {
  if (field(case_first_when) == 0) {
    op(build::branch_end);
    op(build::false_label);
  } else {
    // The 0 is the marker at which close_branches stops. An IF pushes its marker in action 97.
    push(ccb::jump_stack, 0);
  }
  if (!ok()) return;
  // From here on the further WHENs of this CASE take the path that ends the previous branch.
  wr(pool, ccb, case_first_when, 0);
  bracket(build::handled_begin);
  op(condition_operation);
}

// Supplies the branch a CASE lacks: it closes the last WHEN as an ELSE would, then builds a SIGNAL
// of its own inside a separate handler bracket.
void Rule::case_without_else() {
  bracket(build::handled_begin);
  op(build::branch_end);
  op(build::false_label);
  // This branch has no condition and so no false exit. The 0 gives the false_label operation in
  // close_branches an entry to take all the same.
  push(ccb::false_label_stack, 0);
  if (!ok()) return;
  // The literal must exist before the statement operation that uses it. Its quotes belong to the
  // text, so the length passed is 7.
  spili3_c(status, pool, ccb, reinterpret_cast<const std::uint8_t*>(case_not_found.data()), 0,
           static_cast<std::int32_t>(case_not_found.size()), constant_literal, 1);
  bracket(build::handled_begin);
  op(build::statement, signal_action);
  bracket(build::handled_end);
}

// END IF, END CASE: every branch end waiting above the statement's marker jumps to the
// end label just placed. Each popped entry, the marker too, closes one handled statement:
// the IF or CASE itself and each ELSEIF, ELSE or further WHEN that opened one.
void Rule::close_branches() {
  op(build::false_label);
  if (!ok()) return;
  std::int32_t numbers = 0;
  // The false_label operation above has to leave a labelled node as the latest statement, since
  // its number is the target of all pending jumps. Without one the rule stops with an internal
  // error.
  const std::int32_t latest = field(ccb::latest_statement);
  if (latest != 0) spgpa3_c(pool, latest, ak::label, &numbers);
  if (numbers == 0) {
    internal_error("APO mismatch SPCNT3");
    *status = status_internal;
    return;
  }
  const std::int32_t end = rd(pool, numbers, attribute::value);
  // For IF, two ELSEIFs and ELSE the stack holds 0, g1, g2, g3. The jumps g3, g2 and g1 each get
  // the end label, then the 0 ends the loop, after four handled_end operations in all. Entries of
  // an enclosing statement lie below the marker and stay untouched.
  while (ok() && spsiz3_c(pool, ccb + ccb::jump_stack) > 0) {
    const std::int32_t n = sppop3_c(pool, ccb + ccb::jump_stack);
    bracket(build::handled_end);
    if (n == 0) break;
    if (ok()) sppta3_c(status, pool, 0, n, ak::label, end);
  }
}

// Builds the exit from the blocks in between, then the jump. LEAVE is bracketed for a CONTINUE
// handler, ITERATE is not.
void Rule::leave_or_iterate(bool iterate) {
  if (!iterate) bracket(build::handled_begin);
  if (!ok()) return;
  const std::int32_t reference = field(ccb::object_attributes);
  // The reference is taken out of the control block here because this rule deletes it itself
  // further down.
  wr(pool, ccb, ccb::object_attributes, 0);
  const std::int32_t s = reference == 0 ? 0 : rd(pool, reference, attribute::symbol);
  if (s == 0) {
    internal_error("ALR mismatch SPCNT3");
    *status = status_internal;
    return;
  }
  // Reported as a diagnostic with the label's name, without setting the status, so the parse goes
  // on and can find further errors.
  if (iterate && rd(pool, s, symbol::type) != symbol_type::label) {
    spbed3_c(pool, ccb, status_iterate_on_compound, reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name)),
             0, rd(pool, s, symbol::name_length), 1);
  }
  // The loop stack hands each operation its operand: the block number to leave, then the label
  // number to jump_back. LEAVE l in a labelled compound gives, for example, "leave 4; goto L1".
  push(ccb::loop_stack, rd(pool, s, symbol::block));
  op(build::leave);
  std::int32_t scratch = 0;
  // Deleted before the status is tested, so the reference goes even if leave failed. The separate
  // status keeps the deletion from overwriting the rule's own. The symbol was read out earlier and
  // is still needed below.
  spdal3_c(&scratch, pool, ccb, reference, item_attribute, 0);
  if (!ok()) return;
  std::int32_t numbers = 0;
  spgsa3_c(pool, s, ak::label, &numbers);
  push(ccb::loop_stack, numbers == 0 ? 0 : rd(pool, numbers, iterate ? label_start : label_end));
  op(build::jump_back);
  if (!iterate) bracket(build::handled_end);
}

void Rule::loop_head() {
  constexpr std::int32_t for_query = 104;
  constexpr std::int32_t for_cursor = 105;
  constexpr std::int32_t for_node = 188;
  // Fetched first, because the named_node operation below makes another node the latest statement.
  const std::int32_t query = field(ccb::latest_statement);
  // The end number goes in first, so the start number lies on top and the first loop_end_label of
  // the closing rule takes it. ITERATE thus lands behind the last statement of the body, just
  // before the jump back: "L2:; goto L3; L1:" with L2 for ITERATE and L1 for LEAVE. A 0 places no
  // label.
  push(ccb::jump_stack, waiting_label_number(label_end));
  push(ccb::jump_stack, waiting_label_number(label_start));
  if (!ok()) return;
  wr(pool, ccb, ccb::waiting_label, 0);
  op(build::loop_start);
  bracket(build::handled_begin);
  if (action != for_query && action != for_cursor) return;
  op(build::named_node, for_node);
  if (!ok()) return;
  // The loop's fetch node carries the loop variable, whose fields its code fills. With a
  // cursor name its reference waits in the chain the cursor's declaration saved, which is
  // dropped here.
  const std::int32_t fetch = field(ccb::latest_statement);
  // Looks for the loop variable's reference behind the given record and moves it to the fetch
  // node. The record passed in is itself never tested, which is why a saved chain has its first
  // element checked separately below. Passing the address of a list's head word lets the first
  // element be unlinked like the others.
  const auto take_loop_variable = [&](std::int32_t head) {
    for (std::int32_t before = head; rd(pool, before, attribute::next) != 0; before = rd(pool, before, attribute::next)) {
      const std::int32_t r = rd(pool, before, attribute::next);
      if (rd(pool, r, attribute::kind) != attribute::reference ||
          rd(pool, rd(pool, r, attribute::symbol), symbol::type) != symbol_type::loop_variable) {
        continue;
      }
      wr(pool, before, attribute::next, rd(pool, r, attribute::next));
      wr(pool, r, attribute::next, 0);
      spale3_c(pool, fetch + node::attributes, r);
      return true;
    }
    return false;
  };
  if (!take_loop_variable(ccb + ccb::object_attributes) && action == for_cursor) {
    const std::int32_t saved = sprop3_c(pool, ccb + ccb::saved_attribute_stack, 0);
    if (saved != 0 && rd(pool, saved, attribute::kind) == attribute::reference &&
        rd(pool, rd(pool, saved, attribute::symbol), symbol::type) == symbol_type::loop_variable) {
      // First of the dropped chain: the rest stays with the chain.
      const std::int32_t rest = rd(pool, saved, attribute::next);
      // Cut off first, or the whole rest of the chain would move to the fetch node along with it.
      wr(pool, saved, attribute::next, 0);
      spale3_c(pool, fetch + node::attributes, saved);
      std::int32_t scratch = 0;
      spdal3_c(&scratch, pool, ccb, rest, item_attribute, 0);
    } else if (saved != 0) {
      take_loop_variable(saved);
    }
  }
  // The entry was only looked at until now. It has to go before mark_statement_start runs below,
  // which would otherwise mark the cursor's entry.
  if (action == for_cursor) sppop3_c(pool, ccb + ccb::saved_attribute_stack);
  declare_loop_fields(query, fetch);
  if (ok()) mark_statement_start();
}

// Gives the loop variable a row type with one field per result column of the query, read from the
// descriptor of its compiled statement. It needs the loop variable's reference to be on the fetch
// node already, so loop_head moves it there first.
void Rule::declare_loop_fields(std::int32_t query, std::int32_t fetch) {
  // The query's implicit cursor has been counted: the statements of the body are no cursor's.
  wr(pool, ccb, ccb::latest_cursor, 0);
  std::int32_t q = 0;
  if (query != 0 && rd(pool, query, node::kind) == cursor_query_node)
    spgpa3_c(pool, query, attribute::sql_statement, &q);
  if (q == 0) return;
  if (action == 105) {
    // The cursor the loop names is declared without a declaration of its own: it leaves the
    // open declarations here, and the query's node takes its reference, through which
    // the loop opens it under its name for the body's positioned changes.
    const std::int32_t named = sppop3_c(pool, ccb + ccb::open_declaration_stack);
    if (named != 0) wr(pool, named, symbol::uses, rd(pool, named, symbol::uses) - 1);
    // A FOR loop that opens the routine's statements started their list on the cursor,
    // then the open declaration: the list belongs to the routine.
    for (std::int32_t before = named + symbol::attributes;
         named != 0 && rd(pool, before, attribute::next) != 0; before = rd(pool, before, attribute::next)) {
      const std::int32_t list = rd(pool, before, attribute::next);
      if (rd(pool, list, attribute::kind) != ak::item) continue;
      wr(pool, before, attribute::next, rd(pool, list, attribute::next));
      wr(pool, list, attribute::next, 0);
      // The cursor has been popped by now, so the top of the stack is the declaration around it,
      // which receives the list.
      spale3_c(pool, sprop3_c(pool, ccb + ccb::open_declaration_stack, 0) + symbol::attributes, list);
      break;
    }
    bool referenced = false;
    for (std::int32_t before = ccb + ccb::object_attributes; rd(pool, before, attribute::next) != 0;
         before = rd(pool, before, attribute::next)) {
      const std::int32_t r = rd(pool, before, attribute::next);
      if (rd(pool, r, attribute::kind) != attribute::reference || rd(pool, r, attribute::symbol) != named)
        continue;
      // Moves an existing reference to the query's node. Only if none is found does the code below
      // make a new one.
      wr(pool, before, attribute::next, rd(pool, r, attribute::next));
      wr(pool, r, attribute::next, 0);
      spale3_c(pool, query + node::attributes, r);
      referenced = true;
      break;
    }
    // Its declaration's own reference went with the chain the loop head dropped.
    if (named != 0 && !referenced) sppta3_c(status, pool, 0, query, attribute::reference, named);
  }
  // The loop head's fetch takes a call descriptor with the query's inputs and outputs, as
  // a FETCH statement would.
  std::int32_t counts = 0;
  for (std::int32_t k : sql_counts) counts += rd(pool, q, k);
  wr(pool, ccb, ccb::sql_words, field(ccb::sql_words) + 9 + 3 * counts);
  wr(pool, ccb, ccb::sql_statements, field(ccb::sql_statements) + 1);
  std::int32_t reference = 0;
  spsymboltype3_c(pool, rd(pool, fetch, node::attributes), symbol_type::loop_variable, &reference);
  const std::int32_t descriptor = rd(pool, q, embedded::descriptor);
  // The descriptor words are counted by this point even if no fields can be made.
  if (reference == 0 || descriptor == 0) return;
  const std::int32_t variable = rd(pool, reference, attribute::symbol);
  namespace sd = compiler::descriptor;
  const std::int32_t items = rd(pool, descriptor, sd::result_count / 4);
  // The layout constants are byte offsets and become word indexes by the division by 4, while
  // names, names_end and the offsets added to them are in bytes.
  const std::int32_t names = 4 * rd(pool, descriptor, sd::fixed_words / 4);
  const std::int32_t names_end = names + rd(pool, descriptor, sd::names_length / 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(address(pool, descriptor, 0));
  std::int32_t row = 0;
  // Hung on the loop variable only after the last column, so a failure on the way never leaves it
  // with a partly filled row.
  spbat3_c(status, pool, field(ccb::token_offset), attribute::data_type, &row, psm_type::row);
  std::int32_t size = 0;
  for (std::int32_t i = 0; i < items && ok(); ++i) {
    const std::int32_t item = sd::header_bytes / 4 + i * sd::item::words;
    std::int32_t type = 0;
    spbat3_c(status, pool, 0, attribute::data_type, &type, 0);
    if (!ok()) return;
    // Has to come before the size is taken, which is computed from the type filled in here.
    result_item_type(pool, descriptor, i, type);
    size += spgsd2(address(pool, type, 0));
    // An unnamed column (an expression without AS) gives a field that no name reaches.
    const std::int32_t at = names + rd(pool, descriptor, item + sd::item::name_offset);
    const std::int32_t length = rd(pool, descriptor, item + sd::item::name_length);
    // The last decimal digit of the flags tells whether the column is unnamed. The name must also
    // lie wholly within the names area: with names 400 and names_end 420, offset 18 and length 3
    // end at 421, and the field counts as unnamed.
    const bool named = rd(pool, descriptor, item + sd::item::flags) % 10 != sd::item_flag::unnamed &&
                       length > 0 && at >= names && at + length <= names_end;
    std::int32_t f = 0;
    make_stored_symbol(status, pool, &f, named ? bytes + at : nullptr, named ? length : 0,
                       field(ccb::current_routine), field(ccb::current_block), symbol_type::variable);
    if (!ok()) return;
    wr(pool, f, symbol::attributes, type);
    // Unnamed columns get a symbol and a place in the row too, so the row still matches the
    // query's columns, but they are not entered in the symbol table or the scope.
    if (named) {
      spisy2_c(pool, ccb, f);
      push_scope_symbol(status, pool, ccb, f);
    }
    std::int32_t link = 0;
    if (ok()) spbat3_c(status, pool, 0, attribute::reference, &link, f);
    if (ok()) spale3_c(pool, row + attribute::type_fields, link);
  }
  if (!ok()) return;
  // The plain sum of the field sizes, with no padding added.
  wr(pool, row, attribute::type_length, size);
  spale3_c(pool, variable + symbol::attributes, row);
}

}  // namespace cnt3

void spcnt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  *status = 0;
  cnt3::Rule r{status, pool, ccb, action, parser};
  // For statements that one operation builds completely. If it fails, the closing bracket is
  // skipped as well.
  const auto plain = [&r](std::int32_t operation) {
    r.bracket(build::handled_begin);
    r.op(operation);
    r.bracket(build::handled_end);
  };
  switch (action) {
    case 26:
      r.op(build::condition);
      if (!r.ok()) return;
      wr(pool, ccb, cnt3::trigger_when, 1);
      // The condition works like that of an IF, so it leaves the same marker on the jump stack.
      r.push(ccb::jump_stack, 0);
      if (r.ok()) wr(pool, rd(pool, ccb, ccb::trigger), cnt3::trigger_when_source, rd(pool, ccb, ccb::token_offset));
      return;
    case 48:
      plain(build::call);
      return;
    case 53:
      plain(build::return_value);
      return;
    case 55:
      r.op(build::plain_statement);
      // Takes the end number that begin pushed, so the label follows the node that closes the
      // compound, where a LEAVE must land.
      r.op(build::loop_end_label);
      return;
    case 56:
      r.begin();
      return;
    case 72:
      r.op(build::cursor_specification);
      return;
    case 84:
    case 85:
      r.op(build::initialisation);
      return;
    case 86:
      plain(build::set);
      return;
    case 90: {
      std::int32_t scratch = 0;
      spdal3_c(&scratch, pool, ccb, static_cast<std::int32_t>(grgva3_c(parser, 0)), item_node, 0);
      sppop3_c(pool, ccb + ccb::operand_stack);
      // Closes a bracket that an earlier rule opened; this rule opens none.
      r.bracket(build::handled_end);
      return;
    }
    case 91:
      r.bracket(build::handled_begin);
      r.op(build::case_operand);
      return;
    case 93:
      r.branch(build::case_when);
      return;
    case 95:
      r.branch(build::condition);
      return;
    case 94:
      r.case_without_else();
      return;
    case 96:
    case 100:
      r.close_branches();
      return;
    case 97:
      r.bracket(build::handled_begin);
      r.op(build::condition);
      r.push(ccb::jump_stack, 0);
      return;
    case 99:
      r.bracket(build::handled_begin);
      r.op(build::branch_end);
      r.op(build::false_label);
      // ELSE has no condition, so a 0 stands in for its false exit.
      r.push(ccb::false_label_stack, 0);
      return;
    case 101:
    case 102:
      r.leave_or_iterate(action == 102);
      return;
    case 103:
      // The two loop_end_label operations use up the two numbers loop_head pushed: the one for
      // ITERATE before the jump back, the one for LEAVE after it.
      r.op(build::loop_end_label);
      r.op(build::jump_back);
      r.op(build::loop_end_label);
      r.bracket(build::handled_end);
      r.op(build::named_node, 189);
      return;
    case 104:
    case 105:
    case 107:
      r.loop_head();
      return;
    case 106:
      r.op(build::loop_end_label);
      r.op(build::jump_back);
      r.op(build::loop_end_label);
      r.bracket(build::handled_end);
      return;
    case 108:
      r.op(build::loop_end_label);
      r.op(build::false_label);
      r.bracket(build::handled_end);
      return;
    case 109:
      // Placed before the condition, so an ITERATE in a REPEAT loop still evaluates UNTIL. Action
      // 108 takes the end number.
      r.op(build::loop_end_label);
      r.op(build::until_condition);
      return;
    case 110:
      r.op(build::loop_end_label);
      r.op(build::jump_back);
      // The false exit of the WHILE condition must lie behind the jump back, or leaving the loop
      // would start it again.
      r.op(build::false_label);
      r.op(build::loop_end_label);
      r.bracket(build::handled_end);
      return;
    case 111:
      r.op(build::condition);
      return;
    case 112:
    case 113:
    case 133:
    case 140:
    case 150:
    case 151:
    case 154:
    case 155:
    case 156:
    case 157:
    case 158:
    case 168:
    case 169:
      // One operation serves all these statements; the builder tells them apart by the action
      // passed along with it.
      plain(build::statement);
      return;
    case 114:
      r.op(build::signal_item);
      return;
    case 171:
      r.op(build::get_diagnostics);
      return;
    default:
      break;
  }
  // The gaps at 133 and 140 are intended: the switch has already handled both as build::statement.
  const bool session_or_transaction = (action >= 127 && action <= 132) || (action >= 134 && action <= 139) ||
                                      (action >= 141 && action <= 147);
  if (session_or_transaction) plain(build::plain_statement);
}

void spcpa3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  constexpr std::int32_t into_query = 137;
  constexpr std::int32_t no_statement = 176;
  *status = 0;
  for (std::int32_t n = rd(pool, ccb, ccb::first_subquery); n != 0; n = rd(pool, n, node::next)) {
    const std::int32_t kind = rd(pool, n, node::kind);
    if (kind == into_query || kind == node_kind::single_row_query) {
      std::int32_t q = 0;
      spgpa3_c(pool, n, attribute::sql_statement, &q);
      // A statement compiled before is passed over, so it is neither compiled nor counted a second
      // time.
      if (q != 0 && rd(pool, q, cnt3::sql_compiled) == 0) {
        spcmp3_c(status, pool, ccb, q, text);
        if (*status != 0) return;
        std::int32_t counts = 0;
        for (std::int32_t k : cnt3::sql_counts) counts += rd(pool, q, k);
        wr(pool, ccb, ccb::sql_words, rd(pool, ccb, ccb::sql_words) + 9 + 3 * counts);
        wr(pool, ccb, ccb::sql_statements, rd(pool, ccb, ccb::sql_statements) + 1);
      }
    }
    // Nodes of kind 176 close a handler bracket. They are passed over so that later rules find the
    // statement itself as the latest one.
    if (kind != no_statement) wr(pool, ccb, ccb::latest_statement, n);
  }
  // Emptied so that the next call starts with the nodes built after this one.
  wr(pool, ccb, ccb::first_subquery, 0);
}

}  // namespace tavik::psm
