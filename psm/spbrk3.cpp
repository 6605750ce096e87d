// Declaration and statement brackets of the stored-routine compiler: opening a phrase saves
// the parse context and starts a fresh attribute chain; closing measures the phrase's text,
// hangs the collected attributes on the declared symbols or on the statement's node, and
// keeps the routine's resource counters, which the routine attribute (kind 13) receives
// when the routine is closed.
#include "psm/spbrk3.h"

#include <algorithm>
#include <array>
#include <vector>

#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spc1t3.h"
#include "psm/spchk3.h"
#include "psm/spcmp3.h"
#include "psm/spcnt3.h"
#include "psm/spgen3.h"
#include "psm/spmtc3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm {

namespace {

namespace brk_t = symbol_type;

// Attribute kinds and words the brackets read and write.
constexpr std::int32_t brk_text = 3;  // statement or declaration text
namespace bt {                      // kind 3 and kind 4
// The same word as attribute::source, so the source offset given to spbat3_c is already the text's
// start until a bracket overwrites it.
constexpr std::int32_t start = 2;
// Bytes from the start to the end of the last token, filled in when the bracket closes.
constexpr std::int32_t length = 3;
constexpr std::int32_t node = 5;
constexpr std::int32_t markers = 15;
constexpr std::int32_t outputs = 16;
// Non-zero after the name matching means that sphes3_c skips the compile step.
constexpr std::int32_t compiled = 17;
constexpr std::int32_t old_table = 21;
constexpr std::int32_t new_table = 22;
}  // namespace bt
namespace rt = routine_attribute;
namespace ct {  // kind 6, the cursor
constexpr std::int32_t scroll = 3;
// Word 4, not the source offset in word 2: 1 is written for a cursor over a query and 2 for a
// cursor over a CALL.
constexpr std::int32_t source = 4;
constexpr std::int32_t updatability = 6;
constexpr std::int32_t inputs = 7;
constexpr std::int32_t outputs = 8;
constexpr std::int32_t access = 10;
constexpr std::int32_t old_table = 11;
constexpr std::int32_t new_table = 12;
}  // namespace ct
constexpr std::int32_t brk_cursor = 6;
constexpr std::int32_t brk_handler = 10;
constexpr std::int32_t brk_handler_type = 3;
constexpr std::int32_t brk_handler_conditions = 4;
constexpr std::int32_t brk_handler_atomic = 5;
// Word 5 of the compound record, where a positive value marks a handler body.
constexpr std::int32_t brk_compound_handler_body = 5;
constexpr std::int32_t brk_compound_continue = 6;
constexpr std::int32_t brk_compound_exit = 8;
constexpr std::int32_t brk_compound_atomic = 11;
constexpr std::int32_t brk_mode_word = 3;

// Control-block words of the brackets.
constexpr std::int32_t brk_variable_bytes = 126;
constexpr std::int32_t brk_tree_bytes = 127;
constexpr std::int32_t brk_likes = 135;
constexpr std::int32_t brk_statements = 138;
constexpr std::int32_t brk_descriptor_words = 139;
constexpr std::int32_t brk_handler_words = 140;
constexpr std::int32_t brk_case_operand = 125;
constexpr std::int32_t brk_cursor_query = 97;
constexpr std::int32_t brk_when = 185;
constexpr std::int32_t brk_self_calls = 191;
constexpr std::int32_t brk_diagnostics_statement = 181;
constexpr std::int32_t brk_current_date = 170;
// Zeroed together when a routine closes, so that the next routine starts counting from 0.
constexpr std::array<std::int32_t, 11> brk_counters = {126, 127, 128, 131, 133, 134, 135, 136, 138, 139, 140};

// Returns the new value, which lets sphed3_c count down and test in one step.
std::int32_t brk_add(MemPool* pool, std::int32_t ccb, std::int32_t word, std::int32_t delta) {
  const std::int32_t v = rd(pool, ccb, word) + delta;
  wr(pool, ccb, word, v);
  return v;
}

// The routine's counters into its kind-13 record; `multiplied` adds the words of calls of
// the routine to itself.
void brk_give_counters(MemPool* pool, std::int32_t ccb, std::int32_t k, bool multiplied) {
  // One more word is added as soon as there is a descriptor word at all; 0 stays 0. With 9 words,
  // two inputs, one output, no results and one self-call, the total is 9 + 1 + 3 * 1 * 3 = 19. The
  // parameter counts must therefore be in the record before this runs.
  const std::int32_t descriptor = rd(pool, ccb, brk_descriptor_words);
  std::int32_t words = descriptor;
  if (descriptor > 0) {
    words += 1;
    if (multiplied) {
      words += (rd(pool, k, rt::out_parameters) + rd(pool, k, rt::in_parameters) + rd(pool, k, rt::result_items)) *
               rd(pool, ccb, brk_self_calls) * 3;
    }
  }
  wr(pool, k, rt::descriptor_words, words);
  wr(pool, k, rt::statements, rd(pool, ccb, brk_statements));
  wr(pool, k, rt::handler_words, rd(pool, ccb, brk_handler_words));
  wr(pool, k, rt::handlers, rd(pool, ccb, ccb::handlers));
  wr(pool, k, rt::compounds, rd(pool, ccb, ccb::begins));
  wr(pool, k, rt::compounds_2, rd(pool, ccb, ccb::begins));
  wr(pool, k, rt::variable_bytes, rd(pool, ccb, brk_variable_bytes));
  wr(pool, k, rt::tree_bytes, rd(pool, ccb, brk_tree_bytes) + 13);
  wr(pool, k, rt::literal_bytes, rd(pool, ccb, ccb::literal_bytes));
  wr(pool, k, rt::dynamic_entries, rd(pool, ccb, brk_likes));
  // Comes last, because the lines above read several of these same words.
  for (std::int32_t w : brk_counters) wr(pool, ccb, w, 0);
}

// A procedure or function closed: its parameters, results and counters.
void brk_close_routine(MemPool* pool, std::int32_t ccb, std::int32_t routine) {
  // One walk over the routine symbol's chain gathers everything: references lead to parameters and
  // result columns, and each data type on the chain itself counts as a result item.
  std::int32_t parameters = 0, inputs = 0, outputs = 0, names = 0, columns = 0, types = 0, k = 0;
  for (std::int32_t a = rd(pool, routine, symbol::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t kind = rd(pool, a, attribute::kind);
    if (kind == attribute::routine) k = a;
    if (kind == attribute::data_type) ++types;
    if (kind != attribute::reference) continue;
    const std::int32_t s = rd(pool, a, attribute::symbol);
    if (rd(pool, s, symbol::type) == brk_t::result_column) ++columns;
    if (rd(pool, s, symbol::type) != brk_t::parameter) continue;
    ++parameters;
    names += rd(pool, s, symbol::name_length);
    std::int32_t mode = 0;
    spgsa3_c(pool, s, attribute::parameter_mode, &mode);
    const std::int32_t m = rd(pool, mode, brk_mode_word);
    // Mode 1 is input, 3 is output and 2 counts on both sides. Parameters with modes 1, 2 and 3
    // give three parameters, two inputs and two outputs.
    if (m == 1 || m == 2) ++inputs;
    if (m == 2 || m == 3) ++outputs;
  }
  // Without a routine record there is nowhere to store the figures, and the counters in the
  // control block stay as they are.
  if (k == 0) return;
  wr(pool, k, rt::parameters, parameters);
  wr(pool, k, rt::out_parameters, outputs);
  wr(pool, k, rt::in_parameters, inputs);
  wr(pool, k, rt::name_bytes, names);
  wr(pool, k, rt::result_items, types);
  wr(pool, k, rt::result_names, columns);
  // Results turn a plain procedure into a result-set procedure. Other classes are kept, so a
  // function stays a function although it has a data type.
  if (types > 0 && rd(pool, k, rt::routine_class) == rt::procedure) wr(pool, k, rt::routine_class, rt::result_set_procedure);
  brk_give_counters(pool, ccb, k, true);
}

// Creates the trigger's routine record only now, fills it and hangs it on the trigger's symbol.
void brk_close_trigger(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t trigger_symbol,
                       Parser* parser) {
  constexpr std::int32_t end_if = 100;
  std::int32_t k = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::routine, &k, 0);
  if (*status != 0) return;
  const std::int32_t trigger = rd(pool, ccb, ccb::trigger);
  // Transition tables are stored as the trigger's input parameters: OLD and NEW tables together
  // give 2, and transition rows add nothing.
  const std::int32_t tables = (rd(pool, trigger, trigger_attribute::old_table) != 0 ? 1 : 0) +
                              (rd(pool, trigger, trigger_attribute::new_table) != 0 ? 1 : 0);
  wr(pool, k, rt::access, rt::modifies_sql);
  wr(pool, k, rt::in_parameters, tables);
  wr(pool, k, rt::parameters, tables);
  wr(pool, k, rt::routine_class, rt::trigger);
  // The self-call share is left out for triggers.
  brk_give_counters(pool, ccb, k, false);
  spale3_c(pool, trigger_symbol + symbol::attributes, k);
  // A trigger with a WHEN condition is closed as an IF would be, by passing the end_if action on
  // to spcnt3_c.
  if (rd(pool, ccb, brk_when) != 0) spcnt3_c(status, pool, ccb, end_if, parser);
}

// Accounts for the handler, runs the END actions for its body and then records the handler's type
// on the compound that holds it. The order matters, since the body mark goes on the current
// compound before the END and the type flags after it.
void brk_close_handler(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t handler_symbol,
                       Parser* parser) {
  constexpr std::int32_t end = 55;
  std::int32_t handler = 0;
  spgsa3_c(pool, handler_symbol, brk_handler, &handler);
  if (handler == 0) {
    internal_error("AHT mismatch");
    *status = status_internal;
    return;
  }
  // Two words per condition plus five: a handler for three conditions takes 11.
  brk_add(pool, ccb, brk_handler_words, 2 * rd(pool, handler, brk_handler_conditions) + 5);
  wr(pool, rd(pool, ccb, ccb::compound), brk_compound_handler_body, 1);
  spmis3_c(status, pool, ccb, end);
  if (*status == 0) spcnt3_c(status, pool, ccb, end, parser);
  if (*status != 0) return;
  // Read again after the END actions and not carried over from the body mark above, as the holder
  // need not be the compound that was current then.
  const std::int32_t holder = rd(pool, ccb, ccb::compound);
  if (holder == 0) {
    internal_error("1: ACH mismatch SPHED3");
    *status = status_internal;
    return;
  }
  const std::int32_t type = rd(pool, handler, brk_handler_type);
  // Type 2 is flagged both on the holder and for the whole routine in the control block, type 1 on
  // the holder alone; another type sets neither.
  if (type == 2) {
    wr(pool, holder, brk_compound_continue, 1);
    wr(pool, ccb, ccb::continue_handler, 1);
  } else if (type == 1) {
    wr(pool, holder, brk_compound_exit, 1);
  }
  brk_add(pool, ccb, ccb::open_handlers, -1);
  // The handler takes over the atomic flag of the compound that holds it.
  wr(pool, handler, brk_handler_atomic, rd(pool, holder, brk_compound_atomic));
}

// The kind-13 record of the implicit procedure.
std::int32_t brk_implicit_record(MemPool* pool, std::int32_t ccb) {
  // Stays 0 when the routine symbol has no such record, and callers test for that.
  std::int32_t k = 0;
  spgsa3_c(pool, rd(pool, ccb, ccb::routine_symbol), attribute::routine, &k);
  return k;
}

// The sizes of an implicit procedure made of one statement.
void brk_implicit_sizes(MemPool* pool, std::int32_t ccb, std::int32_t k) {
  // The parameter and result counts must already be in the record, because the sizes grow with
  // them. Two inputs and one output make 3 values, which adds 18 to the variable bytes and 18 + 12
  // = 30 to the tree bytes.
  const std::int32_t values = rd(pool, k, rt::in_parameters) + rd(pool, k, rt::out_parameters) + rd(pool, k, rt::result_items);
  wr(pool, k, rt::statements, rd(pool, ccb, brk_statements));
  wr(pool, k, rt::descriptor_words, rd(pool, ccb, brk_descriptor_words) + 1);
  // A single statement has no handlers and no compounds of its own.
  for (std::int32_t w : {rt::handler_words, rt::handlers, rt::compounds, rt::compounds_2}) wr(pool, k, w, 0);
  wr(pool, k, rt::variable_bytes, rd(pool, ccb, brk_variable_bytes) + 6 * values);
  wr(pool, k, rt::tree_bytes, rd(pool, ccb, brk_tree_bytes) + 6 * values + 12);
  wr(pool, k, rt::literal_bytes, rd(pool, ccb, ccb::literal_bytes));
  wr(pool, k, rt::dynamic_entries, rd(pool, ccb, brk_likes));
  // The counters have been handed over, so they restart at 0; clearing them earlier would store
  // zeros.
  for (std::int32_t w : {brk_variable_bytes, brk_tree_bytes, static_cast<std::int32_t>(ccb::literal_bytes),
                         brk_statements, brk_descriptor_words, brk_likes}) {
    wr(pool, ccb, w, 0);
  }
}

// Gives the reference record, not the symbol; callers go on to read its symbol word.
std::int32_t brk_first_reference(MemPool* pool, std::int32_t chain, std::int32_t type) {
  std::int32_t reference = 0;
  spsymboltype3_c(pool, chain, type, &reference);
  return reference;
}

// A client's CALL of a result-set procedure is a cursor over the callee's rows: the implicit
// procedure takes the callee's result types as its own, in order, and so gets the storage of
// its result row and describes the row's columns. Where the callee names its result columns,
// the implicit procedure refers to those names too, so that they label the described columns
// as a query's names label its own; its record `k` counts them and their bytes.
void brk_implicit_results(std::int32_t* status, MemPool* pool, std::int32_t implicit, std::int32_t k,
                          std::int32_t chain, bool named) {
  std::int32_t names = 0;
  std::int32_t name_bytes = 0;
  for (std::int32_t a = chain; a != 0 && *status == 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t kind = rd(pool, a, attribute::kind);
    if (named && kind == attribute::reference) {
      const std::int32_t column = rd(pool, a, attribute::symbol);
      // The callee's chain also holds references to its parameters, which are no labels of result
      // columns.
      if (rd(pool, column, symbol::type) != brk_t::result_column) continue;
      std::int32_t reference = 0;
      // A new reference to the callee's own column symbol, which thereby gains a use; the symbol
      // is not duplicated.
      spbat3_c(status, pool, 0, attribute::reference, &reference, column);
      if (*status != 0) return;
      spale3_c(pool, implicit + symbol::attributes, reference);
      ++names;
      name_bytes += rd(pool, column, symbol::name_length);
      continue;
    }
    if (kind != attribute::data_type) continue;
    std::int32_t type = 0;
    // A fresh record is needed because the callee's one is linked into the callee's chain. Besides
    // the type code, only the three words copied below are taken over.
    spbat3_c(status, pool, 0, attribute::data_type, &type, rd(pool, a, attribute::type_code));
    if (*status != 0) return;
    for (const std::int32_t w : {type_word::usage, type_word::length, type_word::scale})
      wr(pool, type, w, rd(pool, a, w));
    spale3_c(pool, implicit + symbol::attributes, type);
  }
  if (k == 0 || names == 0) return;
  wr(pool, k, rt::result_names, names);
  // Added to the bytes already recorded, while the number of names is simply set.
  wr(pool, k, rt::name_bytes, rd(pool, k, rt::name_bytes) + name_bytes);
}

// A CALL: the callee's parameters and results count in the routine's descriptor words or in
// the cursor that the CALL specifies.
void brk_call(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t node) {
  constexpr std::int32_t result_set_call = 146;
  const std::int32_t callee = rd(pool, brk_first_reference(pool, rd(pool, node, node::attributes), brk_t::procedure),
                                 attribute::symbol);
  // Decides where everything below is counted: a non-zero cursor means that the CALL is the
  // cursor's source and its lists go into the cursor's record; otherwise they go into the
  // routine's counters.
  const std::int32_t cursor = rd(pool, ccb, ccb::latest_cursor);
  std::int32_t chain = rd(pool, callee, symbol::attributes);
  // A routine calling itself has its parameters on its symbol already, while the rest of its
  // head is still being collected: both count, each parameter once. Counting only the head
  // left the call's argument lists out of the descriptor words, and they overwrote the
  // compound hierarchy behind them.
  std::int32_t own_parameters = 0;
  if (callee != 0 && callee == rd(pool, ccb, ccb::routine_symbol)) {
    const std::int32_t collecting = sprop3_c(pool, ccb + ccb::saved_attribute_stack, 3);
    own_parameters = chain;
    // If the stack yields no chain, the one being collected in the control block is used.
    chain = collecting != 0 ? collecting : rd(pool, ccb, ccb::object_attributes);
  }
  const auto parameter_of = [pool](std::int32_t a) {
    if (rd(pool, a, attribute::kind) != attribute::reference) return 0;
    const std::int32_t s = rd(pool, a, attribute::symbol);
    return rd(pool, s, symbol::type) == brk_t::parameter ? s : 0;
  };
  std::vector<std::int32_t> parameters;
  // For a call of another routine the second chain is 0 and adds nothing. For a self-call a
  // parameter can be on both chains, and the search in the vector keeps it from counting twice.
  for (const std::int32_t first : {chain, own_parameters}) {
    for (std::int32_t a = first; a != 0; a = rd(pool, a, attribute::next)) {
      const std::int32_t s = parameter_of(a);
      if (s != 0 && std::ranges::find(parameters, s) == parameters.end()) parameters.push_back(s);
    }
  }
  std::int32_t results = 0;
  std::int32_t k = 0;
  // Results are taken from the first chain only, since the second one is there for its parameters.
  for (std::int32_t a = chain; a != 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t kind = rd(pool, a, attribute::kind);
    if (kind == attribute::routine) k = a;
    if (kind == attribute::data_type) {
      ++results;
      if (cursor == 0) brk_add(pool, ccb, brk_descriptor_words, 3);
    }
  }
  for (const std::int32_t parameter : parameters) {
    std::int32_t mode = 0;
    spgsa3_c(pool, parameter, attribute::parameter_mode, &mode);
    const std::int32_t m = rd(pool, mode, brk_mode_word);
    // A parameter of mode 2 passes through both entries and so takes two places, one in each list.
    for (const auto& [counts, word] : {std::pair{m == 1 || m == 2, ct::inputs}, std::pair{m == 2 || m == 3, ct::outputs}}) {
      if (!counts) continue;
      if (cursor != 0) {
        wr(pool, cursor, word, rd(pool, cursor, word) + 1);
      } else {
        brk_add(pool, ccb, brk_descriptor_words, 3);
      }
    }
  }
  if (cursor == 0) {
    brk_add(pool, ccb, brk_statements, 1);
    // The fixed part of a call's descriptor. Without a cursor, one input, one input-output
    // parameter and one result come to 3 + 6 + 3 + 9 = 21 words.
    brk_add(pool, ccb, brk_descriptor_words, 9);
  } else {
    wr(pool, cursor, ct::source, 2);
    if (k != 0) {
      // For a cursor the outputs are the rows' items, so the callee's result count replaces the
      // number of output parameters added above.
      wr(pool, cursor, ct::outputs, rd(pool, k, rt::result_items));
      wr(pool, cursor, ct::access, rd(pool, k, rt::access));
    }
  }
  *status = 0;
  if (rd(pool, ccb, ccb::implicit_routine) != 0) {
    const std::int32_t implicit = brk_implicit_record(pool, ccb);
    if (implicit != 0) {
      wr(pool, implicit, rt::access, rt::modifies_sql);
      // Must precede brk_implicit_sizes, which includes the result items in its byte counts.
      wr(pool, implicit, rt::result_items, results);
      brk_implicit_sizes(pool, ccb, implicit);
    }
    if (results > 0) {
      // Column references are copied only if the callee's record says that it names its result
      // columns.
      const bool named = k != 0 && rd(pool, k, rt::result_names) > 0;
      brk_implicit_results(status, pool, rd(pool, ccb, ccb::routine_symbol), implicit, chain, named);
    }
  }
  // Changes the node's kind so that later steps can tell a CALL with results. It comes last; the
  // switch that led here has already chosen its branch on the old kind.
  if (results > 0) wr(pool, node, node::kind, result_set_call);
}

// Adds the closed statement's needs to the counters, depending on its node kind. It runs once q
// and the collected references hang on the node, because several branches look for them there.
void brk_statement_kind(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t node, std::int32_t q) {
  const auto sql_words = [&](std::int32_t r, std::int32_t in, std::int32_t out, std::int32_t old_t, std::int32_t new_t) {
    // Nine fixed words and three per list entry: two markers and one output without transition
    // tables make 9 + 3 * 3 = 18.
    return 9 + 3 * (rd(pool, r, in) + rd(pool, r, out) + rd(pool, r, old_t) + rd(pool, r, new_t));
  };
  switch (rd(pool, node, node::kind)) {
    case 135:
      if (rd(pool, ccb, ccb::implicit_routine) != 0) {
        const std::int32_t k = brk_implicit_record(pool, ccb);
        if (k == 0) return;
        wr(pool, k, rt::access, rt::reads_sql);
        wr(pool, k, rt::routine_class, rt::single_set);
        std::int32_t assigned = 0;
        // Takes the symbol of the first reference on the node that has one; only its name length
        // is recorded, as the implicit procedure's single name.
        for (std::int32_t a = rd(pool, node, node::attributes); a != 0 && assigned == 0; a = rd(pool, a, attribute::next)) {
          if (rd(pool, a, attribute::kind) == attribute::reference) assigned = rd(pool, a, attribute::symbol);
        }
        wr(pool, k, rt::name_bytes, rd(pool, assigned, symbol::name_length));
        // Cleared before the sizes are computed, so that only inputs and outputs add to the bytes.
        for (std::int32_t w : {rt::result_items, rt::result_names}) wr(pool, k, w, 0);
        brk_implicit_sizes(pool, ccb, k);
      }
      return;
    case 137:
    case 138:
    case 140:
    case 141:
    case 142:
    case 143:
    case 144:
      brk_add(pool, ccb, brk_statements, 1);
      brk_add(pool, ccb, brk_descriptor_words, sql_words(q, bt::markers, bt::outputs, bt::old_table, bt::new_table));
      return;
    case 139: {
      std::int32_t cursor = rd(pool, ccb, ccb::latest_cursor);
      // A query outside a cursor declaration gets a cursor record here. It hangs on no chain yet;
      // the control block's word is what holds it.
      if (cursor == 0) {
        spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), brk_cursor, &cursor, 0);
        if (*status != 0) return;
        wr(pool, cursor, ct::scroll, 0);
        wr(pool, cursor, ct::updatability, 2);
        wr(pool, ccb, ccb::latest_cursor, cursor);
      }
      // The query's lists are kept on the cursor and add nothing to the counters at this point.
      // The branch for kind 148 reads them back later through the cursor's symbol.
      wr(pool, cursor, ct::inputs, rd(pool, q, bt::markers));
      wr(pool, cursor, ct::outputs, rd(pool, q, bt::outputs));
      wr(pool, cursor, ct::old_table, rd(pool, q, bt::old_table));
      wr(pool, cursor, ct::new_table, rd(pool, q, bt::new_table));
      wr(pool, cursor, ct::source, 1);
      wr(pool, cursor, ct::access, 3);
      return;
    }
    case 145:
      brk_call(status, pool, ccb, node);
      return;
    case 147:
      // An OPEN takes a call descriptor of its own without lists: the cursor's statement is
      // attached through it, so that a cursor opened and closed without a FETCH runs.
      brk_add(pool, ccb, brk_statements, 1);
      brk_add(pool, ccb, brk_descriptor_words, 9);
      return;
    case 148: {
      brk_add(pool, ccb, brk_statements, 1);
      std::int32_t cursor = 0;
      const std::int32_t reference = brk_first_reference(pool, rd(pool, node, node::attributes), brk_t::cursor);
      spgsa3_c(pool, rd(pool, reference, attribute::symbol), brk_cursor, &cursor);
      // The cursor's lists give the size, so the cursor's record must be complete by now. Without
      // a record the statement still counts, but adds no descriptor words.
      if (cursor != 0) {
        brk_add(pool, ccb, brk_descriptor_words, sql_words(cursor, ct::inputs, ct::outputs, ct::old_table, ct::new_table));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Opens a declaration. The bracket symbol, the current statement node and the attribute chain
// being collected go onto three separate stacks, so declarations can nest; sphed3_c takes the
// chain back when the phrase closes. A failure part way leaves the earlier pushes in place, so the
// caller must stop on a bad status.
void sphsd3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  constexpr std::int32_t module_routine = 29;
  std::int32_t bracket = 0;
  spcsy2_c(status, pool, &bracket, nullptr, 0, 0, rd(pool, ccb, ccb::current_routine), rd(pool, ccb, ccb::current_block),
           brk_t::bracket, 1);
  if (*status != 0) return;
  sppus3_c(status, pool, ccb + ccb::open_declaration_stack, bracket);
  if (*status != 0) return;
  wr(pool, bracket, symbol::uses, rd(pool, bracket, symbol::uses) + 1);
  sppus3_c(status, pool, ccb + ccb::node_stack, rd(pool, ccb, ccb::latest_statement));
  if (*status == 0) sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, rd(pool, ccb, ccb::object_attributes));
  if (*status != 0) return;
  // The declaration starts without a statement node; the outer one has just been saved.
  wr(pool, ccb, ccb::latest_statement, 0);
  std::int32_t text = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), brk_text, &text, 0);
  if (*status != 0) return;
  if (rd(pool, ccb, ccb::current_action) == module_routine) {
    // Here the text begins behind the current token instead of at it: a token at offset 10 of
    // length 6 gives 16.
    wr(pool, text, bt::start, rd(pool, ccb, ccb::token_offset) + rd(pool, ccb, ccb::token_length));
  }
  // The text record leads the new chain, and sphed3_c relies on finding it in first place to fill
  // in the length.
  wr(pool, ccb, ccb::object_attributes, text);
}

