// Analysis of INSERT, UPDATE and DELETE: the checks of the target, the assignments of an
// INSERT (written, then defaulted), the SET assignments of an UPDATE, and the table checks
// and the view's check option that the code generator evaluates for every changed row.
//
// Frames here hold only trivially destructible records: a failed catalog read leaves the
// phase by a jump.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/column_defaults.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/semantic/view_accessors.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/traversal.h"

namespace tavik::compiler::analysis {
namespace {

namespace cd = column_description;
namespace col = expr::column;
namespace in = stmt::insert;
namespace k = expr::kind_code;

constexpr std::int32_t joined_target = -12259;  // "<%> operation not permitted because the joined table" ...
constexpr std::int32_t view_not_updatable =
    -12258;  // "<%> operation not permitted because the view cannot" ...
constexpr std::int32_t insert_column_twice = -12267;  // "Duplicate column reference in INSERT column list"
constexpr std::int32_t value_count = -12233;   // "The number of insert values is not the same as the" ...
constexpr std::int32_t not_constant = -12232;  // "Insert value must be a constant expression or NULL"
constexpr std::int32_t derived_view_column =
    -12261;  // "INSERT statement not permitted because the object" ...
constexpr std::int32_t privilege_not_held = -12270;    // "<%> does not have <%> privilege on object <%>"
constexpr std::int32_t column_not_updatable = -12238;  // "Column <%> cannot be updated because it is" ...
constexpr std::int32_t key_in_null_databank =
    -12545;  // "Primary key column <%> may not be updated because" ...
constexpr std::int32_t update_column_twice = -12268;  // "Duplicate column reference in UPDATE set clauses"

using Description = std::array<std::int32_t, cd::words>;

std::int32_t element(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_element); }
std::int32_t next(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_next); }

void report_item(CompileContext& c, std::int32_t node, std::int32_t position, std::int32_t code, char letter,
                 std::string_view item) {
  ParameterList items;
  items.add(letter, item);
  report_at(c, node, position, code, severity_error, items.view());
}

// The table reference of a change target that may be changed; 0 after a report, or when
// the table was not found (reported by name binding).
std::int32_t checked_target(CompileContext& c, std::int32_t statement, std::int32_t target,
                            std::string_view operation) {
  if (target == 0) return 0;
  if (get_word(c, target, table_expr::form) == table_expr::form_code::joined) {
    report_item(c, statement, stmt::position, joined_target, 'N', operation);
    return 0;
  }
  const std::int32_t reference = get_word(c, target, table_expr::table_reference);
  if (reference == 0) return 0;
  set_word(c, reference, table_ref::word_145, 0);
  if (qmisvw(&c, reference) != 0 && get_word(c, reference, table_ref::view_updatable) == 0) {
    report_item(c, statement, stmt::position, view_not_updatable, 'N', operation);
    return 0;
  }
  return reference;
}

// Reads a column by name (ordinal -1) or by ordinal; a failed read ends the compilation.
// True for a visible column.
bool read_column(CompileContext& c, std::int32_t table_id, std::string_view name, std::int32_t ordinal,
                 Description& d) {
  std::int32_t status = 0;
  qqddca(&c, table_id, binding::bytes_of(name), 0, static_cast<std::int32_t>(name.size()), ordinal, d.data(),
         &status);
  if (status < 0) qqlabt(&c, status);
  return status == reader::found;
}

std::string_view column_name_of(const Description& d) {
  const auto* name = reinterpret_cast<const char*>(d.data() + cd::name);
  return {name, strnlen(name, cd::name_bytes)};
}

// The table's name (without its schema) as the table reference holds it.
std::string_view table_name_of(CompileContext& c, std::int32_t reference) {
  const auto* name = reinterpret_cast<const char*>(qqwsad(&c, reference) + 2 * table_ref::name_field_bytes);
  return {name, strnlen(name, table_ref::name_field_bytes)};
}

