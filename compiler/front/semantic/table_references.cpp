// Table references and joined tables: every table of a FROM list (or the target of a data
// change) is resolved against the catalog before any column name of its query is bound;
// joined tables get their column lists and the conditions of NATURAL and USING joins;
// inner joins are flattened for the optimizer when the walk leaves the query.
//
// Column lists are built by prepending, so a list taken from an operand holds its last
// column first; the list of a joined table (word 1) is in result order.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/value_routines.h"

namespace tavik::compiler {
namespace {

namespace te = table_expr;
namespace tr = table_ref;
namespace td = table_description;
namespace cd = column_description;
namespace col = expr::column;
namespace si = select_item;
namespace a = analysis;
using binding::identifier_text;

// Resolves a FROM tree from its leaves up. qmatdf walks a joined table and hands its primaries to
// qmastd, which looks up the name, builds the table reference and links it into the summary lists;
// after that qmgtcl and qmtbex can list an operand's columns, and qmmjcl can combine two such
// lists into the join's columns and condition. The marks of qmajty must be set before qmatdf,
// because they decide whether column items are shared or copied. qmxfrm comes after the conditions
// are complete and turns inner joins into FROM entries and WHERE terms.
std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
// Nodes that no source text spells out, such as the ANDs of derived conditions, take the walk's
// current position.
const std::int32_t* here(CompileContext& c) { return c.current_position.data(); }

// 0 stands for "no condition", so callers can start from 0 and fold conditions in one by one. With
// one side absent the other is returned as it is, and two absent sides give 0; an AND node is made
// just when both exist.
std::int32_t and_of(CompileContext& c, std::int32_t a, std::int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return qqcbix(&c, here(c), expr::kind_code::and_, a, b, 0, 0);
}

// Compares node offsets, not names: two items over columns of the same name are different
// elements. qmmjcl depends on this to leave out exactly the items it has paired.
bool in_list(CompileContext& c, std::int32_t list, std::int32_t element) {
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    if (get_word(c, cell, ws::cell_element) == element) return true;
  }
  return false;
}

// A node of `words` words copied from another.
std::int32_t copy_node(CompileContext& c, std::int32_t node, std::int32_t words) {
  // Both addresses are taken after the allocation, so it does not matter whether the allocation
  // moves the area. The copy is shallow: references in the copied words still lead to the nodes of
  // the original.
  const std::int32_t copy = qqwsal(&c, 4 * words);
  std::memcpy(qqwsad(&c, copy), qqwsad(&c, node), static_cast<std::size_t>(4 * words));
  return copy;
}

std::int32_t item_value(CompileContext& c, std::int32_t item) { return word(c, item, si::word_2); }

// Items whose value is not a plain column give an empty name. qmcccn skips those, so an expression
// in an operand's list never becomes a common column of a NATURAL join.
std::string_view item_identifier(CompileContext& c, std::int32_t item) {
  const std::int32_t value = item_value(c, item);
  return value != 0 && word(c, value, expr::kind) == expr::kind_code::column
             ? binding::column_identifier(c, value)
             : std::string_view{};
}

// --- Table primaries ---------------------------------------------------------------------------

using NameBlock = std::array<std::uint8_t, tr::name_block_bytes>;

// The length is bounded because a full field may have no terminator. The result is a view into the
// block and changes when the field is overwritten.
std::string_view field_text(const NameBlock& names, std::int32_t byte) {
  const auto* text = reinterpret_cast<const char*>(names.data() + byte);
  return {text, strnlen(text, name_field_bytes)};
}

// The field is cleared first so that a shorter name leaves no tail of the old one: "T" written
// over "ORDERS" is T followed by zeros. Names longer than name_max_chars are cut.
void put_field(NameBlock& names, std::int32_t byte, std::string_view text) {
  std::fill_n(names.begin() + byte, name_field_bytes, std::uint8_t{0});
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), name_max_chars), names.begin() + byte);
}

enum class Alias { none, third, fourth };

// An unqualified name equal to the third or fourth substitution name stands for the table
// that the first two name.
Alias substitute(CompileContext& c, NameBlock& names) {
  // A name written with a schema is never substituted. The third name is tried before the fourth,
  // so it wins if both are equal.
  if (c.substitution_present == 0 || names[name_buffer::schema_byte] != 0) return Alias::none;
  const std::string_view name = field_text(names, name_buffer::name_byte);
  for (const auto& [index, alias] : {std::pair{2, Alias::third}, std::pair{3, Alias::fourth}}) {
    if (name != c.substitution_names[static_cast<std::size_t>(index)].data()) continue;
    put_field(names, name_buffer::schema_byte, c.substitution_names[0].data());
    // This overwrites the field that name views, so name must not be compared again afterwards;
    // the return ends the loop at once.
    put_field(names, name_buffer::name_byte, c.substitution_names[1].data());
    return alias;
  }
  return Alias::none;
}

