// The string and datetime scalar functions (families.h): every one generates its arguments in
// a fixed order, saving each earlier location on the generation stack, and ends in one
// instruction that computes the result into the node's place.
#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"

namespace tavik::compiler::codegen {
namespace string_gen {

namespace nw = node_word;
namespace ek = expr::kind_code;
namespace dt = data_type;
namespace tc = type_code;
namespace sa = sub_action;

// Generates code for string and datetime functions in several visits to the same node.
// generate_string_function takes a Plan for the function; on each visit before the last, step
// saves the location of the argument just generated and pushes the node again below its next
// argument. On the final visit, arguments collects the saved locations and emit writes the
// instructions. The visits share the target record of the work area, which holds the location of
// the latest value, and the generation stack, so pushes and pops must match exactly.
constexpr std::int32_t most_arguments = 4;
// The step after the first argument of SUBSTRING, TRIM, PASTE and REPLACE.
constexpr std::int32_t second_step = 34;
constexpr std::int32_t exact_kind = 2;
// ULX sub-codes; DTW functions and the form of its operand.
constexpr std::int32_t ulx_upper = 2;
constexpr std::int32_t ulx_lower = 3;
constexpr std::int32_t dtw_day_of_year = 1;
constexpr std::int32_t dtw_week = 2;
constexpr std::int32_t dtw_day_of_week = 3;
// An operand of exactly this length is passed to DTW as a date, and one of another length as a
// timestamp.
constexpr std::int32_t date_length = 8;
constexpr std::int32_t dtw_date = 1;
constexpr std::int32_t dtw_timestamp = 3;
constexpr std::int32_t extract_field_base = 3;

// The argument words of a function in the order they are generated, and the sub-action of
// each step after the first (the last step's is the final visit).
struct Plan {
  // Unused places are 0. The position of a word here is also its index in the array that emit
  // receives, so reordering a plan means changing emit too.
  std::array<std::int32_t, most_arguments> words;
  std::array<std::int32_t, most_arguments> subs;
  std::int32_t count;
};

// The order need not be that of the SQL text: SUBSTRING generates start, length and then the
// string, so emit finds the string in a[2]. The last argument of a plan has to be present, because
// arguments takes it from the target without testing its word.
Plan plan_of(std::int32_t kind) {
  namespace sb = expr::substring;
  namespace tr = expr::trim;
  constexpr std::int32_t a1 = expr::argument_1, a2 = expr::argument_2, a3 = expr::argument_3,
                         a4 = expr::argument_4;
  switch (kind) {
    case ek::substring:
      return {{sb::start, sb::length, sb::string, 0}, {0, second_step, sa::third_operand, 0}, 3};
    case ek::trim:
      return {{tr::character, tr::source, 0, 0}, {0, second_step, 0, 0}, 2};
    case ek::paste:
      return {{a1, a2, a3, a4}, {0, second_step, sa::third_operand, sa::fourth_operand}, 4};
    case ek::repeat:
    case ek::tail:
      return {{a1, a2, 0, 0}, {0, sa::third_operand, 0, 0}, 2};
    case ek::replace:
      return {{a1, a2, a3, 0}, {0, second_step, sa::fourth_operand, 0}, 3};
    case ek::position_of:
      return {{a1, a2, 0, 0}, {0, sa::second_operand, 0, 0}, 2};
    case ek::extract:
      return {{expr::extract::source, 0, 0, 0}, {0, 0, 0, 0}, 1};
    default:
      return {{a1, 0, 0, 0}, {0, 0, 0, 0}, 1};
  }
}

// A kind added here also needs a case in emit, and one in plan_of if it has more than one
// argument. Without them it would be planned with argument_1 alone and end in emit's default
// branch as WEEK.
bool handled(std::int32_t kind) {
  switch (kind) {
    case ek::lower:
    case ek::upper:
    case ek::normalize:
    case ek::substring:
    case ek::trim:
    case ek::ascii_char:
    case ek::paste:
    case ek::repeat:
    case ek::replace:
    case ek::tail:
    case ek::soundex:
    case ek::unicode_char:
    case ek::char_length:
    case ek::extract:
    case ek::position_of:
    case ek::ascii_code:
    case ek::dayofweek:
    case ek::dayofyear:
    case ek::week:
    case ek::octet_length:
    case ek::bit_length:
    case ek::unicode_code:
      return true;
    default:
      return false;
  }
}

std::int32_t code_of(CompileContext& c, std::int32_t node) {
  return get_word(c, get_word(c, node, expr::data_type), dt::code);
}

bool national(std::int32_t code) { return code == tc::nchar || code == tc::nvarchar; }
// Binary strings get 1 as well, since the test is for the national types alone.
std::int32_t string_class(std::int32_t code) { return national(code) ? 3 : 1; }

// An argument with a length slot: a constant of its length when it has none.
Location with_slot(CompileContext& c, Location at) {
  // qbccvc takes a non-negative integer, so an absent argument, whose length is -1, must not come
  // here. TRIM puts its default character in place first for that reason.
  if (at.length_slot == -1) at.length_slot = qbccvc(&c, at.length);
  return at;
}

// One step before the final visit.
void step(CompileContext& c, std::int32_t node, const Plan& p, std::int32_t sub) {
  std::int32_t i = 0;
  while (i < p.count && p.subs[static_cast<std::size_t>(i)] != sub) ++i;
  // The target still describes the previous argument and is about to be overwritten by the next
  // one. An absent argument produced no location, so nothing is saved for it, and arguments
  // applies the same test before it pops.
  if (i > 0 && get_word(c, node, p.words[static_cast<std::size_t>(i - 1)]) != 0) {
    qbgpsh(&c, work_area(c).target.data());
  }
  // The node goes on the stack before its argument, so the argument is generated first and the
  // node returns afterwards. SUBSTRING runs with sub-action 0 for the start, 34 for the length,
  // third_operand for the string, and then the final visit.
  push_expression(c, i + 1 < p.count ? p.subs[static_cast<std::size_t>(i + 1)] : final_visit, node);
  const std::int32_t argument = get_word(c, node, p.words[static_cast<std::size_t>(i)]);
  if (argument != 0) push_expression(c, 0, argument);
}

// The locations of the arguments (length -1 for an absent one), in plan order.
std::array<Location, most_arguments> arguments(CompileContext& c, std::int32_t node, const Plan& p) {
  std::array<Location, most_arguments> at{};
  for (Location& l : at) l = {-1, -1, -1};
  const TargetRecord& t = work_area(c).target;
  // The last argument was never saved and is still in the target. The others come off the stack in
  // reverse: for PASTE, the third, second and first argument. Taking one too many or too few would
  // hand an enclosing expression the wrong location.
  at[static_cast<std::size_t>(p.count - 1)] = {t[0], t[1], t[2]};
  for (std::int32_t i = p.count - 2; i >= 0; --i) {
    if (get_word(c, node, p.words[static_cast<std::size_t>(i)]) == 0) continue;
    TargetRecord saved{};
    qbgpop(&c, saved.data());
    at[static_cast<std::size_t>(i)] = {saved[0], saved[1], saved[2]};
  }
  return at;
}

// The place of a result converted from one string: the operand's own temporary when the node
// has no place of its own, else the node's place with the operand moved into it.
Location converted_place(CompileContext& c, std::int32_t node, const Location& operand) {
  // In both uses the operand is the last argument generated, so target[3] still describes it. A 0
  // there lets the instruction work directly in the operand's storage; otherwise the value is
  // moved first, because ULX and TRX change their operand in place.
  if (get_word(c, node, nw::value) == -1 && work_area(c).target[3] == 0) {
    set_word(c, node, nw::value, operand.value);
    set_word(c, node, nw::length_slot, operand.length_slot);
    set_word(c, node, nw::length, operand.length);
    return operand;
  }
  const Location d = place_result(c, node);
  move_value(c, code_of(c, node), d, operand);
  return d;
}

// The place of a result without a length slot.
Location fixed_place(CompileContext& c, std::int32_t node) {
  // Storage is taken once and noted in the node, so a place assigned earlier is kept. The size in
  // bytes comes from qqxwdt for the node's type, while the length word keeps the declared length.
  if (get_word(c, node, nw::value) == -1) {
    const std::int32_t type = get_word(c, node, expr::data_type);
    const std::int32_t length = get_word(c, type, dt::length);
    set_word(c, node, nw::value,
             qbsbal(&c, qqxwdt(get_word(c, type, dt::code), length, get_word(c, type, dt::scale))));
    set_word(c, node, nw::length_slot, -1);
    set_word(c, node, nw::length, length);
  }
  return place_result(c, node);
}

// The blank that TRIM removes by default, one constant per class of string.
std::int32_t default_trim_character(CompileContext& c, std::int32_t code) {
  GeneratorWords& g = work_area(c).gen;
  const bool binary = code == tc::binary || code == tc::varbinary;
  // These three words hold the byte offsets of the constants here, whatever their names suggest.
  // Constants start at byte 48, so a value above 0 means that the constant exists and can be
  // shared by later TRIMs.
  std::int32_t& cached = national(code) ? g.expression_end[1]
                         : binary       ? g.expression_end[0]
                                        : g.expression_start[2];
  if (cached > 0) return cached;
  const std::int32_t bytes = national(code) ? 4 : 2;
  cached = qbcsal(&c, bytes);
  std::uint8_t* at = qbstad(&c, cached);
  for (std::int32_t i = 0; i < bytes; ++i) at[i] = 0;
  // The last byte carries the blank: 00 20 for a character string, 00 00 00 20 for a national one.
  // A binary string keeps zeros.
  if (!binary) at[bytes - 1] = 0x20;
  return cached;
}

void multiply_by(CompileContext& c, const Location& d, std::int32_t factor) {
  qbemt6(&c, op::mul, exact_kind, d.value, d.length, qbccvc(&c, factor), qqlsiz(factor));
}

void emit(CompileContext& c, std::int32_t kind, std::int32_t node,
          const std::array<Location, most_arguments>& a) {
  const std::int32_t code = code_of(c, node);
  const std::int32_t cls = string_class(code);
  const std::int32_t collation = get_word(c, node, expr::collation);
  const bool nat = national(code);
  Location d{};
  switch (kind) {
    case ek::lower:
    case ek::upper:
    case ek::normalize:
      d = converted_place(c, node, a[0]);
      if (kind != ek::normalize) {
        qbemt6(&c, op::ulx, kind == ek::upper ? ulx_upper : ulx_lower, d.value, d.length, d.length_slot, cls);
      }
      break;
    case ek::substring: {
      d = place_result(c, node);
      const Location s = with_slot(c, a[2]);
      // When the length is left out, a[1] holds no location, and -1 goes out for both its value
      // and its length.
      const bool length_given = get_word(c, node, expr::substring::length) != 0;
      qbemtb(&c, nat ? op::usu : op::sus, d.value, d.length, d.length_slot, s.value, s.length, s.length_slot,
             a[0].value, a[0].length, length_given ? a[1].value : -1, length_given ? a[1].length : -1);
      break;
    }
    case ek::trim: {
      d = converted_place(c, node, a[1]);
      Location t = a[0];
      if (get_word(c, node, expr::trim::character) == 0) {
        t = {default_trim_character(c, code), -1, 1};
      }
      t = with_slot(c, t);
      const std::int32_t spec = get_word(c, node, expr::trim::specification);
      // Leading is 1 and trailing 2; any other specification, including none, trims both sides as
      // 3.
      const std::int32_t side = spec == ek::trim_leading ? 1 : spec == ek::trim_trailing ? 2 : 3;
      qbemta(&c, op::trx, side, t.value, t.length, t.length_slot, d.value, d.length, d.length_slot, cls,
             collation);
      break;
    }
    case ek::paste: {
      d = place_result(c, node);
      const Location s = with_slot(c, a[0]);
      const Location insertion = with_slot(c, a[3]);
      qbemte(&c, nat ? op::psu : op::pst, d.value, d.length, d.length_slot, s.value, s.length, s.length_slot,
             a[1].value, a[1].length, a[2].value, a[2].length, insertion.value, insertion.length,
             insertion.length_slot);
      break;
    }
    case ek::repeat:
    case ek::tail: {
      d = place_result(c, node);
      const Location s = with_slot(c, a[0]);
      const std::int32_t opcode = kind == ek::repeat ? (nat ? op::reu : op::rep) : (nat ? op::tau : op::tal);
      qbemt9(&c, opcode, d.value, d.length, d.length_slot, s.value, s.length, s.length_slot, a[1].value,
             a[1].length);
      break;
    }
    case ek::replace: {
      d = place_result(c, node);
      const Location s = with_slot(c, a[0]);
      const Location search = with_slot(c, a[1]);
      const Location replacement = with_slot(c, a[2]);
      qbemtf(&c, op::rpx, d.value, d.length, d.length_slot, s.value, s.length, s.length_slot, search.value,
             search.length, search.length_slot, replacement.value, replacement.length,
             replacement.length_slot, cls, collation);
      break;
    }
    case ek::soundex: {
      d = place_result(c, node);
      const Location s = with_slot(c, a[0]);
      qbemt7(&c, op::snx, d.value, d.length, d.length_slot, s.value, s.length, s.length_slot);
      break;
    }
    case ek::position_of: {
      d = place_result(c, node);
      const Location search = with_slot(c, a[0]);
      const Location s = with_slot(c, a[1]);
      // The node's own type is that of the resulting position, so the string class and collation
      // are read from the searched argument and not from cls and collation above.
      const std::int32_t searched = get_word(c, node, expr::argument_2);
      // The machine takes the searched string first, then what it looks for.
      qbemtb(&c, op::pox, d.value, d.length, s.value, s.length, s.length_slot, search.value, search.length,
             search.length_slot, string_class(code_of(c, searched)), get_word(c, searched, expr::collation));
      break;
    }
    case ek::extract: {
      d = fixed_place(c, node);
      // The machine reads the datetime (value, length, its scale) before the number it writes.
      const std::int32_t value = get_word(c, node, expr::extract::source);
      const std::int32_t scale = get_word(c, get_word(c, value, expr::data_type), dt::scale);
      qbemt8(&c, op::tnd, qqcdop(get_word(c, node, expr::extract::field)) - extract_field_base,
             qqcdop(code_of(c, value)), a[0].value, a[0].length, scale, d.value, d.length);
      break;
    }
    case ek::char_length:
    case ek::octet_length:
    case ek::bit_length: {
      d = fixed_place(c, node);
      qbemt6(&c, op::chl, d.value, d.length, a[0].value, a[0].length, a[0].length_slot);
      const bool national_operand = national(code_of(c, get_word(c, node, expr::argument_1)));
      // CHL leaves the length in d, and the factors are applied to it in place. Five national
      // characters give 5 x 4 = 20 for OCTET_LENGTH and 5 x 8 x 4 = 160 for BIT_LENGTH; five
      // others give 5 and 40.
      if (kind == ek::bit_length) multiply_by(c, d, 8);
      if (kind != ek::char_length && national_operand) multiply_by(c, d, 4);
      break;
    }
    case ek::ascii_code:
    case ek::unicode_code:
      d = fixed_place(c, node);
      qbemt6(&c, kind == ek::ascii_code ? op::asc : op::ifu, d.value, d.length, a[0].value, a[0].length,
             a[0].length_slot);
      break;
    case ek::ascii_char:
    case ek::unicode_char:
      d = fixed_place(c, node);
      qbemt6(&c, kind == ek::ascii_char ? op::chr : op::ufi, d.value, d.length, d.length_slot, a[0].value,
             a[0].length);
      break;
    default: {  // DAYOFWEEK, DAYOFYEAR, WEEK
      d = fixed_place(c, node);
      const std::int32_t function = kind == ek::dayofweek   ? dtw_day_of_week
                                    : kind == ek::dayofyear ? dtw_day_of_year
                                                            : dtw_week;
      qbemt7(&c, op::dtw, function, a[0].length == date_length ? dtw_date : dtw_timestamp, d.value, d.length,
             a[0].value, a[0].length);
      break;
    }
  }
  // The enclosing expression finds the result here. The 0 in the fourth word lets a conversion
  // around it reuse the storage: in UPPER(TRIM(x)), UPPER can work in the place TRIM left if its
  // own node has none yet.
  work_area(c).target = {d.value, d.length_slot, d.length, 0, 0};
}

}  // namespace string_gen

bool generate_string_function(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  namespace sg = string_gen;
  if (!sg::handled(kind)) return false;
  // True means that the value needs no generation by this function, so no argument is pushed and
  // no later visit is requested.
  if (sub == sub_action::first_visit && value_first_visit(c, node)) return true;
  const sg::Plan p = sg::plan_of(kind);
  if (sub == final_visit) {
    sg::emit(c, kind, node, sg::arguments(c, node, p));
  } else {
    sg::step(c, node, p, sub);
  }
  return true;
}

}  // namespace tavik::compiler::codegen