// A new column reference to the described column, unqualified, named by the identifier
// (or by a new one at the position), bound to the table reference.
std::int32_t target_column(CompileContext& c, std::int32_t identifier_node, const std::int32_t* position,
                           const Description& d, std::int32_t reference) {
  if (identifier_node == 0) {
    const std::string_view name = column_name_of(d);
    identifier_node =
        qqcid(&c, position, qqcstr(&c, binding::bytes_of(name), 0, static_cast<std::int32_t>(name.size())));
  }
  const std::int32_t column = qqccmx(&c, position, qqccnm(&c, 0, identifier_node));
  qmclat(&c, column, d.data(), reference);
  return column;
}

std::int32_t default_or_null(CompileContext& c, const Description& d) {
  const std::int32_t value = qmcdef(&c, d.data());
  return value != 0 ? value : qqcnux(&c, c.driver_position.data());
}

// The column privilege of INSERT (2) or UPDATE (4), when the table privilege left it to
// be checked column by column.
void check_column_privilege(CompileContext& c, const std::int32_t* analysis, std::int32_t privilege,
                            std::string_view operation, std::int32_t column, std::int32_t reference) {
  if (analysis[ctx::column_privilege] == 0 || c.compile_mode == mode_no_privileges) return;
  std::int32_t held = 0;
  std::int32_t status = 0;
  qqddcp(&c, privilege, get_word(c, reference, table_ref::table_id), get_word(c, column, col::name), &held,
         &status);
  if (status < 0) qqlabt(&c, status);
  if (held != 0) return;
  std::array<std::uint8_t, name_field_bytes> user{};
  qqddus(&c, user.data());
  std::array<char, name_text_bytes> name;
  qmrnms(&c, name_mode::column_name, get_word(c, column, col::name), name.data(), name_text_bytes);
  ParameterList items;
  items.add('I', reinterpret_cast<const char*>(user.data()));
  items.add('M', operation);
  items.add('E', name.data());
  items.add('A', table_name_of(c, reference));
  report_at(c, column, expr::position, privilege_not_held, severity_error, items.view());
}

// The check trees of the target's table (for a view, of its base table), in catalog order.
std::int32_t table_checks(CompileContext& c, std::int32_t reference) {
  std::int32_t table = reference;
  if (qmisvw(&c, reference) != 0) {
    const std::int32_t from = qmgvbt(&c, reference);
    const std::int32_t primary = from != 0 ? element(c, from) : 0;
    table = primary != 0 ? get_word(c, primary, table_expr::table_reference) : 0;
  }
  if (table == 0) return 0;
  const std::int32_t table_id = get_word(c, table, table_ref::table_id);
  std::int32_t checks = 0;
  std::int32_t constraint = 0;
  std::int32_t status = 0;
  for (qqddcc(&c, table_id, 0, &constraint, &status); status == reader::found;
       qqddcc(&c, table_id, 0, &constraint, &status)) {
    checks = qqclst(&c, checks, qmrtch(&c, table_id, constraint));
  }
  if (status < 0) qqlabt(&c, status);
  return qqrevl(&c, checks);
}

// The values of an INSERT: the source list, or the select list of a source query.
struct Source {
  std::int32_t values = 0;  // first cell
  bool query = false;       // the cells hold select-list items
};

Source source_of(CompileContext& c, std::int32_t statement) {
  const std::int32_t list = get_word(c, statement, in::source);
  const std::int32_t first = list != 0 ? element(c, list) : 0;
  if (first == 0 || kind_of(c, first) != k::subquery || get_word(c, statement, in::source_flag) != 0)
    return {list, false};
  // A query expression delivers the columns of its leftmost query specification.
  std::int32_t query = get_word(c, first, expr::operand);
  while (query != 0 && get_word(c, query, stmt::kind) == stmt::kind_code::query_expression)
    query = get_word(c, query, stmt::query_expression::left);
  return {query != 0 ? get_word(c, query, stmt::query_spec::select_list) : 0, true};
}

// A national value for a character column or the reverse is cast to the column's kind.
bool needs_cast(std::int32_t column_type, std::int32_t value_class) {
  const bool national_column = column_type == ctype::nchar || column_type == ctype::nvarchar;
  const bool character_column = column_type == ctype::character || column_type == ctype::varchar;
  return (national_column && value_class == tclass::character) ||
         (character_column && value_class == tclass::national);
}

