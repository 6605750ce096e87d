/*
 * Carries out the parser's actions for values, predicates, CASE forms and function calls in a
 * routine's source, turning them into tree nodes. The three entry points clear the status, wrap
 * their arguments in an Action and dispatch on the action number. Operand lists grow on a stack in
 * the control block across several actions, and the action that completes the construct pops its
 * list and attaches it to the node. References, data types and trim settings wait on the control
 * block's attribute chain until an action takes them off. Inside embedded SQL, calls and lists are
 * only counted and resolved, and no nodes are built.
 */
#include "psm/spiex3.h"

#include <array>
#include <string_view>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spdlk3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {

namespace iex3 {

namespace nk = node_kind;
namespace ak = attribute_kind;

// Word of an item-count record that holds the number of items; the item records are linked behind
// it.
constexpr std::int32_t items_count = 3;
constexpr std::int32_t parameter_kind = 5;
// Words of a parameter's record, set to 1 once the parameter is read or assigned.
constexpr std::int32_t parameter_read = 4;
constexpr std::int32_t parameter_assigned = 5;
constexpr std::int32_t role_target = 2;
constexpr std::int32_t assigned_marker_type = 21;
constexpr std::int32_t like_kind = 15;
constexpr std::int32_t trim_kind = 12;
constexpr std::int32_t trim_both = 1;
constexpr std::int32_t binary_code = 29;
// Routine numbers fall into ranges: 1 to 45 are built-ins, 257 and up are stored functions that
// the calling routine depends on, and negative ones name no usable function.
constexpr std::int32_t first_stored_routine = 257;
constexpr std::int32_t coalesce_number = 8;
constexpr std::int32_t null_if_number = 31;
constexpr std::int32_t last_builtin_number = 45;
// Replaces the routine number once the missing function has been reported, so further calls
// through the same symbol do not report it again.
constexpr std::int32_t unknown_function = -2;
constexpr std::int32_t unresolved = -1;

// Holds no state of its own beyond the caller's pointers. After a failure the helpers that create
// or push records do nothing, so a sequence of them needs only one test at its end; get(), wr()
// and pop_list() are not guarded this way.
struct Action {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  Parser* parser;

  bool ok() const { return *status == 0; }
  std::int32_t get(std::int32_t r, std::int32_t k) const { return rd(pool, r, k); }
  std::int32_t field(std::int32_t k) const { return get(ccb, k); }
  // Position k counts the symbols of the rule from 0 at the left. result() writes with position 0
  // as well, so the cases read value(0) before they call it.
  std::int32_t value(std::int32_t k) const { return static_cast<std::int32_t>(grgva3_c(parser, k)); }
  void result(std::int32_t n) const { grpva3_c(parser, 0, n); }
  void fail(std::string_view text) {
    internal_error(text);
    *status = status_internal;
  }

  // Returns 0 once the status is nonzero, so nested calls such as make(kind, make(...), n) pass a
  // failure through without a test of their own.
  std::int32_t make(std::int32_t kind, std::int32_t first = 0, std::int32_t second = 0, std::int32_t chain = 0) {
    if (!ok()) return 0;
    std::int32_t n = 0;
    spasn2_c(status, pool, ccb, field(ccb::token_offset), &n, kind, first, second, 0, chain);
    return ok() ? n : 0;
  }
  // The last attribute of the kind on the chain +96, taken off it; 0 when there is none.
  std::int32_t take_last(std::int32_t kind) {
    if (field(ccb::object_attributes) == 0) return 0;
    std::int32_t a = 0;
    spgat3_c(pool, ccb + ccb::object_attributes, kind, &a, 1, 0);
    // Without this the record would bring its old followers along when it is linked into a node's
    // chain.
    if (a != 0) wr(pool, a, attribute::next, 0);
    return a;
  }
  void append_attributes(std::int32_t n, std::int32_t chain) {
    if (n != 0 && chain != 0) spale3_c(pool, n + node::attributes, chain);
  }

