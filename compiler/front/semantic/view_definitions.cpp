// Analysis of CREATE VIEW, CREATE SCHEMA and the LOAD statements: what the walk leaves to
// these statements beyond their queries. A view's columns get their names and defining
// expressions and the view is classified as updatable or not; a schema's CREATE TABLE
// statements hand their foreign keys to ALTER TABLE statements of their own, so that
// tables of one schema may refer to each other in any order; a LOAD names a table that
// exists, has no triggers and may be loaded by the current ident.
#include <array>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/privileges.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"

namespace tavik::compiler {
namespace {

namespace a = analysis;
namespace si = select_item;
namespace cv = stmt::create_view;
namespace vc = view_column;

namespace fault {
// "CREATE VIEW statement must include a column list because" / "the SELECT clause contains
// an expression", and "... contains duplicate column names".
inline constexpr std::int32_t expression_unnamed = -12251;
inline constexpr std::int32_t duplicate_name = -12252;
// "The number of columns specified for the view is not the" / "same as specified by the
// SELECT clause".
inline constexpr std::int32_t column_count = -12253;
// "WITH CHECK OPTION cannot be used for the specified view" / "because it cannot be modified".
inline constexpr std::int32_t check_not_updatable = -12254;
inline constexpr std::int32_t duplicate_listed = -12269;  // "Duplicate column reference in View Parameter"
// "LOAD operation not permitted, the table contains a trigger specification".
inline constexpr std::int32_t load_with_trigger = -12260;
}  // namespace fault

std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
std::int32_t next(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_next); }
std::int32_t element(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_element); }

// The statement summary from word 16 on, as the walk hands it.
struct Summary {
  const std::int32_t* block;
  bool operator[](std::int32_t w) const { return block[w - a::summary::block_first] != 0; }
  std::int32_t word(std::int32_t w) const { return block[w - a::summary::block_first]; }
};

bool has_value(CompileContext& c, std::int32_t item) {
  return word(c, item, si::kind) == si::kind_code::value && word(c, item, si::word_2) != 0;
}

// The name an item gives its view column without a column list: its alias or the name
// analysis gave it, else the column its value is or stands for; 0 for none.
std::int32_t item_name(CompileContext& c, std::int32_t item) {
  if (const std::int32_t name = word(c, item, si::alias); name != 0) return name;
  const std::int32_t value = word(c, item, si::word_2);
  if (const std::int32_t name = qmclab(&c, value); name != 0) return name;
  const std::int32_t replaced = word(c, value, expr::replaced_column);
  return replaced > 0 ? qmclab(&c, replaced) : 0;
}

bool named_before(CompileContext& c, std::int32_t list, std::int32_t stop, std::string_view name) {
  for (std::int32_t cell = list; cell != stop; cell = next(c, cell)) {
    if (binding::identifier_text(c, word(c, element(c, cell), vc::name)) == name) return true;
  }
  return false;
}

// Pairs a column list with the items; false after a report.
bool pair_listed(CompileContext& c, std::int32_t view, std::int32_t items) {
  const std::int32_t listed = word(c, view, cv::columns);
  bool ok = true;
  std::int32_t item = items;
  for (std::int32_t cell = listed; cell != 0; cell = next(c, cell)) {
    const std::int32_t column = element(c, cell);
    if (named_before(c, listed, cell, binding::identifier_text(c, word(c, column, vc::name)))) {
      a::report_at(c, view, stmt::position, fault::duplicate_listed);
      ok = false;
    }
    while (item != 0 && !has_value(c, element(c, item))) item = next(c, item);
    if (item == 0) {
      a::report_at(c, view, stmt::position, fault::column_count);
      return false;
    }
    set_word(c, column, vc::value, word(c, element(c, item), si::word_2));
    item = next(c, item);
  }
  while (item != 0 && !has_value(c, element(c, item))) item = next(c, item);
  if (item != 0) {
    a::report_at(c, view, stmt::position, fault::column_count);
    return false;
  }
  return ok;
}

// Names the view's columns after the items; false after a report.
bool name_from_items(CompileContext& c, std::int32_t view, std::int32_t items) {
  std::int32_t columns = 0;
  for (std::int32_t cell = items; cell != 0; cell = next(c, cell)) {
    const std::int32_t item = element(c, cell);
    if (!has_value(c, item)) continue;
    const std::int32_t value = word(c, item, si::word_2);
    const std::int32_t name = item_name(c, item);
    if (name == 0) {
      a::report_at(c, view, stmt::position, fault::expression_unnamed);
      return false;
    }
    const std::string_view text = binding::string_text(c, name);
    for (std::int32_t made = columns; made != 0; made = next(c, made)) {
      if (binding::identifier_text(c, word(c, element(c, made), vc::name)) == text) {
        a::report_at(c, view, stmt::position, fault::duplicate_name);
        return false;
      }
    }
    const std::array<std::int32_t, 2> position = {word(c, value, expr::position),
                                                  word(c, value, expr::position + 1)};
    const std::int32_t column = qqcvip(&c, qqcid(&c, position.data(), name));
    set_word(c, column, vc::value, value);
    columns = new_cell(c, column, columns);
  }
  set_word(c, view, cv::columns, qqrevl(&c, columns));
  return true;
}

}  // namespace
}  // namespace tavik::compiler

