// Tests of the escape mapping: the clauses other than scalar functions at the server
// version levels that accept or refuse them, vendor clauses, the nesting limit and the
// handling of arguments and records that the scalar functions build on.
#include <gtest/gtest.h>

#include <string>

#include "types/escape/escape_test_support.h"
#include "types/escape/translator.h"

namespace {

using namespace tavik;
using tavik::testing::Case;
using tavik::testing::check;
using tavik::testing::translate;

// Runs statement texts through the whole translator and compares the status and the written text;
// for a refused text, that is what was written before the error. In the table tests, check()
// translates a row at its level in 8-bit form, then repeats it measured only and in 3-byte
// characters, expecting the same result. Rows on either side of a level, such as TS at 4 and at 2,
// pin where a clause starts to be accepted. The nesting test calls translate() directly on
// generated input.
TEST(EscapeMapping, LiteralClauses) {
  // A clause refused for its level writes nothing, not even a separating blank, so the row
  // starting with x ends as "x". The unmatched apostrophe is met only after the keyword has
  // already produced DATE.
  const Case cases[] = {
      {62, "{d '2003-01-01'}", 0, "DATE'2003-01-01'"},
      {62, "where d = {d '2003-01-01'}", 0, "where d = DATE'2003-01-01'"},
      {4, "{t '10:00:00'}", 0, "TIME'10:00:00'"},
      {4, "{ts '2003-01-01 10:00:00'}", 0, "TIMESTAMP'2003-01-01 10:00:00'"},
      {4, "{D ?}", 0, "DATE?"},
      {2, "{ts '2003-01-01 10:00:00'}", nas_datetime_unsupported, ""},
      {2, "x {d '2003-01-01'}", nas_datetime_unsupported, "x"},
      {62, "{d '2003-01-01}", nas_unmatched_apostrophe, "DATE"},
      // The qualifier's tokens are copied as written.
      {62, "{interval '1' day}", 0, "INTERVAL'1' day"},
      {62, "{interval -'1:30' HOUR TO MINUTE}", 0, "INTERVAL-'1:30' HOUR TO MINUTE"},
      {62, "{interval '2.5' SECOND(1)}", 0, "INTERVAL'2.5' SECOND (1)"},
      {2, "{interval '1' day}", nas_datetime_unsupported, ""},
      {8, "{guid '12345678-9ABC-DEF0-1234-56789ABCDEF0'}", 0, "X'78563412BC9AF0DE123456789ABCDEF0'"},
      {6, "{guid '12345678-9ABC-DEF0-1234-56789ABCDEF0'}", nas_datetime_unsupported, ""},
  };
  for (const Case& c : cases) check(c);
  // Cut to 100 characters the literal would lose its closing apostrophe.
  const std::string long_guid = "{guid '" + std::string(100, 'A') + "'}";
  // With its apostrophes the literal has 102 characters, over the 100 of guid_room. The X is
  // already out because the clause's start step runs before write_guid refuses the literal.
  check({62, long_guid.c_str(), nas_syntax_error, "X"});
}

// OJ has no native text of its own, so only its body appears. INDEX and ORDER get their braces
// back, with the keyword in the table's upper case, and no blank follows the closing brace because
// punctuation leaves the spacing state at 1.
TEST(EscapeMapping, OuterJoinsEscapesIndexAndOrder) {
  const Case cases[] = {
      {4, "select * from {oj a LEFT OUTER JOIN b ON a.x=b.y}", 0,
       "select * from a LEFT OUTER JOIN b ON a.x = b.y"},
      {62, "{oj a LEFT OUTER JOIN b ON {fn UCASE(a.x)}=b.y} where 1=1", 0,
       "a LEFT OUTER JOIN b ON UPPER(a.x) = b.y where 1 = 1"},
      {2, "select * from {oj a LEFT OUTER JOIN b ON a.x=b.y}", nas_outer_join_unsupported, "select * from"},
      {62, "{oj a, b}", nas_syntax_error, "a"},
      {0, "where a like 'x\\_%' {escape '\\'}", 0, "where a like 'x\\_%' ESCAPE '\\'"},
      {0, "{INDEX i} {fn UCASE(a)}", 0, "{INDEX i}UPPER(a)"},
      {0, "{order}", 0, "{ORDER}"},
      {62, "{x 1}", nas_unknown_first_word, ""},
      {62, "{'x'}", nas_unknown_first_word, ""},
  };
  for (const Case& c : cases) check(c);
}

// The parenthesis of the call's own list is written as punctuation and follows the name directly,
// while a copied one after an identifier takes a blank: q( but f (1,2). A call without a list gets
// "()", which is already out when the dot after a quoted name is refused.
TEST(EscapeMapping, ProcedureCalls) {
  const Case cases[] = {
      {6, "{call p(?,1)}", 0, "CALL p(?,1)"},
      {6, "{call p}", 0, "CALL p()"},
      {6, "{call s.p(1)}", 0, "CALL s.p(1)"},
      {6, "{call \"Proc\"}", 0, "CALL \"Proc\"()"},
      {6, "{call p(?,{fn UCASE(?)})}", 0, "CALL p(?,UPPER(?))"},
      {6, "{call p}; {call q(f(1,2))}", 0, "CALL p(); CALL q(f (1,2))"},
      {8, "{?=call f(?)}", 0, "SET ? = f(?)"},
      {4, "{call p}", nas_call_unsupported, ""},
      {6, "{?=call f(?)}", nas_call_unsupported, ""},
      {6, "{call p({call q})}", nas_syntax_error, "CALL p("},
      {6, "{call \"s\".p}", nas_syntax_error, "CALL \"s\"()"},
  };
  for (const Case& c : cases) check(c);
}

// Unquoted names match in either case as keyword tokens, but quoted ones are compared exactly
// after trailing blanks are dropped, so "odbc" in quotes fails. On a mismatch the whole clause
// disappears from the output, as a plain comment does.
TEST(EscapeMapping, VendorClauses) {
  const Case cases[] = {
      {62, "--(*vendor(Microsoft),product(ODBC) fn UCASE(a)*)--", 0, "UPPER(a)"},
      {62, "select --(*VENDOR(microsoft), PRODUCT(odbc) d '2003-01-01' *)-- from t", 0,
       "select DATE'2003-01-01' from t"},
      {62, "--(*vendor(\"Microsoft  \"),product(\"ODBC\") fn LCASE(a)*)--", 0, "LOWER(a)"},
      {62, "select --(*vendor(Other),product(ODBC) fn UCASE(a)*)-- 1", 0, "select 1"},
      {62, "select --(*vendor(Microsoft),product(\"odbc\") fn UCASE(a)*)-- 1", 0, "select 1"},
      {62, "select --(* a b *)-- 1", 0, "select 1"},
      {62, "select --(* a --(* b *)-- {c} *)-- 1", 0, "select 1"},
      {62, "{fn CONCAT(--(*vendor(Microsoft),product(ODBC) fn UCASE(a)*)--, b)}", 0, "((UPPER(a))||(b))"},
  };
  for (const Case& c : cases) check(c);
}

// nested(2) gives {fn UCASE({fn UCASE(a)})}.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{fn UCASE(";
  text += "a";
  for (int i = 0; i < depth; ++i) text += ")}";
  return text;
}