void append_key_item(CompileContext& c, std::int32_t id) {
  // The item is the decimal text with its terminator, five bytes for id 1100. The terminator keeps
  // neighbouring ids apart: 1 and 12 differ from 11 and 2. The conversion may fill at most 15 of
  // the 16 zeroed bytes, so a terminator is left, and the longest 32-bit value needs 11.
  std::array<char, 16> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size() - 1, id).ptr;
  append_key(c, reinterpret_cast<const std::uint8_t*>(text.data()),
             static_cast<std::int32_t>(end - text.data()) + 1);
  ++c.key_item_count;
}

// Another table primary of the FROM list before this one that exposes the same name.
bool exposed_before(CompileContext& c, std::int32_t primary, std::string_view name,
                    const std::int32_t* analysis) {
  // Just the tables before the primary are compared, so a clash is found when the later of the two
  // is resolved. If the primary lies inside a joined table, exposes sets stop on reaching it. In
  // FROM T A JOIN U B, checking B passes A, whose name differs, then reaches B itself and ends
  // with false.
  for (std::int32_t cell = analysis[a::ctx::from_list]; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    std::int32_t element = get_word(c, cell, ws::cell_element);
    if (element == primary) return false;
    std::int32_t stop = 0;
    if (binding::exposes(c, element, name, stop, primary)) return true;
    if (stop != 0) return false;
  }
  return false;
}

void resolve_index_hint(CompileContext& c, std::int32_t hint, std::int32_t reference, const NameBlock& table,
                        bool view) {
  NameBlock names;  // qqrrnm clears the whole block before it writes the names
  qqrrnm(&c, names.data(), hint);
  // An index name without a schema is looked up in the schema of the table, as it stands after any
  // substitution.
  if (names[name_buffer::schema_byte] == 0) {
    put_field(names, name_buffer::schema_byte, field_text(table, name_buffer::schema_byte));
  }
  std::int32_t index = 0;
  // The sign carries the answer: a positive value is the index id, 0 means no such index, and a
  // negative value means an index that cannot be used with this table. In the last two cases the
  // reference's hint word is left as it was and an error is reported.
  qqddin(&c, names.data(), word(c, reference, tr::table_id), &index);
  if (index > 0) {
    set_word(c, reference, tr::index_hint, index);
    return;
  }
  std::array<char, name_text_bytes> hint_name{};
  qmrnms(&c, name_mode::qualified_name, hint, hint_name.data(), name_text_bytes);
  ParameterList items;
  if (index < 0) {
    // "Index <name>" may not be used together with "table <name>" (or "view <name>").
    std::array<char, 8 + name_text_bytes> n{};
    std::array<char, 8 + name_field_bytes> t{};
    const std::string_view table_name = field_text(table, name_buffer::name_byte);
    std::snprintf(n.data(), n.size(), "Index %s", hint_name.data());
    // The precision is needed because the view from field_text may have no terminator behind it.
    std::snprintf(t.data(), t.size(), "%s%.*s", view ? "view " : "table ",
                  static_cast<int>(table_name.size()), table_name.data());
    items.add('N', n.data());
    items.add('A', t.data());
    a::report_at(c, hint, qualified_name::position, err::index_not_usable, severity_error, items.view());
  } else {
    items.add('N', hint_name.data());
    a::report_at(c, hint, qualified_name::position, err::no_such_object, severity_error, items.view());
  }
}

// The key layout of a transition row: a descriptor for every column in the key part of
// the record, then the internal key and the room for the decimal widths of the varying
// columns.
std::int32_t key_layout(CompileContext& c, std::int32_t reference, std::int32_t table_id,
                        std::int32_t keylen) {
  std::array<std::int32_t, cd::words> column;
  std::int32_t layout = 0;
  std::int32_t width = 0;
  // Ordinal 0 is the internal key and may be missing, so its absence does not end the scan. From 1
  // on the ordinals are taken to be without gaps.
  for (std::int32_t ordinal = 0;; ++ordinal) {
    std::int32_t status = 0;
    qqddca(&c, table_id, nullptr, 0, 0, ordinal, column.data(), &status);
    if (status != reader::found) {
      if (ordinal == 0) continue;  // no internal key column
      break;
    }
    // Columns that start at or beyond keylen lie outside the key part of the record and get no
    // descriptor.
    if (column[cd::record_offset] >= keylen) continue;
    const std::int32_t type = column[cd::type];
    layout = new_cell(c, qqccll(&c, type, column[cd::size], column[cd::collation_id], 0, 0), layout);
    if (type == ctype::varchar || type == ctype::varbinary || type == ctype::nvarchar) {
      // Each varying column adds the result of qqlwdt for its size. If two columns gave 2 and 3,
      // the sum would be 5 and the last descriptor would be a binary of size 4.
      width += qqlwdt(column[cd::size]);
    }
  }
  if (word(c, reference, tr::lid) == -1)
    layout = new_cell(c, qqccll(&c, ctype::integer, 10, 0, 0, 0), layout);
  if (width > 0) layout = new_cell(c, qqccll(&c, ctype::binary, width - 1, 0, 0, 0), layout);
  // Descriptors were prepended, so one reversal puts them in their final order: the key columns by
  // ordinal, the integer of the internal key if the table's lid is -1, then the binary for the
  // widths.
  return qqrevl(&c, layout);
}

