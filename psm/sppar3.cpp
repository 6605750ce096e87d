#include "psm/sppar3.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spbrk3.h"
#include "psm/spcnt3.h"
#include "psm/spd1a3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spiex3.h"
#include "psm/spmemc.h"
#include "psm/spsql3.h"
#include "psm/spsym3.h"
#include "runtime/parse/grammar_adaptors.h"
#include "runtime/parse/parser_run.h"
#include "runtime/parse/scanner_scan.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t par_last_action = 382;
constexpr std::int32_t par_end_action = 1;
constexpr std::int32_t par_categories = 26;
constexpr std::int32_t par_text_max = 80;  // of an error record's error and repair texts

// Action numbers of each category, as ranges (first, last).
struct ParRanges {
  std::int32_t category;
  std::initializer_list<std::pair<std::int32_t, std::int32_t>> ranges;
};

constexpr std::array<std::int8_t, par_last_action + 1> par_build_categories() {
  const ParRanges table[] = {
      {1, {{1, 1}, {5, 6}, {40, 46}, {148, 149}, {338, 340}}},
      {2, {{30, 30}, {57, 57}, {63, 63}, {73, 73}, {166, 167}, {319, 319}, {321, 321}}},
      {3, {{22, 23}, {59, 59}, {335, 337}, {341, 342}, {344, 346}, {350, 350}, {355, 355}, {360, 360}}},
      {4, {{363, 363}, {370, 370}}},
      {5, {{371, 377}, {379, 382}}},
      {7, {{49, 49}, {54, 54}, {76, 76}, {92, 92}, {152, 152}, {170, 170}}},
      {8, {{7, 7}, {47, 47}}},
      {9, {{10, 10}, {29, 29}}},
      {10, {{2, 4}, {8, 8}, {58, 58}, {67, 67}, {82, 83}}},
      {11, {{9, 9}, {75, 75}, {284, 284}, {287, 287}, {343, 343}, {347, 349}, {351, 351}, {354, 354},
            {356, 359}, {361, 362}, {367, 369}}},
      {13, {{296, 317}, {323, 334}, {365, 366}, {378, 378}}},
      {14, {{11, 13}, {31, 35}, {60, 62}, {64, 66}, {68, 69}, {116, 126}, {159, 164}, {249, 251}}},
      {15, {{294, 294}}},
      {16, {{352, 353}}},
      {17, {{89, 89}, {115, 115}, {217, 229}, {234, 235}, {270, 276}}},
      {18, {{87, 88}, {236, 238}, {285, 286}}},
      {19, {{26, 26}, {48, 48}, {53, 53}, {55, 56}, {72, 72}, {84, 86}, {90, 91}, {93, 114}, {127, 147},
            {150, 151}, {154, 158}, {168, 169}, {171, 171}}},
      {20, {{27, 27}, {205, 206}, {214, 214}}},
      {21, {{28, 28}, {36, 39}, {70, 71}, {74, 74}, {77, 81}, {153, 153}, {165, 165}, {318, 318}, {320, 320},
            {322, 322}, {364, 364}}},
      {23, {{172, 204}, {239, 239}, {241, 248}, {252, 253}, {257, 268}, {288, 293}, {295, 295}}},
      {24, {{50, 52}, {207, 213}, {215, 215}, {230, 233}, {254, 256}, {269, 269}, {277, 283}}},
      {25, {{216, 216}, {240, 240}}},
      {26, {{14, 21}, {24, 25}}},
  };
  std::array<std::int8_t, par_last_action + 1> categories{};
  for (const ParRanges& c : table) {
    for (const auto& [first, last] : c.ranges) {
      for (std::int32_t a = first; a <= last; ++a) {
        // A number in two categories is marked, and refused below.
        auto& slot = categories[static_cast<std::size_t>(a)];
        slot = static_cast<std::int8_t>(slot == 0 ? c.category : -1);
      }
    }
  }
  return categories;
}

