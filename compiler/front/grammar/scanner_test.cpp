// Tests of the SQL scanner: token codes and positions, keywords and names, literals of
// every kind and their converters, the statement separator, limits and scanner errors.
#include "compiler/front/grammar/scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/grammar/scanner_test_support.h"
#include "compiler/front/grammar/sql_grammar.h"

namespace tavik::compiler {
namespace {

using testing::ScannedToken;
using testing::ScannerHarness;
using tavik::compiler::testing::reported;

// The end token's code is kept, so every expected list below closes with tok::end.
std::vector<std::int32_t> codes(const std::vector<ScannedToken>& tokens) {
  std::vector<std::int32_t> out;
  for (const auto& t : tokens) out.push_back(t.code);
  return out;
}

// Builds the expected value of a national or Unicode literal: three bytes a code point, highest
// byte first. The casts to char drop the higher bits, so 0x1F600 becomes 01 F6 00 and 'a' becomes
// 00 00 61.
std::string nchars(std::initializer_list<std::int32_t> points) {
  std::string s;
  for (const std::int32_t p : points)
    s += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
  return s;
}

// Terminal numbers that tok does not name. They follow the numbering of the grammar's terminals
// and must change with it.
constexpr std::int32_t select_code = 78;
constexpr std::int32_t le_code = 118;
constexpr std::int32_t concat_code = 120;
constexpr std::int32_t dot_code = 104;
constexpr std::int32_t minus_code = 110;

// Covers only the codes; values and reports are checked by the tests further down.
TEST(Scanner, TokenCodesOfTheLexicalRules) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> codes;  // up to the end token
  };
  // Illegal input still yields tokens: "1e" is a single illegal token, while "U&x" gives one for
  // "U&" and then goes on with the name x. The literal with \x80 is split in two because a
  // hexadecimal escape takes every hex digit that follows, and the "a" would become part of it.
  const Case cases[] = {
      {"1e5", {tok::float_literal, tok::end}},
      {"1.e5", {tok::float_literal, tok::end}},
      {"1.5E-3", {tok::float_literal, tok::end}},
      {".5", {tok::decimal_literal, tok::end}},
      {"1.", {tok::decimal_literal, tok::end}},
      {"12", {tok::integer_literal, tok::end}},
      {".", {dot_code, tok::end}},
      {"1e", {tok::illegal, tok::end}},  // the automaton never backs up
      {"^>", {le_code, tok::end}},
      {"!!", {concat_code, tok::end}},
      {"<> != ^= /=", {117, 117, 117, 117, tok::end}},
      {">= ^< <= || //", {119, 119, 118, 120, 120, tok::end}},
      {"! ^ | @ % & [ ] \\ ` ~", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, tok::end}},
      {"U&x", {tok::illegal, tok::identifier, tok::end}},
      {"\"\"", {tok::illegal, tok::end}},
      {"'abc", {tok::illegal, tok::end}},  // not closed: one illegal token to the end
      {":", {tok::illegal, tok::end}},
      {"\x80"
       "a",
       {tok::illegal, tok::identifier, tok::end}},
      {"a -- comment\n b", {tok::identifier, tok::identifier, tok::end}},
      {"a--", {tok::identifier, tok::end}},
      {"a-b", {tok::identifier, 110, tok::identifier, tok::end}},
      {"#x $y_1", {tok::identifier, tok::identifier, tok::end}},
      {"x'41' n'a' N'a' u&'a' U&'a' 'a'",
       {tok::hex_string_literal, tok::nstring_literal, tok::nstring_literal, tok::ustring_literal,
        tok::ustring_literal, tok::string_literal, tok::end}},
      {"K M G LIKE4 k", {112, 113, 114, 173, 112, tok::end}},
      {"", {tok::end}},
      {" \t\n", {tok::end}},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so no literal kind or report of an earlier text carries over.
    ScannerHarness s;
    EXPECT_EQ(codes(s.scan(c.text)), c.codes) << c.text;
  }
}

