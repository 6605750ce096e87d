// Constructors of expression nodes and list cells.
#include "compiler/front/tree/expression_nodes.h"

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
namespace k = expr::kind_code;

// Internal errors of the constructors.
constexpr std::int32_t illegal_binary_operator = -19229;  // "QST: qqcbix"
constexpr std::int32_t null_list_cell = -19233;           // "QST: qqwlst"
constexpr std::int32_t illegal_set_function = -19268;     // "QST: qqcfnx"

// Accepts the codes 0-5, 8-15, 102 and 103. The gap matters: 6 and 7 lie between the two ranges
// and are refused, as is 16, where the set functions begin. A new operator code outside these
// ranges has to be added here before qqcbix will build it.
constexpr bool binary_operator(std::int32_t op) {
  return (op >= k::assignment && op <= k::concat) || (op >= k::and_ && op <= k::ge) ||
         op == k::below_prefix_bound || op == k::not_below_prefix_bound;
}

// The type code a literal keeps in word 8: varying types as their fixed counterparts.
constexpr std::int32_t literal_type(std::int32_t type) {
  switch (type) {
    case ctype::varchar:
      return ctype::character;
    case ctype::nvarchar:
      return ctype::nchar;
    case ctype::varbinary:
      return ctype::binary;
    default:
      return type;
  }
}

}  // namespace

// --- Operators ---------------------------------------------------------------------------------

std::int32_t qqcbix(CompileContext* ctx, const std::int32_t* pos, std::int32_t op, std::int32_t left,
                    std::int32_t right, std::int32_t extra, std::int32_t linked) {
  // The check comes before the build, so a rejected code never gets a node allocated for it.
  // internal_error leaves the constructor, which is why no return follows it.
  if (!binary_operator(op)) internal_error(*ctx, "QST: qqcbix", illegal_binary_operator);
  // The operator code itself becomes the node's kind. The linked expression goes into a header
  // word (19), not among the operand words.
  return build_expression(*ctx, pos, op,
                          {{expr::binary::left, left},
                           {expr::binary::right, right},
                           {expr::binary::extra, extra},
                           {expr::linked, linked}});
}

// The kind is stored without a range check, so the caller answers for passing a kind whose operand
// belongs in word 22. An operand of 0 is accepted and leaves that word as it would be if it were
// not named.
std::int32_t qqcunx(CompileContext* ctx, const std::int32_t* pos, std::int32_t kind, std::int32_t operand) {
  return build_expression(*ctx, pos, kind, {{expr::operand, operand}});
}

std::int32_t qqcfnx(CompileContext* ctx, const std::int32_t* pos, std::int32_t kind, std::int32_t quantifier,
                    std::int32_t argument) {
  // Relies on the set function codes being contiguous from count (16) to min (20): 15 and 21 are
  // both rejected. COUNT(*) passes with quantifier 0 and argument 0.
  if (kind < k::count || kind > k::min) internal_error(*ctx, "QST: qqcfnx", illegal_set_function);
  // The two analysis words must be named here because the builder fills unnamed operand words with
  // 0, and these have to start at -1.
  return build_expression(*ctx, pos, kind,
                          {{expr::set_function::quantifier, quantifier},
                           {expr::set_function::argument, argument},
                           {expr::set_function::analysis_24, -1},
                           {expr::set_function::analysis_30, -1}});
}

// Builds kind 0, which qqcbix accepts too; this form takes only target and value (words 22 and 23)
// and leaves the extra and linked words 0.
std::int32_t qqcasx(CompileContext* ctx, const std::int32_t* pos, std::int32_t target, std::int32_t value) {
  return build_expression(*ctx, pos, k::assignment,
                          {{expr::assign::target, target}, {expr::assign::value, value}});
}

// --- Predicates --------------------------------------------------------------------------------

std::int32_t qqclix(CompileContext* ctx, const std::int32_t* pos, std::int32_t value, std::int32_t negated,
                    std::int32_t like4, std::int32_t pattern, std::int32_t escape) {
  return build_expression(*ctx, pos, k::like,
                          {{expr::like::value, value},
                           {expr::like::negated, negated},
                           {expr::like::like4, like4},
                           {expr::like::pattern, pattern},
                           {expr::like::escape, escape}});
}

// Operand and negation share words 22 and 23 with qqcexx, but the parameter order is reversed:
// here the operand comes first, there the negation. Both are plain integers, so the compiler
// cannot catch a swap.
std::int32_t qqcisx(CompileContext* ctx, const std::int32_t* pos, std::int32_t operand,
                    std::int32_t not_null) {
  return build_expression(*ctx, pos, k::is_null,
                          {{expr::predicate::operand, operand}, {expr::predicate::negated, not_null}});
}