constexpr std::array<std::int8_t, par_last_action + 1> par_category_of = par_build_categories();

constexpr bool par_every_action_has_a_category() {
  for (std::int32_t a = 1; a <= par_last_action; ++a) {
    if (par_category_of[static_cast<std::size_t>(a)] <= 0) return false;
  }
  return true;
}
static_assert(par_every_action_has_a_category(), "every action number has exactly one category");

// What a category routine is handed.
struct ParStep {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  const std::uint8_t* text;
  Parser* parser;
  std::int32_t action;
};

bool par_at_depth_0(const ParStep& s) { return rd(s.pool, s.ccb, ccb::sql_depth) == 0; }

// Category 1: the grammar accepts the construct, the compiler does not. The report goes
// to the diagnostic list and the parse goes on.
void par_unhandled(ParStep& s) {
  std::array<std::uint8_t, 4> number{' ', ' ', ' ', ' '};
  std::int32_t n = s.action;
  for (std::size_t i = number.size(); i > 0 && n > 0; n /= 10) number[--i] = static_cast<std::uint8_t>('0' + n % 10);
  spbed3_c(s.pool, s.ccb, status_unhandled, number.data(), 0, static_cast<std::int32_t>(number.size()), 1);
}
void par_none(ParStep&) {}
void par_declare(ParStep& s) {
  spdeclaresymbol3_c(s.status, s.pool, s.ccb, sptyp3_c(s.action), spslt3_c(s.action));
  sprid3_c(s.pool, s.ccb);
}
void par_identifier(ParStep& s) { spsid3_c(s.status, s.pool, s.ccb, s.text); }
void par_literal(ParStep& s) {
  if (!par_at_depth_0(s)) return;
  spili3_c(s.status, s.pool, s.ccb, s.text, rd(s.pool, s.ccb, ccb::token_offset), rd(s.pool, s.ccb, ccb::token_length),
           sptyp3_c(s.action), 3);
}
void par_statement_head(ParStep& s) { sphss3_c(s.status, s.pool, s.ccb, s.parser); }
void par_statement_end(ParStep& s) { sphes3_c(s.status, s.pool, s.ccb, s.text); }
void par_declaration_head(ParStep& s) { sphsd3_c(s.status, s.pool, s.ccb); }
void par_declaration_end(ParStep& s) { sphed3_c(s.status, s.pool, s.ccb, s.parser); }
void par_find(ParStep& s) {
  spfindsymbol3_c(s.status, s.pool, s.ccb, sptyp3_c(s.action), spslt3_c(s.action));
  sprid3_c(s.pool, s.ccb);
}
void par_data_type(ParStep& s) {
  if (par_at_depth_0(s)) spd1a3_c(s.status, s.pool, s.ccb, s.text);
}
void par_option(ParStep& s) {
  if (par_at_depth_0(s)) spc1a3_c(s.status, s.pool, s.ccb, s.parser);
}
void par_type_attribute(ParStep& s) {
  if (par_at_depth_0(s)) spcna3_c(s.pool, s.ccb, s.parser);
}
void par_symbol_list(ParStep& s) {
  if (!par_at_depth_0(s) && rd(s.pool, s.ccb, ccb::query_terms) == 1) {
    spbuildsymbollist3_c(s.status, s.pool, s.ccb, 44, s.action == 352 ? 2 : 1);
  }
  sprid3_c(s.pool, s.ccb);
}
void par_operator(ParStep& s) {
  if (par_at_depth_0(s)) spc1n3_c(s.status, s.pool, s.ccb, s.parser);
}
void par_operand(ParStep& s) {
  if (par_at_depth_0(s)) spcnn3_c(s.status, s.pool, s.ccb, s.action, s.parser);
}
void par_statement(ParStep& s) {
  spcnt3_c(s.status, s.pool, s.ccb, s.action, s.parser);
  if (*s.status == 0) spcpa3_c(s.status, s.pool, s.ccb, s.text);
}
void par_link(ParStep& s) {
  if (par_at_depth_0(s)) spbno3_c(s.pool, s.ccb, s.action, s.parser);
}
void par_characteristic(ParStep& s) { spzap3_c(s.status, s.pool, s.ccb, s.text); }
void par_function(ParStep& s) { spcfi3_c(s.status, s.pool, s.ccb, s.action, s.parser); }
void par_expression(ParStep& s) { spiex3_c(s.status, s.pool, s.ccb, s.action, s.parser); }
void par_subquery(ParStep& s) { spsql3_c(s.status, s.pool, s.ccb, s.parser, s.text); }
void par_trigger(ParStep& s) { spaat3_c(s.status, s.pool, s.ccb, s.parser); }

