// What the syntax actions of the statement areas share (queries, data change, access
// control and administration, schema definition): the messages they report, lists kept in
// the value records, statement texts and integer clauses.
//
// Lists are built backwards: the first element makes a one-cell list, each further one is
// put in front, and the production that has the whole list turns it into source order once.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/front/parser/actions_internal.h"
#include "compiler/front/tree/expression_nodes.h"

namespace tavik::compiler::parser {

namespace err {
inline constexpr std::int32_t invalid_password = -12123;  // "Invalid password string"
inline constexpr std::int32_t no_column =
    -12129;  // "Table definition does not include any column specification"
inline constexpr std::int32_t second_primary_key =
    -12131;  // "Table definition includes more than one PRIMARY KEY specification"
inline constexpr std::int32_t one_column_only = -12132;   // "Only one column allowed in column list"
inline constexpr std::int32_t execute_mode = -12152;      // "<%> not allowed in EXECUTE mode"
inline constexpr std::int32_t label_too_long = -12164;    // "Label name too long"
inline constexpr std::int32_t too_many_names = -12169;    // "Too many identifier names given"
inline constexpr std::int32_t too_many_columns = -12544;  // "Too many columns specified in <%> statement"
inline constexpr std::int32_t unique_as_primary_key =
    -12582;  // "UNIQUE constraint equivalent to PRIMARY KEY constraint"
inline constexpr std::int32_t unique_twice =
    -12583;  // "UNIQUE constraint equivalent to previously given UNIQUE constraint"
inline constexpr std::int32_t zero_increment = -12842;   // "The increment for a sequence must be non zero"
inline constexpr std::int32_t sequence_values = -12843;  // "Invalid values for sequence attributes"
}  // namespace err

// Reports an error whose message takes one item: the letter N, a tab and the text.
void report_with_item(const Rhs& rhs, const std::int32_t* position, std::int32_t code, std::string_view text);

// --- Lists in the value records ---------------------------------------------------------------

// X : Y -- a one-element list of word W of $1, counted in word C.
template <std::int32_t W, std::int32_t C = sv::count>
void list_first(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(rhs.context(), 0, v.word[W]);
  v.word[C] = 1;
}

// X : X , Y (K = 3) or X : X Y (K = 2) -- word W of $K put in front.
template <std::int32_t W, std::int32_t K, std::int32_t C = sv::count>
void list_next(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(rhs.context(), v.word[sv::list], rhs.word(K, W));
  v.word[C] += 1;
}

// The list of the value at position k, turned into source order (once per list).
std::int32_t source_order(const Rhs& rhs, std::int32_t k);

// --- Texts ------------------------------------------------------------------------------------

// A statement text (location, size, password, comment, literal): a data value node of the
// length word and the bytes.
std::int32_t counted_text(CompileContext* context, const std::uint8_t* bytes, std::int32_t length);
// The text of the value at position k (identifier or string literal) as a statement text.
std::int32_t value_text(const Rhs& rhs, std::int32_t k);
// The text of the token at position k as a statement text.
std::int32_t token_text(const Rhs& rhs, std::int32_t k);

// --- Integer clauses ----------------------------------------------------------------------------

// The INTEGER_LITERAL token at position k as a 32-bit value, negated when the optional sign
// read before it was a minus (the sign is consumed); -12230 and 0 when it does not convert.
std::int32_t signed_integer(const Rhs& rhs, std::int32_t k);

}  // namespace tavik::compiler::parser