std::int32_t qqcexx(CompileContext* ctx, const std::int32_t* pos, std::int32_t negated,
                    std::int32_t subquery) {
  return build_expression(*ctx, pos, k::exists,
                          {{expr::predicate::operand, subquery}, {expr::predicate::negated, negated}});
}

// The negation sits in word 22 here, not in word 23 as in the other predicates, and the four
// bounds follow in words 23-26 in the order start1, end1, start2, end2. Code that reads the
// negation of a predicate must therefore look at the kind first.
std::int32_t qqcolx(CompileContext* ctx, const std::int32_t* pos, std::int32_t negated, std::int32_t start1,
                    std::int32_t end1, std::int32_t start2, std::int32_t end2) {
  return build_expression(*ctx, pos, k::overlaps,
                          {{expr::overlaps::negated, negated},
                           {expr::overlaps::bounds, start1},
                           {expr::overlaps::bounds + 1, end1},
                           {expr::overlaps::bounds + 2, start2},
                           {expr::overlaps::bounds + 3, end2}});
}

// --- Values ------------------------------------------------------------------------------------

std::int32_t qqcqux(CompileContext* ctx, const std::int32_t* pos, std::int32_t query) {
  return build_expression(*ctx, pos, k::subquery, {{expr::operand, query}});
}

// Only the name is known at this point. The four remaining words start at -1 and must be listed,
// since leaving them out would make them 0.
std::int32_t qqccmx(CompileContext* ctx, const std::int32_t* pos, std::int32_t column_name) {
  return build_expression(*ctx, pos, k::column,
                          {{expr::column::name, column_name},
                           {expr::column::record_offset, -1},
                           {expr::column::length_offset, -1},
                           {expr::column::ordinal, -1},
                           {expr::column::table_id, -1}});
}

// The empty list means that the node carries nothing beyond its kind, its position and the initial
// header values; qqcdef and qqcuex build theirs the same way.
std::int32_t qqcnux(CompileContext* ctx, const std::int32_t* pos) {
  return build_expression(*ctx, pos, k::null_value, {});
}

std::int32_t qqcdef(CompileContext* ctx, const std::int32_t* pos) {
  return build_expression(*ctx, pos, k::default_value, {});
}

std::int32_t qqcusx(CompileContext* ctx, const std::int32_t* pos, std::int32_t which) {
  return build_expression(*ctx, pos, k::session_value, {{expr::session::which, which}});
}

std::int32_t qqcvax(CompileContext* ctx, const std::int32_t* pos, std::int32_t type, std::int32_t value,
                    std::int32_t mark) {
  // The type code goes through literal_type on its way into word 8, so a literal passed with type
  // 8 is stored as 4. Value and mark are stored as given.
  return build_expression(
      *ctx, pos, k::literal,
      {{expr::type_class, literal_type(type)}, {expr::literal::value, value}, {expr::literal::mark, mark}});
}

std::int32_t qqclvx(CompileContext* ctx, const std::int32_t* pos, std::int32_t operand) {
  // Operand 0 means a holder without an operand. Offset 0 refers to no node, so nothing may be
  // read through it, and the type stays 0.
  const std::int32_t type = operand != 0 ? get_word(*ctx, operand, expr::data_type) : 0;
  // Copies the offset of the type node, not its contents. The operand's data type must already be
  // set when the holder is built: an offset stored in the operand later does not reach the holder,
  // while a change inside the shared type node shows through both.
  return build_expression(*ctx, pos, k::holder, {{expr::operand, operand}, {expr::data_type, type}});
}

std::int32_t qqchox(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t indicator,
                    std::int32_t number) {
  return build_expression(
      *ctx, pos, k::host_variable,
      {{expr::host::name, name}, {expr::host::indicator, indicator}, {expr::host::number, number}});
}

// The type class is the same fixed value (1, in word 8) whichever sequence value is asked for, so
// unlike a literal the caller passes no type.
std::int32_t qqcseq(CompileContext* ctx, const std::int32_t* pos, std::int32_t which, std::int32_t name) {
  return build_expression(*ctx, pos, k::sequence_value,
                          {{expr::type_class, expr::sequence::type_class},
                           {expr::sequence::which, which},
                           {expr::sequence::name, name}});
}

// Takes no position argument. It uses the context's current position at the moment of the call, so
// that must be up to date beforehand.
std::int32_t qqcuex(CompileContext* ctx) {
  return build_expression(*ctx, ctx->current_position.data(), k::union_column, {});
}

// --- CAST and CASE -----------------------------------------------------------------------------