// The routine of each category; categories 6, 12 and 22 have no action numbers.
constexpr std::array<void (*)(ParStep&), par_categories + 1> par_routines = {
    par_none,           par_unhandled,    par_none,          par_declare,          par_identifier,
    par_literal,        par_none,         par_statement_head, par_statement_end,   par_declaration_head,
    par_declaration_end, par_find,        par_none,          par_data_type,        par_option,
    par_type_attribute, par_symbol_list,  par_operator,      par_operand,          par_statement,
    par_link,           par_characteristic, par_none,        par_function,         par_expression,
    par_subquery,       par_trigger};

// Takes one semantic action of the parse: its pre-step, then its category's routine. True
// stops the parse: at the action that ends the definition, which is not taken, or when the
// action fails.
bool par_take_action(void* context, std::int32_t action) {
  ParStep& step = *static_cast<ParStep*>(context);
  if (action <= par_end_action) return true;
  wr(step.pool, step.ccb, ccb::current_action, action);
  if (has_pre_step(action)) spmis3_c(step.status, step.pool, step.ccb, action);
  if (*step.status == 0) {
    step.action = action;
    par_routines[static_cast<std::size_t>(spcat3_c(action))](step);
  }
  return *step.status != 0;
}

// Releases every value an action left on the parser's stack, with what it reaches.
void par_release_values(MemPool* pool, std::int32_t ccb, Parser* parser) {
  std::intptr_t* values = PrsStack(parser);
  const std::int32_t top = grpss3(&parser);
  for (std::int32_t i = 0; i < top; ++i) {
    if (values[i] == 0) continue;
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, static_cast<std::int32_t>(values[i]), item_node, 1);
    values[i] = 0;
  }
}

// Reports each error of the toolkit's repair: its place, then "error text 0xFF repair text".
void par_report_syntax_errors(MemPool* pool, std::int32_t ccb, Parser* parser, Scanner* scanner) {
  ErrRecord* record = nullptr;
  grper3(&parser, &scanner, &record);
  while (record != nullptr) {
    std::int32_t offset = 0;
    std::int32_t length = 0;
    greto3(&record, &offset, &length);
    wr(pool, ccb, ccb::token_offset, offset);
    wr(pool, ccb, ccb::token_length, length);
    std::array<char, 2 * par_text_max + 1> parameter{};
    std::int32_t error_length = 0;
    gresl3(&record, parameter.data(), &error_length);
    parameter[static_cast<std::size_t>(error_length)] = static_cast<char>(0xFF);
    std::int32_t repair_length = 0;
    gresr3(&record, parameter.data() + error_length + 1, &repair_length);
    spbed3_c(pool, ccb, status_syntax_error, reinterpret_cast<const std::uint8_t*>(parameter.data()), 0,
             error_length + 1 + repair_length, 1);
    ErrRecord* next = nullptr;
    grene3(&record, &next);
    record = next;
  }
}

}  // namespace

std::int32_t spcat3_c(std::int32_t action) {
  return action >= 1 && action <= par_last_action ? par_category_of[static_cast<std::size_t>(action)] : 0;
}

