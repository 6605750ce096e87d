// Recognition of built-in function names in calls written name(arguments), and the
// COALESCE expansion.
//
// The built-in names are not reserved: a catalog function of the same name and arity
// wins, and a name or arity that is not built in becomes a call of a user-defined function
// for semantic analysis to resolve. Names are compared byte for byte, so only the
// upper-case spelling of an unqualified name is a built-in one.
#include <array>
#include <cstdint>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/parser/expression_routines.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::parser::expression_position;
namespace k = expr::kind_code;

constexpr std::int32_t max_builtin_arguments = 4;
constexpr std::int32_t current_program = 4;  // session value of CURRENT_PROGRAM

// How a built-in function's node is made.
enum class Form : std::uint8_t {
  math,        // qqcmfn over the first two arguments (0 where absent)
  set,         // set function with no quantifier written
  trim,        // TRIM BOTH without a trim character
  unary,       // one operand
  session,     // CURRENT_PROGRAM
  nullif,      // CASE WHEN a = b THEN NULL ELSE a END
  string,      // qqcsfn over up to four arguments
};

struct Builtin {
  std::int32_t arguments;
  std::string_view name;
  Form form;
  std::int32_t kind;
};

constexpr Builtin builtins[] = {
    {0, "IRAND", Form::math, k::irand},
    {0, "CURRENT_PROGRAM", Form::session, k::session_value},
    {1, "COUNT", Form::set, k::count},
    {1, "AVG", Form::set, k::avg},
    {1, "SUM", Form::set, k::sum},
    {1, "MAX", Form::set, k::max},
    {1, "MIN", Form::set, k::min},
    {1, "TRIM", Form::trim, k::trim},
    {1, "UPPER", Form::unary, k::upper},
    {1, "LOWER", Form::unary, k::lower},
    {1, "SOUNDEX", Form::unary, k::soundex},
    {1, "ASCII_CHAR", Form::unary, k::ascii_char},
    {1, "UNICODE_CHAR", Form::unary, k::unicode_char},
    {1, "CHAR_LENGTH", Form::unary, k::char_length},
    {1, "CHARACTER_LENGTH", Form::unary, k::char_length},
    {1, "OCTET_LENGTH", Form::unary, k::octet_length},
    {1, "BIT_LENGTH", Form::unary, k::bit_length},
    {1, "ASCII_CODE", Form::unary, k::ascii_code},
    {1, "UNICODE_CODE", Form::unary, k::unicode_code},
    {1, "DAYOFWEEK", Form::unary, k::dayofweek},
    {1, "DAYOFYEAR", Form::unary, k::dayofyear},
    {1, "WEEK", Form::unary, k::week},
    {1, "ABS", Form::math, k::abs},
    {1, "SIGN", Form::math, k::sign},
    {1, "FLOOR", Form::math, k::floor},
    {1, "CEILING", Form::math, k::ceiling},
    {1, "DACOS", Form::math, k::dacos},
    {1, "DASIN", Form::math, k::dasin},
    {1, "DATAN", Form::math, k::datan},
    {1, "DCOS", Form::math, k::dcos},
    {1, "DCOT", Form::math, k::dcot},
    {1, "DDEGREES", Form::math, k::ddegrees},
    {1, "DEXP", Form::math, k::dexp},
    {1, "DLOG", Form::math, k::dlog},
    {1, "DLOG10", Form::math, k::dlog10},
    {1, "DRADIANS", Form::math, k::dradians},
    {1, "DSIN", Form::math, k::dsin},
    {1, "DSQRT", Form::math, k::dsqrt},
    {1, "DTAN", Form::math, k::dtan},
    {1, "IRAND", Form::math, k::irand},
    {1, "NORMALIZE", Form::math, k::normalize},
    {2, "NULLIF", Form::nullif, k::case_},
    {2, "TAIL", Form::string, k::tail},
    {2, "MOD", Form::math, k::mod},
    {2, "ROUND", Form::math, k::round},
    {2, "TRUNCATE", Form::math, k::truncate},
    {2, "DATAN2", Form::math, k::datan2},
    {2, "DPOWER", Form::math, k::dpower},
    {3, "REPLACE", Form::string, k::replace},
    {4, "PASTE", Form::string, k::paste},
};

