/*
 * Checks the meaning of parsed SQL routines, triggers, handlers and statements held as linked
 * records in the compile pool, and records what breaks a rule as diagnostics on the ccb. spsem3_c
 * goes through the symbols, spssc3_c checks one symbol and passes its attributes to spasc3_c, and
 * a statement tree found there goes to sptsc3_c, which visits nodes after their operands. Nodes
 * hand values on through two stacks on the ccb: one for expression operands, where 0 is an operand
 * without a reference, and one for call arguments. A diagnostic does not stop the pass; a nonzero
 * status does. A routine's symbol has to come before its statements, because the statement walk
 * takes access level and determinism from the routine recorded on the ccb.
 */
#include "psm/spsem3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "psm/ccb_layout.h"
#include "psm/diagnostics_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spdlk3.h"
#include "psm/spgen3.h"
#include "psm/spgst3.h"
#include "psm/spics3.h"
#include "psm/spsis3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm {

namespace {

namespace tw = type_word;

// Symbol types the pass tells apart.
constexpr std::int32_t sem_temporary = 1;
constexpr std::int32_t sem_constant = 14;
constexpr std::int32_t sem_anonymous_row = 15;
constexpr std::int32_t sem_parameter = 16;
constexpr std::int32_t sem_variable = 17;
constexpr std::int32_t sem_marker = 18;
constexpr std::int32_t sem_host_variable = 20;
constexpr std::int32_t sem_target_marker = 21;
constexpr std::int32_t sem_cursor = 22;
constexpr std::int32_t sem_trigger = 23;
constexpr std::int32_t sem_procedure = 24;
constexpr std::int32_t sem_function = 25;
constexpr std::int32_t sem_condition = 28;
constexpr std::int32_t sem_collation = 33;
constexpr std::int32_t sem_handler = 37;
constexpr std::int32_t sem_transition_table = 42;

// Symbol +8: set once the symbol was checked.
constexpr std::int32_t sem_done = 8;

// Attribute kinds.
constexpr std::int32_t sem_kind_statement = 4;
// Word 3 of this attribute holds the mode, 1 for IN, 2 for INOUT and 3 for OUT, as the messages of
// sem_procedure_call tell them apart.
constexpr std::int32_t sem_kind_mode = 5;
constexpr std::int32_t sem_kind_cursor = 6;
constexpr std::int32_t sem_kind_handler = 10;
constexpr std::int32_t sem_kind_class = 11;
constexpr std::int32_t sem_kind_routine = 13;
// The value word holds a call's number of arguments, and word 4 tells sptsc3_c how many of them to
// pop once the call was visited.
constexpr std::int32_t sem_kind_count = 14;
constexpr std::int32_t sem_kind_copy = 16;
constexpr std::int32_t sem_kind_compound = 17;
constexpr std::int32_t sem_kind_trigger = 18;

namespace aro = routine_attribute;
namespace trg = trigger_attribute;
// The role of a reference that names a column of the trigger's UPDATE OF list.
constexpr std::int32_t sem_role_trigger_column = role::trigger_column;

// Codes that several of the checks below report.
constexpr std::int32_t sem_not_deterministic = -12832;
constexpr std::int32_t sem_wrong_count = -12735;
constexpr std::int32_t sem_requires_access = -12775;
constexpr std::int32_t sem_not_in_before = -12839;
constexpr std::int32_t sem_not_in_trigger = -12841;
constexpr std::int32_t sem_not_supported = -12800;

// Reads word k of record r, where a record is its number in the pool. r may be 0: sem_reference,
// for one, asks for the type of the symbol of an absent reference.
std::int32_t sem_get(const MemPool* pool, std::int32_t r, std::int32_t k) { return rd(pool, r, k); }

// The text goes out as pointer and length, so a view of a name inside the pool needs no
// terminator. The place of the error is not passed along: callers set it beforehand with
// sem_position.
void sem_report(MemPool* pool, std::int32_t ccb, std::int32_t code, std::string_view text) {
  spbed3_c(pool, ccb, code, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()), 1);
}
// The view points into the pool and copies nothing, so it holds only while that record stays in
// place. A negative length is raised to 0, since the cast to size_t would turn it into a huge one.
std::string_view sem_name(MemPool* pool, std::int32_t s) {
  if (s <= 0) return {};
  return {reinterpret_cast<const char*>(address(pool, s, symbol::name)),
          static_cast<std::size_t>(std::max(sem_get(pool, s, symbol::name_length), 0))};
}
void sem_report_name(MemPool* pool, std::int32_t ccb, std::int32_t code, std::int32_t s) {
  sem_report(pool, ccb, code, sem_name(pool, s));
}
// A count as a right-aligned text of three characters.
void sem_report_count(MemPool* pool, std::int32_t ccb, std::int32_t code, std::int32_t count) {
  char text[16];
  // A count of 7 gives two blanks and "7". A count above 999 widens the text instead of being cut,
  // and sixteen characters hold the longest 32-bit number with its sign.
  std::snprintf(text, sizeof text, "%3d", count);
  sem_report(pool, ccb, code, text);
}
// A position of 0 or less means unknown and leaves the previous one standing, so a diagnostic
// without a place of its own falls on the last place known.
void sem_position(MemPool* pool, std::int32_t ccb, std::int32_t position) {
  if (position > 0) wr(pool, ccb, ccb::error_position, position);
}

// Gives 0 both for an absent symbol and for a symbol without such an attribute. Lookups can
// therefore be chained, as sem_type_of does, with one test at the end of the chain.
std::int32_t sem_symbol_attribute(MemPool* pool, std::int32_t s, std::int32_t kind) {
  return s > 0 ? symbol_attribute_of_kind(pool, s, kind) : 0;
}
std::int32_t sem_node_attribute(MemPool* pool, std::int32_t n, std::int32_t kind) {
  return n > 0 ? node_attribute_of_kind(pool, n, kind) : 0;
}
// The symbol a reference denotes, and that symbol's data type.
std::int32_t sem_symbol_of(MemPool* pool, std::int32_t reference) {
  return reference > 0 ? sem_get(pool, reference, attribute::symbol) : 0;
}
std::int32_t sem_type_of(MemPool* pool, std::int32_t reference) {
  return sem_symbol_attribute(pool, sem_symbol_of(pool, reference), attribute::data_type);
}
// 0 means that the reference, its symbol or the symbol's type is absent, which is the case for an
// operand written as NULL.
std::int32_t sem_code_of(MemPool* pool, std::int32_t reference) {
  const std::int32_t t = sem_type_of(pool, reference);
  return t == 0 ? 0 : sem_get(pool, t, tw::code);
}
std::int32_t sem_type(MemPool* pool, std::int32_t s) { return sem_get(pool, s, symbol::type); }

// The diagnostics recorded so far: the list grows by one entry per diagnostic.
std::int32_t sem_diagnostic_count(MemPool* pool, std::int32_t ccb) {
  // Callers count before and after a check such as spchktype2_c and read a difference as "it
  // reported something", because they get no verdict from the call itself.
  const std::int32_t list = sem_get(pool, ccb, ccb::diagnostics);
  if (list == 0) return 0;
  namespace dl = diagnostic_list;
  std::int32_t count = 0;
  // The first word of an entry doubles as the end mark, so the loop relies on the list being
  // closed by one. Each call reads the list from its start.
  for (std::int32_t e = dl::first_entry; sem_get(pool, list, e) != dl::end_mark; e += dl::entry_words) ++count;
  return count;
}

// ---- Conditions and handlers ----

// Drops the entries of routines other than the symbol's, as the next declaration finds
// them; false when the symbol is to be pushed without a duplicate check.
bool sem_scope(MemPool* pool, std::int32_t pair, std::int32_t s) {
  // Looks only at the routine word, where 0 marks an entry that belongs to no routine. With
  // routines 0, 0, 5, 5 on the stack, a symbol of routine 7 drops both 5s and gets false on
  // meeting the 0, while a symbol of routine 0 drops the same two and gets true. An empty stack
  // gives false.
  const std::int32_t routine = sem_get(pool, s, symbol::routine);
  while (spsiz3_c(pool, pair) > 0) {
    const std::int32_t top_routine = sem_get(pool, sprop3_c(pool, pair, 0), symbol::routine);
    if (top_routine == routine) return true;
    if (top_routine == 0) return routine == 0;
    // Drops down to the next entry of routine 0, or to the bottom. An entry of the symbol's own
    // routine that lies beneath another routine's goes too, so the entries of one routine have to
    // be pushed without others in between.
    while (spsiz3_c(pool, pair) > 0 && sem_get(pool, sprop3_c(pool, pair, 0), symbol::routine) != 0) {
      sppop3_c(pool, pair);
    }
  }
  return false;
}

// Two declarations can clash only when both their routine and their block agree; the same name for
// a state in a nested block is a new scope.
bool sem_same_scope(MemPool* pool, std::int32_t a, std::int32_t b) {
  return sem_get(pool, a, symbol::routine) == sem_get(pool, b, symbol::routine) &&
         sem_get(pool, a, symbol::block) == sem_get(pool, b, symbol::block);
}

// 0 for a condition that was declared without an SQLSTATE.
std::int32_t sem_sqlstate_reference(MemPool* pool, std::int32_t condition) {
  return sem_symbol_attribute(pool, condition, attribute::reference);
}

// Reports a condition whose SQLSTATE another condition of the same routine and block already has.
// The stack lists the conditions met so far, the newest on top.
void sem_check_condition(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s) {
  const std::int32_t reference = sem_sqlstate_reference(pool, s);
  // A condition without an SQLSTATE is not pushed either, so later declarations are not compared
  // with it.
  if (reference == 0) return;
  sem_position(pool, ccb, sem_get(pool, reference, attribute::source));
  spvss3_c(pool, ccb, sem_symbol_of(pool, reference));
  const std::int32_t pair = ccb + ccb::jump_stack;
  if (sem_scope(pool, pair, s) && spsiz3_c(pool, pair) > 0 && sem_same_scope(pool, sprop3_c(pool, pair, 0), s)) {
    const std::int32_t state = sem_symbol_of(pool, reference);
    // Offset 0 is the top of the stack and -i lies i entries below it. The search goes from the
    // newest entry down and ends at the first one of another scope, or at the first match, so a
    // state declared three times is reported once for each repetition.
    for (std::int32_t i = 0, n = spsiz3_c(pool, pair); i < n; ++i) {
      const std::int32_t other = sprop3_c(pool, pair, -i);
      if (!sem_same_scope(pool, other, s)) break;
      // Compares symbol records and not texts: two conditions match when both refer to the same
      // constant's symbol.
      if (sem_symbol_of(pool, sem_sqlstate_reference(pool, other)) == state) {
        sem_report_name(pool, ccb, -12707, state);
        break;
      }
    }
  }
  // Pushed only after the search, otherwise the condition would match itself. A duplicate is
  // pushed as well.
  sppus3_c(status, pool, pair, s);
}

// Words for the class of a handler value. Whatever is neither 2 nor 3 reads as NOT FOUND.
std::string_view sem_class_text(std::int32_t c) {
  switch (c) {
    case 2: return "SQLEXCEPTION";
    case 3: return "SQLWARNING";
    default: return "NOT FOUND";
  }
}
// The SQLSTATE text of a constant, without its quotes.
std::string sem_state_text(MemPool* pool, std::int32_t constant) {
  // A quoted constant of seven characters such as '23000' gives the five between the quotes. A
  // name shorter than two characters has no pair of quotes to take off and is returned whole.
  const std::string_view n = sem_name(pool, constant);
  return n.size() >= 2 ? std::string(n.substr(1, n.size() - 2)) : std::string(n);
}

