// Analysis of the clauses of a query once their expressions are typed: the expansion of
// * items and the relinking of the select list, the checks and marks of a finished select
// list, GROUP BY, the binding of ORDER BY keys to result columns, FOR UPDATE OF, and the
// result columns of a UNION.
#include <array>
#include <cstring>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"

namespace tavik::compiler {
namespace {

namespace te = table_expr;
namespace tr = table_ref;
namespace col = expr::column;
namespace si = select_item;
namespace oi = order_item;
namespace a = analysis;
namespace k = expr::kind_code;

// Codes of the diagnostics raised below. The tests compare many of these numbers literally, so
// changing one changes what users of the compiler see.
constexpr std::int32_t subquery_columns = -12208;
constexpr std::int32_t mixed_select = -12221;
constexpr std::int32_t null_select = -12239;
constexpr std::int32_t not_a_column_expression = -12220;
constexpr std::int32_t duplicate_group = -12271;
constexpr std::int32_t order_not_result = -12223;
constexpr std::int32_t order_position = -12224;
constexpr std::int32_t order_ambiguous = -12225;
constexpr std::int32_t order_not_unique = -12236;
constexpr std::int32_t unknown_collation = -12632;
constexpr std::int32_t update_not_in_table = -12246;
constexpr std::int32_t update_derived = -12238;
constexpr std::int32_t update_null_databank = -12545;
constexpr std::int32_t duplicate_update = -12227;
constexpr std::int32_t union_incompatible = -12242;
constexpr std::int32_t union_width = -12244;

// Collation identifiers that ORDER BY gives as another.
constexpr std::int32_t sql_text_collation = 138;
constexpr std::int32_t iso8bit_collation = 136;

std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
// Source position given to nodes built here that have no text of their own, such as the columns a
// * expands to.
const std::int32_t* here(CompileContext& c) { return c.current_position.data(); }
// Gives -1 for a missing node, so callers can compare kinds without first testing for 0.
std::int32_t kind_of(CompileContext& c, std::int32_t node) {
  return node != 0 ? word(c, node, expr::kind) : -1;
}
bool is_column(CompileContext& c, std::int32_t node) { return kind_of(c, node) == k::column; }
std::int32_t next(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_next); }
std::int32_t element(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_element); }

// Gives 0 both for a missing node and for a node that has no data type yet.
std::int32_t type_code(CompileContext& c, std::int32_t node) {
  const std::int32_t type = node != 0 ? word(c, node, expr::data_type) : 0;
  return type != 0 ? word(c, type, data_type::code) : 0;
}
// Tests the type class of an expression, while lob_code tests the code in its data type: two
// separate number sets. Both rely on the values from blob to nclob lying in one unbroken range.
bool lob_class(std::int32_t type_class) { return type_class >= tclass::blob && type_class <= tclass::nclob; }
bool lob_code(std::int32_t code) { return code >= ctype::blob && code <= ctype::nclob; }

// Shallow copy: words that refer to other nodes are copied as they are, so original and copy share
// those children until one of them is given a new reference. The addresses are taken after the
// allocation, so no pointer is held across it.
std::int32_t copy_node(CompileContext& c, std::int32_t node, std::int32_t words) {
  const std::int32_t copy = qqwsal(&c, 4 * words);
  std::memcpy(qqwsad(&c, copy), qqwsad(&c, node), static_cast<std::size_t>(4 * words));
  return copy;
}

void report_name(CompileContext& c, std::int32_t node, std::int32_t code, char letter,
                 std::string_view name) {
  ParameterList items;
  items.add(letter, name);
  a::report_at(c, node, expr::position, code, severity_error, items.view());
}

// The buffer starts zeroed, and the text passed on ends at its first zero byte.
void report_column(CompileContext& c, std::int32_t column, std::int32_t code) {
  std::array<char, name_text_bytes> name{};
  qmrnms(&c, name_mode::column_name, word(c, column, col::name), name.data(), name_text_bytes);
  report_name(c, column, code, 'E', name.data());
}

