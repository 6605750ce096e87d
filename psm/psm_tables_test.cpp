// The generated tables of the stored-routine language: the fixed terminal codes and names,
// the keyword order and the rule table the build made from psm.tokens and psm.grammar.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm_tables.h"

namespace tavik::psm {
namespace {

// Pins the generated scanner and parser tables to fixed numbers, so that a change in the token or
// grammar sources shows up here. Terminal names are cut out of one joined text by offsets, and the
// first two tests read them that way to check codes, keyword order and the hash index. The last
// test walks the rule table and ties its terminal count to the scanner's.
std::string terminal_name(std::int32_t code) {
  // A name ends where the next begins, so the offsets need one entry more than there are
  // terminals.
  const std::int16_t* off = psmlex.txoff;
  return std::string(psmlex.txtab + off[code], static_cast<std::size_t>(off[code + 1] - off[code]));
}

constexpr std::int32_t terminals = 427;
constexpr std::int32_t first_keyword = 33;
constexpr std::int32_t last_keyword = 421;

TEST(PsmTables, TerminalsKeepTheirCodesAndNames) {
  EXPECT_EQ(psmlex.sinfo[0], terminals);
  const std::vector<std::pair<std::int32_t, std::string>> named = {
      {0, "<error>"}, {1, "<end>"}, {2, "("}, {3, ")"}, {4, "*"}, {5, "+"}, {6, ","}, {7, "-"}, {8, "."},
      {9, "/"}, {10, ":"}, {11, ";"}, {12, "<"}, {13, "<="}, {14, "<>"}, {15, "="}, {16, ">"}, {17, ">="},
      {18, "?"}, {19, "{"}, {20, "||"}, {21, "}"},
      {22, "<decimal literal>"}, {23, "<delimited identifier>"}, {24, "<float literal>"},
      {25, "<hex string literal>"}, {26, "<host identifier>"}, {27, "<identifier>"},
      {28, "<integer literal>"}, {29, "<national string literal>"}, {30, "<string literal>"},
      {31, "<unicode identifier>"}, {32, "<unicode string literal>"},
      {33, "ABSOLUTE"}, {47, "ATOMIC"}, {144, "EACH"}, {164, "FOR"}, {337, "SELECT"}, {421, "ZONE"},
      {422, ")"}, {423, "ATOMIC"}, {424, "FOR"}, {425, "\\n"}, {426, ""}};
  // A name may belong to two codes, as `)` does to 3 and 422, so the lookup goes from code to
  // name.
  for (const auto& [code, name] : named) EXPECT_EQ(terminal_name(code), name) << code;
  // The grammar's names of the same codes.
  EXPECT_EQ(psm_tok_SEMICOLON, 11);
  EXPECT_EQ(psm_tok_IDENTIFIER, 27);
  EXPECT_EQ(psm_tok_SUBQUERY_RPAREN, 422);
  EXPECT_EQ(psm_tok_ATOMIC_LABEL, 423);
  EXPECT_EQ(psm_tok_FOR_EACH, 424);
  EXPECT_EQ(psm_tok_NEWLINE, 425);

  // The sizes add up to the last offset minus the first; with both figures 3127, the first offset
  // must be 0.
  std::size_t joined = 0;
  for (std::int32_t code = 0; code < terminals; ++code) joined += terminal_name(code).size();
  EXPECT_EQ(joined, 3127U);
  EXPECT_EQ(psmlex.txoff[terminals], 3127);
}

TEST(PsmTables, KeywordsStandInAsciiOrderAndTheIndexFindsEach) {
  // Stops one short of the last keyword because each is compared with its successor; strict order
  // also rules out duplicates.
  for (std::int32_t code = first_keyword; code < last_keyword; ++code) {
    EXPECT_LT(terminal_name(code), terminal_name(code + 1)) << code;
  }
  const std::int32_t slots = psmlex.sinfo[1];
  std::int32_t indexed = 0;
  for (std::int32_t slot = 0; slot < slots; ++slot) indexed += psmlex.index[slot] >= 0 ? 1 : 0;
  // A negative slot is empty; 421 - 33 + 1 gives 389 used ones.
  EXPECT_EQ(indexed, last_keyword - first_keyword + 1);
  for (std::int32_t code = first_keyword; code <= last_keyword; ++code) {
    const std::string word = terminal_name(code);
    // Each word must sit exactly in its hashed slot, with no probing, so no two keywords may share
    // one.
    EXPECT_EQ(psmlex.index[table_hash(word.data(), static_cast<std::int32_t>(word.size()), slots)], code) << word;
  }
}

TEST(PsmTables, RulesCarryTheirActions) {
  constexpr std::int32_t rules = 1283;  // rule 0, the goal, and 1,282 of the grammar
  std::int32_t nonterminals = 0;
  std::int32_t with_action = 0;
  std::set<std::int32_t> actions;
  for (std::int32_t r = 0; r < rules; ++r) {
    // Left sides count from 0, hence the + 1.
    nonterminals = std::max<std::int32_t>(nonterminals, psmgrm.lside[r] + 1);
    if (psmgrm.rules[r] != 0) {
      ++with_action;
      actions.insert(psmgrm.rules[r]);
    }
  }
  EXPECT_EQ(nonterminals, 409) << "408 and the goal";
  EXPECT_EQ(psmgrm.rules[0], 0);
  EXPECT_EQ(with_action, 608);
  // 382 distinct numbers from 1 to 382 leave no gap, while 608 rules share them.
  EXPECT_EQ(actions.size(), 382U);
  EXPECT_EQ(*actions.begin(), 1);
  EXPECT_EQ(*actions.rbegin(), 382);
  EXPECT_EQ(psmgrm.pinfo[0], terminals);
}

}  // namespace
}  // namespace tavik::psm