// The SQLSTATE constant a value of a handler stands for (0: none).
std::int32_t sem_value_state(MemPool* pool, std::int32_t value) {
  // A class such as SQLWARNING gives 0. A constant gives itself and a condition gives the constant
  // it was declared for, so a handler for '23000' and one for a condition declared for '23000' are
  // found to be the same.
  if (sem_get(pool, value, attribute::kind) != attribute::reference) return 0;
  const std::int32_t s = sem_symbol_of(pool, value);
  if (sem_type(pool, s) == sem_constant) return s;
  if (sem_type(pool, s) == sem_condition) return sem_symbol_of(pool, sem_sqlstate_reference(pool, s));
  return 0;
}

// Compares value v with the earlier value w, reports when both catch the same thing and returns
// nonzero in that case, which ends the search in spces3_c. The way v is written picks the message,
// and same_handler picks between "twice in this handler" and "already in another handler of the
// scope".
std::int32_t sem_compare_values(MemPool* pool, std::int32_t ccb, std::int32_t v, std::int32_t w, bool same_handler) {
  const std::int32_t kind = sem_get(pool, v, attribute::kind);
  if (kind != sem_get(pool, w, attribute::kind)) return 0;
  if (kind == sem_kind_class) {
    if (sem_get(pool, v, attribute::value) != sem_get(pool, w, attribute::value)) return 0;
    const std::int32_t code = same_handler ? -12703 : -12712;
    sem_report(pool, ccb, code, sem_class_text(sem_get(pool, v, attribute::value)));
    return code;
  }
  const std::int32_t sv = sem_symbol_of(pool, v);
  const std::int32_t state = sem_value_state(pool, v);
  // w may be a constant or a condition here, because only the states behind the two are compared.
  if (sem_type(pool, sv) == sem_constant) {
    if (sem_value_state(pool, w) != state) return 0;
    sem_report(pool, ccb, same_handler ? -12704 : -12711, sem_state_text(pool, state));
    return 1;
  }
  if (sem_type(pool, sv) != sem_condition) return 0;
  if (state != 0) {
    if (sem_value_state(pool, w) != state) return 0;
    std::string text = sem_state_text(pool, state);
    // The message has two parts, the state and the condition's name, sent as one text with the
    // byte FF between them.
    text += '\xFF';
    text += sem_name(pool, sv);
    sem_report(pool, ccb, same_handler ? -12709 : -12710, text);
    return 1;
  }
  // Without a state behind it a condition equals only itself, so the two values have to name the
  // same symbol.
  if (sem_symbol_of(pool, w) != sv) return 0;
  sem_report_name(pool, ccb, same_handler ? -12705 : -12706, sv);
  return 1;
}

// A handler's chain also holds attributes that are not values, such as its kind; only references
// and classes say what it catches.
bool sem_is_value(MemPool* pool, std::int32_t a) {
  const std::int32_t kind = sem_get(pool, a, attribute::kind);
  return kind == attribute::reference || kind == sem_kind_class;
}

// Pushes the handler among those of its routine, then compares each of its values with the values
// met before and checks its SQLSTATEs.
void sem_check_handler(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s) {
  const std::int32_t kind = sem_symbol_attribute(pool, s, sem_kind_handler);
  if (kind != 0 && sem_get(pool, kind, 3) == 3 && sem_get(pool, kind, 5) == 0) sem_report(pool, ccb, -12779, "");
  const std::int32_t pair = ccb + ccb::loop_stack;
  // The answer is not needed here, since spces3_c tests the scope of each entry itself. The call
  // is made to drop the handlers of other routines.
  sem_scope(pool, pair, s);
  // Pushed before its values are looked at, so that spces3_c finds this handler on top and can
  // also catch a value listed twice within it.
  sppus3_c(status, pool, pair, s);
  if (*status != 0) return;
  std::int32_t last = 0;
  bool lists_state = false;
  bool lists_class = false;
  for (std::int32_t a = sem_get(pool, s, symbol::attributes); a != 0; a = sem_get(pool, a, attribute::next)) {
    if (!sem_is_value(pool, a)) continue;
    spces3_c(pool, ccb, s, a);
    if (sem_get(pool, a, attribute::kind) == sem_kind_class) {
      lists_class = true;
      continue;
    }
    // Remembers the last value that is not a class. It gives the place for the report about mixed
    // values below.
    last = a;
    // Only an SQLSTATE written directly in the handler counts as a state. A condition name leaves
    // lists_state alone, so a condition next to a class is not reported as a mixture.
    if (sem_type(pool, sem_symbol_of(pool, a)) == sem_constant) {
      sem_position(pool, ccb, sem_get(pool, a, attribute::source));
      spvss3_c(pool, ccb, sem_symbol_of(pool, a));
      lists_state = true;
    }
  }
  if (lists_state && lists_class) {
    if (last != 0) sem_position(pool, ccb, sem_get(pool, last, attribute::source));
    sem_report(pool, ccb, -12771, " ");
  }
}

// ---- The trigger ----

void sem_check_trigger(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t t) {
  // Reads a word of the trigger attribute. The words for row and table names and for the column
  // list hold source positions, so one word tells both whether the clause was written and where.
  const auto at = [&](std::int32_t word) { return sem_get(pool, t, word); };
  const auto report_at = [&](std::int32_t position, std::int32_t code, std::string_view text) {
    sem_position(pool, ccb, position);
    sem_report(pool, ccb, code, text);
  };
  // The reports about unsupported row features stand apart from the chain of rules below: a
  // trigger can get one of these and one of those.
  if (at(trg::granularity) == 2) report_at(at(trg::row_position), sem_not_supported, "ROW triggers");
  if (at(trg::old_row) != 0) report_at(at(trg::old_row), sem_not_supported, "ROW references");
  if (at(trg::new_row) != 0) report_at(at(trg::new_row), sem_not_supported, "ROW references");
  const bool any_row = at(trg::old_row) != 0 || at(trg::new_row) != 0;
  const bool any_table = at(trg::old_table) != 0 || at(trg::new_table) != 0;
  // The branches exclude one another and the first broken rule wins. An INSERT trigger that runs
  // before the event and names an old table gets -12801 and no report about BEFORE; only the last
  // branch can report twice, once for each table.
  if (at(trg::event) == trg::insert && at(trg::old_table) != 0) {
    report_at(at(trg::old_table), -12801, "");
  } else if (at(trg::event) == trg::remove && at(trg::new_table) != 0) {
    report_at(at(trg::new_table), -12802, "");
  } else if (at(trg::column_list_end) != 0 && at(trg::event) != trg::update) {
    report_at(at(trg::column_list_end), -12805, "");
  } else if (at(trg::granularity) != 2 && any_row) {
    sem_report(pool, ccb, -12804, "");
  } else if (at(trg::granularity) == 2 && any_table) {
    sem_report(pool, ccb, -12812, "");
  } else if (at(trg::time) == trg::before) {
    if (at(trg::old_table) != 0) report_at(at(trg::old_table), sem_not_in_before, "Referencing old table");
    if (at(trg::new_table) != 0) report_at(at(trg::new_table), sem_not_in_before, "Referencing new table");
  }

  // A table the parse looked up already holds its identifier, or -1 when it was not found.
  const std::int32_t table = sem_get(pool, ccb, ccb::subject_table);
  // A positive identifier means the table was found earlier and leaves nothing to do here.
  if (table != 0 && sem_get(pool, table, symbol::identifier) <= 0) {
    // From here on found is 0 for a table that exists, positive for one that does not and negative
    // for a lookup that failed. An identifier below 0 already says "not found", so only an
    // identifier of 0 costs a lookup.
    std::int32_t found = sem_get(pool, table, symbol::identifier) < 0 ? 1 : 0;
    if (found == 0) spbdo3_c(&found, pool, ccb, table, 0);
    // A failed lookup says nothing about the table, so it goes out as the status and stops the
    // pass instead of being reported as a missing table.
    if (found < 0) {
      *status = found;
      return;
    }
    sem_position(pool, ccb, at(trg::table_position));
    if (found == 0) {
      // For a table this word holds the kind of the object, not a block as it does for
      // declarations. Kind 2 accepts only INSTEAD OF triggers and kind 1 accepts the other times
      // only.
      const std::int32_t object_kind = sem_get(pool, table, symbol::block);
      if (object_kind == 2 && at(trg::time) != trg::instead_of) sem_report(pool, ccb, -12808, "");
      if (object_kind == 1 && at(trg::time) == trg::instead_of) sem_report(pool, ccb, -12809, "");
    } else {
      // The table as written: with its schema and "." when it has one.
      std::int32_t qualifier = 0;
      spsymbolref3_c(pool, sem_get(pool, table, symbol::attributes), 14, &qualifier);
      // A table T with the qualifier S is reported as "S.T", and without a qualifier as "T".
      std::string dotted(sem_name(pool, sem_get(pool, qualifier, attribute::symbol)));
      if (!dotted.empty()) dotted += '.';
      dotted += sem_name(pool, table);
      sem_report(pool, ccb, -12200, dotted);
    }
  }

  // Only an UPDATE trigger with a column list gets past this line; a list on another event was
  // dealt with in the chain above.
  if (at(trg::event) != trg::update || at(trg::column_list_end) == 0) return;
  const auto is_column = [&](std::int32_t a) {
    return sem_get(pool, a, attribute::kind) == attribute::reference &&
           sem_get(pool, a, attribute::role) == sem_role_trigger_column;
  };
  // Compares each column with those after it and reports at the earlier one, at most once per
  // column. The list A, B, A, A gives two reports, for the first and the second A.
  for (std::int32_t a = sem_get(pool, t, attribute::next); a != 0; a = sem_get(pool, a, attribute::next)) {
    if (!is_column(a)) continue;
    for (std::int32_t b = sem_get(pool, a, attribute::next); b != 0; b = sem_get(pool, b, attribute::next)) {
      if (is_column(b) && sem_symbol_of(pool, b) == sem_symbol_of(pool, a)) {
        sem_position(pool, ccb, sem_get(pool, a, attribute::source));
        sem_report(pool, ccb, -12806, "");
        break;
      }
    }
  }
}

// ---- The statement walk ----

struct SemWalk {
  // State of one walk over a statement tree. sptsc3_c fills it in, and the node checks pass it
  // along by reference.
  MemPool* pool;
  std::int32_t ccb;
  // The symbol on whose chain the tree hangs, such as a trigger, cursor, handler or routine. Some
  // calls are judged by its type.
  std::int32_t owner;
  std::int32_t descriptor = 0;  // the current routine's
  // This and the next field keep their defaults when the ccb has no routine with a descriptor;
  // otherwise both come from the descriptor.
  std::int32_t access = 2;
  bool deterministic = false;
  // Symbol, type and reference of a single temporary that stands for the result of whichever
  // operation ran last. The next operation overwrites its type, so anything to be kept has to be
  // copied out.
  std::int32_t result_symbol = 0;
  std::int32_t result_type = 0;
  std::int32_t result_reference = 0;
  std::int32_t trigger = 0;

  // In an implicit routine the markers are counted into the descriptor, and the checks of a
  // callee's access level are left out.
  bool implicit() const { return sem_get(pool, ccb, ccb::implicit_routine) != 0; }
  void report(std::int32_t code, std::string_view text) const { sem_report(pool, ccb, code, text); }
  std::int32_t scope_pair() const { return ccb + ccb::scope_stack; }
  std::int32_t operand_pair() const { return ccb + ccb::operand_stack; }
  // Gives 0 when the stack is empty, which the callers treat like an operand without a reference.
  std::int32_t pop_value() const { return spsiz3_c(pool, scope_pair()) > 0 ? sppop3_c(pool, scope_pair()) : 0; }
  bool before_trigger() const { return trigger != 0 && sem_get(pool, trigger, trg::time) == trg::before; }
};

