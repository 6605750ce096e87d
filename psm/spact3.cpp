/*
 * Answers, by grammar action number, which symbol type, lookup class and node kind an action
 * stands for, and does the bookkeeping an action needs before its main work. The answers come from
 * tables filled at compile time. spmis3_c picks the pre-step of an action and applies it to the
 * control block, which holds all the shared state: current routine and block, compound, handler
 * counts and the scope stacks. An opening action pushes what its closing action later pops in
 * reverse, so the two must stay paired. Name parts are gathered from the current token into the
 * same control block.
 */
#include "psm/spact3.h"

#include <algorithm>
#include <array>

#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/spcnt3.h"
#include "psm/spc1t3.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "runtime/parse/grammar_adaptors.h"
#include "runtime/text/encodings.h"

namespace tavik::psm {

namespace {

// Highest action number. The tables are indexed directly by action, so each has one slot more than
// this, with slot 0 included.
constexpr std::int32_t act_last_action = 382;

// An action without a row reads as type 0 and class 0. Type 0 alone does not prove that a row is
// absent: action 355 has type 0 with class 37. The literal rows are the reverse case, such as 371
// with type 7 and class 0.
struct ActNaming {
  std::int32_t action;
  std::int32_t type;
  std::int32_t lookup_class;
};
// What a declaring (category 3), looking-up (11) or literal (5) action names.
constexpr std::array<ActNaming, 44> act_naming_table = {{
    {9, 27, 36},   {22, 41, 32},  {23, 42, 33},  {59, 37, 37},  {75, 35, 30},  {284, 32, 27}, {287, 45, 35},
    {335, 26, 37}, {336, 24, 8},  {337, 25, 9},  {341, 22, 7},  {342, 28, 13}, {343, 28, 12}, {344, 17, 3},
    {345, 16, 1},  {346, 48, 37}, {347, 17, 2},  {348, 33, 28}, {349, 34, 26}, {350, 23, 37}, {351, 43, 31},
    {354, 38, 37}, {355, 0, 37},  {356, 36, 29}, {357, 22, 6},  {358, 24, 8},  {359, 25, 9},  {360, 30, 10},
    {361, 29, 11}, {362, 30, 10}, {367, 18, 37}, {368, 19, 37}, {369, 20, 37},
    // Literals: the literal type handed to the literal routine.
    {371, 7, 0},   {372, 8, 0},   {373, 14, 0},  {374, 6, 0},   {375, 2, 0},   {376, 9, 0},   {377, 10, 0},
    {379, 11, 0},  {380, 3, 0},   {381, 4, 0},   {382, 5, 0},
}};

// The table by action number, made once: a naming is one read, not a search of the table.
constexpr std::array<ActNaming, act_last_action + 1> act_naming_by_action = [] {
  std::array<ActNaming, act_last_action + 1> by_action{};
  // A later row for the same action overwrites an earlier one here; the check below catches that
  // when the two differ. A row whose action exceeds act_last_action indexes past the array, which
  // constant evaluation rejects at compile time.
  for (const ActNaming& n : act_naming_table) by_action[static_cast<std::size_t>(n.action)] = n;
  return by_action;
}();

// Compares each row with what its slot ended up holding. If 342 were listed with class 13 and
// again with class 12, the slot would keep 12 and the first row would no longer match. Identical
// repeats pass.
constexpr bool act_naming_actions_distinct() {
  for (const ActNaming& n : act_naming_table) {
    if (act_naming_by_action[static_cast<std::size_t>(n.action)].type != n.type ||
        act_naming_by_action[static_cast<std::size_t>(n.action)].lookup_class != n.lookup_class) {
      return false;
    }
  }
  return true;
}
static_assert(act_naming_actions_distinct(), "an action names one type and one lookup class");

// Any number is accepted: one outside the table yields type 0 and class 0, the same answer as an
// action without a row.
constexpr ActNaming act_naming(std::int32_t action) {
  return action >= 0 && action <= act_last_action ? act_naming_by_action[static_cast<std::size_t>(action)]
                                                  : ActNaming{action, 0, 0};
}

// Node kind of each action that makes an operator, keyword or statement node.
constexpr std::array<std::int32_t, act_last_action + 1> act_node_kinds = [] {
  std::array<std::int32_t, act_last_action + 1> k{};
  constexpr std::array<std::array<std::int32_t, 2>, 70> pairs = {{
      {55, 174},  {56, 173},  {72, 139},  {216, 139}, {84, 2},    {234, 2},   {89, 135},  {112, 171}, {113, 172},
      {115, 180}, {127, 165}, {128, 166}, {129, 161}, {130, 162}, {131, 163}, {132, 164}, {133, 167}, {134, 158},
      {135, 159}, {136, 154}, {137, 155}, {138, 156}, {139, 157}, {140, 160}, {141, 151}, {142, 150}, {143, 152},
      {144, 153}, {145, 170}, {146, 168}, {147, 169}, {150, 141}, {151, 143}, {154, 140}, {155, 142}, {156, 144},
      {157, 147}, {158, 148}, {168, 149}, {169, 137}, {217, 14},  {218, 13},  {219, 12},  {220, 30},  {221, 29},
      {223, 8},   {224, 9},   {225, 4},   {226, 6},   {227, 5},   {228, 7},   {229, 181}, {235, 3},   {240, 31},
      {270, 125}, {271, 127}, {272, 124}, {273, 126}, {274, 19},  {275, 128}, {276, 129}, {288, 47},  {289, 51},
      {290, 50},  {291, 49},  {292, 48},  {293, 52},  {0, 0},     {0, 0},     {0, 0},
  }};
  // Rows of {0, 0} only fill up the array and are skipped. An action with no pair keeps kind 0,
  // meaning that it makes no node. Several actions may share a kind: 72 and 216 both give 139.
  for (const auto& [action, kind] : pairs) {
    if (action != 0) k[static_cast<std::size_t>(action)] = kind;
  }
  return k;
}();

// Field words of the attributes the pre-step touches.
constexpr std::int32_t act_compound_continue = 6;
constexpr std::int32_t act_compound_inherited = 7;  // an enclosing compound declares a CONTINUE handler
constexpr std::int32_t act_compound_atomic = 11;
constexpr std::int32_t act_handler_type = 3;
constexpr std::int32_t act_handler_conditions = 4;
// A value of the act_handler_type word, not a word number, although both constants are 3.
constexpr std::int32_t act_handler_undo = 3;
// Also a value: the symbol type given to a label that stands before a compound.
constexpr std::int32_t act_compound_label_type = 29;

// Returns the value after the change, which act_open_scope uses for the deepest nesting and
// act_close_row to see whether the outermost ROW has ended.
std::int32_t act_add(MemPool* pool, std::int32_t ccb, std::int32_t word, std::int32_t delta) {
  const std::int32_t value = rd(pool, ccb, word) + delta;
  wr(pool, ccb, word, value);
  return value;
}

// Does nothing once status is non-zero, so several pushes can follow one another with a single
// check at the end; the first failure is the one reported. The stack is given as a word offset
// within the control block.
void act_push(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t stack, std::int32_t value) {
  if (*status == 0) sppus3_c(status, pool, ccb + stack, value);
}

// Saves the routine number first and the block number second; act_close_scope depends on that
// order. The 0 goes on scope_stack ahead of any label of the new scope. A failed push returns
// before any counter or current number changes.
void act_open_scope(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action) {
  act_push(status, pool, ccb, ccb::scope_save_stack, rd(pool, ccb, ccb::current_routine));
  act_push(status, pool, ccb, ccb::scope_save_stack, rd(pool, ccb, ccb::current_block));
  act_push(status, pool, ccb, ccb::scope_stack, 0);
  if (*status != 0) return;
  if (action == 30) wr(pool, ccb, ccb::current_routine, spico3_c(pool, ccb + ccb::routine_counter));
  if (action == 56) {
    const std::int32_t nesting = act_add(pool, ccb, ccb::nesting, 1);
    // Closing a compound lowers nesting but leaves this maximum alone. Two compounds one after the
    // other give a deepest nesting of 1, one inside the other gives 2.
    wr(pool, ccb, ccb::deepest_nesting, std::max(rd(pool, ccb, ccb::deepest_nesting), nesting));
    act_add(pool, ccb, ccb::begins, 1);
  }
  if (action == 321) act_add(pool, ccb, ccb::row_depth, 1);
  const std::int32_t block = spico3_c(pool, ccb + ccb::block_counter);
  wr(pool, ccb, ccb::current_block, block);
  const std::int32_t label = rd(pool, ccb, ccb::waiting_label);
  if ((action == 56 || action == 104 || action == 105 || action == 107) && label != 0) {
    if (action == 56) wr(pool, label, symbol::type, act_compound_label_type);
    // The label joins the new scope only if its symbol already carries the number of the block
    // just opened; a waiting label of another block is left off the stack and its use count stays
    // as it was.
    if (rd(pool, label, symbol::block) == block) {
      sppus3_c(status, pool, ccb + ccb::scope_stack, label);
      if (*status == 0) wr(pool, label, symbol::uses, rd(pool, label, symbol::uses) + 1);
    }
  }
}

// The end of a ROW type: its fields become a ROW data type on the declared symbol, and
// the names declared with it get copies once the outermost ROW is complete.
void act_close_row(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  const std::int32_t declared = sprop3_c(pool, ccb + ccb::open_declaration_stack, 0);
  std::int32_t row = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::data_type, &row, psm_type::row);
  if (*status != 0) return;
  // The field list must be read from the symbol before the next line overwrites it with the ROW
  // type, or the fields would be lost.
  wr(pool, row, attribute::type_fields, rd(pool, declared, symbol::attributes));
  wr(pool, declared, symbol::attributes, row);
  // A ROW nested in another stops here: names declared together get their copies only when the
  // depth is back to 0.
  if (act_add(pool, ccb, ccb::row_depth, -1) != 0) return;
  // Offset 0 is the symbol that already owns the row, so the loop covers only the others. With
  // three names declared together it visits offsets -2 and -1. Each gets its own copy, so that no
  // two symbols share one attribute chain.
  for (std::int32_t i = rd(pool, ccb, ccb::declared_together) - 1; i >= 1; --i) {
    const std::int32_t other = sprop3_c(pool, ccb + ccb::open_declaration_stack, -i);
    std::int32_t copy = 0;
    spcoa3_c(status, pool, ccb, row, &copy);
    if (*status != 0) return;
    wr(pool, other, symbol::attributes, copy);
  }
}

// Undoes act_open_scope. For action 55 a compound lies on scope_save_stack above the two saved
// numbers and has to come off first; otherwise its index would be taken for the block number.
void act_close_scope(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action) {
  if (action == 55) {
    const std::int32_t compound = sppop3_c(pool, ccb + ccb::scope_save_stack);
    wr(pool, ccb, ccb::compound, compound);
    const bool continues =
        rd(pool, compound, act_compound_continue) == 1 || rd(pool, compound, act_compound_inherited) == 1;
    // Recomputed from the popped compound, so the flag holds if that compound has a CONTINUE
    // handler itself or inherited one from an enclosing compound.
    wr(pool, ccb, ccb::continue_handler, continues ? 1 : 0);
    act_add(pool, ccb, ccb::nesting, -1);
  }
  if (action == 3) wr(pool, ccb, ccb::compound, 0);
  if (action == 319) {
    act_close_row(status, pool, ccb);
    if (*status != 0) return;
  }
  // Block before routine, the reverse of the pushes. A ROW that failed to close has already
  // returned, with its saved numbers still on the stack.
  wr(pool, ccb, ccb::current_block, sppop3_c(pool, ccb + ccb::scope_save_stack));
  wr(pool, ccb, ccb::current_routine, sppop3_c(pool, ccb + ccb::scope_save_stack));
  sprst3_c(status, pool, ccb);
}

// What the pre-step does for an action; most actions have none.
enum class ActPreStep : std::uint8_t {
  none,
  open_scope,
  close_scope,
  save_attributes,
  atomic,
  condition,
  query_term,
  into_none,
  into_start
};

// The open and close groups must stay balanced: an opening action leaves two words on
// scope_save_stack and a closing one takes two, or three for action 55. Moving an action out of
// one group without its partner would make later scopes restore the wrong numbers.
constexpr ActPreStep act_pre_step_of(std::int32_t action) {
  switch (action) {
    case 30:
    case 56:
    case 104:
    case 105:  // a FOR loop naming its cursor: its END FOR closes a scope as well
    case 107:
    case 321:
      return ActPreStep::open_scope;
    case 55:
    case 3:
    case 103:
    case 106:
    case 108:
    case 110:
    case 319:
      return ActPreStep::close_scope;
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 60:
    case 61:
    case 62:
      return ActPreStep::save_attributes;
    case 57:
      return ActPreStep::atomic;
    case 63:
      return ActPreStep::condition;
    case 73:
      return ActPreStep::query_term;
    case 166:
      return ActPreStep::into_none;
    case 167:
      return ActPreStep::into_start;
    default:
      return ActPreStep::none;
  }
}

// The pre-step by action number, made once: a parse asks it for every action it reduces.
constexpr std::array<ActPreStep, act_last_action + 1> act_pre_steps = [] {
  std::array<ActPreStep, act_last_action + 1> steps{};
  for (std::int32_t a = 0; a <= act_last_action; ++a) steps[static_cast<std::size_t>(a)] = act_pre_step_of(a);
  return steps;
}();
// The loop below indexes act_pre_steps by positions of the public table, so both must have the
// same size.
static_assert(pre_step_last_action == act_last_action);

}  // namespace

