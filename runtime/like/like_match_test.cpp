// LIKE pattern matchers: a table of pattern and value cases run through both forms, a
// randomized comparison with a plain dynamic-programming matcher, long values against
// many any-sequences, and programs that are malformed.
#include "runtime/like/like_match.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/like/like_program.h"
#include "runtime/like/like_test_support.h"

namespace {

using namespace tavik::like;
using namespace tavik::like::testing;

// The escape counts only in modes 3 and above; the other rows pass 0. Pattern and value are C
// strings, so a row cannot hold a zero byte.
struct MatchCase {
  const char* pattern;
  std::int32_t mode;
  char escape;
  const char* value;
  bool match;
};

// The row 'a?b' on 'abb' shows a resumed window. RSMC 'b' 2 starts at position 1, finds the 'b' at
// 1 and saves position 2 with skip 1. EOS fails at 2, so RETRY resumes there, takes the skip off
// to get the same window end of 3, finds the 'b' at 2, and EOS holds at 3.
const MatchCase match_cases[] = {
    {"", 2, 0, "", true},
    {"", 2, 0, "a", false},
    {"%", 2, 0, "", true},
    {"%", 2, 0, "anything", true},
    {"_", 2, 0, "", false},
    {"_", 2, 0, "x", true},
    {"_", 2, 0, "xy", false},
    {"%abc", 2, 0, "xxabc", true},
    {"%abc", 2, 0, "abcx", false},
    {"%abc", 2, 0, "bc", false},
    {"%a_b", 2, 0, "zzaxb", true},
    {"%a_b", 2, 0, "ab", false},
    {"a%b%", 2, 0, "axxbyy", true},
    {"a%b%", 2, 0, "xab", false},
    {"%a%b", 2, 0, "ba", false},
    {"%a%b", 2, 0, "bab", true},
    {"%a_%a", 2, 0, "aaa", true},
    {"%ab%ab%", 2, 0, "xabyab", true},
    {"%ab%ab%", 2, 0, "xaab", false},
    // Blanks are ordinary characters: trailing blanks of a value count.
    {"ab", 2, 0, "ab ", false},
    {"ab ", 2, 0, "ab ", true},
    {"ab%", 2, 0, "ab  ", true},
    // The optional character: zero or one character.
    {"ab?", 0, 0, "ab", true},
    {"ab?", 0, 0, "abc", true},
    {"ab?", 0, 0, "abcd", false},
    {"a?c", 0, 0, "ac", true},
    {"a?c", 0, 0, "abc", true},
    {"a?c", 0, 0, "abbc", false},
    {"a??c?c", 1, 0, "acc", true},
    {"a??c?c", 1, 0, "abbcxc", true},
    {"a??c?c", 1, 0, "acxxc", false},
    {"a?b", 0, 0, "abb", true},  // the first occurrence in the window leads nowhere
    {"*a?b*", 0, 0, "xxaab", true},
    {"a!?", 0, 0, "a?", true},
    {"a!?", 0, 0, "ab", false},
    // Escapes.
    {"50\\%", 3, '\\', "50%", true},
    {"50\\%", 3, '\\', "50", false},
    {"50\\%", 3, '\\', "500%", false},
    {"50\\%", 3, '\\', "50x", false},
    {"\\\\", 3, '\\', "\\", true},
    {"\\\\", 3, '\\', "\\\\", false},
    {"%%", 3, '%', "%", true},
    {"%%", 3, '%', "a", false},
    {"a\\b%", 4, '\\', "abc", true},
    {"a\\%", 2, 0, "a\\xyz", true},
};

TEST(LikeMatch, BothFormsAnswerTheCaseTable) {
  for (const MatchCase& c : match_cases) {
    SCOPED_TRACE(std::string("'") + c.pattern + "' mode " + std::to_string(c.mode) + " on '" + c.value + "'");
    const std::int32_t expected = c.match ? result_match : result_no_match;
    External e = compile_external(c.pattern, c.mode, c.escape);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(match_external(e, c.value), expected);
    if (c.mode <= 2) {  // the self-contained form has the wildcards of modes 0 and 2
      std::vector<std::int32_t> program = compile_self_contained(c.pattern, c.mode);
      // Word 1 is either the program length or a negative error, so a positive value means the
      // compile succeeded.
      ASSERT_GT(program[word_length - 1], 0);
      EXPECT_EQ(match_self_contained(program, c.value), expected);
    }
  }
}

// --- Randomized comparison with a reference matcher --------------------------------

constexpr int any_token = -1;
// The wildcard codes are negative so that they cannot equal a literal token, which is a byte value
// of 0 to 255.
constexpr int optional_token = -2;
constexpr int one_token = -3;

// Describes one wildcard dialect for the reference matcher. The flag optional makes single stand
// for zero or one character instead of exactly one. The escape is an int so that -1 differs from
// every byte.
struct Syntax {
  char any;
  char single;
  bool optional;
  int escape;  // -1: none
  bool strict;
};

// Tokens of a pattern (bytes, or the wildcard codes above); false for a bad strict escape.
bool reference_tokens(std::string_view pattern, const Syntax& s, std::vector<int>& tokens) {
  tokens.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    // The escape is tested before the wildcards, so an escape equal to '_' wins: '__' then gives
    // one literal '_', and no '_' acts as a wildcard.
    if (static_cast<int>(c) == s.escape) {
      // A trailing escape is an error in strict mode; otherwise it is dropped and the tokens so
      // far stand.
      if (i + 1 == pattern.size()) return !s.strict;
      const char next = pattern[++i];
      if (s.strict && next != s.any && next != s.single && next != static_cast<char>(s.escape)) return false;
      // Without the cast, byte 0xFD would become -3 where char is signed and be taken for
      // one_token.
      tokens.push_back(static_cast<unsigned char>(next));
    } else if (c == static_cast<unsigned char>(s.any)) {
      tokens.push_back(any_token);
    } else if (c == static_cast<unsigned char>(s.single)) {
      tokens.push_back(s.optional ? optional_token : one_token);
    } else {
      tokens.push_back(c);
    }
  }
  return true;
}

