// Analysers of the leaves of an expression tree: literals, host variables and parameter
// markers, session values, NULL and DEFAULT, and sequence values. Each gives its node a
// data type, a type class and evaluation class 3 (fixed for one execution), and records in
// the statement summary what the code generator must reserve: the bytes of the constant
// area, the host variables in number order and the session values used.
#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/driver/descriptor.h"
#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/value_routines.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;

constexpr std::int32_t invalid_numeric = -12230;   // "Invalid numeric literal"
constexpr std::int32_t numeric_overflow = -12265;  // "Literal or computed value overflow"
constexpr std::int32_t invalid_datetime = -12280;  // "Invalid datetime literal"
constexpr std::int32_t invalid_interval = -12281;  // "Invalid interval literal"
constexpr std::int32_t converter_failed = -19280;  // "QME: qmaval"
constexpr std::int32_t host_not_defined = -19212;  // "QME: qmahos"
constexpr std::int32_t marker_in_immediate = -12263;
constexpr std::int32_t marker_in_view = -12250;
constexpr std::int32_t no_such_sequence = -12834;  // "The sequence <%> does not exist"

// Statuses of the decimal conversion: an invalid text, and overflow either way. Digits
// lost beyond 45 are no error: the literal's type is cut to 45 digits below.
constexpr std::int32_t decimal_invalid_text = 1;
constexpr std::int32_t decimal_bad_argument = -5;
constexpr std::int32_t decimal_overflow_positive = -2;
constexpr std::int32_t decimal_overflow_negative = -3;

// Digits a datetime literal is converted with, and the digits the value counts before its
// fraction.
constexpr std::int32_t datetime_room = 23;
constexpr std::int32_t date_digits = 8;
constexpr std::int32_t time_digits = 6;
constexpr std::int32_t timestamp_digits = 14;

// Room of the stored forms the conversions write: 45 digits of an internal decimal.
constexpr std::size_t value_room = 32;

// The session values (word 22 of kind 31) and the summary marks they set.
constexpr std::int32_t current_program = 4;
constexpr std::array<std::int32_t, 5> session_marks = {summary::user_mark, summary::user_mark,
                                                       summary::session_user_mark, summary::system_user_mark,
                                                       summary::program_mark};
constexpr std::int32_t session_value_length = 128;

void grow_constant_area(CompileContext& c, std::int32_t bytes) {
  summary_word(c, summary::constant_area) += bytes;
}

// Whether a datetime conversion status means a text the user wrote wrong.
constexpr bool bad_datetime_text(std::int32_t status) {
  return status == -9 || status == -7 || status == -3 || status == -2 || status == -1;
}

// The zeros an exact numeric literal's text, one the scan accepted, has before the first
// significant digit of its integer part (blanks and a sign before them skipped).
std::int32_t leading_integer_zeros(std::string_view text) {
  const std::size_t start = std::min(text.find_first_not_of(" +-"), text.size());
  const std::size_t end = std::min(text.find_first_not_of('0', start), text.size());
  return static_cast<std::int32_t>(end - start);
}

