// Tests of the table generator: LALR(1) lookaheads, conflict reports and the expected
// conflict counts, precedence, a grammar of the size of the largest ones, and the
// scanner's keyword index.
#include <gtest/gtest.h>

#include <string>

#include "buildtools/lrgen/generator.h"
#include "runtime/parse/tables.h"

namespace {

const char* const tokens = R"(
op EQ "="
op STAR "*"
op PLUS "+"
class ID "<identifier>" [a-z]+
keyword IF THEN ELSE
skip [ ]+
)";

lrgen::Generated run(const std::string& grammar) { return lrgen::generate(tokens, "t.tokens", grammar, "g.grammar"); }

TEST(Lalr, GrammarThatIsLalrButNotSlr) {
  // FOLLOW(R) holds "=", so an SLR table would have a shift/reduce conflict in the
  // state after L; LALR lookaheads separate the two uses of L.
  const lrgen::Generated g = run(R"(
s : l EQ r {1} | r {2} ;
l : STAR r {3} | ID {4} ;
r : l {5} ;
)");
  EXPECT_EQ(g.unexpected_conflicts, "");
  ASSERT_TRUE(g.parser.has_value());
  EXPECT_TRUE(g.actions->conflicts.empty());
}

TEST(Lalr, ExpectedConflictIsReportedAndAccepted) {
  const std::string dangling = R"(
s : IF ID THEN s {1} | IF ID THEN s ELSE s {2} | ID {3} ;
)";
  const lrgen::Generated unexpected = run(dangling);
  EXPECT_FALSE(unexpected.parser.has_value());
  EXPECT_NE(unexpected.unexpected_conflicts.find("shift/reduce conflict on ELSE"), std::string::npos);
  EXPECT_NE(unexpected.unexpected_conflicts.find("s : IF ID THEN s ."), std::string::npos);
  EXPECT_NE(unexpected.unexpected_conflicts.find("1 shift/reduce and 0 reduce/reduce"), std::string::npos);

  const lrgen::Generated expected = run("%expect 1\n" + dangling);
  EXPECT_EQ(expected.unexpected_conflicts, "");
  ASSERT_TRUE(expected.parser.has_value());
  EXPECT_EQ(expected.actions->conflicts.size(), 1u);
}

TEST(Lalr, LongRulesOfRecursiveNonterminals) {
  // s is costed before a's shortest yield is known, so its rule sums six "unknown"
  // costs; that sum must not overflow.
  const lrgen::Generated g = run(R"(
s : a a a a a a {1} ;
a : ID {2} ;
)");
  EXPECT_EQ(g.unexpected_conflicts, "");
  EXPECT_TRUE(g.parser.has_value());
}

TEST(Lalr, ReduceReduceConflictFailsUnlessExpected) {
  const std::string ambiguous = "s : a {1} | b {2} ;\na : ID {3} ;\nb : ID {4} ;\n";
  const lrgen::Generated g = run(ambiguous);
  EXPECT_NE(g.unexpected_conflicts.find("reduce/reduce conflict on end"), std::string::npos);
  EXPECT_FALSE(g.parser.has_value());
  EXPECT_TRUE(run("%expect-rr 1\n" + ambiguous).parser.has_value());
}

TEST(Lalr, PrecedenceResolvesExpressionConflicts) {
  const lrgen::Generated g = run(R"(
%left PLUS
%left STAR
e : e PLUS e {1} | e STAR e {2} | ID {3} ;
)");
  EXPECT_EQ(g.unexpected_conflicts, "");
  EXPECT_TRUE(g.actions->conflicts.empty());
}

TEST(Lalr, InputErrorsNameTheLine) {
  try {
    run("s : ID\n  | nothing ;\n");
    FAIL() << "an unknown symbol must be refused";
  } catch (const lrgen::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("g.grammar:2: unknown symbol nothing"), std::string::npos);
  }
  EXPECT_THROW(lrgen::generate("op X \"\"\n", "t.tokens", "", ""), lrgen::InputError);
}

TEST(Lalr, ScalesToLargeGrammars) {
  // 450 nested nonterminals of three rules each and a list: more than 1,300 rules.
  std::string grammar = "top : list_0 {1} ;\n";
  for (int i = 0; i < 450; ++i) {
    const std::string n = "n_" + std::to_string(i);
    const std::string next = i + 1 < 450 ? "n_" + std::to_string(i + 1) : "ID";
    grammar += n + " : STAR " + next + " STAR | PLUS " + next + " | ID EQ " + next + " ;\n";
  }
  grammar += "list_0 : n_0 | list_0 EQ n_0 ;\n";
  const lrgen::Generated g = run(grammar);
  EXPECT_EQ(g.unexpected_conflicts.substr(0, 300), "");
  ASSERT_TRUE(g.parser.has_value());
  EXPECT_GT(g.grammar->rules.size(), 1300u);
  EXPECT_GT(g.grammar->nonterminals(), 400);
}

TEST(Scanner, KeywordIndexHasNoCollisions) {
  std::string many = "class ID \"<identifier>\" [A-Za-z_][A-Za-z_0-9]*\n";
  for (int i = 0; i < 300; ++i) many += "keyword KW" + std::to_string(i * 7919) + "\n";
  const lrgen::Generated g = lrgen::generate(many, "k.tokens", "", "");
  const lrgen::ScannerTables& s = g.scanner;
  int found = 0;
  for (int code = 2; code < g.tokens.count(); ++code) {
    if (!g.tokens.is_keyword[static_cast<std::size_t>(code)]) continue;
    const std::string& text = g.tokens.texts[static_cast<std::size_t>(code)];
    const auto slot = tavik::table_hash(text.data(), static_cast<std::int32_t>(text.size()), s.index_size);
    EXPECT_EQ(s.index[static_cast<std::size_t>(slot)], code) << text;
    ++found;
  }
  EXPECT_EQ(found, 300);
}

}  // namespace