bool targets_ordinal(CompileContext& c, std::int32_t assignments, std::int32_t ordinal) {
  for (std::int32_t cell = assignments; cell != 0; cell = next(c, cell)) {
    if (get_word(c, get_word(c, element(c, cell), expr::assign::target), col::ordinal) == ordinal)
      return true;
  }
  return false;
}

}  // namespace
}  // namespace tavik::compiler::analysis

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;

void qmains(CompileContext* ctx, std::int32_t* analysis, std::int32_t* error) {
  CompileContext& c = *ctx;
  *error = 0;
  const std::int32_t statement = analysis[ctx::owner];
  const std::int32_t reference = checked_target(c, statement, get_word(c, statement, in::table), "INSERT");
  if (reference == 0) return;
  const std::int32_t table_id = get_word(c, reference, table_ref::table_id);
  const std::array<std::int32_t, 2> statement_position = {get_word(c, statement, stmt::position),
                                                          get_word(c, statement, stmt::position + 1)};
  const Source source = source_of(c, statement);
  const std::int32_t names = get_word(c, statement, in::columns);
  std::int32_t value_cell = source.values;
  std::int32_t name_cell = names;
  std::int32_t ordinal = 0;
  std::int32_t assignments = 0;
  Description d;
  for (;;) {
    // The next target column: named in the list, or the next visible one while values last.
    std::int32_t identifier_node = 0;
    bool found = false;
    if (names != 0) {
      if (name_cell == 0) break;
      identifier_node = element(c, name_cell);
      const std::string_view name = binding::identifier_text(c, identifier_node);
      found = read_column(c, table_id, name, -1, d) && d[cd::internal_key] == 0;
      bool earlier = false;
      for (std::int32_t cell = names; cell != name_cell && !earlier; cell = next(c, cell))
        earlier = binding::identifier_text(c, element(c, cell)) == name;
      name_cell = next(c, name_cell);
      if (!found) {
        report_item(c, identifier_node, identifier::position, err::not_a_column, 'E', name);
        *error = 1;
      } else if (earlier) {
        report_at(c, identifier_node, identifier::position, insert_column_twice);
        *error = 1;
        found = false;
      }
    } else {
      if (value_cell == 0) break;
      do {
        found = read_column(c, table_id, {}, ++ordinal, d);
      } while (found && d[cd::internal_key] != 0);
      if (!found) break;
    }

    if (value_cell == 0) {
      report_at(c, statement, stmt::position, value_count);
      *error = 1;
      break;
    }
    const std::int32_t item = element(c, value_cell);
    value_cell = next(c, value_cell);
    std::int32_t value = source.query ? get_word(c, item, select_item::word_2) : item;
    if (source.query) {
      if (found && value != 0 && needs_cast(d[cd::type], class_of(c, value))) {
        value = qmicst(ctx, value);
        set_word(c, item, select_item::word_2, value);
      }
    } else {
      const std::int32_t e = eval_of(c, value);
      if (e != eval_class::fixed && e != eval_class::unused_4) {
        report_on(c, value, not_constant);
        *error = 1;
        continue;
      }
    }
    if (!found || value == 0) continue;

    if (kind_of(c, value) == k::default_value) value = default_or_null(c, d);
    std::array<std::int32_t, 2> where = statement_position;
    if (identifier_node != 0) {
      where = {get_word(c, identifier_node, identifier::position),
               get_word(c, identifier_node, identifier::position + 1)};
    }
    const std::int32_t column = target_column(c, identifier_node, where.data(), d, reference);
    const std::int32_t view_expression = get_word(c, column, col::view_expression);
    if (view_expression != 0 && eval_of(c, view_expression) != eval_class::column) {
      report_item(c, column, expr::position, derived_view_column, 'E', column_name_of(d));
    }
    check_column_privilege(c, analysis, reader::privilege::insert, "INSERT", column, reference);
    assignments = qqclst(ctx, assignments, qqcasx(ctx, where.data(), column, value));
  }
  if (value_cell != 0) {
    report_at(c, statement, stmt::position, value_count);
    *error = 1;
  }
  set_word(c, statement, in::assignments, qqrevl(ctx, assignments));
  set_word(c, statement, in::checks, table_checks(c, reference));
  set_word(c, statement, in::view_check, qmvwco(ctx, reference));
}

