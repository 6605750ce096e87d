// Constructors of the clause nodes.
#include "compiler/front/tree/clause_nodes.h"

#include <cstring>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;

// Collations that order like plain bytes: a key under one of them needs no collation.
constexpr bool binary_collation(std::int32_t collation) {
  return collation == 136 || collation == 138 || collation == 140;
}

// Statement types of the positioned UPDATE and DELETE: their table references keep the
// table's identifier in word 149 too.
constexpr std::int32_t positioned_update = 5;
constexpr std::int32_t positioned_delete = 8;
constexpr bool positioned_change(std::int32_t statement_type) {
  return statement_type == positioned_update || statement_type == positioned_delete;
}

}  // namespace

// --- Queries -----------------------------------------------------------------------------------

std::int32_t qqcsel(CompileContext* ctx, std::int32_t kind, std::int32_t word2, std::int32_t value,
                    std::int32_t alias, std::int32_t alias_written, std::int32_t holder) {
  namespace si = select_item;
  // A value item puts its expression in word 2 and ignores the word2 argument; the two star kinds
  // below do the reverse. Word 3 has two uses as well: the alias here, the expansion list that
  // analysis sets for the star kinds.
  if (kind == si::kind_code::value) {
    // Each value item leaves with a holder node: a caller that passes 0 gets a new one made at the
    // current source position.
    if (holder == 0) holder = qqclvx(ctx, ctx->current_position.data(), 0);
    // The type is written for a holder passed in as well, so whatever data type the caller had put
    // there is replaced.
    set_word(*ctx, holder, expr::data_type, qqctyp(ctx, 0, 0, 0, 0));
    return build_node(*ctx, si::size_words,
                      {{si::kind, kind},
                       {si::word_2, value},
                       {si::alias, alias},
                       {si::alias_written, alias_written},
                       {si::analysis_6, -1},
                       {si::analysis_7, -1},
                       {si::holder, holder}});
  }
  // The value, alias and holder arguments are dropped for * and qualifier.*. For the latter, word2
  // must be the qualifier.
  if (kind == si::kind_code::all_columns || kind == si::kind_code::table_columns) {
    return build_node(*ctx, si::size_words, {{si::kind, kind}, {si::word_2, word2}});
  }
  // Optimizer items, kinds 3 to 5, start with -1 in word 2, which is filled later. In the
  // materialised grouped view of the expansion tests the row number item ends up with 14 there,
  // just after two integers of 7 bytes each.
  if (kind >= si::kind_code::optimizer_first && kind <= si::kind_code::optimizer_last) {
    return build_node(*ctx, si::size_words, {{si::kind, kind}, {si::word_2, -1}});
  }
  // An unknown kind is not rejected: it yields an item in which no word but the kind is given a
  // value.
  return build_node(*ctx, si::size_words, {{si::kind, kind}});
}

// Builds a table primary from the names as written. The table_reference word is not set here, so
// code that reads it must run after analysis; select_items is -1 until then.
std::int32_t qqctdf(CompileContext* ctx, std::int32_t table_name, std::int32_t correlation,
                    std::int32_t index_hint) {
  namespace te = table_expr;
  return build_node(*ctx, te::size_words,
                    {{te::form, te::form_code::primary},
                     {te::select_items, -1},
                     {te::table_name, table_name},
                     {te::correlation, correlation},
                     {te::index_hint, index_hint}});
}

// Operands are stored by role, not by written order. A RIGHT JOIN B stores B as the preserved
// operand and A as the other, while join_type stays 2. Code that needs the written order, for
// instance to expand *, must look at join_type and swap back.
std::int32_t qqcjtb(CompileContext* ctx, std::int32_t join_type, std::int32_t left, std::int32_t right,
                    std::int32_t using_columns, std::int32_t on_condition) {
  namespace te = table_expr;
  const bool right_join = join_type == te::join_code::right;
  const std::int32_t preserved = right_join ? right : left;
  const std::int32_t other = right_join ? left : right;
  // The mark goes on the operand node itself, which works for a primary and a nested join alike
  // because word 2 means the same in both forms. An inner join also has its left operand in the
  // preserved slot but marks nothing. Reference 0 means no node, so it must not be written
  // through.
  if ((join_type == te::join_code::left || right_join) && preserved != 0)
    set_word(*ctx, preserved, te::preserved, 1);
  return build_node(*ctx, te::size_words,
                    {{te::form, te::form_code::joined},
                     {te::select_items, -1},
                     {te::condition, on_condition},
                     {te::join_type, join_type},
                     {te::preserved_operand, preserved},
                     {te::other_operand, other},
                     {te::using_columns, using_columns}});
}