// Derived from act_pre_steps, so a new case in act_pre_step_of shows up here without a second list
// to maintain.
const std::array<bool, pre_step_last_action + 1> pre_step_actions = [] {
  std::array<bool, pre_step_last_action + 1> has{};
  for (std::size_t a = 0; a < has.size(); ++a) has[a] = act_pre_steps[a] != ActPreStep::none;
  return has;
}();

// Runs before the main work of the action, as spppt3_c does for BEGIN. An action without a
// pre-step leaves the control block untouched and gives status 0.
void spmis3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action) {
  *status = 0;
  if (!has_pre_step(action)) return;
  switch (act_pre_steps[static_cast<std::size_t>(action)]) {
    case ActPreStep::open_scope:
      act_open_scope(status, pool, ccb, action);
      return;
    case ActPreStep::close_scope:
      act_close_scope(status, pool, ccb, action);
      return;
    case ActPreStep::save_attributes:
      // The list is saved before it is cleared, and a failed push returns with it intact. The
      // object that follows then starts with an empty attribute list and no latest statement.
      act_push(status, pool, ccb, ccb::saved_attribute_stack, rd(pool, ccb, ccb::object_attributes));
      if (*status != 0) return;
      wr(pool, ccb, ccb::object_attributes, 0);
      wr(pool, ccb, ccb::latest_statement, 0);
      // In this group only 60, 61 and 62 reach this; they also raise the count of handlers and of
      // open handlers.
      if (action >= 60) {
        act_add(pool, ccb, ccb::handlers, 1);
        act_add(pool, ccb, ccb::open_handlers, 1);
      }
      return;
    case ActPreStep::atomic:
      wr(pool, rd(pool, ccb, ccb::compound), act_compound_atomic, 1);
      return;
    case ActPreStep::condition: {
      const std::int32_t handler = rd(pool, ccb, ccb::latest_handler);
      wr(pool, handler, act_handler_conditions, rd(pool, handler, act_handler_conditions) + 1);
      return;
    }
    case ActPreStep::query_term:
      act_add(pool, ccb, ccb::query_terms, 1);
      act_add(pool, ccb, ccb::sql_depth, -1);
      return;
    case ActPreStep::into_none:
      wr(pool, ccb, ccb::into_targets, 0);
      return;
    case ActPreStep::into_start:
      wr(pool, ccb, ccb::into_offset, rd(pool, ccb, ccb::token_offset));
      // Starts at 1 because the action already stands for the first target; into_none sets 0 for a
      // statement without INTO.
      wr(pool, ccb, ccb::into_targets, 1);
      return;
    case ActPreStep::none:
      return;
  }
}