TEST(EscapeMapping, TwentyThreeClausesNestInsideOneAnother) {
  std::string expected;
  for (int i = 0; i < 23; ++i) expected += "UPPER(";
  expected += "a" + std::string(23, ')');
  const auto ok = translate(nested(23));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.text, expected);
  // One clause deeper is refused; only the status is compared here.
  const auto deep = translate(nested(24));
  EXPECT_EQ(deep.status, nas_nesting_too_deep);
}

// A wrongly recorded start or length of the first argument would show in each of the repeated
// copies.
TEST(EscapeMapping, ClausesWithinArgumentsKeepTheArgumentsApart) {
  // A function at the start of an argument, in its middle and as its whole: the argument
  // copied again (RIGHT below level 4) is always the whole first argument.
  const Case cases[] = {
      {0, "{fn RIGHT({fn UCASE(s)}||t, 2)}", 0,
       "SUBSTRING(UPPER(s)||t FROM CHAR_LENGTH(UPPER(s)||t)-(2)+1 FOR CHAR_LENGTH(UPPER(s)||t))"},
      {0, "{fn RIGHT(t||{fn UCASE(s)}, 2)}", 0,
       "SUBSTRING(t||UPPER(s) FROM CHAR_LENGTH(t||UPPER(s))-(2)+1 FOR CHAR_LENGTH(t||UPPER(s)))"},
      {0, "{fn RIGHT({fn LCASE(s)}, {fn LENGTH(s)})}", 0,
       "SUBSTRING(LOWER(s) FROM CHAR_LENGTH(LOWER(s))-(CHAR_LENGTH(TRIM(TRAILING FROM s)))+1 FOR "
       "CHAR_LENGTH(LOWER(s)))"},
      {62, "{fn UCASE({fn LCASE(a)} b)} c", 0, "UPPER(LOWER(a) b) c"},
      {62, "{fn UCASE({fn LCASE(left)})}", 0, "UPPER(LOWER(left))"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