void qmain2(CompileContext* ctx, std::int32_t insert, std::int32_t* assignments) {
  CompileContext& c = *ctx;
  *assignments = 0;
  const std::int32_t target = get_word(c, insert, in::table);
  const std::int32_t reference = target != 0 ? get_word(c, target, table_expr::table_reference) : 0;
  if (reference == 0) return;
  const std::int32_t table_id = get_word(c, reference, table_ref::table_id);
  const std::array<std::int32_t, 2> where = {get_word(c, insert, stmt::position),
                                             get_word(c, insert, stmt::position + 1)};
  const std::int32_t written = get_word(c, insert, in::assignments);
  std::int32_t added = 0;
  Description d;
  for (std::int32_t ordinal = 1;; ++ordinal) {
    // A column the statement writes was read by its analysis: it exists, and nothing of it is
    // wanted here.
    if (targets_ordinal(c, written, ordinal)) continue;
    if (!read_column(c, table_id, {}, ordinal, d)) break;
    if (d[cd::internal_key] != 0) continue;
    const std::int32_t column = target_column(c, 0, where.data(), d, reference);
    added = qqclst(ctx, added, qqcasx(ctx, where.data(), column, default_or_null(c, d)));
  }
  added = qqrevl(ctx, added);
  set_word(c, insert, in::assignments, qqlapp(ctx, written, added));
  *assignments = added;
}

void qmaupd(CompileContext* ctx, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  namespace up = stmt::update;
  const std::int32_t statement = analysis[ctx::owner];
  const std::int32_t reference =
      checked_target(c, statement, get_word(c, statement, stmt::change::table), "UPDATE");
  if (reference == 0) return;
  const std::int32_t list = get_word(c, statement, up::assignments);
  Description d;
  for (std::int32_t cell = list; cell != 0; cell = next(c, cell)) {
    const std::int32_t assignment = element(c, cell);
    const std::int32_t column = get_word(c, assignment, expr::assign::target);
    const std::int32_t bound_to = get_word(c, column, col::table_reference);
    if (kind_of(c, get_word(c, assignment, expr::assign::value)) == k::default_value && bound_to != 0 &&
        read_column(c, get_word(c, column, col::table_id), {}, get_word(c, column, col::ordinal), d)) {
      set_word(c, assignment, expr::assign::value, default_or_null(c, d));
      set_word(c, assignment, expr::eval_class, eval_class::none);
      traversal_push(c, action::expression, visit::enter, assignment);
    }
    if (bound_to != 0) {
      const std::int32_t updatable = get_word(c, column, col::updatable);
      if (updatable < 1) {
        std::array<char, name_text_bytes> name;
        qmrnms(ctx, name_mode::column_name, get_word(c, column, col::name), name.data(), name_text_bytes);
        report_item(c, column, expr::position, updatable == 0 ? column_not_updatable : key_in_null_databank,
                    'E', name.data());
      }
      check_column_privilege(c, analysis, reader::privilege::update, "UPDATE", column, reference);
    }
    for (std::int32_t earlier = list; earlier != cell; earlier = next(c, earlier)) {
      if (qmeqcl(ctx, get_word(c, element(c, earlier), expr::assign::target), column) != 0) {
        report_at(c, column, expr::position, update_column_twice);
        break;
      }
    }
  }
  set_word(c, statement, up::checks, table_checks(c, reference));
  set_word(c, statement, up::view_check, qmvwco(ctx, reference));
}

void qmadel(CompileContext* ctx, std::int32_t node) {
  checked_target(*ctx, node, get_word(*ctx, node, stmt::change::table), "DELETE");
}