const char* sem_access_text(std::int32_t access) {
  return access == aro::modifies_sql ? "modifies SQL data" : "reads SQL data";
}

// Visits a reference used as an operand: may reset its type, counts it if it is a marker, pushes
// it for the enclosing operation and passes it to spchk3_c.
void sem_reference(SemWalk& w, std::int32_t n) {
  MemPool* pool = w.pool;
  const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
  if (reference != 0) sem_position(pool, w.ccb, sem_get(pool, reference, attribute::source));
  const std::int32_t s = sem_symbol_of(pool, reference);
  const std::int32_t copy = sem_node_attribute(pool, n, sem_kind_copy);
  // The type is to come from the context again. The write goes to the symbol's own type record, so
  // other references to that symbol see the reset too.
  if (copy != 0 && sem_get(pool, copy, attribute::value) != 2) {
    if (const std::int32_t t = sem_symbol_attribute(pool, s, attribute::data_type); t != 0) {
      wr(pool, t, tw::code, 39);
      wr(pool, t, tw::length, 0);
      wr(pool, t, tw::scale, 0);
      wr(pool, t, tw::usage, type_usage::from_context);
    }
  }
  if ((sem_type(pool, s) == sem_marker || sem_type(pool, s) == sem_target_marker) && w.implicit()) {
    // Remembers the marker until an operation shows what type it should have: sem_node calls
    // spdmt3_c at the next operation while this word is not 0.
    wr(pool, w.ccb, ccb::pending_marker, reference);
    if (w.descriptor != 0) {
      // A plain marker counts as input and a target marker as output, and the target's mode
      // becomes 3, which is OUT. Both add the length of their name to the total of name bytes.
      if (sem_type(pool, s) == sem_marker) {
        wr(pool, w.descriptor, aro::in_parameters, sem_get(pool, w.descriptor, aro::in_parameters) + 1);
      } else {
        wr(pool, w.descriptor, aro::out_parameters, sem_get(pool, w.descriptor, aro::out_parameters) + 1);
        if (const std::int32_t mode = sem_symbol_attribute(pool, s, sem_kind_mode); mode != 0) wr(pool, mode, 3, 3);
      }
      wr(pool, w.descriptor, aro::name_bytes,
         sem_get(pool, w.descriptor, aro::name_bytes) + sem_get(pool, s, symbol::name_length));
    }
  }
  std::int32_t status = 0;
  // Pushed even when the node has no reference. sem_operation pops two entries blindly, so a gap
  // here would pair the wrong operands. The push has its own status, which the walk does not see.
  sppus3_c(&status, pool, w.scope_pair(), reference);
  if (reference != 0) spchk3_c(pool, w.ccb, reference, n);
}

// The DIAGNOSTICS SIZE of SET TRANSACTION or SET SESSION must be a positive number.
void sem_diagnostics_size(SemWalk& w, std::int32_t n) {
  MemPool* pool = w.pool;
  const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
  if (reference == 0) return;
  const std::int32_t s = sem_symbol_of(pool, reference);
  const DiagnosticsSize size = diagnostics_size_of(pool, s);
  switch (size.fault) {
    case DiagnosticsSize::Fault::none:
      return;
    case DiagnosticsSize::Fault::not_a_literal:
      return sem_report_name(pool, w.ccb, status_diagnostics_size, s);
    case DiagnosticsSize::Fault::negative: {
      std::array<char, 24> negated{};
      // Twelve characters, right-aligned: a literal 5 written with a minus sign gives ten blanks
      // and "-5". The sign has to be put back here because the digits in the name lack it.
      std::snprintf(negated.data(), negated.size(), "%12lld", static_cast<long long>(-size.value));
      return w.report(status_diagnostics_size, std::string_view(negated.data(), 12));
    }
    case DiagnosticsSize::Fault::zero:
    case DiagnosticsSize::Fault::too_large:
      // Both are shown as written, because the computed value of an oversized literal no longer
      // has all its digits.
      return w.report(status_diagnostics_size, sem_name(pool, s));
  }
}

// One operand's type walked step by step with the row-type walker: a type that is not a
// row is a single step; a row is first the row itself, then its fields depth first, a field
// that is a row before its own fields. A field written as NULL has no symbol and comes back
// as a step without a type; the walk goes on past it, since only an empty frame chain ends it.
// An exhausted compile pool leaves through its trap, so the frames are given back by finish()
// (or the walk's end), never by a destructor.
struct SemTypeWalk {
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t type;
  std::int32_t position = 0;  // of the last step that reported one
  // The walker's state, passed by address at each step and starting from zeros. depth is 0 for the
  // operand itself and greater inside a row, and a nonzero frames means the walker still holds
  // records that have to be given back.
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0;
  bool ended = false;

  SemTypeWalk(MemPool* p, std::int32_t c, std::int32_t t, std::int32_t reference) : pool(p), ccb(c), type(t) {
    // An anonymous row value has no position of its own: its fields report theirs.
    const std::int32_t s = sem_symbol_of(pool, reference);
    if (reference > 0 && sem_type(pool, s) != sem_anonymous_row)
      position = sem_get(pool, reference, attribute::source);
  }
  // Two copies would share one chain of frames and give it back twice.
  SemTypeWalk(const SemTypeWalk&) = delete;
  SemTypeWalk& operator=(const SemTypeWalk&) = delete;

  // The next step; false once the walk has ended.
  bool next() {
    if (ended) return false;
    std::int32_t status = 0;
    sptraversetype3_c(&status, pool, ccb, type, &frames, &depth, &number, &current, &field, &position);
    // The frames are given back before the report, and the walk counts as ended, so the caller's
    // loop stops as it does after the last step.
    if (status < 0) {
      finish();
      sem_report(pool, ccb, status, "");
      return false;
    }
    // current alone does not tell the end, since it is also 0 for a field written as NULL. In that
    // case frames is still set and the step counts.
    if (current == 0 && frames == 0) ended = true;
    return !ended;
  }
  // Ends the walk early, giving its frames back.
  void finish() {
    // A status of 1 on entry asks the walker to release its frames instead of taking a step.
    // spchkexpr3_c calls finish() on walks that may have ended already, and the test of frames
    // skips the release when there is nothing left to give back.
    if (frames != 0) {
      std::int32_t status = 1;
      sptraversetype3_c(&status, pool, ccb, type, &frames, &depth, &number, &current, &field, &position);
    }
    ended = true;
  }
  bool missing() const { return current == 0; }
  bool row() const { return current != 0 && sem_get(pool, current, tw::code) == attribute::row_type_code; }
  // The step is a field of a row, not the operand itself.
  bool in_row() const { return depth > 0; }
};

// Texts for the operations that sem_pushes_result lists; kind 19 falls to the default.
std::string_view sem_operator_text(std::int32_t kind) {
  switch (kind) {
    case 124: return "+";
    case 126: return "-";
    case 128: return "*";
    case 129: return "/";
    default: return "||";
  }
}

// The fields of an OVERLAPS operand: the reference and type of each field of a row, or the
// operand itself when it is not a row.
struct SemField {
  std::int32_t reference;
  std::int32_t type;
};
std::vector<SemField> sem_fields(MemPool* pool, std::int32_t reference) {
  // The fields of a row type are themselves references, so each one gives both its position and,
  // through its symbol, its type. An operand that is no row comes back as a single entry, whose
  // type may be 0.
  const std::int32_t t = sem_type_of(pool, reference);
  if (t == 0 || sem_get(pool, t, tw::code) != attribute::row_type_code) return {{reference, t}};
  std::vector<SemField> out;
  for (std::int32_t f = sem_get(pool, t, attribute::type_fields); f != 0; f = sem_get(pool, f, attribute::next)) {
    out.push_back({f, sem_type_of(pool, f)});
  }
  return out;
}

// Each side of OVERLAPS is a row of a start and an end or a length: a datetime, then a
// datetime or an interval that can be added to it.
// The operations whose result is an operand of the enclosing expression.
bool sem_pushes_result(std::int32_t kind) {
  // sem_operation pushes the shared result for these kinds, while comparisons and assignments
  // leave nothing behind. spchkexpr3_c uses the same list to refuse a row as an operand.
  return kind == 19 || kind == 124 || kind == 126 || kind == 128 || kind == 129;
}

// Runs in stages: starts and ends against each other, then the number of fields, then the type of
// each field, and last whether the two fields of one side go together. A later stage keeps quiet
// where an earlier one has already explained the fault.
void sem_overlaps(MemPool* pool, std::int32_t ccb, std::int32_t result, std::int32_t left, std::int32_t right) {
  const auto report = [&](std::int32_t code, std::string_view text) { sem_report(pool, ccb, code, text); };
  // An operand without a reference, such as NULL, cannot be a period.
  if (left == 0 || right == 0) return report(-12104, "");
  const std::vector<SemField> l = sem_fields(pool, left);
  const std::vector<SemField> r = sem_fields(pool, right);
  const std::int32_t before = sem_diagnostic_count(pool, ccb);
  // The starts are compared with each other, and so are the ends when both are datetimes: an
  // end given as a length (an interval) is not compared with the other side's.
  const auto datetime = [&](std::int32_t t) {
    const std::int32_t code = sem_get(pool, t, tw::code);
    return code >= 12 && code <= 14;
  };
  // Compares field 0 with field 0 and field 1 with field 1 as operation 8. The bounds allow for
  // sides with fewer than two fields, whose number is judged only afterwards.
  for (std::size_t i = 0; i < 2 && i < l.size() && i < r.size(); ++i) {
    if (l[i].type == 0 || r[i].type == 0) continue;
    // With an interval on either side the second fields are not comparable, for example an end
    // date against a length in days.
    if (i == 1 && !(datetime(l[i].type) && datetime(r[i].type))) continue;
    std::int32_t status = 0;
    spchkexpr2_c(&status, pool, result, l[i].type, 8, r[i].type);
    if (status != 0) {
      report(status, " ");
      break;
    }
  }
  const bool reported = before != sem_diagnostic_count(pool, ccb);
  // Sides of different length are reported only if the comparison was silent, and nothing further
  // is checked for them.
  if (l.size() != r.size()) {
    if (!reported) report(-12784, "");
    return;
  }
  // Both sides have the same number of fields here, so looking at one of them is enough.
  if (l.size() != 2 && !reported) return report(-12837, "");
  const std::int32_t checked = sem_diagnostic_count(pool, ccb);
  for (const std::vector<SemField>* side : {&l, &r}) {
    for (std::size_t i = 0; i < 2 && i < side->size(); ++i) {
      sem_position(pool, ccb, sem_get(pool, (*side)[i].reference, attribute::source));
      // The first field has to fit class 7 and the second class 12. The position is set for each
      // field, so the report points at the field and not at the operand.
      spchktype2_c(pool, ccb, i == 0 ? 7 : 12, (*side)[i].type);
    }
  }
  // A field of the wrong type would also fail the test of the pair below and be reported twice.
  if (checked != sem_diagnostic_count(pool, ccb)) return;
  for (const std::vector<SemField>* side : {&l, &r}) {
    if (side->size() < 2 || (*side)[0].type == 0 || (*side)[1].type == 0) continue;
    std::int32_t status = 0;
    // Tries the two fields of one side as operation 126, the one sem_operator_text writes as "-".
    // A failure counts as -12838 whatever the status was, and is placed at the second field.
    spchkexpr2_c(&status, pool, result, (*side)[0].type, 126, (*side)[1].type);
    if (status != 0) {
      sem_position(pool, ccb, sem_get(pool, (*side)[1].reference, attribute::source));
      report(-12838, " ");
    }
  }
}

