// Column name binding: a column reference is looked up in the tables of its query and,
// outside select lists and GROUP BY, of the enclosing queries, innermost first, and is
// filled with the column's catalog attributes. A reference bound to a column of a joined
// table takes a copy of that column, which carries the join's nullability.
#include <algorithm>
#include <array>
#include <cstring>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"

namespace tavik::compiler {
namespace {

namespace te = table_expr;
namespace tr = table_ref;
namespace cd = column_description;
namespace col = expr::column;
namespace si = select_item;
namespace a = analysis;

std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
bool flag_set(const std::int32_t* analysis, std::int32_t n) { return analysis[a::ctx::flags + n] != 0; }

using Description = std::array<std::int32_t, cd::words>;

void report_column(CompileContext& c, std::int32_t column, std::int32_t code) {
  std::array<char, name_text_bytes> name{};
  qmrnms(&c, name_mode::column_name, word(c, column, col::name), name.data(), name_text_bytes);
  ParameterList items;
  items.add('E', name.data());
  a::report_at(c, column, expr::position, code, severity_error, items.view());
}

void fail(CompileContext& c, std::int32_t column, std::int32_t code) {
  report_column(c, column, code);
  set_word(c, column, col::binding_failed, 1);
}

bool character_type(std::int32_t type) {
  return type == ctype::character || type == ctype::varchar || type == ctype::nchar || type == ctype::nvarchar;
}

// The reference takes the binding of a column of a joined table's list: every word but its
// position, its name and a collation written for it, which only a character column takes.
void bind_to_listed(CompileContext& c, std::int32_t column, std::int32_t listed, bool first_of_chain) {
  std::int32_t source = listed;
  if (first_of_chain) {
    while (word(c, source, col::copy_of) != 0) source = word(c, source, col::copy_of);
  }
  const bool own_collation = word(c, column, expr::coercibility) != 0;
  const std::int32_t coercibility = word(c, column, expr::coercibility);
  const std::int32_t collation = word(c, column, expr::collation);
  // The words from the key on move as one block; the reference's own name goes back after.
  const std::int32_t own_name = word(c, column, col::name);
  std::memmove(workspace_bytes(c, column) + 4 * expr::key_id, workspace_bytes(c, source) + 4 * expr::key_id,
               4 * (expr::size_words - expr::key_id));
  set_word(c, column, col::name, own_name);
  const std::int32_t type = word(c, source, expr::data_type);
  if (own_collation && type != 0 && !character_type(word(c, type, data_type::code))) {
    a::report_at(c, column, expr::position, err::collation_not_character);
  } else if (own_collation) {
    set_word(c, column, expr::coercibility, coercibility);
    set_word(c, column, expr::collation, collation);
  }
  set_word(c, column, col::joined_column, source);
  set_word(c, column, col::outer_join_copy, word(c, source, col::copy_of) != 0 ? 1 : 0);
}

void bind_to_table(CompileContext& c, std::int32_t column, const std::int32_t* description,
                   std::int32_t reference) {
  qmclat(&c, column, description, reference);
  if (word(c, column, col::view_expression) == 0) {
    set_word(c, reference, tr::columns, new_cell(c, column, word(c, reference, tr::columns)));
  }
}

// The first column of the list with the identifier, and the number of such columns.
std::int32_t find_listed(CompileContext& c, std::int32_t list, std::string_view name, std::int32_t& count) {
  std::int32_t found = 0;
  count = 0;
  if (list == -1) return 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t value = word(c, get_word(c, cell, ws::cell_element), si::word_2);
    if (value == 0 || word(c, value, expr::kind) != expr::kind_code::column) continue;
    if (binding::column_identifier(c, value) != name) continue;
    if (++count == 1) found = value;
  }
  return found;
}

// What a search of one level found first.
struct Match {
  std::int32_t listed = 0;   // a column of a joined table's list
  std::int32_t primary = 0;  // or a table primary that has the column
};

enum class Outcome { none, bound, reported };

// Whether the table expression is the joined table or holds it among its operands.
bool holds(CompileContext& c, std::int32_t table, std::int32_t joined) {
  if (table == joined) return true;
  return word(c, table, te::form) == te::form_code::joined &&
         (holds(c, word(c, table, te::preserved_operand), joined) ||
          holds(c, word(c, table, te::other_operand), joined));
}

bool in_from_list(CompileContext& c, std::int32_t from_list, std::int32_t joined) {
  for (std::int32_t cell = from_list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    if (holds(c, get_word(c, cell, ws::cell_element), joined)) return true;
  }
  return false;
}

// The joined table whose ON condition is analysed, when it belongs to this level: there
// the condition sees that table's two operands and nothing else of the FROM list; the
// levels around it it sees as any condition does.
std::int32_t on_table_of(CompileContext& c, const std::int32_t* level) {
  const std::int32_t on_table = a::summary_word(c, a::summary::on_table);
  return on_table != 0 && in_from_list(c, level[a::ctx::from_list], on_table) ? on_table : 0;
}

// The unqualified search of one level: the operands of the joined table whose ON
// condition is analysed, at the level of that table (a subquery inside the condition
// searches its own tables first), else the FROM list.
Outcome bind_unqualified(CompileContext& c, std::int32_t column, std::string_view name,
                         const std::int32_t* level, const std::int32_t* analysis) {
  if (const std::int32_t on_table = on_table_of(c, level); on_table != 0) {
    std::int32_t first = 0;
    std::int32_t total = 0;
    for (const std::int32_t w : {te::preserved_operand, te::other_operand}) {
      std::int32_t count = 0;
      const std::int32_t found = find_listed(c, word(c, word(c, on_table, w), te::select_items), name, count);
      if (first == 0) first = found;
      total += count;
    }
    if (first != 0) {
      bind_to_listed(c, column, first, false);
      if (total > 1) report_column(c, column, err::ambiguous_column);
      return Outcome::bound;
    }
    return Outcome::none;
  }
  Match match;
  std::int32_t total = 0;
  bool reported = false;
  // The first table that has the column keeps its description for the binding; the tables
  // after it are probed into the other buffer only to count the column's owners.
  Description matched;
  Description probed;
  for (std::int32_t cell = level[a::ctx::from_list]; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t element = get_word(c, cell, ws::cell_element);
    if (word(c, element, te::form) == te::form_code::primary) {
      std::int32_t flagged = 0;
      std::int32_t* description = match.primary == 0 ? matched.data() : probed.data();
      if (qmfcit(&c, element, binding::bytes_of(name), 0, static_cast<std::int32_t>(name.size()), column,
                 analysis, description, &flagged) != 0) {
        if (total++ == 0) match.primary = element;
      }
      reported = reported || flagged != 0;
    } else {
      std::int32_t count = 0;
      const std::int32_t found = find_listed(c, word(c, element, te::select_items), name, count);
      if (count > 0 && total == 0) match.listed = found;
      total += count;
    }
  }
  if (total == 0) return reported ? Outcome::reported : Outcome::none;
  if (match.listed != 0) {
    bind_to_listed(c, column, match.listed, false);
  } else {
    bind_to_table(c, column, matched.data(), word(c, match.primary, te::table_reference));
  }
  if (total > 1) report_column(c, column, err::ambiguous_column);
  return Outcome::bound;
}

// The qualified search once an element of the level exposes the qualifier.
void bind_qualified(CompileContext& c, std::int32_t column, std::int32_t element, std::string_view qualifier,
                    std::string_view name, const std::int32_t* analysis) {
  const bool in_order_by = flag_set(analysis, a::flag::order_by);
  if (word(c, element, te::form) == te::form_code::primary) {
    const std::int32_t reference = word(c, element, te::table_reference);
    if (reference == 0) {
      set_word(c, column, col::binding_failed, 1);
      return;
    }
    Description description;
    std::int32_t status = 0;
    qqddca(&c, word(c, reference, tr::table_id), binding::bytes_of(name), 0,
           static_cast<std::int32_t>(name.size()), -1, description.data(), &status);
    if (status < 0) qqlabt(&c, status);
    if (status == reader::found) {
      bind_to_table(c, column, description.data(), reference);
    } else if (!in_order_by) {
      fail(c, column, err::not_a_column);
    }
    return;
  }
  const std::int32_t list = word(c, element, te::select_items);
  if (list == -1) {
    fail(c, column, err::not_a_column);
    return;
  }
  std::int32_t first = 0;
  std::int32_t count = 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t value = word(c, get_word(c, cell, ws::cell_element), si::word_2);
    if (value == 0 || word(c, value, expr::kind) != expr::kind_code::column ||
        word(c, value, col::merged) != 0)
      continue;
    if (binding::column_identifier(c, value) != name || binding::column_qualifier(c, value) != qualifier)
      continue;
    if (++count == 1) first = value;
  }
  if (first != 0) {
    bind_to_listed(c, column, first, a::summary_word(c, a::summary::on_table) != 0);
    if (count > 1) report_column(c, column, err::ambiguous_column);
  } else if (!in_order_by && a::summary_word(c, a::summary::table_not_found) == 0) {
    fail(c, column, err::not_a_column);
  }
}

}  // namespace
}  // namespace tavik::compiler