// The reference a trigger reads a transition row or table through.
std::int32_t transition_reference(CompileContext& c, const NameBlock& names, const std::int32_t* table) {
  // The words must stand in the same order as the description built in qmastd. Key length, primary
  // key count and record length come from the trigger's table; the remaining words are fixed, with
  // -1 as the cardinality.
  const std::array<std::int32_t, tr::description_words> description = {
      4, 0, -1, table[td::keylen], table[td::primary_key_count], table[td::reclen], 0, -1, 0};
  constexpr std::array<std::int32_t, tr::storage_statistics_words> statistics = {td::statistics_floor,
                                                                                 td::statistics_floor, -1};
  // The table id and the level are both -1, since this reference stands for no catalog table of
  // the query. It is therefore linked into the temporary references and not into the table
  // references that qmastd counts.
  const std::int32_t reference =
      qqcsco(&c, names.data(), 0, -1, description.data(), 0, -1, statistics.data(), 0);
  a::summary_word(c, a::summary::temporary_references) =
      new_cell(c, reference, a::summary_word(c, a::summary::temporary_references));
  return reference;
}

// Whether an UPDATE trigger fires for the statement: one that names its columns (UPDATE OF)
// fires only when the SET list assigns one of them. The SET list is known when the statement
// of the analysis is the UPDATE itself; a base table reached through a view's expansion, whose
// SET list names the view's columns, keeps every trigger.
bool fires_for_set_list(CompileContext& c, const std::int32_t* description, const std::int32_t* analysis) {
  namespace trd = trigger_description;
  // Whenever the assigned columns cannot be told, the answer is true, so a trigger is left out
  // just when the SET list is known and names none of its columns. For UPDATE OF A, B the list SET
  // B = 1, C = 2 fires on its first target, while SET C = 2 alone does not fire.
  if (description[trd::column_list_update] == 0) return true;
  const std::int32_t statement = analysis[a::ctx::owner];
  if (statement == 0) return true;
  const std::int32_t kind = word(c, statement, stmt::kind);
  if (kind != stmt::kind_code::update_searched && kind != stmt::kind_code::update_positioned) return true;
  for (std::int32_t cell = word(c, statement, stmt::update::assignments); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t target = get_word(c, get_word(c, cell, ws::cell_element), expr::assign::target);
    const std::string_view column = binding::column_identifier(c, target);
    std::int32_t status = 0;
    qqddtc(&c, description[trd::id], description[trd::table_id], binding::bytes_of(column),
           static_cast<std::int32_t>(column.size()), &status);
    // A negative status is a failure of the catalog read and ends the compilation; it must not
    // pass for "column not listed", which would silently drop the trigger.
    if (status < 0) qqlabt(&c, status);
    if (status == reader::found) return true;
  }
  return false;
}

// The triggers of the event: appended to the trigger chain with their transition words
// replaced by table references.
void expand_triggers(CompileContext& c, std::int32_t reference, const NameBlock& names,
                     const std::int32_t* table, std::int32_t event, const std::int32_t* analysis) {
  const std::int32_t table_id = table[td::id];
  const std::int32_t layout = key_layout(c, reference, table_id, table[td::keylen]);
  // The chain may already hold triggers of tables resolved earlier. The search for its end keeps
  // those in front and lets the loop append in catalog order.
  std::int32_t last = c.trigger_chain;
  while (last != 0 && word(c, last, trigger::next) != 0) last = word(c, last, trigger::next);
  std::int32_t old_table = 0;
  std::int32_t new_table = 0;
  // The position is a cursor that qqddtr moves itself, so the loop has no step of its own and a
  // skipped trigger cannot be read twice. After the call 0 means no more triggers and a negative
  // value an error.
  for (std::int32_t position = 0;;) {
    std::array<std::int32_t, trigger_description::words> description{};
    qqddtr(&c, table_id, event, description.data(), &position);
    if (position < 0) qqlabt(&c, position);
    if (position == 0) return;
    if (event == operation_update && !fires_for_set_list(c, description.data(), analysis)) continue;
    const std::int32_t node = qqctrg(&c, description.data());
    if (last == 0) {
      c.trigger_chain = node;
    } else {
      set_word(c, last, trigger::next, node);
    }
    last = node;
    // A row trigger needs the rows one by one: a DELETE of every row then loops over them.
    if (word(c, node, trigger::granularity) == trigger::for_each_row) c.trigger_row_mark = 1;
    // A word that is not 0 says that the trigger uses this transition table. It is replaced by a
    // reference made on first need and shared by all triggers of this call, so two triggers
    // reading the old table get the same node.
    if (word(c, node, trigger::old_table) != 0) {
      if (old_table == 0) old_table = transition_reference(c, names, table);
      set_word(c, node, trigger::old_table, old_table);
      c.trigger_row_mark = 1;
    }
    if (word(c, node, trigger::new_table) != 0) {
      if (new_table == 0) {
        new_table = transition_reference(c, names, table);
        // The new table alone gets the key layout; it is attached once, when the reference is
        // made.
        set_word(c, new_table, tr::column_descriptors, layout);
      }
      set_word(c, node, trigger::new_table, new_table);
    }
    // Transition rows are read through the reference of the changed table itself, not through a
    // temporary one.
    if (word(c, node, trigger::old_row) != 0) {
      set_word(c, node, trigger::old_row, reference);
      c.trigger_row_mark = 1;
    }
    if (word(c, node, trigger::new_row) != 0) set_word(c, node, trigger::new_row, reference);
  }
}

