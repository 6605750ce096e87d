// The SQL grammar's generated tables, its vocabulary and its repair sets.
#include "compiler/front/grammar/sql_grammar.h"

#include <array>

#include "compiler/front/grammar/scanner_tables.h"
#include "qfg_tables.h"

namespace tavik::compiler {
namespace {

// Part of the message texts of syntax errors and of the values of inserted tokens.
constexpr VocabularyEntry vocabulary[] = {
#include "compiler/front/grammar/vocabulary_table.inc"
};
// The array takes its size from the included rows, so a missing or extra row stops the build. The
// order of the rows matters too, since sql_vocabulary finds an entry by its place.
static_assert(std::size(vocabulary) == sql_terminals);

// National and Unicode literals are not members, so sql_token_class is false for 293 and 294.
constexpr std::array<std::int32_t, 7> token_classes = {
    qfg_tok_IDENTIFIER,      qfg_tok_STRING_LITERAL, qfg_tok_HEX_STRING_LITERAL, qfg_tok_INTEGER_LITERAL,
    qfg_tok_DECIMAL_LITERAL, qfg_tok_FLOAT_LITERAL,  qfg_tok_HOST_IDENTIFIER};
constexpr std::array<std::int32_t, 11> beacons = {
    qfg_tok_CHECK, qfg_tok_DEFAULT, qfg_tok_FOREIGN, qfg_tok_FROM,   qfg_tok_GROUP, qfg_tok_HAVING,
    qfg_tok_ORDER, qfg_tok_PRIMARY, qfg_tok_SELECT,  qfg_tok_VALUES, qfg_tok_WHERE};

// Bit sets over the terminal numbers.
using TerminalSet = std::array<std::uint64_t, (sql_terminals + 64) / 64>;

template <std::size_t N>
constexpr TerminalSet set_of(const std::array<std::int32_t, N>& members) {
  // The type has (298 + 64) / 64 = 5 words, enough for bits 0 to 298.
  TerminalSet s{};
  // Terminal 78 sets bit 14 of word 1. The one must be 64 bits wide, as the shift goes up to 63.
  for (const std::int32_t t : members) s[static_cast<std::size_t>(t) / 64] |= std::uint64_t{1} << (t % 64);
  return s;
}
constexpr TerminalSet token_class_set = set_of(token_classes);
constexpr TerminalSet beacon_set = set_of(beacons);

constexpr bool member(const TerminalSet& s, std::int32_t t) {
  // The range is tested before the word is read, so any other number gives false instead of an
  // access outside the array.
  return t >= 0 && t <= sql_terminals && ((s[static_cast<std::size_t>(t) / 64] >> (t % 64)) & 1u) != 0;
}

// Ties the constants written by hand in tok to the generated numbers: a renumbering in the grammar
// stops the build here.
static_assert(
    qfg_tok_IDENTIFIER == tok::identifier && qfg_tok_HOST_IDENTIFIER == tok::host_identifier &&
    qfg_tok_STRING_LITERAL == tok::string_literal && qfg_tok_HEX_STRING_LITERAL == tok::hex_string_literal &&
    qfg_tok_INTEGER_LITERAL == tok::integer_literal && qfg_tok_DECIMAL_LITERAL == tok::decimal_literal &&
    qfg_tok_FLOAT_LITERAL == tok::float_literal && qfg_tok_STMSEP_CHAR == tok::statement_separator &&
    qfg_tok_NSTRING_LITERAL == tok::nstring_literal && qfg_tok_USTRING_LITERAL == tok::ustring_literal);

}  // namespace

const ScnTableSet& sql_scanner_tables() { return qfglex; }

// Terminal 1 is entry 0. The index is not checked, so callers must keep to 1..298; the illegal
// token 0 has no entry.
const VocabularyEntry& sql_vocabulary(std::int32_t terminal) {
  return vocabulary[static_cast<std::size_t>(terminal - 1)];
}

bool sql_token_class(std::int32_t terminal) { return member(token_class_set, terminal); }
bool sql_beacon(std::int32_t terminal) { return member(beacon_set, terminal); }

}  // namespace tavik::compiler