using namespace tavik::compiler;

void qmbndc(CompileContext* ctx, std::int32_t column, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  if (word(c, column, col::table_reference) != 0 || word(c, column, col::binding_failed) != 0) return;
  const std::string_view name = binding::column_identifier(c, column);
  const std::string_view qualifier = binding::column_qualifier(c, column);
  const bool unqualified = qualifier.empty() || word(c, column, col::merged) != 0;
  // A select list or GROUP BY list sees only the tables of its own query.
  const bool only_current = flag_set(analysis, a::flag::select_list) || flag_set(analysis, a::flag::group_by);
  const std::int32_t current = analysis[a::ctx::level];
  const std::int32_t last = only_current ? current : std::min(current, 0);
  std::array<std::int32_t, a::words> saved;
  for (std::int32_t level = current; level >= last; --level) {
    const std::int32_t* context = analysis;
    if (level != current) {
      qmqget(ctx, saved.data(), level);
      context = saved.data();
    }
    if (unqualified) {
      if (bind_unqualified(c, column, name, context, analysis) != Outcome::none) return;
      continue;
    }
    if (const std::int32_t on_table = on_table_of(c, context); on_table != 0) {
      std::int32_t exposing = on_table;
      std::int32_t stop = 0;
      if (!binding::exposes(c, exposing, qualifier, stop, 0)) continue;
      bind_qualified(c, column, on_table, qualifier, name, analysis);
      return;
    }
    for (std::int32_t cell = context[a::ctx::from_list]; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      std::int32_t element = get_word(c, cell, ws::cell_element);
      std::int32_t exposing = element;
      std::int32_t stop = 0;
      if (!binding::exposes(c, exposing, qualifier, stop, 0)) continue;
      bind_qualified(c, column, element, qualifier, name, analysis);
      return;
    }
  }
  if (!unqualified) {
    ParameterList items;
    items.add('A', qualifier);
    a::report_at(c, column, expr::position, err::no_such_table, severity_error, items.view());
    set_word(c, column, col::binding_failed, 1);
    return;
  }
  // ORDER BY names result columns; a table that was not found has been reported.
  if (flag_set(analysis, a::flag::order_by) || a::summary_word(c, a::summary::table_not_found) != 0) return;
  fail(c, column, err::not_a_column);
}