std::int32_t trigger_event(const std::int32_t* analysis, const std::int32_t* table) {
  // Triggers belong to the target of the statement, so tables at deeper levels give 0. The flags
  // are tried in the order insert, update, delete, and an event without triggers on the table
  // falls through to the next test.
  if (analysis[a::ctx::level] != 0) return 0;
  const auto flag = [&](std::int32_t n) { return analysis[a::ctx::flags + n] != 0; };
  if (flag(a::flag::insert) && table[td::insert_triggers] > 0) return operation_insert;
  if (flag(a::flag::update) && table[td::update_triggers] > 0) return operation_update;
  if (flag(a::flag::delete_) && table[td::delete_triggers] > 0) return operation_delete;
  return 0;
}

// --- Joins -------------------------------------------------------------------------------------

// The single item of the list whose column has the identifier; 0 when none, and the count
// of matches in `count`.
std::int32_t find_by_identifier(CompileContext& c, std::int32_t list, std::string_view name,
                                std::int32_t& count) {
  // The first match is returned even when there are more, so a caller must look at count before it
  // uses the item.
  std::int32_t found = 0;
  count = 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    if (item_identifier(c, item) != name) continue;
    if (++count == 1) found = item;
  }
  return found;
}

// One entry of a join's column list: the operand's item itself inside an inner-join chain,
// else a new item over a copy of its column.
std::int32_t join_entry(CompileContext& c, std::int32_t item, bool shared, bool merged, bool extended) {
  const std::int32_t value = item_value(c, item);
  const bool is_column = value != 0 && word(c, value, expr::kind) == expr::kind_code::column;
  if (shared) {
    // The mark goes onto the operand's own column node, because a shared item has no copy that
    // could carry it.
    if (merged && is_column) set_word(c, value, col::merged, 1);
    return item;
  }
  // A column the preserved side passes through that is already a copy made by a lower
  // join is taken as it is: a new copy would differ only in whom it copies, and copying
  // again at every level made a chain of n outer joins cost n * n copies.
  if (is_column && !merged && !extended && word(c, value, col::copy_of) != 0) return item;
  // A value that is not a column is not copied: the new item refers to the same expression.
  std::int32_t copy = value;
  if (is_column) {
    copy = copy_node(c, value, expr::size_words);
    set_word(c, copy, col::copy_of, value);
    if (merged) {
      // The merged column gets a name without a qualifier, because after USING it belongs to the
      // join and not to one of the tables. The identifier node is reused.
      const std::int32_t identifier = get_word(c, word(c, value, col::name), column_name::column);
      set_word(c, copy, col::name, qqccnm(&c, 0, identifier));
      set_word(c, copy, col::merged, 1);
    }
    // The side that an outer join fills with nulls can yield null even for a column declared NOT
    // NULL, so the copy is marked nullable while the operand's column keeps its own setting.
    if (extended) set_word(c, copy, col::null_value_option, 1);
  }
  const std::int32_t entry = qqcsel(&c, si::kind_code::value, 0, copy, word(c, item, si::alias),
                                    word(c, item, si::alias_written), 0);
  if (extended) set_word(c, entry, si::reserved_1, 1);
  return entry;
}

void flatten(CompileContext& c, std::int32_t joined, std::int32_t* from_list, const std::int32_t* analysis) {
  // An outer join enters the list whole. Its condition must stay with it: moved into WHERE it
  // would remove the very rows that the join keeps by filling in nulls.
  if (word(c, joined, te::join_type) != te::join_code::inner) {
    *from_list = new_cell(c, joined, *from_list);
    return;
  }
  const std::int32_t condition = word(c, joined, te::condition);
  const std::int32_t query = analysis[a::ctx::owner];
  if (condition != 0 && query != 0 && word(c, query, stmt::kind) == stmt::kind_code::query_spec) {
    set_word(c, query, stmt::query_spec::where,
             and_of(c, word(c, query, stmt::query_spec::where), condition));
  }
  // The operands are visited from the preserved one on, and each is prepended, so the list ends up
  // backwards: (T1 JOIN T2) JOIN T3 added to an empty list gives T3, T2, T1.
  for (const std::int32_t w : {te::preserved_operand, te::other_operand}) {
    const std::int32_t operand = word(c, joined, w);
    if (word(c, operand, te::form) == te::form_code::primary) {
      set_word(c, operand, te::condition, 0);
      *from_list = new_cell(c, operand, *from_list);
    } else {
      flatten(c, operand, from_list, analysis);
    }
  }
}

}  // namespace