// Closes a declaration in this order: measure the text, hand the collected attributes to the
// declared symbols, file references to them with the enclosing declaration, restore the outer
// chain, then do the work that depends on the type of symbol closed.
void sphed3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser) {
  *status = 0;
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  const std::int32_t chain = rd(pool, ccb, ccb::object_attributes);
  // Text starting at 10 whose last token stands at 40 with length 1 gets length 31. A chain that
  // no longer begins with a text record has nothing to measure.
  if (action != 2 && chain != 0 && rd(pool, chain, attribute::kind) == brk_text) {
    wr(pool, chain, bt::length,
       rd(pool, ccb, ccb::token_offset) + rd(pool, ccb, ccb::token_length) - rd(pool, chain, bt::start));
  }

  std::int32_t references = 0;
  bool first = true;
  bool row_open = false;
  for (;;) {
    const std::int32_t s = sppop3_c(pool, ccb + ccb::open_declaration_stack);
    if (s == 0) break;
    if (const std::int32_t previous = rd(pool, ccb, ccb::root_symbol); previous != 0) {
      wr(pool, previous, symbol::uses, rd(pool, previous, symbol::uses) - 1);
    }
    // Each popped symbol becomes the root in turn. As the names come off last first, the root left
    // after the loop is the first name declared, and the switch below works on that one.
    wr(pool, ccb, ccb::root_symbol, s);
    if (chain != 0) {
      std::int32_t given = chain;
      // The first symbol popped receives the chain itself and each further one a copy. Sharing one
      // chain would let the deletion of one symbol destroy the attributes of the others.
      if (!first) spcoa3_c(status, pool, ccb, chain, &given);
      if (*status != 0) return;
      spale3_c(pool, s + symbol::attributes, given);
    }
    first = false;
    std::int32_t reference = 0;
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::reference, &reference, s);
    if (*status != 0) return;
    // The stack gives the names of one declaration last first: the chain keeps text order,
    // so that DECLARE a, b ... initialises a before b.
    wr(pool, reference, attribute::next, references);
    references = reference;
    // Inside a ROW a field is closed on its own: the loop ends after one symbol and the count of
    // names declared together is left for the declaration around it.
    if (rd(pool, ccb, ccb::row_depth) > 0) {
      row_open = true;
      break;
    }
    // With three names the count goes 2, 1, 0, and the loop ends after the third.
    if (brk_add(pool, ccb, ccb::declared_together, -1) <= 0) break;
  }
  if (!row_open) wr(pool, ccb, ccb::declared_together, 0);

  // The references pass to the enclosing declaration. At the outermost level nobody takes them, so
  // they are deleted, which also takes back the uses they had counted.
  if (const std::int32_t enclosing = sprop3_c(pool, ccb + ccb::open_declaration_stack, 0); enclosing != 0) {
    spale3_c(pool, enclosing + symbol::attributes, references);
  } else {
    while (references != 0) spdat3_c(pool, ccb, &references);
  }
  // Brings back the chain that the enclosing phrase was collecting when this one opened.
  wr(pool, ccb, ccb::object_attributes, sppop3_c(pool, ccb + ccb::saved_attribute_stack));

  const std::int32_t closed = rd(pool, ccb, ccb::root_symbol);
  switch (rd(pool, closed, symbol::type)) {
    case brk_t::procedure:
    case brk_t::function:
      brk_close_routine(pool, ccb, closed);
      break;
    case brk_t::trigger:
      brk_close_trigger(status, pool, ccb, closed, parser);
      break;
    case brk_t::handler:
      brk_close_handler(status, pool, ccb, closed, parser);
      break;
    case brk_t::cursor: {
      const std::int32_t cursor = rd(pool, ccb, ccb::latest_cursor);
      // A cursor with scroll set to 1 needs one input more than its query has markers.
      if (rd(pool, cursor, ct::scroll) == 1) wr(pool, cursor, ct::inputs, rd(pool, cursor, ct::inputs) + 1);
      // Ends the association with this cursor; a later CALL or query would otherwise be counted
      // into it.
      wr(pool, ccb, ccb::latest_cursor, 0);
      break;
    }
    default:
      break;
  }
  if (*status != 0) return;
  // Only these actions take the saved statement node back; under other actions this routine leaves
  // the node stack alone.
  if (action == 3 || action == 4 || action == 58 || action == 67 || action == 82 || action == 83) {
    wr(pool, ccb, ccb::latest_statement, sppop3_c(pool, ccb + ccb::node_stack));
  }
  wr(pool, ccb, brk_current_date, 0);
}