  // Operand lists under construction live on the attribute stack +44.
  std::int32_t new_list(std::int32_t count = 0) {
    // A list is a chain whose head is the item-count record. Embedded SQL uses the head alone,
    // with the count given here or raised later.
    std::int32_t list = 0;
    if (ok()) spbat3_c(status, pool, field(ccb::token_offset), ak::item_count, &list, count);
    return ok() ? list : 0;
  }
  void push_list(std::int32_t list) {
    if (ok()) sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, list);
  }
  std::int32_t pop_list() { return sppop3_c(pool, ccb + ccb::saved_attribute_stack); }
  // The list stays on the stack while it grows: items are linked behind the head, so the stacked
  // value remains valid.
  std::int32_t top_list() const { return sprop3_c(pool, ccb + ccb::saved_attribute_stack, 0); }
  void add_values(std::int32_t* list, std::int32_t first, std::int32_t step, std::int32_t count) {
    // The test of ok() matters because sppar3_c begins by clearing the status and would wipe out
    // an earlier failure. The list goes by pointer because a 0 is replaced by a new head.
    if (ok()) sppar3_c(status, pool, first, step, count, parser, list);
  }
  // Adds a node as an item of the list.
  void add_item(std::int32_t list, std::int32_t n, bool front = false) {
    std::int32_t item = 0;
    if (ok()) spbat3_c(status, pool, 0, ak::item, &item, n);
    if (!ok() || list == 0) return;
    // The count must move with every link, since function resolution reads the number of arguments
    // from it.
    wr(pool, list, items_count, get(list, items_count) + 1);
    if (front) {
      // The front is the place directly behind the head: head(2), b, c becomes head(3), a, b, c.
      wr(pool, item, attribute::next, get(list, attribute::next));
      wr(pool, list, attribute::next, item);
    } else {
      spale3_c(pool, list, item);
    }
  }
  // A predicate's node: the NOT-or-empty node, negated when it was NOT.
  std::int32_t predicate(std::int32_t not_node, std::int32_t plain, std::int32_t negated) {
    wr(pool, not_node, node::kind, get(not_node, node::kind) == nk::logical_not ? negated : plain);
    return not_node;
  }

  void values(std::int32_t action);
  void literal(std::int32_t last);
  void expressions(std::int32_t action);
  void counted_lists(std::int32_t action);
  void functions(std::int32_t action);
  std::int32_t function_symbol(std::int32_t action, std::int32_t* reference);
  void function_in_sql(std::int32_t action);
  std::int32_t call(std::int32_t action, std::int32_t list);
};

// Each action uses up the newest reference on the attribute chain. When it names a parameter, that
// parameter's record must exist, because reads and assignments are marked there.
void Action::values(std::int32_t action) {
  const std::int32_t r = take_last(attribute::reference);
  if (r == 0) return fail("ASY mismatch SPCNN3");
  const std::int32_t s = get(r, attribute::symbol);
  std::int32_t parameter = 0;
  if (get(s, symbol::type) == symbol_type::parameter) {
    spgsa3_c(pool, s, parameter_kind, &parameter);
    if (parameter == 0) return fail("APT mismatch SPCNN3");
  }
  std::int32_t n = 0;
  switch (action) {
    case 237:
      if (parameter != 0) wr(pool, parameter, parameter_read, 1);
      n = make(nk::value, 0, 0, r);
      break;
    case 87:
    case 88:
      wr(pool, r, attribute::role, role_target);
      if (parameter != 0) wr(pool, parameter, parameter_assigned, 1);
      // This overwrites the symbol's type, so it has to come after the test above that recognises
      // a parameter by that type.
      if (action == 88) wr(pool, s, symbol::type, assigned_marker_type);
      n = make(nk::value, 0, 0, r);
      break;
    case 236:
      // The node already exists at position 0, so the reference is added to its attributes instead
      // of getting a node of its own.
      n = value(0);
      append_attributes(n, r);
      break;
    case 238:
      // literal() stores the result itself, as it may use up further references.
      return literal(r);
    case 285:
    case 286:
      n = make(action == 285 ? 185 : 186, 0, 0, r);
      break;
    default:
      break;
  }
  if (ok()) result(n);
}