// The COLLATE named on an operation node: the collation symbol's dictionary id, 0 when the
// node names none; *named tells a named collation without an id from none at all.
std::int32_t sem_node_collation(MemPool* pool, std::int32_t operation, bool* named) {
  // Stays 0 when the search finds no COLLATE. The id alone cannot show this, since a named
  // collation may have an id of 0.
  std::int32_t collation = 0;
  spsymboltype3_c(pool, sem_get(pool, operation, node::attributes), sem_collation, &collation);
  *named = collation != 0;
  return collation == 0 ? 0 : sem_get(pool, sem_symbol_of(pool, collation), symbol::identifier);
}

// Collations of a scalar operation after its types were checked. Arithmetic takes no
// COLLATE; two character operands of different collations are not compared; an assignment
// to a temporary and a concatenation pass a collation on to their result.
void sem_collations(MemPool* pool, std::int32_t ccb, std::int32_t result, std::int32_t left, std::int32_t operation,
                    std::int32_t right, bool left_temporary) {
  constexpr std::int32_t only_for_characters = -12636;
  constexpr std::int32_t different_collations = -12637;
  const std::int32_t kind = sem_get(pool, operation, node::kind);
  // Kinds 15 and 16 count as comparisons here, whereas spchkexpr3_c uses 4 to 9 only.
  const bool comparison = (kind >= 4 && kind <= 9) || kind == 15 || kind == 16;
  bool named = false;
  const std::int32_t lt = sem_type_of(pool, left);
  const std::int32_t rt = sem_type_of(pool, right);
  // Class 3 is the class of character types. With one operand of another class there is no
  // collation to compare or pass on, so only a COLLATE that has no business here is left to look
  // for.
  if (spgdc3_c(sem_get(pool, lt, tw::code)) != 3 || spgdc3_c(sem_get(pool, rt, tw::code)) != 3) {
    // The node's own COLLATE is looked for only where it would be reported: most operands
    // are not characters.
    if (!comparison && kind != 19 && kind != 135 && sem_node_collation(pool, operation, &named) != 0)
      sem_report(pool, ccb, only_for_characters, "");
    return;
  }
  const std::int32_t node_id = sem_node_collation(pool, operation, &named);
  std::int32_t left_id = 0;
  std::int32_t left_flag = 0;
  std::int32_t right_id = 0;
  std::int32_t right_flag = 0;
  spgetcollationid3_c(pool, left, &left_id, &left_flag);
  spgetcollationid3_c(pool, right, &right_id, &right_flag);
  // Both ids have to be known for a conflict. Concatenation may mix collations, and so may an
  // assignment, unless its target is a temporary.
  if (left_id > 0 && right_id > 0 && left_id != right_id && kind != 19 && (kind != 135 || left_temporary)) {
    std::int32_t position = sem_get(pool, operation, node::source);
    if (position <= 0) {
      // Without a position on the operation the report goes to an operand, the left one for kinds
      // 15 and 16 and the right one otherwise. An anonymous row has none to offer, and the 0 then
      // leaves the current position as it is.
      const std::int32_t side = kind == 15 || kind == 16 ? left : right;
      position = sem_type(pool, sem_symbol_of(pool, side)) == 15 ? 0 : sem_get(pool, side, attribute::source);
    }
    sem_position(pool, ccb, position);
    sem_report(pool, ccb, different_collations, "");
  }
  // Of the operations on two character operands, only assignment and concatenation may carry a
  // COLLATE of their own.
  if (named && kind != 135 && kind != 19) sem_report(pool, ccb, only_for_characters, "");
  if (kind == 135 && left_temporary) {
    // The temporary keeps a collation it already has; its explicitness follows the source.
    const std::int32_t id = node_id > 0 ? node_id : right_id;
    // The COLLATE of the operation goes before the source's collation, and neither replaces one
    // the temporary has already.
    if (id != 0 && sem_get(pool, lt, tw::collation) == 0) wr(pool, lt, tw::collation, id);
    // A COLLATE on the operation makes the collation explicit. Without one the temporary takes
    // over the source's flag, so an implicit collation stays implicit for later operations.
    if (node_id > 0) wr(pool, lt, tw::explicit_collation, 1);
    else if (!named && right_id != 0) wr(pool, lt, tw::explicit_collation, right_flag);
  }
  if (kind == 19) {
    // The concatenation's collation: its own COLLATE, else the left operand's explicit one,
    // else the right operand's, the same precedence the result type of the temporary has.
    std::int32_t id = 0;
    // An operand's collation counts only while its flag is 1. With left id 5 not explicit and
    // right id 7 explicit the result gets 7; with neither explicit and no COLLATE it gets 0.
    if (node_id > 0) {
      id = node_id;
    } else if (left_flag == 1) {
      id = left_id;
    } else if (right_flag == 1) {
      id = right_id;
    }
    // Written in either case, because the result record is shared and still holds the collation of
    // the operation before.
    wr(pool, result, tw::collation, id);
    wr(pool, result, tw::explicit_collation, id != 0 ? 1 : 0);
  }
}

// Collations of a pair met in a row walk: a field of a row takes the COLLATE its own symbol
// carries, the other side (a scalar matched against a row) its reference's collation. Two
// character values of different collations are not compared; true once that is reported,
// so that an operation reports it once.
bool sem_field_collations(MemPool* pool, std::int32_t ccb, const SemTypeWalk& l, std::int32_t left,
                          std::int32_t operation, const SemTypeWalk& r, std::int32_t right,
                          bool left_temporary) {
  const std::int32_t kind = sem_get(pool, operation, node::kind);
  if (spgdc3_c(sem_get(pool, l.current, tw::code)) != 3 ||
      spgdc3_c(sem_get(pool, r.current, tw::code)) != 3) {
    return false;
  }
  const auto collation_of = [&](const SemTypeWalk& side, std::int32_t reference) {
    std::int32_t id = 0;
    // At depth 0 the step is the operand itself, and its reference has to be asked. Inside a row
    // the operand's reference stands for the whole row, so the field's own chain is searched
    // instead.
    if (!side.in_row()) {
      std::int32_t explicit_flag = 0;
      spgetcollationid3_c(pool, reference, &id, &explicit_flag);
      return id;
    }
    std::int32_t collation = 0;
    if (side.field > 0) {
      spsymboltype3_c(pool, sem_get(pool, side.field, symbol::attributes), sem_collation, &collation);
    }
    return collation == 0 ? 0 : sem_get(pool, sem_symbol_of(pool, collation), symbol::identifier);
  };
  const std::int32_t left_id = collation_of(l, left);
  const std::int32_t right_id = collation_of(r, right);
  // An unknown collation on either side is no conflict. The exceptions for concatenation and
  // assignment are those of sem_collations.
  if (left_id <= 0 || right_id <= 0 || left_id == right_id || kind == 19 ||
      (kind == 135 && !left_temporary)) {
    return false;
  }
  std::int32_t position = sem_get(pool, operation, node::source);
  // Takes the position the walk last reported, which lies at the field and not at the start of the
  // row.
  if (position <= 0) position = kind == 15 || kind == 16 ? l.position : r.position;
  sem_position(pool, ccb, position);
  sem_report(pool, ccb, -12637, "");
  return true;
}

// A scalar operation's pair of operands, neither a row: typed, collations checked and an
// assignment's temporary given the source's type, as the step of a walk over two rows does
// for one pair of fields.
// lt and rt are the operands' types.
void sem_scalar_pair(MemPool* pool, std::int32_t ccb, std::int32_t result, std::int32_t left,
                     std::int32_t operation, std::int32_t right, std::int32_t lt, std::int32_t rt,
                     bool left_temporary) {
  // A pair that passes goes on to the collation check; one that fails is reported and may take the
  // left type out of later checks.
  const std::int32_t kind = sem_get(pool, operation, node::kind);
  // A value whose type could not be derived: nothing to check against it.
  if (sem_get(pool, rt, tw::code) == 39) return;
  std::int32_t status = 0;
  spchkexpr2_c(&status, pool, result, lt, kind, rt);
  // The temporary takes the source's type code before sem_collations runs. That check reads the
  // code of the left type, and with the old one it could miss that this is an assignment of
  // characters and pass no collation on.
  if (kind == 135 && left_temporary) {
    wr(pool, lt, tw::code, sem_get(pool, rt, tw::code));
    spmax3(pool, lt, lt, rt);
    wr(pool, lt, tw::usage, 5);
  }
  if (status == 0) sem_collations(pool, ccb, result, left, operation, right, left_temporary);
  // The first assignment to a variable awaiting its initial value ends that state, even if the
  // types did not fit.
  if (sem_get(pool, lt, tw::usage) == type_usage::before_initial_value) {
    wr(pool, lt, tw::usage, type_usage::declared);
  }
  if (status != 0) {
    // Takes an undecided left type out of later checks: spchkexpr3_c returns at once for a type
    // marked so, and one mistake does not bring a chain of reports.
    if (sem_get(pool, lt, tw::usage) == type_usage::from_context)
      wr(pool, lt, tw::usage, type_usage::not_compared);
    sem_report(pool, ccb, status, " ");
  }
}

}  // namespace