void numeric_literal(CompileContext& c, std::int32_t node, std::int32_t code, const std::uint8_t* text,
                     std::int32_t length) {
  set_word(c, node, expr::non_negative, length > 0 && text[0] == '-' ? 0 : 1);
  std::int32_t p = 0;
  std::int32_t s = 0;
  std::int32_t status = 0;
  qqmprx(&status, &p, &s, text, 0, length);
  // The value itself is made once, by the code generator; here only a literal whose scan
  // leaves its fault open is converted, to learn it. A float literal keeps its exponent; an
  // exact one must fit 45 digits left of the point.
  if (code == ctype::approximate || !exact_literal_fits(status, p, s, max_precision)) {
    std::array<std::uint8_t, value_room> value{};
    std::int32_t fault = 0;
    qqmcxc(&fault, value.data(), max_precision, text, 0, length, code == ctype::approximate ? -1 : 0);
    if (fault == decimal_invalid_text || fault == decimal_bad_argument ||
        fault == decimal_overflow_positive || fault == decimal_overflow_negative) {
      const bool overflow = fault == decimal_overflow_positive || fault == decimal_overflow_negative;
      report_on(c, node, overflow ? numeric_overflow : invalid_numeric);
      set_class(c, node, tclass::none);
      return;
    }
  }
  if (p > max_precision) {
    // The digits beyond 45 are lost: first the zeros before the integer part's first
    // significant digit, which carry no value, so that 0.<45 digits> keeps all of them, and
    // then digits of the fraction. A floating literal keeps no scale.
    if (s >= 0) {
      const std::int32_t excess = p - max_precision;
      const std::int32_t zeros =
          leading_integer_zeros({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
      s = std::max(s - (excess - std::min(excess, zeros)), 0);
    }
    p = max_precision;
  }
  give_type(c, node, new_type(c, {code, p, s, 0}), tclass::numeric);
  grow_constant_area(c, qqnwdt(p));
}

void datetime_literal(CompileContext& c, std::int32_t node, std::int32_t code, const std::uint8_t* text,
                      std::int32_t length) {
  std::array<std::uint8_t, value_room> value{};
  std::int32_t status = 0;
  std::int32_t fraction = 0;
  qqmtdc(&status, value.data(), datetime_room, text, 0, length, &fraction, code, 0);
  if (status < 0) {
    if (!bad_datetime_text(status)) internal_error(c, "QME: qmaval", converter_failed);
    report_on(c, node, invalid_datetime);
    set_class(c, node, tclass::none);
    grow_constant_area(c, qqnwdt(datetime_room));
    return;
  }
  Type t{code, date_digits, 0, 0};
  if (code == ctype::time) t = {code, time_digits + fraction, fraction, 0};
  if (code == ctype::timestamp) t = {code, timestamp_digits + fraction, fraction, 0};
  give_new_type(c, node, t);
  grow_constant_area(c, qqnwdt(t.length));
}

void interval_literal(CompileContext& c, std::int32_t node, std::int32_t code, const std::uint8_t* text,
                      std::int32_t length) {
  const std::int32_t type = type_node_of(c, node);
  const Type t = read_type(c, type);
  std::array<std::uint8_t, value_room> value{};
  std::int32_t status = 0;
  std::int32_t fraction = t.scale;
  // The parser sets the non-negative word when no minus sign was written.
  qqmtdc(&status, value.data(), t.length, text, 0, length, &fraction, code,
         word_of(c, node, expr::non_negative));
  grow_constant_area(c, qqnwdt(t.length));
  if (status < 0) {
    if (!bad_datetime_text(status)) internal_error(c, "QME: qmaval", converter_failed);
    report_on(c, node, invalid_interval);
    set_class(c, node, tclass::none);
    return;
  }
  set_class(c, node, type_class_of(code));
}

// Inserts the host-variable node into the summary's list, after every node of an equal or
// smaller number.
void file_host_variable(CompileContext& c, std::int32_t node) {
  const std::int32_t number = word_of(c, node, expr::host::number);
  std::int32_t& head = summary_word(c, summary::host_variables);
  std::int32_t previous = 0;
  std::int32_t cell = head;
  while (cell != 0 && word_of(c, get_word(c, cell, ws::cell_element), expr::host::number) <= number) {
    previous = cell;
    cell = get_word(c, cell, ws::cell_next);
  }
  const std::int32_t added = new_cell(c, node, cell);
  if (previous == 0) {
    head = added;
  } else {
    set_word(c, previous, ws::cell_next, added);
  }
}

}  // namespace

void qmaval(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  set_word(c, node, expr::eval_class, eval_class::fixed);
  set_word(c, node, expr::nullable, 0);
  const std::int32_t value = word_of(c, node, expr::literal::value);
  const std::int32_t code = class_of(c, node);  // the literal's type code until analysed
  const std::int32_t length = value != 0 ? get_word(c, value, data_value::length) : 0;
  const std::uint8_t* text = value != 0 ? qqwsad(&c, value + data_value::first_byte) : nullptr;
  switch (code) {
    case ctype::integer:
    case ctype::approximate:
    case ctype::decimal:
      numeric_literal(c, node, code, text, length);
      return;
    case ctype::character:
      give_type(c, node, new_type(c, {code, length, -1, 0}), tclass::character);
      grow_constant_area(c, qqcwdt(length));
      return;
    case ctype::date:
    case ctype::time:
    case ctype::timestamp:
      datetime_literal(c, node, code, text, length);
      return;
    case ctype::binary:
    case ctype::varbinary:
    case ctype::blob:
    case ctype::clob:
      give_new_type(c, node, {code, length, -1, 0});
      grow_constant_area(c, qqcwdt(length));
      return;
    case ctype::nclob:
    case ctype::nchar:
    case ctype::nvarchar:
      // National data is held as three bytes a character.
      give_new_type(c, node, {code, length / 3, -1, 0});
      grow_constant_area(c, qqcwdt(length));
      return;
    default:
      break;
  }
  if (code >= ctype::interval_year && code <= ctype::interval_minute_to_second &&
      type_node_of(c, node) != 0) {
    interval_literal(c, node, code, text, length);
    return;
  }
  if (type_node_of(c, node) != 0) grow_constant_area(c, qqnwdt(type_of(c, node).length));
}

void qmahos(CompileContext* ctx, std::int32_t node, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  set_word(c, node, expr::eval_class, eval_class::fixed);
  const bool indicator = word_of(c, node, expr::host::indicator) != 0;
  switch (c.compile_mode) {
    case mode_no_execute:
    case mode_analyse_only:
    case mode_host_rule_only:
    case mode_describe_only:
    case mode_no_privileges: {
      // The caller's list is not read: a marker without a type is typed by its context.
      const std::int32_t type = type_node_of(c, node);
      set_class(c, node, type != 0 ? type_class_of(get_word(c, type, data_type::code)) : tclass::unknown);
      const bool marker = is_parameter_marker(c, node);
      set_word(c, node, expr::nullable, indicator || marker ? 1 : 0);
      break;
    }
    case mode_execute_immediate:
      report_on(c, node, marker_in_immediate);
      break;
    default: {
      std::array<std::int32_t, data_type::size_words> type{};
      if (qqrhva(ctx, type.data(), word_of(c, node, expr::host::number)) == 0) {
        internal_error(c, "QME: qmahos", host_not_defined);
      }
      give_new_type(
          c, node,
          {type[data_type::code], type[data_type::length], type[data_type::scale], type[data_type::subcode]});
      set_word(c, node, expr::nullable, indicator ? 1 : 0);
      break;
    }
  }
  if (analysis[ctx::flags + flag::view] != 0) report_on(c, node, marker_in_view);
  file_host_variable(c, node);
}

void qmausr(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  set_word(c, node, expr::eval_class, eval_class::fixed);
  give_type(c, node, new_type(c, {ctype::varchar, session_value_length, -1, 0}), tclass::character);
  const std::int32_t which = word_of(c, node, expr::session::which);
  if (which >= 0 && which < static_cast<std::int32_t>(session_marks.size())) {
    summary_word(c, session_marks[static_cast<std::size_t>(which)]) = 1;
  }
  set_word(c, node, expr::nullable, which == current_program ? 1 : 0);
}

void qmanul(CompileContext* ctx, std::int32_t node) {
  set_word(*ctx, node, expr::eval_class, eval_class::fixed);
}

std::int32_t qmaseq(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  set_word(c, node, expr::eval_class, eval_class::fixed);
  set_word(c, node, expr::nullable, 0);
  give_type(c, node, new_type(c, {ctype::integer, 10, 0, subcode::integer}), tclass::numeric);
  const std::int32_t name = word_of(c, node, expr::sequence::name);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(ctx, names.data(), name);
  std::int32_t id = 0;
  std::int32_t status = 0;
  qqddse(ctx, names.data(), &id, &status);
  if (status < 0) qqlabt(ctx, status);
  if (status == 0) {
    set_word(c, node, expr::sequence::analysis_24, id);
    return 1;
  }
  std::array<char, name_text_bytes> text;
  qmrnms(ctx, name_mode::qualified_name, name, text.data(), static_cast<std::int32_t>(text.size()));
  ParameterList items;
  items.add('H', text.data());
  report_at(c, name, qualified_name::position, no_such_sequence, severity_error, items.view());
  return 0;
}