// A literal of several quoted parts becomes concatenations of its parts, the earlier part
// first: 'a' 'b' 'c' is ('a' || ('b' || 'c')). Parts continuing a hexadecimal literal are
// hexadecimal too.
void Action::literal(std::int32_t last) {
  const auto type_of = [&](std::int32_t r) { return get(get(r, attribute::symbol), symbol::type); };
  std::int32_t first = 0;
  // Only a plain character literal can continue earlier parts; a hexadecimal or national one in
  // last place stands alone. The last part is already off the chain, so the search finds the
  // earliest literal before it, or leaves first at 0.
  if (type_of(last) == symbol_type::character_literal) {
    for (std::int32_t a = field(ccb::object_attributes); a != 0 && first == 0; a = get(a, attribute::next)) {
      const std::int32_t t = get(a, attribute::kind) == attribute::reference ? type_of(a) : 0;
      if (t == symbol_type::character_literal || t == symbol_type::hex_literal || t == symbol_type::national_literal) {
        first = a;
      }
    }
  }
  const bool hex = first != 0 && type_of(first) == symbol_type::hex_literal;
  const auto part = [&](std::int32_t r) {
    const std::int32_t s = get(r, attribute::symbol);
    if (hex && get(s, symbol::type) == symbol_type::character_literal) {
      wr(pool, s, symbol::type, symbol_type::hex_literal);
      std::int32_t type = 0;
      spgsa3_c(pool, s, attribute::data_type, &type);
      wr(pool, type, attribute::type_code, binary_code);
      // Two hexadecimal digits make one byte: a part of 8 characters becomes a binary value of
      // length 4.
      wr(pool, type, attribute::type_length, get(type, attribute::type_length) / 2);
    }
    return make(nk::value, 0, 0, r);
  };
  std::int32_t n = part(last);
  // Works from right to left. For 'a' 'b' 'c' n starts as c, taking b gives b || c, and taking a
  // gives a || (b || c). It stops at the first part, so references further ahead on the chain stay
  // there for other actions.
  while (ok() && first != 0) {
    const std::int32_t r = take_last(attribute::reference);
    if (r == 0) return fail("ASY mismatch SPCNN3");
    n = make(nk::concatenation, part(r), n);
    if (r == first) break;
  }
  if (ok()) result(n);
}