// Checks the operands of one operation against each other and puts the type of the outcome in
// result. The special cases come first: OVERLAPS, operands without a type, a missing right side, a
// row given to a temporary and a row in arithmetic. Two scalars are then checked directly, and
// only operations with a row on at least one side are walked field by field.
void spchkexpr3_c(MemPool* pool, std::int32_t ccb, std::int32_t result, std::int32_t left, std::int32_t operation,
                  std::int32_t right) {
  const std::int32_t kind = sem_get(pool, operation, node::kind);
  const auto report = [&](std::int32_t code, std::string_view text) { sem_report(pool, ccb, code, text); };
  if (kind == 181) return sem_overlaps(pool, ccb, result, left, right);
  const std::int32_t lt = sem_type_of(pool, left);
  // A left operand without a type, or one given up after an earlier error, is passed over without
  // a report.
  if (lt == 0 || sem_get(pool, lt, tw::usage) == type_usage::not_compared) return;
  const bool left_temporary = sem_type(pool, sem_symbol_of(pool, left)) == sem_temporary;
  // A temporary is typed afresh by each operation that has it on the left. This follows the test
  // above, so a temporary already given up stays so.
  if (left_temporary) wr(pool, lt, tw::usage, type_usage::from_context);
  const bool comparison = kind >= 4 && kind <= 9;
  // A right side without a reference, such as NULL. Comparing with it is an error, a row cannot
  // stand against it, and other operations accept it.
  if (right == 0) {
    if (comparison) report(-12104, "");
    else if (sem_get(pool, lt, tw::code) == attribute::row_type_code) report(-12748, "");
    return;
  }
  const std::int32_t rt = sem_type_of(pool, right);
  if (rt == 0 || sem_get(pool, rt, tw::usage) == type_usage::not_compared) return;
  const bool left_row = sem_get(pool, lt, tw::code) == attribute::row_type_code;
  const bool right_row = sem_get(pool, rt, tw::code) == attribute::row_type_code;
  const bool right_temporary = sem_type(pool, sem_symbol_of(pool, right)) == sem_temporary;
  if (kind == 135 && left_temporary && right_row) {
    // A temporary that takes a row value becomes a row of the same fields.
    spcop3(pool, lt, rt);
    // Both types now point to the same chain of fields. The fields are shared and not copied, so a
    // change to one of them shows through both types.
    wr(pool, lt, attribute::type_fields, sem_get(pool, rt, attribute::type_fields));
    return;
  }
  // Arithmetic and concatenation take no rows, and one report at the operator replaces the walk.
  if ((left_row || right_row) && sem_pushes_result(kind)) {
    sem_position(pool, ccb, sem_get(pool, operation, node::source));
    report(-12781, sem_operator_text(kind));
    return;
  }
  if (!left_row && !right_row) {
    // Two scalars are the one pair the walks below would meet: checked without walking.
    sem_scalar_pair(pool, ccb, result, left, operation, right, lt, rt, left_temporary);
    // An assignment yields no value with a collation, so whatever the shared result record still
    // holds is cleared.
    if (kind == 135) {
      wr(pool, result, tw::collation, 0);
      wr(pool, result, tw::explicit_collation, 0);
    }
    return;
  }
  // Both operands walked in step: rows pair up field by field, a scalar meets a row's first
  // field, and every pair is typed as the operation types its operands.
  const std::int32_t before = sem_diagnostic_count(pool, ccb);
  SemTypeWalk l(pool, ccb, lt, left);
  SemTypeWalk r(pool, ccb, rt, right);
  bool failed = false;
  bool fields_left = false;               // one walk ended while the other still had a step
  const SemTypeWalk* row_side = nullptr;  // the row a scalar operand was matched against
  bool collations_differ = false;
  for (bool walking = true; walking;) {
    // The left walk has ended, and one more step on the right shows whether it ended too. For (a,
    // b) against (a, b, c) two pairs are checked, then the left side ends while c is still there,
    // and fields_left becomes true.
    if (!l.next()) {
      fields_left = r.next();
      break;
    }
    if (!r.next()) {
      fields_left = true;
      break;
    }
    // For x against (a, b) the first step meets x and the row; the row is stepped once more and x
    // is paired with a. The loop repeats for a row nested in a row, until both steps are scalars,
    // both are rows or one is a NULL field.
    while (!l.missing() && !r.missing() && l.row() != r.row()) {
      // The row side is walked into, so that its fields meet the scalar.
      SemTypeWalk& row = l.row() ? l : r;
      // Noted only at the top level, where a whole operand is the scalar. A scalar field that
      // meets a nested row does not set it.
      if (l.depth == 0 && r.depth == 0) row_side = &row;
      if (!row.next()) {
        fields_left = true;
        walking = false;
        break;
      }
    }
    if (!walking) break;
    // A field written as NULL has no type to check. An assignment accepts it, other operations
    // report it, and in both cases the walk goes on with the next pair.
    if (l.missing() || r.missing()) {
      if (kind != 135) report(-12836, " ");
      continue;
    }
    // A value whose type could not be derived: nothing to check against it, and the
    // temporary it goes to stays undecided too.
    if (!r.row() && sem_get(pool, r.current, tw::code) == 39) continue;
    // In an assignment the temporary's own type is overwritten below only for a pair outside rows.
    const bool field_pair = l.in_row() || r.in_row();
    std::int32_t status = 0;
    spchkexpr2_c(&status, pool, result, l.current, kind, r.current);
    if (kind == 135 && left_temporary && !field_pair) {
      wr(pool, lt, tw::code, sem_get(pool, rt, tw::code));
      spmax3(pool, lt, lt, rt);
      wr(pool, lt, tw::usage, 5);
    }
    // Rows have no collation of their own. For fields a first report sets collations_differ, so
    // one operation gives one such report however many of its fields differ.
    if (status == 0 && !l.row() && !r.row()) {
      if (!field_pair) {
        sem_collations(pool, ccb, result, left, operation, right, left_temporary);
      } else if (!collations_differ) {
        collations_differ = sem_field_collations(pool, ccb, l, left, operation, r, right, left_temporary);
      }
    }
    if (sem_get(pool, l.current, tw::usage) == type_usage::before_initial_value) {
      wr(pool, l.current, tw::usage, type_usage::declared);
    }
    if (status != 0) {
      // Marks the type of the whole left operand, not of the field that failed, so later
      // operations on this operand are passed over.
      if (sem_get(pool, lt, tw::usage) == type_usage::from_context)
        wr(pool, lt, tw::usage, type_usage::not_compared);
      report(status, " ");
      failed = true;
      // The first pair that does not fit ends the check; failed then suppresses the report about
      // the number of fields.
      break;
    }
  }
  if (!failed && fields_left) {
    if (row_side != nullptr) {
      // A scalar matched against a row of more than one field.
      const bool scalar_left = row_side == &r;
      const std::int32_t scalar_type = scalar_left ? lt : rt;
      // A scalar whose type could not be derived is left without a report.
      if (sem_get(pool, scalar_type, tw::code) != 39) {
        report(-12784, "");
        if (sem_type(pool, sem_symbol_of(pool, scalar_left ? left : right)) == sem_temporary) {
          // Code 39 marks a type that could not be derived, so operations with this temporary on
          // the right skip the comparison.
          wr(pool, scalar_type, tw::code, 39);
        }
      }
    } else if ((comparison || kind == 135) && before == sem_diagnostic_count(pool, ccb) && !left_temporary &&
               !right_temporary) {
      // Two rows of unequal length. This is said only when nothing else was reported in this call
      // and neither side is a temporary.
      report(-12784, "");
    }
  }
  // Reached however the loop ended, because a walk that was cut short still holds its frames.
  l.finish();
  r.finish();
  if (kind == 135) {
    wr(pool, result, tw::collation, 0);
    wr(pool, result, tw::explicit_collation, 0);
  }
}

