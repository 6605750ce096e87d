// Tests of the rule language's scanner and parser: token sequences of chosen texts, the
// token ring (undo, backup, restore), the parser's actions, errors and tests, and the
// memory they give back.
#include "types/collation/rule_runtime.h"

#include <gtest/gtest.h>

#include <vector>

#include "collator_tables.h"
#include "types/collation/collation_test_support.h"

namespace {

using tavik::collatorgrm;
using tavik::collatorlex;
using Tokens = std::vector<std::int32_t>;

class RuleRuntimeTest : public tavik::collation_test::PoolTest {
 protected:
  // The tokens of the text up to and without the end of input.
  Tokens tokens(const std::u32string& t) {
    tavik::RuleScanner* s = scannerNew(&env, &collatorlex);
    scannerSource(s, text(t));
    Tokens out;
    for (std::int32_t k = scannerExecute(s); k != tavik::token_end; k = scannerExecute(s)) out.push_back(k);
    scannerDelete(s);
    return out;
  }
  // The action numbers of a whole parse, then 0 when accepted or -1 at a syntax error.
  Tokens actions(const std::u32string& t) {
    tavik::RuleScanner* s = scannerNew(&env, &collatorlex);
    tavik::RuleParser* p = parserNew(&env, &collatorgrm);
    scannerSource(s, text(t));
    Tokens out;
    for (;;) {
      const std::int32_t token = scannerExecute(s);
      *parserProduction(p) = 1;
      std::int32_t r = parserExecute(p, token);
      for (; r > 0; r = parserExecute(p, token)) out.push_back(r);
      if (r < 0 || token == tavik::token_end) {
        out.push_back(r);
        break;
      }
    }
    parserDelete(p);
    scannerDelete(s);
    return out;
  }
};

TEST_F(RuleRuntimeTest, Tokens) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    std::u32string text;
    Tokens tokens;
  } cases[] = {
      {U"<<<", {3}},
      {U"<<", {4}},
      {U"<<<<", {3, 5}},
      {U"& , ; < =", {2, 3, 4, 5, 6}},
      {U"#41# #0041# #000041#", {9, 9, 9}},
      {U"#041#", {0, 0}},
      {U"#4g#", {0, 8, 0}},
      {U"a b", {8, 8}},
      {U"ab", {8, 8}},
      {U"\u00E9\u00B7\u4E00", {8, 8, 8}},  // identifier characters
      {U"a\u00A0\u2003b", {8, 8}},        // Unicode white space
      {U"\u2020", {0}},                   // anything else
      {U"\"<\" \"\u00E9\" \"\t\"", {10, 10, 0, 0}},  // a quote, a skipped TAB, a quote
      {U"[level 2][alternate shift-trimmed]", {7, 7}},
      {U"[a_b]", {0, 0, 8, 0}},
      {U"a -- comment < b\n< c -\n", {8, 5, 8, 0}},
      {U"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << std::string(c.text.begin(), c.text.end());
}

TEST_F(RuleRuntimeTest, TokenRingUndoAndBackup) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  tavik::RuleScanner* s = scannerNew(&env, &collatorlex);
  scannerSource(s, text(U"& ab <<< #41#"));
  EXPECT_EQ(scannerPreviousTokno(s), 0);
  EXPECT_EQ(scannerExecute(s), 2);
  EXPECT_EQ(scannerExecute(s), 8);
  EXPECT_EQ(scannerOffset(s), 2);
  EXPECT_EQ(scannerLength(s), 1);
  EXPECT_EQ(scannerPreviousTokno(s), 2);
  EXPECT_EQ(scannerTokenLength(s), 1);
  EXPECT_EQ(*scannerTokenRef(s), static_cast<std::uint32_t>('&'));
  scannerUndo(s);
  scannerUndo(s);  // not past the anchor
  EXPECT_EQ(scannerExecute(s), 8);
  EXPECT_EQ(scannerOffset(s), 2);

  scannerBackup(s);
  EXPECT_EQ(scannerExecute(s), 8);
  EXPECT_EQ(scannerExecute(s), 3);
  EXPECT_EQ(scannerExecute(s), 9);
  scannerRestore(s);
  EXPECT_EQ(scannerExecute(s), 8);
  EXPECT_EQ(scannerOffset(s), 3);
  scannerClear(s);
  EXPECT_EQ(scannerExecute(s), 3);
  EXPECT_EQ(scannerExecute(s), 9);
  tavik::UnicodeString* code = scannerToken(s);  // the token before the current one: "<<<"
  EXPECT_EQ(unistrIsEqualLiteral(code, "<<<"), 1);
  EXPECT_EQ(scannerExecute(s), 1);
  EXPECT_EQ(unistrIsEqualLiteral(scannerToken(s), "#41#"), 1);
  EXPECT_EQ(scannerExecute(s), 1);  // the end stays the end

  EXPECT_EQ(unistrIsEqualLiteral(scannerSymbol(s, 7), "<attr>"), 1);
  EXPECT_EQ(unistrIsEqualLiteral(scannerSymbol(s, 3), ","), 1);
  EXPECT_EQ(unistrIsEqualLiteral(scannerSymbol(s, 99), "<error>"), 1);
  EXPECT_EQ(scannerIsKeyword(s, 8), 0);
  scannerDelete(s);
}