// Runs of every kind of blank, with comments and operators right after them and at the end of
// the text: tokens start where they stand.
TEST(Scanner, TokensAfterRunsOfBlanksKeepTheirPositions) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> codes;
    std::vector<std::int32_t> positions;
  };
  // Positions count every character, blanks and comments included. In the first text the five
  // leading blanks put x at 6, and a blank and two line feeds put the minus at 10. The end token
  // stands one past the last character: 13 for a text of 12, and 4 for three blanks.
  const Case cases[] = {
      {" \t\r\n x \n\n-1 ", {tok::identifier, minus_code, tok::integer_literal, tok::end}, {6, 10, 11, 13}},
      {"x  -- c\n  -y", {tok::identifier, minus_code, tok::identifier, tok::end}, {1, 11, 12, 13}},
      {"\n\t.5 \f\v<=", {tok::decimal_literal, le_code, tok::end}, {3, 8, 10}},
      {"   ", {tok::end}, {4}},
  };
  // One harness serves all the cases, so qfscin must also clear what the previous statement left,
  // such as its reached end.
  ScannerHarness s;
  for (const Case& c : cases) {
    const std::vector<ScannedToken> t = s.scan(c.text);
    std::vector<std::int32_t> positions;
    for (const auto& token : t) positions.push_back(token.position);
    EXPECT_EQ(codes(t), c.codes) << c.text;
    EXPECT_EQ(positions, c.positions) << c.text;
  }
}

TEST(Scanner, PositionsAreOneBasedAndTheSeparatorEndsTheStatement) {
  ScannerHarness s;
  // Positions 1 and 2 are blanks, so select starts at 3, x at 10 and the separator at 12. The y
  // behind the separator must never come out as a token.
  const std::vector<ScannedToken> t = s.scan("  select x ; y");
  ASSERT_EQ(codes(t),
            (std::vector<std::int32_t>{select_code, tok::identifier, tok::statement_separator, tok::end}));
  EXPECT_EQ(t[0].position, 3);
  EXPECT_EQ(t[1].position, 10);
  EXPECT_EQ(t[2].position, 12);
  // The end token comes again on every further call.
  EXPECT_EQ(s.next().code, tok::end);
  // rest() stops at the first end token, so only these direct calls show that the scanner stays at
  // the end and does not resume with y.
  EXPECT_EQ(s.next().code, tok::end);
}

TEST(Scanner, KeywordsAndNames) {
  struct Case {
    const char* text;
    std::int32_t code;
    std::string value;
  };
  // These strings must outlive the case table, which keeps only their c_str() pointers.
  const std::string long_name(200, 'q');
  const std::string past_keyword_length(33, 'q');
  // Quoting decides both code and case: "select" in quotes is an identifier and keeps its lower
  // case, while the bare word is a keyword in upper case. Inside quotes a doubled quote counts as
  // one character and trailing blanks are dropped, so the value of the fourth case is the three
  // characters a"b. In a host identifier the dot and the brackets belong to the name, although a
  // bracket alone is illegal.
  const Case cases[] = {
      {"select", select_code, "SELECT"},
      {"SeLeCt", select_code, "SELECT"},
      {"\"select\"", tok::identifier, "select"},
      {"\"a\"\"b  \"", tok::identifier, "a\"b"},
      {"\"  \"", tok::identifier, " "},  // trailing blanks go, one character stays
      {"abc_1", tok::identifier, "ABC_1"},
      {"selects", tok::identifier, "SELECTS"},  // a keyword's prefix or extension is a name
      {"sel", tok::identifier, "SEL"},
      {"current_timestamp_", tok::identifier, "CURRENT_TIMESTAMP_"},
      {past_keyword_length.c_str(), tok::identifier, std::string(33, 'Q')},
      {": abc", tok::host_identifier, "ABC"},  // the blank after the colon is not part of the name
      {":a.b[1]", tok::host_identifier, "A.B[1]"},
      {long_name.c_str(), tok::identifier, std::string(129, 'Q')},
  };
  for (const Case& c : cases) {
    ScannerHarness s;
    const std::vector<ScannedToken> t = s.scan(c.text);
    // Two tokens are the word and the end token; a third would mean that the word was split.
    ASSERT_EQ(t.size(), 2u) << c.text;
    EXPECT_EQ(t[0].code, c.code) << c.text;
    EXPECT_EQ(t[0].text, c.value) << c.text;
    // Holds for the 200-character name too: cutting it to 129 characters is silent, unlike the
    // cutting of literals.
    EXPECT_TRUE(s.reported().empty()) << c.text;
  }
}