// Opens a statement. The chain in progress is saved and a record for the statement's text is
// pushed above it, and sphes3_c pops the two in reverse order. A statement met outside a routine
// also gets an implicit procedure to live in.
void sphss3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser) {
  constexpr std::int32_t joined_table = 76;
  constexpr std::int32_t data_statement = 152;
  constexpr std::int32_t get_diagnostics = 170;
  constexpr std::int32_t case_statement = 92;
  constexpr std::int32_t diagnostics_operation = 25;
  *status = 0;
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  // Within an open query no new bracket is made, so nothing is pushed here; a nested data
  // statement only raises the depth.
  if (rd(pool, ccb, ccb::query_terms) >= 1) {
    if (action == data_statement) brk_add(pool, ccb, ccb::sql_depth, 1);
    return;
  }
  sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, rd(pool, ccb, ccb::object_attributes));
  if (*status != 0) return;
  wr(pool, ccb, ccb::object_attributes, 0);
  const std::int32_t at = rd(pool, ccb, ccb::token_offset);
  if (action == joined_table || action == data_statement) {
    std::int32_t q = 0;
    spbat3_c(status, pool, at, attribute::sql_statement, &q, 0);
    if (*status != 0) return;
    wr(pool, ccb, ccb::sql_depth, 1);
    wr(pool, ccb, ccb::query_terms, 1);
    // When a cursor is being declared, the SQL text starts at the position noted for its query and
    // not at the current token.
    wr(pool, q, bt::start, rd(pool, ccb, ccb::latest_cursor) != 0 ? rd(pool, ccb, brk_cursor_query) : at);
    wr(pool, q, bt::node, rd(pool, ccb, ccb::latest_statement));
    // Pushed after the saved chain, so that it is the first thing sphes3_c pops. This branch
    // returns before the implicit procedure is considered.
    sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, q);
    return;
  }
  if (action == get_diagnostics) {
    wr(pool, ccb, brk_diagnostics_statement, 1);
  } else if (rd(pool, ccb, brk_diagnostics_statement) > 0) {
    // The flag left by an earlier GET DIAGNOSTICS makes the next statement opened run this
    // operation once; the flag is cleared only if that succeeds.
    spc1t3_c(status, pool, ccb, diagnostics_operation, parser, action);
    if (*status != 0) return;
    wr(pool, ccb, brk_diagnostics_statement, 0);
  }
  std::int32_t a = 0;
  spbat3_c(status, pool, at, brk_text, &a, 0);
  if (*status != 0) return;
  wr(pool, a, bt::start, at);
  wr(pool, a, bt::node, rd(pool, ccb, ccb::latest_statement));
  sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, a);
  if (*status != 0) return;
  if (action == case_statement) {
    wr(pool, ccb, brk_case_operand, 1);
    return;
  }
  if (rd(pool, ccb, ccb::routine_symbol) != 0) return;

  // A statement without a routine head: it becomes the implicit procedure "_1".
  static constexpr std::uint8_t implicit_name[] = {'_', '1'};
  wr(pool, ccb, ccb::implicit_routine, 1);
  wr(pool, ccb, ccb::generate, 1);
  std::int32_t routine = 0;
  make_stored_symbol(status, pool, &routine, implicit_name, 2, 0, 0, brk_t::procedure);
  if (*status != 0) return;
  spisy2_c(pool, ccb, routine);
  wr(pool, routine, symbol::uses, rd(pool, routine, symbol::uses) + 1);
  // The statement's procedure is both the current routine and the root symbol, as if a routine
  // head had been parsed.
  wr(pool, ccb, ccb::routine_symbol, routine);
  wr(pool, ccb, ccb::root_symbol, routine);
  std::int32_t k = 0;
  spbat3_c(status, pool, at, attribute::routine, &k, 0);
  if (*status != 0) return;
  // A starting value; brk_call raises it to modifies_sql if the statement turns out to be a CALL.
  wr(pool, k, rt::access, rt::reads_sql);
  // Written straight into the symbol's attribute word, so the record becomes the head of the
  // chain.
  wr(pool, routine, symbol::attributes, k);
}