void spcpt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t length) {
  // The toolkit objects live in the compile pool and in this frame only: an exhausted pool
  // leaves through the trap, which destroys the pool with them. They are not destroyed at
  // the end either: the compile pool goes back whole when the compile ends, and giving back
  // the token ring and the parser's stacks block by block cost more than the parse of a
  // short statement such as a client's CALL.
  Parser* parser = nullptr;
  Scanner* scanner = nullptr;
  spprs3(&parser, pool);
  spscn3(&scanner, pool);
  sphok3(scanner, parser);
  grsbu3(&scanner, reinterpret_cast<const char*>(text));
  grsun3(&scanner);
  grssi3(&scanner, &length);
  std::int32_t token = 0;
  std::int32_t result = 0;
  std::int32_t offset = 0;
  std::int32_t token_length = 0;
  std::int32_t newlines = 0;
  wr(pool, ccb, ccb::latest_statement, 0);
  wr(pool, ccb, ccb::source_line, 1);
  *status = 0;
  ParStep step{status, pool, ccb, text, parser, 0};
  bool failed = false;
  do {
    // The scanner's scan and its record of the token, not the by-reference adaptors, with
    // the token hook that sphok3 installed built in: this loop runs for every token of the
    // routine.
    const auto hook = [scanner, parser](std::int32_t code) { return psm_token_hook(scanner, parser, code); };
    while ((token = scn_scan(scanner, hook)) < 0) ++newlines;
    wr(pool, ccb, ccb::token_offset, offset);
    wr(pool, ccb, ccb::token_length, token_length);
    offset = scanner->cursor->offset;
    token_length = scanner->cursor->length;
    // Each action is taken as the parse reaches it, without leaving the parse in between
    // and without a call through a pointer.
    result = prs_parse_acting(parser, token,
                              [&step](std::int32_t action) { return par_take_action(&step, action); });
    if (*status != 0) {
      failed = true;
      break;
    }
    if (newlines != 0) {
      wr(pool, ccb, ccb::source_line, rd(pool, ccb, ccb::source_line) + newlines);
      newlines = 0;
    }
  } while (token != token_end && result == 0);

  if (failed) {
    par_release_values(pool, ccb, parser);
    spbed3_c(pool, ccb, *status, nullptr, 0, 0, 1);
    *status = -1;
  } else {
    wr(pool, ccb, ccb::source_line, 0);
    if (result < 0) {
      par_release_values(pool, ccb, parser);
      par_report_syntax_errors(pool, ccb, parser, scanner);
      *status = -1;
    } else {
      // The previous token is the `;` that ended the definition.
      wr(pool, ccb, ccb::statement_end,
         result == par_end_action ? rd(pool, ccb, ccb::token_offset) + rd(pool, ccb, ccb::token_length) : 0);
    }
  }
}

void spaat3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser*) {
  *status = 0;
  const std::int32_t chain = ccb + ccb::object_attributes;
  if (rd(pool, chain, 0) == 0) return;
  std::int32_t trigger = 0;
  spgat3_c(pool, chain, attribute::trigger, &trigger, 2, 3);
  if (trigger == 0) return;
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  const std::int32_t at = rd(pool, ccb, ccb::token_offset);
  if (action >= 14 && action <= 16) {
    wr(pool, trigger, trigger_attribute::event, action - 13);
  } else if (action == 17) {
    wr(pool, trigger, trigger_attribute::column_list_end, at);
  } else if (action >= 18 && action <= 21) {
    // The declaration of the transition name has just appended its reference.
    std::int32_t reference = 0;
    spgat3_c(pool, chain, attribute::reference, &reference, 2, 0);
    wr(pool, trigger, trigger_attribute::old_row + (action - 18), at);
    wr(pool, trigger, trigger_attribute::old_row_symbol + (action - 18), rd(pool, reference, attribute::symbol));
  } else if (action == 24) {
    wr(pool, trigger, trigger_attribute::granularity, trigger_attribute::for_each_statement);
  } else if (action == 25) {
    wr(pool, trigger, trigger_attribute::granularity, trigger_attribute::for_each_row);
    wr(pool, trigger, trigger_attribute::row_position, at);
  }
}