// --- * items -----------------------------------------------------------------------------------

// A new value item over an unbound column reference with the listed column's name.
std::int32_t renamed_item(CompileContext& c, std::int32_t listed) {
  // The new reference is built from the name alone, so the merged mark of the listed column has to
  // be carried over by hand.
  const std::int32_t column = qqccmx(&c, here(c), word(c, listed, col::name));
  set_word(c, column, col::merged, word(c, listed, col::merged));
  return qqcsel(&c, si::kind_code::value, 0, column, 0, 0, 0);
}

// T.*: the columns of the first element of this level that exposes T.
std::int32_t expand_qualified(CompileContext& c, std::int32_t item, const std::int32_t* analysis) {
  // For a T.* item this word holds the qualifier; for a value item the same word holds the
  // expression.
  const std::int32_t qualifier = word(c, item, si::word_2);
  const std::string_view name = binding::table_name_text(c, qualifier);
  for (std::int32_t cell = analysis[a::ctx::from_list]; cell != 0; cell = next(c, cell)) {
    const std::int32_t table = element(c, cell);
    // A copy is passed to the call below, so `table` still names the FROM element whatever happens
    // to the argument.
    std::int32_t exposing = table;
    std::int32_t stop = 0;
    if (!binding::exposes(c, exposing, name, stop, 0)) continue;
    std::int32_t expansion = 0;
    // The first element that exposes the name decides the result, and later ones are not looked
    // at. A primary without a table reference gives an empty expansion and no report.
    if (word(c, table, te::form) == te::form_code::primary) {
      if (const std::int32_t reference = word(c, table, te::table_reference); reference != 0) {
        qmtbex(&c, qualifier, here(c), reference, &expansion);
      }
      return qqrevl(&c, expansion);
    }
    const std::int32_t columns = word(c, table, te::select_items);
    // A list of -1 is not a cell and must not be followed, so it counts as empty here.
    for (std::int32_t listed = columns == -1 ? 0 : columns; listed != 0; listed = next(c, listed)) {
      const std::int32_t value = word(c, element(c, listed), si::word_2);
      // A merged USING column belongs to neither qualifier. With A JOIN B1 USING (C), where C is
      // the only column of B1, B1.* therefore expands to nothing.
      if (!is_column(c, value) || word(c, value, col::merged) != 0) continue;
      if (binding::column_qualifier(c, value) != name) continue;
      expansion = new_cell(c, renamed_item(c, value), expansion);
    }
    // new_cell puts each item in front, so the list is last item first until it is reversed here.
    return qqrevl(&c, expansion);
  }
  // Reached only when no element exposes the name. The returned 0 looks like an empty expansion,
  // so qmslnk takes the item out of the select list after the error.
  ParameterList items;
  items.add('A', name);
  a::report_at(c, qualifier, qualified_name::position, err::no_such_table, severity_error, items.view());
  return 0;
}

// The select list of EXISTS (SELECT * ...): the integer literal 1.
std::int32_t exists_expansion(CompileContext& c) {
  // The value is handed over as the character '1', not as a binary 1, although the literal is
  // typed as integer.
  std::array<std::int32_t, 2> block{1, 0};
  reinterpret_cast<std::uint8_t*>(block.data())[data_value::first_byte] = '1';
  const std::int32_t value = qqcdat(&c, reinterpret_cast<const std::uint8_t*>(block.data()));
  const std::int32_t literal = qqcvax(&c, here(c), ctype::integer, value, 0);
  return new_cell(c, qqcsel(&c, si::kind_code::value, 0, literal, 0, 0, 0), 0);
}