namespace binding {

// There are three outcomes. True leaves table_expression at the primary that exposes the name;
// false with stop set means that stop_at was reached first; false with stop still 0 means that the
// whole subtree was searched. The test for stop_at comes before the name, so a primary is never
// reported as a clash with itself.
bool exposes(CompileContext& c, std::int32_t& table_expression, std::string_view name, std::int32_t& stop,
             std::int32_t stop_at) {
  if (table_expression == stop_at) {
    stop = 1;
    return false;
  }
  if (word(c, table_expression, te::form) == te::form_code::primary) {
    return exposed_name(c, table_expression) == name;
  }
  for (const std::int32_t w : {te::preserved_operand, te::other_operand}) {
    // The search works on a local copy, so the caller's table_expression changes on a match and at
    // no other time.
    std::int32_t operand = word(c, table_expression, w);
    if (exposes(c, operand, name, stop, stop_at)) {
      table_expression = operand;
      return true;
    }
    if (stop != 0) return false;
  }
  return false;
}

}  // namespace binding
}  // namespace tavik::compiler

using namespace tavik::compiler;

// Marks a chain of inner joins from its top down and ends at the first node that is not an inner
// join. In A JOIN (B LEFT JOIN C) just the top is marked; in (A JOIN B) LEFT JOIN C nothing is,
// because the walk ends at the root.
void qmajty(CompileContext* ctx, std::int32_t table) {
  CompileContext& c = *ctx;
  if (word(c, table, te::form) != te::form_code::joined ||
      word(c, table, te::join_type) != te::join_code::inner) {
    return;
  }
  set_word(c, table, te::inner_chain, 1);
  qmajty(ctx, word(c, table, te::preserved_operand));
  qmajty(ctx, word(c, table, te::other_operand));
}

void qmatdf(CompileContext* ctx, std::int32_t table, std::int32_t* analysis, std::int32_t in_join) {
  CompileContext& c = *ctx;
  if (word(c, table, te::form) == te::form_code::primary) {
    qmastd(ctx, table, analysis, in_join);
    return;
  }
  a::summary_word(c, a::summary::several_tables) = 1;
  const std::int32_t left_operand = word(c, table, te::preserved_operand);
  const std::int32_t right_operand = word(c, table, te::other_operand);
  // Both operands must be resolved before their columns are listed, since qmgtcl yields nothing
  // for a primary without a reference. The 1 tells qmastd that the table stands inside a join.
  qmatdf(ctx, left_operand, analysis, 1);
  qmatdf(ctx, right_operand, analysis, 1);
  std::int32_t left = 0;
  std::int32_t right = 0;
  qmgtcl(ctx, left_operand, &left);
  qmgtcl(ctx, right_operand, &right);
  // -1 means that no list has been built yet, while 0 is a built but empty list. A joined operand
  // got its list in the recursion above, so this stores the lists of primaries and spares qmgtcl a
  // second expansion.
  if (word(c, left_operand, te::select_items) == -1) set_word(c, left_operand, te::select_items, left);
  if (word(c, right_operand, te::select_items) == -1) set_word(c, right_operand, te::select_items, right);

  const std::int32_t inner_chain = word(c, table, te::inner_chain);
  const std::int32_t join_type = word(c, table, te::join_type);
  std::int32_t columns = 0;
  const std::int32_t on = word(c, table, te::condition);
  if (on != 0) {
    // An ON condition merges no columns: without a USING list the result is all left columns
    // followed by all right ones, and no condition is derived.
    qmmjcl(ctx, 0, inner_chain, left, right, join_type, &columns, nullptr);
    // The expression walk resolves the condition's unqualified names against the two
    // operands first.
    set_word(c, on, expr::table_expression, table);
  } else {
    // With neither ON nor USING the common names become the USING list, so a NATURAL join takes
    // the same path. For T(A, B) and U(B, C) the list is B, the condition is T.B <> NULL AND T.B =
    // U.B, and the columns are B, A, C.
    if (word(c, table, te::using_columns) == 0)
      set_word(c, table, te::using_columns, qmcccn(ctx, left, right));
    std::int32_t condition = 0;
    qmmjcl(ctx, word(c, table, te::using_columns), inner_chain, left, right, join_type, &columns, &condition);
    set_word(c, table, te::condition, condition);
  }
  // Storing the list replaces the -1, and a join above then reads it instead of combining the
  // operands again. The conditions of lower joins were added during the recursion, so this one
  // follows them.
  set_word(c, table, te::select_items, columns);
  analysis[a::ctx::join_conditions] =
      and_of(c, analysis[a::ctx::join_conditions], word(c, table, te::condition));
}