std::int32_t sptyp3_c(std::int32_t action) { return act_naming(action).type; }
std::int32_t spslt3_c(std::int32_t action) { return act_naming(action).lookup_class; }

// Gives 0 for an action that makes no node or lies outside the table. Action 223, for example,
// gives 8, the kind of an "=" comparison.
std::int32_t sptpp3_c(std::int32_t action) {
  return action >= 0 && action <= act_last_action ? act_node_kinds[static_cast<std::size_t>(action)] : 0;
}

// Adds the current token as one part of a possibly qualified name. Offsets and lengths count
// characters, and text holds three bytes for each. A name that is too long is diagnosed and cut to
// longest_name while status stays 0; only a failed record allocation sets status.
void spsid3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  *status = 0;
  const std::int32_t offset = rd(pool, ccb, ccb::token_offset);
  const std::int32_t length = rd(pool, ccb, ccb::token_length);
  // The whole token, delimiting quotes included. A delimited name may therefore exceed
  // longest_name here without a diagnostic, as long as its length without the quotes does not.
  std::int32_t taken = length;
  if (rd(pool, ccb, ccb::current_action) == 370) {
    if (length > longest_name) {
      spbed3_c(pool, ccb, status_host_name_too_long, nullptr, 0, 0, 1);
      taken = longest_name;
    }
  } else if (length > longest_name &&  // without its quotes a name is never longer than its token
             sptle3_c(1, text, offset, length, 3) > longest_name) {
    spbed3_c(pool, ccb, status_name_too_long, text, 3 * offset, length, 3);
    taken = longest_name;
  }
  // The part count must be 0 when a new name begins, or name_start would remain that of the
  // previous name.
  if (rd(pool, ccb, ccb::identifier_part_count) == 0) wr(pool, ccb, ccb::name_start, offset);
  // Every name part takes a record of the longest name, which nothing reads past the part's
  // length: only its head and its text are written.
  const std::int32_t p = new_uncleared_record(pool, 4 * part::words);
  if (p == 0) {
    *status = status_out_of_memory;
    return;
  }
  std::fill_n(address(pool, p, 0), part::text, 0);
  // A delimited name keeps all its characters; nothing longer than the record reaches it.
  taken = std::min(taken, 4 * (part::words - part::text));
  wr(pool, p, part::length, taken);
  wr(pool, p, part::position, offset);
  // Narrowed here, as the general move to 8 bits would: a name is a few characters, and the
  // move's set-up cost more than its loop for every name part of a routine.
  auto* part_text = reinterpret_cast<std::uint8_t*>(address(pool, p, part::text));
  const std::uint8_t* from = text + 3 * static_cast<std::ptrdiff_t>(offset);
  for (std::int32_t i = 0; i < taken; ++i)
    part_text[i] = narrowed_char(from + 3 * static_cast<std::ptrdiff_t>(i));
  // Spans from the first part to the end of this one, separators included. For S.Q with S at
  // offset 10 and Q at 12, the second call stores 12 - 10 + 1 = 3.
  wr(pool, ccb, ccb::name_length, offset - rd(pool, ccb, ccb::name_start) + length);
  act_add(pool, ccb, ccb::identifier_part_count, 1);
  spale3_c(pool, ccb + ccb::identifier_parts, p);
}

