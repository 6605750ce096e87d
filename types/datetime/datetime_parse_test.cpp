// Literal parsing: the regular form under each kind of mode, the auxiliary form with its
// tokens, grammar and conversions to the target's type, the current date from the
// statement clock and from the tools' clock, and clock digit strings.
#include "types/datetime/datetime_parse.h"

#include <array>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/term/session_clock_test_support.h"
#include "runtime/term/term_test_support.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_test_support.h"

namespace {

using dttest::desc;
using dttest::hex;
using dttest::Value;
using namespace tavik;

// Expected value: the bytes of a DATE, TIME or TIMESTAMP, or an interval's count and nanoseconds.
struct ParseCase {
  const char* text;
  std::int32_t mode;
  // Entry 2 is the scale and entry 3 the class; rows with a braced list set them directly instead
  // of through desc().
  DtDesc d;
  std::int32_t status;
  // Null selects the interval check on count and nanos; it is also left null where the parse is
  // expected to fail, since nothing is compared then.
  const char* bytes = nullptr;
  // Months for year-month intervals and seconds for the others: 99 years is 1188, 1 day 5 hours is
  // 86400 + 18000 = 104400. A negative interval carries its sign in both count and nanos.
  double count = 0;
  std::int32_t nanos = 0;
};

// The status is asserted first, because the stored bytes mean something only after a parse that
// succeeded.
void expect_parsed(const ParseCase& c) {
  const Value v = dttest::parse(c.text, c.d, c.mode);
  ASSERT_EQ(v.status, c.status) << '"' << c.text << "\" mode " << c.mode;
  // Negative codes are errors and leave no value to compare. dt_fraction_cut is positive, so a
  // shortened fraction still has its bytes checked.
  if (c.status < 0) return;
  if (c.bytes != nullptr) {
    EXPECT_EQ(hex(v), c.bytes) << c.text;
    return;
  }
  // Start values differ from the defaults of ParseCase, so an output that is not written does not
  // pass as a zero.
  double count = -1;
  std::int32_t nanos = -1;
  ASSERT_EQ(extract_interval(&count, &nanos, v.data(), v.dp()), dt_ok) << c.text;
  EXPECT_EQ(count, c.count) << c.text;
  EXPECT_EQ(nanos, c.nanos) << c.text;
}

class RegularForm : public ::testing::TestWithParam<ParseCase> {};
TEST_P(RegularForm, ParsesIntoTheTarget) { expect_parsed(GetParam()); }

// Modes 1 and 33 both read a DATE, but only mode 1 lets blanks surround it. Month and day need
// exactly two digits, and a TIMESTAMP exactly one blank between date and time. 2003-02-30 fits the
// syntax and fails only on the calendar check. A fraction may be a bare dot. Twelve fraction
// digits fit a scale of 9 with dt_ok, while a scale of 2 keeps .12 and reports dt_fraction_cut.
INSTANTIATE_TEST_SUITE_P(
    Clock, RegularForm,
    ::testing::Values(
        ParseCase{" 2003-11-15 ", 1, desc(1), dt_ok, "C0 82 00 31 11 50"},
        ParseCase{" 2003-11-15 ", 33, desc(1), dt_syntax},
        ParseCase{"2003-11-15", 33, desc(1), dt_ok, "C0 82 00 31 11 50"},
        ParseCase{"2003-1-15", 1, desc(1), dt_syntax}, ParseCase{"2003-11-15x", 1, desc(1), dt_syntax},
        ParseCase{"2003-02-30", 1, desc(1), dt_out_of_range}, ParseCase{"0000-01-01", 1, desc(1), dt_below},
        ParseCase{"2003-11-15", 1, {0, 7, 0, 1}, dt_bad_arg}, ParseCase{"12:30", 2, desc(2), dt_syntax},
        ParseCase{"24:00:00", 2, desc(2), dt_out_of_range},
        ParseCase{"12:30:00.123456789123", 2, desc(2, 0, 9), dt_ok, "C0 61 23 00 01 23 45 67 89"},
        ParseCase{"12:30:00.123456789123", 2, desc(2, 0, 2), dt_fraction_cut, "C0 61 23 00 01 20"},
        ParseCase{"12:30:00.", 2, desc(2), dt_ok, "C0 61 23 00 00"},
        ParseCase{"2003-11-15 12:30:45.5", 3, desc(3, 0, 6), dt_ok, "C0 E2 00 31 11 51 23 04 55 00 00 00"},
        ParseCase{"2003-11-15  12:30:45", 3, desc(3), dt_syntax},
        ParseCase{"2003-11-15", 1, desc(2), dt_class_mismatch}));

// Mode -45 is -(13 + 32): DAY TO SECOND without blanks, negated, so 1 day gives -86400. Later
// fields take any number of digits but are range checked: 1-011 is 12 + 11 = 23 months, 1-12 is
// refused. The leading field is limited by its precision instead, so 90:59 is 90 * 60 + 59 = 5459
// seconds, whereas 100 years overflows two digits. Surplus fraction digits are dropped with dt_ok
// here, unlike for TIME. Mode -33 fails because only interval codes can be negated; the smallest
// int32 has no positive counterpart, so it must be refused as well.
INSTANTIATE_TEST_SUITE_P(
    Interval, RegularForm,
    ::testing::Values(ParseCase{"-1 02:03:04.5", 13, desc(13, 2, 1), dt_ok, nullptr, -93784, -500000000},
                      ParseCase{"-1:00:00.5", 15, desc(15, 2, 1), dt_ok, nullptr, -3600, -500000000},
                      ParseCase{"1 00:00:00", -45, desc(13, 2, 0), dt_ok, nullptr, -86400, 0},
                      ParseCase{" 1 00:00:00", -45, desc(13, 2, 0), dt_syntax},
                      ParseCase{"1-12", 10, desc(10), dt_out_of_range},
                      ParseCase{"1-011", 10, desc(10), dt_ok, nullptr, 23, 0},
                      ParseCase{"1-10000", 10, desc(10), dt_out_of_range},
                      ParseCase{"99", 4, desc(4), dt_ok, nullptr, 1188, 0},
                      ParseCase{"100", 4, desc(4), dt_above}, ParseCase{"-100", 4, desc(4), dt_below},
                      ParseCase{"+7", 5, desc(5), dt_ok, nullptr, 7, 0},
                      ParseCase{"1.239", 9, desc(9, 2, 2), dt_ok, nullptr, 1, 230000000},
                      ParseCase{" 3 ", 6, desc(6), dt_ok, nullptr, 259200, 0},
                      ParseCase{"2 25", 11, desc(11), dt_out_of_range},
                      ParseCase{"90:59", 16, desc(16), dt_ok, nullptr, 5459, 0},
                      ParseCase{"5", 7, {0, 6, 0, 7}, dt_ok, nullptr, 18000, 0},  // class 7 stands for 5
                      ParseCase{"5", 7, {0, 6, 0, 9}, dt_bad_arg},
                      ParseCase{"5", 7, desc(5), dt_class_mismatch}, ParseCase{"5", 0, desc(5), dt_bad_mode},
                      ParseCase{"5", -33, desc(1), dt_bad_mode},
                      ParseCase{"5", std::numeric_limits<std::int32_t>::min(), desc(5), dt_bad_mode},
                      ParseCase{"5", 49, desc(5), dt_bad_mode}));

// The scale is an output too: parsing replaces the caller's value with the digit count of the
// text, at most 9. Twelve digits turn 2 into 9, and two digits turn 6 into 2. A caller that reuses
// the descriptor sees the new scale.
TEST(RegularForm, SetsTheScaleFromTheText) {
  Value v = dttest::parse("12:30:00.123456789123", desc(2, 0, 2), 2);
  EXPECT_EQ(v.d[2], 9);
  v = dttest::parse("12:30:00.12", desc(2, 0, 6), 2);
  EXPECT_EQ(v.d[2], 2);
}

// The literal is parsed as its own type and then converted. TIME to TIMESTAMP takes the date of
// the clock, DATE to TIMESTAMP gets midnight, and TIMESTAMP to DATE or TIME keeps just that part.
// Narrowing an interval truncates: 1 12:30:15.5 becomes 86400 as DAY and 86400 + 43200 = 129600 as
// DAY TO HOUR. The target's leading precision still applies, so YEAR(3) does not get 123 into a
// two-digit target. Keywords may be lower case, two blanks inside the qualifier are an error, and
// the stray semicolon merely ends the tokens after a complete literal.
INSTANTIATE_TEST_SUITE_P(
    Auxiliary, RegularForm,
    ::testing::Values(
        ParseCase{"TIME '10:00:00'", 3, desc(3), dt_ok, "C0 E2 00 31 11 51 00 00 00"},
        ParseCase{"DATE '2003-11-15'", 3, desc(3), dt_ok, "C0 E2 00 31 11 50 00 00 00"},
        ParseCase{"  date'2003-11-15'", 1, desc(1), dt_ok, "C0 82 00 31 11 50"},
        ParseCase{"TIME '10:00:00'", 1, desc(1), dt_class_mismatch},
        ParseCase{"DATE '2003-11-15'", 2, desc(2), dt_class_mismatch},
        ParseCase{"TIMESTAMP '2003-11-15 12:30:45'", 1, desc(1), dt_ok, "C0 82 00 31 11 50"},
        ParseCase{"TIMESTAMP '2003-11-15 12:30:45.5'", 2, desc(2), dt_ok, "C0 61 23 04 50"},
        ParseCase{"TIMESTAMP '2003-11-15 12:30:45.1234567'", 3, desc(3, 0, 9), dt_ok,
                  "C0 E2 00 31 11 51 23 04 51 23 45 60 00"},
        ParseCase{"INTERVAL '5' DAY TO HOUR", 11, desc(11), dt_syntax},
        ParseCase{"INTERVAL '1 5' DAY  TO HOUR", 11, desc(11), dt_syntax},
        ParseCase{"interval '1 5' day to hour", 11, desc(11), dt_ok, nullptr, 104400, 0},
        ParseCase{"DATE '2003-11-15", 1, desc(1), dt_syntax},
        ParseCase{"DATE '2003-11-15' ;", 1, desc(1), dt_ok, "C0 82 00 31 11 50"},
        ParseCase{"DATES '2003-11-15'", 1, desc(1), dt_syntax},
        ParseCase{"INTERVAL '1-6' YEAR TO MONTH", 10, desc(10, 4), dt_ok, nullptr, 18, 0},
        ParseCase{"INTERVAL '1-6' YEAR TO MONTH", 6, desc(6), dt_class_mismatch},
        ParseCase{"INTERVAL '1-6' YEAR TO MONTH", 1, desc(1), dt_class_mismatch},
        ParseCase{"INTERVAL '1' YEAR TO DAY", 4, desc(4), dt_bad_arg},
        ParseCase{"INTERVAL '-12.345' SECOND(2,3)", 9, desc(9, 2, 6), dt_ok, nullptr, -12, -345000000},
        ParseCase{"INTERVAL '1 12:30:15.5' DAY TO SECOND", 6, desc(6), dt_ok, nullptr, 86400, 0},
        ParseCase{"INTERVAL '1 12:30:15.5' DAY TO SECOND", 11, desc(11), dt_ok, nullptr, 129600, 0},
        ParseCase{"INTERVAL '123' YEAR(3)", 4, desc(4), dt_above},
        ParseCase{"INTERVAL '-123' YEAR(3)", 4, desc(4), dt_below},
        ParseCase{"INTERVAL '99' MINUTE", 15, desc(15, 2, 0), dt_ok, nullptr, 5940, 0},
        ParseCase{"INTERVAL '1' DAY(40) TO SECOND(9)", 13, desc(13), dt_bad_arg}));

// The limit is tested before a token is read, not while its words are stored. The words before
// (1,2) number 15, which is below 17, so its three words still go in and make 18; the end token
// lands at index 18 and "$ DAY" is not reached. At worst a three-word token starts at 16 words,
// giving 19 plus the end token, which is why the array needs token_limit + 3 words.
TEST(Tokens, ReadsTheAuxiliaryForm) {
  const std::string text = "INTERVAL '1-6'  YEAR(4) TO MONTH (1,2)$ DAY";
  std::array<std::int32_t, token_capacity> tokens{};
  ASSERT_EQ(mdrtdc_lexicalize(dttest::bytes_of(text), static_cast<std::int32_t>(text.size()), tokens.data(),
                              token_limit),
            dt_ok);
  const std::array<std::int32_t, 18> expected = {6, 7, 3, 0, 3, 1, 7, 8, 15, 4, 7, 9, 7, 10, 7, 16, 1, 2};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tokens[i], expected[i]) << i;
  EXPECT_EQ(tokens[18], tok_end);  // the 17-word limit ended reading after the (1,2) token
}