// The steps depend on each other: the name is resolved, the reference built, a view expanded, and
// the triggers come last because they refer to the finished reference. The two early returns leave
// the primary without a reference, which qmgtcl treats as a table with no columns.
void qmastd(CompileContext* ctx, std::int32_t primary, std::int32_t* analysis, std::int32_t in_join) {
  CompileContext& c = *ctx;
  const std::int32_t table_name = word(c, primary, te::table_name);
  NameBlock names;  // qqrrnm clears the whole block before it writes the names
  qqrrnm(ctx, names.data(), table_name);
  // The substitution must precede the catalog lookup, because it replaces the name by that of the
  // table whose description is wanted.
  const Alias alias = substitute(c, names);

  std::int32_t kind = 0;
  std::int32_t status = 0;
  std::array<std::int32_t, td::words> table{};
  qqddta(ctx, names.data(), &kind, table.data(), &status, c.statement_type == 3 ? 1 : 0);
  // Negative is a failed catalog read and ends the compilation; positive is an unknown table,
  // which is reported while the walk of the other tables goes on.
  if (status < 0) qqlabt(ctx, status);
  if (status > 0) {
    a::summary_word(c, a::summary::table_not_found) = 1;
    ParameterList items;
    items.add('A', binding::table_name_text(c, table_name));
    a::report_at(c, table_name, qualified_name::position, err::table_not_found, severity_error, items.view());
    return;
  }
  const std::int32_t id = table[td::id];
  append_key_item(c, id);

  const std::int32_t correlation = word(c, primary, te::correlation);
  // Messages point at the name the query goes by, the correlation name if there is one. The two
  // node kinds keep their position in different words, so node and position must be chosen
  // together.
  const std::int32_t exposed_node = correlation != 0 ? correlation : table_name;
  const std::int32_t exposed_position = correlation != 0 ? identifier::position : qualified_name::position;
  const std::string_view exposed = binding::exposed_name(c, primary);
  if (exposed_before(c, primary, exposed, analysis)) {
    ParameterList items;
    items.add('A', exposed);
    a::report_at(c, exposed_node, exposed_position, err::ambiguous_table, severity_error, items.view());
    return;
  }

  const std::int32_t lid = table[td::lid];
  const std::array<std::int32_t, tr::description_words> description = {lid,
                                                                       lid == -1 ? 0 : table[td::attribute],
                                                                       table[td::cardinality],
                                                                       table[td::keylen],
                                                                       table[td::primary_key_count],
                                                                       table[td::reclen],
                                                                       table[td::check_clause],
                                                                       table[td::with_check_option],
                                                                       table[td::view_updatable]};
  // The order is 1, 0, 2: the reference keeps the first two statistics the other way round from
  // the table description.
  const std::array<std::int32_t, tr::storage_statistics_words> statistics = {
      table[td::statistics_1], table[td::statistics_0], table[td::statistics_2]};
  const std::int32_t level = analysis[a::ctx::level];
  const std::int32_t reference =
      qqcsco(ctx, names.data(), correlation != 0 ? word(c, correlation, identifier::text) : 0, id,
             description.data(), 0, level, statistics.data(), 0);
  set_word(c, primary, te::table_reference, reference);
  set_word(c, reference, tr::outer_join_mark, word(c, primary, te::preserved));
  set_word(c, reference, tr::primary_key_id, table[td::primary_key_id]);

  const auto flag = [&](std::int32_t n) { return analysis[a::ctx::flags + n] != 0; };
  if (level == 0 && (flag(a::flag::insert) || flag(a::flag::update) || flag(a::flag::delete_))) {
    c.target_table_id = id;
  }
  // A table reached through a substitution name stands for a transition row or table. It is marked
  // and put on the list of the name that was used; the reference to the list head makes the
  // prepending update the context itself.
  if (alias != Alias::none) {
    set_word(c, reference, tr::transition_mark, 1);
    std::int32_t& list = alias == Alias::third ? c.third_alias_list : c.fourth_alias_list;
    list = new_cell(c, reference, list);
  }
  const std::int32_t event = trigger_event(analysis, table.data());
  if (const std::int32_t hint = word(c, primary, te::index_hint); hint != 0) {
    resolve_index_hint(c, hint, reference, names, kind == reader::kind_view);
  }

  // The two words are copied to the stack, so the pointers passed on below do not lead into the
  // workspace, where the view expansion adds nodes.
  std::array<std::int32_t, 2> position = {word(c, exposed_node, exposed_position),
                                          word(c, exposed_node, exposed_position + 1)};
  bool expanded = false;
  // A view that is the target of a substitution name is left unexpanded. Whether qmivie did expand
  // the view is read from the reference's caller word, not from in_out.
  if (kind == reader::kind_view && alias == Alias::none) {
    std::int32_t in_out = in_join != 0 || event != 0 ? 1 : 0;
    qmivie(ctx, reference, position.data(), analysis, &in_out);
    expanded = word(c, reference, tr::caller_word) != 0;
    if (expanded && level == 0) {
      // The mark is sticky: once one view at level 0 is not updatable, a later updatable one
      // cannot reset it to 0.
      std::int32_t& not_updatable = a::summary_word(c, a::summary::view_not_updatable);
      if (not_updatable != 0 || table[td::view_updatable] == 0) not_updatable = 1;
      if (in_join != 0 || event != 0) a::summary_word(c, a::summary::view_in_join) = 1;
    }
  }
  // An expanded view is not read as a table itself, so it is neither listed nor counted here. The
  // list of view references below takes the reference in both cases.
  if (!expanded) {
    std::int32_t& references = a::summary_word(c, a::summary::table_references);
    references = new_cell(c, reference, references);
    ++a::summary_word(c, a::summary::reference_count);
  }
  if (flag(a::flag::view)) {
    std::int32_t& references = a::summary_word(c, a::summary::view_references);
    references = new_cell(c, reference, references);
  }
  qmaacc(ctx, position.data(), id, binding::bytes_of(exposed), 0, static_cast<std::int32_t>(exposed.size()),
         analysis);
  if (event != 0 && c.compile_mode != mode_private_recompile)
    expand_triggers(c, reference, names, table.data(), event, analysis);
}

