// Tests of the character-position routines: numbers and dates in fields, the clock and
// time stamp parts, searches, comparison, moves and translation tables.
#include "types/cast/char_position.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Gives the routines a writable view of the string's own storage, so they edit it in place. The
// pointer holds only while the string is alive and not resized.
std::uint8_t* bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
// String literals come back const, so they can serve only as input fields, stamps or search texts,
// never as the buffer written to.
const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

TEST(CharPosition, IntegerIntoField) {
  // INT_MIN needs 11 characters, so positions 2..12 just hold it, while 2..11 is one short and
  // fills with "*". The sign of the value then picks the status: 12345 in three positions gives
  // -2, INT_MIN gives -3.
  struct Case {
    std::int32_t value, from, to, status;
    const char* field;  // positions from..to afterwards
  } cases[] = {
      {INT_MIN, 2, 12, 0, "-2147483648"}, {INT_MIN, 2, 11, -3, "**********"}, {42, 2, 6, 0, "   42"},
      {-7, 1, 2, 0, "-7"},                 {12345, 1, 3, -2, "***"},            {0, 3, 3, 0, "0"},
      {5, 4, 3, -4, ""},                   {5, 0, 3, -4, ""},
  };
  for (const Case& c : cases) {
    std::string buf(16, '.');
    std::int32_t st[2];
    lccfi1_c(st, bytes(buf), c.from, c.to, c.value);
    EXPECT_EQ(st[0], c.status) << c.value;
    // For -4 the whole buffer must still be dots. The conditional also keeps substr from being
    // called with from - 1 when from is 0, which would throw.
    const std::string expected = c.status == -4 ? std::string(16, '.') : c.field;
    EXPECT_EQ(c.status == -4 ? buf : buf.substr(c.from - 1, c.to - c.from + 1), expected) << c.value;
  }
}

TEST(CharPosition, DoubleIntoField) {
  std::string buf(14, '.');
  std::int32_t st[2];
  // Positions 2..13 are exactly the 12 characters of " 1.5000E+000"; the dots left at 1 and 14
  // show that nothing outside the field was written.
  lccff1_c(st, bytes(buf), 2, 13, 1.5);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(buf, ". 1.5000E+000.");
  lccff1_c(st, bytes(buf), 1, 7, -2.0);
  EXPECT_EQ(st[0], -3);
  EXPECT_EQ(buf.substr(0, 7), "*******");
  // Zero counts as not negative, so the narrow field gives -2 here and not -3.
  lccff1_c(st, bytes(buf), 1, 7, 0.0);
  EXPECT_EQ(st[0], -2);
  lccff1_c(st, bytes(buf), 3, 2, 1.0);
  EXPECT_EQ(st[0], -4);
}