// Takes its words from the vocabulary rather than from a list of its own, so the scanner's keyword
// look-up and the grammar's terminal numbers are checked against each other.
TEST(Scanner, EveryKeywordScansAsItsTerminalInAnyCase) {
  ScannerHarness s;
  std::int32_t keywords = 0;
  for (std::int32_t code = 1; code <= sql_terminals; ++code) {
    const std::string_view name = sql_vocabulary(code).name;
    // Keeps the names that are an apostrophe followed by a letter, such as 'FROM'. IDENTIFIER has
    // no apostrophe and '<>' no letter, so both are passed over. The size is tested first because
    // name[1] is read last; the cast is needed because isalpha is undefined for negative values.
    if (name.size() < 3 || name.front() != '\'' || !std::isalpha(static_cast<unsigned char>(name[1])))
      continue;
    ++keywords;
    std::string word(name.substr(1, name.size() - 2));
    // The spelling of the vocabulary must come first: the lower-case pass changes word in place,
    // and in the other order both passes would test lower case.
    for (const bool lower : {false, true}) {
      if (lower) {
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      const std::vector<ScannedToken> t = s.scan(word);
      ASSERT_EQ(t.size(), 2u) << word;
      EXPECT_EQ(t[0].code, code) << word;
      // Calls the keyword check directly as well. It returns the code passed in when nothing
      // matches, so a missed keyword shows up here as tok::identifier.
      EXPECT_EQ(si_ScreenConvert(tok::identifier, reinterpret_cast<const std::uint8_t*>(word.data()), 0,
                                 static_cast<std::int32_t>(word.size())),
                code)
          << word;
    }
  }
  // Guards the filter above: if the form of the names changed, the loop would skip keywords and
  // still pass. The count must be updated when keywords are added or removed.
  EXPECT_EQ(keywords, 269);
}

TEST(Scanner, LiteralValues) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> codes;
    std::vector<std::string> values;
  };
  // A continued literal keeps the code string_literal and only its value shows the kind: '42'
  // after X'41' is decoded to "B", and 'b' after N'a' takes three bytes. The integer in "N'a' 1
  // 'b'" breaks the chain, so 'b' is plain again. The U& case covers the escape with four digits,
  // the one with a plus sign and six digits, and the doubled backslash: four characters, 12 bytes.
  const Case cases[] = {
      {"'it''s'", {tok::string_literal}, {"it's"}},
      {"''", {tok::string_literal}, {""}},
      {"X'41'", {tok::hex_string_literal}, {"A"}},
      {"x'4a6B'", {tok::hex_string_literal}, {"Jk"}},
      {"N'ab'", {tok::nstring_literal}, {nchars({'a', 'b'})}},
      // A plain literal right after a national one continues it, also across a comment.
      {"N'a' -- c\n 'b'", {tok::nstring_literal, tok::string_literal}, {nchars({'a'}), nchars({'b'})}},
      {"'a' N'b'", {tok::string_literal, tok::nstring_literal}, {"a", nchars({'b'})}},
      {"N'a' 1 'b'",
       {tok::nstring_literal, tok::integer_literal, tok::string_literal},
       {nchars({'a'}), "1", "b"}},
      {"X'41' '42'", {tok::hex_string_literal, tok::string_literal}, {"A", "B"}},
      {"U&'\\0041\\+01F600\\\\x'", {tok::ustring_literal}, {nchars({'A', 0x1F600, '\\', 'x'})}},
      {"U&'a' 'b'", {tok::ustring_literal, tok::string_literal}, {nchars({'a'}), nchars({'b'})}},
      {"1.5e+10", {tok::float_literal}, {"1.5e+10"}},
  };
  for (const Case& c : cases) {
    ScannerHarness s;
    const std::vector<ScannedToken> t = s.scan(c.text);
    ASSERT_EQ(t.size(), c.codes.size() + 1) << c.text;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(t[i].code, c.codes[i]) << c.text << " token " << i;
      EXPECT_EQ(t[i].text, c.values[i]) << c.text << " token " << i;
    }
    EXPECT_TRUE(s.reported().empty()) << c.text;
  }
}