std::int32_t qmfcit(CompileContext* ctx, std::int32_t primary, const std::uint8_t* name, std::int32_t offset,
                    std::int32_t length, std::int32_t column, const std::int32_t* analysis,
                    std::int32_t* description, std::int32_t* reported) {
  CompileContext& c = *ctx;
  const std::int32_t reference = word(c, primary, te::table_reference);
  if (reference == 0) return 0;
  std::int32_t status = 0;
  qqddca(ctx, word(c, reference, tr::table_id), name, offset, length, -1, description, &status);
  if (status < 0) qqlabt(ctx, status);
  if (status != reader::found) return 0;
  if (!flag_set(analysis, a::flag::order_by)) return 1;
  // In ORDER BY the column counts only as the column of one select-list item.
  const std::int32_t query = analysis[a::ctx::owner];
  const std::int32_t list = query != 0 && word(c, query, stmt::kind) == stmt::kind_code::query_spec
                                ? word(c, query, stmt::query_spec::select_list)
                                : 0;
  set_word(c, column, col::table_reference, reference);
  std::int32_t matches = 0;
  std::int32_t position = 1;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next), ++position) {
    matches += qmeqob(ctx, column, get_word(c, cell, ws::cell_element), position, 0);
  }
  set_word(c, column, col::table_reference, 0);
  if (matches > 1) {
    report_column(c, column, err::ambiguous_column);
    *reported = 1;
    return 0;
  }
  return matches;
}