// The search of exposes for callers that hold the name as bytes with an offset and a length. On a
// result of 1, *table has been moved to the primary that was found.
std::int32_t qmetdf(CompileContext* ctx, std::int32_t* table, const std::uint8_t* name, std::int32_t offset,
                    std::int32_t length, std::int32_t* stop, std::int32_t stop_at) {
  const std::string_view text(reinterpret_cast<const char*>(name + offset), static_cast<std::size_t>(length));
  return binding::exposes(*ctx, *table, text, *stop, stop_at) ? 1 : 0;
}

void qmgtcl(CompileContext* ctx, std::int32_t table, std::int32_t* list) {
  CompileContext& c = *ctx;
  // Prepending turns a stored list round: a join list A, B, C arrives in *list as C, B, A, the
  // order qmmjcl expects of its operands. Entries already in *list stay behind the new ones.
  if (const std::int32_t columns = word(c, table, te::select_items); columns != -1) {
    for (std::int32_t cell = columns; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      *list = new_cell(c, get_word(c, cell, ws::cell_element), *list);
    }
    return;
  }
  if (word(c, table, te::form) == te::form_code::primary) {
    const std::int32_t reference = word(c, table, te::table_reference);
    if (reference == 0) return;
    std::int32_t qualifier = word(c, table, te::table_name);
    // With a correlation name the columns are qualified by that name alone, wrapped into a
    // qualified name without a schema; the table's own name is then no longer used.
    if (const std::int32_t correlation = word(c, table, te::correlation); correlation != 0) {
      const std::int32_t simple = qqcsnm(ctx, here(c), word(c, correlation, identifier::text), 0);
      qualifier = qqcnm(ctx, here(c), 0, simple);
    }
    qmtbex(ctx, qualifier, here(c), reference, list);
    return;
  }
  // A join without a stored list is combined on the spot from its operands. No condition is asked
  // for, and the result is not stored in the node.
  std::int32_t left = 0;
  std::int32_t right = 0;
  qmgtcl(ctx, word(c, table, te::preserved_operand), &left);
  qmgtcl(ctx, word(c, table, te::other_operand), &right);
  std::int32_t merged = 0;
  qmmjcl(ctx, word(c, table, te::using_columns), word(c, table, te::inner_chain), left, right,
         word(c, table, te::join_type), &merged, nullptr);
  for (std::int32_t cell = merged; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    *list = new_cell(c, get_word(c, cell, ws::cell_element), *list);
  }
}

void qmtbex(CompileContext* ctx, std::int32_t qualifier, const std::int32_t* position, std::int32_t reference,
            std::int32_t* list) {
  CompileContext& c = *ctx;
  const std::int32_t table_id = word(c, reference, tr::table_id);
  std::array<std::int32_t, cd::words> description;
  // Starting at 1 passes over the internal key at ordinal 0, and the test of the description drops
  // internal key columns found at other ordinals. The first ordinal not found ends the table.
  for (std::int32_t ordinal = 1;; ++ordinal) {
    std::int32_t status = 0;
    qqddca(ctx, table_id, nullptr, 0, 0, ordinal, description.data(), &status);
    if (status < 0) qqlabt(ctx, status);
    if (status != reader::found) return;
    if (description[cd::internal_key] != 0) continue;
    const auto* name = reinterpret_cast<const std::uint8_t*>(description.data() + cd::name);
    const auto length =
        static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(name), cd::name_bytes));
    const std::int32_t identifier_node = qqcid(ctx, position, qqcstr(ctx, name, 0, length));
    const std::int32_t column = qqccmx(ctx, position, qqccnm(ctx, qualifier, identifier_node));
    qmclat(ctx, column, description.data(), reference);
    // A column that stands for a view's expression is not a column of this reference's own record,
    // so it is left out of the reference's column list. It still becomes an item of the result.
    if (word(c, column, col::view_expression) == 0) {
      set_word(c, reference, tr::columns, new_cell(c, column, word(c, reference, tr::columns)));
    }
    *list = new_cell(c, qqcsel(ctx, si::kind_code::value, 0, column, 0, 0, 0), *list);
  }
}

