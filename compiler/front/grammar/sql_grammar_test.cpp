// Tests of the SQL grammar's tables: their sizes, the vocabulary and repair sets against
// the generated token codes, full parses of a corpus of statements, and continuations
// that reach accept from the configuration after every prefix of them.
#include "compiler/front/grammar/sql_grammar.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/front/grammar/scanner_tables.h"
#include "compiler/front/grammar/scanner_test_support.h"
#include "compiler/front/grammar/table_walk.h"

namespace tavik::compiler {
namespace {

using testing::TableWalk;

TEST(SqlGrammar, TablesHaveTheGrammarsSizes) {
  const LrExactSet& t = sql_parse_tables();
  EXPECT_EQ(t.info[lr_info_terminals], sql_terminals + 1);  // codes 0..298
  EXPECT_EQ(t.info[lr_info_rules], sql_rules + 1);          // with the generator's rule 0
  EXPECT_EQ(t.info[lr_info_states], sql_states);
  EXPECT_EQ(t.info[lr_info_nonterminals], 335 + 1);  // with the generator's start symbol
  // Rule 1 is N299 -> N374 N435 N317, N374 empty, N317 empty or the separator.
  EXPECT_EQ(sql_rule_length(1), 3);
  EXPECT_EQ(sql_rule_length(2), 0);
  EXPECT_EQ(sql_rule_length(3), 0);
  EXPECT_EQ(sql_rule_length(4), 1);
  EXPECT_EQ(sql_rule_lhs(3), sql_rule_lhs(4));
  EXPECT_NE(sql_rule_lhs(1), sql_rule_lhs(2));
  EXPECT_EQ(sql_rule_length(sql_rules), 1);  // N467 -> 'TRIM'
  // No action on the illegal token anywhere.
  for (std::int32_t s = 1; s <= sql_states; ++s) ASSERT_EQ(sql_action(s, tok::illegal).kind, lr_error) << s;
  // The parser's constant view names the generated set's own arrays.
  const std::array<std::pair<const void*, const void*>, 12> members = {{
      {t.info, qfgexact.info},
      {t.arow, qfgexact.arow},
      {t.abase, qfgexact.abase},
      {t.acheck, qfgexact.acheck},
      {t.avalue, qfgexact.avalue},
      {t.gbase, qfgexact.gbase},
      {t.gdefv, qfgexact.gdefv},
      {t.gcheck, qfgexact.gcheck},
      {t.gvalue, qfgexact.gvalue},
      {t.lside, qfgexact.lside},
      {t.rsize, qfgexact.rsize},
      {t.cont, qfgexact.cont},
  }};
  for (std::size_t m = 0; m < members.size(); ++m) EXPECT_EQ(members[m].first, members[m].second) << m;
}

// The parser passes any state 1..847 and any scanned code 0..298; every look-up must stay
// inside the comb vectors and lead only to states, rules and terminals of the grammar.
TEST(SqlGrammar, EveryLookupStaysInsideTheTables) {
  const LrExactSet& t = sql_parse_tables();
  const std::int32_t terminals = t.info[lr_info_terminals];
  const std::int32_t nonterminals = t.info[lr_info_nonterminals];
  const std::int32_t action_cells = t.info[lr_info_action_cells];
  const std::int32_t goto_cells = t.info[lr_info_goto_cells];
  for (std::int32_t s = 1; s <= sql_states; ++s) {
    for (std::int32_t a = 0; a < terminals; ++a) {
      const std::int32_t cell = t.abase[t.arow[s]] + a;
      ASSERT_TRUE(cell >= 0 && cell < action_cells) << s << " " << a;
      const ParseStep step = sql_action(s, a);
      if (step.kind == lr_shift) {
        ASSERT_TRUE(step.value >= 1 && step.value <= sql_states) << s << " " << a;
      }
      if (step.kind == lr_shift_reduce || step.kind == lr_reduce) {
        ASSERT_TRUE(step.value >= 1 && step.value <= sql_rules) << s << " " << a;
      }
    }
    for (std::int32_t n = 0; n < nonterminals; ++n) {
      const std::int32_t cell = t.gbase[n] + s;
      ASSERT_TRUE(cell >= 0 && cell < goto_cells) << s << " " << n;
    }
    for (const std::int32_t which : {0, 1}) {
      const std::int32_t c = sql_continuation(s, which);
      ASSERT_TRUE(c >= 1 && c <= sql_terminals) << s;
    }
  }
  for (std::int32_t n = 0; n < nonterminals; ++n) {
    const ParseStep d{lr_kind(t.gdefv[n]), lr_value(t.gdefv[n])};
    if (d.kind == lr_goto) {
      ASSERT_TRUE(d.value >= 1 && d.value <= sql_states) << n;
    }
  }
  for (std::int32_t cell = 0; cell < goto_cells; ++cell) {
    const ParseStep g{lr_kind(t.gvalue[cell]), lr_value(t.gvalue[cell])};
    if (t.gcheck[cell] < 0) continue;
    if (g.kind == lr_goto) {
      ASSERT_TRUE(g.value >= 1 && g.value <= sql_states) << cell;
    }
    if (g.kind == lr_goto_reduce) {
      ASSERT_TRUE(g.value >= 1 && g.value <= sql_rules) << cell;
    }
  }
  for (std::int32_t r = 1; r <= sql_rules; ++r) {
    ASSERT_TRUE(sql_rule_lhs(r) >= 1 && sql_rule_lhs(r) < nonterminals) << r;
    ASSERT_GE(sql_rule_length(r), 0) << r;
  }
}

TEST(SqlGrammar, VocabularyMatchesTheGeneratedTokenCodes) {
  const ScnTableSet& lex = sql_scanner_tables();
  ASSERT_EQ(lex.sinfo[0], sql_terminals + 1);
  for (std::int32_t t = 1; t <= sql_terminals; ++t) {
    const VocabularyEntry& v = sql_vocabulary(t);
    const std::string_view name(v.name);
    const std::string_view text(lex.txtab + lex.txoff[t],
                                static_cast<std::size_t>(lex.txoff[t + 1] - lex.txoff[t]));
    EXPECT_EQ(v.code, t);
    EXPECT_EQ(v.insertion_cost, t >= 9 && t <= 98 ? 5 : 1) << name;
    EXPECT_EQ(v.deletion_cost, 1) << name;
    if (t >= 9 && t <= 98) {
      EXPECT_EQ(std::string_view(v.insertion_text), name);
    }
    if (name.front() == '\'') {
      EXPECT_EQ(name.substr(1, name.size() - 2), text) << t;
    } else if (t == tok::end) {
      EXPECT_EQ(name, "$");
    } else if (t == tok::statement_separator) {
      EXPECT_EQ(name, "STMSEP_CHAR");
      EXPECT_EQ(text, ";");
    } else {
      EXPECT_EQ(name, text) << t;
    }
  }
  const std::pair<std::int32_t, std::string_view> insertions[] = {
      {tok::identifier, "'ID'"},           {tok::string_literal, "'TEXT'"},
      {tok::hex_string_literal, "'TEXT'"}, {tok::integer_literal, "'1'"},
      {tok::decimal_literal, "'1.0'"},     {tok::float_literal, "'1.0E0'"},
      {tok::host_identifier, "':HOST'"},   {99, ""},
      {tok::nstring_literal, ""},
  };
  for (const auto& [t, text] : insertions)
    EXPECT_EQ(std::string_view(sql_vocabulary(t).insertion_text), text) << t;
}

TEST(SqlGrammar, RepairSets) {
  std::string classes;
  std::string beacons;
  for (std::int32_t t = 0; t <= sql_terminals + 1; ++t) {
    if (sql_token_class(t)) classes += std::string(sql_vocabulary(t).name) + " ";
    if (sql_beacon(t)) beacons += std::string(sql_vocabulary(t).name) + " ";
  }
  EXPECT_EQ(classes,
            "IDENTIFIER STRING_LITERAL HEX_STRING_LITERAL INTEGER_LITERAL DECIMAL_LITERAL FLOAT_LITERAL "
            "HOST_IDENTIFIER ");
  EXPECT_EQ(
      beacons,
      "'CHECK' 'DEFAULT' 'FOREIGN' 'FROM' 'GROUP' 'HAVING' 'ORDER' 'PRIMARY' 'SELECT' 'VALUES' 'WHERE' ");
}

TEST(SqlGrammar, ContinuationsHaveActions) {
  for (std::int32_t s = 1; s <= sql_states; ++s) {
    const std::int32_t first = sql_continuation(s, 0);
    const std::int32_t second = sql_continuation(s, 1);
    ASSERT_NE(sql_action(s, first).kind, lr_error) << s;
    ASSERT_NE(sql_action(s, second).kind, lr_error) << s;
    if (second != first) {
      const ParseStep a = sql_action(s, first);
      const ParseStep b = sql_action(s, second);
      EXPECT_TRUE(a.kind != b.kind || a.value != b.value) << s;
    }
  }
}

// Statements of both dialects' common ground, one for each kind of statement the front
// end meets most.
constexpr std::string_view corpus[] = {
    "SELECT a FROM t WHERE id = ?",
    "SELECT t1.a, COUNT(*) FROM t1 JOIN t2 ON t2.t1_id = t1.id JOIN t3 ON t3.t2_id = t2.id "
    "WHERE t3.c > 10 GROUP BY t1.a",
    "SELECT DISTINCT a, b + 1.5 FROM s.t x WHERE a LIKE 'x%' AND b IN (1, 2) OR NOT c IS NULL ORDER BY 1 "
    "DESC",
    "INSERT INTO t (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)",
    "UPDATE t SET a = a + 1, b = 'x' WHERE c <> 2",
    "DELETE FROM t WHERE a BETWEEN 1 AND 2;",
    "CREATE TABLE t (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(10) DEFAULT 'x', c DECIMAL(5, 2))",
    "DROP TABLE t",
    "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
    "COMMIT WORK",
};

std::vector<std::int32_t> codes_of(std::string_view statement) {
  testing::ScannerHarness scanner;
  std::vector<std::int32_t> codes;
  for (const auto& t : scanner.scan(statement)) codes.push_back(t.code);
  return codes;
}

TEST(SqlGrammar, CorpusParsesAndContinuationsReachAcceptAfterEveryPrefix) {
  for (const std::string_view statement : corpus) {
    const std::vector<std::int32_t> codes = codes_of(statement);
    TableWalk whole;
    std::size_t shifted = 0;
    while (shifted + 1 < codes.size() && whole.feed(codes[shifted]) == TableWalk::Outcome::shifted) ++shifted;
    ASSERT_EQ(shifted + 1, codes.size()) << statement << ": no shift of token " << shifted;
    ASSERT_EQ(whole.feed(tok::end), TableWalk::Outcome::accepted) << statement;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      TableWalk walk;
      for (std::size_t i = 0; i < k; ++i) walk.feed(codes[i]);
      EXPECT_TRUE(walk.follow_continuations()) << statement << " after " << k << " tokens";
    }
  }
}

// Configurations far from the corpus: random walks that shift any terminal the tables
// accept; from every configuration reached the first continuations end in accept.
TEST(SqlGrammar, ContinuationsReachAcceptFromRandomConfigurations) {
  std::mt19937 rng(847);
  std::uniform_int_distribution<std::int32_t> terminal(2, sql_terminals);
  for (int round = 0; round < 200; ++round) {
    TableWalk walk;
    for (int length = 0; length < 40; ++length) {
      // From a random terminal on, the first that the configuration shifts.
      bool shifted = false;
      std::int32_t t = terminal(rng);
      for (int tries = 0; tries < sql_terminals && !shifted; ++tries, t = t % sql_terminals + 1) {
        if (t == tok::end || sql_action(walk.states().back(), t).kind == lr_error) continue;
        TableWalk trial = walk;
        shifted = trial.feed(t) == TableWalk::Outcome::shifted;
        if (shifted) walk = trial;
      }
      if (!shifted) break;  // nothing but the end can follow
      TableWalk completion = walk;
      ASSERT_TRUE(completion.follow_continuations()) << "round " << round << " after " << length + 1;
    }
  }
}

TEST(SqlGrammar, ContinuationsCompleteAnEmptyStatementWithInsertedTerminals) {
  // From the start state the continuations insert a whole statement; each inserted
  // terminal is shifted, so the walk ends in accept after a short, valid statement.
  TableWalk walk;
  std::vector<std::int32_t> inserted;
  ASSERT_TRUE(walk.follow_continuations(&inserted));
  ASSERT_FALSE(inserted.empty());
  TableWalk replay;
  for (const std::int32_t t : inserted) ASSERT_EQ(replay.feed(t), TableWalk::Outcome::shifted);
  EXPECT_EQ(replay.feed(tok::end), TableWalk::Outcome::accepted);
}

}  // namespace
}  // namespace tavik::compiler
