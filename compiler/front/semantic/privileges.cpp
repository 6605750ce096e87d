// Compile-time privilege checks: a statement that the current ident may not run is stopped
// after analysis, before any program is built for it. The access a table reference needs
// follows from where it stands (the analysis context's flags) and from the statement type.
#include "compiler/front/semantic/privileges.h"

#include <array>
#include <cstring>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/walk_internal.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::compiler::privileges {

void report_not_held(CompileContext& c, const std::int32_t* position, std::string_view privilege,
                     std::string_view object) {
  std::array<std::uint8_t, reader::name_chars + 1> ident{};
  qqddus(&c, ident.data());
  ParameterList items;
  items.add('I', reinterpret_cast<const char*>(ident.data()));
  items.add('M', privilege);
  items.add('A', object);
  report(c, position, "QME", not_held, severity_error, items.view());
}

namespace {

namespace code = reader::privilege;

// The access of a table reference: one privilege, or two when a DELETE or UPDATE with a
// search condition also reads the table.
struct Access {
  std::int32_t first = code::select;
  std::int32_t second = code::unused;
};

Access needed(CompileContext& c, const std::int32_t* analysis) {
  namespace f = analysis::flag;
  const auto flag = [&](std::int32_t n) { return analysis[analysis::ctx::flags + n] != 0; };
  if (flag(f::subquery) || flag(f::result_query)) return {code::select, code::unused};
  if (flag(f::delete_)) {
    return {code::delete_,
            c.statement_type == tavik::statement_type::delete_searched ? code::select : code::unused};
  }
  if (flag(f::update)) {
    return {code::update,
            c.statement_type == tavik::statement_type::update_searched ? code::select : code::unused};
  }
  return {code::insert, code::unused};
}

std::string_view name_of(std::int32_t privilege) {
  switch (privilege) {
    case code::select:
      return "SELECT";
    case code::insert:
      return "INSERT";
    case code::delete_:
      return "DELETE";
    default:
      return "UPDATE";
  }
}

// What is missing, as the message names it. With two privileges asked for, the one held
// is left out.
std::string_view missing_text(const Access& access, const std::array<std::int32_t, 2>& held) {
  if (access.second == code::unused) return name_of(access.first);
  if (held[0] != 0) return name_of(access.second);
  if (held[1] != 0) return name_of(access.first);
  return access.first == code::delete_ ? "DELETE and SELECT" : "UPDATE and SELECT";
}

}  // namespace
}  // namespace tavik::compiler::privileges

using tavik::compiler::CompileContext;

std::int32_t qmaacc(CompileContext* context, const std::int32_t* position, std::int32_t table_id,
                    const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length,
                    std::int32_t* analysis) {
  namespace p = tavik::compiler::privileges;
  namespace a = tavik::compiler::analysis;
  CompileContext& c = *context;
  if (c.compile_mode == tavik::compiler::mode_no_privileges) return 1;
  const p::Access access = p::needed(c, analysis);
  std::int32_t status = 0;
  std::array<std::int32_t, 2> held{};
  qqddtp(context, access.first, access.second, table_id, &status, &analysis[a::ctx::column_privilege],
         held.data());
  if (status < 0) qqlabt(context, status);
  if (status == 0) return 1;
  const std::string_view object(reinterpret_cast<const char*>(name + name_offset),
                                static_cast<std::size_t>(name_length));
  if (status > 1) {
    a::summary_word(c, a::summary::table_not_found) = 1;
    tavik::compiler::ParameterList items;
    items.add('A', object);
    tavik::compiler::report(c, position, "QME", tavik::compiler::err::table_not_found,
                            tavik::compiler::severity_error, items.view());
    return 0;
  }
  p::report_not_held(c, position, p::missing_text(access, held), object);
  return 0;
}