// Cases that only start or extend a list return at once and leave the parser's value alone; those
// that complete a construct break and store their node as the result.
void Action::expressions(std::int32_t action) {
  std::int32_t n = 0;
  switch (action) {
    case 50:
      push_list(new_list());
      return;
    case 51:
    case 52: {
      // 51 starts a list with the value at position 0 and pushes it; 52 extends the list on top of
      // the stack with the value at position 2.
      std::int32_t list = action == 51 ? 0 : top_list();
      add_values(&list, action == 51 ? 0 : 2, 1, 1);
      if (action == 51) push_list(list);
      if (field(ccb::implicit_routine) != 0) wr(pool, ccb, ccb::call_arguments, field(ccb::call_arguments) + 1);
      return;
    }
    case 207: {
      const std::int32_t quantifier = value(2);
      n = value(3);
      // The node at position 3 takes over the quantifier's kind, which must be read before the
      // quantifier's node is given up below. The comparison and then the left operand follow it
      // through their next links.
      wr(pool, n, node::kind, get(quantifier, node::kind));
      spdtr3_c(pool, quantifier);
      const std::int32_t comparison = value(1);
      wr(pool, n, node::next, comparison);
      wr(pool, comparison, node::next, value(0));
      break;
    }
    case 208: {
      n = predicate(value(1), nk::between, nk::not_between);
      std::int32_t list = 0;
      // The items end up as tested value, lower bound, upper bound, from positions 0, 3 and 5.
      add_values(&list, 0, 1, 1);
      add_values(&list, 3, 2, 2);
      append_attributes(n, list);
      break;
    }
    case 209:
      n = predicate(value(1), nk::equal, nk::not_equal);
      wr(pool, n, node::first, value(0));
      wr(pool, n, node::second, value(4));
      break;
    case 210:
      n = predicate(value(1), nk::in_list, nk::not_in_list);
      // The list was started by 232 and extended by 233; the value being tested is kept apart from
      // it, as the first operand.
      append_attributes(n, pop_list());
      wr(pool, n, node::first, value(0));
      break;
    case 211: {
      const std::int32_t negation = value(1);
      n = value(3);
      // The negation is read from its node before that node is given up.
      wr(pool, n, node::kind, get(negation, node::kind) == nk::logical_not ? 33 : 32);
      spdtr3_c(pool, negation);
      wr(pool, n, node::next, value(0));
      break;
    }
    case 212:
    case 213: {
      n = predicate(value(1), nk::like, nk::not_like);
      // The attribute records the number of operands: 2, or 3 when the value at position 5 is
      // present too.
      if (ok()) sppta3_c(status, pool, 0, n, like_kind, action == 212 ? 2 : 3);
      std::int32_t list = 0;
      // Start 0 with step 3 reads positions 0 and 3.
      add_values(&list, 0, 3, 2);
      if (action == 213) add_values(&list, 5, 1, 1);
      append_attributes(n, list);
      wr(pool, ccb, ccb::like_count, field(ccb::like_count) + 1);
      break;
    }
    case 215:
      n = value(1);
      wr(pool, n, node::kind, nk::exists);
      break;
    case 230:
      n = make(nk::row_constructor, 0, 0, pop_list());
      break;
    case 231:
      // This value stands to the left of those already listed, so it goes to the front to keep the
      // written order.
      add_item(top_list(), value(0), true);
      return;
    case 232: {
      std::int32_t list = 0;
      add_values(&list, 0, 1, 1);
      push_list(list);
      return;
    }
    case 233: {
      std::int32_t list = top_list();
      add_values(&list, 2, 1, 1);
      return;
    }
    case 254:
    case 255:
    case 256:
      // The status is passed on here while *status stays 0, and the rule still gets a node, so
      // later actions find a value to work with.
      spbed3_c(pool, ccb, status_set_function, nullptr, 0, 0, 1);
      n = action == 254 ? make(nk::value) : value(action == 255 ? 2 : 3);
      break;
    case 269:
      push_list(new_list());
      return;
    case 277: {
      const std::int32_t list = pop_list();
      // The operand of a simple CASE is added last but placed first: operand, WHEN and THEN pairs,
      // then the ELSE value.
      add_item(list, value(1), true);
      n = make(nk::simple_case, 0, 0, list);
      break;
    }
    case 278:
      // No list exists before the first WHEN; 0 marks its place on the stack.
      push_list(0);
      return;
    case 279:
    case 281: {
      // Popped and pushed again, not just read, because the first WHEN finds the 0 left by 278 and
      // add_values then creates the head. Positions 1 and 3 are the WHEN and THEN values.
      std::int32_t list = pop_list();
      add_values(&list, 1, 2, 2);
      push_list(list);
      return;
    }
    case 280:
      n = make(nk::searched_case, 0, 0, pop_list());
      break;
    case 282: {
      std::int32_t list = top_list();
      add_values(&list, 1, 1, 1);
      return;
    }
    case 283:
      // A CASE without ELSE gets an explicit null item, so the list ends with an ELSE value in
      // both forms.
      add_item(top_list(), make(nk::null));
      return;
    default:
      return;
  }
  if (ok()) result(n);
}

// Inside an embedded SQL statement only the argument counts of the calls are kept.
void Action::counted_lists(std::int32_t action) {
  switch (action) {
    case 232:
    case 269:
      // 232 has already seen one element and starts at 1, while 269 is the empty list. For f(a, b)
      // 232 gives 1 and 233 raises it to 2.
      push_list(new_list(action == 232 ? 1 : 0));
      return;
    case 231:
    case 233: {
      const std::int32_t list = top_list();
      wr(pool, list, items_count, get(list, items_count) + 1);
      return;
    }
    case 210: {
      // An IN list has no further use for its count, but it must still leave the stack, or an
      // enclosing call would pop it as its own.
      std::int32_t list = pop_list();
      spdal3_c(status, pool, ccb, list, item_attribute, 0);
      return;
    }
    default:
      return;
  }
}