// Copies the names, description and statistics into the node, so the three pointers are read
// without a null check and must cover 516 bytes, 9 words and 3 words respectively.
std::int32_t qqcsco(CompileContext* ctx, const std::uint8_t* names, std::int32_t correlation,
                    std::int32_t table_id, const std::int32_t* description, std::int32_t word143,
                    std::int32_t query_level, const std::int32_t* storage_statistics, std::int32_t word195) {
  namespace tr = table_ref;
  // Word 149 depends on the statement type current at this moment, so ctx->statement_type must be
  // set before table references are built. Table 1060 gives 1060 under type 5 or 8 and -1 under
  // any other.
  const std::int32_t node =
      build_node(*ctx, tr::size_words,
                 {{tr::correlation, correlation},
                  {tr::table_id, table_id},
                  {tr::caller_word, word143},
                  {tr::query_level, query_level},
                  {tr::word_145, 1},
                  {tr::word_148, -1},
                  {tr::changed_table_id, positioned_change(ctx->statement_type) ? table_id : -1},
                  {tr::min_max_mark, 1},
                  {tr::last_caller_word, word195}});
  // The block is four fields of 129 bytes, 516 bytes in all, which fills words 0 to 128 exactly
  // and stops short of the correlation in word 129. All of it is copied, whatever the length of
  // the texts.
  std::memcpy(qqwsad(ctx, node) + 4 * tr::names, names, tr::name_block_bytes);
  // The source array must follow the word order from lid to view_updatable, since it is copied by
  // position into words 134 to 142.
  for (std::int32_t i = 0; i < tr::description_words; ++i) {
    set_word(*ctx, node, tr::description + i, description[i]);
  }
  for (std::int32_t i = 0; i < tr::storage_statistics_words; ++i) {
    set_word(*ctx, node, tr::storage_statistics + i, storage_statistics[i]);
  }
  return node;
}

// Works out form and width of a key column from its SQL type, then leaves the node to qqccln.
std::int32_t qqccll(CompileContext* ctx, std::int32_t type, std::int32_t length, std::int32_t collation,
                    std::int32_t direction, std::int32_t number) {
  namespace cd = column_desc;
  // This has to precede the choice of form. A character column under collation 138 becomes
  // collation 0, takes the plain form, and the descriptor stores 0 too.
  if (binary_collation(collation)) collation = 0;
  std::int32_t form = cd::form_code::plain;
  std::int32_t width = length;
  // The two collated forms keep the declared length as width; only the plain form converts it with
  // qqxwdt.
  if (collation != 0 && (type == ctype::character || type == ctype::varchar)) {
    form = cd::form_code::character;
  } else if (collation != 0 && (type == ctype::nchar || type == ctype::nvarchar)) {
    form = cd::form_code::national;
  } else {
    width = qqxwdt(type, length, 0);
    // A varying binary key part is compared with the length word its row keeps behind it.
    if (ctype::length_in_key(type)) width += qqlwdt(length);
  }
  // Form codes start at 1, so the sign can carry the direction without loss: a descending
  // character key is -2. Any direction other than 1 counts as ascending.
  if (direction == cd::descending) form = -form;
  return qqccln(ctx, form, width, collation, 0, number);
}

// Stores the five words as given, so a caller that comes here directly must already have negated
// the form of a descending key and dropped a binary collation.
std::int32_t qqccln(CompileContext* ctx, std::int32_t w0, std::int32_t w1, std::int32_t w2, std::int32_t w3,
                    std::int32_t w4) {
  namespace cd = column_desc;
  return build_node(
      *ctx, cd::size_words,
      {{cd::form, w0}, {cd::width, w1}, {cd::collation, w2}, {cd::reserved_3, w3}, {cd::number, w4}});
}

