// Calls of user-defined functions (qmaufn): a function node that the parser did not take
// for a built-in function is bound to a routine of the catalog, its arguments are typed
// against the routine's parameters and the node gets the routine's result type and the
// routine call node that the code generator invokes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/value_routines.h"

namespace tavik::compiler::analysis {
namespace {

namespace call = expr::call;

constexpr std::int32_t no_such_function = -12831;  // "The function <%> does not exist" ...
constexpr std::int32_t modifies_data = -12849;     // "The function <%> MODIFIES SQL DATA ..."
constexpr std::int32_t wrong_count = -12735;       // "Wrong number of parameters, <%> expected"
constexpr std::int32_t invalid_argument = -12736;  // "Invalid type for argument, <%> expected"

constexpr std::int32_t access_modifies_data = 4;

// The word that names a parameter's type class in -12736; empty for a class without one.
constexpr std::string_view class_word(std::int32_t type_class) {
  switch (type_class) {
    case tclass::character:
      return "CHARACTER";
    case tclass::numeric:
      return "NUMERIC";
    case tclass::date:
      return "DATE";
    case tclass::time:
      return "TIME";
    case tclass::timestamp:
      return "TIMESTAMP";
    case tclass::year_month:
      return "LONG INTERVAL";
    case tclass::day_time:
      return "SHORT INTERVAL";
    case tclass::binary:
      return "BINARY";
    default:
      return {};
  }
}

// Reports at the function name with the item C.
void report_on_name(CompileContext& c, std::int32_t name, std::int32_t code, std::string_view item) {
  ParameterList items;
  items.add('C', item);
  report_at(c, name, qualified_name::position, code, severity_error, items.view());
}

// Reads a data type through an adapter into the type node; any failure of the catalog
// ends the compilation, since the routine was found a moment ago.
template <class Read>
void read_into(CompileContext& c, std::int32_t type_node, Read read) {
  std::array<std::int32_t, data_type::size_words> type{};
  std::int32_t status = 0;
  read(type.data(), &status);
  if (status != 0) qqlabt(&c, status);
  for (std::int32_t w = 0; w < data_type::size_words; ++w)
    set_word(c, type_node, w, type[static_cast<std::size_t>(w)]);
}

// Types the argument in the cell against the parameter type held by the call node.
void type_argument(CompileContext& c, std::int32_t node, std::int32_t cell) {
  const std::int32_t argument = get_word(c, cell, ws::cell_element);
  const std::int32_t parameter_class = class_of(c, node);
  const std::int32_t argument_class = class_of(c, argument);
  if (c.compile_mode == mode_typed_markers && kind_of(c, argument) == expr::kind_code::host_variable) {
    type_marker_from(c, argument, node);
    return;
  }
  if (argument_class == tclass::unknown || argument_class == tclass::none) {
    give_type(c, argument, new_type(c, type_of(c, node)), parameter_class);
    return;
  }
  if (!is_lob_class(argument_class) && !is_lob_class(parameter_class) &&
      (parameter_class == tclass::none || parameter_class == argument_class)) {
    const Type target = type_of(c, node);
    const std::int32_t type = new_type(c, target);
    const std::array<std::int32_t, 2> where = {get_word(c, argument, expr::position),
                                               get_word(c, argument, expr::position + 1)};
    const std::int32_t cast = qqccst(&c, where.data(), argument, type, 0, 0);
    give_type(c, cast, type, type_class_of(target.code));
    // The cast stands where the argument stood: it is evaluated where the argument is.
    set_word(c, cast, expr::eval_class, eval_of(c, argument));
    set_word(c, cast, expr::nullable, get_word(c, argument, expr::nullable));
    set_word(c, cell, ws::cell_element, cast);
    return;
  }
  ParameterList items;
  items.add('N', class_word(parameter_class));
  report_at(c, argument, expr::position, invalid_argument, severity_error, items.view());
}

}  // namespace
}  // namespace tavik::compiler::analysis

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;

void qmaufn(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t name = get_word(c, node, call::name);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(ctx, names.data(), name);
  std::int32_t routine = 0;
  std::array<std::int32_t, reader::routine_facts::detail_words> details{};
  std::int32_t parameters = 0;
  std::int32_t data_access = 0;
  std::int32_t yes_no = 0;
  std::int32_t status = 0;
  qqddfn(ctx, names.data(), &routine, details.data(), &parameters, &data_access, &yes_no, &status);
  if (status < 0) qqlabt(ctx, status);
  if (status > 0 || data_access == access_modifies_data) {
    std::array<char, name_text_bytes> text;
    qmrnms(ctx, name_mode::qualified_name, name, text.data(), static_cast<std::int32_t>(text.size()));
    report_on_name(c, name, status > 0 ? no_such_function : modifies_data, text.data());
    return;
  }
  if (get_word(c, node, call::argument_count) != parameters) {
    std::array<std::uint8_t, 12> digits{};
    qqcois(ctx, digits.data(), 0, parameters);
    std::string_view count(reinterpret_cast<const char*>(digits.data()));
    count.remove_prefix(std::min(count.find_first_not_of(' '), count.size()));
    report_on_name(c, name, wrong_count, count);
    return;
  }

  // The node's type node holds each parameter's type in turn, and the result type last.
  const std::int32_t type_node = new_type(c, {});
  set_word(c, node, expr::data_type, type_node);
  std::int32_t cell = get_word(c, node, call::arguments);
  for (std::int32_t p = 1; p <= parameters && cell != 0; ++p, cell = get_word(c, cell, ws::cell_next)) {
    read_into(c, type_node, [&](std::int32_t* type, std::int32_t* st) { qqddpp(ctx, routine, p, type, st); });
    set_class(c, node, type_class_of(get_word(c, type_node, data_type::code)));
    type_argument(c, node, cell);
  }
  read_into(c, type_node, [&](std::int32_t* type, std::int32_t* st) { qqddfr(ctx, routine, type, st); });
  set_class(c, node, type_class_of(get_word(c, type_node, data_type::code)));
  set_word(c, node, expr::eval_class, eval_class::fixed);
  set_word(c, node, call::data_access, data_access);
  set_word(c, node, call::routine, qqccal(ctx, routine, details[0], details[1], details[2], parameters));
}