// The function a call by name names, with its reference.
std::int32_t Action::function_symbol(std::int32_t action, std::int32_t* reference) {
  // Indexed by action - 258, so the order must follow the action numbers: 258 is POSITION, 260 is
  // TRIM, 268 is NORMALIZE.
  static constexpr std::array<std::string_view, 11> keyword_names = {
      "POSITION", "SUBSTRING", "TRIM", "EXTRACT", "CAST", "COUNT", "MAX", "MIN", "SUM", "AVG", "NORMALIZE"};
  if (action == 257) {
    *reference = take_last(attribute::reference);
    if (*reference == 0) fail("ASY mismatch SPCFI3");
    return get(*reference, attribute::symbol);
  }
  const std::string_view name = keyword_names[static_cast<std::size_t>(action - 258)];
  std::int32_t s = 0;
  spcsy2_c(status, pool, &s, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
           static_cast<std::int32_t>(name.size()), 0, 0, symbol_type::function, 1);
  // Makes call() look the function up with its number of arguments.
  if (ok()) wr(pool, s, symbol::routine, unresolved);
  if (ok()) spbat3_c(status, pool, field(ccb::name_start), attribute::reference, reference, s);
  return ok() ? s : 0;
}

// Resolves the function only to record a dependency on it. A routine that calls itself is not
// recorded, and no node is built, so the list and the reference are given up at the end.
void Action::function_in_sql(std::int32_t action) {
  std::int32_t reference = 0;
  const std::int32_t s = function_symbol(action, &reference);
  const std::int32_t list = pop_list();
  if (ok()) spbdo3_c(status, pool, ccb, s, get(list, items_count));
  // Positive statuses from the lookup are dropped here; negative ones remain and end the action as
  // failures.
  if (*status > 0) *status = 0;
  const std::int32_t routine = field(ccb::routine_symbol);
  if (ok() && get(s, symbol::routine) >= first_stored_routine && s != routine) {
    spalc3_c(status, pool, ccb, routine + symbol::attributes, s);
  }
  // The clean-up reports into a separate variable so that it cannot overwrite a failure of the
  // steps above.
  std::int32_t scratch = 0;
  spdal3_c(&scratch, pool, ccb, list, item_attribute, 0);
  spdal3_c(&scratch, pool, ccb, reference, item_attribute, 0);
}

// A call by name: the node of a built-in, of COALESCE or NULLIF, or of a stored function.
std::int32_t Action::call(std::int32_t action, std::int32_t list) {
  std::int32_t reference = 0;
  const std::int32_t s = function_symbol(action, &reference);
  if (!ok()) return 0;
  // A symbol that already has a number, or was marked unknown, is not looked up again.
  if (get(s, symbol::routine) == unresolved) {
    spbdo3_c(status, pool, ccb, s, get(list, items_count));
    if (*status < 0) return 0;
    *status = 0;
  }
  // An unknown function is reported once and the call goes on as an external call, so the rest of
  // the source can still be parsed.
  if (get(s, symbol::routine) < 0 && get(s, symbol::routine) != unknown_function) {
    spbqd3_c(pool, ccb, status_no_function, reference);
    wr(pool, s, symbol::routine, unknown_function);
  }
  const std::int32_t number = get(s, symbol::routine);
  // Must precede the range test below, because 8 and 31 also lie within 1 to 45. The operand list
  // becomes the node's own attribute chain, which functions() must not attach a second time.
  if (number == coalesce_number || number == null_if_number) {
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, reference, item_attribute, 0);
    return make(number == coalesce_number ? nk::coalesce : nk::null_if, 0, 0, list);
  }
  if (number >= 1 && number <= last_builtin_number) {
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, reference, item_attribute, 0);
    // Returned without its arguments; functions() adds them when it wraps the node.
    return make(spmap3_c(number));
  }
  const std::int32_t routine = field(ccb::routine_symbol);
  if (field(ccb::generate) == 0) {
    if (s != routine) spalc3_c(status, pool, ccb, routine + symbol::attributes, s);
  } else {
    std::int32_t described = 0;
    spgsa3_c(pool, s, attribute::routine, &described);
    if (described != 0) {
      // Adds up the size of the code to be generated: 3 words for each parameter and 12 for the
      // call. A function with two parameters adds 3 * 2 + 12 = 18.
      wr(pool, ccb, ccb::sql_words, field(ccb::sql_words) + 3 * get(described, routine_attribute::parameters));
    } else if (s == routine) {
      // The routine's own description is not there yet, so its parameter words cannot be added;
      // the call is counted instead.
      wr(pool, ccb, ccb::self_calls, field(ccb::self_calls) + 1);
    }
    wr(pool, ccb, ccb::sql_words, field(ccb::sql_words) + 12);
    wr(pool, ccb, ccb::sql_statements, field(ccb::sql_statements) + 1);
    if (field(ccb::dictionary_handle) != 0 && ok()) spalc3_c(status, pool, ccb, routine + symbol::attributes, s);
  }
  return make(nk::external_call, 0, 0, reference);
}