TEST(Scanner, ConversionErrorsAreReportedAndTheTokenStays) {
  struct Case {
    // A std::string and not a pointer, because one case holds a zero byte that would end a C
    // string.
    std::string text;
    std::int32_t code;
    std::size_t value_length;
    std::int32_t error;
  };
  // The value keeps what was converted before the error. X'414G' keeps the byte of 41, and
  // U&'a\00G1' the three bytes of a; a lone digit as in X'4' gives nothing. The name with a zero
  // byte ends before it, with length 1. The national literal overflows at 5,001 characters, since
  // 5,000 of three bytes each fill the 15,000.
  const Case cases[] = {
      {"X'4'", tok::hex_string_literal, 0, err::invalid_hex_literal},
      {"X'4G'", tok::hex_string_literal, 0, err::invalid_hex_literal},
      {"X'414G'", tok::hex_string_literal, 1, err::invalid_hex_literal},
      {"U&'\\004'", tok::ustring_literal, 0, err::invalid_hex_literal},
      {"U&'a\\00G1'", tok::ustring_literal, 3, err::invalid_hex_literal},
      {std::string("\"a") + '\0' + "b\"", tok::identifier, 1, err::invalid_name},
      {std::string(15'001, '7'), tok::integer_literal, 15'000, err::number_too_long},
      {"'" + std::string(15'001, 'x') + "'", tok::string_literal, 15'000, err::string_too_long},
      {"N'" + std::string(5'001, 'x') + "'", tok::nstring_literal, 15'000, err::string_too_long},
  };
  for (const Case& c : cases) {
    ScannerHarness s;
    const std::vector<ScannedToken> t = s.scan(c.text);
    // Messages show only the first 20 characters, as some texts are over 15,000 long.
    ASSERT_EQ(t.size(), 2u) << c.text.substr(0, 20);
    EXPECT_EQ(t[0].code, c.code) << c.text.substr(0, 20);
    EXPECT_EQ(t[0].text.size(), c.value_length) << c.text.substr(0, 20);
    EXPECT_EQ(s.reported(), std::vector<std::int32_t>{c.error}) << c.text.substr(0, 20);
    // This is the free function, whose records carry position and severity; the harness's method
    // returns codes alone.
    ASSERT_FALSE(reported().empty());
    // The report points to the start of the token, not to the bad character: in X'414G' the G is
    // the sixth character, yet the position is 1.
    EXPECT_EQ(reported().front().position, 1);
    EXPECT_EQ(reported().front().severity, severity_error);
  }
}

TEST(Scanner, CharactersBeyondLatin1) {
  // The 8-bit copy holds 191 for them; the 3-byte text tells. Outside literals and names
  // they are illegal characters (not the parameter marker).
  ScannerHarness s;
  // The same character in four places: a plain literal, a quoted name, a national literal and on
  // its own.
  s.start({'\'', 'a', 0x4E2D, '\'', ' ', '"', 0x4E2D, '"', ' ', 'N', '\'', 0x4E2D, '\'', ' ', 0x4E2D});
  const std::vector<ScannedToken> t = s.rest();
  ASSERT_EQ(codes(t), (std::vector<std::int32_t>{tok::string_literal, tok::identifier, tok::nstring_literal,
                                                 tok::illegal, tok::end}));
  // The plain literal takes its value from the 8-bit copy and so holds the byte 191, while the
  // national one below takes the real character from the 3-byte text.
  EXPECT_EQ(t[0].text, std::string("a") + static_cast<char>(ScannerHarness::not_latin1));
  EXPECT_EQ(t[2].text, nchars({0x4E2D}));
  // Two reports for four places: the national literal can hold the character, and the bare one is
  // only returned as an illegal token.
  EXPECT_EQ(s.reported(), (std::vector<std::int32_t>{err::literal_not_ascii, err::delimited_name_not_ascii}));
}

// A character literal's value and its check of the 3-byte text, with and without a doubled
// quote, and around the value's length limit: only the characters kept are checked.
TEST(Scanner, CharacterLiteralsCheckTheCharactersTheyKeep) {
  // Puts the quotes around the text; the vector comes by value, so the caller's copy stays
  // unchanged.
  const auto literal = [](std::vector<std::int32_t> inside) {
    inside.insert(inside.begin(), '\'');
    inside.push_back('\'');
    return inside;
  };
  const std::int32_t wide = 0x4E2D;
  const std::vector<std::int32_t> long_run(token_text_bytes, 'x');
  // Three texts around the limit of 15,000. wide_kept has the wide character at index 14,999, the
  // last one kept. wide_cut has it at index 15,000, the first one dropped, so only the length is
  // reported. wide_last_kept adds a y to wide_kept, so both errors come, the length first.
  std::vector<std::int32_t> wide_kept = long_run;
  wide_kept[token_text_bytes - 1] = wide;
  std::vector<std::int32_t> wide_cut = long_run;
  wide_cut.push_back(wide);
  std::vector<std::int32_t> wide_last_kept = wide_kept;
  wide_last_kept.push_back('y');
  struct Case {
    std::vector<std::int32_t> inside;
    std::size_t value_length;
    std::vector<std::int32_t> errors;
  };
  const Case cases[] = {
      {{'a', 'b'}, 2, {}},
      {{wide, 'b'}, 2, {err::literal_not_ascii}},
      {{'a', '\'', '\'', wide}, 3, {err::literal_not_ascii}},
      {{'a', '\'', '\'', 'b'}, 3, {}},
      {long_run, token_text_bytes, {}},
      {wide_kept, token_text_bytes, {err::literal_not_ascii}},
      {wide_cut, token_text_bytes, {err::string_too_long}},
      {wide_last_kept, token_text_bytes, {err::string_too_long, err::literal_not_ascii}},
  };
  for (const Case& c : cases) {
    ScannerHarness s;
    s.start(literal(c.inside));
    const std::vector<ScannedToken> t = s.rest();
    ASSERT_EQ(codes(t), (std::vector<std::int32_t>{tok::string_literal, tok::end})) << c.inside.size();
    EXPECT_EQ(t[0].text.size(), c.value_length) << c.inside.size();
    EXPECT_EQ(s.reported(), c.errors) << c.inside.size();
  }
}

// Random statements built from the characters that start, continue or break tokens,
// some far beyond the raw and value limits: every token keeps to the record's limits,
// positions advance inside the text, and the end token comes once the text is used up.
TEST(Scanner, RandomTextStaysInsideTheLimits) {
  // Besides the characters of the lexical rules it holds zero, which the scanner state also uses
  // as its look-ahead at the end of the text, and values on both sides of 0xFF, where the 8-bit
  // copy changes to 191.
  const std::vector<std::int32_t> alphabet = {
      'a', 'N', 'n', 'U', 'u', '&', 'X',  'x',  'e',  'E',  '#',   '$',    '_',    '0',
      '7', 'F', '.', '+', '-', ':', ';',  '\'', '"',  '\\', '!',   '^',    '|',    '/',
      '<', '>', '=', '[', ']', ' ', '\n', 0,    0x80, 0xFF, 0x100, 0x4E2D, 0x1F600};
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution's algorithm may differ between libraries.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  ScannerHarness s;
  // Openers of the tokens whose raw text or value can outgrow the limits.
  const std::vector<std::vector<std::int32_t>> openers = {
      {'\''}, {'N', '\''}, {'U', '&', '\''}, {'X', '\''}, {'"'}, {':', ' '}, {'-', '-'}, {'1', '.'}, {}};
  for (int round = 0; round < 10'000; ++round) {
    std::vector<std::int32_t> points;
    // One round in 100 is a long one, 100 in all, so each of the nine openers is used at least 11
    // times.
    if (round % 100 == 0) {
      // One token far beyond the raw and value limits, closed or not.
      const auto& opener = openers[static_cast<std::size_t>(round / 100) % openers.size()];
      points = opener;
      const std::int32_t fill = alphabet[pick(rng)];
      // 31,000 characters exceed both the 30,002 kept of the raw text and the 15,000 of a value. A
      // fill equal to the opener's last character, such as the quote, is replaced by 'a', because
      // it would close the token at once.
      points.insert(points.end(), 31'000, !opener.empty() && fill == opener.back() ? 'a' : fill);
      if (rng() % 2 == 0 && !opener.empty()) points.push_back(opener.back());
    } else {
      const std::size_t length = rng() % 40;
      for (std::size_t i = 0; i < length; ++i) points.push_back(alphabet[pick(rng)]);
    }
    s.start(points);
    const auto text_length = static_cast<std::int32_t>(points.size());
    std::int32_t last_position = 0;
    for (std::int32_t n = 0;; ++n) {
      // Every token must move forward, so a text of n characters gives at most n tokens and the
      // end token. The bound stops a scanner that never reaches the end.
      ASSERT_LE(n, text_length + 1) << "round " << round;
      const ScannedToken t = s.next();
      ASSERT_GE(t.code, 0);
      ASSERT_LE(t.code, sql_terminals);
      ASSERT_LE(t.text.size(), static_cast<std::size_t>(token_text_bytes));
      // Strictly greater, with 0 as the start: the first token is at 1 or later and no two tokens
      // share a position.
      ASSERT_GT(t.position, last_position);
      ASSERT_LE(t.position, text_length + 1);
      if (t.code == tok::identifier || t.code == tok::host_identifier) {
        ASSERT_LE(t.text.size(), static_cast<std::size_t>(name_copy_chars));
      }
      if (t.code == tok::nstring_literal || t.code == tok::ustring_literal) {
        // Values are cut between characters, never inside one, so the length stays a multiple of
        // three even at the limit.
        ASSERT_EQ(t.text.size() % 3, 0u);
      }
      if (t.code == tok::end) break;
      last_position = t.position;
    }
  }
}

}  // namespace
}  // namespace tavik::compiler