// Both lists must hold their last column first, because everything here is built by prepending.
// Left is the preserved operand and right the other one. With P(K, Y) as left and O(X, K) as right
// in a RIGHT join over K, the lists are Y, K and K, X, and the result is K, Y, X with K taken from
// P.
void qmmjcl(CompileContext* ctx, std::int32_t using_list, std::int32_t inner_chain, std::int32_t left,
            std::int32_t right, std::int32_t join_type, std::int32_t* result, std::int32_t* condition) {
  CompileContext& c = *ctx;
  const bool shared = inner_chain != 0;
  const bool outer = join_type == te::join_code::left || join_type == te::join_code::right;
  // Pair every USING name with its one column on each side.
  std::int32_t left_using = 0;
  std::int32_t right_using = 0;
  std::int32_t derived = 0;
  for (std::int32_t cell = using_list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t name = get_word(c, cell, ws::cell_element);
    const std::string_view text = identifier_text(c, name);
    std::int32_t left_count = 0;
    std::int32_t right_count = 0;
    const std::int32_t a_item = find_by_identifier(c, left, text, left_count);
    const std::int32_t b_item = find_by_identifier(c, right, text, right_count);
    // Duplicates are tested before absence, so a name found twice on the left and not at all on
    // the right counts as ambiguous. After either error the name is skipped: its columns stay
    // unmerged and add no condition.
    if (left_count > 1 || right_count > 1) {
      ParameterList items;
      items.add('E', text);
      a::report_at(c, name, identifier::position, err::ambiguous_column, severity_error, items.view());
      continue;
    }
    if (left_count == 0 || right_count == 0) {
      ParameterList items;
      items.add('E', text);
      a::report_at(c, name, identifier::position, err::not_a_column, severity_error, items.view());
      continue;
    }
    // Both lists grow in the same turn, so cells at the same place form a pair. The parallel walk
    // further down relies on this.
    left_using = new_cell(c, a_item, left_using);
    right_using = new_cell(c, b_item, right_using);
    if (condition != nullptr) {
      const std::int32_t a_value = item_value(c, a_item);
      const std::int32_t b_value = item_value(c, b_item);
      // Each pair gives "left <> NULL AND left = right", with the left value node shared by both
      // comparisons. For the names K and L the result is (K pair) AND (L pair), in the order of
      // the USING list.
      const std::int32_t not_null =
          qqcbix(ctx, here(c), expr::kind_code::ne, a_value, qqcnux(ctx, here(c)), 0, 0);
      const std::int32_t equal = qqcbix(ctx, here(c), expr::kind_code::eq, a_value, b_value, 0, 0);
      derived = and_of(c, derived, and_of(c, not_null, equal));
    }
  }
  if (condition != nullptr) *condition = derived;

  // Built last entry first: right's other columns, left's other columns, the USING columns.
  std::int32_t columns = 0;
  // For an outer join this side is the one filled with nulls, so its columns are passed as
  // extended; the left side below is not.
  for (std::int32_t cell = right; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    if (!in_list(c, right_using, item))
      columns = new_cell(c, join_entry(c, item, shared, false, outer), columns);
  }
  for (std::int32_t cell = left; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    if (!in_list(c, left_using, item))
      columns = new_cell(c, join_entry(c, item, shared, false, false), columns);
  }
  // The USING columns stand in the order of the table written first (the right operand of
  // a RIGHT join), each taken from the preserved side.
  const bool right_first = join_type == te::join_code::right;
  std::int32_t cell_a = left_using;
  std::int32_t cell_b = right_using;
  const std::int32_t order = right_first ? right : left;
  for (std::int32_t cell = order; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    // The USING pair whose side in `order` is this item.
    std::int32_t taken = 0;
    // The pair is recognised by the side that sets the order, but the item taken is the left one,
    // since that side is preserved and has a value in rows without a match.
    for (cell_a = left_using, cell_b = right_using; cell_a != 0;
         cell_a = get_word(c, cell_a, ws::cell_next), cell_b = get_word(c, cell_b, ws::cell_next)) {
      if (get_word(c, right_first ? cell_b : cell_a, ws::cell_element) == item) {
        taken = get_word(c, cell_a, ws::cell_element);
        break;
      }
    }
    if (taken != 0) columns = new_cell(c, join_entry(c, taken, shared, true, false), columns);
  }
  *result = columns;
}

// Names found twice on the right are reported and left out, so qmmjcl does not report them again.
// A name found twice on the left is not caught here; it goes into the result twice and fails the
// count in qmmjcl.
std::int32_t qmcccn(CompileContext* ctx, std::int32_t left, std::int32_t right) {
  CompileContext& c = *ctx;
  std::int32_t common = 0;
  for (std::int32_t cell = left; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    const std::string_view name = item_identifier(c, item);
    if (name.empty()) continue;
    std::int32_t count = 0;
    find_by_identifier(c, right, name, count);
    if (count == 0) continue;
    if (count > 1) {
      ParameterList items;
      items.add('E', name);
      // The join text contains no column name to point at, so the error takes the current
      // position.
      report(c, here(c), "QME", err::ambiguous_column, severity_error, items.view());
      continue;
    }
    const std::int32_t value = item_value(c, item);
    // A new identifier node is made over the same text node, so the join's name list does not
    // share identifier nodes with the operand's columns.
    const std::int32_t text =
        get_word(c, get_word(c, word(c, value, col::name), column_name::column), identifier::text);
    common = new_cell(c, qqcid(ctx, here(c), text), common);
  }
  // The left list holds its last column first: prepending put the names in column order.
  return common;
}

// New entries go in front of what *from_list already holds. The join conditions must be complete
// by now, because flattening moves them into WHERE and leaves the inner join nodes out of the
// list.
void qmxfrm(CompileContext* ctx, std::int32_t joined, std::int32_t* from_list, std::int32_t* analysis) {
  flatten(*ctx, joined, from_list, analysis);
}