// All tables add to one list that is kept last item first, and a single reversal at the end
// restores the order of the FROM list and of the columns in it. Merged USING columns stay in,
// unlike in expand_qualified: SELECT * FROM A JOIN B1 USING (C), T2 gives C, X, Y and then the
// columns of T2.
std::int32_t expand_all(CompileContext& c, const std::int32_t* analysis) {
  std::int32_t expansion = 0;  // last item first
  for (std::int32_t cell = analysis[a::ctx::from_list]; cell != 0; cell = next(c, cell)) {
    const std::int32_t table = element(c, cell);
    const std::int32_t columns = word(c, table, te::select_items);
    // A list of -1 means the element carries no select items to walk, so qmgtcl adds its columns
    // to the same unreversed list.
    if (columns == -1) {
      qmgtcl(&c, table, &expansion);
      continue;
    }
    for (std::int32_t listed = columns; listed != 0; listed = next(c, listed)) {
      const std::int32_t value = word(c, element(c, listed), si::word_2);
      if (is_column(c, value)) expansion = new_cell(c, renamed_item(c, value), expansion);
    }
  }
  return qqrevl(&c, expansion);
}

// --- Select list ---------------------------------------------------------------------------------

// The value a select-list check looks at: the left operand of an arithmetic operation
// with a literal on its right, else the value itself.
std::int32_t underlying(CompileContext& c, std::int32_t value) {
  // Peels one level only and looks only for a literal on the right: A + 1 gives A, 1 + A stays
  // whole, and (A + 1) + 2 gives A + 1. The range test needs the operator kinds from add to concat
  // to be consecutive.
  const std::int32_t kind = kind_of(c, value);
  if (kind >= k::add && kind <= k::concat && kind_of(c, word(c, value, expr::binary::right)) == k::literal) {
    return word(c, value, expr::binary::left);
  }
  return value;
}

// The column a value names: itself, or the column reference a view expression replaced.
std::int32_t named_column(CompileContext& c, std::int32_t value) {
  // Gives 0 when the value names no column, which callers take as nothing to compare.
  if (is_column(c, value)) return value;
  const std::int32_t replaced = value != 0 ? word(c, value, expr::replaced_column) : 0;
  return is_column(c, replaced) ? replaced : 0;
}

// Clearing is final as far as this analysis goes: mark_min_max adds to a table's list only while
// the mark is nonzero and never sets it again. Values already in the list stay there, so the mark,
// not the list, tells whether the table still qualifies.
void clear_min_max(CompileContext& c, std::int32_t references) {
  for (std::int32_t cell = references; cell != 0; cell = next(c, cell)) {
    set_word(c, element(c, cell), tr::min_max_mark, 0);
  }
}

// The MIN/MAX marks of the tables a set function of the select list reads.
void mark_min_max(CompileContext& c, std::int32_t value, const std::int32_t* analysis) {
  const std::int32_t kind = kind_of(c, value);
  const std::int32_t argument = word(c, value, expr::set_function::argument);
  // COUNT(*) has no argument and so clears the marks of all table references in the summary; the
  // others clear only the tables their argument depends on. SELECT MAX(ID), COUNT(*) FROM T1 thus
  // ends with the mark of T1 at 0, whichever function comes first.
  if (kind == k::count || kind == k::avg || kind == k::sum) {
    clear_min_max(c, argument == 0 ? a::summary_word(c, a::summary::table_references)
                                   : word(c, argument, expr::depends_on));
    return;
  }
  if ((kind != k::max && kind != k::min) || argument == 0) return;
  const std::int32_t tables = word(c, argument, expr::depends_on);
  // Exactly one cell in the dependency list; an argument that reads no table at all does not
  // count.
  const bool one_table = tables != 0 && next(c, tables) == 0;
  const bool plain_column = is_column(c, argument) && word(c, argument, col::view_expression) == 0;
  // A plain column keeps the mark only in a query without grouping, while an expression keeps it
  // when it reads exactly one table. A column that stands for a view expression passes neither
  // test. MAX(T1.A + T2.B) reads two tables, so both lose their marks.
  const bool kept = plain_column ? analysis[a::ctx::grouped] == 0 : (!is_column(c, argument) && one_table);
  if (!kept) {
    clear_min_max(c, tables);
    return;
  }
  if (tables == 0) return;  // a column that could not be bound has no table
  const std::int32_t reference = element(c, tables);
  if (word(c, reference, tr::min_max_mark) != 0) {
    set_word(c, reference, tr::min_max, new_cell(c, value, word(c, reference, tr::min_max)));
  }
}