TEST_F(RuleRuntimeTest, HookReplacesTokens) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  tavik::RuleScanner* s = scannerNew(&env, &collatorlex);
  int calls = 0;
  scannerHook(
      s, [](tavik::RuleScanner*, std::int32_t token, void* context) {
        ++*static_cast<int*>(context);
        return token == 5 ? 6 : token;
      },
      &calls);
  scannerSource(s, text(U"a < b"));
  EXPECT_EQ(scannerExecute(s), 8);
  EXPECT_EQ(scannerExecute(s), 6);
  scannerUndo(s);
  EXPECT_EQ(scannerExecute(s), 6);  // delivered again, not read again
  EXPECT_EQ(calls, 2);
  scannerDelete(s);
}

TEST_F(RuleRuntimeTest, ParserActions) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    std::u32string text;
    Tokens actions;
  } cases[] = {
      {U"", {1, 0}},
      {U"& a < b", {13, 11, 6, 13, 11, 4, 2, 0}},
      {U"&< \"x\"#41#, c", {10, 6, 14, 11, 15, 12, 4, 8, 13, 11, 5, 2, 0}},
      {U"[level 1] & a = b", {16, 2, 13, 11, 9, 13, 11, 4, 3, 0}},
      {U"< a", {1, -1}},  // the default reduction comes first
      {U"& a b", {13, 11, 13, 12, -1}},
      {U"& a < ", {13, 11, 6, -1}},
      {U"& a < ?", {13, 11, 6, -1}},
  };
  for (const auto& c : cases) EXPECT_EQ(actions(c.text), c.actions) << std::string(c.text.begin(), c.text.end());
}

TEST_F(RuleRuntimeTest, ParserValuesTestsAndConfigurations) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  tavik::RuleParser* p = parserNew(&env, &collatorgrm);
  EXPECT_EQ(parserTerminalCount(p), 11);
  EXPECT_EQ(parserTest(p, 5, 0), 0);   // '<' cannot start
  EXPECT_EQ(parserTest(p, 2, 8), 1);   // '&' then a character
  EXPECT_EQ(parserTest(p, 2, 2), 0);
  *parserProduction(p) = 42;
  EXPECT_EQ(parserExecute(p, 7), 0);   // <attr> shifted with value 42
  EXPECT_EQ(parserExecute(p, 2), 16);  // statement -> <attr>
  EXPECT_EQ(*parserProduction(p), 42);
  *parserProduction(p) = 7;            // the action's result
  EXPECT_EQ(parserExecute(p, 2), 2);   // statements -> statement
  EXPECT_EQ(*parserProduction(p), 7);
  EXPECT_EQ(parserExecute(p, 2), 0);   // '&' shifted
  EXPECT_EQ(parserExecute(p, 5), 10);  // reset -> (empty)
  EXPECT_EQ(parserExecute(p, 5), 0);
  parserBackup(p);
  EXPECT_EQ(parserExecute(p, 5), 6);   // relation -> '<', then
  EXPECT_EQ(parserExecute(p, 5), -1);  // '<' after '<'
  EXPECT_GT(parserContinuation(p), 0);
  EXPECT_EQ(parserExecute(p, 8), 6);   // the configuration after the last shift was kept
  parserRestore(p);
  parserClear(p);
  EXPECT_EQ(parserExecute(p, 8), 6);
  EXPECT_EQ(parserExecute(p, 99), -1);  // beyond the terminals: the error token
  parserRecoverMode(p);
  EXPECT_EQ(parserExecute(p, 8), 0);   // reductions run without actions
  parserDelete(p);
}

TEST_F(RuleRuntimeTest, EverythingIsGivenBack) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::int64_t before = in_use();
  std::u32string long_rule = U"& a";
  for (int i = 0; i < 200; ++i) long_rule += U" < b";
  tavik::UnicodeString* t = text(long_rule);
  tavik::RuleScanner* s = scannerNew(&env, &collatorlex);
  tavik::RuleParser* p = parserNew(&env, &collatorgrm);
  scannerSource(s, t);
  std::int32_t token = 0;
  do {
    token = scannerExecute(s);
    while (parserExecute(p, token) > 0) {
    }
    parserBackup(p);
  } while (token != tavik::token_end);
  parserDelete(p);
  scannerDelete(s);
  unistrDelete(t);
  EXPECT_EQ(in_use(), before);
}

}  // namespace
