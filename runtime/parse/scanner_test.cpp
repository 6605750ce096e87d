// Tests of the scanner over the test language's tables: tokens and keywords, wide input,
// input pieces from a hook, the ring of kept tokens (anchor, reset, redo, retry), token
// hooks that look ahead, and the character-class automaton.
#include "runtime/parse/scanner.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/parse/toolkit_fixture.h"

namespace {

using namespace tavik;

class ScannerTest : public ToolkitTest {
 protected:
  Scanner* open(const std::string& text) {
    text_ = text;
    Scanner* s = ScnCreate(&pool_, &calclex);
    ScnBuffer(s, text_.data());
    ScnSize(s, static_cast<std::int32_t>(text_.size()));
    return s;
  }
  std::vector<std::int32_t> codes(Scanner* s) {
    std::vector<std::int32_t> out;
    for (std::int32_t c = 0; c != token_end; out.push_back(c)) c = ScnScan(s);
    return out;
  }
  // Scans text as narrow input and again as wide input (each character three big-endian
  // bytes), handing body a fresh scanner each time.
  template <class Body>
  void in_both_widths(const std::string& text, Body body) {
    std::string wide;
    for (const char c : text) wide += std::string{'\0', '\0', c};
    for (const bool is_wide : {false, true}) {
      Scanner* s = ScnCreate(&pool_, &calclex);
      if (is_wide) ScnUniChar(s);
      ScnBuffer(s, is_wide ? wide.data() : text.data());
      ScnSize(s, static_cast<std::int32_t>(text.size()));
      body(s, is_wide);
      ScnDestroy(s);
    }
  }
  // A token as a scan delivers it: its code, offset and text.
  struct Scanned {
    std::int32_t code;
    std::int32_t offset;
    std::string text;
  };
  // Scans text in both widths and expects the tokens in order, each with its length and text.
  void expect_tokens_in_both_widths(const std::string& text, const std::vector<Scanned>& expected) {
    in_both_widths(text, [&](Scanner* s, bool is_wide) {
      for (const Scanned& e : expected) {
        EXPECT_EQ(ScnScan(s), e.code) << is_wide << " at " << e.offset;
        EXPECT_EQ(ScnOffset(s), e.offset) << is_wide;
        EXPECT_EQ(ScnLength(s), static_cast<std::int32_t>(e.text.size())) << is_wide << " at " << e.offset;
        EXPECT_EQ(std::string(s->cursor->text), e.text) << is_wide << " at " << e.offset;
      }
    });
  }
  std::string text_;
};

TEST_F(ScannerTest, TokensKeywordsAndTexts) {
  Scanner* s = open("  print Let_1 := 'it''s' 12.5 -- note\n <= # prInT");
  const std::vector<std::int32_t> expected = {calc_tok_PRINT, calc_tok_IDENT, calc_tok_ASSIGN,
                                              calc_tok_STRING, calc_tok_STRING, calc_tok_NUMBER,
                                              calc_tok_LE, token_error, calc_tok_PRINT, token_end};
  EXPECT_EQ(codes(s), expected);
  ScnDestroy(s);
  s = open("x prInT y");
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnScan(s), calc_tok_PRINT);
  EXPECT_EQ(ScnOffset(s), 2);
  EXPECT_EQ(ScnLength(s), 5);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_STREQ(ScnToken(s), "prInT");  // the text as written
  EXPECT_EQ(ScnTokno(s), calc_tok_PRINT);
  EXPECT_EQ(ScnTokoff(s), 2);
  EXPECT_EQ(ScnToklen(s), 5);
  EXPECT_EQ(std::string(ScnText(s, calc_tok_PRINT), ScnTextlen(s, calc_tok_PRINT)), "PRINT");
  EXPECT_EQ(std::string(ScnText(s, 9999), ScnTextlen(s, 9999)), "<error>");
  EXPECT_EQ(std::string(ScnText(s, calc_tok_IDENT), ScnTextlen(s, calc_tok_IDENT)), "<identifier>");
  ScnDestroy(s);
}

TEST_F(ScannerTest, EmptyInputAndTheEndToken) {
  Scanner* s = open("");
  EXPECT_EQ(ScnScan(s), token_end);
  EXPECT_EQ(ScnOffset(s), 0);
  EXPECT_EQ(ScnLength(s), 0);
  EXPECT_EQ(ScnScan(s), token_end);
  EXPECT_STREQ(ScnToken(s), "<end>");
  EXPECT_EQ(ScnToklen(s), 5);
  ScnDestroy(s);
}

TEST_F(ScannerTest, WideCharacters) {
  // 3-byte big-endian code points: U+00E9 reads as 0xE9, U+2028 as a line feed
  // (white space here), U+4E2D as 0xBF.
  const unsigned char wide[] = {0, 0, 'a', 0, 0x20, 0x28, 0, 0, 'b', 0, 0x4E, 0x2D, 0, 0, 0xE9};
  Scanner* s = ScnCreate(&pool_, &calclex);
  ScnUniChar(s);
  ScnBuffer(s, reinterpret_cast<const char*>(wide));
  ScnSize(s, 5);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnOffset(s), 2);
  EXPECT_EQ(ScnScan(s), token_error);
  EXPECT_EQ(ScnScan(s), token_error);
  EXPECT_EQ(ScnScan(s), token_end);
  EXPECT_STREQ(ScnToken(s), "\xE9");
  ScnDestroy(s);
}

