// Tests of the table generator: LALR(1) lookaheads, conflict reports and the expected
// conflict counts, precedence, a grammar of the size of the largest ones, the lookahead
// lists of the toolkit form, the exact form and its continuations, and the scanner's
// keyword index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "buildtools/lrgen/exact_tables.h"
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

lrgen::Generated run(const std::string& grammar) {
  return lrgen::generate(tokens, "t.tokens", grammar, "g.grammar");
}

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

TEST(ToolkitForm, StateWithSeveralReductionsGetsItsLookaheadList) {
  // The state after ID reduces by a on EQ and by b on STAR. Writing its default entry
  // through a reference kept across the growth of the lookahead lists wrote freed memory.
  const lrgen::Generated g = run(R"(
s : a EQ {1} | b STAR {2} ;
a : ID {3} ;
b : ID {4} ;
)");
  ASSERT_TRUE(g.parser.has_value());
  const lrgen::ParserTables& p = *g.parser;
  const auto code = [&](const char* name) {
    return static_cast<int>(std::find(g.tokens.names.begin(), g.tokens.names.end(), name) -
                            g.tokens.names.begin());
  };
  int lists = 0;
  for (int s = 0; s < g.automaton->states(); ++s) {
    if (p.check[static_cast<std::size_t>(s)] != code("ID")) continue;
    const int d = p.tdefv[static_cast<std::size_t>(s)];
    ASSERT_LT(d, 0) << "state " << s;
    const auto at = static_cast<std::size_t>(-d);
    // One token of the less frequent rule, then 0 and the default rule.
    const std::vector<std::pair<int, int>> list = {{p.check[at], p.tdefv[at]},
                                                   {p.check[at + 1], p.tdefv[at + 1]}};
    EXPECT_EQ(list, (std::vector<std::pair<int, int>>{{code("STAR"), 4}, {0, 3}}));
    ++lists;
  }
  EXPECT_EQ(lists, 1);
}

// A view of the exact form as the parsers read it, and a stack that runs it.
struct ExactRun {
  explicit ExactRun(const lrgen::ExactTables& x)
      : set{x.info.data(),   x.arow.data(),  x.abase.data(), x.acheck.data(),
            x.avalue.data(), x.gbase.data(), x.gdefv.data(), x.gcheck.data(),
            x.gvalue.data(), x.lside.data(), x.rsize.data(), x.cont.data()} {}

  void reduce(int rule) {
    for (;;) {
      states.resize(states.size() - static_cast<std::size_t>(set.rsize[rule]));
      const int e = tavik::lr_goto_entry(set, states.back(), set.lside[rule]);
      states.push_back(tavik::lr_kind(e) == tavik::lr_goto ? tavik::lr_value(e) : states.back());
      if (tavik::lr_kind(e) == tavik::lr_goto) return;
      rule = tavik::lr_value(e);
    }
  }
  // Runs one terminal to its shift; the kind of the last action.
  int feed(int terminal) {
    for (;;) {
      const int e = tavik::lr_action(set, states.back(), terminal);
      const int kind = tavik::lr_kind(e);
      if (kind == tavik::lr_reduce) {
        reduce(tavik::lr_value(e));
        continue;
      }
      if (kind == tavik::lr_shift) states.push_back(tavik::lr_value(e));
      if (kind == tavik::lr_shift_reduce) {
        states.push_back(states.back());
        reduce(tavik::lr_value(e));
      }
      return kind;
    }
  }
  bool follow_continuations() {
    for (int step = 0; step < 10'000; ++step) {
      const int kind = feed(set.cont[2 * states.back()]);
      if (kind == tavik::lr_accept) return true;
      if (kind == tavik::lr_error) return false;
    }
    return false;
  }

  tavik::LrExactSet set;
  std::vector<int> states{1};
};

lrgen::Generated run_exact(const std::string& grammar) {
  return lrgen::generate(tokens, "t.tokens", grammar, "g.grammar", lrgen::Form::exact);
}

std::vector<int> codes_of(const lrgen::Generated& g, const std::vector<std::string>& names) {
  std::vector<int> out;
  for (const std::string& n : names) {
    out.push_back(static_cast<int>(std::find(g.tokens.names.begin(), g.tokens.names.end(), n) -
                                   g.tokens.names.begin()));
  }
  return out;
}

TEST(ExactForm, ExactActionsFoldedStatesAndAccept) {
  const lrgen::Generated g = run_exact(R"(
%left PLUS
%left STAR
e : e PLUS e {1} | e STAR e {2} | ID {3} ;
)");
  ASSERT_TRUE(g.exact.has_value());
  EXPECT_FALSE(g.parser.has_value());
  ExactRun r(*g.exact);
  // The LR(0) states after ID, e PLUS e and e STAR e only reduce: folded. The end-shift
  // state becomes accept.
  int folded = 0;
  for (int s = 0; s < g.automaton->states(); ++s) {
    folded += g.automaton->transitions[static_cast<std::size_t>(s)].empty() &&
              g.automaton->reductions[static_cast<std::size_t>(s)].size() == 1 &&
              !g.actions->stops[static_cast<std::size_t>(s)];
  }
  EXPECT_EQ(r.set.info[tavik::lr_info_states], g.automaton->states() - folded - 1);
  const int id = codes_of(g, {"ID"})[0];
  EXPECT_EQ(tavik::lr_kind(tavik::lr_action(r.set, 1, id)), tavik::lr_shift_reduce);
  EXPECT_EQ(tavik::lr_value(tavik::lr_action(r.set, 1, id)), 3);
  EXPECT_EQ(tavik::lr_action(r.set, 1, 1), tavik::lr_entry(tavik::lr_error, 0));
  const std::vector<std::pair<std::vector<std::string>, int>> inputs = {
      {{"ID", "PLUS", "ID", "STAR", "ID", "end"}, tavik::lr_accept},
      {{"ID", "end"}, tavik::lr_accept},
      {{"ID", "PLUS", "end"}, tavik::lr_error},  // exact: no default reduction hides it
      {{"ID", "ID"}, tavik::lr_error},
      {{"EQ"}, tavik::lr_error},
  };
  for (const auto& [names, outcome] : inputs) {
    ExactRun run(*g.exact);
    int kind = tavik::lr_error;
    for (const int t : codes_of(g, names)) {
      kind = run.feed(t);
      if (kind != tavik::lr_shift && kind != tavik::lr_shift_reduce) break;
    }
    EXPECT_EQ(kind, outcome) << names.size();
  }
}

