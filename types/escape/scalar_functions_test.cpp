// Tests of the scalar functions: what each becomes at the server version levels that
// choose its form or refuse it, the conversion types and interval keywords, argument
// copies and parameter markers, and the forms that move text (LOCATE with a start
// position, TIMESTAMPDIFF).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "types/escape/escape_test_support.h"
#include "types/escape/pieces.h"
#include "types/escape/translator.h"

namespace {

using namespace tavik;
using tavik::testing::check_all;
using tavik::testing::translate;
using tavik::testing::translate_at;

// Status expected in rows where the server level has no form for the function. Those rows carry
// nullptr in the last column, since there is no translated text to compare. Other refusals, such
// as a bad interval keyword or a wrong argument count, have their own codes and are written out in
// the rows.
constexpr std::int32_t refused = nas_function_unsupported;

TEST(ScalarFunctions, StringFunctions) {
  // The first column is the level that picks the form, so a call listed twice pins the point where
  // the form changes: RIGHT is TAIL at 4 but a SUBSTRING at 0. With s of 5 characters and a count
  // of 2 that SUBSTRING starts at 5-(2)+1 = 4 and yields characters 4 and 5. The parentheses
  // around the count keep an argument such as n-1 a single operand of the subtraction. The CONCAT
  // row shows a nested clause being translated in place inside the outer one.
  check_all({
      {4, "{fn ASCII(a)}", 0, "ASCII_CODE(a)"},
      {2, "{fn ASCII(a)}", refused, nullptr},
      {6, "{fn BIT_LENGTH(a)}", 0, "OCTET_LENGTH(a)*8"},
      {4, "{fn BIT_LENGTH(a)}", 0, "CHAR_LENGTH(a)*8"},
      {4, "{fn CHAR(65)}", 0, "ASCII_CHAR(65)"},
      {0, "{fn CHAR_LENGTH(a)} {fn CHARACTER_LENGTH(a)}", 0, "CHAR_LENGTH(a) CHAR_LENGTH(a)"},
      {0, "{fn CONCAT('a', {fn UCASE(b)})}", 0, "(('a')||(UPPER(b)))"},
      {8, "{fn DIFFERENCE(a,b)}", 0, "(CAST(SOUNDEX(a) AS INTEGER(6))-CAST(SOUNDEX(b) AS INTEGER(6)))"},
      {6, "{fn DIFFERENCE(a,b)}", refused, nullptr},
      {4, "{fn INSERT(s,2,3,'XY')}", 0, "PASTE(s,2,3,'XY')"},
      {0, "select {fn ucase(name)} from t", 0, "select UPPER(name) from t"},
      {0, "{fn LCASE(a)}", 0, "LOWER(a)"},
      {0, "{fn LEFT(s,3)}", 0, "SUBSTRING(s FROM 1 FOR 3)"},
      {0, "{fn LENGTH(s)}", 0, "CHAR_LENGTH(TRIM(TRAILING FROM s))"},
      {4, "{fn LOCATE('x',s)}", 0, "POSITION('x' IN SUBSTRING(s FROM 1))"},
      {0, "{fn LTRIM(s)} {fn RTRIM(s)}", 0, "TRIM(LEADING FROM s) TRIM(TRAILING FROM s)"},
      {6, "{fn OCTET_LENGTH(s)}", 0, "OCTET_LENGTH(s)"},
      {4, "{fn OCTET_LENGTH(s)}", 0, "CHAR_LENGTH(s)"},
      {4, "{fn POSITION('x' IN s)}", 0, "POSITION('x' IN s)"},
      {4, "{fn REPEAT(s,3)}", 0, "REPEAT(s,3)"},
      {4, "{fn REPLACE(s,'a','b')}", 0, "REPLACE(s,'a','b')"},
      {4, "{fn RIGHT(s,2)}", 0, "TAIL(s,2)"},
      {0, "{fn RIGHT(s,2)}", 0, "SUBSTRING(s FROM CHAR_LENGTH(s)-(2)+1 FOR CHAR_LENGTH(s))"},
      {8, "{fn SOUNDEX(s)}", 0, "SOUNDEX(s)"},
      {4, "{fn SPACE(3)}", 0, "REPEAT(' ',3)"},
      {0, "{fn SUBSTRING(s,2,3)}", 0, "SUBSTRING(s FROM 2 FOR 3)"},
      {0, "{fn UCASE(a)}", 0, "UPPER(a)"},
  });
}

TEST(ScalarFunctions, NumericFunctions) {
  // The CASE forms of ABS and SIGN at level 2 repeat x, which is why a parameter marker is refused
  // there but accepted in the plain ABS(x) of level 4. In the RAND form the e0 suffix makes the
  // divisor an approximate number, so the quotient keeps its fraction instead of being an integer
  // division.
  check_all({
      {4, "{fn ABS(x)}", 0, "ABS(x)"},
      {2, "{fn ABS(x)}", 0, "CASE WHEN (x<0) THEN -(x) ELSE x END"},
      {4, "{fn ACOS(x)} {fn ASIN(x)} {fn ATAN(x)} {fn ATAN2(y,x)}", 0, "DACOS(x) DASIN(x) DATAN(x) DATAN2(y,x)"},
      {4, "{fn CEILING(x)} {fn COS(x)} {fn COT(x)} {fn DEGREES(x)}", 0, "CEILING(x) DCOS(x) DCOT(x) DDEGREES(x)"},
      {4, "{fn EXP(x)} {fn FLOOR(x)} {fn LOG(x)} {fn LOG10(x)}", 0, "DEXP(x) FLOOR(x) DLOG(x) DLOG10(x)"},
      {4, "{fn MOD(a,b)} {fn POWER(a,b)} {fn RADIANS(x)}", 0, "MOD(a,b) DPOWER(a,b) DRADIANS(x)"},
      {4, "{fn ROUND(x,2)} {fn SIN(x)} {fn SQRT(x)} {fn TAN(x)}", 0, "ROUND(x,2) DSIN(x) DSQRT(x) DTAN(x)"},
      {4, "{fn TRUNCATE(x,2)}", 0, "TRUNCATE(x,2)"},
      {2, "{fn SQRT(x)}", refused, nullptr},
      {0, "{fn PI()}", 0, "3.14159265358979323846264338327950288419716940"},
      {8, "{fn RAND()} {fn RAND(7)}", 0,
       "cast(IRAND()/2147483648e0 AS DOUBLE PRECISION) cast(IRAND(7)/2147483648e0 AS DOUBLE PRECISION)"},
      {6, "{fn RAND()}", refused, nullptr},
      {4, "{fn SIGN(x)}", 0, "SIGN(x)"},
      {2, "{fn SIGN(x)}", 0, "CASE WHEN (x>0) THEN 1 WHEN (x=0) THEN 0 ELSE -1 END"},
  });
}

TEST(ScalarFunctions, DateAndTimeFunctions) {
  // The weekday forms count days from 0001-01-01, a Monday in the Gregorian calendar extended
  // backwards. That day gives MOD(0+1,7)+1 = 2, Monday, and the sixth day after it gives
  // MOD(6+1,7)+1 = 1, Sunday, so DAYNAME must map 1 to Sunday. QUARTER relies on integer division:
  // May gives (5-1)/3+1 = 2 and December (12-1)/3+1 = 4. TIMESTAMPADD has no quarter interval to
  // cast to, so the count is multiplied by 3 and cast to months.
  check_all({
      {4, "{fn CURDATE()} {fn CURRENT_DATE} {fn CURRENT_DATE()}", 0, "CURRENT_DATE CURRENT_DATE CURRENT_DATE"},
      {62, "{fn CURRENT_TIME} {fn CURRENT_TIME()} {fn CURRENT_TIME(3)}", 0, "LOCALTIME LOCALTIME LOCALTIME (3)"},
      {6, "{fn CURRENT_TIMESTAMP(6)} {fn CURTIME()}", 0, "CURRENT_TIMESTAMP (6) CURRENT_TIME"},
      {62, "{fn CURRENT_TIMESTAMP} {fn CURTIME()}", 0, "LOCALTIMESTAMP LOCALTIME"},
      {4, "{fn DAYNAME(d)}", 0,
       "TRIM(CASE(MOD(CAST((CAST(d AS DATE)-DATE'0001-01-01') DAY(7) AS INTEGER)+1,7)+1) WHEN 2 THEN "
       "'Monday' WHEN 3 THEN 'Tuesday' WHEN 4 THEN 'Wednesday' WHEN 5 THEN 'Thursday' WHEN 6 THEN 'Friday' "
       "WHEN 7 THEN 'Saturday' WHEN 1 THEN 'Sunday' END)"},
      {4, "{fn DAYOFMONTH(d)}", 0, "EXTRACT(DAY FROM CAST(d AS DATE))"},
      {4, "{fn DAYOFWEEK(d)}", 0, "(MOD(CAST(((CAST(d AS DATE)-DATE'0001-01-01') DAY(7)) AS INTEGER)+1,7)+1)"},
      {4, "{fn DAYOFYEAR(d)}", 0, "DAYOFYEAR(CAST(d AS DATE))"},
      {4, "{fn EXTRACT(YEAR FROM d)}", 0, "EXTRACT(YEAR FROM d)"},
      {4, "{fn HOUR(t)} {fn MINUTE(t)}", 0,
       "EXTRACT(HOUR FROM CAST(t AS TIME(0))) EXTRACT(MINUTE FROM CAST(t AS TIME(0)))"},
      {4, "{fn MONTH(d)} {fn YEAR(d)} {fn WEEK(d)}", 0,
       "EXTRACT(MONTH FROM CAST(d AS DATE)) EXTRACT(YEAR FROM CAST(d AS DATE)) WEEK(CAST(d AS DATE))"},
      {4, "{fn MONTHNAME(d)}", 0,
       "TRIM(CASE EXTRACT(MONTH FROM CAST(d AS DATE)) WHEN 1 THEN 'January' WHEN 2 THEN 'February' WHEN 3 "
       "THEN 'March' WHEN 4 THEN 'April' WHEN 5 THEN 'May' WHEN 6 THEN 'June' WHEN 7 THEN 'July' WHEN 8 "
       "THEN 'August' WHEN 9 THEN 'September' WHEN 10 THEN 'October' WHEN 11 THEN 'November' WHEN 12 THEN "
       "'December' END)"},
      {62, "{fn NOW()}", 0, "CAST(LOCALTIMESTAMP AS TIMESTAMP(9))"},
      {6, "{fn NOW()}", 0, "CAST(CURRENT_TIMESTAMP AS TIMESTAMP(9))"},
      {2, "{fn NOW()}", refused, nullptr},
      {4, "{fn QUARTER(d)}", 0, "((EXTRACT(MONTH FROM CAST(d AS DATE))-1)/3+1)"},
      {4, "{fn SECOND(t)}", 0, "CAST(EXTRACT(SECOND FROM CAST(t AS TIME(0))) AS INTEGER)"},
      {62, "{fn TIMESTAMPADD(SQL_TSI_DAY, 3, ts)}", 0, "(CAST((3) AS INTERVAL DAY(7))+CAST(ts AS TIMESTAMP()))"},
      {4, "{fn TIMESTAMPADD(SQL_TSI_QUARTER, n, ts)}", 0,
       "(CAST((n)*3.0 AS INTERVAL MONTH(6))+CAST(ts AS TIMESTAMP(9)))"},
      {62, "{fn TIMESTAMPADD(MYUNIT, 1, t)}", nas_bad_timestampadd_unit, nullptr},
      {62, "{fn TIMESTAMPDIFF(MYUNIT, t1, t2)}", nas_bad_timestampdiff_unit, nullptr},
  });
}

// TIMESTAMPDIFF(i, t1, t2) is t2 - t1: the arguments arrive as t1, t2 and are exchanged.
TEST(ScalarFunctions, TimestampDiffPutsTheSecondArgumentFirst) {
  // Each operand is cast to a timestamp before the subtraction, and the unit after the parentheses
  // sets the interval in which the difference is expressed. Weeks are taken as days divided by 7,
  // so 21 days give 3. In the week row the first argument is itself a clause, which shows that the
  // exchange moves the translated text, not the input text.
  check_all({
      {62, "{fn TIMESTAMPDIFF(SQL_TSI_DAY, t1, t2)}", 0,
       "CAST(((CAST(t2 AS TIMESTAMP(9))-CAST(t1 AS TIMESTAMP(9))) DAY(7)) AS INTEGER)"},
      {62, "x={fn TIMESTAMPDIFF(SQL_TSI_WEEK, {fn NOW()}, f(b)+1)}", 0,
       "x = CAST(((CAST(f (b)+1 AS TIMESTAMP(9))-CAST(CAST(LOCALTIMESTAMP AS TIMESTAMP(9)) AS TIMESTAMP(9))) "
       "DAY(7))/7 AS INTEGER)"},
      // Arguments that end without a word take no blank before the following piece.
      {62, "{fn TIMESTAMPDIFF(SQL_TSI_SECOND, x%, y)}", 0,
       "CAST(((CAST(y AS TIMESTAMP(9))-CAST(x%AS TIMESTAMP(9))) SECOND(12,0)) AS INTEGER)"},
      {62, "{fn TIMESTAMPDIFF(SQL_TSI_SECOND, y, x%)}", 0,
       "CAST(((CAST(x%AS TIMESTAMP(9))-CAST(y AS TIMESTAMP(9))) SECOND(12,0)) AS INTEGER)"},
      {62, "{fn UCASE({fn TIMESTAMPDIFF(SQL_TSI_HOUR, ?, ?)})}", 0,
       "UPPER(CAST(((CAST(? AS TIMESTAMP(9))-CAST(? AS TIMESTAMP(9))) HOUR(8)) AS INTEGER))"},
  });
  // Cut inside the arguments, the text cannot be put in order: it ends in blanks there.
  const char* input = "select {fn TIMESTAMPDIFF(SQL_TSI_DAY, t1, t2)}";
  // The uncut run supplies the length that the cut run must still report, so a caller can learn
  // the needed buffer size from a truncated result.
  const auto whole = translate(input);
  const auto cut = translate(input, tavik::testing::engine_mode, 24);
  EXPECT_EQ(cut.status, nas_truncated);
  EXPECT_EQ(cut.length, whole.length);
  // The fixed text up to the first argument is 19 characters long, and the remaining 5 of the 24
  // are blanks. Text of t1 left there would be misleading, because t2 belongs in that place.
  EXPECT_EQ(cut.text, "select CAST(((CAST(     ");
}

TEST(ScalarFunctions, SystemFunctionsAndConversions) {
  // One type name can have a different target per level: SQL_TINYINT is INTEGER(3) at 6 and
  // ODBC.TINYINT at 8. SQL_BIT has a form at 8 but is a bad type at 6. SQL_TSI_DAY is a known
  // keyword, yet it names an interval unit and not a type, so it fails with the same code as the
  // unknown MYTYPE.
  check_all({
      {0, "{fn IFNULL(a,0)} {fn USER()}", 0, "COALESCE(a,0) TRIM(USER)"},
      {0, "{fn CONVERT(x, SQL_INTEGER)}", 0, "CAST(x AS INTEGER)"},
      {2, "{fn CONVERT(x, SQL_CHAR)}", 0, "CAST(x AS CHARACTER())"},
      {0, "{fn CONVERT(x, SQL_CHAR)}", 0, "CAST(x AS CHARACTER(256))"},
      {0, "{fn CONVERT(x, SQL_VARCHAR)}", 0, "CAST(x AS CHARACTER VARYING(256))"},
      {8, "{fn CONVERT(x, SQL_LONGVARCHAR)}", 0, "CAST(x AS CHARACTER LARGE OBJECT)"},
      {6, "{fn CONVERT(x, SQL_BIGINT)} {fn CONVERT(x, SQL_TINYINT)}", 0,
       "CAST(x AS INTEGER(19)) CAST(x AS INTEGER(3))"},
      {8, "{fn CONVERT(x, SQL_TINYINT)} {fn CONVERT(x, SQL_BIT)}", 0, "CAST(x AS ODBC.TINYINT) CAST(x AS ODBC.BIT)"},
      {0, "{fn CONVERT(x, SQL_TYPE_TIMESTAMP)} {fn CONVERT(x, SQL_INTERVAL_DAY_TO_SECOND)}", 0,
       "CAST(x AS TIMESTAMP(9)) CAST(x AS INTERVAL DAY(7) TO SECOND(9))"},
      {8, "{fn CONVERT(x, SQL_WVARCHAR)}", 0, "CAST(x AS NATIONAL CHARACTER VARYING())"},
      {6, "{fn CONVERT(x, SQL_BINARY)}", nas_binary_unsupported, nullptr},
      {6, "{fn CONVERT(x, SQL_WCHAR)}", nas_wide_unsupported, nullptr},
      {6, "{fn CONVERT(x, SQL_BIT)}", nas_bad_convert_type, nullptr},
      {62, "{fn CONVERT(x, MYTYPE)}", nas_bad_convert_type, nullptr},
      {62, "{fn CONVERT(x, SQL_TSI_DAY)}", nas_bad_convert_type, nullptr},
      {62, "{fn FOO(1)}", nas_unknown_function, nullptr},
      {62, "{fn DAY(d)}", nas_unknown_function, nullptr},
  });
}

// A second copy of an argument that holds a parameter marker would add a parameter the
// application does not bind: such a function is refused.
TEST(ScalarFunctions, ArgumentsWithParameterMarkersAreNotCopiedTwice) {
  // What counts is how often the chosen form uses the argument that holds the marker, not whether
  // the call holds one. RIGHT at level 0 writes its first argument three times and its count once,
  // so a marker is refused in the first place and accepted in the second. INSERT at level 2
  // likewise repeats the start but writes the new text once. The nested UCASE row shows that a
  // marker inside an inner clause counts for the outer argument too.
  check_all({
      {2, "{fn ABS(?)}", refused, nullptr},
      {4, "{fn ABS(?)}", 0, "ABS(?)"},
      {2, "{fn SIGN(?+1)}", refused, nullptr},
      {2, "{fn ABS({fn UCASE(?)})}", refused, nullptr},
      {0, "{fn RIGHT(?,2)}", refused, nullptr},
      {0, "{fn RIGHT(s,?)}", 0, "SUBSTRING(s FROM CHAR_LENGTH(s)-(?)+1 FOR CHAR_LENGTH(s))"},
      {2, "{fn INSERT(s,?,1,'x')}", refused, nullptr},
      {2, "{fn INSERT(s,2,1,?)}", 0,
       "CASE WHEN (s) IS NULL OR (2) IS NULL OR (1) IS NULL THEN NULL ELSE SUBSTRING(s FROM 1 FOR (2)-1)||(?)||"
       "SUBSTRING(s FROM (2)+(1)) END"},
      {4, "{fn LOCATE(?,s,2)}", refused, nullptr},
  });
}

// Below level 4 INSERT(s, start, length, text) is built from SUBSTRING and ||.
TEST(ScalarFunctions, InsertBelowLevelFourIsOneCompleteExpression) {
  // With s = 'abcdef', start 2, length 3 and 'XY' the parts are 'a', 'XY' and the rest from 2+3 =
  // 5, 'ef', giving 'aXYef'. The CASE ... END wrapper makes the result one operand, so the || on
  // either side in the second row cannot regroup its parts. The parentheses around n+1 do the same
  // for the arithmetic inside.
  check_all({
      {2, "{fn INSERT(s,2,3,'XY')}", 0,
       "CASE WHEN (s) IS NULL OR (2) IS NULL OR (3) IS NULL THEN NULL ELSE SUBSTRING(s FROM 1 FOR (2)-1)||('XY')||"
       "SUBSTRING(s FROM (2)+(3)) END"},
      {0, "x||{fn INSERT(a||b, n+1, 2, {fn UCASE(c)})}||y", 0,
       "x||CASE WHEN (a||b) IS NULL OR (n+1) IS NULL OR (2) IS NULL THEN NULL ELSE SUBSTRING(a||b FROM 1 FOR "
       "(n+1)-1)||(UPPER(c))||SUBSTRING(a||b FROM (n+1)+(2)) END||y"},
  });
}

// LOCATE(a1, a2, a3) gives the position in a2 (from its beginning) of a1 searched from a3.
TEST(ScalarFunctions, LocateWithAStartCountsFromTheBeginning) {
  // Searching 'axbxc' for 'x' from 3 looks at 'bxc', finds position 2 and returns 2+3-1 = 4. The
  // WHEN 0 branch is needed because the same sum would turn "not found" into 2.
  const std::string full =
      "select 2 * CASE POSITION('x' IN SUBSTRING(s FROM 3)) WHEN 0 THEN 0 ELSE POSITION('x' IN SUBSTRING(s "
      "FROM 3))+(3)-1 END from t";
  const char* input = "select 2*{fn LOCATE('x',s,3)} from t";
  check_all({{4, input, 0, full.c_str()}});
  // The start piece moves when the third argument shows up; cut anywhere, the text
  // is still the beginning of the full translation.
  for (std::int32_t capacity = 1; capacity < static_cast<std::int32_t>(full.size()); ++capacity) {
    // The loop stops one short of the full size, since at that capacity the text fits and would
    // not be truncated. Unlike the cut TIMESTAMPDIFF, no blanks may stand in for moved text here.
    const auto r = translate(input, translate_at(4), capacity);
    EXPECT_EQ(r.status, nas_truncated) << capacity;
    EXPECT_EQ(r.length, static_cast<std::int32_t>(full.size())) << capacity;
    EXPECT_EQ(r.text, full.substr(0, static_cast<std::size_t>(capacity))) << capacity;
  }
}

// Copies of copies grow the text threefold per level: 21 nested RIGHTs below level 4
// would need more than 2^31 characters, which no caller can receive.
TEST(ScalarFunctions, ATextTooLongToCountIsRefused) {
  // Builds {fn RIGHT( 21 times, then a, then the 21 matching ends, so each call is the first
  // argument of the one around it. The copies of a alone come to 3^21 = 10,460,353,203, well past
  // 2^31 = 2,147,483,648.
  std::string input;
  for (int i = 0; i < 21; ++i) input += "{fn RIGHT(";
  input += "a";
  for (int i = 0; i < 21; ++i) input += ",2)}";
  // Level 0 matters: from level 4 RIGHT becomes TAIL, which uses its argument once, and the text
  // would stay short. The length is held at the largest 32-bit value instead of wrapping to a
  // small or negative number.
  const auto measured = tavik::testing::run(input, translate_at(0), -1);
  EXPECT_EQ(measured.status, nas_truncated);
  EXPECT_EQ(measured.length, INT32_MAX);
}

TEST(ScalarFunctions, ArgumentCountsAreChecked) {
  // Both ends of the range are tested: LOCATE accepts two or three arguments, so one is too few
  // and four too many. In the last row the comma lies inside the parentheses of f and does not
  // separate arguments of UCASE.
  check_all({
      {62, "{fn LOCATE('x')}", nas_argument_missing, nullptr},
      {62, "{fn LOCATE('x',s,1,2)}", nas_too_many_arguments, nullptr},
      {62, "{fn INSERT(s,1,2)}", nas_argument_missing, nullptr},
      {62, "{fn SUBSTRING(s,2)}", nas_argument_missing, nullptr},
      {62, "{fn CURDATE(1)}", nas_too_many_arguments, nullptr},
      {62, "{fn UCASE(f(a,b))}", 0, "UPPER(f (a,b))"},
  });
}

// The comment-start rule looks at the characters where a piece meets its neighbours;
// a copied argument's characters are not known when only measuring, so no piece may
// begin with "-" or "*" or end with "-" or "/".
TEST(ScalarFunctions, PiecesNeverJoinIntoACommentStart) {
  // Walking the tables themselves puts a newly added piece under the rule without a new test row.
  // If a piece ended in "-" and the argument after it were -1, the output would hold "--" and the
  // rest of the line would become a comment. Parentheses avoid this, as in the )-( between the
  // arguments of RIGHT at level 0.
  for (const auto table : {tavik::nas::function_steps(), tavik::nas::clause_steps()}) {
    for (const auto& step : table) {
      const std::string_view text = step.piece.text;
      // A step may carry no text, and front() and back() are undefined on an empty view.
      if (text.empty()) continue;
      EXPECT_NE(text.front(), '-') << text;
      EXPECT_NE(text.front(), '*') << text;
      EXPECT_NE(text.back(), '-') << text;
      EXPECT_NE(text.back(), '/') << text;
    }
  }
}

}  // namespace