// Runs of blanks are stepped over before a token: the tokens behind them, a comment after
// them and the end behind a trailing run keep the offsets, lengths and texts of a scan
// through the automaton, in narrow and in wide input.
TEST_F(ScannerTest, TokensAfterRunsOfBlanksKeepTheirPlaces) {
  expect_tokens_in_both_widths(
      "\t  a  \n\n bb -- c \n  \t<=   ",
      {{calc_tok_IDENT, 3, "a"}, {calc_tok_IDENT, 9, "bb"}, {calc_tok_LE, 21, "<="}, {token_end, 26, ""}});
}

// Characters that are tokens of their own, beside the tokens that share a first character
// with a longer one, before another such token, after blanks and at the input's end keep the
// codes, places and texts of a scan through the automaton, in narrow and in wide input.
TEST_F(ScannerTest, OneCharacterTokensKeepTheirPlacesAndTexts) {
  expect_tokens_in_both_widths("((<;<=) , a:=b*-1;)", {{calc_tok_LPAREN, 0, "("},
                                                       {calc_tok_LPAREN, 1, "("},
                                                       {calc_tok_LT, 2, "<"},
                                                       {calc_tok_SEMI, 3, ";"},
                                                       {calc_tok_LE, 4, "<="},
                                                       {calc_tok_RPAREN, 6, ")"},
                                                       {calc_tok_COMMA, 8, ","},
                                                       {calc_tok_IDENT, 10, "a"},
                                                       {calc_tok_ASSIGN, 11, ":="},
                                                       {calc_tok_IDENT, 13, "b"},
                                                       {calc_tok_STAR, 14, "*"},
                                                       {calc_tok_MINUS, 15, "-"},
                                                       {calc_tok_NUMBER, 16, "1"},
                                                       {calc_tok_SEMI, 17, ";"},
                                                       {calc_tok_RPAREN, 18, ")"},
                                                       {token_end, 19, ""}});
}

// A token's text is written while the automaton reads it: texts longer than a record's first
// room, and a character no token takes, keep every character in narrow and in wide input; the
// blocks of the longer texts go back when the scanner is destroyed.
TEST_F(ScannerTest, TokenTextsOfEveryLengthAreWhole) {
  const std::string long_name(45, 'q');
  const std::string text = "ab " + long_name + " 'a string longer than thirty-two bytes' # x";
  const std::vector<std::string> expected = {"ab", long_name, "'a string longer than thirty-two bytes'", "#",
                                             "x"};
  in_both_widths(text, [&](Scanner* s, bool is_wide) {
    for (const std::string& token : expected) {
      ScnScan(s);
      ScnScan(s);  // the text is that of the token before the cursor's
      EXPECT_EQ(std::string(ScnToken(s), static_cast<std::size_t>(ScnToklen(s))), token) << is_wide;
      ScnRedo(s);
    }
  });
  EXPECT_EQ(stats_[0], 0) << "the longer texts went back with their records";
}

// Input hook that hands out two more lines, then nothing.
const char* const more_lines[] = {"b c", "d"};
void next_line(Scanner* s, std::intptr_t private_word) {
  auto* served = reinterpret_cast<int*>(private_word);
  if (*served < 2) {
    ScnData(s, more_lines[*served]);
    ScnSize(s, static_cast<std::int32_t>(std::char_traits<char>::length(more_lines[*served])));
    ++*served;
  } else {
    ScnSize(s, 0);
  }
}

TEST_F(ScannerTest, InputHookSuppliesLines) {
  int served = 0;
  Scanner* s = open("a");
  ScnInput(s, next_line);
  ScnPrivate(s, reinterpret_cast<std::intptr_t>(&served));
  std::vector<std::int32_t> lines;
  while (ScnScan(s) != token_end) lines.push_back(ScnLineno(s));
  EXPECT_EQ(lines, (std::vector<std::int32_t>{0, 1, 1, 2}));
  EXPECT_EQ(served, 2);
  ScnDestroy(s);
}

int hook_calls = 0;
std::int32_t counting_hook(Scanner*, std::intptr_t, std::int32_t code) {
  ++hook_calls;
  return code;
}

TEST_F(ScannerTest, AnchorResetDeliversKeptTokensAgain) {
  Scanner* s = open("a := 1 + 2 ; b");
  hook_calls = 0;
  ScnHook(s, counting_hook);
  ScnScan(s);
  ScnAnchor(s);  // keeps "a" (the token last delivered) and everything after it
  std::vector<std::int32_t> first;
  for (int i = 0; i < 5; ++i) first.push_back(ScnScan(s));
  ScnReset(s);
  std::vector<std::int32_t> again;
  for (int i = 0; i < 7; ++i) again.push_back(ScnScan(s));
  EXPECT_EQ(again[0], calc_tok_IDENT);
  EXPECT_EQ(std::vector<std::int32_t>(again.begin() + 1, again.begin() + 6), first);
  EXPECT_EQ(again[6], calc_tok_IDENT);  // then the input goes on: "b"
  EXPECT_EQ(hook_calls, 13);            // every delivery passes the hook
  ScnDestroy(s);
}