// Fills one row per token instead of backtracking, so the work is bounded by tokens times value
// length and shares no logic with the matcher under test.
bool reference_match(const std::vector<int>& tokens, std::string_view value) {
  const std::size_t n = value.size();
  // can[j]: tokens[i..] match value[j..], computed from the last token backwards.
  std::vector<char> can(n + 1, 0), next(n + 1, 0);
  // With no tokens left, only the empty rest of the value matches. An empty pattern skips the loop
  // and is answered by this row alone.
  next[n] = 1;
  for (std::size_t i = tokens.size(); i-- > 0;) {
    const int t = tokens[i];
    // The index runs downwards because an any-sequence reads can[j + 1] of the same row, which
    // must already be computed.
    for (std::size_t j = n + 1; j-- > 0;) {
      const bool step = j < n && next[j + 1];
      if (t == any_token) {
        // The sequence either ends here (next[j]) or takes value[j] and stays on the same token
        // (can[j + 1]).
        can[j] = next[j] || (j < n && can[j + 1]);
      } else if (t == optional_token) {
        can[j] = next[j] || step;
      } else if (t == one_token) {
        can[j] = step;
      } else {
        can[j] = j < n && static_cast<unsigned char>(value[j]) == t && next[j + 1];
      }
    }
    // The finished row becomes next and the old one is reused. Its stale entries do no harm, since
    // each can[j] is written before it is read.
    std::swap(can, next);
  }
  return next[0] != 0;
}

// The length may be 0 up to and including max_length. The alphabet must not be empty, or size() -
// 1 wraps around. A repeated character is drawn more often: '?' fills 2 of 6 places in 'ab*?!?'.
std::string random_text(std::mt19937& rng, std::string_view alphabet, int max_length) {
  std::string text(std::uniform_int_distribution<int>(0, max_length)(rng), ' ');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& ch : text) ch = alphabet[pick(rng)];
  return text;
}

TEST(LikeMatch, AgreesWithAReferenceMatcherOnRandomPatterns) {
  struct Config {
    const char* name;
    std::int32_t mode;
    bool self_contained;
    Syntax syntax;
    const char* pattern_alphabet;
  } configs[] = {
      {"external 0", 0, false, {'*', '?', true, '!', false}, "ab*?!?"},
      {"external 2", 2, false, {'%', '_', false, -1, false}, "ab%__\\"},
      {"external 3", 3, false, {'%', '_', false, '\\', true}, "ab%_\\\\"},
      {"external 3, escape '_'", 3, false, {'%', '_', false, '_', true}, "ab%__"},
      {"external 4", 4, false, {'%', '_', false, '\\', false}, "ab%_\\"},
      {"self-contained 1", 1, true, {'*', '?', true, '!', false}, "ab*?!?"},
      {"self-contained 2", 2, true, {'%', '_', false, -1, false}, "ab%__"},
  };
  // One generator serves all configurations in turn, so changing a configuration or the number of
  // rounds also changes the patterns drawn for those after it.
  std::mt19937 rng(20240607);
  for (const Config& config : configs) {
    SCOPED_TRACE(config.name);
    int failures = 0;
    // The limit is checked between rounds only, so a configuration that enters a round with 4
    // mismatches can report up to 10.
    for (int round = 0; round < 4000 && failures < 5; ++round) {
      const std::string pattern = random_text(rng, config.pattern_alphabet, 9);
      std::vector<int> tokens;
      const bool valid = reference_tokens(pattern, config.syntax, tokens);
      // The result in valid is not needed here: the self-contained configurations are not strict,
      // so their patterns always give tokens.
      if (config.self_contained) {
        std::vector<std::int32_t> program = compile_self_contained(pattern, config.mode);
        ASSERT_GT(program[word_length - 1], 0) << pattern;
        for (int v = 0; v < 6; ++v) {
          // The value alphabet holds wildcard and escape characters too, so a literal made by an
          // escape, such as '!!', can match as well as miss.
          const std::string value = random_text(rng, "ab%_\\!", 12);
          const std::int32_t expected = reference_match(tokens, value) ? result_match : result_no_match;
          if (match_self_contained(program, value) != expected) {
            ++failures;
            ADD_FAILURE() << "pattern '" << pattern << "' value '" << value << "'";
          }
        }
        continue;
      }
      External e = compile_external(pattern, config.mode, static_cast<char>(config.syntax.escape));
      // Only the strict configurations get here. Both sides must reject the pattern, and there is
      // no program left to run.
      if (!valid) {
        EXPECT_EQ(e.program[word_length - 1], error_bad_escape) << pattern;
        continue;
      }
      ASSERT_TRUE(e.ok()) << pattern;
      for (int v = 0; v < 6; ++v) {
        const std::string value = random_text(rng, "ab%_\\!", 12);
        const std::int32_t expected = reference_match(tokens, value) ? result_match : result_no_match;
        if (match_external(e, value) != expected) {
          ++failures;
          ADD_FAILURE() << "pattern '" << pattern << "' value '" << value << "'";
        }
      }
    }
  }
}