using namespace tavik::compiler;

void qmavie(CompileContext* context, std::int32_t view, const std::int32_t* summary_block) {
  CompileContext& c = *context;
  const Summary s{summary_block};
  const std::int32_t query = word(c, view, cv::query);
  if (query == 0) return;
  std::int32_t items = 0;
  if (word(c, query, stmt::kind) == stmt::kind_code::query_spec) {
    items = word(c, query, stmt::query_spec::select_list);
  } else {
    const std::int32_t cursor = qqcses(context, c.current_position.data(), query, 0, 0, 0);
    items = s.word(a::summary::union_columns);
    set_word(c, cursor, stmt::cursor_spec::select_items, items);
    set_word(c, view, cv::query, cursor);
  }

  if (word(c, view, cv::columns) != 0) {
    pair_listed(c, view, items);
  } else {
    name_from_items(c, view, items);
  }

  namespace sm = a::summary;
  const bool grouped = s[sm::set_functions] || s[sm::group_by] || s[sm::view_in_join];
  set_word(c, query, stmt::query_spec::grouping_mark, grouped ? 1 : 0);
  bool updatable = true;
  for (std::int32_t w : {sm::distinct, sm::set_functions, sm::group_by, sm::several_tables, sm::union_,
                         sm::view_not_updatable, sm::item_not_column, sm::column_twice}) {
    if (s[w]) updatable = false;
  }
  set_word(c, view, cv::updatable, updatable ? 1 : 0);
  if (word(c, view, cv::check_option) != 0 && !updatable) {
    a::report_at(c, view, stmt::position, fault::check_not_updatable);
  }
}

void qmasch(CompileContext* context, std::int32_t schema) {
  namespace cs = stmt::create_schema;
  namespace ct = stmt::create_table;
  CompileContext& c = *context;
  std::int32_t elements = word(c, schema, cs::elements);
  std::int32_t count = word(c, schema, cs::element_count);
  for (std::int32_t cell = elements; cell != 0; cell = next(c, cell)) {
    const std::int32_t table = word(c, element(c, cell), stmt::root::statement);
    if (table == 0 || word(c, table, stmt::kind) != stmt::kind_code::create_table) continue;
    const std::array<std::int32_t, 2> position = {word(c, table, stmt::position),
                                                  word(c, table, stmt::position + 1)};
    for (std::int32_t key = word(c, table, ct::foreign_keys); key != 0; key = next(c, key)) {
      const std::int32_t alter =
          qqcatc(context, position.data(), word(c, table, ct::name), 0, 0, element(c, key), 0, 0, 1);
      elements = new_cell(c, qqcsqs(context, position.data(), alter), elements);
      ++count;
    }
    set_word(c, table, ct::foreign_keys, 0);
  }
  set_word(c, schema, cs::elements, elements);
  set_word(c, schema, cs::element_count, count);
}

void qmalod(CompileContext* context, std::int32_t load) {
  namespace td = table_description;
  CompileContext& c = *context;
  const std::int32_t name = word(c, load, stmt::load::table);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(context, names.data(), name);
  std::int32_t kind = 0;
  std::int32_t status = 0;
  std::array<std::int32_t, td::words> table{};
  qqddta(context, names.data(), &kind, table.data(), &status, 1);
  if (status < 0) qqlabt(context, status);
  const std::string_view object = binding::table_name_text(c, name);
  const std::array<std::int32_t, 2> position = {word(c, name, qualified_name::position),
                                                word(c, name, qualified_name::position + 1)};
  if (status > 0 && !(status == 1 && c.compile_mode == mode_no_privileges)) {
    ParameterList items;
    items.add('A', object);
    report(c, position.data(), "QME", err::table_not_found, severity_error, items.view());
    return;
  }
  if (table[td::insert_triggers] != 0 || table[td::update_triggers] != 0 || table[td::delete_triggers] != 0) {
    report(c, position.data(), "QME", fault::load_with_trigger, severity_error);
    return;
  }
  std::int32_t privilege_status = 0;
  std::int32_t column_privileges = 0;
  std::array<std::int32_t, 2> held{};
  qqddtp(context, reader::privilege::load, reader::privilege::unused, table[td::id], &privilege_status,
         &column_privileges, held.data());
  if (privilege_status < 0) qqlabt(context, privilege_status);
  if (privilege_status != 0) {
    privileges::report_not_held(c, position.data(), "LOAD", object);
    return;
  }
  c.statement_value = table[td::id];
}