TEST_F(ScannerTest, RedoDeliversTheSameTokenWithoutReading) {
  Scanner* s = open("x + y");
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnScan(s), calc_tok_PLUS);
  ScnRedo(s);
  EXPECT_EQ(ScnScan(s), calc_tok_PLUS);
  EXPECT_EQ(ScnOffset(s), 2);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnOffset(s), 4);
  ScnDestroy(s);
}

TEST_F(ScannerTest, RetryScansTheTokenAgainFromTheInput) {
  Scanner* s = open("ab cd");
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  text_[4] = '9';  // changed input is read again after a retry
  ScnRetry(s);
  EXPECT_EQ(ScnScan(s), calc_tok_IDENT);
  EXPECT_STREQ(s->cursor->text, "c9");
  ScnDestroy(s);
}

// Token hook that looks one token ahead: a name followed by "(" is a call.
constexpr std::int32_t call_name = 500;
std::int32_t look_ahead_hook(Scanner* s, std::intptr_t, std::int32_t code) {
  if (code != calc_tok_IDENT) return code;
  const std::int32_t next = ScnScan(s);  // no hook while one runs
  ScnRedo(s);
  return next == calc_tok_LPAREN ? call_name : code;
}

TEST_F(ScannerTest, TokenHookLooksAhead) {
  Scanner* s = open("f ( x ) y");
  ScnHook(s, look_ahead_hook);
  EXPECT_EQ(codes(s), (std::vector<std::int32_t>{call_name, calc_tok_LPAREN, calc_tok_IDENT, calc_tok_RPAREN,
                                                 calc_tok_IDENT, token_end}));
  ScnDestroy(s);
}

TEST(CharClassAutomaton, ScansWithClassesAndBackSteps) {
  // Classes: 1 other, 2 digits, 3 '.', 4 NUL. Start row S = 10; state v's entry for
  // class c is A[v + c]. Digits then '.': action 1 (back-step 1, code 7); digits then
  // anything else: action 2 (back-step 1, code 8).
  std::int32_t a[200] = {};
  auto at = [&a](int i) -> std::int32_t& { return a[i - 1]; };
  at(1) = 30;   // back-step column
  at(2) = 33;   // code column
  at(3) = 10;   // S
  at(4) = 36;   // class sizes
  at(5) = 40;   // members
  at(6) = 60;   // class map (64 words)
  at(9) = 99;   // A[S - 1]: code when scanning stops without an action
  at(9 + 2) = 20;       // start, digit -> state 20
  at(20 + 1) = -2;      // after digits, other -> action 2
  at(20 + 2) = 20;      // more digits
  at(20 + 3) = 25;      // '.' -> state 25
  at(20 + 4) = -2;
  at(25 + 1) = -1;
  at(25 + 2) = 0;       // digit after '.': no transition
  at(25 + 4) = -1;
  at(30) = 1;
  at(31) = 1;
  at(33) = 7;
  at(34) = 8;
  at(36) = 10;
  at(37) = 1;
  at(38) = 0;
  std::memcpy(&at(40), "0123456789.", 11);
  EXPECT_EQ(lrisc1(a), 4);
  const auto* map = reinterpret_cast<const std::uint8_t*>(&at(60));
  EXPECT_EQ(map['5'], 2);
  EXPECT_EQ(map['.'], 3);
  EXPECT_EQ(map['x'], 1);
  EXPECT_EQ(map[0], 4);

  const auto* text = reinterpret_cast<const std::uint8_t*>("12x 34.x 56.7 x");
  std::int32_t cursor[2] = {0, -1};
  lrsca1(a, cursor, text);
  EXPECT_EQ(cursor[0], 2);
  EXPECT_EQ(cursor[1], 8);
  cursor[0] = 4;
  lrsca1(a, cursor, text);  // "34." then 'x': action 1
  EXPECT_EQ(cursor[0], 7);
  EXPECT_EQ(cursor[1], 7);
  cursor[0] = 9;
  lrsca1(a, cursor, text);  // "56." then a digit: no transition, code A[S-1]
  EXPECT_EQ(cursor[0], 12);
  EXPECT_EQ(cursor[1], 99);
  cursor[0] = 14;
  lrsca1(a, cursor, text);  // 'x' at the start: code 0, position unchanged
  EXPECT_EQ(cursor[0], 14);
  EXPECT_EQ(cursor[1], 0);

  std::uint8_t map2[256] = {};
  const std::int32_t off = 1;
  const std::int32_t count = 2;
  const std::int32_t cls = 9;
  lricl0(map2, reinterpret_cast<const std::uint8_t*>("abc"), &off, &count, &cls);
  EXPECT_EQ(map2['a'], 0);
  EXPECT_EQ(map2['b'], 9);
  EXPECT_EQ(map2['c'], 9);
}

}  // namespace