// Compares the table reference and the ordinal, not the names, so the same column read through two
// references in a self-join counts as two different columns.
bool same_column(CompileContext& c, std::int32_t a_column, std::int32_t b_column) {
  return word(c, a_column, col::table_reference) == word(c, b_column, col::table_reference) &&
         word(c, a_column, col::ordinal) == word(c, b_column, col::ordinal);
}

// --- UNION ---------------------------------------------------------------------------------------

std::int32_t copied_type(CompileContext& c, std::int32_t value) {
  // Makes a new type node each time, because merge_union_operand later widens the type of the
  // result column in place and must not change the operand it came from. A value without a type
  // gives an all-zero type node, so the result column has a node to write to.
  const std::int32_t type = value != 0 ? word(c, value, expr::data_type) : 0;
  if (type == 0) return qqctyp(&c, 0, 0, 0, 0);
  return qqctyp(&c, word(c, type, data_type::code), word(c, type, data_type::length),
                word(c, type, data_type::scale), word(c, type, data_type::subcode));
}

// Builds the result column from the first operand's item. The item is copied before its words are
// changed, so the select list of that operand keeps its own value.
std::int32_t union_item(CompileContext& c, std::int32_t item) {
  const std::int32_t value = word(c, item, si::word_2);
  const std::int32_t column = qqcuex(&c);
  if (value != 0) {
    set_word(c, column, expr::type_class, word(c, value, expr::type_class));
    set_word(c, column, expr::nullable, word(c, value, expr::nullable));
    set_word(c, column, expr::non_negative, word(c, value, expr::non_negative));
    set_word(c, column, expr::coercibility, word(c, value, expr::coercibility));
    set_word(c, column, expr::collation, word(c, value, expr::collation));
    // A bare NULL has no type to offer. The mark lets the first later operand that is not NULL
    // supply one.
    if (kind_of(c, value) == k::null_value && word(c, value, expr::data_type) == 0) {
      set_word(c, column, expr::union_result::type_unknown, 1);
    }
  }
  set_word(c, column, expr::data_type, copied_type(c, value));
  const std::int32_t result = copy_node(c, item, si::size_words);
  set_word(c, result, si::kind, si::kind_code::value);
  set_word(c, result, si::word_2, column);
  set_word(c, result, si::holder, value != 0 ? word(c, item, si::holder) : 0);
  return result;
}