// A malformed token such as (x) ends the list without being stored, and the call still returns
// dt_ok; it is left to the grammar to refuse the shortened list. An unclosed string, by contrast,
// fails at once.
TEST(Tokens, StopsAtALexicalErrorAndRejectsAnOpenString) {
  const std::string text = "DATE (x) '1'";
  std::array<std::int32_t, token_capacity> tokens{};
  ASSERT_EQ(mdrtdc_lexicalize(dttest::bytes_of(text), static_cast<std::int32_t>(text.size()), tokens.data(),
                              token_limit),
            dt_ok);
  EXPECT_EQ(tokens[0], tok_date);
  EXPECT_EQ(tokens[1], tok_blank);
  EXPECT_EQ(tokens[2], tok_end);
  const std::string open = "DATE '2003";
  EXPECT_EQ(mdrtdc_lexicalize(dttest::bytes_of(open), static_cast<std::int32_t>(open.size()), tokens.data(),
                              token_limit),
            dt_syntax);
}

// Only the keyword and qualifier are judged, so '1' serves as the text even for a TIMESTAMP.
// Defaults are a leading precision of 2 and a fraction precision of 6, but 0 for TIME. A blank is
// required before TO, and HOUR as the closing field takes no precision. MONTH TO SECOND is well
// formed yet names no type, hence dt_ok with type 0, which callers must check separately.
TEST(Grammar, DerivesTypeAndPrecisionsOfQualifiers) {
  struct Case {
    const char* text;
    std::int32_t status, type, leading, fraction;
  };
  const Case cases[] = {
      {"TIMESTAMP '1'", dt_ok, 3, 0, 6},
      {" TIME '1' ", dt_ok, 2, 0, 0},
      {"INTERVAL '1' SECOND", dt_ok, 9, 2, 6},
      {"INTERVAL '1' SECOND(4)", dt_ok, 9, 4, 6},
      {"INTERVAL '1' SECOND(4,2)", dt_ok, 9, 4, 2},
      {"INTERVAL '1' DAY(3) TO SECOND(1)", dt_ok, 13, 3, 1},
      {"INTERVAL '1' MINUTE TO SECOND", dt_ok, 16, 2, 6},
      {"INTERVAL '1' HOUR TO MINUTE", dt_ok, 14, 2, 0},
      {"INTERVAL '1' YEAR(4)TO MONTH", dt_syntax, 0, 0, 0},
      {"INTERVAL '1' DAY TO HOUR(2)", dt_syntax, 0, 0, 0},
      {"INTERVAL '1' SECOND(4,2) TO SECOND", dt_syntax, 0, 0, 0},
      {"INTERVAL '1' MONTH TO SECOND", dt_ok, 0, 2, 0},
      {"INTERVAL '1'", dt_syntax, 0, 0, 0},
      {"DATE", dt_syntax, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // None of these is an expected result, so an output left unwritten shows up in a successful
    // case.
    std::int32_t status = 99, type = -1, leading = -1, fraction = -1;
    const std::string text = c.text;
    mdrtdc_determine_type(&status, &leading, &fraction, dttest::bytes_of(text), 0,
                          static_cast<std::int32_t>(text.size()), &type);
    EXPECT_EQ(status, c.status) << c.text;
    // After a failure the other outputs are not compared; the zeros in those rows are fillers.
    if (status != dt_ok) continue;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(leading, c.leading) << c.text;
    EXPECT_EQ(fraction, c.fraction) << c.text;
  }
}

// The sixteen digits are fourteen for date and time plus the fraction 12, stored as .12 at scale
// 2. A TIME target takes the same string and skips its date digits.
TEST(ClockDigits, BuildTimestampsAndTimes) {
  const std::string digits = "2003111512304512";
  Value ts;
  ts.d = desc(3, 0, 2);
  std::int32_t offset = 0;
  std::int32_t length = 16;
  mdrdtc(&ts.status, ts.data(), ts.dp(), dttest::bytes_of(digits), &offset, &length);
  EXPECT_EQ(ts.status, dt_ok);
  EXPECT_EQ(hex(ts), "C0 E2 00 31 11 51 23 04 51 20");
  Value t;
  t.d = desc(2, 0, 2);
  mdrdtc_c(&t.status, t.data(), t.dp(), dttest::bytes_of(digits), 0, 16);
  EXPECT_EQ(t.status, dt_ok);
  EXPECT_EQ(hex(t), "C0 61 23 04 51 20");
  // Thirteen digits are one short of the required fourteen.
  mdrdtc_c(&t.status, t.data(), t.dp(), dttest::bytes_of(digits), 0, 13);
  EXPECT_EQ(t.status, dt_bad_arg);
  // The digits are long enough here, so the refusal comes from the interval class of the target.
  Value iv;
  iv.d = desc(6);
  mdrdtc_c(&iv.status, iv.data(), iv.dp(), dttest::bytes_of(digits), 0, 16);
  EXPECT_EQ(iv.status, dt_bad_arg);
}

using tavik::testing::SessionClock;

// A TIME literal read as a TIMESTAMP takes its date from the clock.
dttest::Value time_as_timestamp(void (*convert)(std::int32_t*, std::uint8_t*, std::int32_t*,
                                                const std::uint8_t*, std::int32_t, std::int32_t,
                                                std::int32_t)) {
  dttest::Value v;
  v.d = dttest::desc(3);
  const std::string literal = "TIME '10:00:00'";
  convert(&v.status, v.data(), v.dp(), dttest::bytes_of(literal), 0,
          static_cast<std::int32_t>(literal.size()), 3);
  // The whole Value is returned, so the caller can check status and text together.
  return v;
}

TEST_F(SessionClock, LiteralTakesTheDateOfTheStatementClock) {
  set_clock(100, "2003123123595999");
  dttest::Value v = time_as_timestamp(dgtdc1_c);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(dttest::format(v, 3), "2003-12-31 10:00:00");
  // This time is one second past the digits set above and already in the next year; a date taken
  // from it would have given 2004-01-01 for the literal.
  EXPECT_EQ(session_time(), "2004010100000099");
}

TEST(ToolClock, LiteralTakesTheDateOfTheToolsClock) {
  // In a test mode the tools' clock starts on 1990-12-24; its state is per process.
  tavik::testing::ChildRun run = tavik::testing::run_on_pipes(
      [] {
        // Set inside the child, before its first conversion, so the clock there starts under these
        // settings.
        tavik::testing::set_env({{"TAVIK_TM_MODE", "TIMMOD"}, {"TAVIK_TM_STARTTIME", nullptr}});
        dttest::Value by_value = time_as_timestamp(mdrtdc_c);
        // mdrtdc takes offset, length and mode by pointer. The lambda adapts it and captures
        // nothing, which lets it convert to the plain function pointer expected here.
        dttest::Value by_reference = time_as_timestamp(
            [](std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
               std::int32_t offset, std::int32_t length,
               std::int32_t mode) { mdrtdc(status, target, desc, text, &offset, &length, &mode); });
        // The child reports through its returned text, and the comparison is made in the parent.
        return std::to_string(by_value.status) + " " + dttest::format(by_value, 3) + "|" +
               std::to_string(by_reference.status) + " " + dttest::format(by_reference, 3);
      },
      "");
  EXPECT_EQ(run.result, "0 1990-12-24 10:00:00|0 1990-12-24 10:00:00");
}

}  // namespace