// The collation argument is the written name. The resolved collation and its coercibility, words 4
// and 5, are not set here.
std::int32_t qqcoby(CompileContext* ctx, std::int32_t key, std::int32_t direction, std::int32_t collation) {
  namespace oi = order_item;
  return build_node(*ctx, oi::size_words,
                    {{oi::key, key},
                     {oi::direction, direction},
                     {oi::select_position, -1},
                     {oi::collation_name, collation}});
}

std::int32_t qqctmp(CompileContext* ctx, std::int32_t table_reference, std::int32_t word) {
  return build_node(*ctx, pair::size_words, {{pair::table_reference, table_reference}, {pair::word, word}});
}

// --- Schema definition ---------------------------------------------------------------------

std::int32_t qqcixc(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t collation,
                    std::int32_t direction) {
  namespace ic = index_column;
  const std::int32_t node = build_node(
      *ctx, ic::size_words, {{ic::name, name}, {ic::collation, collation}, {ic::direction, direction}});
  // The position takes two words, 0 and 1, and is therefore copied separately from the single-word
  // fields.
  set_position(*ctx, node, ic::position, pos);
  return node;
}

// The arguments are not in word order: checks comes before default_value here but after it in the
// node. All are plain integers, so the compiler does not notice a swap. The key name, key kind and
// references words are left for later.
std::int32_t qqccod(CompileContext* ctx, std::int32_t name, std::int32_t type, std::int32_t domain,
                    std::int32_t not_null, std::int32_t checks, std::int32_t default_value,
                    std::int32_t collation) {
  namespace cd = column_def;
  return build_node(*ctx, cd::size_words,
                    {{cd::name, name},
                     {cd::type, type},
                     {cd::domain, domain},
                     {cd::default_value, default_value},
                     {cd::not_null, not_null},
                     {cd::checks, checks},
                     {cd::collation, collation}});
}

namespace {

// Keys and checks share this layout, and no word tells them apart: body is a column list for one
// and a condition for the other. The caller must remember which it built.
std::int32_t build_constraint(CompileContext& c, std::int32_t name, const std::int32_t* pos,
                              std::int32_t body) {
  const std::int32_t node =
      build_node(c, constraint::size_words, {{constraint::name, name}, {constraint::body, body}});
  set_position(c, node, constraint::position, pos);
  return node;
}

}  // namespace

std::int32_t qqcaky(CompileContext* ctx, std::int32_t name, const std::int32_t* pos, std::int32_t columns) {
  return build_constraint(*ctx, name, pos, columns);
}

std::int32_t qqcchk(CompileContext* ctx, std::int32_t name, const std::int32_t* pos, std::int32_t condition) {
  return build_constraint(*ctx, name, pos, condition);
}

// The referenced table comes before its columns in the arguments but after them in the node, words
// 3 and 2.
std::int32_t qqcfky(CompileContext* ctx, std::int32_t name, std::int32_t columns,
                    std::int32_t referenced_table, std::int32_t referenced_columns,
                    std::int32_t delete_rule) {
  namespace fk = foreign_key;
  return build_node(*ctx, fk::size_words,
                    {{fk::name, name},
                     {fk::columns, columns},
                     {fk::referenced_columns, referenced_columns},
                     {fk::referenced_table, referenced_table},
                     {fk::delete_rule, delete_rule}});
}

// Only the name is known at this point; analysis adds the value word.
std::int32_t qqcvip(CompileContext* ctx, std::int32_t name) {
  return build_node(*ctx, view_column::size_words, {{view_column::name, name}});
}

// --- Access control ------------------------------------------------------------------------

std::int32_t qqcobj(CompileContext* ctx, std::int32_t object_class, std::int32_t name) {
  namespace od = object_designator;
  return build_node(*ctx, od::size_words, {{od::object_class, object_class}, {od::name, name}});
}

std::int32_t qqctbp(CompileContext* ctx, std::int32_t privilege, std::int32_t columns) {
  namespace tp = table_privilege;
  return build_node(*ctx, tp::size_words, {{tp::privilege, privilege}, {tp::columns, columns}});
}

std::int32_t qqcsyp(CompileContext* ctx, std::int32_t privilege) {
  return build_node(*ctx, system_privilege::size_words, {{system_privilege::privilege, privilege}});
}