std::int32_t qqccst(CompileContext* ctx, const std::int32_t* pos, std::int32_t operand, std::int32_t type,
                    std::int32_t domain, std::int32_t collation) {
  // The words are not consecutive: operand 22, type 24, domain 25, collation name 29. Word 23 is
  // not named and stays 0.
  return build_expression(*ctx, pos, k::cast,
                          {{expr::cast::operand, operand},
                           {expr::cast::target_type, type},
                           {expr::cast::domain, domain},
                           {expr::cast::collation_name, collation}});
}

// The holder goes into the linked header word (19), while the WHEN list and the operand take words
// 22 and 23.
std::int32_t qqccas(CompileContext* ctx, const std::int32_t* pos, std::int32_t whens, std::int32_t operand,
                    std::int32_t holder) {
  return build_expression(
      *ctx, pos, k::case_,
      {{expr::case_::whens, whens}, {expr::case_::operand, operand}, {expr::linked, holder}});
}

std::int32_t qqcswc(CompileContext* ctx, const std::int32_t* pos, std::int32_t condition,
                    std::int32_t result) {
  return build_expression(*ctx, pos, k::when,
                          {{expr::when::condition, condition}, {expr::when::result, result}});
}

// --- Functions ---------------------------------------------------------------------------------

std::int32_t qqcmfn(CompileContext* ctx, const std::int32_t* pos, std::int32_t kind, std::int32_t first,
                    std::int32_t second) {
  return build_expression(*ctx, pos, kind, {{expr::argument_1, first}, {expr::argument_2, second}});
}

std::int32_t qqcsfn(CompileContext* ctx, const std::int32_t* pos, std::int32_t kind, std::int32_t first,
                    std::int32_t second, std::int32_t third, std::int32_t fourth) {
  return build_expression(*ctx, pos, kind,
                          {{expr::argument_1, first},
                           {expr::argument_2, second},
                           {expr::argument_3, third},
                           {expr::argument_4, fourth}});
}

// A length of 0 is accepted and leaves its word as if it had not been named.
std::int32_t qqcsub(CompileContext* ctx, const std::int32_t* pos, std::int32_t string, std::int32_t start,
                    std::int32_t length) {
  return build_expression(*ctx, pos, k::substring,
                          {{expr::substring::string, string},
                           {expr::substring::start, start},
                           {expr::substring::length, length}});
}

// The specification is a code, not a node offset, and takes word 22, so the character and the
// source move to words 23 and 24.
std::int32_t qqctrm(CompileContext* ctx, const std::int32_t* pos, std::int32_t specification,
                    std::int32_t character, std::int32_t source) {
  return build_expression(*ctx, pos, k::trim,
                          {{expr::trim::specification, specification},
                           {expr::trim::character, character},
                           {expr::trim::source, source}});
}

std::int32_t qqcext(CompileContext* ctx, const std::int32_t* pos, std::int32_t field, std::int32_t source) {
  return build_expression(*ctx, pos, k::extract,
                          {{expr::extract::field, field}, {expr::extract::source, source}});
}

std::int32_t qqcpos(CompileContext* ctx, const std::int32_t* pos, std::int32_t searched_for,
                    std::int32_t searched_in) {
  return build_expression(*ctx, pos, k::position_of,
                          {{expr::argument_1, searched_for}, {expr::argument_2, searched_in}});
}

// The count is stored as passed, not derived from the argument list, so the caller has to supply
// the number that belongs to the list.
std::int32_t qqcufn(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t arguments,
                    std::int32_t argument_count) {
  return build_expression(*ctx, pos, k::function_call,
                          {{expr::call::name, name},
                           {expr::call::arguments, arguments},
                           {expr::call::argument_count, argument_count}});
}

// --- List cells --------------------------------------------------------------------------------

std::int32_t qqclst(CompileContext* ctx, std::int32_t list, std::int32_t element) {
  // New cells go in front, so adding 100 and then 104 gives 104 -> 100 -> 0. A caller that needs
  // the elements in the order it adds them has to reverse the list. A list of 0 starts a new one,
  // as 0 ends the chain. Skipping element 0 lets callers pass an absent element without a test of
  // their own.
  return element == 0 ? list : new_cell(*ctx, element, list);
}

void qqwlst(CompileContext* ctx, std::int32_t cell, std::int32_t next, std::int32_t element) {
  // Must precede the writes: offset 0 stands for no cell, and the words there belong to no list.
  if (cell == 0) internal_error(*ctx, "QST: qqwlst", null_list_cell);
  // Both words are replaced, so the old link is lost unless the caller has saved it. Unlike
  // qqclst, an element of 0 is written like any other. The parameters come as next, then element,
  // the reverse of what new_cell takes.
  set_word(*ctx, cell, ws::cell_element, element);
  set_word(*ctx, cell, ws::cell_next, next);
}
