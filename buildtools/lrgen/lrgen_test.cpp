// Tests of the table generator: LALR(1) lookaheads, conflict reports and the expected
// conflict counts, precedence, a grammar of the size of the largest ones, and the
// scanner's keyword index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Parses the text (one-letter identifiers and the operators + * =) with the generated
// action table alone and returns the parse tree, each operator application bracketed,
// or "error". The tree's shape shows which conflicts went to the shift and which to the
// reduction.
std::string parse_tree(const lrgen::Generated& g, const std::string& text) {
  auto code_of = [&](char c) {
    const std::string name = c == '+' ? "PLUS" : c == '*' ? "STAR" : c == '=' ? "EQ" : "ID";
    const auto& names = g.tokens.names;
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  constexpr int end_token = 1;
  const lrgen::ActionTable& t = *g.actions;
  std::vector<int> states = {0};
  std::vector<std::string> trees;
  std::size_t at = 0;
  while (!t.stops[static_cast<std::size_t>(states.back())]) {
    const int token = at < text.size() ? code_of(text[at]) : end_token;
    const int act = t.at(states.back(), token);
    if (act == 0) return "error";
    if (act > 0) {
      states.push_back(act);
      trees.push_back(text.substr(at++, 1));
      continue;
    }
    const lrgen::Rule& rule = g.grammar->rules[static_cast<std::size_t>(-act)];
    const std::size_t n = rule.rhs.size();
    std::string tree;
    for (std::size_t i = trees.size() - n; i < trees.size(); ++i) tree += trees[i];
    if (n > 1) tree = "(" + tree + ")";
    states.resize(states.size() - n);
    trees.resize(trees.size() - n);
    const auto& gotos = g.automaton->transitions[static_cast<std::size_t>(states.back())];
    const auto to = std::find_if(gotos.begin(), gotos.end(), [&](const auto& edge) {
      return edge.first == g.grammar->terminals + rule.lhs;
    });
    if (to == gotos.end()) return "error";
    states.push_back(to->second);
    trees.push_back(tree);
  }
  return trees.front();
}

TEST(Lalr, PrecedenceAndAssociativityResolveExpressionConflicts) {
  // Three levels, lowest first: = groups to the right, + and * to the left.
  const lrgen::Generated g = run(R"(
%right EQ
%left PLUS
%left STAR
e : e PLUS e {1} | e STAR e {2} | e EQ e {3} | ID {4} ;
)");
  EXPECT_EQ(g.unexpected_conflicts, "");
  ASSERT_TRUE(g.parser.has_value());
  EXPECT_TRUE(g.actions->conflicts.empty());
  const std::pair<const char*, const char*> cases[] = {
      {"a+b*c", "(a+(b*c))"}, {"a*b+c", "((a*b)+c)"}, {"a+b+c", "((a+b)+c)"}, {"a*b*c", "((a*b)*c)"},
      {"a=b=c", "(a=(b=c))"}, {"a=b+c", "(a=(b+c))"}, {"a+b=c", "((a+b)=c)"}, {"a", "a"},
      {"a+", "error"},
  };
  for (const auto& [text, tree] : cases) EXPECT_EQ(parse_tree(g, text), tree) << text;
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