TEST(CharPosition, NumbersFromField) {
  struct Case {
    const char* text;
    std::int32_t status, value;
  } cases[] = {{" 123 ", 0, 123},  {"-17", 0, -17},      {"abc", -1, 0},
               {"   ", -1, 0},     {"99999999999", -2, 0}, {"-99999999999", -3, 0}};
  for (const Case& c : cases) {
    // The "#" at position 1 makes the text start at position 2, so a routine that took positions
    // as 0-based would read it and fail. The buffer size is then also the last position.
    std::string buf = std::string("#") + c.text;
    std::int32_t st[2];
    const std::int32_t v = lcifc1_c(st, bytes(buf), 2, static_cast<std::int32_t>(buf.size()));
    EXPECT_EQ(st[0], c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::int32_t st[2];
  lcifc1_c(st, bytes("12"), 0, 2);
  EXPECT_EQ(st[0], -4);

  struct DoubleCase {
    const char* text;
    std::int32_t status;
    double value;
  } doubles[] = {{" 1.5", 0, 1.5}, {"-2.5E3 ", 0, -2500.0}, {"    ", -1, 0}, {"x1", -1, 0}, {"1E400", -2, 0}};
  for (const DoubleCase& c : doubles) {
    // 42.0 is a marker: a failing conversion must leave it untouched.
    double v = 42.0;
    lcffc1_c(st, &v, bytes(c.text), 1, static_cast<std::int32_t>(std::strlen(c.text)));
    EXPECT_EQ(st[0], c.status) << c.text;
    EXPECT_EQ(v, c.status == 0 ? c.value : 42.0) << c.text;
  }
}

TEST(CharPosition, DayNumbers) {
  // Day 60 is 31 days of January plus 29 of February, as year 0 is a leap year. INT_MAX lies
  // millions of years on, past the four-digit limit.
  struct Case {
    std::int32_t day, width, status;
    const char* field;
  } cases[] = {{730486, 8, 0, "20000101"}, {730486, 10, 0, "20000101  "}, {730486, 4, 0, "2000"},
               {1, 8, 0, "00000101"},      {60, 8, 0, "00000229"},       {0, 8, -6, ""},
               {730486, 0, -4, ""},        {INT_MAX, 8, -6, ""}};
  for (const Case& c : cases) {
    std::string buf(12, '.');
    std::int32_t st[2];
    // The field starts at position 2, so width 0 gives to = 1, an empty field.
    ldcfj1_c(st, bytes(buf), 2, c.width + 1, c.day);
    EXPECT_EQ(st[0], c.status) << c.day;
    if (c.status == 0) {
      EXPECT_EQ(buf.substr(1, c.width), c.field) << c.day;
    }
  }
  // 20000229 is 730486 + 31 + 28 = 730545. In "-0010101" the year characters "-001" read as the
  // valid number -1, so it is the test for a negative year that rejects it.
  struct Text {
    const char* text;
    std::int32_t status, day;
  } texts[] = {{"20000101", 0, 730486}, {"20000229", 0, 730545}, {"20000230", -6, 0}, {"19000229", -6, 0},
               {"00000229", 0, 60},      {"20001301", -6, 0},     {"2000ab01", -6, 0}, {"-0010101", -6, 0}};
  for (const Text& t : texts) {
    std::int32_t st[2];
    EXPECT_EQ(ldjfc1_c(st, bytes(t.text), 1, 8), t.day) << t.text;
    EXPECT_EQ(st[0], t.status) << t.text;
  }
  std::int32_t st[2];
  ldjfc1_c(st, bytes("2000010"), 1, 7);
  EXPECT_EQ(st[0], -4);
  // Round trip across leap years, century years and the year-zero start.
  for (std::int32_t day = 1; day < 800000; day += 367) {
    std::string buf(8, ' ');
    ldcfj1_c(st, bytes(buf), 1, 8, day);
    ASSERT_EQ(ldjfc1_c(st, bytes(buf), 1, 8), day) << buf;
  }
}

TEST(CharPosition, ClockAndTimeStampParts) {
  std::string buf(23, '.');
  std::int32_t st[2];
  // The clock's value is unpredictable, so only the shape is checked: 20 digits at indexes 1..20,
  // then two blanks because the field has 22 positions.
  ldgct1_c(st, bytes(buf), 2, 23);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(buf.find_first_not_of("0123456789", 1), 21U) << buf;
  EXPECT_EQ(buf.substr(17), "0000  ");
  const char* stamp = "19991231235958";
  std::string out(20, '.');
  // Unlike the positions elsewhere, the offset counts from 0: the date fills indexes 1..10 and the
  // time 11..18, leaving a dot at either end.
  lrfda0_c(st, bytes(out), 1, bytes(stamp));
  lrfti0_c(st, bytes(out), 11, bytes(stamp));
  EXPECT_EQ(out, ".1999-12-3123:59:58.");
}

TEST(CharPosition, CompareAndSearch) {
  std::int32_t st[2];
  // A differing byte decides before length does, so "b" is greater than "abc"; length counts only
  // when the shorter text is a prefix of the other.
  struct Compare {
    const char *a, *b;
    std::int32_t result;
  } compares[] = {{"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "abc", 0}, {"b", "abc", 1}, {"", "", 0}, {"a", "", 1}};
  for (const Compare& c : compares) {
    const auto la = static_cast<std::int32_t>(std::strlen(c.a));
    const auto lb = static_cast<std::int32_t>(std::strlen(c.b));
    EXPECT_EQ(lsccs1_c(st, bytes(c.a), 1, la, bytes(c.b), 1, lb), c.result) << c.a << "/" << c.b;
  }
  // Positions are those of the buffer; the field is positions 2..9 of "xxabcabcxx".
  const std::uint8_t* hay = bytes("xxabcabcxx");
  EXPECT_EQ(lsffc1_c(st, hay, 2, 9, 'c'), 5);
  EXPECT_EQ(lsflc1_c(st, hay, 2, 9, 'c'), 8);
  // Not found is to + 1 = 10. For the empty field 4..3 below, the same rule gives 4.
  EXPECT_EQ(lsffc1_c(st, hay, 2, 9, 'z'), 10);
  EXPECT_EQ(lsflc1_c(st, hay, 4, 3, 'c'), 4);
  EXPECT_EQ(lsffs1_c(st, hay, 2, 9, bytes("bc"), 1, 2), 4);
  EXPECT_EQ(lsfls1_c(st, hay, 2, 9, bytes("bc"), 1, 2), 7);
  // The match at 8..9 ends on the field's last position, the latest start a two-byte text can
  // have.
  EXPECT_EQ(lsffs1_c(st, hay, 2, 9, bytes("cx"), 1, 2), 8);
  EXPECT_EQ(lsffs1_c(st, hay, 2, 9, bytes("xa"), 1, 2), 2);
  // The only "xa" starts at position 2, just before this field, so it must not be found.
  EXPECT_EQ(lsffs1_c(st, hay, 3, 9, bytes("xa"), 1, 2), 10);
  EXPECT_EQ(lsfls1_c(st, hay, 2, 9, bytes("bc"), 1, 0), 10);
  const std::uint8_t* blanks = bytes("  ab  ");
  EXPECT_EQ(lsslc1_c(st, blanks, 1, 6, ' '), 3);
  EXPECT_EQ(lsstc1_c(st, blanks, 1, 6, ' '), 4);
  EXPECT_EQ(lsslc1_c(st, blanks, 1, 2, ' '), 3);
  // The last search found nothing, yet its status is 0: a miss shows only in the returned
  // position.
  EXPECT_EQ(st[0], 0);
}

TEST(CharPosition, MoveBytesAndTranslate) {
  std::string buf = "..........";
  std::int32_t st[2];
  lsmcs1_c(st, bytes(buf), 2, 4, bytes("abcdef"), 1, 6, '-');
  lsmcs1_c(st, bytes(buf), 6, 9, bytes("xy"), 1, 2, '-');
  EXPECT_EQ(buf, ".abc.xy--.");
  // Positions 2..7 hold "abc.xy" and move one place left. Position 7 lies outside the target and
  // keeps its "y", hence the double y.
  lsmcs1_c(st, bytes(buf), 1, 6, bytes(buf), 2, 7, ' ');  // overlapping
  EXPECT_EQ(buf, "abc.xyy--.");
  lcbfi1_c(st, bytes(buf), 10, '!');
  EXPECT_EQ(lcifb1_c(st, bytes(buf), 10), '!');
  lcbfi1_c(st, bytes(buf), 0, '!');
  EXPECT_EQ(st[0], -4);

  // For "RV", "a" is 97 and becomes 256 - 97 = 159, or 0x9f; 0x01 and 0xff change places.
  struct Table {
    const char* name;
    std::string expected;  // translation of "aZ~\x01\xff"
  } tables[] = {{"NO", "aZ~\x01\xff"}, {"LO", "az~\x01\xff"}, {"UP", "AZ~\x01\xff"},
                {"PR", "aZ~~~"},       {"RV", "\x9f\xa6\x82\xff\x01"}};
  for (const Table& t : tables) {
    std::uint8_t table[256];
    lstti1(st, table, t.name);
    ASSERT_EQ(st[0], 0) << t.name;
    // The "#" at both ends must survive, as only positions 2..6 are translated. It also ends the
    // \xff escape, which would take in a following hex digit.
    std::string text = "#aZ~\x01\xff#";
    lstcs1_c(st, bytes(text), 2, 6, table);
    EXPECT_EQ(text, "#" + t.expected + "#") << t.name;
  }
  std::uint8_t table[256];
  lstti1(st, table, "XX");
  EXPECT_EQ(st[0], -5);
  lstti1(st, table, "O\\");
  EXPECT_EQ(st[0], -5);
}

}  // namespace