// Closes what sphss3_c opened: measures the text, matches names and compiles if it was SQL, hangs
// the records on the statement node, counts resources and restores the outer chain. With nothing
// on the stack it only resets the words at the end.
void sphes3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  *status = 0;
  if (std::int32_t q = sppop3_c(pool, ccb + ccb::saved_attribute_stack); q != 0) {
    const std::int32_t node = rd(pool, ccb, ccb::latest_statement);
    wr(pool, q, bt::length, rd(pool, ccb, ccb::token_offset) + rd(pool, ccb, ccb::token_length) - rd(pool, q, bt::start));
    if (const std::int32_t routine = rd(pool, ccb, ccb::latest_routine); routine != 0) {
      // The routine record keeps one text span, so each closed statement overwrites that of the
      // one before.
      wr(pool, routine, rt::text_start, rd(pool, q, bt::start));
      wr(pool, routine, rt::text_length, rd(pool, q, bt::length));
    }
    // Remembered now, because the depth is reset just below while the later steps still need to
    // know whether this was SQL.
    const bool sql = rd(pool, ccb, ccb::sql_depth) != 0;
    if (sql) {
      wr(pool, ccb, ccb::sql_depth, 0);
      wr(pool, ccb, ccb::query_terms, 0);
      wr(pool, ccb, ccb::keep_case, 1);
      spmtc3_c(status, pool, ccb, node, q);
      // Reset before the status is looked at, so that a failed match does not leave the setting on
      // for the following text.
      wr(pool, ccb, ccb::keep_case, 0);
      if (*status == 0 && rd(pool, q, bt::compiled) == 0) {
        // The statement's own references follow q, the node's (its INTO targets) come
        // after them: the compile reads the chain q will lead on the node.
        std::int32_t last = q;
        while (rd(pool, last, attribute::next) != 0) last = rd(pool, last, attribute::next);
        if (node != 0) wr(pool, last, attribute::next, rd(pool, node, node::attributes));
        spcmp3_c(status, pool, ccb, q, text);
        // Undoes the temporary join whether or not the compile succeeded. If it stayed, the node's
        // records would hang on two chains at once.
        wr(pool, last, attribute::next, 0);
      }
      // The collected attributes and aliases have served the matching and the compile and are
      // deleted now. The scratch status keeps the deletions from overwriting a compile failure.
      for (std::int32_t word : {ccb::object_attributes, ccb::alias_list}) {
        std::int32_t scratch = 0;
        spdal3_c(&scratch, pool, ccb, rd(pool, ccb, word), item_attribute, 0);
        wr(pool, ccb, word, 0);
      }
      if (*status != 0) {
        spdat3_c(pool, ccb, &q);
        return;
      }
    }
    if (node == 0) {
      // No statement node to carry them (the builder made none): the records go.
      std::int32_t scratch = 0;
      // For SQL the collected chain was already deleted above.
      if (!sql) spdal3_c(&scratch, pool, ccb, rd(pool, ccb, ccb::object_attributes), item_attribute, 0);
      wr(pool, ccb, ccb::object_attributes, 0);
      while (q != 0) spdat3_c(pool, ccb, &q);
    } else {
      // q leads the references the name matching filed after it.
      std::int32_t last = q;
      while (rd(pool, last, attribute::next) != 0) last = rd(pool, last, attribute::next);
      wr(pool, last, attribute::next, rd(pool, node, node::attributes));
      // The node's chain now runs q, the references filed behind q, then what the node had before.
      // For other statements the collected attributes follow at the end.
      wr(pool, node, node::attributes, q);
      if (!sql) spale3_c(pool, node + node::attributes, rd(pool, ccb, ccb::object_attributes));
      // The node owns these records from here on, so the control block must let go of them.
      wr(pool, ccb, ccb::object_attributes, 0);
      brk_statement_kind(status, pool, ccb, node, q);
      if (*status != 0) return;
    }
    // q was popped first, so this entry is the chain that sphss3_c saved when the statement
    // opened.
    wr(pool, ccb, ccb::object_attributes, sppop3_c(pool, ccb + ccb::saved_attribute_stack));
  }
  // These words describe a single statement and must not carry over into the next.
  wr(pool, ccb, ccb::marker_arguments, 0);
  wr(pool, ccb, ccb::into_offset, 0);
  wr(pool, ccb, brk_current_date, 0);
}

}  // namespace tavik::psm