// Makes a node without operands for the current action and hands it to the parser as the value of
// the production. The action needs an entry in act_node_kinds, or the node is requested with kind
// 0. On failure the parser's value is left alone.
void spc1n3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser) {
  std::int32_t node = 0;
  spasn2_c(status, pool, ccb, rd(pool, ccb, ccb::token_offset), &node, sptpp3_c(rd(pool, ccb, ccb::current_action)),
           0, 0, 0, 0);
  if (*status == 0) grpva3_c(parser, 0, node);
}

// Opens a compound by running action 56 itself, pre-step first, so that the new block is current
// when spcnt3_c works. If the latest handler is an UNDO handler, the undo operation is added
// directly after, inside that compound. A failure in either step returns before the handler is
// looked at.
void spppt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  constexpr std::int32_t begin = 56;
  constexpr std::int32_t undo_operation = 26;
  constexpr std::int32_t undo_action = 184;
  spmis3_c(status, pool, ccb, begin);
  if (*status == 0) spcnt3_c(status, pool, ccb, begin, nullptr);
  if (*status != 0) return;
  if (rd(pool, rd(pool, ccb, ccb::latest_handler), act_handler_type) == act_handler_undo) {
    spc1t3_c(status, pool, ccb, undo_operation, nullptr, undo_action);
  }
}

}  // namespace tavik::psm