TEST(ExactForm, ContinuationsReachAcceptFromEveryPrefix) {
  // After "ID PLUS ID" the cheapest kernel item would start "r STAR ID" over and over;
  // the continuation must finish the item that began lowest on the stack.
  const std::string grammar = R"(
top : r {1} ;
j : r PLUS r EQ ID ID {2} | r STAR ID {3} ;
r : ID {4} | j {5} | IF r THEN {6} ;
)";
  const lrgen::Generated g = run_exact(grammar);
  ASSERT_TRUE(g.exact.has_value());
  const std::vector<std::vector<std::string>> inputs = {
      {"ID", "PLUS", "ID", "EQ", "ID", "ID", "STAR", "ID"},
      {"IF", "IF", "ID", "PLUS", "ID", "EQ", "ID", "ID", "THEN", "THEN"},
  };
  for (const auto& names : inputs) {
    const std::vector<int> codes = codes_of(g, names);
    for (std::size_t k = 0; k <= codes.size(); ++k) {
      ExactRun run(*g.exact);
      for (std::size_t i = 0; i < k; ++i) ASSERT_NE(run.feed(codes[i]), tavik::lr_error) << k;
      EXPECT_TRUE(run.follow_continuations()) << "after " << k << " tokens";
    }
  }
  // Every state's continuations have an action there.
  ExactRun r(*g.exact);
  for (int s = 1; s <= r.set.info[tavik::lr_info_states]; ++s) {
    EXPECT_NE(tavik::lr_action(r.set, s, r.set.cont[2 * s]), 0) << s;
    EXPECT_NE(tavik::lr_action(r.set, s, r.set.cont[2 * s + 1]), 0) << s;
  }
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

// A terminal without a pattern: a token hook delivers it. It keeps its fixed code and its
// shown text in the text table, the keyword of the same text keeps the index slot, the
// grammar names it, and its quoted text still means the scanned token.
TEST(Scanner, TerminalsWithoutAPatternAreNamedAndShownButNeverScanned) {
  const std::string hooked = R"tokens(
op LPAREN "("
op RPAREN ")"
class ID "<identifier>" [A-Za-z]+
keyword ATOMIC BEGIN
terminal HOOK_RPAREN=9 ")"
terminal HOOK_ATOMIC=10 "ATOMIC"
terminal NEVER=11 ""
skip [ ]+
)tokens";
  const lrgen::Generated g = lrgen::generate(hooked, "h.tokens", R"grammar(
s : BEGIN ATOMIC {1} | HOOK_ATOMIC ID {2} | LPAREN s HOOK_RPAREN {3} | LPAREN s ")" {4} ;
)grammar", "h.grammar");
  ASSERT_TRUE(g.parser.has_value());
  EXPECT_EQ(g.tokens.count(), 12);
  const lrgen::ScannerTables& s = g.scanner;
  const auto text_of = [&s](int code) {
    return s.txtab.substr(static_cast<std::size_t>(s.txoff[static_cast<std::size_t>(code)]),
                          static_cast<std::size_t>(s.txoff[static_cast<std::size_t>(code) + 1] -
                                                   s.txoff[static_cast<std::size_t>(code)]));
  };
  const std::vector<std::pair<int, std::string>> shown = {{9, ")"}, {10, "ATOMIC"}, {11, ""}, {3, ")"}};
  for (const auto& [code, text] : shown) EXPECT_EQ(text_of(code), text) << code;
  const std::string atomic = "ATOMIC";
  const auto slot = tavik::table_hash(atomic.data(), static_cast<std::int32_t>(atomic.size()), s.index_size);
  EXPECT_EQ(s.index[static_cast<std::size_t>(slot)], 5) << "the keyword ATOMIC, not the hook's terminal";
  for (const std::int16_t rule_token : s.rules) EXPECT_TRUE(rule_token < 9) << rule_token;
  // The quoted ")" of rule 4 is the scanned token 3, the name of rule 3 the hook's 9.
  const std::vector<lrgen::Rule>& rules = g.grammar->rules;
  EXPECT_EQ(rules[3].rhs.back(), 9);
  EXPECT_EQ(rules[4].rhs.back(), 3);

  EXPECT_THROW(lrgen::generate("terminal X \"x\"\n", "t.tokens", "", ""), lrgen::InputError)
      << "a terminal without a pattern needs a fixed code";
}

}  // namespace