namespace {

void sem_operation(SemWalk& w, std::int32_t n, std::int32_t kind) {
  MemPool* pool = w.pool;
  // The right operand was pushed last and so comes off first. Swapping these two lines would turn
  // each operation around.
  const std::int32_t right = w.pop_value();
  const std::int32_t left = w.pop_value();
  // An operation without a position of its own is reported at its left operand, or at the right
  // one if the left has no reference. OVERLAPS sets positions field by field.
  if (kind != 181 && sem_get(pool, n, node::source) <= 0) {
    const std::int32_t position = left != 0 ? sem_get(pool, left, attribute::source)
                                            : (right != 0 ? sem_get(pool, right, attribute::source) : 0);
    sem_position(pool, w.ccb, position);
  }
  spchkexpr3_c(pool, w.ccb, w.result_type, left, n, right);
  if (sem_pushes_result(kind)) {
    std::int32_t status = 0;
    // The pushed reference leads to the type that spchkexpr3_c has just filled in. In a + b * c
    // the product is thus the right operand of the sum.
    sppus3_c(&status, pool, w.scope_pair(), w.result_reference);
  }
}

// The i-th (from 1) parameter symbol of a routine (types 16 and 18 referenced on its chain).
std::int32_t sem_parameter_symbol(MemPool* pool, std::int32_t routine, std::int32_t i) {
  std::int32_t count = 0;
  for (std::int32_t a = sem_get(pool, routine, symbol::attributes); a != 0; a = sem_get(pool, a, attribute::next)) {
    if (sem_get(pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = sem_symbol_of(pool, a);
    // The count goes up only for parameters and markers, since the second test is not reached for
    // other symbols.
    if ((sem_type(pool, s) == sem_parameter || sem_type(pool, s) == sem_marker) && ++count == i) return s;
  }
  return 0;
}
// The class an argument has to fit. A parameter that does not exist gives 30, and a type code
// outside 1 to 30, 34 and 35, which includes a missing type, gives 1.
std::int32_t sem_parameter_class(MemPool* pool, std::int32_t routine, std::int32_t i) {
  const std::int32_t p = sem_parameter_symbol(pool, routine, i);
  if (p == 0) return 30;
  const std::int32_t t = sem_symbol_attribute(pool, p, attribute::data_type);
  const std::int32_t code = t == 0 ? 0 : sem_get(pool, t, tw::code);
  return (code >= 1 && code <= 30) || code == 34 || code == 35 ? spgdc3_c(code) : 1;
}
// 0 stands for no such parameter or no mode on it, and sem_procedure_call then leaves out its test
// of the mode.
std::int32_t sem_parameter_mode(MemPool* pool, std::int32_t routine, std::int32_t i) {
  const std::int32_t mode = sem_symbol_attribute(pool, sem_parameter_symbol(pool, routine, i), sem_kind_mode);
  return mode == 0 ? 0 : sem_get(pool, mode, 3);
}
// Access mode of an actual argument.
std::int32_t sem_argument_mode(MemPool* pool, std::int32_t s) {
  // Uses the numbers of the IN, INOUT and OUT modes to say what the argument permits: 1 is read
  // only, 2 both, 3 write only. A parameter without a mode counts as IN. The 0 for other symbols
  // matches none of the tests in sem_procedure_call.
  const std::int32_t type = sem_type(pool, s);
  if (type >= 1 && type <= 12) return 1;
  if (type == sem_parameter || type == sem_marker) {
    const std::int32_t mode = sem_symbol_attribute(pool, s, sem_kind_mode);
    return mode == 0 ? 1 : sem_get(pool, mode, 3);
  }
  if (type == sem_variable) return 2;
  if (type == sem_target_marker) return 3;
  return 0;
}

bool sem_kind_not_deterministic(std::int32_t f) {
  return f == 47 || f == 48 || f == 49 || f == 50 || f == 52 || f == 57 || f == 58 || f == 89 || f == 123;
}

// Checks a function call: types the result, pushes it, then compares the arguments on the operand
// stack with what the function takes. The arguments stay on that stack and are popped by sptsc3_c.
void sem_call(SemWalk& w, std::int32_t n, std::int32_t kind) {
  MemPool* pool = w.pool;
  const std::int32_t ccb = w.ccb;
  // The shared result record still has the type of the previous operation, so it goes back to "not
  // derived" before spgst2_c sets the type of this call.
  wr(pool, w.result_type, tw::code, 39);
  wr(pool, w.result_type, tw::length, 0);
  wr(pool, w.result_type, tw::scale, 0);
  spgst2_c(pool, ccb, n, w.result_type);
  std::int32_t status = 0;
  sppus3_c(&status, pool, w.scope_pair(), w.result_reference);
  // Kind 34 wraps a built-in function whose own kind is that of the first child. Other calls are
  // their own function, and only kind 35 has a routine as callee.
  const std::int32_t function = kind == 34 ? sem_get(pool, sem_get(pool, n, node::first), node::kind) : kind;
  const std::int32_t callee = kind == 35 ? sem_symbol_of(pool, sem_node_attribute(pool, n, attribute::reference)) : 0;
  const std::int32_t callee_descriptor = sem_symbol_attribute(pool, callee, sem_kind_routine);
  const std::int32_t count = sem_node_attribute(pool, n, sem_kind_count);
  const std::int32_t arguments = count == 0 ? 0 : sem_get(pool, count, attribute::value);
  const auto required = [&](std::int32_t i, std::int32_t argument) { return spgft3_c(pool, ccb, n, i, argument); };
  for (std::int32_t i = 1; i <= arguments && count != 0; ++i) {
    // Keeps the number of the argument at hand in the count attribute. After the loop it is set to
    // the full number, which sptsc3_c reads to clear the stack.
    wr(pool, count, 4, i);
    // The last argument lies on top, at offset 0. With three arguments the offsets run -2, -1, 0,
    // which visits them in the order written.
    const std::int32_t reference = sprop3_c(pool, w.operand_pair(), i - arguments);
    if (reference == 0) {
      // An absent argument such as NULL is checked as missing_operand. Functions 43 and 44 under a
      // built-in call are exempt, as spgft3_c sets no class for them.
      if (!(kind == 34 && (function == 43 || function == 44))) spchktype2_c(pool, ccb, required(i, missing_operand), missing_operand);
      continue;
    }
    sem_position(pool, ccb, sem_get(pool, reference, attribute::source));
    const std::int32_t s = sem_symbol_of(pool, reference);
    const std::int32_t t = sem_type_of(pool, reference);
    if (sem_type(pool, s) == sem_host_variable || sem_type(pool, s) == sem_marker) {
      // Code 40 is a marker without a type. spgfa3_c may give it one from its place in the call,
      // and a marker that still has 40 afterwards cannot be typed and is reported.
      if (t != 0 && sem_get(pool, t, tw::code) == 40) spgfa3_c(pool, n, t, i, arguments);
      if (t != 0 && sem_get(pool, t, tw::code) == 40) w.report(-12756, "");
      if (w.descriptor != 0) {
        wr(pool, w.descriptor, aro::in_parameters, sem_get(pool, w.descriptor, aro::in_parameters) + 1);
        wr(pool, w.descriptor, aro::name_bytes,
           sem_get(pool, w.descriptor, aro::name_bytes) + sem_get(pool, s, symbol::name_length));
      }
      continue;
    }
    // An argument of a function is read, which an OUT parameter does not allow.
    if (sem_type(pool, s) == sem_parameter && sem_argument_mode(pool, s) == 3) sem_report_name(pool, ccb, -12726, s);
    if (t != 0) spchktype2_c(pool, ccb, required(i, t), t);
  }
  if (count != 0) wr(pool, count, 4, arguments);
  // A COLLATE on the call fits only a character result. This works here because spgst2_c has
  // derived the result type above.
  if (kind == 34 || kind == 35) {
    for (std::int32_t a = sem_get(pool, n, node::attributes); a != 0; a = sem_get(pool, a, attribute::next)) {
      if (sem_get(pool, a, attribute::kind) == attribute::reference &&
          sem_type(pool, sem_symbol_of(pool, a)) == sem_collation && spgdc3_c(sem_get(pool, w.result_type, tw::code)) != 3) {
        sem_position(pool, ccb, sem_get(pool, a, attribute::source));
        w.report(-12636, "");
      }
    }
  }
  // The loop moved the position to the arguments; what follows concerns the call as a whole.
  sem_position(pool, ccb, sem_get(pool, n, node::source));
  std::int32_t expected = arguments;
  // A negative count means the function has no fixed number of arguments. expected then stays
  // equal to arguments and nothing is reported.
  if (kind == 34 && builtin_argument_count(function) >= 0) expected = builtin_argument_count(function);
  if (kind == 35 && callee_descriptor != 0) expected = sem_get(pool, callee_descriptor, aro::parameters);
  if (expected != arguments) sem_report_count(pool, ccb, sem_wrong_count, expected);
  const bool not_deterministic = (kind == 34 && sem_kind_not_deterministic(function)) ||
                                 (kind == 35 && callee_descriptor != 0 && sem_get(pool, callee_descriptor, aro::deterministic) == 0);
  if (w.deterministic && not_deterministic) w.report(sem_not_deterministic, "");
  if (kind == 34 || kind == 17) spcheckstring3_c(pool, ccb, n);
  if (kind == 35 && callee_descriptor != 0) {
    const std::int32_t callee_access = sem_get(pool, callee_descriptor, aro::access);
    // The callee may not need more access than the calling routine declares. An implicit routine
    // has declared nothing and is exempt.
    if (w.access < callee_access && !w.implicit()) w.report(sem_requires_access, sem_access_text(callee_access));
    if (w.before_trigger() && callee_access == aro::modifies_sql) {
      w.report(sem_not_in_before, "Invocation of a function that modifies SQL data");
    }
  }
}

// Whether the CALL's rows are asked to scroll: a client's CALL compiled in its scrollable
// form, or the CALL of a routine's SCROLL cursor.
bool sem_call_scrolls(const SemWalk& w, std::int32_t owner_type) {
  if (w.implicit()) return sem_get(w.pool, w.ccb, ccb::scroll_form) != 0;
  if (owner_type != sem_cursor) return false;
  const std::int32_t access = sem_symbol_attribute(w.pool, w.owner, sem_kind_cursor);
  return access != 0 && sem_get(w.pool, access, access_word::scroll) == 1;
}

// Checks a CALL: first whether this owner may call such a procedure, then the number of arguments,
// then each argument's type and mode against its parameter.
void sem_procedure_call(SemWalk& w, std::int32_t n) {
  MemPool* pool = w.pool;
  const std::int32_t ccb = w.ccb;
  const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
  const std::int32_t callee = sem_symbol_of(pool, reference);
  const std::int32_t count = sem_node_attribute(pool, n, sem_kind_count);
  const std::int32_t arguments = count == 0 ? 0 : sem_get(pool, count, attribute::value);
  const std::int32_t callee_descriptor = sem_symbol_attribute(pool, callee, sem_kind_routine);
  if (reference != 0) sem_position(pool, ccb, sem_get(pool, reference, attribute::source));
  // Without a descriptor there is nothing to compare the call with.
  if (callee_descriptor == 0) return;
  const bool result_set = sem_get(pool, callee_descriptor, aro::routine_class) == aro::result_set_procedure;
  const std::int32_t owner_type = sem_type(pool, w.owner);
  const std::int32_t callee_access = sem_get(pool, callee_descriptor, aro::access);
  // The branches exclude one another, so a call gets at most one of these reports. A procedure
  // that returns rows may be called by a cursor or an implicit routine but not directly by a
  // routine or handler, and a cursor accepts no other kind.
  if ((owner_type == sem_procedure || owner_type == sem_function || owner_type == sem_handler) && result_set &&
      !w.implicit()) {
    sem_report_name(pool, ccb, -12725, callee);
  } else if (result_set && sem_call_scrolls(w, owner_type)) {
    // A client answers this by asking for the forward-only cursor instead.
    w.report(status_not_scrollable, "");
  } else if (owner_type == sem_cursor && !result_set) {
    sem_report_name(pool, ccb, -12732, callee);
  } else if (owner_type == sem_trigger && w.before_trigger() && callee_access == aro::modifies_sql) {
    w.report(sem_not_in_before, "Call to a procedure that modifies SQL data");
  }
  const std::int32_t parameters = sem_get(pool, callee_descriptor, aro::parameters);
  if (arguments != parameters) sem_report_count(pool, ccb, sem_wrong_count, parameters);
  if (w.access < callee_access && !w.implicit()) w.report(sem_requires_access, sem_access_text(callee_access));
  // Arguments beyond the last parameter have nothing to be checked against; their number was
  // reported above.
  for (std::int32_t i = 1; i <= std::min(arguments, parameters); ++i) {
    // The offset counts from the full number of arguments, not from the smaller bound of the loop,
    // because the surplus ones are on the stack too.
    const std::int32_t argument = sprop3_c(pool, w.operand_pair(), i - arguments);
    if (argument == 0) {
      w.report(-12836, "as a parameter");
      continue;
    }
    sem_position(pool, ccb, sem_get(pool, argument, attribute::source));
    const std::int32_t t = sem_type_of(pool, argument);
    if (t != 0) {
      const std::int32_t before = sem_diagnostic_count(pool, ccb);
      spchktype2_c(pool, ccb, sem_parameter_class(pool, callee, i), t);
      const std::int32_t p = sem_symbol_attribute(pool, sem_parameter_symbol(pool, callee, i), attribute::data_type);
      // An argument without a type takes the parameter's, but only if the check was silent.
      if (before == sem_diagnostic_count(pool, ccb) && sem_get(pool, t, tw::code) == 40 && p != 0) spcop3(pool, t, p);
    }
    const std::int32_t mode = sem_parameter_mode(pool, callee, i);
    if (mode == 0) continue;
    const std::int32_t s = sem_symbol_of(pool, argument);
    if (sem_type(pool, s) == sem_marker || sem_type(pool, s) == sem_host_variable) {
      if (w.descriptor == 0) continue;
      // The marker takes over the parameter's mode, which tells whether a value goes in, out or
      // both ways.
      if (const std::int32_t own = sem_symbol_attribute(pool, s, sem_kind_mode); own != 0) wr(pool, own, 3, mode);
      const std::int32_t name = sem_get(pool, s, symbol::name_length);
      // INOUT passes this test and the next, so it counts once as input and once as output, and
      // its name length is added twice: a name of 3 characters adds 6.
      if (mode == 1 || mode == 2) {
        wr(pool, w.descriptor, aro::in_parameters, sem_get(pool, w.descriptor, aro::in_parameters) + 1);
        wr(pool, w.descriptor, aro::name_bytes, sem_get(pool, w.descriptor, aro::name_bytes) + name);
      }
      if (mode == 2 || mode == 3) {
        wr(pool, w.descriptor, aro::out_parameters, sem_get(pool, w.descriptor, aro::out_parameters) + 1);
        wr(pool, w.descriptor, aro::name_bytes, sem_get(pool, w.descriptor, aro::name_bytes) + name);
      }
      continue;
    }
    const std::int32_t given = sem_argument_mode(pool, s);
    const bool parameter = sem_type(pool, s) == sem_parameter;
    // OUT writes to the argument, so one that can only be read is refused. A parameter is reported
    // by its name, and other arguments by the mode that was asked for.
    if (mode == 3 && given == 1) {
      if (parameter) sem_report_name(pool, ccb, -12727, s);
      else w.report(-12728, "OUT");
    } else if (mode == 2 && given == 3) {
      w.report(-12770, "OUT");
    } else if (mode == 2 && given == 1) {
      if (parameter) sem_report_name(pool, ccb, -12770, s);
      else w.report(-12728, "INOUT");
    } else if (mode == 1 && given == 3) {
      // The procedure would read an OUT parameter that belongs to the caller.
      sem_report_name(pool, ccb, -12726, s);
    }
  }
  if (sem_get(pool, callee_descriptor, aro::deterministic) == 0 && w.deterministic) w.report(sem_not_deterministic, "");
}

// The i-th (from 1) result type of a routine: the kind-1 attributes on its symbol's chain.
std::int32_t sem_result_type(MemPool* pool, std::int32_t routine, std::int32_t i) {
  // The types hang on the chain in the order of the result items, so the i-th one met belongs to
  // item i. 0 means there are fewer than i.
  std::int32_t count = 0;
  for (std::int32_t a = sem_get(pool, routine, symbol::attributes); a != 0;
       a = sem_get(pool, a, attribute::next)) {
    if (sem_get(pool, a, attribute::kind) == attribute::data_type && ++count == i) return a;
  }
  return 0;
}

// RETURN's value against the routine's result items: a row value gives one item per field,
// depth first, each typed against its result type.
void sem_return(SemWalk& w, std::int32_t n) {
  MemPool* pool = w.pool;
  const std::int32_t ccb = w.ccb;
  // Kept for the report about the number of items, since checking them moves the position to
  // single fields.
  const std::int32_t entry = sem_get(pool, ccb, ccb::error_position);
  const std::int32_t items = w.descriptor == 0 ? 0 : sem_get(pool, w.descriptor, aro::result_items);
  static_cast<void>(n);
  if (items == 0) {
    w.report(-12729, "RETURN");
    return;
  }
  // The value of RETURN lies on the operand stack, where node kind 177 put it, and not on the
  // stack of expression operands.
  const std::int32_t value = spsiz3_c(pool, w.operand_pair()) > 0 ? sppop3_c(pool, w.operand_pair()) : 0;
  const std::int32_t t = sem_type_of(pool, value);
  const std::int32_t routine = sem_get(pool, ccb, ccb::routine_symbol);
  std::int32_t counted = 0;
  bool type_error = false;
  // Item `counted` against its result type; false to stop.
  const auto item = [&](std::int32_t type, std::int32_t position) {
    // Stops one past the limit and leaves counted different from items. With 2 result items and a
    // row of 4 fields counted ends at 3, which is enough for the report.
    if (++counted > items) return false;
    sem_position(pool, ccb, position);
    const std::int32_t expected = sem_result_type(pool, routine, counted);
    // A missing result type or a row type has nothing to be checked against; the item still
    // counts.
    if (expected == 0 || sem_get(pool, expected, tw::code) == attribute::row_type_code) return true;
    const std::int32_t before = sem_diagnostic_count(pool, ccb);
    spchktype2_c(pool, ccb, spgdc3_c(sem_get(pool, expected, tw::code)), type);
    if (before != sem_diagnostic_count(pool, ccb)) {
      type_error = true;
      return false;
    }
    // An untyped marker returned by the routine takes the type of its result item.
    if (type != 0 && sem_get(pool, type, tw::code) == 40) spcop3(pool, type, expected);
    return true;
  };
  if (t == 0) {
    // A value without a type, such as NULL, counts as one item.
    counted = 1;
  } else {
    SemTypeWalk walk(pool, ccb, t, value);
    while (walk.next()) {
      // Only the outermost row is passed over. A row nested inside it does count as an item.
      if (walk.depth == 0 && walk.row()) continue;  // the row itself is not an item
      if (!item(walk.current, walk.position)) break;
    }
    walk.finish();
  }
  const std::int32_t last = sem_result_type(pool, routine, items);
  // No report about the number after a type error, which ended the count early, or when the last
  // result type is a row.
  if (!type_error && counted != items &&
      (last == 0 || sem_get(pool, last, tw::code) != attribute::row_type_code)) {
    // Points back at the RETURN, because the walk left the position at its last field.
    wr(pool, ccb, ccb::error_position, entry);
    sem_report_count(pool, ccb, -12734, items);
  }
}

// The statements a trigger may not hold, and the transition tables it may not modify.
void sem_trigger_statement(SemWalk& w, std::int32_t n, std::int32_t kind) {
  if (w.trigger == 0) return;
  MemPool* pool = w.pool;
  if (w.before_trigger()) {
    // The list is indexed by kind - 140, so its order follows node kinds 140 to 144, the only ones
    // for which sem_node calls this.
    static constexpr std::string_view texts[] = {"An insert statement", "An update statement", "A delete statement",
                                                 "An update current statement", "A delete current statement"};
    if (const std::int32_t statement = sem_node_attribute(pool, n, sem_kind_statement); statement != 0) {
      sem_position(pool, w.ccb, sem_get(pool, statement, attribute::source));
    }
    w.report(sem_not_in_before, texts[kind - 140]);
  }
  // Looks for the trigger's own transition tables among the references of the statement. It runs
  // for a BEFORE trigger too, in addition to the report above.
  for (std::int32_t a = sem_get(pool, n, node::attributes); a != 0; a = sem_get(pool, a, attribute::next)) {
    if (sem_get(pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = sem_symbol_of(pool, a);
    if (sem_type(pool, s) != sem_transition_table) continue;
    if (s == sem_get(pool, w.trigger, trg::old_table_symbol) || s == sem_get(pool, w.trigger, trg::new_table_symbol)) {
      sem_position(pool, w.ccb, sem_get(pool, a, attribute::source));
      w.report(-12807, s == sem_get(pool, w.trigger, trg::old_table_symbol) ? "OLD" : "NEW");
    }
  }
}

// Sends a node to its check by kind. Its operands were visited before it, so their references wait
// on the stacks. Kinds that are not listed and fall outside the ranges at the end are accepted
// without a check.
void sem_node(std::int32_t* status, SemWalk& w, std::int32_t n) {
  MemPool* pool = w.pool;
  const std::int32_t ccb = w.ccb;
  const std::int32_t kind = sem_get(pool, n, node::kind);
  switch (kind) {
    case 1: return sem_reference(w, n);
    // An operand without a reference still takes its place on the stack, so that the operation
    // above it pops the right pair.
    case 2: case 3: return sppus3_c(status, pool, w.scope_pair(), 0);
    case 4: case 5: case 6: case 7: case 8: case 9: case 15: case 16: case 19: case 124: case 126: case 128:
    case 129: case 135: case 181:
      // A marker seen earlier still waits for its type. spdmt3_c has to see it before
      // sem_operation pops and compares the operands.
      if (sem_get(pool, ccb, ccb::pending_marker) != 0) spdmt3_c(pool, ccb, n);
      return sem_operation(w, n, kind);
    // These operations test a single operand and leave nothing for the enclosing expression.
    case 10: case 11: w.pop_value(); return;
    case 17: case 34: case 35: return sem_call(w, n, kind);
    case 49: return w.report(sem_not_supported, "SYSTEM_USER");
    case 70:
      // Only looks at the source on top of the operand stack and leaves it there.
      return spfex2_c(pool, ccb, n, spsiz3_c(pool, w.operand_pair()) > 0 ? sprop3_c(pool, w.operand_pair(), 0) : 0);
    case 125: case 127: {
      // A sign takes its operand from the child node and leaves the stack alone, so the operand's
      // own reference also serves as the result.
      const std::int32_t operand = sem_node_attribute(pool, sem_get(pool, n, node::first), attribute::reference);
      spchktype2_c(pool, ccb, 29, sem_type_of(pool, operand));
      // The sign has dealt with the marker, so the next operation does not have to look for its
      // type.
      wr(pool, ccb, ccb::pending_marker, 0);
      return;
    }
    case 136: return sem_return(w, n);
    case 137: case 138:
      if (w.access < aro::reads_sql) w.report(-12776, "A SELECT INTO");
      spsis3_c(pool, ccb, n);
      if (w.deterministic) w.report(sem_not_deterministic, "");
      return;
    case 140: case 141: case 142: case 143: case 144: {
      static constexpr std::string_view texts[] = {"INSERT", "UPDATE", "DELETE", "UPDATE CURRENT", "DELETE CURRENT"};
      // The check of a statement on the current row is left out when the access level already
      // forbids the statement.
      if (w.access < aro::modifies_sql) w.report(-12777, texts[kind - 140]);
      else if (kind == 143 || kind == 144) spudc3_c(pool, ccb, n);
      return sem_trigger_statement(w, n, kind);
    }
    case 145: case 146: return sem_procedure_call(w, n);
    case 148: {
      for (std::int32_t a = sem_get(pool, n, node::attributes); a != 0; a = sem_get(pool, a, attribute::next)) {
        if (sem_get(pool, a, attribute::kind) != attribute::reference) continue;
        const std::int32_t cursor = sem_symbol_of(pool, a);
        if (sem_type(pool, cursor) != sem_cursor) continue;
        const std::int32_t c = sem_symbol_attribute(pool, cursor, sem_kind_cursor);
        // Only the first cursor on the chain counts, and the walk over the attributes ends with
        // it.
        if (c != 0 && w.access < sem_get(pool, c, 10)) w.report(sem_requires_access, "reads SQL data");
        break;
      }
      return spsfs3_c(pool, ccb, sem_get(pool, n, node::attributes));
    }
    case 168: case 169:
      if (w.trigger != 0) w.report(sem_not_in_trigger, "A transaction statement");
      return;
    case 171: case 172: {
      const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
      if (reference == 0) return;
      sem_position(pool, ccb, sem_get(pool, reference, attribute::source));
      spvss3_c(pool, ccb, sem_symbol_of(pool, reference));
      return;
    }
    case 173: {
      const std::int32_t compound = sem_node_attribute(pool, n, sem_kind_compound);
      if (compound != 0 && sem_get(pool, compound, 4) == 0 && sem_get(pool, compound, 11) == 0 &&
          sem_type(pool, w.owner) == sem_trigger) {
        w.report(-12803, "");
      }
      return;
    }
    case 177: {
      const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
      // An argument that is a parameter skips this check. In either case the reference goes to the
      // operand stack, where the call finds it.
      if (reference != 0 && sem_type(pool, sem_symbol_of(pool, reference)) != sem_parameter) {
        spchk3_c(pool, ccb, reference, n);
      }
      return sppus3_c(status, pool, w.operand_pair(), reference);
    }
    case 180: {
      const std::int32_t value = w.pop_value();
      // The operand has to be of class 3, characters. A NULL operand passes.
      if (value != 0 && spgdc3_c(sem_code_of(pool, value)) != 3) {
        sem_position(pool, ccb, sem_get(pool, value, attribute::source));
        w.report(-12736, "CHARACTER");
      }
      return;
    }
    case 185: case 186:
      sppus3_c(status, pool, w.scope_pair(), sem_node_attribute(pool, n, attribute::reference));
      if (w.deterministic) w.report(sem_not_deterministic, "");
      return;
    default:
      // Inside a trigger the statement itself is refused, so the diagnostics size is looked at
      // only outside one.
      if (kind >= 150 && kind <= 167 && w.trigger != 0) w.report(sem_not_in_trigger, "A session statement");
      else if (kind == 160 || kind == 167) sem_diagnostics_size(w, n);
      // Kinds 92 to 95 are left out of the range. For the others the reference must have type code
      // 3, 6, 7 or 28.
      if (kind >= 91 && kind <= 121 && (kind == 91 || kind >= 96)) {
        const std::int32_t reference = sem_node_attribute(pool, n, attribute::reference);
        const std::int32_t code = sem_code_of(pool, reference);
        if (reference != 0 && code != 3 && code != 6 && code != 7 && code != 28) {
          sem_position(pool, ccb, sem_get(pool, reference, attribute::source));
          w.report(-12840, "");
        }
      }
      return;
  }
}

}  // namespace

// The class the i-th argument of a call has to fit: from the parameter's type for a routine, from
// the table of built-in functions otherwise. sem_call passes missing_operand as the argument when
// there is none.
std::int32_t spgft3_c(MemPool* pool, std::int32_t ccb, std::int32_t call, std::int32_t i, std::int32_t argument) {
  static_cast<void>(ccb);
  const std::int32_t kind = sem_get(pool, call, node::kind);
  if (kind == 35) {
    return sem_parameter_class(pool, sem_symbol_of(pool, sem_node_attribute(pool, call, attribute::reference)), i);
  }
  const std::int32_t function = kind == 34 ? sem_get(pool, sem_get(pool, call, node::first), node::kind) : kind;
  if (function == 43 || function == 44) return 30;  // typed by the CAST's target, not checked here
  return builtin_argument_class(pool, function, i, argument);
}

void spgfa3_c(MemPool* pool, std::int32_t call, std::int32_t type, std::int32_t i, std::int32_t arguments) {
  // Only built-in functions can type a marker from its place. For another call the type stays as
  // it was, and sem_call reports the marker.
  if (sem_get(pool, call, node::kind) != 34) return;
  builtin_marker_type(pool, sem_get(pool, sem_get(pool, call, node::first), node::kind), type, i, arguments);
}

void spfex2_c(MemPool* pool, std::int32_t ccb, std::int32_t extract, std::int32_t source_reference) {
  const std::int32_t field = sem_node_attribute(pool, extract, attribute::data_type);
  if (field == 0) return;
  sem_position(pool, ccb, sem_get(pool, field, attribute::source));
  const std::int32_t source = sem_code_of(pool, source_reference);
  // A source with no type or an untyped marker cannot be judged and is let through.
  if (source != 0 && source != 40 && !extract_field_accepts(sem_get(pool, field, tw::code), source)) {
    sem_report(pool, ccb, -12278, "");
  }
}

void spchktype3_c(std::int32_t* out, MemPool* pool, std::int32_t ccb, std::int32_t expected, std::int32_t symbol) {
  *out = 0;
  const std::int32_t t = sem_symbol_attribute(pool, symbol, attribute::data_type);
  if (t == 0 || expected == 0) return;
  const std::int32_t before = sem_diagnostic_count(pool, ccb);
  spchktype2_c(pool, ccb, spgdc3_c(sem_get(pool, expected, tw::code)), t);
  *out = sem_diagnostic_count(pool, ccb) - before;
  if (*out == 0 && sem_get(pool, t, tw::code) == 40) spcop3(pool, t, expected);
}

// Walks one statement tree. It makes the shared result temporary, takes the limits from the
// current routine, visits the nodes with operands first and pops the arguments of each call once
// it was visited.
void sptsc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t first, std::int32_t owner) {
  SemWalk w{pool, ccb, owner};
  // The one result record of the walk: a temporary " " of unknown type.
  w.result_symbol = new_record(pool, (symbol::name + 1) * 4);
  w.result_type = new_record(pool, attribute_words(attribute::data_type) * 4);
  w.result_reference = new_record(pool, attribute_words(attribute::reference) * 4);
  if (w.result_symbol == 0 || w.result_type == 0 || w.result_reference == 0) {
    *status = status_out_of_memory;
    return;
  }
  // The reference written below leads to this symbol, and the symbol to the type. sem_type_of can
  // therefore follow a result like the reference of a declared symbol, which is why the node
  // checks need no special case for it.
  wr(pool, w.result_symbol, symbol::attributes, w.result_type);
  wr(pool, w.result_symbol, symbol::name_length, 1);
  *reinterpret_cast<char*>(address(pool, w.result_symbol, symbol::name)) = ' ';
  wr(pool, w.result_type, attribute::kind, attribute::data_type);
  wr(pool, w.result_type, tw::code, 39);
  wr(pool, w.result_type, tw::usage, 8);
  wr(pool, w.result_reference, attribute::kind, attribute::reference);
  wr(pool, w.result_reference, attribute::symbol, w.result_symbol);
  // A marker left waiting by an earlier tree must not be typed by an operation of this one.
  wr(pool, ccb, ccb::pending_marker, 0);
  // spssc3_c stores the routine on the ccb when it meets the routine's symbol, so that symbol has
  // to be checked before its statements.
  w.descriptor = sem_symbol_attribute(pool, rd(pool, ccb, ccb::routine_symbol), sem_kind_routine);
  if (w.descriptor != 0) {
    w.access = rd(pool, w.descriptor, aro::access);
    w.deterministic = rd(pool, w.descriptor, aro::deterministic) == 1;
  }
  w.trigger = rd(pool, ccb, ccb::trigger);

  NodesAfterOperands walk(pool, ccb, first);
  while (*status == 0) {
    const std::int32_t item = walk.next();
    if (item == 0) break;
    // Sets the place for whatever the node reports. A node without a position borrows one from its
    // attribute of kind 3 or, failing that, from its statement attribute; with neither the earlier
    // position stands.
    if (const std::int32_t position = rd(pool, item, node::source); position > 0) {
      wr(pool, ccb, ccb::error_position, position);
    } else {
      std::int32_t a = sem_node_attribute(pool, item, 3);
      if (a == 0) a = sem_node_attribute(pool, item, sem_kind_statement);
      if (a != 0) sem_position(pool, ccb, rd(pool, a, attribute::source));
    }
    sem_node(status, w, item);
    // Takes a call's arguments off the stack, as many as word 4 says, so that the arguments of an
    // enclosing call are on top again. The word then goes back to 0.
    if (const std::int32_t count = sem_node_attribute(pool, item, sem_kind_count); count != 0) {
      for (std::int32_t i = rd(pool, count, 4); i > 0 && spsiz3_c(pool, ccb + ccb::operand_stack) > 0; --i) {
        sppop3_c(pool, ccb + ccb::operand_stack);
      }
      wr(pool, count, 4, 0);
    }
  }
  free_record(pool, w.result_reference);
  free_record(pool, w.result_type);
  free_record(pool, w.result_symbol);
}

// Looks for an earlier value that catches the same as this one, from the newest handler down, and
// stops after the first report or at a handler of another scope. The handler itself has to be on
// the stack already.
void spces3_c(MemPool* pool, std::int32_t ccb, std::int32_t handler, std::int32_t value) {
  sem_position(pool, ccb, rd(pool, value, attribute::source));
  const std::int32_t pair = ccb + ccb::loop_stack;
  for (std::int32_t i = 0, n = spsiz3_c(pool, pair); i < n; ++i) {
    const std::int32_t other = sprop3_c(pool, pair, -i);
    if (!sem_same_scope(pool, other, handler)) return;
    // In the handler's own chain the walk ends at the value itself, so it is compared only with
    // those before it and a pair is reported once. The chains of other handlers are read to their
    // end.
    for (std::int32_t w = rd(pool, other, symbol::attributes); w != 0 && w != value; w = rd(pool, w, attribute::next)) {
      if (!sem_is_value(pool, w)) continue;
      if (sem_compare_values(pool, ccb, value, w, other == handler) != 0) return;
    }
  }
}

// Checks one attribute of a symbol. The position is set first, so a report below points at the
// attribute unless the check finds a closer place.
void spasc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t a, std::int32_t owner) {
  sem_position(pool, ccb, rd(pool, a, attribute::source));
  switch (rd(pool, a, attribute::kind)) {
    case attribute::data_type: {
      const bool row = rd(pool, a, tw::code) == attribute::row_type_code;
      // A procedure cannot have a row type here, while other owners may; a row type is in neither
      // case passed to spdsc3_c.
      if (row && sem_type(pool, owner) == sem_procedure) return sem_report(pool, ccb, -12785, "");
      if (row) return;
      // The status of this check is dropped, so its outcome does not stop the pass.
      std::int32_t ignored = 0;
      return spdsc3_c(&ignored, pool, ccb, a);
    }
    case sem_kind_mode: {
      // The descriptor of the routine being checked lies on top, pushed by spssc3_c. A routine
      // with result items accepts no parameter with a mode other than 1, IN.
      const std::int32_t pair = ccb + ccb::saved_attribute_stack;
      const std::int32_t top = spsiz3_c(pool, pair) > 0 ? sprop3_c(pool, pair, 0) : 0;
      if (top != 0 && rd(pool, top, aro::result_items) >= 1 && rd(pool, a, 3) != 1) {
        sem_report_name(pool, ccb, -12721, owner);
      }
      return;
    }
    case attribute::subtree: return sptsc3_c(status, pool, ccb, rd(pool, a, attribute::value), owner);
    case sem_kind_routine:
      // Names for the result items may be left out, but when there are some, each item needs one:
      // 2 names for 3 items are reported.
      if (rd(pool, a, aro::result_names) >= 1 && rd(pool, a, aro::result_names) != rd(pool, a, aro::result_items)) {
        sem_report_name(pool, ccb, -12720, owner);
      }
      return;
    case sem_kind_trigger: return sem_check_trigger(status, pool, ccb, a);
    default: return;
  }
}

// Checks one symbol, first what its type calls for and then each attribute on its chain. The order
// matters for a routine, because its descriptor and the ccb have to be in place before its
// parameters and statements are looked at.
void spssc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s) {
  switch (sem_type(pool, s)) {
    case sem_parameter: {
      const std::int32_t t = sem_symbol_attribute(pool, s, attribute::data_type);
      if (t != 0 && rd(pool, t, tw::code) == attribute::row_type_code) sem_report_name(pool, ccb, -12785, s);
      break;
    }
    case sem_procedure:
    case sem_function: {
      // A new routine starts with empty stacks, so neither the descriptor nor the handlers of the
      // previous one reach it.
      sprsp3_c(pool, ccb + ccb::saved_attribute_stack);
      sprsp3_c(pool, ccb + ccb::loop_stack);
      const std::int32_t descriptor = sem_symbol_attribute(pool, s, sem_kind_routine);
      const bool implicit = rd(pool, ccb, ccb::implicit_routine) != 0;
      if (descriptor != 0 && rd(pool, descriptor, aro::result_items) >= 1 &&
          rd(pool, descriptor, aro::access) == aro::modifies_sql && !implicit && sem_type(pool, s) == sem_procedure) {
        sem_report(pool, ccb, -12778, "");
      }
      // spasc3_c reads this entry when it checks the parameter modes in the loop below.
      if (descriptor != 0) sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, descriptor);
      if (*status != 0) return;
      // From here on sptsc3_c and sem_return find the routine's limits and result types here. For
      // an implicit routine the word is left as it is.
      if (!implicit) wr(pool, ccb, ccb::routine_symbol, s);
      break;
    }
    case sem_condition: sem_check_condition(status, pool, ccb, s); break;
    case sem_handler: sem_check_handler(status, pool, ccb, s); break;
    default: break;
  }
  for (std::int32_t a = rd(pool, s, symbol::attributes); a != 0 && *status == 0; a = rd(pool, a, attribute::next)) {
    spasc3_c(status, pool, ccb, a, s);
  }
  // Also set when a status cut the loop short, though not when pushing the descriptor failed.
  wr(pool, s, sem_done, 1);
}