// Folds one item of a later operand into the result column. The result column is changed in place
// and may grow wider or nullable; the item may receive a cast or, for NULL, a type.
void merge_union_operand(CompileContext& c, std::int32_t item, std::int32_t result_item) {
  set_word(c, item, si::holder, word(c, result_item, si::holder));
  const std::int32_t column = word(c, result_item, si::word_2);
  std::int32_t value = word(c, item, si::word_2);
  // An operand whose value is missing sets the class of the column to 0. Widening below needs both
  // classes to be nonzero, so later operands no longer change the type.
  if (value == 0) {
    set_word(c, column, expr::type_class, 0);
    set_word(c, column, expr::union_result::type_unknown, 0);
    return;
  }
  std::int32_t column_class = word(c, column, expr::type_class);
  const std::int32_t value_class = word(c, value, expr::type_class);
  // Character and national are reconciled first, so that the compatibility test sees two national
  // classes. If the column is already national, the operand is cast and the cast takes its place
  // in the item; otherwise the column itself becomes national. A CHARACTER(30) column meeting
  // NVARCHAR(40) first becomes nchar, and the widening below then makes it NVARCHAR(40).
  if (column_class == tclass::national && value_class == tclass::character) {
    value = qmicst(&c, value);
    set_word(c, item, si::word_2, value);
  } else if (column_class == tclass::character && value_class == tclass::national) {
    column_class = tclass::national;
    set_word(c, column, expr::type_class, column_class);
    const std::int32_t type = word(c, column, expr::data_type);
    set_word(c, type, data_type::code,
             word(c, type, data_type::code) == ctype::varchar ? ctype::nvarchar : ctype::nchar);
  }
  // Read again because `value` may now be the cast made above.
  const std::int32_t operand_class = word(c, value, expr::type_class);
  if (qmcoty(column_class, operand_class) == 0) {
    a::report_at(c, value, expr::position, union_incompatible);
    set_word(c, column, expr::type_class, 0);
    set_word(c, column, expr::union_result::type_unknown, 0);
    return;
  }
  // The result is nullable if one operand is, and non-negative only while all of them are.
  if (word(c, value, expr::nullable) != 0) set_word(c, column, expr::nullable, 1);
  if (word(c, value, expr::non_negative) == 0) set_word(c, column, expr::non_negative, 0);
  const bool known = word(c, column, expr::union_result::type_unknown) == 0;
  // The NULL is given the column's own type node, not a copy, so a later widening of the column
  // reaches it too. While the column's type is still unknown, the NULL leaves it unknown.
  if (kind_of(c, value) == k::null_value) {
    if (known) {
      set_word(c, column, expr::nullable, 1);
      set_word(c, value, expr::data_type, word(c, column, expr::data_type));
    }
  } else if (known) {
    if (column_class != 0 && operand_class != 0) {
      std::array<std::int32_t, data_type::size_words> widened{};
      std::int32_t widened_class = 0;
      const std::int32_t type = word(c, column, expr::data_type);
      qmtpun(&c, type, word(c, value, expr::data_type), widened.data(), &widened_class, union_mode::union_);
      // A widened class of 0 leaves the column as it was. Otherwise the words are overwritten in
      // place, so NULL operands that share this type node follow along.
      if (widened_class != 0) {
        for (std::int32_t w = 0; w < data_type::size_words; ++w)
          set_word(c, type, w, widened[static_cast<std::size_t>(w)]);
        set_word(c, column, expr::type_class, widened_class);
      }
    }
  } else {
    // First typed operand after one or more NULLs. Nullability was taken from the NULL and is
    // kept: SELECT NULL ... UNION SELECT ID ... gives a numeric, nullable column.
    set_word(c, column, expr::data_type, copied_type(c, value));
    set_word(c, column, expr::type_class, operand_class);
    set_word(c, column, expr::union_result::type_unknown, 0);
  }
  qmcoll(&c, column, collation_operation::compare, column, value);
}

}  // namespace
}  // namespace tavik::compiler

using namespace tavik::compiler;

// Only stores the expansion in the item; the select list does not change until qmslnk splices it
// in, so this must run first for each * item. The shortcut for EXISTS applies to a bare * only: a
// T.* there is still expanded and its qualifier checked.
void qmstar(CompileContext* ctx, std::int32_t item, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  std::int32_t expansion = 0;
  if (word(c, item, si::kind) == si::kind_code::table_columns) {
    expansion = expand_qualified(c, item, analysis);
  } else if (analysis[a::ctx::nested_kind] == a::context_kind::exists) {
    expansion = exists_expansion(c);
  } else {
    expansion = expand_all(c, analysis);
  }
  set_word(c, item, si::expansion, expansion);
}