// Each case makes a node with the function's own kind and attributes and collects the operands in
// a separate list; the end of the method joins the two.
void Action::functions(std::int32_t action) {
  std::int32_t n = 0;
  std::int32_t list = 0;
  bool listed = false;  // the operand list is already the node's attribute chain
  const auto arguments = [&](std::initializer_list<std::int32_t> positions) {
    list = new_list();
    for (std::int32_t p : positions) add_values(&list, p, 1, 1);
  };
  if (action >= 172 && action <= 204) {
    static constexpr std::array<std::int32_t, 7> first_items = {90, 92, 93, 94, 95, 122, 91};
    // 172 to 178 use the table; from 179 on the kinds run in step with the actions, 179 giving 96
    // and 204 giving 121.
    const std::int32_t kind = action <= 178 ? first_items[static_cast<std::size_t>(action - 172)] : 96 + action - 179;
    std::int32_t chain = 0;
    if (action >= 177) {
      // From 177 on the whole waiting chain moves to the node. The control block's link is cleared
      // so that the records belong to one chain only.
      chain = field(ccb::object_attributes);
      wr(pool, ccb, ccb::object_attributes, 0);
    }
    n = make(kind, 0, 0, chain);
    list = new_list();
  } else {
    switch (action) {
      case 288:
      case 289:
      case 290:
      case 291: {
        static constexpr std::array<std::int32_t, 4> kinds = {47, 51, 50, 49};
        n = make(kinds[static_cast<std::size_t>(action - 288)]);
        if (action == 288) wr(pool, ccb, ccb::date_snapshot, 1);
        list = new_list();
        break;
      }
      case 292:
      case 293: {
        wr(pool, ccb, ccb::date_snapshot, 1);
        const std::int32_t type = take_last(attribute::data_type);
        if (type == 0) return fail("ADT Mismatch 1attr");
        const bool time = action == 292;
        // The length word carries the written precision at this point, negative when none was
        // given, and must be read before it is replaced by the real length.
        const std::int32_t precision = get(type, attribute::type_length);
        wr(pool, type, attribute::type_code, time ? 13 : 14);
        if (precision < 0) {
          wr(pool, type, attribute::type_length, time ? 6 : 20);
          wr(pool, type, attribute::type_scale, time ? 0 : 6);
        } else {
          wr(pool, type, attribute::type_scale, precision);
          // The length is the digits of the value plus its fraction: TIME(3) gets 9 and
          // TIMESTAMP(3) gets 17. The defaults above fit the same rule, with fractions of 0 and 6
          // digits.
          wr(pool, type, attribute::type_length, precision + (time ? 6 : 14));
        }
        n = make(time ? 48 : 52, 0, 0, type);
        list = new_list();
        break;
      }
      case 239:
        n = make(44, 0, 0, take_last(attribute::data_type));
        arguments({1});
        break;
      case 241:
        n = make(78);
        arguments({2, 4});
        break;
      case 242:
        n = make(84);
        arguments({2, 4});
        break;
      case 243:
        n = make(84);
        arguments({2, 4, 6});
        break;
      case 244:
      case 246: {
        std::int32_t trim = 0;
        // These forms name no side to trim, so the attribute that 245 and 247 take from the chain
        // is made here.
        if (ok()) spbat3_c(status, pool, 0, trim_kind, &trim, trim_both);
        n = make(86, 0, 0, trim);
        if (action == 244) {
          arguments({2});
        } else {
          arguments({2, 4});
        }
        break;
      }
      case 245:
      case 247:
        n = make(86, 0, 0, take_last(trim_kind));
        if (action == 245) {
          arguments({4});
        } else {
          arguments({3, 5});
        }
        break;
      case 248:
        n = make(75);
        arguments({2});
        break;
      case 252:
        n = make(70, 0, 0, take_last(attribute::data_type));
        arguments({4});
        break;
      case 253: {
        if (field(ccb::object_attributes) == 0) {
          // The target was a domain or a type of the user's.
          *status = status_domain_in_psm;
          return;
        }
        n = make(43, 0, 0, take_last(attribute::data_type));
        arguments({2});
        break;
      }
      case 295:
        n = make(79);
        arguments({2, 4});
        break;
      default:
        if (action < 257 || action > 268) return;
        // Popped before the call, because the number of items decides which function the name
        // resolves to.
        list = pop_list();
        n = call(action, list);
        listed = n != 0 && (get(n, node::kind) == nk::coalesce || get(n, node::kind) == nk::null_if);
        break;
    }
  }
  if (n == 0) return;
  const std::int32_t kind = get(n, node::kind);
  // After a failure the node still becomes the rule's value with its list attached, so neither is
  // left without an owner.
  if (!ok()) {
    if (!listed) append_attributes(n, list);
    result(n);
    return;
  }
  if (kind == nk::external_call) {
    // The reference to the function is already on the node, so the chain reads reference, count,
    // arguments.
    append_attributes(n, list);
  } else if (!listed) {
    // The node splits in two: a copy takes the function's kind and its own attributes, such as a
    // data type, and the original becomes the function_call above it, holding the arguments. The
    // copy must be made first, since the writes below replace both the kind and the attributes.
    const std::int32_t copy = make(kind, 0, 0, get(n, node::attributes));
    if (!ok()) return;
    wr(pool, copy, node::source, get(n, node::source));
    wr(pool, n, node::kind, nk::function_call);
    wr(pool, n, node::first, copy);
    wr(pool, n, node::attributes, list);
  }
  result(n);
}

}  // namespace iex3