void qmclat(CompileContext* ctx, std::int32_t column, const std::int32_t* description,
            std::int32_t reference) {
  CompileContext& c = *ctx;
  set_word(c, column, col::table_reference, reference);
  set_word(c, column, col::record_offset, description[cd::record_offset]);
  set_word(c, column, col::length_offset, description[cd::length_offset]);
  set_word(c, column, col::table_id, word(c, reference, tr::table_id));
  set_word(c, column, col::ordinal, description[cd::ordinal]);
  set_word(c, column, expr::non_negative, 0);
  const std::int32_t type = description[cd::type];
  set_word(c, column, expr::data_type,
           qqctyp(ctx, type, description[cd::size], description[cd::decimals], description[cd::subcode]));
  if (character_type(type)) {
    if (word(c, column, expr::coercibility) == 0) {
      set_word(c, column, expr::coercibility, coercibility::implicit);
      set_word(c, column, expr::collation, description[cd::collation_id]);
    }
  } else if (word(c, column, expr::coercibility) > 0) {
    a::report_at(c, column, expr::position, err::collation_not_character);
    set_word(c, column, expr::coercibility, 0);
    set_word(c, column, expr::collation, 0);
  }
  set_word(c, column, col::blen, description[cd::blen]);
  set_word(c, column, col::null_value_option, description[cd::null_option]);
  set_word(c, column, col::updatable, description[cd::updatable]);
  set_word(c, column, col::internal_key, description[cd::internal_key]);
  double low = 0;
  double high = 0;
  std::memcpy(&low, description + cd::low, sizeof low);
  std::memcpy(&high, description + cd::high, sizeof high);
  set_word(c, column, col::statistics,
           qqcmsc(ctx, description[cd::domain_id], description[cd::subcode], description[cd::cardinality],
                  low, high));
  set_word(c, column, col::default_value,
           description[cd::default_length] > 0
               ? qqcdat(ctx, reinterpret_cast<const std::uint8_t*>(description + cd::default_length))
               : 0);
  if (qmisvw(ctx, reference) != 0) set_word(c, column, col::view_expression, qmvctr(ctx, column, reference));
}

std::int32_t qmclab(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  if (node == 0 || word(c, node, expr::kind) != expr::kind_code::column) return 0;
  const std::int32_t name = word(c, node, col::name);
  const std::int32_t identifier_node = name != 0 ? get_word(c, name, column_name::column) : 0;
  return identifier_node != 0 ? get_word(c, identifier_node, identifier::text) : 0;
}

std::int32_t qmeqob(CompileContext* ctx, std::int32_t key, std::int32_t item, std::int32_t position,
                    std::int32_t name_flag) {
  CompileContext& c = *ctx;
  if (word(c, key, expr::kind) == expr::kind_code::literal) {
    std::int32_t status = 0;
    std::int32_t value = 0;
    qqcosi(&status, &value, qqwsad(ctx, word(c, key, expr::literal::value)));
    return status == 0 && value == position ? 1 : 0;
  }
  if (word(c, item, si::alias_written) != 0 && name_flag == 0) return qmecen(ctx, key, item);
  const std::int32_t value = word(c, item, si::word_2);
  if (value == 0) return 0;
  if (word(c, value, expr::kind) == expr::kind_code::column) return qmeqcl(ctx, key, value);
  if (word(c, value, expr::kind) == expr::kind_code::union_column) return qmecen(ctx, key, item);
  return 0;
}