// Replaces each * item by the items of its expansion, in place. For T1.*, A the cell of T1.* gives
// way to ID, A, NAME, and the cell of A written by the user follows them. The caller's head is
// updated when the first item changes, and becomes 0 if nothing is left.
void qmslnk(CompileContext* ctx, std::int32_t* select_list) {
  CompileContext& c = *ctx;
  std::int32_t previous = 0;  // the cell before `cell`, 0 at the head of the list
  // Points the list's head or the previous cell at `to`: a * item that expands to nothing
  // leaves the list, even as its first or only item.
  const auto link = [&](std::int32_t to) {
    if (previous == 0) {
      *select_list = to;
    } else {
      // Rewrites the previous cell with the same element and a new successor.
      qqwlst(ctx, previous, to, element(c, previous));
    }
  };
  for (std::int32_t cell = *select_list; cell != 0;) {
    const std::int32_t item = element(c, cell);
    const std::int32_t kind = word(c, item, si::kind);
    const std::int32_t rest = next(c, cell);
    if (kind == si::kind_code::all_columns || kind == si::kind_code::table_columns) {
      const std::int32_t expansion = word(c, item, si::expansion);
      if (expansion == 0) link(rest);
      for (std::int32_t added = expansion; added != 0; added = next(c, added)) {
        // Uses new cells, so the list kept in the item stays whole. Each new cell already points
        // at the rest, which keeps the select list complete after every insertion.
        const std::int32_t inserted = new_cell(c, element(c, added), rest);
        link(inserted);
        previous = inserted;
      }
    } else {
      previous = cell;
    }
    cell = rest;
  }
}

// Runs after the * items are spliced in and the expressions typed. Besides reporting errors it
// sets summary marks for the outermost level, which qmauco reads in part.
void qmasel(CompileContext* ctx, std::int32_t select_list, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  const std::int32_t level = analysis[a::ctx::level];
  const std::int32_t query = analysis[a::ctx::owner];
  const auto flag = [&](std::int32_t n) { return analysis[a::ctx::flags + n] != 0; };
  if (flag(a::flag::subquery) && analysis[a::ctx::nested_kind] != a::context_kind::exists &&
      analysis[a::ctx::select_count] > 1) {
    a::report_at(c, query, stmt::position, subquery_columns);
  }
  // Labels are made only for the outermost level of a result query with a single outer query, and
  // below only for items without an alias.
  const bool name_columns =
      flag(a::flag::result_query) && level == 0 && a::summary_word(c, a::summary::outer_queries) == 1;
  bool set_values = false;
  bool column_values = false;
  for (std::int32_t cell = select_list; cell != 0; cell = next(c, cell)) {
    const std::int32_t item = element(c, cell);
    const std::int32_t value = word(c, item, si::word_2);
    if (word(c, item, si::kind) != si::kind_code::value || value == 0) continue;
    // Stands before the test of the level, so a national value in a nested select list sets the
    // mark as well.
    if (word(c, value, expr::type_class) == tclass::national) c.national_result_mark = 1;
    if (name_columns && word(c, item, si::alias) == 0) set_word(c, item, si::alias, qmclab(ctx, value));
    if (kind_of(c, value) == k::null_value && a::summary_word(c, a::summary::union_) == 0) {
      a::report_at(c, value, expr::position, null_select);
    }
    const std::int32_t eval = word(c, value, expr::eval_class);
    // A mixed_set value counts on both sides, so a single such item is enough for the mixed_select
    // error in a query without grouping. A subquery counts as a column value whatever its own
    // class is.
    if (eval == eval_class::set_function || eval == eval_class::mixed_set) {
      set_values = true;
      if (level == 0) a::summary_word(c, a::summary::set_functions) = 1;
    }
    if (eval == eval_class::mixed_set || eval == eval_class::column || eval == eval_class::row ||
        kind_of(c, value) == k::subquery) {
      column_values = true;
    }
    // From here on the checks look through a trailing literal, so MAX(ID) + 1 is marked like
    // MAX(ID).
    const std::int32_t basic = underlying(c, value);
    mark_min_max(c, basic, analysis);
    if (is_column(c, basic) && lob_class(word(c, basic, expr::type_class)) &&
        analysis[a::ctx::distinct_count] > 0) {
      a::report_at(c, basic, expr::position, err::lob_not_allowed);
    }
    if (level != 0) continue;
    // A value computed from a column (C + 1) names no column that a change could reach.
    if (!is_column(c, value)) a::summary_word(c, a::summary::item_not_column) = 1;
    const std::int32_t named = named_column(c, basic);
    if (named == 0) continue;
    // Each item is compared with those after it, so a pair is seen once. SELECT A, A + 1 sets
    // column_twice, because both items come down to A.
    for (std::int32_t later = next(c, cell); later != 0; later = next(c, later)) {
      const std::int32_t other = named_column(c, underlying(c, word(c, element(c, later), si::word_2)));
      if (other != 0 && same_column(c, named, other)) a::summary_word(c, a::summary::column_twice) = 1;
    }
  }
  // Reported once for the query, after all items are seen: SELECT A, COUNT(*) FROM T1 fails, and
  // adding GROUP BY A makes it valid.
  if (set_values && column_values && analysis[a::ctx::grouped] == 0) {
    a::report_at(c, query, stmt::position, mixed_select);
  }
}

