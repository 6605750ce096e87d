// Tests of the rewriter's token loop: the spacing rule, copying outside clauses, scan
// mode, keywords as names, the capacity and measuring, the error codes and their
// refinement, national characters and the memory pool's failure.
#include <gtest/gtest.h>

#include <string>

#include "types/escape/escape_test_support.h"
#include "types/escape/translator.h"

namespace {

using namespace tavik;
using tavik::testing::check_all;
using tavik::testing::translate;
using tavik::testing::translate_at;

TEST(EscapeDriver, TextOutsideClausesIsCopiedWithRegeneratedSpacing) {
  check_all({
      {62, "select a,b from t", 0, "select a,b from t"},
      {62, "x=1", 0, "x = 1"},
      {62, "a + b", 0, "a+b"},
      {62, "f(x)", 0, "f (x)"},
      {62, "count(*)", 0, "count (*)"},
      {62, "select   a\t from\xA0t", 0, "select a from t"},
      // A keyword of the escape syntax used as a name stays a name.
      {62, "select left, day from t", 0, "select left,day from t"},
      // "*)" that is not the end of a vendor clause is a "*" and a ")".
      {62, "select count(*)-1 from t", 0, "select count (*)-1 from t"},
      // An unterminated string outside clauses is copied as it stands.
      {62, "select 'abc", 0, "select 'abc"},
      // Characters from 0x80 up form tokens of their own, read as identifiers.
      {62, "a\xE9x", 0, "a \xE9 x"},
      // A delimited identifier loses the blanks before its closing quote.
      {62, "select \"ab   \", \"   \", \"\" from t", 0, "select \"ab\",\" \",\"\" from t"},
      {62, "", 0, ""},
      {62, "   \t ", 0, ""},
  });
}

// Joining two tokens must never start a comment: "a--1" would cut the statement there.
TEST(EscapeDriver, NoCommentStartIsFormedBetweenTokens) {
  check_all({
      {62, "select a - -1 from t", 0, "select a- -1 from t"},
      {62, "a - - - b", 0, "a- - -b"},
      {62, "{fn ABS(- -x)}", 0, "ABS(- -x)"},
      {62, "a / * b", 0, "a/ * b"},
  });
  EXPECT_EQ(translate("a - -1", 0).text, "a- -1") << "scan mode";
}

TEST(EscapeDriver, CommentsAreDroppedInTranslateModeAndKeptInScanMode) {
  const auto translated = translate("-- note\nselect 1");
  EXPECT_EQ(translated.status, 0);
  EXPECT_EQ(translated.text, "\n select 1");
  const auto scanned = translate("-- note\nselect {fn UCASE(a)}", 0);
  EXPECT_EQ(scanned.status, 0);
  EXPECT_EQ(scanned.text, "-- note \n select { fn UCASE (a) }");
}

TEST(EscapeDriver, ScanModeRejectsWhatTheGrammarRejects) {
  EXPECT_EQ(translate("{fn UCASE(a,b)}", 0).status, nas_syntax_error);
  EXPECT_EQ(translate("{fn FOO(a,b)} {x y}", 0).status, 0) << "unknown names are not refused";
}

TEST(EscapeDriver, OutputCapacityAndMeasuring) {
  const std::string input = "select {fn UCASE(name)} from t";
  const std::string expected = "select UPPER(name) from t";
  const auto n = static_cast<std::int32_t>(expected.size());
  const auto exact = translate(input, tavik::testing::engine_mode, n);
  EXPECT_EQ(exact.status, nas_truncated) << "the count reached the capacity";
  EXPECT_EQ(exact.length, n);
  EXPECT_EQ(exact.text, expected);
  const auto roomy = translate(input, tavik::testing::engine_mode, n + 1);
  EXPECT_EQ(roomy.status, 0);
  EXPECT_EQ(roomy.text, expected);
  const auto cut = translate(input, tavik::testing::engine_mode, 10);
  EXPECT_EQ(cut.status, nas_truncated);
  EXPECT_EQ(cut.length, n);
  EXPECT_EQ(cut.text, expected.substr(0, 10));
  const auto measured = translate(input, tavik::testing::engine_mode, -1);
  EXPECT_EQ(measured.status, 0);
  EXPECT_EQ(measured.length, n);
}

TEST(EscapeDriver, ErrorsAreRefinedInsideClauses) {
  check_all({
      {62, "{fn UCASE(a,b)}", nas_too_many_arguments, "UPPER(a"},
      {62, "{fn UCASE()}", nas_argument_missing, "UPPER("},
      {62, "{fn LEFT(s)}", nas_argument_missing, "SUBSTRING(s"},
      {62, "select {fn UCASE(a", nas_incomplete, "select UPPER(a"},
      // The function is complete, the brace is not: outside any clause nothing is refined.
      {62, "select {fn UCASE(a)", nas_syntax_error, "select UPPER(a)"},
      {62, "{fn PI}", nas_syntax_error, ""},
      {62, "{fn UCASE('abc)}", nas_unmatched_apostrophe, "UPPER("},
      {62, "{fn UCASE(\"abc)}", nas_unmatched_quote, "UPPER("},
      {62, "{d 'x' 'y'}", nas_syntax_error, "DATE'x'"},
  });
}

TEST(EscapeDriver, NationalCharactersTranslateLikeEightBitText) {
  using tavik::testing::widen;
  const std::string input = "select {fn LEFT(\"n  \",2)}, {fn TIMESTAMPDIFF(SQL_TSI_DAY, a, b)} from t";
  const auto narrow_result = translate(input);
  const auto wide = translate(widen(input), tavik::testing::engine_mode | nas_mode_utf24);
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(wide.text, narrow_result.text);
  EXPECT_EQ(wide.length, narrow_result.length);

  // U+2028 ends a line; a character without an 8-bit form is copied as it stands.
  std::string text = widen("a");
  text += std::string("\x00\x20\x28", 3);
  text += widen("b ");
  text += std::string("\x00\x4E\x2D", 3);
  std::string area(64 * 3, '\0');
  std::int32_t status[2];
  std::int32_t length = 0;
  lrnas4_c(status, reinterpret_cast<std::uint8_t*>(area.data()), 0, 64, &length,
           reinterpret_cast<const std::uint8_t*>(text.data()), 0, 5, tavik::testing::engine_mode | nas_mode_utf24,
           0, nullptr, tavik::testing::heap_routine());
  ASSERT_EQ(status[0], 0);
  ASSERT_EQ(length, 7);  // a, blank, U+2028, blank, b, blank, U+4E2D
  EXPECT_EQ(area.substr(6, 3), std::string("\x00\x20\x28", 3));
  EXPECT_EQ(area.substr(18, 3), std::string("\x00\x4E\x2D", 3));
}

TEST(EscapeDriver, ModeWordFields) {
  EXPECT_EQ(lrnasmodescanq1_c(127), 0);
  EXPECT_EQ(lrnasmodescanq1_c(126), 1);
  EXPECT_EQ(lrnasmodeversion1_c(127), 62);
  EXPECT_EQ(lrnasmodeversion1_c(translate_at(4)), 4);
  EXPECT_EQ(lrnasmodeerrorq1_c(127), 1);
  EXPECT_EQ(lrnasmodespaceq1_c(127), 0);
  EXPECT_EQ(lrnasmodespaceq1_c(128), 1);
  EXPECT_EQ(lrnasmodeutf24q1_c(383), 1);
  EXPECT_EQ(lrnasmodeutf24q1_c(127), 0);
  EXPECT_EQ(lrnasmodeoutputq1_c(127), 1);
  EXPECT_EQ(lrnasmodeoutputq1_c(512), 0);
}

void* refusing_routine(void* pointer, std::int32_t bytes) {
  if (pointer != nullptr && bytes == 0) std::free(pointer);
  return nullptr;
}

TEST(EscapeDriver, AnExhaustedPoolEndsTheTranslation) {
  tavik::MemRoutine routine;
  routine.heap = refusing_routine;
  std::int32_t status[2] = {0, 0};
  std::int32_t length = 99;
  const char input[] = "select 1";
  char area[32];
  lrnas4_c(status, reinterpret_cast<std::uint8_t*>(area), 0, 32, &length,
           reinterpret_cast<const std::uint8_t*>(input), 0, 8, tavik::testing::engine_mode, 0, nullptr, routine);
  EXPECT_EQ(status[0], nas_out_of_memory);
  EXPECT_EQ(length, 0);
}

}  // namespace