void spbno3_c(MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  std::intptr_t left = 0;
  switch (action) {
    case 205: {
      const auto node = static_cast<std::int32_t>(grgva3_c(parser, 1));
      const auto first = static_cast<std::int32_t>(grgva3_c(parser, 0));
      wr(pool, node, node::first, first);
      wr(pool, node, node::second, static_cast<std::int32_t>(grgva3_c(parser, 2)));
      left = node;
      // NULL is a whole value expression, never an operand: the grammar refuses it to the
      // right of an operator and after a sign, but lets NULL + 1 and NULL || 'a' through,
      // whose NULL has no type for the sum to be computed in. Refused here alike, as a NULL
      // field of a row is, and not only when the semantic pass runs.
      const std::int32_t kind = rd(pool, node, node::kind);
      if ((kind == node_kind::plus || kind == node_kind::minus || kind == node_kind::concatenation) &&
          rd(pool, first, node::kind) == node_kind::null) {
        constexpr std::string_view blank = " ";
        spbed3_c(pool, ccb, status_null_operand, reinterpret_cast<const std::uint8_t*>(blank.data()), 0,
                 static_cast<std::int32_t>(blank.size()), 1);
      }
      break;
    }
    case 206: {
      const auto node = static_cast<std::int32_t>(grgva3_c(parser, 0));
      wr(pool, node, 1, static_cast<std::int32_t>(grgva3_c(parser, 1)));
      left = node;
      break;
    }
    case 214: {
      // The node made for NOT (kind 12) or for its absence.
      const auto node = static_cast<std::int32_t>(grgva3_c(parser, 2));
      wr(pool, node, 3, rd(pool, node, 3) == 12 ? 11 : 10);
      wr(pool, node, 1, static_cast<std::int32_t>(grgva3_c(parser, 0)));
      left = node;
      break;
    }
    case 27:
      left = grgva3_c(parser, 1);
      break;
    default:
      break;
  }
  grpva3_c(parser, 0, left);
}

namespace {

// The attribute an option keyword makes: kind and +3.
struct ParOption {
  std::int32_t kind;
  std::int32_t value;
};

ParOption par_option_of(std::int32_t action) {
  switch (action) {
    case 11: return {18, 1};
    case 13: return {18, 2};
    case 12: return {18, 3};
    case 31: return {13, 1};
    case 32: return {13, 3};
    case 33:
    case 34:
    case 35: return {5, action - 32};
    case 61: return {10, 1};
    case 60: return {10, 2};
    case 62: return {10, 3};
    case 64:
    case 65:
    case 66: return {11, action - 62};
    case 68: return {6, 0};
    case 69: return {6, 1};
    case 251: return {12, 1};
    case 249: return {12, 2};
    case 250: return {12, 3};
    default: break;
  }
  if (action >= 116 && action <= 126) return {22, action - 115};
  if (action >= 159 && action <= 164) return {8, action - 158};
  return {0, 0};
}

}  // namespace

void spc1a3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser*) {
  const ParOption option = par_option_of(rd(pool, ccb, ccb::current_action));
  std::int32_t record = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), option.kind, &record, 0);
  if (*status != 0) return;
  wr(pool, record, attribute::value, option.value);
  switch (option.kind) {
    case 18:
      wr(pool, ccb, ccb::trigger, record);
      break;
    case 13:
      wr(pool, record, 21, 2);
      wr(pool, record, 22, 0);
      wr(pool, ccb, ccb::latest_routine, record);
      break;
    case 10:
      wr(pool, ccb, ccb::latest_handler, record);
      break;
    case 6:
      wr(pool, record, 6, 2);
      wr(pool, ccb, ccb::latest_cursor, record);
      break;
    default:
      break;
  }
  spale3_c(pool, ccb + ccb::object_attributes, record);
}

}  // namespace tavik::psm