// NULLIF(a, b): the comparison keeps its operator whatever negation encloses the call.
std::int32_t nullif(CompileContext* ctx, const std::int32_t* position, std::int32_t a, std::int32_t b) {
  const auto at_a = expression_position(*ctx, a);
  const std::int32_t equal = qqcbix(ctx, at_a.data(), k::eq, a, b, 0, 0);
  const std::int32_t when = qqcswc(ctx, at_a.data(), equal, qqcnux(ctx, position));
  const std::int32_t otherwise = qqcswc(ctx, at_a.data(), 0, a);
  return qqccas(ctx, position, qqclst(ctx, qqclst(ctx, 0, otherwise), when), 0, 0);
}

std::int32_t build(CompileContext* ctx, const std::int32_t* position, const Builtin& f,
                   const std::array<std::int32_t, max_builtin_arguments>& a) {
  switch (f.form) {
    case Form::math:
      return qqcmfn(ctx, position, f.kind, a[0], a[1]);
    case Form::set:
      return qqcfnx(ctx, position, f.kind, expr::set_function::quantifier_none, a[0]);
    case Form::trim:
      return qqctrm(ctx, position, k::trim_both, 0, a[0]);
    case Form::unary:
      return qqcunx(ctx, position, f.kind, a[0]);
    case Form::session:
      return qqcusx(ctx, position, current_program);
    case Form::nullif:
      return nullif(ctx, position, a[0], a[1]);
    case Form::string:
      return qqcsfn(ctx, position, f.kind, a[0], a[1], a[2], a[3]);
  }
  return 0;
}

}  // namespace

namespace tavik::compiler::parser {

std::array<std::int32_t, 2> expression_position(CompileContext& c, std::int32_t node) {
  return {get_word(c, node, expr::position), get_word(c, node, expr::position + 1)};
}

}  // namespace tavik::compiler::parser

std::int32_t qftrco(CompileContext* context, const std::int32_t* position, std::int32_t arguments,
                    std::int32_t count) {
  CompileContext& c = *context;
  // Built from the last argument back: rest is the ELSE value of the CASE of the argument
  // before it, and its clause stands where the following argument was written.
  std::int32_t rest = 0;
  std::int32_t following = 0;
  for (std::int32_t n = count; n >= 1; --n) {
    std::int32_t argument = 0;
    std::int32_t next = 0;
    qqglea(context, arguments, n, &argument, &next);
    if (rest != 0) {
      const auto at = expression_position(c, argument);
      const auto at_following = expression_position(c, following);
      // IS NOT NULL keeps its operator whatever negation encloses the call.
      const std::int32_t not_null = qqcbix(context, at.data(), k::ne, argument, qqcnux(context, nullptr), 0, 0);
      const std::int32_t when = qqcswc(context, at.data(), not_null, argument);
      const std::int32_t otherwise = qqcswc(context, at_following.data(), 0, rest);
      rest = qqccas(context, position, qqclst(context, qqclst(context, 0, otherwise), when), 0, 0);
    } else {
      rest = argument;
    }
    following = argument;
  }
  return rest;
}

std::int32_t qffunc(CompileContext* context, const std::int32_t* position, std::int32_t name, std::int32_t arguments,
                    std::int32_t count) {
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(context, names.data(), name);
  std::int32_t routine = 0;
  std::array<std::int32_t, reader::routine_facts::detail_words> details{};
  std::int32_t parameters = -1;
  std::int32_t data_access = 0;
  std::int32_t yes_no = 0;
  std::int32_t status = reader::missing;
  qqddfn(context, names.data(), &routine, details.data(), &parameters, &data_access, &yes_no, &status);
  if (status == reader::found && parameters == count) return qqcufn(context, position, name, arguments, count);

  std::array<char, name_text_bytes> text;
  qmrnms(context, name_mode::qualified_name, name, text.data(), name_text_bytes);
  const std::string_view written(text.data());
  if (count >= 2 && written == "COALESCE") return qftrco(context, position, arguments, count);
  if (count > max_builtin_arguments) return qqcufn(context, position, name, arguments, count);

  std::array<std::int32_t, max_builtin_arguments> a{};
  std::int32_t cell = arguments;
  for (std::int32_t n = 0; n < count; ++n) {
    a[static_cast<std::size_t>(n)] = get_word(*context, cell, ws::cell_element);
    cell = get_word(*context, cell, ws::cell_next);
  }
  for (const Builtin& f : builtins) {
    if (f.arguments == count && f.name == written) return build(context, position, f, a);
  }
  return qqcufn(context, position, name, arguments, count);
}
