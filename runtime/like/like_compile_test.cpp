// LIKE pattern compilers: the instructions chosen per pattern shape, the storage need,
// escape removal and its errors, the capacity rule, and the self-contained layout.
#include "runtime/like/like_compile.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/like/like_program.h"
#include "runtime/like/like_test_support.h"

namespace {

using namespace tavik::like;
using namespace tavik::like::testing;

struct CompileCase {
  const char* pattern;
  std::int32_t mode;
  char escape;
  const char* program;       // instructions from word 5
  std::int32_t storage;      // word 2
  const char* stored;        // the caller's pattern after the compile
};

const CompileCase compile_cases[] = {
    // SQL wildcards.
    {"", 2, 0, "EOS", 0, ""},
    {"%", 2, 0, "EXIT", 0, "%"},
    {"abc", 2, 0, "CLB 'abc', EOS", 0, "abc"},
    {"%abc", 2, 0, "FPOS 3, CLB 'abc', EOS", 0, "%abc"},
    {"a%b%", 2, 0, "CLB 'a', SMC 'b', EXIT", 3, "a%b%"},
    {"%a_b", 2, 0, "FPOS 3, CLB 'a', FSTEP 1, CLB 'b', EOS", 0, "%a_b"},
    {"%a%b", 2, 0, "SMC 'a', FPOS 1, CLB 'b', EOS", 3, "%a%b"},
    {"%%a%%", 2, 0, "SMC 'a', EXIT", 3, "%%a%%"},
    {"a__", 2, 0, "CLB 'a', FSTEP 2, EOS", 0, "a__"},
    {"_%_", 2, 0, "FSTEP 2, EXIT", 0, "_%_"},
    {"%_a", 2, 0, "FSTEP 1, FPOS 1, CLB 'a', EOS", 0, "%_a"},
    {"a%b_%c", 2, 0, "CLB 'a', SMC 'b', FSTEP 1, FPOS 1, CLB 'c', EOS", 3, "a%b_%c"},
    {"a\\%", 2, 0, "CLB 'a\\', EXIT", 0, "a\\%"},  // mode 2 has no escape
    // Optional-character wildcards (modes 0 and 1).
    {"ab?", 0, 0, "CLB 'ab', EOSR 1", 0, "ab?"},
    {"??", 1, 0, "EOSR 2", 0, "??"},
    {"a?c", 0, 0, "CLB 'a', RSMC 'c' 2, EOS", 3, "a?c"},
    {"a??bc?d", 0, 0, "CLB 'a', RSMC 'bc' 4, RSMC 'd' 2, EOS", 6, "a??bc?d"},
    {"a?b*c?d", 0, 0, "CLB 'a', RSMC 'b' 2, SMC 'c', RSMC 'd' 2, EOS", 6, "a?b*c?d"},
    {"a?b*c", 0, 0, "CLB 'a', RSMC 'b' 2, FPOS 1, CLB 'c', EOS", 3, "a?b*c"},
    {"*?b", 0, 0, "FPOS 1, CLB 'b', EOS", 0, "*?b"},
    {"?*b", 0, 0, "FPOS 1, CLB 'b', EOS", 0, "?*b"},
    {"a!*b!", 0, 0, "CLB 'a*b', EOS", 0, "a*b"},  // any character escapes, a trailing escape drops
    {"!!", 0, 0, "CLB '!', EOS", 0, "!"},
    // Escape argument: mode 3 strict, above 3 lenient; an escape equal to a wildcard wins.
    {"50\\%", 3, '\\', "CLB '50%', EOS", 0, "50%"},
    {"\\\\%\\_", 3, '\\', "CLB '\\', FPOS 1, CLB '_', EOS", 0, "\\%_"},
    {"%%a", 3, '%', "CLB '%a', EOS", 0, "%a"},
    {"%%_", 3, '%', "CLB '%', FSTEP 1, EOS", 0, "%_"},
    {"a\\b\\", 4, '\\', "CLB 'ab', EOS", 0, "ab"},
};

TEST(LikeCompile, ExternalProgramsByPatternShape) {
  for (const CompileCase& c : compile_cases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' mode " + std::to_string(c.mode));
    External e = compile_external(c.pattern, c.mode, c.escape);
    ASSERT_TRUE(e.ok()) << e.program[0];
    EXPECT_EQ(instructions(e), c.program);
    EXPECT_EQ(e.program[word_storage - 1], c.storage);
    EXPECT_EQ(e.program[word_strings - 1], strings_unplaced);
    EXPECT_EQ(e.program[word_retry - 1], op_retry);
    EXPECT_EQ(e.pattern(), c.stored);
  }
}

TEST(LikeCompile, ExternalProgramLengthIsTheWordAfterTheLastInstruction) {
  External e = compile_external("%a_b", 2);  // FPOS 3, CLB, FSTEP 1, CLB, EOS: 11 words
  EXPECT_EQ(e.program[word_length - 1], first_instruction + 11);
  EXPECT_EQ(e.program[first_instruction + 2], External::pattern_offset + 1);  // CLB 'a': absolute offset
}

TEST(LikeCompile, BadEscapesOfModeThree) {
  struct {
    const char* pattern;
    char escape;
  } cases[] = {{"a\\", '\\'}, {"a\\b", '\\'}, {"\\", '\\'}, {"%", '%'}, {"ab%c", '%'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(compile_external(c.pattern, 3, c.escape).program[word_length - 1], error_bad_escape);
  }
}

TEST(LikeCompile, CapacityRuleCountsTheFposInsertion) {
  // The empty pattern's EOS needs a word left over after it.
  EXPECT_EQ(compile_external("", 2, 0, 5).program[word_length - 1], error_program_full);
  EXPECT_EQ(compile_external("", 2, 0, 6).program[word_length - 1], 6);
  // '%a': SMC and EOS fit into 10 words, the two inserted FPOS words need 11.
  EXPECT_EQ(compile_external("%a", 2, 0, 10).program[word_length - 1], error_program_full);
  EXPECT_EQ(compile_external("%a", 2, 0, 11).program[word_length - 1], 11);
  std::string long_pattern;
  for (int i = 0; i < 200; ++i) long_pattern += "a_";
  EXPECT_EQ(compile_external(long_pattern, 2).program[word_length - 1], error_program_full);
}

TEST(LikeCompile, FailedCompileKeepsTheLengthArgument) {
  External e = compile_external("50\\%\\", 3);
  EXPECT_EQ(e.program[word_length - 1], error_bad_escape);
  EXPECT_EQ(e.length, 5);
}

TEST(LikeCompile, NoCapacityWritesNothing) {
  std::int32_t program[1] = {77};
  std::uint8_t pattern[] = {'a'};
  std::int32_t length = 1;
  dgpmc1_c(program, 0, pattern, 0, &length, 2, nullptr, 0);
  pmcdg1_c(program, 0, pattern, 0, 1, 2);
  EXPECT_EQ(program[0], 77);
}

TEST(LikeCompile, SelfContainedCopiesTheTextAfterTheInstructions) {
  const std::vector<std::uint8_t> pattern = bytes_of("%abc");
  std::vector<std::int32_t> program(20, 0);
  pmcdg1_c(program.data(), 20, pattern.data(), 0, 4, 2);
  // The copy started at word 20 - 5/4 = 19; the instructions end at word 10.
  EXPECT_EQ(program[word_strings - 1], 11);
  EXPECT_EQ(program[word_length - 1], 12);
  EXPECT_EQ(program[word_storage - 1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program.data() + 10), 4), "%abc");
  EXPECT_EQ(program[first_instruction + 2], 1);  // CLB 'abc': offset in the copied text
  EXPECT_EQ(self_contained_instructions(program), "FPOS 3, CLB 'abc', EOS");
}

TEST(LikeCompile, SelfContainedEditsOnlyItsCopy) {
  const std::string original = "a!*b*?c!";
  std::vector<std::uint8_t> pattern = bytes_of(original);
  std::vector<std::int32_t> program(100, 0);
  pmcdg1_c(program.data(), 100, pattern.data(), 0, static_cast<std::int32_t>(pattern.size()), 0);
  EXPECT_EQ(std::string(pattern.begin(), pattern.end()), original);
  EXPECT_EQ(self_contained_instructions(program), "CLB 'a*b', FPOS 1, CLB 'c', EOS");
  // Mode 2 is the only self-contained mode with SQL wildcards.
  EXPECT_EQ(self_contained_instructions(compile_self_contained("a%_", 2)), "CLB 'a', FSTEP 1, EXIT");
  EXPECT_EQ(self_contained_instructions(compile_self_contained("a%_", 3)), "CLB 'a%_', EOS");
}

TEST(LikeCompile, SelfContainedFailuresStoreMinusOne) {
  // The text alone does not fit: 2 - 13/4 is below word 1.
  EXPECT_EQ(compile_self_contained("abcdefghijkl", 2, 2)[word_length - 1], error_self_contained);
  // The instructions run into the text: FPOS, CLB and EOS need words 5..10.
  EXPECT_EQ(compile_self_contained("%abc", 2, 11)[word_length - 1], error_self_contained);
  EXPECT_EQ(compile_self_contained("%abc", 2, 12)[word_length - 1], 12);
}

}  // namespace