DiagnosticsSize diagnostics_size_of(MemPool* pool, std::int32_t s) {
  DiagnosticsSize size;
  if (sem_type(pool, s) != symbol_type::integer_literal) {
    size.fault = DiagnosticsSize::Fault::not_a_literal;
    return size;
  }
  for (const char c : sem_name(pool, s)) {
    // Characters other than digits are skipped. The bound keeps the sum from overflowing however
    // long the literal is: of fourteen digits 12345678901234 the last is dropped, and the
    // 1234567890123 that remains is still far too large.
    if (c >= '0' && c <= '9' && size.value < 1000000000000) size.value = 10 * size.value + (c - '0');
  }
  // A literal written with a minus sign keeps its digits in the name and the sign in its type.
  const std::int32_t type = sem_symbol_attribute(pool, s, attribute::data_type);
  // The sign is tested first, so a zero written with a minus counts as negative.
  if (type != 0 && sem_get(pool, type, type_word::literal_sign) == 1) {
    size.fault = DiagnosticsSize::Fault::negative;
  } else if (size.value == 0) {
    size.fault = DiagnosticsSize::Fault::zero;
  } else if (size.value > std::numeric_limits<std::int32_t>::max()) {
    size.fault = DiagnosticsSize::Fault::too_large;
  }
  return size;
}

// Runs the pass over the tree below the ccb's root symbol, until the walk is through or a status
// stops it. Diagnostics leave the status at 0, so a caller has to look at them separately.
void spsem3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  *status = 0;
  // The driver's tests plan what the check answers without a full routine to check.
  ++stub_state().checks;
  // A planned check replaces the whole pass, including the clearing of the stack at the end.
  if (stub_state().check != nullptr) return stub_state().check(status, pool, ccb);
  std::int32_t item = rd(pool, ccb, ccb::root_symbol);
  std::int32_t kind = item_symbol;
  std::int32_t stamp = 0;
  while (*status == 0) {
    // Each call moves item and kind on to the next element, with item 0 at the end.
    sptra3_c(status, pool, ccb, &item, &kind, 3, &stamp);
    if (*status != 0 || item == 0) break;
    // Elements other than symbols are passed over here, since attributes and statement trees are
    // reached from their symbol through spssc3_c.
    if (kind == item_symbol) spssc3_c(status, pool, ccb, item);
  }
  // Done after a failure as well, so no descriptor of this pass stays on the stack.
  sprsp3_c(pool, ccb + ccb::saved_attribute_stack);
}

}  // namespace tavik::psm