void qmagrp(CompileContext* ctx, std::int32_t group_by) {
  CompileContext& c = *ctx;
  if (group_by == 0) return;
  std::int32_t& prepared = a::summary_word(c, a::summary::prepared);
  // Only the first grouping expression is put in front of the prepared list, not the whole GROUP
  // BY list.
  prepared = new_cell(c, element(c, group_by), prepared);
  for (std::int32_t cell = group_by; cell != 0; cell = next(c, cell)) {
    const std::int32_t grouping = element(c, cell);
    const std::int32_t eval = word(c, grouping, expr::eval_class);
    if (eval == eval_class::none) continue;  // reported where it failed
    // Plain columns are checked for repetition. Any other class is accepted only for a column
    // reference that stands for a view expression, so GROUP BY A + 1 is refused.
    if (eval == eval_class::column) {
      if (qmicol(ctx, group_by, grouping, grouping) != 0)
        a::report_at(c, grouping, expr::position, duplicate_group);
    } else if (!is_column(c, grouping) || word(c, grouping, col::view_expression) == 0) {
      a::report_at(c, grouping, expr::position, not_a_column_expression);
    }
    if (lob_class(word(c, grouping, expr::type_class)))
      a::report_at(c, grouping, expr::position, err::lob_not_allowed);
  }
}

// Binds each key to exactly one result column and stores its position, counted from 1. For SELECT
// ID, A ... ORDER BY A, 1 the keys get positions 2 and 1. A key that matches no column or several
// is reported and left unbound.
void qmaoby(CompileContext* ctx, std::int32_t result_list, std::int32_t order_by) {
  CompileContext& c = *ctx;
  for (std::int32_t cell = order_by; cell != 0; cell = next(c, cell)) {
    const std::int32_t item = element(c, cell);
    const std::int32_t key = word(c, item, oi::key);
    std::int32_t matches = 0;
    std::int32_t matched_position = 0;
    std::int32_t matched = 0;
    std::int32_t position = 1;
    for (std::int32_t result = result_list; result != 0; result = next(c, result), ++position) {
      const std::int32_t result_item = element(c, result);
      if (qmeqob(ctx, key, result_item, position, 0) == 0) continue;
      // The search goes on after the first match, since a second one makes the key ambiguous: with
      // ID AS X, A AS X the key X matches twice.
      if (++matches == 1) {
        matched_position = position;
        matched = word(c, result_item, si::word_2);
      }
    }
    if (matches == 0) {
      a::report_at(c, key, expr::position, kind_of(c, key) == k::literal ? order_position : order_not_result);
      continue;
    }
    if (matches > 1) {
      std::array<char, name_text_bytes> name{};
      if (is_column(c, key))
        qmrnms(ctx, name_mode::column_name, word(c, key, col::name), name.data(), name_text_bytes);
      report_name(c, key, order_not_unique, 'E', name.data());
      continue;
    }
    if (lob_code(type_code(c, matched))) a::report_at(c, key, expr::position, err::lob_not_allowed);
    set_word(c, item, oi::select_position, matched_position);
    // Compares positions, not the text of the keys, so ORDER BY A, 2 repeats a key if A is the
    // second result column. The walk stops before the current cell, whose position has just been
    // set, and reports a key at most once.
    for (std::int32_t earlier = order_by; earlier != cell; earlier = next(c, earlier)) {
      if (word(c, element(c, earlier), oi::select_position) == matched_position) {
        a::report_at(c, key, expr::position, order_ambiguous);
        break;
      }
    }
    set_word(c, item, oi::coercibility, matched != 0 ? word(c, matched, expr::coercibility) : 0);
    set_word(c, item, oi::collation, matched != 0 ? word(c, matched, expr::collation) : 0);
    // A COLLATE clause overrides the collation taken from the result column just above, so it must
    // come second. An unknown name is reported, and the key then carries explicit coercibility
    // with collation 0.
    if (const std::int32_t name = word(c, item, oi::collation_name); name != 0) {
      std::array<std::uint8_t, tr::name_block_bytes> names{};
      qqrrnm(ctx, names.data(), name);
      std::array<std::int32_t, reader::collation_record::words> record{};
      qqddcl(ctx, names.data(), record.data());
      if (record[reader::collation_record::id] == 0) {
        std::array<char, name_text_bytes> text{};
        qmrnms(ctx, name_mode::qualified_name, name, text.data(), name_text_bytes);
        report_name(c, key, unknown_collation, 'O', text.data());
      }
      set_word(c, item, oi::coercibility, coercibility::explicit_);
      set_word(c, item, oi::collation, record[reader::collation_record::id]);
    }
    // Comes last so that it covers both an inherited collation and one named by COLLATE.
    if (word(c, item, oi::collation) == sql_text_collation)
      set_word(c, item, oi::collation, iso8bit_collation);
  }
}

