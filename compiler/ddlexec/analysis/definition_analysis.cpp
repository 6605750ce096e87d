// The walk of the definition analysis, its drivers, and the leaf rules of column
// references, literals and value ranges.
#include "compiler/ddlexec/analysis/definition_analysis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/analysis/operator_rules.h"
#include "compiler/ddlexec/analysis/type_classes.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/casts.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::ddl {

// The view points straight at the value's bytes in the workspace, and nothing is copied. A literal
// without a value node and one with a zero or negative length both give an empty view, so callers
// need not tell them apart.
std::string_view literal_bytes(CompileContext& c, std::int32_t node) {
  const std::int32_t value = get_word(c, node, expr::literal::value);
  if (value == 0) return {};
  const std::int32_t length = get_word(c, value, data_value::length);
  return {reinterpret_cast<const char*>(qqwsad(&c, value + data_value::first_byte)),
          static_cast<std::size_t>(length > 0 ? length : 0)};
}

namespace {

namespace tc = type_class;
namespace kc = expr::kind_code;

// Message codes of the analysis.
constexpr std::int32_t set_function_illegal = -12570;
constexpr std::int32_t exists_illegal = -12568;
constexpr std::int32_t quantifier_illegal = -12569;
constexpr std::int32_t subquery_illegal = -12571;
constexpr std::int32_t host_variable_illegal = -12539;
constexpr std::int32_t invalid_construction = -12104;
constexpr std::int32_t non_deterministic = -12854;
constexpr std::int32_t unknown_kind = -19207;
constexpr std::int32_t bad_entry = -19220;
constexpr std::int32_t default_out_of_range = -12542;
constexpr std::int32_t default_incompatible = -12538;
constexpr std::int32_t not_current_column = -12574;
constexpr std::int32_t unique_is_key = -12582;
constexpr std::int32_t unique_repeated = -12583;
constexpr std::int32_t must_be_unqualified = -12537;
constexpr std::int32_t value_expected = -12535;
constexpr std::int32_t not_a_column = -12573;
constexpr std::int32_t invalid_numeric = -12534;
constexpr std::int32_t overflow = -12533;
constexpr std::int32_t invalid_datetime = -12280;
constexpr std::int32_t invalid_interval = -12281;
constexpr std::int32_t converter_failed = -19280;
constexpr std::int32_t domain_missing = -12561;
constexpr std::int32_t invalid_cast = -12277;
constexpr std::int32_t no_function = -12831;
constexpr std::int32_t modifies_data = -12849;
constexpr std::int32_t wrong_parameter_count = -12735;
constexpr std::int32_t invalid_argument = -12736;

// Traversal entries of the walk: the end entry {0, 1, 0}, and {1, state, node}.
constexpr std::int32_t action_end = 0;
constexpr std::int32_t action_node = 1;
// A node that has a rule is met twice: state_enter pushes its operands, and state_rule, lying
// below them on the stack, runs once they are all finished.
constexpr std::int32_t state_enter = 1;
constexpr std::int32_t state_rule = 2;

constexpr std::int32_t decimal_precision = 45;
// Both this size and the interval lengths are handed to qqmtdc together with a buffer of
// value_bytes.
constexpr std::int32_t datetime_bytes = 23;
constexpr std::int32_t value_bytes = 32;

std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
std::int32_t class_word(CompileContext& c, std::int32_t node) { return word(c, node, expr::type_class); }
void set_class_word(CompileContext& c, std::int32_t node, std::int32_t k) { set_word(c, node, expr::type_class, k); }

// Callers carry on as if this cannot come back, and [[noreturn]] makes a return undefined
// behaviour, so qqsyer has to leave by another way.
[[noreturn]] void internal(CompileContext& c, std::string_view tag, std::int32_t code) {
  qqsyer(&c, tag.data(), 0, static_cast<std::int32_t>(tag.size()), code);
}

// The text of a string node (0: empty).
std::string_view text_at(CompileContext& c, std::int32_t offset) {
  // The length is found by the terminating zero, so the stored text must end with one. Offset 0
  // means no text and is never turned into an address.
  return offset == 0 ? std::string_view{} : reinterpret_cast<const char*>(qqwsad(&c, offset));
}

// The name a column reference uses: the identifier of its column name node.
std::string_view column_name_of(CompileContext& c, std::int32_t node) {
  // The name lies two links away, column name node and then identifier. If either link is 0 the
  // result is an empty name, not a read at offset 0.
  const std::int32_t name = word(c, node, expr::column::name);
  if (name == 0) return {};
  const std::int32_t identifier = word(c, name, column_name::column);
  return identifier != 0 ? text_at(c, word(c, identifier, identifier::text)) : std::string_view{};
}

// The name of a column definition.
std::string_view definition_name(CompileContext& c, std::int32_t definition) {
  const std::int32_t name = word(c, definition, column_def::name);
  return name != 0 ? text_at(c, word(c, name, simple_name::text)) : std::string_view{};
}

// A view promises no terminating zero, so the pointer is only meaningful together with size() of
// the same view.
const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t size(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

void push(CompileContext& c, std::int32_t state, std::int32_t node) {
  // A zero word is an absent operand. Dropping it here lets enter and walk_condition push operand
  // words without testing them first.
  if (node != 0) traversal_push(c, action_node, state, node);
}
void push_list(CompileContext& c, std::int32_t list) {
  std::int32_t count = 0;
  // Every element goes on the stack in the enter state. The count is an output qqxlps asks for,
  // and nothing here uses it.
  if (list != 0) qqxlps(&c, action_node, state_enter, list, &count);
}

bool in(std::int32_t kind, std::initializer_list<std::int32_t> kinds) {
  for (auto k : kinds)
    if (k == kind) return true;
  return false;
}

// Decides by kind what is walked below the node and whether a rule runs afterwards. Leaves are
// settled at once, constructions a definition may not contain are reported, and the rest push
// their operands. A kind added here with a rule also needs its place in apply_rule, and
// walk_condition has to know which of its words are nodes.
void enter(CompileContext& c, std::int32_t node, std::int32_t mode, std::int32_t root) {
  const std::int32_t kind = word(c, node, expr::kind);
  const std::int32_t a1 = expr::operands, a2 = a1 + 1, a3 = a1 + 2, a4 = a1 + 3;
  // The stack gives back the last entry first, so the rule is pushed before the operands to run
  // after them and everything below them. Operands are therefore listed in reverse: {a2, a1}
  // visits a1, then a2, then applies the rule.
  const auto with_rule = [&](std::initializer_list<std::int32_t> operands) {
    push(c, state_rule, node);
    for (const std::int32_t w : operands) push(c, state_enter, word(c, node, w));
  };
  if ((kind >= 1 && kind <= 5) || (kind >= 8 && kind <= 15) || kind == 102 || kind == 103) {
    with_rule({a2, a1});
  } else if (in(kind, {6, 7, 41, 42, 48, 53, 61, 71, 72, 73, 74, 76, 77, 23, 35})) {
    with_rule({a1});
  } else if (kind == 21) {
    // Only the first and fourth operand words are walked before qralik, the first one earlier.
    with_rule({a4, a1});
  } else if (kind == kc::column || kind == kc::domain_value) {
    // domain_value is accepted beside column because qracol rewrites the kind in a domain check; a
    // node entered again still reaches the same rule.
    qracol(&c, node, mode, root);
  } else if (kind == 29) {
    qraval(&c, node);
  } else if (kind == kc::session_value) {
    // A default may depend on the session that inserts the row. A check may not, because the same
    // row could then pass in one session and fail in another.
    if (mode == analysis_mode::default_value) {
      set_class_word(c, node, tc::character);
    } else {
      report_at_expression(c, node, non_deterministic);
    }
  } else if (kind == kc::null_value) {
  } else if (kind == 34) {
    // No rule entry is pushed, so the node's own class word is left as it was.
    push(c, state_enter, word(c, node, a1));
  } else if (kind == 36) {
    // The parts are analysed on their own and no rule follows for the whole node. The list is
    // pushed last and so is visited first, then the operand, then the linked node.
    push(c, state_enter, word(c, node, expr::linked));
    push(c, state_enter, word(c, node, expr::case_::operand));
    push_list(c, word(c, node, expr::case_::whens));
  } else if (kind == 37) {
    push(c, state_enter, word(c, node, expr::when::condition));
    push(c, state_enter, word(c, node, expr::when::result));
  } else if (kind >= 38 && kind <= 40) {
    // As with the session value, the current date or time is allowed only in a default: 38 gives
    // the date class, 39 time and 40 timestamp.
    if (mode == analysis_mode::default_value) {
      set_class_word(c, node, kind == 38 ? tc::date : kind == 39 ? tc::time : tc::timestamp);
    } else {
      report_at_expression(c, node, non_deterministic);
    }
  } else if (kind == 43) {
    with_rule({a1, a2, a3});
  } else if (kind == 44) {
    with_rule({a3, a2});
  } else if (kind >= 49 && kind <= 52) {
    push(c, state_rule, node);
    for (const std::int32_t w : {a1, a2, a3}) push(c, state_enter, word(c, node, w));
    // The fourth operand word is looked at only when the third is present; without the third it is
    // not treated as a node.
    if (word(c, node, a3) != 0) push(c, state_enter, word(c, node, a4));
  } else if (kind == 62) {
    // The first operand word is not walked here, and walk_condition leaves it out as well.
    with_rule({a2});
  } else if (kind == 63 || in(kind, {64, 65, 70, 84, 91})) {
    with_rule({a1, a2});
  } else if ((kind >= 66 && kind <= 69) || (kind >= 80 && kind <= 83) || (kind >= 85 && kind <= 90) ||
             (kind >= 92 && kind <= 95)) {
    with_rule({a1});
  } else if (kind == kc::sequence_value) {
    // A default accepts the sequence value without giving it a class; qradom calls qmaseq for it
    // after the walk. In a check it is reported.
    if (mode != analysis_mode::default_value) qrilco(&c, node);
  } else if (kind == kc::function_call) {
    // The arguments are finished before the call's rule, since qraufn compares their class words
    // with the parameter types.
    push(c, state_rule, node);
    push_list(c, word(c, node, expr::call::arguments));
  } else if ((kind >= 16 && kind <= 20) || in(kind, {22, 24, 25, 26, 30})) {
    // These kinds are reported and their operands are not entered, so one illegal construction
    // does not bring messages about its contents.
    qrilco(&c, node);
  } else {
    // A kind unknown to the walk is an internal error and not a message to the user: it means the
    // tree and this analysis disagree.
    internal(c, "QRT: qreana", unknown_kind);
  }
}

// Runs when the operands of the node already carry their classes. The kinds must match those for
// which enter pushed a rule entry.
void apply_rule(CompileContext& c, std::int32_t node) {
  const std::int32_t kind = word(c, node, expr::kind);
  if ((kind >= 1 && kind <= 5) || (kind >= 8 && kind <= 15) || kind >= 102) return qrabix(&c, node);
  // The result is a truth value whatever the operand is, so no rule function is needed.
  if (kind == 23) return set_class_word(c, node, tc::truth);
  if (kind == 21) return qralik(&c, node);
  if (kind == 35) return qracst(&c, node);
  if (kind == 43) return qrasub(&c, node);
  if (kind == 44) return qratrm(&c, node);
  if (kind >= 49 && kind <= 52) return qrastf(&c, node);
  if (kind == 62) return qraext(&c, node);
  if (kind == 63) return qrapos(&c, node);
  if (kind == kc::function_call) return qraufn(&c, node);
  if (in(kind, {6, 7, 41, 42, 48, 53, 61, 71, 72, 73, 74, 76, 77})) return qraunx(&c, node);
  // What is left of the kinds that enter gives a rule are 64 to 70 and 80 to 95. A new kind with a
  // rule but no test above would end here as well.
  qramfn(&c, node);
}

// The class of a data-type node's type.
std::int32_t class_of_type(CompileContext& c, std::int32_t type) {
  // Class 0 stands for no known class. qraufn skips its comparison when either side is 0, and
  // qradom when the default's class is 0.
  return type != 0 ? qrgbtp(word(c, type, data_type::code)) : 0;
}

// A new data-type node for the node, copied from four type words.
void give_type(CompileContext& c, std::int32_t node, const std::array<std::int32_t, 4>& t) {
  // The node gets a type node of its own and does not share the column's or domain's, so changing
  // one later leaves the other alone.
  set_word(c, node, expr::data_type, qqctyp(&c, t[0], t[1], t[2], t[3]));
}

std::array<std::int32_t, 4> type_words(CompileContext& c, std::int32_t type) {
  // The order is type code, length, scale, subcode, which is the order give_type passes on to
  // qqctyp.
  return {word(c, type, data_type::code), word(c, type, data_type::length), word(c, type, data_type::scale),
          word(c, type, data_type::subcode)};
}

// The type of a column definition: its domain's, or its own data-type node.
bool definition_type(CompileContext& c, std::int32_t definition, std::array<std::int32_t, 4>& t,
                     bool& through_domain) {
  const std::int32_t own = word(c, definition, column_def::type);
  const std::int32_t domain = word(c, definition, column_def::domain);
  through_domain = false;
  // The domain is looked up first even when the definition has a type node of its own, so an
  // existing domain wins over that type.
  if (domain != 0) {
    std::array<std::uint8_t, table_ref::name_block_bytes> names{};
    qqrrnm(&c, names.data(), domain);
    std::int32_t status = 0, id = 0, interval_flag = 0, collation = 0;
    std::array<std::int32_t, data_type::size_words> found{};
    qqdgdo(&c, &status, &id, found.data(), names.data(), &interval_flag, &collation);
    // A negative status is a failed dictionary access and ends the compile; a positive one only
    // says that no domain was found.
    if (status < 0) qqlabt(&c, status);
    const bool predefined = status >= 1 && own != 0 && word(c, domain, qualified_name::qualifier) == 0;
    // Only status 0 takes the domain's type. Any positive status goes on to the definition's own
    // type node.
    if (status == 0 && !predefined) {
      t = {found[0], found[1], found[2], found[3]};
      through_domain = true;
      return true;
    }
  }
  // With neither a domain found nor an own type the answer is false. qracol then leaves the
  // reference without class or type and adds no message.
  if (own == 0) return false;
  t = type_words(c, own);
  return true;
}

// Walks the condition with the operand order of qreana and calls visit for every node.
template <class Visit>
void walk_condition(CompileContext& c, std::int32_t condition, const Visit& visit) {
  // The end entry marks the bottom of this walk. If the traversal stack already holds entries of
  // an outer walk, the loop stops above them.
  traversal_push(c, action_end, state_enter, 0);
  push(c, state_enter, condition);
  TraversalEntry e{};
  while (traversal_pop(c, e) && e.action != action_end) {
    const std::int32_t node = e.node;
    // The visitor sees a node before its operands, and may report but need not push anything
    // itself.
    visit(node);
    const std::int32_t kind = word(c, node, expr::kind);
    const std::int32_t a1 = expr::operands;
    if (kind == 36) {
      push(c, state_enter, word(c, node, expr::linked));
      push(c, state_enter, word(c, node, expr::case_::operand));
      push_list(c, word(c, node, expr::case_::whens));
    } else if (kind == kc::function_call) {
      push_list(c, word(c, node, expr::call::arguments));
    } else if (kind == 62) {
      push(c, state_enter, word(c, node, a1 + 1));
    } else if (kind == kc::column || kind == kc::domain_value || kind == 29 || kind == 75 || kind == 31 ||
               (kind >= 16 && kind <= 20) || in(kind, {22, 24, 25, 26, 30, 32, 38, 39, 40})) {
    } else {
      // For the remaining kinds each nonzero operand word is taken as a node. A kind that keeps
      // something else in these words needs a branch of its own above.
      for (std::int32_t w = a1; w < a1 + 4; ++w) push(c, state_enter, word(c, node, w));
    }
  }
}

// Status -1 means that only fraction digits were lost, which a default may do; any other nonzero
// status counts as not fitting.
bool fits_after_truncation(std::int32_t status) { return status == 0 || status == -1; }

}  // namespace
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;

// Reports a construction that a definition may not contain, choosing the message by kind. The
// starting code stays for a kind without a message of its own. Nothing is changed in the tree and
// the walk goes on, so several such places in one condition are each reported.
void qrilco(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  const std::int32_t kind = word(c, node, expr::kind);
  std::int32_t code = invalid_construction;
  if (kind >= 16 && kind <= 20) code = set_function_illegal;
  if (kind == 22) code = exists_illegal;
  if (kind == 24 || kind == 25) code = quantifier_illegal;
  if (kind == 26) code = subquery_illegal;
  if (kind == 30) code = host_variable_illegal;
  report_at_expression(c, node, code);
}

// Analyses an expression from the leaves up without recursion. For a two-operand node the stack
// holds the end entry, the rule, the second operand and the first; they come off as first, second,
// rule, end. The mode decides what column references and session, date or sequence values mean,
// and root is the statement they are looked up in.
void qreana(CompileContext* context, std::int32_t node, std::int32_t mode, std::int32_t root) {
  CompileContext& c = *context;
  traversal_push(c, action_end, state_enter, 0);
  // The top node is entered directly and not through push, which would skip a zero, so the caller
  // has to pass an existing node.
  enter(c, node, mode, root);
  TraversalEntry e{};
  while (traversal_pop(c, e)) {
    // Reaching the end entry is the normal way out; entries an outer walk may have left below it
    // stay untouched.
    if (e.action == action_end) return;
    // Any other action is an entry this walk did not push, so the stack can no longer be relied
    // on.
    if (e.action != action_node) internal(c, "QRT: qreana", bad_entry);
    if (e.sub_action == state_rule) {
      apply_rule(c, e.node);
    } else {
      enter(c, e.node, mode, root);
    }
  }
}

void qratbl(CompileContext* context, std::int32_t* result, std::int32_t root) {
  CompileContext& c = *context;
  for (std::int32_t cell = word(c, root, stmt::create_table::columns); cell != 0; cell = word(c, cell, ws::cell_next)) {
    const std::int32_t definition = word(c, cell, ws::cell_element);
    // qrcfce takes a zero-terminated string, which a string_view does not promise, hence the copy.
    const std::string name(definition_name(c, definition));
    for (std::int32_t k = word(c, definition, column_def::checks); k != 0; k = word(c, k, ws::cell_next)) {
      const std::int32_t condition = word(c, word(c, k, ws::cell_element), constraint::body);
      // The walk comes first and reports names that are no column of the table (-12573). qrcfce
      // then reports every name other than this column's (-12574), so a wholly unknown name is
      // reported by both.
      qreana(&c, condition, analysis_mode::column_check, root);
      qrcfce(&c, condition, name.c_str());
    }
  }
  // A table check may use any column of the table, so it is walked without qrcfce. The result
  // below looks at the highest severity in the whole context: an error reported before this call
  // makes it -1 too, while warnings leave it 0.
  for (std::int32_t k = word(c, root, stmt::create_table::checks); k != 0; k = word(c, k, ws::cell_next))
    qreana(&c, word(c, word(c, k, ws::cell_element), constraint::body), analysis_mode::column_check, root);
  *result = c.highest_severity > severity_warning ? -1 : 0;
}

// The checks are analysed first, then the default, which is also compared with the domain's type.
// As in qratbl, the result comes from the highest severity in the context.
void qradom(CompileContext* context, std::int32_t* result, std::int32_t root) {
  CompileContext& c = *context;
  for (std::int32_t k = word(c, root, stmt::create_domain::checks); k != 0; k = word(c, k, ws::cell_next))
    qreana(&c, word(c, word(c, k, ws::cell_element), constraint::body), analysis_mode::domain_check, root);
  const std::int32_t value = word(c, root, stmt::create_domain::default_value);
  if (value != 0) {
    qreana(&c, value, analysis_mode::default_value, root);
    if (word(c, value, expr::kind) == kc::sequence_value) qmaseq(&c, value);
    // The class is read only now because the walk, and qmaseq for a sequence value, may have
    // changed it.
    const std::int32_t k = class_word(c, value);
    // NULL fits every type, and class 0 means the value has no class to compare, for instance
    // because a bad date literal was already reported.
    if (word(c, value, expr::kind) != kc::null_value && k != 0) {
      const std::int32_t type = word(c, root, stmt::create_domain::type);
      // The class is compared before the range, so a default gets at most one of the two messages,
      // and qrvrng only sees a value of a compatible class.
      if (qrcoty(k, class_of_type(c, type)) == 0) {
        report_at_expression(c, value, default_incompatible);
      } else if (qrvrng(&c, type, value) == 0) {
        report_at_expression(c, value, default_out_of_range);
      }
    }
  }
  *result = c.highest_severity > severity_warning ? -1 : 0;
}

// Checks that a column's own condition names no other column. It uses a separate walk that applies
// no rules, so the classes and types set by qreana stay as they are. Names are compared byte for
// byte.
void qrcfce(CompileContext* context, std::int32_t condition, const char* column) {
  CompileContext& c = *context;
  walk_condition(c, condition, [&](std::int32_t node) {
    if (word(c, node, expr::kind) != kc::column) return;
    const std::string_view name = column_name_of(c, node);
    if (name != column) report_at_expression(c, node, not_current_column, 'E', name);
  });
}

// Compares the primary key and the unique constraints of one table by their column names. It
// returns 1 when all differ and 0 once anything is reported; it does not stop at the first
// finding.
std::int32_t qratkp(CompileContext* context, std::int32_t key_columns, std::int32_t uniques) {
  CompileContext& c = *context;
  // The names of a list of column name nodes.
  const auto names_of = [&](std::int32_t list) {
    std::vector<std::string_view> names;
    for (std::int32_t cell = list; cell != 0; cell = word(c, cell, ws::cell_next)) {
      const std::int32_t n = word(c, cell, ws::cell_element);
      names.push_back(text_at(c, word(c, n, simple_name::text)));
    }
    return names;
  };
  // One direction is enough to call two lists equal only if they have the same length and no name
  // repeats within a list. Order does not matter: (A, B) equals (B, A). The callers below compare
  // equal lengths only.
  const auto contains_all = [](const std::vector<std::string_view>& part, const std::vector<std::string_view>& whole) {
    for (auto name : part)
      if (std::find(whole.begin(), whole.end(), name) == whole.end()) return false;
    return true;
  };
  const auto key = names_of(key_columns);
  std::vector<std::int32_t> constraints;
  for (std::int32_t cell = uniques; cell != 0; cell = word(c, cell, ws::cell_next))
    constraints.push_back(word(c, cell, ws::cell_element));
  std::int32_t result = 1;
  const auto report_at_constraint = [&](std::int32_t u, std::int32_t code) {
    // qqlilo takes the address of the position words; u is a byte offset and constraint::position
    // a word index, hence the factor 4.
    qqlilo(&c, reinterpret_cast<const std::int32_t*>(qqwsad(&c, u + 4 * constraint::position)), "QRT", code,
           severity_error, "", 0, 0);
    result = 0;
  };
  constexpr std::size_t longest = 31;
  // Going by column count means messages come out with the shortest constraints first, and within
  // one length in the order of the list.
  for (std::size_t length = 1; length <= longest; ++length) {
    std::vector<std::int32_t> same;
    for (auto u : constraints)
      if (names_of(word(c, u, constraint::body)).size() == length) same.push_back(u);
    // With key (A, B) and the constraints (A, B) and (B, A), the first is reported as the key, the
    // second as a repeat of the first, and then the second as the key in its own turn.
    for (std::size_t i = 0; i < same.size(); ++i) {
      const auto u = names_of(word(c, same[i], constraint::body));
      if (key.size() == length && contains_all(key, u)) report_at_constraint(same[i], unique_is_key);
      for (std::size_t j = i + 1; j < same.size(); ++j)
        if (contains_all(u, names_of(word(c, same[j], constraint::body)))) report_at_constraint(same[j], unique_repeated);
    }
  }
  return result;
}

// Gives a column reference its class and type. Where these come from depends on the mode, and root
// must be the matching statement: CREATE DOMAIN for a domain check, CREATE TABLE for a column
// check, ALTER TABLE for a table check. A name that cannot be resolved is reported and left
// without a new type.
void qracol(CompileContext* context, std::int32_t node, std::int32_t mode, std::int32_t root) {
  CompileContext& c = *context;
  const std::string name(column_name_of(c, node));
  const std::int32_t name_node = word(c, node, expr::column::name);
  // A qualified name is reported, but the analysis goes on with the column part, so the reference
  // still gets its type for the rules above it.
  if (name_node != 0 && word(c, name_node, column_name::table) != 0)
    report_at_expression(c, node, must_be_unqualified, 'E', name);
  std::array<std::int32_t, 4> t{};
  bool typed = false;
  if (mode == analysis_mode::domain_check) {
    // The comparison is exact, so the name must reach this point in upper case.
    if (name == "VALUE") {
      const std::int32_t type = word(c, root, stmt::create_domain::type);
      set_class_word(c, node, class_of_type(c, type));
      // VALUE carries the domain's type, so that the rules that read declared types see it.
      if (type != 0) give_type(c, node, type_words(c, type));
    } else {
      report_at_expression(c, node, value_expected);
    }
    // The kind is changed even after a refusal, so later code sees a domain value here and no
    // longer a column.
    set_word(c, node, expr::kind, kc::domain_value);
  } else if (mode == analysis_mode::column_check) {
    std::int32_t found = 0;
    // The loop stops at the first definition with the name; a second column of the same name would
    // not be considered.
    for (std::int32_t cell = word(c, root, stmt::create_table::columns); cell != 0 && found == 0;
         cell = word(c, cell, ws::cell_next)) {
      const std::int32_t definition = word(c, cell, ws::cell_element);
      if (definition_name(c, definition) == name) found = definition;
    }
    bool through_domain = false;
    if (found == 0) {
      report_at_expression(c, node, not_a_column, 'E', name);
    } else if (definition_type(c, found, t, through_domain)) {
      typed = true;
      if (through_domain) set_word(c, node, expr::non_negative, 0);
    }
  } else if (mode == analysis_mode::table_check) {
    // The table already exists, so its columns come from the dictionary and not from the
    // statement's tree.
    std::array<std::uint8_t, table_ref::name_block_bytes> names{};
    qqrrnm(&c, names.data(), word(c, root, stmt::alter_table::table));
    std::int32_t kind = 0, status = 0;
    std::array<std::int32_t, table_description::words> table{};
    qqddta(&c, names.data(), &kind, table.data(), &status, 1);
    if (status < 0) qqlabt(&c, status);
    // Starting at 1 means "not found": when the table lookup answers more than 1, the column
    // lookup is skipped and the reference is still reported.
    std::int32_t column_status = 1;
    std::array<std::int32_t, column_description_words> column{};
    if (status <= 1) {
      qqddca(&c, table[table_description::id], bytes(name), 0, size(name), -1, column.data(), &column_status);
      if (column_status < 0) qqlabt(&c, column_status);
    }
    if (column_status != 0) {
      report_at_expression(c, node, not_a_column, 'E', name);
    } else {
      namespace cd = column_description;
      // The order is that of type_words; the column description supplies no subcode here, so it is
      // 0.
      t = {column[cd::type], column[cd::size], column[cd::decimals], 0};
      typed = true;
    }
  }
  if (typed) {
    set_class_word(c, node, qrgbtp(t[0]));
    give_type(c, node, t);
  }
  // Both words are cleared for every reference, also for one that was reported, so no earlier
  // setting survives.
  set_word(c, node, expr::coercibility, 0);
  set_word(c, node, expr::collation, 0);
}

// Checks a literal's text by converting it; the converted value itself is thrown away. The class
// word must already be set, since it selects the conversion. Classes outside the numeric, datetime
// and interval ranges are left unchecked.
void qraval(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  const std::int32_t kind = class_word(c, node);
  const std::string_view text = literal_bytes(c, node);
  std::array<std::uint8_t, value_bytes> value{};
  std::int32_t status = 0;
  if (kind >= 1 && kind <= 3) {
    // Only a leading minus sign makes the literal negative; an empty text counts as non-negative.
    set_word(c, node, expr::non_negative, text.empty() || text.front() != '-' ? 1 : 0);
    // The converter answers -1 when the fraction does not fit the integer it makes: every
    // literal with a fraction does that, and it is not an error.
    constexpr std::int32_t not_a_number = 1;
    qqmcxc(&status, value.data(), decimal_precision, bytes(text), 0, size(text), kind == 2 ? -1 : 0);
    // The second conversion overwrites status, so the tests below judge its answer when the first
    // one passed and the first one's answer otherwise. The precision and scale it returns are not
    // kept.
    if (status == 0 || status == -1) {
      std::int32_t precision = 0, scale = 0;
      qqmprx(&status, &precision, &scale, bytes(text), 0, size(text));
    }
    if (status == -5 || status == not_a_number) report_at_expression(c, node, invalid_numeric);
    if (status == -3 || status == -2) report_at_expression(c, node, overflow);
    return;
  }
  // These statuses blame the literal's text and become a message. Any other negative status is a
  // failure of the converter and ends as an internal error.
  const auto bad_text = [](std::int32_t s) { return s == -9 || s == -7 || s == -3 || s == -2 || s == -1; };
  if (kind >= 10 && kind <= 12) {
    std::int32_t fraction = 0;
    qqmtdc(&status, value.data(), datetime_bytes, bytes(text), 0, size(text), &fraction, kind, 0);
    if (status < 0) {
      if (!bad_text(status)) internal(c, "QRT: qraval", converter_failed);
      report_at_expression(c, node, invalid_datetime);
      // With class 0 the comparisons in qradom and qraufn are skipped, so a bad literal does not
      // bring a second message there.
      set_class_word(c, node, 0);
      return;
    }
    // The length counts the digits without separators: 8 for a date, 6 plus the fraction for a
    // time, 14 plus the fraction for a timestamp. A timestamp with three fraction digits gets
    // length 17 and scale 3.
    if (kind == 10) give_type(c, node, {10, 8, 0, 0});
    if (kind == 11) give_type(c, node, {11, 6 + fraction, fraction, 0});
    if (kind == 12) give_type(c, node, {12, 14 + fraction, fraction, 0});
    return;
  }
  // Unlike a datetime, an interval cannot be judged from its text alone: length and scale come
  // from the literal's own type node, or are 0 without one, and the sign from its non_negative
  // word.
  if (kind >= 13 && kind <= 25) {
    const std::int32_t type = word(c, node, expr::data_type);
    const std::int32_t length = type != 0 ? word(c, type, data_type::length) : 0;
    std::int32_t fraction = type != 0 ? word(c, type, data_type::scale) : 0;
    std::array<std::uint8_t, value_bytes> interval{};
    qqmtdc(&status, interval.data(), length, bytes(text), 0, size(text), &fraction, kind,
           word(c, node, expr::non_negative));
    if (status < 0) {
      if (!bad_text(status)) internal(c, "QRT: qraval", converter_failed);
      report_at_expression(c, node, invalid_interval);
      set_class_word(c, node, 0);
      return;
    }
    // The thirteen interval codes shrink to two classes: 13, 14 and 19 count as year-month, the
    // others as day-time.
    set_class_word(c, node, kind == 13 || kind == 14 || kind == 19 ? tc::year_month : tc::day_time);
  }
}

// Answers 1 when the default fits the type's length and scale, 0 when it does not. It reports
// nothing itself; the caller chooses the message. It expects the classes to have been found
// compatible before.
std::int32_t qrvrng(CompileContext* context, std::int32_t type, std::int32_t value) {
  CompileContext& c = *context;
  const std::int32_t kind = word(c, value, expr::kind);
  const std::int32_t code = word(c, type, data_type::code);
  const std::int32_t length = word(c, type, data_type::length);
  const std::int32_t scale = word(c, type, data_type::scale);
  constexpr std::int32_t longest_user_name = 127;
  // The text is not known yet, so the type must have room for the longest one: length 128 is
  // accepted, 127 is not.
  if (kind == kc::session_value) return length > longest_user_name ? 1 : 0;
  // These have no literal text to measure, so they count as fitting.
  if (kind == kc::null_value || (kind >= 38 && kind <= 40) || kind == kc::sequence_value) return 1;
  const std::string_view text = literal_bytes(c, value);
  std::array<std::uint8_t, value_bytes> converted{};
  std::int32_t status = 0;
  if (code == 1 || code == 3) {
    qqmcxc(&status, converted.data(), decimal_precision, bytes(text), 0, size(text), 0);
    if (!fits_after_truncation(status)) return 0;
    // The number is first converted at full width and only then cut to the type's length and
    // scale, so surplus fraction digits pass while too many integer digits fail.
    qqmtrx(&status, converted.data(), decimal_precision, length, scale);
    return fits_after_truncation(status) ? 1 : 0;
  }
  if (code == 4 || code == 8 || code == 29 || code == 30) return size(text) <= length ? 1 : 0;
  // The size is counted in bytes, and these two types allow three for each unit of length: length
  // 10 accepts up to 30 bytes.
  if (code == 34 || code == 35) return size(text) <= 3 * length ? 1 : 0;
  const bool datetime = code >= 10 && code <= 12;
  const bool interval = code >= 13 && code <= 25;
  // Types without a test of their own, type code 2 among them, accept the value unchecked.
  if (!datetime && !interval) return 1;
  if (interval) {
    const std::int32_t own = word(c, value, expr::data_type);
    // An interval default must have exactly the type code of the column; one of the same class but
    // another code is refused.
    if (own == 0 || word(c, own, data_type::code) != code) return 0;
  }
  // This starts as the type's scale and is passed by address, so the converter may change it; the
  // cut below uses the unchanged scale.
  std::int32_t fraction = scale;
  qqmtdc(&status, converted.data(), datetime ? datetime_bytes : length, bytes(text), 0, size(text), &fraction, code,
         1);
  if (status < 0) return 0;
  qqmtrx(&status, converted.data(), datetime ? datetime_bytes : length, length, scale);
  return fits_after_truncation(status) ? 1 : 0;
}

// Sets the cast's class from its target, which is either a type written in the cast or, when that
// word is 0, a domain looked up by name. Then it asks whether the operand's type can be converted
// to it.
void qracst(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  std::int32_t target = word(c, node, expr::cast::target_type);
  if (target == 0) {
    const std::int32_t name = word(c, node, expr::cast::domain);
    std::array<std::uint8_t, table_ref::name_block_bytes> names{};
    qqrrnm(&c, names.data(), name);
    std::int32_t status = 0, id = 0, interval_flag = 0, collation = 0;
    std::array<std::int32_t, data_type::size_words> found{};
    qqdgdo(&c, &status, &id, found.data(), names.data(), &interval_flag, &collation);
    if (status < 0) qqlabt(&c, status);
    // An unknown domain leaves nothing to compare, so the cast gets class 0 and the conversion
    // test is skipped.
    if (status > 0) {
      const std::string_view schema = reinterpret_cast<const char*>(names.data() + name_buffer::schema_byte);
      const std::string_view object = reinterpret_cast<const char*>(names.data() + name_buffer::name_byte);
      // The schema is put in front only when the name block has one, so the message shows either
      // S.D or just D.
      const std::string item = schema.empty() ? std::string(object) : std::string(schema) + "." + std::string(object);
      ParameterList items;
      items.add('G', item);
      const std::array<std::int32_t, 2> where = {word(c, name, qualified_name::position),
                                                 word(c, name, qualified_name::position + 1)};
      qqlilo(&c, where.data(), "QRT", domain_missing, severity_error, items.data(), 0, items.length());
      set_class_word(c, node, 0);
      return;
    }
    // The type built from the domain is used only within this function; the cast node's target
    // word stays 0.
    target = qqctyp(&c, found[0], found[1], found[2], found[3]);
  }
  set_class_word(c, node, class_of_type(c, target));
  const std::int32_t x = word(c, node, expr::cast::operand);
  const std::int32_t x_type = x != 0 ? word(c, x, expr::data_type) : 0;
  // An operand without a type node is passed as code 0, and qmcctp decides what that means.
  const std::int32_t from = x_type != 0 ? word(c, x_type, data_type::code) : 0;
  if (qmcctp(word(c, target, data_type::code), from) == 0) report_at_expression(c, node, invalid_cast);
}

// Resolves a function call through the dictionary, checks its arguments and stores its result
// type. The refusals at the start each return at once, so a call gets at most one of them and its
// type, class and routine words stay as they were. A wrong argument type, by contrast, is reported
// and the work goes on.
void qraufn(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  const std::int32_t name = word(c, node, expr::call::name);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(&c, names.data(), name);
  std::int32_t routine = 0, parameters = 0, data_access = 0, deterministic = 0, status = 0;
  std::array<std::int32_t, reader::routine_facts::detail_words> details{};
  qqddfn(&c, names.data(), &routine, details.data(), &parameters, &data_access, &deterministic, &status);
  if (status < 0) qqlabt(&c, status);
  const std::array<std::int32_t, 2> where = {word(c, name, qualified_name::position),
                                             word(c, name, qualified_name::position + 1)};
  const auto refuse = [&](std::int32_t code, char letter, std::string_view item) {
    ParameterList items;
    if (letter != 0) items.add(letter, item);
    qqlilo(&c, where.data(), "QRT", code, severity_error, items.data(), 0, items.length());
  };
  const std::string_view function = reinterpret_cast<const char*>(names.data() + name_buffer::name_byte);
  constexpr std::int32_t modifies_sql_data = 4;
  if (status > 0) return refuse(no_function, 'C', function);
  if (data_access == modifies_sql_data) return refuse(modifies_data, 'C', function);
  if (deterministic == 0) return refuse(non_deterministic, 0, {});
  // The message carries the number the function wants. The temporary string lives until refuse has
  // returned, so handing it over as a view is sound.
  if (word(c, node, expr::call::argument_count) != parameters) return refuse(wrong_parameter_count, 'C', std::to_string(parameters));
  // One type node serves the whole call: it holds each parameter's type in turn during the loop
  // and the result type at the end.
  const std::int32_t type = qqctyp(&c, 0, 0, 0, 0);
  set_word(c, node, expr::data_type, type);
  // The lookup fills a local array whose words are then stored in the type node. Any nonzero
  // status ends the compile, since the routine was found just before and its parameters are
  // expected to exist.
  const auto read = [&](auto lookup) {
    std::array<std::int32_t, data_type::size_words> t{};
    std::int32_t st = 0;
    lookup(t.data(), &st);
    if (st != 0) qqlabt(&c, st);
    for (std::int32_t w = 0; w < data_type::size_words; ++w) set_word(c, type, w, t[static_cast<std::size_t>(w)]);
  };
  // Names for the message only, found by class. A class missing from this table leaves the name
  // empty; it does not affect whether the argument is accepted.
  static constexpr std::array<std::pair<std::int32_t, std::string_view>, 9> class_names = {{
      {4, "CHARACTER"}, {5, "NUMERIC"}, {10, "DATE"}, {11, "TIME"}, {12, "TIMESTAMP"},
      {26, "LONG INTERVAL"}, {27, "SHORT INTERVAL"}, {29, "BINARY"}, {34, "NCHAR"}}};
  // Parameters are numbered from 1, in step with the argument list; the counts were compared
  // above.
  std::int32_t p = 1;
  for (std::int32_t cell = word(c, node, expr::call::arguments); cell != 0 && p <= parameters;
       cell = word(c, cell, ws::cell_next), ++p) {
    read([&](std::int32_t* t, std::int32_t* st) { qqddpp(&c, routine, p, t, st); });
    const std::int32_t argument = word(c, cell, ws::cell_element);
    const std::int32_t wanted = qrgbtp(word(c, type, data_type::code));
    const std::int32_t given = class_word(c, argument);
    // A class of 0 on either side means there is nothing to compare, for example after a literal
    // that was already reported.
    if (wanted != 0 && given != 0 && qrcoty(wanted, given) == 0) {
      std::string_view expected;
      for (const auto& [k, text] : class_names)
        if (k == wanted) expected = text;
      report_at_expression(c, argument, invalid_argument, 'N', expected);
    }
  }
  // This has to follow the loop: it overwrites the last parameter's type, and what the node holds
  // now is the type of the call.
  read([&](std::int32_t* t, std::int32_t* st) { qqddfr(&c, routine, t, st); });
  set_class_word(c, node, qrgbtp(word(c, type, data_type::code)));
  set_word(c, node, expr::call::data_access, data_access);
  // The routine's data is kept with the call in a node made by qqccal, and it is stored even when
  // an argument was reported.
  set_word(c, node, expr::call::routine, qqccal(&c, routine, details[0], details[1], details[2], parameters));
}