void spcnn3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  *status = 0;
  iex3::Action a{status, pool, ccb, parser};
  a.values(action);
}

void spiex3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  *status = 0;
  iex3::Action a{status, pool, ccb, parser};
  // The nesting depth of embedded SQL selects the variant; both share one list stack, so a list
  // has to be started and finished at the same depth setting.
  if (rd(pool, ccb, ccb::sql_depth) > 0) {
    a.counted_lists(action);
  } else {
    a.expressions(action);
  }
}

void spcfi3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  *status = 0;
  iex3::Action a{status, pool, ccb, parser};
  if (rd(pool, ccb, ccb::sql_depth) > 0) {
    // Only calls by name matter inside SQL; the other function forms leave nothing to record
    // there.
    if (action >= 257 && action <= 268) a.function_in_sql(action);
  } else {
    a.functions(action);
  }
}

// Appends count parser values to a list, read from position first on with the given step: first 1,
// step 2, count 2 reads positions 1 and 3.
void sppar3_c(std::int32_t* status, MemPool* pool, std::int32_t first, std::int32_t step, std::int32_t count,
              Parser* parser, std::int32_t* list) {
  constexpr std::int32_t par_items_count = 3;
  *status = 0;
  if (*list == 0) {
    spbat3_c(status, pool, 0, attribute_kind::item_count, list, count);
    if (*status != 0) return;
  } else {
    // The chain may begin with other attributes, so the counter is searched for. If there is none,
    // the items are appended without being counted.
    std::int32_t counter = *list;
    while (counter != 0 && rd(pool, counter, attribute::kind) != attribute_kind::item_count) {
      counter = rd(pool, counter, attribute::next);
    }
    if (counter != 0) wr(pool, counter, par_items_count, rd(pool, counter, par_items_count) + count);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::int32_t>(grgva3_c(parser, first + i * step));
    std::int32_t item = 0;
    spbat3_c(status, pool, 0, attribute_kind::item, &item, v);
    if (*status != 0) return;
    spale3_c(pool, *list, item);  // the chain after the first record
  }
}

}  // namespace tavik::psm