void qmauco(CompileContext* ctx, std::int32_t columns) {
  CompileContext& c = *ctx;
  for (std::int32_t cell = columns; cell != 0; cell = next(c, cell)) {
    const std::int32_t column = element(c, cell);
    // A column bound to no table is reported only if none of these summary marks is set. The marks
    // must be complete by then; set_functions, for one, is set by qmasel.
    if (word(c, column, col::table_reference) == 0) {
      bool updatable = true;
      for (const std::int32_t w : {a::summary::distinct, a::summary::set_functions, a::summary::group_by,
                                   a::summary::having, a::summary::several_tables, a::summary::union_,
                                   a::summary::view_not_updatable, a::summary::order_by}) {
        if (a::summary_word(c, w) != 0) updatable = false;
      }
      if (updatable) report_column(c, column, update_not_in_table);
      continue;
    }
    // Three outcomes share this word: 1 or more is updatable, 0 is a derived column, and a
    // negative value selects the null databank error.
    if (const std::int32_t updatable = word(c, column, col::updatable); updatable < 1) {
      report_column(c, column, updatable == 0 ? update_derived : update_null_databank);
    }
    if (qmicol(ctx, columns, column, column) != 0) a::report_at(c, column, expr::position, duplicate_update);
  }
}

// Called for each operand of a UNION in turn with the same `result_columns`: the first call builds
// the list, later calls merge into it. The result columns are therefore final only after the last
// operand.
void qmauni(CompileContext* ctx, std::int32_t select_list, std::int32_t* result_columns) {
  CompileContext& c = *ctx;
  if (*result_columns == 0) {
    std::int32_t columns = 0;
    for (std::int32_t cell = select_list; cell != 0; cell = next(c, cell)) {
      columns = new_cell(c, union_item(c, element(c, cell)), columns);
    }
    *result_columns = qqrevl(ctx, columns);
    return;
  }
  std::int32_t cell = select_list;
  std::int32_t result = *result_columns;
  // Merges the columns both lists have and then reports a difference in width once. For ID against
  // ID, B the first pair is merged, and the leftover B raises union_width.
  for (; cell != 0 && result != 0; cell = next(c, cell), result = next(c, result)) {
    merge_union_operand(c, element(c, cell), element(c, result));
  }
  if (cell != 0 || result != 0) report(c, here(c), "QME", union_width, severity_error);
}