// Each SMC empties the storage before saving its own entry, so after eight searches only the last
// can be resumed. It moves right one 'a' at a time, about 100,000 steps, until FPOS finds no room
// for the 'b'. Keeping all eight entries would try every combination of positions.
TEST(LikeMatch, ManyAnySequencesOnALongValueRetryOnlyTheLastSearch) {
  std::string value(100000, 'a');
  External e = compile_external("%a%a%a%a%a%a%a%a%b", 2);
  EXPECT_EQ(match_external(e, value), result_no_match);
  // The trailing any-sequence compiles to EXIT, so the match ends at the 'b' at index 100000 and
  // the second half is not read.
  EXPECT_EQ(match_external(compile_external("%a%a%a%a%b%", 2), value + "b" + value), result_match);
  std::vector<std::int32_t> program = compile_self_contained("*a*a*a*a*a*a*b", 0);
  EXPECT_EQ(match_self_contained(program, value), result_no_match);
}

// --- Malformed programs --------------------------------------------------------------

TEST(LikeMatch, MalformedProgramsAreRejectedWithoutStrayReads) {
  External e = compile_external("a%b%", 2);  // CLB 'a' (words 5-7), SMC 'b' (8-10), EXIT (11)
  ASSERT_EQ(e.program[word_length - 1], 12);
  // Takes the 1-based word number of the program layout and changes a copy, so each case differs
  // from the compiled program in one word.
  auto with = [&](std::int32_t word, std::int32_t value) {
    External bad = e;
    bad.program[word - 1] = value;
    return bad;
  };
  EXPECT_EQ(match_external(with(5, 42), "ab"), result_invalid);            // unknown opcode
  // The SMC at word 8 needs 3 words, but an end of 10 leaves 2.
  EXPECT_EQ(match_external(with(word_length, 10), "ab"), result_invalid);  // SMC cut off by word 1
  EXPECT_EQ(match_external(with(11, op_retry), "ab"), result_no_match);    // RETRY for EXIT: the search runs out
  EXPECT_EQ(match_external(with(word_storage, 0), "ab"), result_invalid);  // no storage for the SMC
  EXPECT_EQ(match_external(with(10, -1), "ab"), result_invalid);           // negative literal length
  // Every failed instruction continues at word 4: anything there but RETRY would retry for ever.
  EXPECT_EQ(match_external(with(word_retry, op_eos), "xb"), result_invalid);
  // Word 4 is checked before the first instruction runs. The value starts with 'x' so that CLB 'a'
  // would fail and continue at that word.
  EXPECT_EQ(match_external(with(word_retry, op_fstep), "xb"), result_invalid);
  // A program whose literal area was never placed.
  std::vector<std::int32_t> storage(3);
  const std::uint8_t value[] = {'a', 'b'};
  // Only copies of e were changed or matched above, so its word 3 is still as the compiler left
  // it.
  EXPECT_EQ(dgpme1_c(e.program.data(), storage.data(), value, 0, 2), result_invalid);

  std::vector<std::int32_t> program = compile_self_contained("a*b*", 0);
  ASSERT_EQ(program[word_strings - 1], 12);
  std::vector<std::int32_t> far_literal = program;
  // Index 8 is word 9, the first operand of the SMC at word 8. Offset 8 plus length 1 gives 9,
  // beyond the text size.
  far_literal[8] = 8;  // SMC's literal offset: past the 8 bytes of text
  EXPECT_EQ(match_self_contained(far_literal, "ab"), result_invalid);
  std::vector<std::int32_t> low_text = program;
  // In this form word 3 also ends the instructions, so 2 would leave no room even for the RETRY at
  // word 4.
  low_text[word_strings - 1] = 2;
  EXPECT_EQ(match_self_contained(low_text, "ab"), result_invalid);
}

}  // namespace
